#pragma once

#include <memory>

#include "game/app/Config.h"
#include "game/app/Services.h"
#include "game/social/SocialSession.h"
#include "platform/api/App.h"

namespace brainlure {

// The game: it registers every screen on the stage and runs the app entry.
class BrainlureApp final : public App {
public:
    BrainlureApp(PlatformServices& platform, const Config& config);
    ~BrainlureApp() override;

    // The app entry: the status bar, the start-up screen at once, and the back key that closes
    // the app until a screen says otherwise.
    void start() override;

private:
    void registerScreens();

    // The player's session on the platform's social-network client.
    SocialSession social_;
    Services services_;
    Handle savingWatch_;
};

}  // namespace brainlure

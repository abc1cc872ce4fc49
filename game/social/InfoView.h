#pragma once

#include <filesystem>
#include <memory>

#include "engine/stage/Screen.h"
#include "engine/time/Handle.h"

namespace brainlure {

struct Services;

// The global leaderboard, an overlay over the home and game screens: the player card (the
// picture, the name and the eight best scores), the overall score posted to the leaderboard
// service (created on the first successful visit, updated by its id on every later one) and
// the service's top rankings in a list that scrolls.
//
// "Done" stays disabled until the exchange with the service ends; the back key closes the
// overlay at any moment. Results that arrive after the overlay has closed still save the first
// submission's outcome and show its alert; nothing of the overlay is touched then.
class InfoView final : public Screen {
public:
    explicit InfoView(Services& services);
    ~InfoView() override;

    void build() override;
    bool onFileDropped(const std::filesystem::path& file) override;

    // The leaderboard's name on the service, in every call.
    static constexpr const char* kGame = "Brainlure";

    // What results arriving later update, while the overlay exists.
    struct View;

private:
    void buildPlayerCard();
    void runExchange();
    void close(bool click);

    Services& services_;
    std::shared_ptr<View> view_;
    bool closing_ = false;
    // Kept outside the screen's scope, so the watch stops when the overlay has gone, not when
    // it starts to slide down.
    Handle reachabilityWatch_;
};

}  // namespace brainlure

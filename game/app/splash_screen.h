#pragma once

#include "engine/stage/Screen.h"
#include "game/state/SettingsFile.h"

namespace brainlure {

struct Services;

// The start-up screen: it draws nothing. Its build counts the start, fetches the starter custom
// bank on the first start, asks for a rating on the second, settles the start-up value of every
// preference key, starts the menu music and hands over to the home screen at once.
class splash_screen final : public Screen {
public:
    explicit splash_screen(Services& services);
    void build() override;

private:
    void countThisStart();
    void askForRating();
    void applyStartupValues();

    Services& services_;
    // Loaded when the screen's module is loaded, which is when the screen is made.
    SettingsFile settings_;
};

}  // namespace brainlure

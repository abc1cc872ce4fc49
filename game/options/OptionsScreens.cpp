#include "game/options/OptionsScreens.h"

#include <memory>

#include "game/app/ComingSoonOverlay.h"
#include "game/app/Screens.h"
#include "game/app/Services.h"

namespace brainlure {

void registerOptionsScreens(Services& services) {
    services.stage.registerScreen(std::string(screens::kOptions), ScreenKind::Overlay, [&services] {
        return std::make_unique<ComingSoonOverlay>(
            services, "Options_title.png", "The switches for adverts, sounds, music and reminders are coming soon.");
    });
    services.stage.registerScreen(std::string(screens::kAbout), ScreenKind::Overlay, [&services] {
        return std::make_unique<ComingSoonOverlay>(
            services, "AboutThinkarc.png", "Brainlure: practise your school subjects, sixty seconds at a time.");
    });
}

}  // namespace brainlure

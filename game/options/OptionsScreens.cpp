/*
 * Ties the options and about overlays' screen names to factories that make a new view on each
 * call; the factories hold the services by reference, so those must outlive the registrations.
 */
#include "game/options/OptionsScreens.h"

#include <memory>

#include "game/app/Screens.h"
#include "game/app/Services.h"
#include "game/options/OptionsView.h"
#include "game/options/aboutView.h"

namespace brainlure {

void registerOptionsScreens(Services& services) {
    services.stage.registerScreen(std::string(screens::kOptions), ScreenKind::Overlay,
                                  [&services] { return std::make_unique<OptionsView>(services); });
    services.stage.registerScreen(std::string(screens::kAbout), ScreenKind::Overlay,
                                  [&services] { return std::make_unique<aboutView>(services); });
}

}  // namespace brainlure

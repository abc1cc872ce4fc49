/*
 * Gives the stage a factory that builds the question editor. The factory holds services by
 * reference, so services must outlive the registration.
 */
#include "game/custom/CustomScreens.h"

#include <memory>

#include "game/app/Screens.h"
#include "game/app/Services.h"
#include "game/custom/View_Questions_View.h"

namespace brainlure {

void registerCustomScreens(Services& services) {
    services.stage.registerScreen(
        std::string(screens::kQuestions), ScreenKind::Overlay,
        [&services] { return std::make_unique<View_Questions_View>(services); });
}

}  // namespace brainlure

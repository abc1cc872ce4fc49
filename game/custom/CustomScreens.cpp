#include "game/custom/CustomScreens.h"

#include <memory>

#include "game/app/ComingSoonOverlay.h"
#include "game/app/Screens.h"
#include "game/app/Services.h"

namespace brainlure {

void registerCustomScreens(Services& services) {
    services.stage.registerScreen(std::string(screens::kQuestions), ScreenKind::Overlay, [&services] {
        return std::make_unique<ComingSoonOverlay>(services, "Customquestions_title.png",
                                                   "Writing your own questions is coming soon.");
    });
}

}  // namespace brainlure

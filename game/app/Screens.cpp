/*
 * Gives the stage a factory for each screen name, so a screen object is made when the stage calls
 * its factory, not during registration. Fixed screens go through one template, subject screens
 * come from a table of descriptors, and two calls add the options and custom screens. The
 * factories here keep a reference to the services, which must outlive them.
 */
#include "game/app/Screens.h"

#include <memory>

#include "game/app/Services.h"
#include "game/app/splash_screen.h"
#include "game/custom/CustomScreens.h"
#include "game/options/OptionsScreens.h"
#include "game/home/HomeScreen.h"
#include "game/home/SubjectView.h"
#include "game/quiz/Game_View.h"
#include "game/social/InfoView.h"

namespace brainlure {
namespace {

template <typename ScreenType>
void add(Services& services, std::string_view name) {
    services.stage.registerScreen(std::string(name), ScreenKind::Full,
                                  [&services] { return std::make_unique<ScreenType>(services); });
}

}  // namespace

void registerGameScreens(Services& services) {
    add<splash_screen>(services, screens::kSplash);
    add<HomeScreen>(services, screens::kHome);
    add<Game_View>(services, screens::kGame);
    // Each factory refers to the table's element without copying it, so the table must stay in
    // place while the stage can build the screen.
    for (const SubjectDescriptor& descriptor : subjectScreens()) {
        services.stage.registerScreen(std::string(descriptor.subject.screen), ScreenKind::Full,
                                      [&services, &descriptor] {
                                          return std::make_unique<SubjectView>(descriptor, services);
                                      });
    }
    registerOptionsScreens(services);
    registerCustomScreens(services);
    services.stage.registerScreen(std::string(screens::kInfo), ScreenKind::Overlay,
                                  [&services] { return std::make_unique<InfoView>(services); });
}

}  // namespace brainlure

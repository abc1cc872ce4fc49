#include "game/app/BrainlureApp.h"

#include "game/app/Screens.h"

namespace brainlure {

BrainlureApp::BrainlureApp(PlatformServices& platform, const Config& config)
    : social_(platform.social, platform.reachability, platform.http, platform.prefs,
              platform.engine.stage().alerts(), platform.console, config.social),
      services_(platform, config, social_) {
    registerScreens();
}

BrainlureApp::~BrainlureApp() = default;

void BrainlureApp::registerScreens() {
    registerGameScreens(services_);
}

void BrainlureApp::start() {
    services_.system.setStatusBarVisible(services_.system.platformName() == "iPhone OS");
    services_.stage.goTo(screens::kSplash);
    services_.stage.onPhysicalButoonPress.install([this] { services_.system.requestClose(); });
}

}  // namespace brainlure

/*
 * Wires the game's services together and opens the first screen. The constructor makes social_
 * before services_, which takes it as an argument, so their order of declaration matters. Screens
 * are registered there too, before start() goes to the splash screen.
 */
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
    // A count of zero is false here, so the line is written only when something was removed.
    if (const std::size_t removed = services_.files.removeInterruptedWrites()) {
        services_.console.line("Removed " + std::to_string(removed) +
                               " temporary files of writes cut short");
    }
    services_.system.setStatusBarVisible(services_.system.platformName() == "iPhone OS");
    // The store keeps what it cannot write in memory and tries again; the player hears of it.
    savingWatch_ = services_.prefs.listenToSaving([this](const SavingState& state) {
        if (!state.reachesDisk) services_.saveAlerts.scoresNotSaved(state.reason);
    });
    services_.stage.goTo(screens::kSplash);
    services_.stage.onPhysicalButoonPress.install([this] { services_.system.requestClose(); });
}

}  // namespace brainlure

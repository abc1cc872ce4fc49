#include "game/app/splash_screen.h"

#include "game/app/Conventions.h"
#include "game/app/Screens.h"
#include "game/quiz/QuestionBank.h"
#include "game/social/PlayerIdentity.h"
#include "game/state/Keys.h"

namespace brainlure {

splash_screen::splash_screen(Services& services)
    : services_(services), settings_(services.files) {}

void splash_screen::build() {
    if (!hasCachedPicture(services_.files)) {
        // Runs through its own events from here on; the start-up does not wait for it. The watch
        // is never stopped: it outlives this screen, for the rest of the run.
        services_.appScope.keep(services_.social.watchAndLogIn(LoginVariant::Startup));
    }
    countThisStart();
    applyStartupValues();
    services_.stage.goTo(screens::kHome);
    installBackHandler([this] { services_.system.requestClose(); }, BackStep::LeavesTheGame);
}

void splash_screen::countThisStart() {
    const auto timesRun = settings_.number(SettingsFile::kTimesRun);
    if (!timesRun) {
        // The first start: the starter custom bank, replacing any file of that name. Neither
        // awaited nor looked at; a body that is not a bank keeps whatever file was there.
        const Subject& custom = subjectNamed("Custom");
        services_.http.download(
            {.url = services_.config.banks.custom,
             .file = std::string(custom.bankFile),
             .folder = Folder::Documents,
             .validate = [&custom](const std::string& body) { return rejectUnplayableBank(body, custom); }},
            {});
    }
    const std::int64_t count = timesRun.value_or(0) + 1;
    settings_.set(SettingsFile::kTimesRun, count);
    services_.console.line("Times run: " + std::to_string(count));
    if (count == 2) askForRating();
}

void splash_screen::askForRating() {
    // Shown over the home screen, which is built beneath it meanwhile.
    services_.stage.alerts().show(
        {"Rate Brainlure",
         "Please rate this app to help support our app!",
         {"OK", "No Thanks"},
         [&services = services_](std::size_t button) {
             if (button != 0) {
                 services.console.line("Rating prompt: No Thanks");
                 return;
             }
             services.console.line("Rating prompt: OK");
             const std::string platform = services.system.platformName();
             if (platform == "Android") services.system.openUrl(services.config.stores.googlePlay);
             if (platform == "iPhone OS") services.system.openUrl(services.config.stores.appStore);
         }});
}

void splash_screen::applyStartupValues() {
    for (const KeyRule& rule : kStartupRules) {
        if (rule.key == keys::kMenuMusic) {
            // With its rule, the menu music: on unless switched off in the options.
            const auto music = services_.prefs.get(keys::kMenuMusic);
            if (!music || services_.prefs.isTrue(keys::kMenuMusic)) {
                services_.prefs.save(keys::kMenuMusic, true);
                startMenuMusic(services_);
            }
            continue;
        }
        applyStartupRule(services_.prefs, rule);
    }
}

}  // namespace brainlure

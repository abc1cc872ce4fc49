#include "game/app/splash_screen.h"

#include "game/app/Conventions.h"
#include "game/app/Screens.h"
#include "game/custom/CustomBankFile.h"
#include "game/quiz/QuestionBank.h"
#include "game/social/PlayerIdentity.h"
#include "game/state/Keys.h"

namespace brainlure {

splash_screen::splash_screen(Services& services) : services_(services), settings_(services.files) {}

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
    // What counts as the first start also follows a lost or damaged settings file, so the
    // starter custom bank replaces only a file that holds no question the player wrote (one
    // that cannot be read is kept aside first). Neither awaited nor looked at; a body that is
    // not a bank keeps whatever file was there.
    if (!timesRun && custom_file::makeRoomForStarter(services_.files, services_.console)) {
        const Subject& custom = subjectNamed("Custom");
        const Files& files = services_.files;
        services_.http.download(
            {.url = services_.config.banks.custom,
             .file = std::string(custom.bankFile),
             .folder = Folder::Documents,
             // Looked at again when the body is in: the player may have added a question since.
             .validate =
                 [&custom, &files](const std::string& body) {
                     const auto now =
                         files.read(Folder::Documents, custom.bankFile, kBankSizeLimit);
                     const auto starter =
                         files.read(Folder::Bundle, custom.bankFile, kBankSizeLimit);
                     if (custom_file::contentsOf(now, starter) ==
                         custom_file::Contents::OwnQuestions) {
                         return std::string("the custom file holds questions of the player's own");
                     }
                     return rejectUnplayableBank(body, custom);
                 }},
            {});
    }
    const std::int64_t count = timesRun.value_or(0) + 1;
    if (!settings_.set(SettingsFile::kTimesRun, count)) {
        services_.console.line("Could not save " + std::string(SettingsFile::kFileName) + ": " +
                               settings_.writeFailure());
        services_.saveAlerts.scoresNotSaved(settings_.writeFailure());
    }
    services_.console.line("Times run: " + std::to_string(count));
    if (count == 2) askForRating();
}

void splash_screen::askForRating() {
    // Shown over the home screen, which is built beneath it meanwhile.
    services_.stage.alerts().show({"Rate Brainlure",
                                   "Please rate this app to help support our app!",
                                   {"OK", "No Thanks"},
                                   [&services = services_](std::size_t button) {
                                       if (button != 0) {
                                           services.console.line("Rating prompt: No Thanks");
                                           return;
                                       }
                                       services.console.line("Rating prompt: OK");
                                       const std::string platform = services.system.platformName();
                                       if (platform == "Android")
                                           services.system.openUrl(
                                               services.config.stores.googlePlay);
                                       if (platform == "iPhone OS")
                                           services.system.openUrl(services.config.stores.appStore);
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

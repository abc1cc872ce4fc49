#include "game/social/PlayerIdentity.h"

#include <chrono>

#include "game/app/Services.h"
#include "game/state/Keys.h"

namespace brainlure {

bool hasCachedPicture(const Files& files) { return files.canOpen(Folder::Temporary, kProfilePicture); }

std::string playerName(const PreferenceStore& prefs, std::string_view fallback) {
    return prefs.text(keys::kPlayerName).value_or(std::string(fallback));
}

void pictureGate(Services& services, LoginVariant variant, std::string_view offlineMessage,
                 const std::function<void()>& target) {
    if (hasCachedPicture(services.files)) {
        target();
        return;
    }
    // Blocks the event thread, and with it the screen, until the probe has an answer.
    const auto response = services.http.getBlocking("http://" + services.config.social.webHost + "/",
                                                    std::chrono::seconds(5));
    if (!response) {
        services.stage.alerts().show({"Brainlure", std::string(offlineMessage), {"OK"}, {}});
        return;
    }
    services.social.logIn(variant);
}

}  // namespace brainlure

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
    // Blocks the event thread, and with it the screen, until the probe has an answer; a host
    // that takes the connection and never answers holds the window still for 1.5 s at most,
    // and then counts as no connection.
    constexpr std::chrono::milliseconds kLongestProbe{1500};
    const auto response =
        services.http.getBlocking("http://" + services.config.social.webHost + "/", kLongestProbe);
    if (!response) {
        services.stage.alerts().show({"Brainlure", std::string(offlineMessage), {"OK"}, {}});
        return;
    }
    services.social.logIn(variant);
}

}  // namespace brainlure

#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "game/social/Social.h"

namespace brainlure {

class Files;
class PreferenceStore;
struct Services;

// The cached profile picture: its presence is the sign that a social log-in has succeeded.
inline constexpr std::string_view kProfilePicture = "profile_pic.jpg";

bool hasCachedPicture(const Files& files);

// The player's name as a screen shows it: `id_user`, or the screen's own fallback text.
std::string playerName(const PreferenceStore& prefs, std::string_view fallback);

// The picture gate: with a cached picture the target action runs; without one the connectivity
// probe (a blocking GET of the social web host) decides between the offline alert and a log-in
// in the variant given. The target never runs on a tap without a picture.
void pictureGate(Services& services, LoginVariant variant, std::string_view offlineMessage,
                 const std::function<void()>& target);

}  // namespace brainlure

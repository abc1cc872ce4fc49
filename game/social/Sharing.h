#pragma once

#include <string_view>

namespace brainlure::sharing {

// The picture post: a fixed picture from the game's own files with a fixed text.
inline constexpr std::string_view kPicture = "fb_share.jpg";
inline constexpr std::string_view kText = "Download 'Brainlure' on the iOS and Android app stores today !";
inline constexpr std::string_view kThanksTitle = "Thinkarc";
inline constexpr std::string_view kThanks = "Thank you for sharing 'Brainlure' via Facebook.";

// The friend challenge's message.
inline constexpr std::string_view kChallenge = "Download this game and challenge me!";

}  // namespace brainlure::sharing

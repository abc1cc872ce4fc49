#pragma once

#include <string_view>

namespace brainlure::sharing {

// The picture post: a fixed picture from the game's own files with a fixed text.
inline constexpr std::string_view kPicture = "fb_share.jpg";
inline constexpr std::string_view kText =
    "Download 'Brainlure' on the iOS and Android app stores today !";
inline constexpr std::string_view kThanksTitle = "Thinkarc";
inline constexpr std::string_view kThanks = "Thank you for sharing 'Brainlure' via Facebook.";

// The friend challenge's message.
inline constexpr std::string_view kChallenge = "Download this game and challenge me!";

// What the player is told when the friend-request dialog has answered; an answer that names
// the classmates it reached is told as their number ("Your challenge was sent to 3 classmates.").
inline constexpr std::string_view kChallengeSent = "Your challenge was sent.";
inline constexpr std::string_view kNoClassmates =
    "You have no classmates to challenge yet: nobody got your challenge.";
inline constexpr std::string_view kChallengeFailed =
    "Your challenge could not be sent. Please make sure you have access to Facebook.";

}  // namespace brainlure::sharing

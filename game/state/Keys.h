#pragma once

#include <array>
#include <string_view>

namespace brainlure {

class PreferenceStore;

// The preference keys every screen shares state through.
namespace keys {
// Navigation
inline constexpr std::string_view kSubject = "subject";          // the subject about to be played
inline constexpr std::string_view kCategory = "category";        // 1 before the game screen opens
inline constexpr std::string_view kChangeScene = "changescene";  // 1: home shows its subject page
// Scores
inline constexpr std::string_view kOverallScore = "user_average_score";  // a sum, not an average
// The switches of the options screen
inline constexpr std::string_view kAdsActive = "ads_active";
inline constexpr std::string_view kSoundEffects = "sound_effects";
inline constexpr std::string_view kPushNotifications = "push_notifications";
inline constexpr std::string_view kMenuMusic = "menu_music_variable";
// Quiz round and editor
inline constexpr std::string_view kPausedActive = "pausedactive";
inline constexpr std::string_view kSubmitCounter = "submitcounter";
// Social network and leaderboard
inline constexpr std::string_view kPlayerName = "id_user";
inline constexpr std::string_view kPlayerId = "id_number";
inline constexpr std::string_view kLeaderboardFirst = "leaderboard_first";
inline constexpr std::string_view kScoreId = "scoreId";
// Settled at start-up; no screen reads them.
inline constexpr std::string_view kR = "r";
inline constexpr std::string_view kDocId = "docId";
inline constexpr std::string_view kCustomI = "customi";
inline constexpr std::string_view kPushNotificationsAcademis = "push_notifications_academis";
}  // namespace keys

// What start-up does to a key before the home screen is shown.
enum class StartupRule {
    ResetToZero,                   // set to 0 whatever it held
    ZeroIfMissing,                 // a missing key becomes 0; a present value stays
    TrueIfMissing,                 // a missing key becomes true; a present value stays
    OneIfMissing,                  // a missing key becomes 1; a present value stays
    OneIfMissingOrZero,            // a missing key or a 0 becomes 1; other values stay
    ZeroIfMissingElseOne,          // a missing key becomes 0; a present one becomes 1
    FalseIfMissingElseTrue,        // a missing key becomes false; a present one becomes true
};

struct KeyRule {
    std::string_view key;
    StartupRule rule;
};

// Every key with a start-up rule, in the order start-up applies them. The best scores are the
// subjects' (see Subjects.h); the menu music switch is applied together with the music itself.
inline constexpr std::array<KeyRule, 24> kStartupRules{{
    {keys::kChangeScene, StartupRule::ResetToZero},
    {keys::kSubject, StartupRule::ResetToZero},
    {keys::kCategory, StartupRule::ResetToZero},
    {"mathscore", StartupRule::ZeroIfMissing},
    {"maltesescore", StartupRule::ZeroIfMissing},
    {"englishscore", StartupRule::ZeroIfMissing},
    {"biologyscore", StartupRule::ZeroIfMissing},
    {"physicsscore", StartupRule::ZeroIfMissing},
    {"religionscore", StartupRule::ZeroIfMissing},
    {"accountsscore", StartupRule::ZeroIfMissing},
    {"historyscore", StartupRule::ZeroIfMissing},
    {"customscore", StartupRule::ZeroIfMissing},
    {keys::kR, StartupRule::ZeroIfMissingElseOne},
    {keys::kLeaderboardFirst, StartupRule::ZeroIfMissing},
    {keys::kDocId, StartupRule::ZeroIfMissing},
    {keys::kOverallScore, StartupRule::ZeroIfMissing},
    {keys::kAdsActive, StartupRule::TrueIfMissing},
    {keys::kSoundEffects, StartupRule::TrueIfMissing},
    {keys::kPushNotifications, StartupRule::TrueIfMissing},
    {keys::kPushNotificationsAcademis, StartupRule::OneIfMissing},
    {keys::kMenuMusic, StartupRule::TrueIfMissing},
    {keys::kCustomI, StartupRule::ZeroIfMissing},
    {keys::kSubmitCounter, StartupRule::OneIfMissingOrZero},
    {keys::kPausedActive, StartupRule::FalseIfMissingElseTrue},
}};

// Applies one rule to the store. The rules that only fill a missing key save only then; the
// others (reset, 0 or 1, false or true) save every time.
void applyStartupRule(PreferenceStore& prefs, const KeyRule& rule);

}  // namespace brainlure

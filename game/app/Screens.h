#pragma once

#include <string_view>

namespace brainlure {

struct Services;

// The names the stage knows the screens by.
namespace screens {
inline constexpr std::string_view kSplash = "splash_screen";
inline constexpr std::string_view kHome = "HomeScreen";
inline constexpr std::string_view kGame = "Game_View";
inline constexpr std::string_view kCustom = "CustomView";
inline constexpr std::string_view kInfo = "InfoView";
inline constexpr std::string_view kOptions = "OptionsView";
inline constexpr std::string_view kAbout = "aboutView";
inline constexpr std::string_view kQuestions = "View_Questions_View";
}  // namespace screens

// Registers every screen of the game on the stage.
void registerGameScreens(Services& services);

}  // namespace brainlure

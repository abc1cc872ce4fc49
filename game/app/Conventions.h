#pragma once

#include <string_view>

#include "game/app/Services.h"

namespace brainlure {

// The four sound channels and what plays on them.
namespace sound {
inline constexpr int kClickChannel = 1;
inline constexpr int kCorrectChannel = 2;
inline constexpr int kWrongChannel = 3;
inline constexpr int kMusicChannel = 4;

inline constexpr std::string_view kClick = "select.mp3";
inline constexpr std::string_view kCorrect = "correct_sound.mp3";
inline constexpr std::string_view kWrong = "incorrect_sound.mp3";
inline constexpr std::string_view kMenuMusic = "menu_music.mp3";

inline constexpr int kMusicFadeInMs = 1000;
inline constexpr float kMusicVolume = 0.75f;
}  // namespace sound

// Plays a sound effect on its channel, only while the sound effects switch holds true at this
// very moment (it is read at every sound, so switching it off in the options acts at once).
void playEffect(Services& services, int channel, std::string_view file);

// The click of buttons, going back and closing overlays.
inline void playClick(Services& services) {
    playEffect(services, sound::kClickChannel, sound::kClick);
}

// The menu music on its channel: from the beginning, looped without end, fading in.
void startMenuMusic(Services& services);

// How long each kind of screen change takes.
namespace transition {
inline constexpr TimeMs kToSubject = 200;     // home to a subject screen, and back
inline constexpr TimeMs kToGame = 300;        // subject screen to the game
inline constexpr TimeMs kQuitToHome = 300;    // the cross-fade after quitting a round
inline constexpr TimeMs kOverlay = 300;       // overlays rising and sliding down
}  // namespace transition

}  // namespace brainlure

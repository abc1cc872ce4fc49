/*
 * Gates each sound effect on the player's switch, while the menu music starts without any check,
 * so its caller must look at the preference first.
 */
#include "game/app/Conventions.h"

#include "game/state/Keys.h"

namespace brainlure {

void playEffect(Services& services, int channel, std::string_view file) {
    if (services.prefs.isTrue(keys::kSoundEffects)) services.audio.play(channel, file);
}

void startMenuMusic(Services& services) {
    services.audio.loop(sound::kMusicChannel, sound::kMenuMusic, sound::kMusicFadeInMs,
                        sound::kMusicVolume);
}

}  // namespace brainlure

#pragma once

#include <string_view>

namespace brainlure {

// Sounds streamed from the asset folder, one use per numbered channel: 1 the click, 2 the
// correct answer, 3 the wrong answer, 4 the menu music.
class Audio {
public:
    virtual ~Audio() = default;
    // Plays the file once on the channel, replacing what the channel played.
    virtual void play(int channel, std::string_view file) = 0;
    // Plays the file on the channel from its beginning, looped without end, fading in over
    // `fadeInMs`, with the channel's volume set to `volume` (0 to 1).
    virtual void loop(int channel, std::string_view file, int fadeInMs, float volume) = 0;
    virtual void stop(int channel) = 0;
};

}  // namespace brainlure

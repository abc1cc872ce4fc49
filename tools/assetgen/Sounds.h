// The game's sounds, synthesised from scratch, and the writers for MP3 (through lame) and CAF.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

// Floating-point samples from -1 to 1, interleaved when there is more than one channel.
struct Pcm {
    int rate = 44100;
    int channels = 1;
    std::vector<float> samples;

    double seconds() const { return double(samples.size()) / channels / rate; }
};

// Names: "click", "chime", "buzz", "menu_loop", "alarm". Throws std::runtime_error otherwise.
Pcm synthesise(const std::string& name);
std::vector<std::string> soundNames();

// Encodes with the lame program at a constant bit rate. Throws std::runtime_error on failure.
void writeMp3(const Pcm& pcm, const std::string& path, const std::string& lame, int kbps);
// A Core Audio Format file of 16-bit big-endian linear PCM. Throws std::runtime_error on failure.
void writeCaf(const Pcm& pcm, const std::string& path);

}  // namespace assetgen

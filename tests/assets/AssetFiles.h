// Small readers for the asset tests: file signatures, image sizes and pixels, decoded sounds,
// and the asset names the game's sources mention.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace asset_test {

std::vector<uint8_t> readBytes(const std::filesystem::path& path);

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// The size in a PNG's IHDR chunk, or nothing when the bytes are not a PNG.
std::optional<Size> pngSize(const std::vector<uint8_t>& bytes);
// The size in a JPEG's start-of-frame marker, or nothing when the bytes are not a JPEG.
std::optional<Size> jpegSize(const std::vector<uint8_t>& bytes);
// An ID3 tag or an MPEG audio frame header at the start.
bool looksLikeMp3(const std::vector<uint8_t>& bytes);

struct CafInfo {
    double sampleRate = 0;
    uint32_t formatId = 0;  // four letters, big-endian
    uint32_t channels = 0, bitsPerChannel = 0, bytesPerPacket = 0;
    uint64_t dataBytes = 0;  // audio bytes after the edit count
    bool dataRunsToEnd = false;
    std::vector<int16_t> samples;  // when 16-bit big-endian PCM
};
// Reads the 'caff' header and the 'desc' and 'data' chunks; nothing when they are missing.
std::optional<CafInfo> readCaf(const std::vector<uint8_t>& bytes);

// An image as RGBA bytes.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};
std::optional<Pixels> loadPixels(const std::filesystem::path& path);

// A sound decoded the way the game plays it (SDL_mixer, 44.1 kHz stereo 16-bit).
struct Decoded {
    int rate = 0, channels = 0;
    std::vector<int16_t> samples;

    double seconds() const { return double(samples.size()) / channels / rate; }
    // The loudest sample (0..1) between two times in seconds.
    double peak(double from, double to) const;
};
std::optional<Decoded> decodeSound(const std::filesystem::path& path);

// Every asset file name written as a string literal in the *.cpp and *.h files under root
// (their last path part; root may be missing).
std::set<std::string> assetNamesInSources(const std::filesystem::path& root);

}  // namespace asset_test

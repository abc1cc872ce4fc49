/*
 * Reads image and sound files for the asset tests and collects the asset names that source code
 * mentions. The header readers work on bytes from readBytes() and return nullopt when the layout
 * is not what they expect. loadPixels() and decodeSound() go through SDL instead and give decoded
 * pixels and samples. decodeSound() opens the audio device once and leaves it open for later
 * calls.
 */
#include "AssetFiles.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

namespace asset_test {

namespace {

// Does no bounds check: callers make sure that four bytes from `at` exist.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

uint64_t be64(const std::vector<uint8_t>& b, size_t at) {
    return uint64_t(be32(b, at)) << 32 | be32(b, at + 4);
}

// Packs four characters the way be32() reads them from a file, so "desc" is 0x64657363 and chunk
// types compare as numbers.
uint32_t fourcc(const char* s) {
    return uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | uint8_t(s[3]);
}

}  // namespace

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<Size> pngSize(const std::vector<uint8_t>& b) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes reach to the end of the height: signature 8, chunk length 4, "IHDR" 4, width 4,
    // height 4.
    if (b.size() < 24 || std::memcmp(b.data(), kSignature, 8) != 0) return std::nullopt;
    if (std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    return Size{static_cast<int>(be32(b, 16)), static_cast<int>(be32(b, 20))};
}

std::optional<Size> jpegSize(const std::vector<uint8_t>& b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 9 < b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        const uint8_t marker = b[at + 1];
        const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        // C4, C8 and CC lie in the range but do not start a frame, so they carry no size.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // The height comes before the width in a frame header.
            return Size{int(b[at + 7]) << 8 | b[at + 8], int(b[at + 5]) << 8 | b[at + 6]};
        }
        // The length counts its own two bytes but not the marker's two: a segment at 2 with length
        // 16 leads to 20.
        at += 2 + length;
    }
    return std::nullopt;
}

bool looksLikeMp3(const std::vector<uint8_t>& b) {
    if (b.size() >= 3 && std::memcmp(b.data(), "ID3", 3) == 0) return true;
    // Without an ID3 tag, a frame must start with eleven set bits.
    return b.size() >= 4 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

std::optional<CafInfo> readCaf(const std::vector<uint8_t>& b) {
    if (b.size() < 8 || std::memcmp(b.data(), "caff", 4) != 0) return std::nullopt;
    if ((b[4] << 8 | b[5]) != 1) return std::nullopt;
    CafInfo info;
    bool haveDesc = false, haveData = false;
    size_t at = 8;
    // A chunk header takes 12 bytes: a type of 4 and a size of 8.
    while (at + 12 <= b.size()) {
        const uint32_t type = be32(b, at);
        const uint64_t size = be64(b, at + 4);
        const size_t body = at + 12;
        if (type == fourcc("desc") && size >= 32 && body + 32 <= b.size()) {
            const uint64_t rateBits = be64(b, body);
            // Copies the bits, since the file stores the rate as a floating-point number, not an
            // integer.
            std::memcpy(&info.sampleRate, &rateBits, sizeof info.sampleRate);
            info.formatId = be32(b, body + 8);
            info.bytesPerPacket = be32(b, body + 16);
            info.channels = be32(b, body + 24);
            info.bitsPerChannel = be32(b, body + 28);
            haveDesc = true;
        }
        if (type == fourcc("data") && size >= 4) {
            // The first four bytes of the chunk are an edit count, not sound.
            info.dataBytes = size - 4;
            info.dataRunsToEnd = body + size == b.size();
            // Takes the sound as 16-bit big-endian samples, whatever the desc chunk says.
            for (size_t i = body + 4; i + 1 < b.size() && i + 1 < body + size; i += 2) {
                info.samples.push_back(static_cast<int16_t>(b[i] << 8 | b[i + 1]));
            }
            haveData = true;
        }
        // Checked before the addition, so a huge size, such as the all-ones one for an unknown
        // length, cannot wrap `at` around.
        if (size > b.size()) break;
        at = body + size;
    }
    if (!haveDesc || !haveData) return std::nullopt;
    return info;
}

std::optional<Pixels> loadPixels(const std::filesystem::path& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return std::nullopt;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return std::nullopt;
    Pixels p;
    p.width = rgba->w;
    p.height = rgba->h;
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    // Copied row by row because a surface may pad its rows: pitch can exceed width * 4.
    for (int y = 0; y < p.height; ++y) {
        std::memcpy(
            &p.rgba[static_cast<size_t>(y) * p.width * 4],
            static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
            p.width * 4);
    }
    SDL_FreeSurface(rgba);
    return p;
}

// Highest level between two times in seconds, from 0 to 1; an empty range gives 0. The time is cut
// to a whole frame before multiplying by the channels: 0.5 s at 44100 Hz stereo starts at sample
// 44100.
double Decoded::peak(double from, double to) const {
    const size_t a = static_cast<size_t>(std::max(0.0, from) * rate) * channels;
    const size_t b =
        std::min(samples.size(), static_cast<size_t>(std::max(0.0, to) * rate) * channels);
    int highest = 0;
    // Widened to int first, so that -32768 has an absolute value; it gives exactly 1.0.
    for (size_t i = a; i < b; ++i) highest = std::max(highest, std::abs(int(samples[i])));
    return highest / 32768.0;
}

std::optional<Decoded> decodeSound(const std::filesystem::path& path) {
    // No sound card is needed: the dummy driver still lets SDL_mixer decode.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::nullopt;
    static bool opened = false;
    if (!opened) {
        Mix_Init(MIX_INIT_MP3);
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) return std::nullopt;
        opened = true;
    }
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) return std::nullopt;
    Decoded d;
    Uint16 format = 0;
    // Mix_LoadWAV converts to the device's format, so rate and channels are those of the device,
    // not of the file.
    Mix_QuerySpec(&d.rate, &format, &d.channels);
    // alen counts bytes, and a sample takes two.
    d.samples.resize(chunk->alen / 2);
    std::memcpy(d.samples.data(), chunk->abuf, d.samples.size() * 2);
    Mix_FreeChunk(chunk);
    return d;
}

std::set<std::string> assetNamesInSources(const std::filesystem::path& root) {
    std::set<std::string> names;
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) return names;
    // Matches a quoted literal on one line that ends in an asset extension; escaped characters are
    // stepped over, so \" does not end it.
    static const std::regex kLiteral(R"re("((?:[^"\\\n]|\\.)*\.(?:png|jpg|mp3|caf))")re");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        const std::vector<uint8_t> bytes = readBytes(entry.path());
        const std::string text(bytes.begin(), bytes.end());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kLiteral);
             it != std::sregex_iterator(); ++it) {
            const std::string literal = (*it)[1].str();
            // Keeps the file name only: "images/a.png" gives "a.png". With no slash, npos + 1 is 0
            // and the whole literal stays.
            names.insert(literal.substr(literal.find_last_of('/') + 1));
        }
    }
    return names;
}

}  // namespace asset_test

#pragma once

#include <SDL_mixer.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/api/Audio.h"
#include "platform/api/System.h"

namespace brainlure {

// Sound on SDL_mixer: every file is decoded once into memory and played on the mixer channel of
// the same number, so a looped tune repeats sample-exact, with no gap. When no audio device can
// be opened the game carries on silently.
class SdlAudio final : public Audio {
public:
    SdlAudio(std::filesystem::path assetFolder, Console& console);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void play(int channel, std::string_view file) override;
    void loop(int channel, std::string_view file, int fadeInMs, float volume) override;
    void stop(int channel) override;

    bool isOpen() const { return open_; }

private:
    struct ChunkDeleter {
        void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
    };
    Mix_Chunk* chunk(std::string_view file);

    std::filesystem::path assetFolder_;
    Console& console_;
    bool open_ = false;
    std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkDeleter>, std::less<>> chunks_;
};

}  // namespace brainlure

#pragma once

#include <SDL_mixer.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/api/Audio.h"
#include "platform/api/System.h"

namespace brainlure {

// Sound on SDL_mixer. A sound played once is decoded into memory at its first use and kept, and
// plays on the mixer channel of the same number; a looped tune (the menu music) streams through
// the mixer's one music stream instead, decoded a little at a time as it plays, so starting it
// costs no decoding up front. When no audio device can be opened the game carries on silently.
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
    struct MusicDeleter {
        void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
    };
    Mix_Chunk* chunk(std::string_view file);

    std::filesystem::path assetFolder_;
    Console& console_;
    bool open_ = false;
    std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkDeleter>, std::less<>> chunks_;
    // The tune on the music stream, and the channel number it was looped on (-1: none).
    std::unique_ptr<Mix_Music, MusicDeleter> music_;
    std::string musicFile_;
    int musicChannel_ = -1;
};

}  // namespace brainlure

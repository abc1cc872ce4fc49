#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/TaskQueue.h"
#include "platform/api/Audio.h"
#include "platform/api/System.h"

namespace brainlure {

// Sound on SDL_mixer. A sound played once is decoded into memory at its first use and kept, and
// plays on the mixer channel of the same number; a looped tune (the menu music) streams through
// the mixer's one music stream instead, decoded a little at a time as it plays, so starting it
// costs no decoding up front.
//
// SDL_mixer and the codec libraries it brings are not loaded at the game's start: `open` loads
// the library and opens the sound device on a thread of its own, and the event thread takes the
// device over at the next drain of its queue. Until then nothing sounds, but the tune looped last
// starts then. When the library or the device is missing the console says why and the game
// carries on silently.
class SdlAudio final : public Audio {
public:
    SdlAudio(std::filesystem::path assetFolder, Console& console, TaskQueue& queue,
             std::string library = "libSDL2_mixer-2.0.so.0");
    // Waits for the opening thread, if it is still at work.
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Starts the opening; only the first call does anything.
    void open();

    void play(int channel, std::string_view file) override;
    void loop(int channel, std::string_view file, int fadeInMs, float volume) override;
    void stop(int channel) override;

    bool isOpen() const { return open_; }
    // True once the event thread has heard how the opening went, opened or not.
    bool isSettled() const { return settled_; }

private:
    // The SDL_mixer functions the game calls, taken from the library.
    struct Mixer {
        decltype(&Mix_Init) init;
        decltype(&Mix_Quit) quit;
        decltype(&Mix_OpenAudio) openAudio;
        decltype(&Mix_CloseAudio) closeAudio;
        decltype(&Mix_AllocateChannels) allocateChannels;
        decltype(&Mix_LoadWAV_RW) loadWavRw;
        decltype(&Mix_FreeChunk) freeChunk;
        decltype(&Mix_LoadMUS) loadMus;
        decltype(&Mix_FreeMusic) freeMusic;
        decltype(&Mix_HaltChannel) haltChannel;
        decltype(&Mix_HaltMusic) haltMusic;
        decltype(&Mix_Volume) volume;
        decltype(&Mix_PlayChannelTimed) playChannelTimed;
        decltype(&Mix_VolumeMusic) volumeMusic;
        decltype(&Mix_FadeInMusic) fadeInMusic;
    };
    struct ChunkDeleter {
        decltype(&Mix_FreeChunk) free;
        void operator()(Mix_Chunk* chunk) const { free(chunk); }
    };
    struct MusicDeleter {
        decltype(&Mix_FreeMusic) free;
        void operator()(Mix_Music* music) const { free(music); }
    };
    struct Loop {
        int channel;
        std::string file;
        int fadeInMs;
        float volume;
    };

    // On the opening thread: the library, the device; the reason when either is missing.
    std::string openDevice();
    // On the event thread, once the opening thread is done.
    void takeOver();
    Mix_Chunk* chunk(std::string_view file);

    std::filesystem::path assetFolder_;
    Console& console_;
    TaskQueue& queue_;
    const std::string library_;
    // Cleared on destruction; a take-over still queued then is dropped.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    SDL_Thread* opener_ = nullptr;

    // Written by the opening thread before it posts the take-over, read on the event thread
    // after it (or after the thread was waited for).
    Mixer mixer_{};
    bool audioStarted_ = false;  // SDL's audio subsystem
    bool mixerStarted_ = false;  // Mix_Init
    bool deviceOpen_ = false;
    std::string failure_;

    bool open_ = false;
    bool settled_ = false;
    std::optional<Loop> waitingLoop_;  // looped before the device was open
    std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkDeleter>, std::less<>> chunks_;
    // The tune on the music stream, and the channel number it was looped on (-1: none).
    std::unique_ptr<Mix_Music, MusicDeleter> music_;
    std::string musicFile_;
    int musicChannel_ = -1;
};

}  // namespace brainlure

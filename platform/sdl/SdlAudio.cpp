/*
 * Opens the sound device on a helper thread, then plays short sounds from a cache of decoded
 * chunks and one looped tune from the music stream. `open` starts `openDevice`, whose result
 * reaches the event thread as a queued `takeOver`; `open_` turns true only there, so `play`,
 * `loop` and `stop` never reach the mixer while the opening thread may still be writing its
 * function table. A loop asked for too early waits in `waitingLoop_`, and `takeOver` either starts
 * it or drops it. The destructor undoes just the steps that the started and open flags record.
 */
#include "platform/sdl/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/api/SharedLibrary.h"

namespace brainlure {
namespace {
// Channel numbers run from 0 to 7; `play`, `loop` and `stop` ignore a call with any other.
constexpr int kChannels = 8;
}

SdlAudio::SdlAudio(std::filesystem::path assetFolder, Console& console, TaskQueue& queue,
                   std::string library)
    : assetFolder_(std::move(assetFolder)),
      console_(console),
      queue_(queue),
      library_(std::move(library)) {}

SdlAudio::~SdlAudio() {
    // The thread writes to this object, so it has to end before anything is torn down; after the
    // wait, the flags it wrote can be read here even if `takeOver` never ran.
    if (opener_) SDL_WaitThread(opener_, nullptr);
    alive_->store(false);
    if (deviceOpen_) {
        mixer_.haltChannel(-1);
        mixer_.haltMusic();
        // Tune and chunks are freed through functions of the mixer, so they go before the device
        // is closed and the mixer quit.
        music_.reset();
        chunks_.clear();
        mixer_.closeAudio();
    }
    if (mixerStarted_) mixer_.quit();
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Both conditions are needed to make later calls harmless: `opener_` is set once a thread was
// started, `settled_` also covers a thread that could not be created.
void SdlAudio::open() {
    if (opener_ || settled_) return;
    auto run = [](void* audio) {
        auto& self = *static_cast<SdlAudio*>(audio);
        self.failure_ = self.openDevice();
        // The task holds its own share of the flag, so it can still ask whether the object lives
        // after that object is gone; `self` is touched only when it does.
        self.queue_.post([alive = self.alive_, &self] {
            if (alive->load()) self.takeOver();
        });
        return 0;
    };
    // An SDL thread, which frees SDL's per-thread state (its error text) when it ends.
    opener_ = SDL_CreateThread(run, "sound opener", this);
    if (!opener_) {
        failure_ = std::string("No sound: ") + SDL_GetError();
        takeOver();
    }
}

// Each flag is set right after its step has succeeded, so an early return leaves a record of
// exactly what the destructor must undo. An empty string means the device is open.
std::string SdlAudio::openDevice() {
    SharedLibrary library(library_);
    library.take(mixer_.init, "Mix_Init");
    library.take(mixer_.quit, "Mix_Quit");
    library.take(mixer_.openAudio, "Mix_OpenAudio");
    library.take(mixer_.closeAudio, "Mix_CloseAudio");
    library.take(mixer_.allocateChannels, "Mix_AllocateChannels");
    library.take(mixer_.loadWavRw, "Mix_LoadWAV_RW");
    library.take(mixer_.freeChunk, "Mix_FreeChunk");
    library.take(mixer_.loadMus, "Mix_LoadMUS");
    library.take(mixer_.freeMusic, "Mix_FreeMusic");
    library.take(mixer_.haltChannel, "Mix_HaltChannel");
    library.take(mixer_.haltMusic, "Mix_HaltMusic");
    library.take(mixer_.volume, "Mix_Volume");
    library.take(mixer_.playChannelTimed, "Mix_PlayChannelTimed");
    library.take(mixer_.volumeMusic, "Mix_VolumeMusic");
    library.take(mixer_.fadeInMusic, "Mix_FadeInMusic");
    if (!library.error().empty()) return "No sound: " + library.error();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("No sound: ") + SDL_GetError();
    audioStarted_ = true;
    mixer_.init(MIX_INIT_MP3);
    // A buffer of 1024 sample frames at 44100 per second lasts about 23 ms, which bounds how
    // finely a sound's start can be timed.
    mixerStarted_ = true;
    // Mix_GetError is SDL's error text.
    if (mixer_.openAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        return std::string("No sound: ") + SDL_GetError();
    }
    mixer_.allocateChannels(kChannels);
    deviceOpen_ = true;
    return {};
}

void SdlAudio::takeOver() {
    settled_ = true;
    if (!deviceOpen_) {
        console_.line(failure_);
        waitingLoop_.reset();
        return;
    }
    // Has to be set before the call below: `loop` would otherwise see a settled but closed device
    // and drop the tune.
    open_ = true;
    if (const auto waiting = std::exchange(waitingLoop_, std::nullopt)) {
        loop(waiting->channel, waiting->file, waiting->fadeInMs, waiting->volume);
    }
}

// A file that fails to load is stored as null, so it is reported once and not tried again at later
// plays. The pointer stays owned by `chunks_`.
Mix_Chunk* SdlAudio::chunk(std::string_view file) {
    if (const auto it = chunks_.find(file); it != chunks_.end()) return it->second.get();
    const auto path = assetFolder_ / std::string(file);
    // The last argument makes the mixer close the file stream itself, whether or not the load
    // succeeds.
    Mix_Chunk* loaded = mixer_.loadWavRw(SDL_RWFromFile(path.c_str(), "rb"), 1);
    if (!loaded) console_.line("Missing sound " + std::string(file));
    chunks_.emplace(std::string(file),
                    std::unique_ptr<Mix_Chunk, ChunkDeleter>(loaded, {mixer_.freeChunk}));
    return loaded;
}

void SdlAudio::play(int channel, std::string_view file) {
    if (!open_ || channel < 0 || channel >= kChannels) return;
    if (Mix_Chunk* sound = chunk(file)) {
        mixer_.volume(channel, MIX_MAX_VOLUME);
        // Plays once (0 repeats) with no time limit (-1), replacing whatever sounds on that
        // channel.
        mixer_.playChannelTimed(channel, sound, 0, -1);
    }
}

void SdlAudio::loop(int channel, std::string_view file, int fadeInMs, float volume) {
    if (channel < 0 || channel >= kChannels) return;
    if (!open_) {
        // Only the latest request is kept. After a failed opening nothing is stored, since no
        // take-over will come to use it.
        if (!settled_) waitingLoop_ = Loop{channel, std::string(file), fadeInMs, volume};
        return;
    }
    if (musicFile_ != file) {
        // Opening the file reads only its header; the samples are decoded as the tune plays.
        mixer_.haltMusic();
        musicChannel_ = -1;
        music_ = std::unique_ptr<Mix_Music, MusicDeleter>(
            mixer_.loadMus((assetFolder_ / std::string(file)).c_str()), {mixer_.freeMusic});
        // Remembered even when the load failed, so asking for the same missing tune again neither
        // reopens the file nor repeats the message.
        musicFile_ = file;
        if (!music_) console_.line("Missing sound " + std::string(file));
    }
    if (!music_) return;
    // The tune takes the channel's place, so a sound still playing there is cut off. A tune
    // already loaded starts over from its beginning.
    mixer_.haltChannel(channel);
    mixer_.haltMusic();
    musicChannel_ = channel;
    // The volume is clamped to 0..1 and scaled to the mixer's 0..128: 0.5 gives 64.
    mixer_.volumeMusic(
        static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    mixer_.fadeInMusic(music_.get(), -1, fadeInMs);
}

void SdlAudio::stop(int channel) {
    if (channel < 0 || channel >= kChannels) return;
    if (!open_) {
        if (waitingLoop_ && waitingLoop_->channel == channel) waitingLoop_.reset();
        return;
    }
    mixer_.haltChannel(channel);
    // The music stream has no channel number of its own; it stops only when the channel it was
    // last looped on is stopped.
    if (channel == musicChannel_) {
        mixer_.haltMusic();
        musicChannel_ = -1;
    }
}

}  // namespace brainlure

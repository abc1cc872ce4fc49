#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace brainlure {
namespace {
constexpr int kChannels = 8;
}

SdlAudio::SdlAudio(std::filesystem::path assetFolder, Console& console)
    : assetFolder_(std::move(assetFolder)), console_(console) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        console_.line(std::string("No sound: ") + SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        console_.line(std::string("No sound: ") + Mix_GetError());
        return;
    }
    Mix_AllocateChannels(kChannels);
    open_ = true;
}

SdlAudio::~SdlAudio() {
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        music_.reset();
        chunks_.clear();
        Mix_CloseAudio();
    }
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::chunk(std::string_view file) {
    if (const auto it = chunks_.find(file); it != chunks_.end()) return it->second.get();
    const auto path = assetFolder_ / std::string(file);
    Mix_Chunk* loaded = Mix_LoadWAV(path.c_str());
    if (!loaded) console_.line("Missing sound " + std::string(file));
    chunks_.emplace(std::string(file), loaded);
    return loaded;
}

void SdlAudio::play(int channel, std::string_view file) {
    if (!open_ || channel < 0 || channel >= kChannels) return;
    if (Mix_Chunk* sound = chunk(file)) {
        Mix_Volume(channel, MIX_MAX_VOLUME);
        Mix_PlayChannel(channel, sound, 0);
    }
}

void SdlAudio::loop(int channel, std::string_view file, int fadeInMs, float volume) {
    if (!open_ || channel < 0 || channel >= kChannels) return;
    if (musicFile_ != file) {
        // Opening the file reads only its header; the samples are decoded as the tune plays.
        Mix_HaltMusic();
        musicChannel_ = -1;
        music_.reset(Mix_LoadMUS((assetFolder_ / std::string(file)).c_str()));
        musicFile_ = file;
        if (!music_) console_.line("Missing sound " + std::string(file));
    }
    if (!music_) return;
    Mix_HaltChannel(channel);
    Mix_HaltMusic();
    musicChannel_ = channel;
    Mix_VolumeMusic(static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    Mix_FadeInMusic(music_.get(), -1, fadeInMs);
}

void SdlAudio::stop(int channel) {
    if (!open_ || channel < 0 || channel >= kChannels) return;
    Mix_HaltChannel(channel);
    if (channel == musicChannel_) {
        Mix_HaltMusic();
        musicChannel_ = -1;
    }
}

}  // namespace brainlure

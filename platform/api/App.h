#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace brainlure {

class Adverts;
class Audio;
class Console;
class Engine;
class Files;
class Http;
class Notifications;
class PreferenceStore;
class System;

// Everything a platform hands the game: the scene engine and one of each service.
struct PlatformServices {
    Engine& engine;
    PreferenceStore& prefs;
    Audio& audio;
    System& system;
    Console& console;
    Http& http;
    Files& files;
    Notifications& notifications;
    Adverts& adverts;
    std::uint32_t randomSeed = 0;
};

// The game as a platform runs it: built once the services exist, started once.
class App {
public:
    virtual ~App() = default;
    // The app entry: runs as the first frame begins.
    virtual void start() = 0;
};

using AppFactory = std::function<std::unique_ptr<App>(PlatformServices&)>;

}  // namespace brainlure

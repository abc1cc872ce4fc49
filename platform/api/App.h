#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace brainlure {

class Adverts;
class Audio;
class Console;
class Engine;
class Files;
class Http;
class Leaderboard;
class Notifications;
class PreferenceStore;
class ReachabilityWatch;
class SocialNetwork;
class System;
struct OfflineServices;

// Everything a platform hands the game: the scene engine and one of each service.
struct PlatformServices {
    PlatformServices(Engine& engine, PreferenceStore& prefs, Audio& audio, System& system,
                     Console& console, Http& http, Files& files, Notifications& notifications,
                     Adverts& adverts, SocialNetwork& social, ReachabilityWatch& reachability,
                     Leaderboard& leaderboard, std::uint32_t randomSeed = 0);
    // A platform without a social network, reachability or leaderboard (a test harness that
    // does not need them): stand-ins that behave as if the network were down, failing every
    // call at the next drain of the engine's queue, and reporting every host unreachable.
    PlatformServices(Engine& engine, PreferenceStore& prefs, Audio& audio, System& system,
                     Console& console, Http& http, Files& files, Notifications& notifications,
                     Adverts& adverts, std::uint32_t randomSeed = 0);

    Engine& engine;
    PreferenceStore& prefs;
    Audio& audio;
    System& system;
    Console& console;
    Http& http;
    Files& files;
    Notifications& notifications;
    Adverts& adverts;
    SocialNetwork& social;
    ReachabilityWatch& reachability;
    Leaderboard& leaderboard;
    std::uint32_t randomSeed = 0;

private:
    PlatformServices(Engine& engine, PreferenceStore& prefs, Audio& audio, System& system,
                     Console& console, Http& http, Files& files, Notifications& notifications,
                     Adverts& adverts, std::shared_ptr<OfflineServices> offline,
                     std::uint32_t randomSeed);
    std::shared_ptr<OfflineServices> offline_;  // the stand-ins, when they are used
};

// How a platform is set up, by the command line.
struct PlatformOptions {
    std::filesystem::path dataFolder;     // documents
    std::filesystem::path tempFolder;     // temporary files, the cached picture
    std::filesystem::path assetFolder;    // images, sounds and fonts
    std::filesystem::path contentFolder;  // the question banks shipped with the game
    std::string platformName;             // empty: the real one
    std::string deviceModel;              // empty: "Desktop"
    int width = 0;                        // 0: the platform's own choice
    int height = 0;
    std::uint32_t seed = 0;
    std::string moreGamesUrl;
    std::string socialHost;      // the social network's graph host ("127.0.0.1:8470")
    std::string leaderboardUrl;  // the leaderboard service ("http://127.0.0.1:8470/leaderboard")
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

#pragma once

#include <random>

#include "engine/Engine.h"
#include "game/app/Config.h"
#include "game/quiz/PreparedBanks.h"
#include "game/social/Social.h"
#include "game/state/SaveAlerts.h"
#include "platform/api/Adverts.h"
#include "platform/api/App.h"
#include "platform/api/Audio.h"
#include "platform/api/Files.h"
#include "platform/api/Http.h"
#include "platform/api/Leaderboard.h"
#include "platform/api/Notifications.h"
#include "platform/api/PreferenceStore.h"
#include "platform/api/System.h"

namespace brainlure {

// What every screen of the game works with: the engine, the platform's services, the build's
// settings and the game's one random source.
struct Services {
    Services(PlatformServices& platform, const Config& settings, Social& socialNetwork)
        : engine(platform.engine),
          stage(platform.engine.stage()),
          prefs(platform.prefs),
          audio(platform.audio),
          system(platform.system),
          console(platform.console),
          http(platform.http),
          files(platform.files),
          notifications(platform.notifications),
          adverts(platform.adverts),
          config(settings),
          social(socialNetwork),
          leaderboard(platform.leaderboard),
          random(platform.randomSeed),
          banks(platform.files),
          saveAlerts(platform.engine.stage().alerts()) {}

    Engine& engine;
    Stage& stage;
    PreferenceStore& prefs;
    Audio& audio;
    System& system;
    Console& console;
    Http& http;
    Files& files;
    Notifications& notifications;
    Adverts& adverts;
    const Config& config;
    // The player's social-network session: log-ins, watches, the picture post, challenges.
    Social& social;
    // The hosted game-backend service's leaderboard client.
    Leaderboard& leaderboard;
    std::mt19937 random;
    // The bank files, parsed ahead of the subject screens that copy them into the store.
    PreparedBanks banks;
    SaveAlerts saveAlerts;
    // What lives as long as the app, whatever screen started it (the home screen's per-frame
    // update, notification handlers).
    Scope appScope;
};

}  // namespace brainlure

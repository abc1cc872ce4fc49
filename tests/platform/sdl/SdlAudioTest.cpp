// The music on SDL_mixer's stream with the dummy sound driver: looped on its channel, stopped by
// that channel alone, and a missing tune reported once; the library and the device opened off
// the event thread, the tune looped meanwhile started once they are, and no library no sound.
#include "platform/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/FakeServices.h"

namespace brainlure {
namespace {

// Opens the sound and drains the queue as the frame loop would, until the event thread has
// taken the device over (or heard that it cannot); the limit only keeps a broken build from
// hanging.
void openAndSettle(SdlAudio& audio, TaskQueue& queue) {
    audio.open();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!audio.isSettled() && std::chrono::steady_clock::now() < giveUp) {
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class SdlAudioTest : public ::testing::Test {
protected:
    testing::FakeConsole console_;
    TaskQueue queue_;
};

TEST_F(SdlAudioTest, TheMusicStreamsOnItsChannelAndOnlyThatChannelStopsIt) {
    SdlAudio audio(BRAINLURE_ASSET_DIR, console_, queue_);
    openAndSettle(audio, queue_);
    ASSERT_TRUE(audio.isOpen()) << "the dummy driver opens";
    audio.loop(4, "menu_music.mp3", 1000, 0.75f);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_VolumeMusic(-1), 96) << "0.75 of the mixer's full volume";
    audio.play(1, "select.mp3");
    audio.stop(1);
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "the click's channel is not the music's";
    audio.stop(4);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    audio.loop(4, "menu_music.mp3", 0, 1.0f);
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "started again from the kept stream";
    EXPECT_TRUE(console_.lines.empty());
}

TEST_F(SdlAudioTest, AMissingTuneIsReportedOnceAndPlaysNothing) {
    SdlAudio audio(BRAINLURE_ASSET_DIR, console_, queue_);
    openAndSettle(audio, queue_);
    ASSERT_TRUE(audio.isOpen());
    audio.loop(4, "no_such_tune.mp3", 1000, 0.75f);
    audio.loop(4, "no_such_tune.mp3", 1000, 0.75f);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(console_.count("Missing sound no_such_tune.mp3"), 1u);
}

// The game starts its menu music before its first frame, long before the device is open.
TEST_F(SdlAudioTest, TheTuneLoopedLastBeforeTheDeviceOpensStartsThen) {
    struct Case {
        const char* name;
        bool stoppedAgain;
    };
    for (const Case& each : {Case{"looped", false}, Case{"looped_and_stopped", true}}) {
        SdlAudio audio(BRAINLURE_ASSET_DIR, console_, queue_);
        audio.loop(4, "no_such_tune.mp3", 0, 1.0f);
        audio.loop(4, "menu_music.mp3", 1000, 0.5f);
        audio.play(1, "select.mp3");  // nothing to play it on yet: dropped
        if (each.stoppedAgain) audio.stop(4);
        EXPECT_EQ(Mix_PlayingMusic(), 0) << each.name;
        openAndSettle(audio, queue_);
        ASSERT_TRUE(audio.isOpen()) << each.name;
        EXPECT_EQ(Mix_PlayingMusic(), each.stoppedAgain ? 0 : 1) << each.name;
        if (!each.stoppedAgain) {
            EXPECT_EQ(Mix_VolumeMusic(-1), 64) << each.name;
        }
    }
    EXPECT_TRUE(console_.lines.empty()) << "only the last tune was opened";
}

TEST_F(SdlAudioTest, WithoutTheLibraryTheGameIsSilentAndSaysWhyOnce) {
    SdlAudio audio(BRAINLURE_ASSET_DIR, console_, queue_, "libbrainlure-no-such-mixer.so.0");
    audio.loop(4, "menu_music.mp3", 1000, 0.75f);
    openAndSettle(audio, queue_);
    EXPECT_TRUE(audio.isSettled());
    EXPECT_FALSE(audio.isOpen());
    audio.play(1, "select.mp3");
    audio.loop(4, "menu_music.mp3", 1000, 0.75f);
    audio.stop(4);
    ASSERT_EQ(console_.lines.size(), 1u);
    EXPECT_EQ(console_.lines[0].rfind("No sound: libbrainlure-no-such-mixer.so.0", 0), 0u)
        << console_.lines[0];
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

}  // namespace
}  // namespace brainlure

// The music on SDL_mixer's stream with the dummy sound driver: looped on its channel, stopped by
// that channel alone, and a missing tune reported once.
#include "platform/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include "tests/support/FakeServices.h"

namespace brainlure {
namespace {

TEST(SdlAudio, TheMusicStreamsOnItsChannelAndOnlyThatChannelStopsIt) {
    testing::FakeConsole console;
    SdlAudio audio(BRAINLURE_ASSET_DIR, console);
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
    EXPECT_TRUE(console.lines.empty());
}

TEST(SdlAudio, AMissingTuneIsReportedOnceAndPlaysNothing) {
    testing::FakeConsole console;
    SdlAudio audio(BRAINLURE_ASSET_DIR, console);
    ASSERT_TRUE(audio.isOpen());
    audio.loop(4, "no_such_tune.mp3", 1000, 0.75f);
    audio.loop(4, "no_such_tune.mp3", 1000, 0.75f);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(console.count("Missing sound no_such_tune.mp3"), 1u);
}

}  // namespace
}  // namespace brainlure

// Pictures decoded ahead on worker threads: the same pictures as a decode on the spot, each
// decoded and announced once, also when the event thread asks for one while the workers run.
#include "platform/sdl/SdlResources.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FakeServices.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

// Red is 10 * i and has to fit in a byte: 230 for the last picture, while an index of 26 would
// already wrap.
constexpr int kPictures = 24;

std::string pictureName(int i) {
    return "picture" + std::to_string(i) + ".png";
}

// A picture of i + 1 by 2 * i + 1 pixels in one colour, so that each can be told apart.
void writePicture(const std::filesystem::path& file, int i) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, i + 1, 2 * i + 1, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    // Picture 3, for instance, is 4 by 7 pixels in red 30, green 252, blue 9. PNG is lossless, so
    // the colour comes back exactly.
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 10 * i, 255 - i, 3 * i, 255));
    ASSERT_EQ(IMG_SavePNG(surface, file.c_str()), 0);
    SDL_FreeSurface(surface);
}

// Reads four raw bytes, so it needs a surface of 32 bits per pixel, and two results compare only
// if both have the same pixel format.
Uint32 firstPixel(SDL_Surface* surface) {
    return *static_cast<const Uint32*>(surface->pixels);
}

class SdlResourcesTest : public ::testing::Test {
protected:
    // The files are written before a test creates its SdlResources. With broken.png, whose content
    // is plain text, the folder holds 25.
    SdlResourcesTest() {
        for (int i = 0; i < kPictures; ++i) writePicture(folder_ / pictureName(i), i);
        testing::writeFile(folder_ / "broken.png", "not a picture at all");
    }

    testing::TempFolder folder_{"brainlure-pictures"};
    testing::FakeConsole console_;
};

TEST_F(SdlResourcesTest, PreloadedPicturesAreTheOnesADecodeOnTheSpotGives) {
    // A console of its own, so that the reports of the two ways of decoding can be compared at the
    // end.
    testing::FakeConsole plainConsole;
    SdlResources plain(folder_.path(), plainConsole);
    SdlResources preloaded(folder_.path(), console_);
    preloaded.preloadPictures(2);
    // Asked for at once, while the workers are still at it, in the reverse of their order.
    for (int i = kPictures - 1; i >= 0; --i) {
        SDL_Surface* expected = plain.surface(pictureName(i));
        SDL_Surface* got = preloaded.surface(pictureName(i));
        ASSERT_NE(got, nullptr) << pictureName(i);
        EXPECT_EQ(got->w, expected->w);
        EXPECT_EQ(got->h, expected->h);
        EXPECT_EQ(firstPixel(got), firstPixel(expected)) << pictureName(i);
        EXPECT_EQ(preloaded.surface(pictureName(i)), got) << "kept, not decoded again";
    }
    EXPECT_EQ(plain.surface("broken.png"), nullptr);
    EXPECT_EQ(preloaded.surface("broken.png"), nullptr);
    // Asked for twice here but once of plain; the equal reports below show that the failure is
    // remembered and not reported again.
    EXPECT_EQ(preloaded.surface("broken.png"), nullptr);
    EXPECT_EQ(console_.lines, plainConsole.lines) << "the same reports, once each";
    ASSERT_EQ(console_.lines.size(), 1u);
}

TEST_F(SdlResourcesTest, EveryPictureIsAnnouncedOnceWhateverTheEventThreadTookItself) {
    SdlResources resources(folder_.path(), console_);
    resources.preloadPictures(3);
    std::vector<std::string> announced;
    // Takes pictures 0, 5, 10, 15 and 20 while the workers may be busy with the same ones, to
    // provoke a double decode or a double announcement.
    for (int i = 0; i < kPictures; i += 5) ASSERT_NE(resources.surface(pictureName(i)), nullptr);
    while (resources.isPreloading()) {
        for (auto& file : resources.takePreloaded()) announced.push_back(std::move(file));
    }
    // A worker can finish between the last take and the check that ends the loop, so one more take
    // collects what is left.
    for (auto& file : resources.takePreloaded()) announced.push_back(std::move(file));
    const std::set<std::string> distinct(announced.begin(), announced.end());
    EXPECT_EQ(distinct.size(), announced.size()) << "none twice";
    // The two truths must differ: a null surface goes with broken.png, and a real surface with any
    // other name.
    for (const auto& file : announced)
        EXPECT_NE(resources.surface(file) == nullptr, file != "broken.png") << file;
    // Only an upper bound, since how many of the five the workers still announce depends on
    // timing.
    EXPECT_LE(announced.size(), static_cast<std::size_t>(kPictures + 1));
}

// A start decodes the pictures its first frame showed last time ahead of the others, which
// wait until the first frame is on screen; it remembers what it was asked for, for the next.
TEST_F(SdlResourcesTest, TheFirstPicturesGoAheadAndTheOthersWaitToBeLetIn) {
    SdlResources resources(folder_.path(), console_);
    // The name without a file must neither be announced nor hold up the two that exist.
    resources.preloadPictures(2, {pictureName(7), "not_there.png", pictureName(3)});
    std::set<std::string> announced;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (announced.size() < 2 && std::chrono::steady_clock::now() < giveUp) {
        for (auto& file : resources.takePreloaded()) announced.insert(std::move(file));
    }
    // Compared as a set, because two workers may finish in either order.
    EXPECT_EQ(announced, (std::set<std::string>{pictureName(3), pictureName(7)}));
    EXPECT_TRUE(resources.isPreloading()) << "the others wait";
    ASSERT_NE(resources.surface(pictureName(12)), nullptr) << "one asked for meanwhile";
    ASSERT_NE(resources.surface(pictureName(7)), nullptr);
    // In the order of asking, whether the picture was decoded on the spot (12) or by a worker (7).
    EXPECT_EQ(resources.askedFor(), (std::vector{pictureName(12), pictureName(7)}));

    // Has to come before the wait below: isPreloading() stays true as long as the others are held
    // back.
    resources.preloadTheRest();
    while (resources.isPreloading()) {
        for (auto& file : resources.takePreloaded()) announced.insert(std::move(file));
    }
    for (auto& file : resources.takePreloaded()) announced.insert(std::move(file));
    // 24 pictures and broken.png make 25, less picture 12, leaves 24.
    EXPECT_EQ(announced.size(), static_cast<std::size_t>(kPictures))
        << "every file but the one decoded on the spot";
    EXPECT_FALSE(announced.contains(pictureName(12)));
    EXPECT_TRUE(announced.contains("broken.png"));
}

TEST_F(SdlResourcesTest, AReloadedPictureIsDecodedAfreshNotTakenFromTheWorkers) {
    SdlResources resources(folder_.path(), console_);
    resources.preloadPictures(2);
    while (resources.isPreloading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The workers are done by now and hold the old 4 by 7 picture. Index 9 under the name of
    // picture 3 makes the file 10 by 19, so the size tells which one was returned.
    writePicture(folder_ / pictureName(3), 9);
    resources.reloadImage(pictureName(3));
    SDL_Surface* reloaded = resources.surface(pictureName(3));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->w, 10);
    EXPECT_EQ(reloaded->h, 19);
}

TEST_F(SdlResourcesTest, WorkersStoppedMidWayLeaveNothingBehind) {
    // Each round destroys resources while up to four workers may still be decoding, so the
    // destructor has to end them before the data they use goes away.
    for (int round = 0; round < 5; ++round) {
        SdlResources resources(folder_.path(), console_);
        resources.preloadPictures(4);
        ASSERT_NE(resources.surface(pictureName(round)), nullptr);
    }
}

}  // namespace
}  // namespace brainlure

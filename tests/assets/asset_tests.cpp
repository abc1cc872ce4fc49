// The generated images and sounds: every name the game uses exists, each file is what the manifest
// says, the art keeps the promises the screens rely on, and the generator is reproducible.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "AssetFiles.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace asset_test;

namespace {

// Both roots are compile definitions: the first holds the generated files, the second the source
// tree with the manifest, the pending list and the game code that is scanned for names.
const fs::path kAssetDir = BRAINLURE_TEST_ASSET_DIR;
const fs::path kSourceDir = BRAINLURE_SOURCE_DIR;

// Files the game names that are not shipped assets: the player's picture is downloaded at run time.
const std::set<std::string> kDownloadedFiles = {"profile_pic.jpg"};

// Every screen of the game, plus the adverts.
const std::set<std::string> kScreens = {
    "splash_screen",       "HomeScreen",  "MathView",    "EnglishView",  "ReligionView",
    "PhysicsView",         "MalteseView", "BiologyView", "AccountsView", "HistoryView",
    "CustomView",          "Game_View",   "InfoView",    "OptionsView",  "aboutView",
    "View_Questions_View", "Ads"};

// Parsed on the first call and shared by the later ones. A missing or malformed file makes the
// parse throw inside the calling test, which fails it; the static then stays uninitialised and the
// next test that asks tries again.
const json& manifest() {
    static const json m = [] {
        std::ifstream in(kSourceDir / "assets" / "manifest.json");
        return json::parse(in);
    }();
    return m;
}

// A file listed twice keeps its last entry here, so duplicates can only be seen by walking the raw
// array, as ListsEachFileOnceWithItsScreens does.
std::map<std::string, json> entriesByFile() {
    std::map<std::string, json> out;
    for (const json& e : manifest().at("assets")) out[e.at("file").get<std::string>()] = e;
    return out;
}

// Copies the matching entries in manifest order. An entry without a kind makes at() throw, and an
// unknown kind gives an empty list, so callers check that they got something.
std::vector<json> entriesOfKind(const std::string& kind) {
    std::vector<json> out;
    for (const json& e : manifest().at("assets")) {
        if (e.at("kind") == kind) out.push_back(e);
    }
    return out;
}

// Reads one screen name per line, skipping blank lines and lines that start with '#'. When the
// file can't be opened the set is empty, and then no manifest entry is excused from being named in
// the code.
std::set<std::string> pendingScreens() {
    std::set<std::string> screens;
    std::ifstream in(kSourceDir / "assets" / "pending_screens.txt");
    for (std::string line; std::getline(in, line);) {
        // For a line of blanks the search gives npos, and erase(0, npos) empties the line.
        line.erase(0, line.find_first_not_of(" \t"));
        // When nothing is left to keep, npos + 1 wraps to 0 and the whole line goes. Trimming '\r'
        // lets a file with Windows line ends give the same names.
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (!line.empty() && line[0] != '#') screens.insert(line);
    }
    return screens;
}

// The result keeps its dot and its letter case, so "a.PNG" gives ".PNG" and matches none of the
// lower-case comparisons below.
std::string extensionOf(const std::string& file) {
    return fs::path(file).extension().string();
}

// Weighs the stored red, green and blue bytes without undoing gamma; the weights add up to 1, so
// white gives 1. Alpha is ignored, and callers that need it multiply it in themselves.
double luminance(const uint8_t* p) {
    return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
}

// How many pixels an image paints at all.
int footprint(const Pixels& p) {
    int count = 0;
    // Index 3 is the first pixel's alpha and each pixel takes four bytes. Alpha of 16 or less
    // counts as unpainted, the same limit lightnessOverGrey uses.
    for (size_t i = 3; i < p.rgba.size(); i += 4) count += p.rgba[i] > 16;
    return count;
}

// Mean luminance of the image laid over mid grey, over the pixels either image paints.
double lightnessOverGrey(const Pixels& p, const Pixels& other) {
    // Both images must have the same size, because the other one is read at this one's
    // coordinates. Taking the pixels that either paints makes the set the same when the arguments
    // are swapped, so the two means can be compared.
    double sum = 0;
    int count = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.at(x, y)[3] <= 16 && other.at(x, y)[3] <= 16) continue;
            const double a = p.at(x, y)[3] / 255.0;
            // A clear pixel counts as the grey itself, 0.5; a black one with alpha 128 gives 0.5 *
            // (1 - 0.502), about 0.25.
            sum += luminance(p.at(x, y)) * a + 0.5 * (1 - a);
            ++count;
        }
    }
    // Two images that paint nothing give 0 instead of a division by zero.
    return count ? sum / count : 0;
}

// Sets up SDL_image's PNG and JPEG support once, before the first test runs, for the tests that
// load pixels.
class ImageSdl : public ::testing::Environment {
public:
    void SetUp() override { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }
};
// Registration happens while statics are initialised, ahead of the test run. GoogleTest takes
// ownership of the object and deletes it, so nothing here may; the variable exists only to make
// the call happen.
const auto* const kSdl = ::testing::AddGlobalTestEnvironment(new ImageSdl);

}  // namespace

// ------------------------------------------------------------------ the names

TEST(AssetScanner, FindsAssetNamesInGameSources) {
    // The process id keeps test programs running at the same time out of each other's directory.
    const fs::path root =
        fs::temp_directory_path() / ("brainlure_scan_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "quiz");
    // The stream is a temporary, so it is closed and its text written out at the end of the
    // statement, before the scan reads the file.
    std::ofstream(root / "quiz" / "Game_View.cpp")
        << "image(\"pausebutton.png\"); load(\"menus/logo.png\"); sound(\"select.mp3\");\n"
           "const char* kAlarm = \"alarm.caf\"; bank(\"math_questions.json\"); \"fb_share.jpg\"\n";
    std::ofstream(root / "quiz" / "Subjects.h") << "{\"MathView\", \"score_circle.png\"},\n";
    std::ofstream(root / "notes.txt") << "\"ignored.png\"\n";
    // "menus/logo.png" is reduced to its last part, the .json name is not an asset, and the .txt
    // file is not scanned at all.
    const std::set<std::string> expected = {"pausebutton.png", "logo.png",     "select.mp3",
                                            "alarm.caf",       "fb_share.jpg", "score_circle.png"};
    EXPECT_EQ(assetNamesInSources(root), expected);
    EXPECT_TRUE(assetNamesInSources(root / "missing").empty());
    fs::remove_all(root);
}

// Walks the raw array and not entriesByFile, whose map would hide a repeated name.
TEST(AssetManifest, ListsEachFileOnceWithItsScreens) {
    std::set<std::string> seen;
    for (const json& e : manifest().at("assets")) {
        const std::string file = e.at("file");
        SCOPED_TRACE(file);
        EXPECT_TRUE(seen.insert(file).second) << "listed twice";
        EXPECT_TRUE(e.contains("kind"));
        // Fatal, because the lines below read the list with at(), which throws when the key is
        // absent.
        ASSERT_TRUE(e.contains("used_by"));
        EXPECT_FALSE(e.at("used_by").empty());
        for (const std::string screen : e.at("used_by"))
            EXPECT_TRUE(kScreens.count(screen)) << screen;
        const std::string ext = extensionOf(file);
        // The size is required for images and must be absent for everything else, so a sound with
        // a size fails too.
        EXPECT_EQ(e.contains("size"), ext == ".png" || ext == ".jpg");
    }
    // A misspelt name in the pending list would excuse nothing, so it is reported here.
    for (const std::string& screen : pendingScreens())
        EXPECT_TRUE(kScreens.count(screen)) << screen;
}

// Goes from the code to the assets: each name found in the sources needs both a manifest entry and
// a file on disk. The next test goes the other way.
TEST(AssetManifest, HoldsEveryAssetTheGameNames) {
    const auto entries = entriesByFile();
    for (const std::string& name : assetNamesInSources(kSourceDir / "game")) {
        if (kDownloadedFiles.count(name)) continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(entries.count(name)) << "not in the manifest";
        EXPECT_TRUE(fs::is_regular_file(kAssetDir / name)) << "not in " << kAssetDir;
    }
}

TEST(AssetManifest, EveryEntryIsUsedByTheGameOrWaitsForAPendingScreen) {
    const std::set<std::string> named = assetNamesInSources(kSourceDir / "game");
    const std::set<std::string> pending = pendingScreens();
    for (const json& e : manifest().at("assets")) {
        const std::string file = e.at("file");
        if (named.count(file)) continue;
        // Every screen of an unnamed asset must be pending. With only Ads pending, an entry used
        // by MathView and Ads still fails, since MathView's code should already name it.
        const bool allPending =
            std::all_of(e.at("used_by").begin(), e.at("used_by").end(),
                        [&](const json& s) { return pending.count(s.get<std::string>()) > 0; });
        EXPECT_TRUE(allPending) << file << " is used by no built screen's code";
    }
}

// ------------------------------------------------------------------ the files

TEST(AssetFiles, EveryEntryIsARealFileOfItsKindAndSize) {
    for (const json& e : manifest().at("assets")) {
        const std::string file = e.at("file");
        SCOPED_TRACE(file);
        // An empty result ends the test at once, so the first absent file hides the state of the
        // entries after it.
        const std::vector<uint8_t> bytes = readBytes(kAssetDir / file);
        ASSERT_FALSE(bytes.empty()) << "missing or empty";
        const std::string ext = extensionOf(file);
        if (ext == ".png" || ext == ".jpg") {
            // The dimensions come from the file header, so a picture is checked here without being
            // decoded.
            const auto size = ext == ".png" ? pngSize(bytes) : jpegSize(bytes);
            ASSERT_TRUE(size.has_value()) << "not a " << ext << " file";
            EXPECT_EQ(*size, (Size{e.at("size").at(0).get<int>(), e.at("size").at(1).get<int>()}));
        } else if (ext == ".mp3") {
            EXPECT_TRUE(looksLikeMp3(bytes));
        } else if (ext == ".caf") {
            EXPECT_TRUE(readCaf(bytes).has_value());
        } else {
            // A new file type in the manifest fails here until it is given a check of its own.
            ADD_FAILURE() << "unexpected file type";
        }
    }
}

TEST(AssetFiles, FullScreenImagesMatchTheContentArea) {
    const struct {
        const char* file;
        int minAlpha, maxAlpha;
    } cases[] = {
        {"background.png", 255, 255},
        {"rectangle_categorycopy.png", 255, 255},
        {"transperency.png", 0, 0},           // the invisible full-screen button
        {"transparency_grey.png", 110, 230},  // a veil that lets the game show through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto image = loadPixels(kAssetDir / c.file);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, 640);
        EXPECT_EQ(image->height, 1136);
        // Starting from the opposite extremes lets the first pixel set both values.
        int lowest = 255, highest = 0;
        for (size_t i = 3; i < image->rgba.size(); i += 4) {
            lowest = std::min<int>(lowest, image->rgba[i]);
            highest = std::max<int>(highest, image->rgba[i]);
        }
        // The two limits bind every pixel: 255 and 255 demand a fully opaque image, 0 and 0 a
        // fully clear one, and 110 to 230 a veil with neither holes nor solid spots.
        EXPECT_GE(lowest, c.minAlpha);
        EXPECT_LE(highest, c.maxAlpha);
    }
    const auto veil = loadPixels(kAssetDir / "transparency_grey.png");
    ASSERT_TRUE(veil.has_value());
    // Looks at the colour of the middle pixel alone, without its alpha, so it must be dark in
    // itself and not merely faint.
    EXPECT_LT(luminance(veil->at(320, 568)), 0.2) << "the veil should darken";
}

// Each entry of kind "pressed" names its resting image in "of". The pair is compared by overall
// lightness and by painted area, since a pressed button should look both darker and smaller.
TEST(AssetFiles, PressedImagesAreDarkerAndInset) {
    const auto entries = entriesByFile();
    const auto pressed = entriesOfKind("pressed");
    ASSERT_FALSE(pressed.empty());
    for (const json& e : pressed) {
        const std::string file = e.at("file"), of = e.at("of");
        SCOPED_TRACE(file + " pressing " + of);
        ASSERT_TRUE(entries.count(of));
        const auto down = loadPixels(kAssetDir / file), up = loadPixels(kAssetDir / of);
        ASSERT_TRUE(down && up);
        // Equal sizes are a precondition of lightnessOverGrey, which reads both images at the same
        // coordinates.
        ASSERT_EQ(down->width, up->width);
        ASSERT_EQ(down->height, up->height);
        // The margin keeps a barely visible change from passing: against a resting lightness of
        // 0.50 the pressed image must stay below 0.47.
        EXPECT_LT(lightnessOverGrey(*down, *up), lightnessOverGrey(*up, *down) - 0.03)
            << "not visibly darker";
        EXPECT_LT(footprint(*down), footprint(*up)) << "not inset, or still casting a shadow";
    }
}

TEST(AssetFiles, PictureFramesCoverTheEdgesOfThePictureBeneath) {
    // The square picture is drawn centred at 1.22 times the frame's natural size while the frame
    // is drawn at 1.3 times, so it spans 1.22 / 1.3 of the frame.
    const auto frames = entriesOfKind("frame");
    ASSERT_EQ(frames.size(), 10u);
    for (const json& e : frames) {
        const std::string file = e.at("file");
        SCOPED_TRACE(file);
        const auto image = loadPixels(kAssetDir / file);
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(image->width, image->height);
        // For a frame 130 pixels wide, half is 130 * 1.22 / 1.3 / 2 = 61 and c is 65, so the
        // picture begins 4 pixels in from each side.
        const double side = image->width, half = side * 1.22 / 1.3 / 2, c = side / 2;
        int uncovered = 0;
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                // Adding 0.5 measures from the middle of the pixel, which treats left and right,
                // and top and bottom, alike.
                const double dx = std::abs(x + 0.5 - c), dy = std::abs(y + 0.5 - c);
                const bool insidePicture = dx <= half && dy <= half;
                // Selects a band two pixels deep just inside the picture's edge. In the 130-pixel
                // frame those are columns 4 and 5 on the left, at distances 60.5 and 59.5.
                const bool nearItsEdge = std::max(dx, dy) >= half - 2;
                if (insidePicture && nearItsEdge && image->at(x, y)[3] < 250) ++uncovered;
            }
        }
        EXPECT_EQ(uncovered, 0) << "pixels of the picture's edge would show";
        EXPECT_EQ(image->at(image->width / 2, image->height / 2)[3], 0)
            << "no hole for the picture";
    }
}

TEST(AssetFiles, TimeCircleShowsItsTurning) {
    // The circle turns a little every frame; a ring that looks the same at every angle would
    // hide that, so the ring must change from one angle to the next.
    const auto image = loadPixels(kAssetDir / "aroundtime_circle.png");
    ASSERT_TRUE(image.has_value());
    const double c = image->width / 2.0;
    double lowest = 1, highest = 0;
    // Samples every 5 degrees along circles between 0.38 and 0.46 of the width from the centre; in
    // an image 200 wide that is a radius of 76 to about 92 pixels.
    for (double r = 0.38 * image->width; r <= 0.46 * image->width; r += 0.02 * image->width) {
        for (int step = 0; step < 72; ++step) {
            const double a = step * 5 * 3.14159265358979 / 180;
            const uint8_t* p = image->at(static_cast<int>(c + r * std::cos(a)),
                                         static_cast<int>(c + r * std::sin(a)));
            // Weighting by alpha makes a clear pixel count as dark, so gaps in the ring add to the
            // contrast as much as dark paint does.
            const double light = luminance(p) * p[3] / 255.0;
            lowest = std::min(lowest, light);
            highest = std::max(highest, light);
        }
    }
    EXPECT_GT(highest - lowest, 0.4);
}

// ------------------------------------------------------------------ the sounds

TEST(Sounds, MenuMusicLoopsWithoutAGap) {
    const auto music = decodeSound(kAssetDir / "menu_music.mp3");
    ASSERT_TRUE(music.has_value()) << SDL_GetError();
    EXPECT_GE(music->seconds(), 20.0);
    EXPECT_LE(music->seconds(), 40.0);
    // Silence at either end would be heard as a gap each time the loop comes round.
    EXPECT_GT(music->peak(0, 0.01), 0.02) << "silence at the start";
    // The window is the last hundredth of a second, 441 frames at 44.1 kHz. One sample above the
    // limit is enough, so a wave passing through zero does no harm.
    EXPECT_GT(music->peak(music->seconds() - 0.01, music->seconds()), 0.02) << "silence at the end";
}

TEST(Sounds, EffectsAreShortAndAudible) {
    const struct {
        const char* file;
        double longest;
    } cases[] = {{"select.mp3", 0.3}, {"correct_sound.mp3", 1.5}, {"incorrect_sound.mp3", 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto sound = decodeSound(kAssetDir / c.file);
        ASSERT_TRUE(sound.has_value()) << SDL_GetError();
        // The lower bound also rejects a file that decodes to no samples.
        EXPECT_GT(sound->seconds(), 0.02);
        EXPECT_LE(sound->seconds(), c.longest);
        EXPECT_GT(sound->peak(0, sound->seconds()), 0.25);
    }
}

TEST(Sounds, AlarmIsLinearPcmInACafFile) {
    const auto caf = readCaf(readBytes(kAssetDir / "alarm.caf"));
    ASSERT_TRUE(caf.has_value());
    EXPECT_EQ(caf->formatId, 0x6C70636Du);  // 'lpcm'
    EXPECT_EQ(caf->sampleRate, 44100.0);
    EXPECT_EQ(caf->bitsPerChannel, 16u);
    // At least one channel is needed before the packet size, which is later a divisor, can be
    // trusted to be above zero.
    ASSERT_GE(caf->channels, 1u);
    // One packet holds one 16-bit sample for each channel: 2 bytes for mono, 4 for stereo.
    EXPECT_EQ(caf->bytesPerPacket, 2 * caf->channels);
    EXPECT_TRUE(caf->dataRunsToEnd);
    // With one frame per packet, 88200 bytes of mono sound give 88200 / 2 / 44100 = 1 second.
    const double seconds = double(caf->dataBytes) / caf->bytesPerPacket / caf->sampleRate;
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 30.0) << "notification sounds must be shorter than 30 seconds";
    int peak = 0;
    // Widening to int first matters for -32768, whose absolute value does not fit in 16 bits.
    for (int16_t s : caf->samples) peak = std::max(peak, std::abs(int(s)));
    // About a quarter of full scale. An empty sample list leaves the peak at 0 and fails here.
    EXPECT_GT(peak, 8000);
}

// ------------------------------------------------------------------ the generator

// The build has made the assets once; one more run must give the very same bytes.
TEST(Generator, AFreshRunMatchesTheBuildByteForByte) {
    const fs::path base =
        fs::temp_directory_path() / ("brainlure_assetgen_" + std::to_string(getpid()));
    fs::remove_all(base);
    const fs::path fresh = base / "fresh";
    // The quotes keep paths with spaces whole in the shell. Nothing here creates the output
    // directory, so the generator has to, or the listing below throws.
    const std::string command = std::string("'") + ASSETGEN_PATH + "' --manifest '" +
                                BRAINLURE_ASSET_MANIFEST + "' --font-regular '" +
                                BRAINLURE_FONT_REGULAR + "' --font-bold '" + BRAINLURE_FONT_BOLD +
                                "' --lame '" + BRAINLURE_LAME + "' --out '" + fresh.string() +
                                "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(fresh))
        files.insert(entry.path().filename().string());
    std::set<std::string> listed;
    for (const json& e : manifest().at("assets")) listed.insert(e.at("file").get<std::string>());
    // Comparing the sets finds both missing and surplus files, which the byte comparison of the
    // files found could not do alone.
    EXPECT_EQ(files, listed) << "the generator should write exactly the manifest's files";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Comparing inside EXPECT_TRUE keeps the contents of the two files out of the failure
        // message.
        EXPECT_TRUE(readBytes(fresh / file) == readBytes(kAssetDir / file)) << "differs from the build's";
    }
    fs::remove_all(base);
}

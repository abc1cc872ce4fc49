/*
 * Drives the stage through the engine fixture: tests register screens whose builders are lambdas,
 * move between them, and let simulated time pass with wait. A listener records what the stage
 * reports, while counters in the builders and touch targets show what was built and tapped.
 * Together they cover screen lifetime, transitions, overlays, alerts, the back key and control
 * lookup. The layout tests at the end need no stage and compute from a screen size and model name
 * alone.
 */
#include "engine/stage/Stage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/display/Box.h"
#include "tests/support/EngineFixture.h"

namespace brainlure {
namespace {

using testing::EngineFixture;
using testing::LambdaScreen;

// A box that counts the taps it takes.
class TapTarget final : public Box {
public:
    TapTarget() : Box(Size{200, 100}, colors::white) {}
    bool acceptsTouches() const override { return true; }
    // Accepts every phase but counts only the end, so a press and its release make one tap.
    bool onTouch(const TouchEvent& event) override {
        if (event.phase == TouchEvent::Phase::Ended) ++taps;
        return true;
    }
    int taps = 0;
};

class Recorder final : public StageListener {
public:
    void screenEvent(const std::string& name, ScreenKind, Action action) override {
        // Indexed by the action's numeric value, so the words must stay in the order of the enum.
        static const char* names[] = {"built", "shown", "hidden", "discarded"};
        events.push_back(name + " " + names[static_cast<int>(action)]);
    }
    std::vector<std::string> events;
};

struct StageTest : EngineFixture {
    StageTest() { stage.setListener(&recorder); }

    // The count goes up inside the builder, so it measures builds and not showings. The name is
    // captured by value because the builder runs after this call has returned.
    void registerCounted(const std::string& name, ScreenKind kind = ScreenKind::Full) {
        registerScreen(name, [this, name](LambdaScreen& screen) {
            ++builds[name];
            auto& target = screen.root().add<TapTarget>();
            target.setName("target");
            target.moveTo(320, 568);
        }, kind);
    }
    // The screen must be built and hold a TapTarget named "target"; the result is dereferenced
    // without a check.
    TapTarget& targetOf(const std::string& screen) {
        return static_cast<TapTarget&>(*stage.findControl(screen + ".target"));
    }

    Stage& stage = engine.stage();
    Recorder recorder;
    std::map<std::string, int> builds;
};

TEST_F(StageTest, FullScreenIsBuiltOnceAndOverlayAtEveryOpening) {
    registerCounted("Home");
    registerCounted("Maths");
    registerCounted("Info", ScreenKind::Overlay);

    stage.goTo("Home");
    stage.goTo("Maths", Effect::SlideLeft, 200);
    // Each wait outlasts the effect before it, so no step begins during a transition.
    wait(250);
    stage.goTo("Home", Effect::SlideRight, 200);
    wait(250);
    stage.goTo("Maths", Effect::SlideLeft, 200);
    wait(250);
    for (int i = 0; i < 3; ++i) {
        stage.showOverlay("Info", Effect::FromBottom, 300);
        wait(350);
        stage.hideOverlay(Effect::SlideDown, 300);
        wait(350);
    }

    EXPECT_EQ(builds["Home"], 1);
    EXPECT_EQ(builds["Maths"], 1);
    // An overlay is dropped when it is hidden, so three openings need three builds, while the full
    // screens are kept and reused.
    EXPECT_EQ(builds["Info"], 3);
    EXPECT_FALSE(stage.isBuilt("Info"));
    EXPECT_EQ(stage.overlay(), nullptr);
}

TEST_F(StageTest, DiscardAllExceptCurrentLeavesOnlyTheScreenShownAndStopsTheirTimers) {
    int ticksOfDiscarded = 0;
    registerScreen("Game", [&](LambdaScreen& screen) {
        screen.everyFrame([&] { ++ticksOfDiscarded; });
    });
    registerCounted("Home");
    registerCounted("Maths");

    stage.goTo("Home");
    stage.goTo("Maths");
    stage.goTo("Game");
    wait(50);
    stage.goTo("Home", Effect::CrossFade, 300);
    // Called while the cross-fade is still running. Home already counts as current, so Game must
    // go although it is still fading out.
    stage.discardAllExceptCurrent();
    // The baseline is taken after the discard; a frame callback left alive would raise the count
    // during the wait.
    const int ticksAtDiscard = ticksOfDiscarded;
    wait(500);

    EXPECT_EQ(stage.builtScreens(), std::vector<std::string>{"Home"});
    EXPECT_EQ(ticksOfDiscarded, ticksAtDiscard);
    // Built afresh the next time.
    stage.goTo("Maths");
    EXPECT_EQ(builds["Maths"], 2);
}

TEST_F(StageTest, ScreenMayDiscardItselfFromItsOwnHandler) {
    registerCounted("Home");
    registerScreen("Game", [](LambdaScreen& screen) {
        auto& quit = screen.root().add<TapTarget>();
        quit.setName("quit");
        quit.moveTo(320, 568);
        // The callback discards the screen that owns its timer. It captures the stage and not the
        // screen, so it touches nothing that the discard destroys.
        screen.after(10, [&stage = screen.stageRef()] {
            stage.goTo("Home");
            stage.discardAllExceptCurrent();
        });
    });
    stage.goTo("Game");
    wait(100);
    EXPECT_EQ(stage.current()->name(), "Home");
    EXPECT_FALSE(stage.isBuilt("Game"));
}

TEST_F(StageTest, BuildThatHandsOverAtOnceLeavesTheNextScreenShown) {
    // The builder navigates before it has returned, so the second goTo runs nested inside the
    // first.
    registerScreen("splash", [](LambdaScreen& screen) { screen.stageRef().goTo("Home"); });
    registerCounted("Home");
    stage.goTo("splash");
    ASSERT_NE(stage.current(), nullptr);
    EXPECT_EQ(stage.current()->name(), "Home");
    // The splash is hidden without ever being reported as shown, and the outer goTo must not put
    // it back in front of Home.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"splash built", "Home built", "Home shown", "splash hidden"}));
}

TEST_F(StageTest, TransitionReportsShownAtItsStartAndHiddenAtItsEnd) {
    registerCounted("Home");
    registerCounted("Maths");
    stage.goTo("Home");
    // Drops the reports of the first goTo, leaving only those of the transition.
    recorder.events.clear();
    stage.goTo("Maths", Effect::SlideLeft, 200);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"Maths built", "Maths shown"}));
    EXPECT_TRUE(stage.isTransitioning());
    // Mid-way the new screen is still partly off to the right.
    wait(100);
    EXPECT_GT(stage.current()->root().position.x, 0);
    // Together with the first wait this makes 220 ms, past the 200 ms slide.
    wait(120);
    EXPECT_FALSE(stage.isTransitioning());
    EXPECT_EQ(stage.current()->root().position.x, 0);
    EXPECT_EQ(recorder.events.back(), "Home hidden");
}

TEST_F(StageTest, TouchesDuringATransitionAreIgnored) {
    registerCounted("Home");
    registerCounted("Maths");
    stage.goTo("Home");
    stage.goTo("Maths", Effect::SlideLeft, 200);
    tapAt({320, 568});
    wait(250);
    // The early tap is dropped, not held back and delivered once the slide is over.
    EXPECT_EQ(targetOf("Maths").taps, 0);
    tapAt({320, 568});
    EXPECT_EQ(targetOf("Maths").taps, 1);
}

TEST_F(StageTest, WhileAnOverlayIsOpenOnlyItTakesTouches) {
    registerCounted("Home");
    registerScreen("Options", [](LambdaScreen& screen) {
        auto& small = screen.root().add<TapTarget>();
        small.setName("target");
        // Placed away from the middle so that Home's target stays uncovered and only the overlay
        // rule can keep the touch from it.
        small.moveTo(100, 100);
    }, ScreenKind::Overlay);
    stage.goTo("Home");
    stage.showOverlay("Options", Effect::FromBottom, 300);
    wait(350);

    tapAt({320, 568});  // where Home's target lies, not covered by anything of the overlay
    EXPECT_EQ(targetOf("Home").taps, 0);
    tapAt({100, 100});
    EXPECT_EQ(targetOf("Options").taps, 1);

    stage.hideOverlay(Effect::SlideDown, 300);
    wait(350);
    tapAt({320, 568});
    EXPECT_EQ(targetOf("Home").taps, 1);
}

TEST_F(StageTest, AlertsAreModalAndQueued) {
    registerCounted("Home");
    stage.goTo("Home");
    std::vector<std::string> answers;
    stage.alerts().show({"Brainlure", "First", {"OK"}, [&](std::size_t) { answers.push_back("first"); }});
    // Shown while the first is still open, so it waits its turn.
    stage.alerts().show({"Thinkarc", "Second", {"YES", "NO"},
                         [&](std::size_t i) { answers.push_back(i == 0 ? "yes" : "no"); }});

    tapAt({320, 568});
    EXPECT_EQ(targetOf("Home").taps, 0);
    EXPECT_EQ(stage.alerts().front()->message, "First");
    // Buttons are pressed by label on the front alert only; an unknown label returns false and
    // leaves the queue as it was.
    EXPECT_FALSE(stage.alerts().press("YES"));  // not on the alert in front

    EXPECT_TRUE(stage.alerts().press("OK"));
    EXPECT_EQ(stage.alerts().front()->message, "Second");
    EXPECT_TRUE(stage.alerts().press("NO"));
    // "NO" is the second button, so its callback receives index 1.
    EXPECT_EQ(answers, (std::vector<std::string>{"first", "no"}));
    EXPECT_FALSE(stage.alerts().isOpen());

    tapAt({320, 568});
    EXPECT_EQ(targetOf("Home").taps, 1);
}

TEST_F(StageTest, AlertButtonsAnswerARealTap) {
    // A value that is no button's index, so the loop can tell that nothing has answered yet.
    std::size_t answered = 99;
    stage.alerts().show({"Thinkarc", "Are you sure you want to quit ?", {"YES", "NO"},
                         [&](std::size_t i) { answered = i; }});
    // Two buttons side by side along the card's bottom edge: tap across the lower half of the
    // screen's middle band until one answers.
    for (float y = 568; y < 900 && answered == 99; y += 10) tapAt({440, y});
    EXPECT_EQ(answered, 1u);  // the right-hand button: "NO"
}

TEST_F(StageTest, BackKeyActsOnlyOnReleaseAndOnlyOnce) {
    int backs = 0;
    stage.onPhysicalButoonPress.install([&] { ++backs; });

    // The return value tells whether the key was used. Both events with the key down are refused,
    // and the installed action stays in place for the release.
    EXPECT_FALSE(stage.dispatch(KeyEvent{Key::Back, true}));  // held: nothing yet
    EXPECT_FALSE(stage.dispatch(KeyEvent{Key::Back, true, true}));
    EXPECT_EQ(backs, 0);
    EXPECT_TRUE(stage.dispatch(KeyEvent{Key::Back, false}));
    EXPECT_EQ(backs, 1);
    // Used up: the next release gets the platform's default treatment.
    EXPECT_FALSE(stage.dispatch(KeyEvent{Key::Back, false}));
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(stage.onPhysicalButoonPress.isInstalled());
}

TEST_F(StageTest, BackActionMayInstallTheNextScreensHandler) {
    std::vector<std::string> actions;
    // The slot has to be emptied before the action runs. Clearing it afterwards would wipe out the
    // handler installed from inside, and the second release would do nothing.
    stage.onPhysicalButoonPress.install([&] {
        actions.push_back("subject back");
        stage.onPhysicalButoonPress.install([&] { actions.push_back("home back"); });
    });
    stage.dispatch(KeyEvent{Key::Back, false});
    stage.dispatch(KeyEvent{Key::Back, false});
    EXPECT_EQ(actions, (std::vector<std::string>{"subject back", "home back"}));
}

TEST_F(StageTest, OtherKeysAreNotHandledByTheBackSlot) {
    int backs = 0;
    stage.onPhysicalButoonPress.install([&] { ++backs; });
    EXPECT_FALSE(stage.dispatch(KeyEvent{Key::Return, false}));
    EXPECT_FALSE(stage.dispatch(KeyEvent{Key::Character, false, false, U'p'}));
    EXPECT_EQ(backs, 0);
    // The other keys leave the action installed for a later back key.
    EXPECT_TRUE(stage.onPhysicalButoonPress.isInstalled());
}

TEST_F(StageTest, ControlsAreFoundByScreenAndName) {
    registerCounted("Home");
    std::string why;
    EXPECT_EQ(stage.findControl("Home.target", &why), nullptr);
    // The optional second argument receives the reason, with separate texts for a screen that is
    // not built and a control that does not exist.
    EXPECT_EQ(why, "screen Home is not built");
    stage.goTo("Home");
    EXPECT_NE(stage.findControl("Home.target"), nullptr);
    EXPECT_EQ(stage.findControl("Home.nope", &why), nullptr);
    EXPECT_EQ(why, "no control named Home.nope");
    EXPECT_TRUE(stage.isControlOnDisplay(targetOf("Home")));
}

struct LayoutCase {
    int width;
    int height;
    const char* model;
    // In content units, where the width is 640. A 768 by 1024 screen gives 640 * 1024 / 768 =
    // 853.33; the result stops at 1136.
    float visibleHeight;
    bool isShort;
    bool belowFullHeight;
    bool tablet;
};

// GoogleTest finds this by argument lookup and uses it to describe the case in its output.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " " << c.model;
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, VisibleAreaAndVariants) {
    const LayoutCase& c = GetParam();
    const Layout layout(c.width, c.height, c.model);
    EXPECT_FLOAT_EQ(layout.visibleHeight(), c.visibleHeight);
    EXPECT_LE(layout.visibleWidth(), 640);
    EXPECT_EQ(layout.isShort(), c.isShort);
    EXPECT_EQ(layout.isBelowFullHeight(), c.belowFullHeight);
    EXPECT_EQ(layout.isTablet(), c.tablet);
}

// The cases sit on the edges of the rules: 960 is short and 961 is not, while anything under 1136
// is below full height. The tablet flag depends on the model name, and neither "iPad Pro" nor
// "Galaxy Tab" sets it.
INSTANTIATE_TEST_SUITE_P(
    Screens, LayoutTest,
    ::testing::Values(
        LayoutCase{640, 1136, "iPhone", 1136, false, false, false},  // exactly 1136: no variant
        LayoutCase{640, 960, "iPhone", 960, true, true, false},      // exactly 960: compact
        LayoutCase{640, 961, "", 961, false, true, false},
        LayoutCase{1080, 1920, "Pixel", 1136, false, false, false},
        LayoutCase{768, 1024, "iPad", 853.333f, true, true, true},
        LayoutCase{1536, 2048, "iPad Simulator", 853.333f, true, true, true},
        LayoutCase{1200, 1920, "Galaxy Tab", 1024, false, true, false},  // Android tablets: phone
        LayoutCase{768, 1024, "iPad Pro", 853.333f, true, true, false}));

// Shapes outside the range from the tall phone to the tablet show the whole content area in the
// largest phone-shaped area that fits, centred; the rest of the screen is bars.
struct LetterboxCase {
    int width;
    int height;
    bool letterboxed;
    Rect area;  // in pixels
};

void PrintTo(const LetterboxCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class LetterboxTest : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(LetterboxTest, ShowsTheWholePhoneAreaCentred) {
    const LetterboxCase& c = GetParam();
    const Layout layout(c.width, c.height, "");
    EXPECT_EQ(layout.isLetterboxed(), c.letterboxed);
    const Rect area = layout.screenArea();
    EXPECT_NEAR(area.x, c.area.x, 0.01);
    EXPECT_NEAR(area.y, c.area.y, 0.01);
    EXPECT_NEAR(area.width, c.area.width, 0.01);
    EXPECT_NEAR(area.height, c.area.height, 0.01);
    // With bars, the full content area is visible whatever the shape of the screen.
    if (c.letterboxed) {
        EXPECT_FLOAT_EQ(layout.visibleWidth(), 640);
        EXPECT_FLOAT_EQ(layout.visibleHeight(), 1136);
    }
    // A pixel maps to the content point drawn there, and back.
    const Vec2 centre = layout.toContent(area.centre());
    EXPECT_NEAR(centre.x, layout.visibleWidth() / 2, 0.01);
    EXPECT_NEAR(centre.y, layout.visibleHeight() / 2, 0.01);
    // The content origin lands on the corner of the area and not of the screen, so the bars are
    // included in the offset.
    const Vec2 corner = layout.toScreen({0, 0});
    EXPECT_NEAR(corner.x, area.x, 0.01);
    EXPECT_NEAR(corner.y, area.y, 0.01);
}

// The bars are whole pixels, rounded down: 1280 by 720 leaves an area 405.63 wide, and (1280 -
// 405.63) / 2 = 437.18 becomes 437. A 400 by 1200 screen has an area 400 * 1136 / 640 = 710 high
// with 245 above it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LetterboxTest,
    ::testing::Values(
        LetterboxCase{640, 1136, false, {0, 0, 640, 1136}},
        LetterboxCase{768, 1024, false, {0, 0, 768, 1024}},       // exactly 3:4: covered
        LetterboxCase{1280, 720, true, {437, 0, 720.0f * 640 / 1136, 720}},
        LetterboxCase{1920, 1080, true, {655, 0, 1080.0f * 640 / 1136, 1080}},
        LetterboxCase{500, 500, true, {109, 0, 500.0f * 640 / 1136, 500}},
        LetterboxCase{720, 1280, true, {0, 1, 720, 1278}},         // a hair taller than the phone
        LetterboxCase{400, 1200, true, {0, 245, 400, 710}},        // very tall
        LetterboxCase{800, 1000, true, {118, 0, 1000.0f * 640 / 1136, 1000}}));  // wider than 3:4

}  // namespace
}  // namespace brainlure

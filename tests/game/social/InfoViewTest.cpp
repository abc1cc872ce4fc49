// The leaderboard overlay over a plain screen, with a fake leaderboard service, the real social
// session on a fake social-network client and fake reachability, on a virtual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/widgets/ActivityIndicator.h"
#include "engine/widgets/ScrollView.h"
#include "game/social/InfoView.h"
#include "game/state/Keys.h"
#include "tests/support/InProcessGame.h"
#include "tests/support/TestFiles.h"

namespace brainlure::testing {
namespace {

// Runs the leaderboard overlay inside an in-process game and checks what it sends, stores and
// shows. The fixture fills the preferences, registers a blank screen and the overlay, and opens it
// on demand; the saved first-visit flag then decides between submitting a new entry and updating
// an old one. The tests play the service's part: they read the recorded calls, fire success or
// failure callbacks by hand, and look at controls, alerts and preferences. A callback can only be
// fired for a call the overlay has already made, so the order of opening, submission and ranking
// matters throughout.
constexpr const char* kAdded =
    "You have been successfully connected and added to the global leaderboards.";
// Raised when the first submission fails. A failed ranking or a failed update raises no alert of
// its own.
constexpr const char* kNotAdded = "Connection wasn't successful, please try again later.";
// Raised on opening when no picture file lies in the temporary folder, so tests about other alerts
// put one there first to keep their expected lists exact.
constexpr const char* kNoPicture = "Profile Image Cannot Be Downloaded";

// The overlay's world: a plain full screen beneath it, the fakes, fresh folders.
class Leaderboards : public InProcessGame {
public:
    // Passing false for named leaves the player's name without a value, which differs from saving
    // an empty one: the overlay then has to supply its own default.
    explicit Leaderboards(GameOptions device = {}, bool named = true)
        : InProcessGame(overlayOptions(std::move(device))) {
        // The start-up values the overlay relies on.
        for (const char* key :
             {"mathscore", "physicsscore", "englishscore", "religionscore", "maltesescore",
              "accountsscore", "biologyscore", "historyscore", "customscore"}) {
            prefs.save(key, 0);
        }
        // Zero marks a first visit, so a test that changes nothing sees a submission. Tests of
        // later visits save 1 over it before opening.
        prefs.save(keys::kLeaderboardFirst, 0);
        prefs.save(keys::kAdsActive, true);
        prefs.save(keys::kSoundEffects, true);
        if (named) prefs.save(keys::kPlayerName, "Alex Camilleri");
        // The factory below keeps this reference and uses it whenever the overlay is built, so the
        // services have to live as long as the stage can still open it.
        Services& game = services();
        stage().registerScreen("Beneath", ScreenKind::Full,
                               [] { return std::make_unique<Plain>(); });
        stage().registerScreen("InfoView", ScreenKind::Overlay,
                               [&game] { return std::make_unique<InfoView>(game); });
        stage().goTo("Beneath");
    }

    // The content begins with the bytes that open a JPEG file; the rest is filler, as these tests
    // look only at whether the picture's alert is raised.
    void cachePicture() { writeFile(temporaryFolder() / "profile_pic.jpg", "\xFF\xD8\xFF picture"); }

    // Opens the overlay as the leaderboard buttons do, and lets it rise.
    void open() {
        // The slide takes 300 and the wait 400, so the overlay has come to rest before a test taps
        // a control or measures its bounds.
        stage().showOverlay("InfoView", Effect::FromBottom, 300);
        wait(400);
    }

    std::string text(const std::string& name) { return control(name).controlText(); }
    bool shown(const std::string& name) { return control(name).isShownInTree(); }
    bool enabled(const std::string& name) { return control(name).enabled; }

    ScoreEntry entry(const std::string& user, std::int64_t value, const std::string& id) {
        return ScoreEntry{user, value, id};
    }

private:
    class Plain final : public Screen {
    public:
        void build() override {}
    };
    // These three settings are written after the caller's, so a test can choose the screen size
    // and model but its own values for these are overwritten.
    static GameOptions overlayOptions(GameOptions device) {
        device.shippedBanks = false;
        device.fakeNetwork = true;
        device.screen = "InfoView";
        return device;
    }
};

// The state from opening until a ranking arrives. It also holds after a failure, so the failure
// test shares this check with the first visit.
void expectLoading(Leaderboards& world) {
    EXPECT_TRUE(world.shown("loading"));
    EXPECT_TRUE(world.shown("loading_text"));
    EXPECT_TRUE(world.shown("activity"));
    EXPECT_EQ(world.text("position"), "N/A");
}

// Follows one player through two visits. What the first visit stores, the entry's id and the flag,
// is what turns the second into an update, so both visits must run in the same world.
TEST(Leaderboard, TheFirstVisitSubmitsThenListsAndTheNextOnlyUpdates) {
    Leaderboards world;
    world.cachePicture();
    // The overall score is the sum of the subject scores: 7 for maths and 5 for history give 12,
    // with the other subjects at 0. Counting the custom score would give 52.
    world.prefs.save("mathscore", 7);
    world.prefs.save("historyscore", 5);
    world.prefs.save("customscore", 40);  // no part of the overall score
    world.open();

    ASSERT_EQ(world.board.configured.size(), 1u);
    EXPECT_EQ(world.board.configured[0].first, world.config().backend.appKey);
    EXPECT_EQ(world.board.configured[0].second, world.config().backend.secretKey.reveal());
    // Chained: no ranking is asked for before the submission succeeds.
    ASSERT_EQ(world.board.ops(), std::vector<std::string>{"submit"});
    EXPECT_EQ(world.board.calls[0].game, "Brainlure");
    EXPECT_EQ(world.board.calls[0].user, "Alex Camilleri");
    EXPECT_EQ(world.board.calls[0].value, 12);
    EXPECT_EQ(world.prefs.number(keys::kOverallScore), 12);
    // Done stays disabled while the exchange is under way; the ranking's success or a failure
    // enables it.
    EXPECT_FALSE(world.enabled("done"));
    expectLoading(world);

    // Firing this callback does the rest of the chain in one go: the id is stored, the flag
    // becomes 1 and the ranking is requested, with no time passing on the clock.
    world.board.last("submit").entrySuccess("Brainlure", world.entry("Alex Camilleri", 12, "s-17"));
    EXPECT_EQ(world.prefs.text(keys::kScoreId), "s-17");
    EXPECT_EQ(world.prefs.number(keys::kLeaderboardFirst), 1);
    EXPECT_EQ(world.board.ops(), (std::vector<std::string>{"submit", "rankings"}));
    EXPECT_EQ(world.board.last("rankings").game, "Brainlure");
    EXPECT_EQ(world.answerAlerts(), std::vector<std::string>{kAdded});

    world.board.last("rankings")
        .rankingSuccess("Brainlure", {world.entry("Maria Borg", 40, "s-3"),
                                      world.entry("Alex Camilleri", 12, "s-17"),
                                      world.entry("Not Available", 2, "s-9")});
    world.wait(20);
    // The number equals the count of entries received, here 3, while the player's own row is the
    // second. An empty ranking gives 0 in the same way.
    EXPECT_EQ(world.text("position"), "3");
    EXPECT_EQ(world.text("row_1"), "1. Maria Borg - 40");
    EXPECT_EQ(world.text("row_2"), "2. Alex Camilleri - 12");
    EXPECT_EQ(world.text("row_3"), "3. Not Available - 2");
    EXPECT_FALSE(world.hasControl("row_4"));
    EXPECT_FALSE(world.shown("loading"));
    EXPECT_FALSE(world.shown("loading_text"));
    EXPECT_FALSE(world.shown("activity"));
    // Hiding the indicator is not enough: it must also have stopped spinning. The cast to a
    // reference throws if the control is of another type, which fails the test.
    EXPECT_FALSE(dynamic_cast<ActivityIndicator&>(world.control("activity")).isSpinning());
    EXPECT_TRUE(world.enabled("done"));

    world.tap("done");
    world.wait(400);
    EXPECT_FALSE(world.isOpen());

    // The next visit updates the entry by its id and asks for the ranking at once.
    world.prefs.save("biologyscore", 3);
    // Drops the first visit's calls, so that index 0 below is the update and not the old
    // submission.
    world.board.calls.clear();
    world.open();
    ASSERT_EQ(world.board.ops(), (std::vector<std::string>{"update", "rankings"}));
    EXPECT_EQ(world.board.calls[0].scoreId, "s-17");
    // The earlier 12 plus 3 for biology: the sum is worked out afresh at this opening.
    EXPECT_EQ(world.board.calls[0].value, 15);
    // An update that fails goes to the console only; the ranking still lists.
    world.board.last("update").failure({"unknown score", "not_found", 404, ""});
    world.board.last("rankings")
        .rankingSuccess("Brainlure", {world.entry("Alex Camilleri", 12, "s-17")});
    EXPECT_TRUE(world.answerAlerts().empty());
    // The row shows 12 although 15 was just sent, because rows are built from the service's answer
    // and not from the scores saved on the device.
    EXPECT_EQ(world.text("row_1"), "1. Alex Camilleri - 12");
    EXPECT_EQ(world.prefs.number(keys::kLeaderboardFirst), 1);
    EXPECT_EQ(world.prefs.text(keys::kScoreId), "s-17");
}

// Whichever call fails, the player must be able to leave: Done becomes enabled even though the
// loading controls stay and no rows are built.
TEST(Leaderboard, FailuresEnableDoneAndKeepTheLoadingState) {
    struct FailureCase {
        const char* name;
        std::int64_t first;
        const char* failingCall;
        std::vector<std::string> alerts;
        // The flag expected at the end. In the second case it is 1 despite the failure, because
        // the submission before it had succeeded; only a failed submission leaves it at 0.
        std::int64_t firstAfter;
    };
    const std::vector<FailureCase> cases{
        {"submission", 0, "submit", {kNotAdded}, 0},
        {"ranking after a submission", 0, "rankings", {kAdded}, 1},
        {"ranking of a later visit", 1, "rankings", {}, 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Leaderboards world;
        world.cachePicture();
        world.prefs.save(keys::kLeaderboardFirst, c.first);
        world.open();
        // On a first visit the ranking is requested only once the submission has succeeded, so
        // that success has to come first or there would be no ranking call to fail.
        if (c.first == 0 && std::string(c.failingCall) == "rankings") {
            world.board.last("submit").entrySuccess("Brainlure",
                                                    world.entry("Alex Camilleri", 0, "s-1"));
        }
        world.board.last(c.failingCall).failure({"", "", 0, ""});
        EXPECT_EQ(world.answerAlerts(), c.alerts);
        EXPECT_TRUE(world.enabled("done"));
        expectLoading(world);
        EXPECT_FALSE(world.hasControl("row_1"));
        EXPECT_EQ(world.prefs.number(keys::kLeaderboardFirst), c.firstAfter);
        // Without a stored id and with the flag still 0, the next opening submits again instead of
        // updating an entry that was never made.
        if (std::string(c.failingCall) == "submit") {
            EXPECT_FALSE(world.prefs.get(keys::kScoreId));
        }
        world.tap("done");
        world.wait(400);
        EXPECT_FALSE(world.isOpen());
    }
}

// No entries is still a success: the loading controls go and Done is enabled, unlike after a
// failure, which leaves the loading state in place.
TEST(Leaderboard, AnEmptyRankingEndsTheLoadingState) {
    Leaderboards world;
    world.cachePicture();
    world.prefs.save(keys::kLeaderboardFirst, 1);
    world.prefs.save(keys::kScoreId, "s-1");
    world.open();
    world.board.last("rankings").rankingSuccess("Brainlure", {});
    EXPECT_EQ(world.text("position"), "0");
    EXPECT_FALSE(world.hasControl("row_1"));
    EXPECT_FALSE(world.shown("loading"));
    EXPECT_TRUE(world.enabled("done"));
}

// Only the numbers 0 and 1 start an exchange. The text "1" is tried as well because the type
// counts: it is not taken for the number. With no call made, no callback ever enables Done, so the
// tap does nothing.
TEST(Leaderboard, AFlagOfAnyOtherValueSendsNothingAndOnlyTheBackKeyCloses) {
    for (const PrefValue& flag :
         {PrefValue{std::int64_t{2}}, PrefValue{std::int64_t{-1}}, PrefValue{std::string("1")}}) {
        SCOPED_TRACE(::testing::Message() << "case " << flag.index());
        Leaderboards world;
        world.cachePicture();
        world.prefs.save(keys::kLeaderboardFirst, flag);
        world.open();
        EXPECT_TRUE(world.board.calls.empty());
        world.tap("done");
        world.wait(400);
        EXPECT_TRUE(world.isOpen());
        world.backKey();
        world.wait(400);
        EXPECT_FALSE(world.isOpen());
    }
}

// The banner goes and the click sounds at the moment of closing, while the reachability watch
// lives as long as the overlay itself. The cases vary the way of closing and the two preferences
// that govern banner and sound.
TEST(Leaderboard, ClosingSlidesDownHidesTheBannerAndClicksAndTheWatchStopsWhenItHasGone) {
    struct CloseCase {
        const char* name;
        bool ads;
        bool sound;
        bool byBackKey;
    };
    for (const CloseCase& c : {CloseCase{"done, adverts and sound on", true, true, false},
                               CloseCase{"back key while loading", true, true, true},
                               CloseCase{"done, adverts and sound off", false, false, false}}) {
        SCOPED_TRACE(c.name);
        Leaderboards world;
        world.cachePicture();
        world.prefs.save(keys::kAdsActive, c.ads);
        world.prefs.save(keys::kSoundEffects, c.sound);
        world.prefs.save(keys::kLeaderboardFirst, 1);
        world.prefs.save(keys::kScoreId, "s-1");
        world.open();
        EXPECT_EQ(world.adverts.bannerShown, c.ads);
        ASSERT_EQ(world.reachability.running(), 1u);
        EXPECT_EQ(world.reachability.watches[0]->host, world.config().social.webHost);
        // Done works only after an answer, so the ranking is completed first. The back key needs
        // no answer and is tried with the ranking still pending.
        if (!c.byBackKey) world.board.last("rankings").rankingSuccess("Brainlure", {});

        // Taken after opening, so the difference counts only the clicks of closing.
        const std::size_t clicksBefore = world.clicks();
        if (c.byBackKey) {
            world.backKey();
        } else {
            world.tap("done");
        }
        EXPECT_EQ(world.adverts.bannerShown, false);
        EXPECT_EQ(world.clicks() - clicksBefore, c.sound ? 1u : 0u);
        // Still sliding down: the watch goes on until the overlay has gone.
        world.wait(150);
        EXPECT_EQ(world.reachability.running(), 1u);
        world.wait(250);
        EXPECT_FALSE(world.isOpen());
        EXPECT_EQ(world.reachability.running(), 0u);
        // A second back key finds nothing more to do here.
        world.backKey();
        // The count is still measured from before the first close, so a second click would make it
        // 2 with sound on.
        EXPECT_EQ(world.clicks() - clicksBefore, c.sound ? 1u : 0u);
    }
}

// The submission's result must not depend on the overlay being there. If a late success were
// dropped, the id and flag would stay unsaved and the next visit would submit a second entry.
TEST(Leaderboard, TheFirstSubmissionsOutcomeStillCountsAfterTheOverlayHasClosed) {
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "success" : "failure");
        Leaderboards world;
        world.cachePicture();
        world.open();
        world.backKey();
        world.wait(400);
        ASSERT_FALSE(world.isOpen());
        if (succeeds) {
            world.board.last("submit").entrySuccess("Brainlure",
                                                    world.entry("Alex Camilleri", 0, "s-5"));
            EXPECT_EQ(world.prefs.text(keys::kScoreId), "s-5");
            EXPECT_EQ(world.prefs.number(keys::kLeaderboardFirst), 1);
            EXPECT_EQ(world.answerAlerts(), std::vector<std::string>{kAdded});
            // Nobody is there to list a ranking.
            EXPECT_EQ(world.board.ops(), std::vector<std::string>{"submit"});
        } else {
            world.board.last("submit").failure({"", "", 0, ""});
            EXPECT_EQ(world.prefs.number(keys::kLeaderboardFirst), 0);
            EXPECT_EQ(world.answerAlerts(), std::vector<std::string>{kNotAdded});
        }
    }
}

// The default is written back to the preferences, so the card, the submission and later readers of
// the name agree on it.
TEST(Leaderboard, AnUnsetNameIsSavedAsNotAvailableAndSubmittedSo) {
    Leaderboards world({}, false);
    world.cachePicture();
    world.open();
    EXPECT_EQ(world.prefs.text(keys::kPlayerName), "Not Available");
    EXPECT_EQ(world.text("player_name"), "Not Available");
    EXPECT_EQ(world.board.last("submit").user, "Not Available");
}

TEST(Leaderboard, ThePlayerCardShowsTheEightScoresAndThePictureOrItsAlert) {
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "picture cached" : "no picture");
        Leaderboards world;
        if (cached) world.cachePicture();
        const std::vector<std::pair<const char*, const char*>> scores{
            {"physicsscore", "score_physics"}, {"maltesescore", "score_maltese"},
            {"englishscore", "score_english"}, {"accountsscore", "score_accounts"},
            {"mathscore", "score_maths"},      {"religionscore", "score_religion"},
            {"biologyscore", "score_biology"}, {"historyscore", "score_history"}};
        // Gives the subjects different values, 11 for physics up to 18 for history, so a label
        // wired to the wrong subject shows a wrong number.
        for (std::size_t i = 0; i < scores.size(); ++i)
            world.prefs.save(scores[i].first, static_cast<int>(i + 11));
        world.open();
        for (std::size_t i = 0; i < scores.size(); ++i) {
            EXPECT_EQ(world.text(scores[i].second), std::to_string(i + 11)) << scores[i].first;
        }
        // Physics, Maltese, English, Accounts above; Maths, Religion, Biology, History below.
        const float top = world.control("score_physics").contentBounds().centre().y;
        // Vertical positions grow downwards, so the upper row has the smaller value.
        const float bottom = world.control("score_maths").contentBounds().centre().y;
        EXPECT_LT(top, bottom);
        EXPECT_LT(world.control("score_physics").contentBounds().centre().x,
                  world.control("score_accounts").contentBounds().centre().x);
        EXPECT_FLOAT_EQ(world.control("score_accounts").contentBounds().centre().y, top);
        EXPECT_FLOAT_EQ(world.control("score_history").contentBounds().centre().y, bottom);
        EXPECT_EQ(world.text("player_name"), "Alex Camilleri");
        const auto alerts = world.answerAlerts();
        EXPECT_EQ(alerts,
                  cached ? std::vector<std::string>{} : std::vector<std::string>{kNoPicture});
    }
}

// The watch reports two flags, and either one set counts as reachable. The log-in asks for no
// permissions, as the leaderboard variant does.
TEST(Leaderboard, TheWatchLogsInWhenReachableAndAnUnreachableReportClosesTheOverlay) {
    Leaderboards world;
    world.cachePicture();
    world.open();
    world.reachability.report({false, true});
    ASSERT_EQ(world.network.logIns.size(), 1u);
    EXPECT_TRUE(world.network.logIns[0].permissions.empty());

    // Two reports before any answer queue two alerts. The first answer starts the close; the
    // second finds the overlay already closing and must do no harm.
    world.reachability.report({false, false});
    world.reachability.report({false, false});
    const std::size_t clicksBefore = world.clicks();
    EXPECT_EQ(world.answerAlerts(), (std::vector<std::string>{"Please Connect To The Internet",
                                                              "Please Connect To The Internet"}));
    EXPECT_FALSE(world.adverts.bannerShown);
    // Closing through the alert makes no click, although sound effects are on.
    EXPECT_EQ(world.clicks(), clicksBefore);
    world.wait(400);
    EXPECT_FALSE(world.isOpen());
    // The exchange was sent regardless.
    EXPECT_EQ(world.board.ops(), std::vector<std::string>{"submit"});
}

TEST(Leaderboard, AnAlertAnsweredAfterTheOverlayHasGoneLeavesTheNextOpeningAlone) {
    Leaderboards world;
    world.cachePicture();
    world.open();
    // The alert is left unanswered on purpose: it outlives the overlay that raised it and is still
    // waiting when the second one opens.
    world.reachability.report({false, false});
    world.backKey();
    world.wait(400);
    world.open();
    // The old overlay's "OK" must not close the new one.
    EXPECT_EQ(world.answerAlerts(), std::vector<std::string>{"Please Connect To The Internet"});
    world.wait(400);
    EXPECT_TRUE(world.isOpen());
}

// Twenty-five rows overflow the list on these screens, so both ends are checked: the first row
// before scrolling and the last at the largest offset.
TEST(Leaderboard, EveryRowCanBeScrolledIntoViewAboveTheBanner) {
    for (const GameOptions& device :
         {GameOptions{640, 1136, ""}, GameOptions{640, 960, ""}, GameOptions{768, 1024, "iPad"}}) {
        SCOPED_TRACE(std::to_string(device.width) + "x" + std::to_string(device.height) + " " +
                     device.model);
        Leaderboards world(device);
        world.cachePicture();
        world.prefs.save(keys::kLeaderboardFirst, 1);
        world.prefs.save(keys::kScoreId, "s-1");
        world.open();
        std::vector<ScoreEntry> ranking;
        for (int i = 0; i < 25; ++i)
            ranking.push_back(world.entry("Player " + std::to_string(i), 100 - i, "s"));
        world.board.last("rankings").rankingSuccess("Brainlure", ranking);
        auto& list = dynamic_cast<ScrollView&>(world.control("ranking"));
        // The banner takes the lowest tenth of the visible height, so rows must be able to end
        // above nine tenths of it.
        const float bannerTop = world.layout().visibleHeight() * 0.9f;
        const float listTop = list.contentBounds().y;
        // The first row shows at once, below the position bar.
        const Rect first = world.control("row_1").contentBounds();
        EXPECT_GE(first.y, listTop);
        EXPECT_GT(first.y, world.control("position").contentBounds().bottom());
        list.scrollTo(list.maxScrollOffset());
        world.wait(20);
        const Rect last = world.control("row_25").contentBounds();
        // The half unit allows for rounding in the layout and the scroll offset.
        EXPECT_LE(last.bottom(), bannerTop + 0.5f);
        EXPECT_GE(last.y, listTop);
    }
}

}  // namespace
}  // namespace brainlure::testing

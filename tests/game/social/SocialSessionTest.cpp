// The social log-in in its five variants, the watches that start it, the picture post and the
// friend challenge, against a fake social-network client, fake reachability and fake HTTP.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/social/SocialSession.h"
#include "game/state/Keys.h"
#include "platform/memory/MemoryPreferenceStore.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FakeResources.h"

namespace brainlure::testing {
namespace {

// Drives the social session through its log-ins, reachability watches, picture posts and friend
// challenges, with fakes recording what it asks for. Each test builds a fresh world, starts an
// action, then delivers the network's events by hand: the session opens, the request is answered,
// and a picture download may follow. Results are read from the preferences, the alert queue, the
// console and the recorded requests. A step can only be answered once the session has reached it,
// so the order of these deliveries is part of what is tested.
constexpr const char* kPlayer = R"({"name": "Alex Camilleri", "id": "100004205918345"})";
constexpr const char* kNoFacebook = "Please make sure you have access to Facebook.";
constexpr const char* kNoInternet = "Please onnect to the internet.";

// The session with everything it works with, fresh for each case.
struct World {
    // The settings are filled before the session is created from them, which is why the session is
    // built in the body and not in the initialiser list.
    World() : engine(resources, Layout(640, 1136, "")) {
        settings.appId = "100000000000001";
        settings.graphHost = "graph.test:8470";
        settings.webHost = "web.test:8470";
        settings.startupReachabilityHost = "start.test";
        session.emplace(network, reachability, http, prefs, engine.stage().alerts(), console,
                        settings);
    }

    // The messages of every alert shown and not yet answered, oldest first; answers them all.
    std::vector<std::string> alerts() {
        // Pressing the first button removes the front alert, which is what ends the loop. The text
        // is copied before the press, since the pointer may not be used afterwards. Title and
        // message are joined, so tests compare both, as in "Brainlure: Please make sure...".
        std::vector<std::string> shown;
        Alerts& queue = engine.stage().alerts();
        while (const Alert* alert = queue.front()) {
            shown.push_back(alert->title + ": " + alert->message);
            queue.pressIndex(0);
        }
        return shown;
    }
    // An empty optional means the key holds no text, so a test can tell a name that was never
    // saved from an empty one.
    std::optional<std::string> text(std::string_view key) const { return prefs.text(key); }

    // Declared before the engine, which is constructed from it; members are initialised in this
    // order and not in that of the constructor's list.
    FakeResources resources;
    Engine engine;
    Config::Social settings;
    FakeSocialNetwork network;
    FakeReachability reachability;
    FakeHttp http;
    MemoryPreferenceStore prefs;
    FakeConsole console;
    // Declared last, so it is destroyed first, while the fakes and preferences it was given still
    // exist. Being optional, it can also be reset in the middle of a test.
    std::optional<SocialSession> session;
};

// One row of expected behaviour for a log-in variant: the permissions asked for, the request sent
// once the session opens, whether failures alert the player, and whether an id in the answer
// starts a picture download.
struct VariantCase {
    const char* name;
    LoginVariant variant;
    std::vector<std::string> permissions;
    const char* request;
    bool tellsPlayer;
    bool fetchesPicture;
};

const std::vector<VariantCase> kVariants{
    {"start-up", LoginVariant::Startup, {"publish_actions"}, "me", false, true},
    {"home", LoginVariant::Home, {"publish_actions"}, "me", true, true},
    {"game", LoginVariant::Game, {"publish_actions"}, "me", true, true},
    {"leaderboard", LoginVariant::Leaderboard, {}, "me", false, true},
    {"subject", LoginVariant::Subject, {}, "me/friends", false, false},
};

// Walks the successful path for each row. The counts are asserted before the indexing that
// follows, so a missing call ends the test instead of reading past the end.
TEST(SocialLogIn, EachVariantAsksRequestsSavesAndFetchesThePictureAsItsRowSays) {
    for (const VariantCase& c : kVariants) {
        SCOPED_TRACE(c.name);
        World world;
        world.session->logIn(c.variant);
        ASSERT_EQ(world.network.logIns.size(), 1u);
        EXPECT_EQ(world.network.logIns[0].appId, "100000000000001");
        EXPECT_EQ(world.network.logIns[0].permissions, c.permissions);
        // Nothing is asked before the session opens.
        EXPECT_TRUE(world.network.requests.empty());

        world.network.sessionOpens();
        ASSERT_EQ(world.network.requests.size(), 1u);
        EXPECT_EQ(world.network.requests[0].path, c.request);
        EXPECT_EQ(world.network.requests[0].method, "GET");

        world.network.answer(kPlayer);
        EXPECT_EQ(world.text(keys::kPlayerName), "Alex Camilleri");
        EXPECT_EQ(world.text(keys::kPlayerId), "100004205918345");
        if (c.fetchesPicture) {
            ASSERT_EQ(world.http.downloads.size(), 1u);
            const DownloadRequest& download = world.http.downloads[0].request;
            // Built from the configured graph host and the id just saved, so the answer has to be
            // processed before the download can start.
            EXPECT_EQ(download.url,
                      "http://graph.test:8470/100004205918345/picture?type=large&return=true");
            EXPECT_EQ(download.file, "profile_pic.jpg");
            EXPECT_EQ(download.folder, Folder::Temporary);
            EXPECT_FALSE(download.reportProgress);
            // The second argument says whether the download fails; false completes it, which must
            // raise no alert.
            world.http.finish(0, false);
        } else {
            EXPECT_TRUE(world.http.downloads.empty());
        }
        // A successful log-in tells the player nothing.
        EXPECT_TRUE(world.alerts().empty());
    }
}

// Crosses the five variants with three points of failure. The subject variant has no download to
// fail, so 14 of the 15 pairs run.
TEST(SocialLogIn, FailuresAlertOnlyInTheHomeAndGameVariantsAndStoreNothing) {
    struct Failure {
        const char* name;
        std::function<void(World&)> run;
        const char* alert;
        bool needsPicture;
    };
    const std::vector<Failure> failures{
        {"log-in refused", [](World& w) { w.network.logInFails(); }, kNoFacebook, false},
        {"request failed",
         [](World& w) {
             w.network.sessionOpens();
             w.network.requestFails();
         },
         kNoFacebook, false},
        {"download failed",
         [](World& w) {
             w.network.sessionOpens();
             w.network.answer(kPlayer);
             w.http.finish(0, true);
         },
         kNoInternet, true},
    };
    for (const VariantCase& c : kVariants) {
        for (const Failure& failure : failures) {
            if (failure.needsPicture && !c.fetchesPicture) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + failure.name);
            World world;
            // An earlier name is saved first, so a failure that wiped or replaced it would show.
            world.prefs.save(keys::kPlayerName, "Earlier Name");
            world.session->logIn(c.variant);
            failure.run(world);
            const auto alerts = world.alerts();
            if (c.tellsPlayer) {
                EXPECT_EQ(alerts,
                          std::vector<std::string>{std::string("Brainlure: ") + failure.alert});
            } else {
                EXPECT_TRUE(alerts.empty());
            }
            // A failed download is logged for silent variants too. By then the answer has already
            // stored the name and id, so the check that nothing was stored applies only to the two
            // earlier failures.
            if (failure.needsPicture) {
                EXPECT_EQ(world.console.count("Network error - download failed"), 1u);
            } else {
                EXPECT_EQ(world.text(keys::kPlayerName), "Earlier Name");
                EXPECT_FALSE(world.prefs.get(keys::kPlayerId));
                EXPECT_TRUE(world.http.downloads.empty());
            }
        }
    }
}

// Name and id are handled separately: a missing or unsuitable field leaves the saved value alone
// and does not hold back the other. The Home variant is used because it alerts on failure, so the
// empty alert list shows that even an answer that is not JSON does not count as one.
TEST(SocialLogIn, AnAnswerSavesOnlyTheTopLevelFieldsItHolds) {
    struct AnswerCase {
        const char* name;
        std::string answer;
        std::optional<std::string> playerName;
        std::optional<std::string> playerId;
        // A download follows only an id in this very answer. With a name alone the saved id stays
        // "1", yet nothing is fetched for it.
        bool downloads;
    };
    const std::vector<AnswerCase> cases{
        {"friends under data",
         R"({"data": [{"name": "Maria", "id": "7"}], "summary": {"total_count": 1}})", "Earlier",
         "1", false},
        {"name only", R"({"name": "Alex"})", "Alex", "1", false},
        {"id only", R"({"id": "42"})", "Earlier", "42", true},
        {"a whole-number id", R"({"name": "Alex", "id": 12345})", "Alex", "12345", true},
        {"not JSON", "<html>Service Unavailable</html>", "Earlier", "1", false},
        {"a list", R"([{"name": "Alex", "id": "42"}])", "Earlier", "1", false},
        {"a name that is not text", R"({"name": {"first": "Alex"}, "id": "42"})", "Earlier", "42",
         true},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.prefs.save(keys::kPlayerName, "Earlier");
        world.prefs.save(keys::kPlayerId, "1");
        world.session->logIn(LoginVariant::Home);
        world.network.sessionOpens();
        world.network.answer(c.answer);
        EXPECT_EQ(world.text(keys::kPlayerName), c.playerName);
        EXPECT_EQ(world.text(keys::kPlayerId), c.playerId);
        EXPECT_EQ(world.http.downloads.size(), c.downloads ? 1u : 0u);
        EXPECT_TRUE(world.alerts().empty());
    }
}

// Results of other requests pass through the same network, so the session has to pick out its own.
// Foreign results are delivered both before its request and after its answer; an accepted one
// would overwrite the id, start a second download or, in this variant, raise an alert.
TEST(SocialLogIn, OnlyTheAnswerToItsOwnRequestCounts) {
    World world;
    world.session->logIn(LoginVariant::Home);
    // Before the session opens nothing has been asked: a result now is another request's.
    world.network.answer(R"({"id": "post_1", "post_id": "1_2"})");
    EXPECT_FALSE(world.prefs.get(keys::kPlayerId));
    world.network.sessionOpens();
    world.network.answer(kPlayer);
    // A picture post answered later, with an id of its own, and a failed one.
    world.network.answer(R"({"id": "post_2", "post_id": "1_3"})");
    world.network.requestFails();
    EXPECT_EQ(world.text(keys::kPlayerId), "100004205918345");
    EXPECT_EQ(world.http.downloads.size(), 1u);
    EXPECT_TRUE(world.alerts().empty());
}

// Only an opened session leads to a request. A phase such as "closed" is neither an opening nor a
// failure, so it causes no request and no alert.
TEST(SocialLogIn, OtherSessionPhasesAndDialogResultsAreIgnored) {
    World world;
    world.session->logIn(LoginVariant::Game);
    world.network.deliver(FakeSocialNetwork::npos,
                          {SocialEvent::Type::Session, "closed", false, {}, {}});
    world.network.dialogEnds(true);
    EXPECT_TRUE(world.network.requests.empty());
    EXPECT_TRUE(world.alerts().empty());
}

// The id is percent-encoded to stay a single path segment: a slash becomes %2F, a question mark
// %3F and a space %20. Left as they are, these characters would change the path or begin the query
// early.
TEST(SocialLogIn, TheIdCannotLeadThePictureDownloadElsewhere) {
    EXPECT_EQ(SocialSession::pictureUrl("g:1", "../../banks/x?y=1#z"),
              "http://g:1/..%2F..%2Fbanks%2Fx%3Fy%3D1%23z/picture?type=large&return=true");
    EXPECT_EQ(SocialSession::pictureUrl("g:1", "10 0"),
              "http://g:1/10%200/picture?type=large&return=true");
}

TEST(SocialLogIn, OnlyAPictureReplacesTheCachedOne) {
    World world;
    world.session->logIn(LoginVariant::Startup);
    world.network.sessionOpens();
    world.network.answer(kPlayer);
    ASSERT_EQ(world.http.downloads.size(), 1u);
    // The check returns an empty string to accept the body and a non-empty one to refuse it, so an
    // error answer from the service does not take the place of the cached picture.
    const auto& validate = world.http.downloads[0].request.validate;
    ASSERT_TRUE(validate);
    // The length is given because the data holds a zero byte; without it the string would end
    // after four bytes instead of ten.
    EXPECT_EQ(validate(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)), "");
    EXPECT_EQ(validate("\x89PNG\r\n\x1A\n...."), "");
    EXPECT_NE(validate(R"({"error": {"message": "not found"}})"), "");
    EXPECT_NE(validate(""), "");
}

// The download and the log-in are still pending when the session is destroyed. Their callbacks
// must then do nothing: running them would reach into a destroyed object, and in this variant
// would also raise alerts.
TEST(SocialLogIn, ResultsAfterTheSessionObjectIsGoneAreDropped) {
    World world;
    world.session->logIn(LoginVariant::Home);
    world.network.sessionOpens();
    world.network.answer(kPlayer);
    world.session.reset();
    world.http.finish(0, true);
    world.network.logInFails(0);
    EXPECT_TRUE(world.alerts().empty());
    EXPECT_EQ(world.console.count("Network error - download failed"), 0u);
}

// Starting a watch logs nobody in; the reports do. Three of them have at least one flag set and
// give three log-ins, while the one with neither set calls the unreachable callback once.
TEST(SocialWatch, EachVariantWatchesItsHostAndLogsInAtEveryReachableReport) {
    struct WatchCase {
        LoginVariant variant;
        const char* host;
        std::size_t startLines;  // "START FB SUCCESSFUL" per log-in
    };
    const std::vector<WatchCase> cases{
        {LoginVariant::Startup, "start.test", 0},
        {LoginVariant::Home, "web.test:8470", 1},
        {LoginVariant::Leaderboard, "web.test:8470", 0},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(nameOf(c.variant));
        World world;
        // Declared before the handle, so the counter that the callback refers to outlives the
        // watch.
        int unreachable = 0;
        Handle watch = world.session->watchAndLogIn(c.variant, [&unreachable] { ++unreachable; });
        ASSERT_EQ(world.reachability.watches.size(), 1u);
        EXPECT_EQ(world.reachability.watches[0]->host, c.host);
        EXPECT_TRUE(world.network.logIns.empty());

        world.reachability.report({true, false});
        world.reachability.report({false, true});
        world.reachability.report({true, true});
        EXPECT_EQ(world.network.logIns.size(), 3u);
        world.reachability.report({false, false});
        EXPECT_EQ(world.network.logIns.size(), 3u);
        EXPECT_EQ(unreachable, 1);
        // The line is written per log-in and only for the home variant: 3 times 1 there, 3 times 0
        // for the others.
        EXPECT_EQ(world.console.count("START FB SUCCESSFUL"), 3 * c.startLines);

        // Each of those log-ins is the variant's own.
        world.network.sessionOpens();
        world.network.answer(kPlayer);
        EXPECT_EQ(world.http.downloads.size(), 1u);

        watch.cancel();
        EXPECT_EQ(world.reachability.running(), 0u);
    }
}

// The handle owns the watch. Leaving the inner block destroys it, so the second report finds
// nobody listening and the count stays at 1. A caller has to keep the handle for as long as it
// wants log-ins.
TEST(SocialWatch, AWatchStopsWithItsHandle) {
    World world;
    {
        Handle watch = world.session->watchAndLogIn(LoginVariant::Home);
        world.reachability.report({false, true});
    }
    world.reachability.report({false, true});
    EXPECT_EQ(world.network.logIns.size(), 1u);
}

// Without support the caller still gets a handle, but an inactive one, and a single console line
// instead of an alert. No report can come, so no log-in follows.
TEST(SocialWatch, WhereReachabilityCannotBeWatchedNothingLogsIn) {
    for (LoginVariant variant :
         {LoginVariant::Startup, LoginVariant::Home, LoginVariant::Leaderboard}) {
        SCOPED_TRACE(nameOf(variant));
        World world;
        world.reachability.supported = false;
        Handle watch = world.session->watchAndLogIn(variant);
        EXPECT_FALSE(watch.isActive());
        EXPECT_TRUE(world.reachability.watches.empty());
        EXPECT_EQ(world.console.count("network reachability not supported on this platform"), 1u);
        EXPECT_TRUE(world.network.logIns.empty());
    }
}

// The thanks do not depend on the outcome: no answer is delivered here, yet each of the two calls
// has queued its own alert.
TEST(Sharing, ThePicturePostSendsTheImageAndThanksAtOnceEveryTime) {
    World world;
    world.session->postPicture();
    world.session->postPicture();
    // No log-in first: the post goes within whatever session is open.
    EXPECT_TRUE(world.network.logIns.empty());
    ASSERT_EQ(world.network.requests.size(), 2u);
    for (const auto& post : world.network.requests) {
        EXPECT_EQ(post.path, "me/photos");
        EXPECT_EQ(post.method, "POST");
        // The whole map is compared, so an extra parameter would fail the test as surely as a
        // missing one.
        EXPECT_EQ(
            post.params,
            (std::map<std::string, std::string>{
                {"message", "Download 'Brainlure' on the iOS and Android app stores today !"}}));
        ASSERT_TRUE(post.image);
        EXPECT_EQ(post.image->file, "fb_share.jpg");
        EXPECT_EQ(post.image->contentType, "image/jpeg");
    }
    const std::string thanks = "Thinkarc: Thank you for sharing 'Brainlure' via Facebook.";
    EXPECT_EQ(world.alerts(), (std::vector<std::string>{thanks, thanks}));
}

// The log-in matches the subject row of the table: no permissions, a request for friends and no
// picture. The dialog opens alongside it, before the session does.
TEST(Sharing, TheChallengeOpensTheDialogAtOnceAndLogsInWithoutPicture) {
    World world;
    world.session->challengeFriends();
    ASSERT_EQ(world.network.logIns.size(), 1u);
    EXPECT_TRUE(world.network.logIns[0].permissions.empty());
    // The dialog does not wait for the session.
    ASSERT_EQ(world.network.dialogs.size(), 1u);
    EXPECT_EQ(world.network.dialogs[0].name, "apprequests");
    EXPECT_EQ(
        world.network.dialogs[0].params,
        (std::map<std::string, std::string>{{"message", "Download this game and challenge me!"}}));
    world.network.sessionOpens();
    ASSERT_EQ(world.network.requests.size(), 1u);
    EXPECT_EQ(world.network.requests[0].path, "me/friends");
    // The dialog's end and the friends answer both pass without an alert. The answer has no id at
    // its top level, so it starts no download either.
    world.network.dialogEnds(false);
    world.network.answer(R"({"data": [], "summary": {"total_count": 0}})");
    EXPECT_TRUE(world.http.downloads.empty());
    EXPECT_TRUE(world.alerts().empty());
}

}  // namespace
}  // namespace brainlure::testing

// The server as a process: its start and stop, the state it keeps across a restart, the limit on
// bodies, its log, and settings it cannot run with.

#include <gtest/gtest.h>

#include <sstream>

#include "tests/server/ServerHarness.h"

namespace brainlure::server_testing {
namespace {

using LifecycleTest = ServerTest;

TEST_F(LifecycleTest, KeepsTheBoardTheSessionsThePhotosAndThePictureAcrossARestart) {
    std::string token;
    std::string picture;
    json boardBefore;
    std::string maria;
    {
        httplib::Client client = server_.client();
        token = logIn(client, {"publish_actions"});
        picture = playerPicture(client);
        // Fatal, since the count of photos after the restart means nothing if this upload failed.
        ASSERT_EQ(replyOf(client.Post("/social/graph/me/photos", bearer(token), photoForm(picture)))
                      .status,
                  200);
        maria = submitScore(client, "Maria", 30).body["score"]["id"];
        // Ben gets the same 30 as Maria, so the order of equal values is part of what has to
        // survive the restart.
        submitScore(client, "Ben", 30);
        submitScore(client, "Carl", 20);
        // The whole body is kept, so the later comparison covers ids, values and order together.
        boardBefore = rankings(client).body;
    }
    // A fatal failure inside a helper only leaves that helper. The wrapper ends the test as well,
    // so the checks below do not run against a server that is not there.
    ASSERT_NO_FATAL_FAILURE(restart());

    httplib::Client client = server_.client();
    EXPECT_EQ(rankings(client).body, boardBefore);
    // The token was issued before the restart, so it is good only if its session was stored and
    // not just held in memory.
    EXPECT_EQ(replyOf(client.Get("/social/graph/me", bearer(token))).status, 200);
    EXPECT_EQ(playerPicture(client), picture) << "the picture is made once, at the first start";
    std::size_t photos = 0;
    for (const auto& entry : fs::directory_iterator(folder_.data() / "photos")) {
        // Adds 1 for each file whose bytes equal the picture and 0 for others. The total must be
        // 1: the photo is neither lost nor doubled.
        photos += readFile(entry.path()) == picture;
    }
    EXPECT_EQ(photos, 1u);

    // The entry made before the restart is still the one its id updates, and still the older
    // of two equal values.
    EXPECT_EQ(updateScore(client, maria, 30).status, 200);
    EXPECT_EQ(rankedUsers(rankings(client)), (std::vector<std::string>{"Maria", "Ben", "Carl"}));
}

TEST_F(LifecycleTest, StopsCleanlyOnEitherSignalAndStartsAgainOnTheSameStore) {
    // The second round runs on the store the first one left, so each signal is followed by a start
    // on existing data.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        {
            httplib::Client client = server_.client();
            // The signal's description serves as the user's name, which tells the two entries
            // apart.
            ASSERT_EQ(submitScore(client, strsignal(signal), 1).status, 201);
        }
        // A server ended by the signal itself would have exited false, with the signal's number in
        // code. Only a server that handles the signal and returns 0 passes both checks.
        const Exit exit = server_.stop(signal);
        EXPECT_TRUE(exit.exited) << "ended by signal " << exit.code;
        EXPECT_EQ(exit.code, 0);
        ASSERT_NO_FATAL_FAILURE(server_.start());
    }
    httplib::Client client = server_.client();
    // One entry from each round: neither stop lost what had been accepted before it.
    EXPECT_EQ(rankings(client).body["ranking"].size(), 2u);
}

TEST_F(LifecycleTest, RefusesABodyOverOneMebibyte) {
    httplib::Client client = server_.client();
    const std::string token = logIn(client, {"publish_actions"});
    // 1 << 20 is 1,048,576 bytes.
    constexpr std::size_t kLimit = 1 << 20;

    const std::string score = R"({"game":"Brainlure","user":"Big","value":1})";
    // Spaces after a JSON value are allowed, so this is a good score in every respect but its
    // length, one byte over the limit.
    const std::string paddedScore = score + std::string(kLimit + 1 - score.size(), ' ');
    // The signature is made over the padded body, so the refusal cannot be blamed on it.
    Reply tooLargeScore = replyOf(client.Post(
        "/leaderboard/scores", signedHeaders("POST", "/leaderboard/scores", paddedScore),
        paddedScore, "application/json"));
    EXPECT_EQ(tooLargeScore.status, 413);
    EXPECT_EQ(tooLargeScore.body["error"]["code"], "payload_too_large");

    // The zeros alone fill the limit, so the picture and the form around it take the body over.
    const std::string bigPicture = playerPicture(client) + std::string(kLimit, '\0');
    Reply tooLargePhoto =
        replyOf(client.Post("/social/graph/me/photos", bearer(token), photoForm(bigPicture)));
    EXPECT_EQ(tooLargePhoto.status, 413);
    EXPECT_EQ(tooLargePhoto.body["error"]["code"], "payload_too_large");
    // The refused upload must leave no file behind, not even part of one.
    EXPECT_TRUE(fs::is_empty(folder_.data() / "photos"));

    // Exactly one mebibyte is still a body the server reads.
    const std::string message = R"({"message":"Download this game and challenge me!"})";
    // Padded to the limit itself, which shows that the limit is inclusive: 1,048,576 bytes pass
    // and 1,048,577 do not.
    const std::string fullMessage = message + std::string(kLimit - message.size(), ' ');
    EXPECT_EQ(replyOf(client.Post("/social/dialog/apprequests", bearer(token), fullMessage,
                                  "application/json"))
                  .status,
              200);
    // The oversized score was refused before it reached the board.
    EXPECT_EQ(rankings(client).body["ranking"], json::array());
}

TEST_F(LifecycleTest, LogsOneLineARequestAndNoSecret) {
    std::string token;
    std::string signature;
    {
        httplib::Client client = server_.client();
        token = logIn(client, {"publish_actions"});
        client.Get("/social/graph/me", bearer(token));
        // The token is sent in the query this time, which the server answers with 401. The request
        // is here to put a secret into an address the log might copy.
        client.Get("/social/graph/me?access_token=" + token);
        const std::string target = "/leaderboard/rankings?game=Brainlure";
        const httplib::Headers headers = signedHeaders("GET", target, "");
        // Read back from the headers, so that the log can be searched for the very signature that
        // was sent.
        signature = headers.find("X-Brainlure-Signature")->second;
        client.Get(target, headers);
        client.Get("/banks/math_questions.json");
    }
    // The log is read only after the server has ended, so no line can still be on its way to the
    // file.
    ASSERT_EQ(server_.stop(SIGTERM).code, 0);
    const std::string log = readFile(folder_.log());

    // The token was sent in a header and in a query, the signature in a header; the two keys
    // belong to the server's settings. None of them may show up anywhere in the log, including
    // lines that are not about requests.
    for (const std::string& secret : {token, kAppKey, kSecretKey, signature}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log shows " << secret << ":\n"
                                                       << log;
    }
    EXPECT_EQ(log.find("access_token"), std::string::npos) << log;
    EXPECT_EQ(log.find("game=Brainlure"), std::string::npos) << "the query is not logged:\n" << log;

    // method, path, status, milliseconds
    std::vector<std::string> requests;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // Splits the line at white space. A line counts as a request if it has at least five words
        // and the fifth ends in "ms"; others are passed over. The stamp and the time differ from
        // run to run, so they are dropped.
        std::istringstream words(line);
        std::string stamp, method, path, status, time;
        if (words >> stamp >> method >> path >> status >> time && time.ends_with("ms")) {
            requests.push_back(method + " " + path + " " + status);
        }
    }
    // The first two lines come from logIn, which takes two requests; the other four are the ones
    // sent above, in that order. Comparing the full list also catches a request logged twice or
    // not at all.
    EXPECT_EQ(requests, (std::vector<std::string>{
                            "POST /social/oauth/authorize 303",
                            "POST /social/oauth/token 200",
                            "GET /social/graph/me 200",
                            "GET /social/graph/me 401",
                            "GET /leaderboard/rankings 200",
                            "GET /banks/math_questions.json 200",
                        }))
        << log;
}

// Settings or folders the server cannot run with: it says what is wrong (never a key's value)
// and ends at once with a failure.
TEST(ServerStartTest, RefusesToStartWithoutItsSettings) {
    struct Case {
        const char* what;
        std::string config;  // empty: no file at all
        std::string named;   // what the log must name
    };
    const std::string social = "[social]\napp_id = \"123456789012345\"\n";
    // Has to be the last piece before a secret_key line: TOML puts a key into the table opened
    // last, so the line added in the cases below still belongs to [backend].
    const std::string backend = "[backend]\napp_key = \"" + kAppKey + "\"\n";
    // Each case leaves out or spoils one thing and keeps the rest good, so the name found in the
    // log points to that one fault. The password has seven characters, and the name is three
    // spaces.
    const std::vector<Case> cases = {
        {"no settings file", "", "brainlure.toml"},
        {"no secret key", social + backend, "backend.secret_key"},
        {"no application id", backend + "secret_key = \"" + kSecretKey + "\"\n", "social.app_id"},
        {"a file that is not TOML", "[social\napp_id = ", "brainlure.toml"},
        {"a short first password",
         social + backend + "secret_key = \"" + kSecretKey +
             "\"\n[server]\nfirst_account_password = \"seven!!\"\n",
         "server.first_account_password"},
        {"a first name of spaces",
         social + backend + "secret_key = \"" + kSecretKey +
             "\"\n[server]\nfirst_account_name = \"   \"\n",
         "server.first_account_name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerFolder folder;
        // Clears away whatever settings the folder holds, so that the first case really runs
        // without a file. Removing a file that does not exist is not an error.
        fs::remove(folder.config());
        if (!c.config.empty()) writeFile(folder.config(), c.config);
        ServerProcess server(folder);
        // Waits for the process to end by itself, where start() is used for a server meant to stay
        // up.
        const Exit exit = server.runToEnd();
        EXPECT_TRUE(exit.exited);
        EXPECT_NE(exit.code, 0);
        const std::string log = readFile(folder.log());
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
        EXPECT_EQ(log.find(kAppKey), std::string::npos) << log;
        // No store may exist yet: the settings are checked before anything is created in the data
        // folder.
        EXPECT_FALSE(fs::exists(folder.data() / "server.db"));
    }
}

// A store of the server's first version (one account, no passwords) is carried over: the
// account keeps its id and its posted pictures, and signs in with the password of the settings.
TEST(ServerStartTest, CarriesOverAStoreOfTheFirstVersion) {
    ServerFolder folder;
    // Builds the old store before the server first opens it. user_version is the number SQLite
    // keeps in the file for the program's own use, set to 1 here. The score, the photo, the
    // account and the friend are each looked for again below.
    changeStore(folder, R"sql(
CREATE TABLE settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL) STRICT;
CREATE TABLE friends (position INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL,
                      id TEXT NOT NULL) STRICT;
CREATE TABLE sessions (token_digest TEXT NOT NULL PRIMARY KEY, permissions TEXT NOT NULL,
                       expires_at INTEGER NOT NULL) STRICT;
CREATE TABLE photos (id TEXT NOT NULL PRIMARY KEY, message TEXT NOT NULL, file TEXT NOT NULL,
                     posted_at INTEGER NOT NULL) STRICT;
CREATE TABLE app_requests (id TEXT NOT NULL PRIMARY KEY, message TEXT NOT NULL,
                           sent_at INTEGER NOT NULL) STRICT;
CREATE TABLE scores (entry INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
                     game TEXT NOT NULL, user TEXT NOT NULL, value INTEGER NOT NULL) STRICT;
INSERT INTO settings VALUES ('account_name', 'Alex Camilleri'), ('account_id', '100004205918345');
INSERT INTO friends VALUES (1, 'Maria Borg', '100004205918346');
INSERT INTO sessions VALUES ('00', '["publish_actions"]', 4000000000);
INSERT INTO photos VALUES ('0123456789abcdef', 'Kept from before', '0123456789abcdef.jpg', 1);
INSERT INTO scores (id, game, user, value) VALUES ('s1', 'Brainlure', 'Alex Camilleri', 42);
PRAGMA application_id = 1112298326;
PRAGMA user_version = 1;
)sql");
    const std::string jpeg = "\xFF\xD8\xFF kept picture";
    // The name matches the file column of the photos row, since the row and the picture have to be
    // carried over together.
    writeFile(folder.data() / "photos" / "0123456789abcdef.jpg", jpeg);
    ServerProcess server(folder);
    ASSERT_NO_FATAL_FAILURE(server.start());
    httplib::Client client = server.client();
    EXPECT_EQ(rankedUsers(rankings(client)), std::vector<std::string>{"Alex Camilleri"});
    const auto signedIn = answerDialog(client, "signin", kPlayerName, kPlayerPassword);
    // value() gives an empty token if the answer has none, so a failed sign-in shows up in the
    // comparison below and not as an exception.
    const std::string token =
        exchangeCode(client, redirectFields(signedIn).at("code")).body.value("access_token", "");
    EXPECT_EQ(meOf(client, token), json({{"name", kPlayerName}, {"id", kPlayerId}}));
    Reply friends = replyOf(client.Get("/social/graph/me/friends", bearer(token)));
    EXPECT_EQ(friends.body["summary"]["total_count"], 0) << "the made-up friends are gone";
    const std::string cookie = signedIn->get_header_value("Set-Cookie");
    // Set-Cookie carries attributes after the first semicolon, while a Cookie header takes only
    // the name and value in front of it. Without a semicolon, find returns npos and the whole text
    // is used.
    const auto photo = client.Get("/social/me/photos/0123456789abcdef",
                                  httplib::Headers{{"Cookie", cookie.substr(0, cookie.find(';'))}});
    EXPECT_EQ(photo->status, 200);
    // Compared byte for byte, so the file must be served as it was stored.
    EXPECT_EQ(photo->body, jpeg);
    EXPECT_EQ(server.stop(SIGTERM).code, 0);
}

TEST(ServerStartTest, RefusesAStoreThatIsNotItsOwn) {
    ServerFolder folder;
    // A real SQLite file begins with "SQLite format 3" and a zero byte. Here a space follows, so
    // the text comes close to the header without being one.
    const std::string notOurs = "SQLite format 3 is what this file pretends to be";
    writeFile(folder.data() / "server.db", notOurs);
    ServerProcess server(folder);
    const Exit exit = server.runToEnd();
    EXPECT_TRUE(exit.exited);
    EXPECT_NE(exit.code, 0);
    // A server that replaced the file with a new store, or wrote to it before giving up, would
    // fail here even though it ended with an error.
    EXPECT_EQ(readFile(folder.data() / "server.db"), notOurs) << "the file is left as it was";
}

}  // namespace
}  // namespace brainlure::server_testing

// The social network's stand-in: the log-in, the bearer tokens, the player's record and
// friends, the profile picture, picture posts and the friend-request dialog.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>

#include "tests/server/ServerHarness.h"

namespace brainlure::server_testing {
namespace {

using SocialTest = ServerTest;

TEST_F(SocialTest, LogInGivesATokenOnlyToTheConfiguredApplication) {
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"the configured id", json{{"app_id", kAppId}, {"permissions", {"publish_actions"}}}.dump(),
         200},
        {"no permissions at all", json{{"app_id", kAppId}}.dump(), 200},
        {"the id the repository ships", json{{"app_id", kShippedAppId}}.dump(), 403},
        {"an id one digit longer", json{{"app_id", kAppId + "0"}}.dump(), 403},
        {"an empty id", json{{"app_id", ""}}.dump(), 403},
        {"no id", json{{"permissions", json::array()}}.dump(), 400},
        {"an id that is a number", json{{"app_id", 123456789012345}}.dump(), 400},
        {"permissions that are not a list",
         json{{"app_id", kAppId}, {"permissions", "publish_actions"}}.dump(), 400},
        {"a body that is not JSON", "app_id=" + kAppId, 400},
    };
    httplib::Client client = server_.client();
    std::vector<std::string> tokens;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply reply = replyOf(client.Post("/social/login", c.body, "application/json"));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
        if (c.status == 200) {
            const std::string token = reply.body.value("access_token", "");
            EXPECT_GE(token.size(), 32u);
            EXPECT_EQ(reply.body["expires_in"], 3600);
            tokens.push_back(token);
        } else {
            EXPECT_FALSE(reply.body.contains("access_token"));
            EXPECT_TRUE(reply.body["error"]["message"].is_string());
            EXPECT_TRUE(reply.body["error"]["code"].is_string());
        }
    }
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_NE(tokens[0], tokens[1]);
}

// Every graph request and dialog needs the token of a log-in, sent as a bearer token.
TEST_F(SocialTest, EveryGraphRequestAndDialogNeedsAnOpenSession) {
    httplib::Client client = server_.client();
    const std::string token = logIn(client, {"publish_actions"});
    ASSERT_FALSE(token.empty());
    std::string otherCase = token;
    for (char& c : otherCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    using Send = std::function<httplib::Result(const httplib::Headers&)>;
    const std::vector<std::pair<const char*, Send>> requests = {
        {"me", [&](const auto& h) { return client.Get("/social/graph/me", h); }},
        {"me/friends", [&](const auto& h) { return client.Get("/social/graph/me/friends", h); }},
        {"me/photos",
         [&](const auto& h) {
             return client.Post("/social/graph/me/photos", h, photoForm(playerPicture(client)));
         }},
        {"apprequests",
         [&](const auto& h) {
             return client.Post("/social/dialog/apprequests", h, R"({"message":"Hi"})",
                                "application/json");
         }},
        {"an unknown graph path",
         [&](const auto& h) { return client.Get("/social/graph/me/likes", h); }},
    };
    const std::vector<std::pair<const char*, httplib::Headers>> refused = {
        {"no Authorization", {}},
        {"an unknown token", bearer(std::string(64, 'a'))},
        {"a token in the wrong case", bearer(otherCase)},
        {"the token cut short", bearer(token.substr(0, token.size() - 1))},
        {"another scheme", {{"Authorization", "Basic " + token}}},
        {"the bare token", {{"Authorization", token}}},
    };
    for (const auto& [request, send] : requests) {
        for (const auto& [how, headers] : refused) {
            SCOPED_TRACE(std::string(request) + " with " + how);
            Reply reply = replyOf(send(headers));
            EXPECT_EQ(reply.status, 401);
            EXPECT_EQ(reply.body["error"]["code"], "invalid_token");
        }
        SCOPED_TRACE(std::string(request) + " with the token");
        const int status = replyOf(send(bearer(token))).status;
        if (std::string(request) == "an unknown graph path") {
            EXPECT_EQ(status, 404);
        } else {
            EXPECT_EQ(status, 200);
        }
    }
    Reply query = replyOf(client.Get("/social/graph/me?access_token=" + token));
    EXPECT_EQ(query.status, 401);
}

TEST_F(SocialTest, MeAndFriendsDescribeThePlayersAccount) {
    httplib::Client client = server_.client();
    const auto session = bearer(logIn(client, {}));

    Reply me = replyOf(client.Get("/social/graph/me", session));
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.body, json({{"name", kPlayerName}, {"id", kPlayerId}}));

    Reply friends = replyOf(client.Get("/social/graph/me/friends", session));
    EXPECT_EQ(friends.status, 200);
    ASSERT_TRUE(friends.body["data"].is_array());
    EXPECT_FALSE(friends.body["data"].empty());
    EXPECT_EQ(friends.body["summary"]["total_count"], friends.body["data"].size());
    for (const json& person : friends.body["data"]) {
        EXPECT_TRUE(person["name"].is_string() && person["id"].is_string()) << person;
        EXPECT_NE(person["id"], kPlayerId);
    }
    // The game saves a name and an id only from a result that has them at its top level: the
    // list of friends must not look like the player's record.
    EXPECT_FALSE(friends.body.contains("name"));
    EXPECT_FALSE(friends.body.contains("id"));
}

TEST_F(SocialTest, ServesThePlayersPictureForTheAccountsIdOnly) {
    httplib::Client client = server_.client();
    const auto picture = client.Get("/" + kPlayerId + "/picture?type=large&return=true");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
    const std::string& bytes = picture->body;
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");          // start of image
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");  // end of image
    EXPECT_EQ(bytes, readFile(folder_.data() / "profile_picture.jpg"));

    for (const std::string id : {"100004205918346", "10000420591834", "1000042059183450", "me",
                                 "profile_picture.jpg", "..", "%2e%2e"}) {
        SCOPED_TRACE(id);
        const RawResponse other =
            rawGet(server_.port(), "/" + id + "/picture?type=large&return=true");
        EXPECT_EQ(other.status, 404);
        EXPECT_EQ(other.body.find("\xFF\xD8\xFF"), std::string::npos);
    }
}

TEST_F(SocialTest, TheAccountIsASettingOfTheStore) {
    ASSERT_EQ(server_.stop(SIGTERM).code, 0);
    changeStore(folder_,
                "UPDATE settings SET value = 'Maria Zammit' WHERE key = 'account_name';"
                "UPDATE settings SET value = '100000000000042' WHERE key = 'account_id';");
    ASSERT_NO_FATAL_FAILURE(server_.start());

    httplib::Client client = server_.client();
    Reply me = replyOf(client.Get("/social/graph/me", bearer(logIn(client, {}))));
    EXPECT_EQ(me.body, json({{"name", "Maria Zammit"}, {"id", "100000000000042"}}));
    EXPECT_EQ(client.Get("/100000000000042/picture?type=large&return=true")->status, 200);
    EXPECT_EQ(client.Get("/" + kPlayerId + "/picture?type=large&return=true")->status, 404);
}

TEST_F(SocialTest, APicturePostNeedsPublishActionsAndKeepsThePicture) {
    httplib::Client client = server_.client();
    const std::string picture = playerPicture(client);
    ASSERT_FALSE(picture.empty());
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(64, '\0');

    struct Case {
        const char* what;
        std::vector<std::string> permissions;
        httplib::MultipartFormDataItems form;
        int status;
    };
    const std::vector<Case> cases = {
        {"a JPEG with publish_actions", {"publish_actions"}, photoForm(picture), 200},
        {"a PNG with publish_actions", {"email", "publish_actions"}, photoForm(png), 200},
        {"without publish_actions", {}, photoForm(picture), 403},
        {"with other permissions only", {"email", "user_friends"}, photoForm(picture), 403},
        {"no source", {"publish_actions"}, photoForm(std::nullopt), 400},
        {"a source that is no picture", {"publish_actions"}, photoForm("<script>"), 400},
    };
    std::set<std::string> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto session = bearer(logIn(client, c.permissions));
        Reply reply = replyOf(client.Post("/social/graph/me/photos", session, c.form));
        EXPECT_EQ(reply.status, c.status);
        if (c.status != 200) {
            EXPECT_TRUE(reply.body["error"]["code"].is_string());
            continue;
        }
        const std::string id = reply.body.value("id", "");
        EXPECT_FALSE(id.empty());
        EXPECT_EQ(reply.body["post_id"], kPlayerId + "_" + id);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 2u);

    // Only the two accepted pictures are kept, byte for byte, under names the server made.
    std::multiset<std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder_.data() / "photos")) {
        kept.insert(readFile(entry.path()));
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("fb_share"), std::string::npos) << name;
    }
    EXPECT_EQ(kept, std::multiset<std::string>({picture, png}));
}

TEST_F(SocialTest, TheAppRequestsDialogAnswersWithARequestAndNoOneChosen) {
    httplib::Client client = server_.client();
    const auto session = bearer(logIn(client, {}));
    const std::string message = R"({"message":"Download this game and challenge me!"})";

    Reply first =
        replyOf(client.Post("/social/dialog/apprequests", session, message, "application/json"));
    Reply second =
        replyOf(client.Post("/social/dialog/apprequests", session, message, "application/json"));
    for (Reply* reply : {&first, &second}) {
        EXPECT_EQ(reply->status, 200);
        EXPECT_TRUE(reply->body["request"].is_string());
        EXPECT_EQ(reply->body["to"], json::array());
    }
    EXPECT_NE(first.body["request"], second.body["request"]);

    for (const std::string body : {"{}", R"({"message": 5})", "not json"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(
            replyOf(client.Post("/social/dialog/apprequests", session, body, "application/json"))
                .status,
            400);
    }
}

// Sessions live in the store: one survives a restart, and one whose hour has passed is refused.
TEST_F(SocialTest, SessionsOutliveARestartUntilTheyExpire) {
    std::string lasting;
    std::string ending;
    {
        httplib::Client client = server_.client();
        lasting = logIn(client, {"publish_actions"});
        ending = logIn(client, {"publish_actions"});
    }
    ASSERT_EQ(server_.stop(SIGTERM).code, 0);
    // The store keeps a digest of each token, never the token itself.
    for (const char* file : {"server.db", "server.db-wal"}) {
        EXPECT_EQ(readFile(folder_.data() / file).find(lasting), std::string::npos) << file;
    }
    changeStore(
        folder_,
        "UPDATE sessions SET expires_at = 1 WHERE rowid = (SELECT max(rowid) FROM sessions)");
    ASSERT_NO_FATAL_FAILURE(server_.start());

    httplib::Client client = server_.client();
    EXPECT_EQ(replyOf(client.Get("/social/graph/me", bearer(lasting))).status, 200);
    EXPECT_EQ(replyOf(client.Get("/social/graph/me", bearer(ending))).status, 401);
    EXPECT_EQ(replyOf(client.Post("/social/graph/me/photos", bearer(lasting),
                                  photoForm(playerPicture(client))))
                  .status,
              200);
}

}  // namespace
}  // namespace brainlure::server_testing

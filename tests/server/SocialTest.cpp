// The social network's graph: bearer tokens, each account's record, its classmates as friends,
// its picture, picture posts, friend requests and the permissions it granted.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>

#include "tests/server/ServerHarness.h"

namespace brainlure::server_testing {
namespace {

using SocialTest = ServerTest;

// The letters outside ASCII take more than one byte in UTF-8, so the sign-up, the stored record
// and the JSON replies must all carry them unchanged for the name read back to equal this
// constant.
const std::string kClassmate = "Ġorġ Żammit";
const std::string kClassmatePassword = "ħobż-biż-żejt";

// Every graph request and dialog needs the token of a log-in, sent as a bearer token.
TEST_F(SocialTest, EveryGraphRequestAndDialogNeedsAnOpenSession) {
    httplib::Client client = server_.client();
    const std::string token = logIn(client, {"publish_actions"});
    ASSERT_FALSE(token.empty());
    // This copy differs from the token just where the token has lower-case letters. The cast to
    // unsigned char is needed because toupper is undefined for a negative char.
    std::string otherCase = token;
    for (char& c : otherCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    using Send = std::function<httplib::Result(const httplib::Headers&)>;
    // Apart from the unknown path, each entry is a complete, valid request but for its headers. A
    // 401 can then come from the token alone, and the same call must give 200 once the token is
    // right.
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
    // The last two rows carry the real token in the wrong wrapping, so they show that the scheme
    // word is checked as well as the token behind it.
    const std::vector<std::pair<const char*, httplib::Headers>> refused = {
        {"no Authorization", {}},
        {"an unknown token", bearer(std::string(64, 'a'))},
        {"a token in the wrong case", bearer(otherCase)},
        {"the token cut short", bearer(token.substr(0, token.size() - 1))},
        {"another scheme", {{"Authorization", "Basic " + token}}},
        {"the bare token", {{"Authorization", token}}},
    };
    // Five requests with six refused headers give thirty refusals, and then each request is sent
    // once with the valid token.
    for (const auto& [request, send] : requests) {
        for (const auto& [how, headers] : refused) {
            SCOPED_TRACE(std::string(request) + " with " + how);
            Reply reply = replyOf(send(headers));
            EXPECT_EQ(reply.status, 401);
            EXPECT_EQ(reply.body["error"]["code"], "invalid_token");
        }
        SCOPED_TRACE(std::string(request) + " with the token");
        const int status = replyOf(send(bearer(token))).status;
        // The unknown path gives 404 to a valid token but 401 to the refused headers above, so the
        // session must be checked before the path is looked up. Otherwise a caller without a
        // session could find out which paths exist.
        if (std::string(request) == "an unknown graph path") {
            EXPECT_EQ(status, 404);
        } else {
            EXPECT_EQ(status, 200);
        }
    }
    // The token is the valid one, but in the URL: it must count for nothing there, so the answer
    // is the same 401 as for a request without a header.
    Reply query = replyOf(client.Get("/social/graph/me?access_token=" + token));
    EXPECT_EQ(query.status, 401);
    // The log-in without a password is gone: nobody can act as a player without theirs.
    EXPECT_EQ(replyOf(client.Post("/social/login", json{{"app_id", kAppId}}.dump(),
                                  "application/json"))
                  .status,
              404);
}

// Two players of one class: each is the other's friend, each posts as itself, a challenge
// reaches the other, and each has a picture of its own.
TEST_F(SocialTest, TheAccountsOfAServerAreEachOthersFriends) {
    httplib::Client client = server_.client();
    const std::string alex = logIn(client, {"publish_actions"});
    // The sign-up adds the second account of this server. The friend lists below depend on there
    // being exactly two, since a third would change both lists and each total_count.
    const std::string gorg =
        tokenFor(client, kClassmate, kClassmatePassword, "publish_actions", "signup");
    ASSERT_FALSE(alex.empty());
    ASSERT_FALSE(gorg.empty());

    // The whole object is compared, so a field added to the record fails here as well as a wrong
    // value.
    EXPECT_EQ(meOf(client, alex), json({{"name", kPlayerName}, {"id", kPlayerId}}));
    const json gorgRecord = meOf(client, gorg);
    EXPECT_EQ(gorgRecord["name"], kClassmate);
    const std::string gorgId = gorgRecord.value("id", "");
    // The id goes into the picture's path and the expected lists below, so the test stops here if
    // it is missing: value() then gives an empty string, whose size is 0.
    ASSERT_EQ(gorgId.size(), 15u);
    EXPECT_NE(gorgId, kPlayerId);

    const auto friendsOf = [&](const std::string& token) {
        return replyOf(client.Get("/social/graph/me/friends", bearer(token))).body;
    };
    // The extra pair of braces around the friend makes "data" an array of one object. With one
    // pair fewer, nlohmann::json would build the object itself.
    EXPECT_EQ(friendsOf(alex), json({{"data", {{{"name", kClassmate}, {"id", gorgId}}}},
                                     {"summary", {{"total_count", 1}}}}));
    EXPECT_EQ(friendsOf(gorg), json({{"data", {{{"name", kPlayerName}, {"id", kPlayerId}}}},
                                     {"summary", {{"total_count", 1}}}}));

    // Each picture is a JPEG of its own.
    const std::string alexPicture = playerPicture(client);
    const std::string gorgPicture = pictureOf(client, gorgId);
    ASSERT_GT(gorgPicture.size(), 1000u);
    EXPECT_EQ(gorgPicture.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_NE(gorgPicture, alexPicture);

    // Both accounts send the same picture, so the poster named in the reply can come from the
    // token alone. For account 100 and a photo with the id 42, the post_id would be "100_42".
    for (const auto& [token, id] : {std::pair{alex, kPlayerId}, std::pair{gorg, gorgId}}) {
        SCOPED_TRACE(id);
        Reply posted =
            replyOf(client.Post("/social/graph/me/photos", bearer(token), photoForm(alexPicture)));
        EXPECT_EQ(posted.status, 200);
        EXPECT_EQ(posted.body["post_id"], id + "_" + posted.body.value("id", ""));
    }

    // A challenge without a list reaches every friend; one with a list reaches those named,
    // who must be friends.
    const auto challenge = [&](const std::string& token, const json& body) {
        return replyOf(client.Post("/social/dialog/apprequests", bearer(token), body.dump(),
                                   "application/json"));
    };
    Reply toAll = challenge(alex, {{"message", "Download this game and challenge me!"}});
    EXPECT_EQ(toAll.status, 200);
    EXPECT_TRUE(toAll.body["request"].is_string());
    EXPECT_EQ(toAll.body["to"], json({gorgId}));
    // The same friend is named twice and must come back once, so the server has to drop duplicates
    // from the list.
    Reply named = challenge(gorg, {{"message", "Beat me"}, {"to", {kPlayerId, kPlayerId}}});
    EXPECT_EQ(named.status, 200);
    EXPECT_EQ(named.body["to"], json({kPlayerId}));
    EXPECT_NE(named.body["request"], toAll.body["request"]);
    // Each body is sent with the classmate's token, which the challenge above showed to be
    // accepted, so the 400 comes from the body. The last case has no list: with a proper text it
    // would go to every friend.
    const std::vector<std::pair<const char*, json>> refused = {
        {"oneself", {{"message", "Hi"}, {"to", {gorgId}}}},
        {"an unknown id", {{"message", "Hi"}, {"to", {"100000000000000"}}}},
        {"a list that is no list", {{"message", "Hi"}, {"to", kPlayerId}}},
        {"no message", {{"to", {kPlayerId}}}},
        {"a message that is no text", {{"message", 5}}},
    };
    for (const auto& [what, body] : refused) {
        SCOPED_TRACE(what);
        EXPECT_EQ(challenge(gorg, body).status, 400);
    }
}

TEST_F(SocialTest, ServesEachAccountsPictureForItsIdOnly) {
    httplib::Client client = server_.client();
    // No Authorization header is sent: unlike the graph's requests, a picture is served to a
    // caller without a session.
    const auto picture = client.Get("/" + kPlayerId + "/picture?type=large&return=true");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
    const std::string& bytes = picture->body;
    // The size is asserted before the last two bytes are read: with fewer than two bytes, size() -
    // 2 would wrap round to a huge number and substr would throw.
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");          // start of image
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");  // end of image
    EXPECT_EQ(bytes, readFile(folder_.data() / "profile_picture.jpg"));

    // The numeric ids have 15, 14 and 16 digits, so a match on the start of an id, or on an id
    // with something after it, would be caught. The others try a word, a file's name, the parent
    // folder, plain and percent-encoded, and a folder's name.
    for (const std::string id : {"100004205918346", "10000420591834", "1000042059183450", "me",
                                 "profile_picture.jpg", "..", "%2e%2e", "pictures"}) {
        SCOPED_TRACE(id);
        const RawResponse other =
            rawGet(server_.port(), "/" + id + "/picture?type=large&return=true");
        EXPECT_EQ(other.status, 404);
        // The whole body is searched for the start of a JPEG, so a 404 that still carried a
        // picture would fail.
        EXPECT_EQ(other.body.find("\xFF\xD8\xFF"), std::string::npos);
    }
}

// Two accounts with the same initials still get pictures of their own.
TEST_F(SocialTest, AccountsWithTheSameInitialsHaveDifferentPictures) {
    httplib::Client client = server_.client();
    // A set drops equal pictures: the player's and three more make four, and any two alike would
    // leave fewer. The second name is in lower case, so its initials equal the others' once case
    // is ignored.
    std::set<std::string> pictures{playerPicture(client)};
    for (const std::string name : {"Ċensu Ħabib", "ċikku ħaxixa", "Ċettina Ħili"}) {
        const std::string token = tokenFor(client, name, "password-of-" + name, "", "signup");
        ASSERT_FALSE(token.empty()) << name;
        const std::string picture = pictureOf(client, meOf(client, token).value("id", ""));
        EXPECT_EQ(picture.substr(0, 3), "\xFF\xD8\xFF") << name;
        pictures.insert(picture);
    }
    EXPECT_EQ(pictures.size(), 4u);
}

// The first-start account takes its name and password from the settings, at every start.
TEST_F(SocialTest, TheFirstAccountIsNamedAndLockedByTheSettings) {
    // The settings are read at a start, so the server is stopped before the file is edited and
    // started again after it.
    ASSERT_EQ(server_.stop(SIGTERM).code, 0);
    std::string config = readFile(folder_.config());
    const auto replace = [&config](const std::string& from, const std::string& to) {
        // If the text is not in the settings, find gives npos and replace throws
        // std::out_of_range, so the test cannot go on with an unchanged file. The quotes in the
        // arguments make sure that a whole JSON string is matched.
        config.replace(config.find(from), from.size(), to);
    };
    replace("\"Alex Camilleri\"", "\"Maria Zammit\"");
    replace("\"first-account-words\"", "\"another-set-of-words\"");
    writeFile(folder_.config(), config);
    ASSERT_NO_FATAL_FAILURE(server_.start());

    httplib::Client client = server_.client();
    // The new name with the old password, and below the old name with the new password, must both
    // fail. The unchanged id between them shows that the account was renamed and that no second
    // one was made.
    EXPECT_TRUE(tokenFor(client, "Maria Zammit", kPlayerPassword, "").empty());
    const std::string token = tokenFor(client, "Maria Zammit", "another-set-of-words", "");
    EXPECT_EQ(meOf(client, token), json({{"name", "Maria Zammit"}, {"id", kPlayerId}}));
    EXPECT_TRUE(tokenFor(client, kPlayerName, "another-set-of-words", "").empty());
    EXPECT_FALSE(playerPicture(client).empty());
}

TEST_F(SocialTest, APicturePostNeedsPublishActionsAndKeepsThePicture) {
    httplib::Client client = server_.client();
    const std::string picture = playerPicture(client);
    ASSERT_FALSE(picture.empty());
    // The PNG signature is followed by zeros, which is no picture that could be decoded. The 200
    // expected for it below shows that a post is not decoded in full, and the zeros show that the
    // stored copy does not end at a null byte.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(64, '\0');

    // Each case is a new account, so that no grant of an earlier case counts.
    struct Case {
        const char* what;
        std::string scope;
        httplib::MultipartFormDataItems form;
        int status;
    };
    // The scopes are lists parted by a comma in one case and by a space in another. In the last
    // two cases the permission is granted, so their 400 comes from the form and not from the
    // scope.
    const std::vector<Case> cases = {
        {"a JPEG with publish_actions", "publish_actions", photoForm(picture), 200},
        {"a PNG with publish_actions", "email,publish_actions", photoForm(png), 200},
        {"without publish_actions", "", photoForm(picture), 403},
        {"with other permissions only", "email user_friends", photoForm(picture), 403},
        {"no source", "publish_actions", photoForm(std::nullopt), 400},
        {"a source that is no picture", "publish_actions", photoForm("<script>"), 400},
    };
    std::set<std::string> ids;
    int player = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives "Player 1" to "Player 6", because a sign-up needs a name that is not
        // taken yet.
        const std::string token = tokenFor(client, "Player " + std::to_string(++player),
                                           "a good password", c.scope, "signup");
        ASSERT_FALSE(token.empty());
        Reply reply = replyOf(client.Post("/social/graph/me/photos", bearer(token), c.form));
        EXPECT_EQ(reply.status, c.status);
        // A refused post has no id to collect; it must name its error instead.
        if (c.status != 200) {
            EXPECT_TRUE(reply.body["error"]["code"].is_string());
            continue;
        }
        const std::string id = reply.body.value("id", "");
        EXPECT_FALSE(id.empty());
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

// What a player granted stays granted: a later log-in that asks for less takes nothing away,
// so a share after the leaderboard's log-in (which asks for nothing) is still posted.
TEST_F(SocialTest, ATokensPermissionsAreAllThatTheAccountEverGranted) {
    httplib::Client client = server_.client();
    LogInRequest request;
    request.scope = "publish_actions";
    // Each log-in goes through the dialog, whose redirect carries a code, and the code is then
    // exchanged for a token. at() throws if the redirect has no code, which ends the test.
    const auto first =
        redirectFields(answerDialog(client, "signin", kPlayerName, kPlayerPassword, request));
    Reply granted = exchangeCode(client, first.at("code"));
    EXPECT_EQ(granted.body["scope"], "publish_actions");

    request.scope = "";
    const auto later =
        redirectFields(answerDialog(client, "signin", kPlayerName, kPlayerPassword, request));
    Reply lesser = exchangeCode(client, later.at("code"));
    EXPECT_EQ(lesser.body["scope"], "publish_actions");
    const std::string token = lesser.body.value("access_token", "");
    EXPECT_EQ(replyOf(client.Post("/social/graph/me/photos", bearer(token),
                                  photoForm(playerPicture(client))))
                  .status,
              200);

    // The reply merges the new permissions with the earlier one and sorts them by name, whatever
    // the order in which they were asked for.
    request.scope = "user_friends email";
    const auto more =
        redirectFields(answerDialog(client, "signin", kPlayerName, kPlayerPassword, request));
    EXPECT_EQ(exchangeCode(client, more.at("code")).body["scope"],
              "email publish_actions user_friends");

    // Another application's log-in is refused before anything is granted.
    request.clientId = kShippedAppId;
    EXPECT_EQ(answerDialog(client, "signin", kPlayerName, kPlayerPassword, request)->status, 400);
}

// Sessions live in the store: one survives a restart, and one whose time has passed is refused.
TEST_F(SocialTest, SessionsOutliveARestartUntilTheyExpire) {
    std::string lasting;
    std::string ending;
    {
        // The block ends the client, and with it its connection, before the server is told to
        // stop.
        httplib::Client client = server_.client();
        lasting = logIn(client, {"publish_actions"});
        // This log-in has to be the second one: the statement below ends the session with the
        // highest rowid, which is the newest.
        ending = logIn(client, {"publish_actions"});
    }
    ASSERT_EQ(server_.stop(SIGTERM).code, 0);
    // The store keeps a digest of each token, never the token itself.
    for (const char* file : {"server.db", "server.db-wal"}) {
        // The write-ahead log is searched too, since SQLite can keep recent changes there that
        // have not reached the main file.
        EXPECT_EQ(readFile(folder_.data() / file).find(lasting), std::string::npos) << file;
    }
    // An expiry of 1 lies far in the past. It is written while the server is stopped, so the next
    // start finds it in the store.
    changeStore(
        folder_,
        "UPDATE sessions SET expires_at = 1 WHERE rowid = (SELECT max(rowid) FROM sessions)");
    ASSERT_NO_FATAL_FAILURE(server_.start());

    httplib::Client client = server_.client();
    EXPECT_EQ(replyOf(client.Get("/social/graph/me", bearer(lasting))).status, 200);
    EXPECT_EQ(replyOf(client.Get("/social/graph/me", bearer(ending))).status, 401);
    // The permission to post has to outlive the restart along with the session, or this would be a
    // 403.
    EXPECT_EQ(replyOf(client.Post("/social/graph/me/photos", bearer(lasting),
                                  photoForm(playerPicture(client))))
                  .status,
              200);
}

}  // namespace
}  // namespace brainlure::server_testing

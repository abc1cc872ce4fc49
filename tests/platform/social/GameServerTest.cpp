// The social network's client, the reachability watch and the leaderboard client against the
// game's own server, run as a process of its own on a free port: the two sides of one protocol.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/curl/CurlHttp.h"
#include "platform/leaderboard/SignedLeaderboard.h"
#include "platform/social/HttpSocialNetwork.h"
#include "platform/social/ProbingReachability.h"
#include "tests/support/SettleHttp.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using Type = SocialEvent::Type;

const std::string kAppId = "123456789012345";
const std::string kAppKey = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";
const std::string kSecretKey = "5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed";

// brainlure-server on a free port of 127.0.0.1, with settings and data of its own, until
// destroyed.
class GameServer {
public:
    explicit GameServer(const fs::path& folder) {
        const fs::path config = folder / "server.toml";
        writeFileAtomically(config, "[social]\napp_id = \"" + kAppId +
                                        "\"\n[backend]\napp_key = \"" + kAppKey +
                                        "\"\nsecret_key = \"" + kSecretKey + "\"\n");
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        const std::string data = (folder / "data").string();
        const std::string configText = config.string();
        const std::string log = (folder / "server.log").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            ::execl(BRAINLURE_SERVER_EXECUTABLE, BRAINLURE_SERVER_EXECUTABLE, "--port", "0",
                    "--bind", "127.0.0.1", "--data", data.c_str(), "--config", configText.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        // "listening on ADDRESS:PORT", the first line.
        std::string line;
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
            pollfd entry{out_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(out_, &c, 1) != 1) break;
            line += c;
        }
        const std::size_t colon = line.rfind(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
            throw std::runtime_error("the server did not start: " + line);
        }
        port_ = std::stoi(line.substr(colon + 1));
    }
    ~GameServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
};

class GameServerTest : public ::testing::Test {
protected:
    GameServerTest()
        : root_("brainlure-clients"),
          files_(root_ / "documents", root_ / "temporary"),
          server_(root_),
          http_(files_, queue_) {}
    void settle() { testing::settle(http_, queue_); }

    testing::TempFolder root_;
    Files files_;
    GameServer server_;
    TaskQueue queue_;
    Scheduler scheduler_;
    CurlHttp http_;
};

TEST_F(GameServerTest, LogInPlayerRecordFriendsPicturePostAndChallenge) {
    HttpSocialNetwork social(http_, queue_, server_.host());
    std::vector<SocialEvent> heard;
    social.logIn(kAppId, {"publish_actions"}, [&](const SocialEvent& e) { heard.push_back(e); });
    social.request("me", "GET", {});
    settle();
    social.request("me/friends", "GET", {});
    settle();
    const fs::path picture = fs::path(BRAINLURE_ASSET_DIR) / "fb_share.jpg";
    ASSERT_TRUE(fs::exists(picture));
    social.request("me/photos", "POST",
                   {{"message", "Download 'Brainlure' on the iOS and Android app stores today !"}},
                   SocialImage{picture});
    settle();
    social.showDialog("apprequests", {{"message", "Download this game and challenge me!"}});
    settle();

    ASSERT_EQ(heard.size(), 5u);
    for (const auto& event : heard) EXPECT_FALSE(event.isError) << event.response;
    EXPECT_EQ(heard[0].phase, "login");
    const Json me = Json::parse(heard[1].response);
    EXPECT_EQ(me["name"], "Alex Camilleri");
    EXPECT_EQ(me["id"], "100004205918345");
    EXPECT_TRUE(Json::parse(heard[2].response)["data"].is_array());
    EXPECT_EQ(
        Json::parse(heard[3].response)["post_id"].get<std::string>().rfind("100004205918345_", 0),
        0u);
    EXPECT_EQ(heard[4].type, Type::Dialog);
    EXPECT_EQ(heard[4].name, "apprequests");
}

TEST_F(GameServerTest, WrongApplicationAndMissingPermissionAreRefused) {
    HttpSocialNetwork social(http_, queue_, server_.host());
    std::vector<SocialEvent> heard;
    social.logIn("100000000000009", {}, [&](const SocialEvent& e) { heard.push_back(e); });
    settle();
    social.logIn(kAppId, {}, [&](const SocialEvent& e) { heard.push_back(e); });
    settle();
    social.request("me/photos", "POST", {{"message", "hello"}},
                   SocialImage{fs::path(BRAINLURE_ASSET_DIR) / "fb_share.jpg"});
    settle();

    ASSERT_EQ(heard.size(), 3u);
    EXPECT_TRUE(heard[0].isError);
    EXPECT_FALSE(heard[1].isError);
    EXPECT_TRUE(heard[2].isError) << "no picture post without publish_actions";
}

TEST_F(GameServerTest, HostIsReachableWhileTheServerRuns) {
    ProbingReachability reachability(http_, scheduler_);
    std::vector<Reachability> reports;
    const Handle watch =
        reachability.watch(server_.host(), [&](const Reachability& r) { reports.push_back(r); });
    settle();
    EXPECT_EQ(reports, (std::vector{Reachability{.cellular = false, .wifi = true}}));
}

TEST_F(GameServerTest, SignedCallsAreAcceptedAndAnyOtherSecretIsNot) {
    SignedLeaderboard leaderboard(http_, queue_, "http://" + server_.host() + "/leaderboard");
    leaderboard.configure(kAppKey, kSecretKey);
    std::vector<std::string> failures;
    auto failed = [&](const LeaderboardFailure& why) {
        failures.push_back(why.message + " " + why.appErrorCode + " " +
                           std::to_string(why.httpErrorCode));
    };
    std::optional<ScoreEntry> first;
    leaderboard.submitScore(
        "Brainlure", "Maria Borg", 120, [&](const std::string&, const ScoreEntry& e) { first = e; },
        failed);
    leaderboard.submitScore("Brainlure", "Not Available", 300, nullptr, failed);
    settle();
    ASSERT_TRUE(first) << (failures.empty() ? "" : failures[0]);
    std::optional<ScoreEntry> updated;
    leaderboard.updateScore(
        first->scoreId, 500, [&](const std::string&, const ScoreEntry& e) { updated = e; }, failed);
    settle();
    std::vector<ScoreEntry> ranking;
    std::string game;
    leaderboard.topRankings(
        "Brainlure",
        [&](const std::string& g, const std::vector<ScoreEntry>& r) {
            game = g;
            ranking = r;
        },
        failed);
    settle();

    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures[0]);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->value, 500);
    EXPECT_EQ(updated->user, "Maria Borg");
    EXPECT_EQ(game, "Brainlure");
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0].user, "Maria Borg");
    EXPECT_EQ(ranking[0].value, 500);
    EXPECT_EQ(ranking[1].value, 300);

    leaderboard.configure(kAppKey, std::string(64, 'e'));
    std::optional<LeaderboardFailure> refused;
    leaderboard.topRankings("Brainlure", nullptr,
                            [&](const LeaderboardFailure& why) { refused = why; });
    settle();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->httpErrorCode, 401);
    EXPECT_EQ(refused->appErrorCode, "unauthorized");
    EXPECT_FALSE(refused->message.empty());
}

}  // namespace
}  // namespace brainlure

// The file host: the connectivity probe, the nine question banks by their listed names only,
// and the more-games page.

#include <gtest/gtest.h>

#include "tests/server/ServerHarness.h"

namespace brainlure::server_testing {
namespace {

using FilesTest = ServerTest;

TEST_F(FilesTest, ServesEachListedBankAsItIsOnDisk) {
    httplib::Client client = server_.client();
    for (const std::string& name : kBankNames) {
        SCOPED_TRACE(name);
        const auto result = client.Get("/banks/" + name);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
        // Compared with the file in the test's own folder, byte for byte, so a bank that was
        // parsed and written out again would fail.
        EXPECT_EQ(result->body, readFile(folder_.banks() / name));
    }
    // The query is no part of the name.
    const RawResponse queried =
        rawGet(server_.port(), "/banks/math_questions.json?f=../secret.txt");
    EXPECT_EQ(queried.status, 200);
    EXPECT_EQ(queried.body, readFile(folder_.banks() / "math_questions.json"));
}

TEST_F(FilesTest, ServesABankAsItIsNowAndRefusesOneThatIsGone) {
    httplib::Client client = server_.client();
    const std::string edited = R"({"cat1_math": ["What is 7 x 8?"]})";
    // The file changes while the server is already running, so an answer from a copy taken at
    // start-up would fail.
    writeFile(folder_.banks() / "math_questions.json", edited);
    EXPECT_EQ(client.Get("/banks/math_questions.json")->body, edited);

    // The name is still a listed one, but without its file it gets the same error code as an
    // unknown address.
    fs::remove(folder_.banks() / "history_questions.json");
    Reply gone = replyOf(client.Get("/banks/history_questions.json"));
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body["error"]["code"], "not_found");
}

// Names the server must refuse, sent byte for byte as written: unlisted files that exist beside
// the banks, and every way of climbing out of the folder.
TEST_F(FilesTest, RefusesEveryNameThatIsNotListed) {
    // The escapes stand for characters of a path: %2e is ".", %2f is "/" and %5c is "\". With %00
    // the name begins like a listed bank, so a comparison that stops at a zero byte would wrongly
    // accept it.
    const std::vector<std::string> targets = {
        "/banks/notes_questions.json",  // in the folder, but not a listed bank
        "/banks/MATH_QUESTIONS.JSON",
        "/banks/math_questions",
        "/banks/./math_questions.json",
        "/banks/",
        "/banks/../secret.txt",
        "/banks/..%2fsecret.txt",
        "/banks/..%2Fsecret.txt",
        "/banks/%2e%2e%2fsecret.txt",
        "/banks/%2e%2e/secret.txt",
        "/banks/math_questions.json/../../secret.txt",
        "/banks/..%5csecret.txt",
        "/banks/%2fetc%2fpasswd",
        "/banks//etc/passwd",
        "/banks/math_questions.json%00",
        "/banks/math_questions.json%00.txt",
        "/banks/../../config/brainlure.toml",
        "/secret.txt",
        "/../secret.txt",
    };
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        const RawResponse response = rawGet(server_.port(), target);
        EXPECT_EQ(response.status, 404);
        // A refusal could still carry a file's text, so the body is searched as well as the status
        // checked.
        EXPECT_EQ(response.body.find(kSecretText), std::string::npos);
        EXPECT_EQ(response.body.find("app_key"), std::string::npos);
        // Without exceptions, a body that is not JSON parses to a discarded value, for which
        // contains() is false. The check then fails and prints the body instead of ending the test
        // with a throw.
        const json error = json::parse(response.body, nullptr, false);
        EXPECT_TRUE(error.contains("error") && error["error"].contains("message") &&
                    error["error"].contains("code"))
            << response.body;
    }
}

TEST_F(FilesTest, AnswersTheProbeAndTheMoreGamesPage) {
    httplib::Client client = server_.client();
    Reply probe = replyOf(client.Get("/"));
    EXPECT_EQ(probe.status, 200);
    EXPECT_EQ(probe.contentType, "application/json; charset=utf-8");
    // The whole object is compared, so an extra key in the probe's answer fails too.
    EXPECT_EQ(probe.body, json({{"service", "brainlure"}}));

    const auto page = client.Get("/more-games");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // rfind() from position 0 asks whether the type starts with "text/html", so a charset may
    // follow it.
    EXPECT_EQ(page->get_header_value("Content-Type").rfind("text/html", 0), 0u);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
    // In the look of the server's other pages.
    EXPECT_NE(page->body.find("<link rel=\"stylesheet\" href=\"/social/pages.css\">"),
              std::string::npos)
        << page->body;
    // The link alone would not show that the style sheet can be fetched.
    EXPECT_EQ(client.Get("/social/pages.css")->status, 200);
}

TEST_F(FilesTest, AnUnknownAddressIsAJsonError) {
    // An address outside /banks/ gets an error of the same JSON form, with a code for programs and
    // a message in words.
    Reply reply = replyOf(server_.client().Get("/no/such/place"));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(reply.body["error"]["code"], "not_found");
    EXPECT_TRUE(reply.body["error"]["message"].is_string());
}

}  // namespace
}  // namespace brainlure::server_testing

// The pieces of the browser log-in: the proof key of the code exchange, and the game's listener
// for the log-in page's one answer.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/curl/CurlHttp.h"
#include "platform/social/LoopbackListener.h"
#include "platform/social/Pkce.h"
#include "platform/social/UrlEncoding.h"
#include "tests/support/SettleHttp.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

// A published pair pins the hash and the alphabet; freshly made keys are then checked against the
// same function, since their value differs on each run. 43 characters is the least the standard
// allows for a verifier, and two keys in a row must differ because each log-in needs a secret of
// its own.
TEST(ProofKey, TheChallengeIsTheUnpaddedBase64UrlOfTheVerifiersSha256) {
    // RFC 7636, appendix B.
    EXPECT_EQ(sha256UrlSafe("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const ProofKey first = ProofKey::make();
    const ProofKey second = ProofKey::make();
    EXPECT_EQ(first.verifier.size(), 43u);
    EXPECT_EQ(first.verifier.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
              std::string::npos);
    EXPECT_EQ(first.challenge, sha256UrlSafe(first.verifier));
    EXPECT_NE(first.verifier, second.verifier);
}

TEST(QueryText, DecodesWhatTheEncoderWrites) {
    const std::map<std::string, std::string> params{{"redirect_uri", "http://127.0.0.1:5/callback"},
                                                    {"name", "Ġorġ Ħabib & co=1"},
                                                    {"empty", ""}};
    EXPECT_EQ(parseQuery(formEncoded(params)), params);
    // Input the encoder never writes is still given a fixed meaning: the first of two equal names
    // wins, so a is 1; a name without an equals sign gets an empty value; and a broken escape such
    // as %zz or %4 stays as it was written.
    EXPECT_EQ(parseQuery("a=1&a=2&b&%zz=%4"),
              (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}, {"%zz", "%4"}}));
    EXPECT_EQ(percentDecode("a+b%20c"), "a b c");
}

// Opens a real LoopbackListener and calls it over CurlHttp. The callback may run on a thread other
// than the test's, so answers_ is touched under mutex_ only. listener_ is declared last and so
// destroyed first, while the mutex and the list its callback uses still exist.
class Listener : public ::testing::Test {
protected:
    Listener()
        : root_("brainlure-listener"),
          files_(root_ / "documents", root_ / "temporary"),
          http_(files_, queue_),
          listener_(LoopbackListener::open(
              "the-state",
              [this](const LogInAnswer& answer) {
                  std::lock_guard lock(mutex_);
                  answers_.push_back(answer);
              },
              "http://social.test:8470/social/pages.css?look=\"night\"")) {}

    // One request to the listener, as a browser makes it.
    HttpResult ask(const std::string& method, const std::string& target) {
        HttpRequest request;
        request.method = method;
        request.url = "http://127.0.0.1:" + std::to_string(listener_->port()) + target;
        // The POST carries a code and the right state in its body, so its refusal shows that a
        // correct answer counts only in the query of a GET.
        if (method == "POST") request.body = "code=x&state=the-state";
        std::optional<HttpResult> result;
        http_.request(request, [&](const HttpResult& r) { result = r; });
        testing::settle(http_, queue_);
        // A request that brought no result by the time all is settled becomes an error here, so a
        // caller never reads an empty optional.
        return result.value_or(HttpResult{true, 0, {}, "no result"});
    }
    std::vector<LogInAnswer> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

    testing::TempFolder root_;
    Files files_;
    TaskQueue queue_;
    CurlHttp http_;
    std::mutex mutex_;
    std::vector<LogInAnswer> answers_;
    std::unique_ptr<LoopbackListener> listener_;
};

TEST_F(Listener, TakesOnlyTheCallbackWithItsOwnStateAndThenStops) {
    ASSERT_TRUE(listener_);
    EXPECT_EQ(listener_->redirectUri(),
              "http://127.0.0.1:" + std::to_string(listener_->port()) + "/callback");
    struct Refused {
        const char* method;
        const char* target;
        long status;
    };
    // Refused requests go first because the first accepted one ends the listening. They cover
    // another path, a foreign state, a missing state, a missing code and a wrong method; none may
    // use up the one answer, which the empty list below confirms.
    for (const Refused& r :
         {Refused{"GET", "/favicon.ico", 404},
          Refused{"GET", "/callback?code=x&state=another-state", 400},
          Refused{"GET", "/callback?code=x", 400}, Refused{"GET", "/callback?state=the-state", 400},
          Refused{"POST", "/callback", 400}}) {
        SCOPED_TRACE(std::string(r.method) + " " + r.target);
        const HttpResult result = ask(r.method, r.target);
        ASSERT_FALSE(result.isError) << result.error;
        EXPECT_EQ(result.status, r.status);
    }
    EXPECT_TRUE(answers().empty());

    const HttpResult taken = ask("GET", "/callback?code=the%20code&state=the-state");
    ASSERT_FALSE(taken.isError);
    EXPECT_EQ(taken.status, 200);
    EXPECT_NE(taken.body.find("You can return to Brainlure"), std::string::npos);
    // In the look of the social network's pages, with their style sheet.
    EXPECT_NE(taken.body.find(
                  "<link rel=\"stylesheet\" "
                  "href=\"http://social.test:8470/social/pages.css?look=&quot;night&quot;\">"),
              std::string::npos)
        << taken.body;
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].code, "the code");
    EXPECT_TRUE(answers()[0].error.empty());
    // Its one answer is in: nothing listens any more.
    EXPECT_TRUE(ask("GET", "/callback?code=again&state=the-state").isError);
    EXPECT_EQ(answers().size(), 1u);
}

TEST_F(Listener, ARefusalIsAnAnswerToo) {
    // The state still has to match. The page then answers 200 as for a success, and the listener
    // is told by a filled error and an empty code.
    const HttpResult refused = ask("GET", "/callback?error=access_denied&state=the-state");
    EXPECT_EQ(refused.status, 200);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].error, "access_denied");
    EXPECT_TRUE(answers()[0].code.empty());
}

}  // namespace
}  // namespace brainlure

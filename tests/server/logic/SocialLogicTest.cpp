// The social network's plain logic, in-process with the times given: the limit on failed
// sign-ins and the lifetime of log-in codes at the edges of their windows, and how names are
// compared and drawn.

#include <gtest/gtest.h>

#include "server/Accounts.h"
#include "server/Authorization.h"

namespace brainlure::server {
namespace {

// Each test builds its own objects and passes the time in as plain seconds, so a window's last
// second and its end are hit exactly, without waiting. The limit and the codes keep state between
// calls, so the order of calls within those tests matters.
TEST(AttemptLimit, HoldsAKeyBackFromItsLimitUntilItsWindowEnds) {
    AttemptLimit limit(3, 900);
    for (std::int64_t second : {100, 101, 102}) {
        EXPECT_FALSE(limit.heldUntil("ħanna", second)) << second;
        limit.fail("ħanna", second);
    }
    // The window runs from the first failure, 100 + 900 = 1000; counted from the last it would end
    // at 1002.
    EXPECT_EQ(limit.heldUntil("ħanna", 102), 1000);
    EXPECT_EQ(limit.heldUntil("ħanna", 999), 1000);
    EXPECT_FALSE(limit.heldUntil("ħanna", 1000)) << "the window that began at 100 has ended";
    EXPECT_FALSE(limit.heldUntil("another", 500));

    // After the window, failures count afresh.
    limit.fail("ħanna", 1000);
    limit.fail("ħanna", 1001);
    // Only two failures count here; had the earlier three carried over, the key would be held.
    EXPECT_FALSE(limit.heldUntil("ħanna", 1001));
    limit.fail("ħanna", 1002);
    EXPECT_EQ(limit.heldUntil("ħanna", 1002), 1900);
    limit.forget("ħanna");
    EXPECT_FALSE(limit.heldUntil("ħanna", 1002));
}

TEST(AuthorizationCodes, AreGoodOnceAndUntilTheirMinuteEnds) {
    AuthorizationCodes codes;
    const CodeGrant grant{"100004205918345", "123456789012345", "http://127.0.0.1:4242/done",
                          "challenge", 0};
    const std::string early = codes.issue(grant, 1000);
    const std::string late = codes.issue(grant, 1000);
    EXPECT_NE(early, late);
    const auto redeemed = codes.redeem(early, 1059);
    ASSERT_TRUE(redeemed);
    EXPECT_EQ(redeemed->accountId, grant.accountId);
    EXPECT_EQ(redeemed->expiresAt, 1060);
    // Second 1059 was still in time above, so only the earlier use can refuse this code.
    EXPECT_FALSE(codes.redeem(early, 1059)) << "a code is good once";
    // This code was never redeemed, so time alone refuses it: 1000 + 60 is already too late.
    EXPECT_FALSE(codes.redeem(late, 1060)) << "a code is good for sixty seconds";
    EXPECT_FALSE(codes.redeem("not a code", 1000));
}

TEST(AccountNames, CompareInOneCaseAndGiveTheirInitials) {
    EXPECT_EQ(nameKeyOf("ĦAŻNA ĠĦAR-ĊIKKU"), nameKeyOf("ħażna ġħar-ċikku"));
    // Ÿ and ÿ lie in different Unicode blocks, so a fixed offset between cases is not enough.
    EXPECT_EQ(nameKeyOf("ÀÉÎÕÜ ΑΒΓ АБВ Ÿ"), nameKeyOf("àéîõü αβγ абв ÿ"));
    EXPECT_NE(nameKeyOf("Maria"), nameKeyOf("Marija"));
    // The first and last words count, so "de la" is skipped, and a single word gives one letter.
    const std::vector<std::pair<std::string, std::string>> initials = {
        {"Ġorġ Żammit", "ĠŻ"}, {"alex", "A"}, {"ċensu de la ħajja", "ĊĦ"}, {"Ħ", "Ħ"},
        {"雪 花", "雪花"},
    };
    for (const auto& [name, expected] : initials) EXPECT_EQ(initialsOf(name), expected) << name;
}

}  // namespace
}  // namespace brainlure::server

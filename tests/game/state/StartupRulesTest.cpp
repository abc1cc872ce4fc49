// The start-up rules of the preference keys: what each rule makes of a missing key and of the
// values a key can hold, and that every key that needs a start-up value has one.

#include <gtest/gtest.h>

#include <set>

#include "game/state/Keys.h"
#include "game/state/Subjects.h"
#include "platform/memory/MemoryPreferenceStore.h"

namespace brainlure {
namespace {

struct RuleCase {
    const char* name;
    StartupRule rule;
    std::optional<PrefValue> before;  // nothing: the key is missing
    PrefValue after;
};

void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.name;
}

class StartupRuleCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(StartupRuleCases, GiveTheKeyItsStartupValue) {
    const RuleCase& c = GetParam();
    MemoryPreferenceStore prefs;
    if (c.before) prefs.save("key", *c.before);
    prefs.save("neighbour", 41);
    applyStartupRule(prefs, {"key", c.rule});
    EXPECT_EQ(prefs.get("key"), std::optional<PrefValue>(c.after));
    EXPECT_EQ(prefs.number("neighbour"), 41);
}

using Rule = StartupRule;
using Text = std::string;

INSTANTIATE_TEST_SUITE_P(
    Rules, StartupRuleCases,
    ::testing::Values(
        // `subject`, `category`, `changescene`: 0 whatever they held.
        RuleCase{"ResetMissing", Rule::ResetToZero, std::nullopt, std::int64_t{0}},
        RuleCase{"ResetFour", Rule::ResetToZero, std::int64_t{4}, std::int64_t{0}},
        RuleCase{"ResetText", Rule::ResetToZero, Text("4"), std::int64_t{0}},
        // Best scores, `user_average_score`, `leaderboard_first`, `docId`, `customi`.
        RuleCase{"ZeroMissing", Rule::ZeroIfMissing, std::nullopt, std::int64_t{0}},
        RuleCase{"ZeroKeepsScore", Rule::ZeroIfMissing, std::int64_t{17}, std::int64_t{17}},
        RuleCase{"ZeroKeepsOne", Rule::ZeroIfMissing, std::int64_t{1}, std::int64_t{1}},
        // The four switches: a switch the player turned off stays off.
        RuleCase{"TrueMissing", Rule::TrueIfMissing, std::nullopt, true},
        RuleCase{"TrueKeepsFalse", Rule::TrueIfMissing, false, false},
        RuleCase{"TrueKeepsTrue", Rule::TrueIfMissing, true, true},
        // `push_notifications_academis`.
        RuleCase{"OneMissing", Rule::OneIfMissing, std::nullopt, std::int64_t{1}},
        RuleCase{"OneKeepsZero", Rule::OneIfMissing, std::int64_t{0}, std::int64_t{0}},
        // `submitcounter`: the editor's position counts from 1.
        RuleCase{"CounterMissing", Rule::OneIfMissingOrZero, std::nullopt, std::int64_t{1}},
        RuleCase{"CounterZero", Rule::OneIfMissingOrZero, std::int64_t{0}, std::int64_t{1}},
        RuleCase{"CounterFive", Rule::OneIfMissingOrZero, std::int64_t{5}, std::int64_t{5}},
        RuleCase{"CounterOne", Rule::OneIfMissingOrZero, std::int64_t{1}, std::int64_t{1}},
        // `r`: 0 on the first start, 1 on every later one.
        RuleCase{"RMissing", Rule::ZeroIfMissingElseOne, std::nullopt, std::int64_t{0}},
        RuleCase{"RZero", Rule::ZeroIfMissingElseOne, std::int64_t{0}, std::int64_t{1}},
        RuleCase{"RSeven", Rule::ZeroIfMissingElseOne, std::int64_t{7}, std::int64_t{1}},
        // `pausedactive`: false on the first start, true on every later one.
        RuleCase{"PausedMissing", Rule::FalseIfMissingElseTrue, std::nullopt, false},
        RuleCase{"PausedFalse", Rule::FalseIfMissingElseTrue, false, true},
        RuleCase{"PausedTrue", Rule::FalseIfMissingElseTrue, true, true}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

TEST(StartupRuleTable, EveryBestScoreStartsAtZeroAndNoKeyHasTwoRules) {
    std::set<std::string_view> keys;
    for (const KeyRule& rule : kStartupRules) {
        EXPECT_TRUE(keys.insert(rule.key).second) << "two rules for " << rule.key;
    }
    for (const Subject& subject : allSubjects()) {
        const auto it =
            std::find_if(kStartupRules.begin(), kStartupRules.end(),
                         [&](const KeyRule& rule) { return rule.key == subject.bestScoreKey; });
        ASSERT_NE(it, kStartupRules.end()) << subject.bestScoreKey;
        EXPECT_EQ(it->rule, StartupRule::ZeroIfMissing) << subject.bestScoreKey;
    }
}

// All rules applied to an empty store, as on the first start, then again, as on the second:
// the navigation keys come back to 0 and what the player set stays.
TEST(StartupRuleTable, SecondStartKeepsWhatTheFirstLeftButTheNavigation) {
    MemoryPreferenceStore prefs;
    for (const KeyRule& rule : kStartupRules) applyStartupRule(prefs, rule);
    for (const KeyRule& rule : kStartupRules)
        EXPECT_TRUE(prefs.get(rule.key).has_value()) << rule.key;
    prefs.save(keys::kSubject, 4);
    prefs.save(keys::kCategory, 1);
    prefs.save(keys::kChangeScene, 1);
    prefs.save(keys::kSoundEffects, false);
    prefs.save("historyscore", 12);
    prefs.save(keys::kSubmitCounter, 3);
    for (const KeyRule& rule : kStartupRules) applyStartupRule(prefs, rule);
    EXPECT_EQ(prefs.number(keys::kSubject), 0);
    EXPECT_EQ(prefs.number(keys::kCategory), 0);
    EXPECT_EQ(prefs.number(keys::kChangeScene), 0);
    EXPECT_EQ(prefs.get(keys::kSoundEffects), std::optional<PrefValue>(false));
    EXPECT_EQ(prefs.number("historyscore"), 12);
    EXPECT_EQ(prefs.number(keys::kSubmitCounter), 3);
    EXPECT_TRUE(prefs.isTrue(keys::kPausedActive));
    EXPECT_EQ(prefs.number(keys::kR), 1);
}

}  // namespace
}  // namespace brainlure

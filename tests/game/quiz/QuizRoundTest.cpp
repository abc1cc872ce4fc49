// The rules of a quiz round on a virtual clock: the intro, the countdown and its bonus seconds,
// answers compared by their text, the bank running short, the best score, pausing, suspension
// and quitting. Times are counted from the moment the round is built: play starts at 3100 ms
// and the countdown's k-th tick comes at 3100 + 1000 k.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "engine/time/Scheduler.h"
#include "game/quiz/QuizRound.h"
#include "tests/game/quiz/QuizFixtures.h"

namespace brainlure {
namespace {

using testing::kRightOption;
using testing::kWrongOption;
using testing::numberedBank;
using testing::RecordingStore;
using Phase = QuizRound::Phase;

// For example tickAt(1) is 4100 and tickAt(30) is 33100. These times hold for a countdown that was
// neither paused nor restarted by bonus seconds; tests with either add their own offset.
constexpr TimeMs tickAt(int k) {
    return 3100 + 1000 * TimeMs{k};
}
// 3100 + 61000 = 64100 ms. Sixty ticks show 60 down to 1, and the sixty-first shows 0 and ends the
// round, hence 61 and not 60.
constexpr TimeMs kTimeOut = tickAt(61);

// Everything the round tells its screen, with the virtual time it was told.
class Told final : public RoundListener {
public:
    // Both are kept as references, so the clock and the store must outlive this listener. The
    // fixture declares them ahead of it for that reason.
    Told(const Scheduler& clock, const PreferenceStore& prefs) : clock_(clock), prefs_(prefs) {}

    // One countdown tick, timed from the build of the round. The defaulted equality lets whole
    // vectors of ticks be compared in one expectation, and GoogleTest finds PrintTo by argument
    // lookup, so a mismatch prints as "58 at 6100" rather than as raw bytes.
    struct Tick {
        TimeMs at;
        int shown;
        bool operator==(const Tick&) const = default;
        friend void PrintTo(const Tick& tick, std::ostream* out) {
            *out << tick.shown << " at " << tick.at;
        }
    };
    std::vector<Tick> ticks;
    std::vector<Question> questions;
    std::vector<bool> answers;
    int correct = 0;
    int wrong = 0;
    int playStarts = 0;
    int pauses = 0;
    int resumes = 0;
    std::vector<TimeMs> usedUp;
    std::vector<TimeMs> endedAt;
    std::vector<int> bestShown;
    std::string bestKey;  // read from the store when the round ends
    // Stays empty when no key was given, when the round has not ended, or when the store held no
    // number under the key at the end.
    std::optional<std::int64_t> bestStoredAtEnd;

    void questionChanged(const Question& question) override { questions.push_back(question); }
    void countsChanged(int c, int w) override {
        correct = c;
        wrong = w;
    }
    // The clock runs on from one round to the next within a test, so the origin is subtracted to
    // keep times comparable with tickAt.
    void ticked(int shown) override { ticks.push_back({clock_.now() - origin, shown}); }
    void answered(bool right) override { answers.push_back(right); }
    void playStarted() override { ++playStarts; }
    void paused() override { ++pauses; }
    void resumed() override { ++resumes; }
    void bankUsedUp() override { usedUp.push_back(clock_.now() - origin); }
    // The store is read inside the callback on purpose: a best score saved only after this call
    // would be missed here, which is how the tests check that saving comes before telling.
    void ended(int best) override {
        endedAt.push_back(clock_.now() - origin);
        bestShown.push_back(best);
        if (!bestKey.empty()) bestStoredAtEnd = prefs_.number(bestKey);
    }

    // Must be set before the round is built; the fixture does so in build().
    TimeMs origin = 0;

private:
    const Scheduler& clock_;
    const PreferenceStore& prefs_;
};

// Wires a round to a virtual clock, a recording store and a listener. A test calls play() or
// build(), moves time with to(), and reads what happened from told and prefs. The clock, the store
// and drawsAsked carry over when a test builds several rounds; only the listener and the round are
// replaced.
class Round : public ::testing::Test {
protected:
    // Builds a round of the subject on this bank, as a subject screen leaves the store.
    void play(const char* subjectName, const QuestionBank& bank, std::optional<int> category = 1) {
        const Subject& subject = subjectNamed(subjectName);
        // The round takes its subject, category and question lists from the store, so all of them
        // have to be saved before build() runs.
        prefs.save("subject", subject.number);
        // Without a category nothing is written, so a value left from an earlier round in the same
        // test would still be there. Tests that need it absent start from a fresh store.
        if (category) prefs.save("category", *category);
        copyBankToStore(bank, subject, prefs);
        build(subject.bestScoreKey);
    }
    void build(std::string_view bestKey = {}) {
        // The old round goes first because it was given a reference to the old listener, which the
        // next line destroys.
        round.reset();
        told = std::make_unique<Told>(clock, prefs);
        // Taken before the round is built, so that time 0 is the moment of the build even when the
        // clock has already run through earlier rounds.
        told->origin = clock.now();
        told->bestKey = std::string(bestKey);
        round = std::make_unique<QuizRound>(
            clock, prefs,
            [this](std::size_t n) {
                // Records how many questions each draw was made over, so a test can check that the
                // range shrinks as questions are used.
                drawsAsked.push_back(n);
                // Looks up pick at the time of the draw, so a test may replace it before starting
                // a round.
                return pick(n);
            },
            *told);
        round->build();
    }
    // Moves the clock to `ms` after the build.
    void to(TimeMs ms) { clock.advanceTo(told->origin + ms); }
    // Right only for questions whose second option is the correct text, as in numberedBank; tests
    // with their own texts call answer() with a button number from 1 to 4.
    void answerRight() { round->answer(kRightOption); }
    void answerWrong() { round->answer(kWrongOption); }
    // The bound is inclusive. Callers that want only what came after an event pass its time plus
    // 1, which leaves out a tick in that same millisecond.
    std::vector<Told::Tick> ticksFrom(TimeMs ms) const {
        std::vector<Told::Tick> out;
        for (const auto& tick : told->ticks) {
            if (tick.at >= ms) out.push_back(tick);
        }
        return out;
    }

    // Declaration order matters here: members are destroyed in reverse, so the round goes first,
    // then its listener, then the store and the clock they refer to.
    Scheduler clock;
    RecordingStore prefs;
    std::unique_ptr<Told> told;
    std::unique_ptr<QuizRound> round;
    // Takes the first of the questions left, so a numbered bank opens with Q1 and tests can rely
    // on which question is on screen.
    std::function<std::size_t(std::size_t)> pick = [](std::size_t) { return std::size_t{0}; };
    std::vector<std::size_t> drawsAsked;
};

// --- the timeline and the countdown

TEST_F(Round, IntroThenSixtyTicksFromSixtyDownToOneAndTheEndOnTheSixtyFirst) {
    play("Physics", numberedBank(20));
    // A flag that was never saved would read as nullopt and fail this, so the build itself has to
    // write false.
    EXPECT_EQ(prefs.flag("pausedactive"), false);

    to(3099);
    EXPECT_EQ(round->phase(), Phase::Intro);
    EXPECT_EQ(told->playStarts, 0);
    EXPECT_TRUE(told->questions.empty());
    to(3100);
    EXPECT_EQ(round->phase(), Phase::Playing);
    EXPECT_EQ(told->playStarts, 1);
    ASSERT_EQ(told->questions.size(), 1u);
    // The first tick comes a full second after play starts, so the opening of play shows no tick
    // yet.
    EXPECT_TRUE(told->ticks.empty());

    // The flag turns true 900 ms into play, 100 ms ahead of the first tick. Checking both 3999 and
    // 4000 pins the change to one millisecond.
    to(3999);
    EXPECT_EQ(prefs.flag("pausedactive"), false);
    to(4000);
    EXPECT_EQ(prefs.flag("pausedactive"), true);

    to(kTimeOut - 1);
    ASSERT_EQ(told->ticks.size(), 60u);
    // Tick k shows 61 - k: the first shows 60 and the sixtieth shows 1.
    for (int k = 1; k <= 60; ++k) EXPECT_EQ(told->ticks[k - 1], (Told::Tick{tickAt(k), 61 - k}));
    EXPECT_TRUE(told->endedAt.empty());

    to(kTimeOut);
    // The tick that shows 0 and the end of the round fall in the same millisecond.
    EXPECT_EQ(told->ticks.back(), (Told::Tick{kTimeOut, 0}));
    EXPECT_EQ(told->endedAt, (std::vector<TimeMs>{kTimeOut}));
    EXPECT_EQ(round->phase(), Phase::Ended);
    EXPECT_EQ(prefs.flag("pausedactive"), false);
    // Running out of time is reported apart from running out of questions.
    EXPECT_TRUE(told->usedUp.empty());

    // Far past the end, to show that no countdown is left running on the clock.
    to(kTimeOut + 100000);
    EXPECT_EQ(told->ticks.size(), 61u);
    EXPECT_EQ(told->endedAt.size(), 1u);
}

// The time left is the number the next tick will show, one less than the last one shown. With 59
// or fewer left a right answer adds 3 and restarts the countdown; with 60 or more it adds nothing,
// and the tick already on its way keeps its time.
TEST_F(Round, ACorrectAnswerAddsThreeSecondsOnlyWhileFewerThanSixtyAreLeft) {
    struct Case {
        const char* name;
        TimeMs answerAt;
        int timeLeftBefore;
        int timeLeftAfter;
        TimeMs nextTickAt;  // the countdown restarts one second after an answer that adds time
    };
    // Worked through for half the time gone: the tick at 33100 shows 31 and leaves 30. The answer
    // at 33350 makes that 33, and the next tick, showing 33, comes one second later at 34350
    // instead of at 34100.
    const Case cases[] = {
        {"before the first tick", 3500, 60, 60, tickAt(1)},
        {"right after the tick that showed 60", tickAt(1), 59, 62, tickAt(1) + 1000},
        {"a little after the tick that showed 60", tickAt(1) + 400, 59, 62, tickAt(1) + 1400},
        {"after the tick that showed 59", tickAt(2) + 700, 58, 61, tickAt(2) + 1700},
        {"after the tick that showed 58", tickAt(3) + 1, 57, 60, tickAt(3) + 1001},
        {"with half the time gone", tickAt(30) + 250, 30, 33, tickAt(30) + 1250},
        {"after the tick that showed 1", tickAt(60) + 500, 0, 3, tickAt(60) + 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play("History", numberedBank(20));
        to(c.answerAt);
        // Guards the case itself: if the countdown were off before the answer, the numbers after
        // it would mean nothing.
        ASSERT_EQ(round->timeLeft(), c.timeLeftBefore);
        const std::size_t ticksBefore = told->ticks.size();

        answerRight();
        EXPECT_EQ(round->timeLeft(), c.timeLeftAfter);
        EXPECT_EQ(round->correctCount(), 1);

        // Exactly one countdown runs on: one tick a second, counting down from the new time.
        to(c.nextTickAt - 1);
        EXPECT_EQ(told->ticks.size(), ticksBefore);
        // Three seconds past the first tick gives four ticks. In the last case they show 3, 2, 1
        // and 0, so that round ends on the fourth.
        to(c.nextTickAt + 3000);
        const auto after = ticksFrom(c.answerAt + 1);
        ASSERT_EQ(after.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(after[i], (Told::Tick{c.nextTickAt + 1000 * i, c.timeLeftAfter - i}));
        }
    }
}

TEST_F(Round, ACorrectAnswerAfterTheTickThatShowedOneBuysThreeTicksBeforeTheEnd) {
    play("Maths", numberedBank(20));
    // The tick that showed 1 leaves 0, and the round would end 500 ms from here. The right answer
    // turns 0 into 3 and pushes the end to 4000 ms after the answer.
    to(tickAt(60) + 500);
    ASSERT_EQ(told->ticks.back().shown, 1);
    answerRight();

    to(tickAt(60) + 4499);
    EXPECT_EQ(round->phase(), Phase::Playing);
    EXPECT_TRUE(told->endedAt.empty());
    to(tickAt(60) + 4500);
    EXPECT_EQ(ticksFrom(tickAt(60) + 1), (std::vector<Told::Tick>{{tickAt(60) + 1500, 3},
                                                                  {tickAt(60) + 2500, 2},
                                                                  {tickAt(60) + 3500, 1},
                                                                  {tickAt(60) + 4500, 0}}));
    EXPECT_EQ(told->endedAt, (std::vector<TimeMs>{tickAt(60) + 4500}));
}

TEST_F(Round, TimeLeftNeverGoesAboveSixtyTwo) {
    // The test gives 103 right answers, so the bank has to be large enough not to end the round
    // first.
    play("Biology", numberedBank(200));
    // One tick has passed and 59 are left: the first answer makes 62, and the next two find 62,
    // which is not below 60.
    to(tickAt(1) + 10);
    // Three right answers in a row: the first adds three, the others nothing.
    for (int i = 0; i < 3; ++i) answerRight();
    EXPECT_EQ(round->timeLeft(), 62);
    EXPECT_EQ(round->correctCount(), 3);

    // A right answer after every tick for the next hundred seconds.
    int most = 0;
    // From 62 the time falls to 61 and then 60 with no bonus; at 59 the next answer lifts it to 62
    // again. The peak is therefore reached over and over, not just once.
    for (int second = 1; second <= 100; ++second) {
        to(tickAt(1) + 10 + 1000 * second);
        // Sampled both before and after the answer, so a brief overshoot on either side is seen.
        most = std::max(most, round->timeLeft());
        answerRight();
        most = std::max(most, round->timeLeft());
    }
    EXPECT_EQ(most, 62);
    for (const auto& tick : told->ticks) EXPECT_LE(tick.shown, 62) << "at " << tick.at;
    EXPECT_EQ(round->phase(), Phase::Playing);
}

TEST_F(Round, AWrongAnswerChangesNeitherTimeNorScore) {
    play("Accounts", numberedBank(20));
    // Before the first tick, mid-round and after the tick that showed 1.
    for (const TimeMs at : {TimeMs{3500}, tickAt(20) + 400, tickAt(60) + 500}) {
        to(at);
        const int left = round->timeLeft();
        answerWrong();
        EXPECT_EQ(round->timeLeft(), left) << "at " << at;
    }
    EXPECT_EQ(told->answers, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(told->correct, 0);
    EXPECT_EQ(told->wrong, 3);

    to(kTimeOut);
    // The countdown ran on undisturbed: every tick on its second, the end on the sixty-first.
    ASSERT_EQ(told->ticks.size(), 61u);
    // Only the times are checked: a wrong answer must not restart the running second as a bonus
    // does.
    for (int k = 1; k <= 61; ++k) EXPECT_EQ(told->ticks[k - 1].at, tickAt(k));
    EXPECT_EQ(told->endedAt, (std::vector<TimeMs>{kTimeOut}));
    // Nothing was stored for this subject, so the best shown is the round's own score of 0.
    EXPECT_EQ(told->bestShown, (std::vector<int>{0}));
}

// --- answers

TEST_F(Round, AnAnswerMatchesOnlyWhenItsTextEqualsTheCorrectOneCharacterForCharacter) {
    struct Case {
        const char* name;
        std::array<std::string, 4> options;
        int pressed;
        bool right;
    };
    // The correct text is "Paris" in every case. No trimming or case folding is allowed for, and
    // since text is compared rather than position, either of two equal options counts as right.
    const Case cases[] = {
        {"the same text", {"Paris", "Rome", "Oslo", "Bern"}, 1, true},
        {"lower case", {"paris", "Rome", "Oslo", "Bern"}, 1, false},
        {"upper case", {"PARIS", "Rome", "Oslo", "Bern"}, 1, false},
        {"a trailing space", {"Paris ", "Rome", "Oslo", "Bern"}, 1, false},
        {"a leading space", {" Paris", "Rome", "Oslo", "Bern"}, 1, false},
        {"a space inside", {"Pa ris", "Rome", "Oslo", "Bern"}, 1, false},
        {"a no-break space", {"Paris\u00A0", "Rome", "Oslo", "Bern"}, 1, false},
        {"a trailing newline", {"Paris\n", "Rome", "Oslo", "Bern"}, 1, false},
        {"another option", {"Paris", "Rome", "Oslo", "Bern"}, 2, false},
        {"the first of two equal options", {"Rome", "Paris", "Paris", "Oslo"}, 2, true},
        {"the second of two equal options", {"Rome", "Paris", "Paris", "Oslo"}, 3, true},
        {"beside two equal options", {"Rome", "Paris", "Paris", "Oslo"}, 4, false},
        {"the fourth option", {"Rome", "Oslo", "Bern", "Paris"}, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuestionBank bank = numberedBank(5);
        // Options1 + k depends on the four option lists having consecutive numbers. Only the first
        // question is replaced; the other four keep the round going after the answer.
        for (std::size_t k = 0; k < 4; ++k)
            bank.lists[QuestionBank::Options1 + k][0] = c.options[k];
        bank.lists[QuestionBank::Correct][0] = "Paris";
        play("Religion", bank);
        to(3200);
        // Makes sure the altered question is the one on screen before a button is pressed.
        ASSERT_EQ(told->questions.front().text, "Q1");

        round->answer(c.pressed);
        EXPECT_EQ(told->answers, (std::vector<bool>{c.right}));
        EXPECT_EQ(round->correctCount(), c.right ? 1 : 0);
        EXPECT_EQ(round->wrongCount(), c.right ? 0 : 1);
    }
}

// A blank question (an own question left empty, a damaged entry): none of its four blank buttons
// is the correct answer.
TEST_F(Round, AnEmptyCorrectAnswerIsNeverMatchedEvenByAnEmptyOption) {
    // Each button gets its own round, since an answer moves play on to the next question.
    for (int pressed = 1; pressed <= 4; ++pressed) {
        SCOPED_TRACE(pressed);
        QuestionBank bank = numberedBank(5);
        for (std::size_t k = 0; k < 4; ++k) bank.lists[QuestionBank::Options1 + k][0] = "";
        bank.lists[QuestionBank::Correct][0] = "";
        play("Custom", bank);
        to(3200);
        ASSERT_EQ(told->questions.front().text, "Q1");
        round->answer(pressed);
        EXPECT_EQ(told->answers, (std::vector<bool>{false}));
        EXPECT_EQ(round->correctCount(), 0);
    }
}

TEST_F(Round, NoAnswerCountsDuringTheIntroOrForAButtonThatIsNotThere) {
    play("English", numberedBank(10));
    to(3099);
    round->answer(kRightOption);
    round->answer(kWrongOption);
    to(3100);
    // Buttons are numbered from 1 to 4, so 0 and 5 lie just outside the range.
    for (const int option : {0, 5, -1}) round->answer(option);
    EXPECT_TRUE(told->answers.empty());
    // The question on screen still counts as left until it is answered, so all ten remain. An
    // ignored press neither uses it up nor brings a new one.
    EXPECT_EQ(round->questionsLeft(), 10u);
    EXPECT_EQ(told->questions.size(), 1u);
}

// --- questions and the bank running short

TEST_F(Round, EachQuestionIsDrawnFromThoseLeftAndNeverAskedTwice) {
    // Always the last of those left: the round must draw over what remains, not the full bank.
    pick = [](std::size_t n) { return n - 1; };
    // A built-in subject, so the round stops with one question unasked: six questions give five
    // asked.
    play("Maltese", numberedBank(6));
    to(3100);
    for (int i = 0; i < 6 && round->phase() == Phase::Playing; ++i) answerRight();

    std::vector<std::string> asked;
    for (const auto& q : told->questions) asked.push_back(q.text);
    EXPECT_EQ(asked, (std::vector<std::string>{"Q6", "Q5", "Q4", "Q3", "Q2"}));
    // One draw for each question asked, over 6, 5, 4, 3 and then 2. The single question left at
    // the end, Q1, is not drawn.
    EXPECT_EQ(drawsAsked, (std::vector<std::size_t>{6, 5, 4, 3, 2}));
    // The options shown belong to the question shown.
    for (const auto& q : told->questions) {
        // Drops the leading "Q" to get the number that the four options must share.
        const std::string n = q.text.substr(1);
        EXPECT_EQ(q.options, (std::array<std::string, 4>{"A" + n, "B" + n, "C" + n, "D" + n}));
    }
}

TEST_F(Round, ABuiltInBankLeavesItsLastQuestionUnaskedACustomBankAsksEveryOne) {
    struct Case {
        const char* subject;
        std::size_t questions;
        std::size_t asked;
    };
    // Built-in subjects ask one fewer than the bank holds, so 3 questions give 2 asked, while
    // Custom asks all 3. A Custom bank with a single question is still played.
    const Case cases[] = {{"Maths", 2, 1},  {"History", 2, 1}, {"Physics", 3, 2},
                          {"Custom", 2, 2}, {"Custom", 3, 3},  {"Custom", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " with " + std::to_string(c.questions));
        play(c.subject, numberedBank(c.questions));
        to(tickAt(2) + 300);
        std::size_t answered = 0;
        // The limit of 10 keeps the test from looping forever if the round failed to end.
        while (round->phase() == Phase::Playing && answered < 10) {
            // Right and wrong in turn: how it ends does not depend on the answers.
            answered % 2 == 0 ? answerRight() : answerWrong();
            ++answered;
            if (answered < c.asked) {
                EXPECT_TRUE(told->usedUp.empty()) << "after " << answered;
            }
        }
        EXPECT_EQ(answered, c.asked);
        EXPECT_EQ(told->questions.size(), c.asked);
        std::set<std::string> distinct;
        for (const auto& q : told->questions) distinct.insert(q.text);
        EXPECT_EQ(distinct.size(), c.asked);
        // Both reports come in the same millisecond as the last answer; the round does not wait
        // for the next tick.
        EXPECT_EQ(told->usedUp, (std::vector<TimeMs>{tickAt(2) + 300}));
        EXPECT_EQ(told->endedAt, (std::vector<TimeMs>{tickAt(2) + 300}));
        EXPECT_EQ(prefs.flag("pausedactive"), false);

        // The countdown stopped with the round.
        const std::size_t ticks = told->ticks.size();
        to(kTimeOut + 10000);
        EXPECT_EQ(told->ticks.size(), ticks);
        EXPECT_EQ(told->endedAt.size(), 1u);
    }
}

TEST_F(Round, ABankWhoseListsDifferInLengthPlaysWithMissingTextsEmpty) {
    QuestionBank bank = numberedBank(4);
    // Questions 3 and 4 lose their fourth option, and question 4 loses its first option too. The
    // list of questions keeps its length of 4, and that sets how many are asked; the extra correct
    // answer adds none.
    bank.lists[QuestionBank::Options4].resize(2);
    bank.lists[QuestionBank::Options1].resize(3);
    bank.lists[QuestionBank::Correct].push_back("B5");  // one too many
    play("Custom", bank);
    to(3100);
    for (int i = 0; i < 4 && round->phase() == Phase::Playing; ++i) {
        // Presses button 4 and button 2 in turn, so the third question is answered with an option
        // that is missing.
        i % 2 == 0 ? round->answer(4) : answerRight();
    }
    EXPECT_EQ(round->phase(), Phase::Ended);
    ASSERT_EQ(told->questions.size(), 4u);
    // The first question (position 1) has every text; the last ones lack their fourth option.
    EXPECT_EQ(told->questions[0].options[3], "D1");
    EXPECT_EQ(told->questions[3].options[3], "");
    EXPECT_EQ(told->questions[3].options[0], "");
}

TEST_F(Round, AQuestionMissingItsCorrectAnswerCanNeverBeAnsweredCorrectly) {
    // The second question lacks both its fourth option and its correct answer: both read as
    // empty text, but an empty text is no answer.
    QuestionBank bank = numberedBank(2);
    bank.lists[QuestionBank::Options4].resize(1);
    bank.lists[QuestionBank::Correct].resize(1);
    play("Custom", bank);
    to(3100);
    answerRight();
    ASSERT_EQ(told->questions.back().text, "Q2");
    // With no option that counts as right, the search has to report none rather than pick the
    // matching empty one.
    EXPECT_EQ(round->optionThatIs(true), std::nullopt);

    // Button 4 is the missing option, equal to the missing correct answer, and must still count as
    // wrong.
    round->answer(4);
    EXPECT_EQ(told->answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(round->correctCount(), 1);
}

TEST_F(Round, EachSubjectNumberPlaysThatSubjectsListsFromTheStore) {
    // The store holds all nine banks at once, each under its own keys.
    const struct {
        int number;
        const char* name;
        const char* keyEnding;
    } subjects[] = {
        {1, "Maths", ""},           {2, "Religion", "_religion"}, {3, "English", "_english"},
        {4, "Maltese", "_maltese"}, {5, "Biology", "_biology"},   {6, "Accounts", "_accounts"},
        {7, "Physics", "_physics"}, {8, "Custom", "_custom"},     {9, "History", "_history"}};
    // In the order of the bank's lists: the questions, the four option lists, the correct answers.
    // The index of a stem is used as the index of its list below.
    const char* stems[] = {"cat1", "answers", "answers2", "answers3", "answers4", "correctanswer"};
    for (const auto& s : subjects) {
        const QuestionBank bank = numberedBank(3, std::string(s.name) + " ");
        for (std::size_t list = 0; list < 6; ++list) {
            // Joins stem and ending, for example "answers2" and "_history" into
            // "answers2_history". The keys are spelled out here instead of going through
            // copyBankToStore, so a wrong key in the game's own table would show up.
            prefs.save(stems[list] + std::string(s.keyEnding), bank.lists[list]);
        }
    }
    for (const auto& s : subjects) {
        SCOPED_TRACE(s.name);
        prefs.save("subject", s.number);
        // Maths reads its lists only in category 1; saving it for every subject keeps the loop
        // uniform.
        prefs.save("category", 1);
        build();
        to(3100);
        ASSERT_EQ(told->questions.size(), 1u);
        // Each bank's texts start with its subject's name, so a mix-up between lists cannot pass
        // unnoticed.
        EXPECT_EQ(told->questions[0].text, std::string(s.name) + " Q1");
        EXPECT_EQ(told->questions[0].options[0], std::string(s.name) + " A1");
        answerRight();
        EXPECT_EQ(told->answers, (std::vector<bool>{true}));
    }
}

TEST_F(Round, TheMathsListsAreReadOnlyWhenTheCategoryIsOne) {
    const struct {
        const char* subject;
        std::optional<int> category;
        std::size_t questions;
    } cases[] = {{"Maths", 1, 5}, {"Maths", 0, 0},   {"Maths", std::nullopt, 0},
                 {"Maths", 2, 0}, {"History", 0, 5}, {"Custom", std::nullopt, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " in category " +
                     (c.category ? std::to_string(*c.category) : "none"));
        // A fresh store for each case, or the category of the case before would stand in for the
        // one left out here.
        prefs = RecordingStore{};
        play(c.subject, numberedBank(5), c.category);
        // Checked straight after the build, while the intro still runs: the lists are read by
        // then.
        EXPECT_EQ(round->questionsLeft(), c.questions);
        // A round with nothing to ask still comes to an end without a fault.
        to(kTimeOut);
        EXPECT_EQ(told->endedAt.size(), 1u);
    }
}

// --- the best score

TEST_F(Round, AHigherScoreIsSavedAtOnceAnEqualOrLowerOneSavesNothing) {
    struct Case {
        const char* subject;
        const char* bestKey;
        std::optional<int> storedBest;
        int score;
        bool byTimeOut;
        int bestShown;
        bool saved;
    };
    // Covers a score equal to, above and below the stored best, and no stored best at all. In that
    // last case a score of 0 saves nothing.
    const Case cases[] = {
        {"Maths", "mathscore", 2, 2, true, 2, false},
        {"Maths", "mathscore", 2, 3, true, 3, true},
        {"Maths", "mathscore", 5, 1, true, 5, false},
        {"Maths", "mathscore", std::nullopt, 0, true, 0, false},
        {"History", "historyscore", 0, 4, false, 4, true},
        {"English", "englishscore", 4, 4, false, 4, false},
        {"Custom", "customscore", 1, 6, false, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " scoring " + std::to_string(c.score));
        prefs = RecordingStore{};
        if (c.storedBest) prefs.save(c.bestKey, *c.storedBest);
        // A bank that runs short right after the last right answer, or a big one.
        const bool custom = std::string_view(c.subject) == "Custom";
        // A round that should end on its last right answer needs exactly enough questions. History
        // scoring 4 gets 5, because a built-in bank leaves one unasked; Custom scoring 6 gets 6.
        const std::size_t size = c.byTimeOut ? 50 : std::size_t(c.score) + (custom ? 0 : 1);
        play(c.subject, numberedBank(size));
        ASSERT_EQ(told->bestKey, c.bestKey);
        to(tickAt(5));
        for (int i = 0; i < c.score; ++i) answerRight();
        // Bonus seconds move the end, so the wait is generous. Three right answers at the fifth
        // tick take 55 to 58, to 61 and no further, which puts the end 6 seconds after kTimeOut.
        if (c.byTimeOut) to(kTimeOut + 100000);
        ASSERT_EQ(told->endedAt.size(), 1u);

        EXPECT_EQ(told->bestShown, (std::vector<int>{c.bestShown}));
        // Counts saves rather than comparing values, since writing an equal best again would leave
        // the same value behind. The test's own save of the stored best makes up the first term.
        EXPECT_EQ(prefs.savesOf(c.bestKey), (c.storedBest ? 1u : 0u) + (c.saved ? 1u : 0u));
        // Already in the store when the end panel is told, before the player can leave it.
        const std::optional<std::int64_t> expected =
            c.saved ? std::optional<std::int64_t>(c.score)
                    : (c.storedBest ? std::optional<std::int64_t>(*c.storedBest) : std::nullopt);
        EXPECT_EQ(told->bestStoredAtEnd, expected);
    }
}

TEST_F(Round, QuittingFromThePausePanelSavesNoScoreAndAsksHomeForTheSubjectPage) {
    // Lower than the 3 scored below, so the round would save a new best if quitting counted as an
    // end.
    prefs.save("mathscore", 1);
    play("Maths", numberedBank(30));
    to(tickAt(3));
    for (int i = 0; i < 3; ++i) answerRight();
    round->pause();
    ASSERT_EQ(round->phase(), Phase::Paused);
    const std::size_t savesBefore = prefs.saves.size();

    round->quit();
    // Quitting writes one value and no other: the page the home screen should open.
    EXPECT_EQ(prefs.saves.size(), savesBefore + 1);
    EXPECT_EQ(prefs.saves.back().first, "changescene");
    EXPECT_EQ(prefs.number("changescene"), 1);
    EXPECT_EQ(prefs.number("mathscore"), 1);

    // Nothing more comes from a round that was left.
    const std::size_t ticks = told->ticks.size();
    // Resuming, answering and the passing of time must all have no effect once the round was quit
    // from its pause.
    round->resume();
    answerRight();
    to(kTimeOut + 20000);
    EXPECT_EQ(told->ticks.size(), ticks);
    EXPECT_TRUE(told->endedAt.empty());
    EXPECT_EQ(told->resumes, 0);
    EXPECT_EQ(prefs.savesOf("mathscore"), 1u);
}

TEST_F(Round, QuittingFromTheEndPanelKeepsTheBestSavedAtTheEnd) {
    play("Physics", numberedBank(3));
    // Three questions in a built-in subject, so the second right answer ends the round.
    to(tickAt(1));
    answerRight();
    answerRight();
    ASSERT_EQ(told->endedAt.size(), 1u);
    EXPECT_EQ(prefs.number("physicsscore"), 2);
    round->quit();
    EXPECT_EQ(prefs.number("changescene"), 1);
    EXPECT_EQ(prefs.number("physicsscore"), 2);
    // Quitting after the end must not write the score a second time.
    EXPECT_EQ(prefs.savesOf("physicsscore"), 1u);
}

TEST_F(Round, TheRoundEndsOnceWhateverComesAfter) {
    play("Biology", numberedBank(3));
    to(tickAt(10));
    answerRight();
    answerRight();  // the bank is used up
    ASSERT_EQ(told->endedAt.size(), 1u);
    // Taken after the end has saved its values, so any save from the late calls below makes the
    // count differ.
    const auto saves = prefs.saves.size();

    answerRight();
    answerWrong();
    round->pause();
    round->appSuspended();
    round->resume();
    to(kTimeOut + 60000);
    EXPECT_EQ(told->endedAt.size(), 1u);
    EXPECT_EQ(told->usedUp.size(), 1u);
    EXPECT_EQ(told->answers.size(), 2u);
    EXPECT_EQ(told->pauses, 0);
    // The tick at tickAt(10) was the last; the countdown stopped with the round.
    EXPECT_EQ(told->ticks.size(), 10u);
    EXPECT_EQ(prefs.saves.size(), saves);  // nor is anything saved again
    EXPECT_EQ(round->phase(), Phase::Ended);
}

// --- pause, resume and the app going to the background

TEST_F(Round, PauseFreezesTheCountdownAndResumeGoesOnWhereItStopped) {
    play("English", numberedBank(30));
    round->pause();  // the intro has no pause
    EXPECT_EQ(round->phase(), Phase::Intro);
    to(tickAt(2) + 300);  // 700 ms before the tick that shows 58
    round->resume();      // nothing to resume
    EXPECT_EQ(told->resumes, 0);

    round->pause();
    EXPECT_EQ(round->phase(), Phase::Paused);
    EXPECT_EQ(told->pauses, 1);
    // No answer is taken while paused.
    answerRight();
    EXPECT_TRUE(told->answers.empty());
    // A 45-second pause, long enough for many ticks had the countdown kept running.
    to(tickAt(2) + 300 + 45000);
    EXPECT_EQ(told->ticks.size(), 2u);

    // Clears only the record of saves; the stored values stay, so the round's lists and settings
    // are untouched.
    prefs.saves.clear();
    round->resume();
    EXPECT_EQ(round->phase(), Phase::Playing);
    EXPECT_EQ(told->resumes, 1);
    // Resuming saves a single value, the flag checked on the next line.
    EXPECT_EQ(prefs.saves.size(), 1u);
    EXPECT_EQ(prefs.flag("pausedactive"), true);

    const TimeMs resumedAt = tickAt(2) + 300 + 45000;
    // The 700 ms that were left at the pause are still owed, so the next tick comes 700 ms after
    // resuming and not a full second after it.
    to(resumedAt + 1700);
    EXPECT_EQ(ticksFrom(resumedAt),
              (std::vector<Told::Tick>{{resumedAt + 700, 58}, {resumedAt + 1700, 57}}));
    // And it ends 59 ticks after play resumed, not on the old schedule.
    to(kTimeOut + 45000 - 1);
    EXPECT_TRUE(told->endedAt.empty());
    // The end moves by exactly the length of the pause.
    to(kTimeOut + 45000);
    EXPECT_EQ(told->endedAt, (std::vector<TimeMs>{kTimeOut + 45000}));
}

TEST_F(Round, TheAppGoingToTheBackgroundPausesOnlyARoundInPlayFrom4000Ms) {
    struct Case {
        const char* name;
        TimeMs at;
        bool pauses;
        TimeMs frozenToNextTick;  // when it pauses
    };
    // Suspension pauses from 4000 ms on, 900 ms after play starts. The last number is what
    // remained of the running second: at 4000 the first tick is 100 ms away, and right on a tick a
    // whole second is left.
    const Case cases[] = {
        {"right after the build", 0, false, 0},
        {"during the intro", 1500, false, 0},
        {"as play starts", 3100, false, 0},
        {"in the first 900 ms of play", 3999, false, 0},
        {"at 4000 ms", 4000, true, 100},
        {"just after 4000 ms", 4001, true, 99},
        {"mid-second", tickAt(5) + 400, true, 600},
        {"on a tick", tickAt(20), true, 1000},
        {"on the end panel", kTimeOut + 500, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play("Accounts", numberedBank(30));
        to(c.at);
        const Phase before = round->phase();
        const std::size_t ticks = told->ticks.size();
        round->appSuspended();
        to(c.at + 30000);
        if (!c.pauses) {
            EXPECT_EQ(told->pauses, 0);
            EXPECT_NE(round->phase(), Phase::Paused);
            // On the end panel no ticks are due, so only a round still going is expected to have
            // ticked on.
            if (before != Phase::Ended) {
                EXPECT_GT(told->ticks.size(), ticks);
            }
            continue;
        }
        EXPECT_EQ(told->pauses, 1);
        EXPECT_EQ(round->phase(), Phase::Paused);
        EXPECT_EQ(told->ticks.size(), ticks);
        // A second suspension leaves it paused as it was.
        round->appSuspended();
        EXPECT_EQ(told->pauses, 1);

        round->resume();
        // Moves just as far as the time left when it was frozen, so exactly one tick is due.
        to(c.at + 30000 + c.frozenToNextTick);
        ASSERT_EQ(told->ticks.size(), ticks + 1);
        EXPECT_EQ(told->ticks.back().at, c.at + 30000 + c.frozenToNextTick);
    }
}

// --- rounds one after another

TEST_F(Round, TwoRoundsInARowEachStartFromSixtyWithTheFullBank) {
    const QuestionBank bank = numberedBank(8);
    play("Maths", bank);
    // Read from the store before any answer, to compare with later: a round uses up questions in
    // its own copy and leaves the stored lists alone.
    const auto storedBefore = bankFromStore(subjectNamed("Maths"), prefs).lists;
    to(tickAt(4));
    // Right and wrong in turn, starting with right; five answers to eight questions leave three.
    for (int i = 0; i < 5; ++i) i % 2 ? answerWrong() : answerRight();
    ASSERT_EQ(round->questionsLeft(), 3u);
    round->pause();
    round->quit();
    EXPECT_EQ(bankFromStore(subjectNamed("Maths"), prefs).lists, storedBefore);

    // The next round, built some time later on the same store.
    clock.advanceTo(clock.now() + 12345);
    prefs.save("category", 1);
    build("mathscore");
    EXPECT_EQ(round->timeLeft(), 60);
    EXPECT_EQ(round->correctCount(), 0);
    EXPECT_EQ(round->wrongCount(), 0);
    // Eight again, although the round before used five.
    EXPECT_EQ(round->questionsLeft(), 8u);
    to(tickAt(1));
    EXPECT_EQ(told->ticks, (std::vector<Told::Tick>{{tickAt(1), 60}}));
    // Played to its end, it still leaves the store's lists as they were.
    for (int i = 0; i < 8 && round->phase() == Phase::Playing; ++i) answerRight();
    EXPECT_EQ(told->endedAt.size(), 1u);
    EXPECT_EQ(bankFromStore(subjectNamed("Maths"), prefs).lists, storedBefore);
}

}  // namespace
}  // namespace brainlure

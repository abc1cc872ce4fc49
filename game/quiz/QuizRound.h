#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "engine/time/Scheduler.h"
#include "game/quiz/QuestionBank.h"
#include "game/state/Subjects.h"
#include "platform/api/PreferenceStore.h"

namespace brainlure {

// What a round tells its screen.
class RoundListener {
public:
    virtual ~RoundListener() = default;
    virtual void questionChanged(const Question& question) = 0;
    virtual void countsChanged(int correct, int wrong) = 0;
    // A countdown tick: the number the time figure shows now.
    virtual void ticked(int shown) = 0;
    // A correct answer (the correct sound; the time figure turns blue until the next tick) or a
    // wrong one (a vibration and the wrong sound).
    virtual void answered(bool correct) = 0;
    virtual void playStarted() = 0;
    virtual void paused() = 0;
    virtual void resumed() = 0;
    // The bank ran short: "You have answered all available questions!".
    virtual void bankUsedUp() = 0;
    // The round is over; `bestScore` is the larger of the stored best and this round's score.
    virtual void ended(int bestScore) = 0;
};

// The rules of one timed round on one subject, apart from their drawing. A round is made fresh
// for every game: the intro runs 3100 ms, then a countdown of 61 ticks a second apart shows 60
// down to 1 and ends the round on the last; each correct answer scores a point and, while fewer
// than 60 seconds are left, adds three (never above 62). Answers are compared by their text,
// exactly. Each question asked leaves the round's own lists, so none is asked twice.
class QuizRound {
public:
    enum class Phase { Intro, Playing, Paused, Ended };

    static constexpr TimeMs kPlayStartsAt = 3100;
    static constexpr TimeMs kSuspensionPausesFrom = 4000;
    static constexpr TimeMs kTickPeriod = 1000;
    static constexpr int kStartingTime = 60;
    static constexpr int kBonusSeconds = 3;

    // Draws a position uniformly from 0 to n - 1.
    using Draw = std::function<std::size_t(std::size_t n)>;

    QuizRound(Scheduler& clock, PreferenceStore& prefs, Draw draw, RoundListener& listener);

    // Reads `subject` and `category`, loads that subject's lists from the store (the Maths lists
    // only when `category` is 1), draws the first question and starts the timeline.
    void build();
    // The player pressed answer button `option` (1 to 4); only while playing.
    void answer(int option);
    void pause();
    void resume();
    // The app goes to the background: pauses a round in play once 4000 ms have passed.
    void appSuspended();
    // The player confirmed leaving: nothing is scored, the home screen shows its subject page.
    void quit();

    Phase phase() const { return phase_; }
    int timeLeft() const { return timeLeft_; }
    int correctCount() const { return correct_; }
    int wrongCount() const { return wrong_; }
    const Subject* subject() const { return subject_; }
    std::size_t questionsLeft() const { return bank_.questionCount(); }
    // The question on screen, if any.
    std::optional<Question> current() const;
    // The first answer button (1 to 4) whose option is, or is not, the correct answer.
    std::optional<int> optionThatIs(bool correct) const;

private:
    bool isCorrect(std::size_t position, int option) const;
    void startPlay();
    void startCountdown(int ticks);
    void tick();
    void nextQuestion();
    void drawPosition();
    void end();
    void usedUp();

    Scheduler& clock_;
    PreferenceStore& prefs_;
    Draw draw_;
    RoundListener& listener_;

    const Subject* subject_ = nullptr;
    QuestionBank bank_;
    std::optional<std::size_t> position_;  // from 0
    int timeLeft_ = kStartingTime;
    int correct_ = 0;
    int wrong_ = 0;
    Phase phase_ = Phase::Intro;
    TimerHandle countdown_;
    TimerHandle playStart_;
    TimerHandle suspensionArm_;
};

}  // namespace brainlure

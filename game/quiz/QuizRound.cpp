#include "game/quiz/QuizRound.h"

#include <algorithm>

#include "game/state/Keys.h"

namespace brainlure {

QuizRound::QuizRound(Scheduler& clock, PreferenceStore& prefs, Draw draw, RoundListener& listener)
    : clock_(clock), prefs_(prefs), draw_(std::move(draw)), listener_(listener) {}

void QuizRound::build() {
    prefs_.save(keys::kPausedActive, false);
    subject_ = subjectByNumber(prefs_.number(keys::kSubject).value_or(0));
    // The Maths lists are only taken for the category the subject screens set.
    const bool listsChosen =
        subject_ && (subject_->number != 1 || prefs_.number(keys::kCategory) == 1);
    if (listsChosen) bank_ = bankFromStore(*subject_, prefs_);
    drawPosition();
    playStart_ = clock_.after(kPlayStartsAt, [this] { startPlay(); });
    suspensionArm_ = clock_.after(kSuspensionPausesFrom, [this] {
        if (phase_ != Phase::Ended) prefs_.save(keys::kPausedActive, true);
    });
}

std::optional<Question> QuizRound::current() const {
    if (!position_) return std::nullopt;
    return bank_.question(*position_);
}

bool QuizRound::isCorrect(std::size_t position, int option) const {
    // A question whose correct answer is missing or empty (a damaged bank, a blank question)
    // can never be answered right, even where its options are empty too.
    if (position >= bank_.lists[QuestionBank::Correct].size()) return false;
    const Question question = bank_.question(position);
    if (question.correct.empty()) return false;
    return question.options[static_cast<std::size_t>(option - 1)] == question.correct;
}

std::optional<int> QuizRound::optionThatIs(bool correct) const {
    if (!position_) return std::nullopt;
    for (int option = 1; option <= 4; ++option) {
        if (isCorrect(*position_, option) == correct) return option;
    }
    return std::nullopt;
}

void QuizRound::drawPosition() {
    const std::size_t n = bank_.questionCount();
    if (n == 0) {
        position_.reset();
    } else {
        position_ = n == 1 ? 0 : std::min(draw_(n), n - 1);
    }
}

void QuizRound::startPlay() {
    if (phase_ != Phase::Intro) return;
    phase_ = Phase::Playing;
    startCountdown(kStartingTime + 1);
    listener_.playStarted();
    if (const auto question = current()) {
        listener_.questionChanged(*question);
    } else {
        usedUp();  // a bank with no question at all
    }
}

void QuizRound::startCountdown(int ticks) {
    // Cancelled before the new one starts: there is never more than one countdown.
    countdown_.cancel();
    countdown_ = clock_.repeat(kTickPeriod, ticks, [this] { tick(); });
}

void QuizRound::tick() {
    if (phase_ == Phase::Ended) return;
    if (timeLeft_ > 0) {
        const int shown = timeLeft_;
        --timeLeft_;
        listener_.ticked(shown);
    } else {
        listener_.ticked(0);
        end();
    }
}

void QuizRound::answer(int option) {
    if (phase_ != Phase::Playing || !position_ || option < 1 || option > 4) return;
    const bool right = isCorrect(*position_, option);
    if (right) {
        ++correct_;
        if (timeLeft_ < kStartingTime) {
            timeLeft_ += kBonusSeconds;
            startCountdown(timeLeft_ + 1);
        }
    } else {
        ++wrong_;
    }
    listener_.answered(right);
    listener_.countsChanged(correct_, wrong_);
    nextQuestion();
}

void QuizRound::nextQuestion() {
    bank_.remove(*position_);
    const std::size_t n = bank_.questionCount();
    const bool custom = subject_ && !subject_->builtIn;
    // A built-in bank of N questions asks at most N - 1 of them; a custom bank asks every one.
    if (n == 0 || (n == 1 && !custom)) {
        position_.reset();
        usedUp();
        return;
    }
    drawPosition();
    listener_.questionChanged(*current());
}

void QuizRound::usedUp() {
    listener_.bankUsedUp();
    countdown_.cancel();
    end();
}

void QuizRound::end() {
    if (phase_ == Phase::Ended) return;
    phase_ = Phase::Ended;
    countdown_.cancel();
    playStart_.cancel();
    suspensionArm_.cancel();
    prefs_.save(keys::kPausedActive, false);
    std::int64_t best = correct_;
    if (subject_) {
        // Saved at once, before the player leaves the end panel; an equal score saves nothing.
        const std::int64_t stored = prefs_.number(subject_->bestScoreKey).value_or(0);
        if (correct_ > stored) prefs_.save(subject_->bestScoreKey, correct_);
        best = std::max<std::int64_t>(correct_, stored);
    }
    listener_.ended(static_cast<int>(best));
}

void QuizRound::pause() {
    if (phase_ != Phase::Playing) return;
    countdown_.pause();
    phase_ = Phase::Paused;
    listener_.paused();
}

void QuizRound::resume() {
    if (phase_ != Phase::Paused) return;
    countdown_.resume();
    phase_ = Phase::Playing;
    prefs_.save(keys::kPausedActive, true);
    listener_.resumed();
}

void QuizRound::appSuspended() {
    if (phase_ == Phase::Playing && prefs_.isTrue(keys::kPausedActive)) pause();
}

void QuizRound::quit() {
    prefs_.save(keys::kChangeScene, 1);
    countdown_.cancel();
    playStart_.cancel();
    suspensionArm_.cancel();
    phase_ = Phase::Ended;
}

}  // namespace brainlure

/*
 * Holds the fixed table of subjects, finds entries by number or name, and builds the list names
 * each subject uses in its bank file and in the store. Both sets of names come from the same
 * stems, so equal positions mean the same list.
 */
#include "game/state/Subjects.h"

#include <stdexcept>

namespace brainlure {
namespace {

// Joins each stem to the ending, in stem order: "_religion" turns "answers2" into
// "answers2_religion", and an empty ending leaves the bare stem.
std::array<std::string, 6> withEnding(std::string_view ending) {
    std::array<std::string, 6> names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = std::string(kBankListStems[i]) + std::string(ending);
    }
    return names;
}

// The Maths lists live in the store under the bare keys; every other subject's keys are the
// file's own member names.
constexpr std::array<Subject, 9> kSubjects{{
    {1, "Maths", "MathView", "math_questions.json", "_math", "", "mathscore", true, "score_circle.png"},
    {2, "Religion", "ReligionView", "religion_questions.json", "_religion", "_religion",
     "religionscore", true, "circle_greeniish.png"},
    {3, "English", "EnglishView", "english_questions.json", "_english", "_english", "englishscore",
     true, "score_cicle_pink.png"},
    {4, "Maltese", "MalteseView", "maltese_questions.json", "_maltese", "_maltese", "maltesescore",
     true, "green_ellipse_circle.png"},
    {5, "Biology", "BiologyView", "biology_questions.json", "_biology", "_biology", "biologyscore",
     true, "orange_cirlce.png"},
    {6, "Accounts", "AccountsView", "accounts_questions.json", "_accounts", "_accounts",
     "accountsscore", true, "score_circle_blue.png"},
    {7, "Physics", "PhysicsView", "physics_questions.json", "_physics", "_physics", "physicsscore",
     true, "score_circle_red.png"},
    {8, "Custom", "CustomView", "custom_questions.json", "_custom", "_custom", "customscore", false,
     "dark_green_circle.png"},
    {9, "History", "HistoryView", "history_questions.json", "_history", "_history", "historyscore",
     true, "yellow_circle.png"},
}};

}  // namespace

// For Maths the two differ: the last member is "correctanswer_math" in the file and its key is
// "correctanswer" in the store.
std::array<std::string, 6> Subject::fileMembers() const { return withEnding(fileEnding); }
std::array<std::string, 6> Subject::listKeys() const { return withEnding(keyEnding); }

const std::array<Subject, 9>& allSubjects() { return kSubjects; }

// Gives null for a number outside the table, such as the 0 that start-up puts in `subject`, so
// callers must check. A found pointer stays valid for the whole run.
const Subject* subjectByNumber(std::int64_t number) {
    for (const Subject& subject : kSubjects) {
        if (subject.number == number) return &subject;
    }
    return nullptr;
}

const Subject& subjectNamed(std::string_view name) {
    for (const Subject& subject : kSubjects) {
        if (subject.name == name) return subject;
    }
    // An unknown name throws, unlike an unknown number. The match is exact, so "maths" does not
    // find "Maths".
    throw std::invalid_argument("no subject named " + std::string(name));
}

}  // namespace brainlure

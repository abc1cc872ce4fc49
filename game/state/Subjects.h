#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brainlure {

// The six lists of a question bank, in the order they are stored and saved.
inline constexpr std::array<std::string_view, 6> kBankListStems{
    "cat1", "answers", "answers2", "answers3", "answers4", "correctanswer"};

// One of the nine subjects: its number (the value of `subject`), its screen, its bank file and
// the names of its lists in the file and in the store, and its best-score key.
struct Subject {
    int number;
    std::string_view name;
    std::string_view screen;
    std::string_view bankFile;
    std::string_view fileEnding;  // the ending of the bank file's member names ("_math")
    std::string_view keyEnding;   // the ending of the store's list keys ("" for Maths)
    std::string_view bestScoreKey;
    bool builtIn;                 // all but Custom
    std::string_view circleImage; // the subject's colour circle, behind its best score

    // The six member names in the bank file, in list order ("cat1_math", ...).
    std::array<std::string, 6> fileMembers() const;
    // The six keys of the working copy in the store, in list order ("cat1", ...).
    std::array<std::string, 6> listKeys() const;
};

// The nine subjects, in the order of their numbers.
const std::array<Subject, 9>& allSubjects();
const Subject* subjectByNumber(std::int64_t number);
const Subject& subjectNamed(std::string_view name);

}  // namespace brainlure

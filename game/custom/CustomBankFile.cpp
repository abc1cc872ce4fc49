/*
 * Sorts the state of the custom bank file into one of four contents and acts on it. check() reads
 * the file and the starter bank and hands their bytes to contentsOf(), which touches no disk.
 * makeRoomForStarter() turns the answer into a yes or no and calls keepUnusable() when the file
 * must first be moved. Nothing here writes the starter bank; true only allows it.
 */
#include "game/custom/CustomBankFile.h"

#include <algorithm>

#include "platform/api/Files.h"
#include "platform/api/JsonReader.h"
#include "platform/api/System.h"

namespace brainlure::custom_file {
namespace {

const Subject& custom() {
    return subjectNamed("Custom");
}

}  // namespace

Contents contentsOf(const std::optional<std::string>& file,
                    const std::optional<std::string>& starter) {
    if (!file) return Contents::Missing;
    const auto parsed = parseBank(*file, custom());
    const auto* bank = std::get_if<QuestionBank>(&parsed);
    if (!bank) return Contents::Unusable;
    TextList starterQuestions;
    if (starter) {
        const auto shipped = parseBank(*starter, custom());
        // A starter that is absent or does not parse leaves the list empty, so any question with
        // text then counts as the player's and the file is kept.
        if (const auto* starterBank = std::get_if<QuestionBank>(&shipped)) {
            starterQuestions = starterBank->lists[QuestionBank::Questions];
        }
    }
    const TextList& questions = bank->lists[QuestionBank::Questions];
    // Only question texts are compared, and exactly: a starter question with one letter changed
    // counts as the player's own.
    const bool own = std::any_of(questions.begin(), questions.end(), [&](const std::string& text) {
        return !text.empty() && std::find(starterQuestions.begin(), starterQuestions.end(), text) ==
                                    starterQuestions.end();
    });
    return own ? Contents::OwnQuestions : Contents::NoOwnQuestion;
}

Check check(const Files& files) {
    const std::string_view name = custom().bankFile;
    // Existence is asked first, because contentsOf() takes absent bytes to mean Missing, while a
    // file that exists but gives none is Unusable.
    if (!files.exists(Folder::Documents, name)) return {Contents::Missing, {}};
    const auto bytes = files.read(Folder::Documents, name, kBankSizeLimit);
    if (!bytes) return {Contents::Unusable, std::string(name) + " cannot be read or is too large"};
    const auto starter = files.read(Folder::Bundle, name, kBankSizeLimit);
    const Contents contents = contentsOf(bytes, starter);
    if (contents != Contents::Unusable) return {contents, {}};
    // contentsOf() returns no reason, so the same bytes are parsed again; with bytes present,
    // Unusable means that parse yields a BankError.
    const auto parsed = parseBank(*bytes, custom());
    return {contents, std::string(name) + ": " + std::get<BankError>(parsed).reason};
}

bool keepUnusable(const Files& files, Console& console, const std::string& problem) {
    const std::string name(custom().bankFile);
    if (!files.exists(Folder::Documents, name)) return true;
    const auto aside = files.keepAside(Folder::Documents, name);
    if (!aside) {
        console.line("Your questions file cannot be used (" + problem +
                     ") and cannot be moved aside; it is left as it is");
        // makeRoomForStarter() passes this false on, so a file that could not be moved is not
        // written over.
        return false;
    }
    const auto where = files.pathOf(Folder::Documents, *aside);
    console.line("Your questions file cannot be used (" + problem + "); it is kept as " +
                 (where ? where->string() : *aside));
    return true;
}

bool makeRoomForStarter(const Files& files, Console& console) {
    const Check found = check(files);
    switch (found.contents) {
        case Contents::Missing:
        case Contents::NoOwnQuestion:
            return true;
        case Contents::OwnQuestions:
            console.line("The starter questions are not written: " +
                         std::string(custom().bankFile) + " holds questions of your own");
            return false;
        case Contents::Unusable:
            break;
    }
    return keepUnusable(files, console, found.problem);
}

}  // namespace brainlure::custom_file

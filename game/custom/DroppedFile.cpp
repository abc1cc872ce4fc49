/*
 * Brings a dropped quiz file into the custom bank and words the result for the player.
 * importDroppedFile() reads the file, loads the bank record, extends it in memory, writes it, and
 * only then updates the counter and the store. Its DropOutcome carries everything dropMessage()
 * needs, and importDroppedFileAndTell() joins the two and shows the alert.
 */
#include "game/custom/DroppedFile.h"

#include "game/app/Services.h"
#include "game/custom/QuestionForm.h"
#include "game/state/Keys.h"

namespace brainlure {
namespace {

// The alert names the reasons of this many skipped questions, then how many more there are.
constexpr std::size_t kReasonsShown = 3;

std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

DropOutcome importDroppedFile(Services& services, const std::filesystem::path& file) {
    DropOutcome outcome;
    const Subject& custom = subjectNamed("Custom");
    const std::string name = file.filename().string();
    const bankio::QuestionFileText read = bankio::readQuestionFile(file);
    if (!read.text) {
        outcome.failure = name + " " + read.problem + ".";
        return outcome;
    }
    LoadedRecord loaded = loadBankRecord(services.files, custom);
    // A missing bank file also sets a problem, but there is nothing to lose then, so the import
    // goes on from the empty record.
    if (!loaded.problem.empty() && services.files.exists(Folder::Documents, custom.bankFile)) {
        // Writing over a damaged bank would lose whatever it still holds.
        outcome.failure =
            "Your questions file cannot be read (" + loaded.problem + "), so nothing was added.";
        return outcome;
    }
    outcome.result =
        bankio::importQuestions(loaded.record, custom, {{name, *read.text, std::nullopt}});
    // With nothing added the bank file is not rewritten; failure stays empty, and the reasons
    // travel in the result.
    if (outcome.result.added == 0) return outcome;
    if (!services.files.writeAtomically(Folder::Documents, custom.bankFile,
                                        formatBankRecord(loaded.record))) {
        outcome.failure = "Your questions could not be saved, so nothing was added.";
        // The count was made on the record in memory; it goes back to 0 so that it agrees with the
        // unchanged file.
        outcome.result.added = 0;
        return outcome;
    }
    outcome.saved = true;
    // This follows the successful write, so a failed save leaves the counter alone. The count is
    // that of the extended record, old and new questions together.
    services.prefs.save(keys::kSubmitCounter,
                        bankio::submitCounterAfterImport(questionCountOf(loaded.record, custom)));
    // The bank is loaded again from the file just written; if that load fails, the store keeps its
    // earlier lists while saved stays true.
    if (const auto bank = loadBank(services.files, custom);
        std::holds_alternative<QuestionBank>(bank)) {
        copyBankToStore(std::get<QuestionBank>(bank), custom, services.prefs);
    }
    services.console.line("Imported " + std::to_string(outcome.result.added) + " questions from " +
                          name);
    return outcome;
}

std::string dropMessage(const DropOutcome& outcome, const std::string& fileName) {
    if (!outcome.failure.empty()) return outcome.failure;
    const bankio::ImportResult& result = outcome.result;
    if (!result.unreadable.empty()) {
        // "quiz.txt: the format cannot be told ..." without the file's name, which the
        // message starts with anyway.
        std::string reason = result.unreadable.front();
        // The 2 covers the colon and the space: for "quiz.txt" 10 bytes go.
        if (reason.starts_with(fileName + ": ")) reason.erase(0, fileName.size() + 2);
        return "No questions were added from " + fileName + ": " + reason + ".";
    }
    std::string message = plural(result.added, "question", "questions") + " added from " +
                          fileName + ", " + std::to_string(result.skipped.size()) + " skipped.";
    for (std::size_t i = 0; i < result.skipped.size() && i < kReasonsShown; ++i) {
        const bankio::Skipped& skipped = result.skipped[i];
        // A line of 0 means that none is known, so the question's number in the file stands in.
        message += "\n" +
                   (skipped.line > 0 ? "Line " + std::to_string(skipped.line)
                                     : "Question " + std::to_string(skipped.number)) +
                   ": " + skipped.reason;
    }
    // With 5 skipped, three reasons are listed and this adds "... and 2 more."
    if (result.skipped.size() > kReasonsShown) {
        message += "\n... and " + std::to_string(result.skipped.size() - kReasonsShown) + " more.";
    }
    return message;
}

DropOutcome importDroppedFileAndTell(Services& services, const std::filesystem::path& file) {
    DropOutcome outcome = importDroppedFile(services, file);
    services.stage.alerts().show(
        {"Brainlure", dropMessage(outcome, file.filename().string()), {"OK"}, {}});
    return outcome;
}

bool tellWhereToDrop(Services& services) {
    services.stage.alerts().show({"Brainlure", kDropOnCustom, {"OK"}, {}});
    return false;
}

}  // namespace brainlure

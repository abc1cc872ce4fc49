#include "game/home/ShippedBanks.h"

#include "game/app/Services.h"
#include "game/custom/CustomBankFile.h"

namespace brainlure {

std::optional<QuestionBank> loadOrInstallBank(Services& services, const Subject& subject) {
    auto loaded = services.banks.load(subject);
    if (auto* bank = std::get_if<QuestionBank>(&loaded)) {
        const std::string unplayable = unplayableReason(*bank);
        // A built-in subject's bank is ours, not the player's: one damaged past playing is
        // replaced like a missing one. The custom file is the player's and is kept, unless it
        // holds no question of theirs and cannot be played.
        const bool replace = !unplayable.empty() &&
                             (subject.builtIn || custom_file::check(services.files).contents ==
                                                     custom_file::Contents::NoOwnQuestion);
        if (!replace) return std::move(*bank);
        loaded = BankError{std::string(subject.bankFile) + " cannot be played: " + unplayable};
    } else if (!subject.builtIn && services.files.exists(Folder::Documents, subject.bankFile)) {
        // The player's file, unusable as it is: kept aside before the starter takes its place.
        if (!custom_file::keepUnusable(services.files, services.console,
                                       std::get<BankError>(loaded).reason)) {
            return std::nullopt;
        }
    }
    const std::string why = std::get<BankError>(loaded).reason;

    const auto shipped = services.files.read(Folder::Bundle, subject.bankFile, kBankSizeLimit);
    if (!shipped || !rejectUnplayableBank(*shipped, subject).empty()) {
        services.console.line("No questions for " + std::string(subject.name) + ": " + why);
        return std::nullopt;
    }
    auto parsed = parseBank(*shipped, subject);
    auto* bank = std::get_if<QuestionBank>(&parsed);
    if (!bank) return std::nullopt;
    const std::string failure =
        services.files.writeAtomicallyOrReason(Folder::Documents, subject.bankFile, *shipped);
    if (failure.empty()) {
        services.console.line("Installed the shipped " + std::string(subject.bankFile) + " (" +
                              why + ")");
    } else {
        // A documents folder that cannot be written: the bank that ships is played in place.
        services.console.line("Playing the shipped " + std::string(subject.bankFile) +
                              " in place (" + why + "; it cannot be copied: " + failure + ")");
    }
    return std::move(*bank);
}

void showQuestionsNotAvailable(Services& services) {
    services.stage.alerts().show(
        {"Brainlure",
         "The questions of this subject are not available yet. Please connect to the internet "
         "so that they can be downloaded.",
         {"OK"},
         {}});
}

}  // namespace brainlure

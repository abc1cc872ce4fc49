#include "game/home/ShippedBanks.h"

#include "game/app/Services.h"

namespace brainlure {

std::optional<QuestionBank> loadOrInstallBank(Services& services, const Subject& subject) {
    auto loaded = services.banks.load(subject);
    if (auto* bank = std::get_if<QuestionBank>(&loaded)) {
        // A built-in subject's bank is ours, not the player's: one damaged past playing is
        // replaced like a missing one.
        const std::string unplayable = subject.builtIn ? unplayableReason(*bank) : std::string();
        if (unplayable.empty()) return std::move(*bank);
        loaded = BankError{std::string(subject.bankFile) + " cannot be played: " + unplayable};
    }

    const auto shipped = services.files.read(Folder::Bundle, subject.bankFile, kBankSizeLimit);
    if (!shipped || !rejectUnplayableBank(*shipped, subject).empty() ||
        !services.files.writeAtomically(Folder::Documents, subject.bankFile, *shipped)) {
        services.console.line("No questions for " + std::string(subject.name) + ": " +
                              std::get<BankError>(loaded).reason);
        return std::nullopt;
    }
    services.console.line("Installed the shipped " + std::string(subject.bankFile) + " (" +
                          std::get<BankError>(loaded).reason + ")");
    loaded = parseBank(*shipped, subject);
    if (auto* bank = std::get_if<QuestionBank>(&loaded)) return std::move(*bank);
    return std::nullopt;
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

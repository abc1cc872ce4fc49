/*
 * Requests a fresh question bank for eight subjects, each to be stored as that subject's bank file
 * in the documents folder. The loop takes its subjects from a fixed order, looks up each link in
 * the configuration and attaches a body check and a progress callback. Both callbacks can run
 * after the loop has moved on, so Services must outlive the downloads.
 */
#include "game/home/BankDownloads.h"

#include "game/app/Services.h"
#include "game/quiz/QuestionBank.h"
#include "game/state/Subjects.h"

namespace brainlure {

// The custom subject is absent, so no download is requested over the file that holds the player's
// own questions. Pointers are kept for the program's life, so the subjects must live as long.
const std::array<const Subject*, 8>& bankDownloadOrder() {
    static const std::array<const Subject*, 8> order{
        &subjectNamed("Maths"),    &subjectNamed("Physics"),  &subjectNamed("Biology"),
        &subjectNamed("Accounts"), &subjectNamed("Maltese"),  &subjectNamed("Religion"),
        &subjectNamed("English"),  &subjectNamed("History")};
    return order;
}

// The result refers into the configuration and is valid only while that lives. Numbers without a
// case, such as 8, get the custom link.
const std::string& bankLink(const Services& services, const Subject& subject) {
    const Config::Banks& links = services.config.banks;
    switch (subject.number) {
        case 1:
            return links.math;
        case 2:
            return links.religion;
        case 3:
            return links.english;
        case 4:
            return links.maltese;
        case 5:
            return links.biology;
        case 6:
            return links.accounts;
        case 7:
            return links.physics;
        case 9:
            return links.history;
        default:
            return links.custom;
    }
}

void startBankDownloads(Services& services) {
    for (const Subject* subject : bankDownloadOrder()) {
        // The bank the player has now, and each new one once it is in, is parsed ahead of the
        // subject screen that will copy it.
        services.banks.prepare(*subject);
        auto report = [&services, subject](const DownloadEvent& event) {
            // Errors are tested first, so a failed event never reaches the second prepare,
            // whatever its phase.
            if (event.isError) {
                services.console.line("Network error - download failed");
            } else if (event.phase == DownloadEvent::Phase::Began) {
                services.console.line("Progress Phase: began");
            } else if (event.phase == DownloadEvent::Phase::Ended) {
                services.console.line("Download Successful");
                services.banks.prepare(*subject);
            }
        };
        services.http.download({.url = bankLink(services, *subject),
                                .file = std::string(subject->bankFile),
                                .folder = Folder::Documents,
                                .reportProgress = true,
                                .validate = [subject](const std::string& body) {
                                    return rejectUnplayableBank(body, *subject);
                                }},
                               report);
    }
}

}  // namespace brainlure

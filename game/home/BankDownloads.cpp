#include "game/home/BankDownloads.h"

#include "game/app/Services.h"
#include "game/quiz/QuestionBank.h"
#include "game/state/Subjects.h"

namespace brainlure {

const std::array<const Subject*, 8>& bankDownloadOrder() {
    static const std::array<const Subject*, 8> order{
        &subjectNamed("Maths"),    &subjectNamed("Physics"),  &subjectNamed("Biology"),
        &subjectNamed("Accounts"), &subjectNamed("Maltese"),  &subjectNamed("Religion"),
        &subjectNamed("English"),  &subjectNamed("History")};
    return order;
}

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
    auto report = [&console = services.console](const DownloadEvent& event) {
        if (event.isError) {
            console.line("Network error - download failed");
        } else if (event.phase == DownloadEvent::Phase::Began) {
            console.line("Progress Phase: began");
        } else if (event.phase == DownloadEvent::Phase::Ended) {
            console.line("Download Successful");
        }
    };
    for (const Subject* subject : bankDownloadOrder()) {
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

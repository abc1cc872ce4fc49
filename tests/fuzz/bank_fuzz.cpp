// A question bank's text, as a file in the documents folder, as a download's body and as the
// question editor's record: every reader either takes it or says why not.
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "game/custom/QuestionForm.h"
#include "game/quiz/QuestionBank.h"
#include "game/state/Subjects.h"
#include "tests/fuzz/FuzzFolder.h"

using namespace brainlure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzFolder folder;
    const std::string_view body = fuzz::text(data, size);
    for (const Subject* subject : {subjectByNumber(1), subjectByNumber(8)}) {
        const auto parsed = parseBank(body, *subject);
        if (const auto* bank = std::get_if<QuestionBank>(&parsed)) {
            validateBank(*bank);
            for (std::size_t i = 0; i < bank->questionCount(); ++i) bank->question(i);
        }
        rejectUnplayableBank(std::string(body), *subject);
    }

    const Subject& custom = *subjectByNumber(8);
    folder.place(custom.bankFile, data, size);
    LoadedRecord loaded = loadBankRecord(folder.files(), custom);
    writeQuestion(loaded.record, custom, 1, Question{"Q?", {"a", "b", "c", "d"}, "a"});
    formatBankRecord(loaded.record);
    return 0;
}

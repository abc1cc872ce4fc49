/*
 * Moves questions between teachers' files and bank records. An import parses each source, puts
 * every parsed question through reasonToRefuse, appends the accepted ones to the record and
 * gathers the others with their reasons. checkBank applies the same text limits to a finished bank
 * but lists what it finds instead of leaving questions out, and exportBank writes a bank as text
 * together with warnings. A question keeps its correct answer as the option's text, not as an
 * index, which is why repeated options matter to both the import and the check.
 */
#include "game/bankio/BankFiles.h"

#include <algorithm>

#include "engine/core/Utf8.h"
#include "game/bankio/Csv.h"
#include "game/bankio/Gift.h"
#include "game/bankio/Html.h"
#include "game/bankio/Text.h"
#include "game/custom/QuestionForm.h"
#include "platform/api/Files.h"
#include "platform/api/JsonReader.h"

namespace brainlure::bankio {

std::variant<BankRecord, std::string> readBankJson(std::string_view text) {
    auto read =
        parseJson<BankRecord>(withoutByteOrderMark(text), {kBankSizeLimit, kBankDepthLimit});
    if (auto* error = std::get_if<JsonError>(&read)) return std::move(error->reason);
    return std::move(std::get<BankRecord>(read));
}

// If a record holds the question lists of several subjects, the first in allSubjects order wins.
const Subject* subjectOfRecord(const BankRecord& record) {
    if (!record.is_object()) return nullptr;
    for (const Subject& subject : allSubjects()) {
        if (record.contains(subject.fileMembers()[QuestionBank::Questions])) return &subject;
    }
    return nullptr;
}

// The name must match exactly, including case, unlike in subjectCalled.
const Subject* subjectOfFileName(std::string_view fileName) {
    for (const Subject& subject : allSubjects()) {
        if (subject.bankFile == fileName) return &subject;
    }
    return nullptr;
}

const Subject* subjectCalled(std::string_view name) {
    const std::string wanted = lowerAscii(name);
    for (const Subject& subject : allSubjects()) {
        if (lowerAscii(subject.name) == wanted) return &subject;
    }
    return nullptr;
}

std::string describe(const Skipped& skipped) {
    if (skipped.line > 0) {
        return skipped.file + ":" + std::to_string(skipped.line) + ": " + skipped.reason;
    }
    return skipped.file + ", question " + std::to_string(skipped.number) + ": " + skipped.reason;
}

namespace {

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The first option that comes twice, if any.
std::optional<std::string> repeatedOption(const std::vector<std::string>& options) {
    // Each option is compared only with those after it, so every pair is tested once. For the last
    // option the range starts at the end and is empty.
    for (std::size_t k = 0; k < options.size(); ++k) {
        if (std::find(options.begin() + static_cast<std::ptrdiff_t>(k) + 1, options.end(),
                      options[k]) != options.end()) {
            return options[k];
        }
    }
    return std::nullopt;
}

std::string tooLong(std::string_view what, std::size_t length, std::size_t limit) {
    return "text too long (" + std::string(what) + " has " + std::to_string(length) +
           " characters, at most " + std::to_string(limit) + ")";
}

}  // namespace

// importQuestions depends on two of these tests: four options let it index 0 to 3, and exactly one
// true mark lets it look up the answer without testing for a miss. The marks must run parallel to
// the options.
std::string reasonToRefuse(const SourceQuestion& question, const std::set<std::string>& known) {
    if (question.options.size() != 4) {
        return "not four options (it has " + std::to_string(question.options.size()) + ")";
    }
    if (question.text.empty()) return "the question text is empty";
    for (std::size_t k = 0; k < question.options.size(); ++k) {
        if (question.options[k].empty()) return "option " + std::to_string(k + 1) + " is empty";
    }
    if (const auto repeated = repeatedOption(question.options)) {
        return "an option repeated (" + inQuotes(*repeated) + ")";
    }
    const auto correct = std::count(question.correct.begin(), question.correct.end(), true);
    if (correct != 1) {
        return "no single correct option (" +
               std::string(correct == 0 ? "none is" : std::to_string(correct) + " are") +
               " marked correct)";
    }
    // The limit itself is allowed: a question of 150 characters passes and one of 151 is refused.
    if (const std::size_t length = utf8::length(question.text); length > kQuestionTextLimit) {
        return tooLong("the question", length, kQuestionTextLimit);
    }
    for (std::size_t k = 0; k < question.options.size(); ++k) {
        if (const std::size_t length = utf8::length(question.options[k]);
            length > kOptionTextLimit) {
            return tooLong("option " + std::to_string(k + 1), length, kOptionTextLimit);
        }
    }
    // The comparison is exact, so a question that differs only in case or spacing counts as new.
    if (known.contains(question.text)) return "a question already in the bank";
    return {};
}

ImportResult importQuestions(BankRecord& record, const Subject& subject,
                             const std::vector<ImportSource>& sources) {
    ImportResult result;
    // A record of any other JSON type is replaced by an empty object, and its old value is lost.
    if (!record.is_object()) record = BankRecord::object();
    std::size_t count = questionCountOf(record, subject);
    std::set<std::string> known;
    for (std::size_t position = 1; position <= count; ++position) {
        known.insert(questionAt(record, subject, position).text);
    }
    for (const ImportSource& source : sources) {
        // A format set by the caller wins over guessing, even if the content looks like another
        // one.
        const std::optional<Format> format =
            source.format ? source.format : guessFormat(source.text);
        if (!format) {
            result.unreadable.push_back(source.name +
                                        ": the format cannot be told from the content");
            continue;
        }
        ParsedFile parsed = parseAs(*format, source.text);
        // One unreadable report drops the whole file, including any questions parsed before it,
        // but the remaining sources are still imported.
        if (!parsed.unreadable.empty()) {
            result.unreadable.push_back(source.name + ": " + parsed.unreadable);
            continue;
        }
        // The questions and the problems of the file in the file's order.
        std::vector<Skipped> skipped;
        for (const SourceProblem& problem : parsed.problems) {
            skipped.push_back({source.name, problem.line, problem.number, problem.reason});
        }
        for (const SourceQuestion& question : parsed.questions) {
            if (std::string reason = reasonToRefuse(question, known); !reason.empty()) {
                skipped.push_back({source.name, question.line, question.number, std::move(reason)});
                continue;
            }
            // The search cannot fail, because reasonToRefuse has just counted exactly one true
            // mark. Its index then picks the answer's text: marks false, false, true, false give
            // options[2].
            const auto correct = std::find(question.correct.begin(), question.correct.end(), true);
            Question taken{
                question.text,
                {question.options[0], question.options[1], question.options[2],
                 question.options[3]},
                question.options[static_cast<std::size_t>(correct - question.correct.begin())]};
            // Positions count from 1, so count is raised before the write: with 12 questions in
            // the bank the first new one goes to 13.
            writeQuestion(record, subject, ++count, taken);
            // Adding the text at once makes a repeat later in this file, or in a later source,
            // count as already known.
            known.insert(question.text);
            ++result.added;
        }
        // Parser problems were added before the refusals, so problems at 2 and 5 and a refusal at
        // 3 need sorting into 2, 3, 5. Sorting one file at a time keeps the files in the order of
        // the sources.
        std::stable_sort(skipped.begin(), skipped.end(),
                         [](const Skipped& a, const Skipped& b) { return a.number < b.number; });
        result.skipped.insert(result.skipped.end(), skipped.begin(), skipped.end());
    }
    return result;
}

QuestionFileText readQuestionFile(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    // Reading comes first, and the file's status is looked at only to explain a failure. The calls
    // that take an error code report trouble through it instead of throwing.
    if (auto text = readFile(file, kBankSizeLimit)) return {std::move(text), {}};
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (!fs::exists(status)) return {std::nullopt, "cannot be found"};
    if (fs::is_directory(status)) return {std::nullopt, "is a folder, not a file"};
    if (fs::is_regular_file(status)) {
        const auto size = fs::file_size(file, error);
        // On failure file_size returns the largest possible value, which would pass for an
        // oversized file if the error were not tested first.
        if (!error && size > kBankSizeLimit) return {std::nullopt, "is larger than a bank can be"};
    }
    return {std::nullopt, "cannot be read"};
}

std::int64_t submitCounterAfterImport(std::size_t questionCount) {
    // Stored questions count from 1, so after an import that leaves 7 the next free position is 8.
    return static_cast<std::int64_t>(questionCount) + 1;
}

std::vector<BankProblem> checkBank(const QuestionBank& bank) {
    std::vector<BankProblem> problems = validateBank(bank);
    std::set<std::string> asked;
    for (std::size_t i = 0; i < bank.questionCount(); ++i) {
        const Question q = bank.question(i);
        // The bank is indexed from 0 here, while reported positions count from 1.
        const std::size_t position = i + 1;
        // The insert fails for a text seen before, so the first copy is not reported and each
        // later one is: three copies give two problems.
        if (!asked.insert(q.text).second) {
            problems.push_back({position, "the question " + inQuotes(q.text) + " is asked before"});
        }
        const std::vector<std::string> options(q.options.begin(), q.options.end());
        if (const auto repeated = repeatedOption(options)) {
            problems.push_back({position, "the option " + inQuotes(*repeated) + " comes twice"});
        } else if (std::count(options.begin(), options.end(), q.correct) > 1) {
            problems.push_back({position, "the correct answer equals more than one option"});
        }
        if (const std::size_t length = utf8::length(q.text); length > kQuestionTextLimit) {
            problems.push_back({position, tooLong("the question", length, kQuestionTextLimit)});
        }
        for (std::size_t k = 0; k < options.size(); ++k) {
            if (const std::size_t length = utf8::length(options[k]); length > kOptionTextLimit) {
                problems.push_back({position, tooLong("option " + std::to_string(k + 1), length,
                                                      kOptionTextLimit)});
            }
        }
    }
    // Puts validateBank's findings and those of the loop together by question. Being stable, the
    // sort keeps the order of discovery within one question.
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const BankProblem& a, const BankProblem& b) { return a.position < b.position; });
    return problems;
}

namespace {

// Gives the first matching option, or the number of options if none matches. In the exports that
// means no "=" option in GIFT and, after four options, the letter E in Aiken.
std::size_t correctIndex(const Question& q) {
    return static_cast<std::size_t>(std::find(q.options.begin(), q.options.end(), q.correct) -
                                    q.options.begin());
}

std::string exportCsv(const QuestionBank& bank) {
    std::string out =
        writeCsvRecord({"question", "option1", "option2", "option3", "option4", "correct"});
    for (std::size_t i = 0; i < bank.questionCount(); ++i) {
        const Question q = bank.question(i);
        // The last column repeats the answer's full text, not its number or letter.
        out += writeCsvRecord(
            {q.text, q.options[0], q.options[1], q.options[2], q.options[3], q.correct});
    }
    return out;
}

// GIFT reads a text as HTML unless it is marked "[plain]"; the mark goes only on a question
// whose texts HTML would change ("<", "&", runs of spaces).
std::string exportGift(const QuestionBank& bank) {
    std::string out = "// Exported from a Brainlure bank: " + std::to_string(bank.questionCount()) +
                      " questions.\n\n";
    for (std::size_t i = 0; i < bank.questionCount(); ++i) {
        const Question q = bank.question(i);
        // The mark is written once, before the question text, so a single option that htmlToText
        // would change is enough to set it for the whole question.
        bool plain = htmlToText(q.text) != q.text;
        for (const std::string& option : q.options) plain = plain || htmlToText(option) != option;
        out += "::Q" + std::to_string(i + 1) + ":: " + (plain ? "[plain]" : "") +
               escapeGift(q.text) + " {\n";
        const std::size_t correct = correctIndex(q);
        for (std::size_t k = 0; k < q.options.size(); ++k) {
            out += std::string("\t") + (k == correct ? "=" : "~") + escapeGift(q.options[k]) + "\n";
        }
        out += "}\n\n";
    }
    return out;
}

// One line a text: Aiken has no way to write a line break inside an option, and a blank line
// ends a question.
std::string exportAiken(const QuestionBank& bank, std::vector<BankProblem>& warnings) {
    std::string out;
    for (std::size_t i = 0; i < bank.questionCount(); ++i) {
        const Question q = bank.question(i);
        std::string text = q.text;
        while (text.find("\n\n") != std::string::npos) text.replace(text.find("\n\n"), 2, "\n");
        out += text + "\n";
        const std::size_t correct = correctIndex(q);
        for (std::size_t k = 0; k < q.options.size(); ++k) {
            std::string option = q.options[k];
            if (option.find('\n') != std::string::npos) {
                std::replace(option.begin(), option.end(), '\n', ' ');
                warnings.push_back({i + 1, "option " + std::to_string(k + 1) +
                                               ": its line breaks are written as spaces"});
            }
            // Letters follow the option order from A, as parseAiken requires, and aikenOption
            // needs the space after the dot to recognise the line.
            out += std::string(1, static_cast<char>('A' + k)) + ". " + option + "\n";
        }
        // With no option correct the letter after the last names none, as the bank does.
        out += "ANSWER: " + std::string(1, static_cast<char>('A' + correct)) + "\n\n";
    }
    return out;
}

}  // namespace

Exported exportBank(const QuestionBank& bank, Format format) {
    Exported exported;
    // A missing answer only adds a warning; the question is still written. These warnings come
    // before any the Aiken export adds, so the list as a whole is not sorted by position.
    for (std::size_t i = 0; i < bank.questionCount(); ++i) {
        const Question q = bank.question(i);
        if (std::find(q.options.begin(), q.options.end(), q.correct) == q.options.end()) {
            exported.warnings.push_back(
                {i + 1, "its correct answer equals no option, so an import will refuse it"});
        }
    }
    switch (format) {
        case Format::Csv:
            exported.text = exportCsv(bank);
            break;
        case Format::Gift:
            exported.text = exportGift(bank);
            break;
        case Format::Aiken:
            exported.text = exportAiken(bank, exported.warnings);
            break;
        default:
            // Position 0 stands for the bank as a whole, since questions count from 1. The text
            // stays empty, so a caller can tell this failure only by the warning.
            exported.warnings.push_back({0, "this format cannot be exported"});
            break;
    }
    return exported;
}

}  // namespace brainlure::bankio

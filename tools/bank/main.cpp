// brainlure-bank: brings teachers' question files into a Brainlure bank, checks a bank as the
// game does, and writes a bank out in teachers' formats. See brainlure-bank.1.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/CommandLine.h"
#include "game/bankio/BankFiles.h"
#include "game/custom/QuestionForm.h"
#include "game/state/Keys.h"
#include "game/state/SettingsFile.h"
#include "platform/api/Files.h"
#include "platform/api/System.h"
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace fs = std::filesystem;
using namespace brainlure;

namespace {

// The exit statuses, as the manual page lists them.
enum Exit : int {
    kClean = exit_status::kDone,  // done; every question taken, or the bank is clean
    kProblems =
        1,  // done, but questions were skipped, a file was not read, or the bank has problems
    kUsage = exit_status::kBadCommandLine,
    kFailed = 3,  // a bank could not be read or written: nothing was changed
};

// With --help, parseArguments prints this text, then the option list that describeOptions makes,
// then kExitText; the blank lines at the joins keep the three parts apart.
constexpr const char* kUsageText =
    "Usage: brainlure-bank import FILE... [--format F] [--into BANK] [--subject NAME]\n"
    "       brainlure-bank check BANK [--subject NAME]\n"
    "       brainlure-bank export BANK --format csv|gift|aiken [--output FILE] [--subject NAME]\n"
    "       brainlure-bank --help | --version\n"
    "\n"
    "  import   appends the four-option multiple-choice questions of the files to the bank\n"
    "           and lists, with file and line, every question it could not take\n"
    "  check    lists every problem of a bank; exit status 0 only for a clean bank\n"
    "  export   writes a bank out (standard output unless --output is given)\n"
    "\n";

constexpr const char* kExitText =
    "\n"
    "Exit status: 0 done and clean, 1 questions skipped or problems found, 2 a wrong command\n"
    "line, 3 a bank could not be read or written (nothing was changed).\n";

// The command line: the command, its files and its options.
struct Arguments {
    // The first word that is not an option, kept unchecked until main compares it with the three
    // commands.
    std::string command;
    // The words after the command, in the order given. Import needs at least one; check and export
    // need exactly one.
    std::vector<std::string> files;
    // Kept as typed; runImport and runExport turn it into a bankio::Format and refuse a name that
    // formatNamed does not know.
    std::optional<std::string> format;
    // Left unset, import uses defaultBank(), checks that the game has been started and treats the
    // bank as the game's own in updateGameStore.
    std::optional<fs::path> into;
    std::optional<std::string> subject;
    std::optional<fs::path> output;
    bool help = false;
    bool version = false;
};

// Each entry's callback holds a reference into `arguments`, so the object must stay alive and in
// place for as long as the table is used for parsing.
std::vector<CommandLineOption> optionTable(Arguments& arguments) {
    // The inner lambda refers to the field itself, not to the parameter, so it stays valid after
    // this helper returns. It accepts whatever is typed; an unknown format or subject is only
    // found later, by the command that uses it.
    auto text = [](std::optional<std::string>& target) {
        return [&target](const std::string& value) -> std::optional<std::string> {
            target = value;
            return std::nullopt;
        };
    };
    auto path = [](std::optional<fs::path>& target) {
        return [&target](const std::string& value) -> std::optional<std::string> {
            target = fs::path(value);
            return std::nullopt;
        };
    };
    // Ignores its value. Options made with it have an empty value name, which is how
    // parseArguments knows not to take the next word along with them.
    auto flag = [](bool& target) {
        return [&target](const std::string&) -> std::optional<std::string> {
            target = true;
            return std::nullopt;
        };
    };
    return {
        {"format", "F",
         "gift, aiken, moodle (Moodle XML), csv, opentdb (open trivia JSON) or\n"
         "bank (the game's own); guessed from the content when not given",
         text(arguments.format)},
        {"into", "BANK",
         "the bank to add to (default: the game's custom_questions.json in\n"
         "$XDG_DATA_HOME/brainlure)",
         path(arguments.into)},
        {"subject", "NAME",
         "the subject whose lists the bank holds (Maths, English, ... Custom);\n"
         "by default the one the bank's lists or file name show, else Custom",
         text(arguments.subject)},
        {"output", "FILE", "where export writes", path(arguments.output)},
        {"help", "", "shows this and exits", flag(arguments.help)},
        {"version", "", "shows the version and exits", flag(arguments.version)},
    };
}

// Returns the exit status, so that a caller can report the mistake and leave in one statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "brainlure-bank: %s\nTry 'brainlure-bank --help'.\n", message.c_str());
    return kUsage;
}

// The command line, or the exit status when there is nothing more to do. The words that are
// no option nor an option's value are the command and its files; the options go to the
// shared parser.
std::variant<Arguments, int> parseArguments(int argc, char** argv) {
    Arguments arguments;
    // The table writes into the `arguments` above, so that object has to be declared first and be
    // the one returned.
    const std::vector<CommandLineOption> options = optionTable(arguments);
    std::vector<std::string> optionWords;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A lone "-" counts as a plain word. For "import a.csv --into b.json", `words` becomes
        // import, a.csv and `optionWords` becomes --into, b.json.
        if (!word.starts_with("-") || word == "-") {
            words.push_back(word);
            continue;
        }
        optionWords.push_back(word);
        // Only the exact long form matches. A word such as "--format=csv" finds no entry here and
        // goes to the shared parser alone, without the word after it.
        const auto option = std::find_if(options.begin(), options.end(), [&](const auto& o) {
            return "--" + std::string(o.name) == word;
        });
        // The value has to move along with its option, or the bank after --into would be counted
        // among the files. It is taken even when it starts with a dash; an option that is the last
        // word goes on without one.
        if (option != options.end() && !option->valueName.empty() && i + 1 < argc) {
            optionWords.push_back(argv[++i]);
        }
    }
    // Options are parsed before the command is looked at, so --help and --version work without a
    // command. When both are given, help wins.
    if (const auto error = parseCommandLine(options, optionWords)) return usageError(*error);
    if (arguments.help) {
        std::printf("%s%s%s", kUsageText, describeOptions(options).c_str(), kExitText);
        return kClean;
    }
    if (arguments.version) {
        std::printf("brainlure-bank %s\n", BRAINLURE_VERSION);
        return kClean;
    }
    if (words.empty()) return usageError("no command: import, check or export");
    arguments.command = words.front();
    arguments.files.assign(words.begin() + 1, words.end());
    return arguments;
}

fs::path defaultBank() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // The division binds tighter than the conditional, so ".local/share" is added only to the home
    // folder. With HOME=/home/u and no XDG_DATA_HOME the folder is /home/u/.local/share. An empty
    // variable counts as unset, and without HOME the path starts at the current folder.
    const fs::path folder =
        data && *data ? fs::path(data) : fs::path(home && *home ? home : ".") / ".local/share";
    return folder / "brainlure" / std::string(subjectNamed("Custom").bankFile);
}

// Console lines of the preference store go to the standard error.
class ErrorConsole final : public Console {
public:
    void line(std::string_view text) override {
        // A string_view need not end in a null character, so its length is passed as the
        // precision.
        std::fprintf(stderr, "brainlure-bank: %.*s\n", static_cast<int>(text.size()), text.data());
    }
};

// A bank as read from its file, with the subject whose lists it holds.
struct LoadedBank {
    // Starts as an empty object rather than null, so a missing bank passes through the later steps
    // like a bank without lists.
    BankRecord record = BankRecord::object();
    // Not owned. It is null only while openBank is working: every successful return has set it.
    const Subject* subject = nullptr;
};

// The bank's record and its subject; a missing bank is an empty one when `mayBeMissing`.
std::variant<LoadedBank, std::string> openBank(const fs::path& path, const Arguments& arguments,
                                               bool mayBeMissing) {
    LoadedBank bank;
    // A subject named on the command line overrides what the bank shows, and an unknown name is an
    // error instead of falling back to the guesses below.
    if (arguments.subject) {
        bank.subject = bankio::subjectCalled(*arguments.subject);
        if (!bank.subject) return "no subject called " + *arguments.subject;
    }
    std::error_code error;
    if (fs::exists(path, error)) {
        const auto text = readFile(path, kBankSizeLimit);
        if (!text) return path.string() + ": cannot be read, or is larger than a bank can be";
        auto read = bankio::readBankJson(*text);
        if (const auto* reason = std::get_if<std::string>(&read))
            return path.string() + ": " + *reason;
        bank.record = std::move(std::get<BankRecord>(read));
        // Valid JSON can still be an array or a number, which could not hold a subject's lists.
        if (!bank.record.is_object()) return path.string() + ": its top level is not an object";
    } else if (!mayBeMissing) {
        return path.string() + ": no such file";
    }
    // The guesses run from the strongest to the weakest: the lists in the record, then the file
    // name, then Custom. Each is tried only when the ones before it found nothing.
    if (!bank.subject) bank.subject = bankio::subjectOfRecord(bank.record);
    if (!bank.subject) bank.subject = bankio::subjectOfFileName(path.filename().string());
    if (!bank.subject) bank.subject = &subjectNamed("Custom");
    return bank;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "brainlure-bank: %s\n", message.c_str());
    return kFailed;
}

// The game plays the custom lists from its preference store and writes the editor's next
// question at `submitcounter`: both follow an import into the game's own custom bank.
void updateGameStore(const fs::path& bankPath, const BankRecord& record, const Subject& subject,
                     bool isDefaultBank) {
    // The store is looked for beside the bank, so a bank given with --into is matched with the
    // store in its own folder.
    const fs::path store = bankPath.parent_path() / "preferences.db";
    std::error_code error;
    // Built-in subjects never touch the store. A bank given with --into updates one only where it
    // already exists, so importing into some other folder leaves no new database there.
    if (subject.builtIn || (!isDefaultBank && !fs::exists(store, error))) return;
    // Declared before the store that is given it, so it is destroyed after the store.
    ErrorConsole console;
    SqlitePreferenceStore prefs(store, console);
    prefs.save(keys::kSubmitCounter,
               bankio::submitCounterAfterImport(questionCountOf(record, subject)));
    // copyBankToStore takes parsed lists, not a record, so the record goes through its text form.
    // If that text does not parse, the lists in the store stay as they are and only the counter
    // has changed.
    const auto bank = parseBank(formatBankRecord(record), subject);
    if (const auto* lists = std::get_if<QuestionBank>(&bank))
        copyBankToStore(*lists, subject, prefs);
}

// The command line is checked first, then the bank is opened and every source read. Questions are
// added to the record in memory, and the disk is touched only after that: the bank first, then the
// game's store, so the store never gets questions that the bank file could not take.
int runImport(const Arguments& arguments) {
    if (arguments.files.empty()) return usageError("import needs at least one FILE");
    if (arguments.output) return usageError("--output belongs to export");
    std::optional<bankio::Format> format;
    if (arguments.format) {
        format = bankio::formatNamed(*arguments.format);
        if (!format) return usageError("no format " + *arguments.format);
    }
    const fs::path bankPath = arguments.into.value_or(defaultBank());
    // The game's first start replaces its custom bank with the starter one, so questions put
    // there before it would be lost.
    std::error_code missing;
    if (!arguments.into &&
        !fs::exists(bankPath.parent_path() / std::string(SettingsFile::kFileName), missing)) {
        return fail("the game has not been started yet, and its first start replaces " +
                    bankPath.string() + ": start it once, then import (or use --into BANK)");
    }
    // Import may start a new bank, so a missing file is accepted here, unlike in check and export.
    auto loaded = openBank(bankPath, arguments, true);
    if (const auto* reason = std::get_if<std::string>(&loaded))
        return fail(*reason + "; nothing was imported");
    LoadedBank& bank = std::get<LoadedBank>(loaded);

    std::vector<bankio::ImportSource> sources;
    int status = kClean;
    for (const std::string& file : arguments.files) {
        bankio::QuestionFileText read = bankio::readQuestionFile(file);
        if (!read.text) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), read.problem.c_str());
            // One unreadable file does not stop the others; it is only remembered in the exit
            // status.
            status = kProblems;
            continue;
        }
        // Without --format the format stays empty for every source; with it, the same one applies
        // to all the files.
        sources.push_back({file, std::move(*read.text), format});
    }
    // The new questions go into `bank.record` itself, which is what is written below.
    const bankio::ImportResult result =
        bankio::importQuestions(bank.record, *bank.subject, sources);
    for (const std::string& unreadable : result.unreadable) {
        // The hint depends on the exact ending of the message, so rewording that message in bankio
        // would silently drop it.
        std::fprintf(
            stderr, "%s%s\n", unreadable.c_str(),
            unreadable.ends_with("told from the content") ? "; name it with --format" : "");
    }
    for (const bankio::Skipped& skipped : result.skipped) {
        std::fprintf(stderr, "%s\n", bankio::describe(skipped).c_str());
    }
    // When nothing was added the bank is not rewritten, and a missing one is not created.
    if (result.added > 0) {
        std::error_code error;
        // A bare name such as "my.json" has an empty parent path, for which there is no folder to
        // make. The error is not looked at, because without the folder the write below fails and
        // is reported.
        if (!bankPath.parent_path().empty()) fs::create_directories(bankPath.parent_path(), error);
        if (!writeFileAtomically(bankPath, formatBankRecord(bank.record))) {
            return fail(bankPath.string() + ": cannot be written; it was left as it was");
        }
        // The last argument depends on whether --into was given, not on comparing paths: naming
        // the default bank with --into still counts as another bank.
        updateGameStore(bankPath, bank.record, *bank.subject, !arguments.into);
    }
    // The summary goes to standard output and the details to standard error. Of ten questions with
    // two refused it says 8 added and 2 skipped, and the exit status is 1.
    std::printf("%zu added to %s, %zu skipped\n", result.added, bankPath.c_str(),
                result.skipped.size());
    // This only ever raises the status, so a file that could not be read above still counts when
    // nothing was skipped.
    if (!result.skipped.empty() || !result.unreadable.empty()) status = kProblems;
    return status;
}

int runCheck(const Arguments& arguments) {
    if (arguments.files.size() != 1) return usageError("check takes one BANK");
    if (arguments.format || arguments.into || arguments.output) {
        return usageError("check takes only --subject");
    }
    const fs::path path = arguments.files.front();
    auto loaded = openBank(path, arguments, false);
    if (const auto* reason = std::get_if<std::string>(&loaded)) {
        std::fprintf(stderr, "%s\n", reason->c_str());
        return kProblems;
    }
    const LoadedBank& bank = std::get<LoadedBank>(loaded);
    // parseBank takes text, so the record is written out again first. What is checked is therefore
    // the bank in the form import would save it, not the bytes of the file.
    const std::string text = formatBankRecord(bank.record);
    const auto parsed = parseBank(text, *bank.subject);
    // A bank that does not parse gives this one reason and ends here; the question by question
    // check needs parsed lists.
    if (const auto* error = std::get_if<BankError>(&parsed)) {
        std::printf("%s: %s\n", path.c_str(), error->reason.c_str());
        return kProblems;
    }
    const QuestionBank& lists = std::get<QuestionBank>(parsed);
    const auto problems = bankio::checkBank(lists);
    for (const BankProblem& problem : problems) {
        // Position 0 marks a problem that belongs to no single question, so it is printed without
        // a number.
        if (problem.position == 0) {
            std::printf("%s: %s\n", path.c_str(), problem.what.c_str());
        } else {
            std::printf("%s: question %zu: %s\n", path.c_str(), problem.position,
                        problem.what.c_str());
        }
    }
    std::printf("%s: %zu questions of %.*s, %zu problems\n", path.c_str(), lists.questionCount(),
                static_cast<int>(bank.subject->name.size()), bank.subject->name.data(),
                problems.size());
    return problems.empty() ? kClean : kProblems;
}

int runExport(const Arguments& arguments) {
    if (arguments.files.size() != 1) return usageError("export takes one BANK");
    if (arguments.into) return usageError("--into belongs to import");
    // A missing --format and an unknown name both end up empty and get the same message. Formats
    // that import knows but export cannot write are turned away by the same test.
    const auto format = arguments.format ? bankio::formatNamed(*arguments.format) : std::nullopt;
    if (!format || (*format != bankio::Format::Csv && *format != bankio::Format::Gift &&
                    *format != bankio::Format::Aiken)) {
        return usageError("export needs --format csv, gift or aiken");
    }
    const fs::path path = arguments.files.front();
    auto loaded = openBank(path, arguments, false);
    if (const auto* reason = std::get_if<std::string>(&loaded)) return fail(*reason);
    const LoadedBank& bank = std::get<LoadedBank>(loaded);
    // The whole bank must parse before anything is written, so a bad bank gives no partial output.
    const auto parsed = parseBank(formatBankRecord(bank.record), *bank.subject);
    if (const auto* error = std::get_if<BankError>(&parsed))
        return fail(path.string() + ": " + error->reason);
    const bankio::Exported exported = bankio::exportBank(std::get<QuestionBank>(parsed), *format);
    // Warnings go to standard error to keep them out of the exported text when that goes to
    // standard output. They do not change the exit status, which stays 0.
    for (const BankProblem& warning : exported.warnings) {
        std::fprintf(stderr, "%s: question %zu: %s\n", path.c_str(), warning.position,
                     warning.what.c_str());
    }
    if (arguments.output) {
        if (!writeFileAtomically(*arguments.output, exported.text)) {
            return fail(arguments.output->string() + ": cannot be written");
        }
    } else {
        // Written by length and with nothing added, so standard output gets the same bytes that
        // --output would put in the file.
        std::fwrite(exported.text.data(), 1, exported.text.size(), stdout);
    }
    return kClean;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = parseArguments(argc, argv);
    // A number here means that parsing has already finished the job, by printing help or the
    // version or by reporting a mistake.
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const Arguments& arguments = std::get<Arguments>(parsed);
    if (arguments.command == "import") return runImport(arguments);
    if (arguments.command == "check") return runCheck(arguments);
    if (arguments.command == "export") return runExport(arguments);
    return usageError("no command " + arguments.command + ": import, check or export");
}

/*
 * Turns scenario files into the runs and expectations a test carries out. The parser goes through
 * a file line by line, adding to the last run in the list until a restart line opens another.
 * Directives fill that run's options and expectations, while their text also stays in its script.
 */
#include "tests/support/ScenarioScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace brainlure::testing {
namespace {

// Splits a line into words; double quotes keep spaces inside a word.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false;
    // Tells an empty quoted word from no word at all: "" yields an empty string, while repeated
    // spaces yield nothing.
    bool any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) out.push_back(word);
    return out;
}

}  // namespace

std::vector<ScriptedRun> parseScenarioScript(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<ScriptedRun> runs(1);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        ScriptedRun& run = runs.back();
        // The name must be followed by a space or the line's end, so "#expect" does not also
        // accept "#expect-not" or "#expect-count".
        auto directive = [&](const std::string& name) {
            return line.rfind(name, 0) == 0 &&
                   (line.size() == name.size() || line[name.size()] == ' ');
        };
        if (directive("#restart")) {
            // Growing the vector may move its elements and leave `run` dangling, so the loop goes
            // straight to the next line, where the reference is taken anew.
            runs.emplace_back();
            continue;
        }
        if (directive("#options")) {
            const auto more = splitWords(line.substr(8));
            run.options.insert(run.options.end(), more.begin(), more.end());
        } else if (directive("#allow-errors")) {
            run.allowErrors = true;
        } else if (directive("#expect-count")) {
            std::istringstream rest(line.substr(13));
            Expectation e{Expectation::Kind::Count};
            // Reads the number and leaves the rest of the line as JSON: "8 {...}" gives count 8
            // and the object as pattern.
            rest >> e.count;
            std::string json;
            std::getline(rest, json);
            e.pattern = nlohmann::json::parse(json);
            e.line = number;
            run.expectations.push_back(e);
        } else if (directive("#expect-not")) {
            run.expectations.push_back(
                {Expectation::Kind::Never, 0, nlohmann::json::parse(line.substr(11)), number});
        } else if (directive("#expect")) {
            run.expectations.push_back(
                {Expectation::Kind::InOrder, 0, nlohmann::json::parse(line.substr(7)), number});
        }
        run.script += line + "\n";
    }
    return runs;
}

std::vector<std::filesystem::path> scenarioScripts() {
    std::vector<std::filesystem::path> files;
    // With the error code, a missing folder gives an empty list instead of an exception.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(sourceFolder() / "tests" / "scenarios", error)) {
        if (entry.path().extension() == ".script") files.push_back(entry.path());
    }
    // Directory iteration has no specified order, so sorting keeps the list the same across
    // machines.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace brainlure::testing

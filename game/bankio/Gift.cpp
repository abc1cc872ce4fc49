// GIFT, the text format of Moodle's question bank: "::title:: question { =right ~wrong ... }",
// one question after another, separated by blank lines; "//" starts a comment line; "\" escapes
// the characters ~ = # { } : and \, and "\n" is a line break.

#include <algorithm>
#include <charconv>

#include "game/bankio/Formats.h"
#include "game/bankio/Gift.h"
#include "game/bankio/Html.h"
#include "game/bankio/Text.h"

namespace brainlure::bankio {
namespace {

constexpr std::string_view kSpecial = "~=#{}:\\";

// The offset of the first `c` at or after `from` that no backslash escapes.
std::size_t findUnescaped(std::string_view text, char c, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == c) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (kSpecial.find(next) != std::string_view::npos) {
                out += next;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A text of the question in the format its "[html]", "[plain]", "[moodle]" or "[markdown]"
// prefix names; Moodle's own default, like "[html]", may hold markup and entities.
struct TextFormat {
    bool html = true;
};

std::string finish(std::string_view raw, TextFormat format) {
    // Line breaks in the file are only where the author wrapped the line; "\n" is a real one.
    std::string text(trimmed(raw));
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (format.html) text = htmlToText(text);
    return cleanText(unescape(text));
}

struct Block {
    std::size_t line = 0;
    std::string text;  // comment lines removed, LF line ends
};

// The questions of the file, each with the line it starts on; a blank line inside an open
// answer block does not end the question.
std::vector<Block> blocksOf(std::string_view file) {
    const std::string text = withUnixLineEnds(withoutByteOrderMark(file));
    std::vector<Block> blocks;
    Block current;
    int depth = 0;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        ++lineNumber;
        start = end + 1;
        const std::string_view bare = trimmed(line);
        if (bare.starts_with("//")) continue;
        if (bare.empty() && depth == 0) {
            if (!trimmed(current.text).empty()) blocks.push_back(current);
            current = Block{};
            continue;
        }
        if (trimmed(current.text).empty()) current.line = lineNumber;
        current.text += line;
        current.text += '\n';
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\') {
                ++i;
            } else if (line[i] == '{') {
                ++depth;
            } else if (line[i] == '}' && depth > 0) {
                --depth;
            }
        }
    }
    if (!trimmed(current.text).empty()) blocks.push_back(current);
    return blocks;
}

// The answers of a multiple-choice block: each starts with "=" (right) or "~" (wrong, or right
// with a weight of 100 %: "~%100%"), may carry a weight "%50%" and feedback after "#".
struct Answer {
    std::string text;
    bool correct = false;
};

std::vector<Answer> answersOf(std::string_view block, TextFormat format) {
    std::vector<Answer> answers;
    std::size_t i = 0;
    while (i < block.size()) {
        if (block[i] == '\\') {
            i += 2;
            continue;
        }
        if (block[i] != '=' && block[i] != '~') {
            ++i;
            continue;
        }
        Answer answer;
        answer.correct = block[i] == '=';
        std::size_t end = i + 1;
        while (end < block.size() && block[end] != '=' && block[end] != '~') {
            end += block[end] == '\\' ? 2 : 1;
        }
        end = std::min(end, block.size());
        std::string_view body = trimmed(block.substr(i + 1, end - i - 1));
        if (body.starts_with('%')) {
            const std::size_t close = body.find('%', 1);
            if (close != std::string_view::npos) {
                double weight = 0;
                const std::string_view digits = body.substr(1, close - 1);
                std::from_chars(digits.data(), digits.data() + digits.size(), weight);
                answer.correct = weight >= 100;
                body = trimmed(body.substr(close + 1));
            }
        }
        const std::size_t feedback = findUnescaped(body, '#');
        answer.text = finish(body.substr(0, feedback), format);
        answers.push_back(std::move(answer));
        i = end;
    }
    return answers;
}

}  // namespace

ParsedFile parseGift(std::string_view file) {
    ParsedFile parsed;
    std::size_t number = 0;
    for (const Block& block : blocksOf(file)) {
        std::string_view text = trimmed(block.text);
        if (text.starts_with("$CATEGORY:")) continue;
        ++number;
        auto refuse = [&](std::string reason) {
            parsed.problems.push_back({block.line, number, std::move(reason)});
        };
        if (text.starts_with("::")) {
            const std::size_t close = text.find("::", 2);
            if (close != std::string_view::npos) text = trimmed(text.substr(close + 2));
        }
        TextFormat format;
        if (text.starts_with('[')) {
            const std::size_t close = text.find(']');
            const std::string name =
                lowerAscii(text.substr(1, close == std::string_view::npos ? 0 : close - 1));
            if (name == "plain" || name == "markdown" || name == "html" || name == "moodle") {
                format.html = name == "html" || name == "moodle";
                text = trimmed(text.substr(close + 1));
            }
        }
        const std::size_t open = findUnescaped(text, '{');
        const std::size_t close =
            open == std::string_view::npos ? open : findUnescaped(text, '}', open);
        if (open == std::string_view::npos || close == std::string_view::npos) {
            refuse("not a multiple-choice question (no answers in braces)");
            continue;
        }
        const std::string_view inside = trimmed(text.substr(open + 1, close - open - 1));
        const std::string_view after = trimmed(text.substr(close + 1));
        SourceQuestion question{.line = block.line, .number = number};
        question.text = finish(text.substr(0, open), format);
        // Answers in the middle of the text make a gap to fill in.
        if (!after.empty()) question.text += " _____ " + finish(after, format);

        const std::string kind = lowerAscii(trimmed(inside.substr(0, findUnescaped(inside, '#'))));
        if (inside.empty()) {
            refuse("not a multiple-choice question (an essay question)");
            continue;
        }
        if (inside.starts_with('#')) {
            refuse("not a multiple-choice question (a numerical question)");
            continue;
        }
        if (kind == "t" || kind == "f" || kind == "true" || kind == "false") {
            refuse("not four options (a true/false question has two)");
            continue;
        }
        if (inside.find("->") != std::string_view::npos) {
            refuse("not a multiple-choice question (a matching question)");
            continue;
        }
        const std::vector<Answer> answers = answersOf(inside, format);
        if (std::none_of(answers.begin(), answers.end(),
                         [](const Answer& a) { return !a.correct; }) &&
            findUnescaped(inside, '~') == std::string_view::npos) {
            refuse("not a multiple-choice question (a short-answer question)");
            continue;
        }
        for (const Answer& answer : answers) {
            question.options.push_back(answer.text);
            question.correct.push_back(answer.correct);
        }
        parsed.questions.push_back(std::move(question));
    }
    return parsed;
}

std::string escapeGift(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (kSpecial.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace brainlure::bankio

// Moodle XML: <quiz> holding <question type="multichoice"> elements, each with its
// <questiontext> and <answer fraction="100"> elements. The reader resolves no external entity
// and fetches nothing: pugixml knows only XML's own five entities and character references,
// and skips a document type declaration.

#include <pugixml.hpp>

#include <cstdlib>

#include "game/bankio/Formats.h"
#include "game/bankio/Html.h"
#include "game/bankio/Text.h"

namespace brainlure::bankio {
namespace {

// The text of an element with a format attribute (questiontext, answer): HTML unless the
// attribute names another format.
std::string textOf(const pugi::xml_node& element, std::string_view inherited = "html") {
    const pugi::xml_attribute attribute = element.attribute("format");
    const std::string format = attribute ? lowerAscii(attribute.value()) : std::string(inherited);
    const std::string raw = element.child("text").child_value();
    return cleanText(format == "html" ? htmlToText(raw) : raw);
}

}  // namespace

ParsedFile parseMoodleXml(std::string_view file) {
    ParsedFile parsed;
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(file.data(), file.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        parsed.unreadable = "not well-formed XML at line " +
                            std::to_string(lineAt(file, static_cast<std::size_t>(result.offset))) +
                            ": " + result.description();
        return parsed;
    }
    const pugi::xml_node quiz = document.child("quiz");
    if (!quiz) {
        parsed.unreadable = "not Moodle XML: the document holds no <quiz>";
        return parsed;
    }
    std::size_t number = 0;
    for (const pugi::xml_node& element : quiz.children("question")) {
        const std::string type = element.attribute("type").value();
        if (type == "category") continue;
        ++number;
        const std::size_t line = lineAt(file, static_cast<std::size_t>(element.offset_debug()));
        if (type != "multichoice") {
            parsed.problems.push_back(
                {line, number, "not a multiple-choice question (a " + type + " question)"});
            continue;
        }
        SourceQuestion question{.line = line, .number = number};
        const pugi::xml_node text = element.child("questiontext");
        question.text = textOf(text);
        const pugi::xml_attribute textFormat = text.attribute("format");
        const std::string inherited = textFormat ? lowerAscii(textFormat.value()) : "html";
        for (const pugi::xml_node& answer : element.children("answer")) {
            question.options.push_back(textOf(answer, inherited));
            question.correct.push_back(std::atof(answer.attribute("fraction").value()) >= 100);
        }
        parsed.questions.push_back(std::move(question));
    }
    return parsed;
}

}  // namespace brainlure::bankio

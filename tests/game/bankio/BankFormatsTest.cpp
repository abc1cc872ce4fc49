// Teachers' question files: each format read from a file like the ones teachers have, every
// reason a question is refused, and a bank written out and read back unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bankio/BankFiles.h"
#include "game/bankio/Csv.h"
#include "game/bankio/Html.h"
#include "game/custom/QuestionForm.h"
#include "tests/game/quiz/QuizFixtures.h"

namespace brainlure::bankio {
namespace {

using testing::bankOf;

// The subject whose bank the imports below go into; its members in a record end in "_custom".
const Subject& custom() {
    return subjectNamed("Custom");
}

// Positions in a record count from 1, hence the loop that runs up to and including the count.
std::vector<Question> questionsOf(const BankRecord& record) {
    std::vector<Question> questions;
    for (std::size_t p = 1; p <= questionCountOf(record, custom()); ++p) {
        questions.push_back(questionAt(record, custom(), p));
    }
    return questions;
}

// Gives one line for each refused question and then one for each unreadable file, so an empty text
// means that everything was taken.
std::string describeAll(const ImportResult& result) {
    std::string all;
    for (const Skipped& skipped : result.skipped) all += describe(skipped) + "\n";
    for (const std::string& unreadable : result.unreadable) all += unreadable + "\n";
    return all;
}

// --- the CSV reader

struct CsvCase {
    const char* name;
    std::string text;
    char delimiter;
    std::vector<std::vector<std::string>> records;  // expected fields
    std::vector<std::size_t> lines;                 // the line each record starts on
    // Left out of a case, it stays 0 and the records are compared instead.
    std::size_t errorLine = 0;                      // > 0: an error is expected there
};

TEST(CsvReader, ReadsRfc4180Strictly) {
    const std::vector<CsvCase> cases = {
        {"plain", "a,b\nc,d\n", ',', {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"windows line ends and no final one", "a,b\r\nc,d", ',', {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"byte-order mark", "\xEF\xBB\xBFq;x\n1;2\n", ';', {{"q", "x"}, {"1", "2"}}, {1, 2}},
        {"quotes, commas and line breaks inside fields",
         "\"say \"\"hi\"\", then go\",\"one\r\ntwo\"\nnext,row\n",
         ',',
         {{"say \"hi\", then go", "one\ntwo"}, {"next", "row"}},
         {1, 3}},
        {"empty fields and blank lines",
         "a,,c\n\n,,\n",
         ',',
         {{"a", "", "c"}, {"", "", ""}},
         {1, 3}},
        {"a quote inside an unquoted field", "a,b\"c\n", ',', {}, {}, 1},
        {"text after a closing quote", "x\n\"a\"b,c\n", ',', {}, {}, 2},
        {"a quote never closed", "a,b\n\"open,\nstill\n", ',', {}, {}, 2},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readCsv(c.text, c.delimiter);
        if (c.errorLine > 0) {
            ASSERT_TRUE(std::holds_alternative<CsvError>(read));
            EXPECT_EQ(std::get<CsvError>(read).line, c.errorLine);
            // There are no records to compare, and std::get for them would throw.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<CsvRecord>>(read))
            << std::get<CsvError>(read).reason;
        const auto& records = std::get<std::vector<CsvRecord>>(read);
        // Has to stop the test on a mismatch, since the loop indexes the expected records and
        // lines by the same number.
        ASSERT_EQ(records.size(), c.records.size());
        for (std::size_t r = 0; r < records.size(); ++r) {
            EXPECT_EQ(records[r].fields, c.records[r]);
            EXPECT_EQ(records[r].line, c.lines[r]);
        }
    }
}

TEST(CsvReader, WritesWhatItReads) {
    // Each field after the first tries one thing that quoting or splitting could lose: a
    // delimiter, quotes, a line break, outer spaces, and an empty field at the very end.
    const std::vector<std::string> fields{"plain",      "with, comma", "with \"quotes\"",
                                          "two\nlines", " spaced ",    ""};
    for (char delimiter : {',', ';'}) {
        const auto read = readCsv(writeCsvRecord(fields, delimiter), delimiter);
        ASSERT_TRUE(std::holds_alternative<std::vector<CsvRecord>>(read));
        EXPECT_EQ(std::get<std::vector<CsvRecord>>(read).at(0).fields, fields);
    }
    // In both samples the other delimiter appears too, but only inside a quoted field, and must
    // not win.
    EXPECT_EQ(guessCsvDelimiter("question;option1;\"a,b,c\";x\n"), ';');
    EXPECT_EQ(guessCsvDelimiter("question,option1,\"a;b;c\",x\n"), ',');
}

// Tags go before entities are decoded, so "&lt;b&gt;" ends as the visible text "<b>" and is not
// removed as a tag. Line breaks come from <br/> and from paragraphs; a newline in the source is
// just white space, and a run of white space shrinks to one space. What is not markup stays as
// typed: the "<" of "2 < 3" and the entity "&and;". A soft hyphen is dropped.
TEST(Html, DecodesMarkupAndEntitiesToPlainText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Tom &amp; Jerry&#039;s &quot;show&quot;", "Tom & Jerry's \"show\""},
        {"<p>Which is <b>bold</b>?</p>", "Which is bold?"},
        {"line one<br/>line two", "line one\nline two"},
        {"<p>first</p>\n<p>second</p>", "first\nsecond"},
        {"&lt;b&gt; is a tag", "<b> is a tag"},
        {"caf&eacute; &#x10D;&#267;&nbsp;&ndash; x", "café čċ – x"},
        {"2 < 3 &and; 4 > 1", "2 < 3 &and; 4 > 1"},
        {"Pok&eacute;&shy;mon", "Pokémon"},
        {"  many   spaces\n here ", "many spaces here"},
        {"<!-- hidden -->shown", "shown"},
    };
    for (const auto& [html, text] : cases) EXPECT_EQ(htmlToText(html), text) << html;
}

// --- the formats

struct Expected {
    std::string text;
    std::array<std::string, 4> options;
    // The text of the right option, not its letter or number, whichever of these the file used.
    std::string correct;
};

struct FormatCase {
    const char* name;
    Format format;
    std::string file;
    std::vector<Expected> taken;
    std::vector<std::string> skipped;  // describe() of each skipped question, in order
};

std::vector<FormatCase> formatCases() {
    return {
        {"GIFT",
         Format::Gift,
         "// Mistoqsijiet tal-Malti\r\n"
         "$CATEGORY: Malti\r\n"
         "\r\n"
         "::Q1:: X'inhi l-belt kapitali ta\\' Malta\\: il-Belt? {\r\n"
         "  =Il-Belt Valletta #tajjeb!\r\n"
         "  ~L-Imdina\r\n"
         "  ~Ħal Qormi\r\n"
         "  ~Iż-Żurrieq\r\n"
         "}\r\n"
         "\r\n"
         "[html]<p>Which sign is &quot;equals&quot;?</p> {~\\~ =\\= #right ~\\# ~\\{\\}}\r\n"
         "\r\n"
         "Two\\nlines and a %weight? {~%100%yes ~%50%half ~no ~never}\r\n"
         "\r\n"
         "The sun is a star. {T}\r\n"
         "\r\n"
         "What is 2+2? {=4 ~3 ~5}\r\n"
         "\r\n"
         "Name a colour. {=red =blue}\r\n",
         {{"X'inhi l-belt kapitali ta\\' Malta: il-Belt?",
           {"Il-Belt Valletta", "L-Imdina", "Ħal Qormi", "Iż-Żurrieq"},
           "Il-Belt Valletta"},
          {"Which sign is \"equals\"?", {"~", "=", "#", "{}"}, "="},
          {"Two\nlines and a %weight?", {"yes", "half", "no", "never"}, "yes"}},
         {"quiz.gift:15: not four options (a true/false question has two)",
          "quiz.gift:17: not four options (it has 3)",
          "quiz.gift:19: not a multiple-choice question (a short-answer question)"}},
        {"Aiken",
         Format::Aiken,
         "\xEF\xBB\xBFX'jismu l-\"pjaneta\" ħamra?\r\n"
         "A. Venere\r\n"
         "B) Marte\r\n"
         "C. Ġove, il-kbir\r\n"
         "D. Saturnu\r\n"
         "ANSWER: B\r\n"
         "\r\n"
         "Only three?\r\n"
         "A. one\r\n"
         "B. two\r\n"
         "C. three\r\n"
         "ANSWER: A\r\n"
         "\r\n"
         "Which letter?\r\n"
         "A. a\r\n"
         "B. b\r\n"
         "C. c\r\n"
         "D. d\r\n"
         "ANSWER: E\r\n"
         "\r\n"
         "No answer line\r\n"
         "A. a\r\n"
         "B. b\r\n",
         {{"X'jismu l-\"pjaneta\" ħamra?",
           {"Venere", "Marte", "Ġove, il-kbir", "Saturnu"},
           "Marte"}},
         {"quiz.txt:8: not four options (it has 3)",
          "quiz.txt:14: no single correct option (ANSWER names E, which is no option)",
          "quiz.txt:21: no ANSWER line after the options"}},
        {"Moodle XML",
         Format::MoodleXml,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quiz>\n"
         "  <question "
         "type=\"category\"><category><text>$course$/Ġeografija</text></category></question>\n"
         "  <question type=\"multichoice\">\n"
         "    <name><text>Q1</text></name>\n"
         "    <questiontext format=\"html\"><text><![CDATA[<p>Liema gżira hi "
         "l-<b>akbar</b>?</p>]]></text></questiontext>\n"
         "    <single>true</single>\n"
         "    <answer fraction=\"100\" "
         "format=\"html\"><text>Malta</text><feedback><text>Iva</text></feedback></answer>\n"
         "    <answer fraction=\"0\" format=\"html\"><text>Għawdex</text></answer>\n"
         "    <answer fraction=\"0\"><text>Kemmuna &amp; Kemmunett</text></answer>\n"
         "    <answer fraction=\"0\" format=\"plain_text\"><text>&lt;Filfla&gt;</text></answer>\n"
         "  </question>\n"
         "  <question type=\"truefalse\">\n"
         "    <questiontext><text>Is Malta an island?</text></questiontext>\n"
         "  </question>\n"
         "  <question type=\"multichoice\">\n"
         "    <questiontext format=\"plain_text\"><text>Pick two</text></questiontext>\n"
         "    <single>false</single>\n"
         "    <answer fraction=\"50\"><text>a</text></answer>\n"
         "    <answer fraction=\"50\"><text>b</text></answer>\n"
         "    <answer fraction=\"0\"><text>c</text></answer>\n"
         "    <answer fraction=\"0\"><text>d</text></answer>\n"
         "  </question>\n"
         "</quiz>\n",
         {{"Liema gżira hi l-akbar?",
           {"Malta", "Għawdex", "Kemmuna & Kemmunett", "<Filfla>"},
           "Malta"}},
         {"quiz.xml:13: not a multiple-choice question (a truefalse question)",
          "quiz.xml:16: no single correct option (none is marked correct)"}},
        {"CSV with commas",
         Format::Csv,
         "Question,Option 1,Option 2,Option 3,Option 4,Correct Answer\n"
         "\"Min kiteb \"\"L-Innu Malti\"\"?\",Dun Karm,\"Rużar Briffa, poeta\",Oliver "
         "Friggieri,Trevor Żahra,Dun Karm\n"
         "\"A question\nover two lines\",one,two,three,four,B\n"
         "Three options?,one,two,three,,one\n"
         "Repeated?,same,same,other,another,other\n",
         {{"Min kiteb \"L-Innu Malti\"?",
           {"Dun Karm", "Rużar Briffa, poeta", "Oliver Friggieri", "Trevor Żahra"},
           "Dun Karm"},
          {"A question\nover two lines", {"one", "two", "three", "four"}, "two"}},
         {"quiz.csv:5: not four options (it has 3)", "quiz.csv:6: an option repeated (\"same\")"}},
        {"CSV with semicolons, a byte-order mark and Windows line ends",
         Format::Csv,
         "\xEF\xBB\xBFquestion;A;B;C;D;answer\r\n"
         "Kemm hu 2,5 + 2,5?;4;5;\"5,5\";6;2\r\n"
         "Liema?;a;b;c;d;e\r\n",
         {{"Kemm hu 2,5 + 2,5?", {"4", "5", "5,5", "6"}, "5"}},
         {"quiz.csv:3: no single correct option (none is marked correct)"}},
        {"open trivia JSON",
         Format::OpenTrivia,
         R"({"response_code":0,"results":[
  {"type":"multiple","difficulty":"easy","category":"Science",
   "question":"Which planet is known as the &quot;Red Planet&quot;?",
   "correct_answer":"Mars","incorrect_answers":["Venus","Jupiter","Saturn"]},
  {"type":"boolean","difficulty":"easy","category":"Science",
   "question":"The Sun is a star.","correct_answer":"True","incorrect_answers":["False"]},
  {"type":"multiple","difficulty":"hard","category":"Art",
   "question":"Who painted &#039;Guernica&#039;?",
   "correct_answer":"Pablo Picasso","incorrect_answers":["Salvador Dal&iacute;","Joan Mir&oacute;","Francisco Goya"]}
]})",
         {},  // the places of the right answers are checked apart
         {"quiz.json, question 2: not four options (it has 2)"}},
        {"the game's own bank",
         Format::Bank,
         R"({"cat1_history":["Meta ġiet l-Indipendenza?","Empty?"],
"answers_history":["1964","a"],"answers2_history":["1974","b"],
"answers3_history":["1979","c"],"answers4_history":["2004","d"],
"correctanswer_history":["1964",""]})",
         {{"Meta ġiet l-Indipendenza?", {"1964", "1974", "1979", "2004"}, "1964"}},
         {"quiz.json, question 2: no single correct option (none is marked correct)"}},
    };
}

// The expected refusals begin with these names, so the two have to change together. Both JSON
// formats share one name, and their refusals give the question's number in place of a line.
std::string fileNameFor(Format format) {
    switch (format) {
        case Format::Gift:
            return "quiz.gift";
        case Format::Aiken:
            return "quiz.txt";
        case Format::MoodleXml:
            return "quiz.xml";
        case Format::Csv:
            return "quiz.csv";
        default:
            return "quiz.json";
    }
}

TEST(ImportFormats, TakesTheFourOptionQuestionsAndSaysWhereTheOthersAre) {
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(c.name);
        // The guess gets the content alone, so a file's name cannot help it.
        EXPECT_EQ(guessFormat(c.file), c.format);
        BankRecord record = BankRecord::object();
        // Both with the format named and guessed.
        for (const std::optional<Format> named :
             {std::optional<Format>(c.format), std::optional<Format>()}) {
            // Emptied for each pass; otherwise the second would refuse every question as already
            // in the bank.
            record = BankRecord::object();
            const ImportResult result =
                importQuestions(record, custom(), {{fileNameFor(c.format), c.file, named}});
            // The lambda is called on the spot and joins the expected lines in the form
            // describeAll gives, each ending in a newline.
            EXPECT_EQ(describeAll(result), [&] {
                std::string all;
                for (const std::string& line : c.skipped) all += line + "\n";
                return all;
            }());
            // The importer chooses the order of these options itself, so the case lists no
            // expected questions; the next test checks them.
            if (c.format == Format::OpenTrivia) continue;
            // Stops the test on a different count, because the loop below reads that many
            // questions.
            ASSERT_EQ(result.added, c.taken.size());
            const auto questions = questionsOf(record);
            for (std::size_t i = 0; i < c.taken.size(); ++i) {
                EXPECT_EQ(questions[i].text, c.taken[i].text);
                EXPECT_EQ(questions[i].options, c.taken[i].options);
                EXPECT_EQ(questions[i].correct, c.taken[i].correct);
            }
        }
    }
}

TEST(ImportFormats, PutsTheTriviaDatabasesRightAnswerInAPlaceOfItsOwn) {
    // Index 5 is the open trivia case; a case put in before it in formatCases() would shift it.
    const FormatCase trivia = formatCases()[5];
    BankRecord record = BankRecord::object();
    ASSERT_EQ(importQuestions(record, custom(), {{"t.json", trivia.file, std::nullopt}}).added, 2u);
    const auto questions = questionsOf(record);
    EXPECT_EQ(questions[0].text, "Which planet is known as the \"Red Planet\"?");
    EXPECT_EQ(questions[0].correct, "Mars");
    // The place depends on the question's text, so asking again with the stored text must give the
    // slot the importer used. This compares the entity-free text, the one the bank holds.
    EXPECT_EQ(questions[0].options[correctSlotFor(questions[0].text)], "Mars");
    EXPECT_EQ(questions[1].text, "Who painted 'Guernica'?");
    EXPECT_EQ(questions[1].options[correctSlotFor(questions[1].text)], "Pablo Picasso");
    // A wrong option's entities are decoded as well: "Dal&iacute;" has to arrive as "Dalí".
    EXPECT_NE(std::find(questions[1].options.begin(), questions[1].options.end(), "Salvador Dalí"),
              questions[1].options.end());
    // Not always in the same place: across a few texts every place is used.
    std::set<std::size_t> places;
    // Ten texts have to reach all four slots between them. If the way a slot is worked out
    // changes, these texts may need changing too.
    for (const char* text : {"a?", "b?", "c?", "d?", "e?", "f?", "g?", "h?", "i?", "j?"}) {
        places.insert(correctSlotFor(text));
    }
    EXPECT_EQ(places.size(), 4u);
}

TEST(ImportFormats, RefusesEveryKindOfQuestionTheGameCannotPlay) {
    const std::string longText(kQuestionTextLimit + 1, 'x');
    // 39 letters and two Maltese ones make 41 characters but 43 bytes in UTF-8, so the 41 in the
    // expected message shows that characters are counted.
    const std::string longOption = std::string(kOptionTextLimit - 1, 'y') + "ħż";  // 41 characters
    // With the two Maltese letters added in the last case this comes to exactly 150 characters,
    // the limit, though it is 152 bytes; that question must be accepted.
    const std::string fitting(kQuestionTextLimit - 2, 'q');
    struct Case {
        SourceQuestion question;
        // Empty when the question is to be accepted.
        std::string reason;
    };
    // Every refused question breaks one rule only, so the reason does not depend on which rule is
    // checked first. The last case sits exactly on both limits and passes.
    const std::vector<Case> cases = {
        {{.text = "Q", .options = {"a", "b", "c"}, .correct = {true, false, false}},
         "not four options (it has 3)"},
        {{.text = "Q",
          .options = {"a", "b", "c", "d", "e"},
          .correct = {true, false, false, false, false}},
         "not four options (it has 5)"},
        {{.text = "Q", .options = {"a", "b", "c", "d"}, .correct = {false, false, false, false}},
         "no single correct option (none is marked correct)"},
        {{.text = "Q", .options = {"a", "b", "c", "d"}, .correct = {true, true, false, false}},
         "no single correct option (2 are marked correct)"},
        {{.text = longText,
          .options = {"a", "b", "c", "d"},
          .correct = {true, false, false, false}},
         "text too long (the question has 151 characters, at most 150)"},
        {{.text = "Q",
          .options = {"a", longOption, "c", "d"},
          .correct = {true, false, false, false}},
         "text too long (option 2 has 41 characters, at most 40)"},
        {{.text = "Q", .options = {"a", "b", "a", "d"}, .correct = {true, false, false, false}},
         "an option repeated (\"a\")"},
        {{.text = "Known?",
          .options = {"a", "b", "c", "d"},
          .correct = {true, false, false, false}},
         "a question already in the bank"},
        {{.text = "", .options = {"a", "b", "c", "d"}, .correct = {true, false, false, false}},
         "the question text is empty"},
        {{.text = "Q", .options = {"a", "b", "", "d"}, .correct = {true, false, false, false}},
         "option 3 is empty"},
        {{.text = fitting + "ħż",
          .options = {"a", "b", "c", std::string(kOptionTextLimit, 'z')},
          .correct = {false, false, false, true}},
         ""},
    };
    for (const Case& c : cases) {
        // The list holds the questions already in the bank; only the case with the text "Known?"
        // meets it.
        EXPECT_EQ(reasonToRefuse(c.question, {"Known?"}), c.reason) << c.question.text;
    }
}

TEST(ImportIntoBank, AppendsAfterTheLastQuestionAndKeepsTheOtherMembers) {
    // "Old two?" has "b" as its right answer here, while the file imported below says "a". That
    // difference shows whether a refused duplicate has touched the stored question.
    BankRecord record = BankRecord::parse(R"({"version": 3, "cat1_custom": ["Old one?", "Old two?"],
        "answers_custom": ["a","a"], "answers2_custom": ["b","b"], "answers3_custom": ["c","c"],
        "answers4_custom": ["d","d"], "correctanswer_custom": ["a","b"], "notes": {"by": "Ms Vella"}})");
    const std::string gift =
        "Old two? {=a ~b ~c ~d}\n\nNew one? {=w ~x ~y ~z}\n\nNew one? {=w ~x ~y ~z}\n";
    const ImportResult result =
        importQuestions(record, custom(), {{"more.gift", gift, std::nullopt}});
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(describeAll(result),
              "more.gift:1: a question already in the bank\nmore.gift:5: a question already in the "
              "bank\n");
    EXPECT_EQ(questionCountOf(record, custom()), 3u);
    EXPECT_EQ(questionAt(record, custom(), 3).text, "New one?");
    // Still the bank's own answer, not the one from the file.
    EXPECT_EQ(questionAt(record, custom(), 2).correct, "b");
    // Members that the importer has no use for, a number and a nested object, must come through
    // the change.
    EXPECT_EQ(record["version"], 3);
    EXPECT_EQ(record["notes"]["by"], "Ms Vella");
    // A record that sorted its members would begin with "answers2_custom".
    EXPECT_EQ(record.begin().key(), "version");  // the members keep their order
    EXPECT_EQ(submitCounterAfterImport(3), 4);
}

TEST(ImportIntoBank, SaysWhyAFileCannotBeReadAtAll) {
    BankRecord record = BankRecord::object();
    // All four files go into one call, and each must be reported, in the order given: a file that
    // cannot be read does not stop those after it. The first names no format, so it fails at the
    // guess; the others name theirs and fail in that format's reader.
    const ImportResult result =
        importQuestions(record, custom(),
                        {{"notes.txt", "just some words\nand more", std::nullopt},
                         {"broken.xml", "<quiz><question type=\"multichoice\">", Format::MoodleXml},
                         {"sheet.csv", "name,age\nx,1\n", Format::Csv},
                         {"bad.csv", "question,a,b,c,d,correct\n\"open,1,2,3,4,1\n", Format::Csv}});
    EXPECT_EQ(result.added, 0u);
    ASSERT_EQ(result.unreadable.size(), 4u);
    EXPECT_EQ(result.unreadable[0], "notes.txt: the format cannot be told from the content");
    // Only the start is compared, which leaves the rest of the wording free.
    EXPECT_TRUE(result.unreadable[1].starts_with("broken.xml: not well-formed XML at line 1"))
        << result.unreadable[1];
    // Every column that is missing is listed at once, not just the first.
    EXPECT_EQ(result.unreadable[2],
              "sheet.csv: the header line names no column for the question, option 1, option 2, "
              "option 3, option 4, the correct answer");
    EXPECT_EQ(result.unreadable[3], "bad.csv: not CSV: a quoted field is never closed (line 2)");
}

// The document type declares an entity that stands for a local file. The question has to keep the
// reference as it is written, since replacing it would put that file's content into the bank.
TEST(ImportIntoBank, NeverReadsAnExternalEntityOfMoodleXml) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE quiz [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>\n"
        "<quiz><question type=\"multichoice\"><questiontext format=\"plain_text\"><text>Leak "
        "&secret; here?</text></questiontext>"
        "<answer fraction=\"100\"><text>a</text></answer><answer "
        "fraction=\"0\"><text>b</text></answer>"
        "<answer fraction=\"0\"><text>c</text></answer><answer "
        "fraction=\"0\"><text>d</text></answer>"
        "</question></quiz>\n";
    // Calls the reader directly, so that the text is seen as parsed, before the import's own
    // checks.
    const ParsedFile parsed = parseMoodleXml(xml);
    ASSERT_EQ(parsed.questions.size(), 1u);
    EXPECT_EQ(parsed.questions[0].text, "Leak &secret; here?");
}

// --- writing a bank out and reading it back

TEST(ExportAndImport, GiveBackTheSameQuestions) {
    // The texts are full of what the formats use as marks: commas, semicolons and quotes for CSV;
    // braces, "~", "=", "#", "::" and backslashes for GIFT; "ANSWER:" and "A." for Aiken. "&amp;"
    // and the two spaces in "bold  text" must come back as they are, not tidied as HTML would be.
    // The only line break is in a question's text, because Aiken cannot keep one in an option.
    const std::vector<Question> questions = {
        {"Il-belt kapitali ta' Malta: liema hi?",
         {"Il-Belt Valletta", "L-Imdina", "Ħal Qormi", "Iż-Żurrieq"},
         "Il-Belt Valletta"},
        {"Which \"word\", with commas, is {braced}?",
         {"a, b", "c; d", "~tilde", "=equals #hash"},
         "c; d"},
        {"What does <b> do & why?", {"bold  text", "&amp;", "x\\y", "::colons::"}, "&amp;"},
        {"A question\nover two lines", {"one", "two", "three", "four"}, "four"},
        {"ANSWER: is not an answer line here?", {"A. a", "B) b", "c", "d"}, "B) b"},
    };
    for (const Format format : {Format::Csv, Format::Gift, Format::Aiken}) {
        SCOPED_TRACE(std::string(nameOf(format)));
        const Exported exported = exportBank(bankOf(questions), format);
        EXPECT_TRUE(exported.warnings.empty());
        // An exported file must also be recognised without being told its format, as when a
        // teacher imports it again.
        EXPECT_EQ(guessFormat(exported.text), format);
        BankRecord record = BankRecord::object();
        const ImportResult result =
            importQuestions(record, custom(), {{"export", exported.text, format}});
        // Comes before the count, so that a failure shows which question was refused and why.
        EXPECT_EQ(describeAll(result), "");
        const auto back = questionsOf(record);
        ASSERT_EQ(back.size(), questions.size());
        for (std::size_t i = 0; i < questions.size(); ++i) {
            EXPECT_EQ(back[i].text, questions[i].text);
            EXPECT_EQ(back[i].options, questions[i].options);
            EXPECT_EQ(back[i].correct, questions[i].correct);
        }
    }
}

TEST(ExportAndImport, AikenWritesALineBreakInAnOptionAsASpaceAndSaysSo) {
    // The line break is in a wrong option, so the right answer is not affected by the change.
    const QuestionBank bank = bankOf({{"Q?", {"two\nlines", "b", "c", "d"}, "b"}});
    const Exported exported = exportBank(bank, Format::Aiken);
    ASSERT_EQ(exported.warnings.size(), 1u);
    EXPECT_EQ(exported.warnings[0].position, 1u);
    EXPECT_NE(exported.text.find("A. two lines\n"), std::string::npos);
    // GIFT can carry the break, so the same bank gives no warning there.
    EXPECT_TRUE(exportBank(bank, Format::Gift).warnings.empty());
}

TEST(CheckBank, FindsEveryProblemWithItsPosition) {
    // The second question repeats the first one's text and also its own option "a"; the third
    // breaks both length limits and has an answer that is none of its options.
    QuestionBank bank = bankOf({
        {"Fine?", {"a", "b", "c", "d"}, "a"},
        {"Fine?", {"a", "a", "c", "d"}, "a"},
        {std::string(kQuestionTextLimit + 1, 'x'),
         {"a", std::string(kOptionTextLimit + 1, 'y'), "c", "d"},
         "e"},
    });
    // The bank keeps each kind of text in a list of its own, so one list can be shorter. Dropping
    // the last entry leaves 2 fourth options for 3 questions, which is reported twice: for the
    // bank and as the empty option 4 of question 3.
    bank.lists[QuestionBank::Options4].pop_back();
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const BankProblem& p : checkBank(bank)) found.push_back({p.position, p.what});
    // Position 0 stands for the bank as a whole and comes first; the others count from 1. A
    // repeated question is reported at the later place, 2, not at the first. The order is compared
    // too.
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {0, "the fourth options number 2, the questions 3"},
        {2, "the question \"Fine?\" is asked before"},
        {2, "the option \"a\" comes twice"},
        {3, "option 4 is empty"},
        {3, "the correct answer \"e\" equals no option"},
        {3, "text too long (the question has 151 characters, at most 150)"},
        {3, "text too long (option 2 has 41 characters, at most 40)"},
    };
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(checkBank(bankOf({{"Fine?", {"a", "b", "c", "d"}, "a"}})).empty());
}

}  // namespace
}  // namespace brainlure::bankio

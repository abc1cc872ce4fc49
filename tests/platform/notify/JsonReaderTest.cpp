// The one reader of the game's own JSON files: limits checked while parsing, reasons instead
// of exceptions, and reads of a tree that never throw.

#include "platform/api/JsonReader.h"

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

using Json = nlohmann::json;

// Arrays inside one another and nothing else: nested(3) is "[[[]]]", with a depth of 3 and a
// length of 6 bytes.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonReader, RefusesDamagedTextWithAReason) {
    // At most 64 bytes and 4 levels. The depth cases stay within 64 bytes, so that the size limit
    // cannot answer for them.
    const JsonLimits limits{64, 4};
    const struct {
        const char* name;
        std::string text;
        const char* reasonMentions;
    } cases[] = {
        {"zero bytes", "", "not JSON"},
        {"cut short", R"({"a": [1, 2)", "not JSON"},
        {"trailing rubbish", R"({"a": 1} x)", "not JSON"},
        {"invalid UTF-8", "{\"a\": \"\xff\xfe\"}", "not JSON"},
        {"a lone surrogate", R"({"a": "\ud800"})", "not JSON"},
        {"one level too deep", nested(5), "deeper than 4"},
        {"deep and never closed", std::string(60, '['), "deeper than 4"},
        {"too large", std::string(65, ' ') + "1", "larger than 64"},
    };
    // The sixty open brackets would also fail as unfinished JSON, but must be reported as too
    // deep, which shows that the depth is checked during parsing. The 66 bytes of spaces and a 1
    // would be valid JSON, so size alone refuses them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = parseJson<Json>(c.text, limits);
        ASSERT_TRUE(std::holds_alternative<JsonError>(read));
        EXPECT_NE(std::get<JsonError>(read).reason.find(c.reasonMentions), std::string::npos)
            << std::get<JsonError>(read).reason;
    }
}

TEST(JsonReader, ReadsTextWithinTheLimitsWholeAndInOrder) {
    const JsonLimits limits{64, 4};
    // Exactly at the limit: 4 levels are accepted, while 5 are refused above.
    const auto read = parseJson<Json>(nested(4), limits);
    ASSERT_TRUE(std::holds_alternative<Json>(read));
    // The plain json type sorts its members and would put "a" first; ordered_json keeps "z" in
    // front, so the caller's choice of type decides the order.
    const auto ordered =
        parseJson<nlohmann::ordered_json>(R"({"z": 1, "a": [true, null]})", limits);
    ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(ordered));
    EXPECT_EQ(std::get<nlohmann::ordered_json>(ordered).dump(), R"({"z":1,"a":[true,null]})");
}

TEST(JsonReader, ReadsOfATreeNeverThrowForAWrongType) {
    const Json tree = Json::parse(
        R"({"n": 3, "big": 18446744073709551615, "neg": -2, "f": 2.5, "t": "x", "z": null})");
    EXPECT_EQ(json_read::integer(json_read::member(tree, "n")), 3);
    EXPECT_EQ(json_read::integer(json_read::member(tree, "neg")), -2);
    // This is the largest unsigned 64-bit value. It must be refused, because a conversion to a
    // signed one would turn it into -1.
    EXPECT_EQ(json_read::integer(json_read::member(tree, "big")), std::nullopt);
    // A fraction is refused rather than cut down to 2.
    EXPECT_EQ(json_read::integer(json_read::member(tree, "f")), std::nullopt);
    EXPECT_EQ(json_read::integer(json_read::member(tree, "t")), std::nullopt);
    // A missing member is a null pointer, which integer() accepts, so the two calls can be chained
    // without a check between them.
    EXPECT_EQ(json_read::integer(json_read::member(tree, "missing")), std::nullopt);
    EXPECT_EQ(json_read::text(json_read::member(tree, "t")), "x");
    EXPECT_EQ(json_read::text(json_read::member(tree, "z")), std::nullopt);
    // Asking an array or a null for a member gives a null pointer as well, where the library's own
    // at() would throw.
    EXPECT_EQ(json_read::member(Json::array({1}), "n"), nullptr);
    EXPECT_EQ(json_read::member(Json(), "n"), nullptr);
}

TEST(JsonReader, NamesTheFileThatCannotBeRead) {
    testing::TempFolder root("brainlure-json");
    const Files files(root / "documents", root / "temporary");
    const JsonLimits limits{64, 4};
    // Returns an empty text for a file that was read, so success and failure can be compared in
    // the same way.
    auto reasonFor = [&](std::string_view name) {
        const auto read = readJsonFile<Json>(files, Folder::Documents, name, limits);
        return std::holds_alternative<JsonError>(read) ? std::get<JsonError>(read).reason : "";
    };
    EXPECT_EQ(reasonFor("absent.json"), "absent.json is missing");
    // create_directory() makes no parents; it works here because constructing Files has already
    // made the documents folder.
    std::filesystem::create_directory(root / "documents" / "folder.json");
    EXPECT_EQ(reasonFor("folder.json"), "folder.json cannot be read or is too large");
    // 100 bytes against a limit of 64. A file that is too large shares its wording with one that
    // cannot be read, and only a file that is not there is called missing.
    testing::writeFile(root / "documents" / "large.json", std::string(100, ' '));
    EXPECT_EQ(reasonFor("large.json"), "large.json cannot be read or is too large");
    testing::writeFile(root / "documents" / "cut.json", "{");
    EXPECT_EQ(reasonFor("cut.json"), "cut.json is not JSON");
    testing::writeFile(root / "documents" / "good.json", R"({"a": 1})");
    EXPECT_EQ(reasonFor("good.json"), "");
}

}  // namespace
}  // namespace brainlure

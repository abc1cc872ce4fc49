/*
 * Turns JSON text, handed over directly or read from one of the app's folders, into a tree or a
 * reason in words. nlohmann's SAX parser sends its events to BoundedTreeBuilder, which counts the
 * open objects and lists and passes the events on to nlohmann's DOM builder; a false return from
 * it ends the parse. parseJson then reads the builder's flags to choose the reason, and
 * readJsonFile puts the file's name in front.
 */
#include "platform/api/JsonReader.h"

namespace brainlure {
namespace {

// Builds the tree as nlohmann's own DOM parser does, and stops the parse at the first object or
// list nested deeper than the limit.
template <class Json>
class BoundedTreeBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    // The tree is written straight into `root`, which must outlive this object; false keeps
    // nlohmann's builder from throwing on parse errors.
    BoundedTreeBuilder(Json& root, std::size_t maxDepth)
        : builder_(root, false), maxDepth_(maxDepth) {}

    bool null() { return builder_.null(); }
    bool boolean(bool value) { return builder_.boolean(value); }
    bool number_integer(number_integer_t value) { return builder_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return builder_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) {
        return builder_.number_float(value, text);
    }
    bool string(string_t& value) { return builder_.string(value); }
    bool binary(binary_t& value) { return builder_.binary(value); }
    // enter() comes first, so an object over the limit never reaches the tree.
    bool start_object(std::size_t size) { return enter() && builder_.start_object(size); }
    bool key(string_t& value) { return builder_.key(value); }
    bool end_object() {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t size) { return enter() && builder_.start_array(size); }
    bool end_array() {
        --depth_;
        return builder_.end_array();
    }
    // Drops the position and the message: the caller learns only that the text is malformed.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        malformed = true;
        return false;
    }

    bool tooDeep = false;
    bool malformed = false;

private:
    // With a limit of 16, the sixteenth open bracket brings depth_ to 16 and passes; the
    // seventeenth sets tooDeep and ends the parse. The end events count back down, so siblings do
    // not add up.
    bool enter() {
        if (++depth_ > maxDepth_) tooDeep = true;
        return !tooDeep;
    }

    nlohmann::detail::json_sax_dom_parser<Json> builder_;
    std::size_t maxDepth_;
    std::size_t depth_ = 0;
};

}  // namespace

template <class Json>
JsonResult<Json> parseJson(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) {
        return JsonError{"larger than " + std::to_string(limits.maxBytes) + " bytes"};
    }
    Json root;
    BoundedTreeBuilder<Json> builder(root, limits.maxDepth);
    bool finished = false;
    try {
        // The last argument makes the parse strict: anything but whitespace after the first value,
        // as in "{} x", is an error.
        finished = Json::sax_parse(text, &builder, Json::input_format_t::json, true);
    } catch (const std::exception&) {
        // Only an allocation failure can get here: the builder reports every parse error.
        return JsonError{"not JSON that can be read"};
    }
    // Checked before `finished`, which is false here too; the other way round, deep nesting would
    // be reported as "not JSON".
    if (builder.tooDeep) {
        return JsonError{"nested deeper than " + std::to_string(limits.maxDepth) + " levels"};
    }
    if (!finished || builder.malformed || root.is_discarded()) return JsonError{"not JSON"};
    return root;
}

template <class Json>
JsonResult<Json> readJsonFile(const Files& files, Folder folder, std::string_view name,
                              const JsonLimits& limits) {
    const std::string file(name);
    if (!files.exists(folder, name)) return JsonError{file + " is missing"};
    const auto text = files.read(folder, name, limits.maxBytes);
    if (!text) return JsonError{file + " cannot be read or is too large"};
    auto parsed = parseJson<Json>(*text, limits);
    // Edits the reason inside `parsed`, giving for example "x.json is nested deeper than 16
    // levels"; parseJson's reasons must therefore read on after "is".
    if (auto* error = std::get_if<JsonError>(&parsed))
        error->reason = file + " is " + error->reason;
    return parsed;
}

// The template bodies are visible only in this source, so another Json type needs its own
// instantiation here or its callers will not link.
template JsonResult<nlohmann::json> parseJson(std::string_view, const JsonLimits&);
template JsonResult<nlohmann::ordered_json> parseJson(std::string_view, const JsonLimits&);
template JsonResult<nlohmann::json> readJsonFile(const Files&, Folder, std::string_view,
                                                 const JsonLimits&);
template JsonResult<nlohmann::ordered_json> readJsonFile(const Files&, Folder, std::string_view,
                                                         const JsonLimits&);

}  // namespace brainlure

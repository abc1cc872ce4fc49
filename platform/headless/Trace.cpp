/*
 * Writes events as JSON lines to a file or standard output, flushing each one, and counts those of
 * kind "error".
 */
#include "platform/headless/Trace.h"

namespace brainlure {

Trace::Trace(const std::filesystem::path& path) {
    if (path.empty()) {
        out_ = stdout;
    } else {
        out_ = std::fopen(path.c_str(), "w");
        ownsFile_ = out_ != nullptr;
    }
}

Trace::~Trace() {
    if (ownsFile_) std::fclose(out_);
}

void Trace::emit(std::string_view kind, const Event& fields) {
    if (kind == "error") ++errors_;
    if (!out_) return;
    Event event;
    event["t"] = clock_ ? clock_->now() : 0;
    event["ev"] = kind;
    // A field named "t" or "ev" would replace the value set above while keeping its place at the
    // front.
    for (const auto& [key, value] : fields.items()) event[key] = value;
    const std::string line =
        event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace brainlure

#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/time/Scheduler.h"

namespace brainlure {

// The automation trace: one JSON object a line, each with the virtual time "t" in ms and the
// kind "ev" first. Written as it happens and flushed per line, so a crash loses nothing.
class Trace {
public:
    using Event = nlohmann::ordered_json;

    // Writes to `path`, or to standard output when the path is empty.
    explicit Trace(const std::filesystem::path& path);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    bool isOpen() const { return out_ != nullptr; }
    // Events carry this clock's time from now on (0 before).
    void setClock(const Scheduler& clock) { clock_ = &clock; }

    // Emits {"t":..., "ev": kind, ...fields}.
    void emit(std::string_view kind, const Event& fields = Event::object());

    std::size_t errorCount() const { return errors_; }

private:
    const Scheduler* clock_ = nullptr;
    std::FILE* out_ = nullptr;
    bool ownsFile_ = false;
    std::size_t errors_ = 0;
};

}  // namespace brainlure

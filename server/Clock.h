#pragma once

#include <chrono>
#include <cstdint>

namespace brainlure::server {

// The server's time in whole seconds since 1970 (UTC): session ends and signature times.
inline std::int64_t unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace brainlure::server

#pragma once

#include <chrono>

#include "engine/core/TaskQueue.h"
#include "platform/curl/CurlHttp.h"

namespace brainlure::testing {

// Runs the frame loop's drain until nothing is in flight and nothing is queued; the limit only
// keeps a broken build from hanging.
inline void settle(CurlHttp& http, TaskQueue& queue) {
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    do {
        http.waitUntilIdle(60s);
        queue.drain();
    } while ((http.inFlight() > 0 || !queue.empty()) && std::chrono::steady_clock::now() < giveUp);
}

}  // namespace brainlure::testing

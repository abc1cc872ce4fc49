#pragma once

#include <chrono>
#include <thread>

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

// Drains the queue once on a thread of its own, as a frame loop on another thread would;
// returns that thread's id, for a test that checks where the handlers ran.
inline std::thread::id drainOnAnotherThread(TaskQueue& queue) {
    std::thread::id drainer;
    std::thread([&] {
        drainer = std::this_thread::get_id();
        queue.drain();
    }).join();
    return drainer;
}

}  // namespace brainlure::testing

/*
 * Keeps each nonce as two 64-bit halves in a set, beside a queue in expiry order, so that
 * forgetting looks only at the front.
 */
#include "server/MemoryNonces.h"

#include <algorithm>
#include <charconv>

namespace brainlure::server {

SeenNonces::Outcome MemoryNonces::remember(std::string_view nonce, std::int64_t forgetAfter,
                                           std::int64_t now) {
    Key key{};
    for (std::size_t half = 0; half < 2; ++half) {
        const char* start = nonce.data() + half * 16;
        std::from_chars(start, start + 16, key[half], 16);
    }
    std::lock_guard lock(mutex_);
    // Expired nonces go first, so they neither count as replayed nor fill the capacity.
    forgetPast(now);
    if (seen_.contains(key)) return Outcome::Replayed;
    if (seen_.size() >= capacity_) return Outcome::Full;
    seen_.insert(key);
    const std::int64_t last = expiries_.empty() ? forgetAfter : expiries_.back().forgetAfter;
    expiries_.push_back({std::max(forgetAfter, last), key});
    return Outcome::Fresh;
}

void MemoryNonces::forgetPast(std::int64_t now) {
    // Needs mutex_ held. A nonce with forgetAfter 100 is still known at 100 and dropped at 101.
    while (!expiries_.empty() && expiries_.front().forgetAfter < now) {
        seen_.erase(expiries_.front().key);
        expiries_.pop_front();
    }
}

}  // namespace brainlure::server

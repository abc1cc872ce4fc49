#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "server/ScoreBoard.h"

namespace brainlure::server {

// The seen nonces of one server process, in its memory: at most `capacity` at once (16 bytes
// each and the bookkeeping, about 64 bytes all told), each forgotten once its time is past.
class MemoryNonces final : public SeenNonces {
public:
    static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;

    explicit MemoryNonces(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // `nonce` is 32 hexadecimal characters.
    Outcome remember(std::string_view nonce, std::int64_t forgetAfter, std::int64_t now) override;

private:
    using Key = std::array<std::uint64_t, 2>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const { return key[0] ^ (key[1] * 31); }
    };
    struct Expiry {
        std::int64_t forgetAfter;
        Key key;
    };

    void forgetPast(std::int64_t now);

    const std::size_t capacity_;
    std::mutex mutex_;
    std::unordered_set<Key, KeyHash> seen_;
    // In the order of their times; a nonce sent with an earlier time than one before it is
    // forgotten no earlier than that one.
    std::deque<Expiry> expiries_;
};

}  // namespace brainlure::server

#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/time/Handle.h"

namespace brainlure {

// A list of listeners for one kind of event (the app going to the background, a notification
// arriving). Each listener stays connected as long as its handle lives.
template <typename... Args>
class Signal {
public:
    [[nodiscard]] Handle connect(std::function<void(Args...)> listener) {
        auto slot = std::make_shared<Slot>();
        slot->listener = std::move(listener);
        slots_.push_back(slot);
        return Handle(std::move(slot));
    }

    // Calls every listener connected before the call, in the order of connection.
    void emit(Args... args) {
        std::erase_if(slots_, [](const auto& slot) { return slot->cancelled; });
        const auto slots = slots_;
        for (const auto& slot : slots) {
            if (!slot->cancelled) slot->listener(args...);
        }
    }

    std::size_t listenerCount() const {
        std::size_t count = 0;
        for (const auto& slot : slots_) count += slot->cancelled ? 0 : 1;
        return count;
    }

private:
    struct Slot final : Cancellable {
        std::function<void(Args...)> listener;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
        bool finished() const override { return cancelled; }
    };
    std::vector<std::shared_ptr<Slot>> slots_;
};

}  // namespace brainlure

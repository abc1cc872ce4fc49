#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace brainlure {

// Something a handle can stop: a timer, a frame callback, a tween, a subscription.
class Cancellable {
public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
    // True once it will never run again (cancelled, or run to its end).
    virtual bool finished() const = 0;
};

// Owns one running thing and cancels it when destroyed. Move-only.
class Handle {
public:
    Handle() = default;
    explicit Handle(std::shared_ptr<Cancellable> target) : target_(std::move(target)) {}
    Handle(Handle&&) noexcept = default;
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            cancel();
            target_ = std::move(other.target_);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { cancel(); }

    void cancel() {
        if (target_) target_->cancel();
        target_.reset();
    }
    bool isActive() const { return target_ && !target_->finished(); }

protected:
    template <typename T>
    T* target() const {
        return static_cast<T*>(target_.get());
    }

private:
    std::shared_ptr<Cancellable> target_;
};

// Owns every timer, frame callback, tween and subscription of one screen: clearing the scope
// (the stage does so when it discards the screen) cancels them all at once.
class Scope {
public:
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    template <typename H>
    H& keep(H&& handle) {
        pruneFinished();
        auto owned = std::make_unique<H>(std::forward<H>(handle));
        H& ref = *owned;
        handles_.push_back(std::move(owned));
        return ref;
    }

    void clear() {
        // Cancel in reverse order of creation; moving the list out first keeps a callback that
        // adds to the scope while it is being cleared from touching a half-destroyed vector.
        auto handles = std::move(handles_);
        handles_.clear();
        while (!handles.empty()) handles.pop_back();
    }

    std::size_t activeCount() const {
        std::size_t count = 0;
        for (const auto& handle : handles_) count += handle->isActive() ? 1 : 0;
        return count;
    }

private:
    void pruneFinished() {
        std::erase_if(handles_, [](const std::unique_ptr<Handle>& h) { return !h->isActive(); });
    }

    std::vector<std::unique_ptr<Handle>> handles_;
};

}  // namespace brainlure

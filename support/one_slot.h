// A queue that holds at most one value, safe for any number of threads.
#pragma once
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace twk {

template <typename T>
class OneSlot {
public:
    // Waits while the slot is full.
    void post(T value) {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return !slot_; });
        slot_.emplace(std::move(value));
        filled_.notify_one();
    }

    // Never waits: drops the value when the slot is full. Returns whether it landed.
    bool offer(T value) {
        std::lock_guard lock(mutex_);
        if (slot_) return false;
        slot_.emplace(std::move(value));
        filled_.notify_one();
        return true;
    }

    // Waits for a value.
    T take() {
        std::unique_lock lock(mutex_);
        filled_.wait(lock, [this] { return slot_.has_value(); });
        T value = std::move(*slot_);
        slot_.reset();
        freed_.notify_one();
        return value;
    }

private:
    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable freed_;
    std::optional<T> slot_;
};

}  // namespace twk

// The queue of whole exchanges over the tool's link. The monitor and the HT-9 use the link
// at the same time: each takes a turn for a request and its reply (or for the few requests
// that belong together), in the order they asked, so neither ever reads the other's answer.
// A turn tells its user whether someone else had the link since the user's own last turn:
// the device may have another group or item selected then.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace kravin::online {

class ExchangeQueue {
public:
    using Clock = std::chrono::steady_clock;

    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { Release(); }

        // The turn was given (not given up waiting).
        explicit operator bool() const { return queue_ != nullptr; }
        // Another user had the link since this user's previous turn.
        bool interrupted() const { return interrupted_; }
        // Lets the next one in the queue have the link.
        void Release();

    private:
        friend class ExchangeQueue;
        ExchangeQueue* queue_ = nullptr;
        bool interrupted_ = false;
    };

    // Waits for the turn of `user` (any address naming it: the monitor, the HT-9 ...) until
    // the deadline, or until giveUp() says so (asked every few milliseconds); an empty turn
    // then. Each turn is held for a bounded exchange, so the wait is bounded too.
    Turn Take(const void* user, Clock::time_point deadline, const std::function<bool()>& giveUp = {});
    Turn Take(const void* user, std::chrono::milliseconds bound, const std::function<bool()>& giveUp = {})
    {
        return Take(user, Clock::now() + bound, giveUp);
    }

private:
    void Done();

    std::mutex mutex_;
    std::condition_variable turned_;
    std::uint64_t next_ = 0;     // the ticket the next waiter gets
    std::uint64_t serving_ = 0;  // the ticket whose turn it is
    std::set<std::uint64_t> abandoned_;  // tickets whose waiters gave up
    const void* last_ = nullptr;         // the user of the last turn
};

}  // namespace kravin::online

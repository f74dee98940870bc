/*
 * Serves turns in ticket order. Take draws the next ticket and waits on the condition variable
 * until serving_ reaches it or the waiter gives up. Done moves serving_ past abandoned tickets and
 * wakes all waiters. A Turn calls Done once, on Release or destruction.
 */
#include "exchange_queue.h"

#include <algorithm>

namespace kravin::online {

namespace {
// How often a waiter asks whether to give up.
constexpr auto kGiveUpPoll = std::chrono::milliseconds(20);
}  // namespace

ExchangeQueue::Turn::Turn(Turn&& other) noexcept : queue_(other.queue_), interrupted_(other.interrupted_)
{
    // Nulling the source means that only one Turn calls Done.
    other.queue_ = nullptr;
}

ExchangeQueue::Turn& ExchangeQueue::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        // A held turn is released before another is taken over.
        Release();
        queue_ = other.queue_;
        interrupted_ = other.interrupted_;
        other.queue_ = nullptr;
    }
    return *this;
}

void ExchangeQueue::Turn::Release()
{
    if (queue_) queue_->Done();
    queue_ = nullptr;
}

ExchangeQueue::Turn ExchangeQueue::Take(const void* user, Clock::time_point deadline,
                                        const std::function<bool()>& giveUp)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_++;
    while (serving_ != ticket) {
        const auto now = Clock::now();
        const bool late = now >= deadline;
        if (late || (giveUp && giveUp())) {
            // The turn may have come meanwhile; otherwise the ticket is skipped when it comes.
            if (serving_ == ticket) break;
            // Done skips this ticket when serving_ reaches it.
            abandoned_.insert(ticket);
            return {};
        }
        // With giveUp, the waiter wakes at least every 20 ms to ask it.
        turned_.wait_until(lock, giveUp ? std::min(deadline, now + kGiveUpPoll) : deadline);
    }
    Turn turn;
    turn.queue_ = this;
    // last_ starts null, so a user's first turn counts as interrupted.
    turn.interrupted_ = last_ != user;
    last_ = user;
    return turn;
}

void ExchangeQueue::Done()
{
    {
        std::lock_guard lock(mutex_);
        ++serving_;
        while (abandoned_.erase(serving_) != 0) ++serving_;
    }
    turned_.notify_all();
}

}  // namespace kravin::online

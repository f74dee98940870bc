// Who uses the serial port or the field bus. A transfer and the clock setting hold the
// link alone; the monitor and the HT-9 simulation, which run together, share it (their
// exchanges take turns on the link's queue, exchange_queue.h). Each user takes the link
// before it opens it and gives it back after it is done; the last user of a link closes it.
#pragma once

#include "monitor_engine.h"

#include <mutex>
#include <optional>

namespace kravin::online {

enum class LinkUser { None, Monitor, Transfer, Clock, Ht9 };

const char* LinkUserName(LinkUser user);

class LinkOwner {
public:
    // True when user now holds the link (also when it held it already); false while
    // another user holds it alone, or user would hold it alone beside others. A user that
    // shares (the monitor, the HT-9) names the link it uses: the serial port or the bus.
    bool Acquire(LinkUser user, OnlineLink link = OnlineLink::Serial);
    // Gives the link back; nothing when user does not hold it.
    void Release(LinkUser user);
    // The first holder (in the order monitor, transfer, clock, HT-9); None when free.
    LinkUser Holder() const;
    bool Holds(LinkUser user) const;
    // A user other than user holds this link (the serial port or the bus): it stays open
    // when user is done.
    bool UsedBesides(LinkUser user, OnlineLink link) const;
    bool Free() const { return Holder() == LinkUser::None; }

private:
    static bool Shares(LinkUser user) { return user == LinkUser::Monitor || user == LinkUser::Ht9; }

    mutable std::mutex mutex_;
    // The link each user holds, by LinkUser.
    std::optional<OnlineLink> held_[5];
};

// Takes the link for one scope; Release() early or let the destructor give it back.
class LinkLease {
public:
    LinkLease(LinkOwner& owner, LinkUser user) : owner_(owner), user_(user), held_(owner.Acquire(user)) {}
    ~LinkLease() { Release(); }
    LinkLease(const LinkLease&) = delete;
    LinkLease& operator=(const LinkLease&) = delete;
    bool held() const { return held_; }
    // Keeps the link past this scope (its user gives it back later).
    void Keep() { held_ = false; }
    void Release()
    {
        if (held_) owner_.Release(user_);
        held_ = false;
    }

private:
    LinkOwner& owner_;
    LinkUser user_;
    bool held_;
};

}  // namespace kravin::online

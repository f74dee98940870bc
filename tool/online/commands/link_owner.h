// Who uses which link: each serial port (by its device path) and the bus has its own
// owner. Two functions on different links never stand in each other's way. On one link the
// HT-9 simulation goes beside any other function (their exchanges take turns on the link's
// queue, link_hub.h); the monitor, a transfer and the clock setting each need the link alone
// otherwise. Each user takes the link before it opens it and gives it back after it is
// done; the last user of a link closes it.
#pragma once

#include "link_hub.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kravin::online {

// Registry: the registry monitor's rows, read over their target's own link when that is
// another than the monitor's.
enum class LinkUser { None, Monitor, Transfer, Clock, Ht9, Registry };

const char* LinkUserName(LinkUser user);

class LinkOwner {
public:
    // True when user now holds link (also when it held it already); false while another
    // user that can't go beside it holds the same link. A user holds one link at a time:
    // taking another gives the first back.
    bool Acquire(LinkUser user, const LinkId& link);
    // Gives the link back; nothing when user does not hold one.
    void Release(LinkUser user);
    // The first holder (in the order monitor, transfer, clock, HT-9, registry); None when free.
    LinkUser Holder() const;
    bool Holds(LinkUser user) const;
    // The link user holds.
    std::optional<LinkId> LinkOf(LinkUser user) const;
    // A user other than user holds this link: it stays open when user is done.
    bool UsedBesides(LinkUser user, const LinkId& link) const;
    bool Free() const { return Holder() == LinkUser::None; }

private:
    static bool Beside(LinkUser a, LinkUser b)
    {
        // The registry rows are read by the monitor's own worker, between its sections.
        const bool monitorPair = (a == LinkUser::Monitor && b == LinkUser::Registry) ||
                                 (a == LinkUser::Registry && b == LinkUser::Monitor);
        return a == LinkUser::Ht9 || b == LinkUser::Ht9 || monitorPair;
    }

    mutable std::mutex mutex_;
    // The link each user holds, by LinkUser.
    std::optional<LinkId> held_[6];
};

// Takes a link for one scope; Release() early or let the destructor give it back.
class LinkLease {
public:
    LinkLease(LinkOwner& owner, LinkUser user, const LinkId& link)
        : owner_(owner), user_(user), held_(owner.Acquire(user, link))
    {
    }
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

// A function's hold on a serial port for its runs: the port's link taken from the owner
// (beside the HT-9 on the same port), and what each run holds while it goes (PortRun: the
// port's queue, and the port given back as the run found it). When the hold goes, the
// link is given back, and a port nobody else uses any more is closed.
class PortHold {
public:
    // A port of the run's alone (tests): no owner, no queue.
    static std::shared_ptr<PortHold> Alone(std::shared_ptr<SerialLink> link);
    ~PortHold();
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

    SerialLink& link() { return run_.link(); }
    std::shared_ptr<SerialLink> sharedLink() const { return run_.sharedLink(); }
    // On the run's thread, around the run (PortRun::Begin and End).
    bool Begin(std::chrono::milliseconds bound, const std::function<bool()>& giveUp = {});
    void End();

private:
    friend class UnitLinks;
    PortHold(std::shared_ptr<SerialLink> link, std::shared_ptr<ExchangeQueue> queue, LinkOwner* owner, LinkUser user,
             LinkId id);

    PortRun run_;
    LinkOwner* owner_;
    LinkUser user_;
    LinkId id_;
};

// A function's hold on the bus for a step of its own (the end of a serial download puts the
// unit's mode off there too): the bus taken from the owner as every function takes it, and
// its calls. When the hold goes, the bus is given back unless the user held it before.
class BusHold {
public:
    ~BusHold()
    {
        if (release_) owner_.Release(user_);
    }
    BusHold(const BusHold&) = delete;
    BusHold& operator=(const BusHold&) = delete;

    const BusApi& bus() const { return bus_; }

private:
    friend class UnitLinks;
    BusHold(LinkOwner& owner, LinkUser user, bool release) : owner_(owner), user_(user), release_(release) {}

    LinkOwner& owner_;
    LinkUser user_;
    bool release_;
    BusApi bus_;
};

}  // namespace kravin::online

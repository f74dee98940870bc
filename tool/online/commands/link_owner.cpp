/*
 * Implements the link-ownership table and the serial-port hold built on it. LinkOwner keeps one
 * optional LinkId per LinkUser behind a mutex; Acquire refuses a link that another user holds
 * unless the two may go beside each other (the HT-9 with anyone, the monitor with the registry
 * rows). PortHold wraps a PortRun over a serial link. When the hold is destroyed it ends the run,
 * gives its user's link back, and closes the port once no other user holds the same link.
 */
#include "link_owner.h"

namespace kravin::online {

const char* LinkUserName(LinkUser user)
{
    switch (user) {
    case LinkUser::None: return "none";
    case LinkUser::Monitor: return "monitor";
    case LinkUser::Transfer: return "transfer";
    case LinkUser::Clock: return "clock";
    case LinkUser::Ht9: return "HT-9";
    case LinkUser::Registry: return "registry monitor";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

namespace {
// None is left out because it never holds a slot; this order also sets which holder Holder reports
// first.
constexpr LinkUser kLinkUsers[] = {LinkUser::Monitor, LinkUser::Transfer, LinkUser::Clock, LinkUser::Ht9,
                                   LinkUser::Registry};
}

bool LinkOwner::Acquire(LinkUser user, const LinkId& link)
{
    if (user == LinkUser::None) return false;
    std::lock_guard lock(mutex_);
    for (LinkUser other : kLinkUsers) {
        const std::optional<LinkId>& held = held_[static_cast<int>(other)];
        // Example: Transfer holds COM1, so Monitor asking for COM1 fails, while Ht9 asking for
        // COM1 succeeds.
        if (other != user && held && *held == link && !Beside(user, other)) return false;
    }
    // Overwriting the slot drops any link the user held before; asking again for the same link
    // just returns true.
    held_[static_cast<int>(user)] = link;
    return true;
}

void LinkOwner::Release(LinkUser user)
{
    std::lock_guard lock(mutex_);
    if (user != LinkUser::None) held_[static_cast<int>(user)].reset();
}

LinkUser LinkOwner::Holder() const
{
    std::lock_guard lock(mutex_);
    for (LinkUser user : kLinkUsers)
        if (held_[static_cast<int>(user)]) return user;
    return LinkUser::None;
}

bool LinkOwner::Holds(LinkUser user) const
{
    std::lock_guard lock(mutex_);
    return user != LinkUser::None && held_[static_cast<int>(user)].has_value();
}

std::optional<LinkId> LinkOwner::LinkOf(LinkUser user) const
{
    std::lock_guard lock(mutex_);
    if (user == LinkUser::None) return std::nullopt;
    return held_[static_cast<int>(user)];
}

bool LinkOwner::UsedBesides(LinkUser user, const LinkId& link) const
{
    std::lock_guard lock(mutex_);
    for (LinkUser other : kLinkUsers)
        if (other != user && held_[static_cast<int>(other)] == link) return true;
    return false;
}

std::shared_ptr<PortHold> PortHold::Alone(std::shared_ptr<SerialLink> link)
{
    // With no owner, the destructor only ends the run and never releases or closes.
    return std::shared_ptr<PortHold>(new PortHold(std::move(link), nullptr, nullptr, LinkUser::None, {}));
}

PortHold::PortHold(std::shared_ptr<SerialLink> link, std::shared_ptr<ExchangeQueue> queue, LinkOwner* owner,
                   LinkUser user, LinkId id)
    : run_(std::move(link), std::move(queue)), owner_(owner), user_(user), id_(std::move(id))
{
}

PortHold::~PortHold()
{
    // The run ends first, so the port is back as the run found it before the link is released or
    // closed.
    run_.End();
    if (!owner_) return;
    owner_->Release(user_);
    // The other user left while the run went: the port it had open is closed after all.
    if (!owner_->UsedBesides(user_, id_) && run_.link().isOpen()) run_.link().CloseComPort();
}

bool PortHold::Begin(std::chrono::milliseconds bound, const std::function<bool()>& giveUp)
{
    return run_.Begin(bound, giveUp);
}

void PortHold::End() { run_.End(); }

}  // namespace kravin::online

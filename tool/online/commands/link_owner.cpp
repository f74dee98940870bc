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
    }
    return "?";
}

namespace {
constexpr LinkUser kLinkUsers[] = {LinkUser::Monitor, LinkUser::Transfer, LinkUser::Clock, LinkUser::Ht9};
}

bool LinkOwner::Acquire(LinkUser user, OnlineLink link)
{
    if (user == LinkUser::None) return false;
    std::lock_guard lock(mutex_);
    for (LinkUser other : kLinkUsers)
        if (other != user && held_[static_cast<int>(other)] && !(Shares(user) && Shares(other))) return false;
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

bool LinkOwner::UsedBesides(LinkUser user, OnlineLink link) const
{
    std::lock_guard lock(mutex_);
    for (LinkUser other : kLinkUsers)
        if (other != user && held_[static_cast<int>(other)] == link) return true;
    return false;
}

}  // namespace kravin::online

// Which link reaches a unit, and the one way to it. The allocation row of the unit's model
// says which port (FindAllocatedPort), or the row the user chose where a function lets the
// user choose; on the bus every unit is reached over the bus. Every function that talks to
// a device takes its link here, and only here are links made: the link hub gives serial
// links and the bus library's calls to this class alone, so no road can open a port or take
// the bus past the owner of the links.
#pragma once

#include "bus_api.h"
#include "link_hub.h"
#include "link_owner.h"

#include <memory>
#include <string>

namespace kravin::online {

class UnitLinks {
public:
    // links may be null (no link at all: every port is refused).
    UnitLinks(std::shared_ptr<LinkHub> links, LinkOwner& owner);
    UnitLinks(const UnitLinks&) = delete;
    UnitLinks& operator=(const UnitLinks&) = delete;

    LinkOwner& owner() { return owner_; }
    bool HasLinks() const { return links_ != nullptr; }

    // A port for user's runs (a transfer, the clock, a version synchronisation): taken from
    // the owner, beside the HT-9 on the same port; null while another function holds it
    // alone, or when there are no links.
    std::shared_ptr<PortHold> TakePort(LinkUser user, const std::string& portName);
    // The link of a port user holds already (the monitor, the registry rows, the HT-9 have
    // taken it from the owner and open and close it themselves); null when user holds
    // another link or none.
    std::shared_ptr<SerialLink> HeldPort(LinkUser user, const std::string& portName);
    // The bus's calls for user, who has taken the bus from the owner (empty calls when it
    // has not). A cycle or a request while user does not hold the bus is refused, so no
    // function reaches the bus past its owner. Each request takes its turn on the bus's
    // queue beside the other users' requests, unless user takes its own turns on it (Queue);
    // close leaves the bus up while another function uses it.
    BusApi Bus(LinkUser user, bool ownTurns = false);
    // The bus taken for user for one step, with its calls; null while another function
    // holds it alone, or while user holds another link.
    std::unique_ptr<BusHold> TakeBus(LinkUser user);
    // The queue of whole exchanges of a link.
    std::shared_ptr<ExchangeQueue> Queue(const LinkId& link);

private:
    std::shared_ptr<LinkHub> links_;
    LinkOwner& owner_;
};

}  // namespace kravin::online

#include "unit_links.h"

namespace kravin::online {

namespace {
// Longest wait for another user's bus request ahead.
constexpr std::chrono::milliseconds kBusTurnBound{10000};
}  // namespace

UnitLinks::UnitLinks(std::shared_ptr<LinkHub> links, LinkOwner& owner) : links_(std::move(links)), owner_(owner) {}

std::shared_ptr<PortHold> UnitLinks::TakePort(LinkUser user, const std::string& portName)
{
    if (!links_ || portName.empty()) return nullptr;
    const LinkId id = LinkId::Serial(portName);
    if (!owner_.Acquire(user, id)) return nullptr;
    return std::shared_ptr<PortHold>(new PortHold(links_->Serial(portName), links_->Queue(id), &owner_, user, id));
}

std::shared_ptr<SerialLink> UnitLinks::HeldPort(LinkUser user, const std::string& portName)
{
    if (!links_ || portName.empty() || owner_.LinkOf(user) != LinkId::Serial(portName)) return nullptr;
    return links_->Serial(portName);
}

BusApi UnitLinks::Bus(LinkUser user, bool ownTurns)
{
    BusApi bus = LinkHub::Bus();
    LinkOwner* owner = &owner_;
    const auto libraryClose = bus.close;
    // The bus stays up while another function (the HT-9) uses it: the last one closes it.
    bus.close = [owner, user, libraryClose] {
        if (!owner->UsedBesides(user, LinkId::Bus())) libraryClose();
    };
    if (links_ && !ownTurns) {
        std::shared_ptr<ExchangeQueue> queue = links_->Queue(LinkId::Bus());
        const auto libraryItems = bus.items;
        bus.items = [queue, libraryItems](int operation, int address, BusItemRequest* request, char** reply) {
            static const char tag = 0;
            const ExchangeQueue::Turn turn = queue->Take(&tag, kBusTurnBound);
            return libraryItems(operation, address, request, reply);
        };
    }
    return bus;
}

std::shared_ptr<ExchangeQueue> UnitLinks::Queue(const LinkId& link)
{
    return links_ ? links_->Queue(link) : std::make_shared<ExchangeQueue>();
}

}  // namespace kravin::online

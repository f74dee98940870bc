/*
 * Hands out device links to a LinkUser only after the LinkOwner has granted that user the link. A
 * serial port comes wrapped in a PortHold, which is tied to the owner and to the port's exchange
 * queue. The bus comes as a BusApi whose calls are wrapped so that each call first checks the user
 * still holds the bus. A request can also wait for a turn on the bus's shared exchange queue, and
 * close reaches the library only when no other user holds the bus. TakeBus acquires the bus and
 * wraps it in one step.
 */
#include "unit_links.h"

namespace kravin::online {

namespace {
// Longest wait for another user's bus request ahead.
constexpr std::chrono::milliseconds kBusTurnBound{10000};
}  // namespace

UnitLinks::UnitLinks(std::shared_ptr<LinkHub> links, LinkOwner& owner) : links_(std::move(links)), owner_(owner) {}

std::shared_ptr<PortHold> UnitLinks::TakePort(LinkUser user, const std::string& portName)
{
    // No hub or an empty port name refuses before the owner is asked, so nothing is acquired that
    // would need releasing.
    if (!links_ || portName.empty()) return nullptr;
    const LinkId id = LinkId::Serial(portName);
    // The owner refuses while another function holds this port alone; then nothing is built. The
    // PortHold gets the owner, the user and the id, and the port's queue lets it take turns beside
    // other users of the same port.
    if (!owner_.Acquire(user, id)) return nullptr;
    return std::shared_ptr<PortHold>(new PortHold(links_->Serial(portName), links_->Queue(id), &owner_, user, id));
}

std::shared_ptr<SerialLink> UnitLinks::HeldPort(LinkUser user, const std::string& portName)
{
    // A user holding the bus or a different port gets null, even when the named port exists in the
    // hub.
    if (!links_ || portName.empty() || owner_.LinkOf(user) != LinkId::Serial(portName)) return nullptr;
    return links_->Serial(portName);
}

BusApi UnitLinks::Bus(LinkUser user, bool ownTurns)
{
    // A user not holding the bus gets a default BusApi, whose calls are all empty.
    if (owner_.LinkOf(user) != LinkId::Bus()) return {};
    BusApi bus = LinkHub::Bus();
    LinkOwner* owner = &owner_;
    // holds asks the owner again at every call, so a copy of the returned BusApi kept after the
    // owner releases the user refuses from then on.
    const auto holds = [owner, user] { return owner->LinkOf(user) == LinkId::Bus(); };
    const auto libraryCycle = bus.cycle;
    bus.cycle = [holds, libraryCycle] {
        if (holds()) libraryCycle();
    };
    const auto libraryClose = bus.close;
    // The bus stays up while another function (the HT-9) uses it: the last one closes it.
    bus.close = [owner, user, libraryClose] {
        if (!owner->UsedBesides(user, LinkId::Bus())) libraryClose();
    };
    const auto libraryItems = bus.items;
    // Without a hub, or when the user takes its own turns, requests go straight to the library
    // with no queue.
    std::shared_ptr<ExchangeQueue> queue = links_ && !ownTurns ? links_->Queue(LinkId::Bus()) : nullptr;
    bus.items = [holds, queue, libraryItems](int operation, int address, BusItemRequest* request, char** reply) {
        if (!holds()) return static_cast<int>(VUKEN_ERR_NOT_READY);
        if (!queue) return libraryItems(operation, address, request, reply);
        // The same static tag's address is passed for every request made through these wrappers,
        // whichever user made them.
        static const char tag = 0;
        const ExchangeQueue::Turn turn = queue->Take(&tag, kBusTurnBound);
        // No turn within kBusTurnBound (10 s) returns not-ready without calling the library.
        if (!turn) return static_cast<int>(VUKEN_ERR_NOT_READY);
        return libraryItems(operation, address, request, reply);
    };
    const auto libraryAnalog = bus.analogCycle;
    bus.analogCycle = [holds, libraryAnalog](int address) -> std::optional<short> {
        if (!holds()) return std::nullopt;
        return libraryAnalog(address);
    };
    const auto libraryDigital = bus.digitalCycle;
    bus.digitalCycle = [holds, libraryDigital](int address, int width) -> std::optional<unsigned> {
        if (!holds()) return std::nullopt;
        return libraryDigital(address, width);
    };
    return bus;
}

std::unique_ptr<BusHold> UnitLinks::TakeBus(LinkUser user)
{
    const std::optional<LinkId> held = owner_.LinkOf(user);
    if (held && *held != LinkId::Bus()) return nullptr;
    // A user already holding the bus is not acquired twice; the last BusHold argument is true only
    // when this call did the acquiring.
    if (!held && !owner_.Acquire(user, LinkId::Bus())) return nullptr;
    std::unique_ptr<BusHold> hold(new BusHold(owner_, user, !held));
    hold->bus_ = Bus(user);
    return hold;
}

std::shared_ptr<ExchangeQueue> UnitLinks::Queue(const LinkId& link)
{
    // Without a hub each call returns a fresh queue that no one else shares.
    return links_ ? links_->Queue(link) : std::make_shared<ExchangeQueue>();
}

}  // namespace kravin::online

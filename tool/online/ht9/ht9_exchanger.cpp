/*
 * Carries the exchanger's requests over the serial link or the bus, taking a turn in the shared
 * ExchangeQueue when one is given. Note remembers the last group, item and selector data command
 * that succeeded. When a turn reports that another user had the link, Reselect replays them before
 * the request. Bus requests address items by group and item at the target's address. LeaveBus
 * waits for the bus to be ready, then writes the mode item off.
 */
#include "ht9_exchanger.h"

#include "monitor_engine.h"
#include "serial_link.h"

#include <vector>

namespace kravin::online::ht9 {

namespace {

// Each try waits about 200 ms, so LeaveBus gives the bus roughly six seconds to become ready.
constexpr int kLeaveTries = 30;
constexpr int kSelectReplyMax = 21;

bool isV8rtu(const std::string& model) { return model.rfind("V8RTU", 0) == 0; }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// UP and DOWN in data entry: no write, nothing selected.
bool isDataStep(const std::string& command) { return command == "DU\r" || command == "DD\r"; }

}  // namespace

Ht9Exchanger::Ht9Exchanger(SerialLink* serial, BusApi bus, Ht9Target target, Sleep sleep,
                           std::shared_ptr<ExchangeQueue> exchanges)
    : serial_(serial), bus_(bus), target_(std::move(target)), sleep_(std::move(sleep)), exchanges_(std::move(exchanges))
{
}

// target_.card is one above the card number that BusItemAddress takes; card 0 gives -1.
int Ht9Exchanger::Address() const { return BusItemAddress(target_.station, target_.card - 1); }

void Ht9Exchanger::Wait(std::chrono::milliseconds d) const
{
    if (sleep_) sleep_(d);
}

Ht9Reply Ht9Exchanger::Perform(const Ht9Request& request)
{
    switch (request.kind) {
    case Ht9Request::Kind::Serial: return SerialExchange(request);
    case Ht9Request::Kind::BusCycle:
        if (bus_.cycle) bus_.cycle();
        return {true, {}};
    case Ht9Request::Kind::BusRead:
    case Ht9Request::Kind::BusWrite: return BusRequest(request);
    // Pause succeeds here without waiting.
    case Ht9Request::Kind::Pause: break;
    }
    return {true, {}};
}

ExchangeQueue::Turn Ht9Exchanger::TakeTurn()
{
    // Waits at most turnBound_ and gives up as soon as cancelled_ is set.
    return exchanges_->Take(this, turnBound_, [this] { return cancelled_.load(); });
}

bool Ht9Exchanger::Transmit(const std::string& command, int replyMax, const Ht9Request& request, std::string& reply)
{
    const int length = static_cast<int>(command.size());
    // The extra byte leaves a terminating zero after a reply that fills replyMax.
    std::vector<char> buffer(static_cast<std::size_t>(replyMax) + 1, '\0');
    int got = 0;
    if (request.framed) {
        if (!serial_->SendFrameTo(request.address, command.data(), length)) return false;
        got = serial_->ReceiveFrameFrom(request.address, buffer.data(), replyMax);
    } else {
        if (!serial_->ComWrite(command.data(), length)) return false;
        got = serial_->ComReadLine(buffer.data(), replyMax);
    }
    if (got <= 0) return false;
    // min keeps a reported count above replyMax from reading past the reply.
    reply.assign(buffer.data(), static_cast<std::size_t>(std::min(got, replyMax)));
    return true;
}

bool Ht9Exchanger::Reselect(const Ht9Request& request)
{
    const std::string& command = request.bytes;
    std::string reply;
    auto again = [&](const std::string& c, const char* expect) {
        return Transmit(c, kSelectReplyMax, request, reply) && startsWith(reply, expect);
    };
    // The selector is restored by selecting group G00 and item I00, then resending the saved data
    // command; any failure aborts the request.
    if (!selector_.empty() && !(again("G00\r", "COK") && again("I00\r", "D") && again(selector_, "D"))) return false;
    // A group command sets its own group, so nothing more needs restoring.
    if (command.empty() || command[0] == 'G') return true;
    if (!group_.empty() && !again(group_, "COK")) return false;
    // The item is restored only for a data command, the one kind that depends on it.
    if (command[0] == 'D' && !item_.empty() && !again(item_, "D")) return false;
    return true;
}

void Ht9Exchanger::Note(const std::string& command, const std::string& reply)
{
    if (command.empty()) return;
    if (command[0] == 'G') {
        // A failed group select forgets the group; the item is always dropped because it belonged
        // to the old group.
        group_ = startsWith(reply, "COK") ? command : std::string();
        item_.clear();
    } else if (command[0] == 'I') {
        item_ = startsWith(reply, "D") ? command : std::string();
    } else if (command[0] == 'D' && !isDataStep(command) && group_ == "G00\r" && item_ == "I00\r" &&
               startsWith(reply, "D")) {
        selector_ = command;
    }
}

Ht9Reply Ht9Exchanger::SerialExchange(const Ht9Request& request)
{
    if (!serial_ || !serial_->isOpen() || request.bytes.empty() || request.replyMax <= 0) return {};
    ExchangeQueue::Turn turn;
    if (exchanges_) {
        turn = TakeTurn();
        if (!turn) return {};
        // The monitor had the link: it may have selected another unit, group or item.
        if (turn.interrupted() && !Reselect(request)) return {};
    }
    std::string reply;
    if (!Transmit(request.bytes, request.replyMax, request, reply)) return {};
    Note(request.bytes, reply);
    return {true, reply};
}

Ht9Reply Ht9Exchanger::BusRequest(const Ht9Request& request)
{
    if (!bus_.items || !bus_.status || bus_.status() != VUKEN_STATUS_READY) return {};
    // On a remote I/O station the selector, and the mode item in write mode, are not the user's.
    if (isV8rtu(target_.model) && request.group == 0 && (request.item == 0 || (request.item == 1 && request.writeMode)))
        return {};
    ExchangeQueue::Turn turn;
    // Without a queue, the request goes straight to the bus.
    if (exchanges_ && !(turn = TakeTurn())) return {};
    if (request.kind == Ht9Request::Kind::BusWrite) {
        std::string data = request.bytes;
        if (!data.empty()) data.pop_back();  // the unit's CR
        BusItemRequest item{request.group, request.item, data.data()};
        // Success means items returned 0.
        return {bus_.items(VUKEN_OP_WRITE, Address(), &item, nullptr) == 0, {}};
    }
    BusItemRequest item{request.group, request.item, nullptr};
    char* reply = nullptr;
    if (bus_.items(VUKEN_OP_READ, Address(), &item, &reply) != 0) return {};
    // A null reply pointer gives an empty reply.
    return {true, reply ? std::string(reply) : std::string()};
}

bool Ht9Exchanger::LeaveBus(bool close)
{
    if (!bus_.status || !bus_.items) return false;
    bool ready = bus_.status() == VUKEN_STATUS_READY;
    for (int i = 0; i < kLeaveTries && !ready; ++i) {
        Wait(std::chrono::milliseconds(100));
        if (bus_.cycle) bus_.cycle();
        Wait(std::chrono::milliseconds(100));
        ready = bus_.status() == VUKEN_STATUS_READY;
    }
    bool written = false;
    if (ready) {
        std::string off = "0";
        BusItemRequest item{0, 1, off.data()};
        ExchangeQueue::Turn turn;
        if (exchanges_) turn = TakeTurn();
        written = bus_.items(VUKEN_OP_WRITE, Address(), &item, nullptr) == 0;
        // The turn is released before the 50 ms wait, so other users are not kept waiting.
        turn.Release();
        Wait(std::chrono::milliseconds(50));
    }
    if (close && bus_.close) bus_.close();
    // The bus is closed whether or not the write succeeded.
    return written;
}

}  // namespace kravin::online::ht9

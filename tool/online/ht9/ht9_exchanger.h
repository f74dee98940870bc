// Carries out the HT-9 unit's requests over the serial programming-unit link or the bus.
// No Qt: the view runs it on its worker thread, tests call it directly. The link is shared
// with the online monitor through its queue of whole exchanges: each request takes a turn,
// and when the monitor had the link in between, the unit, group and item the HT-9 had
// selected on the device are selected again before the request goes out.
#pragma once

#include "bus_api.h"
#include "exchange_queue.h"
#include "ht9_unit.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kravin::online {
class SerialLink;
}

namespace kravin::online::ht9 {

// The unit the simulation talks to.
struct Ht9Target {
    int station = 0;
    int card = 0;       // 0 the station itself, 1..16 cards
    std::string model;  // 8-character kind name
};

class Ht9Exchanger {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    // exchanges: the link's queue, shared with the monitor (null: the HT-9 alone).
    Ht9Exchanger(SerialLink* serial, BusApi bus, Ht9Target target, Sleep sleep = {},
                 std::shared_ptr<ExchangeQueue> exchanges = {});

    // The bus item address of the unit.
    int Address() const;
    // One request (pauses are the caller's).
    Ht9Reply Perform(const Ht9Request& request);
    // The bus back to reading before the view lets it go: waits a bounded time for the bus,
    // writes group 0 item 1 := "0", then closes the bus unless told to leave it to another
    // user. True when the write went through.
    bool LeaveBus(bool close = true);
    // How long a request waits for its turn.
    void SetTurnBound(std::chrono::milliseconds bound) { turnBound_ = bound; }
    // Requests waiting for their turn give up, and later ones take none (the view goes).
    void Cancel() { cancelled_ = true; }

private:
    Ht9Reply SerialExchange(const Ht9Request& request);
    Ht9Reply BusRequest(const Ht9Request& request);
    // The request's own turn; an empty one when it never came.
    ExchangeQueue::Turn TakeTurn();
    // Writes a command and reads its reply, plain or framed as the request is.
    bool Transmit(const std::string& command, int replyMax, const Ht9Request& request, std::string& reply);
    // Selects again what the command relies on: the unit, the group, the item.
    bool Reselect(const Ht9Request& request);
    // Keeps what a command and its reply selected on the device.
    void Note(const std::string& command, const std::string& reply);
    void Wait(std::chrono::milliseconds d) const;

    SerialLink* serial_;
    BusApi bus_;
    Ht9Target target_;
    Sleep sleep_;
    std::shared_ptr<ExchangeQueue> exchanges_;
    std::chrono::milliseconds turnBound_{60000};
    std::atomic<bool> cancelled_{false};
    // What the HT-9's own commands selected on the device, as the commands that did it
    // (worker thread only; empty: nothing).
    std::string group_;     // "Gnn" CR, answered "COK"
    std::string item_;      // "Inn" CR, answered with a value
    std::string selector_;  // "D" text CR written to group 0 item 0 (a card or sub-unit chosen)
};

}  // namespace kravin::online::ht9

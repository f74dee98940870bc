// The tool's links: one for each serial port, known by its device path, and the bus. Each
// has its own queue of whole exchanges, through which the functions that use the link at
// the same time take turns. A link is made when first asked for and kept for the session.
// Only the unit-link lookup (unit_links.h) asks for a link: no other road opens a port or
// takes the bus.
#pragma once

#include "bus_api.h"
#include "exchange_queue.h"
#include "serial_link.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kravin::online {

enum class OnlineLink { Serial = 0, Bus = 1 };

// The longest a function waits for the exchange another user of its port has ahead (each
// exchange ends by its reply time-out at the latest).
constexpr std::chrono::milliseconds kPortTurnBound{60000};

// One link: the bus, or a serial port by its device path.
struct LinkId {
    OnlineLink kind = OnlineLink::Serial;
    std::string path;  // serial: the port's device path

    static LinkId Bus() { return {OnlineLink::Bus, {}}; }
    // The link of a port name as OpenComPort takes it ("ttyUSB0", "/dev/pts/3").
    static LinkId Serial(const std::string& portName);

    friend bool operator==(const LinkId& a, const LinkId& b) { return a.kind == b.kind && a.path == b.path; }
    friend bool operator!=(const LinkId& a, const LinkId& b) { return !(a == b); }
};

class LinkHub {
public:
    explicit LinkHub(SerialLinkSettings settings = {});
    LinkHub(const LinkHub&) = delete;
    LinkHub& operator=(const LinkHub&) = delete;

    // The queue of whole exchanges of a link (made on first use).
    std::shared_ptr<ExchangeQueue> Queue(const LinkId& link);
    // The serial link of a port as it is now, to look at; null when none was made.
    std::shared_ptr<const SerialLink> Find(const std::string& portName) const;

    // The settings of every serial link, those made later too.
    void SetSettings(SerialLinkSettings settings);
    // Some serial link is open.
    bool AnySerialOpen() const;
    // Where the bus library reports a fatal fault (on any thread); set once at start-up.
    static void OnBusFatal(vuken_fatal_callback callback) { set_dcsfatalerr_callbk(callback); }

private:
    friend class UnitLinks;
    friend struct LinkTestAccess;
    // The serial link of a port (made on first use).
    std::shared_ptr<SerialLink> Serial(const std::string& portName);
    // The bus library's own calls.
    static BusApi Bus() { return BusApi::Vuken(); }

    mutable std::mutex mutex_;
    SerialLinkSettings settings_;
    std::map<std::string, std::shared_ptr<SerialLink>> serial_;
    std::map<std::string, std::shared_ptr<ExchangeQueue>> serialQueues_;
    std::shared_ptr<ExchangeQueue> busQueue_ = std::make_shared<ExchangeQueue>();
};

// A run over a serial port that another function (the HT-9) may hold open beside it: the
// run has the port's queue from its start to its end, so nobody's exchange comes between
// its own, and the port is given back as the run found it (open at the other one's speed).
// The run opens and closes the port itself, as it does when it has the port alone.
class PortRun {
public:
    PortRun(std::shared_ptr<SerialLink> link, std::shared_ptr<ExchangeQueue> queue);
    ~PortRun() { End(); }
    PortRun(const PortRun&) = delete;
    PortRun& operator=(const PortRun&) = delete;

    SerialLink& link() { return *link_; }
    // The same, for a worker that may outlive the run.
    std::shared_ptr<SerialLink> sharedLink() const { return link_; }
    // On the run's thread, before the run: waits for the queue's turn (an exchange ahead is
    // bounded by its reply time-out) until bound or giveUp(); false when it never came.
    bool Begin(std::chrono::milliseconds bound, const std::function<bool()>& giveUp = {});
    // After the run: the port open again as it was found, the turn given up. Once.
    void End();

private:
    std::shared_ptr<SerialLink> link_;
    std::shared_ptr<ExchangeQueue> queue_;
    ExchangeQueue::Turn turn_;
    bool begun_ = false;
    bool wasOpen_ = false;
    int baudIndex_ = 0;
    std::string portName_;
};

}  // namespace kravin::online

// The online monitor: the worker's loop, the serial and bus cycles, the result tables and
// the monitor-target file, held by one online-state object. No Qt here; the worker thread
// and its signals live in monitor_worker.h.
#pragma once

#include "bus_api.h"
#include "exchange_queue.h"
#include "link_hub.h"
#include "monitor_context.h"
#include "monitor_file.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kravin::online {

class SerialLink;

// Cyclic-data address of a terminal value: station << 14 | card << 9 | point << 5 | sub,
// each argument masked to its low 24 bits first.
constexpr int PackMonitorAddress(int station, int card, int point, int sub)
{
    constexpr unsigned kMask = 0xFFFFFF;
    return static_cast<int>(((static_cast<unsigned>(station) & kMask) << 14) |
                            ((static_cast<unsigned>(card) & kMask) << 9) |
                            ((static_cast<unsigned>(point) & kMask) << 5) | (static_cast<unsigned>(sub) & kMask));
}

// Item address of a unit for rw_dcs_items: station << 5 | card, the station's six bits
// only. The station itself (card -1) has the card field 0, so no address is negative.
constexpr int BusItemAddress(int station, int card)
{
    const unsigned field = card < 0 ? 0u : static_cast<unsigned>(card) & 31u;
    return static_cast<int>(((static_cast<unsigned>(station) & 63u) << 5) | field);
}

// The leading decimal integer of a text (optional sign; none gives 0; saturating).
int LeadingInteger(std::string_view text);

// A monitored value as the views show it: the text the device sent, every decimal and the
// sign kept ("-9999.999", "-0.001", "1.2346"); blanks and line ends around it dropped, at
// most kMonitorValueSize bytes.
constexpr std::size_t kMonitorValueSize = 21;
std::string MonitoredValue(std::string_view sent);

// Message ids of the texts the monitor produces.
constexpr int kMsgOutOfRange = 9104;     // "Out of range"
constexpr int kMsgNoDestination = 9105;  // "No destination"
constexpr int kMsgPuCommError = 9205;    // "Error occurred in PU mode communication."
constexpr const char* kTextOutOfRange = "Out of range";
constexpr const char* kTextNoDestination = "No destination";
constexpr std::size_t kRowTextSize = 22;  // data text of a registry row, terminator included
constexpr int kMaxRegistryGroup = 80;

// Where a registry row reads from: a group and item, or the message of why it can't.
struct RegistryDestination {
    int messageId = 0;  // 0: read group/item; else kMsgOutOfRange or kMsgNoDestination
    int group = -1;
    int item = -1;
};
RegistryDestination ResolveRegistryRow(const MonitorTargetRow& row, bool projectOpen, const MonitorUnitInfo& target);

// The value written to group 0 item 0 to select a unit before talking to it, or nothing
// when its model needs no selection. `registry` picks the registry section's rule for the
// two-slot cards.
std::optional<std::string> UnitSelectValue(const MonitorUnitInfo& unit, bool registry);

// Told by the worker after each section and when a run has ended. Called on the worker's
// thread; must not block.
class MonitorNotices {
public:
    virtual ~MonitorNotices() = default;
    virtual void DentanRedraw() {}             // 40602 "M Dentan Redraw"
    virtual void AnatanRedraw() {}             // 40603 "M Anatan Redraw"
    virtual void MonRedraw() {}                // 40604 "M Mon Redraw"
    virtual void OnlineStop() {}               // 40605 "M Online Stop"
    virtual void LadderRedraw() {}             // 40606 "M Ladder Redraw"
    virtual void CommunicationError(int) {}    // a serial cycle failed: show the message id
};

// Result tables. Each section publishes a fresh immutable copy of its table.
struct AnalogValues {
    int station = -1;  // unit of the plan the values belong to
    int card = -1;
    std::array<std::array<std::string, kMonitorItems>, kMonitorBlocks> values{};  // MonitoredValue
    // Whether the item was read since the plan's unit was adopted.
    std::array<std::array<bool, kMonitorItems>, kMonitorBlocks> held{};
};

struct CommValues {
    struct Terminal {
        std::int16_t first = 0;
        std::int16_t second = 0;
        bool held = false;  // read at least once
    };
    std::array<std::array<std::array<Terminal, kMonitorTerminals>, kMonitorSlots>, kMonitorStations> slots{};
};

struct RegistryRowText {
    int messageId = 0;  // 0: text is the value read; else the id of the text
    std::string text;   // at most kRowTextSize - 1 bytes
};

struct RegistryValues {
    std::array<RegistryRowText, kMonitorRows> rows{};
};

// The items of the ladder's group that every ladder cycle reads: the active step and the
// second value beside it.
constexpr int kFirstLadderItem = 3;
constexpr int kSecondLadderItem = 6;

// Values of the monitored contacts and coils (0 off, 1 on, -1 no value).
struct LadderValues : LadderCells {
    std::int16_t item3 = -1;  // items 3 and 6 of the monitored group
    std::int16_t item6 = -1;
};

struct MonitorResults {
    std::shared_ptr<const AnalogValues> analog;
    std::shared_ptr<const CommValues> comm;
    std::shared_ptr<const RegistryValues> registry;
    std::shared_ptr<const LadderValues> ladder;
};

// What the shell's monitor start hands over: the link the unit-link lookup gave.
struct MonitorStart {
    OnlineLink link = OnlineLink::Serial;
    std::string portName;  // serial: the monitored unit's own port
    int baudIndex = 1;     // serial: the card kind's baud index
    // Serial: that port is open already (the HT-9 simulation holds it); the monitor opens
    // it not again and shares it.
    bool portShared = false;
    std::shared_ptr<SerialLink> serial;    // serial: the port's link
    BusApi bus;                            // bus: the library's calls (the monitor takes its own turns)
    std::shared_ptr<ExchangeQueue> queue;  // the link's queue of whole exchanges
    // Serial: the link of each model's allocated port (8-character names), and the unit the
    // monitor was started for, which its link reaches whatever row the user chose. The
    // analog and ladder sections read only the units the monitor's link reaches; null:
    // every unit.
    std::shared_ptr<const std::map<std::string, LinkId>> modelLinks;
    int subjectStation = -1;
    int subjectCard = -1;

    // The link the monitor runs over.
    LinkId Link() const { return link == OnlineLink::Bus ? LinkId::Bus() : LinkId::Serial(portName); }
};

class OnlineState {
public:
    // The monitor runs over one of the links of links: the one its start hands over.
    OnlineState(std::shared_ptr<MonitorContext> context, std::shared_ptr<LinkHub> links);
    // The links the monitor's links come from.
    const std::shared_ptr<LinkHub>& Links() const { return links_; }
    OnlineState(const OnlineState&) = delete;
    OnlineState& operator=(const OnlineState&) = delete;

    // Control flags shared by the user-interface side and the worker. Whoever changes
    // MonitorThreadAlive or MonitorActive directly calls Wake() afterwards.
    std::atomic<std::uint8_t> MonitorThreadAlive{0};
    std::atomic<std::uint8_t> MonitorActive{0};
    std::atomic<int> MonitorCycleRan{0};
    std::atomic<std::uint8_t> OnlineLinkOpen{0};
    std::atomic<int> LadderMonitorState{0};  // 0 off, 1 started, 2 ladder monitoring prepared
    std::atomic<int> RegMonitorOn{0};
    std::atomic<int> MonitorSpeed{0};        // "MON_SPEED": 0 slow (1000 ms), other fast (100 ms)
    std::atomic<int> OnlineDestination{0};   // "ONLINE": 0 serial, 1 bus

    // Where notices go (null: nowhere). Returns after any notice in progress has finished.
    void SetNotices(MonitorNotices* notices);
    // Wakes the worker's waits to look at the flags again.
    void Wake();

    // The online half of the shell's monitor start: opens the serial port (unless it is
    // shared, open already), or cycles the bus, then sets MonitorActive, OnlineLinkOpen and
    // LadderMonitorState. -1, with no flag changed, when the serial port doesn't open (or a
    // shared one is not open); else 0 (a bus not ready yet is waited for by the cycles).
    // Only while no run holds a link (OnlineLinkOpen 0).
    int StartMonitor(const MonitorStart& start);
    // The link the last start named.
    LinkId Link() const;
    // While a serial run goes: the registry rows are read over their target's own port,
    // another than the monitor's (the start names it). Opens it unless shared (the HT-9
    // has it open); -1 when it doesn't open.
    int StartRegistryLink(const MonitorStart& start);
    // The registry rows' own link; none when they go over the monitor's.
    std::optional<LinkId> RegistryLink() const;
    // The registry rows stop (RegMonitorOn 0) while the monitor goes on: their own link
    // goes, closed unless keepOpen (another user still has it open). Waits for a registry
    // section reading over it to end, which it does after the exchange going on.
    void EndRegistryLink(bool keepOpen);
    // Its serial link (null before a serial start).
    std::shared_ptr<SerialLink> SerialPort() const;
    // Stop: MonitorActive := 0, LadderMonitorState := 0.
    void StopMonitorThreadFlags();
    // The link half of "M Online Stop": closes the bus or the serial port, and clears
    // OnlineLinkOpen, and the registry rows' own link goes. keepLink, keepRegistryLink:
    // another user (the HT-9) still uses that link, which stays open. Does nothing while a
    // new run is active.
    void OnOnlineStop(bool keepLink = false, bool keepRegistryLink = false);
    // Program end: clears MonitorActive and MonitorThreadAlive and wakes the worker.
    void RequestWorkerStop();

    // The worker's body: returns once MonitorThreadAlive is cleared, the link closed.
    void MonitorThreadProc();
    // One cycle: 0, or -1 when an exchange failed.
    int SerialMonitorCycle();
    void BusMonitorCycle();

    // MON.KRAB in the application-data folder. 1 loaded or created, 0 on a file error (the
    // image keeps its content); both run ApplyMonitorTarget after a load.
    int LoadMonitorFile();
    int SaveMonitorFile();
    void ApplyMonitorTarget();
    // The context's folder, else the fallback folder; empty when there is neither.
    std::filesystem::path MonitorFilePath() const;
    void SetAppDataFallback(std::string folder);
    MonitorFileOutcome LastMonitorFileOutcome() const;

    MonitorTargets Targets() const;
    void SetTargets(const MonitorTargets& targets);

    MonitorResults Results() const;
    // The registry rows' data texts go, the worker's own copy too (the target changed while
    // the registry section is off: the rows read nothing of the new target yet).
    void ClearRegistryTexts();

    // The queue of whole exchanges of the monitor's link, which the HT-9 simulation shares
    // when it uses the same link.
    std::shared_ptr<ExchangeQueue> Exchanges() const;

    // Waits of the serial exchanges (fast / slow).
    struct Waits {
        std::chrono::milliseconds afterCommandSlow{10}, afterCommandFast{0};
        std::chrono::milliseconds afterValueSlow{5}, afterValueFast{1};
        std::chrono::milliseconds cycleSlow{1000}, cycleFast{100};
        std::chrono::milliseconds afterRun{500};
    };
    void SetWaits(const Waits& waits);

private:
    enum class ReadStatus { Value, NotValue, Skipped, Failed };
    // What a serial command relies on the device having selected.
    enum class Needs { Nothing, Unit, UnitAndGroup };
    class TurnHold;

    // What the monitor last selected on the device, selected again when another user had
    // the link in between.
    struct DeviceSelection {
        std::optional<std::string> unitValue;  // written to group 0 item 0; none: no unit selection
        int group = -1;                        // the group selected, -1 none
        MonitorUnitInfo framedFor;             // the group was selected framed for this unit
        bool framed = false;
    };

    bool Running() const;
    bool Fast() const { return MonitorSpeed.load() != 0; }
    // Waits up to d; false as soon as the monitor is no longer running.
    bool Pause(std::chrono::milliseconds d);
    void WaitAfterRun();
    template <class F>
    void Notify(F&& f);
    void CloseLink(bool keepRegistryLink = false);
    // Takes the registry rows' own link out of the run; closed unless keepOpen.
    void DropRegistryLink(bool keepOpen);
    // The monitor's own link reaches the unit (its allocated port is that link).
    bool OverMonitorLink(const MonitorUnitInfo& unit) const;
    // The registry section's wire: its own link when it has one, for the section's span.
    class RegistryWire;

    // Turns on the link's queue: one for each exchange, or one over a few that belong
    // together (held again inside, it stays one turn).
    bool HoldTurn();
    void LetTurnGo();

    // Serial exchanges. Exchange takes a turn and, when another user had the link since the
    // monitor's last turn, first selects again what the command needs.
    int Exchange(std::string_view command, char* reply, int maxLength, const MonitorUnitInfo* framedFor, Needs needs);
    int RawExchange(std::string_view command, char* reply, int maxLength, const MonitorUnitInfo* framedFor);
    bool Reselect(Needs needs);
    bool WriteUnitSelection(const std::string& value);
    bool SelectUnit(const MonitorUnitInfo& unit, bool registry);
    ReadStatus SerialSelectGroup(int group, const MonitorUnitInfo& unit);
    ReadStatus SerialReadSelected(int item, const MonitorUnitInfo& unit, std::string& reply);
    ReadStatus SerialReadItem(int group, int item, const MonitorUnitInfo& unit, std::string& reply);
    int SerialAnalogSection(const AnalogMonitorPlan& plan, const MonitorUnitInfo& unit);
    // Rows without a destination get their message; the others go to read(row, destination),
    // whose -1 ends the walk with -1.
    template <class Read>
    int WalkRegistryRows(const MonitorTargets& targets, const MonitorUnitInfo& unit, bool projectOpen, Read&& read);
    int SerialRegistrySection(bool projectOpen);
    int SerialLadderSection();

    // Bus requests.
    std::optional<std::string> BusRead(int address, int group, int item);
    void BusCommSection(const CommMonitorPlan& plan);
    void BusAnalogSection(const AnalogMonitorPlan& plan, const MonitorUnitInfo& unit);
    void BusRegistrySection(bool projectOpen);
    void BusLadderSection();

    bool PrepareLadder();
    void AdoptAnalogPlan(const AnalogMonitorPlan& plan);
    void PublishAnalog();
    void PublishComm();
    void PublishRegistry(bool framesClosing);
    void PublishLadder();
    void SetRowMessage(int row, int messageId);

    std::shared_ptr<MonitorContext> context_;
    std::shared_ptr<LinkHub> links_;
    // The link of the run: set by StartMonitor before the run begins, while no run holds
    // one; the worker reads it only while a run goes.
    mutable std::mutex linkMutex_;
    LinkId linkId_;
    std::shared_ptr<SerialLink> link_;
    BusApi bus_;
    std::shared_ptr<ExchangeQueue> exchanges_ = std::make_shared<ExchangeQueue>();
    std::shared_ptr<const std::map<std::string, LinkId>> modelLinks_;
    int subjectStation_ = -1;
    int subjectCard_ = -1;
    // The registry rows' own link (serial), when their target is on another port.
    std::optional<LinkId> registryId_;
    std::shared_ptr<SerialLink> registryLink_;
    std::shared_ptr<ExchangeQueue> registryQueue_;
    // Held by the worker through a registry section over the rows' own link.
    std::mutex registrySection_;

    std::mutex noticesMutex_;
    MonitorNotices* notices_ = nullptr;

    std::mutex waitMutex_;
    std::condition_variable wake_;

    mutable std::mutex waitsMutex_;
    Waits waits_;

    mutable std::mutex targetsMutex_;
    MonitorTargets targets_ = FreshMonitorTargets();
    std::string appDataFallback_;
    MonitorFileOutcome fileOutcome_;

    mutable std::mutex resultsMutex_;
    MonitorResults results_;

    // Touched only by the thread running the cycles.
    SerialLink* wire_ = nullptr;           // the link the serial exchanges go over now
    ExchangeQueue* wireQueue_ = nullptr;   // and its queue
    std::atomic<bool> clearRegistry_{false};  // the worker's registry rows go before the next section
    ExchangeQueue::Turn turn_;
    int turnDepth_ = 0;
    bool reselect_ = false;
    DeviceSelection selection_;

    // Working tables, touched only by the thread running the cycles.
    AnalogValues analog_;
    CommValues comm_;
    RegistryValues registry_;
    LadderValues ladder_;
    LadderMonitorPlan ladderPlan_;
};

}  // namespace kravin::online

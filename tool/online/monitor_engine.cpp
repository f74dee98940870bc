/*
 * Runs the online monitor. A worker thread in MonitorThreadProc loops while two atomic flags say a
 * run is on. Each pass pauses for a configured cycle time, then runs a serial or bus cycle chosen
 * by OnlineDestination. A cycle reads the open analog, registry and ladder views (and comm values
 * on the bus) into worker-owned structures. It then publishes immutable shared copies under
 * resultsMutex_, which Results hands out, and tells the shell through MonitorNotices. Serial
 * traffic goes through wire_ and wireQueue_, which point at the monitor's own link or, during the
 * registry section, at the registry link. TurnHold takes a nestable queue turn so multi-step
 * selections are not split by another user.
 */
#include "monitor_engine.h"

#include "serial_frame.h"
#include "serial_link.h"
#include "vuken.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kravin::online {

namespace {

// IsCok accepts only a reply of exactly this length.
constexpr int kGroupReplyLength = 4;   // "COK" CR
constexpr int kValueReplyLength = 21;  // "D" value CR

// The model name without its blank or NUL padding.
std::string_view ModelName(const std::string& model)
{
    std::string_view m(model);
    // The two-character view makes an embedded NUL count as padding like a blank; a name made only
    // of padding gives an empty view, so no prefix matches it.
    const auto end = m.find_last_not_of(std::string_view(" \0", 2));
    return end == std::string_view::npos ? std::string_view() : m.substr(0, end + 1);
}

// substr clamps, so a prefix longer than the text simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Only the first three bytes are compared; the fourth byte is taken as the terminator.
bool IsCok(const char* reply, int length) { return length == kGroupReplyLength && std::memcmp(reply, "COK", 3) == 0; }

// Any reply whose first byte is 'D' counts, whatever its length.
bool IsValueReply(const char* reply, int length) { return length > 0 && reply[0] == 'D'; }

std::string TwoDigits(char prefix, int n)
{
    char text[8];
    // n is clamped to 0..99, so TwoDigits('G', 7) gives "G07\r" and TwoDigits('I', 150) gives
    // "I99\r".
    std::snprintf(text, sizeof text, "%c%02d\r", prefix, std::clamp(n, 0, 99));
    return text;
}

std::int16_t ToInt16(int v)
{
    // Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
    return static_cast<std::int16_t>(
        std::clamp(v, static_cast<int>(std::numeric_limits<std::int16_t>::min()),
                   static_cast<int>(std::numeric_limits<std::int16_t>::max())));
}

// Serial value reply (D, optional tag and colon, value) as a monitored value.
std::string SerialReplyValue(const std::string& reply) { return MonitoredValue(ReplyValueText(reply)); }

}  // namespace

// Takes an optional sign and then digits, stopping at the first non-digit: "-12abc" gives -12. A
// leading blank, a bare sign or an empty text gives 0, and a value beyond int range saturates.
int LeadingInteger(std::string_view text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = false;
    // The sign is consumed here, so from_chars only sees digits; it would not accept a leading
    // '+'.
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || *p < '0' || *p > '9') return 0;
    long long value = 0;
    auto [next, ec] = std::from_chars(p, end, value);
    (void)next;
    // Example: "-2147483648" parses as 2147483648, which is above INT_MAX, so it returns INT_MIN;
    // a 30-digit number returns INT_MAX or INT_MIN by its sign.
    if (ec == std::errc::result_out_of_range || value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    return static_cast<int>(negative ? -value : value);
}

std::string MonitoredValue(std::string_view sent)
{
    constexpr std::string_view blank = " \t\r\n";
    // A text made only of blanks yields an empty value.
    const std::size_t first = sent.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    // The last non-blank exists because a first one was found, so the length here is at least 1.
    sent = sent.substr(first, sent.find_last_not_of(blank) - first + 1);
    // Trimmed first and cut second, so the kept value never starts with a blank.
    return std::string(sent.substr(0, kMonitorValueSize));
}

// The destination comes from ggnn's hundreds plus resolvedItem when a project is open and both are
// set. Otherwise ggii is split as group*100+item: ggii 1205 gives group 12, item 5. The
// out-of-range check is made before any other check. With a project open, the target unit must
// exist and have the group's block bit set. When every check passes, messageId is left untouched,
// and WalkRegistryRows reads only rows whose messageId is 0.
RegistryDestination ResolveRegistryRow(const MonitorTargetRow& row, bool projectOpen, const MonitorUnitInfo& target)
{
    RegistryDestination d;
    if (projectOpen && row.ggnn != -1 && row.resolvedItem != -1) {
        d.group = row.ggnn / 100;
        d.item = row.resolvedItem;
    } else {
        if (row.ggii < 0) {
            d.messageId = kMsgNoDestination;
            return d;
        }
        d.group = row.ggii / 100;
        d.item = row.ggii % 100;
    }
    if (d.group > kMaxRegistryGroup) {
        d.messageId = kMsgOutOfRange;
    } else if (projectOpen && (!target.exists || d.group < 0 || d.group >= kMonitorBlocks ||
                               !target.blocks.test(static_cast<std::size_t>(d.group)))) {
        d.messageId = kMsgNoDestination;
    } else if (d.group < 0 || d.item < 0 || d.item > 99) {
        d.messageId = kMsgNoDestination;
    }
    return d;
}

// Gives the value written to choose a unit inside the device, or nullopt for models that need no
// selection. Prefixes are matched on the padding-trimmed model name.
std::optional<std::string> UnitSelectValue(const MonitorUnitInfo& unit, bool registry)
{
    const std::string_view model = ModelName(unit.model);
    if (StartsWith(model, "KMQ")) return std::string("0");
    char digit[4];
    if (StartsWith(model, "V8RTU")) {
        // The low four bits of the card as one hex digit: card 26 gives "A".
        std::snprintf(digit, sizeof digit, "%X", static_cast<unsigned>(unit.card) & 0xFu);
        return std::string(digit);
    }
    if (StartsWith(model, "QV200W") || StartsWith(model, "QV210W")) {
        const std::string_view text(unit.recordText.c_str());  // up to its first NUL
        // Registry reads send "1" only when recordText, up to its first NUL, is the single byte of
        // value 1; otherwise they send "0".
        if (registry) return std::string(text == "\x01" ? "1" : "0");
        const unsigned char first = unit.recordText.empty() ? 0 : static_cast<unsigned char>(unit.recordText[0]);
        // Other reads use the first byte of recordText, or 0 when it is empty, and keep only its
        // first hex digit: byte 0x1F gives "1", 0x05 gives "5".
        std::snprintf(digit, sizeof digit, "%X", first);
        return std::string(1, digit[0]);
    }
    return std::nullopt;
}

OnlineState::OnlineState(std::shared_ptr<MonitorContext> context, std::shared_ptr<LinkHub> links)
    : context_(std::move(context)), links_(std::move(links))
{
    // Each result pointer is set before any cycle runs, so Results has something to hand out from
    // the start.
    results_.analog = std::make_shared<const AnalogValues>(analog_);
    results_.comm = std::make_shared<const CommValues>(comm_);
    results_.registry = std::make_shared<const RegistryValues>(registry_);
    results_.ladder = std::make_shared<const LadderValues>(ladder_);
}

void OnlineState::SetNotices(MonitorNotices* notices)
{
    // Notify holds the same mutex while it calls back, so once this returns, no callback still
    // reaches the old notices object.
    std::lock_guard lock(noticesMutex_);
    notices_ = notices;
}

template <class F>
void OnlineState::Notify(F&& f)
{
    std::lock_guard lock(noticesMutex_);
    // The callback runs under noticesMutex_, so it must not call SetNotices, or it would lock the
    // mutex again on the same thread.
    if (notices_) f(*notices_);
}

void OnlineState::Wake()
{
    { std::lock_guard lock(waitMutex_); }
    wake_.notify_all();
}

void OnlineState::SetWaits(const Waits& waits)
{
    std::lock_guard lock(waitsMutex_);
    waits_ = waits;
}

// RequestWorkerStop clears both flags; StopMonitorThreadFlags clears only MonitorActive, which
// ends the run but keeps the worker.
bool OnlineState::Running() const { return MonitorActive.load() == 1 && MonitorThreadAlive.load() == 1; }

// Returns whether the run is still on after the wait, so callers abort their exchange on false. A
// duration of zero or less does not wait at all.
bool OnlineState::Pause(std::chrono::milliseconds d)
{
    if (d.count() <= 0) return Running();
    std::unique_lock lock(waitMutex_);
    wake_.wait_for(lock, d, [this] { return !Running(); });
    return Running();
}

void OnlineState::WaitAfterRun()
{
    std::chrono::milliseconds d;
    {
        std::lock_guard lock(waitsMutex_);
        d = waits_.afterRun;
    }
    std::unique_lock lock(waitMutex_);
    // Between runs: sleeps up to afterRun, and wakes early when a new run starts or the worker is
    // told to exit.
    wake_.wait_for(lock, d, [this] { return MonitorThreadAlive.load() != 1 || MonitorActive.load() == 1; });
}

LinkId OnlineState::Link() const
{
    std::lock_guard lock(linkMutex_);
    return linkId_;
}

std::shared_ptr<SerialLink> OnlineState::SerialPort() const
{
    std::lock_guard lock(linkMutex_);
    return link_;
}

std::shared_ptr<ExchangeQueue> OnlineState::Exchanges() const
{
    std::lock_guard lock(linkMutex_);
    return exchanges_;
}

// Returns 0 or -1. The bus needs its cycle and items calls. A shared serial port must already be
// open by its other user, and an unshared one is opened here. The link fields are set before the
// flags, and Wake then releases a worker waiting in WaitAfterRun.
int OnlineState::StartMonitor(const MonitorStart& start)
{
    const LinkId id = start.Link();
    const bool bus = start.link == OnlineLink::Bus;
    if (bus) {
        if (!start.bus.cycle || !start.bus.items) return -1;
        // A bus not ready yet is no failure: the cycles wait for it.
        start.bus.cycle();
    } else if (!start.serial) {
        return -1;
    } else if (start.portShared) {
        if (!start.serial->isOpen()) return -1;
    } else if (start.serial->OpenComPort(start.baudIndex, start.portName) != 0) {
        return -1;
    }
    {
        std::lock_guard lock(linkMutex_);
        linkId_ = id;
        link_ = bus ? nullptr : start.serial;
        bus_ = bus ? start.bus : BusApi{};
        // Without a given queue, a private one only orders this state's own exchanges.
        exchanges_ = start.queue ? start.queue : std::make_shared<ExchangeQueue>();
        // With no model map, OverMonitorLink answers true for every unit, so bus runs read
        // everything over their one link.
        modelLinks_ = bus ? nullptr : start.modelLinks;
        subjectStation_ = start.subjectStation;
        subjectCard_ = start.subjectCard;
        registryId_.reset();
        registryLink_.reset();
        registryQueue_.reset();
    }
    // OnlineDestination selects the worker's cycle from the enum value: 0 is serial, 1 is bus.
    OnlineDestination = static_cast<int>(start.link);
    MonitorActive = 1;
    OnlineLinkOpen = 1;
    // State 1 makes the first ladder section of this run load a fresh plan in PrepareLadder.
    LadderMonitorState = 1;
    Wake();
    return 0;
}

int OnlineState::StartRegistryLink(const MonitorStart& start)
{
    // A registry link is taken only beside a serial run that is already online.
    if (start.link != OnlineLink::Serial || !start.serial || OnlineLinkOpen.load() != 1) return -1;
    if (start.portShared) {
        if (!start.serial->isOpen()) return -1;
    } else if (start.serial->OpenComPort(start.baudIndex, start.portName) != 0) {
        return -1;
    }
    std::lock_guard lock(linkMutex_);
    registryId_ = start.Link();
    registryLink_ = start.serial;
    registryQueue_ = start.queue ? start.queue : std::make_shared<ExchangeQueue>();
    return 0;
}

bool OnlineState::OverMonitorLink(const MonitorUnitInfo& unit) const
{
    std::lock_guard lock(linkMutex_);
    // Units other than the run's subject are read here only when the model map sends their model
    // to this very link.
    if (!modelLinks_ || (unit.station == subjectStation_ && unit.card == subjectCard_)) return true;
    std::string model = std::string(ModelName(unit.model));
    // The trimmed name is padded with blanks or cut to eight characters to match the map's keys:
    // "KMQ" becomes "KMQ" followed by five blanks.
    model.resize(8, ' ');
    const auto it = modelLinks_->find(model);
    return it != modelLinks_->end() && it->second == linkId_;
}

std::optional<LinkId> OnlineState::RegistryLink() const
{
    std::lock_guard lock(linkMutex_);
    return registryId_;
}

void OnlineState::StopMonitorThreadFlags()
{
    MonitorActive = 0;
    LadderMonitorState = 0;
    Wake();
}

void OnlineState::RequestWorkerStop()
{
    MonitorActive = 0;
    MonitorThreadAlive = 0;
    Wake();
}

// The fields are cleared under the lock, but the port is closed after it, so other users of
// linkMutex_ don't wait on the close. keepOpen leaves the port to its other user.
void OnlineState::DropRegistryLink(bool keepOpen)
{
    std::shared_ptr<SerialLink> registry;
    {
        std::lock_guard lock(linkMutex_);
        registry = std::move(registryLink_);
        registryLink_.reset();
        registryId_.reset();
        registryQueue_.reset();
    }
    if (registry && !keepOpen) registry->CloseComPort();
}

void OnlineState::EndRegistryLink(bool keepOpen)
{
    // SerialRegistrySection holds registrySection_ for its whole section, so this waits until no
    // registry read is under way before the port is dropped.
    const std::lock_guard section(registrySection_);
    DropRegistryLink(keepOpen);
}

void OnlineState::CloseLink(bool keepRegistryLink)
{
    // The registry link goes first, then the bus or the serial port, chosen by the destination of
    // the last run.
    DropRegistryLink(keepRegistryLink);
    BusApi bus;
    {
        std::lock_guard lock(linkMutex_);
        // The bus calls are copied under the lock and run outside it.
        bus = bus_;
    }
    if (OnlineDestination.load() == static_cast<int>(OnlineLink::Bus)) {
        if (bus.close) bus.close();
    } else if (const std::shared_ptr<SerialLink> link = SerialPort()) {
        link->CloseComPort();
    }
}

void OnlineState::OnOnlineStop(bool keepLink, bool keepRegistryLink)
{
    // StartMonitor may already have taken the link for a new run, so nothing is closed.
    if (MonitorActive.load() == 1) return;  // a new run uses the link
    if (!keepLink) {
        CloseLink(keepRegistryLink);  // else the other user closes it when it is done
    } else {
        DropRegistryLink(keepRegistryLink);
    }
    // Cleared in both branches, so StartRegistryLink refuses until the next StartMonitor.
    OnlineLinkOpen = 0;
}

void OnlineState::MonitorThreadProc()
{
    // The outer loop lasts until RequestWorkerStop; each pass of the inner loop is one cycle of a
    // run.
    while (MonitorThreadAlive.load() == 1) {
        while (Running()) {
            // Marks a run that reached at least one cycle, so OnlineStop is sent only for such
            // runs.
            MonitorCycleRan = 1;
            std::chrono::milliseconds cycle;
            {
                std::lock_guard lock(waitsMutex_);
                cycle = Fast() ? waits_.cycleFast : waits_.cycleSlow;
            }
            // The pause comes before the cycle, so a stop during the wait skips the cycle
            // entirely.
            if (!Pause(cycle)) break;
            if (OnlineDestination.load() == static_cast<int>(OnlineLink::Bus)) {
                BusMonitorCycle();
            } else if (SerialMonitorCycle() == -1) {
                MonitorActive = 0;
                Notify([](MonitorNotices& n) { n.CommunicationError(kMsgPuCommError); });
            }
        }
        if (MonitorThreadAlive.load() != 1) break;
        WaitAfterRun();
        // The run has ended: tell the shell once, unless a new run has begun meanwhile.
        if (MonitorCycleRan.load() == 1 && MonitorThreadAlive.load() == 1 && MonitorActive.load() != 1) {
            MonitorCycleRan = 0;
            Notify([](MonitorNotices& n) { n.OnlineStop(); });
        }
    }
    // The worker is exiting: a link still marked open is closed here.
    if (OnlineLinkOpen.load() == 1) {
        CloseLink();
        OnlineLinkOpen = 0;
    }
    MonitorCycleRan = 0;
}

// ---------------------------------------------------------------- serial

class OnlineState::TurnHold {
public:
    // held_ records whether HoldTurn succeeded, so the destructor releases only a turn it took.
    explicit TurnHold(OnlineState& state) : state_(state), held_(state.HoldTurn()) {}
    ~TurnHold()
    {
        if (held_) state_.LetTurnGo();
    }
    TurnHold(const TurnHold&) = delete;
    TurnHold& operator=(const TurnHold&) = delete;
    explicit operator bool() const { return held_; }

private:
    OnlineState& state_;
    bool held_;
};

bool OnlineState::HoldTurn()
{
    // Only the outermost hold waits on the queue. Nested holds, as when SerialReadItem calls
    // SerialSelectGroup, just count, so one real turn covers the whole group-and-item sequence.
    if (turnDepth_ == 0) {
        // The other user's exchange ahead is bounded by its reply time-outs.
        constexpr auto kTurnBound = std::chrono::seconds(60);
        // Fails without counting, so no LetTurnGo follows.
        if (!wireQueue_) return false;
        // Waits at most 60 s and gives up as soon as the run stops.
        turn_ = wireQueue_->Take(this, kTurnBound, [this] { return !Running(); });
        if (!turn_) return false;
        // An interrupted turn makes the next Exchange replay the unit and group selection before
        // its own command.
        if (turn_.interrupted()) reselect_ = true;
    }
    ++turnDepth_;
    return true;
}

void OnlineState::LetTurnGo()
{
    // The real turn is released only when the outermost hold ends.
    if (--turnDepth_ == 0) turn_.Release();
}

// Returns -1 when no turn was had, when a required replay failed, or when the raw exchange failed.
// needs says how much of selection_ the command depends on.
int OnlineState::Exchange(std::string_view command, char* reply, int maxLength, const MonitorUnitInfo* framedFor,
                          Needs needs)
{
    TurnHold turn(*this);
    if (!turn) return -1;
    if (reselect_) {
        reselect_ = false;
        if (!Reselect(needs)) return -1;
    }
    return RawExchange(command, reply, maxLength, framedFor);
}

bool OnlineState::Reselect(Needs needs)
{
    // Unit replays only the unit value; UnitAndGroup also reselects the recorded group, framed as
    // it was recorded.
    if (needs == Needs::Nothing) return true;
    if (selection_.unitValue && !WriteUnitSelection(*selection_.unitValue)) return false;
    if (needs == Needs::UnitAndGroup && selection_.group >= 0) {
        char reply[kGroupReplyLength + 1];
        const int n = RawExchange(TwoDigits('G', selection_.group), reply, kGroupReplyLength,
                                  selection_.framed ? &selection_.framedFor : nullptr);
        if (!IsCok(reply, n)) return false;
    }
    return true;
}

int OnlineState::RawExchange(std::string_view command, char* reply, int maxLength, const MonitorUnitInfo* framedFor)
{
    // Refuses once the run has stopped, so no new command goes out after a stop.
    if (!wire_ || !Running()) return -1;
    std::chrono::milliseconds wait;
    {
        std::lock_guard lock(waitsMutex_);
        wait = Fast() ? waits_.afterCommandFast : waits_.afterCommandSlow;
    }
    // Callers size their buffers one byte beyond maxLength.
    std::memset(reply, 0, static_cast<std::size_t>(maxLength));
    if (!framedFor) {
        if (!wire_->ComWrite(command.data(), static_cast<int>(command.size()))) return -1;
        // The device is given the configured time to answer; a stop during that time aborts the
        // exchange.
        if (!Pause(wait)) return -1;
        return wire_->ComReadLine(reply, maxLength);
    }
    const std::string address = FrameAddress(framedFor->unitId);
    const std::string frame = BuildFrame(address, command);
    if (frame.empty() || !wire_->ComWrite(frame.data(), static_cast<int>(frame.size()))) return -1;
    if (!Pause(wait)) return -1;
    char line[kMaxFrameLength] = {};
    // The read allows the frame overhead on top of maxLength, capped at kMaxFrameLength.
    const int maxLine = std::min(maxLength + static_cast<int>(kFrameOverhead), static_cast<int>(kMaxFrameLength));
    const int n = wire_->ComReadLine(line, maxLine);
    if (n < 0) return -1;
    const ParsedFrame parsed = ParseFrame({line, static_cast<std::size_t>(n)}, address, address);
    // A frame that does not parse returns 0, which callers treat as an answer that is not a reply,
    // not as a wire failure.
    if (parsed.status != FrameStatus::Ok) return 0;
    // A carriage return is added back to the payload so framed replies look like unframed ones to
    // IsCok and IsValueReply.
    const std::string text = parsed.text + kCr;
    // The copy is cut to maxLength.
    std::memcpy(reply, text.data(), std::min(text.size(), static_cast<std::size_t>(maxLength)));
    return static_cast<int>(text.size());
}

// Three raw exchanges: select group 00 and expect COK, read item 00 and expect a D reply, then
// write "D" plus the value. For a V8RTU on card 10 that writes "DA\r". The caller must hold the
// turn, and the group 00 choice is not recorded in selection_.
bool OnlineState::WriteUnitSelection(const std::string& value)
{
    char reply[kValueReplyLength + 1];
    if (!IsCok(reply, RawExchange("G00\r", reply, kGroupReplyLength, nullptr))) return false;
    if (!IsValueReply(reply, RawExchange("I00\r", reply, kValueReplyLength, nullptr))) return false;
    const std::string write = "D" + value + "\r";
    return IsValueReply(reply, RawExchange(write, reply, kValueReplyLength, nullptr));
}

bool OnlineState::SelectUnit(const MonitorUnitInfo& unit, bool registry)
{
    // The old selection is forgotten first, so a failure leaves nothing to replay.
    selection_ = {};
    const std::optional<std::string> value = UnitSelectValue(unit, registry);
    // Models without a selection value succeed with no exchange at all.
    if (!value) return true;
    // The three exchanges in one turn: nobody selects anything between them.
    TurnHold turn(*this);
    if (!turn) return false;
    // This selection overwrites whatever another user left, so no separate replay is needed.
    reselect_ = false;
    if (!WriteUnitSelection(*value)) return false;
    selection_.unitValue = value;
    return true;
}

OnlineState::ReadStatus OnlineState::SerialSelectGroup(int group, const MonitorUnitInfo& unit)
{
    char reply[kGroupReplyLength + 1];
    // Needs::Unit: only the unit is replayed, since this command sets the group itself.
    const int n = Exchange(TwoDigits('G', group), reply, kGroupReplyLength, unit.irCard ? &unit : nullptr, Needs::Unit);
    // Cleared before the checks, so a failed or refused select leaves no group to replay.
    selection_.group = -1;
    if (n < 0) return ReadStatus::Failed;
    // A non-COK answer means the device refused the group; the caller skips it rather than failing
    // the run.
    if (!IsCok(reply, n)) return ReadStatus::Skipped;
    selection_.group = group;
    selection_.framed = unit.irCard;
    if (unit.irCard) selection_.framedFor.unitId = unit.unitId;
    return ReadStatus::Value;
}

OnlineState::ReadStatus OnlineState::SerialReadSelected(int item, const MonitorUnitInfo& unit, std::string& reply)
{
    char buffer[kValueReplyLength + 1];
    // Needs::UnitAndGroup: after another user's turn, both unit and group must be selected again
    // before the item read.
    const int n = Exchange(TwoDigits('I', item), buffer, kValueReplyLength, unit.irCard ? &unit : nullptr,
                           Needs::UnitAndGroup);
    if (n < 0) return ReadStatus::Failed;
    if (!IsValueReply(buffer, n)) return ReadStatus::NotValue;
    reply.assign(buffer, static_cast<std::size_t>(n));
    std::chrono::milliseconds wait;
    {
        std::lock_guard lock(waitsMutex_);
        wait = Fast() ? waits_.afterValueFast : waits_.afterValueSlow;
    }
    // The result of the pause is ignored; a stop is caught by the next Running or RawExchange
    // check.
    Pause(wait);
    return ReadStatus::Value;
}

OnlineState::ReadStatus OnlineState::SerialReadItem(int group, int item, const MonitorUnitInfo& unit, std::string& reply)
{
    // The group and its item in one turn.
    TurnHold turn(*this);
    if (!turn) return ReadStatus::Failed;
    const ReadStatus g = SerialSelectGroup(group, unit);
    // Any non-Value group result other than Failed becomes Skipped, so callers see one kind of
    // refusal.
    if (g != ReadStatus::Value) return g == ReadStatus::Failed ? ReadStatus::Failed : ReadStatus::Skipped;
    return SerialReadSelected(item, unit, reply);
}

int OnlineState::SerialAnalogSection(const AnalogMonitorPlan& plan, const MonitorUnitInfo& unit)
{
    // The unit's model is served by another port: the plan is adopted and published, but nothing
    // is read.
    if (!OverMonitorLink(unit)) {
        // Another port reaches this unit: nothing of it is asked over this one.
        AdoptAnalogPlan(plan);
        PublishAnalog();
        Notify([](MonitorNotices& n) { n.AnatanRedraw(); });
        return 0;
    }
    // Failures count only while the run is on; a stop during the section returns 0 and is not
    // reported as a communication error.
    if (!SelectUnit(unit, false)) return Running() ? -1 : 0;
    AdoptAnalogPlan(plan);
    // Block 0 is read only for V8RTU units; every other model starts at block 1.
    const int first = StartsWith(ModelName(unit.model), "V8RTU") ? 0 : 1;
    std::string reply;
    for (int block = first; block < kMonitorBlocks; ++block) {
        const AnalogMonitorPlan::Row& row = plan.rows[static_cast<std::size_t>(block)];
        if (row.blockFlag == kNotMonitored) continue;
        if (!Running()) return 0;
        const ReadStatus g = SerialSelectGroup(block, unit);
        if (g == ReadStatus::Failed) return Running() ? -1 : 0;
        if (g != ReadStatus::Value) continue;
        for (int item = 0; item < kMonitorItems; ++item) {
            if (row.itemFlags[static_cast<std::size_t>(item)] == kNotMonitored) continue;
            const int redirect = row.redirect[static_cast<std::size_t>(item)];
            // A redirect is an address, group*100+item: 1203 reads item 3 of group 12 in place of
            // this item.
            const ReadStatus s = redirect < 0 ? SerialReadSelected(item, unit, reply)
                                              : SerialReadItem(redirect / 100, redirect % 100, unit, reply);
            if (s == ReadStatus::Failed) return Running() ? -1 : 0;
            if (s == ReadStatus::Value) {
                // Values not read this cycle keep their last text and held flag.
                analog_.values[static_cast<std::size_t>(block)][static_cast<std::size_t>(item)] = SerialReplyValue(reply);
                analog_.held[static_cast<std::size_t>(block)][static_cast<std::size_t>(item)] = true;
            }
            if (redirect >= 0) {
                // back to the block's group
                const ReadStatus back = SerialSelectGroup(block, unit);
                if (back == ReadStatus::Failed) return Running() ? -1 : 0;
                // If the block's group is refused on the way back, the rest of this block is
                // skipped.
                if (back != ReadStatus::Value) break;
            }
        }
    }
    PublishAnalog();
    Notify([](MonitorNotices& n) { n.AnatanRedraw(); });
    return 0;
}

template <class Read>
int OnlineState::WalkRegistryRows(const MonitorTargets& targets, const MonitorUnitInfo& unit, bool projectOpen,
                                  Read&& read)
{
    // Rows with a message get their text and are not read. The walk stops at the first read that
    // returns below 0.
    for (int r = 0; r < kMonitorRows; ++r) {
        const MonitorTargetRow& row = targets.rows[static_cast<std::size_t>(r)];
        if (!row.monitored()) continue;
        const RegistryDestination d = ResolveRegistryRow(row, projectOpen, unit);
        if (d.messageId != 0) {
            SetRowMessage(r, d.messageId);
            continue;
        }
        if (read(r, d) < 0) return -1;
    }
    return 0;
}

class OnlineState::RegistryWire {
public:
    // For the section's lifetime, points wire_ and wireQueue_ at the registry link. The shared_ptr
    // copies keep the link alive even if DropRegistryLink runs meanwhile. With no registry link,
    // it changes nothing, and the section uses the monitor's own link.
    explicit RegistryWire(OnlineState& state) : state_(state)
    {
        {
            std::lock_guard lock(state_.linkMutex_);
            link_ = state_.registryLink_;
            queue_ = state_.registryQueue_;
        }
        if (!link_ || !queue_) return;
        state_.wire_ = link_.get();
        state_.wireQueue_ = queue_.get();
        // The monitor link's selections don't apply to the registry port, so nothing is replayed
        // there.
        state_.reselect_ = false;
        state_.selection_ = {};
    }
    ~RegistryWire()
    {
        if (!link_ || !queue_) return;
        // Restored from the fields read in the constructor's absence of a registry link; the next
        // SerialMonitorCycle sets them again anyway.
        state_.wire_ = state_.link_.get();
        state_.wireQueue_ = state_.exchanges_.get();
        // The monitor's own link may have had another user meanwhile.
        state_.reselect_ = true;
        state_.selection_ = {};
    }
    RegistryWire(const RegistryWire&) = delete;
    RegistryWire& operator=(const RegistryWire&) = delete;

private:
    OnlineState& state_;
    std::shared_ptr<SerialLink> link_;
    std::shared_ptr<ExchangeQueue> queue_;
};

int OnlineState::SerialRegistrySection(bool projectOpen)
{
    const std::lock_guard section(registrySection_);
    const RegistryWire wire(*this);
    // Rows stopped meanwhile (the dialog closed) end the section, no failure of the run.
    const auto goesOn = [this] { return Running() && RegMonitorOn.load() == 1; };
    const MonitorTargets targets = Targets();
    const MonitorUnitInfo unit = context_->UnitAt(targets.station, targets.card);
    // true asks UnitSelectValue for its registry form of the selection.
    if (!SelectUnit(unit, true)) return goesOn() ? -1 : 0;
    std::string reply;
    const int result = WalkRegistryRows(targets, unit, projectOpen, [&](int r, const RegistryDestination& d) {
        if (!goesOn()) return -1;
        const ReadStatus s = SerialReadItem(d.group, d.item, unit, reply);
        if (s == ReadStatus::Failed) return -1;
        // A Skipped group leaves the row as it was; only a non-D answer gets the no-destination
        // text.
        if (s == ReadStatus::NotValue) SetRowMessage(r, kMsgNoDestination);
        if (s == ReadStatus::Value) {
            char field[kRowTextSize];
            // The reply is stored as a field of at most kRowTextSize bytes.
            StoreReplyField(reply.data(), static_cast<int>(reply.size()), field, sizeof field);
            registry_.rows[static_cast<std::size_t>(r)] = {0, field};
        }
        return 0;
    });
    return result < 0 && goesOn() ? -1 : 0;
}

bool OnlineState::PrepareLadder()
{
    // The compare-exchange moves state 1 to 2 once per run, so the plan is loaded once. When the
    // state is 0, the section publishes without reading.
    int started = 1;
    if (LadderMonitorState.compare_exchange_strong(started, 2)) {
        ladderPlan_ = context_->StartUnitMonitor();
        // Published at once: the values of an earlier ladder don't stand for this one's.
        ladder_ = LadderValues();
        PublishLadder();
    }
    return LadderMonitorState.load() == 2;
}

int OnlineState::SerialLadderSection()
{
    if (PrepareLadder() && ladderPlan_.valid && OverMonitorLink(ladderPlan_.unit)) {
        const MonitorUnitInfo& unit = ladderPlan_.unit;
        if (!SelectUnit(unit, false)) return Running() ? -1 : 0;
        // A refused or failed group ends the section; it is -1 only while still running.
        if (SerialSelectGroup(ladderPlan_.group, unit) != ReadStatus::Value) return Running() ? -1 : 0;
        std::string reply;
        // The two fixed items are read before any address read, while the plan's group is still
        // selected.
        for (int item : {kFirstLadderItem, kSecondLadderItem}) {
            const ReadStatus s = SerialReadSelected(item, unit, reply);
            if (s == ReadStatus::Failed) return Running() ? -1 : 0;
            // An item that answered without a D reply is stored as -1.
            const std::int16_t v = s == ReadStatus::Value ? ToInt16(ParseReplyNumber(reply.data(), static_cast<int>(reply.size()))) : -1;
            (item == kFirstLadderItem ? ladder_.item3 : ladder_.item6) = v;
        }
        auto readAddress = [&](std::int16_t address, std::int16_t& value) {
            // Negative addresses mark unused contacts and coils; otherwise group*100+item: 1507
            // reads item 7 of group 15.
            if (address < 0) return 0;
            const ReadStatus s = SerialReadItem(address / 100, address % 100, unit, reply);
            if (s == ReadStatus::Failed) return -1;
            // A value that is not read keeps the previous cycle's number.
            if (s == ReadStatus::Value) value = ToInt16(ParseReplyNumber(reply.data(), static_cast<int>(reply.size())));
            return 0;
        };
        for (int r = 0; r < kLadderRows; ++r) {
            for (int c = 0; c < kLadderCells; ++c) {
                const auto rr = static_cast<std::size_t>(r), cc = static_cast<std::size_t>(c);
                if (readAddress(ladderPlan_.contacts[rr][cc], ladder_.contacts[rr][cc]) < 0) return Running() ? -1 : 0;
            }
            const auto rr = static_cast<std::size_t>(r);
            if (readAddress(ladderPlan_.coils[rr], ladder_.coils[rr]) < 0) return Running() ? -1 : 0;
        }
    }
    // Published and redrawn even when nothing was read, so the view shows the cleared or current
    // values.
    PublishLadder();
    Notify([](MonitorNotices& n) { n.LadderRedraw(); });
    return 0;
}

int OnlineState::SerialMonitorCycle()
{
    if (!context_) return -1;
    // Every cycle starts on the monitor's own link and queue; RegistryWire switches them only
    // inside the registry section.
    wire_ = link_.get();
    wireQueue_ = exchanges_.get();
    // exchange consumes the clear request once, so a section that reads nothing can't republish
    // the old rows.
    if (clearRegistry_.exchange(false)) registry_ = RegistryValues();
    const MonitorViews views = context_->Views();
    if (views.analogOpen) {
        if (auto plan = context_->AnalogPlan()) {
            // The first failing section aborts the rest of the cycle with -1.
            if (SerialAnalogSection(*plan, context_->CurrentUnit()) < 0) return -1;
        }
    }
    if (RegMonitorOn.load() == 1 && Running()) {
        if (SerialRegistrySection(context_->ProjectOpen()) < 0) return -1;
        PublishRegistry(views.framesClosing);
    }
    if (views.ladderOpen && Running()) {
        if (SerialLadderSection() < 0) return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- bus

std::optional<std::string> OnlineState::BusRead(int address, int group, int item)
{
    // Takes a turn on the bus queue. No reply, a failed call and an empty reply all count as no
    // value.
    TurnHold turn(*this);
    if (!turn || !bus_.items) return std::nullopt;
    BusItemRequest request{group, item, nullptr};
    char* reply = nullptr;
    const int result = bus_.items(VUKEN_OP_MONITOR_READ, address, &request, &reply);
    if (result != 0 || !reply || !*reply) return std::nullopt;
    return std::string(reply);
}

void OnlineState::BusCommSection(const CommMonitorPlan& plan)
{
    for (int station = 0; station < kMonitorStations; ++station) {
        // Slots are indexed 1..16 in the plan; the bus address takes slot - 1.
        for (int slot = 1; slot <= 16; ++slot) {
            const auto& s = plan.slots[static_cast<std::size_t>(station)][static_cast<std::size_t>(slot)];
            if (!s.used) continue;
            auto& out = comm_.slots[static_cast<std::size_t>(station)][static_cast<std::size_t>(slot)];
            for (int t = 0; t < kMonitorTerminals; ++t) {
                auto& value = out[static_cast<std::size_t>(t)];
                const int kind = s.kinds[static_cast<std::size_t>(t)];
                if ((kind == 1 || kind == 2) && bus_.digitalCycle) {
                    // One 32-bit read is split into halves: 0x00020001 gives first 1, second 2.
                    const std::optional<unsigned> v = bus_.digitalCycle(PackMonitorAddress(station, slot - 1, t, 0), 32);
                    if (!v) continue;
                    value.first = static_cast<std::int16_t>(*v & 0xFFFFu);
                    value.second = static_cast<std::int16_t>(*v >> 16);
                    value.held = true;
                } else if ((kind == 3 || kind == 4) && bus_.analogCycle) {
                    const std::optional<short> first = bus_.analogCycle(PackMonitorAddress(station, slot - 1, t, 0));
                    const std::optional<short> second = bus_.analogCycle(PackMonitorAddress(station, slot - 1, t, 1));
                    // Both analog halves are needed; if either is missing, the previous value
                    // stays.
                    if (!first || !second) continue;
                    value.first = *first;
                    value.second = *second;
                    value.held = true;
                }
            }
        }
    }
}

void OnlineState::BusAnalogSection(const AnalogMonitorPlan& plan, const MonitorUnitInfo& unit)
{
    AdoptAnalogPlan(plan);
    const int address = BusItemAddress(unit.station, unit.card);
    const int first = StartsWith(ModelName(unit.model), "V8RTU") ? 0 : 1;
    for (int block = first; block < kMonitorBlocks; ++block) {
        const AnalogMonitorPlan::Row& row = plan.rows[static_cast<std::size_t>(block)];
        if (row.blockFlag == kNotMonitored) continue;
        for (int item = 0; item < kMonitorItems; ++item) {
            if (row.itemFlags[static_cast<std::size_t>(item)] == kNotMonitored) continue;
            const int redirect = row.redirect[static_cast<std::size_t>(item)];
            // The bus addresses each item directly, so a redirect is just another group and item,
            // with no reselect afterwards.
            const int group = redirect < 0 ? block : redirect / 100;
            const int read = redirect < 0 ? item : redirect % 100;
            if (auto reply = BusRead(address, group, read)) {
                analog_.values[static_cast<std::size_t>(block)][static_cast<std::size_t>(item)] = MonitoredValue(*reply);
                analog_.held[static_cast<std::size_t>(block)][static_cast<std::size_t>(item)] = true;
            }
        }
    }
}

void OnlineState::BusRegistrySection(bool projectOpen)
{
    const MonitorTargets targets = Targets();
    const MonitorUnitInfo unit = context_->UnitAt(targets.station, targets.card);
    const int address = BusItemAddress(targets.station, targets.card);
    // Every failed read marks its row with no destination; the bus section never aborts.
    WalkRegistryRows(targets, unit, projectOpen, [&](int r, const RegistryDestination& d) {
        if (auto reply = BusRead(address, d.group, d.item))
            registry_.rows[static_cast<std::size_t>(r)] = {0, reply->substr(0, kRowTextSize - 1)};
        else
            SetRowMessage(r, kMsgNoDestination);
        return 0;
    });
}

void OnlineState::BusLadderSection()
{
    if (PrepareLadder() && ladderPlan_.valid) {
        const int address = BusItemAddress(ladderPlan_.unit.station, ladderPlan_.unit.card);
        for (int item : {kFirstLadderItem, kSecondLadderItem}) {
            const auto reply = BusRead(address, ladderPlan_.group, item);
            (item == kFirstLadderItem ? ladder_.item3 : ladder_.item6) = reply ? ToInt16(LeadingInteger(*reply)) : -1;
        }
        auto readAddress = [&](std::int16_t a, std::int16_t& value) {
            if (a < 0) return;
            if (auto reply = BusRead(address, a / 100, a % 100)) value = ToInt16(LeadingInteger(*reply));
        };
        for (std::size_t r = 0; r < kLadderRows; ++r) {
            for (std::size_t c = 0; c < kLadderCells; ++c) readAddress(ladderPlan_.contacts[r][c], ladder_.contacts[r][c]);
            readAddress(ladderPlan_.coils[r], ladder_.coils[r]);
        }
    }
    PublishLadder();
    Notify([](MonitorNotices& n) { n.LadderRedraw(); });
}

void OnlineState::BusMonitorCycle()
{
    if (!context_) return;
    wireQueue_ = exchanges_.get();
    if (clearRegistry_.exchange(false)) registry_ = RegistryValues();
    const MonitorViews views = context_->Views();
    // A bus that is not ready, or gives no status, skips the cycle. Monitored registry rows show
    // no destination, and the ladder view is redrawn.
    if (!bus_.status || bus_.status() != VUKEN_STATUS_READY) {
        if (RegMonitorOn.load() == 1) {
            const MonitorTargets targets = Targets();
            for (int r = 0; r < kMonitorRows; ++r)
                if (targets.rows[static_cast<std::size_t>(r)].monitored()) SetRowMessage(r, kMsgNoDestination);
            PublishRegistry(views.framesClosing);
        }
        if (views.ladderOpen) Notify([](MonitorNotices& n) { n.LadderRedraw(); });
        return;
    }
    if (auto plan = context_->CommPlan()) BusCommSection(*plan);
    // Comm values are published on every ready cycle, whether or not the comm view is open.
    PublishComm();
    if (views.commOpen) Notify([](MonitorNotices& n) { n.DentanRedraw(); });
    // Between sections, a stop ends the cycle early.
    if (!Running()) return;

    if (views.analogOpen) {
        if (auto plan = context_->AnalogPlan()) {
            BusAnalogSection(*plan, context_->CurrentUnit());
            PublishAnalog();
            Notify([](MonitorNotices& n) { n.AnatanRedraw(); });
        }
    }
    if (!Running()) return;
    if (RegMonitorOn.load() == 1) {
        BusRegistrySection(context_->ProjectOpen());
        PublishRegistry(views.framesClosing);
    }
    if (!Running()) return;
    if (views.ladderOpen) BusLadderSection();
}

// ---------------------------------------------------------------- results

void OnlineState::AdoptAnalogPlan(const AnalogMonitorPlan& plan)
{
    // Values are reset only when the station or card changes. For the same unit, items not read
    // this cycle keep their last value.
    if (plan.station == analog_.station && plan.card == analog_.card) return;
    analog_ = AnalogValues();
    analog_.station = plan.station;
    analog_.card = plan.card;
}

void OnlineState::SetRowMessage(int row, int messageId)
{
    // Only kMsgOutOfRange gets the out-of-range text; every other id gets the no-destination text.
    registry_.rows[static_cast<std::size_t>(row)] = {
        messageId, messageId == kMsgOutOfRange ? kTextOutOfRange : kTextNoDestination};
}

void OnlineState::PublishAnalog()
{
    // The copy is made before taking the lock, so readers wait only for the pointer swap and keep
    // any snapshot they already hold.
    auto copy = std::make_shared<const AnalogValues>(analog_);
    std::lock_guard lock(resultsMutex_);
    results_.analog = std::move(copy);
}

void OnlineState::PublishComm()
{
    auto copy = std::make_shared<const CommValues>(comm_);
    std::lock_guard lock(resultsMutex_);
    results_.comm = std::move(copy);
}

void OnlineState::PublishRegistry(bool framesClosing)
{
    // Stopped meanwhile: the dialog is back in edit mode, its rows may show another target.
    if (RegMonitorOn.load() != 1) return;
    auto copy = std::make_shared<const RegistryValues>(registry_);
    {
        std::lock_guard lock(resultsMutex_);
        results_.registry = std::move(copy);
    }
    if (!framesClosing) Notify([](MonitorNotices& n) { n.MonRedraw(); });
}

void OnlineState::PublishLadder()
{
    auto copy = std::make_shared<const LadderValues>(ladder_);
    std::lock_guard lock(resultsMutex_);
    results_.ladder = std::move(copy);
}

MonitorResults OnlineState::Results() const
{
    std::lock_guard lock(resultsMutex_);
    // Copies the pointers; each snapshot behind them is const.
    return results_;
}

void OnlineState::ClearRegistryTexts()
{
    // The worker's rows too: a section that reads nothing would publish them again.
    clearRegistry_ = true;
    std::lock_guard lock(resultsMutex_);
    results_.registry = std::make_shared<const RegistryValues>();
}

// ---------------------------------------------------------------- monitor-target file

MonitorTargets OnlineState::Targets() const
{
    std::lock_guard lock(targetsMutex_);
    return targets_;
}

void OnlineState::SetTargets(const MonitorTargets& targets)
{
    std::lock_guard lock(targetsMutex_);
    targets_ = targets;
}

void OnlineState::SetAppDataFallback(std::string folder)
{
    std::lock_guard lock(targetsMutex_);
    appDataFallback_ = std::move(folder);
}

std::filesystem::path OnlineState::MonitorFilePath() const
{
    // The context's folder comes first, then the fallback. With neither, the path is empty and
    // load and save report NoFolder.
    std::string dir = context_ ? context_->GetAppDataDir() : std::string();
    if (dir.empty()) {
        std::lock_guard lock(targetsMutex_);
        dir = appDataFallback_;
    }
    if (dir.empty()) return {};
    return std::filesystem::path(dir) / kMonitorFileName;
}

MonitorFileOutcome OnlineState::LastMonitorFileOutcome() const
{
    std::lock_guard lock(targetsMutex_);
    return fileOutcome_;
}

namespace {
MonitorFileOutcome NoFolder()
{
    return {MonitorFileResult::Failed, "no application-data folder"};
}
}  // namespace

int OnlineState::LoadMonitorFile()
{
    // Read into a copy of the current targets; it is stored and applied only when the read did not
    // fail.
    MonitorTargets image = Targets();
    const std::filesystem::path path = MonitorFilePath();
    const MonitorFileOutcome outcome = path.empty() ? NoFolder() : ReadMonitorFile(path, image);
    {
        std::lock_guard lock(targetsMutex_);
        fileOutcome_ = outcome;
        if (outcome.result != MonitorFileResult::Failed) targets_ = image;
    }
    // The outcome is recorded even on failure; the return is 1 only when the targets were taken.
    if (outcome.result == MonitorFileResult::Failed) return 0;
    ApplyMonitorTarget();
    return 1;
}

int OnlineState::SaveMonitorFile()
{
    const std::filesystem::path path = MonitorFilePath();
    MonitorFileOutcome outcome = NoFolder();
    std::string error;
    // With no folder, nothing is written and the NoFolder outcome stands.
    const bool ok = !path.empty() && WriteMonitorFile(path, Targets(), &error);
    if (!path.empty()) outcome = {ok ? MonitorFileResult::Written : MonitorFileResult::Failed, error};
    std::lock_guard lock(targetsMutex_);
    fileOutcome_ = outcome;
    return ok ? 1 : 0;
}

void OnlineState::ApplyMonitorTarget()
{
    if (!context_) return;
    MonitorTargets image = Targets();
    // The context may adjust the image, which is then stored back as the current targets.
    context_->ApplyMonitorTarget(image);
    SetTargets(image);
}

}  // namespace kravin::online

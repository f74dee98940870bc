/*
 * Implements the online command dispatcher and the checks made before the monitor, the registry
 * rows and the clock setting start. Free helpers find an allocation row's port, the baud index of
 * a connection device, and the rows holding given device ids. A monitor start resolves bus or
 * serial from the ONLINE setting, asks for any device choice, takes the Monitor link, and only
 * then fetches the bus or port hold and the link's queue from links_ before state_ starts the run.
 * Registry rows reuse the monitor's link for the same target or take their own under the Registry
 * user. Stopping tells state_ whether the transfer, the clock or the HT-9 still use the link.
 */
#include "online_commands.h"

#include "services.h"

#include <algorithm>

namespace kravin::online {

namespace {

// The model is cut to 8 characters, stopped at the first NUL, then blank padded: "TJK5" becomes
// "TJK5    ", and "AB\0CD" becomes "AB      ".
std::string padded(const std::string& model)
{
    std::string m = model.substr(0, std::min<std::size_t>(model.size(), 8));
    if (const auto nul = m.find('\0'); nul != std::string::npos) m.resize(nul);
    m.resize(8, ' ');
    return m;
}

// rfind from position 0 only matches a prefix, so "TJK5X" counts and "XTJK5" does not.
bool isTjk5(const std::string& model) { return model.rfind("TJK5", 0) == 0; }

// The link each kind of the masters is reached over, as the lookup finds it.
std::shared_ptr<const std::map<std::string, LinkId>> kindLinks(const model::CardKindMasters& masters,
                                                               const model::UserSettings& settings)
{
    // Keys are padded so that they match blank-padded model names. Slot 0 is skipped and each
    // master stops at its first empty name. emplace keeps the station master's link when a card
    // kind has the same name.
    auto links = std::make_shared<std::map<std::string, LinkId>>();
    for (const model::CardKindMaster* master : {&masters.station, &masters.card}) {
        for (std::size_t i = 1; i < master->name.size() && !master->name[i].empty(); ++i) {
            if (const std::optional<AllocatedPort> port = FindAllocatedPort(masters, settings, master->name[i]))
                links->emplace(padded(master->name[i]), LinkId::Serial(port->port));
        }
    }
    return links;
}

}  // namespace

std::optional<AllocatedPort> FindAllocatedPort(const model::CardKindMasters& masters,
                                               const model::UserSettings& settings, const std::string& name)
{
    const std::optional<model::AllocatedRow> row = model::FindAllocatedRow(masters, settings, name);
    if (!row) return std::nullopt;
    // The aggregate order is row, port, baudIndex, speed, so speedCode becomes the baud index and
    // monitorSpeed becomes the speed.
    return AllocatedPort{row->row, row->port, row->speedCode, row->monitorSpeed};
}

ConnectionModel ConnectionDeviceModel(const std::string& device)
{
    switch (model::DeviceStringId(device)) {
    case 9303: return {"QV100   ", true, false};
    case 9304: return {"QV100   ", false, false};
    case 9305: return {"TJK5    ", false, false};
    case 9401: return {"TJK5    ", false, true};
    case 9309: return {"TJW     ", false, false};
    case 9306: return {"V8RTU   ", false, false};
    // An unknown device id gives the device string back as the model, with neither flag set.
    default: return {device, false, false};
    }
}

std::vector<int> DeviceKindBaudIndexes(const model::CardKindMasters& masters, const std::string& device)
{
    int bus = 0, speed = 0, value = 0;
    // A device whose model is itself a card kind has exactly one speed, so the kind counting below
    // is skipped.
    if (model::FindCardKind(masters, ConnectionDeviceModel(device).model, &bus, &speed, &value)) return {speed};
    std::map<int, int> kindsAtSpeed;
    for (const model::CardKindMaster* master : {&masters.card, &masters.station}) {
        for (std::size_t i = 1; i < master->name.size() && !master->name[i].empty(); ++i)
            if (model::IsDeviceUsableForModel(master->name[i], device)) ++kindsAtSpeed[master->speedCode[i]];
    }
    std::vector<std::pair<int, int>> speeds(kindsAtSpeed.begin(), kindsAtSpeed.end());
    // Example: counts {2:3, 5:1, 7:3} come out of the map as 2, 5, 7 and sort to 2, 7, 5; the
    // stable sort keeps equal counts in ascending code order.
    std::stable_sort(speeds.begin(), speeds.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<int> out;
    for (const auto& [code, kinds] : speeds) out.push_back(code);
    return out;
}

int DeviceBaudIndex(const model::CardKindMasters& masters, const std::string& device, std::optional<int> unitBaud)
{
    const std::vector<int> speeds = DeviceKindBaudIndexes(masters, device);
    // A single known speed wins even over unitBaud. With several, unitBaud is used when given,
    // even if it is not among them. With none and no unitBaud the result is 0.
    if (speeds.size() == 1) return speeds.front();
    if (unitBaud) return *unitBaud;
    return speeds.empty() ? 0 : speeds.front();
}

std::vector<int> RowsWithDevices(const model::UserSettings& settings, std::initializer_list<int> ids)
{
    std::vector<int> rows;
    for (std::size_t r = 0; r < settings.PortAllocation.size(); ++r) {
        const int id = model::DeviceStringId(settings.PortAllocation[r].device);
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) rows.push_back(static_cast<int>(r));
    }
    return rows;
}

OnlineCommands::OnlineCommands(OnlineCommandHost& host, OnlineState& state, LinkOwner& owner)
    : host_(host), state_(state), owner_(owner), links_(state.Links(), owner)
{
    Register(onlinecmd::OnlineStop, [this] { OnOnlineStop(); });
    Register(onlinecmd::DateSetting, [this] { OnDateSetting(); });
}

void OnlineCommands::Register(int id, Handler handler) { handlers_[id] = std::move(handler); }

bool OnlineCommands::Run(int id)
{
    const auto it = handlers_.find(id);
    if (it == handlers_.end()) return false;
    it->second();
    return true;
}

bool OnlineCommands::TakeLink(LinkUser user, const LinkId& link)
{
    if (owner_.Acquire(user, link)) return true;
    host_.prompt().message(kMsgLinkInUse, {}, model::Buttons::Ok, model::Icon::Warning);
    return false;
}

bool OnlineCommands::ChooseDevice(AllocatedPort& port, std::initializer_list<int> ids)
{
    const std::vector<int> rows = RowsWithDevices(host_.settings(), ids);
    // With fewer than two matching rows, the port found for the model stays as it is.
    if (rows.size() < 2) return true;
    const int chosen = host_.chooseConnectionDevice(rows);
    // Cancel (-1) and any row that was not offered both abort the start.
    if (std::find(rows.begin(), rows.end(), chosen) == rows.end()) return false;
    const model::PortAllocationRow& row = host_.settings().PortAllocation[static_cast<std::size_t>(chosen)];
    port.row = chosen;
    port.port = row.port;
    port.speed = row.speed;
    // A chosen row without a port name also counts as a failure.
    return !port.port.empty();
}

std::optional<AllocatedPort> OnlineCommands::MonitorPort(const MonitorSubject& subject)
{
    model::Prompt& prompt = host_.prompt();
    // A blank or NUL first character counts as no unit selected.
    if (subject.model.empty() || subject.model[0] == ' ' || subject.model[0] == '\0') {
        prompt.message(kMsgSelectDevice, {}, model::Buttons::Ok, model::Icon::Warning);
        return std::nullopt;
    }
    // The unit's own port: the allocation row of its model.
    std::optional<AllocatedPort> port = FindAllocatedPort(host_.masters(), host_.settings(), subject.model);
    if (!port) {
        prompt.message(kMsgConfigurePortAllocation, {}, model::Buttons::Ok, model::Icon::Warning);
        return std::nullopt;
    }
    // Models with a nonzero model code choose among rows 9303 and 9304, and TJK5 models among rows
    // 9305 and 9401.
    if (model::GetModelCode(padded(subject.model)) != 0 && !ChooseDevice(*port, {9303, 9304})) return std::nullopt;
    if (isTjk5(subject.model) && !ChooseDevice(*port, {9305, 9401})) return std::nullopt;
    if (isTjk5(subject.model) && host_.registryMonitorShown()) {
        // Proposed: the unit's own ID, which OK keeps.
        const std::optional<std::string> id = host_.askUnitId(host_.unitIdOf(subject));
        // Cancelling the ID input aborts the whole start, after the port was already settled.
        if (!id) return std::nullopt;
        host_.setSessionUnitId(subject, *id);
    }
    return port;
}

bool OnlineCommands::StartPuOnlineMonitor(const MonitorSubject& subject)
{
    model::Prompt& prompt = host_.prompt();
    if (host_.networkHt9Open()) {
        if (prompt.message(kMsgCloseNetworkPu, {}, model::Buttons::OkCancel, model::Icon::Question) !=
            model::Answer::Ok)
            return false;
        host_.closeNetworkHt9();
        if (host_.networkHt9Open()) return false;
    }
    if (state_.OnlineLinkOpen.load() == 1) return false;  // the last run still holds its link
    model::UserSettings& settings = host_.settings();
    // Only the value 1 selects the bus; any other value means serial.
    const bool bus = settings.ONLINE == 1;

    MonitorStart start;
    if (bus) {
        start.link = OnlineLink::Bus;
    } else {
        const std::optional<AllocatedPort> port = MonitorPort(subject);
        if (!port) return false;
        // The row's speed goes into MON_SPEED before the link is taken, and is copied to
        // state_.MonitorSpeed below.
        settings.MON_SPEED = port->speed;
        start.portName = port->port;
        start.baudIndex = port->baudIndex;
        start.link = OnlineLink::Serial;
        // The HT-9 simulation has this very port open: the monitor goes beside it over it.
        const LinkId id = LinkId::Serial(port->port);
        // The port counts as shared only when another user holds the same link and the HT-9
        // reports that port open.
        start.portShared = owner_.UsedBesides(LinkUser::Monitor, id) && host_.ht9PortOpen(id);
        // Its sections read no unit another port reaches.
        start.modelLinks = kindLinks(host_.masters(), settings);
        start.subjectStation = subject.station;
        start.subjectCard = subject.card;
    }

    const LinkId link = start.Link();
    // The link is taken only after every prompt, so a cancelled choice leaves the owner untouched.
    if (!TakeLink(LinkUser::Monitor, link)) return false;
    // The holds are fetched after the link is held, under the same Monitor user.
    if (bus)
        start.bus = links_.Bus(LinkUser::Monitor, true);
    else
        start.serial = links_.HeldPort(LinkUser::Monitor, start.portName);
    start.queue = links_.Queue(link);
    state_.MonitorSpeed = settings.MON_SPEED;
    host_.refreshMonitorSnapshot();
    // Any nonzero result is a failure; the link is given back so that another function can take
    // it.
    if (state_.StartMonitor(start) != 0) {
        owner_.Release(LinkUser::Monitor);
        if (bus)
            prompt.message(kMsgBusNotReady, {}, model::Buttons::Ok, model::Icon::Error);
        else
            prompt.message(PortOpenMessage(start.portName), {start.portName}, model::Buttons::Ok, model::Icon::Error);
        return false;
    }
    host_.onlineChanged(true);
    return true;
}

bool OnlineCommands::StartRegistryRows(const MonitorSubject& target)
{
    // Registry rows start only beside a running monitor.
    if (state_.OnlineLinkOpen.load() != 1) return false;
    // On the bus every unit is reached over the monitor's link.
    if (state_.OnlineDestination.load() == static_cast<int>(OnlineLink::Bus)) return true;
    const std::optional<AllocatedPort> port = MonitorPort(target);
    if (!port) return false;
    const LinkId id = LinkId::Serial(port->port);
    // The rows already read over this target's link, so there is nothing to change.
    if (state_.RegistryLink() == id) return true;
    // A link the rows had for an earlier target goes first.
    StopRegistryRows();
    // When the monitor holds this link, the rows read over it with no Registry hold of their own.
    if (owner_.LinkOf(LinkUser::Monitor) == id) return true;
    if (!TakeLink(LinkUser::Registry, id)) return false;
    MonitorStart start;
    start.portName = port->port;
    start.baudIndex = port->baudIndex;
    start.portShared = owner_.UsedBesides(LinkUser::Registry, id) && host_.ht9PortOpen(id);
    start.serial = links_.HeldPort(LinkUser::Registry, port->port);
    start.queue = links_.Queue(id);
    host_.refreshMonitorSnapshot();
    if (state_.StartRegistryLink(start) != 0) {
        owner_.Release(LinkUser::Registry);
        host_.prompt().message(kMsgPortOpenFailed, {start.portName}, model::Buttons::Ok, model::Icon::Error);
        return false;
    }
    return true;
}

void OnlineCommands::StopRegistryRows()
{
    const std::optional<LinkId> rows = owner_.LinkOf(LinkUser::Registry);
    if (!rows) return;
    // state_ learns, before the release, whether the transfer, the clock or the HT-9 keep the link
    // open.
    state_.EndRegistryLink(UsedByOthers(rows));
    owner_.Release(LinkUser::Registry);
}

bool OnlineCommands::UsedByOthers(const std::optional<LinkId>& link) const
{
    if (!link) return false;
    // Monitor and Registry are left out. Example: the monitor on COM2 with the HT-9 on COM2 gives
    // true.
    for (LinkUser other : {LinkUser::Transfer, LinkUser::Clock, LinkUser::Ht9})
        if (owner_.LinkOf(other) == link) return true;
    return false;
}

void OnlineCommands::StopMonitorThreadFlags() { state_.StopMonitorThreadFlags(); }

void OnlineCommands::OnOnlineStop()
{
    host_.refreshMonitorSnapshot();  // the HT-9 window may hold the port
    // The HT-9 simulation on the same link goes on with it; it closes the link when it ends.
    state_.OnOnlineStop(UsedByOthers(owner_.LinkOf(LinkUser::Monitor)), UsedByOthers(owner_.LinkOf(LinkUser::Registry)));
    // A run started in the meantime keeps both holds.
    if (state_.OnlineLinkOpen.load() != 0) return;  // a new run holds the link
    owner_.Release(LinkUser::Monitor);
    owner_.Release(LinkUser::Registry);
    host_.onlineChanged(false);
    // The registry dialog is told only when its monitoring was on.
    if (state_.RegMonitorOn.load() == 1) host_.registryMonitorEnded();
}

std::optional<AllocatedPort> OnlineCommands::CheckAllocatedPort()
{
    std::optional<AllocatedPort> port = FindAllocatedPort(host_.masters(), host_.settings(), host_.currentUnit().model);
    if (!port) host_.prompt().message(kMsgConfigurePortLayout, {}, model::Buttons::Ok, model::Icon::Warning);
    return port;
}

void OnlineCommands::OnDateSetting()
{
    const MonitorSubject unit = host_.currentUnit();
    // The port check of every transfer command: without an allocated port no dialog.
    const std::optional<AllocatedPort> port = CheckAllocatedPort();
    // Without a selected unit (negative station), the command ends silently after the port check.
    if (!port || unit.station < 0) return;
    DateSettingRequest request;
    request.station = unit.station;
    request.link = host_.settings().ONLINE == 1 ? OnlineLink::Bus : OnlineLink::Serial;
    // The request points at links_, so it must not outlive this object.
    request.links = &links_;
    request.port = *port;
    host_.runDateSetting(request);
}

}  // namespace kravin::online

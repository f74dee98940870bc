/*
 * Builds the read-only picture of the model that the online monitor worker works from, and wraps
 * that worker for the GUI thread. The free functions turn model tables into analog and
 * communication monitor plans. ModelMonitorContext::refresh builds a whole new
 * MonitorModelSnapshot and swaps it in under the mutex, so CurrentUnit and UnitAt copy a
 * shared_ptr and only ever see a finished snapshot. ApplyMonitorTarget reads a chosen unit's block
 * header into targetBlocks_, which reaches readers only when refresh next runs.
 * OnlineMonitorWorker forwards the worker thread's signals to optional callbacks as queued calls.
 */
#include "online_monitor.h"

#include "KRAVinA.h"
#include "entry_reader.h"
// The online worker's header shares its name with the shell's.
#include "monitor_worker.h"

#include <algorithm>
#include <cstring>

namespace kravin::shell {

namespace {

// Added to the link's reply timeout so a stop waits past one full reply wait.
constexpr std::chrono::milliseconds kStopMargin{2000};

// Model-side indices: card 0 is the station unit and 1..kCardSlots are the cards, hence the <= on
// card.
bool validUnit(int station, int card)
{
    return station >= 0 && station < model::kStations && card >= 0 && card <= model::kCardSlots;
}

}  // namespace

// A reply timeout of 3 s gives a 5 s bound, unless floor is larger, in which case floor wins.
std::chrono::milliseconds monitorStopBound(int comTimeSeconds, std::chrono::milliseconds floor)
{
    const online::SerialLinkSettings link = online::SerialLinkSettings::fromProfile(comTimeSeconds, {});
    return std::max(floor, link.replyTimeout + kStopMargin);
}

// ---- Monitor plans ----

online::AnalogMonitorPlan analogMonitorPlan(const model::UnitContext& unit)
{
    // The plan takes the online card index, current card minus one, so a station unit is -1.
    online::AnalogMonitorPlan plan;
    plan.station = unit.g_curStation;
    plan.card = unit.g_curCard - 1;
    // Bounded by both the model's and the online side's limits, so the smaller count wins and
    // neither array overruns.
    for (int g = 0; g < model::kGroups && g < online::kMonitorBlocks; ++g) {
        const model::AnalogMapEntry& entry = unit.analogMap[static_cast<std::size_t>(g)];
        online::AnalogMonitorPlan::Row& row = plan.rows[static_cast<std::size_t>(g)];
        // A group with no block or not monitored keeps its default row, so its items stay
        // unflagged.
        if (unit.g_unitBlocks[g][0] == 0 || entry.hasAnalog == online::kNotMonitored) continue;
        row.blockFlag = 1;
        for (int i = 0; i < model::kItems && i < online::kMonitorItems; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (entry.terminalUsed[k] == online::kNotMonitored) continue;
            row.itemFlags[k] = 1;
            const int source = entry.source[k];
            // A source outside the blocks-by-items grid, negative or too large, is stored as -1.
            row.redirect[k] = source >= 0 && source < online::kMonitorBlocks * online::kMonitorItems ? source : -1;
        }
    }
    return plan;
}

online::CommMonitorPlan commMonitorPlan(const model::CommLinkTable& table)
{
    // Copies the used flag and terminal kinds of each station and slot, clipped to whichever side
    // is smaller.
    online::CommMonitorPlan plan;
    for (int s = 0; s < model::kStations && s < online::kMonitorStations; ++s)
        for (int u = 0; u < model::kCommSlots && u < online::kMonitorSlots; ++u) {
            const model::CommLinkFlagEntry& from = table.flags[static_cast<std::size_t>(s)][static_cast<std::size_t>(u)];
            online::CommMonitorPlan::Slot& to = plan.slots[static_cast<std::size_t>(s)][static_cast<std::size_t>(u)];
            to.used = from.used != 0;
            for (int t = 0; t < model::kCommTerminals && t < online::kMonitorTerminals; ++t)
                to.kinds[static_cast<std::size_t>(t)] = from.kind[static_cast<std::size_t>(t)];
        }
    return plan;
}

// ---- The model as the monitor reads it ----

ModelMonitorContext::ModelMonitorContext(model::UnitContext& unit)
    : unit_(unit), snapshot_(std::make_shared<const MonitorModelSnapshot>())
{
}

// Takes a model card index (0 for the station unit) and returns the online one. An empty kind name
// leaves exists false with only the indices set. irCards caches the library's IR-card check per
// kind, so it runs once per kind in each refresh.
online::MonitorUnitInfo ModelMonitorContext::describe(int station, int card,
                                                      std::map<std::string, bool>& irCards) const
{
    online::MonitorUnitInfo info;
    info.station = station;
    info.card = card - 1;
    const std::string kind = unit_.unitKindName(station, card);
    if (kind.empty()) return info;
    info.exists = true;
    info.model = kind;
    const std::string& text =
        card == 0 ? unit_.tables.stationUnitText[station] : unit_.tables.cardUnitText[station][card - 1];
    // Record text is cut to kUnitTextWidth characters.
    info.recordText = text.substr(0, model::kUnitTextWidth);
    // Session ids are keyed by the online card index, as setSessionUnitId stores them.
    if (const auto id = sessionUnitIds_.find({station, card - 1}); id != sessionUnitIds_.end()) info.unitId = id->second;
    if (card > 0) {
        const auto [it, added] = irCards.try_emplace(kind, false);
        if (added) it->second = KRAVinA_IRCardName_Comp(kind.c_str(), unit_.tableFolder.c_str()) == 1;
        info.irCard = it->second;
    }
    return info;
}

// Builds the next snapshot outside the lock; readers keep the old one until publish swaps it. With
// no project open, only each unit's indices are filled.
void ModelMonitorContext::refresh(bool projectOpen, const online::MonitorViews& views, std::string workFolder)
{
    workFolder_ = std::move(workFolder);
    auto next = std::make_shared<MonitorModelSnapshot>();
    next->projectOpen = projectOpen;
    next->views = views;
    if (projectOpen) {
        std::map<std::string, bool> irCards;
        for (int s = 0; s < model::kStations; ++s)
            for (int c = 0; c <= model::kCardSlots; ++c) next->units[s][c] = describe(s, c, irCards);
        // The last applied target's blocks go in first; the current unit's own blocks are then set
        // on top of them.
        if (validUnit(targetStation_, targetCard_)) next->units[targetStation_][targetCard_].blocks = targetBlocks_;
        if (validUnit(unit_.g_curStation, unit_.g_curCard)) {
            next->station = unit_.g_curStation;
            next->card = unit_.g_curCard;
            auto& blocks = next->units[next->station][next->card].blocks;
            for (int g = 0; g < model::kGroups && g < online::kMonitorBlocks; ++g)
                if (unit_.g_unitBlocks[g][0] != 0) blocks.set(static_cast<std::size_t>(g));
            // The analog plan exists only while the current unit is valid; otherwise it stays at
            // the snapshot's default.
            next->analog = std::make_shared<const online::AnalogMonitorPlan>(analogMonitorPlan(unit_));
        }
    } else {
        for (int s = 0; s < model::kStations; ++s)
            for (int c = 0; c <= model::kCardSlots; ++c) {
                next->units[s][c].station = s;
                next->units[s][c].card = c - 1;
            }
    }
    publish(std::move(next));
}

// Only the pointer swap is locked, and readers holding the old snapshot keep it alive.
void ModelMonitorContext::publish(std::shared_ptr<MonitorModelSnapshot> next)
{
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(next);
}

std::shared_ptr<const MonitorModelSnapshot> ModelMonitorContext::snapshot() const
{
    std::lock_guard lock(mutex_);
    return snapshot_;
}

online::MonitorUnitInfo ModelMonitorContext::CurrentUnit() const
{
    const auto snap = snapshot();
    // Snapshot station and card are model indices; with none selected an empty info comes back.
    if (!validUnit(snap->station, snap->card)) return {};
    return snap->units[snap->station][snap->card];
}

// Takes an online card index, -1 for the station unit, and checks it as a model index one higher.
online::MonitorUnitInfo ModelMonitorContext::UnitAt(int station, int card) const
{
    if (!validUnit(station, card + 1)) {
        online::MonitorUnitInfo none;
        none.station = station;
        none.card = card;
        return none;
    }
    return snapshot()->units[station][card + 1];
}

// Returns a copy of the plan last given to setLadderPlan.
online::LadderMonitorPlan ModelMonitorContext::StartUnitMonitor()
{
    std::lock_guard lock(mutex_);
    return ladderPlan_;
}

void ModelMonitorContext::setLadderPlan(online::LadderMonitorPlan plan)
{
    std::lock_guard lock(mutex_);
    ladderPlan_ = std::move(plan);
}

std::shared_ptr<const online::CommMonitorPlan> ModelMonitorContext::CommPlan() const
{
    std::lock_guard lock(mutex_);
    return commPlan_;
}

void ModelMonitorContext::publishCommTable(const model::CommLinkTable& table)
{
    // The plan is built before locking, so the lock covers only the pointer swap.
    auto plan = std::make_shared<const online::CommMonitorPlan>(commMonitorPlan(table));
    std::lock_guard lock(mutex_);
    commPlan_ = std::move(plan);
}

void ModelMonitorContext::setSessionUnitId(int station, int card, std::string id)
{
    // Takes effect in the snapshot at the next refresh, through describe.
    sessionUnitIds_[{station, card}] = std::move(id);
}

void ModelMonitorContext::setAppDataDir(std::string folder)
{
    std::lock_guard lock(mutex_);
    appDataDir_ = std::move(folder);
}

std::string ModelMonitorContext::GetAppDataDir() const
{
    std::lock_guard lock(mutex_);
    return appDataDir_;
}

void ModelMonitorContext::ApplyMonitorTarget(online::MonitorTargets& targets)
{
    // Nothing changes while the published snapshot says no project is open.
    if (!snapshot()->projectOpen) return;
    const int station = targets.station;
    const int card = targets.card + 1;
    model::MonitorTargetUnit& target = unit_.monitorTarget;
    // The previous target is cleared first, so an invalid or empty unit leaves no target at all.
    target = {};
    targetStation_ = targetCard_ = -1;
    targetBlocks_.reset();
    const std::string kind = unit_.unitKindName(station, card);
    if (!validUnit(station, card) || kind.empty()) return;

    target.station = static_cast<std::int16_t>(station);
    target.card = static_cast<std::int16_t>(card);
    // The name is copied without a terminator, cut to the field's size; the rest stays zero from
    // the reset above.
    std::memcpy(target.model.data(), kind.data(), std::min(kind.size(), target.model.size()));
    const model::CardKindMaster& master = card == 0 ? unit_.masters.station : unit_.masters.card;
    const int k = unit_.unitKind(station, card);
    const int v = unit_.unitVersionIndex(station, card);
    if (v >= 0 && v < model::kKindVersions) {
        const std::string& version = master.versions[k][v];
        std::memcpy(target.version.data(), version.data(), std::min(version.size(), target.version.size()));
    }
    {
        // Reading another unit's file replaces the library's unit image: keep it.
        model::UnitImageGuard guard;
        // Zeroed, so a damaged read shows as no blocks present.
        std::array<char, model::kUnitHeadSize> head{};
        // A damaged unit shows no blocks.
        if (model::ReadUnitEntry(station, card - 1, head.data(), workFolder_) == model::EntryRead::Damaged)
            head.fill(0);
        for (int g = 0; g < model::kGroups; ++g) {
            // Each group's entry is 5 bytes at offset 5*g: group 3 reads bytes 15 to 19. A
            // non-zero first byte marks the block present.
            std::memcpy(target.blocks[g].data(), head.data() + 5 * g, 5);
            if (target.blocks[g][0] != 0 && g < online::kMonitorBlocks) targetBlocks_.set(static_cast<std::size_t>(g));
        }
    }
    targetStation_ = station;
    targetCard_ = card;
    for (online::MonitorTargetRow& row : targets.rows) {
        if (row.ggnn < 0) continue;
        // ggnn holds group times 100 plus terminal: 1203 gives group 12, terminal 3.
        const int group = row.ggnn / 100;
        const int terminal = row.ggnn % 100;
        const bool present = group < model::kGroups && target.blocks[group][0] != 0;
        // A row whose group has no block resolves to -1.
        row.resolvedItem = static_cast<std::int16_t>(present ? unit_.GetMonitorTerminalNo(group, terminal) : -1);
    }
}

// ---- The worker ----

OnlineMonitorWorker::OnlineMonitorWorker(std::shared_ptr<online::OnlineState> state)
    : worker_(std::make_unique<online::MonitorWorker>(std::move(state)))
{
    // The worker's signals come from its thread: queued to this object's (the GUI) thread.
    connect(worker_.get(), &online::MonitorWorker::communicationError, this,
            [this](int id) {
                // Each callback is optional; an unset one drops the signal.
                if (onCommunicationError) onCommunicationError(id);
            },
            Qt::QueuedConnection);
    connect(worker_.get(), &online::MonitorWorker::onlineStop, this,
            [this] {
                if (onOnlineStop) onOnlineStop();
            },
            Qt::QueuedConnection);
    connect(worker_.get(), &online::MonitorWorker::ladderRedraw, this,
            [this] {
                if (onLadderRedraw) onLadderRedraw();
            },
            Qt::QueuedConnection);
}

// Defined here, where online::MonitorWorker is complete, as unique_ptr needs to delete it.
OnlineMonitorWorker::~OnlineMonitorWorker() = default;

void OnlineMonitorWorker::start() { worker_->Start(); }

// True or false as the worker's Stop reports within bound; monitorStopBound gives a suitable
// bound.
bool OnlineMonitorWorker::stop(std::chrono::milliseconds bound) { return worker_->Stop(bound); }

bool OnlineMonitorWorker::running() const { return worker_->IsRunning(); }

online::OnlineState& OnlineMonitorWorker::state() { return worker_->state(); }

void OnlineMonitorWorker::takeLinkDown(online::OnlineState& state, std::atomic<bool>& onlineFlag)
{
    state.OnOnlineStop();
    // The flag stays true only if the link is still open after the stop.
    onlineFlag = state.OnlineLinkOpen.load() == 1;
}

}  // namespace kravin::shell

// A scripted monitor context and a notice counter for the monitor tests.
#pragma once

#include "monitor_context.h"
#include "monitor_engine.h"

#include <atomic>
#include <mutex>

namespace kravin::online::test {

// Each override copies its field under the one mutex, so a worker thread can read while a test
// changes the public fields. Tests that write fields while a worker may be running take
// context.mutex themselves, as WatchItem0111 does.
class FakeContext : public MonitorContext {
public:
    MonitorViews Views() const override
    {
        std::lock_guard lock(mutex);
        return views;
    }
    bool ProjectOpen() const override
    {
        std::lock_guard lock(mutex);
        return projectOpen;
    }
    MonitorUnitInfo CurrentUnit() const override
    {
        std::lock_guard lock(mutex);
        return current;
    }
    // Returns the scripted target only when both station and card match. For any other address it
    // returns a unit built with that station and card and every other field empty or false.
    // Example: with the target at 0/0, UnitAt(0, 1) gives that empty unit at station 0, card 1.
    MonitorUnitInfo UnitAt(int station, int card) const override
    {
        std::lock_guard lock(mutex);
        // unitAtCalls is mutable so that this const override can count its calls.
        ++unitAtCalls;
        MonitorUnitInfo u = target;
        if (u.station != station || u.card != card) u = MonitorUnitInfo{false, station, card, {}, {}, {}, false, {}};
        return u;
    }
    std::shared_ptr<const AnalogMonitorPlan> AnalogPlan() const override
    {
        std::lock_guard lock(mutex);
        return analog;
    }
    std::shared_ptr<const CommMonitorPlan> CommPlan() const override
    {
        std::lock_guard lock(mutex);
        return comm;
    }
    // Counts the call and returns a copy of the scripted ladder plan.
    LadderMonitorPlan StartUnitMonitor() override
    {
        std::lock_guard lock(mutex);
        ++startUnitMonitorCalls;
        return ladder;
    }
    // Stands in for resolving the targets. Every row whose ggnn isn't -1 gets resolveTo as its
    // resolvedItem, and rows with ggnn -1 are left as they are. The file tests read applyCalls to
    // tell whether a load applied the targets again.
    void ApplyMonitorTarget(MonitorTargets& targets) override
    {
        std::lock_guard lock(mutex);
        ++applyCalls;
        for (auto& row : targets.rows)
            if (row.ggnn != -1) row.resolvedItem = static_cast<std::int16_t>(resolveTo);
    }
    std::string GetAppDataDir() const override
    {
        std::lock_guard lock(mutex);
        return appDataDir;
    }

    mutable std::mutex mutex;
    MonitorViews views;
    bool projectOpen = false;
    MonitorUnitInfo current;
    MonitorUnitInfo target;
    std::shared_ptr<const AnalogMonitorPlan> analog;
    std::shared_ptr<const CommMonitorPlan> comm;
    LadderMonitorPlan ladder;
    // With the default -1, each row that names a GGNN comes back with resolvedItem -1.
    int resolveTo = -1;
    std::string appDataDir;
    mutable int unitAtCalls = 0;
    int startUnitMonitorCalls = 0;
    int applyCalls = 0;
};

// Counts the notices (thread-safe).
class NoticeCounter : public MonitorNotices {
public:
    void DentanRedraw() override { ++dentan; }
    void AnatanRedraw() override { ++anatan; }
    void MonRedraw() override { ++mon; }
    void OnlineStop() override { ++stop; }
    void LadderRedraw() override { ++ladder; }
    void CommunicationError(int id) override
    {
        ++errors;
        lastError = id;
    }
    // lastError holds the id of the latest CommunicationError, or 0 until one arrives.
    std::atomic<int> dentan{0}, anatan{0}, mon{0}, stop{0}, ladder{0}, errors{0}, lastError{0};
};

// The analog view of the unit at station and card (-1 the station) open, its plan reading
// item 1.11 alone.
inline void WatchItem0111(FakeContext& context, const MonitorUnitInfo& unit)
{
    // Only row 1's block flag and its item 11 flag are set to 0; every other flag keeps the plan's
    // default.
    auto plan = std::make_shared<AnalogMonitorPlan>();
    plan->station = unit.station;
    plan->card = unit.card;
    plan->rows[1].blockFlag = 0;
    plan->rows[1].itemFlags[11] = 0;
    // The view, the current unit and the plan change under one lock, so a running worker sees all
    // three together.
    std::lock_guard lock(context.mutex);
    context.views.analogOpen = true;
    context.current = unit;
    context.analog = plan;
}

// Builds a unit that exists, with five NUL characters as its recordText and the default unitId
// unless one is given.
inline MonitorUnitInfo Unit(int station, int card, std::string model, std::string unitId = "0012")
{
    MonitorUnitInfo u;
    u.exists = true;
    u.station = station;
    u.card = card;
    u.model = std::move(model);
    u.recordText = std::string(5, '\0');
    u.unitId = std::move(unitId);
    return u;
}

}  // namespace kravin::online::test

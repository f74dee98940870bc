// The monitor worker thread: queued notices, the stop notice, the failure path, bounded stops.
#include "monitor_worker.h"
#include "link_test_access.h"

#include "monitor_fakes.h"
#include "pty_server.h"
#include "serial_link.h"
#include "vuken.h"
#include "vuken_sim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

using namespace kravin::online;
using namespace kravin::online::test;
using namespace std::chrono_literals;

namespace {

// Every wait in these tests is capped by this bound, so a hung worker fails the test instead of
// blocking it.
constexpr auto kWorkerBound = 20s;  // never reached unless something is broken

// One QCoreApplication serves the whole test binary. It is created on the first call, and argc and
// argv are static because the application keeps references to them.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "online_monitor_worker_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Delivers queued signals until the condition holds; false when the bound passed first.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kWorkerBound)
{
    // Each pass handles events for up to 5 ms and then sleeps 1 ms. The deadline is checked before
    // each pass, so a condition that already holds returns true at once.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Delivers queued signals for a while (to give a wrong extra notice the chance to arrive).
void PumpFor(std::chrono::milliseconds d)
{
    // The condition never holds, so this pumps until the bound passes and ignores the false
    // result. With 0 ms it makes at most a brief pass.
    PumpUntil([] { return false; }, d);
}

// Counts the worker's signals on the test's thread, as a view would receive them.
struct Received {
    // Every connection is queued to a receiver on the test thread. The lambdas run only inside
    // processEvents, so the plain int counters are touched only by this thread.
    explicit Received(MonitorWorker& worker)
    {
        QObject::connect(&worker, &MonitorWorker::anatanRedraw, &receiver, [this] { ++anatan; }, Qt::QueuedConnection);
        QObject::connect(&worker, &MonitorWorker::monRedraw, &receiver, [this] { ++mon; }, Qt::QueuedConnection);
        QObject::connect(&worker, &MonitorWorker::ladderRedraw, &receiver, [this] { ++ladder; }, Qt::QueuedConnection);
        QObject::connect(&worker, &MonitorWorker::dentanRedraw, &receiver, [this] { ++dentan; }, Qt::QueuedConnection);
        QObject::connect(
            &worker, &MonitorWorker::communicationError, &receiver,
            [this](int id) {
                ++errors;
                lastError = id;
            },
            Qt::QueuedConnection);
        // The shell's "M Online Stop" handler (the state outlives the worker).
        QObject::connect(
            &worker, &MonitorWorker::onlineStop, &receiver,
            [this, state = &worker.state()] {
                ++stops;
                state->OnOnlineStop();
            },
            Qt::QueuedConnection);
    }
    QObject receiver;
    int anatan = 0, mon = 0, ladder = 0, dentan = 0, stops = 0, errors = 0, lastError = 0;
};

class MonitorWorkerTest : public ::testing::Test {
protected:
    // The bus simulator gets one card at station 0, card 0, holding "12.5" at item 1.11, and the
    // context watches that item. The waits are cut to a few milliseconds so that runs cycle
    // quickly.
    void SetUp() override
    {
        App();
        vuken_sim_reset();
        vuken_sim_add_card(0, 0);
        vuken_sim_set_item(0, 0, 1, 11, "12.5");

        WatchItem0111(*context, Unit(0, 0, "QV200   "));

        state = std::make_shared<OnlineState>(context, links);
        OnlineState::Waits w;
        w.cycleFast = 2ms;
        w.cycleSlow = 5ms;
        w.afterRun = 20ms;
        w.afterCommandSlow = w.afterValueSlow = 0ms;
        state->SetWaits(w);
        state->MonitorSpeed = 1;
    }
    void TearDown() override
    {
        // The port is closed before the simulator that serves it is stopped.
        if (link) link->CloseComPort();
        if (server) server->stop();
        vuken_sim_reset();
    }

    // The simulator with one card holding block 1, and the link's reply time-out.
    void StartServer(std::chrono::milliseconds replyTimeout)
    {
        // The serial simulator's card holds the same block 1 value as the bus simulator.
        // ASSERT_TRUE in this void helper only returns from it, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        qvsim::SimCard card;
        card.bank0[1] = {{11, "12.5"}};
        server = std::make_unique<qvsim::PtyServer>(std::vector<qvsim::SimCard>{card});
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        SerialLinkSettings s;
        s.replyTimeout = replyTimeout;
        links->SetSettings(s);
        link = LinkTestAccess::Serial(*links, server->devicePath());
    }

    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
    std::shared_ptr<LinkHub> links = std::make_shared<LinkHub>();
    std::shared_ptr<SerialLink> link;  // the simulator's port
    std::shared_ptr<OnlineState> state;
    std::unique_ptr<qvsim::PtyServer> server;
};

TEST_F(MonitorWorkerTest, RunOverTheBusEndsWithOneStopNotice)
{
    MonitorWorker worker(state);
    Received got(worker);
    ASSERT_TRUE(worker.Start());
    // A second Start on a running worker is refused.
    EXPECT_FALSE(worker.Start());  // one worker thread
    ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Bus)), 0);

    ASSERT_TRUE(PumpUntil([&] { return got.anatan >= 3; }));
    EXPECT_EQ(state->Results().analog->values[1][11], "12.5");
    EXPECT_EQ(got.stops, 0);

    state->StopMonitorThreadFlags();
    ASSERT_TRUE(PumpUntil([&] { return got.stops >= 1; }));
    // Extra pumping gives any duplicate stop notice time to arrive, so the count of one proves
    // there is no second notice.
    PumpFor(300ms);
    EXPECT_EQ(got.stops, 1);
    EXPECT_EQ(got.errors, 0);
    EXPECT_EQ(state->OnlineLinkOpen.load(), 0);
    EXPECT_NE(get_kilnbus_status(), VUKEN_STATUS_READY);  // the handler closed the bus

    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(worker.IsRunning());
}

TEST_F(MonitorWorkerTest, RestartBeforeTheNoticeKeepsTheLink)
{
    MonitorWorker worker(state);
    Received got(worker);
    // SetWaits replaces every wait. afterRun is 200 ms here, which leaves a window to restart
    // before the stop notice is due.
    state->SetWaits([] {
        OnlineState::Waits w;
        w.cycleFast = 2ms;
        w.afterRun = 200ms;
        return w;
    }());
    ASSERT_TRUE(worker.Start());
    ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Bus)), 0);
    ASSERT_TRUE(PumpUntil([&] { return got.anatan >= 1; }));

    state->StopMonitorThreadFlags();
    // A restart inside the afterRun window must cancel the pending stop: there is no notice, the
    // link stays open and the bus stays ready.
    ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Bus)), 0);
    const int seen = got.anatan;
    ASSERT_TRUE(PumpUntil([&] { return got.anatan >= seen + 3; }));
    EXPECT_EQ(got.stops, 0);
    EXPECT_EQ(state->OnlineLinkOpen.load(), 1);
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_READY);

    state->StopMonitorThreadFlags();
    ASSERT_TRUE(PumpUntil([&] { return got.stops >= 1; }));
    PumpFor(300ms);
    EXPECT_EQ(got.stops, 1);
    EXPECT_EQ(state->OnlineLinkOpen.load(), 0);
    EXPECT_TRUE(worker.Stop());
}

TEST_F(MonitorWorkerTest, SerialFailureStopsTheRunWithOneErrorNotice)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(200ms));
    qvsim::PtyServer& server = *this->server;
    // Every request goes unanswered, so each one waits out the 200 ms reply time-out.
    server.setStandingFault(qvsim::Fault::NoReply);

    struct Case {
        const char* what;
        std::string port;
    } cases[] = {
        {"controller that doesn't answer", server.devicePath()},
    };
    {
        // A port that doesn't open starts no run: nothing to report, nothing to stop.
        MonitorWorker worker(state);
        Received got(worker);
        ASSERT_TRUE(worker.Start());
        // The path doesn't exist, so StartMonitor returns -1 and no run starts.
        EXPECT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Serial, "/nonexistent/tty-monitor", 1)), -1);
        PumpFor(200ms);
        EXPECT_EQ(got.errors, 0);
        EXPECT_EQ(got.stops, 0);
        EXPECT_EQ(state->OnlineLinkOpen.load(), 0);
        EXPECT_TRUE(worker.Stop());
    }
    for (const Case& c : cases) {
        MonitorWorker worker(state);
        Received got(worker);
        ASSERT_TRUE(worker.Start()) << c.what;
        ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Serial, c.port, 1)), 0) << c.what;
        ASSERT_TRUE(PumpUntil([&] { return got.stops >= 1; })) << c.what;
        PumpFor(200ms);
        // The failed run gives exactly one kMsgPuCommError and one stop notice, no analog redraw,
        // cleared flags and a closed port.
        EXPECT_EQ(got.errors, 1) << c.what;
        EXPECT_EQ(got.lastError, kMsgPuCommError) << c.what;
        EXPECT_EQ(got.stops, 1) << c.what;
        EXPECT_EQ(got.anatan, 0) << c.what;
        EXPECT_EQ(state->MonitorActive.load(), 0) << c.what;
        EXPECT_EQ(state->OnlineLinkOpen.load(), 0) << c.what;
        EXPECT_FALSE(link->isOpen()) << c.what;
        EXPECT_TRUE(worker.Stop()) << c.what;
    }
}

TEST_F(MonitorWorkerTest, StopDuringAHeldSerialReplyIsBounded)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(1s));
    qvsim::PtyServer& server = *this->server;
    // Replies are held, so the worker sits inside a 1 s reply wait when Stop is called.
    server.holdReplies();

    MonitorWorker worker(state);
    ASSERT_TRUE(worker.Start());
    ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Serial, server.devicePath(), 1)), 0);
    // Waiting until the simulator has seen a request makes sure the stop falls during a pending
    // reply.
    ASSERT_TRUE(PumpUntil([&] { return !server.receivedLines().empty(); }));
    EXPECT_TRUE(worker.Stop(kWorkerBound));
    EXPECT_EQ(state->OnlineLinkOpen.load(), 0);  // the ending worker closed the port
    EXPECT_FALSE(link->isOpen());
    // Releasing the held replies only after the worker has ended lets TearDown stop the simulator.
    server.releaseReplies();
}

// The context has no folder. After the worker is built, the state's path lies in Qt's test-mode
// AppDataLocation.
TEST_F(MonitorWorkerTest, MonitorFileFallsBackToTheApplicationDataFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    MonitorWorker worker(state);
    const std::string folder =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).toStdString();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(state->MonitorFilePath(), std::filesystem::path(folder) / "MON.KRAB");
    QStandardPaths::setTestModeEnabled(false);
}

TEST_F(MonitorWorkerTest, StartAndStopManyTimes)
{
    // i % 3 picks the run: 0 starts none, 1 starts one and waits for a redraw, and 2 starts one
    // without waiting. Even rounds stop the worker, start it again on the same object, and every
    // fourth round also starts a run. Example: round 4 runs, waits, stops, restarts and runs
    // again, while round 3 only starts and is destroyed.
    for (int i = 0; i < 60; ++i) {
        auto worker = std::make_unique<MonitorWorker>(state);
        Received got(*worker);
        ASSERT_TRUE(worker->Start()) << i;
        if (i % 3 != 0) {
            ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Bus)), 0);
        }
        if (i % 3 == 1) {
            ASSERT_TRUE(PumpUntil([&] { return got.anatan >= 1; })) << i;
        }
        if (i % 2 == 0) {
            ASSERT_TRUE(worker->Stop(kWorkerBound)) << i;
            EXPECT_FALSE(worker->IsRunning());
            // Started again on the same object, stopped by its destructor.
            ASSERT_TRUE(worker->Start()) << i;
            if (i % 4 == 0) state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Bus));
        }
        // The destructor alone must end the thread and close the link.
        worker.reset();
        EXPECT_EQ(state->MonitorThreadAlive.load(), 0) << i;
        EXPECT_EQ(state->OnlineLinkOpen.load(), 0) << i;  // the ending worker closed the link
        // Delivers the notices queued during this round while got still exists.
        PumpFor(0ms);
    }
}

}  // namespace

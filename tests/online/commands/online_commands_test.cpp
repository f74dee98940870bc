/*
 * Tests OnlineCommands against a fake host, a pseudo-terminal simulator that serves one card, and
 * the simulated bus. Each fixture test fills port-allocation rows in the host's settings and calls
 * a command, usually StartPuOnlineMonitor. It then checks the serial link, the OnlineState flags,
 * the user the shared LinkOwner records and the prompt ids the scripted prompt logged. FakeHost
 * returns answers that a test sets beforehand and records every callback, so tests set its fields
 * first and then run the command. The tests without a fixture check device-text parsing and baud
 * indexes against the sample card-kind tables.
 */
#include "online_commands.h"
#include "link_test_access.h"

#include "../monitor_fakes.h"
#include "pty_server.h"
#include "scripted_prompt.h"
#include "serial_link.h"
#include "vuken_sim.h"

#include <gtest/gtest.h>

#include <memory>

namespace kravin::online {
namespace {

using namespace std::chrono_literals;

class FakeHost : public OnlineCommandHost {
public:
    kravin::test::ScriptedPrompt prompter;
    model::UserSettings userSettings;
    model::CardKindMasters kinds;
    // Model text padded to eight characters, then station 1 and card -1, in the order
    // MonitorSubject takes them.
    MonitorSubject unit{"QV200   ", 1, -1};
    bool ht9 = false;
    std::optional<LinkId> ht9Port;  // the port the HT-9 has open
    bool regShown = false;
    // Each chooser call appends its candidate rows, so a test can count the calls and see which
    // rows matched.
    std::vector<std::vector<int>> chooserRows;
    // The default -1 answers no row, and the start then stays offline without a prompt.
    int chooserAnswer = -1;
    // Left empty, the ID dialog counts as cancelled and the start fails.
    std::optional<std::string> idAnswer;
    std::vector<std::string> proposedIds;
    std::string ownId;  // the unit's own ID, as its file holds it
    std::string sessionId;
    std::vector<DateSettingRequest> dateRequests;
    std::vector<bool> onlineChanges;
    int registryEnded = 0;

    // Slot 1 of the station and card masters holds the two models the tests use. QV200's speed
    // code 2 is what later tests expect as 57600 baud and as baudIndex 2.
    FakeHost()
    {
        kinds.station.name[1] = "QV200   ";
        kinds.station.speedCode[1] = 2;
        kinds.card.name[1] = "TJK5    ";
        kinds.card.speedCode[1] = 0;
    }

    model::Prompt& prompt() override { return prompter; }
    model::UserSettings& settings() override { return userSettings; }
    const model::CardKindMasters& masters() const override { return kinds; }
    MonitorSubject currentUnit() const override { return unit; }
    bool networkHt9Open() const override { return ht9; }
    void closeNetworkHt9() override { ht9 = false; }
    // Compares the optional with the link, so this is false while no HT-9 port is set.
    bool ht9PortOpen(const LinkId& link) const override { return ht9Port == link; }
    bool registryMonitorShown() const override { return regShown; }
    int chooseConnectionDevice(const std::vector<int>& rows) override
    {
        chooserRows.push_back(rows);
        return chooserAnswer;
    }
    std::optional<std::string> askUnitId(const std::string& proposed) override
    {
        proposedIds.push_back(proposed);
        return idAnswer;
    }
    std::string unitIdOf(const MonitorSubject&) override { return ownId; }
    void setSessionUnitId(const MonitorSubject&, const std::string& id) override { sessionId = id; }
    void runDateSetting(const DateSettingRequest& r) override { dateRequests.push_back(r); }
    void refreshMonitorSnapshot() override {}
    void onlineChanged(bool online) override { onlineChanges.push_back(online); }
    void registryMonitorEnded() override { ++registryEnded; }
};

class OnlineCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The simulator gives a real device path, so the commands open an actual serial port.
        server = std::make_unique<qvsim::PtyServer>(std::vector<qvsim::SimCard>{qvsim::DefaultCard()});
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        // This is the same SerialLink object the hub hands to the commands, so its open state and
        // baud rate show what the commands did.
        link = LinkTestAccess::Serial(*links, server->devicePath());
        // Bus state is global to the simulator and must be reset so earlier tests leave no cycle
        // status or cards behind.
        vuken_sim_reset();
    }
    // Writes one row as port, an empty second field, device text and row speed; the other rows
    // keep what they held.
    void Allocate(int row, std::string port, const char* device, int speed = 0)
    {
        host.userSettings.PortAllocation[static_cast<std::size_t>(row)] = {std::move(port), "", device, speed};
    }
    // A refused start must leave every flag at zero and the owner free, and it must never report
    // onlineChanged.
    void ExpectOffline()
    {
        EXPECT_EQ(state->MonitorActive.load(), 0);
        EXPECT_EQ(state->OnlineLinkOpen.load(), 0);
        EXPECT_EQ(state->LadderMonitorState.load(), 0);
        EXPECT_TRUE(owner.Free());
        EXPECT_TRUE(host.onlineChanges.empty());
    }

    std::unique_ptr<qvsim::PtyServer> server;
    FakeHost host;
    std::shared_ptr<test::FakeContext> context = std::make_shared<test::FakeContext>();
    std::shared_ptr<LinkHub> links = std::make_shared<LinkHub>();
    std::unique_ptr<OnlineState> state = std::make_unique<OnlineState>(context, links);
    // The simulator's port.
    std::shared_ptr<SerialLink> link;
    LinkOwner owner;
    // Members are built in declaration order, so host, state and owner exist before commands binds
    // references to them.
    OnlineCommands commands{host, *state, owner};
};

TEST_F(OnlineCommandsTest, StartOpensTheAllocatedPortAndStopGivesTheLinkBack)
{
    Allocate(2, server->devicePath(), "QVxxx(JOV-US)", 1);
    // Row 2 is the only row whose device matches QV200, so no chooser is asked.
    ASSERT_TRUE(commands.StartPuOnlineMonitor());
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(link->baudRate(), 57600);  // the kind's speed code
    EXPECT_EQ(state->MonitorActive.load(), 1);
    EXPECT_EQ(state->OnlineLinkOpen.load(), 1);
    EXPECT_EQ(state->MonitorSpeed.load(), 1);  // the row's speed
    EXPECT_EQ(owner.Holder(), LinkUser::Monitor);
    EXPECT_EQ(host.onlineChanges, std::vector<bool>{true});
    EXPECT_TRUE(host.chooserRows.empty());

    // This clears only MonitorActive; the port stays open until the OnlineStop command runs.
    commands.StopMonitorThreadFlags();
    EXPECT_EQ(state->MonitorActive.load(), 0);
    // With the registry monitor marked on, stopping must also report registryMonitorEnded exactly
    // once.
    state->RegMonitorOn = 1;
    EXPECT_TRUE(commands.Run(onlinecmd::OnlineStop));
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(state->OnlineLinkOpen.load(), 0);
    EXPECT_TRUE(owner.Free());
    EXPECT_EQ(host.onlineChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.registryEnded, 1);
}

TEST_F(OnlineCommandsTest, TwoMatchingRowsAskWhichAndCancelStaysOffline)
{
    // Rows 0 and 3 both carry QV devices and match the unit, while row 4's TJK5 device does not,
    // so the chooser gets {0, 3}.
    Allocate(0, "/nonexistent/first", "QVxxx(JOV-US)");
    Allocate(3, server->devicePath(), "QVxxx(JOV-IRDA)");
    Allocate(4, "/dev/other", "TJK5(JOV-US)");
    EXPECT_FALSE(commands.StartPuOnlineMonitor());
    ASSERT_EQ(host.chooserRows.size(), 1u);
    EXPECT_EQ(host.chooserRows[0], (std::vector<int>{0, 3}));
    // The cancelled choice shows no message.
    ExpectOffline();
    EXPECT_TRUE(host.prompter.ids().empty());

    host.chooserAnswer = 3;  // the second row: the simulator's port
    ASSERT_TRUE(commands.StartPuOnlineMonitor());
    EXPECT_TRUE(link->isOpen());
}

TEST_F(OnlineCommandsTest, PortThatFailsToOpenChangesNoFlag)
{
    // A path that cannot be opened.
    Allocate(0, "/nonexistent/tty-monitor", "QVxxx(JOV-US)");
    EXPECT_FALSE(commands.StartPuOnlineMonitor());
    // The failure prompt carries the path as its only argument.
    EXPECT_EQ(host.prompter.ids(), std::vector<int>{kMsgPortOpenFailed});
    ASSERT_EQ(host.prompter.shown[0].args.size(), 1u);
    EXPECT_EQ(std::get<std::string>(host.prompter.shown[0].args[0]), "/nonexistent/tty-monitor");
    ExpectOffline();
}

TEST_F(OnlineCommandsTest, BusThatIsNotReadyAtTheStartIsWaitedFor)
{
    // ONLINE 1 selects the bus link instead of a serial port, as the date-setting test also shows.
    host.userSettings.ONLINE = 1;
    // A status other than ready; the start still succeeds and shows no prompt.
    vuken_sim_set_cycle_status(1);
    ASSERT_TRUE(commands.StartPuOnlineMonitor());
    EXPECT_TRUE(host.prompter.ids().empty());
    EXPECT_NE(get_kilnbus_status(), VUKEN_STATUS_READY);
    EXPECT_EQ(state->MonitorActive.load(), 1);
    commands.StopMonitorThreadFlags();
    // OnOnlineStop gives the link back even though the bus never became ready.
    commands.OnOnlineStop();
    EXPECT_EQ(state->OnlineLinkOpen.load(), 0);
    EXPECT_TRUE(owner.Free());

    vuken_sim_set_cycle_status(VUKEN_STATUS_READY);
    host.unit.model.clear();  // the bus needs neither a model nor a port
    ASSERT_TRUE(commands.StartPuOnlineMonitor());
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_READY);
    commands.StopMonitorThreadFlags();
    commands.OnOnlineStop();
    // Stopping closes the bus.
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
    EXPECT_TRUE(owner.Free());
}

TEST_F(OnlineCommandsTest, ChecksBeforeTheStart)
{
    struct Case {
        const char* model;
        bool allocate;
        int message;
    };
    // An empty model asks for a device first. A missing row, or a model no device text maps to,
    // asks for the port allocation.
    for (const Case& c : {Case{"", true, kMsgSelectDevice}, Case{"QV200   ", false, kMsgConfigurePortAllocation},
                          Case{"UNKNOWN ", true, kMsgConfigurePortAllocation}}) {
        host.prompter.clearLog();
        host.unit.model = c.model;
        // Clears the previous case's rows so each case sees only its own allocation.
        host.userSettings.PortAllocation = {};
        if (c.allocate) Allocate(0, server->devicePath(), "QVxxx(JOV-US)");
        EXPECT_FALSE(commands.StartPuOnlineMonitor()) << c.model;
        EXPECT_EQ(host.prompter.ids(), std::vector<int>{c.message}) << c.model;
        ExpectOffline();
    }
}

TEST_F(OnlineCommandsTest, LinkHeldByAnotherUserIsRefused)
{
    Allocate(0, server->devicePath(), "QVxxx(JOV-US)");
    // Clock already holds the very serial link the monitor would open.
    ASSERT_TRUE(owner.Acquire(LinkUser::Clock, LinkId::Serial(server->devicePath())));
    EXPECT_FALSE(commands.StartPuOnlineMonitor());
    EXPECT_EQ(host.prompter.ids(), std::vector<int>{kMsgLinkInUse});
    // The refusal happens before the port is opened, and Clock keeps the hold.
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(owner.Holder(), LinkUser::Clock);
    EXPECT_EQ(state->MonitorActive.load(), 0);
}

TEST_F(OnlineCommandsTest, NetworkPuWindowIsClosedFirstOrTheStartEnds)
{
    Allocate(0, server->devicePath(), "QVxxx(JOV-US)");
    host.ht9 = true;
    // Cancel keeps the network HT-9 open and ends the start; Ok closes it through closeNetworkHt9
    // and the start goes on.
    host.prompter.answer(kMsgCloseNetworkPu, model::Answer::Cancel);
    EXPECT_FALSE(commands.StartPuOnlineMonitor());
    EXPECT_TRUE(host.ht9);
    ExpectOffline();
    host.prompter.answer(kMsgCloseNetworkPu, model::Answer::Ok);
    EXPECT_TRUE(commands.StartPuOnlineMonitor());
    EXPECT_FALSE(host.ht9);
}

TEST_F(OnlineCommandsTest, Tjk5IdIsTheSessionsAndCancelStaysOffline)
{
    // A TJK5 unit at station 2, card 0.
    host.unit = {"TJK5    ", 2, 0};
    host.regShown = true;
    host.ownId = "0005";
    Allocate(1, server->devicePath(), "TJK5(JOV-IRU)");
    // idAnswer is still empty, so the ID dialog is cancelled and neither the start nor the session
    // ID changes.
    EXPECT_FALSE(commands.StartPuOnlineMonitor());
    ExpectOffline();
    EXPECT_EQ(host.sessionId, "");
    host.idAnswer = "0042";
    ASSERT_TRUE(commands.StartPuOnlineMonitor());
    EXPECT_EQ(host.sessionId, "0042");
    // ID INPUT proposes the unit's own ID each time.
    EXPECT_EQ(host.proposedIds, (std::vector<std::string>{"0005", "0005"}));
}

// Without an allocated port the clock gets 8301 and no dialog, over either link; with one
// the dialog runs over the link of the "ONLINE" setting.
TEST_F(OnlineCommandsTest, DateSettingNeedsItsPortOverEitherLink)
{
    // 40405 is not registered here, so Run reports it as not handled.
    EXPECT_TRUE(commands.Handles(onlinecmd::DateSetting));
    EXPECT_FALSE(commands.Handles(40405));
    EXPECT_FALSE(commands.Run(40405));
    // With no rows allocated, each run, on either link, prompts for the port layout and sends no
    // request.
    for (int online : {0, 1}) {
        host.userSettings.ONLINE = online;
        commands.Run(onlinecmd::DateSetting);
    }
    EXPECT_EQ(host.prompter.ids(), (std::vector<int>{kMsgConfigurePortLayout, kMsgConfigurePortLayout}));
    EXPECT_TRUE(host.dateRequests.empty());

    // One QV row is enough for both links.
    Allocate(5, "/dev/ttyX", "QVxxx(JOV-US)");
    for (int online : {0, 1}) {
        host.userSettings.ONLINE = online;
        commands.Run(onlinecmd::DateSetting);
    }
    ASSERT_EQ(host.dateRequests.size(), 2u);
    // Request 0 ran with ONLINE 0 and request 1 with ONLINE 1. Both use row 5's port, the station
    // kind's baud index 2, and the unit's station 1.
    for (int online : {0, 1}) {
        const DateSettingRequest& r = host.dateRequests[static_cast<std::size_t>(online)];
        EXPECT_EQ(r.link, online == 1 ? OnlineLink::Bus : OnlineLink::Serial);
        EXPECT_EQ(r.port.port, "/dev/ttyX");
        EXPECT_EQ(r.port.baudIndex, 2);
        EXPECT_EQ(r.station, 1);
        ASSERT_NE(r.links, nullptr);
        // The request reaches the fixture's owner, so the dialog's link use is checked against the
        // same holds.
        EXPECT_EQ(&r.links->owner(), &owner);
    }
    // The allocated runs added no prompt beyond the two earlier ones.
    EXPECT_EQ(host.prompter.ids().size(), 2u);
}

TEST_F(OnlineCommandsTest, TransferPortCheckSaysWhenNoPortIsAllocated)
{
    // With no row allocated, the check prompts once and returns nothing.
    EXPECT_FALSE(commands.CheckAllocatedPort().has_value());
    EXPECT_EQ(host.prompter.ids(), std::vector<int>{kMsgConfigurePortLayout});
    Allocate(2, "/dev/ttyQ", "QVxxx(JOV-IRDA)", 1);
    const auto port = commands.CheckAllocatedPort();
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->row, 2);
    EXPECT_EQ(port->port, "/dev/ttyQ");
    // The baud index comes from the station kind's speed code, 2, not from the row's speed of 1.
    EXPECT_EQ(port->baudIndex, 2);
    EXPECT_EQ(port->speed, 1);
    EXPECT_EQ(host.prompter.ids().size(), 1u);
    EXPECT_TRUE(commands.TakeLink(LinkUser::Transfer, LinkId::Serial("/dev/ttyQ")));
    // The test expects the name without its directory to count as the port Transfer already holds,
    // so Clock is refused with kMsgLinkInUse.
    EXPECT_FALSE(commands.TakeLink(LinkUser::Clock, LinkId::Serial("ttyQ")));
    EXPECT_EQ(host.prompter.ids().back(), kMsgLinkInUse);
    // Another port, or the bus, is another link.
    EXPECT_TRUE(commands.TakeLink(LinkUser::Clock, LinkId::Bus()));
    owner.Release(LinkUser::Clock);
    EXPECT_TRUE(commands.TakeLink(LinkUser::Clock, LinkId::Serial("/dev/ttyR")));
    owner.Release(LinkUser::Clock);
    // Each user releases its own hold; the owner is free only after all three are given back.
    owner.Release(LinkUser::Transfer);
    EXPECT_TRUE(owner.Free());
}

// The monitor talks to its unit over the unit's own port. The HT-9 has a port open: the
// monitor goes beside it over that port only when it is the unit's own; on another port
// it opens its own and leaves the HT-9's alone, also when it stops.
TEST_F(OnlineCommandsTest, MonitorGoesOverItsUnitsOwnPortBesideAnHt9)
{
    // A second simulator supplies a port other than the unit's own for the HT-9.
    qvsim::PtyServer other({qvsim::DefaultCard()});
    std::string error;
    ASSERT_TRUE(other.start(error)) << error;
    std::shared_ptr<SerialLink> ht9Link = LinkTestAccess::Serial(*links, other.devicePath());
    // The first pass puts the HT-9 on another port; the second puts it on the unit's port.
    for (const bool samePort : {false, true}) {
        SCOPED_TRACE(samePort ? "the HT-9 on the unit's port" : "the HT-9 on another port");
        const std::string ht9Port = samePort ? server->devicePath() : other.devicePath();
        std::shared_ptr<SerialLink> held = LinkTestAccess::Serial(*links, ht9Port);
        ASSERT_EQ(held->OpenComPort(0, ht9Port), 0);  // the HT-9 at 1200 baud
        // Registers the HT-9 as holder, as the host's ht9PortOpen reports.
        ASSERT_TRUE(owner.Acquire(LinkUser::Ht9, LinkId::Serial(ht9Port)));
        host.ht9Port = LinkId::Serial(ht9Port);
        // Clears the allocation so each pass starts from the same single row.
        host.userSettings.PortAllocation = {};
        Allocate(0, server->devicePath(), "QVxxx(JOV-US)");
        // On failure, the collected prompt ids are printed to show which check refused the start.
        ASSERT_TRUE(commands.StartPuOnlineMonitor()) << ::testing::PrintToString(host.prompter.ids());
        EXPECT_TRUE(owner.Holds(LinkUser::Monitor));
        EXPECT_EQ(state->Link(), LinkId::Serial(server->devicePath()));
        EXPECT_EQ(state->SerialPort(), link);
        EXPECT_TRUE(link->isOpen());
        // Shared, the port stays at the HT-9's speed; the unit's own is opened at the kind's.
        EXPECT_EQ(link->baudRate(), samePort ? 1200 : 57600);
        // The other port is open only when the HT-9 opened it there.
        EXPECT_EQ(ht9Link->isOpen(), !samePort);

        commands.StopMonitorThreadFlags();
        commands.OnOnlineStop();
        EXPECT_FALSE(owner.Holds(LinkUser::Monitor));
        EXPECT_TRUE(held->isOpen());  // the HT-9's port stays open for it
        // When shared, the unit's port stays open for the HT-9; its own port is closed on stop.
        EXPECT_EQ(link->isOpen(), samePort);
        // Clean-up so the second pass starts with the owner free and the ports closed.
        owner.Release(LinkUser::Ht9);
        held->CloseComPort();
        host.onlineChanges.clear();
    }
    other.stop();
}

// The bus's calls reach the bus only while their user holds it from the owner: a function
// that never took the bus gets no calls, and calls kept past giving it back reach nothing,
// cyclic values included.
TEST_F(OnlineCommandsTest, TheBusReachesOnlyAUserThatHoldsIt)
{
    UnitLinks& unitLinks = commands.links();
    // Writes a single item through the given API; the return value is 0 only when the write
    // reached the bus.
    const auto write = [](const BusApi& bus) {
        std::string off = "0";
        BusItemRequest request{0, 1, off.data()};
        return bus.items(VUKEN_OP_WRITE, 4 << 5, &request, nullptr);
    };
    const int analogSecond = PackMonitorAddress(4, 0, 3, 1);
    const int digital = PackMonitorAddress(4, 0, 5, 0);
    // Every link user gets the same rules.
    for (const LinkUser user : {LinkUser::Monitor, LinkUser::Transfer, LinkUser::Clock, LinkUser::Ht9}) {
        SCOPED_TRACE(LinkUserName(user));
        // A fresh simulator holds one card with a known analog value and a known digital value.
        vuken_sim_reset();
        ASSERT_EQ(vuken_sim_add_card(4, 0), 0);
        ASSERT_EQ(vuken_sim_set_analog(4, 0, 3, 1, -1234), 0);
        ASSERT_EQ(vuken_sim_set_digital(4, 0, 5, 0x00050003u), 0);
        // Without a hold, every function in the API is empty, whether or not the user takes its
        // own turns.
        for (const bool ownTurns : {false, true}) {
            const BusApi none = unitLinks.Bus(user, ownTurns);
            EXPECT_FALSE(none.items || none.cycle || none.close || none.status || none.analogCycle ||
                         none.digitalCycle);
        }

        ASSERT_TRUE(owner.Acquire(user, LinkId::Bus()));
        // Only the HT-9 is given its own turns here.
        const BusApi bus = unitLinks.Bus(user, user == LinkUser::Ht9);
        ASSERT_TRUE(bus.items && bus.cycle && bus.close && bus.status && bus.analogCycle && bus.digitalCycle);
        bus.cycle();
        ASSERT_EQ(bus.status(), VUKEN_STATUS_READY);
        EXPECT_EQ(write(bus), 0);
        // The journal records the one write that reached the bus.
        EXPECT_EQ(vuken_sim_journal_size(), 1);
        EXPECT_EQ(bus.analogCycle(analogSecond), std::optional<short>(-1234));
        EXPECT_EQ(bus.digitalCycle(digital, 32), std::optional<unsigned>(0x00050003u));
        // A 16-bit read keeps the low half of the same value: 0x00050003 becomes 0x0003.
        EXPECT_EQ(bus.digitalCycle(digital, 16), std::optional<unsigned>(0x0003u));

        // Once released, the kept API fails its writes and returns no cyclic values. Close and
        // cycle leave the bus closed, and the journal stays at one entry.
        owner.Release(user);
        EXPECT_NE(write(bus), 0);
        EXPECT_EQ(bus.analogCycle(analogSecond), std::nullopt);
        EXPECT_EQ(bus.digitalCycle(digital, 32), std::nullopt);
        bus.close();
        bus.cycle();
        EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
        EXPECT_NE(write(bus), 0);
        EXPECT_EQ(vuken_sim_journal_size(), 1);
    }
}

// A step's own hold on the bus takes it as every function does: refused while another
// function has it alone or while the user's run still holds a port, beside an HT-9 on the
// bus, and given back when it goes unless the user held the bus before.
TEST_F(OnlineCommandsTest, AStepTakesTheBusFromItsOwner)
{
    UnitLinks& unitLinks = commands.links();
    ASSERT_TRUE(owner.Acquire(LinkUser::Clock, LinkId::Bus()));
    // Clock holds the bus alone, so the step is refused and Transfer is not recorded.
    EXPECT_EQ(unitLinks.TakeBus(LinkUser::Transfer), nullptr);
    EXPECT_FALSE(owner.Holds(LinkUser::Transfer));
    owner.Release(LinkUser::Clock);

    const LinkId port = LinkId::Serial(server->devicePath());
    ASSERT_TRUE(owner.Acquire(LinkUser::Transfer, port));
    // A user whose run holds a port cannot take the bus, and its port hold stays unchanged.
    EXPECT_EQ(unitLinks.TakeBus(LinkUser::Transfer), nullptr);
    EXPECT_EQ(owner.LinkOf(LinkUser::Transfer), port);
    owner.Release(LinkUser::Transfer);

    ASSERT_TRUE(owner.Acquire(LinkUser::Ht9, LinkId::Bus()));
    {
        // Beside an HT-9 on the bus, the hold is granted and lasts until the BusHold is destroyed.
        const std::unique_ptr<BusHold> hold = unitLinks.TakeBus(LinkUser::Transfer);
        ASSERT_NE(hold, nullptr);
        EXPECT_TRUE(hold->bus().items);
        EXPECT_EQ(owner.LinkOf(LinkUser::Transfer), LinkId::Bus());
    }
    // Destroying the hold gave back the bus that Transfer did not hold before.
    EXPECT_FALSE(owner.Holds(LinkUser::Transfer));

    ASSERT_TRUE(owner.Acquire(LinkUser::Transfer, LinkId::Bus()));
    // The temporary hold is destroyed at once, but Transfer held the bus before, so the hold
    // stays.
    EXPECT_NE(unitLinks.TakeBus(LinkUser::Transfer), nullptr);
    EXPECT_EQ(owner.LinkOf(LinkUser::Transfer), LinkId::Bus());
    owner.Release(LinkUser::Transfer);
    owner.Release(LinkUser::Ht9);
}

TEST_F(OnlineCommandsTest, LaterCommandsRegisterBesideTheOnlineOnes)
{
    int runs = 0;
    // A command registered after construction is handled and run like the built-in ones.
    commands.Register(40405, [&runs] { ++runs; });
    EXPECT_TRUE(commands.Handles(40405));
    EXPECT_TRUE(commands.Run(40405));
    EXPECT_EQ(runs, 1);
}

TEST(ConnectionDevice, DeviceTextGivesTheModelAtTheOtherEnd)
{
    struct Case {
        const char* device;
        const char* model;
        bool infrared, second;
    };
    // Models come back padded to eight characters. IRDA text sets infrared, and TJK5 over JOV-US
    // sets second. Device text the parser does not recognise is returned unchanged as the model.
    for (const Case& c : {Case{"QVxxx(JOV-IRDA)", "QV100   ", true, false}, Case{"QVxxx(JOV-US)", "QV100   ", false, false},
                          Case{"TJK5(JOV-IRU)", "TJK5    ", false, false}, Case{"TJK5(JOV-US)", "TJK5    ", false, true},
                          Case{"TJW(JOV-US)", "TJW     ", false, false}, Case{"V8RTU(JOV-US)", "V8RTU   ", false, false},
                          Case{"TQN(JOV-UM)", "TQN(JOV-UM)", false, false}}) {
        const ConnectionModel m = ConnectionDeviceModel(c.device);
        EXPECT_EQ(m.model, c.model) << c.device;
        EXPECT_EQ(m.infrared, c.infrared) << c.device;
        EXPECT_EQ(m.second, c.second) << c.device;
    }
}

TEST(ConnectionDevice, RowSpeedIsItsDeviceKindsAlsoForAnEmptySlot)
{
    // The shipped masters: the QV devices and TJW run at 9600, V8RTU at 57600, TJK5 at
    // 1200; the TQN row serves TQRC, RNH6 and the other TQ kinds, most of them at 9600.
    model::CardKindMasters masters;
    // Loads the sample card-kind tables instead of the fixture masters.
    model::LoadCardKindMasters(masters, KRAVIN_SAMPLE_TABLES "/");
    struct Case {
        const char* device;
        std::optional<int> unitBaud;
        int baudIndex;
    };
    // Each case fixes the index expected for a device, with and without a unit baud; an empty
    // device gives 0.
    for (const Case& c : {Case{"QVxxx(JOV-US)", std::nullopt, 1}, Case{"QVxxx(JOV-US)", 2, 1},
                          Case{"V8RTU(JOV-US)", std::nullopt, 2}, Case{"TJK5(JOV-IRU)", 1, 0},
                          Case{"TJW(JOV-US)", std::nullopt, 1}, Case{"TQN(JOV-UM)", std::nullopt, 1},
                          Case{"TQN(JOV-UM)", 0, 0}, Case{"", std::nullopt, 0}}) {
        EXPECT_EQ(DeviceBaudIndex(masters, c.device, c.unitBaud), c.baudIndex)
            << c.device << " unit " << c.unitBaud.value_or(-1);
    }
    int bus = 0, speed = -1, value = 0;
    // TQRC's own speed must equal the index an empty TQN slot gets first.
    ASSERT_EQ(model::FindCardKind(masters, "TQRC    ", &bus, &speed, &value), 1);
    EXPECT_EQ(DeviceBaudIndex(masters, "TQN(JOV-UM)", std::nullopt), speed);
    // An empty slot over the TQN row tries 9600 (TQRC, RNH6 ...), then 1200 (TQRW, 63WH).
    EXPECT_EQ(DeviceKindBaudIndexes(masters, "TQN(JOV-UM)"), (std::vector<int>{1, 0}));
    // A QV device maps to a single index, and empty device text gives no index.
    EXPECT_EQ(DeviceKindBaudIndexes(masters, "QVxxx(JOV-US)"), (std::vector<int>{1}));
    EXPECT_EQ(DeviceKindBaudIndexes(masters, ""), std::vector<int>{});
}

}  // namespace
}  // namespace kravin::online

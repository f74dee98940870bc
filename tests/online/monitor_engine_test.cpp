// Monitor cycles over the controller simulator (pseudo-terminal) and the simulated bus.
#include "monitor_engine.h"
#include "link_test_access.h"

#include "monitor_fakes.h"
#include "pty_server.h"
#include "serial_link.h"
#include "vuken.h"
#include "vuken_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kravin::online;
using namespace kravin::online::test;
using namespace std::chrono_literals;

namespace {

// ------------------------------------------------------------------ plain functions

TEST(MonitorAddress, PacksCyclicAndItemAddresses)
{
    // Packs station << 14, card << 9, point << 5 and sub. For example, 1/2/3/1 gives 16384 + 1024
    // + 96 + 1 = 17505.
    struct Case {
        int station, card, point, sub, packed;
    } cases[] = {
        {1, 2, 3, 1, 17505},
        {0, 0, 0, 0, 0},
        {63, 15, 15, 1, (63 << 14) | (15 << 9) | (15 << 5) | 1},
        {0, 0, 1, 0, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackMonitorAddress(c.station, c.card, c.point, c.sub), c.packed) << c.station << "/" << c.card;

    // The station goes in from bit 5 and the card in the low five bits: 0x3F << 5 is 2016, plus 15
    // gives 2031.
    EXPECT_EQ(BusItemAddress(0x3F, 15), 2031);
    EXPECT_EQ(BusItemAddress(1, 0), 32);
    EXPECT_EQ(BusItemAddress(0, 0), 0);
    EXPECT_EQ(BusItemAddress(0x2A, -1), 0x2A << 5);  // the station itself: card field 0
    EXPECT_EQ(BusItemAddress(0, -1), 0);
    // Even a negative station gives a non-negative address.
    EXPECT_GE(BusItemAddress(-1, -1), 0);
}

// A monitored value is shown as the device sent it: every decimal and the sign, also of a
// value that rounds to zero; only the blanks around it go, and it is cut to the field.
TEST(MonitorValue, KeptAsTheDeviceSentIt)
{
    // Blanks, tabs and CR around the value are stripped, while signs, leading "+" and trailing
    // zeros stay. The 24-digit text is cut to its first 21 characters.
    const struct {
        const char* sent;
        const char* shown;
    } cases[] = {
        {"-9999.999", "-9999.999"}, {"-0.001", "-0.001"}, {"-9999.9", "-9999.9"}, {"1.2346", "1.2346"},
        {"1.234", "1.234"},         {"50.5", "50.5"},     {"12", "12"},           {"+7", "+7"},
        {"  3.5 \r", "3.5"},        {"", ""},             {" \t", ""},            {"0.000", "0.000"},
        {"123456789012345678901234", "123456789012345678901"},
    };
    for (const auto& c : cases) EXPECT_EQ(MonitoredValue(c.sent), c.shown) << '"' << c.sent << '"';
}

// ggii is group × 100 + item: 111 means group 1 item 11, and 8105 means group 81 item 5. ggnn with
// resolvedItem names a terminal; Row(211, 10, -1) resolves to group 2 item 10 once a project is
// open.
MonitorTargetRow Row(int ggnn, int resolved, int ggii, std::uint8_t on = kRowOn)
{
    MonitorTargetRow r;
    r.ggnn = static_cast<std::int16_t>(ggnn);
    r.resolvedItem = static_cast<std::int16_t>(resolved);
    r.ggii = static_cast<std::int16_t>(ggii);
    r.on = on;
    return r;
}

TEST(MonitorRegistryRow, DestinationOfEachKindOfRow)
{
    // The target has blocks 1 and 2 only. Its copy "missing" has exists false, as a unit that is
    // not in the project.
    MonitorUnitInfo target = Unit(0, 0, "QV200");
    target.blocks.set(1).set(2);
    MonitorUnitInfo missing = target;
    missing.exists = false;

    struct Case {
        const char* what;
        MonitorTargetRow row;
        bool projectOpen;
        const MonitorUnitInfo* unit;
        int message, group, item;
    } cases[] = {
        {"group and item", Row(-1, -1, 111), false, &target, 0, 1, 11},
        {"group above 80", Row(-1, -1, 8105), false, &target, kMsgOutOfRange, 81, 5},
        {"group 80 is in range", Row(-1, -1, 8005), false, &target, 0, 80, 5},
        {"nothing set", Row(-1, -1, -1), false, &target, kMsgNoDestination, -1, -1},
        {"terminal needs a project", Row(211, 10, -1), false, &target, kMsgNoDestination, -1, -1},
        {"terminal with a project", Row(211, 10, -1), true, &target, 0, 2, 10},
        {"terminal not resolved falls back", Row(211, -1, 112), true, &target, 0, 1, 12},
        {"no such block", Row(-1, -1, 305), true, &target, kMsgNoDestination, 3, 5},
        {"no block check without a project", Row(-1, -1, 305), false, &target, 0, 3, 5},
        {"unit not in the project", Row(-1, -1, 111), true, &missing, kMsgNoDestination, 1, 11},
    };
    for (const Case& c : cases) {
        const RegistryDestination d = ResolveRegistryRow(c.row, c.projectOpen, *c.unit);
        EXPECT_EQ(d.messageId, c.message) << c.what;
        // group and item are checked only for rows that resolved without a message.
        if (c.message == 0) {
            EXPECT_EQ(d.group, c.group) << c.what;
            EXPECT_EQ(d.item, c.item) << c.what;
        }
    }
}

TEST(MonitorUnitSelect, ValueByModel)
{
    // recordText is padded with NULs to five bytes, so "\x01" and "\x01\x02" differ only in their
    // second byte.
    auto unit = [](std::string model, int card, std::string record) {
        MonitorUnitInfo u = Unit(0, card, std::move(model));
        record.resize(5, '\0');
        u.recordText = record;
        return u;
    };
    // A QV200 gets no selection and a KMQ gets "0". A V8RTU gets its card in hex, so card 11 gives
    // "B". QV200W and QV210W go by the first record byte, except that the QV210W registry case
    // gives "0" when the second byte is also set.
    struct Case {
        const char* what;
        MonitorUnitInfo u;
        bool registry;
        const char* value;  // null: no selection
    } cases[] = {
        {"QV200", unit("QV200   ", 0, ""), false, nullptr},
        {"QV200 registry", unit("QV200   ", 0, ""), true, nullptr},
        {"KMQ", unit("KMQ10   ", 4, ""), false, "0"},
        {"V8RTU card 3", unit("V8RTU   ", 3, ""), false, "3"},
        {"V8RTU card 11", unit("V8RTU   ", 11, ""), true, "B"},
        {"QV200W right slot", unit("QV200W  ", 2, "\x01"), false, "1"},
        {"QV200W left slot", unit("QV200W  ", 2, ""), false, "0"},
        {"QV210W registry single byte 1", unit("QV210W  ", 2, "\x01"), true, "1"},
        {"QV210W registry longer text", unit("QV210W  ", 2, "\x01\x02"), true, "0"},
        {"QV210W analog longer text", unit("QV210W  ", 2, "\x01\x02"), false, "1"},
    };
    for (const Case& c : cases) {
        const auto v = UnitSelectValue(c.u, c.registry);
        if (!c.value) {
            EXPECT_FALSE(v.has_value()) << c.what;
        } else {
            ASSERT_TRUE(v.has_value()) << c.what;
            EXPECT_EQ(*v, c.value) << c.what;
        }
    }
}

// ------------------------------------------------------------------ shared set-up

// Block 1: items 11 (direct), 12 (redirected to group 2 item 10), 13 (missing), 14 (direct,
// after the redirection); block 3: not on the card.
std::shared_ptr<AnalogMonitorPlan> AnalogPlanOf(int station, int card)
{
    // Flag 0 is set on block 1 with items 11 to 14, and on block 3 with item 1. redirect[12] = 210
    // uses the same group × 100 + item form, so it points at group 2 item 10.
    auto plan = std::make_shared<AnalogMonitorPlan>();
    plan->station = station;
    plan->card = card;
    auto& b1 = plan->rows[1];
    b1.blockFlag = 0;
    for (int item : {11, 12, 13, 14}) b1.itemFlags[static_cast<std::size_t>(item)] = 0;
    b1.redirect[12] = 210;
    plan->rows[3].blockFlag = 0;
    plan->rows[3].itemFlags[1] = 0;
    return plan;
}

struct RegistryExpect {
    int row;
    int message;
    const char* text;
};

void ExpectRows(const RegistryValues& values, const std::vector<RegistryExpect>& expected, const char* what)
{
    for (const RegistryExpect& e : expected) {
        EXPECT_EQ(values.rows[static_cast<std::size_t>(e.row)].messageId, e.message) << what << " row " << e.row;
        EXPECT_EQ(values.rows[static_cast<std::size_t>(e.row)].text, e.text) << what << " row " << e.row;
    }
}

// One row of each kind: valid, group over 80, unset, missing item, switched off, block 3 missing,
// and a terminal of block 2.
MonitorTargets RegistryTargets()
{
    MonitorTargets t = FreshMonitorTargets();
    t.rows[0] = Row(-1, -1, 111);
    t.rows[1] = Row(-1, -1, 8105);
    t.rows[2] = Row(-1, -1, -1);
    t.rows[3] = Row(-1, -1, 150);          // no such item
    t.rows[4] = Row(-1, -1, 111, kRowOff);  // not monitored
    t.rows[5] = Row(-1, -1, 305);          // group 3: no block of the unit, not on the card
    t.rows[6] = Row(210, 10, -1);          // terminal of block 2
    return t;
}

// ------------------------------------------------------------------ serial

qvsim::SimCard MakeCard(const std::string& model, const std::string& id, const std::string& selector,
                       const std::string& value11)
{
    // Group 0 holds the unit id in item 52. Group 81 items 3 and 6 are what the ladder reads as
    // item3 and item6. The card has no group 3, so the simulator refuses G03.
    qvsim::SimCard card;
    card.model = model;
    card.baudIndex = 1;
    card.selector = selector;
    card.bank0[0] = {{0, "0"}, {1, "0"}, {52, id}, {96, "16"}, {99, "1.00"}};
    card.bank0[1] = {{10, "01"}, {11, value11}, {12, "7"}, {14, "42"}};
    card.bank0[2] = {{10, "-3.25"}};
    card.bank0[81] = {{3, "5"}, {6, "1"}};
    return card;
}

class SerialMonitor : public ::testing::Test {
protected:
    void SetUp() override { StartServer({MakeCard("QV200", "0012", "0", "12.5")}); }

    // The ladder of group 81 of the card at 00/0, its first contact on item 1.11 ("12.5").
    static LadderMonitorPlan LadderPlan()
    {
        LadderMonitorPlan plan;
        plan.valid = true;
        plan.unit = Unit(0, 0, "QV200   ");
        plan.group = 81;
        plan.contacts[0][0] = 111;
        return plan;
    }
    void TearDown() override
    {
        state.reset();
        // link is still null when StartServer failed before assigning it, hence the check.
        if (link) link->CloseComPort();
        if (server) server->stop();
    }

    // Can be called again within a test. It stops the old server and builds a new state on the new
    // port. The notice counter is not reset.
    void StartServer(std::vector<qvsim::SimCard> cards, std::chrono::milliseconds replyTimeout = 10s)
    {
        if (server) server->stop();
        server = std::make_unique<qvsim::PtyServer>(std::move(cards));
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        SerialLinkSettings s;
        s.replyTimeout = replyTimeout;
        s.programmingUnitId = "PU01";
        links->SetSettings(s);
        link = LinkTestAccess::Serial(*links, server->devicePath());
        state = std::make_unique<OnlineState>(context, links);
        OnlineState::Waits w;
        w.afterCommandSlow = w.afterValueSlow = 0ms;
        state->SetWaits(w);
        state->SetNotices(&notices);
        state->MonitorThreadAlive = 1;
        // A failed start prints the link's last error.
        ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Serial, server->devicePath(), 1)), 0) << link->lastError();
    }

    std::vector<std::string> Lines() const { return server->receivedLines(); }

    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
    std::shared_ptr<LinkHub> links = std::make_shared<LinkHub>();
    std::shared_ptr<SerialLink> link;  // the simulator's port
    std::unique_ptr<qvsim::PtyServer> server;
    std::unique_ptr<OnlineState> state;
    NoticeCounter notices;
};

TEST_F(SerialMonitor, AnalogSectionFillsTheValueTable)
{
    context->views.analogOpen = true;
    context->current = Unit(0, 0, "QV200   ");
    context->analog = AnalogPlanOf(0, 0);

    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    const auto values = state->Results().analog;
    EXPECT_EQ(values->values[1][11], "12.5");
    EXPECT_EQ(values->values[1][12], "-3.25");  // redirected: group 2 item 10
    EXPECT_EQ(values->values[1][13], "");     // no such item: left as it was
    EXPECT_EQ(values->values[1][14], "42");  // read in block 1 again after the redirection
    // One analog notice for the one cycle.
    EXPECT_EQ(notices.anatan.load(), 1);

    // No unit selection for a QV200; plain commands, block 1 selected first.
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "G01\r");
    // Block 3 of the plan is asked for once: G03 is sent a single time.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("G03\r")), 1);
}

// The analog section asks nothing of a current unit whose allocated port is another one;
// the unit the monitor was started for is read over its link whatever row was chosen.
TEST_F(SerialMonitor, AnalogSectionAsksNothingOfAUnitAnotherPortReaches)
{
    context->views.analogOpen = true;
    context->current = Unit(0, 0, "QV200   ");
    context->analog = AnalogPlanOf(0, 0);
    // restart stops the monitor and the online run, then starts again with QV200 mapped to another
    // port and the given subject station.
    const auto restart = [&](int subjectStation) {
        state->StopMonitorThreadFlags();
        state->OnOnlineStop();
        MonitorStart start = LinkTestAccess::Start(*state, OnlineLink::Serial, server->devicePath(), 1);
        start.modelLinks = std::make_shared<const std::map<std::string, LinkId>>(
            std::map<std::string, LinkId>{{"QV200   ", LinkId::Serial("/dev/another-port")}});
        start.subjectStation = subjectStation;
        start.subjectCard = 0;
        ASSERT_EQ(state->StartMonitor(start), 0);
    };
    // restart holds an ASSERT, so a failure inside it must end the test here.
    ASSERT_NO_FATAL_FAILURE(restart(5));
    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    // With subject station 5, the current unit at station 0 gets no line at all, yet the cycle
    // still sends its analog notice.
    EXPECT_TRUE(Lines().empty()) << ::testing::PrintToString(Lines());
    EXPECT_EQ(notices.anatan.load(), 1);
    EXPECT_EQ(state->Results().analog->values[1][11], "");

    // With subject station 0, the unit is read over this link even though its model maps to
    // another port.
    ASSERT_NO_FATAL_FAILURE(restart(0));
    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    EXPECT_EQ(state->Results().analog->values[1][11], "12.5");
}

TEST_F(SerialMonitor, RegistrySectionRowsWithAndWithoutProject)
{
    state->RegMonitorOn = 1;
    state->SetTargets(RegistryTargets());
    MonitorUnitInfo target = Unit(0, 0, "QV200   ");
    target.blocks.set(1).set(2);
    context->target = target;

    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    ExpectRows(*state->Results().registry,
               {{0, 0, "12.5"},
                {1, kMsgOutOfRange, "Out of range"},
                {2, kMsgNoDestination, "No destination"},
                {3, kMsgNoDestination, "No destination"},
                {4, 0, ""},
                {5, 0, ""},  // the controller refused group 3: the row is skipped
                {6, kMsgNoDestination, "No destination"}},
               "no project");
    EXPECT_EQ(notices.mon.load(), 1);

    // With a project, row 5 fails the block check, since the target has blocks 1 and 2 only, and
    // row 6 resolves to group 2 item 10.
    context->projectOpen = true;
    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    ExpectRows(*state->Results().registry,
               {{0, 0, "12.5"}, {5, kMsgNoDestination, "No destination"}, {6, 0, "-3.25"}}, "project open");
    EXPECT_EQ(notices.mon.load(), 2);
}

// The rows of a former target go with the target: a row the new one skips (its group
// refused) shows nothing of the value read before.
TEST_F(SerialMonitor, RowsOfTheFormerTargetGoWithIt)
{
    state->RegMonitorOn = 1;
    MonitorTargets t = FreshMonitorTargets();
    t.rows[0] = Row(-1, -1, 111);
    state->SetTargets(t);
    context->target = Unit(0, 0, "QV200   ");
    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    ExpectRows(*state->Results().registry, {{0, 0, "12.5"}}, "former target");

    // ClearRegistryTexts empties the text of every row before the target changes.
    state->ClearRegistryTexts();
    ExpectRows(*state->Results().registry, {{0, 0, ""}}, "cleared");
    t.rows[0] = Row(-1, -1, 305);  // group 3: the controller refuses it
    state->SetTargets(t);
    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    ExpectRows(*state->Results().registry, {{0, 0, ""}}, "new target");
}

TEST_F(SerialMonitor, NoRegistryRedrawWhileFramesClose)
{
    state->RegMonitorOn = 1;
    state->SetTargets(RegistryTargets());
    // While frames close, the rows are still read but no registry notice is sent.
    context->views.framesClosing = true;
    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    EXPECT_EQ(notices.mon.load(), 0);
    EXPECT_EQ(state->Results().registry->rows[0].text, "12.5");
}

TEST_F(SerialMonitor, TwoSlotCardIsSelectedBeforeEachSection)
{
    // Two QV200W halves with selectors "0" and "1". The current unit (card 2, record byte 0) is
    // the left half; the target (card 3, record byte 1) is the right half.
    StartServer({MakeCard("QV200W", "0012", "0", "100"), MakeCard("QV200W", "0013", "1", "200")});
    context->views.analogOpen = true;
    context->current = Unit(0, 2, "QV200W  ");  // left slot: record byte 0
    context->analog = AnalogPlanOf(0, 2);
    state->RegMonitorOn = 1;
    MonitorTargets t = FreshMonitorTargets();
    t.station = 0;
    t.card = 3;
    t.rows[0] = Row(-1, -1, 111);
    state->SetTargets(t);
    MonitorUnitInfo right = Unit(0, 3, "QV200W  ");
    right.recordText = std::string("\x01\0\0\0\0", 5);
    context->target = right;

    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    EXPECT_EQ(state->Results().analog->values[1][11], "100");
    EXPECT_EQ(state->Results().registry->rows[0].text, "200");
    const auto lines = Lines();
    // The analog section begins by selecting the left half: G00, I00, D0. The registry section
    // later sends D1 for the right half.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"G00\r", "I00\r", "D0\r"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("D1\r")), lines.end());
}

TEST_F(SerialMonitor, IrCardItemsGoFramedToItsUnitId)
{
    context->views.analogOpen = true;
    MonitorUnitInfo unit = Unit(0, 0, "QV200   ", "0012");
    unit.irCard = true;
    context->current = unit;
    context->analog = AnalogPlanOf(0, 0);

    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    EXPECT_EQ(state->Results().analog->values[1][11], "12.5");
    EXPECT_EQ(state->Results().analog->values[1][14], "42");
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    // An IR card's lines are framed: STX, then the unit id "0012", then the command G01.
    EXPECT_EQ(lines.front().substr(0, 8), std::string("\x02") + "0012G01");
}

TEST_F(SerialMonitor, LadderSectionPreparesOnceThenReadsContactsAndCoils)
{
    context->views.ladderOpen = true;
    LadderMonitorPlan plan = LadderPlan();  // "12.5": the ladder takes the leading integer
    plan.contacts[0][1] = 150;  // no such item: no value
    plan.coils[0] = 210;
    context->ladder = plan;

    // State 1 means the ladder is waiting to be prepared. The first cycle prepares it, setting
    // state 2 and calling startUnitMonitor once. The second cycle reads again.
    ASSERT_EQ(state->LadderMonitorState.load(), 1);
    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    EXPECT_EQ(state->LadderMonitorState.load(), 2);
    EXPECT_EQ(context->startUnitMonitorCalls, 1);
    const auto ladder = state->Results().ladder;
    EXPECT_EQ(ladder->item3, 5);
    EXPECT_EQ(ladder->item6, 1);
    // Contact 111 is "12.5" and becomes 12. The missing item 150 gives -1. Coil 210 is "-3.25" and
    // becomes -3. A contact not in the plan stays -1.
    EXPECT_EQ(ladder->contacts[0][0], 12);
    EXPECT_EQ(ladder->contacts[0][1], -1);
    EXPECT_EQ(ladder->coils[0], -3);
    EXPECT_EQ(ladder->contacts[1][0], -1);
    EXPECT_EQ(notices.ladder.load(), 2);
}

// A ladder opened again is prepared afresh: until its own reads come in, none of the
// values of the last opening stand for its contacts.
TEST_F(SerialMonitor, PreparedLadderShowsNoValuesOfTheLastOpening)
{
    context->views.ladderOpen = true;
    LadderMonitorPlan plan = LadderPlan();
    context->ladder = plan;
    ASSERT_EQ(state->SerialMonitorCycle(), 0);
    ASSERT_EQ(state->Results().ladder->contacts[0][0], 12);

    // Opened again on another program: prepared at the next cycle, whose replies wait.
    plan.contacts[0][0] = -1;
    plan.contacts[3][2] = 111;
    context->ladder = plan;
    // Setting the state back to 1 makes the next cycle prepare the ladder again.
    state->LadderMonitorState = 1;
    const std::size_t before = Lines().size();
    // With replies held, the cycle thread stops at its first request. The loop waits up to 10 s
    // for that request to appear, so the results can be read between preparing and reading.
    server->holdReplies();
    std::thread cycle([&] { EXPECT_EQ(state->SerialMonitorCycle(), 0); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Lines().size() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(state->LadderMonitorState.load(), 2);
    const auto during = state->Results().ladder;
    ASSERT_NE(during, nullptr);
    // After preparing, the old contact and item3 read -1, not the values of the last opening.
    EXPECT_EQ(during->contacts[0][0], -1);
    EXPECT_EQ(during->item3, -1);
    server->releaseReplies();
    cycle.join();
    EXPECT_EQ(state->Results().ladder->contacts[3][2], 12);
    // Once the replies come, only the new contact at [3][2] has a value.
    EXPECT_EQ(state->Results().ladder->contacts[0][0], -1);
}

TEST_F(SerialMonitor, FailedExchangesEndTheCycle)
{
    struct Case {
        const char* what;
        const char* model;
        qvsim::Fault fault;
        bool registry;
    } cases[] = {
        {"value read times out", "QV200   ", qvsim::Fault::NoReply, false},
        {"unit selection refused", "V8RTU   ", qvsim::Fault::Cng, false},
        {"registry read times out", "QV200   ", qvsim::Fault::NoReply, true},
    };
    for (const Case& c : cases) {
        // Each case gets a new server with a 300 ms timeout, so a standing fault does not carry
        // over to the next case.
        StartServer({MakeCard("QV200", "0012", "0", "12.5")}, 300ms);
        context->views.analogOpen = !c.registry;
        // A V8RTU needs a unit selection, which the Cng fault refuses. A QV200 needs none, so its
        // case fails on the value read.
        context->current = Unit(0, 0, c.model);
        context->analog = AnalogPlanOf(0, 0);
        state->RegMonitorOn = c.registry ? 1 : 0;
        state->SetTargets(RegistryTargets());
        server->setStandingFault(c.fault);
        // A failed exchange returns -1 and sends no notices for that cycle.
        EXPECT_EQ(state->SerialMonitorCycle(), -1) << c.what;
        EXPECT_EQ(notices.anatan.load(), 0) << c.what;
        EXPECT_EQ(notices.mon.load(), 0) << c.what;
    }
}

TEST_F(SerialMonitor, PortThatDidNotOpenLeavesTheMonitorOffline)
{
    // The monitor and the link are closed first, so this start is the only thing that opens the
    // port.
    state->StopMonitorThreadFlags();
    state->OnOnlineStop();
    ASSERT_EQ(state->OnlineLinkOpen.load(), 0);
    EXPECT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Serial, "/nonexistent/tty-monitor", 1)), -1);
    EXPECT_EQ(state->MonitorActive.load(), 0);
    EXPECT_EQ(state->OnlineLinkOpen.load(), 0);
    // A start that fails sets none of the flags.
    EXPECT_EQ(state->LadderMonitorState.load(), 0);
    EXPECT_FALSE(link->isOpen());
}

// ------------------------------------------------------------------ bus

class BusMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        vuken_sim_reset();
        vuken_sim_add_card(0, 0);
        vuken_sim_set_item(0, 0, 1, 11, "12.5");
        vuken_sim_set_item(0, 0, 1, 12, "7");
        vuken_sim_set_item(0, 0, 1, 13, "9");
        vuken_sim_set_item(0, 0, 1, 14, "42");
        vuken_sim_set_item(0, 0, 1, 50, "");
        vuken_sim_set_item(0, 0, 2, 10, "-3.25");
        vuken_sim_set_item(0, 0, 81, 3, "5");
        vuken_sim_set_item(0, 0, 81, 6, "1");
        vuken_sim_add_card(1, 2);
        // The digital word 0x00050003 reads back as terminal 0 = (3, 5). The two analog values
        // become terminal 1 = (-7, 300).
        vuken_sim_set_digital(1, 2, 0, 0x00050003u);
        vuken_sim_set_analog(1, 2, 1, 0, -7);
        vuken_sim_set_analog(1, 2, 1, 1, 300);

        // The bus needs no serial settings, so a default LinkHub is enough.
        state = std::make_unique<OnlineState>(context, std::make_shared<LinkHub>());
        state->SetNotices(&notices);
        state->MonitorThreadAlive = 1;
    }
    void TearDown() override { vuken_sim_reset(); }

    std::shared_ptr<CommMonitorPlan> CommPlan()
    {
        auto plan = std::make_shared<CommMonitorPlan>();
        auto& slot = plan->slots[1][3];  // station 1, card 2
        slot.used = true;
        slot.kinds[0] = 1;
        // Kind 0 on the third terminal leaves it unread: it reads 0 and is not held.
        slot.kinds[1] = 3;
        slot.kinds[2] = 0;
        return plan;
    }

    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
    std::unique_ptr<OnlineState> state;
    NoticeCounter notices;
};

TEST_F(BusMonitor, CycleFillsEveryTable)
{
    ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Bus)), 0);
    context->views = {true, true, true, false, false};
    context->current = Unit(0, 0, "QV200   ");
    context->analog = AnalogPlanOf(0, 0);
    context->comm = CommPlan();
    state->RegMonitorOn = 1;
    MonitorTargets t = RegistryTargets();
    t.rows[7] = Row(-1, -1, 150);  // an empty value text
    t.rows[8] = Row(-1, -1, 113);  // fails below
    state->SetTargets(t);
    LadderMonitorPlan ladder;
    ladder.valid = true;
    ladder.unit = Unit(0, 0, "QV200   ");
    ladder.group = 81;
    ladder.contacts[0][0] = 111;
    ladder.coils[0] = 113;
    context->ladder = ladder;
    // Taken before the cycles, to show later that each cycle publishes new tables.
    const MonitorResults before = state->Results();

    state->BusMonitorCycle();
    EXPECT_EQ(state->Results().analog->values[1][11], "12.5");
    EXPECT_EQ(state->Results().registry->rows[0].text, "12.5");
    vuken_sim_fail_item(0, 0, 1, 13, VUKEN_ERR_NO_ITEM);
    // From here the item-13 read fails, the group 81 item 6 read fails and item 11 changes to
    // "13.0"; the second cycle shows how each failure is kept.
    vuken_sim_fail_item(0, 0, 81, 6, 7);  // any non-zero result is a failure
    vuken_sim_set_item(0, 0, 1, 11, "13.0");
    state->BusMonitorCycle();

    const MonitorResults r = state->Results();
    const auto& term = r.comm->slots[1][3];
    EXPECT_EQ(term[0].first, 3);
    EXPECT_EQ(term[0].second, 5);
    EXPECT_EQ(term[1].first, -7);
    EXPECT_EQ(term[1].second, 300);
    EXPECT_EQ(term[2].first, 0);

    EXPECT_EQ(r.analog->values[1][11], "13.0");
    EXPECT_EQ(r.analog->values[1][12], "-3.25");
    // A failed value read keeps the last value ("9"), and a failed registry read (row 8) gives No
    // destination.
    EXPECT_EQ(r.analog->values[1][13], "9");  // failed read: value left
    EXPECT_EQ(r.analog->values[1][14], "42");

    ExpectRows(*r.registry,
               {{0, 0, "13.0"},
                {1, kMsgOutOfRange, "Out of range"},
                {2, kMsgNoDestination, "No destination"},
                {3, kMsgNoDestination, "No destination"},
                {4, 0, ""},
                {7, kMsgNoDestination, "No destination"},
                {8, kMsgNoDestination, "No destination"}},
               "bus");

    EXPECT_EQ(r.ladder->item3, 5);
    // A failed item6 read stores -1, while a failed coil read keeps the 9 from the first cycle.
    EXPECT_EQ(r.ladder->item6, -1);     // failed read stores -1
    EXPECT_EQ(r.ladder->contacts[0][0], 13);
    EXPECT_EQ(r.ladder->coils[0], 9);   // failed read: value left

    // Each of the four notices is sent once per cycle.
    EXPECT_EQ(notices.dentan.load(), 2);
    EXPECT_EQ(notices.anatan.load(), 2);
    EXPECT_EQ(notices.mon.load(), 2);
    EXPECT_EQ(notices.ladder.load(), 2);

    // Published tables are fresh copies; the old ones stay as they were.
    EXPECT_NE(before.analog, r.analog);
    // The table taken before the cycles still reads empty, so a cycle never writes into a table
    // already handed out.
    EXPECT_EQ(before.analog->values[1][11], "");

    // A value that rounds to nothing keeps every decimal and its sign over the bus too.
    vuken_sim_set_item(0, 0, 1, 11, "-0.001");
    state->BusMonitorCycle();
    EXPECT_EQ(state->Results().analog->values[1][11], "-0.001");
    EXPECT_EQ(state->Results().registry->rows[0].text, "-0.001");
}

TEST_F(BusMonitor, BusNotReadyMarksRowsAndRequestsNothing)
{
    // Cycle status 1 is not ready. StartMonitor still succeeds, and both the monitor and the link
    // flags are on.
    vuken_sim_set_cycle_status(1);
    // Not ready at the start: the monitor runs and its cycles wait for the bus.
    ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Bus)), 0);
    EXPECT_EQ(state->MonitorActive.load(), 1);
    EXPECT_EQ(state->OnlineLinkOpen.load(), 1);
    EXPECT_NE(get_kilnbus_status(), VUKEN_STATUS_READY);
    context->comm = CommPlan();
    context->views = {true, true, true, false, false};
    context->current = Unit(0, 0, "QV200   ");
    context->analog = AnalogPlanOf(0, 0);
    state->RegMonitorOn = 1;
    state->SetTargets(RegistryTargets());
    const long requests = vuken_sim_request_count();

    state->BusMonitorCycle();
    // A cycle on a bus that is not ready sends no request at all. Every monitored row gets No
    // destination, a switched-off row stays empty, and only the registry and ladder notices go
    // out.
    EXPECT_EQ(vuken_sim_request_count(), requests);
    const auto rows = state->Results().registry;
    EXPECT_EQ(rows->rows[0].messageId, kMsgNoDestination);  // even a row with a good address
    EXPECT_EQ(rows->rows[4].text, "");                       // not monitored
    EXPECT_EQ(notices.mon.load(), 1);
    EXPECT_EQ(notices.ladder.load(), 1);
    EXPECT_EQ(notices.anatan.load(), 0);
    EXPECT_EQ(notices.dentan.load(), 0);
    EXPECT_FALSE(state->Results().comm->slots[1][3][1].held);

    // The bus answers: the next cycle reads it.
    vuken_sim_set_cycle_status(VUKEN_STATUS_READY);
    kilnbus_cycle();
    state->BusMonitorCycle();
    EXPECT_EQ(state->Results().registry->rows[0].text, "12.5");
    EXPECT_TRUE(state->Results().comm->slots[1][3][1].held);
    EXPECT_FALSE(state->Results().comm->slots[1][3][2].held);  // a terminal without a kind
    EXPECT_EQ(notices.dentan.load(), 1);
}

TEST_F(BusMonitor, OnlineStopClosesTheBusUnlessARunIsActive)
{
    ASSERT_EQ(state->StartMonitor(LinkTestAccess::Start(*state, OnlineLink::Bus)), 0);
    ASSERT_EQ(get_kilnbus_status(), VUKEN_STATUS_READY);
    // Stopping the online run while the monitor is still active leaves the bus ready and the link
    // flag on.
    state->OnOnlineStop();  // a new run is active: leave the link
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_READY);
    EXPECT_EQ(state->OnlineLinkOpen.load(), 1);

    // Once the monitor's flags are stopped (ladder state back to 0), the online stop closes the
    // bus.
    state->StopMonitorThreadFlags();
    EXPECT_EQ(state->LadderMonitorState.load(), 0);
    state->OnOnlineStop();
    EXPECT_NE(get_kilnbus_status(), VUKEN_STATUS_READY);
    EXPECT_EQ(state->OnlineLinkOpen.load(), 0);
}

}  // namespace

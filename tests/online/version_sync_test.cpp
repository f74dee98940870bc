/*
 * Tests the unit-identity dialogue against a simulated unit served over a pseudo-terminal, and
 * then the model check on its own. Each session test builds a SimCard, starts a PtyServer for it
 * and opens the SerialLink on the server's device path through serve. It then reads the model and
 * version halves, plain or framed. The server records every line it received, so a test can count
 * which queries went out. The last test calls CheckUnitModel straight from a table of cases, with
 * no link at all.
 */
#include "pty_server.h"
#include "link_test_access.h"
#include "version_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace kravin::online {
namespace {

using namespace std::chrono_literals;
using qvsim::Fault;

// Group 0 of bank 0 holds the answers: item 96 gives the model number and item 99 the version,
// asked as I96 and I99. Item 52 holds the same "0012" that the link's callback returns.
qvsim::SimCard card(const std::string& number, const std::string& version)
{
    qvsim::SimCard c;
    c.model = "QV200";
    c.baudIndex = 1;
    c.bank0[0] = {{0, "0"}, {52, "0012"}, {96, number}, {99, version}};
    return c;
}

class VersionSyncSession : public ::testing::Test {
protected:
    // Assigning server destroys any earlier one. Loops that serve again first close the link and
    // stop the old server. The 2 s reply timeout bounds each refused or unanswered exchange.
    void serve(qvsim::SimCard c)
    {
        server = std::make_unique<qvsim::PtyServer>(std::vector<qvsim::SimCard>{std::move(c)});
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        SerialLinkSettings s;
        s.replyTimeout = 2s;
        s.programmingUnitId = "PU01";
        link.setSettings(s);
        ASSERT_EQ(link.OpenComPort(1, server->devicePath()), 0) << link.lastError();
    }
    void TearDown() override
    {
        link.CloseComPort();
        if (server) server->stop();
    }

    // The settings given here are replaced in serve before the port opens.
    SerialLink link{LinkTestAccess::Key(), SerialLinkSettings{}, [] { return std::string("0012"); }};
    std::unique_ptr<qvsim::PtyServer> server;
};

// Both halves of the dialogue, the model's before the version's.
SyncResult readBothHalves(SerialLink& link, bool framed)
{
    // A failed model half returns at once with its own status, so the version is never asked.
    // Otherwise the version's status replaces the model's, and the model number and table are
    // kept.
    SyncResult r = ReadUnitModel(link, framed);
    if (r.status != SyncStatus::Ok) return r;
    const SyncResult v = ReadUnitVersion(link, framed);
    r.status = v.status;
    r.unit.version = v.unit.version;
    return r;
}

TEST_F(VersionSyncSession, ReadsModelNumberAndVersionPlainAndFramed)
{
    serve(card("16", "1.00"));
    // Both passes run on the one open link, so the framed read follows a finished plain dialogue.
    for (const bool framed : {false, true}) {
        const SyncResult r = readBothHalves(link, framed);
        ASSERT_EQ(r.status, SyncStatus::Ok) << framed;
        EXPECT_EQ(r.unit.modelNumber, 16);
        EXPECT_EQ(r.unit.version, "1.00");
        EXPECT_EQ(r.unit.table, 0);
    }
}

// The model's half asks nothing of the version: a caller whose model check fails
// sends no "I99".
TEST_F(VersionSyncSession, TheModelHalfLeavesTheVersionUnasked)
{
    serve(card("29", "1.00"));
    const SyncResult r = ReadUnitModel(link, false);
    ASSERT_EQ(r.status, SyncStatus::Ok);
    EXPECT_EQ(r.unit.modelNumber, 29);
    EXPECT_TRUE(r.unit.version.empty());
    const std::vector<std::string> sent = server->receivedLines();
    // The model half sends I96 and G98 once each, and never I99.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "I96\r"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "G98\r"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "I99\r"), 0);
}

TEST_F(VersionSyncSession, FourRefusalsOrBadRepliesAreACommunicationError)
{
    struct Case {
        const char* what;
        std::string number, version;
        Fault fault;
    };
    const Case cases[] = {
        {"G00 refused four times", "16", "1.00", Fault::Cng},
        {"model number not digits", "1X", "1.00", Fault::None},
        {"model number too short", "7", "1.00", Fault::None},
        {"version too short", "16", "1.0", Fault::None},
    };
    for (const Case& c : cases) {
        serve(card(c.number, c.version));
        // With Cng standing, the simulator refuses every G00, so all four tries fail.
        if (c.fault != Fault::None) server->setStandingFault(c.fault);
        const SyncResult r = readBothHalves(link, false);
        EXPECT_EQ(r.status, SyncStatus::CommunicationError) << c.what;
        // Each case needs a fresh server and link. TearDown then stops a server that is already
        // stopped.
        link.CloseComPort();
        server->stop();
    }
}

TEST_F(VersionSyncSession, CancelStopsBetweenExchanges)
{
    serve(card("16", "1.00"));
    int asked = 0;
    // The callback answers false on its first call and true from its second. So one exchange runs
    // and the next is not begun.
    const SyncResult r = ReadUnitModel(link, false, [&] { return ++asked > 1; });
    EXPECT_EQ(r.status, SyncStatus::Cancelled);
}

TEST_F(VersionSyncSession, FamilyQueryPicksTheTable)
{
    qvsim::SimCard c = card("24", "2.10");
    c.bank0[98] = {{10, "1"}};  // group 98 answers "COK" and item 10 a value: the second family
    serve(c);
    SyncResult r = readBothHalves(link, false);
    ASSERT_EQ(r.status, SyncStatus::Ok);
    EXPECT_EQ(r.unit.table, 2);
    // FamilyModel pads the name to eight characters; model 24 with table 2 gives the second
    // family's name.
    EXPECT_EQ(FamilyModel(24, r.unit.table), "TQGH2   ");
    link.CloseComPort();
    server->stop();
    serve(card("24", "2.10"));  // no group 98: the first family
    r = readBothHalves(link, false);
    ASSERT_EQ(r.status, SyncStatus::Ok);
    EXPECT_EQ(r.unit.table, 1);
    EXPECT_EQ(FamilyModel(24, 1), "TQNH2   ");
}

TEST(VersionSyncModelCheck, NumbersNamesAndChoices)
{
    const auto none = [](const std::vector<std::string>&) -> std::optional<std::string> { return std::nullopt; };
    const auto second = [](const std::vector<std::string>& names) -> std::optional<std::string> { return names[1]; };
    // The unit's identity as plain values (the table is made of literals).
    struct Unit {
        int modelNumber, table;
        const char* version;
    };
    struct Case {
        const char* what;
        Unit unit;
        const char* current;
        std::vector<std::string> names;
        bool choose;
        int expected;
    };
    // Worked cases: with names QV200 and QV210 and current QV210, the second chooser picks QV210
    // and gives 0. With none, the same case gives 8305. Model 0 gives 0 on 63WH and 8123
    // elsewhere. Model 14 with table 1 picks TQNW2 against the current TQNW, which gives 8123.
    const Case cases[] = {
        {"0 on a 63WH", {0, 0, "1.00"}, "63WH    ", {}, false, 0},
        {"0 on another", {0, 0, "1.00"}, "QV200   ", {}, false, 8123},
        {"one name, same", {16, 0, "1.00"}, "QV200   ", {"QV200   "}, false, 0},
        {"one name, other", {16, 0, "1.00"}, "QV210   ", {"QV200   "}, false, 8123},
        {"several, chosen", {20, 0, "1.00"}, "QV210   ", {"QV200   ", "QV210   "}, true, 0},
        {"several, cancelled", {20, 0, "1.00"}, "QV210   ", {"QV200   ", "QV210   "}, false, 8305},
        {"family, second table", {29, 2, "1.00"}, "TQGW2   ", {}, false, 0},
        {"family, other model", {29, 1, "1.00"}, "TQGW2   ", {}, false, 8123},
        {"14 first table chooses", {14, 1, "1.00"}, "TQNW    ", {"TQNW    ", "TQNW2   "}, true, 8123},
        {"no names", {50, 0, "1.00"}, "QV200   ", {}, false, 8123},
    };
    // Each row's plain Unit becomes a UnitIdentity, and choose decides which chooser is passed.
    for (const Case& c : cases)
        EXPECT_EQ(CheckUnitModel(UnitIdentity{c.unit.modelNumber, c.unit.table, c.unit.version}, c.current, c.names,
                                 c.choose ? second : none),
                  c.expected)
            << c.what;
}

}  // namespace
}  // namespace kravin::online

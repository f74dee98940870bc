// Sessions of the serial link against the controller simulator over a real pseudo-terminal.
#include "serial_link.h"
#include "link_test_access.h"

#include "pseudo_terminal.h"
#include "pty_server.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kravin::online;
using namespace std::chrono_literals;
using qvsim::Fault;

namespace {

// Also the bound that eventually polls against.
constexpr auto kGenerous = 10s;     // never reached when the simulator answers
constexpr auto kShort = 300ms;      // for replies that never come

// One card of model QV200 at baud index 1 with two item groups: group 0 holds items 0, 1, 52, 96
// and 99 with item 52 set to id, and group 1 holds item 10 set to block and item 11 starting at
// 100.0. selector is the value that picks this card among several.
qvsim::SimCard makeCard(const std::string& id, const std::string& selector, const std::string& block)
{
    qvsim::SimCard card;
    card.model = "QV200";
    card.baudIndex = 1;
    card.selector = selector;
    card.bank0[0] = {{0, "0"}, {1, "0"}, {52, id}, {96, "16"}, {99, "1.00"}};
    card.bank0[1] = {{10, block}, {11, "100.0"}};
    return card;
}

// Polls a condition with a bound; true when it came true.
template <class F>
bool eventually(F condition)
{
    // The deadline is checked only after the condition fails, so a condition already true returns
    // at once.
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (!condition()) {
        // Polls every 2 ms until the deadline has passed.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Each test starts with one simulated card (id 0012, selector 0, block 01) and a link whose unit
// id comes from the unitId member through a lambda, so a test can change the address after the
// link is built.
class SerialLinkSession : public ::testing::Test {
protected:
    void SetUp() override { startServer({makeCard("0012", "0", "01")}); }
    void TearDown() override
    {
        // The link is closed before the server stops; CloseComPort also returns 0 on a link
        // already closed, as PortCanBeClosedAndReopened shows.
        link.CloseComPort();
        if (server) server->stop();
    }

    // Replaces any running simulator with one holding the given cards and restores the long
    // timeout.
    void startServer(std::vector<qvsim::SimCard> cards)
    {
        if (server) server->stop();
        server = std::make_unique<qvsim::PtyServer>(std::move(cards));
        std::string error;
        // In this void helper a failed ASSERT returns only from the helper, so the test carries on
        // after recording the failure.
        ASSERT_TRUE(server->start(error)) << error;
        setTimeout(kGenerous);
    }

    // Each call builds fresh settings, so any setting besides these two goes back to its default.
    void setTimeout(std::chrono::milliseconds t)
    {
        SerialLinkSettings s;
        s.replyTimeout = t;
        s.programmingUnitId = "PU01";
        link.setSettings(s);
    }

    // Index 1 matches makeCard's baud index; the path is the current simulator's pty, so a
    // restarted server is reopened by calling this again.
    void open(int baudIndex = 1) { ASSERT_EQ(link.OpenComPort(baudIndex, server->devicePath()), 0) << link.lastError(); }

    // Plain exchange: the reply line, or "<timeout>".
    std::string plain(const std::string& command, int maxLength)
    {
        // The command is written as given, CR included; plain returns whatever one line read
        // gives.
        EXPECT_TRUE(link.ComWrite(command.data(), static_cast<int>(command.size()))) << link.lastError();
        return read(maxLength);
    }

    std::string read(int maxLength)
    {
        std::vector<char> buffer(static_cast<std::size_t>(maxLength));
        int n = link.ComReadLine(buffer.data(), maxLength);
        // A negative count from ComReadLine means no full line arrived within the reply timeout.
        if (n < 0) return "<timeout>";
        return {buffer.data(), static_cast<std::size_t>(n)};
    }

    // Framed exchange: the reply text with its CR, "<timeout>" or "<invalid>".
    std::string framed(const std::string& command, int length, int useUnitId = 1)
    {
        // useUnitId 1 addresses the frame to the unitId provider's value; 0 addresses it to the
        // programming unit id, as FramedCommandsToTheProgrammingUnitId shows.
        EXPECT_TRUE(link.SendPuFrame(command.data(), static_cast<int>(command.size()), useUnitId)) << link.lastError();
        std::vector<char> payload(static_cast<std::size_t>(length));
        // Negative means timeout, 0 a frame that failed its checks, anything else the payload
        // length.
        int n = link.ReceivePuFrame(payload.data(), length);
        if (n < 0) return "<timeout>";
        if (n == 0) return "<invalid>";
        // The length is clamped to the buffer so the string never reads past it.
        return {payload.data(), std::min(static_cast<std::size_t>(n), payload.size())};
    }

    std::string unitId = "0012";
    // The lambda reads unitId at each use; unitId is declared before link, so it is built first.
    SerialLink link{LinkTestAccess::Key(), SerialLinkSettings{}, [this] { return unitId; }};
    std::unique_ptr<qvsim::PtyServer> server;
};

TEST_F(SerialLinkSession, PlainGroupItemAndDataCommands)
{
    open();
    EXPECT_EQ(plain("G01\r", 4), "COK\r");
    EXPECT_EQ(plain("I11\r", 21), "D100.0\r");
    // D writes the value to the item just read and echoes it; the next I11 reads it back.
    EXPECT_EQ(plain("D55.5\r", 21), "D55.5\r");
    EXPECT_EQ(plain("I11\r", 21), "D55.5\r");
    EXPECT_EQ(plain("I42\r", 21), "CNG\r");  // no such item
    EXPECT_EQ(plain("G05\r", 4), "CNG\r");   // no such group
    // The simulator's own store holds the written value, not just the echo.
    server->withController([](qvsim::Controller& c) { EXPECT_EQ(c.value(0, 0, 1, 11), "55.5"); });
}

TEST_F(SerialLinkSession, FramedCommandsAndReplies)
{
    open();
    EXPECT_EQ(framed("G01\r", 4), "COK\r");
    EXPECT_EQ(framed("I11\r", 21), "D100.0\r");
    EXPECT_EQ(framed("D7\r", 21), "D7\r");
    server->withController([](qvsim::Controller& c) { EXPECT_EQ(c.value(0, 0, 1, 11), "7"); });
}

TEST_F(SerialLinkSession, ClockAndCardTypeSessionsInBothForms)
{
    struct Step {
        std::string command;
        int maxLength;
        std::string reply;
    };
    // Clock setting of 2031-12-24 09:05:07, then the card type and ROM version reads.
    const std::vector<Step> script = {
        {"G00\r", 4, "COK\r"},    {"I00\r", 32, "D0\r"},        {"D0\r", 32, "D0\r"},
        {"I01\r", 32, "D0\r"},    {"D1\r", 32, "D1\r"},         {"I54\r", 32, "D26\r"},
        {"D31\r", 32, "D31\r"},   {"I55\r", 32, "D0101\r"},     {"D1224\r", 32, "D1224\r"},
        {"I56\r", 32, "D0000\r"}, {"D0905\r", 32, "D0905\r"},   {"I57\r", 32, "D00\r"},
        {"D07\r", 32, "D07\r"},   {"I01\r", 32, "D1\r"},        {"D0\r", 32, "D0\r"},
        {"I96\r", 32, "D16\r"},   {"I99\r", 32, "D1.00\r"},
    };
    // The script runs twice, plain then framed, each on a new simulator, so the first pass's
    // writes don't change what the second pass reads.
    for (bool useFrames : {false, true}) {
        SCOPED_TRACE(useFrames ? "framed" : "plain");
        auto card = makeCard("0012", "0", "01");
        // Adds items 54 to 57 to group 0 with the values the script reads before writing.
        card.bank0[0].insert({{54, "26"}, {55, "0101"}, {56, "0000"}, {57, "00"}});
        startServer({card});
        open();
        for (const auto& step : script) {
            SCOPED_TRACE(step.command);
            EXPECT_EQ(useFrames ? framed(step.command, step.maxLength) : plain(step.command, step.maxLength), step.reply);
        }
        // Afterwards items 54 to 57 hold the written values and item 1 is back at 0.
        server->withController([](qvsim::Controller& c) {
            EXPECT_EQ(c.value(0, 0, 0, 54), "31");
            EXPECT_EQ(c.value(0, 0, 0, 55), "1224");
            EXPECT_EQ(c.value(0, 0, 0, 56), "0905");
            EXPECT_EQ(c.value(0, 0, 0, 57), "07");
            EXPECT_EQ(c.value(0, 0, 0, 1), "0");
        });
        // Closed before the next pass, whose startServer replaces the pty.
        link.CloseComPort();
    }
}

TEST_F(SerialLinkSession, FrameOnTheWireCarriesTheUnitId)
{
    open();
    EXPECT_EQ(framed("I05\r", 21), "CNG\r");  // no group selected yet
    // receivedLines is read only after the simulator has handled the line.
    ASSERT_TRUE(server->waitForHandled(1, kGenerous));
    const auto lines = server->receivedLines();
    ASSERT_EQ(lines.size(), 1u);
    // The raw line: a leading 0x02 byte, the unit id 0012, the command without its CR, two more
    // characters and a final CR.
    EXPECT_EQ(lines[0], "\x02" "0012I05" "71\r");
}

TEST_F(SerialLinkSession, FramedCommandsToTheProgrammingUnitId)
{
    // The simulator also answers to PU01, the programming unit id that setTimeout sets.
    server->setExtraAddresses({"PU01"});
    open();
    EXPECT_EQ(framed("G01\r", 4, 0), "COK\r");
    ASSERT_TRUE(server->waitForHandled(1, kGenerous));
    // After the leading byte, characters 1 to 4 are the address.
    EXPECT_EQ(server->receivedLines()[0].substr(1, 4), "PU01");
}

TEST_F(SerialLinkSession, FrameForAnotherUnitIsNotAnswered)
{
    // No card has id 0099, so the simulator stays silent.
    unitId = "0099";
    open();
    // Set after open, so the expected silence costs only kShort.
    setTimeout(kShort);
    EXPECT_EQ(framed("G01\r", 4), "<timeout>");
}

TEST_F(SerialLinkSession, ReceivedFrameFillsExactlyTheGivenLength)
{
    open();
    ASSERT_TRUE(link.SendPuFrame("G01\r", 4, 1));
    // Prefilled with x to show which bytes ReceivePuFrame writes.
    std::vector<char> payload(32, 'x');
    // Returns 4 for COK, zero-fills up to the 21 bytes given and leaves byte 21 as it was.
    EXPECT_EQ(link.ReceivePuFrame(payload.data(), 21), 4);
    EXPECT_EQ(std::string(payload.data(), 4), "COK\r");
    for (int i = 4; i < 21; ++i) EXPECT_EQ(payload[static_cast<std::size_t>(i)], '\0') << i;
    EXPECT_EQ(payload[21], 'x');
}

struct FaultCase {
    const char* name;
    Fault fault;
    bool framed;
    // status is checked only when outcome is "<invalid>".
    std::string outcome;  // the reply, "<timeout>", "<invalid>" or "<not COK>"
    FrameStatus status = FrameStatus::Ok;
};

TEST_F(SerialLinkSession, InjectedFaultsGiveTheLinkOutcome)
{
    const std::vector<FaultCase> cases = {
        {"no reply, plain", Fault::NoReply, false, "<timeout>"},
        {"no reply, framed", Fault::NoReply, true, "<timeout>"},
        {"CNG, plain", Fault::Cng, false, "CNG\r"},
        {"CNG, framed", Fault::Cng, true, "CNG\r"},
        {"bad checksum", Fault::BadChecksum, true, "<invalid>", FrameStatus::ChecksumMismatch},
        {"wrong address", Fault::WrongAddress, true, "<invalid>", FrameStatus::WrongAddress},
        {"split, plain", Fault::Split, false, "COK\r"},
        {"split, framed", Fault::Split, true, "COK\r"},
        {"noise, plain", Fault::Noise, false, "<not COK>"},
        {"noise, framed", Fault::Noise, true, "<invalid>", FrameStatus::NoStx},
        {"slow, plain", Fault::Slow, false, "COK\r"},
        {"slow, framed", Fault::Slow, true, "COK\r"},
        {"wrong baud, plain", Fault::WrongBaud, false, "<not COK>"},
        {"wrong baud, framed", Fault::WrongBaud, true, "<invalid>", FrameStatus::NoStx},
    };
    qvsim::FaultSettings settings;
    // Both 400 ms delays stay far inside kGenerous, so slow and split replies still arrive in
    // time.
    settings.slowDelay = 400ms;
    settings.splitPause = 400ms;
    server->setFaultSettings(settings);
    open();
    std::size_t handled = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the cases expected to time out wait kShort.
        setTimeout(c.outcome == "<timeout>" ? kShort : kGenerous);
        server->injectFault(c.fault);
        std::string reply = c.framed ? framed("G01\r", 4) : plain("G01\r", 4);
        // Noise and a wrong baud rate give unspecified bytes, so only the absence of COK is
        // checked.
        if (c.outcome == "<not COK>") {
            EXPECT_NE(reply.substr(0, 3), "COK");
        } else {
            EXPECT_EQ(reply, c.outcome);
        }
        if (c.outcome == "<invalid>") {
            // lastFrameStatus tells which frame check failed.
            EXPECT_EQ(link.lastFrameStatus(), c.status);
        }
        // The next exchange is clean again.
        ASSERT_TRUE(server->waitForHandled(++handled, kGenerous));
        setTimeout(kGenerous);
        EXPECT_EQ(c.framed ? framed("G01\r", 4) : plain("G01\r", 4), "COK\r");
        ASSERT_TRUE(server->waitForHandled(++handled, kGenerous));
    }
}

TEST_F(SerialLinkSession, LateReplyIsDroppedBeforeTheNextCommand)
{
    open();
    setTimeout(200ms);  // milliseconds count, not whole seconds
    // Replies are held, so the first command times out with its answer still inside the simulator.
    server->holdReplies();
    EXPECT_EQ(plain("G01\r", 4), "<timeout>");
    server->releaseReplies();
    ASSERT_TRUE(server->waitForHandled(1, kGenerous));
    // The late 4-byte COK is now waiting in the link's input.
    ASSERT_TRUE(eventually([&] { return link.pendingInput() >= 4; }));
    setTimeout(kGenerous);
    // I11 gets D100.0, so the stale COK was dropped rather than returned.
    EXPECT_EQ(plain("I11\r", 21), "D100.0\r");
}

TEST_F(SerialLinkSession, ReplyArrivingAfterTheNextCommandWasSentIsNotItsAnswer)
{
    // The late reply comes after the time-out, when the next command has been sent.
    qvsim::FaultSettings settings;
    settings.slowDelay = 400ms;
    server->setFaultSettings(settings);
    for (bool useFrames : {false, true}) {
        SCOPED_TRACE(useFrames ? "framed" : "plain");
        open();
        auto exchange = [&](const std::string& command, int length) {
            return useFrames ? framed(command, length) : plain(command, length);
        };
        // Also selects group 1 for the item reads below.
        EXPECT_EQ(exchange("G01\r", 4), "COK\r");
        // Only I11's reply is delayed, by 400 ms against the 150 ms timeout.
        server->injectFault(Fault::Slow);
        setTimeout(150ms);
        EXPECT_EQ(exchange("I11\r", 21), "<timeout>");
        setTimeout(kGenerous);
        // I10 is sent while item 11's reply is still on its way.
        EXPECT_EQ(exchange("I10\r", 21), "D01\r") << "item 11's late reply taken for item 10";
        EXPECT_EQ(exchange("I11\r", 21), "D100.0\r");
        link.CloseComPort();
    }
}

TEST_F(SerialLinkSession, LateReplyIsNeverTakenForAnotherCommandWhateverItsDelay)
{
    // A slow device's reply delays and the link's time-outs, in tenths: the reply comes
    // before, during or long after the next command, and the time-out stays as it is.
    // One late reply, several in a row, or every reply late (the device stays slow).
    // A reply the link still waits for comes at least half a time-out before it is given
    // up, so that a loaded machine's lag can't carry it past.
    constexpr int kEvery = -1;
    struct Case {
        std::chrono::milliseconds delay;
        std::chrono::milliseconds timeout;
        int lateReplies;
    };
    // Delays below the 300 ms timeout arrive in time, the others late; lateReplies is 1, 3 or
    // every reply.
    const Case cases[] = {{210ms, 100ms, 1},      {250ms, 100ms, 1},      {550ms, 100ms, 1},
                          {210ms, 300ms, 1},      {250ms, 300ms, 1},      {550ms, 300ms, 1},
                          {210ms, 100ms, 3},      {250ms, 100ms, 3},      {550ms, 300ms, 3},
                          {210ms, 100ms, kEvery}, {250ms, 100ms, kEvery}, {550ms, 250ms, kEvery}};
    // Four tries of one command, as the transfers repeat it, pile up in a slow device.
    const std::pair<std::string, std::string> steps[] = {
        {"I11\r", "D100.0\r"}, {"I10\r", "D01\r"},     {"I11\r", "D100.0\r"}, {"I11\r", "D100.0\r"},
        {"I11\r", "D100.0\r"}, {"I11\r", "D100.0\r"}, {"G01\r", "COK\r"},     {"I10\r", "D01\r"}};
    for (bool useFrames : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(useFrames ? "framed" : "plain") + ", delay " + std::to_string(c.delay.count()) +
                         " ms, time-out " + std::to_string(c.timeout.count()) + " ms, late replies " +
                         std::to_string(c.lateReplies));
            auto exchange = [&](const std::string& command, int length) {
                return useFrames ? framed(command, length) : plain(command, length);
            };
            qvsim::FaultSettings faults;
            faults.slowDelay = c.delay;
            // Set before open, so each case starts from its own delay.
            server->setFaultSettings(faults);
            setTimeout(c.timeout);
            open();
            ASSERT_EQ(exchange("G01\r", 4), "COK\r");
            if (c.lateReplies == kEvery) {
                server->setStandingFault(Fault::Slow);
            } else {
                // Only the next c.lateReplies replies are slowed.
                server->injectFault(Fault::Slow, c.lateReplies);
            }
            std::string previous;
            for (const auto& [command, answer] : steps) {
                const std::string reply = exchange(command, command[0] == 'G' ? 4 : 21);
                if (reply != "<timeout>") {
                    EXPECT_EQ(reply, answer) << "another command's reply taken for " << command.substr(0, 3);
                    // Only a repeat can be answered in time, by its first try's late reply.
                    EXPECT_FALSE(c.lateReplies == kEvery && c.delay > c.timeout && command != previous)
                        << "a device that stays slow answered " << command.substr(0, 3) << " in time";
                }
                previous = command;
            }
            // Once the device answers in time again, a repeat or two finds the link in step.
            server->setStandingFault(Fault::None);
            std::string last;
            // Up to four tries of I10, stopping at the first reply that is not a timeout.
            for (int i = 0; i < 4 && (last = exchange("I10\r", 21)) == "<timeout>"; ++i) {
            }
            EXPECT_EQ(last, "D01\r") << "the link is not back in step with the device";
            // Closed so the next case reopens with its own timeout and faults.
            link.CloseComPort();
        }
    }
}

TEST_F(SerialLinkSession, WholeBacklogIsDrainedBeforeAWrite)
{
    open();
    EXPECT_EQ(plain("G01\r", 4), "COK\r");
    // 1000 noise bytes followed by two whole lines, sent with no command.
    const std::string backlog = std::string(1000, 'N') + "COK\rD9\r";
    ASSERT_TRUE(server->sendUnsolicited(backlog));
    // Waits until every byte has reached the link before the next write.
    ASSERT_TRUE(eventually([&] { return link.pendingInput() >= static_cast<int>(backlog.size()); }));
    // I11 gets its own answer, so the whole backlog, whole lines included, was dropped before
    // writing.
    EXPECT_EQ(plain("I11\r", 21), "D100.0\r");
}

TEST_F(SerialLinkSession, CrInsideAChunkEndsTheLineAndTheRestIsKept)
{
    open();
    // Three pieces in one chunk: two whole lines and an unfinished "D".
    ASSERT_TRUE(server->sendUnsolicited("COK\rD12\rD"));
    // The first read returns only up to the first CR; the rest stays queued for later reads.
    EXPECT_EQ(read(4), "COK\r");
    EXPECT_EQ(read(21), "D12\r");
    setTimeout(kShort);
    EXPECT_EQ(read(21), "<timeout>");  // "D" alone is no line
}

TEST_F(SerialLinkSession, ReadStopsAtTheMaximumLength)
{
    open();
    EXPECT_EQ(plain("G01\r", 4), "COK\r");
    // The read stops after 4 bytes with no CR; the rest of the line is kept.
    EXPECT_EQ(plain("I11\r", 4), "D100");
    EXPECT_EQ(read(21), ".0\r");
}

TEST_F(SerialLinkSession, CardKindAtAnotherBaudRateAnswersGarbage)
{
    auto card = makeCard("0012", "0", "01");
    // The card answers at baud index 2 only.
    card.baudIndex = 2;
    startServer({card});
    // At index 1 the rates differ and the reply is garbled.
    open(1);
    std::string reply = plain("G01\r", 4);
    EXPECT_NE(reply.substr(0, 3), "COK");
    open(2);
    // At the card's own rate the exchange works.
    EXPECT_EQ(plain("G01\r", 4), "COK\r");
}

TEST_F(SerialLinkSession, BaudIndexTable)
{
    // Indexes 0 to 2 give 1200, 9600 and 57600; -1 and 3 fall back to 1200.
    const std::vector<std::pair<int, int>> table = {{-1, 1200}, {0, 1200}, {1, 9600}, {2, 57600}, {3, 1200}};
    for (auto [index, rate] : table) {
        SCOPED_TRACE(index);
        open(index);
        EXPECT_EQ(link.baudRate(), rate);
        // The simulator's line is set to the same rate the link reports.
        EXPECT_EQ(server->lineBaudRate(), rate);
    }
}

TEST_F(SerialLinkSession, SelectorSwitchesBetweenCards)
{
    // Two cards: selector 0 with block 01 and selector 1 with block 21.
    startServer({makeCard("0012", "0", "01"), makeCard("0013", "1", "21")});
    open();
    EXPECT_EQ(plain("G01\r", 4), "COK\r");
    EXPECT_EQ(plain("I10\r", 21), "D01\r");
    EXPECT_EQ(plain("G00\r", 4), "COK\r");
    EXPECT_EQ(plain("I00\r", 21), "D0\r");
    // Writing 1 to group 0 item 0 picks the card with selector 1 for plain commands.
    EXPECT_EQ(plain("D1\r", 21), "D1\r");
    EXPECT_EQ(plain("G01\r", 4), "COK\r");
    // Item 10 now reads the second card's block.
    EXPECT_EQ(plain("I10\r", 21), "D21\r");
    unitId = "0012";  // a framed command picks its card by address
    EXPECT_EQ(framed("G01\r", 4), "COK\r");
    // The framed read reaches card 0012 although plain commands now go to the other card.
    EXPECT_EQ(framed("I10\r", 21), "D01\r");
}

TEST_F(SerialLinkSession, PortCanBeClosedAndReopened)
{
    open();
    EXPECT_EQ(plain("G01\r", 4), "COK\r");
    EXPECT_EQ(link.CloseComPort(), 0);
    // A second close also returns 0.
    EXPECT_EQ(link.CloseComPort(), 0);
    EXPECT_FALSE(link.isOpen());
    // On a closed link a write fails and a read returns -1.
    EXPECT_FALSE(link.ComWrite("G01\r", 4));
    char buffer[4];
    EXPECT_EQ(link.ComReadLine(buffer, 4), -1);
    open();
    EXPECT_EQ(plain("G01\r", 4), "COK\r");
}

TEST_F(SerialLinkSession, PortIsNotShared)
{
    open();
    SerialLink other{LinkTestAccess::Key()};
    // The port is held by the fixture's link, so a second link gets -1 and a message.
    EXPECT_EQ(other.OpenComPort(1, server->devicePath()), -1);
    EXPECT_FALSE(other.lastError().empty());
    link.CloseComPort();
    // Once the first link has closed, the second opens the same path.
    EXPECT_EQ(other.OpenComPort(1, server->devicePath()), 0) << other.lastError();
}

TEST_F(SerialLinkSession, CommandTooLongForAFrameIsRefused)
{
    open();
    // kMaxFramedCommand characters plus the CR is one too many for a frame.
    const std::string command = std::string(kMaxFramedCommand, 'D') + "\r";
    EXPECT_FALSE(link.SendPuFrame(command.data(), static_cast<int>(command.size()), 1));
    EXPECT_FALSE(link.lastError().empty());
    EXPECT_FALSE(link.SendPuFrame("G01", 3, 1));  // no final CR
}

TEST(SerialLinkOpen, FailuresAreReported)
{
    kravin::test::TempDir dir;
    const std::string file = dir / "not-a-tty";
    std::ofstream(file) << "x";
    // An empty name, a missing path, a regular file and a directory; each must give -1, leave the
    // link closed and set a message.
    const std::vector<std::string> names = {"", "/nonexistent/ttyQV0", file, dir.str()};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        SerialLink link{LinkTestAccess::Key()};
        EXPECT_EQ(link.OpenComPort(1, name), -1);
        EXPECT_FALSE(link.isOpen());
        EXPECT_FALSE(link.lastError().empty());
    }
}

// The link run.sh leaves when it was killed, its simulator's terminal number another
// program's now, and the consoles are no serial ports: none is opened, nothing is written.
TEST(SerialLinkOpen, NoLeftOverLinkOrConsoleIsOpened)
{
    kravin::test::TempDir dir;
    kravin::test::OtherProgramsTerminal other;
    ASSERT_FALSE(other.path().empty());
    // A link at dir/qvsim made by MakeOldLink that leads to the other program's terminal.
    ASSERT_TRUE(kravin::test::MakeOldLink(other.path(), dir / "qvsim"));
    // Besides that link, the controlling terminal and the pseudo-terminal master device.
    for (const std::string& name : {dir / "qvsim", std::string("/dev/tty"), std::string("/dev/ptmx")}) {
        SCOPED_TRACE(name);
        SerialLink link{LinkTestAccess::Key()};
        EXPECT_EQ(link.OpenComPort(1, name), -1);
        EXPECT_FALSE(link.ComWrite("G00\r", 4));
        EXPECT_FALSE(link.lastError().empty());
    }
    // Not a byte reached the other program's terminal.
    EXPECT_EQ(other.received(), "");
    // A link made for the terminal leads there.
    std::filesystem::create_symlink(other.path(), dir / "fresh");
    SerialLink link{LinkTestAccess::Key()};
    // A link made now is opened, and the write reaches the terminal.
    EXPECT_EQ(link.OpenComPort(1, dir / "fresh"), 0) << link.lastError();
    EXPECT_TRUE(link.ComWrite("G00\r", 4));
    EXPECT_EQ(other.received(), "G00\r");
}

// A pseudo-terminal named by its number (a saved PORTn_COM, HT9_COM or extra port) is
// another program's until the user picks it in this run: refused before a byte is written,
// with the message that names it; picked, it opens; made again under its number, it is
// refused again.
TEST(SerialLinkOpen, APseudoTerminalByItsNumberOpensOnlyWhenPickedInThisRun)
{
    kravin::test::OtherProgramsTerminal other;
    ASSERT_FALSE(other.path().empty());
    {
        SerialLink link{LinkTestAccess::Key()};
        EXPECT_EQ(link.OpenComPort(1, other.path()), -1);
        EXPECT_FALSE(link.ComWrite("G00\r", 4));
        // For this path PortOpenMessage names it as not chosen.
        EXPECT_EQ(PortOpenMessage(other.path()), kMsgPortNotChosen);
        EXPECT_EQ(other.received(), "");
    }
    // Records the pick of this path for the current run.
    NotePortChosen(other.path());
    {
        SerialLink link{LinkTestAccess::Key()};
        EXPECT_EQ(link.OpenComPort(1, other.path()), 0) << link.lastError();
        // Once picked, the message for the path is the general open failure.
        EXPECT_EQ(PortOpenMessage(other.path()), kMsgPortOpenFailure);
        EXPECT_TRUE(link.ComWrite("G00\r", 4));
        EXPECT_EQ(other.received(), "G00\r");
    }
    // The terminal is made again under the same number, and the earlier pick no longer holds.
    ASSERT_TRUE(other.remake());
    SerialLink link{LinkTestAccess::Key()};
    EXPECT_EQ(link.OpenComPort(1, other.path()), -1);
    EXPECT_EQ(PortOpenMessage(other.path()), kMsgPortNotChosen);
    EXPECT_EQ(other.received(), "");
    // The name kept for it is its number: no lasting link leads there.
    EXPECT_TRUE(IsPseudoTerminalNumber(other.path()));
    // LastingPortName gives the number itself for such a path.
    EXPECT_EQ(LastingPortName(other.path()), other.path());
    // A setting keeps no number, also none whose terminal has ended; other ports as named.
    const std::pair<std::string, std::string> kept[] = {
        {other.path(), ""}, {"/dev/pts/987654", ""}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"ttyS1", "ttyS1"}, {"", ""}};
    // KeptPortName drops pseudo-terminal numbers, live or ended, keeps other names as given, and
    // leaves empty as empty.
    for (const auto& [name, keeps] : kept) EXPECT_EQ(KeptPortName(name), keeps) << name;
}

TEST(SerialLinkSettingsTest, ReplyTimeOutFromTheProfile)
{
    // The profile value counts seconds: 3 becomes 3000 ms.
    EXPECT_EQ(SerialLinkSettings::fromProfile(3, "PU01").replyTimeout, 3000ms);
    // Zero or negative seconds fall back to 10000 ms.
    EXPECT_EQ(SerialLinkSettings::fromProfile(0, "").replyTimeout, 10000ms);
    EXPECT_EQ(SerialLinkSettings::fromProfile(-5, "").replyTimeout, 10000ms);
    EXPECT_EQ(SerialLinkSettings::fromProfile(3, "PU01").programmingUnitId, "PU01");
}

}  // namespace

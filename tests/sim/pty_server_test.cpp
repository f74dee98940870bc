/*
 * Tests a simulated serial device served on a pseudo-terminal. The fixture starts the server, then
 * opens the link with rate index 1 on the server's device path; each test drives the link and
 * reads back the server's view through its counters and recorded lines. The tests cover the order
 * in which queued and standing faults are used, the line rate the server sees for each index,
 * stopping while a reply is held, and fault names surviving a round trip through their text form.
 */
#include "pty_server.h"
#include "link_test_access.h"

#include "serial_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using qvsim::Fault;

namespace {

class PtyServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        kravin::online::SerialLinkSettings s;
        s.replyTimeout = 300ms;  // only reached where no reply comes
        link.setSettings(s);
        ASSERT_EQ(link.OpenComPort(1, server.devicePath()), 0) << link.lastError();
    }

    std::string exchange(const std::string& command)
    {
        EXPECT_TRUE(link.ComWrite(command.data(), static_cast<int>(command.size())));
        char reply[32];
        int n = link.ComReadLine(reply, 32);
        return n < 0 ? "<none>" : std::string(reply, static_cast<std::size_t>(n));
    }

    qvsim::PtyServer server{{qvsim::DefaultCard()}};
    kravin::online::SerialLink link{kravin::online::LinkTestAccess::Key()};
};

// The two queued faults are used first and in order (CNG, then silence). Only after that does the
// standing CNG apply, so three faulty replies come back before the plain COK.
TEST_F(PtyServerTest, QueuedFaultsComeBeforeTheStandingOne)
{
    server.injectFault(Fault::Cng);
    server.injectFault(Fault::NoReply);
    server.setStandingFault(Fault::Cng);
    EXPECT_EQ(exchange("G01\r"), "CNG\r");
    EXPECT_EQ(exchange("G01\r"), "<none>");
    EXPECT_EQ(exchange("G01\r"), "CNG\r");
    server.setStandingFault(Fault::None);
    // Waiting for three handled commands keeps the fourth exchange from racing the cleared
    // standing fault.
    ASSERT_TRUE(server.waitForHandled(3, 10s));
    EXPECT_EQ(exchange("G01\r"), "COK\r");
    const auto lines = server.receivedLines();
    // The command that got no reply is still recorded, so all four commands show up.
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines) EXPECT_EQ(line, "G01\r");
}

TEST_F(PtyServerTest, SeesTheRateTheClientSets)
{
    EXPECT_EQ(server.lineBaudRate(), 9600);
    ASSERT_EQ(link.OpenComPort(2, server.devicePath()), 0);
    // Reopening with index 2 changes the rate the server sees from 9600 to 57600.
    EXPECT_EQ(server.lineBaudRate(), 57600);
}

TEST_F(PtyServerTest, StopEndsAHeldReply)
{
    server.holdReplies();
    ASSERT_TRUE(link.ComWrite("G01\r", 4));
    char reply[4];
    // The held reply never arrives, so the read runs out the 300 ms timeout.
    EXPECT_EQ(link.ComReadLine(reply, 4), -1);
    server.stop();  // returns although the reply is still held
    // A held reply does not count as handled.
    EXPECT_EQ(server.handledCount(), 0u);
}

TEST(PtyServerFaults, NamesRoundTrip)
{
    for (Fault f : {Fault::None, Fault::NoReply, Fault::Cng, Fault::BadChecksum, Fault::WrongAddress, Fault::Split,
                    Fault::Noise, Fault::Slow, Fault::WrongBaud}) {
        Fault back = Fault::None;
        ASSERT_TRUE(qvsim::ParseFault(qvsim::FaultName(f), back)) << qvsim::FaultName(f);
        EXPECT_EQ(back, f);
    }
    Fault unused;
    EXPECT_FALSE(qvsim::ParseFault("sparks", unused));
}

}  // namespace

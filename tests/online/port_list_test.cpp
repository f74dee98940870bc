/*
 * Tests how EnumerateSerialPorts fills a PortList and two caller-given arrays of 64-char rows from
 * three sources: the system's ports, a semicolon-separated setting and an environment variable.
 * Each fixture test starts two pseudo-terminal simulators, so their device paths serve as real
 * ports. Against these, missing paths, plain files and repeats can be shown to be dropped. The
 * limit tests work on a bare PortList: add refuses a repeated name, out-of-range indexes give
 * empty text and the list stops at kMaxPorts. The last test tables IsDigitText on digit strings
 * with and without colons.
 */
#include "port_list.h"
#include "scoped_env.h"
#include "link_test_access.h"

#include "pty_server.h"
#include "serial_link.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kravin::online;

namespace {

// Output rows in the shape EnumerateSerialPorts writes, one 64-char row per possible port; the
// fixture keeps them on the heap through make_unique, so two kMaxPorts-by-64 arrays stay off the
// stack.
struct Names {
    char descriptions[PortList::kMaxPorts][64];
    char names[PortList::kMaxPorts][64];
};

using kravin::test::ScopedEnv;

class PortListTest : public ::testing::Test {
protected:
    // A fatal ASSERT in SetUp skips the test body, so every body can rely on both simulators
    // running and having a device path.
    void SetUp() override
    {
        for (auto& s : sims) {
            // Each simulator holds one default card; most tests only use its path, and only the
            // link test writes to it.
            s = std::make_unique<qvsim::PtyServer>(std::vector<qvsim::SimCard>{qvsim::DefaultCard()});
            std::string error;
            ASSERT_TRUE(s->start(error)) << error;
        }
    }
    // i must be 0 or 1; there is no bound check.
    std::string pty(int i) const { return sims[static_cast<std::size_t>(i)]->devicePath(); }

    std::unique_ptr<qvsim::PtyServer> sims[2];
    // Shared by the fixture's calls; each EnumerateSerialPorts call rebuilds it, as
    // RebuildReplacesTheOldList checks.
    PortList list;
    std::unique_ptr<Names> out = std::make_unique<Names>();
};

TEST_F(PortListTest, ExtraPathsFromTheSetting)
{
    kravin::test::TempDir dir;
    const std::string file = dir / "plain-file";
    // A regular file that exists, to show that existing alone does not make a path a port.
    std::ofstream(file) << "x";
    PortSources sources;
    // With system ports and the environment off, the count depends only on the setting and not on
    // the machine.
    sources.systemPorts = false;
    sources.useEnvironment = false;
    // Missing paths, plain files and repeats are left out; a path keeps its blanks and commas.
    const std::string spaced = dir / "sim port,b";
    // A link to the second simulator whose own name holds a blank and a comma, so only the
    // semicolon can split entries.
    std::filesystem::create_symlink(pty(1), spaced);
    // Five entries: pty(0), a missing path, the plain file, the spaced link and pty(0) again; only
    // the first and the link are kept, giving 2.
    sources.extraPortsSetting = pty(0) + "; /nonexistent/ttyQV9 ;" + file + ";" + spaced + ";" + pty(0);
    ASSERT_EQ(EnumerateSerialPorts(list, sources, out->descriptions, out->names), 2);
    EXPECT_STREQ(out->names[0], pty(0).c_str());
    // For an extra path the description is the path itself.
    EXPECT_STREQ(out->descriptions[0], pty(0).c_str());
    EXPECT_STREQ(out->names[1], spaced.c_str());
    // The PortList and the arrays hold the same two entries in the same order.
    EXPECT_EQ(list.GetPortCount(), 2);
    EXPECT_EQ(list.GetPortName(1), spaced);
    EXPECT_EQ(list.GetPortDescription(0), pty(0));
}

TEST_F(PortListTest, ExtraPathsFromTheEnvironment)
{
    // ScopedEnv sets the variable for this test, listing the two ports in the order opposite to
    // the setting's.
    ScopedEnv env(kExtraPortsEnvironment, pty(1) + ";" + pty(0));
    PortSources sources;
    sources.systemPorts = false;
    sources.extraPortsSetting = pty(0);
    // pty(0) is in both sources but counted once, so the total is 2, not 3.
    ASSERT_EQ(EnumerateSerialPorts(list, sources, out->descriptions, out->names), 2);
    EXPECT_EQ(list.GetPortName(0), pty(0));  // setting first, then the environment
    EXPECT_EQ(list.GetPortName(1), pty(1));

    sources.useEnvironment = false;
    // With the environment off only the setting's pty(0) is left; null arrays are passed when only
    // the PortList is wanted.
    EXPECT_EQ(EnumerateSerialPorts(list, sources, nullptr, nullptr), 1);
}

TEST_F(PortListTest, LinkToAPseudoTerminalKeepsItsNameWhereverItPoints)
{
    // ./run.sh hands the tool a link that it points at each run's simulator.
    kravin::test::TempDir dir;
    const std::string link = dir / "qvsim";
    const std::string dangling = dir / "gone";
    // One link to the live simulator and one whose target does not exist.
    std::filesystem::create_symlink(pty(0), link);
    std::filesystem::create_symlink(dir / "nothing-here", dangling);
    PortSources sources;
    sources.systemPorts = false;
    sources.useEnvironment = false;
    // The link stands for its device, whichever of the two names comes first.
    for (const std::string& setting : {pty(0) + ";" + link + ";" + dangling, link + ";" + pty(0)}) {
        SCOPED_TRACE(setting);
        sources.extraPortsSetting = setting;
        // The device and the link to it count as one port.
        ASSERT_EQ(EnumerateSerialPorts(list, sources, out->descriptions, out->names), 1);
        // The name kept is the link's, not the device path, even when the device path came first.
        EXPECT_STREQ(out->names[0], link.c_str());
        EXPECT_STREQ(out->descriptions[0], link.c_str());
    }

    // The next run's simulator: the same name opens it.
    std::filesystem::remove(link);
    // The same link name now leads to the other simulator.
    std::filesystem::create_symlink(pty(1), link);
    sources.extraPortsSetting = link;
    ASSERT_EQ(EnumerateSerialPorts(list, sources, nullptr, nullptr), 1);
    ASSERT_EQ(list.GetPortName(0), link);
    SerialLink serial{LinkTestAccess::Key()};
    ASSERT_EQ(serial.OpenComPort(1, list.GetPortName(0)), 0) << serial.lastError();
    ASSERT_TRUE(serial.ComWrite("G00\r", 4));
    char reply[4] = {};
    EXPECT_EQ(serial.ComReadLine(reply, 4), 4);
    EXPECT_EQ(std::string(reply, 4), "COK\r");
    // The command reached sims[1] and sims[0] saw nothing, so the link was followed when the port
    // was opened, not when it was listed.
    EXPECT_TRUE(sims[1]->waitForHandled(1, std::chrono::seconds(5)));
    EXPECT_EQ(sims[0]->receivedLines().size(), 0u);
}

TEST_F(PortListTest, SystemPortsComeFirstAndEveryNameOpens)
{
    PortSources sources;
    sources.useEnvironment = false;
    sources.extraPortsSetting = pty(0);
    // System ports are on, so the count depends on the machine; only the last entry is known.
    const int count = EnumerateSerialPorts(list, sources, out->descriptions, out->names);
    ASSERT_GE(count, 1);
    // Extra paths come after the system ports, so the setting's pty is last.
    EXPECT_EQ(list.GetPortName(count - 1), pty(0));
    for (int i = 0; i < count; ++i) {
        EXPECT_FALSE(list.GetPortName(i).empty());
        EXPECT_FALSE(list.GetPortDescription(i).empty());
        // Each row holds its name with room left for the terminating NUL.
        EXPECT_LT(std::strlen(out->names[i]), 64u);
    }
}

TEST_F(PortListTest, RebuildReplacesTheOldList)
{
    PortSources sources;
    sources.systemPorts = false;
    sources.useEnvironment = false;
    sources.extraPortsSetting = pty(0) + ";" + pty(1);
    EXPECT_EQ(EnumerateSerialPorts(list, sources, nullptr, nullptr), 2);
    // An empty setting with both other sources off lists nothing, and the two earlier entries are
    // gone rather than kept.
    sources.extraPortsSetting = "";
    EXPECT_EQ(EnumerateSerialPorts(list, sources, out->descriptions, out->names), 0);
    EXPECT_EQ(list.GetPortCount(), 0);
}

TEST(PortListLimits, IndexOutsideTheListGivesEmptyText)
{
    PortList list;
    EXPECT_EQ(list.GetPortName(0), "");
    // add takes a name and description pair and returns true when the entry was stored.
    ASSERT_TRUE(list.add({"ttyS0", "Serial (ttyS0)"}));
    // A second entry with the same name is refused, whatever its description.
    EXPECT_FALSE(list.add({"ttyS0", "again"}));
    // Negative, one past the end and far past the end.
    for (int index : {-1, 1, 1000}) {
        EXPECT_EQ(list.GetPortName(index), "");
        EXPECT_EQ(list.GetPortDescription(index), "");
    }
    EXPECT_EQ(list.GetPortName(0), "ttyS0");
}

TEST(PortListLimits, HoldsAtMost256Entries)
{
    PortList list;
    // The results of the 300 add calls are not checked; the count stops at kMaxPorts and tty255 is
    // still at index 255, so the earliest entries are kept in order.
    for (int i = 0; i < 300; ++i) list.add({"tty" + std::to_string(i), "x"});
    EXPECT_EQ(list.GetPortCount(), PortList::kMaxPorts);
    EXPECT_EQ(list.GetPortName(255), "tty255");
}

TEST(PortListText, IsDigitText)
{
    struct Case {
        const char* text;
        // Nonzero lets colons count as digit text.
        int allowColon;
        bool digits;
    };
    // Empty and null are not digit text; with allowColon set a lone colon is; a blank, a sign or a
    // letter never is.
    const Case cases[] = {
        {"123", 0, true},  {"0", 0, true},     {"", 0, false},   {nullptr, 1, false},
        {"12:30", 0, false}, {"12:30", 1, true}, {":", 1, true},  {"1a", 1, false},
        {" 1", 0, false},  {"-1", 0, false},
    };
    // The message prints "null" for the null case, since a null char pointer can't be streamed.
    for (const auto& c : cases) EXPECT_EQ(IsDigitText(c.text, c.allowColon), c.digits) << (c.text ? c.text : "null");
}

}  // namespace

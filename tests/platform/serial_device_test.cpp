// Which port paths lead to a device that may be written to, and the simulators' lasting
// links.
#include "serial_device.h"
#include "scoped_env.h"

#include "pseudo_terminal.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kravin::platform {
namespace {

namespace fs = std::filesystem;

using kravin::test::ScopedEnv;

TEST(SerialDevice, WhatAPortPathMayLeadTo)
{
    test::TempDir dir;
    test::OtherProgramsTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    std::ofstream(dir / "file") << "x";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(terminal.path(), dir / "fresh");
    fs::create_symlink(dir / "fresh", dir / "chain");
    fs::create_symlink(dir / "gone", dir / "dangling");
    ASSERT_TRUE(test::MakeOldLink(terminal.path(), dir / "old"));
    struct Case {
        std::string path;
        PortRefusal refusal;
    };
    std::vector<Case> cases = {
        {dir / "missing", PortRefusal::Missing},
        {"", PortRefusal::Missing},
        {dir / "dangling", PortRefusal::Missing},
        {dir / "file", PortRefusal::NotSerial},
        {dir / "fifo", PortRefusal::NotSerial},
        {dir.path().string(), PortRefusal::NotSerial},
        {"/dev/tty", PortRefusal::NotSerial},   // the process's own terminal
        {"/dev/ptmx", PortRefusal::NotSerial},
        {terminal.path(), PortRefusal::None},
        {dir / "fresh", PortRefusal::None},
        {dir / "chain", PortRefusal::None},
        {dir / "old", PortRefusal::StaleLink},
    };
    // Devices of other kinds, told apart where the system describes its devices (opening
    // one then tells it apart).
    if (fs::exists("/sys/dev/char/1:3"))
        for (const char* other : {"/dev/null", "/dev/zero"}) cases.push_back({other, PortRefusal::NotSerial});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CheckSerialDevice(c.path), c.refusal);
    }
    EXPECT_TRUE(PseudoTerminalOf(dir / "chain").valid());
    EXPECT_EQ(PseudoTerminalOf(dir / "chain"), PseudoTerminalOf(terminal.path()));
    EXPECT_FALSE(PseudoTerminalOf(dir / "file").valid());
    EXPECT_FALSE(PseudoTerminalOf("/dev/null").valid());
    const int fd = ::open((dir / "chain").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(PseudoTerminalOfDescriptor(fd), PseudoTerminalOf(terminal.path()));
    ::close(fd);
}

// A pseudo-terminal named by its number is the one chosen only while it is the terminal
// that was chosen, or while a link made for it leads there.
TEST(SerialDevice, APseudoTerminalByItsNumberIsTakenOnlyAsTheOneChosen)
{
    test::TempDir dir;
    test::OtherProgramsTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    const std::string path = terminal.path();
    const TerminalIdentity chosen = PseudoTerminalOf(path);
    fs::create_symlink(path, dir / "fresh");
    ASSERT_TRUE(test::MakeOldLink(path, dir / "old"));

    EXPECT_EQ(CheckChosenPort(path, {}, {}), PortRefusal::UnnamedTerminal);
    EXPECT_EQ(CheckChosenPort(path, chosen, {}), PortRefusal::None);
    EXPECT_EQ(CheckChosenPort(path, {}, {dir / "missing", dir / "fresh"}), PortRefusal::None);
    EXPECT_EQ(LinkToTerminal(path, {dir / "missing", dir / "fresh"}), dir / "fresh");
    EXPECT_EQ(CheckChosenPort(path, {}, {dir / "old"}), PortRefusal::UnnamedTerminal);
    EXPECT_EQ(LinkToTerminal(path, {dir / "old"}), "");
    // Through a link, the link decides; other devices are not pseudo-terminals.
    EXPECT_EQ(CheckChosenPort(dir / "fresh", {}, {}), PortRefusal::None);
    EXPECT_EQ(CheckChosenPort(dir / "old", chosen, {dir / "fresh"}), PortRefusal::StaleLink);
    EXPECT_EQ(CheckChosenPort("/dev/null", chosen, {}), PortRefusal::NotSerial);

    // Made again under its number: the chosen terminal is gone, the fresh link is old now.
    ASSERT_TRUE(terminal.remake());
    EXPECT_EQ(CheckChosenPort(path, chosen, {}), PortRefusal::UnnamedTerminal);
    EXPECT_EQ(CheckChosenPort(path, {}, {dir / "fresh"}), PortRefusal::UnnamedTerminal);
    EXPECT_EQ(CheckSerialDevice(dir / "fresh"), PortRefusal::StaleLink);
}

// The extra-ports list of both programs: ';' alone separates, a path keeps its blanks and
// commas.
TEST(SerialDevice, AnExtraPortsListKeepsEveryPathWhole)
{
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        V paths;
    } cases[] = {
        {"", {}},
        {" ;; \t", {}},
        {"/dev/pts/3", {"/dev/pts/3"}},
        {"/a/qvcfgsim;/b/my port;/c/b,c", {"/a/qvcfgsim", "/b/my port", "/c/b,c"}},
        {"/q/sim port;/dev/pts/7", {"/q/sim port", "/dev/pts/7"}},
        {" /dev/a ;\t/dev/b:1\r\n;/dev/c, /dev/d;", {"/dev/a", "/dev/b:1", "/dev/c, /dev/d"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitPortPaths(c.text), c.paths) << c.text;
}

TEST(SerialDevice, SimulatorLinksStayUnderOneNameAndGoWithTheirTerminal)
{
    test::TempDir dir;
    fs::create_directories(dir.path() / "run");
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").c_str());
        EXPECT_EQ(SimulatorLinkPath("qvcfgsim"), (dir.path() / "run" / "kravin" / "qvcfgsim").string());
    }
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "no-such-folder").c_str());
        ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").c_str());
        EXPECT_EQ(SimulatorLinkPath("qvcfgsim"), (dir.path() / "cache" / "kravin" / "qvcfgsim").string());
        ScopedEnv noCache("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", (dir / "home").c_str());
        EXPECT_EQ(SimulatorLinkPath("qvcfgsim"), (dir.path() / "home" / ".cache" / "kravin" / "qvcfgsim").string());
        // A name the port lists would split or cut goes to a short folder of the user's.
        ScopedEnv blank("HOME", "/tmp/a folder");
        EXPECT_EQ(SimulatorLinkPath("qvcfgsim"), "/tmp/kravin-" + std::to_string(::getuid()) + "/qvcfgsim");
    }

    test::OtherProgramsTerminal first, second;
    const std::string link = (dir.path() / "made" / "kravin" / "qvcfgsim").string();
    std::string error;
    ASSERT_TRUE(PointLink(link, first.path(), error)) << error;
    EXPECT_EQ(fs::read_symlink(link), first.path());
    EXPECT_EQ(fs::status(dir.path() / "made" / "kravin").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(CheckSerialDevice(link), PortRefusal::None);
    // Another program's file named as the link with this run's number stays, and the
    // link is made under a name of the suite's own, leaving nothing beside it.
    const fs::path others = link + "." + std::to_string(::getpid());
    std::ofstream(others) << "theirs";
    ASSERT_TRUE(PointLink(link, first.path(), error)) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(others)));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(link).parent_path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"qvcfgsim", others.filename().string()}));
    fs::remove(others);
    // A later run takes the name over; the first one's clean-up leaves it alone.
    ASSERT_TRUE(PointLink(link, second.path(), error)) << error;
    EXPECT_EQ(fs::read_symlink(link), second.path());
    RemoveLinkTo(link, first.path());
    EXPECT_TRUE(fs::is_symlink(link));
    RemoveLinkTo(link, second.path());
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    // Something else standing there is not replaced.
    std::ofstream(link) << "mine";
    EXPECT_FALSE(PointLink(link, first.path(), error));
    EXPECT_NE(error.find("not a link"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
}

}  // namespace
}  // namespace kravin::platform

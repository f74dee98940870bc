// The qvsim program as a user runs it.
#include "serial_link.h"
#include "link_test_access.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A started qvsim process and the read end of the pipe carrying its standard output; pid -1 marks
// a start that failed.
struct Child {
    pid_t pid = -1;
    int out = -1;  // the child's standard output
};

// Forks and runs the binary at QVSIM_PATH with the given arguments, its standard output going to a
// pipe and its standard error to /dev/null; if the pipe cannot be made, an empty Child with pid -1
// comes back, and a failed fork also gives pid -1.
Child start(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    pid_t pid = ::fork();
    // In the child, execv returns only on failure, and the exit status 127 then reports it; _exit
    // keeps the copied test process from running its exit handlers.
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        // argv starts with the program path, then the arguments, then the null pointer execv needs
        // as terminator.
        std::vector<char*> argv{const_cast<char*>(QVSIM_PATH)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(QVSIM_PATH, argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's copy of the write end is closed just before this, so reads on the returned end
    // reach end of file once the child's output closes.
    return {pid, pipeFds[0]};
}

// Everything the child writes until it closes its output, or until the bound.
std::string readOutput(int fd, bool firstLineOnly)
{
    std::string text;
    // A 20-second bound keeps a hung child from stalling the test.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    char buf[256];
    while (std::chrono::steady_clock::now() < deadline) {
        // With firstLineOnly, reading stops once a newline has arrived, and the child keeps
        // running; text after that newline from the same read stays in the result.
        if (firstLineOnly && text.find('\n') != std::string::npos) break;
        pollfd p{fd, POLLIN, 0};
        // Polling in 200 ms steps lets the deadline be checked even while the child writes
        // nothing.
        if (::poll(&p, 1, 200) <= 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero means the child closed its output and a negative count is a read error; both end
        // the loop.
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// Exit status, or -1 when the child had to be killed.
int finish(Child& run)
{
    // waitpid is polled without blocking every 10 ms for up to 20 seconds; past that the child is
    // killed and then reaped with a blocking wait, so no zombie remains.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    int status = 0;
    while (::waitpid(run.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(run.pid, SIGKILL);
            ::waitpid(run.pid, &status, 0);
            ::close(run.out);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    ::close(run.out);
    // A child ended by a signal gives -1, like a killed one; otherwise its exit code comes back.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QvsimProgram, HelpAndBadOptions)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // part of standard output
    };
    kravin::test::TempDir dir;
    // A card line with a 2-character unit ID, which the parser refuses, so --config with this file
    // must fail.
    std::ofstream(dir / "bad.txt") << "card QV200 12\n";
    // Bad options must end with status 2; their expected text is empty, and find of an empty
    // string always succeeds, so only --help's output is really checked.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: qvsim"},
        {{"--bogus"}, 2, ""},
        {{"--fault", "sparks"}, 2, ""},
        {{"--slow-ms", "-4"}, 2, ""},
        {{"--pu-id", "12345"}, 2, ""},
        {{"--config", dir / "missing.txt"}, 2, ""},
        {{"--config", dir / "bad.txt"}, 2, ""},
        {{"--link-as"}, 2, ""},
        {{"--link-as", "a/b"}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Child run = start(c.args);
        ASSERT_GT(run.pid, 0);
        std::string out = readOutput(run.out, false);
        EXPECT_EQ(finish(run), c.status);
        EXPECT_NE(out.find(c.output), std::string::npos);
    }
}

// With --link-as the printed path is a lasting link, which the tool opens without a pick;
// it goes when the simulator ends.
TEST(QvsimProgram, AnswersOnThePrintedDeviceAndEndsOnSigterm)
{
    kravin::test::TempDir dir;
    std::ofstream(dir / "cards.txt") << "card QV210 0042 baud=2\n01.10 = 01\n01.11 = 3.5\n";
    // XDG_RUNTIME_DIR points at the temporary folder only while the child is started, which copies
    // the environment at fork; the test's own value is restored right after.
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keptRuntime = oldRuntime ? oldRuntime : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    Child run = start({"--config", dir / "cards.txt", "--pu-id", "PU01", "--fault-once", "cng", "--link-as", "qvsim-b"});
    if (oldRuntime) ::setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_GT(run.pid, 0);
    std::string line = readOutput(run.out, true);
    ASSERT_NE(line.find('\n'), std::string::npos) << line;
    const std::string path = line.substr(0, line.find('\n'));
    // With --link-as the printed path is the given name inside a kravin folder under the runtime
    // directory.
    EXPECT_EQ(path, (dir.path() / "kravin" / "qvsim-b").string());
    EXPECT_TRUE(std::filesystem::is_symlink(path));

    kravin::online::SerialLinkSettings settings;
    settings.programmingUnitId = "PU01";
    // The PU01 programming unit ID matches --pu-id, and the callback gives unit ID 0042, the
    // card's ID.
    kravin::online::SerialLink link(kravin::online::LinkTestAccess::Key(), settings, [] { return std::string("0042"); });
    // Baud index 2 matches baud=2 on the card line.
    ASSERT_EQ(link.OpenComPort(2, path), 0) << link.lastError();
    char reply[32] = {};
    ASSERT_TRUE(link.ComWrite("G01\r", 4));
    // ComReadLine returns the byte count: three reply characters and the CR make 4.
    ASSERT_EQ(link.ComReadLine(reply, 4), 4);
    EXPECT_EQ(std::string(reply, 4), "CNG\r");  // the one injected fault
    ASSERT_TRUE(link.ComWrite("G01\r", 4));
    ASSERT_EQ(link.ComReadLine(reply, 4), 4);
    EXPECT_EQ(std::string(reply, 4), "COK\r");
    // The frame goes out through the PU01 address; the unframed reply has the 3.5 that the card
    // file gives item 01.11.
    ASSERT_TRUE(link.SendPuFrame("I11\r", 4, 0));
    ASSERT_EQ(link.ReceivePuFrame(reply, 21), 5);
    EXPECT_EQ(std::string(reply, 5), "D3.5\r");
    link.CloseComPort();

    ::kill(run.pid, SIGTERM);
    // SIGTERM makes the simulator end with status 0 and remove its link; symlink_status checks the
    // link itself without following it.
    EXPECT_EQ(finish(run), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

TEST(QvsimProgram, StateWrittenAtTheEndLoadsAgain)
{
    // A station download writes the card count into the unit ID item; the state written
    // at SIGTERM serves again with that value.
    kravin::test::TempDir dir;
    // The card file gives no unit ID, so the first run reads the default 0001 and writes 2; the
    // second run, with the same arguments, must read D2 from the state saved at SIGTERM.
    std::ofstream(dir / "q.txt") << "card QV200 0001 baud=1\n";
    const std::vector<std::string> args = {"--config", dir / "q.txt", "--state", dir / "stq.txt"};
    // Opens the printed device at baud index 1 and compares each command's exact reply, CR
    // included; a failed read's negative count compares as empty text.
    auto exchange = [](const std::string& path, const std::vector<std::pair<std::string, std::string>>& script) {
        kravin::online::SerialLink link(kravin::online::LinkTestAccess::Key(), kravin::online::SerialLinkSettings{}, [] { return std::string("0001"); });
        ASSERT_EQ(link.OpenComPort(1, path), 0) << link.lastError();
        for (const auto& [command, reply] : script) {
            char buf[32] = {};
            ASSERT_TRUE(link.ComWrite(command.c_str(), static_cast<int>(command.size())));
            const int n = link.ComReadLine(buf, static_cast<int>(sizeof buf) - 1);
            EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max(n, 0))), reply) << command;
        }
        link.CloseComPort();
    };
    for (const char* expected : {"D0001\r", "D2\r"}) {
        Child run = start(args);
        ASSERT_GT(run.pid, 0);
        const std::string line = readOutput(run.out, true);
        // Without --link-as the printed path is a terminal under /dev.
        ASSERT_EQ(line.rfind("/dev/", 0), 0u) << "run with unit ID " << expected << ": " << line;
        const std::string path = line.substr(0, line.find('\n'));
        // Printed without --link: the terminal by its number, picked by the user in this run.
        kravin::online::NotePortChosen(path);
        exchange(path, {{"G00\r", "COK\r"}, {"I52\r", expected}, {"D2\r", "D2\r"}});
        ::kill(run.pid, SIGTERM);
        EXPECT_EQ(finish(run), 0);
    }
}

// The text of a file of the source tree.
std::string sourceFile(const std::string& relative)
{
    std::ifstream in(std::string(KRAVIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SimulatorReadme, CommandsNameProgramsTheRunTreeHoldsAfterRunSh)
{
    // A user who ran ./run.sh has build/run with the programs it builds; a shell example
    // starts a program of that tree only after building it there, and names no other tree.
    std::set<std::string> runTargets;
    // Collects every word named after --target on the cmake --build lines of run.sh.
    const std::string runSh = sourceFile("run.sh");
    const std::regex targets(R"(cmake --build [^\n]*--target ([^\n]*))");
    const std::regex word(R"([A-Za-z0-9_]+)");
    for (std::sregex_iterator m(runSh.begin(), runSh.end(), targets), end; m != end; ++m) {
        const std::string list = (*m)[1];
        for (std::sregex_iterator w(list.begin(), list.end(), word); w != end; ++w) runTargets.insert(w->str());
    }
    ASSERT_TRUE(runTargets.count("qvsim")) << runSh;

    for (const char* readme : {"README.md", "sim/README.md"}) {
        SCOPED_TRACE(readme);
        std::istringstream text(sourceFile(readme));
        std::string line;
        bool inShell = false;
        // Each fenced block starts from run.sh's targets again; a "cmake --build build/run ...
        // --target" line inside a sh block adds its targets for the lines after it in the same
        // block.
        std::set<std::string> built = runTargets;
        int examples = 0;
        while (std::getline(text, line)) {
            // Any line starting with ``` opens or closes a block; only a block opened exactly as
            // ```sh is checked, and a closing fence also ends it, since it is not ```sh.
            if (line.rfind("```", 0) == 0) {
                inShell = line == "```sh";
                built = runTargets;
                continue;
            }
            if (!inShell) continue;
            // Text after '#' is dropped, so comments in examples are not checked.
            const std::string command = line.substr(0, line.find('#'));
            std::smatch m;
            if (std::regex_search(command, m, std::regex(R"(cmake --build build/run\b.*--target (.*))"))) {
                const std::string list = m[1];
                for (std::sregex_iterator w(list.begin(), list.end(), word), end; w != end; ++w) built.insert(w->str());
                continue;
            }
            EXPECT_EQ(command.find("build/test/"), std::string::npos) << line;
            const std::regex program(R"(build/run/bin/([A-Za-z0-9_]+))");
            for (std::sregex_iterator p(command.begin(), command.end(), program), end; p != end; ++p) {
                ++examples;
                EXPECT_TRUE(built.count((*p)[1])) << line;
            }
        }
        // Each README must contain at least one example that runs a build/run/bin program.
        EXPECT_GT(examples, 0);
    }
}

// The output of a shell command line, without its final newline; empty when it failed.
std::string shell(const std::string& command)
{
    // popen runs the command through the shell; a non-zero status from pclose turns the result
    // into an empty string, so callers see failure as empty output.
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (::pclose(p) != 0) return {};
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(QvsimProgram, EveryRunOfRunShGivesTheSimulatorTheSamePortName)
{
    // Two runs, as ./run.sh starts the simulator and names its port; the first simulator
    // ends after the second has started, so the two pseudo-terminals differ.
    kravin::test::TempDir dir;
    // Put in front of each shell command, this makes QVSIM_PORT_LINK work in the temporary folder
    // as its runtime directory.
    const std::string env = "XDG_RUNTIME_DIR='" + dir.path().string() + "' ";
    std::vector<Child> runs;
    std::vector<std::string> names, ptys;
    for (int runNo = 0; runNo < 2; ++runNo) {
        SCOPED_TRACE(runNo);
        // Started with no options, each run prints its own pseudo-terminal; the first run is still
        // alive when the second starts.
        runs.push_back(start({}));
        ASSERT_GT(runs.back().pid, 0);
        std::string line = readOutput(runs.back().out, true);
        ASSERT_NE(line.find('\n'), std::string::npos) << line;
        ptys.push_back(line.substr(0, line.find('\n')));
        // QVSIM_PORT_LINK, given a run's pty, prints the lasting name for it; the checks below
        // require both runs to get the same name.
        names.push_back(shell(env + QVSIM_PORT_LINK " " + ptys.back()));
        ASSERT_FALSE(names.back().empty());
        EXPECT_LT(names.back().size(), 64u);  // a port name the settings keep whole

        kravin::online::SerialLink link{kravin::online::LinkTestAccess::Key()};
        // Opening the lasting name rather than the pty shows that it leads to a simulator that
        // answers.
        ASSERT_EQ(link.OpenComPort(1, names.back()), 0) << link.lastError();
        char reply[4] = {};
        ASSERT_TRUE(link.ComWrite("G00\r", 4));
        ASSERT_EQ(link.ComReadLine(reply, 4), 4);
        EXPECT_EQ(std::string(reply, 4), "COK\r");
        link.CloseComPort();
    }
    EXPECT_NE(ptys[0], ptys[1]);
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(names[0], (dir.path() / "kravin" / "qvsim").string());

    // The first run's clean-up leaves the second run's name alone; the second's removes it.
    ::kill(runs[0].pid, SIGTERM);
    EXPECT_EQ(finish(runs[0]), 0);
    // Removing with the first run's pty must succeed yet leave the name in place, since it now
    // belongs to the second run.
    EXPECT_EQ(shell(env + QVSIM_PORT_LINK " --remove " + ptys[0] + " && echo done"), "done");
    EXPECT_TRUE(std::filesystem::is_symlink(names[1]));
    ::kill(runs[1].pid, SIGTERM);
    EXPECT_EQ(finish(runs[1]), 0);
    // Removing with the second run's pty deletes the name.
    EXPECT_EQ(shell(env + QVSIM_PORT_LINK " --remove " + ptys[1] + " && echo done"), "done");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(names[1])));
}

}  // namespace

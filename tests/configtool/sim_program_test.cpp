// The qvcfgsim program as the README starts it: the first line is its pseudo-terminal,
// and QVCFG's commands work against it.
#include "config_db.h"
#include "qv_com.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace qvcfg::test {
namespace {

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv{const_cast<char*>(QVCFGSIM_PATH)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(QVCFGSIM_PATH, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::FILE* f = ::fdopen(out[0], "r");
        char line[256] = {};
        if (f && std::fgets(line, sizeof line, f)) path_ = line;
        if (!path_.empty() && path_.back() == '\n') path_.pop_back();
        if (f) std::fclose(f);
    }
    ~SimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    const std::string& Path() const { return path_; }

private:
    pid_t pid_ = -1;
    std::string path_;
};

TEST(QvcfgsimProgram, ServesItsModelOnThePrintedDevice)
{
    SimProcess sim({"--model", "QV200D", "--no-pace"});
    ASSERT_EQ(sim.Path().rfind("/dev/pts/", 0), 0u) << sim.Path();
    QVCom com;
    com.SetPort(sim.Path());
    Bytes image;
    ASSERT_EQ(com.UploadConfig(image), 0);
    ConfigDB db;
    ASSERT_EQ(db.LoadFromDevice(image), 0);
    EXPECT_STREQ(ModelName(db.GetModel()), "QV200D");
    int model = 0;
    Bytes trend;
    ASSERT_EQ(com.UploadTrend(trend, model), 0);
    EXPECT_EQ(model, 6);
    EXPECT_EQ(trend.size(), 13034u);
}

// With --link the simulator names its terminal by a link that keeps its name from run to
// run, which QVCFG keeps as its port; a run that ends leaves a later run's link alone and
// takes its own with it.
TEST(QvcfgsimProgram, LinkKeepsItsNameFromRunToRun)
{
    kravin::test::TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.str().c_str(), 1);
    const std::string link = dir / "kravin/qvcfgsim";
    auto first = std::make_unique<SimProcess>(std::vector<std::string>{"--link", "--model", "QV200D", "--no-pace"});
    auto second = std::make_unique<SimProcess>(std::vector<std::string>{"--link", "--model", "QV210", "--no-pace"});
    EXPECT_EQ(first->Path(), link);
    EXPECT_EQ(second->Path(), link);
    first.reset();
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    // The port as kept from an earlier run reaches the running simulator.
    QVCom com;
    com.SetSavedPort(link);
    Bytes image;
    ASSERT_EQ(com.UploadConfig(image), 0);
    ConfigDB db;
    ASSERT_EQ(db.LoadFromDevice(image), 0);
    EXPECT_STREQ(ModelName(db.GetModel()), "QV210");
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(com.UploadConfig(image), -1);
    EXPECT_EQ(com.LastPortFault(), PortFault::Missing);
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(QvcfgsimProgram, RefusesUnknownOptions)
{
    SimProcess sim({"--model", "QV999"});
    EXPECT_TRUE(sim.Path().empty());
}

}  // namespace
}  // namespace qvcfg::test

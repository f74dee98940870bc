// A program that is not a Qt program calls both exports of KRAVinB, from one thread and
// then from others, and gets their dialogs; calls that cannot show one return at once.
#include "temp_dir.h"
#include "unit_image.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

class ForeignCaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(work / "STN05");
        fs::create_directories(dir.path() / "backups");
        fs::create_directories(dir.path() / "config");
        kravin::test::writeBytes((work / "STN05/CARD3.KRAB").string(), kravin::test::unitDataImage(1));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir.path() / "config").string()));
    }

    struct Outcome {
        bool ended = false;
        QProcess::ExitStatus status = QProcess::CrashExit;
        int code = -1;
        std::string out, err;
    };

    // Runs the caller for rounds rounds (the first on its main thread, each further one
    // on a thread of its own); modifier runs in the child before the caller starts.
    Outcome run(int rounds, const std::function<void()>& modifier = {})
    {
        QProcess caller;
        caller.setProcessEnvironment(env);
        if (modifier) caller.setChildProcessModifier(modifier);
        caller.start(QStringLiteral(KRAVIN_FOREIGN_CALLER),
                     {QStringLiteral(KRAVIN_KRAVINB), QString::fromStdString(work.string()),
                      QString::fromStdString(backup.string()),
                      QString::fromStdString((dir.path() / "keep/").string()), QString::number(rounds)});
        Outcome o;
        o.ended = caller.waitForFinished(30000);
        if (!o.ended) {
            caller.kill();
            caller.waitForFinished();
        }
        o.status = caller.exitStatus();
        o.code = caller.exitCode();
        o.out = caller.readAllStandardOutput().toStdString();
        o.err = caller.readAllStandardError().toStdString();
        return o;
    }

    kravin::test::TempDir dir;
    fs::path work = dir.path() / "work";
    fs::path backup = dir.path() / "backups/card.BKC";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// The first round on the caller's main thread, the next two each on a thread of its own:
// every call runs its dialog and returns when it closes.
TEST_F(ForeignCaller, CallsFromOneThreadAndThenFromOthersEachRunTheirDialog)
{
    const Outcome o = run(3);
    ASSERT_TRUE(o.ended) << "a call never returned:\n" << o.out << o.err;
    EXPECT_EQ(o.status, QProcess::NormalExit) << o.err;
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string done = "backup 1 restore 1 model [QV200   ] version [1.00] text [UNIT1] ";
    const std::string replace =
        "kravinbMessage(Backup file=" + backup.string() + " already exists. Are you sure to Overwrite it? If you "
        "select OK, " + backup.string() + " will be deleted.) backupDone cardRestoreDialog kravinbMessage(Project "
        "Name: [Plant], Station: 7, Card:9 information will be overwritten with QV200    Ver 1.00. Press OK to "
        "continue.) backupDone]\n";
    EXPECT_EQ(o.out, done + "dialogs [cardBackupDialog backupDone cardRestoreDialog backupDone]\n" +  //
                         done + "dialogs [cardBackupDialog " + replace +                              //
                         done + "dialogs [cardBackupDialog " + replace);
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_EQ(kravin::test::readBytes((work / "STN07/CARD9.KRAB").string()),
              kravin::test::readBytes((work / "STN05/CARD3.KRAB").string()));
}

// Where no window can be shown, each call returns 0 at once and says why.
TEST_F(ForeignCaller, WithoutADisplayEveryCallReturnsAtOnceWithTheReason)
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
    for (const char* platform : {"", "xcb", "wayland;xcb"}) {
        SCOPED_TRACE(platform);
        if (*platform) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        const Outcome o = run(2);
        ASSERT_TRUE(o.ended) << o.out << o.err;
        EXPECT_EQ(o.status, QProcess::NormalExit) << o.err;
        EXPECT_EQ(o.code, 0) << o.err;
        const std::string none = "backup 0 restore 0 model [unset] version [xx] text [yy] dialogs []\n";
        EXPECT_EQ(o.out, none + none);
        const std::string reason = " not run: no display to show the dialog on (DISPLAY or WAYLAND_DISPLAY is not set)\n";
        EXPECT_EQ(o.err, "KRAVinB: card backup" + reason + "KRAVinB: card restore" + reason + "KRAVinB: card backup" +
                             reason + "KRAVinB: card restore" + reason);
        EXPECT_FALSE(fs::exists(backup));
    }
}

// A caller that leaves SIGXFSZ at its default, under a file-size limit (ulimit -f 2000):
// the backup of a card that would outgrow it ends in "Disk is full." and keeps the
// older backup, no temporary file is left, and the caller goes on to its restore.
TEST_F(ForeignCaller, BackupPastTheCallersFileSizeLimitEndsInDiskFull)
{
    const Outcome first = run(1);
    ASSERT_TRUE(first.ended && first.code == 0) << first.out << first.err;
    const auto older = kravin::test::readBytes(backup.string());
    // Analog wiring that does not compress: the backup grows past the limit.
    std::vector<unsigned char> wiring(1480000);
    std::mt19937 random(5);
    for (unsigned char& b : wiring) b = static_cast<unsigned char>(random());
    kravin::test::writeBytes((work / "STN05/AC3.KRAB").string(), wiring);

    const Outcome o = run(1, [] {
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = 2000 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::signal(SIGXFSZ, SIG_DFL);
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGXFSZ);
        ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    });
    ASSERT_TRUE(o.ended) << o.out << o.err;
    EXPECT_EQ(o.status, QProcess::NormalExit) << o.err;
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out.substr(0, o.out.find(" dialogs [")), "backup 0 restore 1 model [QV200   ] version [1.00] text [UNIT1]");
    EXPECT_NE(o.out.find("kravinbMessage(Disk is full. Secure sufficient free space on the Disk and retry backup "
                         "process.)"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(kravin::test::readBytes(backup.string()), older);
    for (const auto& e : fs::directory_iterator(backup.parent_path())) EXPECT_EQ(e.path(), backup);
}

}  // namespace

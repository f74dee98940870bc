#include "settings_sync.h"

#include "file_size_limit.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

using kravin::platform::SyncSettings;
using kravin::platform::SyncSettingsAlways;
using kravin::test::FileSizeLimit;
using kravin::test::readBytes;
using kravin::test::TempDir;

namespace {

void settingsSyncApp()
{
    static int argc = 1;
    static char name[] = "kravin-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Settings of about 1.6 KB: a number, a text and some bytes for every one of 40 keys.
void fillSettings(QSettings& s, const QString& text)
{
    for (int i = 0; i < 40; ++i) {
        s.setValue(QStringLiteral("Group/Number%1").arg(i), i);
        s.setValue(QStringLiteral("Group/Text%1").arg(i), text);
    }
    s.setValue(QStringLiteral("Other/Bytes"), QByteArray("\x01\x02\xff", 3));
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

}  // namespace

// Past the file-size limit QSettings would put a file cut off after its first bytes in
// place of the settings; the settings stay as they were, or there stays none.
TEST(SettingsSync, AFileThatCannotBeWrittenWholeStaysAsItWas)
{
    settingsSyncApp();
    struct Case {
        const char* name;
        bool before;  // a settings file is there
        bool posted;  // written by the write QSettings posts itself after a change
        int limit = 512;  // 0: not a byte can be written, so the file is never replaced
    };
    for (const Case c : {Case{"over a file", true, false}, Case{"a new file", false, false},
                         Case{"posted, over a file", true, true}, Case{"nothing writable, over a file", true, false, 0},
                         Case{"nothing writable, a new file", false, false, 0}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir / "app.conf";
        std::vector<unsigned char> old;
        if (c.before) {
            QSettings first(QString::fromStdString(file), QSettings::IniFormat);
            fillSettings(first, QStringLiteral("as it was"));
            ASSERT_TRUE(SyncSettings(first));
            old = readBytes(file);
            ASSERT_GT(old.size(), 1024u);
        }
        {
            QSettings s(QString::fromStdString(file), QSettings::IniFormat);
            SyncSettingsAlways(s);
            fillSettings(s, QStringLiteral("changed"));
            FileSizeLimit limit(static_cast<std::size_t>(c.limit));
            if (c.posted)
                QCoreApplication::processEvents();
            else
                EXPECT_FALSE(SyncSettings(s));
        }
        if (c.before)
            EXPECT_EQ(readBytes(file), old);
        else
            EXPECT_FALSE(std::filesystem::exists(file));
        // Nothing left beside it.
        EXPECT_EQ(namesIn(dir.path()), c.before ? std::vector<std::string>{"app.conf"} : std::vector<std::string>{});
    }
}

TEST(SettingsSync, AWholeFileHoldsEverySettingAndNothingIsLeftBeside)
{
    settingsSyncApp();
    TempDir dir;
    const std::string file = dir / "app.conf";
    {
        QSettings s(QString::fromStdString(file), QSettings::IniFormat);
        fillSettings(s, QStringLiteral("first"));
        EXPECT_TRUE(SyncSettings(s));
        s.beginGroup(QStringLiteral("Group"));
        s.setValue(QStringLiteral("Text3"), QStringLiteral("second"));
        EXPECT_TRUE(SyncSettings(s)) << "from inside a group";
        s.endGroup();
    }
    const QSettings back(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(back.allKeys().size(), 81);
    EXPECT_EQ(back.value(QStringLiteral("Group/Number39")).toInt(), 39);
    EXPECT_EQ(back.value(QStringLiteral("Group/Text3")).toString(), QStringLiteral("second"));
    EXPECT_EQ(back.value(QStringLiteral("Other/Bytes")).toByteArray(), QByteArray("\x01\x02\xff", 3));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"app.conf"});
}

// What a program's settings fall back on (the organisation's file) is not in its file,
// and the file is whole without it.
TEST(SettingsSync, WhatTheSettingsFallBackOnIsNotLookedForInTheirFile)
{
    settingsSyncApp();
    TempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.str()));
    {
        QSettings organisation(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Org"));
        organisation.setValue(QStringLiteral("Shared/Value"), 1);
        ASSERT_TRUE(SyncSettings(organisation));
    }
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Org"), QStringLiteral("App"));
    ASSERT_TRUE(s.contains(QStringLiteral("Shared/Value")));
    s.setValue(QStringLiteral("Own/Value"), 2);
    EXPECT_TRUE(SyncSettings(s));
    EXPECT_TRUE(s.fallbacksEnabled());
    const auto bytes = readBytes(dir / "Org/App.conf");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "[Own]\nValue=2\n");
}

// A settings file with a line that is no setting (damaged, or written by hand) is
// written whole over: the settings it holds stay, the line goes, and the write says so.
TEST(SettingsSync, AFileWithALineThatIsNoSettingIsWrittenWholeOver)
{
    settingsSyncApp();
    TempDir dir;
    const std::string file = dir / "app.conf";
    kravin::test::writeBytes(file, {'[', 'G', ']', '\n', 'k', 'e', 'p', 't', '=', '1', '\n', 'b', '\n'});
    {
        QSettings s(QString::fromStdString(file), QSettings::IniFormat);
        s.setValue(QStringLiteral("G/new"), 2);
        EXPECT_TRUE(SyncSettings(s));
    }
    QSettings back(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(back.status(), QSettings::NoError);
    EXPECT_EQ(back.value(QStringLiteral("G/kept")).toInt(), 1);
    EXPECT_EQ(back.value(QStringLiteral("G/new")).toInt(), 2);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"app.conf"});
}

// A write of the settings file killed after QSaveFile made its temporary: the child
// process writes its note as a write does, makes the temporary and is killed.
void killedWrite(const std::string& file, const std::string& temporary)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const kravin::platform::SettingsWriteNote note(file);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || ::write(fd, "[G]\n", 4) != 4) ::_exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// Names that writes of the settings file left when they were killed go at the next write,
// and as soon as a program takes the settings up again, before it writes anything: ours
// only, the temporary a killed write made, our second names (and the older ones); another
// file's or another program's stay, so does a link, and so do a user's copies named as
// QSaveFile names its temporaries ("app.conf.backup").
TEST(SettingsSync, WhatKilledWritesLeftIsSweptAndNothingElse)
{
    settingsSyncApp();
    struct Road {
        const char* name;
        void (*run)(QSettings&);
    };
    const Road roads[] = {
        {"the next write", [](QSettings& s) {
             fillSettings(s, QStringLiteral("value"));
             EXPECT_TRUE(SyncSettings(s));
         }},
        {"taken up again", [](QSettings& s) { SyncSettingsAlways(s); }},
        {"read by a library", [](QSettings& s) { kravin::platform::SweepSettingsLeftovers(s); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        TempDir dir;
        const std::string file = dir / "app.conf";
        kravin::test::writeBytes(file, {'\n'});
        const std::vector<std::string> ours = {".app.conf.KRAVin-kept.aB3dE5", ".app.conf.KRAVin-check.Zz9Yy8",
                                               "app.conf.kept-123-4", "app.conf.check-99-0"};
        const std::vector<std::string> others = {"app.conf.txt", "app.conf.aB3dE", "other.conf.aB3dE5",
                                                 ".other.conf.KRAVin-kept.aB3dE5", "app.conf.kept-12x-4",
                                                 "app.conf.backup", "app.conf.before"};
        for (const std::string& name : ours) kravin::test::writeBytes(dir / name, {1});
        for (const std::string& name : others) kravin::test::writeBytes(dir / name, {2});
        std::filesystem::create_symlink(dir / "app.conf.txt", dir / "app.conf.Ln1234");
        ASSERT_NO_FATAL_FAILURE(killedWrite(file, dir / "app.conf.Qs0001"));
        ASSERT_NO_FATAL_FAILURE(killedWrite(file, dir / "app.conf.Qs0002"));
        {
            QSettings s(QString::fromStdString(file), QSettings::IniFormat);
            road.run(s);
            std::vector<std::string> expected = others;
            expected.push_back("app.conf");
            expected.push_back("app.conf.Ln1234");
            std::sort(expected.begin(), expected.end());
            std::vector<std::string> left = namesIn(dir.path());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, expected);
        }
        for (const std::string& name : others) EXPECT_FALSE(kravin::test::readBytes(dir / name).empty()) << name;
    }
}

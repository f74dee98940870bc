// Project files through the real main frame: a refused project says why in one box,
// in the interface's language; a recent entry opens its project from any folder; the
// open project is its owner's only; a save onto a link keeps the link.
#include "command_ids.h"
#include "crafted_archives.h"
#include "file_modes.h"
#include "shell_fixture.h"

#include <QAction>

#include <filesystem>

namespace kravin::shell {
namespace {

namespace fs = std::filesystem;

// The working folder while it lives.
class WorkingFolder {
public:
    // saved_ is initialised before the body changes folder, so the destructor returns to where the
    // test was; copies are deleted so the folder is restored once only.
    explicit WorkingFolder(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(saved_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path saved_;
};

class ProjectFilesRoad : public test::ShellFixture {
protected:
    // Shuts the app down and drops it, then syncs the test's own profile object so that later
    // reads, such as the recent-list checks, see what shutdown wrote.
    void stop()
    {
        runShutdown(*app);
        app.reset();
        profile->sync();
    }
    // Edits profile.ini directly, called while no app runs and before start(). An empty value
    // deletes the key, so a case can clear what an earlier case set. The QSettings object writes
    // its changes when it goes out of scope.
    void setProfile(const char* key, const QString& value)
    {
        QSettings pre(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
        if (value.isEmpty())
            pre.remove(QString::fromLatin1(key));
        else
            pre.setValue(QString::fromLatin1(key), value);
    }
};

TEST_F(ProjectFilesRoad, ARefusedProjectSaysWhyInOneBoxInTheInterfacesLanguage)
{
    const std::string garbage = dir / "bad.KRA";
    test::writeBytes(garbage, {'g', 'a', 'r', 'b', 'a', 'g', 'e', '\n'});
    const std::string twice = dir / "duplicate.KRA";
    // A stored ZIP whose last two entries share the name STN00/CARD0.KRAB: it reads as an archive
    // and is refused for the duplicate.
    test::writeBytes(twice, test::storedZip({{"KRAVin.KRAB", std::string(148992, '\0')},
                                             {"STN00/CARD0.KRAB", "a"},
                                             {"STN00/CARD0.KRAB", "b"}}));
    struct Case {
        const char* what;
        std::string path;
        bool fromRecentList;  // else on the command line
        int number;
        const char* english;  // the detail; %s stands for the path
        const char* japanese;
    };
    const std::vector<Case> cases = {
        {"garbage", garbage, false, 19, "%s: not a ZIP archive.", "%s：ZIPアーカイブではありません。"},
        {"garbage from the recent list", garbage, true, 19, "%s: not a ZIP archive.", "%s：ZIPアーカイブではありません。"},
        {"two entries of one name", twice, false, 108, "The project file holds two entries named STN00/CARD0.KRAB.",
         "プロジェクトファイルに STN00/CARD0.KRAB という名前のエントリが2つあります。"},
    };
    // Real message boxes are used, so the recorder sees what a user would, in the language set in
    // the profile.
    realPrompt = true;
    for (const bool japanese : {false, true}) {
        setProfile("KRAVin/LANGUAGE", japanese ? QStringLiteral("ja") : QStringLiteral("en"));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (japanese ? " ja" : " en"));
            // Cleared for the command-line cases so that an entry from an earlier case does not
            // linger.
            setProfile("Recent File List/File1", c.fromRecentList ? QString::fromStdString(c.path) : QString());
            test::MessageBoxRecorder recorder;
            if (c.fromRecentList) {
                start();
                ASSERT_EQ(frame().recentFileActions().size(), 2);  // the entry and its separator
                frame().recentFileActions().front()->trigger();
                EXPECT_TRUE(frame().recentFileActions().isEmpty()) << "the entry goes";
            } else {
                start(c.path);
            }
            // One box only, with the failure number in its text and the reason in its detail.
            ASSERT_EQ(recorder.boxes.size(), 1u);
            const QString text = japanese ? QStringLiteral("プロジェクトファイルを開けませんでした。(%1)")
                                          : QStringLiteral("Failed to open project file. (%1)");
            // Both failures share text 7012's form, with 19 for the non-ZIP file and 108 for the
            // duplicate entry.
            EXPECT_EQ(recorder.boxes[0].text, text.arg(c.number));
            EXPECT_EQ(recorder.boxes[0].detail,
                      QString::fromUtf8(japanese ? c.japanese : c.english).replace(QStringLiteral("%s"),
                                                                                    QString::fromStdString(c.path)));
            // After the refusal the app stays up, with an untitled project and its System view.
            EXPECT_TRUE(session().projectRecord.untitled);
            EXPECT_TRUE(frame().views().frameExists(ViewKind::System));
            // Each case starts and stops its own app, so the language and the recent list are read
            // afresh.
            stop();
        }
    }
}

TEST_F(ProjectFilesRoad, ARecentEntryOpensItsProjectFromAnotherFolder)
{
    const fs::path home = dir.path() / "a";
    fs::create_directories(home / "arch/cases");
    fs::create_directories(dir.path() / "b");
    const std::string good = (home / "arch/cases/good.KRA").string();
    start();
    // Saved under an absolute path inside home; the next start is given the relative form of the
    // same path.
    saveAs("Good", good);
    stop();
    // File1 is cleared so the list starts with just the relative entry.
    setProfile("Recent File List/File1", QString());
    setProfile("Recent File List/File2", QStringLiteral("old/relative.KRA"));  // as older versions kept them

    {
        WorkingFolder in(home);
        // The folder is restored as soon as start() returns, so the project path must already be
        // resolved to the absolute one checked below.
        start(std::string("arch/cases/good.KRA"));
    }
    EXPECT_EQ(title(), "KRAVin3 - System Configuration [Good]");
    EXPECT_EQ(session().projectRecord.path, good);
    ASSERT_EQ(frame().recentFileActions().size(), 2) << "the relative entry is gone";
    // The "&1 " prefix numbers the entry and makes 1 its shortcut key.
    EXPECT_EQ(frame().recentFileActions().front()->text().toStdString(), "&1 " + good);

    // From another folder the entry opens the same project.
    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    ASSERT_EQ(title(), "KRAVin3 - System Configuration [Untitled]");
    {
        WorkingFolder in(dir.path() / "b");
        // The working folder is now b, where the relative form would not resolve, so the entry has
        // to hold the absolute path.
        frame().recentFileActions().front()->trigger();
    }
    EXPECT_EQ(title(), "KRAVin3 - System Configuration [Good]");
    EXPECT_EQ(session().projectRecord.path, good);
    stop();
    // Shutdown writes the list back: the absolute path first, and the relative entry removed.
    EXPECT_EQ(profile->value(QStringLiteral("Recent File List/File1")).toString().toStdString(), good);
    EXPECT_FALSE(profile->contains(QStringLiteral("Recent File List/File2")));
}

TEST_F(ProjectFilesRoad, TheOpenProjectIsItsOwnersOnly)
{
    // With umask 022 a file created with mode 0666 gets 0644, the mode the saved archive is
    // expected to have below.
    test::UmaskScope usual(022);
    start();
    std::string what;
    // The work folder's folders are expected at 0700 and its files at 0600; what carries the
    // report streamed on failure.
    EXPECT_TRUE(test::allModes(session().projectRecord.workFolder, 0700, 0600, what)) << what;
    const std::string path = dir / "Plant.KRA";
    writeQv200Unit({{1, "01001"}});  // a station folder and a unit file the editors write later
    saveAs("Plant", path);
    EXPECT_EQ(test::modeOf(path), 0644u) << "a saved archive takes the file mode mask";
    stop();

    start(path);
    ASSERT_EQ(title(), "KRAVin3 - System Configuration [Plant]");
    const std::string work = session().projectRecord.workFolder;
    // The station folder written before the save shows the archive was extracted, and the
    // owner-only modes must hold for what came out of it too.
    ASSERT_TRUE(fs::exists(work + "/STN00"));
    EXPECT_TRUE(test::allModes(work, 0700, 0600, what)) << what;
}

TEST_F(ProjectFilesRoad, SavingThroughALinkKeepsTheLinkAndWritesTheArchiveItNames)
{
    fs::create_directories(dir.path() / "store");
    fs::create_directories(dir.path() / "links");
    start();
    saveAs("Plant", dir / "store/Plant.KRA");
    // Relative link targets, resolved from the links folder.
    fs::create_symlink("../store/Plant.KRA", dir.path() / "links/Plant.KRA");
    fs::create_symlink("../store/Other.KRA", dir.path() / "links/Other.KRA");  // names a file not there yet

    prompt.file(dir / "links/Plant.KRA");
    ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    ASSERT_EQ(title(), "KRAVin3 - System Configuration [Plant]");
    writeQv200Unit({{1, "01001"}});
    // Marked modified so that FileSave has changes to write.
    session().projectRecord.modified = 1;
    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    prompt.file(dir / "links/Other.KRA");
    ASSERT_TRUE(frame().trigger(cmd::FileSaveAs));
    // 7003 is the "Project file is saved." message, shown after Save As.
    EXPECT_EQ(prompt.ids().back(), 7003);

    for (const char* name : {"Plant.KRA", "Other.KRA"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_symlink(dir.path() / "links" / name));
        // The link is still a link with its first target, so the save wrote through it into store
        // instead of replacing it with a plain file.
        EXPECT_EQ(fs::read_symlink(dir.path() / "links" / name), fs::path("../store") / name);
        ASSERT_TRUE(model::UnzipArchive(dir / (std::string("store/") + name), dir / (std::string("out/") + name)));
        // Both archives in store hold the station folder, so each save reached the file its link
        // names.
        EXPECT_TRUE(fs::exists(dir / (std::string("out/") + name + "/STN00")));
    }
    EXPECT_EQ(session().projectRecord.path, dir / "links/Other.KRA") << "the project keeps the name it was given";
    std::vector<std::string> names;
    // Exactly one Plant.KRA and one Other.KRA in each folder means writing the archives left no
    // other file behind.
    for (const char* folder : {"store", "links"})
        for (const auto& e : fs::directory_iterator(dir.path() / folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Other.KRA", "Other.KRA", "Plant.KRA", "Plant.KRA"}))
        << "no temporary file is left";
}

}  // namespace
}  // namespace kravin::shell

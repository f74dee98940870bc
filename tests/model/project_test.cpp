/*
 * Drives ProjectSession from end to end on a temporary folder tree. SetUp writes card tables under
 * tbl and loads masters from them. Each Instance bundles the tables, a ScriptedPrompt and a
 * session whose hooks count closed views, undo clears and monitor applications. Tests script
 * dialog results, file choices and answers on the prompt, then run New, Save, Save As, Open,
 * Properties and Close. They check the project record, the message ids shown, the files and modes
 * on disk, and archive locking through ProbeArchiveAccess. Some tests call the KRAVinA_ library
 * functions directly to build or inspect project data for damaged, old, newer or unknown-kind
 * cases.
 */
#include "project.h"

#include "KRAVinA.h"
#include "scripted_prompt.h"
#include "model_test_util.h"
#include "crafted_archives.h"
#include "file_modes.h"
#include "temp_dir.h"
#include "text_codec.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace kravin::model;
using kravin::test::readBytes;
using kravin::test::ScriptedPrompt;
using kravin::test::TempDir;
using kravin::test::FileSizeLimit;
using kravin::test::noise;
using kravin::test::runQuiet;
using kravin::test::shellQuoted;
using kravin::test::writeBytes;

namespace {

// Two entries of five lines each: a CARD= line padded with spaces to a fixed width, then four
// value lines. SetUp writes this table to COMCARD.KRAT for LoadCardKindMasters.
const char* const kProjectStationTable = "CARD=QV200   \nUBus\n9600\n3\n1.00\n1.10\nCARD=RNZ6    \nRS\n57600\n5\n2.00\n";
// One entry in the same layout, written to KBSCARD.KRAT.
const char* const kProjectCardTable = "CARD=KMQ     \nUBus\n1200\n1\n1.00\n";

// One instance of the tool: its masters, tables, prompt and session.
struct Instance {
    // The hooks capture this, so an Instance must stay where it was built; instance() keeps each
    // one behind a unique_ptr for that reason.
    Instance(const CardKindMasters& masters, const ProjectEnvironment& env)
        : session(masters, tables, prompt, env,
                  ProjectHooks{[this] { ++viewsClosed; }, [this] { ++undoCleared; }, [this] { ++monitorApplied; }})
    {
    }
    // Members are built in declaration order. tables, prompt and the counters therefore exist
    // before session, which is declared last, takes references to them.
    SystemConfigTables tables;
    ScriptedPrompt prompt;
    int viewsClosed = 0, undoCleared = 0, monitorApplied = 0;
    ProjectSession session;
};

class ProjectRoads : public ::testing::Test {
protected:
    // StampProjectVersion must succeed before any project is made. The tables must be written
    // before LoadCardKindMasters reads them. The temp and desktop folders point into dir_, so work
    // folders and bare-name saves stay in the test tree.
    void SetUp() override
    {
        ASSERT_EQ(StampProjectVersion(), 0);
        fs::create_directories(dir_ / "tbl");
        fs::create_directories(dir_ / "tmp");
        fs::create_directories(dir_ / "Desktop");
        fs::create_directories(dir_ / "proj");
        std::ofstream(dir_ / "tbl/COMCARD.KRAT") << kProjectStationTable;
        std::ofstream(dir_ / "tbl/KBSCARD.KRAT") << kProjectCardTable;
        LoadCardKindMasters(masters_, dir_ / "tbl/");
        env_.tempFolder = dir_ / "tmp";
        env_.desktopFolder = dir_ / "Desktop";
    }

    std::unique_ptr<Instance> instance() { return std::make_unique<Instance>(masters_, env_); }

    // A titled project saved at path, left open in the returned instance.
    std::unique_ptr<Instance> savedProject(const std::string& path, const std::string& name = "Plant")
    {
        // Station 0 gets kind 1, version 1 and unit text ST0, and its card 2 gets kind 1, so a
        // reopened archive can show that these values came back.
        auto a = instance();
        a->session.NewProject();
        a->tables.stationKind[0] = 1;
        a->tables.stationVersion[0] = 1;
        a->tables.stationUnitText[0] = "ST0";
        a->tables.cardKind[0][2] = 1;
        a->prompt.dialog([&](ProjectDialogData& d) {
            d.name = name;
            d.comment = "first plant";
            d.location = path;
            return true;
        });
        // The prompt log is cleared after the save, so each test sees only the messages it causes.
        EXPECT_EQ(a->session.SaveProject(), 0);
        a->prompt.clearLog();
        return a;
    }

    TempDir dir_;
    CardKindMasters masters_;
    ProjectEnvironment env_;
};

}  // namespace

TEST_F(ProjectRoads, NewProjectIsUntitledInAFreshWorkFolder)
{
    auto a = instance();
    a->session.NewProject();
    const ProjectRecord& r = a->session.projectRecord;
    EXPECT_EQ(r.untitled, 1);
    EXPECT_TRUE(r.path.empty());
    // The work folder is a new entry of the temp folder, with a name starting with '{'. The header
    // file is written into it at once.
    EXPECT_EQ(fs::path(r.workFolder).parent_path(), fs::path(env_.tempFolder));
    EXPECT_EQ(fs::path(r.workFolder).filename().string().front(), '{');
    EXPECT_TRUE(fs::exists(r.workFolder + "/KRAVin.KRAB"));
    EXPECT_EQ(r.headerName(), "Untitled");
    EXPECT_EQ(r.headerComment(), "");
    EXPECT_EQ(a->session.g_projectOpen, 1);
    EXPECT_EQ(a->session.g_projectName, "Untitled");
    EXPECT_EQ(r.modified, 0);
    EXPECT_FALSE(r.lock.held());
    // New shows no message and calls the undo and monitor hooks once each.
    EXPECT_TRUE(a->prompt.shown.empty());
    EXPECT_EQ(a->undoCleared, 1);
    EXPECT_EQ(a->monitorApplied, 1);

    const std::string first = r.workFolder;
    // Making a second untitled project replaces the work folder and removes the old one.
    a->session.CreateUntitledProject();
    EXPECT_NE(r.workFolder, first);
    EXPECT_FALSE(fs::exists(first)) << "the old work folder goes on New";

    env_.language = kravin::res::Language::Japanese;
    // b is built after the language change, and it names its untitled project in Japanese.
    auto b = instance();
    b->session.NewProject();
    EXPECT_EQ(b->session.g_projectName, "\x96\xb3\x91\xe8");  // "無題" in CP932
}

TEST_F(ProjectRoads, TheWorkFolderAndWhatIsWrittenInItAreTheOwnersOnly)
{
    kravin::test::UmaskScope mask(0);  // nothing narrows what the project code asks for
    auto a = instance();
    a->session.NewProject();
    const std::string work = a->session.projectRecord.workFolder;
    std::string what;
    // allModes checks the folders under work against 0700 and the files against 0600. what
    // receives the text printed when the check fails.
    EXPECT_TRUE(kravin::test::allModes(work, 0700, 0600, what)) << what;

    // The library writes a unit of a new station later: folder and file are private too.
    char head[KRAVINA_UNIT_HEAD_SIZE] = {};
    ASSERT_EQ(KRAVinA_Data_Write(3, 0, head, work.c_str()), 0);
    ASSERT_TRUE(fs::exists(work + "/STN03"));
    EXPECT_TRUE(kravin::test::allModes(work, 0700, 0600, what)) << what;

    // The saved archive takes the mask as any new file; opened again, it is private.
    const std::string path = dir_ / "proj/Plant.KRA";
    a->prompt.dialog([&](ProjectDialogData& d) {
        d.name = "Plant";
        d.location = path;
        return true;
    });
    ASSERT_EQ(a->session.SaveProject(), 0);
    EXPECT_EQ(kravin::test::modeOf(path), 0666u);
    // Closing releases the lock, so a second instance can open the archive. The extracted work
    // folder, STN03 included, is private again.
    a->session.CleanupWorkFolder();
    auto b = instance();
    b->prompt.file(path);
    ASSERT_EQ(b->session.OpenProjectDialog(), 0);
    EXPECT_TRUE(fs::exists(b->session.projectRecord.workFolder + "/STN03"));
    EXPECT_TRUE(kravin::test::allModes(b->session.projectRecord.workFolder, 0700, 0600, what)) << what;
}

TEST_F(ProjectRoads, SaveOfAnUntitledProjectAsksForNameAndLocation)
{
    auto a = instance();
    a->session.NewProject();
    // A cancelled dialog returns -1 and leaves the project untitled. The dialog was not in
    // properties mode and proposed Untitled.KRA and Untitled.
    a->prompt.dialog([](ProjectDialogData&) { return false; });
    EXPECT_EQ(a->session.SaveProject(), -1);
    EXPECT_EQ(a->session.projectRecord.untitled, 1);
    ASSERT_EQ(a->prompt.dialogData.size(), 1u);
    EXPECT_FALSE(a->prompt.dialogData[0].propertiesMode);
    EXPECT_EQ(a->prompt.dialogData[0].location, "Untitled.KRA");
    EXPECT_EQ(a->prompt.dialogData[0].name, "Untitled");

    const std::string path = dir_ / "proj/Plant.KRA";
    // modified is set so the test can show that a successful save clears it.
    a->session.projectRecord.modified = 1;
    a->prompt.dialog([&](ProjectDialogData& d) {
        d.name = "Plant A";
        d.comment = "boiler house";
        d.location = path;
        d.fileTitle = "Plant.KRA";
        return true;
    });
    EXPECT_EQ(a->session.SaveProject(), 0);
    // This save shows exactly one message, 7003.
    EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7003}));
    const ProjectRecord& r = a->session.projectRecord;
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(r.fileTitle, "Plant.KRA");
    EXPECT_EQ(r.untitled, 0);
    EXPECT_EQ(r.modified, 0);
    EXPECT_EQ(a->session.g_projectName, "Plant A");
    EXPECT_TRUE(r.lock.held());
    // While the project is open, ProbeArchiveAccess gets EACCES on the saved archive, and unzip
    // accepts the archive as a sound ZIP.
    EXPECT_EQ(ProbeArchiveAccess(path), EACCES);
    EXPECT_EQ(runQuiet("unzip -t -q '" + path + "'"), 0);
    // scriptDone confirms that every scripted answer was used.
    EXPECT_TRUE(a->prompt.scriptDone());
}

TEST_F(ProjectRoads, UntitledSaveWithoutBrowsingLandsOnTheDesktop)
{
    auto a = instance();
    a->session.NewProject();
    // The relative name Untitled.KRA is resolved into the desktop folder.
    a->prompt.dialog([](ProjectDialogData&) { return true; });  // keeps the proposed "Untitled.KRA"
    EXPECT_EQ(a->session.SaveProject(), 0);
    EXPECT_EQ(a->session.projectRecord.path, dir_ / "Desktop/Untitled.KRA");
    EXPECT_TRUE(fs::exists(dir_ / "Desktop/Untitled.KRA"));
}

TEST_F(ProjectRoads, SaveAsNamesGetTheArchiveExtension)
{
    struct Case {
        std::string chosen, expected;
    };
    // A name with no extension gets .KRA. A lower-case .kra is kept. Any other extension gets .KRA
    // appended. A bare name is placed on the desktop.
    const Case cases[] = {
        {dir_ / "proj/a", dir_ / "proj/a.KRA"},
        {dir_ / "proj/b.kra", dir_ / "proj/b.kra"},
        {dir_ / "proj/c.zip", dir_ / "proj/c.zip.KRA"},
        {"d", dir_ / "Desktop/d.KRA"},
    };
    auto a = savedProject(dir_ / "proj/first.KRA");
    for (const Case& c : cases) {
        a->prompt.file(c.chosen);
        EXPECT_EQ(a->session.SaveProjectAs(), 0) << c.chosen;
        EXPECT_EQ(a->session.projectRecord.path, c.expected);
        EXPECT_TRUE(fs::exists(c.expected)) << c.expected;
        EXPECT_EQ(a->prompt.fileChoices.back().mode, FileMode::Save);
    }
    // fileChoices[1] belongs to the second Save As, made while a.KRA was the current file.
    EXPECT_EQ(a->prompt.fileChoices[1].defaultName, "a.KRA") << "the dialog proposes the file title";
    // A cancelled Save As returns -1 and keeps the last path, d.KRA on the desktop.
    a->prompt.file(std::nullopt);
    EXPECT_EQ(a->session.SaveProjectAs(), -1);
    EXPECT_EQ(a->session.projectRecord.path, cases[3].expected);
    // The earlier archives are no longer locked; the current one is.
    EXPECT_EQ(ProbeArchiveAccess(dir_ / "proj/first.KRA"), 0);
    EXPECT_EQ(ProbeArchiveAccess(cases[3].expected), EACCES);
}

TEST_F(ProjectRoads, EveryRoadAsksBeforeItReplacesTheNameItWrites)
{
    // Each road names a path the user typed or chose; the question is about the file
    // written (extension added, bare names on the desktop). No keeps it byte for byte.
    const std::string victim = dir_ / "proj/S.KRA", txt = dir_ / "proj/foo.txt.KRA", desk = dir_ / "Desktop/v.KRA";
    // Each possible target first holds noise bytes, so any overwrite shows up in readBytes.
    for (const std::string& f : {victim, txt, desk}) writeBytes(f, noise(333, f.size()));
    struct Case {
        const char* road;
        bool untitled;      // the New Project dialog's location, else Save As
        std::string named;  // what the user gave
        std::string written;
    };
    // For untitled cases the name comes from the New Project dialog's location; otherwise it comes
    // from the Save As file choice.
    const Case cases[] = {
        {"typed location", true, victim, victim},
        {"bare name", true, "v", desk},
        {"typed without extension", true, dir_ / "proj/S", victim},
        {"save as, another extension", false, dir_ / "proj/foo.txt", txt},
        {"save as, the file itself", false, victim, victim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        auto a = c.untitled ? instance() : savedProject(dir_ / "proj/first.KRA");
        if (c.untitled) a->session.NewProject();
        const auto give = [&] {
            if (c.untitled)
                a->prompt.dialog([&](ProjectDialogData& d) {
                    d.location = c.named;
                    return true;
                });
            else
                a->prompt.file(c.named);
        };
        const auto before = readBytes(c.written);
        // No: nothing written, the dialog comes again (cancelled here).
        give();
        // Answering No to 7089 makes the session ask again. The script cancels that second
        // request, so the save returns -1 and the file is unchanged.
        a->prompt.answer(7089, Answer::No);
        if (c.untitled)
            a->prompt.dialog([](ProjectDialogData&) { return false; });
        else
            a->prompt.file(std::nullopt);
        const auto save = [&] { return c.untitled ? a->session.SaveProject() : a->session.SaveProjectAs(); };
        EXPECT_EQ(save(), -1);
        ASSERT_EQ(a->prompt.ids(), std::vector<int>{7089});
        // The question's first argument is the path that would be written, after the extension and
        // desktop rules, not the text the user gave.
        EXPECT_EQ(std::get<std::string>(a->prompt.shown[0].args.at(0)), c.written);
        EXPECT_EQ(a->prompt.shown[0].buttons, Buttons::YesNo);
        EXPECT_EQ(readBytes(c.written), before);
        EXPECT_TRUE(a->prompt.scriptDone());
        if (c.untitled) {
            EXPECT_EQ(a->prompt.dialogData.at(1).location, c.named) << "shown again as typed";
        }
        // Yes: written there.
        a->prompt.clearLog();
        give();
        a->prompt.answer(7089, Answer::Yes);
        EXPECT_EQ(save(), 0);
        EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7089, 7003}));
        EXPECT_EQ(a->session.projectRecord.path, c.written);
        EXPECT_NE(readBytes(c.written), before);
        // Each case closes its instance, removes first.KRA and refills the targets, so the next
        // case starts from the same files.
        a->session.CleanupWorkFolder();
        fs::remove(dir_ / "proj/first.KRA");
        for (const std::string& f : {victim, txt, desk}) writeBytes(f, noise(333, f.size()));
    }
    // A name that is not there asks nothing.
    auto b = savedProject(dir_ / "proj/first.KRA");
    // A path that does not exist yet gets .KRA appended and triggers no question; only 7003 is
    // shown.
    b->prompt.file(std::string(dir_ / "proj/new.txt"));
    EXPECT_EQ(b->session.SaveProjectAs(), 0);
    EXPECT_EQ(b->prompt.ids(), std::vector<int>{7003});
    EXPECT_TRUE(fs::exists(dir_ / "proj/new.txt.KRA"));
}

TEST_F(ProjectRoads, OpenLoadsTheArchiveAndRefusesTheOpenOneAndMissingFiles)
{
    const std::string path = dir_ / "proj/Plant.KRA";
    // Destroying the instance is enough for b to open the archive below without a refusal.
    savedProject(path, "Plant B").reset();  // saved and closed

    auto b = instance();
    b->session.NewProject();
    const std::string untitledFolder = b->session.projectRecord.workFolder;
    b->prompt.file(path);
    // The open removes b's untitled work folder and loads the name, the comment and the station
    // and card tables back. It closes the views once and locks the archive.
    EXPECT_EQ(b->session.OpenProjectDialog(), 0);
    EXPECT_TRUE(b->prompt.shown.empty());
    const ProjectRecord& r = b->session.projectRecord;
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(r.fileTitle, "Plant.KRA");
    EXPECT_EQ(r.untitled, 0);
    EXPECT_EQ(r.modified, 0);
    EXPECT_FALSE(fs::exists(untitledFolder));
    EXPECT_TRUE(fs::exists(r.workFolder + "/KRAVin.KRAB"));
    EXPECT_EQ(b->session.g_projectName, "Plant B");
    EXPECT_EQ(b->session.g_projectComment, "first plant");
    EXPECT_EQ(b->tables.stationKind[0], 1);
    EXPECT_EQ(b->tables.stationVersion[0], 1);
    EXPECT_EQ(b->tables.stationUnitText[0], "ST0");
    EXPECT_EQ(b->tables.cardKind[0][2], 1);
    EXPECT_EQ(b->viewsClosed, 1);
    EXPECT_EQ(ProbeArchiveAccess(path), EACCES);

    // The open archive again, a missing file, a cancelled dialog: nothing changes.
    const std::string folder = r.workFolder;
    b->prompt.file(path);
    EXPECT_EQ(b->session.OpenProjectDialog(), -1);
    b->prompt.file(dir_ / "proj/none.KRA");
    EXPECT_EQ(b->session.OpenProjectDialog(), -1);
    b->prompt.file(std::nullopt);
    EXPECT_EQ(b->session.OpenProjectDialog(), -1);
    // The open archive by other names: another load would drop its edits too.
    fs::create_symlink(path, dir_ / "Link.KRA");
    // The same archive through a ./ step and through a symlink is refused just as its plain path
    // is.
    b->prompt.file(dir_ / "proj/./Plant.KRA");
    EXPECT_EQ(b->session.OpenProjectDialog(), -1);
    EXPECT_EQ(b->session.OpenProjectFile(dir_ / "Link.KRA"), OpenOutcome::AlreadyOpen);
    EXPECT_EQ(b->session.OpenProjectFile(dir_ / "proj/none.KRA"), OpenOutcome::Missing);
    // In order: 7011 for the open archive, 7010 for the missing file, nothing for the cancelled
    // dialog, then 7011 for the ./ path and for the symlink, and 7010 again.
    EXPECT_EQ(b->prompt.ids(), (std::vector<int>{7011, 7010, 7011, 7011, 7010}));
    EXPECT_EQ(r.workFolder, folder);
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(b->viewsClosed, 1);
}

TEST_F(ProjectRoads, SecondOpenerIsRefused)
{
    const std::string path = dir_ / "proj/Plant.KRA";
    auto a = savedProject(path);
    const auto bytes = readBytes(path);

    auto b = instance();
    b->prompt.file(path);
    // The second opener gets 0 back but is shown 7018. It stays on an untitled project, and the
    // archive bytes and a's lock are left untouched.
    EXPECT_EQ(b->session.OpenProjectDialog(), 0);
    EXPECT_EQ(b->prompt.ids(), (std::vector<int>{7018}));
    EXPECT_EQ(b->session.projectRecord.untitled, 1) << "the failed open leaves an untitled project";
    EXPECT_TRUE(b->session.projectRecord.path.empty());
    EXPECT_EQ(b->session.g_projectName, "Untitled");
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_TRUE(a->session.projectRecord.lock.held());

    // Once the first closes it, it opens.
    a->session.CleanupWorkFolder();
    // Once a has closed and released the lock, b opens the archive with no message.
    b->prompt.clearLog();
    b->prompt.file(path);
    EXPECT_EQ(b->session.OpenProjectDialog(), 0);
    EXPECT_TRUE(b->prompt.shown.empty());
    EXPECT_EQ(b->session.g_projectName, "Plant");
}

TEST_F(ProjectRoads, FailedSaveKeepsTheOldArchiveAndTheRecord)
{
    const std::string path = dir_ / "proj/Plant.KRA";
    auto a = savedProject(path);
    const auto before = readBytes(path);
    ProjectRecord& r = a->session.projectRecord;
    // A full-size unit file of noise is added, and the process file-size limit is set to 200000
    // bytes more than the old archive, so writing the new archive fails part way.
    fs::create_directories(r.workFolder + "/STN00");
    writeBytes(r.workFolder + "/STN00/CARD1.KRAB", noise(KRAVINA_UNIT_FILE_SIZE));
    r.modified = 1;
    int result = 0;
    {
        FileSizeLimit limit(before.size() + 200000);
        result = a->session.SaveProject();
    }
    EXPECT_NE(result, 0);
    // One 7013 box, with the archiver's text attached as its only text.
    EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7013}));
    EXPECT_EQ(a->prompt.texts.size(), 1u) << "the archiver's report is shown";
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(r.modified, 1);
    EXPECT_EQ(r.untitled, 0);
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(ProbeArchiveAccess(path), EACCES) << "the old archive stays locked";
    // Only Plant.KRA remains in proj, so the partly written archive was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "proj"), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

TEST_F(ProjectRoads, ASaveThatCannotWriteTheWorkFolderSaysWhy)
{
    struct Case {
        const char* name;
        int detail;
    };
    // Three ways the work folder cannot be used, each with its own detail id. Each case restores
    // the folder after the save, so the cleanup at the end of the case works.
    for (const Case c : {Case{"work folder gone", 7058}, Case{"past the file-size limit", 7060},
                         Case{"work folder read-only", 7056}}) {
        SCOPED_TRACE(c.name);
        if (c.detail == 7056 && ::geteuid() == 0) continue;  // root writes anyway
        const std::string path = dir_ / "proj/Plant.KRA";
        auto a = savedProject(path);
        const auto before = readBytes(path);
        const std::string work = a->session.projectRecord.workFolder;
        a->session.projectRecord.modified = 1;
        int result = 0;
        if (c.detail == 7058) {
            // The work folder is renamed away, so the save finds no folder at its path.
            fs::rename(work, work + ".away");
            result = a->session.SaveProject();
            fs::rename(work + ".away", work);
        } else if (c.detail == 7060) {
            // A 1000-byte limit stops the header file from being written.
            FileSizeLimit limit(1000);
            result = a->session.SaveProject();
        } else {
            // Read and execute rights only, so the header in the folder cannot be rewritten.
            fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec);
            result = a->session.SaveProject();
            fs::permissions(work, fs::perms::owner_all);
        }
        EXPECT_NE(result, 0);
        ASSERT_EQ(a->prompt.ids(), std::vector<int>{7013});
        EXPECT_EQ(a->prompt.shown[0].detail.id, c.detail);
        const std::string named = std::get<std::string>(a->prompt.shown[0].detail.args.at(0));
        // The detail names the folder when it is gone and the header file otherwise. The read-only
        // case also passes EACCES as its second argument.
        EXPECT_EQ(named, c.detail == 7058 ? work : work + "/KRAVin.KRAB");
        if (c.detail == 7056) {
            EXPECT_EQ(std::get<std::int64_t>(a->prompt.shown[0].detail.args.at(1)), EACCES);
        }
        EXPECT_EQ(readBytes(path), before);
        EXPECT_EQ(a->session.projectRecord.modified, 1);
        a->session.CleanupWorkFolder();
        fs::remove(path);
    }
}

TEST_F(ProjectRoads, FailedSaveAsKeepsPathAndLock)
{
    const std::string path = dir_ / "proj/Plant.KRA";
    auto a = savedProject(path);
    // Saving into a folder that does not exist fails with 7013, and keeps the old path, file title
    // and lock.
    a->prompt.file(dir_ / "missing-folder/Other.KRA");
    EXPECT_NE(a->session.SaveProjectAs(), 0);
    EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7013}));
    EXPECT_EQ(a->session.projectRecord.path, path);
    EXPECT_EQ(a->session.projectRecord.fileTitle, "Plant.KRA");
    EXPECT_EQ(ProbeArchiveAccess(path), EACCES);
}

TEST_F(ProjectRoads, SaveOverAProjectAnotherInstanceHasOpenIsRefused)
{
    // a keeps P.KRA open for the whole test, so its lock decides every refusal that follows.
    const std::string held = dir_ / "proj/P.KRA";
    auto a = savedProject(held, "Held");  // instance A works on P.KRA
    const auto bytes = readBytes(held);
    const std::string mine = dir_ / "proj/Mine.KRA";
    auto b = savedProject(mine, "Mine");

    // Save As onto A's project, and an untitled project saved there.
    b->prompt.file(held);
    // Save As onto a project held by another instance returns EACCES. The untitled save below does
    // the same; both show only 7018 and no extra text.
    EXPECT_EQ(b->session.SaveProjectAs(), EACCES);
    auto c = instance();
    c->session.NewProject();
    c->prompt.dialog([&](ProjectDialogData& d) {
        d.name = "Other";
        d.location = held;
        return true;
    });
    EXPECT_EQ(c->session.SaveProject(), EACCES);
    for (Instance* i : {b.get(), c.get()}) {
        EXPECT_EQ(i->prompt.ids(), (std::vector<int>{7018}));
        EXPECT_TRUE(i->prompt.texts.empty());
    }
    EXPECT_EQ(readBytes(held), bytes);
    EXPECT_TRUE(a->session.projectRecord.lock.holds(held));
    EXPECT_EQ(b->session.projectRecord.path, mine);
    EXPECT_TRUE(b->session.projectRecord.lock.holds(mine));
    EXPECT_EQ(c->session.projectRecord.untitled, 1);

    // A fourth instance is still refused P.KRA while A has it.
    auto d = instance();
    // An open of the held archive by yet another instance is refused with 7018 too.
    d->prompt.file(held);
    d->session.OpenProjectDialog();
    EXPECT_EQ(d->prompt.ids(), (std::vector<int>{7018}));

    // A saves its own project as often as it likes, and keeps it locked throughout.
    a->session.projectRecord.modified = 1;
    // The instance holding the lock saves over its own archive normally, and keeps the lock.
    EXPECT_EQ(a->session.SaveProject(), 0);
    EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7003}));
    EXPECT_TRUE(a->session.projectRecord.lock.holds(held));
}

TEST_F(ProjectRoads, OpenFailureShowsItsReasonInsideTheOneBox)
{
    const std::string fifo = dir_ / "proj/Pipe.KRA";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string manyEntries = dir_ / "proj/Many.KRA";
    std::vector<std::pair<std::string, std::string>> entries = {{"KRAVin.KRAB", "h"}};
    // 10000 directory entries plus the header make 10001, more than
    // ExtractLimits::Project().entries allows.
    for (int i = 0; i < 10000; ++i) entries.push_back({"D" + std::to_string(i) + "/", ""});
    writeBytes(manyEntries, kravin::test::storedZip(entries));
    const std::string twice = dir_ / "proj/Twice.KRA";
    writeBytes(twice,
               kravin::test::storedZip({{"KRAVin.KRAB", "h"}, {"STN00/CARD0.KRAB", "c"}, {"STN00/CARD0.KRAB", "d"}}));
    const std::string garbage = dir_ / "proj/Garbage.KRA";
    writeBytes(garbage, {'g', 'a', 'r', 'b', 'a', 'g', 'e', '\n'});
    // A sound archive cut short: by its last byte, and in its central directory.
    const auto whole = kravin::test::storedZip({{"KRAVin.KRAB", "h"}, {"STN00/CARD0.KRAB", "c"}});
    const std::string cutByOne = dir_ / "proj/CutByOne.KRA", cutInDirectory = dir_ / "proj/CutInDirectory.KRA";
    writeBytes(cutByOne, std::vector<unsigned char>(whole.begin(), whole.end() - 1));
    writeBytes(cutInDirectory, std::vector<unsigned char>(whole.begin(), whole.end() - 40));
    struct Case {
        std::string path;
        std::int64_t code;
        MessageDetail detail;
    };
    // Each case gives the code expected as the first argument of 7012, plus the detail id and its
    // arguments.
    const std::vector<Case> cases = {
        {fifo, EINVAL, {7041, {fifo}}},
        {manyEntries, kArchiveTooLarge, {7046, {std::int64_t{10001}, std::int64_t(ExtractLimits::Project().entries)}}},
        {garbage, 19, {7043, {garbage}}},
        {cutByOne, 19, {7044, {cutByOne, std::int64_t{19}}}},
        {cutInDirectory, 19, {7044, {cutInDirectory, std::int64_t{19}}}},
        {twice, kArchiveNameClash, {7045, {std::string("STN00/CARD0.KRAB")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto a = instance();
        a->prompt.file(c.path);
        // The open runs on its own thread and must finish within ten seconds; the FIFO case is the
        // one that could block.
        auto opened = std::async(std::launch::async, [&] { return a->session.OpenProjectDialog(); });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the open hangs";
        // The dialog returns 0 even when the open fails. The failure shows only as the single 7012
        // box and the untitled project left behind.
        EXPECT_EQ(opened.get(), 0);
        EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7012}));
        EXPECT_EQ(std::get<std::int64_t>(a->prompt.shown.at(0).args.at(0)), c.code);
        EXPECT_EQ(a->prompt.shown.at(0).detail.id, c.detail.id);
        EXPECT_EQ(a->prompt.shown.at(0).detail.args, c.detail.args);
        EXPECT_TRUE(a->prompt.texts.empty()) << "no second box";
        EXPECT_EQ(a->session.projectRecord.untitled, 1);
    }
}

TEST_F(ProjectRoads, OpenAndSaveSweepTemporaryFilesOfKilledSaves)
{
    const std::string path = dir_ / "proj/Plant.KRA";
    savedProject(path).reset();
    // A leftover temporary file beside the archive, named as an interrupted save would leave it.
    // Both open and save remove it.
    const std::string stale = dir_ / "proj/.Plant.KRA.KRAVin-save.a1B2c3";
    writeBytes(stale, noise(1000));
    auto a = instance();
    a->prompt.file(path);
    a->session.OpenProjectDialog();
    EXPECT_FALSE(fs::exists(stale)) << "open";

    writeBytes(stale, noise(1000));
    a->session.projectRecord.modified = 1;
    EXPECT_EQ(a->session.SaveProject(), 0);
    EXPECT_FALSE(fs::exists(stale)) << "save";
}

TEST_F(ProjectRoads, PropertiesEditNameAndCommentOfATitledProject)
{
    auto u = instance();
    u->session.NewProject();
    // An untitled project opens no properties dialog and returns 0.
    EXPECT_EQ(u->session.EditProjectProperties(), 0);
    EXPECT_TRUE(u->prompt.dialogData.empty()) << "an untitled project has no properties";

    const std::string path = dir_ / "proj/Plant.KRA";
    auto a = savedProject(path);
    ProjectRecord& r = a->session.projectRecord;
    // The dialog changes the name and the file title, then cancels. Only the file title is kept,
    // and modified stays 0.
    a->prompt.dialog([](ProjectDialogData& d) {
        d.name = "changed";
        d.fileTitle = "Browsed.KRA";
        return false;
    });
    EXPECT_EQ(a->session.EditProjectProperties(), -1);
    EXPECT_EQ(r.headerName(), "Plant");
    EXPECT_EQ(r.modified, 0);
    EXPECT_EQ(r.fileTitle, "Browsed.KRA") << "only the browsed file title survives Cancel";
    ASSERT_EQ(a->prompt.dialogData.size(), 1u);
    EXPECT_TRUE(a->prompt.dialogData[0].propertiesMode);
    EXPECT_EQ(a->prompt.dialogData[0].location, path);
    EXPECT_EQ(a->prompt.dialogData[0].comment, "first plant");

    // The 40-character name is cut to its first 31 characters in the header, the record and
    // g_projectName.
    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD";  // 40 characters
    a->prompt.dialog([&](ProjectDialogData& d) {
        d.name = longName;
        d.comment = "new comment";
        return true;
    });
    EXPECT_EQ(a->session.EditProjectProperties(), 0);
    EXPECT_EQ(r.headerName(), longName.substr(0, 31));
    EXPECT_EQ(a->session.g_projectName, longName.substr(0, 31));
    EXPECT_EQ(a->session.g_projectComment, "new comment");
    EXPECT_EQ(r.modified, 1);
    const auto header = readBytes(r.workFolder + "/KRAVin.KRAB");
    // In the header file the name starts at byte 64: 31 characters followed by a zero byte.
    EXPECT_EQ(std::string(header.begin() + 64, header.begin() + 64 + 31), longName.substr(0, 31));
    EXPECT_EQ(header[64 + 31], 0);
}

TEST_F(ProjectRoads, CloseRemovesTheWorkFolderAndReleasesTheLock)
{
    const std::string path = dir_ / "proj/Plant.KRA";
    auto a = savedProject(path);
    const std::string folder = a->session.projectRecord.workFolder;
    // Close removes the folder and clears the path and work folder. It releases the lock, so the
    // probe returns 0, and it leaves the temp folder empty while the archive stays.
    EXPECT_EQ(a->session.CleanupWorkFolder(), 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(a->session.projectRecord.workFolder.empty());
    EXPECT_TRUE(a->session.projectRecord.path.empty());
    EXPECT_EQ(ProbeArchiveAccess(path), 0);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(env_.tempFolder));
}

namespace {

// An old-format project folder: its header "KRAVin.KRA" in the oldest layout.
std::string makeOldProject(const std::string& folder, const std::string& name)
{
    fs::create_directories(folder + "/STN00");
    // A 144640-byte header with the name at offset 0, station 0's kind at 1024 and its version at
    // 1034, plus a zero-filled station info file.
    std::vector<unsigned char> header(144640, 0);
    std::memcpy(header.data(), name.data(), name.size());
    const char kind[5] = {'Q', 'V', '2', '0', '0'};
    std::memcpy(header.data() + 1024, kind, 5);  // station 0
    std::memcpy(header.data() + 1024 + 10, "1.00", 4);
    writeBytes(folder + "/KRAVin.KRA", header);
    writeBytes(folder + "/STN00/STNINF.KRA", std::vector<unsigned char>(361300, 0));
    return folder + "/KRAVin.KRA";
}

}  // namespace

TEST_F(ProjectRoads, OldFormatProjectIsOfferedForConversion)
{
    // With Ok to 7004, the old folder is loaded as an untitled, unlocked project. Its station info
    // is in the work folder as STNINF.KRAB, and station 0's kind resolves to 1.
    const std::string old = makeOldProject(dir_ / "old", "Old plant");
    auto a = instance();
    a->prompt.file(old);
    a->prompt.answer(7004, Answer::Ok);
    EXPECT_EQ(a->session.OpenProjectDialog(), 0);
    EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7004}));
    const ProjectRecord& r = a->session.projectRecord;
    EXPECT_EQ(r.untitled, 1);
    EXPECT_TRUE(r.path.empty());
    EXPECT_FALSE(r.lock.held());
    EXPECT_EQ(a->session.g_projectName, "Old plant");
    EXPECT_TRUE(fs::exists(r.workFolder + "/STN00/STNINF.KRAB"));
    EXPECT_EQ(a->tables.stationKind[0], 1);
    // Saving asks for a name.
    a->prompt.dialog([&](ProjectDialogData& d) {
        EXPECT_EQ(d.name, "Old plant");
        d.location = dir_ / "proj/Converted.KRA";
        return true;
    });
    // The save goes through the dialog, which proposes the old project's name, and writes a new
    // archive.
    EXPECT_EQ(a->session.SaveProject(), 0);
    EXPECT_TRUE(fs::exists(dir_ / "proj/Converted.KRA"));

    auto b = instance();
    b->prompt.file(old);
    // Cancel to 7004 leaves an untitled empty project.
    b->prompt.answer(7004, Answer::Cancel);
    EXPECT_EQ(b->session.OpenProjectDialog(), 0);
    EXPECT_EQ(b->session.g_projectName, "Untitled");
    EXPECT_EQ(b->session.projectRecord.untitled, 1);
}

TEST_F(ProjectRoads, DamagedOrForeignArchivesAreNotOfferedForConversion)
{
    const std::string path = dir_ / "proj/Plant.KRA";
    savedProject(path).reset();
    // Three files that are not projects: half of a saved archive, random bytes, and a ZIP of a
    // folder with no header.
    auto bytes = readBytes(path);
    bytes.resize(bytes.size() / 2);
    writeBytes(dir_ / "proj/Damaged.KRA", bytes);
    writeBytes(dir_ / "proj/Foreign.KRA", noise(4000));
    fs::create_directories(dir_ / "photos");
    writeBytes(dir_ / "photos/a.jpg", noise(100));
    ASSERT_TRUE(ZipFolder(dir_ / "proj/Photos.KRA", dir_ / "photos"));  // a ZIP, but no project

    for (const char* name : {"Damaged.KRA", "Foreign.KRA", "Photos.KRA"}) {
        auto a = instance();
        a->prompt.file(dir_ / (std::string("proj/") + name));
        EXPECT_EQ(a->session.OpenProjectDialog(), 0);
        EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7012})) << name;
        ASSERT_EQ(a->prompt.shown.size(), 1u);
        EXPECT_NE(std::get<std::int64_t>(a->prompt.shown[0].args.at(0)), 0);
        EXPECT_EQ(a->session.projectRecord.untitled, 1);
        // Only one folder remains in the temp folder, so the folder from the failed extraction was
        // removed.
        const auto folders = std::count_if(fs::directory_iterator(env_.tempFolder), fs::directory_iterator(),
                                           [](const fs::directory_entry& e) { return e.is_directory(); });
        EXPECT_EQ(folders, 1) << "the failed extraction's folder is gone";
    }
}

TEST_F(ProjectRoads, ArchiveWithEscapingEntriesIsRefused)
{
    const std::string path = dir_ / "proj/Evil.KRA";
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    static const char payload[] = "payload";
    // A sound header entry beside an entry whose raw name climbs two levels with backslashes.
    zip_file_add(za, "KRAVin.KRAB", zip_source_buffer(za, payload, 7, 0), 0);
    zip_file_add(za, "..\\..\\evil.txt", zip_source_buffer(za, payload, 7, 0), ZIP_FL_ENC_RAW);
    ASSERT_EQ(zip_close(za), 0);

    auto a = instance();
    a->prompt.file(path);
    EXPECT_EQ(a->session.OpenProjectDialog(), 0);
    EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7012}));
    // Detail 7032 names the refused entry, and nothing is written above the temp folder or dir_.
    EXPECT_EQ(a->prompt.shown[0].detail.id, 7032);
    EXPECT_EQ(a->prompt.shown[0].detail.args, (kravin::res::MessageArgs{"..\\..\\evil.txt"}));
    EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "tmp/../evil.txt"));
    EXPECT_EQ(a->session.projectRecord.untitled, 1);
}

// A header cut short would read as a project without stations and cards, and a save
// would write that over the archive, leaving its unit files unnamed: the open is
// refused as damage and the archive stays as it was. The sizes versions write open.
TEST_F(ProjectRoads, HeaderOfASizeNoVersionWritesIsRefusedAndTheOlderLayoutOpens)
{
    const std::string path = dir_ / "proj/Plant.KRA";
    savedProject(path).reset();
    ASSERT_TRUE(UnzipArchive(path, dir_ / "plant"));
    const std::string header = dir_ / "plant/KRAVin.KRAB";
    const auto whole = readBytes(header);
    // Sizes 10 and 1024, and one byte either side of 148992, are each refused. The detail lists
    // the name, the size found and the two sizes 148992 and 144640.
    for (const std::size_t size : {std::size_t{10}, std::size_t{1024}, std::size_t{148991}, std::size_t{148993}}) {
        SCOPED_TRACE(size);
        auto cut = whole;
        cut.resize(size);
        writeBytes(header, cut);
        const std::string damaged = dir_ / "proj/Damaged.KRA";
        ASSERT_TRUE(ZipFolder(damaged, dir_ / "plant"));
        const auto bytes = readBytes(damaged);
        auto a = instance();
        // The instance starts with a new project, so the failed open can be seen to leave it
        // untitled and with no path.
        a->session.NewProject();
        a->prompt.file(damaged);
        EXPECT_EQ(a->session.OpenProjectDialog(), 0);
        ASSERT_EQ(a->prompt.ids(), (std::vector<int>{7012}));
        EXPECT_EQ(a->prompt.shown[0].args, (kravin::res::MessageArgs{std::int64_t{kArchiveNotProject}}));
        EXPECT_EQ(a->prompt.shown[0].detail.id, 7062);
        EXPECT_EQ(a->prompt.shown[0].detail.args,
                  (kravin::res::MessageArgs{std::string("KRAVin.KRAB"), std::int64_t(size), std::int64_t{148992},
                                            std::int64_t{144640}}));
        EXPECT_EQ(a->session.projectRecord.untitled, 1);
        EXPECT_TRUE(a->session.projectRecord.path.empty()) << "no save reaches the damaged archive";
        EXPECT_EQ(readBytes(damaged), bytes);
    }

    // A header of the layout before 1.20 (132-byte records) still opens, its records converted.
    std::vector<unsigned char> old(144640, 0);
    // Version text at offset 0, name at 64, station 0's kind at 1024, its unit text at 1029 and
    // its version at 1034.
    const std::string version = "ORVANTEK KRAV3 Version 1.19";
    std::memcpy(old.data(), version.data(), version.size());
    std::memcpy(old.data() + 64, "Old plant", 9);
    std::memcpy(old.data() + 1024, "QV200", 5);  // station 0: kind, unit text, version
    std::memcpy(old.data() + 1024 + 5, "ST0", 3);
    std::memcpy(old.data() + 1024 + 10, "1.00", 4);
    writeBytes(header, old);
    const std::string older = dir_ / "proj/Older.KRA";
    ASSERT_TRUE(ZipFolder(older, dir_ / "plant"));
    auto b = instance();
    b->prompt.file(older);
    EXPECT_EQ(b->session.OpenProjectDialog(), 0);
    EXPECT_TRUE(b->prompt.shown.empty()) << b->prompt.ids().size();
    EXPECT_EQ(b->session.projectRecord.untitled, 0);
    EXPECT_EQ(b->session.g_projectName, "Old plant");
    EXPECT_EQ(b->tables.stationKind[0], 1);
    EXPECT_EQ(b->tables.stationUnitText[0], "ST0");
}

TEST_F(ProjectRoads, NewerProjectWarnsAndAsksBeforeItIsSavedInTheOlderLayout)
{
    // A project written by version 9.0.0.
    const std::string folder = dir_ / "newer";
    // The library's version text is changed only to create this project. StampProjectVersion then
    // resets it before any session runs.
    KRAVinA_Proj_Set_Version("ORVANTEK KRAV3 Version 9.0.0");
    ASSERT_EQ(KRAVinA_Proj_Create("Future", "", "", folder.c_str()), 1);
    ASSERT_EQ(StampProjectVersion(), 0);
    const std::string path = dir_ / "proj/Future.KRA";
    ASSERT_TRUE(ZipFolder(path, folder));

    auto a = instance();
    a->prompt.file(path);
    EXPECT_EQ(a->session.OpenProjectDialog(), 0);
    // Opening shows 7005 and sets newerVersionProject.
    EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7005}));
    EXPECT_EQ(a->session.g_projectName, "Future");
    EXPECT_TRUE(a->session.newerVersionProject);

    const auto before = readBytes(path);
    // Each save asks 7031 first. No returns -1 and leaves the archive alone; Yes saves and clears
    // the flag.
    a->prompt.answer(7031, Answer::No);
    EXPECT_EQ(a->session.SaveProject(), -1);
    EXPECT_EQ(readBytes(path), before);
    a->prompt.answer(7031, Answer::Yes);
    EXPECT_EQ(a->session.SaveProject(), 0);
    EXPECT_EQ(a->prompt.ids(), (std::vector<int>{7005, 7031, 7031, 7003}));
    EXPECT_FALSE(a->session.newerVersionProject);
}

TEST_F(ProjectRoads, UnknownKindsAreReportedAndKept)
{
    // A project whose card 0 of station 5 is of a kind the masters lack.
    const std::string folder = dir_ / "unknown";
    // Card 0 of station 5 gets kind ZZZ, which the masters lack, together with the values 3 and 4.
    ASSERT_EQ(KRAVinA_Proj_Create("P", "", "", folder.c_str()), 1);
    ASSERT_EQ(KRAVinA_Proj_Update_Sys(1, 5, 0, "ZZZ     ", "U", "1.00", "", 3, 4, folder.c_str()), 0);
    const std::string path = dir_ / "proj/Plant.KRA";
    ASSERT_TRUE(ZipFolder(path, folder));

    auto b = instance();
    b->prompt.file(path);
    EXPECT_EQ(b->session.OpenProjectDialog(), 0);
    // 7030 reports one unknown kind, and the table keeps 0 for that card.
    EXPECT_EQ(b->prompt.ids(), (std::vector<int>{7030}));
    EXPECT_EQ(std::get<std::int64_t>(b->prompt.shown[0].args.at(0)), 1);
    EXPECT_EQ(b->tables.cardKind[5][0], 0);
    ASSERT_EQ(b->session.SaveProject(), 0);
    b->session.CleanupWorkFolder();

    // A save and a reopen in a fresh instance keep the unknown kind text and x exactly as written.
    auto c = instance();
    c->prompt.file(path);
    EXPECT_EQ(c->session.OpenProjectDialog(), 0);
    char kind[8];
    int x = 0, y = 0;
    KRAVinA_Proj_Get_Sys(5, 0, kind, nullptr, nullptr, nullptr, &x, &y);
    EXPECT_EQ(std::string(kind, 8), "ZZZ     ");
    EXPECT_EQ(x, 3);
}

TEST_F(ProjectRoads, StartRemovesWorkFoldersOfCrashedRunsOnly)
{
    // The live instance's work folder must survive the sweep that the next instance makes.
    auto live = instance();
    live->session.NewProject();
    const std::string crashed = MakeTempWorkFolder(env_.tempFolder);
    {
        WorkFolderLock killed;  // released as a killed run's is: folder and mark stay
        ASSERT_TRUE(killed.acquire(crashed));
        fs::create_directories(crashed + "/STN00");
        writeBytes(crashed + "/KRAVin.KRAB", noise(100));
    }
    const std::string foreign = env_.tempFolder + "/{11111111-2222-3333-4444-555555555555}";
    fs::create_directories(foreign + "/sub");
    writeBytes(foreign + "/sub/data", noise(10));

    // Building the instance alone triggers the sweep. It removes the folder whose lock was left
    // behind, and keeps the live folder and the brace-named folder that has no lock.
    auto next = instance();
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_TRUE(fs::exists(live->session.projectRecord.workFolder + "/KRAVin.KRAB"));
    EXPECT_TRUE(fs::exists(foreign + "/sub/data")) << "not made by us";
}

TEST(FormatNowText, HasTheFixedShape)
{
    // Only the separators and the length are checked, not the digits, so any current time passes.
    const std::string t = FormatNowText();
    ASSERT_EQ(t.size(), 19u);
    for (std::size_t i : {4u, 7u}) EXPECT_EQ(t[i], '/');
    EXPECT_EQ(t[10], ' ');
    for (std::size_t i : {13u, 16u}) EXPECT_EQ(t[i], ':');
}

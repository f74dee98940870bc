/*
 * Drives the main frame through its menu commands inside ShellFixture and checks what each command
 * does to the project, the views, the profile file and the prompts shown. Prompts do not block:
 * the scripted prompt answers with queued answers and files and logs each message id, so tests
 * assert on that list. start() builds the application and frame, optionally with a command-line
 * project and view hooks, and trigger runs a command only while it is enabled. Several tests put
 * the process under a file-size limit for one scoped block so that writes fail, then check that
 * the failure is reported once and nothing on disk changed.
 */
#include "child_frame.h"
#include "command_ids.h"
#include "archive.h"
#include "dialog_parts.h"
#include "main_frame.h"
#include "modal_script.h"
#include "online_shell.h"
#include "option_dialog.h"
#include "shell_fixture.h"
#include "file_size_limit.h"
#include "text_codec.h"
#include "vuken_sim.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <set>

namespace kravin::shell {
namespace {

using test::ShellFixture;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

class MainFrameTest : public ShellFixture {};

// With no project path a new untitled project is made, the System view opened and activated, the
// masters and field-name tables loaded, and no prompt shown.
TEST_F(MainFrameTest, StartsOnANewProjectWithTheSystemView)
{
    start();
    EXPECT_TRUE(frame().isVisible());
    EXPECT_TRUE(frame().views().frameExists(ViewKind::System));
    EXPECT_EQ(frame().views().state(ViewKind::System), SlotOpen);
    EXPECT_EQ(frame().activeKind(), ViewKind::System);
    EXPECT_EQ(title(), "KRAVin3 - System Configuration [Untitled]");
    EXPECT_TRUE(session().g_projectOpen);
    EXPECT_TRUE(session().projectRecord.untitled);
    EXPECT_FALSE(app->masters().station.name[1].empty());
    int groups = 0;
    for (const FieldNameGroup& g : app->fieldNames()) groups += g.count > 0;
    EXPECT_GT(groups, 0);
    EXPECT_TRUE(prompt.ids().empty());
}

// Properties stays off until the project has a file. Save As shows only 7003, New on an unchanged
// project asks nothing, Open takes the path queued with prompt.file, and scriptDone confirms each
// queued answer and file was used.
TEST_F(MainFrameTest, SaveOpenSaveAsAndNewThroughTheMenu)
{
    start();
    EXPECT_FALSE(frame().action(cmd::FileProperties)->isEnabled());
    const std::string first = dir / "plant.KRA";
    saveAs("Plant", first);
    EXPECT_TRUE(exists(first));
    EXPECT_EQ(prompt.ids(), std::vector<int>{7003});
    EXPECT_EQ(title(), "KRAVin3 - System Configuration [Plant]");
    EXPECT_TRUE(frame().action(cmd::FileProperties)->isEnabled());

    // New: nothing changed, so nothing is asked.
    prompt.clearLog();
    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    EXPECT_TRUE(prompt.ids().empty());
    EXPECT_EQ(title(), "KRAVin3 - System Configuration [Untitled]");

    // Open the saved file.
    prompt.file(first);
    ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    EXPECT_EQ(title(), "KRAVin3 - System Configuration [Plant]");
    EXPECT_EQ(session().projectRecord.path, first);
    EXPECT_TRUE(frame().views().frameExists(ViewKind::System));

    // Save As another file.
    const std::string second = dir / "copy.KRA";
    prompt.file(second);
    ASSERT_TRUE(frame().trigger(cmd::FileSaveAs));
    EXPECT_TRUE(exists(second));
    EXPECT_EQ(session().projectRecord.path, second);
    EXPECT_TRUE(prompt.scriptDone());
}

// With modified set, New asks 7001: Cancel keeps the saved project and its title, No drops the
// changes and gives an untitled project.
TEST_F(MainFrameTest, NewAsksToSaveAModifiedProject)
{
    start();
    saveAs("Plant", dir / "plant.KRA");
    prompt.clearLog();

    session().projectRecord.modified = 1;
    prompt.answer(7001, model::Answer::Cancel);
    frame().trigger(cmd::FileNew);
    EXPECT_EQ(title(), "KRAVin3 - System Configuration [Plant]");

    prompt.answer(7001, model::Answer::No);
    frame().trigger(cmd::FileNew);
    EXPECT_EQ(title(), "KRAVin3 - System Configuration [Untitled]");
    EXPECT_EQ(prompt.ids(), (std::vector<int>{7001, 7001}));
}

TEST_F(MainFrameTest, OpenCancelledAtTheSaveQuestionShowsNoFileDialog)
{
    start();
    session().projectRecord.modified = 1;
    prompt.answer(7001, model::Answer::Cancel);
    frame().trigger(cmd::FileOpen);
    EXPECT_TRUE(prompt.fileChoices.empty());
}

// close() returns false while the save question is cancelled, so the frame stays; once allowed,
// the views are torn down and the System frame is gone.
TEST_F(MainFrameTest, ClosingAsksToSaveAndCancelKeepsTheProgramOpen)
{
    start();
    session().projectRecord.modified = 1;
    prompt.answer(7001, model::Answer::Cancel);
    EXPECT_FALSE(frame().close());
    EXPECT_TRUE(frame().isVisible());
    prompt.answer(7001, model::Answer::No);
    EXPECT_TRUE(frame().close());
    EXPECT_TRUE(frame().views().closingAllViews());
    EXPECT_FALSE(frame().views().frameExists(ViewKind::System));
}

// ViewHooks reporting a view in edit mode: nameId is the name shown in prompt 7000, id 6002 also
// makes a ladder edit pending, and commits counts each commit the frame asks for.
struct EditingView : ViewHooks {
    int nameId = 0;
    int commits = 0;
    int editModeViewNameId() override { return nameId; }
    bool ladderPending() override { return nameId == 6002; }
    bool commitLadder() override
    {
        ++commits;
        return true;
    }
};

// A pending view edit is asked about first (7000) and the project's changes (7001) only after OK;
// the 7000 prompt carries the view name, "Ladder Setting " for id 6002.
TEST_F(MainFrameTest, DiscardingAViewEditStillOffersToSaveTheProject)
{
    EditingView edits;
    start(std::nullopt, &edits);
    session().projectRecord.modified = 1;
    edits.nameId = 6002;

    // Cancel at 7000: nothing else is asked, nothing happens.
    prompt.answer(7000, model::Answer::Cancel);
    frame().trigger(cmd::FileNew);
    EXPECT_EQ(prompt.ids(), std::vector<int>{7000});
    ASSERT_EQ(prompt.shown[0].args.size(), 1u);
    EXPECT_EQ(std::get<std::string>(prompt.shown[0].args[0]), "Ladder Setting ");

    // OK at 7000 drops the view's edit; the project's changes are still asked for.
    prompt.clearLog();
    prompt.answer(7000, model::Answer::Ok);
    prompt.answer(7001, model::Answer::No);
    frame().trigger(cmd::FileNew);
    EXPECT_EQ(prompt.ids(), (std::vector<int>{7000, 7001}));
    EXPECT_EQ(edits.commits, 0);  // the dropped edit is not committed

    // Save while a view edits: 7002 and no save.
    prompt.clearLog();
    frame().trigger(cmd::FileSave);
    EXPECT_EQ(prompt.ids(), std::vector<int>{7002});
    EXPECT_TRUE(prompt.dialogData.empty());
}

// A view command is off while its own view is open, and the block list also needs a selected card;
// activating a view changes the title's middle part.
TEST_F(MainFrameTest, ViewCommandsFollowTheOpenFrames)
{
    start();
    EXPECT_FALSE(frame().action(cmd::ViewSystem)->isEnabled());
    EXPECT_TRUE(frame().action(cmd::ViewDenTan)->isEnabled());
    EXPECT_FALSE(frame().action(cmd::ViewBlkList)->isEnabled());  // no card selected
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    EXPECT_EQ(frame().activeKind(), ViewKind::DenTan);
    EXPECT_EQ(title(), "KRAVin3 - Communication Terminal Connection [Untitled]");
    EXPECT_FALSE(frame().action(cmd::ViewDenTan)->isEnabled());
    // The view's commands wait for a view that answers them.
    EXPECT_FALSE(frame().action(cmd::EditCut)->isEnabled());
    EXPECT_FALSE(frame().trigger(cmd::ViewDenTan));  // disabled commands do not run
}

// Reports card 1 selected and a unit that allows block views, which together enable the block list
// command.
struct CardSelected : ViewHooks {
    bool unitAllowsBlockViews() override { return true; }
    int currentCard() override { return 1; }
};

// Opening the block list replaces the System view. Closing it brings System back only once the
// event loop runs, so the reopen is queued, and afterwards exactly one sub-window remains.
TEST_F(MainFrameTest, ClosingABlockViewReopensSystemAfterItsFrameIsGone)
{
    CardSelected hooks;
    start(std::nullopt, &hooks);
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    EXPECT_FALSE(frame().views().frameExists(ViewKind::System));
    ChildFrame* list = frame().frame(ViewKind::BlkList);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->close());
    EXPECT_FALSE(frame().views().frameExists(ViewKind::System));  // not inside the close
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame().views().frameExists(ViewKind::System));
    EXPECT_EQ(frame().mdiArea()->subWindowList().size(), 1);
}

// The communication view opened from the block list queues a reopen of System, and two event-loop
// passes let it finish. DenTan must stay active and last in stacking order, where Qt puts the
// topmost window, so System does not cover it.
TEST_F(MainFrameTest, CommunicationViewFromTheBlockListStaysInFrontOfTheReopenedSystem)
{
    CardSelected hooks;
    start(std::nullopt, &hooks);
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame().views().frameExists(ViewKind::System));
    ASSERT_TRUE(frame().views().frameExists(ViewKind::DenTan));
    EXPECT_EQ(frame().mdiArea()->activeSubWindow(), frame().frame(ViewKind::DenTan));
    const QList<QMdiSubWindow*> order = frame().mdiArea()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.back(), frame().frame(ViewKind::DenTan));
}

// Six entries, 100% first. syncZoomBox selects 75% for 0.75, and 0.33, not an entry, leaves the
// box at 100%. With views closed and refresh run, applyZoomText gives -1, parseZoomText's no-view
// code, and the box is disabled.
TEST_F(MainFrameTest, ZoomBoxHandsItsValueOnlyWithAView)
{
    start();
    QComboBox* zoom = frame().zoomBox();
    ASSERT_EQ(zoom->count(), 6);
    EXPECT_EQ(zoom->currentText(), "100%");
    EXPECT_EQ(frame().applyZoomText(QStringLiteral("25%")), 0);
    frame().syncZoomBox(0.75);
    EXPECT_EQ(zoom->currentText(), "75%");
    frame().syncZoomBox(0.33);  // not an entry
    EXPECT_EQ(zoom->currentText(), "100%");
    frame().views().closeAllViews();
    frame().refresh();
    EXPECT_EQ(frame().applyZoomText(QStringLiteral("25%")), -1);
    EXPECT_FALSE(zoom->isEnabled());
}

// Renders the frame off screen: six menu titles with mnemonics removed, and a toolbar named
// "toolbar" whose command buttons, the actions carrying data, each have an icon, at least 20 of
// them.
TEST_F(MainFrameTest, RenderedFrameShowsMenusAndToolbar)
{
    start();
    const QImage shot = frame().grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), frame().size());

    QStringList titles;
    for (QAction* a : frame().menuBar()->actions()) titles << a->text().remove(QLatin1Char('&'));
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Operation", "Window", "Help"}));

    auto* bar = frame().findChild<QToolBar*>(QStringLiteral("toolbar"));
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator() || !a->data().isValid()) continue;
        EXPECT_FALSE(a->icon().isNull()) << a->data().toInt();
        ++buttons;
    }
    EXPECT_GE(buttons, 20);

    // The toolbar's strip carries drawn icons: many colours, not a blank band.
    const QRect strip = bar->geometry().intersected(shot.rect());
    ASSERT_FALSE(strip.isEmpty());
    std::set<QRgb> colours;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);

    // The menu bar lies above the toolbar and the MDI area below both.
    EXPECT_LT(frame().menuBar()->geometry().bottom(), bar->geometry().top() + 1);
    EXPECT_GE(frame().mdiArea()->geometry().top(), bar->geometry().bottom());
}

// A save that would grow the archive past the process's file-size limit: the save's
// own error, the edits kept, the old archive and its folder as they were.
TEST_F(MainFrameTest, ASavePastTheFileSizeLimitEndsInTheSaveError)
{
    // The counter must read 0 afterwards, so the limit shows only through the save's own error
    // handling.
    test::FileSizeSignalCounter signals;  // the tool's start-up decides what the signal does
    start();
    const std::string path = dir / "big/Big.KRA";
    std::filesystem::create_directories(dir / "big");
    saveAs("Big", path);
    const auto archive = test::readBytes(path);
    // Incompressible bytes that take the archive past the limit.
    std::vector<unsigned char> noise(3u << 20);
    std::uint32_t x = 12345;
    for (unsigned char& b : noise) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
    // Put in the work folder so the next save packs it into the archive.
    test::writeBytes((std::filesystem::path(session().projectRecord.workFolder) / "extra.bin").string(), noise);
    session().projectRecord.modified = 1;
    prompt.clearLog();
    {
        // The limit holds only inside this block; the later save runs without it.
        test::FileSizeLimit limit(1u << 20, false);
        ASSERT_TRUE(frame().trigger(cmd::FileSave));
    }
    EXPECT_EQ(test::FileSizeSignalCounter::count().load(), 0);
    // The failure shows 7013 once and never the success prompt 7003; the project stays modified
    // and at its path, the old archive is unchanged byte for byte, and no leftover file sits
    // beside it.
    const std::vector<int> ids = prompt.ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 7013), 1) << ::testing::PrintToString(ids);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 7003), 0);
    EXPECT_EQ(session().projectRecord.modified, 1);
    EXPECT_EQ(session().projectRecord.path, path);
    EXPECT_TRUE(test::readBytes(path) == archive);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "big")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Big.KRA"});
    // Without the limit the same project saves.
    prompt.clearLog();
    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    EXPECT_EQ(prompt.ids(), std::vector<int>{7003});
    EXPECT_EQ(session().projectRecord.modified, 0);
}

// A new project whose header cannot be written says so at once, naming the file and
// the file-size limit, on both roads that make one: the start and File > New.
TEST_F(MainFrameTest, ANewProjectThatCannotBeWrittenSaysWhy)
{
    test::FileSizeSignalCounter signals;  // the tool's start-up decides what the signal does
    // Collects the 7067 prompts shown; expectOneHeaderBox requires exactly one, whose detail is
    // message 7060 naming KRAVin.KRAB in the work folder.
    const auto headerBoxes = [this] {
        std::vector<test::ScriptedPrompt::Shown> boxes;
        for (const auto& s : prompt.shown)
            if (s.id == 7067) boxes.push_back(s);
        return boxes;
    };
    const auto expectOneHeaderBox = [&](const char* road) {
        const auto boxes = headerBoxes();
        ASSERT_EQ(boxes.size(), 1u) << road << ": " << ::testing::PrintToString(prompt.ids());
        EXPECT_EQ(boxes[0].detail.id, 7060) << road;
        ASSERT_FALSE(boxes[0].detail.args.empty()) << road;
        EXPECT_EQ(std::get<std::string>(boxes[0].detail.args[0]),
                  (std::filesystem::path(session().projectRecord.workFolder) / "KRAVin.KRAB").string())
            << road;
    };
    {
        // A 1024-byte limit holds only while start runs, and below only while File > New runs.
        test::FileSizeLimit limit(1024, false);
        start();
    }
    expectOneHeaderBox("start");
    prompt.clearLog();
    {
        test::FileSizeLimit limit(1024, false);
        ASSERT_TRUE(frame().trigger(cmd::FileNew));
    }
    expectOneHeaderBox("File > New");
    EXPECT_EQ(test::FileSizeSignalCounter::count().load(), 0);

    // Without the limit a new project is made as ever, without a word.
    prompt.clearLog();
    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(title(), "KRAVin3 - System Configuration [Untitled]");
}

TEST_F(MainFrameTest, ShutdownRemovesTheWorkFolderAndKeepsThePlacement)
{
    // Close and shutdown remove the work folder and store the System frame's placement;
    // SYSSET_RIGHT is the left edge 10 plus width 400, so 410.
    start();
    const std::string work = session().projectRecord.workFolder;
    ASSERT_TRUE(exists(work));
    frame().frame(ViewKind::System)->setGeometry(10, 20, 400, 300);
    ASSERT_TRUE(frame().close());
    shell::runShutdown(*app);
    EXPECT_FALSE(exists(work));
    profile->sync();
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/SYSSET_RIGHT")).toInt(), 410);
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/SYSSET_LENGTH")).toInt(), 44);
    app.reset();
}

TEST_F(MainFrameTest, ShortOldProjectIsOfferedAndConvertedLeavingTheOriginal)
{
    // An old project whose header lost its end: the name and station 0 are still in it.
    start();
    // The first station kind of the shipped tables, in its first version.
    const std::string kind = app->masters().station.name[1].substr(0, 4);
    const std::string& version = app->masters().station.versions[1][0];
    ASSERT_EQ(version.size(), 4u);
    std::filesystem::create_directories(dir / "old/STN00");
    // A hand-made old project: a 2000-byte zeroed header with the name at offset 0, the station
    // kind at 1024 and its version at 1034, beside a zero-filled STNINF.KRA in STN00.
    std::vector<unsigned char> header(2000, 0);
    std::memcpy(header.data(), "Old plant", 9);
    std::memcpy(header.data() + 1024, kind.data(), kind.size());
    std::memcpy(header.data() + 1034, version.data(), 4);
    const std::string old = dir / "old/KRAVin.KRA";
    test::writeBytes(old, header);
    test::writeBytes(dir / "old/STN00/STNINF.KRA", std::vector<unsigned char>(361300, 0));

    // Ok at 7004 converts it into an untitled project with no path, .KRAB files in its work
    // folder, the header's name, and station 0 of kind 1, the table index the kind came from.
    prompt.file(old);
    prompt.answer(7004, model::Answer::Ok);
    ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    EXPECT_EQ(prompt.ids(), (std::vector<int>{7004}));
    const model::ProjectRecord& r = session().projectRecord;
    EXPECT_TRUE(r.untitled);
    EXPECT_TRUE(r.path.empty());
    EXPECT_EQ(session().g_projectName, "Old plant");
    EXPECT_EQ(app->systemTables().stationKind[0], 1);
    EXPECT_TRUE(exists(r.workFolder + "/KRAVin.KRAB"));
    EXPECT_TRUE(exists(r.workFolder + "/STN00/STNINF.KRAB"));
    EXPECT_TRUE(frame().views().frameExists(ViewKind::System));

    // Saved under a new name; the old files stay as they were.
    saveAs("Old plant", dir / "Converted.KRA");
    EXPECT_TRUE(exists(dir / "Converted.KRA"));
    EXPECT_FALSE(session().projectRecord.untitled);
    EXPECT_EQ(test::readBytes(old), header);
    std::set<std::string> oldFiles;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "old"))
        oldFiles.insert(e.path().lexically_relative(dir / "old").string());
    EXPECT_EQ(oldFiles, (std::set<std::string>{"KRAVin.KRA", "STN00", "STN00/STNINF.KRA"}));
}

TEST_F(MainFrameTest, CommandLineProjectThatDoesNotLoadLeavesAnUntitledOne)
{
    // Bytes that are no archive: the command-line load fails, the reason is shown, and an untitled
    // project with the System view is used.
    const std::string broken = dir / "broken.KRA";
    test::writeBytes(broken, {'n', 'o', 't', ' ', 'z', 'i', 'p'});
    prompt.answer(7004, model::Answer::Cancel);  // not offered as an old project either way
    start(broken);
    EXPECT_TRUE(session().projectRecord.untitled);
    EXPECT_NE(session().projectRecord.path, broken);
    EXPECT_TRUE(frame().views().frameExists(ViewKind::System));
    EXPECT_FALSE(prompt.ids().empty());  // the reason was shown
}

// The project header entry of a saved archive with its CRC, or its declared size,
// changed in both of its headers: the archive opens, its entry does not extract.
std::vector<unsigned char> damageHeaderEntry(std::vector<unsigned char> zip, bool crc)
{
    // Reads a little-endian 16-bit field, as ZIP stores them.
    const auto get16 = [&](std::size_t at) { return static_cast<unsigned>(zip[at] | zip[at + 1] << 8); };
    // Either flips bits in the first byte of a CRC field or rewrites a 4-byte size field as the
    // value 1.
    const auto change32 = [&](std::size_t at) {
        if (crc) zip[at] ^= 0x5a;
        else for (std::size_t k = 0; k < 4; ++k) zip[at + k] = k == 0 ? 1 : 0;  // one byte
    };
    const std::string name = "KRAVin.KRAB";
    int found = 0;
    // Scans for central directory records, signature "PK" 1 2; bytes 28–29 hold the name length
    // and the name starts at 46.
    for (std::size_t at = 0; at + 46 < zip.size(); ++at) {
        if (zip[at] != 'P' || zip[at + 1] != 'K' || zip[at + 2] != 1 || zip[at + 3] != 2) continue;
        if (std::string(zip.begin() + static_cast<long>(at) + 46,
                        zip.begin() + static_cast<long>(at + 46 + get16(at + 28))) != name)
            continue;
        // Bytes 42–45 hold the 32-bit offset of the entry's local header, read as two 16-bit
        // halves.
        const std::size_t local = get16(at + 42) | get16(at + 44) << 16;
        // The CRC is at 16 in the central record and 14 in the local header, the uncompressed size
        // at 24 and 22; changing both copies makes the two headers agree, so the archive opens and
        // only this entry fails to extract.
        change32(crc ? at + 16 : at + 24);
        change32(crc ? local + 14 : local + 22);
        ++found;
    }
    EXPECT_EQ(found, 1);
    return zip;
}

TEST_F(MainFrameTest, AnArchiveThatFailsToExtractLeavesAnUntitledProjectThatSaves)
{
    start();
    const std::string good = dir / "CV.KRA";
    saveAs("CV", good);
    // After the first pass the project belongs to afterCrc.KRA, so the good archive is opened
    // again before the size case.
    for (bool crc : {true, false}) {
        SCOPED_TRACE(crc ? "CRC" : "size");
        if (session().projectRecord.path != good) {
            prompt.file(good);
            ASSERT_TRUE(frame().trigger(cmd::FileOpen));
        }
        ASSERT_EQ(title(), "KRAVin3 - System Configuration [CV]");
        const std::string bad = dir / "bad.KRA";
        test::writeBytes(bad, damageHeaderEntry(test::readBytes(good), crc));
        prompt.clearLog();
        prompt.file(bad);
        ASSERT_TRUE(frame().trigger(cmd::FileOpen));
        // The failure shows 7012 once with a non-zero integer, and an untitled project with a
        // header in its work folder and the System view takes its place.
        const std::vector<int> ids = prompt.ids();
        ASSERT_EQ(std::count(ids.begin(), ids.end(), 7012), 1) << ::testing::PrintToString(ids);
        const auto box = std::find_if(prompt.shown.begin(), prompt.shown.end(), [](const auto& s) { return s.id == 7012; });
        ASSERT_EQ(box->args.size(), 1u);
        EXPECT_NE(std::get<std::int64_t>(box->args[0]), 0);
        EXPECT_EQ(title(), "KRAVin3 - System Configuration [Untitled]");
        EXPECT_TRUE(session().projectRecord.untitled);
        EXPECT_TRUE(session().projectRecord.path.empty());
        EXPECT_TRUE(model::HasProjectHeader(session().projectRecord.workFolder));
        EXPECT_TRUE(frame().views().frameExists(ViewKind::System));

        // The untitled project saves under a new name.
        const std::string saved = dir / (crc ? "afterCrc.KRA" : "afterSize.KRA");
        prompt.clearLog();
        saveAs("After", saved);
        EXPECT_EQ(prompt.ids(), std::vector<int>{7003});
        EXPECT_TRUE(exists(saved));
        EXPECT_TRUE(prompt.scriptDone());
    }
}

}  // namespace
}  // namespace kravin::shell

namespace kravin::shell {
namespace {

class FrameExtrasTest : public test::ShellFixture {};

// Cancel at 9307 keeps both ports and the stored count 2; Ok empties the list, and the profile
// then holds count 0 and no first port string.
TEST_F(FrameExtrasTest, PortSettingDeleteAsksFirst)
{
    start();
    app->settings().portList = {{"COM1", "1"}, {"/dev/pts/3", "2"}};
    app->saveSettings();
    prompt.answer(9307, model::Answer::Cancel);
    frame().trigger(cmd::PortSettingDelete);
    EXPECT_EQ(app->settings().portList.size(), 2u);
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/COM_PORT_NUM")).toInt(), 2);

    prompt.answer(9307, model::Answer::Ok);
    frame().trigger(cmd::PortSettingDelete);
    EXPECT_TRUE(app->settings().portList.empty());
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/COM_PORT_NUM")).toInt(), 0);
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/COM1_PORT_STR")).toString(), QString());
}

// A settings write that fails says so (7060, naming the file) whatever the error, on each
// road that writes them, and leaves the file as it was with nothing beside it.
TEST_F(FrameExtrasTest, SettingsThatCannotBeWrittenSaySoAndLeaveNothingBehind)
{
    // Each road runs under a zero-byte limit, so writing profile.ini fails. Each must show 7060
    // once and last, naming the profile, keep the file's bytes as read before, and leave no other
    // file whose name contains "profile.ini".
    start();
    app->settings().portList = {{"COM1", "1"}};
    app->saveSettings();
    ASSERT_TRUE(prompt.ids().empty());
    const auto before = test::readBytes(dir / "profile.ini");
    struct Road {
        const char* name;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"Operation > Option, OK with Time-out 42",
         [&] {
             // accept is queued so it runs inside the dialog's own event loop and closes it with
             // Time-out 42; the hook is cleared afterwards so later roads do not meet it.
             app->onlineShell()->beforeDialog = [&](QDialog& d) {
                 auto* option = qobject_cast<OptionDialog*>(&d);
                 ASSERT_NE(option, nullptr);
                 option->timeoutEdit()->setText(QStringLiteral("42"));
                 QMetaObject::invokeMethod(option, "accept", Qt::QueuedConnection);
             };
             ASSERT_TRUE(frame().trigger(cmd::Option));
             app->onlineShell()->beforeDialog = nullptr;
         }},
        {"Port Setting Delete",
         [&] {
             prompt.answer(9307, model::Answer::Ok);
             frame().trigger(cmd::PortSettingDelete);
         }},
        {"exit", [&] { app->saveSettings(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        prompt.clearLog();
        {
            test::FileSizeLimit limit(0);
            road.run();
        }
        const std::vector<int> ids = prompt.ids();
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 7060), 1) << ::testing::PrintToString(ids);
        ASSERT_EQ(ids.back(), 7060);
        EXPECT_EQ(std::get<std::string>(prompt.shown.back().args.at(0)), dir / "profile.ini");
        EXPECT_EQ(test::readBytes(dir / "profile.ini"), before);
        std::vector<std::string> beside;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().find("profile.ini") != std::string::npos)
                beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"profile.ini"});
    }
}

TEST_F(FrameExtrasTest, DamagedSettingsShowAsDefaultsAndExitWritesTheDefaults)
{
    {
        // Scoped so the QSettings destructor writes the out-of-range values before start reads
        // them.
        QSettings damaged(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
        damaged.setValue(QStringLiteral("KRAVin/COM_PORT_NUM"), 100000);
        damaged.setValue(QStringLiteral("KRAVin/COM0_PORT_STR"), QStringLiteral("Serial (COM1)"));
        damaged.setValue(QStringLiteral("KRAVin/COM0_PORT_NUM"), QStringLiteral("COM1"));
        damaged.setValue(QStringLiteral("KRAVin/COM_TIME"), -3);
    }
    start();
    QStringList ports;
    QString timeout;
    app->onlineShell()->beforeDialog = [&](QDialog& d) {
        auto* option = qobject_cast<OptionDialog*>(&d);
        ASSERT_NE(option, nullptr);
        for (int i = 0; i < option->portCombo(0)->count(); ++i) ports << option->portCombo(0)->itemText(i);
        timeout = option->timeoutEdit()->text();
        QMetaObject::invokeMethod(option, "reject", Qt::QueuedConnection);
    };
    ASSERT_TRUE(frame().trigger(cmd::Option));
    app->onlineShell()->beforeDialog = nullptr;
    // The damaged values appear as defaults: time-out 10, an empty first port row and text in each
    // other row.
    EXPECT_EQ(timeout, "10");
    ASSERT_FALSE(ports.isEmpty());
    EXPECT_EQ(ports.first(), QString());
    for (qsizetype i = 1; i < ports.size(); ++i) EXPECT_FALSE(ports[i].isEmpty()) << "row " << i;

    // After close and shutdown the profile holds the defaults, time-out 10 and port count 0, not
    // the damaged values.
    ASSERT_TRUE(frame().close());
    shell::runShutdown(*app);
    app.reset();
    profile->sync();
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/COM_TIME")).toInt(), 10);
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/COM_PORT_NUM")).toInt(), 0);
}

TEST_F(FrameExtrasTest, OnlineButtonBlinksAndReadsOffline)
{
    start();
    QAction* monitor = frame().action(cmd::OnlineMonitor);
    EXPECT_EQ(monitor->text().remove(QLatin1Char('&')), "Online Monitor");
    // Going online starts the blink; after the first phase change the action reads "Offline" and
    // its 16×16 icon keeps changing.
    app->online().online = true;
    // The blink timer's ticks, waited for with a generous bound so a loaded machine does not miss one.
    const bool phase = frame().blinkPhase();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame().blinkPhase() != phase; }, 5000));
    EXPECT_EQ(monitor->text(), "Offline");
    const QImage first = monitor->icon().pixmap(16, 16).toImage();
    // Image A and B alternate.
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->icon().pixmap(16, 16).toImage() != first; }, 5000));
    app->online().online = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return monitor->text().remove(QLatin1Char('&')) == QStringLiteral("Online Monitor"); }, 5000));
}

TEST_F(FrameExtrasTest, JapaneseFromTheSetting)
{
    {
        // LANGUAGE=ja switches the menus, the title and Qt's own standard button texts.
        QSettings pre(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
        pre.setValue(QStringLiteral("KRAVin/LANGUAGE"), QStringLiteral("ja"));
    }
    start();
    EXPECT_EQ(app->language(), res::Language::Japanese);
    EXPECT_EQ(frame().menuBar()->actions().first()->text(), QString::fromUtf8("ファイル(&F)"));
    EXPECT_EQ(frame().windowTitle(), QString::fromUtf8("KRAVin3 - システム構成 [無題]"));
    // Qt's standard buttons speak Japanese too.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("キャンセル"));
    // Only the leading characters are compared, so a mnemonic suffix after the word does not
    // matter.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).left(2), QString::fromUtf8("はい"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')).left(3), QString::fromUtf8("いいえ"));
    // Shut down, the translation goes with the program.
    runShutdown(*app);
    app.reset();
    QMessageBox after;
    after.setStandardButtons(QMessageBox::Cancel);
    EXPECT_EQ(after.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
}

// Help > Version Information in either language: caption, text and button.
TEST_F(FrameExtrasTest, AboutBoxSpeaksTheLanguageOfTheTool)
{
    struct Case {
        const char* language;
        const char* caption;
        const char* versionWord;
    };
    const Case cases[] = {{"en", "KRAVin3 Version Information", " Version "},
                          {"ja", "KRAVin3 のバージョン情報", " バージョン "}};
    // Each pass writes the language before start, then answers the box through ModalScript: its
    // caption must fit the box width, and its text and button are read before OK is clicked.
    // Shutdown and reset end each pass so the next one starts a new application.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        {
            QSettings pre(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
            pre.setValue(QStringLiteral("KRAVin/LANGUAGE"), QString::fromLatin1(c.language));
        }
        start();
        QString caption, text, button;
        test::ModalScript script;
        script.then("aboutBox", [&](QWidget* box) {
            caption = box->windowTitle();
            EXPECT_GE(box->width(), editors::titleBarWidth(caption)) << "the caption is cut";
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("versionText"))) text = label->text();
            auto* ok = box->findChild<QPushButton*>(QStringLiteral("IDOK"));
            ASSERT_NE(ok, nullptr);
            button = ok->text();
            ok->click();
        });
        ASSERT_TRUE(frame().trigger(cmd::HelpAbout));
        EXPECT_TRUE(script.done()) << script.pending();
        EXPECT_EQ(caption.toStdString(), c.caption);
        EXPECT_TRUE(text.startsWith(QCoreApplication::applicationName() + QString::fromUtf8(c.versionWord))) << text.toStdString();
        EXPECT_EQ(button, QStringLiteral("OK"));
        runShutdown(*app);
        app.reset();
    }
}

// EXTRA_PORTS written by hand, ";"-separated and unquoted: Operation > Option offers
// every device it names, and the settings written at exit keep them all.
TEST_F(FrameExtrasTest, HandWrittenExtraPortsAreOfferedAndKeptAtExit)
{
    // Written as raw text so the value is one unquoted string with ";" between devices.
    const std::string text = "[KRAVin]\nEXTRA_PORTS=/dev/null;/dev/zero\n";
    test::writeBytes(dir / "profile.ini", std::vector<unsigned char>(text.begin(), text.end()));
    start();
    QStringList ports;
    app->onlineShell()->beforeDialog = [&](QDialog& d) {
        auto* option = qobject_cast<OptionDialog*>(&d);
        ASSERT_NE(option, nullptr);
        for (int i = 0; i < option->portCombo(0)->count(); ++i) ports << option->portCombo(0)->itemText(i);
        QMetaObject::invokeMethod(option, "reject", Qt::QueuedConnection);
    };
    ASSERT_TRUE(frame().trigger(cmd::Option));
    app->onlineShell()->beforeDialog = nullptr;
    EXPECT_TRUE(ports.contains(QStringLiteral("/dev/null"))) << ports.join(u' ').toStdString();
    EXPECT_TRUE(ports.contains(QStringLiteral("/dev/zero"))) << ports.join(u' ').toStdString();

    ASSERT_TRUE(frame().close());
    shell::runShutdown(*app);
    app.reset();
    // app and profile are both released so a new QSettings reads the file back.
    profile.reset();
    QSettings after(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
    EXPECT_EQ(after.value(QStringLiteral("KRAVin/EXTRA_PORTS")).toString(), QStringLiteral("/dev/null;/dev/zero"));
}

TEST_F(FrameExtrasTest, ProjectNameInTheTitleComesFromCp932)
{
    start();
    // Answers the save dialog of the untitled project with a CP932-encoded name, which the title
    // must show decoded.
    prompt.dialog([this](model::ProjectDialogData& d) {
        d.name = model::utf8ToCp932("制御盤A");
        d.location = dir / "jp.KRA";
        return true;
    });
    frame().trigger(cmd::FileSave);
    EXPECT_EQ(frame().windowTitle(), QString::fromUtf8("KRAVin3 - System Configuration [制御盤A]"));
}

}  // namespace
}  // namespace kravin::shell

namespace kravin::shell {
namespace {

TEST_F(FrameExtrasTest, WindowCommandsTileSideBySideOrStacked)
{
    start();
    frame().trigger(cmd::ViewDenTan);
    QMdiSubWindow* system = frame().frame(ViewKind::System);
    QMdiSubWindow* comm = frame().frame(ViewKind::DenTan);
    // Geometry is checked against the MDI viewport with integer halves: vertical tiling gives
    // System the left half and the communication view starts at width/2, e.g. 400 for width 801;
    // horizontal tiling splits at height/2.
    const QRect area = frame().mdiArea()->viewport()->rect();

    ASSERT_TRUE(frame().trigger(cmd::WindowTileVertical));
    EXPECT_EQ(system->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(comm->geometry().left(), area.width() / 2);

    ASSERT_TRUE(frame().trigger(cmd::WindowTileHorizontal));
    EXPECT_EQ(system->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    EXPECT_EQ(comm->geometry().top(), area.height() / 2);
}

}  // namespace
}  // namespace kravin::shell

namespace kravin::shell {
namespace {

TEST_F(FrameExtrasTest, BusFatalErrorsReachTheCallbackRegisteredAtStartUp)
{
    start();
    // The simulated bus's fatal error and panic() each reach the callback installed at start, so
    // the count rises by two.
    const int before = busFatalErrorCount();
    vuken_sim_raise_fatal("link lost");
    panic();
    EXPECT_EQ(busFatalErrorCount(), before + 2);
}

}  // namespace
}  // namespace kravin::shell

namespace kravin::shell {
namespace {

// A view that takes commands the way the frame hands them over.
class CommandView : public QWidget {
    Q_OBJECT
public:
    // The frame calls these by name through Qt's meta-object system, hence Q_INVOKABLE, Q_OBJECT
    // and the moc include at the end. Only undo, and only with enableUndo set, reports enabled;
    // each command run is logged in received.
    QList<int> received;
    bool enableUndo = false;
    Q_INVOKABLE bool isCommandEnabled(int id) { return id == cmd::EditUndo && enableUndo; }
    Q_INVOKABLE void runCommand(int id) { received << id; }
};

TEST_F(FrameExtrasTest, CommandsReachTheViewOfTheirSlot)
{
    CommandView* made = nullptr;
    int stopped = 0;
    // Only the communication view gets a CommandView; other kinds get no widget.
    services.makeView = [&made](ViewKind kind) -> QWidget* {
        if (kind != ViewKind::DenTan) return nullptr;  // an empty page
        made = new CommandView;
        return made;
    };
    services.onlineStopped = [&stopped] { ++stopped; };
    start();
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    ASSERT_NE(made, nullptr);

    // Frame-level disabled Undo is enabled by the view that answers for it.
    EXPECT_FALSE(frame().action(cmd::EditUndo)->isEnabled());
    made->enableUndo = true;
    // refresh asks the view again, so its answer turns Undo on.
    frame().refresh();
    EXPECT_TRUE(frame().action(cmd::EditUndo)->isEnabled());
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));

    // A worker's redraw request, queued to the frame.
    QMetaObject::invokeMethod(&frame(), "sendCommand", Qt::QueuedConnection,
                              Q_ARG(int, static_cast<int>(ViewKind::DenTan)), Q_ARG(int, 40602));
    QCoreApplication::processEvents();
    EXPECT_EQ(made->received, (QList<int>{cmd::EditUndo, 40602}));
    // A kind with no open frame returns false; kind -1 with OnlineStop returns true and calls
    // onlineStopped once.
    EXPECT_FALSE(frame().sendCommand(static_cast<int>(ViewKind::Ladder), cmd::LadderRedraw));  // no such frame
    EXPECT_TRUE(frame().sendCommand(-1, cmd::OnlineStop));
    EXPECT_EQ(stopped, 1);
}

// Takes the files the tool hands to the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Installed as the handler for file URLs, so open must be callable by name.
    QList<QUrl> urls;
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
};

TEST_F(FrameExtrasTest, HelpCommandsStayEnabledAndOpenTheListOnlyWhenItIsThere)
{
    // Set before start, with the folder created but empty.
    helpDir = dir / "Help";
    std::filesystem::create_directories(helpDir);
    start();
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    const QUrl pdf = QUrl::fromLocalFile(QString::fromStdString(helpDir + "/ItemList.pdf"));
    // Both help commands stay enabled with or without ItemList.pdf; only when it exists does each
    // trigger open it, giving two URLs, and no prompt is shown either way.
    for (const bool present : {false, true}) {
        if (present) test::writeBytes(helpDir + "/ItemList.pdf", {'%', 'P', 'D', 'F'});
        opened.urls.clear();
        for (const int id : {cmd::HelpBlockList, cmd::ToolHelp}) {
            frame().refresh();
            EXPECT_TRUE(frame().action(id)->isEnabled()) << id << " present " << present;
            EXPECT_TRUE(frame().trigger(id));
        }
        EXPECT_EQ(opened.urls, present ? (QList<QUrl>{pdf, pdf}) : QList<QUrl>{});
    }
    // Removed so the handler does not outlive opened.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(prompt.ids().empty());
}

}  // namespace
}  // namespace kravin::shell

#include "main_frame_test.moc"

// The sequential control block and ladder views through the real main frame:
// groups enabled, a program keyed in, confirmed, closed and found again after
// the project was reopened; the ladder's bars and its leave checks.
#include "child_frame.h"
#include "file_size_limit.h"
#include "file_writes.h"
#include "temp_dir.h"
#include "unit_files.h"
#include "open_view.h"
#include "command_ids.h"
#include "KRAVinA.h"
#include "block_setting_dialog.h"
#include "select_contact.h"
#include "shared_dialogs.h"
#include "sequence_views.h"
#include "view_bar.h"
#include "modal_script.h"
#include "shell_fixture.h"
#include "string_table.h"
#include "hand_drag.h"
#include "toolbox_dock.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kravin::shell {
namespace {

using test::answerDialog;
using test::ShellFixture;

constexpr int kViewsStation = 1;
constexpr int kViewsCard = 1;

class SequenceViewsTest : public ShellFixture {
protected:
    std::string path;

    // A station with a QV200 card whose unit holds a digital-input block in group 11; saved.
    void makeProject()
    {
        start();
        model::SystemConfigTables& t = app->systemTables();
        t.stationKind[kViewsStation] = 1;
        t.cardKind[kViewsStation][kViewsCard - 1] = app->masters().card.find("QV200");
        ASSERT_GT(t.cardKind[kViewsStation][kViewsCard - 1], 0);
        const std::string folder = session().projectRecord.workFolder;
        char head[512] = {};
        KRAVinA_Data_Get(kViewsStation, kViewsCard - 1, head, folder.c_str());
        std::memset(head, 0, sizeof head);
        std::memcpy(head, "00SYS", 5);
        std::memcpy(head + 5 * 11, "31CDI", 5);
        ASSERT_EQ(KRAVinA_Data_Write(kViewsStation, kViewsCard - 1, head, folder.c_str()), 0);
        path = dir / "seq.KRA";
        // Made again by a later case of a test: it replaces the one before, when asked.
        if (std::filesystem::exists(path)) prompt.answer(7089, model::Answer::Yes);
        prompt.dialog([this](model::ProjectDialogData& d) {
            d.name = "Seq";
            d.location = path;
            return true;
        });
        ASSERT_TRUE(frame().trigger(cmd::FileSave));
        selectCard();
    }

    void selectCard()
    {
        app->unitSelection().select(kViewsStation, kViewsCard);
        app->unitSelection().loadUnitBlocks();
        frame().refresh();
    }

    sequence::SeqBlkView* seqPage() { return test::openView<sequence::SeqBlkView>(frame(), ViewKind::SeqBlk); }
    ladder::LadderView* ladderPage() { return test::openView<ladder::LadderView>(frame(), ViewKind::Ladder); }
    // A button of a frame's bar.
    QPushButton* button(ViewKind kind, int id)
    { return test::barButton(frame(), kind, id); }

    QPoint tabCentre(int group) { return {10 + 64 * (group - 81) + 30, 19}; }

    void key(char c) { QTest::keyClick(ladderPage(), c); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(ladderPage(), k, m); }
    // The ladder cursor moved by the arrow keys.
    void moveTo(int row, int col)
    {
        const ladder::GridPos& c = ladderPage()->ladder().g_ladderCursor;
        while (c.row != row) key(c.row < row ? Qt::Key_Down : Qt::Key_Up);
        while (c.col != col) key(c.col < col ? Qt::Key_Right : Qt::Key_Left);
    }

    // Group 81 enabled and given codes through Mnemonic (Block Setting), from
    // item 11 on; a code that names no digital terminal of the unit is kept
    // (OK to "Error in sequence connection", here and on Close).
    void enterMnemonic(const std::vector<std::string>& codes)
    {
        prompt.answerAlways(ladder::kMsgSeqConnectionAsk, model::Answer::Ok);
        prompt.answerAlways(9501, model::Answer::Ok);  // Block Setting's own question on OK
        sequence::SeqBlkView* view = seqPage();
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tabCentre(81));
        if (!app->sequenceViews()->session().GroupEnabled(81)) view->runCommand(sequence::seqcmd::EnableSetting);
        QTimer::singleShot(0, [codes] {
            auto* d = qobject_cast<editors::blocks::BlockSettingDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            const auto& rows = d->editor().rows();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const int slot = rows[r].index - 11;
                if (slot < 0 || slot >= 89) continue;
                const QString code = static_cast<std::size_t>(slot) < codes.size()
                                         ? QString::fromStdString(codes[static_cast<std::size_t>(slot)])
                                         : QStringLiteral("******");
                d->gridModel()->setData(d->gridModel()->index(static_cast<int>(r), 3), code, Qt::EditRole);
            }
            d->accept();
            if (d->isVisible()) {
                ADD_FAILURE() << "Block Setting refused its OK";
                d->done(QDialog::Rejected);
            }
        });
        view->runCommand(sequence::seqcmd::Mnemonic);
    }

    // The next Enter Parameter dialog: Browse, then Return in it (to its focused control),
    // which is OK, not Browse again; confirmed tells whether it closed.
    static void browseAndConfirm(bool& confirmed)
    {
        QTimer::singleShot(0, [&confirmed] {
            auto* param = qobject_cast<editors::ParamInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(param, nullptr);
            QTest::mouseClick(param->browseButton(), Qt::LeftButton);
            QTest::keyClick(param->focusWidget() ? param->focusWidget() : param, Qt::Key_Return);
            confirmed = !param->isVisible();
            if (param->isVisible()) param->reject();
        });
    }

    // The sequential view opened from the menu, group 81's tab clicked and its setting
    // enabled; null when the view did not open.
    sequence::SeqBlkView* openSeqViewOn81Enabled()
    {
        if (!frame().trigger(cmd::ViewSeqBlk)) return nullptr;
        sequence::SeqBlkView* view = seqPage();
        if (!view) return nullptr;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tabCentre(81));
        view->runCommand(sequence::seqcmd::EnableSetting);
        return view;
    }

    // Opens the ladder on group 81, enabled first.
    void openLadderOn81()
    {
        ASSERT_NE(openSeqViewOn81Enabled(), nullptr);
        ASSERT_TRUE(button(ViewKind::SeqBlk, seqbar::SeqLadder)->isEnabled());
        QTest::mouseClick(button(ViewKind::SeqBlk, seqbar::SeqLadder), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_TRUE(frame().views().frameExists(ViewKind::Ladder)) << frame().views().state(ViewKind::Ladder);
        ASSERT_NE(ladderPage(), nullptr);
    }
};

TEST_F(SequenceViewsTest, KeyedProgramIsTranslatedSavedAndThereAfterReopening)
{
    makeProject();
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    sequence::SeqBlkView* page = seqPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(frame().views().frameExists(ViewKind::System));
    // A double click on a disabled group's tab opens nothing.
    QTest::mouseDClick(page->viewport(), Qt::LeftButton, {}, tabCentre(81));
    QCoreApplication::processEvents();
    EXPECT_EQ(ladderPage(), nullptr);
    EXPECT_FALSE(frame().action(cmd::ViewLadder)->isEnabled());

    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, tabCentre(81));
    page->runCommand(sequence::seqcmd::EnableSetting);
    frame().refresh();
    EXPECT_TRUE(frame().action(cmd::ViewLadder)->isEnabled());
    // Double click on the STEP00 box: the ladder replaces the sequential view.
    QTest::mouseDClick(page->viewport(), Qt::LeftButton, {}, QPoint(30, 50));
    QCoreApplication::processEvents();
    ASSERT_NE(ladderPage(), nullptr);
    EXPECT_FALSE(frame().views().frameExists(ViewKind::SeqBlk));
    EXPECT_TRUE(frame().views().reopenFlags() & ReopenSeqAfterLadder);

    // Row 1: N.O. contact 1115 wired to an output coil 1115.
    key(Qt::Key_Down);
    answerDialog(QStringLiteral("1115"));
    key('a');
    EXPECT_EQ(ladderPage()->ladder().g_ladderCursor, (ladder::GridPos{1, 1}));
    answerDialog(QStringLiteral("1115"));
    key('O');
    EXPECT_EQ(ladderPage()->ladder().g_ladderCursor, (ladder::GridPos{2, 0}));
    EXPECT_TRUE(app->sequenceViews()->ladderPending());
    frame().refresh();
    EXPECT_TRUE(frame().action(cmd::EditUndo)->isEnabled());

    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderConfirm), Qt::LeftButton);
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderClose), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame().views().frameExists(ViewKind::Ladder));
    ASSERT_NE(seqPage(), nullptr);  // the sequential view came back
    EXPECT_EQ(session().projectRecord.modified, 1);

    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    prompt.clearLog();
    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    prompt.file(path);
    ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    selectCard();
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    const auto& row = *app->sequenceViews()->session().steps.g_stepTable.Row(81);
    EXPECT_EQ(std::string(row[0].data(), 6), "130000");
    EXPECT_EQ(std::string(row[1].data(), 6), "011115");
    EXPECT_EQ(std::string(row[2].data(), 6), "071115");
    EXPECT_EQ(std::string(row[3].data(), 6), "000000");
    EXPECT_TRUE(app->sequenceViews()->session().GroupEnabled(81));
}

// Enabling a group that the unit file cannot take (the disk full) is told once and
// leaves the group disabled, the project unmarked, the file as it was and no step.
TEST_F(SequenceViewsTest, EnablingAGroupTheUnitFileDoesNotTakeIsTold)
{
    makeProject();
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    sequence::SeqBlkView* page = seqPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(session().projectRecord.modified, 0);
    const auto unitFile = std::filesystem::path(session().projectRecord.workFolder) / model::unitDataPath(kViewsStation, kViewsCard);
    const auto before = test::readBytes(unitFile.string());
    ASSERT_FALSE(before.empty());
    prompt.clearLog();
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, tabCentre(81));
    {
        test::FileSizeLimit full(1000);
        page->runCommand(sequence::seqcmd::EnableSetting);
    }
    EXPECT_EQ(prompt.ids(), std::vector<int>{model::kMsgUnitNotWritten});
    EXPECT_FALSE(app->sequenceViews()->session().GroupEnabled(81));
    EXPECT_EQ(session().projectRecord.modified, 0);
    EXPECT_TRUE(test::readBytes(unitFile.string()) == before);
    frame().refresh();
    EXPECT_FALSE(frame().action(cmd::EditUndo)->isEnabled());
    EXPECT_FALSE(frame().action(cmd::ViewLadder)->isEnabled());

    // With room again the same command enables it.
    page->runCommand(sequence::seqcmd::EnableSetting);
    EXPECT_TRUE(app->sequenceViews()->session().GroupEnabled(81));
    EXPECT_EQ(session().projectRecord.modified, 1);
}

TEST_F(SequenceViewsTest, MnemonicSetsTheGroupsCodesThroughBlockSetting)
{
    makeProject();
    sequence::SeqBlkView* view = openSeqViewOn81Enabled();
    ASSERT_NE(view, nullptr);
    prompt.clearLog();
    bool printable = false;
    QTimer::singleShot(0, [&printable] {
        auto* d = qobject_cast<editors::blocks::BlockSettingDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        printable = d->findChild<QPushButton*>(QStringLiteral("print"))->isEnabled();
        const auto& rows = d->editor().rows();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const char* code = rows[r].index == 12 ? "011115" : rows[r].index == 13 ? "071115"
                             : rows[r].index == 14 ? "000000" : nullptr;
            if (code) d->gridModel()->setData(d->gridModel()->index(static_cast<int>(r), 3), QString::fromLatin1(code),
                                              Qt::EditRole);
        }
        d->accept();
        // A refused OK must not leave the test waiting.
        if (d->isVisible()) {
            ADD_FAILURE() << "Block Setting refused its OK";
            d->done(QDialog::Rejected);
        }
    });
    view->runCommand(sequence::seqcmd::Mnemonic);
    EXPECT_TRUE(printable);
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    const auto& row = *app->sequenceViews()->session().steps.g_stepTable.Row(81);
    EXPECT_EQ(std::string(row[1].data(), 6), "011115");
    EXPECT_EQ(std::string(row[2].data(), 6), "071115");
    EXPECT_EQ(session().projectRecord.modified, 1);
    // The ladder opens on the new codes.
    QTest::mouseClick(button(ViewKind::SeqBlk, seqbar::SeqLadder), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_NE(ladderPage(), nullptr);
    EXPECT_EQ(ladderPage()->ladder().Cell(1, 0), ladder::MakeValue(1, 11, 15));
    EXPECT_EQ(ladderPage()->ladder().g_ladderCoils[1], ladder::MakeValue(7, 11, 15));
}

TEST_F(SequenceViewsTest, BrowsePicksAContactWithOneOkAndReturnConfirmsIt)
{
    makeProject();
    openLadderOn81();
    key(Qt::Key_Down);
    bool browsed = false, confirmed = false;
    int selects = 0;
    QWidget* selectParent = nullptr;
    // Select Contact, each time it opens: the first time the second terminal of
    // G11 with one OK; a second opening is counted and closed.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* select = qobject_cast<ladder::SelectContactDialog*>(QApplication::activeModalWidget());
        if (!select) return;
        if (++selects > 1) {
            select->reject();
            return;
        }
        selectParent = select->parentWidget();
        select->groupList()->setCurrentRow(0);
        select->contactList()->setCurrentRow(1);
        QTest::mouseClick(select->findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton);
        browsed = !select->isVisible();
        if (!browsed) select->reject();
    });
    watch.start();
    browseAndConfirm(confirmed);
    key('a');
    watch.stop();
    EXPECT_EQ(selects, 1);
    EXPECT_TRUE(browsed);
    EXPECT_TRUE(confirmed);
    EXPECT_NE(selectParent, nullptr);
    const int value = ladderPage()->ladder().Cell(1, 0);
    EXPECT_EQ(value / 10000, 1);          // a N.O. contact
    EXPECT_EQ(value / 100 % 100, 11);     // of block 11
    EXPECT_GT(value % 100, 0);            // on the terminal chosen
}

// Every contact Select Contact lists, its first of each block too, is one the ladder takes:
// none is terminal 00 ("Cannot specify terminal number 00.").
TEST_F(SequenceViewsTest, EveryContactBrowseOffersIsOneTheLadderTakes)
{
    makeProject();
    openLadderOn81();
    key(Qt::Key_Down);
    std::size_t group = 0, contact = 0;
    bool more = true;
    int picked = 0;
    while (more) {
        int chosen = -1;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* select = qobject_cast<ladder::SelectContactDialog*>(QApplication::activeModalWidget());
            if (!select) return;
            select->groupList()->setCurrentRow(static_cast<int>(group));
            select->contactList()->setCurrentRow(static_cast<int>(contact));
            const bool last = static_cast<int>(contact) + 1 >= select->contactList()->count();
            more = !last || static_cast<int>(group) + 1 < select->groupList()->count();
            QTest::mouseClick(select->findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton);
            chosen = select->terminal();
            if (select->isVisible()) {
                more = false;
                select->reject();
            }
            contact = last ? 0 : contact + 1;
            group += last ? 1 : 0;
        });
        watch.start();
        bool confirmed = false;
        browseAndConfirm(confirmed);
        prompt.clearLog();
        const ladder::GridPos at = ladderPage()->ladder().g_ladderCursor;
        key('a');
        watch.stop();
        ASSERT_GE(chosen, 0);
        EXPECT_TRUE(confirmed);
        ++picked;
        EXPECT_TRUE(prompt.ids().empty()) << "terminal " << chosen << ": " << ::testing::PrintToString(prompt.ids());
        EXPECT_EQ(ladderPage()->ladder().Cell(at.row, at.col) % 100, chosen);
        // Past the eighth contact of a row the cursor stands on the coil: on to the next row.
        if (ladderPage()->ladder().g_ladderCursor.col == ladder::kLadderCols) key(Qt::Key_Right);
    }
    EXPECT_GT(picked, 16);  // the digital inputs of group 11 and the sequence block's terminals
}

TEST_F(SequenceViewsTest, FailedCloseKeepsTheLadderOpenOnTheError)
{
    makeProject();
    openLadderOn81();
    ladder::LadderContext& l = ladderPage()->ladder();
    l.Cell(60, 4) = ladder::MakeValue(1, 11, 15);  // a contact joined to nothing
    l.g_ladderEdited = true;
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderClose), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_NE(ladderPage(), nullptr);
    EXPECT_FALSE(prompt.shown.empty());
    // The error row is in view.
    ladder::LadderView* v = ladderPage();
    const int h = ladder::LadderRowHeight(l.g_ladderShowComments);
    const int row = l.g_ladderCursor.row;
    EXPECT_EQ(l.g_ladderCursor, l.g_ladderErrorPos);
    EXPECT_LE(v->verticalScrollBar()->value(), row * h);
    EXPECT_GE(v->verticalScrollBar()->value() + v->viewport()->height(), row * h + 1);

    // Leaving for the system view runs the same check and stays.
    prompt.clearLog();
    EXPECT_TRUE(frame().trigger(cmd::ViewSystem));
    EXPECT_NE(ladderPage(), nullptr);
    EXPECT_FALSE(prompt.shown.empty());

    // Cancel asks; Cancel to that question keeps the window.
    prompt.answer(8104, model::Answer::Cancel);
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderCancel), Qt::LeftButton);
    EXPECT_NE(ladderPage(), nullptr);
    prompt.answer(8104, model::Answer::Ok);
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderCancel), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(ladderPage(), nullptr);
}

TEST_F(SequenceViewsTest, TheFrameCloseBoxAsksBeforeDroppingAnEdit)
{
    makeProject();
    openLadderOn81();
    const model::StepTable saved = app->sequenceViews()->session().steps.g_stepTable;
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    key('y');
    ASSERT_TRUE(app->sequenceViews()->ladderPending());
    app->sequenceViews()->session().steps.g_stepTable.Row(81)->at(5) = model::MakeStepCode("070101");
    prompt.answer(8104, model::Answer::Cancel);
    frame().frame(ViewKind::Ladder)->close();
    QCoreApplication::processEvents();
    ASSERT_NE(ladderPage(), nullptr);
    prompt.answer(8104, model::Answer::Ok);
    frame().frame(ViewKind::Ladder)->close();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ladderPage(), nullptr);
    EXPECT_EQ(app->sequenceViews()->session().steps.g_stepTable, saved);
    EXPECT_NE(seqPage(), nullptr);
}

TEST_F(SequenceViewsTest, SavingTheProjectTranslatesAPendingLadderEdit)
{
    makeProject();
    openLadderOn81();
    key(Qt::Key_Down);
    answerDialog(QStringLiteral("1115"));
    key('b');
    answerDialog(QStringLiteral("1115"));
    key('s');
    ASSERT_TRUE(app->sequenceViews()->ladderPending());
    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    EXPECT_FALSE(app->sequenceViews()->ladderPending());
    EXPECT_NE(ladderPage(), nullptr);
    const auto& row = *app->sequenceViews()->session().steps.g_stepTable.Row(81);
    EXPECT_EQ(std::string(row[1].data(), 6), "021115");
    EXPECT_EQ(std::string(row[2].data(), 6), "091115");
    // The unit file holds them too.
    char head[512];
    KRAVinA_Data_Get(kViewsStation, kViewsCard - 1, head, session().projectRecord.workFolder.c_str());
    char item[17] = {};
    KRAVinA_Data_Item_Get(81, 12, item);
    EXPECT_STREQ(item, "021115");
}

// A contact keyed in before STEP00: the translation rejects the grid.
class RejectedLadderEditTest : public SequenceViewsTest {
protected:
    void keyRejectedEdit()
    {
        ASSERT_NO_FATAL_FAILURE(makeProject());
        ASSERT_NO_FATAL_FAILURE(openLadderOn81());
        key(Qt::Key_Insert, Qt::ControlModifier);
        answerDialog(QStringLiteral("0109"));
        key('a');
        ASSERT_EQ(ladderPage()->ladder().Cell(0, 0), ladder::MakeValue(1, 1, 9));
        ASSERT_TRUE(app->sequenceViews()->ladderPending());
        saved = app->sequenceViews()->session().steps.g_stepTable;
        archive = readFile(path);
        prompt.clearLog();
    }

    static std::string readFile(const std::string& file) { return test::readFileAs<std::string>(file); }

    // The edit is still there, unsaved, with the ladder open on it.
    void expectEditKept()
    {
        ASSERT_NE(ladderPage(), nullptr);
        EXPECT_EQ(ladderPage()->ladder().Cell(0, 0), ladder::MakeValue(1, 1, 9));
        EXPECT_TRUE(app->sequenceViews()->ladderPending());
        EXPECT_EQ(app->sequenceViews()->session().steps.g_stepTable, saved);
        EXPECT_EQ(session().projectRecord.path, path);
        EXPECT_EQ(readFile(path), archive);
    }

    model::StepTable saved;
    std::string archive;
};

TEST_F(RejectedLadderEditTest, SaveStopsAtDataEditingIsNotCompleted)
{
    ASSERT_NO_FATAL_FAILURE(keyRejectedEdit());
    for (int id : {cmd::FileSave, cmd::FileSaveAs}) {
        prompt.clearLog();
        ASSERT_TRUE(frame().trigger(id));
        ASSERT_EQ(prompt.ids(), std::vector<int>{7002});
        EXPECT_EQ(prompt.shown[0].args, model::MessageArgs{std::string("Ladder Setting ")});
        EXPECT_EQ(session().projectRecord.modified, 1);
        expectEditKept();
    }
}

// New, Open and Exit ask 7000 first: Cancel keeps the project and its edit,
// OK drops the edit and the command goes on (the project's own changes are
// still offered for saving).
TEST_F(RejectedLadderEditTest, NewOpenAndExitAskToDiscardTheEdit)
{
    const std::string other = dir / "other.KRA";
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<void()> after;  // once the edit was dropped
    };
    const std::vector<Case> cases{
        {"new", [&] { frame().trigger(cmd::FileNew); },
         [&] { EXPECT_TRUE(session().projectRecord.untitled); }},
        {"open",
         [&] {
             prompt.file(other);
             frame().trigger(cmd::FileOpen);
         },
         [&] { EXPECT_EQ(session().projectRecord.path, other); }},
        {"exit", [&] { frame().trigger(cmd::FileExit); }, [&] { EXPECT_FALSE(frame().isVisible()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(keyRejectedEdit());
        std::filesystem::copy_file(path, other, std::filesystem::copy_options::overwrite_existing);
        frame().show();
        prompt.answer(7000, model::Answer::Cancel);
        c.run();
        ASSERT_EQ(prompt.ids(), std::vector<int>{7000});
        EXPECT_EQ(prompt.shown[0].args, model::MessageArgs{std::string("Ladder Setting ")});
        expectEditKept();
        EXPECT_TRUE(frame().isVisible());

        prompt.clearLog();
        prompt.answer(7000, model::Answer::Ok);
        prompt.answer(7001, model::Answer::No);
        if (std::string(c.name) != "open") c.run();
        else frame().trigger(cmd::FileOpen);
        QCoreApplication::processEvents();
        const std::vector<int> ids = prompt.ids();
        ASSERT_GE(ids.size(), 2u);
        EXPECT_EQ((std::vector<int>(ids.begin(), ids.begin() + 2)), (std::vector<int>{7000, 7001}));
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 7003), 0);
        EXPECT_EQ(readFile(path), archive);
        c.after();
        EXPECT_TRUE(prompt.scriptDone());
        TearDown();
        prompt = test::ScriptedPrompt();
    }
}

TEST_F(SequenceViewsTest, CommentSwitchIsKeptInTheSettings)
{
    makeProject();
    openLadderOn81();
    const bool before = ladderPage()->ladder().g_ladderShowComments;
    QPushButton* b = button(ViewKind::Ladder, seqbar::LadderComment);
    EXPECT_EQ(b->text(), before ? QStringLiteral("Hide Comment") : QStringLiteral("Show Comment"));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(ladderPage()->ladder().g_ladderShowComments, !before);
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/SEQ_DSP")).toInt(), before ? 0 : 1);
    EXPECT_EQ(b->text(), before ? QStringLiteral("Show Comment") : QStringLiteral("Hide Comment"));
}

TEST_F(SequenceViewsTest, OnlineTheLadderRefusesEditsAndPublishesItsTables)
{
    makeProject();
    openLadderOn81();
    ladder::LadderContext& l = ladderPage()->ladder();
    // The monitor's tables follow the grid.
    l.Cell(1, 0) = ladder::MakeValue(1, 11, 15);
    Q_EMIT ladderPage()->edited();
    const online::LadderMonitorPlan plan = app->monitorContext().StartUnitMonitor();
    EXPECT_TRUE(plan.valid);
    EXPECT_EQ(plan.group, 81);
    EXPECT_EQ(plan.contacts[1][0] / 100, 11);

    app->online().online = true;
    const ladder::LadderGrid before = l.Grid();
    key(Qt::Key_Down);
    key('b');
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(l.Grid(), before);
    EXPECT_FALSE(l.g_ladderEdited);
    EXPECT_EQ(l.g_ladderCursor.row, 1);
    frame().refresh();
    EXPECT_FALSE(frame().action(cmd::EditCut)->isEnabled());
    app->online().online = false;
}

// The ladder frame in each language: its bar keeps Close, Cancel, the comment
// button and Confirm at the right edge, 10 pixels apart, whatever the frame's
// width; the first button stays where it is, and every caption fits.
class LadderBarTest : public SequenceViewsTest, public ::testing::WithParamInterface<res::Language> {};

TEST_P(LadderBarTest, ButtonsStayAtTheRightEdgeAsTheFrameIsResized)
{
    {
        QSettings pre(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
        pre.setValue(QStringLiteral("KRAVin/LANGUAGE"),
                     GetParam() == res::Language::Japanese ? QStringLiteral("ja") : QStringLiteral("en"));
    }
    makeProject();
    ASSERT_EQ(app->language(), GetParam());
    ASSERT_NO_FATAL_FAILURE(openLadderOn81());
    ChildFrame* f = frame().frame(ViewKind::Ladder);
    QPushButton* seq = button(ViewKind::Ladder, seqbar::LadderSeq);
    // From the right edge inward.
    const std::vector<QPushButton*> right = {
        button(ViewKind::Ladder, seqbar::LadderClose), button(ViewKind::Ladder, seqbar::LadderCancel),
        button(ViewKind::Ladder, seqbar::LadderComment), button(ViewKind::Ladder, seqbar::LadderConfirm)};
    ASSERT_NE(seq, nullptr);
    for (QPushButton* b : right) ASSERT_NE(b, nullptr);
    EXPECT_EQ(right[2]->text(), res::qmessage(ladderPage()->ladder().g_ladderShowComments ? 8201 : 8200, GetParam()));
    frame().resize(1900, 1400);
    std::optional<QPoint> seqAt;
    for (const int width : {900, 1500}) {
        f->resize(width, 600);
        for (int i = 0; i < 4; ++i) QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        auto* bar = qobject_cast<ViewBar*>(seq->parentWidget());
        ASSERT_NE(bar, nullptr);
        // The bar spans the frame.
        EXPECT_GT(bar->width(), width - 60) << width;
        int edge = bar->width() - 10;
        for (QPushButton* b : right) {
            EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
            EXPECT_EQ(b->geometry().right() + 1, edge) << b->text().toStdString() << " at " << width;
            EXPECT_EQ(b->y(), seq->y()) << b->text().toStdString();
            EXPECT_EQ(b->height(), seq->height()) << b->text().toStdString();
            EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
            edge = b->x() - 10;
        }
        EXPECT_GT(right.back()->x(), seq->geometry().right()) << width;
        EXPECT_GT(seq->width(), seq->fontMetrics().horizontalAdvance(seq->text()));
        if (seqAt) {
            EXPECT_EQ(seq->pos(), *seqAt);
        }
        seqAt = seq->pos();
    }

    // Maximised in a main window 560 pixels wide the frame keeps the width it
    // is given: Close ends 10 pixels inside its right edge, and the buttons of
    // the right group may cover the one on the left.
    frame().showNormal();
    frame().resize(560, 700);
    f->showMaximized();
    for (int i = 0; i < 4; ++i) QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QMdiArea* mdi = frame().mdiArea();
    ASSERT_NE(mdi, nullptr);
    EXPECT_EQ(frame().width(), 560);
    EXPECT_LE(f->width(), mdi->viewport()->width());
    EXPECT_FALSE(mdi->horizontalScrollBar()->isVisible());
    auto* bar = qobject_cast<ViewBar*>(seq->parentWidget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(right[0]->geometry().right() + 1, bar->width() - 10);
    const QPoint closeEnd = right[0]->mapTo(mdi->viewport(), QPoint(right[0]->width(), 0));
    EXPECT_LE(closeEnd.x(), mdi->viewport()->width());
    EXPECT_EQ(right[1]->geometry().right() + 1, right[0]->x() - 10);
    EXPECT_TRUE(right[0]->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Languages, LadderBarTest,
                         ::testing::Values(res::Language::English, res::Language::Japanese),
                         [](const ::testing::TestParamInfo<res::Language>& info) {
                             return info.param == res::Language::Japanese ? std::string("Japanese")
                                                                          : std::string("English");
                         });

// Two steps as the issue keys them in through Mnemonic: in STEP00 3001 AND
// (3002 OR 3003) drives OT 3004; in STEP01 3005 OR (3006 AND 3007) drives
// ON 3008 and OF 3009.
const std::vector<std::string> kTwoStepProgram = {"130000", "013001", "013002", "053003", "030000",
                                                   "073004", "130001", "013005", "013006", "033007",
                                                   "050000", "093008", "103009", "000000"};

// The history addresses ladder rows, and a Confirm's translation moves them
// (an empty row goes). Each case keys in a program, inserts an empty row above
// the rows it edits last and confirms: the translation refuses with its
// message, and Ctrl+Z takes back the last edit alone -- every other rung is as
// it was -- Ctrl+Y brings it again, and undoing every edit gives back the
// converted program.
class LadderRefusalUndoTest : public SequenceViewsTest {
protected:
    struct Edit {
        int row, col;
        Qt::Key key;
        const char* dialog = nullptr;  // the operand typed into the dialog
        Qt::KeyboardModifiers held = {};
    };
    struct Case {
        int code;
        std::vector<Edit> edits;  // the last one is the refused edit
    };

    // One edit through the keys, its dialog answered.
    void keyEdit(const Edit& e)
    {
        moveTo(e.row, e.col);
        if (e.dialog) {
            if (e.key == Qt::Key_T) {
                const int seconds = std::atoi(e.dialog);
                QTimer::singleShot(0, [seconds] {
                    auto* d = qobject_cast<editors::StepTimerDialog*>(QApplication::activeModalWidget());
                    ASSERT_NE(d, nullptr);
                    d->secondsBox()->setValue(seconds);
                    d->accept();
                });
            } else {
                answerDialog(QString::fromLatin1(e.dialog));
            }
        }
        key(e.key, e.held);
    }

    void runCase(const Case& c)
    {
        // A dialog left open fails the case instead of holding the test.
        QTimer stray;
        stray.setInterval(2000);
        QObject::connect(&stray, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "dialog left open: " << w->metaObject()->className();
                w->close();
            }
        });
        stray.start();
        ASSERT_NO_FATAL_FAILURE(openFromSequence());
        ladder::LadderContext& l = ladderPage()->ladder();
        const ladder::LadderGrid converted = l.Grid();
        for (std::size_t i = 0; i + 1 < c.edits.size(); ++i) ASSERT_NO_FATAL_FAILURE(keyEdit(c.edits[i]));
        const ladder::LadderGrid beforeLast = l.Grid();
        ASSERT_NO_FATAL_FAILURE(keyEdit(c.edits.back()));
        const ladder::LadderGrid edited = l.Grid();
        ASSERT_FALSE(edited == beforeLast);

        prompt.clearLog();
        QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderConfirm), Qt::LeftButton);
        EXPECT_EQ(prompt.ids(), std::vector<int>{ladder::LadderErrorMessageId(c.code)});
        const ladder::LadderGrid normalised = l.Grid();
        ASSERT_FALSE(normalised == edited);  // the translation moved rows

        accelerator(Qt::Key_Z);
        EXPECT_TRUE(l.Grid() == beforeLast);
        accelerator(Qt::Key_Y);
        EXPECT_TRUE(l.Grid() == normalised);
        for (std::size_t i = 0; i < c.edits.size(); ++i) accelerator(Qt::Key_Z);
        EXPECT_TRUE(l.Grid() == converted);
        frame().refresh();
        EXPECT_FALSE(frame().action(cmd::EditUndo)->isEnabled());

        prompt.answer(8104, model::Answer::Ok);
        QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderCancel), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_EQ(ladderPage(), nullptr);
    }

    // Group 81 selected in the sequential view, then its Ladder Setting button.
    void openFromSequence()
    {
        QCoreApplication::processEvents();
        ASSERT_NE(seqPage(), nullptr);
        QTest::mouseClick(seqPage()->viewport(), Qt::LeftButton, {}, tabCentre(81));
        QTest::mouseClick(button(ViewKind::SeqBlk, seqbar::SeqLadder), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_NE(ladderPage(), nullptr);
        ladderPage()->setFocus();
    }

    // Ctrl and a key in the ladder, the main window active (as it is again
    // once a dialog has closed) and its commands' states refreshed.
    void accelerator(Qt::Key k)
    {
        frame().show();
        frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
        ladderPage()->setFocus();
        frame().refresh();
        key(k, Qt::ControlModifier);
    }
};

// The program converts to
//   0 STEP00
//   1 3001 3002 ---------- OT 3004    lines down right of columns 0 and 1
//   2      3003
//   3 STEP01
//   4 3005 --------------- ON 3008    lines down right of column 1 and at the coil
//   5 3006 3007 ---------- OF 3009
// and Ctrl+Insert on row 1 (the first edit of every case) pushes it down a row.
TEST_F(LadderRefusalUndoTest, EachRefusalLeavesTheRungsTheUserDidNotEditAsTheyWere)
{
    makeProject();
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    ASSERT_NO_FATAL_FAILURE(enterMnemonic(kTwoStepProgram));
    const Edit insert1{1, 0, Qt::Key_Insert, nullptr, Qt::ControlModifier};
    const std::vector<Case> cases{
        {ladder::kErrNotConnected, {insert1, {8, 0, Qt::Key_A, "3001"}}},
        // A line down from the empty run of row 3 (the contact 3003's row) to the STEP01 row.
        {ladder::kErrFirstElement, {insert1, {4, 5, Qt::Key_U}}},
        {ladder::kErrNoOutputInOutputRung, {insert1, {7, 0, Qt::Key_Y}, {7, 1, Qt::Key_J, "0002"}}},
        {ladder::kErrBeforeStep,
         {{0, 0, Qt::Key_Insert, nullptr, Qt::ControlModifier},
          {0, 0, Qt::Key_Insert, nullptr, Qt::ControlModifier},
          {1, 0, Qt::Key_A, "3001"}}},
        {ladder::kErrDuplicateStep, {insert1, {7, 0, Qt::Key_P, "01"}}},
        {ladder::kErrOrToStep, {insert1, {4, 1, Qt::Key_U}}},
        {ladder::kErrContactInStep, {insert1, {4, 3, Qt::Key_A, "3001"}}},
        {ladder::kErrTimerInStep00,
         {insert1, {2, 0, Qt::Key_Insert, nullptr, Qt::ControlModifier}, {2, 0, Qt::Key_T, "30"}}},
        {ladder::kErrOrToTimer, {insert1, {7, 0, Qt::Key_T, "30"}, {7, 1, Qt::Key_U}}},
        {ladder::kErrContactInTimer, {insert1, {7, 0, Qt::Key_T, "30"}, {7, 2, Qt::Key_A, "3001"}}},
        {ladder::kErrNoOutputInStep00, {insert1, {2, 8, Qt::Key_Y}}},
        {ladder::kErrBranchToStep00, {insert1, {5, 8, Qt::Key_J, "0000"}}},
        {ladder::kErrBranchFromStep00, {insert1, {2, 8, Qt::Key_J, "0001"}}},
        {ladder::kErrNoStep00Or01, {{0, 0, Qt::Key_P, "02"}, insert1, {4, 0, Qt::Key_P, "03"}}},
        {ladder::kErrNoStep01, {insert1, {4, 0, Qt::Key_P, "05"}}},
        {ladder::kErrRungWithoutOutput,
         {insert1, {7, 0, Qt::Key_A, "3001"}, {7, 1, Qt::Key_O, "3004"}, {6, 8, Qt::Key_Y}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_NO_FATAL_FAILURE(runCase(c));
    }
}

// The road itself: the rung below the refused STEP row keeps its
// contact 3005 and its coil ON 3008, and the steps stored are the program's.
// And its simpler one: a second STEP01 below the end, refused, is undone by
// one Ctrl+Z.
TEST_F(LadderRefusalUndoTest, UndoAfterARefusedStepKeepsTheRungBelowIt)
{
    makeProject();
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    ASSERT_NO_FATAL_FAILURE(enterMnemonic(kTwoStepProgram));
    ASSERT_NO_FATAL_FAILURE(openFromSequence());
    ladder::LadderContext& l = ladderPage()->ladder();
    const ladder::LadderGrid converted = l.Grid();
    key(Qt::Key_Down);
    key(Qt::Key_Insert, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) key(Qt::Key_Down);
    ASSERT_EQ(l.g_ladderCursor, (ladder::GridPos{4, 0}));
    ASSERT_EQ(l.Cell(4, 0), ladder::MakeStepValue(1));
    answerDialog(QStringLiteral("05"));
    key(Qt::Key_P);
    key(Qt::Key_Return);
    prompt.clearLog();
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderConfirm), Qt::LeftButton);
    EXPECT_EQ(prompt.ids(), std::vector<int>{ladder::LadderErrorMessageId(ladder::kErrNoStep01)});
    accelerator(Qt::Key_Z);
    EXPECT_EQ(l.Cell(4, 0), ladder::MakeStepValue(1));
    EXPECT_EQ(l.Cell(5, 0), ladder::MakeValue(1, 30, 5));
    EXPECT_EQ(l.g_ladderCoils[5], ladder::MakeValue(9, 30, 8));
    EXPECT_EQ(l.g_ladderLinks[5], converted.g_ladderLinks[4]);
    EXPECT_EQ(l.g_ladderCoils[6], ladder::MakeValue(10, 30, 9));
    accelerator(Qt::Key_Z);
    EXPECT_TRUE(l.Grid() == converted);

    // Close translates the program back into the codes it was made of.
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderClose), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(ladderPage(), nullptr);
    const auto& row = *app->sequenceViews()->session().steps.g_stepTable.Row(81);
    for (std::size_t i = 0; i < kTwoStepProgram.size(); ++i)
        EXPECT_EQ(std::string(row[i].data(), 6), kTwoStepProgram[i]) << i;

    // A second STEP01 two rows below the end.
    ASSERT_NO_FATAL_FAILURE(openFromSequence());
    ladder::LadderContext& again = ladderPage()->ladder();
    moveTo(8, 0);
    answerDialog(QStringLiteral("01"));
    key(Qt::Key_P);
    prompt.clearLog();
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderConfirm), Qt::LeftButton);
    EXPECT_EQ(prompt.ids(), std::vector<int>{ladder::LadderErrorMessageId(ladder::kErrDuplicateStep)});
    accelerator(Qt::Key_Z);
    EXPECT_TRUE(again.Grid() == converted);
}

// Ctrl or Alt with a letter or digit is never a one-key ladder command: with
// Undo, Redo and Paste disabled their keys, and every other key not bound to an
// enabled command, change nothing in the sequential or the ladder view and open
// no dialog.
TEST_F(SequenceViewsTest, CtrlAndAltKeysWithoutAnEnabledCommandChangeNothing)
{
    makeProject();
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    ASSERT_NO_FATAL_FAILURE(enterMnemonic(kTwoStepProgram));
    // Dialogs and menus that open are counted and closed.
    int opened = 0;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&opened] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++opened;
            w->close();
        }
        if (QWidget* w = QApplication::activePopupWidget()) w->close();
    });
    watch.start();
    const std::map<int, int> accelerators = {{Qt::Key_Z, cmd::EditUndo}, {Qt::Key_Y, cmd::EditRedo},
                                             {Qt::Key_X, cmd::EditCut},  {Qt::Key_C, cmd::EditCopy},
                                             {Qt::Key_V, cmd::EditPaste}};
    const std::string menuKeys = "FEVOWH";  // Alt opens these menus
    std::vector<int> keys;
    for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k) keys.push_back(k);
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k) keys.push_back(k);
    // Presses each key with Ctrl, then with Alt, on target in the active main
    // window; unchanged() after each.
    const auto pressAll = [&](QWidget* target, const std::function<bool()>& unchanged) {
        frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
        target->setFocus();
        for (const Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier}) {
            for (int k : keys) {
                frame().refresh();
                if (held == Qt::ControlModifier) {
                    const auto a = accelerators.find(k);
                    if (a != accelerators.end() && frame().action(a->second)->isEnabled()) continue;
                    if (k == Qt::Key_I) continue;  // Ctrl+I: the terminal comment
                    if (k == Qt::Key_W) continue;  // Ctrl+W: the child window's Close
                } else if (k <= Qt::Key_Z && menuKeys.find(static_cast<char>(k)) != std::string::npos) {
                    continue;
                }
                QTest::keyClick(target, static_cast<Qt::Key>(k), held);
                QCoreApplication::processEvents();
                EXPECT_TRUE(unchanged()) << (held == Qt::ControlModifier ? "Ctrl+" : "Alt+") << char(k);
                EXPECT_EQ(opened, 0) << (held == Qt::ControlModifier ? "Ctrl+" : "Alt+") << char(k);
                opened = 0;
            }
        }
    };

    sequence::SequenceSession& s = app->sequenceViews()->session();
    const model::StepTable table = s.steps.g_stepTable;
    const auto markers = s.steps.g_seqMarkers;
    const int group = s.ladder.g_seqGroup, step = s.ladder.g_seqSelectedStep;
    pressAll(seqPage(), [&] {
        return s.steps.g_stepTable == table && s.steps.g_seqMarkers == markers && s.ladder.g_seqGroup == group &&
               s.ladder.g_seqSelectedStep == step && !frame().views().frameExists(ViewKind::Ladder);
    });

    QTest::mouseClick(button(ViewKind::SeqBlk, seqbar::SeqLadder), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_NE(ladderPage(), nullptr);
    ladder::LadderContext& l = ladderPage()->ladder();
    const ladder::LadderGrid converted = l.Grid();
    // On a contact, on a coil and on a step.
    for (const ladder::GridPos at : {ladder::GridPos{1, 0}, ladder::GridPos{1, 8}, ladder::GridPos{0, 0}}) {
        moveTo(at.row, at.col);
        ASSERT_TRUE(l.Cell(at.row, 0) > 0);
        pressAll(ladderPage(), [&] { return l.Grid() == converted && !l.g_ladderEdited && l.g_ladderCursor == at; });
    }

    // The cursor keys are no commands: with Ctrl still held (as after
    // Ctrl+Insert) they move the cursor as they do alone, and change nothing.
    moveTo(0, 0);
    const struct {
        const char* name;
        Qt::Key key;
        ladder::GridPos to;
    } moves[] = {{"Down", Qt::Key_Down, {1, 0}},
                 {"Right", Qt::Key_Right, {1, 1}},
                 {"Return", Qt::Key_Return, {1, 2}},
                 {"Left", Qt::Key_Left, {1, 1}},
                 {"Up", Qt::Key_Up, {0, 1}}};
    for (const auto& m : moves) {
        key(m.key, Qt::ControlModifier);
        EXPECT_EQ(l.g_ladderCursor, m.to) << "Ctrl+" << m.name;
    }
    EXPECT_TRUE(l.Grid() == converted);
    EXPECT_FALSE(l.g_ladderEdited);
    EXPECT_EQ(opened, 0);
    watch.stop();
}

// A hand's drag of a palette tile over a ladder cell, dropped there or let go
// with Escape; whether the view took it.
bool dropOnLadder(ToolBoxDock& dock, ladder::LadderView* view, const PaletteItem& item, int row, int column,
                  bool drop = true)
{
    QWidget* port = view->viewport();
    const int h = ladder::LadderRowHeight(view->ladder().g_ladderShowComments);
    const QPoint at = QPoint(15 + ladder::kCellPitch * column + 40, 5 + h * row + h / 2) -
                      QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    test::HandDrag drag(dock, item.name, port);
    EXPECT_TRUE(drag.started());
    const bool taken = drag.moveTo(port, at);
    if (!drop) {
        drag.escape();
        return taken;
    }
    return drag.release();
}

TEST_F(SequenceViewsTest, PaletteElementsDroppedOntoLadderCellsAreConfirmedIntoTheUnit)
{
    makeProject();
    ASSERT_NO_FATAL_FAILURE(openLadderOn81());
    prompt.clearLog();
    ladder::LadderView* view = ladderPage();
    ToolBoxDock* dock = frame().frame(ViewKind::Ladder)->findChild<ToolBoxDock*>(QStringLiteral("ladderToolbox"));
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ(dock->categories().size(), 1u);
    std::map<std::string, PaletteItem> items;
    for (const PaletteItem& i : dock->categories()[0].items) items[i.name] = i;
    ASSERT_EQ(items.size(), 12u);
    const PaletteItem& contact = items.at("N.O.\nContact");
    const PaletteItem& coil = items.at("Output\nCoil");

    // Step and Timer only in column 0, no contact in the coil column.
    EXPECT_FALSE(dropOnLadder(*dock, view, items.at("Step"), 1, 1, false));
    EXPECT_FALSE(dropOnLadder(*dock, view, items.at("Timer"), 1, 3, false));
    EXPECT_FALSE(dropOnLadder(*dock, view, contact, 1, 8, false));
    EXPECT_TRUE(dropOnLadder(*dock, view, contact, 1, 7, false));
    // The hovered cell becomes the cursor's.
    EXPECT_EQ(view->ladder().g_ladderCursor, (ladder::GridPos{1, 7}));

    // A contact dropped onto row 1, column 0 asks for its terminal; a coil after it.
    answerDialog(QStringLiteral("1115"));
    ASSERT_TRUE(dropOnLadder(*dock, view, contact, 1, 0));
    EXPECT_TRUE(ladder::IsContact(view->ladder().Cell(1, 0)));
    answerDialog(QStringLiteral("1115"));
    ASSERT_TRUE(dropOnLadder(*dock, view, coil, 1, 1));
    EXPECT_TRUE(app->sequenceViews()->ladderPending());

    // Online no drag starts and nothing is taken.
    app->online().online = true;
    EXPECT_FALSE(dock->list()->target->dragAllowed());
    const std::int32_t empty = view->ladder().Cell(2, 0);
    EXPECT_FALSE(dropOnLadder(*dock, view, contact, 2, 0));
    EXPECT_EQ(view->ladder().Cell(2, 0), empty);
    app->online().online = false;

    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderConfirm), Qt::LeftButton);
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderClose), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame().views().frameExists(ViewKind::Ladder));
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    // The steps are in the unit file of the work folder.
    char head[500] = {};
    ASSERT_EQ(KRAVinA_Data_Get(kViewsStation, kViewsCard - 1, head, session().projectRecord.workFolder.c_str()), 0);
    std::string steps;
    for (int i = 11; i <= 14; ++i) {
        char v[17] = {};
        KRAVinA_Data_Item_Get(81, i, v);
        steps += std::string(v) + " ";
    }
    EXPECT_EQ(steps, "130000 011115 071115 000000 ");
}

// The rows keyed in and dropped onto group 81's ladder: gaps between a row's
// elements close up as the row is confirmed, a coil dropped on the coil column
// connects as a keyed one, and an output rung joined to a step row is refused by the
// output rung's own rule first.
TEST_F(SequenceViewsTest, GapsBetweenARowsElementsCloseAndADroppedCoilConnects)
{
    makeProject();
    ASSERT_NO_FATAL_FAILURE(openLadderOn81());
    prompt.answerAlways(ladder::kMsgSeqConnectionAsk, model::Answer::Ok);
    ladder::LadderView* view = ladderPage();
    ToolBoxDock* dock = frame().frame(ViewKind::Ladder)->findChild<ToolBoxDock*>(QStringLiteral("ladderToolbox"));
    ASSERT_NE(dock, nullptr);
    PaletteItem setCoil;
    for (const PaletteItem& i : dock->categories()[0].items)
        if (i.name == "SET\nCoil") setCoil = i;
    ASSERT_FALSE(setCoil.name.empty());

    // Row 1: a 1115 at column 0, a 1116 at column 3, o 1117 (the coil fills columns 4..7 only).
    moveTo(1, 0);
    answerDialog(QStringLiteral("1115"));
    key('a');
    moveTo(1, 3);
    answerDialog(QStringLiteral("1116"));
    key('a');
    answerDialog(QStringLiteral("1117"));
    key('o');
    EXPECT_EQ(ladderPage()->ladder().Cell(1, 1), ladder::kCellEmpty);
    // Row 2: a 1115, then SET Coil dragged onto the coil column, 1202: columns 1..7 stay empty.
    moveTo(2, 0);
    answerDialog(QStringLiteral("1115"));
    key('a');
    answerDialog(QStringLiteral("1202"));
    ASSERT_TRUE(dropOnLadder(*dock, view, setCoil, 2, 8));
    EXPECT_EQ(ladderPage()->ladder().Cell(2, 1), ladder::kCellEmpty);

    prompt.clearLog();
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderConfirm), Qt::LeftButton);
    // Nothing but notes of terminals the unit does not hold.
    for (int id : prompt.ids()) EXPECT_TRUE(id == ladder::kMsgSeqConnectionReport || id == ladder::kMsgSeqConnectionAsk) << id;
    const auto codes = [this] {
        std::vector<std::string> out;
        for (const auto& c : *app->sequenceViews()->session().steps.g_stepTable.Row(81)) {
            out.emplace_back(c.data(), 6);
            if (out.back() == "000000") break;
        }
        return out;
    };
    EXPECT_EQ(codes(), (std::vector<std::string>{"130000", "011115", "031116", "071117", "011115", "091202", "000000"}));
    // The view shows the closed-up rows.
    EXPECT_EQ(ladderPage()->ladder().Cell(1, 1), ladder::MakeValue(1, 11, 16));
    EXPECT_EQ(ladderPage()->ladder().Cell(2, 1), ladder::kCellWire);

    // Row 3 O 0301, row 4 STEP02 joined to it by U on (4, 1): the output rung's rule on lines comes first.
    moveTo(3, 0);
    answerDialog(QStringLiteral("0301"));
    key('o');
    moveTo(4, 0);
    answerDialog(QStringLiteral("02"));
    key('p');
    moveTo(4, 1);
    key('u');
    prompt.clearLog();
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderConfirm), Qt::LeftButton);
    EXPECT_EQ(prompt.ids(), std::vector<int>{ladder::LadderErrorMessageId(ladder::kErrOrInOutputRung)});
    EXPECT_EQ(ladderPage()->ladder().g_ladderCursor, (ladder::GridPos{3, 0}));
}

// T, 100 and Enter on the ladder: the Step Timer dialog opens with its seconds selected,
// so the timer is 0:100.
TEST_F(SequenceViewsTest, StepTimerTypedAfterTTakesTheTypedSeconds)
{
    makeProject();
    ASSERT_NO_FATAL_FAILURE(openLadderOn81());
    moveTo(1, 0);
    test::ModalScript script;
    script.then("IDD_152", [](QWidget* d) {
        QWidget* focused = d->focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QStringLiteral("1000"));
        QTest::keyClicks(focused, QStringLiteral("100"));
        QTest::keyClick(focused, Qt::Key_Return);
    });
    key('t');
    EXPECT_TRUE(script.done());
    EXPECT_EQ(ladderPage()->ladder().Cell(1, 0), 140100);
}

// Ladder, column 0 of an empty row, T: typed 1000 stays 1000, and Enter tells the
// range with "Please enter an integer between 0 and 999." while the dialog stays
// open and the cell empty; 999 typed over it is taken as TIM 0:999.
TEST_F(SequenceViewsTest, StepTimerTypedPastItsRangeIsRefusedAndKeepsTheDialogOpen)
{
    makeProject();
    ASSERT_NO_FATAL_FAILURE(openLadderOn81());
    moveTo(1, 0);
    ASSERT_EQ(ladderPage()->ladder().Cell(1, 0), ladder::kCellEmpty);
    prompt.clearLog();
    bool refusedOpen = false, cellEmpty = false;
    test::ModalScript script;
    script.then("IDD_152", [&](QWidget* d) {
        QWidget* focused = d->focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClicks(focused, QStringLiteral("1000"));
        QTest::keyClick(focused, Qt::Key_Return);
        refusedOpen = d->isVisible() && QApplication::activeModalWidget() == d;
        cellEmpty = ladderPage()->ladder().Cell(1, 0) == ladder::kCellEmpty;
        // The refused seconds stay selected: what is typed replaces them.
        QTest::keyClicks(d->focusWidget(), QStringLiteral("999"));
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    key('t');
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(refusedOpen);
    EXPECT_TRUE(cellEmpty);
    ASSERT_EQ(prompt.ids(), std::vector<int>{61714});
    EXPECT_EQ(res::message(61714, res::Language::English, prompt.shown[0].args),
              "Please enter an integer between 0 and 999.");
    EXPECT_EQ(ladderPage()->ladder().Cell(1, 0), ladder::MakeTimerValue(0, 999));
}

// A Confirm refused while rows are still to close up: the box of "Timer is not allowed
// in STEP00." stands over the ladder as the user left it (the rung under the empty row
// keeps its coil), and once it is answered the rows are closed up and the cursor is on
// the timer.
TEST_F(SequenceViewsTest, TheLadderBehindARefusedConfirmsBoxIsTheOneTheUserKeyed)
{
    makeProject();
    ASSERT_NO_FATAL_FAILURE(openLadderOn81());
    ladder::LadderView* view = ladderPage();
    moveTo(1, 0);
    test::ModalScript script;
    script.then("IDD_152", [](QWidget* d) {
        QTest::keyClicks(d->focusWidget(), QStringLiteral("5"));
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    key('t');
    ASSERT_TRUE(script.done());
    moveTo(3, 0);
    answerDialog(QStringLiteral("1115"));
    key('a');
    answerDialog(QStringLiteral("1115"));
    key('O');
    ASSERT_EQ(view->ladder().g_ladderCoils[3], ladder::MakeValue(7, 11, 15));

    const QImage before = view->viewport()->grab().toImage();
    QImage during;
    prompt.whileShown = [&](int) { during = view->viewport()->grab().toImage(); };
    prompt.clearLog();
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderConfirm), Qt::LeftButton);
    prompt.whileShown = nullptr;
    ASSERT_EQ(prompt.ids(), std::vector<int>{ladder::LadderErrorMessageId(ladder::kErrTimerInStep00)});
    EXPECT_EQ(res::message(prompt.ids()[0], res::Language::English), "Timer is not allowed in STEP00.");
    EXPECT_TRUE(during == before) << "the ladder changed under the box";

    EXPECT_EQ(view->ladder().g_ladderCursor, (ladder::GridPos{1, 0}));
    EXPECT_EQ(view->ladder().Cell(2, 0), ladder::MakeValue(1, 11, 15));
    EXPECT_EQ(view->ladder().g_ladderCoils[2], ladder::MakeValue(7, 11, 15));
    EXPECT_TRUE(view->viewport()->grab().toImage() != before);
}

// Setting Data typed into Mnemonic's grid with Down after each code: every code lands
// on its own item, one row under the other.
TEST_F(SequenceViewsTest, MnemonicCodesTypedWithDownBetweenThemLandOnTheirItems)
{
    makeProject();
    sequence::SeqBlkView* view = openSeqViewOn81Enabled();
    ASSERT_NE(view, nullptr);
    prompt.answerAlways(9501, model::Answer::Ok);
    std::vector<std::string> typed;
    QTimer::singleShot(0, [&typed] {
        auto* d = qobject_cast<editors::blocks::BlockSettingDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        editors::blocks::BlockSettingGrid* grid = d->grid();
        int row = -1;
        for (std::size_t r = 0; r < d->editor().rows().size(); ++r)
            if (d->editor().rows()[r].index == 20) row = static_cast<int>(r);
        ASSERT_GE(row, 0);
        grid->setFocus();
        grid->setCurrentIndex(d->gridModel()->index(row, 3));
        for (const std::string code : {"******", "011115", "071115"}) {
            QTest::keyClick(grid, code[0]);  // the first key opens the editor with itself
            auto* edit = grid->findChild<QLineEdit*>(QStringLiteral("cellEditor"));
            ASSERT_NE(edit, nullptr);
            QTest::keyClicks(edit, QString::fromStdString(code.substr(1)));
            QTest::keyClick(edit, Qt::Key_Down);
            QCoreApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        for (int item = 20; item <= 23; ++item)
            for (const auto& r : d->editor().rows())
                if (r.index == item) typed.push_back(r.cells[3]);
        typed.push_back(std::to_string(grid->currentIndex().row() - row));
        d->reject();
    });
    prompt.answerAlways(9505, model::Answer::Ok);
    view->runCommand(sequence::seqcmd::Mnemonic);
    ASSERT_EQ(typed.size(), 5u);
    EXPECT_EQ(typed[0], "******");
    EXPECT_EQ(typed[1], "011115");
    EXPECT_EQ(typed[2], "071115");
    EXPECT_EQ(typed[4], "3");  // three rows down
}

}  // namespace
}  // namespace kravin::shell

// Undo and Redo through the real main frame after edits that reach a unit's
// data by a dialog's OK or a ladder's commit: each changes only what the user
// undoes, and the project saved and opened again holds what the view showed.
#include "block_list_page.h"
#include "block_setting_dialog.h"
#include "child_frame.h"
#include "command_ids.h"
#include "ladder_translate.h"
#include "ladder_view.h"
#include "modal_script.h"
#include "model_select.h"
#include "open_view.h"
#include "seq_view.h"
#include "shared_dialogs.h"
#include "shell_fixture.h"
#include "system_cells.h"
#include "view_bar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace kravin::shell {
namespace {

using test::ShellFixture;

// The QV200 of the project: slot 1 of station 0.
constexpr int kUndoStation = 0;
constexpr int kUndoCard = 1;

// Group 81's ladder: STEP00, N.O. 3001 driving OT 3002.
const std::vector<std::string> kLadder81 = {"130000", "013001", "073002", "000000"};
// Group 81 as Enable setting leaves it: STEP00 only.
const std::vector<std::string> kStep00Only = {"130000", "000000"};

// Thirteen codes and the end: two steps with series and parallel blocks.
const std::vector<std::string> kThirteenCodes = {"130000", "013001", "013002", "053003", "030000",
                                                  "073004", "130001", "013005", "013006", "033007",
                                                  "050000", "093008", "103009", "000000"};

class UndoRoadTest : public ShellFixture {
protected:
    std::string path;

    // One QV200 at 00/0 whose group 81 holds the codes given, groups 82..92
    // off; saved and opened again, so that every history starts empty.
    void makeProject(const std::vector<std::string>& group81 = kLadder81)
    {
        start();
        const auto set = [](int block, int item, const std::string& text) {
            char field[17] = {};
            std::strncpy(field, text.c_str(), 16);
            KRAVinA_Data_Item_Set(block, item, field);
        };
        ASSERT_NO_FATAL_FAILURE(writeQv200Unit({{0, "00SYS"}, {81, "95SEQ"}}, [&] {
            for (int b = 81; b <= 92; ++b) {
                set(b, 10, b == 81 ? "95" : "**");
                for (int i = 11; i < 100; ++i) set(b, i, "******");
            }
            for (std::size_t s = 0; s < group81.size(); ++s) set(81, 11 + static_cast<int>(s), group81[s]);
            // The block's own items as Enable setting gives them.
            set(81, 1, "0");
            set(81, 2, "0.1");
            set(81, 3, "0");
            set(81, 6, "0");
        }));
        path = dir / "undo.KRA";
        ASSERT_NO_FATAL_FAILURE(saveAs("Undo", path));
        ASSERT_NO_FATAL_FAILURE(reopen());
    }

    // File > Open of the saved project; the card is made current again.
    void reopen()
    {
        ASSERT_TRUE(frame().trigger(cmd::FileNew));
        prompt.file(path);
        ASSERT_TRUE(frame().trigger(cmd::FileOpen));
        app->unitSelection().select(kUndoStation, kUndoCard);
        app->unitSelection().loadUnitBlocks();
        frame().refresh();
    }

    // ---- sequential view ----

    sequence::SeqBlkView* seqPage() { return test::openView<sequence::SeqBlkView>(frame(), ViewKind::SeqBlk); }
    ladder::LadderView* ladderPage() { return test::openView<ladder::LadderView>(frame(), ViewKind::Ladder); }
    sequence::SequenceSession& seq() { return app->sequenceViews()->session(); }
    static QPoint tabCentre(int group) { return {10 + 64 * (group - 81) + 30, 19}; }

    QPushButton* button(ViewKind kind, int id)
    { return test::barButton(frame(), kind, id); }

    // Right-click on the group's tab and the menu entry, taken with Return.
    void tabMenu(int group, int command)
    {
        sequence::SeqBlkView* view = seqPage();
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(test::chooseFromContextMenu(view->viewport(), tabCentre(group), command).isEmpty()) << command;
    }

    // Mnemonic of a group: its step codes from Step first (01 = item 11) on,
    // set in the Block Setting dialog, then OK; the sequence-connection
    // questions are answered with OK.
    void mnemonic(int group, int first, const std::vector<std::string>& codes)
    {
        prompt.answerAlways(9501, model::Answer::Ok);
        // The dialog opens once the menu has closed.
        test::answerNextDialog<editors::blocks::BlockSettingDialog>([this, codes, first](auto* d) {
            const auto& rows = d->editor().rows();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const int slot = rows[r].index - 10 - first;
                if (slot < 0 || static_cast<std::size_t>(slot) >= codes.size()) continue;
                d->gridModel()->setData(d->gridModel()->index(static_cast<int>(r), 3),
                                        QString::fromStdString(codes[static_cast<std::size_t>(slot)]), Qt::EditRole);
            }
            d->accept();
            if (d->isVisible()) {
                ADD_FAILURE() << "Block Setting refused its OK " << ::testing::PrintToString(prompt.ids());
                d->done(QDialog::Rejected);
            }
        });
        ASSERT_NO_FATAL_FAILURE(tabMenu(group, sequence::seqcmd::Mnemonic));
    }

    // Ctrl and a key to the focused view, the main window active.
    void accelerator(QWidget* view, Qt::Key k)
    {
        frame().show();
        frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
        view->setFocus();
        frame().refresh();
        QTest::keyClick(view, k, Qt::ControlModifier);
    }

    // The codes of a group up to its end, as the sequential view holds them.
    std::vector<std::string> codes(int group)
    {
        std::vector<std::string> out;
        for (const model::StepCode& c : *seq().steps.g_stepTable.Row(group)) {
            out.emplace_back(c.data(), c.size());
            if (out.back() == "000000" || out.back().rfind("**", 0) == 0) break;
        }
        return out;
    }

    // The step table and markers the view shows, saved, the project opened again
    // and the sequential view opened on it: they are what the file holds.
    void expectSeqSurvivesReopen()
    {
        const model::SeqSteps shown = seq().steps;
        ASSERT_TRUE(frame().trigger(cmd::FileSave));
        ASSERT_NO_FATAL_FAILURE(reopen());
        ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
        ASSERT_NE(seqPage(), nullptr);
        EXPECT_TRUE(seq().steps.g_stepTable == shown.g_stepTable);
        EXPECT_EQ(seq().steps.g_seqMarkers, shown.g_seqMarkers);
    }

    // ---- block list ----

    ShellBlockListView* listPage() { return test::openView<ShellBlockListView>(frame(), ViewKind::BlkList); }

    // Change function on a group of the open block list; the function list picks name.
    void changeFunction(int group, const char* name)
    {
        ShellBlockListView* view = listPage();
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(group));
        test::onNextDialog<editors::ListSelectDialog>([name](editors::ListSelectDialog* d) {
            const auto found = d->list()->findItems(QString::fromLatin1(name), Qt::MatchStartsWith);
            if (found.isEmpty()) {
                ADD_FAILURE() << "no " << name;
                d->reject();
                return;
            }
            d->list()->setCurrentItem(found.front());
            d->accept();
        });
        ASSERT_TRUE(view->execute(editors::blocks::blkcmd::ChangeFunction));
    }

    // One group's code, items and terminal comments as the unit's file holds them.
    std::vector<std::string> fileBlock(int group, int card = kUndoCard)
    {
        char head[512] = {};
        KRAVinA_Data_Get(kUndoStation, card - 1, head, session().projectRecord.workFolder.c_str());
        std::vector<std::string> out{std::string(head + 5 * group, strnlen(head + 5 * group, 5))};
        for (int i = 0; i < 100; ++i) {
            char v[24] = {};
            KRAVinA_Data_Item_Get(group, i, v);
            out.emplace_back(v);
        }
        for (int t = 0; t < 100; ++t) {
            char v[24] = {};
            KRAVinA_Data_Term_Get(group, t, v);
            out.emplace_back(v);
        }
        return out;
    }
};

// Group 82 enabled, then group 81's ladder changed (3001 becomes N.C.) and
// closed. Ctrl+Z takes back the ladder's change alone, a second one the
// enabling; Ctrl+Y twice brings both again.
TEST_F(UndoRoadTest, UndoAfterALadderCommitTakesBackTheLadderFirst)
{
    ASSERT_NO_FATAL_FAILURE(makeProject());
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    ASSERT_NO_FATAL_FAILURE(tabMenu(82, sequence::seqcmd::EnableSetting));
    ASSERT_TRUE(seq().GroupEnabled(82));
    const model::SeqSteps enabled = seq().steps;

    // Group 81 > Ladder Setting; on contact 3001: b, 3001, Enter.
    QTest::mouseClick(seqPage()->viewport(), Qt::LeftButton, {}, tabCentre(81));
    QTest::mouseClick(button(ViewKind::SeqBlk, seqbar::SeqLadder), Qt::LeftButton);
    QCoreApplication::processEvents();
    ladder::LadderView* lv = ladderPage();
    ASSERT_NE(lv, nullptr);
    lv->setFocus();
    QTest::keyClick(lv, Qt::Key_Down);
    ASSERT_EQ(lv->ladder().g_ladderCursor, (ladder::GridPos{1, 0}));
    ASSERT_EQ(lv->ladder().Cell(1, 0), ladder::MakeValue(1, 30, 1));
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<editors::ParamInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // The operand box, as the dialog opens with it focused.
        auto* edit = qobject_cast<QLineEdit*>(d->focusWidget());
        if (!edit) edit = d->findChild<QLineEdit*>();
        if (!edit) {
            ADD_FAILURE() << "no operand box";
            d->reject();
            return;
        }
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("3001"));
        QTest::keyClick(edit, Qt::Key_Return);
        if (d->isVisible()) {
            ADD_FAILURE() << "Enter Parameter stayed open";
            d->reject();
        }
    });
    QTest::keyClick(lv, Qt::Key_B);
    ASSERT_EQ(lv->ladder().Cell(1, 0), ladder::MakeValue(2, 30, 1));

    // Close; OK to each "Error in sequence connection".
    prompt.answerAlways(ladder::kMsgSeqConnectionAsk, model::Answer::Ok);
    QTest::mouseClick(button(ViewKind::Ladder, seqbar::LadderClose), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(ladderPage(), nullptr);
    ASSERT_NE(seqPage(), nullptr);
    const std::vector<std::string> committed{"130000", "023001", "073002", "000000"};
    ASSERT_EQ(codes(81), committed);
    const model::SeqSteps afterLadder = seq().steps;

    // A click on an empty area, Ctrl+Z: the ladder's change goes, group 82 stays enabled.
    QTest::mouseClick(seqPage()->viewport(), Qt::LeftButton, {}, QPoint(700, 600));
    ASSERT_NO_FATAL_FAILURE(accelerator(seqPage(), Qt::Key_Z));
    EXPECT_TRUE(seq().GroupEnabled(82));
    EXPECT_EQ(codes(81), kLadder81);
    EXPECT_TRUE(seq().steps.g_stepTable == enabled.g_stepTable);
    ASSERT_NO_FATAL_FAILURE(accelerator(seqPage(), Qt::Key_Z));
    EXPECT_FALSE(seq().GroupEnabled(82));
    EXPECT_EQ(codes(81), kLadder81);
    ASSERT_NO_FATAL_FAILURE(accelerator(seqPage(), Qt::Key_Y));
    ASSERT_NO_FATAL_FAILURE(accelerator(seqPage(), Qt::Key_Y));
    EXPECT_TRUE(seq().steps.g_stepTable == afterLadder.g_stepTable);
    EXPECT_EQ(seq().steps.g_seqMarkers, afterLadder.g_seqMarkers);
    ASSERT_NO_FATAL_FAILURE(expectSeqSurvivesReopen());
    EXPECT_EQ(codes(81), committed);
    EXPECT_TRUE(seq().GroupEnabled(82));
}

// Group 82 enabled, then group 81's Step 02..04 through Mnemonic: Ctrl+Z
// takes back the Mnemonic entry, not the enabling; Ctrl+Y brings it again.
TEST_F(UndoRoadTest, UndoAfterAMnemonicEntryTakesBackTheEntry)
{
    ASSERT_NO_FATAL_FAILURE(makeProject(kStep00Only));
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    ASSERT_NO_FATAL_FAILURE(tabMenu(82, sequence::seqcmd::EnableSetting));
    const model::SeqSteps enabled = seq().steps;
    ASSERT_NO_FATAL_FAILURE(mnemonic(81, 2, {"013001", "073002", "000000"}));
    ASSERT_EQ(codes(81), kLadder81);
    const model::SeqSteps afterEntry = seq().steps;

    ASSERT_NO_FATAL_FAILURE(accelerator(seqPage(), Qt::Key_Z));
    EXPECT_TRUE(seq().GroupEnabled(82));
    EXPECT_EQ(codes(81), kStep00Only);
    EXPECT_TRUE(seq().steps.g_stepTable == enabled.g_stepTable);
    ASSERT_NO_FATAL_FAILURE(accelerator(seqPage(), Qt::Key_Y));
    EXPECT_TRUE(seq().steps.g_stepTable == afterEntry.g_stepTable);
    EXPECT_TRUE(seq().GroupEnabled(82));
    ASSERT_NO_FATAL_FAILURE(expectSeqSurvivesReopen());
    EXPECT_EQ(codes(81), kLadder81);
}

// A Mnemonic entry of thirteen codes after enabling group 82: one Ctrl+Z and
// one Ctrl+Y leave the whole program in group 81.
TEST_F(UndoRoadTest, UndoThenRedoAfterAMnemonicEntryKeepsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(makeProject(kStep00Only));
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    ASSERT_NO_FATAL_FAILURE(tabMenu(82, sequence::seqcmd::EnableSetting));
    ASSERT_NO_FATAL_FAILURE(mnemonic(81, 1, kThirteenCodes));
    ASSERT_EQ(codes(81), kThirteenCodes);
    ASSERT_NO_FATAL_FAILURE(accelerator(seqPage(), Qt::Key_Z));
    ASSERT_NO_FATAL_FAILURE(accelerator(seqPage(), Qt::Key_Y));
    EXPECT_EQ(codes(81), kThirteenCodes);
    EXPECT_TRUE(seq().GroupEnabled(82));
    ASSERT_NO_FATAL_FAILURE(expectSeqSurvivesReopen());
    EXPECT_EQ(codes(81), kThirteenCodes);
}

// Change function puts CAI in G11, Block Setting stores It00 and It11: Edit >
// Undo takes back the settings, Edit > Redo brings them again; a second Undo
// removes CAI, Redo brings it with its settings.
TEST_F(UndoRoadTest, UndoThenRedoAfterBlockSettingKeepsTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(makeProject());
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    ShellBlockListView* view = listPage();
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> empty = fileBlock(11);

    ASSERT_NO_FATAL_FAILURE(changeFunction(11, "CAI"));
    const std::vector<std::string> defaults = fileBlock(11);
    ASSERT_EQ(defaults[0], "33CAI");

    test::onNextDialog<editors::blocks::BlockSettingDialog>([](editors::blocks::BlockSettingDialog* d) {
        const auto& rows = d->editor().rows();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const char* text = rows[r].index == 0 ? "UNDOTEST" : rows[r].index == 11 ? "fe" : nullptr;
            if (text)
                d->gridModel()->setData(d->gridModel()->index(static_cast<int>(r), 3), QString::fromLatin1(text),
                                        Qt::EditRole);
        }
        d->accept();
        if (d->isVisible()) {
            ADD_FAILURE() << "Block Setting refused its OK";
            d->done(QDialog::Rejected);
        }
    });
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(11));
    const std::vector<std::string> set = fileBlock(11);
    ASSERT_EQ(set[1], "UNDOTEST");
    ASSERT_NE(set[12], defaults[12]);

    frame().refresh();
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_EQ(fileBlock(11), defaults);
    ASSERT_TRUE(frame().trigger(cmd::EditRedo));
    EXPECT_EQ(fileBlock(11), set);
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_EQ(fileBlock(11), empty);
    ASSERT_TRUE(frame().trigger(cmd::EditRedo));
    ASSERT_TRUE(frame().trigger(cmd::EditRedo));
    EXPECT_EQ(fileBlock(11), set);

    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(fileBlock(11), set);
    EXPECT_EQ(std::string(model::fieldView(app->unitContext().g_unitBlocks[11])), "33CAI");
}

// A card placed in the system view, then given a block in its block list: the
// system view's Undo and Redo (which hold the card as it was placed) no longer
// run, so the card never comes back without its block.
TEST_F(UndoRoadTest, TheSystemViewNeverTakesBackABlockEditedAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(makeProject());
    ShellSystemView* system = app->systemView();
    ASSERT_NE(system, nullptr);
    test::chooseModel("QV200", "1.00");
    test::doubleClickSystemCell(*system, kUndoStation, 2);
    ASSERT_EQ(app->unitContext().unitKindName(kUndoStation, 2).substr(0, 6), "QV200 ");
    frame().refresh();
    ASSERT_TRUE(frame().action(cmd::EditUndo)->isEnabled());

    app->unitSelection().select(kUndoStation, 2);
    app->unitSelection().loadUnitBlocks();
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    ASSERT_NO_FATAL_FAILURE(changeFunction(11, "CAI"));
    const std::vector<std::string> edited = fileBlock(11, 2);
    ASSERT_EQ(edited[0], "33CAI");

    ASSERT_TRUE(frame().trigger(cmd::ViewSystem));
    ASSERT_NE(app->systemView(), nullptr);
    frame().refresh();
    EXPECT_FALSE(frame().action(cmd::EditUndo)->isEnabled());
    frame().trigger(cmd::EditUndo);
    frame().trigger(cmd::EditRedo);
    EXPECT_EQ(app->unitContext().unitKindName(kUndoStation, 2).substr(0, 6), "QV200 ");
    EXPECT_EQ(fileBlock(11, 2), edited);

    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(fileBlock(11, 2), edited);
}

// Group 82 enabled in the sequential view, then group 81 cut in the block
// list: the sequential view's Undo (which holds all twelve groups) no longer
// runs, so group 81 never comes back half.
TEST_F(UndoRoadTest, TheSequentialViewNeverBringsBackAGroupTheBlockListCut)
{
    ASSERT_NO_FATAL_FAILURE(makeProject());
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    ASSERT_NO_FATAL_FAILURE(tabMenu(82, sequence::seqcmd::EnableSetting));
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    ShellBlockListView* list = listPage();
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->cellCentre(81));
    ASSERT_TRUE(list->execute(editors::blocks::blkcmd::Move));
    const std::vector<std::string> cut = fileBlock(81);
    ASSERT_EQ(cut[0], "");

    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    ASSERT_NE(seqPage(), nullptr);
    EXPECT_FALSE(seq().GroupEnabled(81));
    frame().refresh();
    EXPECT_FALSE(frame().action(cmd::EditUndo)->isEnabled());
    ASSERT_NO_FATAL_FAILURE(accelerator(seqPage(), Qt::Key_Z));
    EXPECT_FALSE(seq().GroupEnabled(81));
    EXPECT_EQ(fileBlock(81), cut);
    ASSERT_NO_FATAL_FAILURE(expectSeqSurvivesReopen());
    EXPECT_FALSE(seq().GroupEnabled(81));
    EXPECT_TRUE(seq().GroupEnabled(82));
}

}  // namespace
}  // namespace kravin::shell

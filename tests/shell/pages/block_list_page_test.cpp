#include "KRAVinA.h"
#include "block_list_page.h"
#include "block_setting_dialog.h"
#include "child_frame.h"
#include "command_ids.h"
#include "frame_bars.h"
#include "modal_script.h"
#include "shared_dialogs.h"
#include "shell_fixture.h"
#include "system_view_logic.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>

namespace kravin::shell {
namespace {

using test::ShellFixture;

constexpr int kListStation = 1;
constexpr int kListCard = 1;

class BlockListPageTest : public ShellFixture {
protected:
    // A station with one QV200 card, saved as plant.KRA.
    std::string saveProject()
    {
        model::SystemConfigTables& t = app->systemTables();
        t.stationKind[kListStation] = app->masters().station.find("RNH6");
        t.cardKind[kListStation][kListCard - 1] = app->masters().card.find("QV200");
        EXPECT_GT(t.cardKind[kListStation][kListCard - 1], 0);
        const std::string path = dir / "plant.KRA";
        prompt.dialog([=](model::ProjectDialogData& d) {
            d.name = "Plant";
            d.location = path;
            return true;
        });
        EXPECT_TRUE(frame().trigger(cmd::FileSave));
        return path;
    }

    // Double-clicks the card in the system view: its block list opens.
    ShellBlockListView* openFromSystemView(int card = kListCard)
    {
        ShellSystemView* v = app->systemView();
        if (!v) return nullptr;
        const editors::IntRect r = editors::cellRect({kListStation, card}, v->zoom());
        const QPoint centre(r.x + r.width / 2, r.y + r.height / 2);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, centre);
        return list();
    }

    ShellBlockListView* list()
    {
        ChildFrame* f = frame().frame(ViewKind::BlkList);
        return f ? qobject_cast<ShellBlockListView*>(f->view()) : nullptr;
    }

    ViewBar* bar(ViewKind kind)
    {
        ChildFrame* f = frame().frame(kind);
        return f ? f->findChild<ViewBar*>() : nullptr;
    }

    // The function list the next double click on an empty group opens picks name.
    static void chooseFunction(const char* name)
    {
        test::onNextDialog<editors::ListSelectDialog>([name](editors::ListSelectDialog* d) {
            const auto found = d->list()->findItems(QString::fromLatin1(name), Qt::MatchStartsWith);
            if (!found.isEmpty()) d->list()->setCurrentItem(found.front());
            d->accept();
        });
    }

    std::string code(int group) { return std::string(model::fieldView(app->unitContext().g_unitBlocks[group])); }

    // One item of the card's file in the work folder.
    std::string fileItem(int group, int item, int card = kListCard)
    {
        char head[500] = {};
        KRAVinA_Data_Get(kListStation, card - 1, head, session().projectRecord.workFolder.c_str());
        char v[17] = {};
        KRAVinA_Data_Item_Get(group, item, v);
        return std::string(head + 5 * group, strnlen(head + 5 * group, 5)) + "/" + std::string(v);
    }
};

TEST_F(BlockListPageTest, ChangeAFunctionEditAValueSaveAndReopen)
{
    start();
    const std::string path = saveProject();
    prompt.clearLog();
    ShellBlockListView* view = openFromSystemView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(frame().views().frameExists(ViewKind::System));
    ASSERT_NE(bar(ViewKind::BlkList), nullptr);

    // An empty group: the double click asks for its function.
    chooseFunction("PVA");
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(31));
    EXPECT_EQ(code(31), "76PVA");
    EXPECT_EQ(session().projectRecord.modified, 1);

    // Edit > Undo and Redo step through the block's history.
    frame().refresh();
    ASSERT_TRUE(frame().action(cmd::EditUndo)->isEnabled());
    ASSERT_TRUE(frame().trigger(cmd::EditUndo));
    EXPECT_EQ(code(31), "");
    EXPECT_EQ(fileItem(31, 7), "/");
    ASSERT_TRUE(frame().trigger(cmd::EditRedo));
    EXPECT_EQ(code(31), "76PVA");
    EXPECT_EQ(fileItem(31, 7), "76PVA/1.00");

    // A used group opens its setting; the edited value is written on OK.
    test::onNextDialog<editors::blocks::BlockSettingDialog>([](editors::blocks::BlockSettingDialog* d) {
        const auto& rows = d->editor().rows();
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].index == 7)
                d->gridModel()->setData(d->gridModel()->index(static_cast<int>(r), 3), QStringLiteral("2.50"),
                                        Qt::EditRole);
        d->accept();
    });
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(31));
    EXPECT_EQ(fileItem(31, 7), "76PVA/2.50");
    EXPECT_TRUE(prompt.ids().empty());

    // Copy and paste go through the clipboard, within the group's range.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(31));
    ASSERT_TRUE(frame().trigger(cmd::EditCopy));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(62));
    frame().refresh();
    EXPECT_FALSE(frame().action(cmd::EditPaste)->isEnabled());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(60));
    ASSERT_TRUE(frame().trigger(cmd::EditPaste));
    EXPECT_EQ(fileItem(60, 7), "76PVA/2.50");

    ASSERT_TRUE(frame().trigger(cmd::FileSave));
    EXPECT_EQ(session().projectRecord.modified, 0);
    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    EXPECT_EQ(list(), nullptr);
    prompt.file(path);
    ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    view = openFromSystemView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(code(31), "76PVA");
    EXPECT_EQ(fileItem(31, 7), "76PVA/2.50");
    EXPECT_EQ(fileItem(60, 7), "76PVA/2.50");
}

TEST_F(BlockListPageTest, BarButtonsMoveBetweenTheViews)
{
    start();
    saveProject();
    ASSERT_NE(bar(ViewKind::System), nullptr);
    ShellSystemView* v = app->systemView();
    // Without a card the system bar offers no block list.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    app->unitSelection().select(kListStation, 0);
    frame().refresh();
    EXPECT_FALSE(bar(ViewKind::System)->button(barid::SystemBlkList)->isEnabled());
    app->unitSelection().select(kListStation, kListCard);
    frame().refresh();
    ASSERT_TRUE(bar(ViewKind::System)->button(barid::SystemBlkList)->isEnabled());
    ASSERT_TRUE(bar(ViewKind::System)->click(barid::SystemBlkList));
    ASSERT_NE(list(), nullptr);

    ViewBar* b = bar(ViewKind::BlkList);
    ASSERT_NE(b, nullptr);
    // Not a "PWZ" card: no Bank button.
    EXPECT_TRUE(b->button(barid::BlkListBank)->isHidden());
    EXPECT_FALSE(b->click(barid::BlkListBank));
    // Close goes back to the system view the list replaced.
    ASSERT_TRUE(b->click(barid::BlkListClose));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame().views().frameExists(ViewKind::BlkList));
    EXPECT_TRUE(frame().views().frameExists(ViewKind::System));
}

TEST_F(BlockListPageTest, AFailedWriteIsReportedAndTheNextViewStaysClosed)
{
    start();
    saveProject();
    prompt.clearLog();
    ASSERT_NE(openFromSystemView(), nullptr);
    ViewBar* b = bar(ViewKind::BlkList);
    ASSERT_NE(b, nullptr);
    // A work folder that cannot take the unit's file.
    const std::string folder = session().projectRecord.workFolder;
    const std::string blocked = dir / "blocked";
    std::ofstream(blocked) << "x";
    session().projectRecord.workFolder = blocked;
    ASSERT_TRUE(b->click(barid::BlkListSeqBlk));
    ASSERT_TRUE(b->click(barid::BlkListAnaTan));
    EXPECT_EQ(prompt.ids(), (std::vector<int>{7018, 7018}));
    EXPECT_FALSE(frame().views().frameExists(ViewKind::SeqBlk));
    EXPECT_FALSE(frame().views().frameExists(ViewKind::AnaTan));

    session().projectRecord.workFolder = folder;
    prompt.clearLog();
    ASSERT_TRUE(b->click(barid::BlkListAnaTan));
    EXPECT_TRUE(prompt.ids().empty());
    EXPECT_TRUE(frame().views().frameExists(ViewKind::AnaTan));
}

// The list closed to the system view and opened again at once, before any event is handled,
// keeps its frame while its Block Setting runs; and a list closed while its Block Setting
// runs goes once the dialog has.
TEST_F(BlockListPageTest, AListClosedWhileOrJustBeforeItsBlockSettingSurvivesTheDialog)
{
    start();
    saveProject();
    ShellBlockListView* view = openFromSystemView();
    ASSERT_NE(view, nullptr);
    chooseFunction("PVA");
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(31));
    ASSERT_EQ(code(31), "76PVA");

    for (const bool closeDuringDialog : {false, true}) {
        SCOPED_TRACE(closeDuringDialog ? "closed during the dialog" : "closed and reopened at once");
        if (!closeDuringDialog) {
            ASSERT_TRUE(frame().trigger(cmd::ViewSystem));
            view = openFromSystemView();
            ASSERT_NE(view, nullptr);
        }
        QPointer<ChildFrame> opened = frame().frame(ViewKind::BlkList);
        ASSERT_FALSE(opened.isNull());
        bool ran = false, shown = false;
        test::onNextDialog<editors::blocks::BlockSettingDialog>([&](editors::blocks::BlockSettingDialog* d) {
            ran = true;
            if (closeDuringDialog) {
                EXPECT_TRUE(frame().trigger(cmd::ViewSystem));
            }
            // Whatever was left to run after the close runs under the dialog.
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            shown = d->isVisible();
            d->accept();
        });
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(31));
        EXPECT_TRUE(ran);
        EXPECT_TRUE(shown);
        EXPECT_EQ(frame().views().frameExists(ViewKind::BlkList), !closeDuringDialog);
        EXPECT_EQ(frame().views().frameExists(ViewKind::System), closeDuringDialog);
        QTest::qWait(20);
        EXPECT_EQ(opened.isNull(), closeDuringDialog);
    }
    EXPECT_EQ(code(31), "76PVA");
}

// A check of OK that refuses the block leaves the dialog open on the refused
// item's value cell: typed keys edit it and Return opens its editor, not OK.
TEST_F(BlockListPageTest, BlockSettingStaysOnTheCellARefusalNames)
{
    start();
    // A TQRC card whose text gives it three CN terminals.
    constexpr int kTqrcCard = 2;
    model::SystemConfigTables& t = app->systemTables();
    t.cardKind[kListStation][kTqrcCard - 1] = app->masters().card.find("TQRC");
    ASSERT_GT(t.cardKind[kListStation][kTqrcCard - 1], 0);
    t.cardUnitText[kListStation][kTqrcCard - 1] = "11100";
    saveProject();
    ShellBlockListView* view = openFromSystemView(kTqrcCard);
    ASSERT_NE(view, nullptr);
    chooseFunction("TQC");
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(1));
    ASSERT_EQ(code(1), "01TQC");
    prompt.clearLog();

    // CN flags set, cleared, set: OK is refused with 9504 on the third.
    int current = -1, refused = -1, afterReturn = -1;
    bool open = false, editing = false;
    test::onNextDialog<editors::blocks::BlockSettingDialog>([&](editors::blocks::BlockSettingDialog* d) {
        const auto& rows = d->editor().rows();
        const auto rowOf = [&rows](int item) {
            for (std::size_t r = 0; r < rows.size(); ++r)
                if (rows[r].index == item) return static_cast<int>(r);
            return -1;
        };
        for (const auto& [item, value] : {std::pair{11, "33"}, std::pair{28, "00"}, std::pair{45, "34"}})
            d->gridModel()->setData(d->gridModel()->index(rowOf(item), 3), QString::fromLatin1(value), Qt::EditRole);
        refused = rowOf(45);
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        open = d->isVisible();
        const QModelIndex cell = d->grid()->currentIndex();
        current = cell.column() == 3 ? cell.row() : -1;
        // The keys go to the grid: a digit starts the cell's editor with itself.
        QWidget* focus = QApplication::focusWidget();
        if (focus != d->grid()) {
            ADD_FAILURE() << "the keys go elsewhere";
            d->done(QDialog::Rejected);
            return;
        }
        QTest::keyClick(focus, Qt::Key_0);
        editing = d->grid()->editing();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        // Return on the grid opens the editor again; Escape leaves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        afterReturn = d->isVisible() && d->grid()->editing() ? d->grid()->currentIndex().row() : -1;
        if (afterReturn >= 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        if (d->isVisible()) d->done(QDialog::Rejected);
    });
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(1));
    EXPECT_TRUE(open);
    ASSERT_GE(refused, 0);
    EXPECT_EQ(current, refused);
    EXPECT_TRUE(editing);
    EXPECT_EQ(afterReturn, refused);
    EXPECT_EQ(prompt.ids(), std::vector<int>{9504});
    EXPECT_EQ(fileItem(1, 11, kTqrcCard), "01TQC/33");
    EXPECT_EQ(fileItem(1, 45, kTqrcCard), "01TQC/00");
}

// A value typed into a cell is stored in the form its type's rule gives, the one the
// check of OK accepted: a number as "%d", a station in upper case. Opened again, OK
// accepts it as it is.
TEST_F(BlockListPageTest, BlockSettingStoresWhatItChecked)
{
    start();
    saveProject();
    ShellBlockListView* view = openFromSystemView();
    ASSERT_NE(view, nullptr);
    for (const auto& [group, function] : {std::pair{1, "CTL"}, std::pair{31, "DCN"}, std::pair{11, "CAI"}}) {
        chooseFunction(function);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(group));
        ASSERT_FALSE(code(group).empty()) << group;
    }
    struct Case {
        int group, item;
        const char* typed;
        const char* stored;  // the file's value afterwards
        int refusal;         // the message OK shows, 0 none
    } cases[] = {
        {1, 6, "00000000000000000015", "15", 0},  // INT2, range 1;3;10_20
        {1, 6, "015", "15", 0},
        {1, 6, "2", "15", 8118},
        {1, 18, "-0", "0", 0},  // INT7, range 0_9999999
        {31, 6, "00000000000000000015", "15", 0},  // INT8
        {11, 11, "3f", "3F", 0},  // STATION, range 00_3F;FE;FF
        {11, 11, "fe", "FE", 0},
        {11, 11, "40", "FE", 8118},
    };
    // Types text into an item's cell as a hand does: the cell, its keys, Return, then OK.
    const auto typeAndOk = [](editors::blocks::BlockSettingDialog* d, int item, const QString& text) {
        const auto& rows = d->editor().rows();
        int row = -1;
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].index == item) row = static_cast<int>(r);
        ASSERT_GE(row, 0);
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        d->grid()->setFocus();
        d->grid()->setCurrentIndex(d->gridModel()->index(row, 3));
        QTest::keyClicks(d->grid(), text.left(1));
        ASSERT_TRUE(d->grid()->editing());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();  // the closed editor goes before the next click
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.item) + " " + c.typed);
        prompt.clearLog();
        bool stayed = false;
        test::onNextDialog<editors::blocks::BlockSettingDialog>([&](editors::blocks::BlockSettingDialog* d) {
            typeAndOk(d, c.item, QString::fromLatin1(c.typed));
            stayed = d->isVisible();
            if (stayed) d->done(QDialog::Rejected);
        });
        prompt.answerAlways(9505, model::Answer::Ok);  // Cancel after a refusal discards
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(c.group));
        EXPECT_EQ(stayed, c.refusal != 0);
        EXPECT_EQ(prompt.ids(), c.refusal ? std::vector<int>{c.refusal} : std::vector<int>{});
        EXPECT_EQ(fileItem(c.group, c.item), code(c.group) + "/" + c.stored);
        // What is stored passes the check again.
        prompt.clearLog();
        test::onNextDialog<editors::blocks::BlockSettingDialog>([](editors::blocks::BlockSettingDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
            if (d->isVisible()) d->done(QDialog::Rejected);
        });
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cellCentre(c.group));
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    }
}

TEST_F(BlockListPageTest, BankButtonSwitchesThePwzList)
{
    start();
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[kListStation] = app->masters().station.find("RNH6");
    t.cardKind[kListStation][kListCard - 1] = app->masters().card.find("PWZ");
    ASSERT_GT(t.cardKind[kListStation][kListCard - 1], 0);
    ShellBlockListView* view = openFromSystemView();
    ASSERT_NE(view, nullptr);
    ViewBar* b = bar(ViewKind::BlkList);
    ASSERT_NE(b, nullptr);
    QPushButton* bank = b->button(barid::BlkListBank);
    EXPECT_FALSE(bank->isHidden());
    EXPECT_EQ(bank->text(), QStringLiteral("Bank 2"));
    EXPECT_EQ(view->cellCentre(27), QPoint(-1, -1));
    ASSERT_TRUE(b->click(barid::BlkListBank));
    EXPECT_EQ(app->unitContext().g_blockListBank, 2);
    EXPECT_EQ(bank->text(), QStringLiteral("Bank 0"));
    const editors::blocks::ListRect r = editors::blocks::listCellRect(8);
    EXPECT_EQ(view->groupAt(QPoint(r.x + 5, r.y + 5)), 27);
    ASSERT_TRUE(b->click(barid::BlkListClose));
    EXPECT_EQ(app->unitContext().g_blockListBank, 0);
}

}  // namespace
}  // namespace kravin::shell

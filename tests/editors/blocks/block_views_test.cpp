/*
 * Drives the block list view and the block setting dialog as real widgets over a unit file built
 * for each test. The tests check painting, hit-testing, selection, which cells can be edited,
 * column widths, key handling and what an accept writes back. BlockViewsTest places station 1 with
 * card 1 and writes groups 0, 31 and 57. It then makes that card current and builds the undo host,
 * the undo store and the list editor in that order, each holding a reference to what came before.
 * SettingDialogTest adds helpers that choose and load a group's item list before a dialog is made,
 * because the dialog shows the list already loaded into the unit. The Host answers each host call
 * with a fixed result and counts setModified, so tests can check how many edits were reported.
 */
#include "block_list_view.h"
#include "block_setting_dialog.h"

#include "qt_app.h"
#include "scripted_prompt.h"
#include "text_codec.h"
#include "unit_fixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

namespace kravin::editors::blocks {
namespace {

using test::UnitFixture;

// Implements both host interfaces at once: online() reflects isOnline, which tests flip,
// setModified only counts, and the function chooser, nested setting run and clipboard all answer
// with an empty or false result.
struct Host : BlockListHost, BlockSettingHost {
    bool online() const override { return isOnline; }
    void setModified() override { ++modified; }
    std::optional<std::string> chooseFunction(const FunctionChoices&) override { return std::nullopt; }
    bool runBlockSetting() override { return false; }
    std::optional<BlockClipboardRecord> clipboard() const override { return std::nullopt; }
    void setClipboard(const BlockClipboardRecord&) override {}
    // Read by online(); a test sets it true to check that clicks and commands are ignored while
    // online.
    bool isOnline = false;
    // Number of setModified calls; an accepted dialog that changed a value is expected to raise it
    // by exactly one.
    int modified = 0;
};

class BlockViewsTest : public UnitFixture {
protected:
    void SetUp() override
    {
        // The Qt application is brought up before anything else in the fixture, since every test
        // here builds widgets.
        test::qtApp();
        UnitFixture::SetUp();
        placeStation(1, "RNH6");
        placeCard(1, 1, "QV200");
        // Groups 31 and 57 are the two used cells the view tests probe; group 57 is the one
        // clicked and zoomed.
        writeUnit(1, 0, {{0, "00SYS"}, {31, "76PVA"}, {57, "76PVA"}});
        makeCurrent(1, 1, -1);
        // Built in this order because each object takes a reference to the one before; the members
        // are declared in the same order, so destruction runs in reverse and the editor goes first
        // while what it refers to still exists.
        undoHost = std::make_unique<UnitBlockUndoHost>(*unit);
        store = std::make_unique<model::CBlockUndo>(*undoHost);
        editor = std::make_unique<BlockListEditor>(*unit, *store, prompt, host);
    }

    // Records the ids of the message boxes shown and can run whileShown while one is up; the
    // dialog tests read both.
    test::ScriptedPrompt prompt;
    Host host;
    std::unique_ptr<UnitBlockUndoHost> undoHost;
    std::unique_ptr<model::CBlockUndo> store;
    std::unique_ptr<BlockListEditor> editor;
};

TEST_F(BlockViewsTest, CellsArePaintedWhereTheyAreHitAndAClickSelects)
{
    BlockListView view(*editor, *unit, res::Language::English);
    view.resize(900, 500);
    view.show();
    // The centre reported for group 57 must hit-test back to 57: with the cell's corner at (396,
    // 274), an offset of 38 by 16 to the centre gives a cell 76 wide and 32 high.
    const QPoint centre = view.cellCentre(57);
    EXPECT_EQ(centre, QPoint(396 + 38, 274 + 16));
    EXPECT_EQ(view.groupAt(centre), 57);

    // Grabs the viewport afresh on every call, so each probe sees the picture as repainted after
    // the last click.
    const auto colourAt = [&](QPoint p) { return view.viewport()->grab().toImage().pixelColor(p); };
    // A used group's cell is filled grey; the gap beside it is background. The probe sits
    // left of the cell's texts, where no glyph falls.
    EXPECT_EQ(colourAt({396 + 2, 274 + 28}), QColor(192, 192, 192));
    // x = 396 + 77 is one pixel past the 76-pixel cell width, in the gap where only background is
    // painted.
    EXPECT_EQ(colourAt({396 + 77, 274 + 16}), QColor(255, 255, 255));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(editor->selectedGroup(), 57);
    // The same probe now reads green: selection changes the fill of the cell, not only the
    // editor's state.
    EXPECT_EQ(colourAt({396 + 2, 274 + 28}), QColor(0, 255, 0));
    // A click on no group keeps the selection; online a click changes nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, {396 + 77, 280});
    EXPECT_EQ(editor->selectedGroup(), 57);
    host.isOnline = true;
    // Even a click on the other used group, 31, leaves the selection on 57 while online, and the
    // copy command reports that it did not run.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cellCentre(31));
    EXPECT_EQ(editor->selectedGroup(), 57);
    EXPECT_FALSE(view.execute(blkcmd::EditCopy));

    // Zoomed, the same group answers at the zoomed point.
    host.isOnline = false;
    // At 50 % every coordinate halves: the cell's corner (396, 274) becomes (198, 137), and the
    // offset (10, 8) lies inside the halved 38 by 16 cell.
    view.SetZoom(50);
    EXPECT_EQ(view.groupAt(QPoint(198 + 10, 137 + 8)), 57);
}

// Adds the setups the block setting dialog needs: a unit holding a CAI block with its item
// defaults, opening a dialog on a chosen group, and finding an item's grid row.
class SettingDialogTest : public BlockViewsTest {
protected:
    // Card 1 of station 1 current, holding a CAI block in group 11 with its item defaults.
    void placeCaiWithDefaults()
    {
        writeUnit(1, 0, {{0, "00SYS"}, {11, "33CAI"}});
        makeCurrent(1, 1, -1);
        // The file's head is read into a zeroed 500-byte buffer so that the same head can be
        // written back once WriteItemDefaults has filled group 11's items.
        char head[500] = {};
        KRAVinA_Data_Get(1, 0, head, work.str().c_str());
        unit->WriteItemDefaults(11);
        // An ASSERT in a void helper ends only the helper, which is why every caller wraps it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(KRAVinA_Data_Write(1, 0, head, work.str().c_str()), 0);
    }

    std::unique_ptr<BlockSettingDialog> open(int group)
    {
        // The dialog is built from the item list already loaded into the unit, so the group is
        // chosen and loaded first; EXPECT is used because an ASSERT cannot return from a function
        // that yields a value.
        unit->g_curGroup = group;
        EXPECT_EQ(unit->LoadBlockItemList(), 0);
        return std::make_unique<BlockSettingDialog>(*unit, prompt, res::Language::English, host);
    }

    // Maps an item index to the grid row that shows it by a linear search of the editor's rows,
    // giving -1 when the item is not listed.
    int rowOf(BlockSettingDialog& d, int item)
    {
        for (std::size_t r = 0; r < d.editor().rows().size(); ++r)
            if (d.editor().rows()[r].index == item) return static_cast<int>(r);
        return -1;
    }
};

TEST_F(SettingDialogTest, ItemTenIsBlackAndOnlyTheValueColumnEdits)
{
    // Group 31 comes from the base fixture's unit, not from placeCaiWithDefaults.
    auto d = open(31);
    d->show();
    BlockSettingModel* m = d->gridModel();
    const int ten = rowOf(*d, 10);
    ASSERT_GE(ten, 0);
    // Column 3 holds the value; item 10's value cell is painted black and has no editable flag,
    // while for row 0 only column 3 is editable.
    EXPECT_EQ(m->data(m->index(ten, 3), Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 0));
    EXPECT_FALSE(m->flags(m->index(ten, 3)) & Qt::ItemIsEditable);
    for (int c : {0, 1, 2, 4, 5}) EXPECT_FALSE(m->flags(m->index(0, c)) & Qt::ItemIsEditable) << c;
    EXPECT_TRUE(m->flags(m->index(0, 3)) & Qt::ItemIsEditable);
    // In item mode the print and item buttons are disabled and the terminal button is enabled; the
    // terminal comment test shows the item button enabled once terminal mode is on.
    EXPECT_FALSE(d->printButton()->isEnabled());
    EXPECT_FALSE(d->itemButton()->isEnabled());
    EXPECT_TRUE(d->terminalButton()->isEnabled());

    // The black cell refuses Return too.
    d->grid()->setCurrentIndex(m->index(ten, 3));
    QTest::keyClick(d->grid(), Qt::Key_Return);
    EXPECT_FALSE(d->grid()->editing());
}

TEST_F(SettingDialogTest, EveryHeadingShowsWholeInBothLanguagesAndModes)
{
    ASSERT_NO_FATAL_FAILURE(placeCaiWithDefaults());
    for (const res::Language l : {res::Language::English, res::Language::Japanese}) {
        // The list is reloaded for each language because every new dialog is built from the unit's
        // loaded list.
        unit->g_curGroup = 11;
        ASSERT_EQ(unit->LoadBlockItemList(), 0);
        BlockSettingDialog d(*unit, prompt, l, host);
        d.show();
        for (const bool terminals : {false, true}) {
            // The second pass switches the same dialog into terminal mode, mode 1, so the widths
            // are checked after a mode change as well as on opening.
            if (terminals) d.terminalButton()->click();
            // On failure, prints the message ids the prompt logged, to show what was reported
            // while switching.
            ASSERT_EQ(d.editor().mode(), terminals ? 1 : 0) << ::testing::PrintToString(prompt.ids());
            QHeaderView* header = d.grid()->horizontalHeader();
            for (int c = 0; c < d.gridModel()->columnCount(); ++c) {
                const QString text = d.gridModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                // Each header section must be at least as wide as the header's own size hint for
                // it, in both modes and both languages.
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                    << text.toStdString() << (terminals ? " terminals" : " items");
            }
        }
    }
}

TEST_F(SettingDialogTest, HeadingsAndCellsShowWholeInTheOpenDialogInBothLanguages)
{
    ASSERT_NO_FATAL_FAILURE(placeCaiWithDefaults());
    for (const res::Language l : {res::Language::English, res::Language::Japanese}) {
        for (const int group : {11}) {
            unit->g_curGroup = group;
            ASSERT_EQ(unit->LoadBlockItemList(), 0);
            BlockSettingDialog d(*unit, prompt, l, host);
            d.show();
            for (const bool terminals : {false, true}) {
                // Terminal mode is checked only when the dialog enables its button for the group.
                if (terminals && !d.terminalButton()->isEnabled()) continue;
                if (terminals) d.terminalButton()->click();
                BlockSettingGrid* grid = d.grid();
                QHeaderView* header = grid->horizontalHeader();
                // Header and cells may use different fonts, so each text is measured with the
                // metrics of the font it is painted in.
                const QFontMetrics cells(grid->font()), heads(header->font());
                // A text is cut when it and the cell's margins are wider than its column.
                const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
                for (int c = 0; c < d.gridModel()->columnCount(); ++c) {
                    const QString head = d.gridModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                    SCOPED_TRACE(head.toStdString() + (terminals ? " terminals " : " items ") + std::to_string(group));
                    // In sight without scrolling, and wide enough.
                    EXPECT_GE(header->sectionViewportPosition(c), 0);
                    EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), header->viewport()->width());
                    EXPECT_LE(heads.horizontalAdvance(head) + margins, header->sectionSize(c));
                    for (int r = 0; r < d.gridModel()->rowCount(); ++r) {
                        const QModelIndex cell = d.gridModel()->index(r, c);
                        const QString text = d.gridModel()->data(cell, Qt::DisplayRole).toString();
                        // The rectangle a cell is painted in, without the grid's line.
                        EXPECT_LE(cells.horizontalAdvance(text) + margins, grid->visualRect(cell).width())
                            << text.toStdString();
                    }
                }
            }
        }
    }
}

// The test walks one value cell through a refused key, Return, Escape, a printable key and Return
// again, checking the editor's state and the stored text at each step.
TEST_F(SettingDialogTest, ReturnAndPrintableKeysStartTheEditorOtherKeysDoNot)
{
    auto d = open(31);
    d->show();
    BlockSettingGrid* grid = d->grid();
    BlockSettingModel* m = d->gridModel();
    const int row = rowOf(*d, 0);
    grid->setCurrentIndex(m->index(row, 3));

    // A Japanese first key does not open the editor.
    QKeyEvent japanese(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("あ"));
    QApplication::sendEvent(grid, &japanese);
    EXPECT_FALSE(grid->editing());

    // Return opens it with the cell's text.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(grid->editing());
    // The editor is found by its object name among the grid's children.
    auto* edit = grid->findChild<QLineEdit*>(QStringLiteral("cellEditor"));
    ASSERT_NE(edit, nullptr);
    // The editor takes no more than the bytes the value holds.
    QTest::keyClicks(edit, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    // Thirty-six characters are typed and 32 are kept, so the editor holds at most 32 bytes of
    // ASCII text.
    EXPECT_EQ(edit->text().size(), 32);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(grid->editing());
    // Escape leaves the old editor scheduled for deletion; running deferred deletes now means the
    // next findChild can only meet the new editor.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A printable key starts the editor with itself; Return ends it into the cell.
    QTest::keyClick(grid, Qt::Key_T);
    ASSERT_TRUE(grid->editing());
    edit = grid->findChild<QLineEdit*>(QStringLiteral("cellEditor"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("t"));
    QTest::keyClicks(edit, QStringLiteral("AG"));
    EXPECT_EQ(edit->text(), QStringLiteral("tAG"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Lets the events queued by Return run before editing state and row data are read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid->editing());
    // The committed text lands in the editor's row for item 0, column 3, not only in the model's
    // display.
    EXPECT_EQ(d->editor().rows()[row].cells[3], "tAG");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SettingDialogTest, UpAndDownEndTheEditAndMoveTheCurrentCellUpOrDown)
{
    ASSERT_NO_FATAL_FAILURE(placeCaiWithDefaults());
    unit->g_curGroup = 11;
    ASSERT_EQ(unit->LoadBlockItemList(), 0);
    BlockSettingDialog d(*unit, prompt, res::Language::English, host);
    d.show();
    BlockSettingGrid* grid = d.grid();
    BlockSettingModel* m = d.gridModel();
    for (const bool terminals : {false, true}) {
        SCOPED_TRACE(terminals ? "terminals" : "items");
        if (terminals) d.terminalButton()->click();
        ASSERT_EQ(d.editor().mode(), terminals ? 1 : 0);
        // Two editable rows one above the other.
        int r = 0;
        // Scans for the first r where rows r and r + 1 are both editable in column 3; with no such
        // pair the loop ends at r + 1 == rowCount, which the next assert catches.
        while (r + 1 < m->rowCount() &&
               !((m->flags(m->index(r, 3)) & Qt::ItemIsEditable) && (m->flags(m->index(r + 1, 3)) & Qt::ItemIsEditable)))
            ++r;
        ASSERT_LT(r + 1, m->rowCount());
        // Focus goes to the grid so that the typed keys reach it and then the editor it opens.
        grid->setFocus();
        grid->setCurrentIndex(m->index(r, 3));
        // Kept to check later that Return opens row r + 1 with its existing text and that Z is
        // added at its end.
        const std::string below = d.editor().rows()[static_cast<std::size_t>(r + 1)].cells[3];
        // A key typed on the grid starts the editor; Down ends it into the cell and goes one row down.
        QTest::keyClick(grid, Qt::Key_Q);
        ASSERT_TRUE(grid->editing());
        QTest::keyClick(grid->findChild<QLineEdit*>(QStringLiteral("cellEditor")), Qt::Key_Down);
        QCoreApplication::processEvents();
        EXPECT_FALSE(grid->editing());
        EXPECT_EQ(grid->currentIndex(), m->index(r + 1, 3));
        // Down committed "q" into row r before moving the current cell down.
        EXPECT_EQ(d.editor().rows()[static_cast<std::size_t>(r)].cells[3], "q");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Return, more text and Up: back on the row above, the text in the row below.
        QTest::keyClick(grid, Qt::Key_Return);
        ASSERT_TRUE(grid->editing());
        QTest::keyClicks(grid->findChild<QLineEdit*>(QStringLiteral("cellEditor")), QStringLiteral("Z"));
        QTest::keyClick(grid->findChild<QLineEdit*>(QStringLiteral("cellEditor")), Qt::Key_Up);
        QCoreApplication::processEvents();
        EXPECT_FALSE(grid->editing());
        EXPECT_EQ(grid->currentIndex(), m->index(r, 3));
        EXPECT_EQ(d.editor().rows()[static_cast<std::size_t>(r + 1)].cells[3], below + "Z");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SettingDialogTest, TerminalCommentsAreLimitedToTwentyCp932Bytes)
{
    ASSERT_NO_FATAL_FAILURE(placeCaiWithDefaults());
    auto d = open(11);
    d->show();
    // Switches to terminal mode, where the item button becomes enabled to switch back.
    QTest::mouseClick(d->terminalButton(), Qt::LeftButton);
    ASSERT_EQ(d->editor().mode(), 1);
    EXPECT_TRUE(d->itemButton()->isEnabled());
    BlockSettingModel* m = d->gridModel();
    // Ten double-byte characters fit; the eleventh does not.
    m->setData(m->index(0, 3), QString(11, QChar(0x3042)), Qt::EditRole);
    EXPECT_EQ(d->editor().rows()[0].cells[3].size(), 20u);
    EXPECT_EQ(m->data(m->index(0, 3), Qt::DisplayRole).toString(), QString(10, QChar(0x3042)));
    // Accepting writes the rows back into the unit's terminal data and reports one modification to
    // the host.
    d->accept();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The row's index names the terminal entry, whose comment field is read back as 20 bytes.
    const int t = d->editor().rows()[0].index;
    EXPECT_EQ(model::fieldView(unit->blockItemData.terminals[t].data(), 20).size(), 20u);
    EXPECT_EQ(host.modified, 1);
}

// While a box of OK is up (a value refused as no number or out of its range), the grid
// shows every cell as before OK: nothing is cleared or rebuilt until the box is answered.
TEST_F(SettingDialogTest, TheGridShowsEveryCellWhileABoxOfOkIsUp)
{
    ASSERT_NO_FATAL_FAILURE(placeCaiWithDefaults());
    auto d = open(11);
    d->resize(900, 700);
    d->show();
    BlockSettingModel* m = d->gridModel();
    // Collects every cell's display text row by row, so that two snapshots compare cell for cell.
    const auto cells = [m] {
        std::vector<QString> out;
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c) out.push_back(m->data(m->index(r, c), Qt::DisplayRole).toString());
        return out;
    };
    // The last editable row with a range: every row above it is checked first.
    int row = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if ((m->flags(m->index(r, 3)) & Qt::ItemIsEditable) && !m->data(m->index(r, 5), Qt::DisplayRole).toString().isEmpty())
            row = r;
    ASSERT_GE(row, 0);
    // "ZZ" is no number and "-99999999" is outside the row's range, so accept refuses both and
    // shows one box.
    for (const QString& typed : {QStringLiteral("ZZ"), QStringLiteral("-99999999")}) {
        SCOPED_TRACE(typed.toStdString());
        // The text is put into the model without a check, so the grid already shows it before
        // accept is called.
        m->setData(m->index(row, 3), typed, Qt::EditRole);
        const std::vector<QString> before = cells();
        // Taken after setData, so the expected picture includes the typed text.
        const QImage shownBefore = d->grid()->viewport()->grab().toImage();
        std::vector<QString> during;
        QImage shownDuring;
        // Runs while the box is up and captures the cells and the pixels at that moment.
        prompt.whileShown = [&](int) {
            during = cells();
            shownDuring = d->grid()->viewport()->grab().toImage();
        };
        prompt.clearLog();
        d->accept();
        // Cleared at once because the callback holds references to this iteration's locals, which
        // end with the loop body.
        prompt.whileShown = nullptr;
        // Only the one refused value raises a box, and the refusal keeps the dialog open.
        ASSERT_EQ(prompt.ids().size(), 1u);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(during, before);
        EXPECT_TRUE(shownDuring == shownBefore);
    }
}

}  // namespace
}  // namespace kravin::editors::blocks

/*
 * Runs CLadderUndo against FakeLadder, an in-memory LadderUndoHost with a grid of kLadderRows
 * rows, a scroll offset plus cursor row and column, and a clipboard of rows. Tests call
 * Record(kind) before and/or after changing the grid with helpers that follow the editor's insert
 * and delete rules. They then check that Undo and Redo give back the exact grids and the cursor
 * position. Further tests cover terminal data kept in the project's unit files, rows moved outside
 * the store and absorbed into its newest step, and the kinds and rows that Record refuses.
 */
#include "ladder_undo.h"

#include "undo_fakes.h"

#include <gtest/gtest.h>

namespace kravin::model {
namespace {

using Grid = std::array<LadderRow, kLadderRows>;

class FakeLadder : public LadderUndoHost {
public:
    // Rows 0 to 59 get a first cell, a coil and a link that depend on the row, so a misplaced row
    // shows up in grid comparisons. Rows from 60 on keep only empty cells.
    explicit FakeLadder(std::string folder) : folder_(std::move(folder))
    {
        for (int r = 0; r < kLadderRows; ++r) {
            auto& row = grid[static_cast<std::size_t>(r)];
            row.cells.fill(kLadderEmptyCell);
            if (r < 60) {
                // For row 12 the cell is 10000 + 1200 + 1 = 11201, which the terminal-data test
                // reads through the cursor at row 12, column 0.
                row.cells[0] = 10000 + 100 * (r % 90) + 1;  // block r, terminal 1
                row.coil = 20000 + r;
                // Rows 0, 3, 6 and so on are linked; the others are not.
                row.link = static_cast<std::uint8_t>(r % 3 == 0);
            }
        }
    }
    int station() const override { return 1; }
    int card() const override { return 2; }
    std::string workFolder() const override { return folder_; }
    int scrollRequest() const override { return scroll; }
    int cursorColumn() const override { return col; }
    int cursorRow() const override { return row_; }
    // setView is how the store puts the cursor back; tests add scroll and row_ to find the grid
    // row it chose.
    void setView(int s, int c, int r) override
    {
        scroll = s;
        col = c;
        row_ = r;
    }
    // at() throws std::out_of_range for a row outside the grid instead of reading past the array.
    LadderRow row(int r) const override { return grid.at(static_cast<std::size_t>(r)); }
    void setRow(int r, const LadderRow& value) override { grid.at(static_cast<std::size_t>(r)) = value; }
    std::vector<LadderRow> clipRows() const override { return clip; }

    // The cursor at grid row r (scrolled by 10 when possible).
    void at(int r, int column = 0)
    {
        // Row 30 gives scroll 10 and cursor row 20; row 5 gives scroll 0 and row 5. The store has
        // to combine the two to find the grid row.
        scroll = r >= 10 ? 10 : 0;
        row_ = r - scroll;
        col = column;
    }
    Grid grid{};
    std::vector<LadderRow> clip;
    int scroll = 0, col = 0, row_ = 0;
    std::string folder_;
};

// Every cell and the coil hold v, and the link is 1, so the row is easy to tell apart from the
// fixture's own rows.
LadderRow marked(int v)
{
    LadderRow row;
    row.cells.fill(v);
    row.coil = v;
    row.link = 1;
    return row;
}

// The editor's own row operations, as the ladder view makes them.
void insertRow(Grid& g, int r, const LadderRow& row)
{
    // Rows from r down shift one place and the bottom row is lost. The row above the insertion
    // point loses its link before the new row is placed.
    for (int i = kLadderRows - 1; i > r; --i) g[static_cast<std::size_t>(i)] = g[static_cast<std::size_t>(i - 1)];
    if (r > 0) g[static_cast<std::size_t>(r - 1)].link = 0;
    g[static_cast<std::size_t>(r)] = row;
}

void deleteRow(Grid& g, int r, std::int32_t bottomCoil)
{
    // The row above takes over the deleted row's link before the rows below shift up. An empty row
    // with bottomCoil as its coil refills the last row.
    if (r > 0) g[static_cast<std::size_t>(r - 1)].link = g[static_cast<std::size_t>(r)].link;
    for (int i = r; i < kLadderRows - 1; ++i) g[static_cast<std::size_t>(i)] = g[static_cast<std::size_t>(i + 1)];
    LadderRow empty;
    empty.cells.fill(kLadderEmptyCell);
    empty.coil = bottomCoil;
    g[kLadderRows - 1] = empty;
}

struct LadderUndoTest : ::testing::Test {
    test::ProjectFolder project;
    FakeLadder ladder{project.str()};
    CLadderUndo store{ladder};

    // Undo must give back exactly before, then Redo exactly after. The ASSERTs end only this
    // helper, so the calling test goes on after a failed step.
    void expectUndoRedo(const Grid& before, const Grid& after)
    {
        ASSERT_EQ(store.Undo(), StepResult::Restored);
        EXPECT_TRUE(ladder.grid == before);
        ASSERT_EQ(store.Redo(), StepResult::Restored);
        EXPECT_TRUE(ladder.grid == after);
    }
};

TEST_F(LadderUndoTest, CellEditRestoresTheRowAndTheLinkAbove)
{
    ladder.at(30, 3);
    const Grid before = ladder.grid;
    // Kind 2 is recorded before the edit and kind 1 after it. The edit also clears the link of row
    // 29, so the step has to cover the row above the edited one.
    ASSERT_TRUE(store.Record(2));
    ladder.grid[30].cells[3] = 10501;
    ladder.grid[30].link = 1;
    ladder.grid[29].link = 0;
    ASSERT_TRUE(store.Record(1));
    const Grid after = ladder.grid;
    ladder.at(5);  // the cursor went elsewhere
    expectUndoRedo(before, after);
    // After Undo and Redo the cursor is back on grid row 30, column 3, although it was moved to
    // row 5.
    EXPECT_EQ(ladder.scroll + ladder.row_, 30);
    EXPECT_EQ(ladder.col, 3);
}

TEST_F(LadderUndoTest, SingleRowInsertAndDeleteAtBothEnds)
{
    // A new row carries no link of its own, so undoing its insertion leaves
    // the row above unlinked as the insertion did.
    LadderRow fresh = marked(7);
    fresh.link = 0;
    // Row 0 has no row above it, and row 88 is used here as the far end of the grid.
    for (int r : {0, 88}) {
        SCOPED_TRACE(r);
        store.Clear();
        ladder.at(r);
        Grid before = ladder.grid;
        // An insertion is recorded (kind 5) after the grid changed; the deletion below is recorded
        // (kind 6) before it.
        insertRow(ladder.grid, r, fresh);
        ASSERT_TRUE(store.Record(5));
        Grid after = ladder.grid;
        expectUndoRedo(before, after);
        // The closing Undo returns the grid to its state before the step, so the deletion, and
        // then the next pass of the loop, start from the original rows.
        store.Undo();

        before = ladder.grid;
        ASSERT_TRUE(store.Record(6));
        deleteRow(ladder.grid, r, 0);
        after = ladder.grid;
        expectUndoRedo(before, after);
        store.Undo();
    }
}

TEST_F(LadderUndoTest, RowBlocksCutAndPasteAtBothEnds)
{
    for (int r : {0, 86}) {
        SCOPED_TRACE(r);
        store.Clear();
        ladder.at(r);
        const int n = 3;
        // Cut: rows copied to the clipboard, recorded, then removed.
        Grid before = ladder.grid;
        // The n rows from r are copied to the clipboard. Kind 7 is recorded with r as the start
        // row before any row is removed.
        ladder.clip.assign(ladder.grid.begin() + r, ladder.grid.begin() + r + n);
        ASSERT_TRUE(store.Record(7, r));
        // Rows cut as a block move up without touching the links.
        Grid cut = before;
        // Each pass removes row r and adds an empty bottom row without touching links, unlike
        // deleteRow.
        for (int k = 0; k < n; ++k) {
            for (int i = r; i < kLadderRows - 1; ++i) cut[static_cast<std::size_t>(i)] = cut[static_cast<std::size_t>(i + 1)];
            LadderRow empty;
            empty.cells.fill(kLadderEmptyCell);
            cut[kLadderRows - 1] = empty;
        }
        ladder.grid = cut;
        expectUndoRedo(before, cut);
        store.Undo();

        // Paste of the clipboard at the cursor row.
        before = ladder.grid;
        // Two marked rows go in at r and the rows from r shift down two places. The bound r + k <
        // kLadderRows keeps the writes inside the grid at r = 86.
        ladder.clip = {marked(1), marked(2)};
        Grid pasted = before;
        for (int i = kLadderRows - 1; i >= r + 2; --i) pasted[static_cast<std::size_t>(i)] = pasted[static_cast<std::size_t>(i - 2)];
        for (int k = 0; k < 2 && r + k < kLadderRows; ++k) pasted[static_cast<std::size_t>(r + k)] = ladder.clip[static_cast<std::size_t>(k)];
        ladder.grid = pasted;
        // A paste is recorded (kind 8) after the grid changed, with no row argument.
        ASSERT_TRUE(store.Record(8));
        expectUndoRedo(before, pasted);
    }
}

TEST_F(LadderUndoTest, LastRowDeletedAndUndone)
{
    // Row 88 is marked so that the check after the delete shows the row really changed before Undo
    // brings it back.
    ladder.grid[88] = marked(5);
    ladder.at(88);
    const Grid before = ladder.grid;
    ASSERT_TRUE(store.Record(6));
    deleteRow(ladder.grid, 88, 0);
    // This proves the delete changed row 88, so the Undo below has something to restore.
    EXPECT_NE(ladder.grid[88], marked(5));
    ASSERT_EQ(store.Undo(), StepResult::Restored);
    EXPECT_TRUE(ladder.grid == before);
}

TEST_F(LadderUndoTest, TerminalDataOfTheElementUnderTheCursor)
{
    // The terminal data sits in the unit files of station 1, card 2 (the fake's station() and
    // card()), not in the grid. Each edit loads the unit, sets block 12 terminal 1 and writes the
    // unit back.
    UnitHead head{};
    loadUnit(1, 2, project.str(), head);
    KRAVinA_Data_Term_Set(12, 1, test::termText("before").data());
    ASSERT_TRUE(writeUnit(1, 2, head, project.str()));
    const auto start = project.files();
    ladder.at(12, 0);  // cell 0 of row 12 names block 12 terminal 1
    // Kind 4 before and kind 3 after the terminal edit make one step. Its Undo and Redo must leave
    // the project files byte for byte as they were at start and at edited.
    ASSERT_TRUE(store.Record(4));
    loadUnit(1, 2, project.str(), head);
    KRAVinA_Data_Term_Set(12, 1, test::termText("after").data());
    ASSERT_TRUE(writeUnit(1, 2, head, project.str()));
    ASSERT_TRUE(store.Record(3));
    const auto edited = project.files();
    ASSERT_EQ(store.Undo(), StepResult::Restored);
    EXPECT_EQ(test::changedFiles(project.files(), start), std::vector<std::string>{});
    ASSERT_EQ(store.Redo(), StepResult::Restored);
    EXPECT_EQ(test::changedFiles(project.files(), edited), std::vector<std::string>{});

    ladder.at(70, 2);  // an empty cell names no element
    EXPECT_FALSE(store.Record(4));
    ladder.at(70, 9);
    EXPECT_FALSE(store.Record(4));
}

// Rows moved beside the edits (a row removed above the edited one, as the
// translation's normalisation does): the move joins the newest step, so Undo
// restores the rows the step addresses and nothing else.
TEST_F(LadderUndoTest, RowsMovedBesideTheEditsJoinTheNewestStep)
{
    // Removes row r without any link change and appends an empty row, a change the store did not
    // record itself.
    const auto removeRow = [this](int r) {
        for (int i = r; i < kLadderRows - 1; ++i)
            ladder.grid[static_cast<std::size_t>(i)] = ladder.grid[static_cast<std::size_t>(i + 1)];
        LadderRow empty;
        empty.cells.fill(kLadderEmptyCell);
        ladder.grid[kLadderRows - 1] = empty;
    };
    // A complete cell edit at column 2: Record(2) before, Record(1) after, then NoteGrid so the
    // store holds the grid as it now stands.
    const auto cellEdit = [this](int r, std::int32_t v) {
        ladder.at(r, 2);
        ASSERT_TRUE(store.Record(2));
        ladder.grid[static_cast<std::size_t>(r)].cells[2] = v;
        ASSERT_TRUE(store.Record(1));
        store.NoteGrid();
    };
    struct Case {
        const char* name;
        int undoneBefore;  // steps undone before the rows move
    };
    // Both cases edit rows 40 and 50. The second case undoes the edit at row 50 before the rows
    // move, so that edit becomes a redo.
    for (const Case c : {Case{"after the newest step", 0}, Case{"after an undo", 1}}) {
        SCOPED_TRACE(c.name);
        store.Clear();
        store.NoteGrid();
        const Grid start = ladder.grid;
        ASSERT_NO_FATAL_FAILURE(cellEdit(40, 10777));
        const Grid first = ladder.grid;
        ASSERT_NO_FATAL_FAILURE(cellEdit(50, 10888));
        // NoteGrid takes the grid before the move and AbsorbOutsideChange follows it, so the only
        // difference the store sees is the row removed at 20.
        for (int i = 0; i < c.undoneBefore; ++i) ASSERT_EQ(store.Undo(), StepResult::Restored);
        store.NoteGrid();
        const Grid applied = ladder.grid;
        removeRow(20);
        const Grid moved = ladder.grid;
        // The move is joined to the newest step, and any undone step is dropped.
        store.AbsorbOutsideChange();
        // The undone step would address rows that have moved: it is gone.
        EXPECT_FALSE(store.CanRedo());
        ASSERT_EQ(store.Undo(), StepResult::Restored);
        store.NoteGrid();
        // Undo reverts the newest step together with the move. That is the edit at 50 when nothing
        // was undone, giving first. It is the edit at 40 when 50 had been undone, giving start.
        EXPECT_TRUE(ladder.grid == (c.undoneBefore ? start : first));
        ASSERT_EQ(store.Redo(), StepResult::Restored);
        // Redo restores the moved grid, which differs from applied by the removed row 20.
        EXPECT_TRUE(ladder.grid == moved);
        EXPECT_FALSE(ladder.grid == applied);
        EXPECT_FALSE(store.CanRedo());
    }

    // With no step to join, the move leaves nothing to undo or redo.
    store.Clear();
    store.NoteGrid();
    ASSERT_NO_FATAL_FAILURE(cellEdit(40, 10777));
    ASSERT_EQ(store.Undo(), StepResult::Restored);
    store.NoteGrid();
    removeRow(10);
    const Grid moved = ladder.grid;
    store.AbsorbOutsideChange();
    // The undone edit at row 40 is dropped once its rows move, and the move itself has no step to
    // join, so both histories are empty.
    EXPECT_FALSE(store.CanUndo());
    EXPECT_FALSE(store.CanRedo());
    EXPECT_EQ(store.Redo(), StepResult::Nothing);
    EXPECT_TRUE(ladder.grid == moved);
}

TEST_F(LadderUndoTest, UnknownKindsAndRowsOutsideTheGridAreRefused)
{
    // Kinds 0 and 9 and kLadderGridKind are refused, whatever the cursor.
    EXPECT_FALSE(store.Record(0));
    EXPECT_FALSE(store.Record(9));
    EXPECT_FALSE(store.Record(kLadderGridKind));
    // Scroll 80 plus row 20 is grid row 100, past the row 88 the other tests use as the last.
    // Kinds 2 and 5 are refused there, and nothing is left to undo.
    ladder.scroll = 80;
    ladder.row_ = 20;
    EXPECT_FALSE(store.Record(2));
    EXPECT_FALSE(store.Record(5));
    EXPECT_FALSE(store.CanUndo());
}

}  // namespace
}  // namespace kravin::model

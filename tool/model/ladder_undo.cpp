/*
 * Keeps the ladder view's undo images. Record captures, through the host, the cursor row, an
 * element's terminal record or a block of rows, and hands the image to the snapshot store as a
 * before, after or single image. restoreEntry puts an image back through the same host. NoteGrid
 * and AbsorbOutsideChange hold a copy of the grid between edits, so a change made elsewhere joins
 * the newest step as a whole-grid image.
 */
#include "ladder_undo.h"

#include "KRAVinA.h"

namespace kravin::model {

namespace {

bool validRow(int r) { return r >= 0 && r < kLadderRows; }

// The row a deletion leaves at the bottom: empty cells, no coil (0), no link.
LadderRow emptyRow()
{
    LadderRow row;
    row.cells.fill(kLadderEmptyCell);
    return row;
}

}  // namespace

LadderImage CLadderUndo::capture(int kind) const
{
    LadderImage image;
    image.kind = kind;
    image.station = host_.station();
    image.card = host_.card();
    image.scroll = host_.scrollRequest();
    image.column = host_.cursorColumn();
    image.row = host_.cursorRow();
    // at() is scroll plus cursor row: scroll 20 and row 3 address grid row 23.
    const int r = image.at();
    if (validRow(r)) {
        image.current = host_.row(r);
        // Kept because deleteRow moves the deleted row's link onto the row above.
        if (r > 0) image.linkAbove = host_.row(r - 1).link;
    }
    return image;
}

bool CLadderUndo::Record(int kind, int firstRow)
{
    if (kind < 1 || kind > 8) return false;
    // Kinds 2 and 4 are captured as 1 and 3, so a pair of images shares one kind that restoreEntry
    // handles. Kinds 1, 3 and 5 to 8 keep their own.
    LadderImage image = capture(kind % 2 || kind >= 5 ? kind : kind - 1);
    const int r = image.at();
    switch (kind) {
    case 1:
    case 2:
    case 5:
    case 6:
        if (!validRow(r)) return false;
        break;
    case 3:
    case 4: {
        if (!validRow(r) || image.column < 0 || image.column > kLadderCoilColumn) return false;
        const std::int32_t v = image.column == kLadderCoilColumn
                                   ? image.current.coil
                                   : image.current.cells[static_cast<std::size_t>(image.column)];
        // A negative cell, such as the empty cell's -2, names no element.
        if (v < 0) return false;
        // A cell value of 12345 gives block 23 and terminal 45.
        image.block = (v % 10000) / 100;
        image.terminal = v % 100;
        KRAVinA_Data_Term_Get(image.block, image.terminal, image.term.data());
        break;
    }
    case 7:
    case 8:
        image.rows = host_.clipRows();
        // Kind 7 takes a non-negative firstRow; otherwise the cursor row is used.
        image.first = kind == 7 && firstRow >= 0 ? firstRow : r;
        if (!validRow(image.first)) return false;
        break;
    }
    // Kinds 5 to 8 are stored once; restoreEntry picks the direction from the undo flag.
    if (kind >= 5) {
        saveSingle(kind, std::move(image));
        return true;
    }
    if (kind % 2 == 0) {
        saveBefore(kind, std::move(image));
        return true;
    }
    return saveAfter(kind, std::move(image));
}

UnitScopes CLadderUndo::scopesOf(const LadderImage& image) const
{
    // Only an element's terminal record is unit data; the rows are the grid's.
    if ((image.kind == 3 || image.kind == 4) && image.block >= 0 && image.block < kUnitBlocks)
        return {UnitScope::Block(image.station, image.card, image.block)};
    return {};
}

std::vector<LadderRow> CLadderUndo::grid() const
{
    std::vector<LadderRow> rows;
    rows.reserve(kLadderRows);
    for (int r = 0; r < kLadderRows; ++r) rows.push_back(host_.row(r));
    return rows;
}

void CLadderUndo::NoteGrid() { known_ = grid(); }

void CLadderUndo::AbsorbOutsideChange()
{
    // Before the first NoteGrid, or after Clear, there is nothing to compare with.
    if (!known_) return;
    std::vector<LadderRow> now = grid();
    if (now == *known_) return;
    // Both images carry the same cursor data and differ only in rows.
    LadderImage before = capture(kLadderGridKind);
    LadderImage after = before;
    before.rows = std::move(*known_);
    after.rows = std::move(now);
    known_.reset();
    joinToNewest(std::move(before), std::move(after));
    NoteGrid();
}

void CLadderUndo::deleteRow(int r)
{
    // The deleted row's link passes to the row above. The rows below then move up one, and an
    // empty row fills the bottom.
    if (r > 0) {
        LadderRow above = host_.row(r - 1);
        above.link = host_.row(r).link;
        host_.setRow(r - 1, above);
    }
    for (int i = r; i < kLadderRows - 1; ++i) host_.setRow(i, host_.row(i + 1));
    host_.setRow(kLadderRows - 1, emptyRow());
}

void CLadderUndo::insertRow(int r, const LadderRow& saved, std::uint8_t linkAbove)
{
    // The last row drops off; the row above gets back its saved link byte.
    for (int i = kLadderRows - 1; i > r; --i) host_.setRow(i, host_.row(i - 1));
    if (r > 0) {
        LadderRow above = host_.row(r - 1);
        above.link = linkAbove;
        host_.setRow(r - 1, above);
    }
    host_.setRow(r, saved);
}

void CLadderUndo::deleteRows(int first, int count)
{
    for (int n = 0; n < count; ++n) {
        for (int i = first; i < kLadderRows - 1; ++i) host_.setRow(i, host_.row(i + 1));
        host_.setRow(kLadderRows - 1, emptyRow());
    }
}

void CLadderUndo::insertRows(int first, const std::vector<LadderRow>& rows)
{
    const int n = static_cast<int>(rows.size());
    // Rows are shifted down by n: with first 10 and n 3, row 88 takes row 85, and rows past the
    // end are lost.
    for (int i = kLadderRows - 1; i >= first + n; --i) host_.setRow(i, host_.row(i - n));
    for (int k = 0; k < n && first + k < kLadderRows; ++k) host_.setRow(first + k, rows[static_cast<std::size_t>(k)]);
}

bool CLadderUndo::restoreEntry(const LadderImage& image, bool undo)
{
    // The view is restored first, so image.at() and the editor's cursor agree.
    host_.setView(image.scroll, image.column, image.row);
    const int r = image.at();
    switch (image.kind) {
    case 1:
        host_.setRow(r, image.current);
        if (r > 0) {
            LadderRow above = host_.row(r - 1);
            above.link = image.linkAbove;
            host_.setRow(r - 1, above);
        }
        return true;
    case 3: {
        // The unit is loaded before its terminal record is set, and the unit is then written back;
        // that write's result is the result of the undo.
        const std::string folder = host_.workFolder();
        UnitHead head;
        loadUnit(image.station, image.card, folder, head);
        KRAVinA_Data_Term_Set(image.block, image.terminal, image.term.data());
        return writeUnit(image.station, image.card, head, folder);
    }
    case 5:
    case 6:
        // Undo of an insert (kind 5) deletes the row, and redo inserts it again; kind 6 works the
        // other way.
        if ((image.kind == 5) == undo)
            deleteRow(r);
        else
            insertRow(r, image.current, image.linkAbove);
        return true;
    case 7:
    case 8:
        // Undo of a paste (kind 8) deletes as many rows as were pasted; undo of a cut (kind 7)
        // inserts them back.
        if ((image.kind == 8) == undo)
            deleteRows(image.first, static_cast<int>(image.rows.size()));
        else
            insertRows(image.first, image.rows);
        return true;
    case kLadderGridKind:
        // Only as many rows as the image holds are rewritten.
        for (int i = 0; i < kLadderRows && i < static_cast<int>(image.rows.size()); ++i)
            host_.setRow(i, image.rows[static_cast<std::size_t>(i)]);
        return true;
    }
    // Any other kind changes only the view.
    return true;
}

}  // namespace kravin::model

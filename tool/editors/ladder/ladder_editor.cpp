/*
 * Keyboard and menu editing of a ladder grid held in LadderContext: one cell per column, a coil
 * and a link word per row, plus the cursor, a row clipboard and an edited flag. Key presses go
 * through EditCommand, which filters them, moves the cursor even when online and otherwise hands
 * them to edit. edit dispatches to one method per element kind, and RunCommand and EditElement
 * reach it by building key presses. Each grid change is reported to undo_ with Record codes.
 * GridHistorySync brackets edit, cut, paste, undo and redo. The editor is also undo_'s host,
 * giving it rows, the clipboard and the cursor through setView, row, setRow and clipRows.
 */
#include "ladder_editor.h"

#include <algorithm>

namespace kravin::ladder {

namespace {

// Index of the bottom row; the cursor moves and row shifts below all stop here.
constexpr int kLastRow = kLadderRows - 1;

// Coil kinds 7..12 in key order O, N, S, R, E, J.
int CoilKindOfKey(LadderKey key)
{
    // Only the six coil keys reach this from edit, so the 0 for other keys is not passed on by
    // edit.
    switch (key) {
    case LadderKey::Out: return 7;
    case LadderKey::OutNot: return 8;
    case LadderKey::Set: return 9;
    case LadderKey::Reset: return 10;
    case LadderKey::OneShot: return 11;
    case LadderKey::Branch: return 12;
    default: return 0;
    }
}

// Inverse of CoilKindOfKey; any kind outside 7..12 gives None, which EditElement treats as nothing
// to edit.
LadderKey KeyOfCoilKind(int kind)
{
    switch (kind) {
    case 7: return LadderKey::Out;
    case 8: return LadderKey::OutNot;
    case 9: return LadderKey::Set;
    case 10: return LadderKey::Reset;
    case 11: return LadderKey::OneShot;
    case 12: return LadderKey::Branch;
    default: return LadderKey::None;
    }
}

// Cell or coil value 10000..119999 naming a terminal.
bool NamesTerminal(int32_t v) { return v >= 10000 && v < 120000; }

// Around one operation of the editor: what changed the grid since the last
// one joins the history first, and the grid the operation leaves is noted.
class GridHistorySync {
public:
    // As a const local, its destructor runs on every return of the enclosing function, including
    // early Nothing returns, so NoteGrid follows every AbsorbOutsideChange once.
    explicit GridHistorySync(model::CLadderUndo& undo) : undo_(undo) { undo_.AbsorbOutsideChange(); }
    ~GridHistorySync() { undo_.NoteGrid(); }
    GridHistorySync(const GridHistorySync&) = delete;
    GridHistorySync& operator=(const GridHistorySync&) = delete;

private:
    model::CLadderUndo& undo_;
};

}  // namespace

// Lower-case letters are folded to upper case first, so 'j' and 'J' both give Branch; any other
// character gives None.
LadderKey LetterKey(char letter)
{
    switch (letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter) {
    case 'P': return LadderKey::Step;
    case 'T': return LadderKey::Timer;
    case 'A': return LadderKey::ContactNO;
    case 'B': return LadderKey::ContactNC;
    case 'O': return LadderKey::Out;
    case 'N': return LadderKey::OutNot;
    case 'S': return LadderKey::Set;
    case 'R': return LadderKey::Reset;
    case 'E': return LadderKey::OneShot;
    case 'J': return LadderKey::Branch;
    case 'Y': return LadderKey::Connect;
    case 'U': return LadderKey::OrLine;
    case 'I': return LadderKey::Comment;
    default: return LadderKey::None;
    }
}

// Home counts as navigation here, but EditCommand handles it before move is reached.
bool IsNavigationKey(const KeyPress& key)
{
    switch (key.key) {
    case LadderKey::Enter:
    case LadderKey::Home:
    case LadderKey::PageUp:
    case LadderKey::PageDown:
    case LadderKey::Left:
    case LadderKey::Up:
    case LadderKey::Right:
    case LadderKey::Down: return true;
    default: return false;
    }
}

// Alt always rejects. Without Ctrl every key passes; with Ctrl only navigation, Insert, Delete and
// Comment do, and edit turns Ctrl+Insert and Ctrl+Delete into row operations.
bool IsEditorKey(const KeyPress& key)
{
    if (key.key == LadderKey::None || key.alt) return false;
    if (!key.ctrl || IsNavigationKey(key)) return true;
    return key.key == LadderKey::Insert || key.key == LadderKey::Delete || key.key == LadderKey::Comment;
}

// undo_ gets this editor as its host, so undo and redo call back into setView, row, setRow and
// clipRows here.
LadderEditor::LadderEditor(LadderContext& ctx, LadderEditorHost& host) : ctx_(ctx), host_(host), undo_(*this) {}

// ---- undo host ----

void LadderEditor::setView(int scroll, int column, int row) { SetCursor(scroll + row, column); }

// Returns a copy of row r's cells, coil and link, as undo and the row shifts below use it.
model::LadderRow LadderEditor::row(int r) const
{
    model::LadderRow out;
    for (int c = 0; c < kLadderCols; ++c) out.cells[static_cast<std::size_t>(c)] = ctx_.Cell(r, c);
    out.coil = ctx_.g_ladderCoils[r];
    out.link = ctx_.g_ladderLinks[r];
    return out;
}

void LadderEditor::setRow(int r, const model::LadderRow& row)
{
    // An out-of-range row index is ignored without notice.
    if (r < 0 || r >= kLadderRows) return;
    for (int c = 0; c < kLadderCols; ++c) ctx_.Cell(r, c) = row.cells[static_cast<std::size_t>(c)];
    ctx_.g_ladderCoils[r] = row.coil;
    ctx_.g_ladderLinks[r] = row.link;
}

// Rebuilds the clipboard arrays as clip.count rows; a count of zero or less gives an empty vector.
std::vector<model::LadderRow> LadderEditor::clipRows() const
{
    const LadderClipRows& clip = ctx_.g_ladderClipRows;
    std::vector<model::LadderRow> rows;
    for (int i = 0; i < clip.count; ++i) {
        model::LadderRow r;
        for (int c = 0; c < kLadderCols; ++c) r.cells[static_cast<std::size_t>(c)] = clip.cells[i][c];
        r.coil = clip.coils[i];
        r.link = clip.links[i];
        rows.push_back(r);
    }
    return rows;
}

// ---- cursor ----

void LadderEditor::SetCursor(int row, int col)
{
    // Keeps the cursor inside the grid, with kCoilCol the rightmost column; a row of -3 becomes 0.
    ctx_.g_ladderCursor.row = std::clamp(row, 0, kLastRow);
    ctx_.g_ladderCursor.col = std::clamp(col, 0, kCoilCol);
}

// Starts the next row at column 0; on the last row only the column is reset.
void LadderEditor::nextRow()
{
    GridPos& c = ctx_.g_ladderCursor;
    if (c.row < kLastRow) ++c.row;
    c.col = 0;
}

// From the coil column the cursor wraps to column 0 of the next row; at the coil column of the
// last row it stays put.
void LadderEditor::cursorRight()
{
    GridPos& c = ctx_.g_ladderCursor;
    if (c.col < kCoilCol) {
        ++c.col;
    } else if (c.row < kLastRow) {
        ++c.row;
        c.col = 0;
    }
}

// Left at column 0 wraps to the coil column of the row above. PageUp and PageDown move by PageRows
// and stop at the first or last row. Moved is returned only if the position really changed, so Up
// on row 0 gives Nothing.
EditResult LadderEditor::move(LadderKey key)
{
    GridPos& c = ctx_.g_ladderCursor;
    const GridPos was = c;
    switch (key) {
    case LadderKey::Up:
        if (c.row > 0) --c.row;
        break;
    case LadderKey::Down:
        if (c.row < kLastRow) ++c.row;
        break;
    case LadderKey::Enter:
    case LadderKey::Right: cursorRight(); break;
    case LadderKey::Left:
        if (c.col > 0) {
            --c.col;
        } else if (c.row > 0) {
            --c.row;
            c.col = kCoilCol;
        }
        break;
    case LadderKey::PageUp: c.row = std::max(0, c.row - PageRows()); break;
    case LadderKey::PageDown: c.row = std::min(kLastRow, c.row + PageRows()); break;
    default: break;
    }
    return c == was ? EditResult::Nothing : EditResult::Moved;
}

// ---- commands ----

void LadderEditor::changed() { ctx_.g_ladderEdited = true; }

// Navigation is handled before the online check, so the cursor still moves while online; every
// grid edit after that is refused with a beep.
EditResult LadderEditor::EditCommand(const KeyPress& key)
{
    if (!IsEditorKey(key)) return EditResult::Nothing;
    if (key.key == LadderKey::Home) {
        host_.toggleKeyHelp();
        return EditResult::Nothing;
    }
    if (IsNavigationKey(key)) return move(key.key);
    // Online the grid must stay as the controller runs it.
    if (host_.online()) {
        host_.beep();
        return EditResult::Refused;
    }
    return edit(key);
}

// here is the value under the cursor, from the coil array in the coil column and from the cell
// elsewhere.
EditResult LadderEditor::edit(const KeyPress& key)
{
    const GridHistorySync sync(undo_);
    const GridPos cur = ctx_.g_ladderCursor;
    const bool coilColumn = cur.col == kCoilCol;
    const int32_t here = coilColumn ? ctx_.g_ladderCoils[cur.row] : ctx_.Cell(cur.row, cur.col);
    switch (key.key) {
    // A digit retypes the element already under the cursor, passing the digit on as the dialog's
    // start value; on a normally open contact, 3 leads to contact(true, 3) and an initial 10003.
    // On any other cell it does nothing.
    case LadderKey::Digit: {
        if (key.digit < 0 || key.digit > 9) return EditResult::Nothing;
        if (coilColumn) {
            if (!IsOutputCoil(here)) return EditResult::Nothing;
            return coil(ValueKind(here), key.digit);
        }
        if (IsContact(here)) return contact(IsNormallyOpen(here), key.digit);
        if (IsStepCell(here)) return step(key.digit);
        return EditResult::Nothing;
    }
    case LadderKey::Step: return step(-1);
    case LadderKey::Timer: return timer();
    case LadderKey::ContactNO: return contact(true, -1);
    case LadderKey::ContactNC: return contact(false, -1);
    case LadderKey::Out:
    case LadderKey::OutNot:
    case LadderKey::Set:
    case LadderKey::Reset:
    case LadderKey::OneShot:
    case LadderKey::Branch: return coil(CoilKindOfKey(key.key), -1);
    case LadderKey::Connect: return connect();
    case LadderKey::OrLine: return orLine();
    // Delete needs no Ctrl for one element; Insert and Comment act only with Ctrl, as RunCommand
    // supplies.
    case LadderKey::Delete: return key.ctrl ? deleteRow() : deleteElement();
    case LadderKey::Insert: return key.ctrl ? insertRow() : EditResult::Nothing;
    case LadderKey::Backspace: return backspace();
    case LadderKey::Comment: return key.ctrl ? comment() : EditResult::Nothing;
    default: return EditResult::Nothing;
    }
}

// Only column 0 takes a step, and only over an empty cell, a wire, or a step numbered 0..19. The
// dialog starts at 100 plus a typed digit, at the existing number (130005 gives 5), or at -1.
EditResult LadderEditor::step(int digit)
{
    const GridPos cur = ctx_.g_ladderCursor;
    if (cur.col != 0) return EditResult::Nothing;
    const int32_t v = ctx_.Cell(cur.row, 0);
    const bool stepHere = IsStepCell(v) && v - 130000 <= 19;
    if (!(v == kCellEmpty || v == kCellWire || stepHere)) return EditResult::Nothing;
    const int initial = digit >= 0 ? 100 + digit : stepHere ? v - 130000 : -1;
    const auto n = host_.askStepNumber(initial);
    if (!n || *n < 0 || *n > 19) return EditResult::Nothing;
    // Record(2) is taken before the grid is touched and Record(1) after; the element edits below
    // use the same pair.
    undo_.Record(2);
    ctx_.Cell(cur.row, 0) = MakeStepValue(*n);
    // A step owns the whole row, so every other cell and the coil become wire.
    for (int c = 1; c < kLadderCols; ++c) ctx_.Cell(cur.row, c) = kCellWire;
    ctx_.g_ladderCoils[cur.row] = kCoilWire;
    undo_.Record(1);
    changed();
    nextRow();
    return EditResult::Changed;
}

// Column 0 only; the present cell value seeds the dialog. A kind outside 0..9 or seconds outside
// 0..999 is dropped, and the row is wired to the coil as for a step.
EditResult LadderEditor::timer()
{
    const GridPos cur = ctx_.g_ladderCursor;
    if (cur.col != 0) return EditResult::Nothing;
    const auto t = host_.askTimer(ctx_.Cell(cur.row, 0));
    if (!t || t->kind < 0 || t->kind > 9 || t->seconds < 0 || t->seconds > 999) return EditResult::Nothing;
    undo_.Record(2);
    ctx_.g_ladderCoils[cur.row] = kCoilWire;
    ctx_.Cell(cur.row, 0) = MakeTimerValue(t->kind, t->seconds);
    for (int c = 1; c < kLadderCols; ++c) ctx_.Cell(cur.row, c) = kCellWire;
    undo_.Record(1);
    changed();
    nextRow();
    return EditResult::Changed;
}

// Only cells left of the coil column that are empty, a wire or a contact can take a contact. The
// value is 10000 plus kknn for normally open and 20000 plus kknn for normally closed, so kknn 1203
// as closed gives 21203.
EditResult LadderEditor::contact(bool normallyOpen, int digit)
{
    const GridPos cur = ctx_.g_ladderCursor;
    if (cur.col >= kCoilCol) return EditResult::Nothing;
    const int32_t v = ctx_.Cell(cur.row, cur.col);
    if (!(v == kCellEmpty || v == kCellWire || IsContact(v))) return EditResult::Nothing;
    // An existing contact offers its own kknn: 21203 % 10000 gives 1203.
    const int initial = digit >= 0 ? 10000 + digit : IsContact(v) ? v % 10000 : -1;
    const auto kknn = host_.askParameter(normallyOpen ? 0 : 1, initial);
    if (!kknn || *kknn < 0 || *kknn > 9999) return EditResult::Nothing;
    // A kknn whose last two digits are 00, such as 1200, is refused with a message and nothing is
    // recorded.
    if (*kknn % 100 == 0) {
        host_.message(laddermsg::TerminalZero);
        return EditResult::Nothing;
    }
    undo_.Record(2);
    ctx_.Cell(cur.row, cur.col) = (normallyOpen ? 10000 : 20000) + *kknn;
    undo_.Record(1);
    changed();
    cursorRight();
    return EditResult::Changed;
}

// The row's first cell must be empty, a wire or a contact; any other value there refuses a coil.
// The dialog gets kind - 5, so 2..7 for the six coil kinds.
EditResult LadderEditor::coil(int kind, int digit)
{
    const GridPos cur = ctx_.g_ladderCursor;
    const int32_t first = ctx_.Cell(cur.row, 0);
    if (!(first == kCellEmpty || first == kCellWire || IsContact(first))) return EditResult::Nothing;
    const int32_t present = ctx_.g_ladderCoils[cur.row];
    // An existing coil seeds the dialog only if it is of the same kind, so pressing Out on a Set
    // coil starts at -1.
    const int initial = digit >= 0                                            ? 10000 + digit
                        : IsOutputCoil(present) && ValueKind(present) == kind ? present % 10000
                                                                              : -1;
    const auto kknn = host_.askParameter(kind - 5, initial);
    if (!kknn || *kknn < 0 || *kknn > 9999) return EditResult::Nothing;
    undo_.Record(2);
    // Set (kind 9) with kknn 305 stores 90305. Only empty cells from the cursor rightwards become
    // wire; cells to the left stay as they are.
    ctx_.g_ladderCoils[cur.row] = kind * 10000 + *kknn;
    for (int c = cur.col; c < kLadderCols; ++c)
        if (ctx_.Cell(cur.row, c) == kCellEmpty) ctx_.Cell(cur.row, c) = kCellWire;
    undo_.Record(1);
    changed();
    nextRow();
    return EditResult::Changed;
}

// Overwrites whatever is under the cursor with a wire, without checks, then moves on as the other
// element edits do.
EditResult LadderEditor::connect()
{
    const GridPos cur = ctx_.g_ladderCursor;
    undo_.Record(2);
    if (cur.col == kCoilCol)
        ctx_.g_ladderCoils[cur.row] = kCoilWire;
    else
        ctx_.Cell(cur.row, cur.col) = kCellWire;
    undo_.Record(1);
    changed();
    if (cur.col == kCoilCol)
        nextRow();
    else
        cursorRight();
    return EditResult::Changed;
}

// Toggles link bit col - 1 of the row above; row 0 or column 0 has no such bit and does nothing.
// The cursor stays where it is.
EditResult LadderEditor::orLine()
{
    const GridPos cur = ctx_.g_ladderCursor;
    if (cur.col < 1 || cur.row < 1) return EditResult::Nothing;
    const int bit = cur.col - 1;
    undo_.Record(2);
    ctx_.SetLink(cur.row - 1, bit, !ctx_.Link(cur.row - 1, bit));
    undo_.Record(1);
    changed();
    return EditResult::Changed;
}

// Clears only the element under the cursor; links and the cursor are left unchanged.
EditResult LadderEditor::deleteElement()
{
    const GridPos cur = ctx_.g_ladderCursor;
    undo_.Record(2);
    if (cur.col == kCoilCol)
        ctx_.g_ladderCoils[cur.row] = kCoilNone;
    else
        ctx_.Cell(cur.row, cur.col) = kCellEmpty;
    undo_.Record(1);
    changed();
    return EditResult::Changed;
}

// Clears the cell left of the cursor and moves the cursor onto it. The row above loses the link
// bit of that column when it has the bit and this row does not.
EditResult LadderEditor::backspace()
{
    const GridPos cur = ctx_.g_ladderCursor;
    if (cur.col < 1) return EditResult::Nothing;
    const int left = cur.col - 1;
    undo_.Record(2);
    ctx_.Cell(cur.row, left) = kCellEmpty;
    if (cur.row > 0 && ctx_.Link(cur.row - 1, left) && !ctx_.Link(cur.row, left))
        ctx_.SetLink(cur.row - 1, left, false);
    undo_.Record(1);
    changed();
    ctx_.g_ladderCursor.col = left;
    return EditResult::Changed;
}

// True only when every cell is kCellEmpty, the coil is zero or less and no link bit is set;
// insertRow needs this of the last row.
bool LadderEditor::rowBlank(int r) const
{
    for (int c = 0; c < kLadderCols; ++c)
        if (ctx_.Cell(r, c) != kCellEmpty) return false;
    return ctx_.g_ladderCoils[r] <= 0 && ctx_.g_ladderLinks[r] == 0;
}

// Not the negation of rowBlank: a cell counts here when its value is non-negative, not when it
// differs from kCellEmpty.
bool LadderEditor::rowHolds(int r) const
{
    for (int c = 0; c < kLadderCols; ++c)
        if (ctx_.Cell(r, c) >= 0) return true;
    return ctx_.g_ladderCoils[r] > 0 || ctx_.g_ladderLinks[r] != 0;
}

// Rows are copied bottom-up so each source row is read before it is overwritten.
EditResult LadderEditor::insertRow()
{
    const int r = ctx_.g_ladderCursor.row;
    if (!rowBlank(kLastRow)) {
        host_.message(laddermsg::CannotInsert);
        return EditResult::Refused;
    }
    for (int i = kLastRow; i > r; --i) setRow(i, row(i - 1));
    model::LadderRow blank;
    blank.cells.fill(kCellEmpty);
    // The new row takes over the link of the row above and that link is cleared, so any link
    // running down from row r - 1 now starts at the inserted row.
    blank.link = r > 0 ? ctx_.g_ladderLinks[r - 1] : 0;
    setRow(r, blank);
    if (r > 0) ctx_.g_ladderLinks[r - 1] = 0;
    // Record(5) comes only after the shift; the GridHistorySync in edit surrounds it.
    undo_.Record(5);
    changed();
    return EditResult::Changed;
}

// Deleting row 4 gives row 3 row 4's link, moves rows 5 onwards up by one and blanks the last row.
EditResult LadderEditor::deleteRow()
{
    const int r = ctx_.g_ladderCursor.row;
    undo_.Record(6);
    if (r > 0) ctx_.g_ladderLinks[r - 1] = ctx_.g_ladderLinks[r];
    for (int i = r; i < kLastRow; ++i) setRow(i, row(i + 1));
    model::LadderRow blank;
    blank.cells.fill(kCellEmpty);
    setRow(kLastRow, blank);
    // Link[r] joins rows r and r + 1, as RungRows reads them, so this keeps the row above the new
    // blank last row from linking into it.
    ctx_.g_ladderLinks[kLastRow - 1] = 0;
    changed();
    return EditResult::Changed;
}

// Needs comments shown and a cell or coil naming a terminal; kk and nn come from the value. A
// missing name, or one that starts with NON (rfind at 0 tests a prefix), gives a message.
// Cancelling the dialog changes nothing. Record(4) comes before the store, and Record(3) only when
// the store succeeds.
EditResult LadderEditor::comment()
{
    if (!ctx_.g_ladderShowComments) return EditResult::Nothing;
    const GridPos cur = ctx_.g_ladderCursor;
    const int32_t v = cur.col == kCoilCol ? ctx_.g_ladderCoils[cur.row] : ctx_.Cell(cur.row, cur.col);
    if (!NamesTerminal(v)) return EditResult::Nothing;
    const int kk = ValueBlock(v), nn = ValueTerminal(v);
    const std::string name = host_.definitionTerminalName(kk, nn);
    if (name.empty() || name.rfind("NON", 0) == 0) {
        host_.message(laddermsg::NoTerminal);
        return EditResult::Nothing;
    }
    const auto text = host_.askComment(host_.terminalComment(kk, nn));
    if (!text) return EditResult::Nothing;
    undo_.Record(4);
    if (!host_.storeTerminalComment(kk, nn, *text)) {
        host_.message(laddermsg::CommentNotWritten);
        return EditResult::Refused;
    }
    undo_.Record(3);
    changed();
    return EditResult::Changed;
}

// Menu ids become key presses for edit, skipping IsEditorKey. InsertRow, DeleteRow and Comment set
// ctrl because edit acts on those keys only with it. Move is a cut.
EditResult LadderEditor::RunCommand(int id)
{
    if (host_.online()) {
        host_.beep();
        return EditResult::Refused;
    }
    switch (id) {
    case laddercmd::Step: return edit({LadderKey::Step});
    case laddercmd::Timer: return edit({LadderKey::Timer});
    case laddercmd::ContactNO: return edit({LadderKey::ContactNO});
    case laddercmd::ContactNC: return edit({LadderKey::ContactNC});
    case laddercmd::Out: return edit({LadderKey::Out});
    case laddercmd::OutNot: return edit({LadderKey::OutNot});
    case laddercmd::Set: return edit({LadderKey::Set});
    case laddercmd::Reset: return edit({LadderKey::Reset});
    case laddercmd::OneShot: return edit({LadderKey::OneShot});
    case laddercmd::Branch: return edit({LadderKey::Branch});
    case laddercmd::Connect: return edit({LadderKey::Connect});
    case laddercmd::Delete: return edit({LadderKey::Delete});
    case laddercmd::OrLine: return edit({LadderKey::OrLine});
    case laddercmd::InsertRow: return edit({LadderKey::Insert, true});
    case laddercmd::DeleteRow: return edit({LadderKey::Delete, true});
    case laddercmd::Comment: return edit({LadderKey::Comment, true});
    case laddercmd::Move: return CutRung();
    case laddercmd::Copy: return CopyRung();
    case laddercmd::Paste: return PasteRows();
    default: return EditResult::Nothing;
    }
}

// Reopens the dialog for the element under the cursor by sending its own key to edit. A coil needs
// a positive value of kind 7..12; steps, timers and contacts map directly, and anything else does
// nothing.
EditResult LadderEditor::EditElement()
{
    if (host_.online()) {
        host_.beep();
        return EditResult::Refused;
    }
    const GridPos cur = ctx_.g_ladderCursor;
    if (cur.col == kCoilCol) {
        const LadderKey k = KeyOfCoilKind(ValueKind(ctx_.g_ladderCoils[cur.row]));
        return ctx_.g_ladderCoils[cur.row] > 0 && k != LadderKey::None ? edit({k}) : EditResult::Nothing;
    }
    const int32_t v = ctx_.Cell(cur.row, cur.col);
    if (IsContact(v)) return edit({IsNormallyOpen(v) ? LadderKey::ContactNO : LadderKey::ContactNC});
    if (IsStepCell(v)) return edit({LadderKey::Step});
    if (IsTimerCell(v)) return edit({LadderKey::Timer});
    return EditResult::Nothing;
}

// ---- rung clipboard ----

std::pair<int, int> LadderEditor::RungRows(int r) const
{
    // Widens upwards while the row above links down and downwards while the current row links on.
    // With links 2 and 3 set and r = 3, the result is first 2 and count 3.
    int first = r;
    while (first > 0 && ctx_.g_ladderLinks[first - 1] != 0) --first;
    int last = r;
    while (last < kLastRow && ctx_.g_ladderLinks[last] != 0) ++last;
    return {first, last - first + 1};
}

// Replaces the clipboard with the rung and remembers its first row. It returns Nothing because the
// grid is unchanged, and it is not blocked online.
EditResult LadderEditor::CopyRung()
{
    const auto [first, count] = RungRows(ctx_.g_ladderCursor.row);
    LadderClipRows& clip = ctx_.g_ladderClipRows;
    clip = LadderClipRows{};
    clip.count = count;
    clip.firstRow = first;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < kLadderCols; ++c) clip.cells[i][c] = ctx_.Cell(first + i, c);
        clip.coils[i] = ctx_.g_ladderCoils[first + i];
        clip.links[i] = ctx_.g_ladderLinks[first + i];
    }
    return EditResult::Nothing;
}

// Record(7, first) is taken before the rung's rows are closed up. With first 2 and count 3, row 2
// gets row 5 and so on, and the bottom three rows are blanked.
EditResult LadderEditor::CutRung()
{
    if (host_.online()) {
        host_.beep();
        return EditResult::Refused;
    }
    const GridHistorySync sync(undo_);
    CopyRung();
    const int first = ctx_.g_ladderClipRows.firstRow, count = ctx_.g_ladderClipRows.count;
    undo_.Record(7, first);
    for (int i = first; i < kLadderRows; ++i) {
        if (i + count < kLadderRows) {
            setRow(i, row(i + count));
        } else {
            model::LadderRow blank;
            blank.cells.fill(kCellEmpty);
            setRow(i, blank);
        }
    }
    changed();
    return EditResult::Changed;
}

EditResult LadderEditor::PasteRows()
{
    if (host_.online()) {
        host_.beep();
        return EditResult::Refused;
    }
    const LadderClipRows& clip = ctx_.g_ladderClipRows;
    if (clip.count <= 0) return EditResult::Nothing;
    const GridHistorySync sync(undo_);
    const int r = ctx_.g_ladderCursor.row;
    bool room = r + clip.count <= kLadderRows;
    for (int i = kLadderRows - clip.count; room && i < kLadderRows; ++i)
        if (rowHolds(i)) room = false;
    if (!room) {
        host_.message(laddermsg::CannotInsert);
        return EditResult::Refused;
    }
    // Shifts bottom-up, as insertRow does, then writes the clipboard rows with their own links;
    // Record(8) follows the change.
    for (int i = kLastRow; i >= r + clip.count; --i) setRow(i, row(i - clip.count));
    for (int i = 0; i < clip.count; ++i) {
        for (int c = 0; c < kLadderCols; ++c) ctx_.Cell(r + i, c) = clip.cells[i][c];
        ctx_.g_ladderCoils[r + i] = clip.coils[i];
        ctx_.g_ladderLinks[r + i] = clip.links[i];
    }
    undo_.Record(8);
    changed();
    return EditResult::Changed;
}

EditResult LadderEditor::Undo()
{
    // Unlike the other edits, the online refusal here gives no beep. The edited flag is set even
    // when there is nothing to undo.
    if (host_.online()) return EditResult::Refused;
    changed();
    const GridHistorySync sync(undo_);
    return undo_.Undo() == model::StepResult::Nothing ? EditResult::Nothing : EditResult::Changed;
}

EditResult LadderEditor::Redo()
{
    if (host_.online()) return EditResult::Refused;
    changed();
    const GridHistorySync sync(undo_);
    return undo_.Redo() == model::StepResult::Nothing ? EditResult::Nothing : EditResult::Changed;
}

// ---- popup menu ----

std::vector<MenuEntry> LadderEditor::PopupMenu() const
{
    // Entries follow the cursor: Step and Timer only in column 0, contacts off the coil column,
    // and OrLine under the same test orLine uses. Comment needs comments shown and a terminal
    // value but not the name check. An id 0 entry separates the clipboard entries, and Paste is
    // offered only when the clipboard holds rows.
    const GridPos cur = ctx_.g_ladderCursor;
    std::vector<MenuEntry> m;
    if (cur.col == 0) {
        m.push_back({laddercmd::Step});
        m.push_back({laddercmd::Timer});
    }
    if (cur.col != kCoilCol) {
        m.push_back({laddercmd::ContactNO});
        m.push_back({laddercmd::ContactNC});
    }
    for (int id : {laddercmd::Out, laddercmd::OutNot, laddercmd::Set, laddercmd::Reset, laddercmd::OneShot,
                   laddercmd::Branch, laddercmd::Connect, laddercmd::Delete})
        m.push_back({id});
    if (cur.col >= 1 && cur.row >= 1) m.push_back({laddercmd::OrLine});
    m.push_back({laddercmd::InsertRow});
    m.push_back({laddercmd::DeleteRow});
    const int32_t v = cur.col == kCoilCol ? ctx_.g_ladderCoils[cur.row] : ctx_.Cell(cur.row, cur.col);
    if (ctx_.g_ladderShowComments && NamesTerminal(v)) m.push_back({laddercmd::Comment});
    m.push_back({0});
    m.push_back({laddercmd::Move});
    m.push_back({laddercmd::Copy});
    if (ctx_.g_ladderClipRows.count > 0) m.push_back({laddercmd::Paste});
    return m;
}

}  // namespace kravin::ladder

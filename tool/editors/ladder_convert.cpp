/*
 * Converts a group's step codes into the ladder grid, with the contacts of each rung drawn as
 * series and parallel blocks. Loads, ANDs, ORs and block operations build a binary tree on a
 * stack. When a coil, step, timer or end code closes the rung, the tree is laid out recursively
 * from row_ at column 0, and rows and coil slots are filled in. Each rung's tree is discarded
 * after placement. A result of 0 means success; -1 means an undecodable or disallowed code, or a
 * layout that does not fit the grid.
 */
#include "ladder_convert.h"

#include <algorithm>

namespace kravin::ladder {

namespace {

enum class ShapeKind { Contact, Series, Parallel };

// a and b index the two operands in nodes_, with a placed before b; both stay -1 for a contact,
// whose value is its cell value.
struct Node {
    ShapeKind kind = ShapeKind::Contact;
    int32_t value = 0;
    int a = -1;
    int b = -1;
};

class Converter {
public:
    explicit Converter(LadderGrid& grid) : grid_(grid) {}

    int Run(const std::array<StepCode, kStepsPerGroup>& input);

private:
    bool Load(int32_t value);
    bool Combine(ShapeKind kind);
    bool Extend(ShapeKind kind, int32_t value);
    bool PlaceRung();   // lays the rung's contacts out on row_
    bool CloseContactRung();
    bool Coil(int32_t value);
    bool AdvancePastRung();
    bool Place(int n, int row, int col, int& right, int& bottom);
    void Flatten(int n, ShapeKind kind, int* out, int& count) const;
    int FreeRowBelow(int row, int col) const;

    LadderGrid& grid_;
    // Each load adds one leaf and each combine one inner node, so a group never needs more than
    // twice its step count; the pool is emptied after each rung.
    Node nodes_[kStepsPerGroup * 2];
    int nodeCount_ = 0;
    int stack_[kStepsPerGroup];
    int depth_ = 0;
    int row_ = 0;      // first row of the current rung
    int height_ = 0;   // rows used below it
    // The type of the last code other than a no-op; it decides whether a code continues the
    // current rung or starts a new one.
    int prevType_ = 0;
};

bool IsContactType(int t) { return t >= kTypeLoad && t <= kTypeOrNot; }
bool IsCoilType(int t) { return t >= kTypeOut && t <= kTypeBranch; }

// Pushes a new contact leaf; it fails instead of overflowing when either the pool or the stack is
// full.
bool Converter::Load(int32_t value)
{
    if (nodeCount_ >= static_cast<int>(std::size(nodes_)) || depth_ >= kStepsPerGroup) return false;
    nodes_[nodeCount_] = Node{ShapeKind::Contact, value, -1, -1};
    stack_[depth_++] = nodeCount_++;
    return true;
}

// Pops the top entry as b and replaces the one beneath it with the combined node, so the stack
// shrinks by one.
bool Converter::Combine(ShapeKind kind)
{
    if (depth_ < 2 || nodeCount_ >= static_cast<int>(std::size(nodes_))) return false;
    int b = stack_[--depth_];
    int a = stack_[depth_ - 1];
    nodes_[nodeCount_] = Node{kind, 0, a, b};
    stack_[depth_ - 1] = nodeCount_++;
    return true;
}

// An AND or OR with a contact: the contact is pushed and then combined with the entry that was on
// top.
bool Converter::Extend(ShapeKind kind, int32_t value)
{
    if (depth_ < 1) return false;
    if (!Load(value)) return false;
    return Combine(kind);
}

// Collects the operands of nested nodes of the same kind in their left-to-right order. For
// example, Series(Series(A,B),C) gives [A,B,C], so a chain of ANDs is drawn on one row rather than
// as nested blocks.
void Converter::Flatten(int n, ShapeKind kind, int* out, int& count) const
{
    const Node& node = nodes_[n];
    if (node.kind != kind) {
        out[count++] = n;
        return;
    }
    Flatten(node.a, kind, out, count);
    Flatten(node.b, kind, out, count);
}

// The first row below `row` whose cells from col to the grid's right edge are all empty, or -1 if
// there is none.
int Converter::FreeRowBelow(int row, int col) const
{
    for (int r = row + 1; r < kLadderRows; ++r) {
        bool free = true;
        for (int c = col; c < kLadderCols && free; ++c) free = grid_.Cell(r, c) == kCellEmpty;
        if (free) return r;
    }
    return -1;
}

// Lays node n out with its top-left corner at (row, col) and reports the rightmost column and
// lowest row it used; a position outside the grid fails the whole conversion.
bool Converter::Place(int n, int row, int col, int& right, int& bottom)
{
    const Node& node = nodes_[n];
    if (row >= kLadderRows || col >= kLadderCols) return false;
    if (node.kind == ShapeKind::Contact) {
        grid_.Cell(row, col) = node.value;
        right = col;
        bottom = row;
        return true;
    }
    int parts[kStepsPerGroup];
    int count = 0;
    Flatten(n, node.kind, parts, count);
    bottom = row;
    // Series parts run left to right, and each one starts in the column after the previous part's
    // right edge.
    if (node.kind == ShapeKind::Series) {
        int c = col;
        for (int i = 0; i < count; ++i) {
            int r = 0, b = 0;
            if (!Place(parts[i], row, c, r, b)) return false;
            c = r + 1;
            right = r;
            bottom = std::max(bottom, b);
        }
        return true;
    }
    // Parallel: branches go below one another at the block's start column,
    // joined at its left edge and at the rightmost column the branches reach.
    int d = 0;
    if (!Place(parts[0], row, col, d, bottom)) return false;
    for (int i = 1; i < count; ++i) {
        int target = FreeRowBelow(row, col);
        if (target < 0) return false;
        int r = 0, b = 0;
        if (!Place(parts[i], target, col, r, b)) return false;
        // Raises d to the rightmost occupied column at or after col in the rows the branches span,
        // so the right join lands after the widest branch.
        for (int rr = row; rr <= target; ++rr)
            for (int c = kLadderCols - 1; c > d; --c)
                if (c >= col && grid_.Cell(rr, c) != kCellEmpty) d = c;
        // Link flags go on every row from the block's top row down to the row above the new
        // branch, at the left edge and at d. At column 0, no left link is set.
        for (int rr = row; rr < target; ++rr) {
            if (col > 0) grid_.SetLink(rr, col - 1, true);
            grid_.SetLink(rr, d, true);
        }
        // Empty cells between col and d on the top row and on the branch row become wire, so
        // shorter branches reach the join.
        for (int c = col; c <= d; ++c) {
            if (grid_.Cell(row, c) == kCellEmpty) grid_.Cell(row, c) = kCellWire;
            if (grid_.Cell(target, c) == kCellEmpty) grid_.Cell(target, c) = kCellWire;
        }
        bottom = std::max(bottom, b);
    }
    right = d;
    return true;
}

bool Converter::PlaceRung()
{
    // A rung's contacts hold exactly one more load than block operations.
    if (depth_ != 1) return false;
    int right = 0, bottom = 0;
    if (!Place(stack_[0], row_, 0, right, bottom)) return false;
    // height_ counts the rows below row_ that the rung uses: 0 for a single-row rung.
    height_ = bottom - row_;
    depth_ = 0;
    nodeCount_ = 0;
    // Filling the rest of the first row with wire carries the rung on to the coil column.
    for (int c = 0; c < kLadderCols; ++c)
        if (grid_.Cell(row_, c) == kCellEmpty) grid_.Cell(row_, c) = kCellWire;
    return true;
}

bool Converter::CloseContactRung()
{
    if (!PlaceRung()) return false;
    // A rung closed by a step, timer or end code has no coil, so its coil slot gets a plain wire.
    grid_.g_ladderCoils[row_] = kCoilWire;
    return true;
}

bool Converter::AdvancePastRung()
{
    // Example: a rung at row 4 using 2 extra rows moves row_ to 7. The result is false once the
    // next rung would start outside the grid.
    row_ += height_ + 1;
    height_ = 0;
    return row_ < kLadderRows;
}

bool Converter::Coil(int32_t value)
{
    // The first coil after contacts places the rung and takes the slot of the rung's first row.
    if (IsContactType(prevType_)) {
        if (!PlaceRung()) return false;
        grid_.g_ladderCoils[row_] = value;
        return true;
    }
    if (IsCoilType(prevType_)) {
        // Further coils take the next free coil slot, linked to the slot above. Example: with
        // coils at rows 4 and 5, the next goes to row 6, with a link at row 5.
        int r = row_;
        while (r < kLadderRows && grid_.g_ladderCoils[r] != kCoilNone) ++r;
        if (r >= kLadderRows) return false;
        grid_.g_ladderCoils[r] = value;
        grid_.SetLink(r - 1, kCoilLineBit, true);
        height_ = std::max(height_, r - row_);
        return true;
    }
    // After a step, a timer or at the start: an output-only rung.
    if (row_ >= kLadderRows) return false;
    // Neither contacts nor a coil came before, so a full row of wire feeds the coil.
    for (int c = 0; c < kLadderCols; ++c) grid_.Cell(row_, c) = kCellWire;
    grid_.g_ladderCoils[row_] = value;
    height_ = 0;
    return true;
}

int Converter::Run(const std::array<StepCode, kStepsPerGroup>& input)
{
    // The grid is cleared first; a failure leaves whatever rows were placed before it.
    grid_.Clear();
    for (int slot = 0; slot < kStepsPerGroup; ++slot) {
        const StepCode& code = input[slot];
        DecodedStep d = DecodeStep(code);
        if (!d.ok) return -1;
        // A no-op leaves prevType_ unchanged, so it neither ends nor starts a rung.
        if (d.type == kTypeNop) continue;   // no operation: not drawn
        if (d.end) {
            // An end code stops the conversion; only a rung that still has contacts without a coil
            // needs closing.
            if (IsContactType(prevType_)) return CloseContactRung() ? 0 : -1;
            return 0;
        }
        int32_t value = MakeValue(d.type, d.kk, d.nn);
        bool ok = true;
        // Block AND and OR are recognised from the code before its type is checked, and they join
        // the top two stack entries.
        if (IsBlockAnd(code)) {
            ok = Combine(ShapeKind::Series);
        } else if (IsBlockOr(code)) {
            ok = Combine(ShapeKind::Parallel);
        } else if (d.type < kTypeLoad || d.type > kTypeTimer) {
            ok = false;
        } else if (d.type == kTypeLoad || d.type == kTypeLoadNot) {
            // A load after anything other than a contact starts a fresh tree; after a coil, the
            // row also moves past the finished rung.
            if (!IsContactType(prevType_)) {
                // A new rung.
                if (IsCoilType(prevType_)) ok = AdvancePastRung();
                depth_ = 0;
                nodeCount_ = 0;
            }
            ok = ok && Load(value);
        } else if (d.type == kTypeAnd || d.type == kTypeAndNot) {
            ok = IsContactType(prevType_) && Extend(ShapeKind::Series, value);
        } else if (d.type == kTypeOr || d.type == kTypeOrNot) {
            ok = IsContactType(prevType_) && Extend(ShapeKind::Parallel, value);
        } else if (IsCoilType(d.type)) {
            ok = Coil(value);
        } else {
            // Step or timer: closes the rung before it.
            if (IsContactType(prevType_)) ok = CloseContactRung();
            // After contacts or coils, the step or timer starts below the finished rung; at the
            // start or after another step or timer, it uses row_ as it is.
            if (ok && (IsContactType(prevType_) || IsCoilType(prevType_))) ok = AdvancePastRung();
            if (ok && row_ >= kLadderRows) ok = false;
            if (ok) {
                // A step or timer fills its own whole row: its value in column 0, wire after it,
                // and a wire coil slot.
                grid_.Cell(row_, 0) = d.type == kTypeStep ? MakeStepValue(d.nn)
                                                          : MakeTimerValue(d.timerKind, d.timerSeconds);
                for (int c = 1; c < kLadderCols; ++c) grid_.Cell(row_, c) = kCellWire;
                grid_.g_ladderCoils[row_] = kCoilWire;
                ++row_;
                height_ = 0;
            }
        }
        if (!ok) return -1;
        prevType_ = d.type;
    }
    // 89 codes without an end code.
    if (IsContactType(prevType_)) return CloseContactRung() ? 0 : -1;
    return 0;
}

}  // namespace

int ConvertStepsToGrid(const std::array<StepCode, kStepsPerGroup>& codes, LadderGrid& grid,
                       int selectedStep, int* scrollRow)
{
    Converter converter(grid);
    int result = converter.Run(codes);
    // The row whose column 0 holds the selected step is reported as the scroll row, even when the
    // conversion failed. If no row matches, scrollRow is left unchanged.
    if (selectedStep > 0 && scrollRow) {
        for (int r = 0; r < kLadderRows; ++r)
            if (grid.Cell(r, 0) == MakeStepValue(selectedStep)) {
                *scrollRow = r;
                break;
            }
    }
    return result;
}

int ConvertSeqToLadder(LadderContext& ctx, const StepTable& table)
{
    const auto* row = table.Row(ctx.g_seqGroup);
    // A group with no row in the table leaves an empty grid and is reported as a failure.
    if (!row) {
        ctx.Grid().Clear();
        return -1;
    }
    // The scroll row lands in g_ladderScrollRequest, which LadderView::redraw applies once and
    // then resets.
    return ConvertStepsToGrid(*row, ctx.Grid(), ctx.g_seqSelectedStep, &ctx.g_ladderScrollRequest);
}

}  // namespace kravin::ladder

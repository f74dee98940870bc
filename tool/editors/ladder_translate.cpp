/*
 * Normalises a ladder grid in place, checks its wiring and turns it into a group of step codes,
 * then stores or reports that result for the step table. TranslateGrid runs the normalisation
 * passes and then a one-shot Translator over the normalised grid. Translator::Run checks the
 * vertical lines and coil branches first, then walks the rows in order, classifying each rung by
 * its column-0 cell: STEP rows, timer rows, output-only rungs or contact rungs. A contact rung's
 * contacts are reduced, via union-find over cell junctions, to a series-parallel tree, which is
 * emitted as load/and/or/block codes followed by the rung's outputs. Translator keeps only the
 * first error and its position. TranslateLadder and SettleLadderEdit wrap this with prompts, the
 * sequence-connection check and restoring the table row when the result is refused.
 */
#include "ladder_translate.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kravin::ladder {

namespace {

constexpr int kLastRow = kLadderRows - 1;

// Indexed by kErrNotConnected - code, so -100 maps to entry 0 and -124 to entry 24; the order must
// follow the LadderError enum.
const char* const kErrorTexts[] = {
    "Connection is not completed.",
    "First element is invalid.",
    "Contact is not allowed with branching from a coil.",
    "Item number overflow.",
    "Contact is not allowed in the middle of a row if the first element is other than contact.",
    "OR connection is not allowed if the first element is other than contact.",
    "Specify output instruction in coil if the first element is other than contact.",
    "Connection is invalid if the first element is other than contact",
    "A new command has been created before STEP command.",
    "Incorrect STEP number.",
    "Duplicate STEP number.",
    "OR connection to STEP command is not allowed.",
    "Contact is not allowed in STEP command.",
    "Output is not allowed in STEP command.",
    "Timer is not allowed in STEP00.",
    "OR connection to a timer is not allowed.",
    "Contact is not allowed in Timer command.",
    "Output is not allowed in Timer command.",
    "Cannot translate.",
    "Specify output in STEP00.",
    "Branching to STEP00 is not allowed.",
    "Branching from STEP00 is not allowed.",
    "STEP00 or STEP01 does not exist.",
    "STEP02 or following steps are not allowed without STEP01 defined.",
    "Ladder without an output is valid only immediately before STEP or END command.",
};
// A known code's id is this plus (-100 - code); for example, -118 gives 8247.
constexpr int kFirstErrorMessageId = 8229;
const char* const kUnknownErrorText = "Unknown error type.";

// Accepts -124 through -100 inclusive; 0 and every positive code count as unknown.
bool KnownError(int code) { return code <= kErrNotConnected && code >= kErrRungWithoutOutput; }

// Out-of-grid cells read as empty.
int32_t CellAt(const LadderGrid& g, int r, int c)
{
    // Lets neighbour probes such as column c + 1 or row r + 1 at the grid edge read as empty
    // instead of indexing out of range.
    if (r < 0 || r >= kLadderRows || c < 0 || c >= kLadderCols) return kCellEmpty;
    return g.Cell(r, c);
}
bool EmptyAt(const LadderGrid& g, int r, int c) { return CellAt(g, r, c) == kCellEmpty; }
// Any non-negative cell value is treated as an element.
bool IsElement(int32_t v) { return v >= 0; }
bool WireOrEmpty(int32_t v) { return v == kCellWire || v == kCellEmpty; }

// Resets the cells, the coil and the link word together, so a row freed at the bottom keeps no
// stale vertical lines.
void ClearRow(LadderGrid& g, int r)
{
    for (int c = 0; c < kLadderCols; ++c) g.Cell(r, c) = kCellEmpty;
    g.g_ladderCoils[r] = kCoilNone;
    g.g_ladderLinks[r] = 0;
}

// Moves the link word with the cells, so a row's vertical lines follow it when rows shift up.
void CopyRow(LadderGrid& g, int to, int from)
{
    for (int c = 0; c < kLadderCols; ++c) g.Cell(to, c) = g.Cell(from, c);
    g.g_ladderCoils[to] = g.g_ladderCoils[from];
    g.g_ladderLinks[to] = g.g_ladderLinks[from];
}

// The item number kFirstStepItem + slot is printed with two digits; snprintf cuts any text past
// the 96-byte buffer.
std::string SeqConnectionText(const char* format, int slot, const StepCode& code)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, kFirstStepItem + slot, CodeText(code).c_str());
    return buf;
}

}  // namespace

// For example, -100 gives 8229 and -124 gives 8253; any other code gets the id one past the last
// known one.
int LadderErrorMessageId(int code)
{
    return KnownError(code) ? kFirstErrorMessageId + (kErrNotConnected - code)
                            : kFirstErrorMessageId + 25;
}

const char* LadderErrorText(int code)
{
    return KnownError(code) ? kErrorTexts[kErrNotConnected - code] : kUnknownErrorText;
}

std::string SeqConnectionAskText(int slot, const StepCode& code)
{
    return SeqConnectionText("Error in sequence connection. Do you want to continue? ( It%02d Dt=%s)", slot, code);
}

// In report mode the answer is always true, since only an OK box is shown.
bool LadderPrompt::SeqConnection(bool ask, int slot, const StepCode& code)
{
    if (ask) return AskOkCancel(kMsgSeqConnectionAsk, SeqConnectionAskText(slot, code));
    ShowMessage(kMsgSeqConnectionReport, SeqConnectionReportText(slot, code));
    return true;
}

std::string SeqConnectionReportText(int slot, const StepCode& code)
{
    return SeqConnectionText("Error in sequence connection. ( It%02d Dt=%s)", slot, code);
}

// ---------------------------------------------------------------- normalisation

void RemoveEmptyRows(LadderGrid& g)
{
    // Rows keep their order; to is the next write index and never passes from.
    int to = 0;
    for (int from = 0; from < kLadderRows; ++from) {
        if (g.RowEmpty(from)) {
            // A line that ended in the removed row stops at the row above;
            // only lines passing through it go on to the next row.
            if (to > 0) g.g_ladderLinks[to - 1] &= g.g_ladderLinks[from];
            continue;
        }
        // Copying is skipped while no empty row has been met yet, because the row is already in
        // place.
        if (to != from) CopyRow(g, to, from);
        ++to;
    }
    // The rows vacated at the bottom are blanked, so nothing is duplicated.
    for (int r = to; r < kLadderRows; ++r) ClearRow(g, r);
}

// For each output row not yet fed by a coil-column line, the rightmost vertical line k between it
// and the row above marks a branch. If both rows hold only wire or empty cells right of k, and the
// rows of the rung above up to its coil row have no element right of k, then the lower row's tail
// is cleared and coil-column lines are drawn from that coil row down. An element right of k in
// that climb ends the whole pass, so later rows are left as they are.
void RedrawOutputBranches(LadderGrid& g)
{
    for (int lower = 1; lower < kLadderRows; ++lower) {
        const int r = lower - 1;
        // A non-positive coil value means no output here; an existing coil-column line means the
        // row is already fed from above.
        if (g.g_ladderCoils[lower] <= 0 || g.Link(r, kCoilLineBit)) continue;
        int k = -1;
        // The search runs from the bit left of the coil line down to 0, so k ends up as the
        // rightmost drawn line.
        for (int j = kCoilLineBit - 1; j >= 0 && k < 0; --j)
            if (g.Link(r, j)) k = j;
        if (k < 0) continue;
        bool plain = true;
        for (int c = k + 1; c < kLadderCols && plain; ++c)
            plain = WireOrEmpty(g.Cell(r, c)) && WireOrEmpty(g.Cell(lower, c));
        if (!plain) continue;
        // The rows above up to the rung's coil row must not branch right of k
        // either; a branch with no coil row above it in its rung is left alone.
        int top = r;
        bool coilRow = false;
        while (true) {
            for (int c = k + 1; c < kLadderCols; ++c)
                if (IsElement(g.Cell(top, c))) return;
            if (g.g_ladderCoils[top] > 0) {
                coilRow = true;
                break;
            }
            // The climb goes on only while the row above links down into this one; a row with no
            // link bits is where its rung starts.
            if (top == 0 || g.g_ladderLinks[top - 1] == 0) break;
            --top;
        }
        if (!coilRow) continue;
        // Line k joins the two rows at the junction right of cell k. When the lower cell at k is
        // empty, the line led only into the tail being cleared, so it goes too.
        if (g.Cell(lower, k) == kCellEmpty) g.SetLink(r, k, false);
        for (int c = k + 1; c < kLadderCols; ++c) g.Cell(lower, c) = kCellEmpty;
        // Every row from the coil row down to r gets the coil-column line, so the output now hangs
        // off the rung's coil column.
        for (int rr = top; rr <= r; ++rr) g.SetLink(rr, kCoilLineBit, true);
    }
}

// Finds a wire cell at (r, j) that starts at the rail or at a line, and the first line k at or
// right of j. It then follows rows below that are empty at j and carry lines at both j - 1 and k.
// If the first row that stops doing so has only wire across j..k, that wire segment is erased and
// the vertical lines that no longer reach anything are dropped.
void RemoveWireOnlyParallels(LadderGrid& g)
{
    // r stops two rows above the last, which leaves room for a row s below it that is still above
    // kLastRow.
    for (int r = 0; r <= kLastRow - 2; ++r) {
        for (int j = 0; j < kLadderCols - 1; ++j) {
            if (g.Cell(r, j) != kCellWire) continue;
            if (j > 0 && !g.Link(r, j - 1)) continue;
            int k = -1;
            for (int c = j; c < kLadderCols && k < 0; ++c)
                if (g.Link(r, c)) k = c;
            if (k < 0) continue;
            // A row s continues the pair of lines when it links down at k and, unless j is 0, also
            // at j - 1.
            auto continues = [&](int s) { return (j == 0 || g.Link(s, j - 1)) && g.Link(s, k); };
            int s = r + 1;
            while (s < kLastRow && g.Cell(s, j) == kCellEmpty && continues(s)) ++s;
            // Reaching the last row means no closing wire segment was found.
            if (s >= kLastRow) continue;
            bool wiresOnly = true;
            for (int c = j; c <= k && wiresOnly; ++c) wiresOnly = g.Cell(s, c) == kCellWire;
            if (!wiresOnly) continue;
            for (int c = j; c <= k; ++c) g.Cell(s, c) = kCellEmpty;
            // Lines are cleared bottom-up, so a line dropped at row t can free the line above it
            // at t - 1 in the next step.
            for (int t = s - 1; t >= r; --t) {
                const int low = t + 1;
                if (j > 0 && EmptyAt(g, low, j - 1) && EmptyAt(g, low, j) && !g.Link(low, j - 1))
                    g.SetLink(t, j - 1, false);
                // For an ordinary line, the lower row must be empty on both sides of the junction
                // and carry no line on; for the coil line, the lower row must also have no coil.
                bool rightFree = k < kCoilLineBit
                                     ? EmptyAt(g, low, k) && EmptyAt(g, low, k + 1) && !g.Link(low, k)
                                     : EmptyAt(g, low, k) && g.g_ladderCoils[low] == kCoilNone &&
                                           !g.Link(low, kCoilLineBit);
                if (rightFree) g.SetLink(t, k, false);
            }
        }
    }
}

// When an output row is reached only by a coil-column line from above, and the row above it has no
// output, the output moves up the chain of coil-column lines to its top. Coil lines below that
// then lead nowhere are removed. Rounds repeat until nothing moves, and are capped at kLadderRows
// rounds so the loop always ends.
void CloseOutputGaps(LadderGrid& g)
{
    bool moved = true;
    for (int round = 0; moved && round < kLadderRows; ++round) {
        moved = false;
        for (int r = 0; r < kLastRow; ++r) {
            const int lower = r + 1;
            if (g.g_ladderCoils[lower] <= 0 || !g.Link(r, kCoilLineBit) || g.g_ladderCoils[r] > 0) continue;
            // Climb the chain of coil-column lines.
            int t = r;
            while (t > 0 && g.Link(t - 1, kCoilLineBit) && g.g_ladderCoils[t - 1] <= 0) --t;
            // t is the row just below the nearest coil row, or the top of the chain.
            const int dest = t;
            g.g_ladderCoils[dest] = g.g_ladderCoils[lower];
            g.g_ladderCoils[lower] = kCoilNone;
            moved = true;
            // Lines below the moved output that now lead nowhere are dropped.
            int bottom = lower;
            while (bottom < kLastRow && g.Link(bottom, kCoilLineBit)) ++bottom;
            // Working bottom-up lets a line dropped at u leave row u itself bare, so the line from
            // u - 1 can be dropped too.
            for (int u = bottom - 1; u >= dest; --u) {
                const int below = u + 1;
                if (g.g_ladderCoils[below] == kCoilNone && g.Cell(below, kLadderCols - 1) == kCellEmpty &&
                    !g.Link(below, kCoilLineBit))
                    g.SetLink(u, kCoilLineBit, false);
            }
        }
    }
}

// In each row, splits the columns into runs bounded by vertical lines drawn from this row or from
// the row above. Inside each run the elements move to its left end and the rest become wire. For
// example, a run holding A, empty, wire, B becomes A, B, wire, wire.
void CompactSeriesSegments(LadderGrid& g)
{
    for (int r = 0; r < kLadderRows; ++r) {
        int c = 0;
        while (c < kLadderCols) {
            // A run of columns with no vertical line at its inner edges, gaps of empty cells included.
            int end = c;
            while (end + 1 < kLadderCols && !g.Link(r, end) && !g.Link(r - 1, end)) ++end;
            bool used = false;
            for (int i = c; i <= end && !used; ++i) used = g.Cell(r, i) != kCellEmpty;
            // Its elements close up at its left end, the rest is wire; an empty run stays empty.
            if (used) {
                int to = c;
                for (int i = c; i <= end; ++i)
                    if (IsElement(g.Cell(r, i))) g.Cell(r, to++) = g.Cell(r, i);
                for (int i = to; i <= end; ++i) g.Cell(r, i) = kCellWire;
            }
            c = end + 1;
        }
    }
}

// Empty rows are removed again after each pass that can leave rows blank, so the next pass sees
// neighbouring rows as adjacent. Compaction runs last because it only rearranges cells within a
// row.
void NormaliseLadder(LadderGrid& g)
{
    RemoveEmptyRows(g);
    RedrawOutputBranches(g);
    RemoveWireOnlyParallels(g);
    RemoveEmptyRows(g);
    CloseOutputGaps(g);
    RemoveEmptyRows(g);
    CompactSeriesSegments(g);
}

// ---------------------------------------------------------------- translation

namespace {

enum class NodeKind { Contact, Series, Parallel };

// key is the smallest key among a node's contacts; it orders parallel branches and positions
// errors.
struct TreeNode {
    NodeKind kind;
    int32_t value;   // contact
    int key;         // row * 8 + column of its top-left contact
    // For Series and Parallel nodes, a and b are child indices into nodes_; for a contact both are
    // -1.
    int a;
    int b;
};

// u and v are union-find roots of the junctions left and right of the element or subtree node.
// alive becomes false once the edge has been merged into another.
struct Edge {
    int u;
    int v;
    int node;
    bool alive;
};

// Used once per translation. Codes and the first error gather in out_, which Run returns.
class Translator {
public:
    explicit Translator(const LadderGrid& g) : g_(g) {}
    LadderTranslation Run();

private:
    // Only the first failure is recorded, so the earliest check that fails names the error. It
    // always returns false, so callers can return its result directly.
    bool Fail(int code, int r, int c)
    {
        if (out_.error == kLadderOk) {
            out_.error = code;
            out_.errorPos = {r, c};
        }
        return false;
    }
    bool Emit(const StepCode& code, int r, int c);
    bool Emit(int type, int kk, int nn, int r, int c);
    bool CheckConnections();
    bool CheckCoilBranches();
    bool StepRow(int r);
    bool TimerRow(int r);
    bool OutputRung(int first, int end);
    bool ContactRung(int first, int end);
    bool Outputs(int first, int end);
    bool BuildTree(int first, int end, int& root);
    int NewNode(NodeKind kind, int32_t value, int key, int a, int b);
    void Flatten(int n, NodeKind kind, std::vector<int>& out) const;
    bool EmitLoad(int n);
    bool EmitJoined(int n, NodeKind under);
    bool EmitContact(int n, int loadType, int joinedType);
    int Find(int x);

    const LadderGrid& g_;
    LadderTranslation out_;
    // curStep_ stays -1 until a STEP row is accepted. stepUsed_ is indexed by step number 0..19.
    int curStep_ = -1;
    bool stepUsed_[20] = {};
    // Block codes have no cell of their own, so their errors are placed at this row, in column 0.
    int rungFirst_ = 0;
    std::vector<TreeNode> nodes_;
    std::vector<Edge> edges_;
    // Union-find parents and per-junction edge counts over the rung's junctions, nine per row.
    std::vector<int> parent_;
    std::vector<int> degree_;
};

bool Translator::Emit(const StepCode& code, int r, int c)
{
    // Overflow is checked before writing, so count never exceeds kStepsPerGroup.
    if (out_.count >= kStepsPerGroup) return Fail(kErrItemOverflow, r, c);
    out_.codes[out_.count++] = code;
    return true;
}

bool Translator::Emit(int type, int kk, int nn, int r, int c)
{
    StepCode code;
    // A type/block/terminal combination that EncodeStep refuses is reported at the element's cell.
    if (!EncodeStep(type, kk, nn, code)) return Fail(kErrCannotTranslate, r, c);
    return Emit(code, r, c);
}

bool Translator::CheckConnections()
{
    // A vertical line touches row r at a bit when it is drawn down from row r - 1 or from row r
    // itself.
    auto lineAt = [&](int r, int bit) { return g_.Link(r - 1, bit) || g_.Link(r, bit); };
    // The cell checks start at row 1, so row 0 cells are not checked by this loop.
    for (int r = 1; r < kLadderRows; ++r) {
        for (int c = 0; c < kLadderCols; ++c) {
            if (g_.Cell(r, c) == kCellEmpty) continue;
            // A cell not in column 0 needs a cell or a vertical line on its left, or it has no
            // feed.
            if (c > 0 && EmptyAt(g_, r, c - 1) && !lineAt(r, c - 1)) return Fail(kErrFirstElement, r, c);
            if (c < kLadderCols - 1) {
                if (EmptyAt(g_, r, c + 1) && !lineAt(r, c)) return Fail(kErrNotConnected, r, c);
            } else if (g_.g_ladderCoils[r] == kCoilNone && !lineAt(r, kCoilLineBit)) {
                return Fail(kErrNotConnected, r, c);
            }
        }
    }
    for (int r = 0; r < kLadderRows; ++r) {
        for (int j = 0; j < 8; ++j) {
            if (!g_.Link(r, j)) continue;
            // A line that does not continue from above must start at a cell in its own row.
            if (!g_.Link(r - 1, j) && g_.Cell(r, j) == kCellEmpty) return Fail(kErrFirstElement, r, j);
            if (g_.Link(r + 1, j) || r == kLastRow) continue;
            // The lower end must reach a cell on either side of the junction; the coil line may
            // also end at a coil or at a last-column cell.
            bool reached = j < kCoilLineBit
                               ? !EmptyAt(g_, r + 1, j) || !EmptyAt(g_, r + 1, j + 1)
                               : g_.g_ladderCoils[r + 1] != kCoilNone || !EmptyAt(g_, r + 1, j);
            if (!reached) return Fail(kErrNotConnected, r, j);
        }
    }
    return true;
}

// For each output row not fed by a coil-column line, the rightmost line k above it marks a branch
// taken from the coil side. Any contact right of k in this row or in the row above is refused. The
// scan runs right to left, so the rightmost contact is the one reported.
bool Translator::CheckCoilBranches()
{
    for (int r = 1; r < kLadderRows; ++r) {
        if (g_.g_ladderCoils[r] <= 0 || g_.Link(r - 1, kCoilLineBit)) continue;
        int k = -1;
        for (int j = kCoilLineBit - 1; j >= 0 && k < 0; --j)
            if (g_.Link(r - 1, j)) k = j;
        if (k < 0) continue;
        for (int c = kLadderCols - 1; c > k; --c) {
            if (IsContact(g_.Cell(r, c))) return Fail(kErrContactOnCoilBranch, r, c);
            if (IsContact(g_.Cell(r - 1, c))) return Fail(kErrContactOnCoilBranch, r - 1, c);
        }
    }
    return true;
}

// The step number comes from the terminal part of the cell and the block from its block part. The
// row must stand alone, with no links into or out of it, wire in every other column and a wire
// coil. The step is marked used only after its code is emitted.
bool Translator::StepRow(int r)
{
    const int ss = ValueTerminal(g_.Cell(r, 0));
    const int kk = ValueBlock(g_.Cell(r, 0));
    if (ss < 0 || ss > 19) return Fail(kErrStepNumber, r, 0);
    if (stepUsed_[ss]) return Fail(kErrDuplicateStep, r, 0);
    if (g_.g_ladderLinks[r] != 0 || (r > 0 && g_.g_ladderLinks[r - 1] != 0)) return Fail(kErrOrToStep, r, 0);
    for (int c = 1; c < kLadderCols; ++c)
        if (g_.Cell(r, c) != kCellWire) return Fail(kErrContactInStep, r, c);
    if (g_.g_ladderCoils[r] != kCoilWire) return Fail(kErrOutputInStep, r, kCoilCol);
    if (!Emit(kTypeStep, kk, ss, r, 0)) return false;
    stepUsed_[ss] = true;
    curStep_ = ss;
    return true;
}

bool Translator::TimerRow(int r)
{
    const int32_t v = g_.Cell(r, 0);
    if (curStep_ == 0) return Fail(kErrTimerInStep00, r, 0);
    if (g_.g_ladderLinks[r] != 0 || (r > 0 && g_.g_ladderLinks[r - 1] != 0)) return Fail(kErrOrToTimer, r, 0);
    for (int c = 1; c < kLadderCols; ++c)
        if (g_.Cell(r, c) != kCellWire) return Fail(kErrContactInTimer, r, c);
    if (g_.g_ladderCoils[r] != kCoilWire) return Fail(kErrOutputInTimer, r, kCoilCol);
    StepCode code;
    // The timer's two fields are digits of the cell value; for example, 12345 gives 2 and 345.
    if (!EncodeTimer((v % 10000) / 1000, v % 1000, code)) return Fail(kErrCannotTranslate, r, 0);
    return Emit(code, r, 0);
}

// Checks an output-only rung category by category: no contacts, no vertical lines left of the coil
// line, an output coil in every row, then the shape. It then emits every row's coil in order, so
// the first failing category is the one reported.
bool Translator::OutputRung(int first, int end)
{
    for (int r = first; r <= end; ++r)
        for (int c = 0; c < kLadderCols; ++c)
            if (IsContact(g_.Cell(r, c))) return Fail(kErrContactInOutputRung, r, c);
    for (int r = first; r <= end; ++r)
        for (int j = 0; j < kCoilLineBit; ++j)
            if (g_.Link(r, j)) return Fail(kErrOrInOutputRung, r, j);
    for (int r = first; r <= end; ++r) {
        const int32_t coil = g_.g_ladderCoils[r];
        if (coil < 70000 || coil >= 120000) return Fail(kErrNoOutputInOutputRung, r, kCoilCol);
    }
    for (int r = first; r <= end; ++r)
        for (int c = 0; c < kLadderCols; ++c) {
            const int32_t v = g_.Cell(r, c);
            // The first row must be wire in every column, and every lower row must have no wire
            // cell.
            if (r == first ? v != kCellWire : v == kCellWire) return Fail(kErrOutputRungShape, r, c);
        }
    for (int r = first; r <= end; ++r) {
        const int32_t coil = g_.g_ladderCoils[r];
        if (!Emit(ValueKind(coil), ValueBlock(coil), ValueTerminal(coil), r, kCoilCol)) return false;
    }
    return true;
}

// Callers keep indices, not references, because push_back can move the stored nodes.
int Translator::NewNode(NodeKind kind, int32_t value, int key, int a, int b)
{
    nodes_.push_back(TreeNode{kind, value, key, a, b});
    return static_cast<int>(nodes_.size()) - 1;
}

int Translator::Find(int x)
{
    // Path halving: each step points x at its grandparent, which shortens later searches.
    while (parent_[x] != x) {
        parent_[x] = parent_[parent_[x]];
        x = parent_[x];
    }
    return x;
}

// Reduces the rung's contacts to one series-parallel tree between the left
// rail and the coil junction of its first row.
bool Translator::BuildTree(int first, int end, int& root)
{
    const int rows = end - first + 1;
    // Junction b of a row lies right of cell b - 1: 0 is the left rail and 8 is the coil junction,
    // so cell c spans b = c to b = c + 1.
    const int points = rows * 9;
    auto pt = [&](int r, int b) { return (r - first) * 9 + b; };
    parent_.resize(points);
    degree_.assign(points, 0);
    for (int i = 0; i < points; ++i) parent_[i] = i;
    auto unite = [&](int x, int y) { parent_[Find(x)] = Find(y); };
    nodes_.clear();
    edges_.clear();

    for (int r = first; r <= end; ++r) {
        unite(pt(r, 0), pt(first, 0));   // the left rail
        // Lines from the rung's last row lead out of the rung, so they are not followed.
        for (int j = 0; j < 8 && r < end; ++j)
            if (g_.Link(r, j)) unite(pt(r, j + 1), pt(r + 1, j + 1));
        for (int c = 0; c < kLadderCols; ++c)
            if (g_.Cell(r, c) == kCellWire) unite(pt(r, c), pt(r, c + 1));
    }
    for (int r = first; r <= end; ++r)
        for (int c = 0; c < kLadderCols; ++c) {
            const int32_t v = g_.Cell(r, c);
            if (v == kCellEmpty || v == kCellWire) continue;
            // A step, timer or other non-contact element inside a contact rung cannot be
            // translated.
            if (!IsContact(v)) return Fail(kErrCannotTranslate, r, c);
            int n = NewNode(NodeKind::Contact, v, r * 8 + c, -1, -1);
            // Every union is finished before any edge is made, so the stored roots stay valid for
            // the rest of the reduction.
            edges_.push_back(Edge{Find(pt(r, c)), Find(pt(r, c + 1)), n, true});
        }
    const int source = Find(pt(first, 0));
    const int sink = Find(pt(first, 8));
    auto failAt = [&](const Edge& e) {
        const int key = nodes_[e.node].key;
        return Fail(kErrCannotTranslate, key / 8, key % 8);
    };

    for (bool changed = true; changed;) {
        changed = false;
        for (auto& e : edges_)
            if (e.alive && e.u == e.v) return failAt(e);   // shorted by a wire
        // Parallel: two elements between the same two points.
        for (std::size_t i = 0; i < edges_.size(); ++i) {
            if (!edges_[i].alive) continue;
            for (std::size_t j = i + 1; j < edges_.size(); ++j) {
                Edge& e = edges_[i];
                Edge& f = edges_[j];
                if (!f.alive) continue;
                // The same two junctions in opposite directions cannot be reduced, so this is
                // refused.
                if (e.u == f.v && e.v == f.u) return failAt(f);
                if (e.u != f.u || e.v != f.v) continue;
                const int key = std::min(nodes_[e.node].key, nodes_[f.node].key);
                e.node = NewNode(NodeKind::Parallel, 0, key, e.node, f.node);
                f.alive = false;
                changed = true;
            }
        }
        // Series: a point that only joins two elements.
        std::fill(degree_.begin(), degree_.end(), 0);
        for (const auto& e : edges_)
            if (e.alive) {
                ++degree_[e.u];
                ++degree_[e.v];
            }
        for (std::size_t i = 0; i < edges_.size(); ++i) {
            if (!edges_[i].alive) continue;
            const int x = edges_[i].v;
            if (x == sink || x == source) continue;
            if (degree_[x] == 1) return failAt(edges_[i]);   // leads nowhere
            // Only a junction touched by exactly two edges can be a series link: e enters it and
            // exactly one other edge must leave it.
            if (degree_[x] != 2) continue;
            for (std::size_t j = 0; j < edges_.size(); ++j) {
                if (j == i || !edges_[j].alive) continue;
                Edge& e = edges_[i];
                Edge& f = edges_[j];
                if (f.v == x) return failAt(f);   // both elements end at x
                if (f.u != x) continue;
                const int key = std::min(nodes_[e.node].key, nodes_[f.node].key);
                e.node = NewNode(NodeKind::Series, 0, key, e.node, f.node);
                e.v = f.v;
                f.alive = false;
                // x drops out of the circuit, so its two edge ends are taken off its count.
                --degree_[x];
                --degree_[x];
                changed = true;
                break;
            }
        }
        // An edge whose start is touched by nothing else is fed by nothing.
        for (const auto& e : edges_)
            if (e.alive && e.u != source && e.u != sink && degree_[e.u] == 1) return failAt(e);
    }
    // The surviving edge with the smallest key is used both as the root and as the error position.
    const Edge* last = nullptr;
    int alive = 0;
    for (const auto& e : edges_)
        if (e.alive) {
            ++alive;
            if (!last || nodes_[e.node].key < nodes_[last->node].key) last = &e;
        }
    // A rung with no contacts at all leaves no edge.
    if (!last) return Fail(kErrCannotTranslate, first, 0);
    // More than one survivor, or one that does not run from rail to coil junction, means the
    // contacts do not form one series-parallel network.
    if (alive != 1 || last->u != source || last->v != sink) return failAt(*last);
    root = last->node;
    return true;
}

// Collects the largest subtrees of another kind, left child first, so nested series of A with (B
// with C) yields A, B, C in order.
void Translator::Flatten(int n, NodeKind kind, std::vector<int>& out) const
{
    const TreeNode& node = nodes_[n];
    if (node.kind != kind) {
        out.push_back(n);
        return;
    }
    Flatten(node.a, kind, out);
    Flatten(node.b, kind, out);
}

bool Translator::EmitContact(int n, int loadType, int joinedType)
{
    const TreeNode& node = nodes_[n];
    // The type for a contact that is not normally open is taken as one above the load, and, or
    // type used for an open contact.
    const int type = (IsNormallyOpen(node.value) ? 0 : 1) + (loadType ? loadType : joinedType);
    const int r = node.key / 8, c = node.key % 8;
    const int kk = ValueBlock(node.value), nn = ValueTerminal(node.value);
    // An open contact on block 00 terminal 00 would read back as a block operation.
    if (!loadType && kk == 0 && nn == 0 && (type == kTypeAnd || type == kTypeOr))
        return Fail(kErrCannotTranslate, r, c);
    return Emit(type, kk, nn, r, c);
}

// Emits n as a new value: a load followed by what joins to it.
bool Translator::EmitLoad(int n)
{
    // For example, A in series with (B parallel C) emits load A, then load B, or C, and an
    // AND-block code.
    const TreeNode& node = nodes_[n];
    if (node.kind == NodeKind::Contact) return EmitContact(n, kTypeLoad, 0);
    std::vector<int> parts;
    Flatten(n, node.kind, parts);
    // Parallel branches are emitted in key order, which is row-major, so they come out top to
    // bottom; series parts keep their left-to-right order.
    if (node.kind == NodeKind::Parallel)
        std::sort(parts.begin(), parts.end(), [&](int x, int y) { return nodes_[x].key < nodes_[y].key; });
    if (!EmitLoad(parts[0])) return false;
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!EmitJoined(parts[i], node.kind)) return false;
    return true;
}

// Emits n joined to the value before it, in series or in parallel.
bool Translator::EmitJoined(int n, NodeKind under)
{
    const bool series = under == NodeKind::Series;
    if (nodes_[n].kind == NodeKind::Contact) return EmitContact(n, 0, series ? kTypeAnd : kTypeOr);
    if (!EmitLoad(n)) return false;
    // A composite part is loaded as a new value and then combined with the value before it by a
    // block code.
    return Emit(MakeStepCode(series ? kAndBlockCode : kOrBlockCode), rungFirst_, 0);
}

bool Translator::ContactRung(int first, int end)
{
    rungFirst_ = first;
    int root = -1;
    if (!BuildTree(first, end, root)) return false;
    if (!EmitLoad(root)) return false;
    return Outputs(first, end);
}

bool Translator::Outputs(int first, int end)
{
    // The rung's first row must carry a coil; the output loop stops at the first row below it that
    // has none.
    if (g_.g_ladderCoils[first] == kCoilNone) return Fail(kErrNotConnected, first, kCoilCol);
    for (int r = first; r <= end && g_.g_ladderCoils[r] != kCoilNone; ++r) {
        const int32_t coil = g_.g_ladderCoils[r];
        // A wire coil emits nothing. It is allowed only when a STEP row follows the rung directly,
        // or when no later row holds an output or a contact.
        if (coil == kCoilWire) {
            if (curStep_ == 0) return Fail(kErrNoOutputInStep00, r, kCoilCol);
            bool atEnd = end + 1 < kLadderRows && IsStepCell(g_.Cell(end + 1, 0));
            if (!atEnd) {
                atEnd = true;
                for (int rr = end + 1; rr < kLadderRows && atEnd; ++rr) {
                    if (g_.g_ladderCoils[rr] > 0) atEnd = false;
                    for (int c = 0; c < kLadderCols && atEnd; ++c)
                        if (IsContact(g_.Cell(rr, c))) atEnd = false;
                }
            }
            if (!atEnd) return Fail(kErrRungWithoutOutput, r, kCoilCol);
            continue;
        }
        if (!IsOutputCoil(coil)) return Fail(kErrCannotTranslate, r, kCoilCol);
        if (ValueKind(coil) == kTypeBranch) {
            // A branch to terminal 0 targets STEP00, and no branch may start while STEP00 is the
            // current step.
            if (ValueTerminal(coil) == 0) return Fail(kErrBranchToStep00, r, kCoilCol);
            if (curStep_ == 0) return Fail(kErrBranchFromStep00, r, kCoilCol);
        }
        if (!Emit(ValueKind(coil), ValueBlock(coil), ValueTerminal(coil), r, kCoilCol)) return false;
    }
    return true;
}

LadderTranslation Translator::Run()
{
    // Every slot starts as the empty code, so slots after the end code keep that filler.
    for (auto& code : out_.codes) code = MakeStepCode(kEmptyCode);
    if (!CheckConnections() || !CheckCoilBranches()) return out_;

    // Errors from StepRow, TimerRow, OutputRung and ContactRung are stored in out_ and end the
    // loop through this condition.
    for (int row = 0; row < kLadderRows && out_.error == kLadderOk;) {
        if (g_.RowEmpty(row) && g_.g_ladderLinks[row] == 0) {
            ++row;
            continue;
        }
        // A full group leaves no room for the next rung's codes.
        if (out_.count >= kStepsPerGroup) {
            Fail(kErrItemOverflow, row, 0);
            break;
        }
        // Rows row..end are handled together as one rung.
        const int end = g_.RungEnd(row);
        const int32_t v0 = g_.Cell(row, 0);
        // Every non-blank row before the first STEP is refused.
        if (curStep_ < 0 && !IsStepCell(v0)) {
            Fail(kErrBeforeStep, row, 0);
            break;
        }
        if (IsStepCell(v0)) {
            StepRow(row);
            ++row;
            continue;
        }
        if (IsTimerCell(v0)) {
            TimerRow(row);
            ++row;
            continue;
        }
        if (v0 == kCellWire) {
            // An output-only rung has rules of its own, checked before any other.
            OutputRung(row, end);
            row = end + 1;
            continue;
        }
        if (IsContact(v0)) {
            // A step or timer cannot be joined to a rung.
            for (int r = row + 1; r <= end && out_.error == kLadderOk; ++r) {
                if (IsStepCell(g_.Cell(r, 0))) Fail(kErrOrToStep, r, 0);
                if (IsTimerCell(g_.Cell(r, 0))) Fail(kErrOrToTimer, r, 0);
            }
            if (out_.error != kLadderOk) break;
            ContactRung(row, end);
            row = end + 1;
            continue;
        }
        ++row;   // empty, END or no-operation in column 0
    }
    if (out_.error != kLadderOk) return out_;
    // At least one of STEP00 and STEP01 must exist, and any step from 2 up needs STEP01.
    if (!stepUsed_[0] && !stepUsed_[1]) {
        Fail(kErrNoStep00Or01, 0, 0);
        return out_;
    }
    if (!stepUsed_[1])
        for (int s = 2; s < 20; ++s)
            if (stepUsed_[s]) {
                Fail(kErrNoStep01, 0, 0);
                return out_;
            }
    // With every slot used, no end code is written.
    if (out_.count < kStepsPerGroup) out_.codes[out_.count] = MakeStepCode(kEndCode);
    return out_;
}

}  // namespace

LadderTranslation TranslateGrid(LadderGrid& grid)
{
    // The caller's grid stays normalised even when the translation fails.
    NormaliseLadder(grid);
    return Translator(grid).Run();
}

void ReportLadderError(LadderPrompt& prompt, int code)
{
    if (code == kLadderOk) return;
    prompt.ShowMessage(LadderErrorMessageId(code), LadderErrorText(code));
}

namespace {

// Reports a refused translation or writes an accepted one into row and checks its codes.
int StoreLadderTranslation(LadderContext& ctx, std::array<StepCode, kStepsPerGroup>* row, LadderTranslation t,
                           SequenceCheck& check, LadderPrompt& prompt, int mode)
{
    // An accepted translation with no table row to write into is turned into a failure.
    if (t.error == kLadderOk && !row) t.error = kErrCannotTranslate;
    if (t.error != kLadderOk) {
        // The error position is stored before the message, so a cursor move after the box finds
        // it.
        ctx.g_ladderErrorPos = t.errorPos;
        ReportLadderError(prompt, t.error);
        return t.error;
    }
    *row = t.codes;

    int result = 0;
    // The check stops at the end code or at the last slot of a full group. The row is already
    // written when a code fails, so a caller that refuses must restore it.
    for (int slot = 0; slot < kStepsPerGroup && !IsEndOfProgram(t.codes[slot]); ++slot) {
        if (check.CheckStepCode(t.codes[slot]) == 0) continue;
        if (mode == kTranslateAsk) {
            // In ask mode, Cancel stops at once with 1, and OK goes on to the next code.
            if (!prompt.SeqConnection(true, slot, t.codes[slot])) return 1;
        } else {
            prompt.SeqConnection(false, slot, t.codes[slot]);
            result = 1;
        }
    }
    return result;
}

}  // namespace

int TranslateLadder(LadderContext& ctx, StepTable& table, SequenceCheck& check, LadderPrompt& prompt,
                    int mode)
{
    auto* row = table.Row(ctx.g_seqGroup);
    // The dry run translates a copy, so neither the grid, the table nor the error position
    // changes; a null row still counts as a failure.
    if (mode == kTranslateSilent) {
        LadderGrid scratch = ctx.Grid();
        LadderTranslation t = TranslateGrid(scratch);
        if (t.error != kLadderOk) return t.error;
        if (!row) return kErrCannotTranslate;
        for (int slot = 0; slot < kStepsPerGroup && !IsEndOfProgram(t.codes[slot]); ++slot)
            if (check.CheckStepCode(t.codes[slot]) != 0) return 1;
        return 0;
    }

    // The check works on a copy: the grid the view draws stays as it is while a box of
    // the translation is up, and takes the normalised rows once every box is answered.
    LadderGrid checked = ctx.Grid();
    const LadderTranslation t = TranslateGrid(checked);
    const int result = StoreLadderTranslation(ctx, row, t, check, prompt, mode);
    // The normalised rows replace ctx's grid whatever the result, including on errors.
    ctx.Grid() = checked;
    return result;
}

void PointCursorAtLadderError(LadderContext& ctx)
{
    // The view shows 6 rows when comments are shown and 10 otherwise. The error row scrolls to the
    // top unless that would run past the last row; for example, with 10 visible rows an error in
    // the last row scrolls to kLadderRows - 10.
    const int visible = ctx.g_ladderShowComments ? 6 : 10;
    ctx.g_ladderCursor = ctx.g_ladderErrorPos;
    const int row = ctx.g_ladderErrorPos.row;
    ctx.g_ladderScrollRequest = row + visible > kLadderRows ? kLadderRows - visible : row;
}

LadderSettle SettleLadderEdit(LadderContext& ctx, StepTable& table, SequenceCheck& check, LadderPrompt& prompt,
                              int mode)
{
    if (!ctx.g_ladderEdited) return LadderSettle::Nothing;
    // A silent settle would show nothing, so it is turned into an ask.
    if (mode == kTranslateSilent) mode = kTranslateAsk;   // settling always speaks
    auto* row = table.Row(ctx.g_seqGroup);
    // The row is copied first because StoreLadderTranslation writes it before the sequence check
    // can refuse it.
    const auto before = row ? *row : std::array<StepCode, kStepsPerGroup>{};
    const int result = TranslateLadder(ctx, table, check, prompt, mode);
    if (result == 0) {
        ctx.g_stepTableBackup = table;
        ctx.g_ladderEdited = false;
        return LadderSettle::Committed;
    }
    // A negative result never wrote the row, so only the cursor moves; a positive result wrote the
    // row, so it is put back.
    if (result < 0) PointCursorAtLadderError(ctx);
    else if (row) *row = before;   // written but not accepted: keep the table as it was
    return LadderSettle::Refused;
}

}  // namespace kravin::ladder

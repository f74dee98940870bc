/*
 * Turns mouse, menu and command input of the analog view into edits of the current unit's files,
 * and rereads the diagram after each edit. Most edits change the library data or a line's analog
 * image, then write through EditWrites, which reports failures through the prompt and marks the
 * unit modified. Undo is recorded in halves: kind + 1 before the change, and kind afterwards only
 * when something was written. line_ holds both the line being drawn (mode 1 started at an input, 2
 * at an output) and the selected line with its bends. Open jump marks exist only in openJumps_
 * until a matching mark pairs them into a line. While the host is online, edits are refused with a
 * beep.
 */
#include "anatan_editor.h"

#include "KRAVinA.h"
#include "block_state.h"
#include "tan_geometry.h"
#include "text_codec.h"
#include "validation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kravin::wiring {

namespace {

// Blocks 0, 1 and 80 cannot be deleted, whether from a command, a selection or the context menu.
bool undeletable(int block) { return block == 0 || block == 1 || block == 80; }

// Zero-filled buffers used to clear an item or a terminal in the library.
const std::array<char, model::kItemBytes> kEmptyItem{};
const std::array<char, model::kTermBytes> kEmptyTerm{};

}  // namespace

std::string BlockCodeText(const model::BlockCode& code)
{
    // The code stores the two-character number first and the three-character name after it, so
    // "51ADS" reads "ADS(51)".
    return std::string(code.data() + 2, 3) + "(" + std::string(code.data(), 2) + ")";
}

int ScrollPositionAfter(ScrollCode code, bool vertical, int position, int thumb, int pitch, int page)
{
    // A pitch of at least 1 keeps the thumb rounding from dividing by zero.
    pitch = std::max(1, pitch);
    switch (code) {
    case ScrollCode::LineUp: return position - pitch;
    case ScrollCode::LineDown: return position + pitch;
    case ScrollCode::PageUp: return position - page;
    case ScrollCode::PageDown: return position + page;
    case ScrollCode::ThumbPosition:
    // The thumb snaps to the nearest whole pitch: with pitch 8, a thumb at 13 gives (13 + 4) / 8 =
    // 2, so position 16.
    case ScrollCode::ThumbTrack: return pitch * ((thumb + pitch / 2) / pitch);
    // Top and Bottom move a vertical bar by one pitch and leave a horizontal one where it is.
    case ScrollCode::Top: return vertical ? position - pitch : position;
    case ScrollCode::Bottom: return vertical ? position + pitch : position;
    case ScrollCode::EndScroll: break;
    }
    return position;
}

AnaTanEditor::AnaTanEditor(model::UnitContext& unit, AnaTanHost& host) : unit_(unit), host_(host) {}

AnaTanEditor::~AnaTanEditor() = default;

void AnaTanEditor::open()
{
    // Opening a unit starts from an undo history cleared through the host.
    if (model::CBlockUndo* u = host_.undo()) u->Clear(false);
    model::LayerEnv env;
    // The comment and figure maps report through the host, so their edits mark the unit modified
    // and use the same prompt and layer undo.
    env.setModified = [this] { host_.setModified(); };
    env.message = [this](int id) { host_.prompt().message(id, {}, model::Buttons::Ok, model::Icon::Warning); };
    env.undo = host_.layerUndo();
    env.prompt = &host_.prompt();
    const int station = unit_.g_curStation, card = unit_.g_curCard;
    // Comments and figures have their own files per station and card in the work folder.
    comments_ = std::make_unique<model::CCommentMap>(env, unit_.workFolder, model::commentFileName(station, card));
    figures_ = std::make_unique<model::CFigureMap>(env, unit_.workFolder, model::figureFileName(station, card));
    // Marks, line work and block selection from a previous unit are dropped before the first read.
    openJumps_.clear();
    selectedJumps_.clear();
    line_ = LineWork{};
    moves_.Clear();
    reload();
}

int AnaTanEditor::loadImage()
{
    std::array<char, model::kUnitHeadSize> head;
    // The image is read into a local head that is discarded; callers use only the return value,
    // where 0 means the whole image was read.
    return unit_.ReadUnitImage(head);
}

void AnaTanEditor::reload()
{
    // The image must be loaded before ReadAnalogDiagram, which may give unplaced blocks default
    // positions in it.
    const bool whole = loadImage() == 0;
    ReadAnalogDiagram(unit_, diagram_);
    // A block shown at its default position keeps it in the unit file (a damaged file is left as it is).
    // Not stored, the view shows the same places: nobody is told and nothing is marked.
    if (whole && diagram_.placedDefaults && !host_.online()) {
        model::EditWrites quiet({});
        writeHead(quiet);
    }
}

void AnaTanEditor::setView(int pitch, int scrollX, int scrollY)
{
    // Pitch is kept at 1 or more; negative scroll values become 0 before GridScroll sees them.
    pitch_ = std::max(1, pitch);
    scrollX_ = GridScroll(std::max(0, scrollX), pitch_);
    scrollY_ = GridScroll(std::max(0, scrollY), pitch_);
}

bool AnaTanEditor::IsPointInDiagram(int x, int y) const
{
    // Strict comparisons leave out the outermost pixel on each edge of the diagram.
    return 0 < x && x < diagramWidth() - 1 && 0 < y && y < diagramHeight() - 1;
}

GridPoint AnaTanEditor::cellOf(int x, int y) const
{
    return {TanPixelToGrid(x, pitch_, scrollX_), TanPixelToGrid(y, pitch_, scrollY_)};
}

bool AnaTanEditor::refuseOnline()
{
    if (!host_.online()) return false;
    host_.beep();
    return true;
}

model::WriteReport AnaTanEditor::writeReport()
{
    return {&host_.prompt(), [this] { host_.setModified(); }};
}

bool AnaTanEditor::writeHead(model::EditWrites& writes)
{
    // The head is rebuilt from the in-memory block codes: group b's code sits at offset b *
    // kCodeBytes.
    std::array<char, model::kUnitHeadSize> head{};
    for (int b = 0; b < model::kGroups; ++b)
        std::memcpy(head.data() + model::kCodeBytes * b, unit_.g_unitBlocks[static_cast<std::size_t>(b)].data(),
                    model::kCodeBytes);
    // The write's result is returned; callers treat true as the head being stored.
    return writes.Data_Write(unit_.g_curStation, unit_.libraryCard(), head.data(), unit_.workFolder);
}

void AnaTanEditor::afterBlockChange()
{
    unit_.LoadUnitBlocks(1);
    reload();
}

// The argument is not used; the selected line's destination is reported.
model::LineEnd AnaTanEditor::selectedLineEnd(int) const { return {line_.destBlock, line_.destItem}; }

void AnaTanEditor::forgetBlockHeight(int) { reload(); }

void AnaTanEditor::restoreLink(const model::LinkRecord& saved)
{
    // Any record equal to the saved link is removed from both lists first, so restoring twice
    // cannot leave two copies; it is reopened only when saved.inUse is 1.
    const CJumpRecord r = CJumpRecord::fromLink(saved);
    RemoveEqual(openJumps_, r);
    RemoveEqual(selectedJumps_, r);
    if (saved.inUse == 1) openJumps_.push_back(r);
}

void AnaTanEditor::recordLine(int kind)
{
    // Without an undo history nothing is recorded.
    if (model::CBlockUndo* u = host_.undo()) u->Record(kind);
}

void AnaTanEditor::deselectLine()
{
    if (!line_.selected) return;
    line_.selected = false;
    line_.bendDrag = false;
    // The line step opened when the line was selected gets its second half only if an edit of the
    // line was saved in between.
    if (lineDirty_) recordLine(model::kLineFirstEnd);
    lineDirty_ = false;
}

void AnaTanEditor::clearSelections()
{
    deselectLine();
    moves_.Clear();
    if (comments_) comments_->RemoveAll();
    if (figures_) figures_->RemoveAll();
    selectedJumps_.clear();
}

// ---- lines ----

bool AnaTanEditor::saveLine(const LineWork& l, int direction, model::EditWrites& writes)
{
    model::AnalogLineEditState s;
    // Bend x values go into secondList and y values into firstList; points beyond kLinePoints are
    // not passed on.
    s.sourceGroup = l.sourceBlock;
    s.sourceItem = l.sourceItem;
    s.destGroup = l.destBlock;
    s.destItem = l.destItem;
    s.pointCount = static_cast<int>(std::min<std::size_t>(l.points.size(), model::kLinePoints));
    for (int i = 0; i < s.pointCount; ++i) {
        s.secondList[static_cast<std::size_t>(i)] = l.points[static_cast<std::size_t>(i)].x;
        s.firstList[static_cast<std::size_t>(i)] = l.points[static_cast<std::size_t>(i)].y;
    }
    s.direction = direction;
    s.value = l.format;
    s.colour = static_cast<std::uint32_t>(l.colour);
    s.text = l.label;
    // The image is reloaded first, so SaveAconLine starts from what the files hold.
    loadImage();
    // SaveAconLine returns 0 on success.
    return model::SaveAconLine(unit_, s, writes) == 0;
}

bool AnaTanEditor::connectTerminal(const MoveRecord& hit)
{
    // A terminal on the side the line started from is ignored, so every line joins an input and an
    // output; in mode 0 every side differs and starts a line.
    if (hit.side == line_.mode) return false;
    const DiagramBlock& b = diagram_.blocks[static_cast<std::size_t>(hit.block)];
    const bool input = hit.side == 1;
    // The input end is the arrow tip at row y - 4, and the output end is the pin at y + 8.
    const GridPointF pin{static_cast<double>(b.x + 3 * hit.terminal + 2),
                         static_cast<double>(input ? b.y - 4 : b.y + 8)};
    const auto setEnd = [&] {
        if (input) {
            line_.destBlock = hit.block;
            line_.destItem = b.inputs[static_cast<std::size_t>(hit.terminal)].item;
            line_.destTerminal = hit.terminal;
        } else {
            line_.sourceBlock = hit.block;
            // The source item is the output's definition index, which is how an input's reference
            // names its source.
            line_.sourceItem = b.outputs[static_cast<std::size_t>(hit.terminal)].terminal;
            line_.sourceOutput = hit.terminal;
        }
    };
    // First click: any selected line is closed, and a new line starts at this pin using the host's
    // current format and colour; mode records which side it began on.
    if (line_.mode == 0) {
        deselectLine();
        line_ = LineWork{};
        setEnd();
        line_.start = line_.rubber = pin;
        line_.mode = hit.side;
        line_.format = host_.lineKind();
        line_.colour = host_.lineColour();
        return true;
    }
    setEnd();
    // Direction 1 when the line was started at an input, 0 when it was started at an output.
    const int direction = line_.mode == 1 ? 1 : 0;
    model::EditWrites writes(writeReport());
    recordLine(model::kLineFirstEnd + 1);
    // What the files took of the line is the step (none, no step); the view shows the files.
    if (saveLine(line_, direction, writes) || writes.wrote()) recordLine(model::kLineFirstEnd);
    // Drawing ends after the second click whatever the save returned, and the view rereads the
    // files.
    line_.mode = 0;
    line_.points.clear();
    afterBlockChange();
    return false;
}

GridPointF AnaTanEditor::previousPoint() const
{
    return line_.points.empty() ? line_.start : line_.points.back();
}

std::vector<GridPointF> AnaTanEditor::selectedLinePath() const
{
    // A selected line's path runs from the input end through its bends to the source output pin,
    // which rubber holds.
    std::vector<GridPointF> path{line_.start};
    path.insert(path.end(), line_.points.begin(), line_.points.end());
    path.push_back(line_.rubber);
    return path;
}

bool AnaTanEditor::SelectConnectionLine(int block, int item)
{
    // With a line already selected, the call only deselects it and returns; pressLeft deselects
    // first when a different line was hit.
    if (line_.selected) {
        deselectLine();
        return true;
    }
    const DiagramInput* in = diagram_.input(block, item);
    if (!in || !in->connected) return false;
    const DiagramBlock& b = diagram_.blocks[static_cast<std::size_t>(block)];
    const DiagramBlock& s = diagram_.blocks[static_cast<std::size_t>(in->sourceBlock)];
    // The pointer difference gives the input's terminal index within its block.
    const int k = static_cast<int>(in - b.inputs.data());
    line_ = LineWork{};
    line_.selected = true;
    line_.destBlock = block;
    line_.destItem = item;
    line_.destTerminal = k;
    line_.sourceBlock = in->sourceBlock;
    line_.sourceItem = in->sourceItem;
    line_.sourceOutput = in->sourceOutput;
    line_.format = in->line.value;
    line_.colour = in->line.colour;
    line_.label = std::string(in->line.text.data(), ::strnlen(in->line.text.data(), in->line.text.size()));
    for (int p = 0; p < in->line.kind; ++p)
        line_.points.push_back({static_cast<double>(in->line.px[static_cast<std::size_t>(p)]),
                                static_cast<double>(in->line.py[static_cast<std::size_t>(p)])});
    // The start sits on row b.y - 5, where the drawn path leaves, one row above the arrow tip.
    line_.start = {static_cast<double>(AnalogDiagram::inputPinColumn(b, k)), static_cast<double>(b.y - 5)};
    line_.rubber = {static_cast<double>(AnalogDiagram::outputPinColumn(s, in->sourceOutput)),
                    static_cast<double>(s.y + 8)};
    lineDirty_ = false;
    // Selecting opens a line step whose second half deselectLine records when a change was saved.
    recordLine(model::kLineFirstEnd + 1);
    return true;
}

bool AnaTanEditor::FindConnectionLineAt(int x, int y, int* block, int* item, int* terminal) const
{
    return FindLineAt(diagram_, x, y, pitch_, scrollX_, scrollY_, block, item, terminal);
}

bool AnaTanEditor::FindBendPointAt(GridPoint cell, double tolerance)
{
    // No search runs during a bend drag, so found keeps pointing at the dragged point.
    if (!line_.selected || line_.bendDrag) return false;
    bool taken = false;
    double best = 0;
    for (std::size_t i = 0; i < line_.points.size(); ++i) {
        const double d = TanPointDistanceF(cell.x, cell.y, line_.points[i].x, line_.points[i].y);
        // A negative tolerance accepts any distance, and ties go to the later point; found is
        // 1-based, so with two points both 3 cells away found becomes 2.
        if ((tolerance < 0 || d <= tolerance) && (!taken || d <= best)) {
            taken = true;
            best = d;
            line_.found = static_cast<int>(i) + 1;
        }
    }
    return taken;
}

bool AnaTanEditor::FindNearestSegment(GridPoint cell)
{
    if (!line_.selected || line_.bendDrag) return false;
    const std::vector<GridPointF> path = selectedLinePath();
    double best = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const double d =
            TanSegmentDistanceF(cell.x, cell.y, path[i].x, path[i].y, path[i + 1].x, path[i + 1].y).distance;
        // found is the 0-based index of the segment from path[i] to path[i + 1]; ties go to the
        // later segment.
        if (i == 0 || d <= best) {
            best = d;
            line_.found = static_cast<int>(i);
        }
    }
    // The path always holds the start and the rubber end, so at least one segment is found.
    return true;
}

bool AnaTanEditor::AddBreakpoint(GridPoint cell)
{
    if (refuseOnline() || !FindNearestSegment(cell)) return false;
    if (line_.points.size() >= static_cast<std::size_t>(model::kLinePoints)) return false;
    const std::vector<GridPointF> path = selectedLinePath();
    const GridPointF a = path[static_cast<std::size_t>(line_.found)];
    const GridPointF b = path[static_cast<std::size_t>(line_.found) + 1];
    // A segment shorter than two cells in both directions is not split.
    if (std::fabs(b.x - a.x) < 2 && std::fabs(b.y - a.y) < 2) return false;
    // The midpoint is truncated to whole cells: (2, 5) to (9, 5) gives (5, 5).
    const GridPointF mid{std::trunc((a.x + b.x) / 2), std::trunc((a.y + b.y) / 2)};
    // Segment i ends at points[i] (path[0] being the start), so the new bend goes in at index i;
    // splitting segment 0 puts it first.
    line_.points.insert(line_.points.begin() + line_.found, mid);
    model::EditWrites writes(writeReport());
    // A saved bend marks the line dirty so deselecting records the step; a refused one is taken
    // out again so line_ matches the file.
    if (saveLine(line_, 1, writes))
        lineDirty_ = true;
    else
        line_.points.erase(line_.points.begin() + line_.found);
    reload();
    return true;
}

bool AnaTanEditor::DeleteBreakpoint(GridPoint cell)
{
    if (refuseOnline() || line_.points.empty() || !FindBendPointAt(cell, -1)) return false;
    // found is 1-based here, as FindBendPointAt sets it, hence the - 1.
    const GridPointF removed = line_.points[static_cast<std::size_t>(line_.found - 1)];
    line_.points.erase(line_.points.begin() + (line_.found - 1));
    model::EditWrites writes(writeReport());
    if (saveLine(line_, 1, writes))
        lineDirty_ = true;
    else
        line_.points.insert(line_.points.begin() + (line_.found - 1), removed);
    reload();
    return true;
}

bool AnaTanEditor::DeleteConnectionLine()
{
    if (refuseOnline() || !line_.selected) return false;
    // Deletion clears the destination's analog image (no bend points, no label), writes it, then
    // empties the input item so its reference is gone, and finally writes the head.
    loadImage();
    recordLine(model::kLineSecondEnd + 1);
    model::AconImage a = model::readAcon(unit_.g_curStation, unit_.g_curCard, line_.destBlock, line_.destItem,
                                         unit_.workFolder);
    a.kind = 0;
    a.text.fill(0);
    model::putAcon(unit_.g_curStation, unit_.g_curCard, line_.destBlock, line_.destItem, a, unit_.workFolder);
    model::EditWrites writes(writeReport());
    writes.Acon_Write(unit_.g_curStation, unit_.libraryCard(), unit_.workFolder);
    KRAVinA_Data_Item_Set(line_.destBlock, line_.destItem, kEmptyItem.data());
    // The second half is recorded when either write took anything.
    if (writeHead(writes) || writes.wrote()) recordLine(model::kLineSecondEnd);
    line_.selected = false;
    lineDirty_ = false;
    // Selected jump marks go from the open list too; the loop runs over a copy of the selection.
    for (const CJumpRecord& r : JumpList(selectedJumps_)) RemoveEqual(openJumps_, r);
    selectedJumps_.clear();
    afterBlockChange();
    return true;
}

bool AnaTanEditor::LineFormat()
{
    if (refuseOnline()) return false;
    LineFormatChoice current;
    // The dialog starts from the selected line's format, or from the host's default when no line
    // is selected.
    const int kind = line_.selected ? line_.format : host_.lineKind();
    current.style = FormatStyle(kind);
    current.width = FormatWidth(kind);
    current.colour = line_.selected ? line_.colour : host_.lineColour();
    const auto chosen = host_.lineFormat(current);
    if (!chosen) return false;
    // Packs width and style: Dot (1) with width index 2 gives 2 + 4 * 1 = 6, which FormatStyle and
    // FormatWidth take apart again.
    const int format = chosen->width + 4 * chosen->style;
    // The host's default is updated even when the dialog was opened for a selected line.
    host_.setLineFormat(format, chosen->colour);
    if (line_.selected) {
        loadImage();
        recordLine(model::kLineSecondEnd + 1);
        model::AconImage a = model::readAcon(unit_.g_curStation, unit_.g_curCard, line_.destBlock,
                                             line_.destItem, unit_.workFolder);
        a.value = format;
        a.colour = chosen->colour;
        model::putAcon(unit_.g_curStation, unit_.g_curCard, line_.destBlock, line_.destItem, a, unit_.workFolder);
        model::EditWrites writes(writeReport());
        // line_ takes the new format only when the analog file was written, so it keeps matching
        // the file.
        if (writes.Acon_Write(unit_.g_curStation, unit_.libraryCard(), unit_.workFolder)) {
            recordLine(model::kLineSecondEnd);
            line_.format = format;
            line_.colour = chosen->colour;
        }
        reload();
    }
    return true;
}

// ---- jumps ----

bool AnaTanEditor::anyLineLabelled(const std::string& name) const
{
    for (const DiagramBlock& b : diagram_.blocks)
        for (const DiagramInput& in : b.inputs)
            if (in.connected && std::string(in.line.text.data(), ::strnlen(in.line.text.data(), 17)) == name)
                return true;
    return false;
}

void AnaTanEditor::removeJumpsOfBlock(int block)
{
    std::erase_if(openJumps_, [block](const CJumpRecord& r) { return r.block == block; });
    std::erase_if(selectedJumps_, [block](const CJumpRecord& r) { return r.block == block; });
}

bool AnaTanEditor::AddJumpAt(int block, int side, int terminal)
{
    if (refuseOnline() || block < 0 || block >= kLayoutBlocks) return false;
    const DiagramBlock& b = diagram_.blocks[static_cast<std::size_t>(block)];
    // The terminal must exist on the given side of the block.
    const std::size_t count = side == 1 ? b.inputs.size() : b.outputs.size();
    if (terminal < 0 || static_cast<std::size_t>(terminal) >= count) return false;
    const auto label = host_.jumpLabel();
    if (!label) return false;
    std::string name = *label;
    // Leading and trailing spaces are cut; an all-space label becomes empty and is refused after
    // TrimJumpLabel.
    const auto first = name.find_first_not_of(' ');
    const auto last = name.find_last_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    name = TrimJumpLabel(name);
    if (name.empty()) return false;
    if (anyLineLabelled(name)) {
        host_.prompt().message(kMsgJumpExists, {}, model::Buttons::Ok, model::Icon::Warning);
        return false;
    }
    CJumpRecord r;
    r.name = name;
    r.side = side;
    r.format = host_.lineKind();
    r.colour = host_.lineColour();
    // An input mark names the input's item; an output mark names the output's definition index, as
    // a reference does.
    r.item = side == 1 ? b.inputs[static_cast<std::size_t>(terminal)].item
                       : b.outputs[static_cast<std::size_t>(terminal)].terminal;
    r.terminal = terminal;
    r.block = block;
    // An open mark with the same name on the other side completes a line, and the input-side mark
    // becomes its destination.
    if (const CJumpRecord* other = FindByName(openJumps_, name)) {
        if (other->side == side) {
            host_.prompt().message(kMsgJumpSameSide, {}, model::Buttons::Ok, model::Icon::Warning);
            return false;
        }
        const CJumpRecord in = side == 1 ? r : *other;
        const CJumpRecord out = side == 1 ? *other : r;
        LineWork l;
        l.destBlock = in.block;
        l.destItem = in.item;
        l.destTerminal = in.terminal;
        l.sourceBlock = out.block;
        l.sourceItem = out.item;
        l.sourceOutput = out.terminal;
        l.format = in.format;
        l.colour = in.colour;
        l.label = name;
        const CJumpRecord open = *other;
        // line_ holds the new line while the step is recorded, since selectedLineEnd reports
        // line_'s destination; the old contents come back afterwards.
        const LineWork keep = line_;
        line_ = l;
        model::CBlockUndo* u = host_.undo();
        std::optional<model::UndoStep<model::CBlockUndo>> step;
        // The UndoStep spans the line and link records below until reset.
        if (u) step.emplace(*u);
        recordLine(model::kLineFirstEnd + 1);
        // Before the save, the link record describes the other mark as open.
        if (u) u->RecordLink(model::kJumpRecord + 1, open.toLink(true));
        model::EditWrites writes(writeReport());
        // Not stored, the jump stays open and no step is kept.
        const bool saved = saveLine(l, 1, writes);
        // Only a stored line closes the other mark; otherwise it stays open for another try.
        if (saved) {
            RemoveEqual(openJumps_, open);
            RemoveEqual(selectedJumps_, open);
        }
        if (saved || writes.wrote()) {
            recordLine(model::kLineFirstEnd);
            // After the save, the link records whether the mark is still open (!saved).
            if (u) u->RecordLink(model::kJumpRecord, open.toLink(!saved));
        }
        step.reset();
        line_ = keep;
        line_.selected = false;
        afterBlockChange();
        return saved;
    }
    // An unpaired mark just opens; the link records bracket the push so undo removes it and redo
    // brings it back.
    if (model::CBlockUndo* u = host_.undo()) {
        u->RecordLink(model::kJumpRecord + 1, r.toLink(false));
        openJumps_.push_back(r);
        u->RecordLink(model::kJumpRecord, r.toLink(true));
    } else {
        openJumps_.push_back(r);
    }
    return true;
}

bool AnaTanEditor::ConfirmOpenJumps()
{
    // With no open marks nothing is asked.
    if (openJumps_.empty()) return true;
    if (host_.prompt().message(kMsgJumpsOpen, {OpenJumpNames(openJumps_)}, model::Buttons::OkCancel,
                               model::Icon::Question) != model::Answer::Ok)
        return false;
    // OK discards the marks it named.
    openJumps_.clear();
    selectedJumps_.clear();
    return true;
}

int AnaTanEditor::findJumpAt(int x, int y) const
{
    int i = 0;
    for (const CJumpRecord& r : openJumps_) {
        // The block number is clamped to 0..99 for the position lookup.
        const DiagramBlock& b = diagram_.blocks[static_cast<std::size_t>(std::clamp(r.block, 0, 99))];
        const GridPoint g = JumpMarkPlace(r, b.x, b.y);
        // The result is the mark's position in openJumps_, or -1 when none is hit.
        if (HitTestTerminalBox(x, y, g.x, g.y, pitch_, scrollX_, scrollY_)) return i;
        ++i;
    }
    return -1;
}

// ---- blocks ----

void AnaTanEditor::writePositions(const std::vector<BlockMove>& moves)
{
    // An empty move list writes nothing and does not reload.
    if (moves.empty()) return;
    loadImage();
    {
        model::CBlockUndo* u = host_.undo();
        std::optional<model::UndoStep<model::CBlockUndo>> step;
        if (u) step.emplace(*u);
        for (const BlockMove& m : moves) {
            // currentBlock_ names the block each record refers to.
            currentBlock_ = m.block;
            if (u) u->Record(model::kBlockPosition + 1);
            // The positions go into the library data first; the head write below stores them.
            KRAVinA_Data_XY_Set(m.block, m.x, m.y);
        }
        model::EditWrites writes(writeReport());
        // The places the file took are the step's second half; none, no step.
        if (writeHead(writes) && u)
            for (const BlockMove& m : moves) {
                currentBlock_ = m.block;
                u->Record(model::kBlockPosition);
            }
    }
    reload();
}

bool AnaTanEditor::ChangeFunction(int x, int y, const std::string& code, const std::string& name)
{
    // The code must be exactly two bytes and the name three, which makes the five-byte code5.
    if (refuseOnline() || code.size() != 2 || name.size() != 3) return false;
    const std::string code5 = code + name;
    const auto chosen = host_.selectGroup(code5);
    // Cancel, or a group out of range, ends the drop with nothing changed.
    if (!chosen || *chosen < 0 || *chosen >= model::kGroups) return false;
    const int g = *chosen;
    unit_.g_curGroup = g;
    unit_.g_specialGroupMode = 0;
    // Group and special mode are set before the checks, which read them from the unit.
    bool refused = model::CheckContactCode(unit_, g, "0000" + code) != 0;
    // The terminal kind checks concern the slot cards of communication cards only.
    const bool slotCard = unit_.modelStartsWith("TQRQ$") || unit_.modelStartsWith("TQRC$");
    // The terminal kind checks run only when the contact check passed, the model is a slot card,
    // and the host has a link table.
    if (const model::CommLinkTable* table = !refused && slotCard ? host_.linkTable() : nullptr) {
        refused = model::CheckTqrqTerminalKind(unit_, *table, g, name) != 0 ||
                  model::CheckTqrcTerminalKind(unit_, *table, g, name) != 0;
    }
    if (refused) {
        host_.prompt().message(kMsgCannotApply, {}, model::Buttons::Ok, model::Icon::Warning);
        return false;
    }
    // A TQRC slot card takes the drop on its parent card instead.
    if (unit_.modelStartsWith("TQRC$")) return dropOnTqrcSlot(g, name);
    // A non-zero first code byte means the group already holds a block.
    const bool occupied = unit_.g_unitBlocks[static_cast<std::size_t>(g)][0] != 0;
    // Asked before anything is recorded, so Cancel leaves no empty undo step.
    if (occupied && host_.prompt().message(kMsgReplaceFunction, {}, model::Buttons::OkCancel,
                                           model::Icon::Question) != model::Answer::Ok)
        return false;
    loadImage();
    model::CBlockUndo* u = host_.undo();
    if (u) u->Record(model::kBlockData + 1);
    model::EditWrites writes(writeReport());
    // Replacing drops the block's jump marks and clears each of its input lines in the analog
    // file; the first refused write ends the loop.
    if (occupied) {
        removeJumpsOfBlock(g);
        for (const DiagramInput& in : diagram_.blocks[static_cast<std::size_t>(g)].inputs) {
            model::AconImage a =
                model::readAcon(unit_.g_curStation, unit_.g_curCard, g, in.item, unit_.workFolder);
            // Lines already empty are skipped, so they cost no write.
            if (a.kind == 0 && a.text[0] == 0) continue;
            a.kind = 0;
            a.text.fill(0);
            model::putAcon(unit_.g_curStation, unit_.g_curCard, g, in.item, a, unit_.workFolder);
            if (!writes.Acon_Write(unit_.g_curStation, unit_.libraryCard(), unit_.workFolder)) break;
        }
    }
    model::BlockCode& slot = unit_.g_unitBlocks[static_cast<std::size_t>(g)];
    // The slot is zeroed before the five code bytes go in.
    slot.fill(0);
    std::memcpy(slot.data(), code5.data(), model::kCodeBytes);
    // Old items and terminals are cleared, and then the definition's defaults are filled in.
    for (int i = 0; i < model::kItems; ++i) KRAVinA_Data_Item_Set(g, i, kEmptyItem.data());
    for (int t = 0; t < model::kTerminals; ++t) KRAVinA_Data_Term_Set(g, t, kEmptyTerm.data());
    // Only items whose definition has a name get a default; a definition that fails to load leaves
    // every item empty.
    if (unit_.LoadBlockDefinition(unit_.model(), unit_.version(), name) == 0) {
        for (int i = 0; i < model::kItems; ++i) {
            const model::ItemDefinition& def = unit_.itemDefinitions[static_cast<std::size_t>(i)];
            if (def.name[0] == 0) continue;
            std::array<char, model::kItemBytes> text{};
            std::memcpy(text.data(), def.defaultValue, ::strnlen(def.defaultValue, model::kItemBytes));
            KRAVinA_Data_Item_Set(g, i, text.data());
        }
    }
    // Code "95" gets fixed values in items 10 to 12, overwriting what the definition gave.
    if (code == "95") {
        const auto set = [g](int item, const char* v) {
            std::array<char, model::kItemBytes> text{};
            std::memcpy(text.data(), v, std::strlen(v));
            KRAVinA_Data_Item_Set(g, item, text.data());
        };
        set(10, "95");
        set(11, "130000");
        set(12, "000000");
    }
    const GridPoint cell = cellOf(x, y);
    // Row 7 is the highest a dropped block takes: its input pins (row y - 4), the
    // line's end above them, an input jump mark (y - 6) and its label (y - 7) stay
    // on the canvas.
    constexpr int kTopDropRow = 7;
    // The block goes eight columns left and three rows up from the drop cell, clamped at column 0
    // and row 7: a drop at cell (20, 5) places it at (12, 7).
    KRAVinA_Data_XY_Set(g, cell.x >= 9 ? cell.x - 8 : 0, std::max(cell.y - 3, kTopDropRow));
    // A block its file did not take is not placed: the view shows the file as it is.
    const bool placed = writeHead(writes);
    // Lines the analog file let go before a failure are a step all the same.
    if ((placed || writes.wrote()) && u) u->Record(model::kBlockData);
    // The kind is stored only for a block the head write took.
    if (placed) storePlacedKind(g, name);
    deselectLine();
    moves_.Clear();
    afterBlockChange();
    return placed;
}

void AnaTanEditor::storePlacedKind(int block, const std::string& name)
{
    // Only blocks whose state asks for kind tables, and only when the host has a link table.
    if (!model::BlockStateFor(block).kindTables) return;
    if (model::CommLinkTable* table = host_.linkTable())
        model::StorePlacedKind(*table, unit_.g_curStation, unit_.libraryCard(), block,
                               model::PlacedCodeKind(name));
}

bool AnaTanEditor::dropOnTqrcSlot(int group, const std::string& name)
{
    // A slot card holds no blocks: the drop sets the slot's items on block 1
    // of its "TQRC " card, recorded there so that Undo takes them back.
    const int slot = unit_.g_curCard;
    // Without a parent card the drop does nothing.
    const int parent = model::FindTqrcParentCard(unit_);
    if (parent < 0) return false;
    bool changed = false;
    {
        // The parent card is current only within this block.
        model::CurrentCardSwitch onParent(unit_, parent);
        if (unit_.SelectGroupDefinition(1) != 0) return false;
        loadImage();
        const model::TqrcSlotItems items = model::TqrcSlotItemsFor(slot, parent, group);
        // The call with false comes first; only when it returns true is the step opened and the
        // items set.
        if (model::SetTqrcSlotItems(items, name, false)) {
            unit_.g_curGroup = 1;
            unit_.g_specialGroupMode = 0;
            model::CBlockUndo* u = host_.undo();
            if (u) u->Record(model::kBlockData + 1);
            model::SetTqrcSlotItems(items, name);
            model::EditWrites writes(writeReport());
            changed = writeHead(writes);
            if (changed && u) u->Record(model::kBlockData);
        }
    }
    // The current group goes back to the dropped group once the parent card is left.
    unit_.g_curGroup = group;
    if (changed) storePlacedKind(group, name);
    deselectLine();
    moves_.Clear();
    afterBlockChange();
    return changed;
}

bool AnaTanEditor::DeleteFunction(int block, bool ask)
{
    // Out-of-range, undeletable and empty groups are refused before anything is asked or recorded.
    if (refuseOnline() || block < 0 || block >= model::kGroups || undeletable(block)) return false;
    if (unit_.g_unitBlocks[static_cast<std::size_t>(block)][0] == 0) return false;
    // DeleteSelection passes ask as false after asking once for all the blocks.
    if (ask && host_.prompt().message(kMsgDeleteFunction, {}, model::Buttons::OkCancel, model::Icon::Question) !=
                   model::Answer::Ok)
        return false;
    removeJumpsOfBlock(block);
    loadImage();
    unit_.g_curGroup = block;
    unit_.g_specialGroupMode = 0;
    model::CBlockUndo* u = host_.undo();
    if (u) u->Record(model::kBlockData + 1);
    // The code, items and terminals are cleared in memory; the head write below stores the change.
    unit_.g_unitBlocks[static_cast<std::size_t>(block)].fill(0);
    for (int i = 0; i < model::kItems; ++i) KRAVinA_Data_Item_Set(block, i, kEmptyItem.data());
    for (int t = 0; t < model::kTerminals; ++t) KRAVinA_Data_Term_Set(block, t, kEmptyTerm.data());
    // The unit file takes the change at once, like every other edit of the view.
    bool deleted = false;
    {
        model::EditWrites writes(writeReport());
        deleted = writeHead(writes);
    }
    if (deleted && u) u->Record(model::kBlockData);
    // The block leaves the selection whether or not the write succeeded.
    moves_.Deselect(block);
    afterBlockChange();
    return deleted;
}

bool AnaTanEditor::BlockSetting(int block)
{
    if (refuseOnline() || block < 0 || block >= model::kGroups) return false;
    loadImage();
    model::EditWrites writes(writeReport());
    // The head is written before the dialog, and a refused write ends here.
    if (!writeHead(writes)) return false;
    const model::CurrentBlockState state = model::BlockStateFor(block);
    // A remote I/O station's blocks 0 and 1 live on its first card; the
    // current card comes back however the dialog ends.
    std::optional<model::CurrentCardSwitch> firstCard;
    if (unit_.modelStartsWith("V8RTU") && unit_.g_curCard > 1 && block <= 1) {
        firstCard.emplace(unit_, 1);
        loadImage();
    }
    unit_.g_curGroup = block;
    unit_.g_specialGroupMode = 0;
    line_.mode = 0;
    line_.points.clear();
    // The item list is loaded for the dialog; a failure, or a dialog that does not return true,
    // ends here with nothing recorded.
    if (unit_.LoadBlockItemList() != 0) return false;
    if (!host_.runBlockSetting()) return false;
    loadImage();
    model::CBlockUndo* u = host_.undo();
    if (u) u->Record(model::kBlockData + 1);
    // The edited items go to realGroup(), which is not necessarily the block number.
    const int real = unit_.realGroup();
    for (int i = 0; i < model::kItems; ++i)
        KRAVinA_Data_Item_Set(real, i, unit_.blockItemData.items[static_cast<std::size_t>(i)].data());
    for (int t = 0; t < model::kTerminals; ++t)
        KRAVinA_Data_Term_Set(real, t, unit_.blockItemData.terminals[static_cast<std::size_t>(t)].data());
    if (!writeHead(writes)) {
        // The view goes on showing what the file holds.
        if (writes.wrote() && u) u->Record(model::kBlockData);
        firstCard.reset();
        afterBlockChange();
        return false;
    }
    if (u) u->Record(model::kBlockData);
    // After a stored change the host rebuilds the comm table or reloads the sequence, as the
    // block's state asks.
    if (state.commRebuild) host_.rebuildCommTable();
    if (state.seqReload) host_.reloadSequence();
    return true;
}

bool AnaTanEditor::DeleteSelection()
{
    if (refuseOnline()) return false;
    bool changed = false;
    // Selected comments and figures are deleted without asking.
    if (comments_ && comments_->HasEntries()) {
        comments_->DeleteSelected();
        changed = true;
    }
    if (figures_ && figures_->HasEntries()) {
        figures_->DeleteSelected();
        changed = true;
    }
    if (moves_.IsSelected()) {
        const auto& recs = moves_.records();
        // A lone undeletable block is neither asked about nor deleted; the selection is still
        // cleared.
        const bool aloneUndeletable = recs.size() == 1 && undeletable(recs[0].block);
        if (!aloneUndeletable && host_.prompt().message(kMsgDeleteFunction, {}, model::Buttons::OkCancel,
                                                        model::Icon::Question) == model::Answer::Ok) {
            std::vector<int> blocks;
            for (const MoveRecord& r : recs) blocks.push_back(r.block);
            model::CBlockUndo* u = host_.undo();
            std::optional<model::UndoStep<model::CBlockUndo>> step;
            // One undo step spans every block deleted below.
            if (u) step.emplace(*u);
            for (int b : blocks) {
                // The first block its file does not let go ends the deletion: one failure, one message.
                const bool held = !undeletable(b) && unit_.g_unitBlocks[static_cast<std::size_t>(b)][0] != 0;
                if (held && !DeleteFunction(b, false)) break;
            }
        }
        moves_.Clear();
        changed = true;
    }
    // A selected line is deleted along with the rest.
    if (line_.selected) changed = DeleteConnectionLine() || changed;
    // Selected jump marks are removed from the open list; the link records let undo reopen them.
    for (const CJumpRecord& r : JumpList(selectedJumps_)) {
        if (model::CBlockUndo* u = host_.undo()) {
            u->RecordLink(model::kJumpRecord + 1, r.toLink(true));
            RemoveEqual(openJumps_, r);
            u->RecordLink(model::kJumpRecord, r.toLink(false));
        } else {
            RemoveEqual(openJumps_, r);
        }
        changed = true;
    }
    selectedJumps_.clear();
    return changed;
}

bool AnaTanEditor::SelectAll()
{
    deselectLine();
    if (comments_) comments_->SelectAll();
    // Blocks are selected from the diagram's layout, so blocks 0 and 1 join as that layout allows.
    moves_.SelectAll(diagram_.layout());
    if (figures_) figures_->SelectAll();
    return true;
}

bool AnaTanEditor::AlignLeft()
{
    if (refuseOnline()) return false;
    // Block positions are written first; comments and figures align in their own files, and every
    // selection is then cleared.
    writePositions(moves_.AlignLeft());
    if (comments_) comments_->AlignLeft();
    if (figures_) figures_->AlignLeft();
    clearSelections();
    return true;
}

bool AnaTanEditor::AlignCenter()
{
    if (refuseOnline()) return false;
    writePositions(moves_.AlignCenter(kGridColumns));
    if (comments_) comments_->AlignCenter(kGridColumns);
    if (figures_) figures_->AlignCenter(kGridColumns);
    clearSelections();
    return true;
}

bool AnaTanEditor::AlignRight()
{
    if (refuseOnline()) return false;
    writePositions(moves_.AlignRight(kGridColumns, diagram_.layout()));
    if (comments_) comments_->AlignRight(kGridColumns);
    if (figures_) figures_->AlignRight(kGridColumns);
    clearSelections();
    return true;
}

bool AnaTanEditor::Undo()
{
    model::CBlockUndo* u = host_.undo();
    if (!u || refuseOnline()) return false;
    // The selected line's change is closed first, so it is a step of its own.
    clearSelections();
    // A step whose files were not all written back is told; the view shows what they hold.
    const bool restored = u->Undo() != model::StepResult::Failed;
    model::WriteReport(&host_.prompt()).settle(false, !restored);
    // The line state is reset, because after undo the files may no longer hold the line that was
    // selected.
    line_ = LineWork{};
    lineDirty_ = false;
    clearSelections();
    afterBlockChange();
    return true;
}

bool AnaTanEditor::Redo()
{
    model::CBlockUndo* u = host_.undo();
    if (!u || refuseOnline()) return false;
    // The selected line's change is closed first, so it is a step of its own.
    clearSelections();
    // A step whose files were not all written back is told; the view shows what they hold.
    const bool restored = u->Redo() != model::StepResult::Failed;
    model::WriteReport(&host_.prompt()).settle(false, !restored);
    // The line state is reset, because after redo the files may no longer hold the line that was
    // selected.
    line_ = LineWork{};
    lineDirty_ = false;
    clearSelections();
    afterBlockChange();
    return true;
}

bool AnaTanEditor::AddCommentAtCenter(int clientWidth, int clientHeight,
                                      const std::function<model::Point(std::string_view)>& fit)
{
    if (refuseOnline() || !comments_) return false;
    // The new comment goes at the cell in the middle of the visible client area.
    const GridCell at = NewCommentCell(clientWidth, clientHeight, pitch_, scrollX_, scrollY_);
    return comments_->AddAt(at.x, at.y, host_.commentDialog(), fit);
}

// ---- mouse ----

void AnaTanEditor::computeMoveLimits(GridPoint cell)
{
    CItemMoveList::Bounds b;
    // Drag limits are computed only when a selection has bounds.
    if (moves_.GetSelectionBounds(b)) limits_ = ComputeMoveLimits(b, cell.x, cell.y);
}

bool AnaTanEditor::pressLeft(int x, int y, bool ctrl)
{
    if (refuseOnline()) return false;
    const GridPoint cell = cellOf(x, y);
    if (!IsPointInDiagram(x, y)) return false;
    computeMoveLimits(cell);
    bool figureHit = false, commentHit = false, blockHit = false, jumpHit = false, already = false;
    // Figures are tested before comments, and neither is tested while a line is being drawn.
    if (line_.mode == 0 && figures_) {
        const int r = figures_->SelectAt(cell.x, cell.y, ctrl);
        if (r != 0) {
            deselectLine();
            figureHit = true;
            // SelectAt returns 0 on a miss; 2 sets already, so the selection is kept below.
            already = r == 2;
        }
    }
    if (line_.mode == 0 && !figureHit && comments_) {
        const int r = comments_->SelectAt(cell.x, cell.y, ctrl);
        if (r != 0) {
            deselectLine();
            commentHit = true;
            already = r == 2;
            // Resizing starts only on an already-selected comment's handle and when no block is
            // selected.
            if (!moves_.IsSelected() && r == 2 && comments_->CheckResizeHandle(cell.x, cell.y))
                comments_->BeginResize();
        }
    }
    bool terminalHit = false;
    // Blocks and terminals are not hit-tested during a bend drag or when a figure or comment was
    // hit.
    if (!figureHit && !commentHit && !line_.bendDrag) {
        MoveRecord rec;
        const BlockHit hit = CItemMoveList::HitTestBlock(diagram_.layout(), x, y, pitch_, scrollX_, scrollY_, rec);
        if (hit == BlockHit::Box) {
            blockHit = true;
            if (line_.mode == 0) {
                const int r = moves_.Select(rec, ctrl);
                if (r != 0) moves_.BeginDrag(cell.x, cell.y);
                if (r == 2) already = true;
                currentBlock_ = rec.block;
                deselectLine();
            }
        } else if (hit == BlockHit::Terminal) {
            blockHit = true;
            terminalHit = true;
            // A terminal starts or finishes a line, and the press ends there.
            connectTerminal(rec);
        }
    }
    // While drawing, a click elsewhere fixes the rubber end as a new bend in whole cells, unless
    // the cell equals the previous point or the bends are full.
    if (!terminalHit && line_.mode != 0 && line_.points.size() < static_cast<std::size_t>(model::kLinePoints)) {
        const GridPointF prev = previousPoint();
        if (cell.x != prev.x || cell.y != prev.y)
            line_.points.push_back({std::trunc(line_.rubber.x), std::trunc(line_.rubber.y)});
    }
    if (!terminalHit && line_.mode == 0 && !line_.bendDrag && !figureHit && !commentHit && !blockHit) {
        int b = -1, item = -1, k = -1;
        // Hitting a line clears the other selections and selects it, switching from a previously
        // selected different line.
        if (FindConnectionLineAt(x, y, &b, &item, &k)) {
            moves_.Clear();
            if (comments_) comments_->RemoveAll();
            selectedJumps_.clear();
            if (line_.selected && !(line_.destBlock == b && line_.destItem == item)) deselectLine();
            if (!line_.selected) SelectConnectionLine(b, item);
        } else {
            deselectLine();
        }
    }
    // A bend within one cell of the press starts a drag of that point.
    if (!terminalHit && FindBendPointAt(cell, 1)) line_.bendDrag = true;
    // Jump marks are tested last, and not when outlines are hidden with a line selected.
    if (!terminalHit && !(moves_.hideOutlines && line_.selected) && line_.mode == 0 && !figureHit && !commentHit &&
        !blockHit) {
        const int j = findJumpAt(x, y);
        if (j >= 0) {
            const CJumpRecord r = *std::next(openJumps_.begin(), j);
            selectedJumps_.clear();
            AddOrRemove(selectedJumps_, r);
            deselectLine();
            jumpHit = true;
        }
    }
    if (terminalHit) return true;
    // A press without Ctrl drops the selections it did not hit; when the hit item was already
    // selected they stay, so a drag moves them all.
    if (!already) {
        if (!commentHit && !ctrl && comments_) comments_->RemoveAll();
        if (!blockHit && !ctrl) moves_.Clear();
        if (figureHit) return true;
        if (!ctrl && figures_) figures_->RemoveAll();
    } else if (figureHit) {
        return true;
    }
    // A press on empty space clears every selection.
    if (!commentHit && !blockHit && !jumpHit) {
        if (figures_) figures_->RemoveAll();
        if (comments_) comments_->RemoveAll();
        moves_.Clear();
        selectedJumps_.clear();
    }
    return true;
}

bool AnaTanEditor::moveMouse(int x, int y, bool leftDown)
{
    const GridPoint cell = cellOf(x, y);
    if (leftDown) {
        // Blocks, comments and figures each track the drag point.
        moves_.TrackDrag(cell.x, cell.y);
        if (comments_) comments_->TrackDrag(cell.x, cell.y);
        if (figures_) figures_->TrackDrag(cell.x, cell.y);
    }
    // A bend drag saves the line on each new cell; the file's content comes first, so a refused
    // save puts the point back and ends the drag.
    if (line_.bendDrag) {
        if (!IsPointInDiagram(x, y)) return false;
        if (host_.online() || line_.found < 1) return false;
        GridPointF& p = line_.points[static_cast<std::size_t>(line_.found - 1)];
        if (p.x == cell.x && p.y == cell.y) return false;
        const GridPointF was = p;
        p = {static_cast<double>(cell.x), static_cast<double>(cell.y)};
        model::EditWrites writes(writeReport());
        if (saveLine(line_, 1, writes)) {
            lineDirty_ = true;
        } else {
            // The point stays where the file has it and the drag ends: one failure, one message.
            p = was;
            line_.bendDrag = false;
        }
        reload();
        return true;
    }
    bool redraw = false;
    if (moves_.moving()) {
        // Blocks may be dragged only while the cell stays in columns 2 to kGridColumns - 9 and
        // rows 2 to kGridRows - 5, and inside the selection's limits.
        if (!(1 < cell.x && cell.x <= kGridColumns - 9 && 1 < cell.y && cell.y <= kGridRows - 5)) return false;
        if (!IsMoveInsideLimits(moves_, limits_, cell.x, cell.y)) return false;
        moves_.SetDragPoint(cell.x, cell.y);
        // Whichever kind leads the drag passes its delta to the other two, so they all move
        // together.
        const auto d = moves_.GetDragDelta();
        if (comments_) comments_->SetDragDelta(d.dx, d.dy);
        if (figures_) figures_->SetDragDelta(d.dx, d.dy);
        redraw = true;
    } else if (comments_ && comments_->dragMoving()) {
        comments_->SetDragPoint(cell.x, cell.y);
        const auto d = comments_->GetDragDelta();
        moves_.SetDragDelta(d.x, d.y);
        if (figures_) figures_->SetDragDelta(d.x, d.y);
        redraw = true;
    } else if (figures_ && figures_->dragMoving()) {
        figures_->SetDragPoint(cell.x, cell.y);
        const auto d = figures_->GetDragDelta();
        moves_.SetDragDelta(d.x, d.y);
        if (comments_) comments_->SetDragDelta(d.x, d.y);
        redraw = true;
    }
    if (line_.mode != 0) {
        const GridPointF prev = previousPoint();
        const int px = TanGridToPixelF(prev.x, pitch_, scrollX_);
        const int py = TanGridToPixelF(prev.y, pitch_, scrollY_);
        // The rubber end follows the axis on which the pointer is further from the previous point
        // in pixels: previous point at (100, 100) and pointer at (130, 110) keeps the line
        // horizontal at prev.y.
        const GridPointF rubber = std::abs(py - y) > std::abs(px - x)
                                      ? GridPointF{prev.x, static_cast<double>(cell.y)}
                                      : GridPointF{static_cast<double>(cell.x), prev.y};
        if (!(rubber == line_.rubber)) {
            line_.rubber = rubber;
            redraw = true;
        }
    }
    if (comments_ && comments_->IsResizing()) {
        comments_->TrackResize(cell.x, cell.y);
        redraw = true;
    }
    return redraw;
}

bool AnaTanEditor::releaseLeft(int x, int y)
{
    // Releasing outside the diagram cancels every drag, a bend drag and any line being drawn, with
    // nothing stored.
    if (!IsPointInDiagram(x, y)) {
        moves_.EndDrag();
        if (comments_) comments_->EndDrag();
        if (figures_) figures_->EndDrag();
        line_.bendDrag = false;
        line_.mode = 0;
        line_.points.clear();
        return true;
    }
    const bool blocksMoved = moves_.EndDrag();
    const bool commentsMoved = comments_ && comments_->EndDrag();
    const bool figuresMoved = figures_ && figures_->EndDrag();
    if (blocksMoved || commentsMoved || figuresMoved) {
        // Online, the drag ends with nothing stored.
        if (host_.online()) return true;
        model::CBlockUndo* u = host_.undo();
        std::optional<model::UndoStep<model::CBlockUndo>> step;
        // Blocks, comments and figures are moved as one undo step.
        if (u) step.emplace(*u);
        writePositions(moves_.ApplyMove());
        if (comments_) comments_->MoveSelected();
        if (figures_) figures_->MoveSelected();
    }
    if (comments_ && comments_->IsResizing()) comments_->EndResize();
    // Every cell the point took was stored (and marked) as it came.
    if (line_.bendDrag && line_.mode == 0) line_.bendDrag = false;
    return true;
}

bool AnaTanEditor::pressRight(int x, int y)
{
    (void)x, (void)y;
    // Right-clicking during a bend drag ends it with one last save of the line as it stands.
    if (line_.bendDrag) {
        line_.bendDrag = false;
        // The drag stored every cell it took, and a cell not stored went back: the
        // line as it stands is the file's, whatever this write gives (a failure is told).
        model::EditWrites writes(writeReport());
        saveLine(line_, 1, writes);
        reload();
        return true;
    }
    if (line_.mode == 0) return false;
    // While drawing, a right-click removes the last bend and points the rubber from the previous
    // one; this compares grid cells, while moveMouse compares pixels.
    if (!line_.points.empty()) {
        line_.points.pop_back();
        const GridPointF prev = previousPoint();
        const GridPoint cell = cellOf(x, y);
        line_.rubber = std::abs(cell.y - prev.y) > std::abs(cell.x - prev.x)
                           ? GridPointF{prev.x, static_cast<double>(cell.y)}
                           : GridPointF{static_cast<double>(cell.x), prev.y};
        return true;
    }
    // With no bends left, drawing is cancelled and the menu disarmed, so the next contextMenu call
    // only re-arms it.
    line_.mode = 0;
    contextMenuArmed_ = false;
    return true;
}

bool AnaTanEditor::doubleClick(int x, int y)
{
    if (refuseOnline() || !IsPointInDiagram(x, y)) return false;
    const GridPoint cell = cellOf(x, y);
    // A comment under the point takes the double-click before any block does.
    if (comments_ && comments_->EditAt(cell.x, cell.y, host_.commentDialog())) return true;
    MoveRecord rec;
    // A block's box or one of its terminals opens the block's settings.
    if (CItemMoveList::HitTestBlock(diagram_.layout(), x, y, pitch_, scrollX_, scrollY_, rec) == BlockHit::Nothing)
        return false;
    currentBlock_ = rec.block;
    const bool written = BlockSetting(rec.block);
    // The view rereads the files however the dialog ended.
    afterBlockChange();
    return written;
}

ContextMenu AnaTanEditor::contextMenu(int x, int y)
{
    ContextMenu menu;
    // A disarmed menu is only armed, and an empty menu comes back.
    if (!contextMenuArmed_) {
        contextMenuArmed_ = true;
        return menu;
    }
    contextCell_ = cellOf(x, y);
    // The hit is reset on each call, so the commands act on this point only.
    contextHit_ = ContextHit{};
    if (refuseOnline() || !IsPointInDiagram(x, y)) return menu;
    bool commentNew = false, blockHit = false;
    const GridPoint cell = contextCell_;
    if (line_.mode == 0) {
        // Figures win over comments; a figure that was not already selected clears the other
        // selections.
        int fr = figures_ ? figures_->SelectAt(cell.x, cell.y, false) : 0;
        int cr = 0;
        if (fr != 0) {
            if (fr == 1) {
                deselectLine();
                moves_.Clear();
                if (comments_) comments_->RemoveAll();
            }
            figures_->EndDrag();
            contextHit_.figure = true;
        } else {
            cr = comments_ ? comments_->SelectAt(cell.x, cell.y, false) : 0;
            if (cr == 1) {
                deselectLine();
                commentNew = true;
                comments_->EndDrag();
                moves_.Clear();
                if (figures_) figures_->RemoveAll();
            } else if (cr == 2) {
                comments_->EndDrag();
            }
        }
        // Blocks are tested only when no figure was hit and no comment was newly selected.
        if (fr == 0 && cr != 1) {
            MoveRecord rec;
            const BlockHit hit =
                CItemMoveList::HitTestBlock(diagram_.layout(), x, y, pitch_, scrollX_, scrollY_, rec);
            if (hit == BlockHit::Box) {
                blockHit = true;
                contextHit_.block = rec.block;
                contextHit_.deletable = !undeletable(rec.block);
                // A multi-selection that holds the block is kept; otherwise it is replaced by the
                // block alone.
                if (moves_.IsMultiSelected()) {
                    if (!moves_.contains(rec.block)) {
                        deselectLine();
                        moves_.Clear();
                        moves_.Select(rec, false);
                    }
                } else {
                    deselectLine();
                    // A newly selected block drops comments and figures; otherwise the drag that
                    // Select may have started is ended.
                    if (moves_.Select(rec, false) == 1) {
                        if (comments_) comments_->RemoveAll();
                        if (figures_) figures_->RemoveAll();
                    } else {
                        moves_.EndDrag();
                    }
                }
                currentBlock_ = rec.block;
            } else if (hit == BlockHit::Terminal) {
                const DiagramBlock& b = diagram_.blocks[static_cast<std::size_t>(rec.block)];
                contextHit_.block = rec.block;
                contextHit_.side = rec.side;
                contextHit_.terminal = rec.terminal;
                if (rec.side == 1) {
                    const DiagramInput& in = b.inputs[static_cast<std::size_t>(rec.terminal)];
                    contextHit_.item = in.item;
                    contextHit_.connected = in.connected;
                } else {
                    contextHit_.item = b.outputs[static_cast<std::size_t>(rec.terminal)].terminal;
                }
            }
        }
    }
    // No menu is shown while a line is drawn or a bend is dragged.
    if (line_.mode != 0 || line_.bendDrag) return menu;
    menu.shown = true;
    auto& e = menu.entries;
    // Counts the kinds of selection present; with two or more, only Line Format and Reset Origin
    // are offered.
    const int kinds = (moves_.IsSelected() ? 1 : 0) + (comments_ && comments_->HasEntries() ? 1 : 0) +
                      (figures_ && figures_->HasEntries() ? 1 : 0);
    // A 0 entry stands between groups; the entries depend on what is selected or hit, checked in
    // this order.
    if (kinds >= 2 || commentNew) {
        e = {anacmd::LineFormat};
    } else if (line_.selected) {
        e = {anacmd::LineFormat, 0, anacmd::AddBreakpoint, anacmd::DeleteBreakpoint, 0, anacmd::DeleteLine};
    } else if (blockHit) {
        if (!moves_.IsMultiSelected() && contextHit_.deletable) e = {anacmd::DeleteFunction, 0};
        e.push_back(anacmd::ItemHelp);
    } else if (!selectedJumps_.empty()) {
        e = {anacmd::ItemHelp, 0, anacmd::DeleteLine};
    } else if (contextHit_.side == 1) {
        e = {anacmd::LineFormat, anacmd::AddJump};
        if (contextHit_.connected) e.insert(e.end(), {0, anacmd::SelectLine, anacmd::DeleteLine});
    } else if (contextHit_.side == 2) {
        e = {anacmd::LineFormat, 0, anacmd::AddJump};
    } else {
        e = {anacmd::LineFormat};
    }
    // The junction entry offers deletion when a figure was hit, and drawing otherwise.
    if (kinds < 2) {
        e.push_back(0);
        e.push_back(contextHit_.figure ? anacmd::DeleteJunction : anacmd::DrawJunction);
    }
    e.push_back(0);
    e.push_back(anacmd::ResetOrigin);
    return menu;
}

bool AnaTanEditor::isCommandEnabled(int id) const
{
    switch (id) {
    // Delete Line is enabled for a selected line, selected jump marks, or a connected input under
    // the menu.
    case anacmd::DeleteLine: return line_.selected || !selectedJumps_.empty() || contextHit_.connected;
    case anacmd::AddBreakpoint:
    case anacmd::DeleteBreakpoint: return line_.selected;
    default: return true;
    }
}

bool AnaTanEditor::runCommand(int id)
{
    switch (id) {
    case anacmd::LineFormat: return this->LineFormat();
    case anacmd::DeleteLine:
        // From the context menu, the line into the hit input is selected first, so it is the one
        // deleted.
        if (!line_.selected && contextHit_.connected) SelectConnectionLine(contextHit_.block, contextHit_.item);
        if (line_.selected) return DeleteConnectionLine();
        return DeleteSelection();
    case anacmd::DeleteFunction:
        // A deleted block is taken out of the selection again.
        if (DeleteFunction(contextHit_.block, true)) {
            moves_.Deselect(contextHit_.block);
            return true;
        }
        return false;
    case anacmd::SelectLine:
        if (contextHit_.connected) return SelectConnectionLine(contextHit_.block, contextHit_.item);
        return false;
    case anacmd::AddBreakpoint: return this->AddBreakpoint(contextCell_);
    case anacmd::DeleteBreakpoint: return this->DeleteBreakpoint(contextCell_);
    case anacmd::AddJump: return AddJumpAt(contextHit_.block, contextHit_.side, contextHit_.terminal);
    case anacmd::DrawJunction:
        if (refuseOnline() || !figures_) return false;
        // The junction is placed at the menu's cell in the host's current line colour.
        return figures_->AddFigure(contextCell_.x, contextCell_.y, host_.lineColour());
    case anacmd::DeleteJunction:
        if (refuseOnline() || !figures_) return false;
        figures_->DeleteSelected();
        return true;
    default: return false;
    }
}

}  // namespace kravin::wiring

// The selections of the communication view (boxes, jump labels, comments,
// figures), the break points of the selected connection, the layers and the
// deletion, align and undo hooks that work on them.
#include "dentan_editor.h"

#include "tan_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kravin::wiring::comm {

namespace {

// The comment area at pitch 16: 25000 x 3600 pixels.
constexpr int kCommentColumns = 25000 / 16;

// True when the rectangle x0..x1, y0..y1 lies wholly inside left..right, top..bottom, with the
// edges included. A point passes as a rectangle with x0 == x1 and y0 == y1.
bool holds(int left, int top, int right, int bottom, int x0, int y0, int x1, int y1)
{
    return left <= x0 && x1 <= right && top <= y0 && y1 <= bottom;
}

}  // namespace

// ---- boxes ----

bool DenTanEditor::isBoxSelected(const UnitRef& u) const
{
    // A linear search. boxes_ never holds a unit twice, because selectBox and selectInside test
    // membership before they push, and selectAll clears the list before it fills it.
    return std::find(boxes_.begin(), boxes_.end(), u) != boxes_.end();
}

// Returns 0 when the slot is missing or unused, or when add takes an already selected box back
// out. Returns 2 when the box is already selected and add is false; the whole box selection is
// then left as it is. Returns 1 when the box is newly selected, and without add it replaces all
// the others. The view starts a box drag on any nonzero result.
int DenTanEditor::selectBox(const UnitRef& u, bool add)
{
    // The valid() test comes first, so slot() is never asked about an empty reference.
    const model::CommLinkSlot* slot = u.valid() ? table_->slot(u.station, u.card) : nullptr;
    if (!slot || !slot->used) return 0;
    if (isBoxSelected(u)) {
        if (!add) return 2;
        std::erase(boxes_, u);
        return 0;
    }
    if (!add) boxes_.clear();
    boxes_.push_back(u);
    return 1;
}

// The corners may come in any order; the swaps normalise them. A box needs its whole outline
// inside the band, a comment its whole rectangle, and a figure only its anchor point. The view
// passes add as true on release, because its press has already cleared the selection when Ctrl was
// up.
void DenTanEditor::selectInside(int left, int top, int right, int bottom, bool add)
{
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (!add) clearSelection();
    // Cards -1 through 15 give 17 slots per station. Each used slot whose outline, x to x +
    // kBoxWidth and y + kBoxTop to y + kBoxBottom, fits in the band is appended once.
    for (int s = 0; s < model::kStations; ++s)
        for (int c = -1; c < 16; ++c) {
            const model::CommLinkSlot* slot = table_->slot(s, c);
            if (!slot || !slot->used) continue;
            if (holds(left, top, right, bottom, slot->x, slot->y + kBoxTop, slot->x + kBoxWidth, slot->y + kBoxBottom) &&
                !isBoxSelected({s, c}))
                boxes_.push_back({s, c});
        }
    // Either layer may not be open yet. The pointer test in the loop condition then skips the
    // whole loop.
    for (int i = 0; comments_ && i < model::kLayerSlots; ++i) {
        const model::CommentRecord& r = comments_->record(i);
        if (comments_->used(i) && holds(left, top, right, bottom, r.x, r.y, r.x + r.width, r.y + r.height))
            comments_->Select(i);
    }
    for (int i = 0; figures_ && i < model::kLayerSlots; ++i) {
        const model::FigureRecord& r = figures_->record(i);
        if (figures_->used(i) && holds(left, top, right, bottom, r.x, r.y, r.x, r.y)) figures_->Select(i);
    }
}

// Clears the boxes, the selected connection, the selected jump labels and both layers' selections.
// The waiting jumps in pending_ and any line being drawn are left alone.
void DenTanEditor::clearSelection()
{
    boxes_.clear();
    selected_ = {};
    selectedJumps_.clear();
    if (comments_) comments_->RemoveAll();
    if (figures_) figures_->RemoveAll();
}

// Selects every used box and everything in both layers. The selected connection is dropped, and
// selectedJumps_ is left as it was.
void DenTanEditor::selectAll()
{
    selected_ = {};
    if (figures_) figures_->SelectAll();
    if (comments_) comments_->SelectAll();
    boxes_.clear();
    for (int s = 0; s < model::kStations; ++s)
        for (int c = -1; c < 16; ++c)
            if (const model::CommLinkSlot* slot = table_->slot(s, c); slot && slot->used) boxes_.push_back({s, c});
}

// Any one kind of selection is enough. The layers count through HasEntries, the same test that
// moveSelection and deleteSelection use to decide whether to act on them.
bool DenTanEditor::hasSelection() const
{
    return !boxes_.empty() || selected_.valid() || !selectedJumps_.empty() || (comments_ && comments_->HasEntries()) ||
           (figures_ && figures_->HasEntries());
}

// ---- jump labels ----

int DenTanEditor::jumpAt(double a, double b) const
{
    // Scans the waiting jumps in order and returns the index of the first label under a, b, or -1
    // when none is hit. The label's row is its offset row when that is nonzero, otherwise the
    // anchor's row.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const TerminalRef& t = pending_[i].terminal;
        const model::CommLinkSlot* slot = t.valid() ? table_->slot(t.unit.station, t.unit.card) : nullptr;
        if (!slot) continue;
        int ax = 0, ay = 0;
        TerminalAnchor(slot->x, slot->y, t.index, &ax, &ay);
        const int kind = slot->terminals[static_cast<std::size_t>(t.index)].kind;
        const int y = DenTanLabelOffset(kind, t.index, slot->y, 4, 2, 3, 1);
        const double y0 = y ? y : ay;
        // The label runs from its anchor row seven pitches away from the box.
        const double y1 = t.index > 7 ? y0 + 7 : y0 - 7;
        // A hit needs a within 1.5 of the anchor column and b inside the label's span. For
        // example, index 3 with y0 = 20 spans 13..20, and an anchor at x 40 takes a from 38.5 to
        // 41.5.
        if (std::abs(a - ax) <= 1.5 && std::min(y0, y1) <= b && b <= std::max(y0, y1)) return static_cast<int>(i);
    }
    return -1;
}

// An index out of range is ignored. Jumps are matched by terminal and name, not by position, so a
// selected copy is found even after pending_ has shifted.
void DenTanEditor::toggleJump(int index)
{
    if (index < 0 || index >= static_cast<int>(pending_.size())) return;
    const PendingJump& j = pending_[static_cast<std::size_t>(index)];
    const auto same = [&](const PendingJump& k) { return k.terminal == j.terminal && k.name == j.name; };
    if (std::find_if(selectedJumps_.begin(), selectedJumps_.end(), same) != selectedJumps_.end())
        std::erase_if(selectedJumps_, same);
    else
        selectedJumps_.push_back(j);
}

// Packs a waiting jump into a link record: station, card + 1, terminal index + 11, format and
// colour, and at most 7 bytes of the name. restoreLink reverses each offset. For example, card -1
// with index 0 is stored as value[1] = 0 and value[2] = 11.
model::LinkRecord DenTanEditor::linkOf(const PendingJump& j, bool inUse) const
{
    model::LinkRecord r;
    std::memcpy(r.name, j.name.data(), std::min<std::size_t>(j.name.size(), 7));
    r.value[0] = j.terminal.unit.station;
    r.value[1] = j.terminal.unit.card + 1;
    r.value[2] = j.terminal.index + 11;
    r.value[4] = j.format;
    r.value[5] = static_cast<std::int32_t>(j.colour);
    r.inUse = inUse ? 1 : 0;
    return r;
}

// Rebuilds a jump from a record in linkOf's layout. Any matching jump is first removed from
// pending_ and from selectedJumps_. It is re-added, with any line in progress cancelled, only when
// inUse is 1. A record saved unused therefore removes the jump, and one saved in use brings it
// back.
void DenTanEditor::restoreLink(const model::LinkRecord& saved)
{
    PendingJump j;
    j.name = std::string(saved.name, ::strnlen(saved.name, 8));
    j.terminal = {{saved.value[0], saved.value[1] - 1}, saved.value[2] - 11};
    j.format = saved.value[4];
    j.colour = static_cast<std::uint32_t>(saved.value[5]);
    const auto same = [&](const PendingJump& k) { return k.terminal == j.terminal && k.name == j.name; };
    std::erase_if(pending_, same);
    std::erase_if(selectedJumps_, same);
    if (saved.inUse != 1) return;
    pending_.push_back(j);
    cancelLine();
}

// Returns false when online or when no label is selected. selectedJumps_ is emptied up front by
// exchange. Each jump gets an undo pair: kStationLinkRecord + 1 holds it in use before the
// removal, and kStationLinkRecord holds it unused after.
bool DenTanEditor::deleteSelectedJumps()
{
    if (host_.online() || selectedJumps_.empty()) return false;
    const std::vector<PendingJump> gone = std::exchange(selectedJumps_, {});
    for (const PendingJump& j : gone) {
        undo_.RecordLink(model::kStationLinkRecord + 1, linkOf(j, true));
        std::erase_if(pending_, [&](const PendingJump& k) { return k.terminal == j.terminal && k.name == j.name; });
        undo_.RecordLink(model::kStationLinkRecord, linkOf(j, false));
    }
    return true;
}

// which 1 prefers the line start while a line is being drawn; otherwise the selected connection is
// used. Terminal numbers are index + 11. When neither exists, the result is a default selection.
model::TerminalSelection DenTanEditor::terminalSelection(int which) const
{
    if (which == 1 && start_.valid()) return {start_.unit.station, start_.unit.card, start_.index + 11};
    if (!selected_.valid()) return {};
    return {selected_.unit.station, selected_.unit.card, selected_.index + 11};
}

// ---- break points of the selected connection ----

int DenTanEditor::breakPointAt(double a, double b, double tol) const
{
    // Returns the nearest break point within tol, or -1. Because the test is <=, an equal distance
    // goes to the later index. For example, with tol 0.5, points (3,4) and (3.4,4) and a click at
    // (3.2,4), both are 0.2 away and index 1 wins.
    const model::CommLinkTerminal* r =
        selected_.valid() ? table_->terminal(selected_.unit.station, selected_.unit.card, selected_.index + 11) : nullptr;
    if (!r) return -1;
    int best = -1;
    double bestDistance = tol;
    for (int i = 0; i < ClampPointCount(r->points); ++i) {
        const double d = std::hypot(a - r->pointX[static_cast<std::size_t>(i)], b - r->pointY[static_cast<std::size_t>(i)]);
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

bool DenTanEditor::pointEdit(const std::function<bool(model::DconImage&)>& change)
{
    // Edits go through the terminal's file, not the table: read, clamp the count, let change edit,
    // write back, rebuild. Outside a drag this method records the undo pair itself,
    // kStationLinkSecond + 1 before and kStationLinkSecond after a write that succeeded. During a
    // drag those halves come from dragBreakPoint and endBreakPointDrag. When change returns false,
    // nothing is written or recorded.
    if (host_.online() || !selected_.valid()) return false;
    // The file side numbers cards from 1, so card is card + 1 here, and the undo selection at
    // turns it back with card - 1.
    const int station = selected_.unit.station, card = selected_.unit.card + 1, number = selected_.index + 11;
    const model::StepDamage damage;  // the step's reads: the terminal's file and its holder's unit
    model::DconImage r = model::readDcon(station, card, number, unit_.workFolder);
    r.pointCount = ClampPointCount(r.pointCount);
    // A drag whose write failed moves the point no further until it ends: one failure, one message.
    if (pointDrag_ && pointDragFailed_) return false;
    if (!change(r)) return false;
    const model::TerminalSelection at{station, card - 1, number};
    if (!pointDrag_) {
        undo_.RecordConnection(model::kStationLinkSecond + 1, at);
        // A damaged file under the terminal takes no edit: its Undo could not give it back.
        if (damage.refuse(prompt_)) {
            rebuild();
            return false;
        }
    }
    bool ok = false;
    {
        // The braces end writes before the after half is recorded and the table is rebuilt.
        model::EditWrites writes(writeReport());
        ok = writes.take(model::writeDcon(station, card, number, r, unit_.workFolder));
    }
    if (!pointDrag_ && ok) undo_.RecordConnection(model::kStationLinkSecond, at);
    if (pointDrag_ && !ok) pointDragFailed_ = true;
    // The table comes from the file again: a point it did not take stays where it was.
    rebuild();
    return ok;
}

// Moves break point i of the selected connection to cell x, y. An unchanged position returns false
// and opens no undo step.
bool DenTanEditor::dragBreakPoint(int i, int x, int y)
{
    if (host_.online() || !selected_.valid()) return false;
    const model::CommLinkTerminal* t = table_->terminal(selected_.unit.station, selected_.unit.card, selected_.index + 11);
    if (!t || i < 0 || i >= ClampPointCount(t->points)) return false;
    if (t->pointX[static_cast<std::size_t>(i)] == x && t->pointY[static_cast<std::size_t>(i)] == y) return false;
    const model::TerminalSelection at{selected_.unit.station, selected_.unit.card, selected_.index + 11};
    // The drag is one undo step: its first half before the first move. A damaged file under
    // the terminal refuses the drag in one box; the point stays until the drag ends.
    if (!pointDrag_) {
        const model::StepDamage damage;
        // On the first move, the before half is recorded and pointDrag_ is set, so pointEdit skips
        // its own before half. A refusal sets pointDragFailed_, which blocks every later move
        // until endBreakPointDrag.
        undo_.RecordConnection(model::kStationLinkSecond + 1, at);
        pointDrag_ = true;
        if (damage.refuse(prompt_)) {
            pointDragFailed_ = true;
            return false;
        }
    }
    pointDrag_ = true;
    return pointEdit([&](model::DconImage& r) {
        // The count is checked again against the file's image, which is what gets written.
        if (i >= r.pointCount) return false;
        r.px[static_cast<std::size_t>(i)] = x;
        r.py[static_cast<std::size_t>(i)] = y;
        return true;
    });
}

// Closes a drag: clears both flags and records the after half if a connection is still selected.
// Returns false when no drag was running.
bool DenTanEditor::endBreakPointDrag()
{
    if (!pointDrag_) return false;
    pointDrag_ = false;
    pointDragFailed_ = false;
    if (selected_.valid())
        undo_.RecordConnection(model::kStationLinkSecond,
                               {selected_.unit.station, selected_.unit.card, selected_.index + 11});
    return true;
}

bool DenTanEditor::addBreakPointAt(double a, double b)
{
    const model::CommLinkTerminal* t =
        selected_.valid() ? table_->terminal(selected_.unit.station, selected_.unit.card, selected_.index + 11) : nullptr;
    // No point is added once the count reaches kMaxBreakPoints.
    if (!t || ClampPointCount(t->points) >= kMaxBreakPoints) return false;
    // The nearest segment of start, points, end takes the new point after its first end.
    const std::vector<QPoint> route = LinkRoute(*table_, *t);
    int segment = 0;
    double best = 1e300;
    // route[i - 1] to route[i] is segment i - 1, and its point index is where the new point goes.
    // With route start, P0, P1, end, the segment P0–P1 gives segment 1, and the points become P0,
    // new, P1. The segment from start to P0 gives 0, which inserts before P0.
    for (std::size_t i = 1; i < route.size(); ++i) {
        const double d = kravin::wiring::TanSegmentDistanceF(a, b, route[i - 1].x(), route[i - 1].y(), route[i].x(),
                                                             route[i].y())
                             .distance;
        if (d < best) {
            best = d;
            segment = static_cast<int>(i) - 1;
        }
    }
    // The click is rounded to the nearest cell; lround rounds halves away from zero.
    const int x = static_cast<int>(std::lround(a)), y = static_cast<int>(std::lround(b));
    return pointEdit([&](model::DconImage& r) {
        // Refused if the file already holds the maximum, or if it has fewer points than the route
        // had.
        if (r.pointCount >= kMaxBreakPoints || segment > r.pointCount) return false;
        // Shifts points segment..count-1 up by one to free the slot at segment.
        for (int k = r.pointCount; k > segment; --k) {
            r.px[static_cast<std::size_t>(k)] = r.px[static_cast<std::size_t>(k - 1)];
            r.py[static_cast<std::size_t>(k)] = r.py[static_cast<std::size_t>(k - 1)];
        }
        r.px[static_cast<std::size_t>(segment)] = x;
        r.py[static_cast<std::size_t>(segment)] = y;
        ++r.pointCount;
        return true;
    });
}

bool DenTanEditor::deleteBreakPointAt(double a, double b)
{
    // Only a point within one cell of the click is deleted.
    const int i = breakPointAt(a, b, 1.0);
    if (i < 0) return false;
    return pointEdit([&](model::DconImage& r) {
        if (i >= r.pointCount) return false;
        // Shifts the later points down by one, then zeroes the freed last slot.
        for (int k = i; k + 1 < r.pointCount; ++k) {
            r.px[static_cast<std::size_t>(k)] = r.px[static_cast<std::size_t>(k + 1)];
            r.py[static_cast<std::size_t>(k)] = r.py[static_cast<std::size_t>(k + 1)];
        }
        --r.pointCount;
        r.px[static_cast<std::size_t>(r.pointCount)] = 0;
        r.py[static_cast<std::size_t>(r.pointCount)] = 0;
        return true;
    });
}

// ---- layers ----

void DenTanEditor::openLayers()
{
    // Both layers open together over one environment: the host's setModified and message, the
    // shared layerUndo_, and the prompt. Each call replaces both maps.
    model::LayerEnv env;
    env.setModified = [this] { host_.setModified(); };
    env.message = [this](int id) { host_.message(id); };
    env.undo = layerUndo_.get();
    env.prompt = &prompt_;
    comments_ = std::make_unique<model::CCommentMap>(env, unit_.workFolder, model::kCommCommentFile);
    figures_ = std::make_unique<model::CFigureMap>(env, unit_.workFolder, model::kCommFigureFile);
}

model::CCommentMap& DenTanEditor::commentLayer()
{
    // Opened on first use. Either accessor opens both layers, so figureLayer with only figures_
    // missing also replaces comments_.
    if (!comments_) openLayers();
    return *comments_;
}

model::CFigureMap& DenTanEditor::figureLayer()
{
    if (!figures_) openLayers();
    return *figures_;
}

bool DenTanEditor::moveSelection(int dx, int dy)
{
    // Online, or a zero move, does nothing. whole makes the box and layer moves a single station
    // undo step.
    if (host_.online() || (dx == 0 && dy == 0)) return false;
    model::UndoStep<model::CStationUndo> whole(undo_);
    bool changed = false;
    const bool layers = (comments_ && comments_->HasEntries()) || (figures_ && figures_->HasEntries());
    if (layers) {
        model::LayerStep step(layerUndo_.get());
        if (comments_ && comments_->HasEntries()) {
            // Each layer is moved by running its drag sequence from the origin with the delta,
            // inside one LayerStep.
            comments_->BeginDrag(0, 0);
            comments_->SetDragDelta(dx, dy);
            comments_->MoveSelected();
            comments_->EndDrag();
        }
        if (figures_ && figures_->HasEntries()) {
            figures_->BeginDrag(0, 0);
            figures_->SetDragDelta(dx, dy);
            figures_->MoveSelected();
            figures_->EndDrag();
        }
        changed = true;
    }
    // moveBoxes comes before || so it always runs, even when a layer has already moved.
    if (!boxes_.empty()) changed = moveBoxes(boxes_, dx, dy) || changed;
    return changed;
}

bool DenTanEditor::align(int how)
{
    if (host_.online()) return false;
    // Left, center and right alignment use this width. The layers cap it at kCommentColumns, 1562:
    // dx 24 gives 1536 and is kept, while dx 30 gives 1920 and is capped to 1562.
    const int width = sheet_.dx * 64;
    // Cleared before, so only the current boxes enter the layout, and cleared again after, so none
    // are left behind.
    layout_->ClearRecords();
    for (const UnitRef& u : boxes_) {
        const model::CommLinkSlot* slot = table_->slot(u.station, u.card);
        if (!slot || !slot->used) continue;
        model::CardRecord r;
        r.station = u.station;
        r.card = u.card;
        r.x = slot->x;
        r.y = slot->y;
        layout_->SelectCard(r, true);
    }
    // The current station and card are restored after the layout calls.
    const int station = unit_.g_curStation, card = unit_.g_curCard;
    if (layout_->HasRecords()) {
        // how 0 aligns left, 1 center, and any other value right.
        if (how == 0) layout_->AlignLeft(width);
        else if (how == 1) layout_->AlignCenter(width);
        else layout_->AlignRight(width);
    }
    layout_->ClearRecords();
    {
        model::LayerStep step(layerUndo_.get());
        const auto alignLayer = [&](auto& layer) {
            if (!layer || !layer->HasEntries()) return;
            if (how == 0) layer->AlignLeft();
            else if (how == 1) layer->AlignCenter(std::min(width, kCommentColumns));
            else layer->AlignRight(std::min(width, kCommentColumns));
        };
        alignLayer(comments_);
        alignLayer(figures_);
    }
    unit_.g_curStation = station;
    unit_.g_curCard = card;
    // All selection is cleared and the table rebuilt, even when nothing was selected. The result
    // is true whenever offline.
    clearSelection();
    rebuild();
    return true;
}

bool DenTanEditor::addJunction(int x, int y)
{
    // The figure layer must already be open; this does not open it. The new junction takes the
    // current colour_.
    if (host_.online() || !figures_) return false;
    return figures_->AddFigure(x, y, static_cast<std::int32_t>(colour_));
}

bool DenTanEditor::deleteJunctions()
{
    // HasEntries gates the delete, so with no figure selected the result is false.
    if (host_.online() || !figures_ || !figures_->HasEntries()) return false;
    figures_->DeleteSelected();
    return true;
}

bool DenTanEditor::deleteSelection()
{
    // The order is: both layers without asking, boxes only after prompt 8101 is answered OK, the
    // selected connection, then the jump labels. Each call sits before || so all of them run.
    if (host_.online()) return false;
    bool changed = false;
    if (comments_ && comments_->HasEntries()) {
        comments_->DeleteSelected();
        changed = true;
    }
    if (figures_ && figures_->HasEntries()) {
        figures_->DeleteSelected();
        changed = true;
    }
    if (!boxes_.empty()) {
        if (prompt_.message(8101, {}, model::Buttons::OkCancel, model::Icon::Question) == model::Answer::Ok) {
            // The loop walks a copy, so removals do not depend on boxes_ staying unchanged. Cancel
            // keeps the devices but still drops the box selection.
            const std::vector<UnitRef> gone = boxes_;
            for (const UnitRef& u : gone) changed = removeDevice(u, false) || changed;
        }
        boxes_.clear();
    }
    if (selected_.valid()) changed = deleteSelectedLine() || changed;
    changed = deleteSelectedJumps() || changed;
    return changed;
}

}  // namespace kravin::wiring::comm

/*
 * Keeps a diagram's comment boxes in the fixed slot block held by LayerBlock and writes the whole
 * block back to its layer file after each change. Every change to a slot goes through AddRecord,
 * DeleteAt, SetText, SetRect or RestoreSlot, each ending in Write. The interactive actions (add,
 * edit, move, delete) also pass each changed slot's record before and after to the undo recorder
 * through note, when the environment has one. A resize must go CheckResizeHandle, BeginResize,
 * TrackResize, EndResize, which share resizeArmed_, resizing_, resizeHandle_ and resizeRect_.
 */
#include "comment_layer.h"

#include "KRAVinA.h"
#include "text_codec.h"

#include <cstdio>

namespace kravin::model {

// The block the base reads and writes must be exactly the 100 records of 284 bytes that this file
// lays out.
static_assert(CCommentMap::kBlockBytes == kCommentBlockBytes);

namespace {

// The whole field is zeroed first so no old bytes stay after a shorter text, and the text is cut
// by trimDbcs to at most 255 bytes so the last byte stays NUL.
void putText(CommentRecord& rec, std::string_view text)
{
    std::memset(rec.text, 0, sizeof rec.text);
    const std::string fitted = trimDbcs(text, sizeof rec.text - 1);
    std::memcpy(rec.text, fitted.data(), fitted.size());
}

// Only the flag, text and colour are reset; position and size stay in the slot.
void clearComment(CommentRecord& rec)
{
    rec.inUse = kSlotFree;
    std::memset(rec.text, 0, sizeof rec.text);
    rec.colour = 0;
}

}  // namespace

std::string commentFileName(int station, int card)
{
    char name[32];
    // "%.2i" pads to at least two digits: station 3, card 7 gives "AC_COM0307.KRAB".
    std::snprintf(name, sizeof name, "%s%.2i%.2i%s", "AC_COM", station, card, ".KRAB");
    return name;
}

CCommentMap::CCommentMap(LayerEnv env, std::string folder, std::string fileName, const unsigned char* block)
    : LayerBlock(std::move(env), std::move(folder), std::move(fileName), block)
{
    // A text that fills its field without a NUL is cut at the field's end.
    for (auto& rec : block_) rec.text[sizeof rec.text - 1] = '\0';
}

CCommentMap::CCommentMap(LayerEnv env, std::string folder, std::string fileName)
    : CCommentMap(std::move(env), std::move(folder), std::move(fileName), nullptr)
{
}

// Builds the map from a block the caller already holds rather than from the file; the private
// constructor still cuts each text at its field's end.
CCommentMap CCommentMap::CopyConstruct(const unsigned char* block, LayerEnv env, std::string folder,
                                       std::string fileName)
{
    return CCommentMap(std::move(env), std::move(folder), std::move(fileName), block);
}

void CCommentMap::note(int kind, int slot, const CommentRecord& rec) const
{
    // Without an undo recorder in the environment the change is simply not recorded.
    if (env_.undo) env_.undo->RecordComment(kind, slot, rec);
}

std::optional<int> CCommentMap::HitTest(int x, int y) const
{
    // Slots are scanned in order, so where boxes overlap the lowest slot wins; edges count, so a
    // box at x 10 with width 5 is hit for x 10 to 15.
    for (int s = 0; s < kLayerSlots; ++s) {
        const auto& r = record(s);
        if (r.inUse == kSlotUsed && r.x <= x && x <= r.x + r.width && r.y <= y && y <= r.y + r.height)
            return s;
    }
    return std::nullopt;
}

int CCommentMap::SelectAt(int x, int y, bool add)
{
    return selectSlot(HitTest(x, y), x, y, add);
}

void CCommentMap::MoveSelected()
{
    const Point d = GetDragDelta();
    LayerStep step(env_.undo);
    for (auto& [slot, copy] : selection_) {
        if (!used(slot)) continue;
        CommentRecord before = record(slot);
        // A box whose write failed stays where its file has it, and so do the rest.
        if (!SetRect(slot, before.x + d.x, before.y + d.y, before.width, before.height)) break;
        // The selection's copy is refreshed from the slot so it matches what was written.
        copy = record(slot);
        note(16, slot, before);
        note(15, slot, copy);
    }
    // Reset even when a write stopped the loop, so a later drag delta starts from zero.
    dragStart_ = dragCurrent_ = {0, 0};
}

bool CCommentMap::CheckResizeHandle(int x, int y)
{
    if (selection_.size() != 1 || resizing_) return false;
    const int slot = selection_.begin()->first;
    const auto& r = record(slot);
    const int left = r.x, top = r.y, right = r.x + r.width, bottom = r.y + r.height;
    // Only points on or inside the box go further; a point inside but off the border leaves handle
    // 0 and disarms.
    if (x < left || x > right || y < top || y > bottom) return false;
    int handle = 0;
    if (r.inUse == kSlotUsed) {
        const bool onLeft = x == left, onRight = x == right, onTop = y == top, onBottom = y == bottom;
        // Example: box x 2, y 3, width 4, height 2; point (6, 5) lies on the bottom and right
        // edges and gives handle 5.
        if (onTop) handle = onLeft ? 1 : onRight ? 3 : 2;
        else if (onBottom) handle = onLeft ? 7 : onRight ? 5 : 6;
        else if (onRight) handle = 4;
        else if (onLeft) handle = 8;
    }
    resizeArmed_ = handle != 0;
    if (resizeArmed_) resizeHandle_ = handle;
    return resizeArmed_;
}

bool CCommentMap::BeginResize()
{
    // A resize can start only after CheckResizeHandle armed a handle for a single selection; any
    // pending drag is cancelled so the mouse moves resize instead.
    if (selection_.size() != 1 || !resizeArmed_) return false;
    resizing_ = true;
    dragArmed_ = dragMoving_ = false;
    return true;
}

void CCommentMap::TrackResize(int x, int y)
{
    if (!resizing_) return;
    const auto& r = record(selection_.begin()->first);
    const int L = r.x, T = r.y, W = r.width, H = r.height;
    // Each moved edge stops one cell short of the opposite edge: with L 2 and W 4, handle 8
    // dragged to x 9 gives left min(9, 5) = 5, width 1.
    const int minLeft = std::min(x, L + W - 1), minTop = std::min(y, T + H - 1);
    const int maxRight = std::max(x, L + 1), maxBottom = std::max(y, T + 1);
    Rect n{L, T, L + W, T + H};
    switch (resizeHandle_) {
    case 1: n.left = minLeft; n.top = minTop; break;
    case 2: n.top = minTop; break;
    case 3: n.top = minTop; n.right = maxRight; break;
    case 4: n.right = maxRight; break;
    case 5: n.right = maxRight; n.bottom = maxBottom; break;
    case 6: n.bottom = maxBottom; break;
    case 7: n.left = minLeft; n.bottom = maxBottom; break;
    case 8: n.left = minLeft; break;
    default: return;
    }
    // Only the preview rectangle changes while tracking; the record is written once, in EndResize.
    resizeRect_ = n;
    resizeValid_ = true;
}

bool CCommentMap::EndResize()
{
    bool applied = false;
    if (resizing_ && resizeValid_ && selection_.size() == 1) {
        auto& [slot, copy] = *selection_.begin();
        const Rect& n = resizeRect_;
        // The rectangle's right and bottom turn back into width and height; nothing is written
        // unless TrackResize stored a valid rectangle.
        applied = SetRect(slot, n.left, n.top, n.right - n.left, n.bottom - n.top);
        if (applied) copy = record(slot);
    }
    resizeRect_ = {};
    // All resize state is cleared whether or not the write succeeded.
    resizeValid_ = resizeArmed_ = resizing_ = false;
    return applied;
}

bool CCommentMap::AddAt(int x, int y, CommentDialog& dialog, const std::function<Point(std::string_view)>& fit)
{
    CommentDialogData data;
    data.mode = 0;
    // A cancelled dialog leaves everything unchanged; the full check comes after the dialog, so
    // the text is asked for before the user is told there is no room.
    if (!dialog.run(data)) return false;
    if (firstFree() < 0) {
        message(kMsgCommentsFull);
        return false;
    }
    LayerStep step(env_.undo);
    // compact is passed a callback that notes each changed slot's before and after, and
    // clearComment for slots it empties.
    compact([this](int slot, const CommentRecord& before, const CommentRecord& after) {
        note(14, slot, before);
        note(13, slot, after);
    }, clearComment);
    CommentRecord rec;
    rec.colour = data.colour;
    rec.x = x;
    rec.y = y;
    rec.inUse = kSlotUsed;
    putText(rec, data.text);
    const Point size = fit ? fit(rec.textView()) : Point{kNewCommentSize, kNewCommentSize};
    // The fitted size never goes below kNewCommentSize: a fit of 3 by 2 still gives a 5 by 5 box.
    rec.width = std::max(kNewCommentSize, size.x);
    rec.height = std::max(kNewCommentSize, size.y);
    // The free slot is taken after compact has run, and AddRecord picks the same first free slot
    // again.
    const int slot = firstFree();
    const CommentRecord before = record(slot);
    // Nothing is noted for undo when AddRecord refuses or its write fails.
    if (!AddRecord(rec)) return false;
    note(14, slot, before);
    note(13, slot, record(slot));
    return true;
}

bool CCommentMap::EditAt(int x, int y, CommentDialog& dialog)
{
    // Returns false only when no box is at the point; a cancelled dialog or a failed store still
    // returns true.
    const auto hit = HitTest(x, y);
    if (!hit) return false;
    const int slot = *hit;
    const CommentRecord before = record(slot);
    CommentDialogData data;
    data.mode = 1;
    data.text = std::string(before.textView());
    data.colour = before.colour;
    if (dialog.run(data)) {
        // Delete ticked in the dialog empties the slot; otherwise the text and colour are
        // replaced.
        const bool stored = data.deleteRequested ? DeleteAt(slot) : SetText(slot, data.text, data.colour);
        if (stored) {
            note(16, slot, before);
            note(15, slot, record(slot));
        }
        RemoveAll();
    }
    return true;
}

bool CCommentMap::AddRecord(CommentRecord rec)
{
    const int slot = firstFree();
    if (slot < 0) {
        message(kMsgCommentsFull);
        return false;
    }
    // The record is stamped with its own index and its text forced to end in NUL before it is
    // stored.
    rec.slot = slot;
    rec.text[sizeof rec.text - 1] = '\0';
    at(slot) = rec;
    return Write();
}

bool CCommentMap::DeleteAt(int slot)
{
    if (!used(slot)) return false;
    clearComment(at(slot));
    return Write();
}

bool CCommentMap::SetText(int slot, std::string_view text, std::int32_t colour)
{
    if (!used(slot)) return false;
    putText(at(slot), text);
    at(slot).colour = colour;
    return Write();
}

bool CCommentMap::SetRect(int slot, int x, int y, int width, int height)
{
    if (!used(slot)) return false;
    auto& r = at(slot);
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    return Write();
}

bool CCommentMap::RestoreSlot(int slot, const CommentRecord& rec)
{
    // validSlot rather than used, so undo can put a free record back into a slot; a selected slot
    // whose restored record is free drops out of the selection.
    if (!validSlot(slot)) return false;
    at(slot) = rec;
    at(slot).text[sizeof rec.text - 1] = '\0';
    if (auto it = selection_.find(slot); it != selection_.end()) {
        if (rec.inUse == kSlotUsed)
            it->second = record(slot);
        else
            selection_.erase(it);
    }
    return Write(false);
}

void CCommentMap::DeleteSelected()
{
    {
        LayerStep step(env_.undo);
        for (const auto& entry : selection_) {
            const int slot = entry.first;
            if (!used(slot)) continue;
            const CommentRecord before = record(slot);
            if (!DeleteAt(slot)) break;
            note(14, slot, before);
            note(13, slot, record(slot));
        }
    }
    RemoveAll();
}

void CCommentMap::alignTo(int (*place)(const CommentRecord&, int), int width)
{
    for (auto& [slot, copy] : selection_) {
        if (!used(slot)) continue;
        const auto& r = record(slot);
        // Only x changes; y and size are kept, the loop stops at the first failed write, and
        // nothing is noted for undo.
        if (!SetRect(slot, place(r, width), r.y, r.width, r.height)) break;
        copy = record(slot);
    }
}

void CCommentMap::AlignLeft()
{
    alignTo([](const CommentRecord&, int) { return 1; }, 0);
}

void CCommentMap::AlignCenter(int width)
{
    // Integer halves: for a view 40 wide and a box 7 wide, x is 20 - 3 = 17.
    alignTo([](const CommentRecord& r, int w) { return w / 2 - r.width / 2; }, width);
}

void CCommentMap::AlignRight(int width)
{
    // For a view 40 wide and a box 7 wide, x is 40 - 7 - 2 = 31.
    alignTo([](const CommentRecord& r, int w) { return w - r.width - 2; }, width);
}

Point CCommentMap::GetExtent() const
{
    Point e;
    for (const auto& r : block_) {
        if (r.inUse != kSlotUsed) continue;
        // The right and bottom reach over used boxes only; free slots keep their old rectangles
        // but do not count.
        e.x = std::max(e.x, r.x + r.width);
        e.y = std::max(e.y, r.y + r.height);
    }
    return e;
}

}  // namespace kravin::model

/*
 * Keeps the junction dots of one layer file in 100 slots. Each edit changes the records in memory
 * and then writes the whole block through the layer's Write. Adds, moves and deletes report each
 * touched slot's contents to the undo store, before as kind 20 and after as kind 19, inside one
 * LayerStep, so each of those operations undoes as one step. HitTest and SelectAt pick the slots
 * that MoveSelected, DeleteSelected and the align calls work on. RestoreSlot puts a saved slot
 * back without telling of a failed write.
 */
#include "figure_layer.h"

#include "KRAVinA.h"

#include <cstdio>

namespace kravin::model {

// The template's block size, 24 bytes × 100 slots, must equal the 2400 bytes the layer file holds.
static_assert(CFigureMap::kBlockBytes == kFigureBlockBytes);

namespace {

// The slot number is kept, so a cleared record still names its own slot.
void clearFigure(FigureRecord& rec)
{
    rec.inUse = kSlotFree;
    rec.x = rec.y = rec.colour = rec.diameter = 0;
}

}  // namespace

std::string figureFileName(int station, int card)
{
    char name[32];
    // The %.2i pads to two digits: station 3, card 7 gives "AC_TENBYOU0307.KRAB".
    std::snprintf(name, sizeof name, "%s%.2i%.2i%s", "AC_TENBYOU", station, card, ".KRAB");
    return name;
}

CFigureMap::CFigureMap(LayerEnv env, std::string folder, std::string fileName, const unsigned char* block)
    : LayerBlock(std::move(env), std::move(folder), std::move(fileName), block)
{
}

CFigureMap::CFigureMap(LayerEnv env, std::string folder, std::string fileName)
    : CFigureMap(std::move(env), std::move(folder), std::move(fileName), nullptr)
{
}

CFigureMap CFigureMap::CopyConstruct(const unsigned char* block, LayerEnv env, std::string folder,
                                     std::string fileName)
{
    return CFigureMap(std::move(env), std::move(folder), std::move(fileName), block);
}

void CFigureMap::note(int kind, int slot, const FigureRecord& rec) const
{
    // With no undo wired, nothing is recorded.
    if (env_.undo) env_.undo->RecordFigure(kind, slot, rec);
}

std::optional<int> CFigureMap::HitTest(int x, int y) const
{
    for (int s = 0; s < kLayerSlots; ++s) {
        const auto& r = record(s);
        // Diameter 5 gives d = 2, so a dot at (10,10) is hit for x and y from 8 to 12. A new dot
        // of diameter 1 is hit only on its own cell. The lowest matching slot wins.
        const int d = r.diameter / 2;
        if (r.inUse == kSlotUsed && r.x - d <= x && x <= r.x + d && r.y - d <= y && y <= r.y + d) return s;
    }
    return std::nullopt;
}

int CFigureMap::SelectAt(int x, int y, bool add)
{
    return selectSlot(HitTest(x, y), x, y, add);
}

bool CFigureMap::AddFigure(int x, int y, std::int32_t colour)
{
    // A full layer refuses the dot without a word.
    if (firstFree() < 0) return false;
    // The step opens before compact, so the notes for moved slots and those for the new dot undo
    // together.
    LayerStep step(env_.undo);
    compact([this](int slot, const FigureRecord& before, const FigureRecord& after) {
        note(20, slot, before);
        note(19, slot, after);
    }, clearFigure);
    // After compaction the first free slot follows the used ones: used slots 0, 2 and 5 become 0,
    // 1 and 2, and the new dot goes into 3.
    const int slot = firstFree();
    const FigureRecord before = record(slot);
    // AddRecord writes the whole block, compaction included; a failed write reads the file back
    // into the block.
    if (!AddRecord({0, x, y, colour, 1, kSlotUsed})) return false;
    note(20, slot, before);
    note(19, slot, record(slot));
    return true;
}

bool CFigureMap::AddRecord(FigureRecord rec)
{
    const int slot = firstFree();
    if (slot < 0) return false;
    // The record's slot field is set to the slot it lands in.
    rec.slot = slot;
    at(slot) = rec;
    return Write();
}

bool CFigureMap::DeleteAt(int slot)
{
    if (!used(slot)) return false;
    clearFigure(at(slot));
    return Write();
}

bool CFigureMap::SetPos(int slot, int x, int y, int diameter)
{
    if (!used(slot)) return false;
    auto& r = at(slot);
    r.x = x;
    r.y = y;
    r.diameter = diameter;
    return Write();
}

bool CFigureMap::RestoreSlot(int slot, const FigureRecord& rec)
{
    if (!validSlot(slot)) return false;
    at(slot) = rec;
    // A selected slot's copy is refreshed, or dropped when the restored record is not in use.
    if (auto it = selection_.find(slot); it != selection_.end()) {
        if (rec.inUse == kSlotUsed)
            it->second = rec;
        else
            selection_.erase(it);
    }
    // With false, a failed write is not told here.
    return Write(false);
}

void CFigureMap::MoveSelected()
{
    const Point d = GetDragDelta();
    {
        LayerStep step(env_.undo);
        for (auto& [slot, copy] : selection_) {
            if (!used(slot)) continue;
            const FigureRecord before = record(slot);
            // Each moved dot gets diameter 1. A failed write ends the loop, and the block then
            // holds what the file holds.
            if (!SetPos(slot, before.x + d.x, before.y + d.y, 1)) break;
            copy = record(slot);
            note(20, slot, before);
            note(19, slot, copy);
        }
    }
    // Reset after the step has closed, so GetDragDelta gives (0,0) until the next drag.
    dragStart_ = dragCurrent_ = {0, 0};
}

void CFigureMap::DeleteSelected()
{
    {
        LayerStep step(env_.undo);
        for (const auto& entry : selection_) {
            const int slot = entry.first;
            if (!used(slot)) continue;
            const FigureRecord before = record(slot);
            if (!DeleteAt(slot)) break;
            note(20, slot, before);
            note(19, slot, record(slot));
        }
    }
    // The selection is cleared once every selected slot has been deleted.
    RemoveAll();
}

void CFigureMap::alignTo(int (*place)(int width), int width)
{
    for (auto& [slot, copy] : selection_) {
        if (!used(slot)) continue;
        // Only x comes from place(width); y is kept.
        if (!SetPos(slot, place(width), record(slot).y, 1)) break;
        copy = record(slot);
    }
}

void CFigureMap::AlignLeft()
{
    alignTo([](int) { return 1; }, 0);
}

void CFigureMap::AlignCenter(int width)
{
    // Width 40 puts dots at x = 20; AlignRight with width 40 puts them at 38.
    alignTo([](int w) { return w / 2; }, width);
}

void CFigureMap::AlignRight(int width)
{
    // Every aligned dot gets diameter 1.
    alignTo([](int w) { return w - 1 - 1; }, width);
}

Point CFigureMap::GetExtent() const
{
    Point e;
    for (const auto& r : block_) {
        e.x = std::max(e.x, r.x);
        e.y = std::max(e.y, r.y);
    }
    return e;
}

}  // namespace kravin::model

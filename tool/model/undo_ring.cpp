/*
 * Moves a cursor around four slots of snapshot pointers. Push writes at the cursor and advances,
 * Step(-1) moves back for Undo and Step(+1) forward for Redo. depth_ counts the steps Undo can
 * still take, and newest_ marks where Redo ends.
 */
#include "undo_ring.h"

namespace kravin::model {

void CUndoRing::Reset()
{
    slot_.fill(nullptr);
    atOldest_ = atNewest_ = true;
    oldest_ = cursor_ = newest_ = depth_ = 0;
}

int CUndoRing::Push(void* p)
{
    slot_[cursor_] = p;
    cursor_ = (cursor_ + 1) % Depth;
    newest_ = cursor_;
    // Once the ring is full, the slot the cursor reaches next holds the oldest snapshot. After
    // five pushes depth stays 4 and the first snapshot is overwritten on the next push.
    if (depth_ >= Depth)
        oldest_ = cursor_;
    else
        ++depth_;
    atOldest_ = false;
    atNewest_ = true;
    return cursor_;
}

void CUndoRing::DropRedo()
{
    newest_ = cursor_;
    atNewest_ = true;
}

std::vector<int> CUndoRing::ReachablePositions() const
{
    std::vector<int> positions;
    // Undo positions count back from the slot before the cursor, up to depth_ of them.
    for (int k = 1; k <= depth_; ++k) positions.push_back((cursor_ - k + Depth) % Depth);
    if (!atNewest_) {
        int redo = (newest_ - cursor_ + Depth) % Depth;
        // When newest_ equals the cursor while Redo is still possible, all four slots lie ahead of
        // the cursor.
        if (redo == 0) redo = Depth;
        for (int k = 0; k < redo; ++k) positions.push_back((cursor_ + k) % Depth);
    }
    return positions;
}

void* CUndoRing::Step(int n)
{
    if (n < 0) {
        if (depth_ <= 0 || atOldest_) return nullptr;
        // Wraps from slot 0 back to slot 3.
        cursor_ = (cursor_ == 0 ? Depth : cursor_) - 1;
        if (cursor_ == oldest_) atOldest_ = true;
        atNewest_ = false;
        --depth_;
        return slot_[cursor_];
    }
    if (n == 0) return slot_[cursor_];
    if (atNewest_) return nullptr;
    void* p = slot_[cursor_];
    cursor_ = (cursor_ + 1) % Depth;
    if (cursor_ == newest_) atNewest_ = true;
    atOldest_ = false;
    ++depth_;
    return p;
}

}  // namespace kravin::model

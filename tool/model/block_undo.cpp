/*
 * Undo histories of the block editors and of the sequence step view, built on SnapshotStore.
 * Record captures the state a kind names as an even (before) or odd (after) image of the current
 * unit. restoreEntry writes an image back into its unit file and, while that unit is current, into
 * the host's tables and view. scopesOf, changedBy and unchanged report what a pair of images
 * touches or whether it changed anything.
 */
#include "block_undo.h"

#include "KRAVinA.h"
#include "step_table.h"

#include <algorithm>
#include <cstring>

namespace kravin::model {

namespace {

// The analog view when it is the active one.
UndoView* analogView(BlockUndoHost& host)
{
    UndoView* view = host.activeView();
    return view && view->kind() == WiringViewKind::Analog ? view : nullptr;
}

bool inRange(int v, int count) { return v >= 0 && v < count; }

}  // namespace

void CBlockUndo::Clear(bool force)
{
    // unit_.update is evaluated first on every call, so the kept unit follows the host even when
    // force alone empties the history.
    if (unit_.update(host_.station(), host_.card()) || force) clearHistory();
}

bool CBlockUndo::Record(int kind)
{
    // Only kinds 1..8 pass; the capture below is chosen by entry.kind, the value PairKind gives
    // for the requested kind.
    if (kind < kBlockData || kind > kBlockPosition + 1) return false;
    BlockUndoEntry entry;
    entry.kind = PairKind(kind);
    entry.station = host_.station();
    entry.card = host_.card();
    const std::string folder = host_.workFolder();

    switch (entry.kind) {
    case kBlockData: {
        BlockUndoEntry::Block b;
        b.group = host_.currentGroup();
        b.special = host_.specialGroupMode();
        // In special-group mode the group is a 1-based index into kSpecialGroupTable: group 8
        // reads block 27, and 0 or anything past 14 is refused.
        if (b.special) {
            if (!inRange(b.group - 1, static_cast<int>(kSpecialGroupTable.size()))) return false;
            b.block = kSpecialGroupTable[static_cast<std::size_t>(b.group - 1)];
        } else {
            if (!inRange(b.group, kUnitBlocks)) return false;
            b.block = b.group;
        }
        b.code = host_.blockCode(b.block);
        b.data = readBlock(b.block);
        entry.image = b;
        break;
    }
    case kLineFirstEnd:
    case kLineSecondEnd: {
        UndoView* view = analogView(host_);
        if (!view) return false;
        // This selects the first or second end of the view's selected line; an end outside the
        // unit's blocks or items captures nothing.
        const LineEnd end = view->selectedLineEnd(entry.kind == kLineFirstEnd ? 1 : 2);
        if (!inRange(end.block, kUnitBlocks) || !inRange(end.item, kBlockItems)) return false;
        BlockUndoEntry::Line l;
        l.block = end.block;
        l.item = end.item;
        KRAVinA_Data_Item_Get(l.block, l.item, l.itemText.data());
        l.line = readAcon(entry.station, entry.card, l.block, l.item, folder);
        entry.image = l;
        break;
    }
    case kBlockPosition: {
        UndoView* view = analogView(host_);
        if (!view || !inRange(view->currentBlock(), kUnitBlocks)) return false;
        BlockUndoEntry::Position p;
        p.block = view->currentBlock();
        KRAVinA_Data_XY_Get(p.block, &p.x, &p.y);
        entry.image = p;
        break;
    }
    default:
        return false;
    }
    // Even kinds save the before image and always succeed; odd kinds return whether saveAfter
    // accepted the after image.
    if (kind % 2 == 0) {
        saveBefore(kind, std::move(entry));
        return true;
    }
    return saveAfter(kind, std::move(entry));
}

bool CBlockUndo::RecordComment(int kind, int slot, const CommentRecord& record)
{
    if (kind < kCommentAdd || kind > kCommentChange + 1) return false;
    BlockUndoEntry entry{PairKind(kind), host_.station(), host_.card(), CommentSlot{slot, record}};
    if (kind % 2 == 0) {
        saveBefore(kind, std::move(entry));
        return true;
    }
    return saveAfter(kind, std::move(entry));
}

bool CBlockUndo::RecordLink(int kind, const LinkRecord& record)
{
    if (kind != kJumpRecord && kind != kJumpRecord + 1) return false;
    // Link and figure entries store their odd kind directly rather than through PairKind.
    BlockUndoEntry entry{kJumpRecord, host_.station(), host_.card(), record};
    if (kind % 2 == 0) {
        saveBefore(kind, std::move(entry));
        return true;
    }
    return saveAfter(kind, std::move(entry));
}

bool CBlockUndo::RecordFigure(int kind, int slot, const FigureRecord& record)
{
    if (kind != kFigure && kind != kFigure + 1) return false;
    BlockUndoEntry entry{kFigure, host_.station(), host_.card(), FigureSlot{slot, record}};
    if (kind % 2 == 0) {
        saveBefore(kind, std::move(entry));
        return true;
    }
    return saveAfter(kind, std::move(entry));
}

bool CBlockUndo::restoreEntry(const BlockUndoEntry& e, bool)
{
    const std::string folder = host_.workFolder();
    UndoView* view = analogView(host_);
    bool ok = true;

    // Block, line and position images each load the entry's unit file, change it and write it
    // back.
    if (const auto* b = std::get_if<BlockUndoEntry::Block>(&e.image)) {
        UnitHead head;
        loadUnit(e.station, e.card, folder, head);
        putBlock(b->block, b->data);
        // The code goes into the unit head at kCodeBytes per block, so block 3's code starts at
        // byte 3 * kCodeBytes.
        std::memcpy(head.data() + kCodeBytes * b->block, b->code.data(), kCodeBytes);
        ok = writeUnit(e.station, e.card, head, folder);
        // The tables in memory are the current unit's: a step of another unit
        // changes its file only.
        if (e.station == host_.station() && e.card == host_.card()) {
            host_.setBlockCode(b->block, b->code);
            host_.setCurrentGroup(b->group, b->special);
            if (view) view->forgetBlockHeight(b->block);
        }
    } else if (const auto* l = std::get_if<BlockUndoEntry::Line>(&e.image)) {
        UnitHead head;
        loadUnit(e.station, e.card, folder, head);
        KRAVinA_Data_Item_Set(l->block, l->item, l->itemText.data());
        ok = writeUnit(e.station, e.card, head, folder);
        // Each write comes before && ok, so the line and the Acon file are still written after an
        // earlier failure, and ok ends false if any of them failed.
        ok = putAcon(e.station, e.card, l->block, l->item, l->line, folder) && ok;
        ok = KRAVinA_Acon_Write(e.station, libraryCard(e.card), folder.c_str()) == 0 && ok;
    } else if (const auto* p = std::get_if<BlockUndoEntry::Position>(&e.image)) {
        UnitHead head;
        loadUnit(e.station, e.card, folder, head);
        KRAVinA_Data_XY_Set(p->block, p->x, p->y);
        ok = writeUnit(e.station, e.card, head, folder);
    } else if (const auto restored = RestoreViewImage(view, e.image)) {
        ok = *restored;
    }
    host_.setModified();
    return ok;
}

void CSeqBlkUndo::Clear(bool force)
{
    if (unit_.update(host_.station(), host_.card()) || force) clearHistory();
}

UnitScopes CBlockUndo::scopesOf(const BlockUndoEntry& e) const
{
    // Block, line and position images touch their one block, comment, link and figure images touch
    // the unit's layers, and an empty image touches nothing.
    if (const auto* b = std::get_if<BlockUndoEntry::Block>(&e.image))
        return {UnitScope::Block(e.station, e.card, b->block)};
    if (const auto* l = std::get_if<BlockUndoEntry::Line>(&e.image))
        return {UnitScope::Block(e.station, e.card, l->block)};
    if (const auto* p = std::get_if<BlockUndoEntry::Position>(&e.image))
        return {UnitScope::Block(e.station, e.card, p->block)};
    if (std::holds_alternative<std::monostate>(e.image)) return {};
    return {UnitScope::Layers(e.station, e.card)};
}

bool CBlockUndo::unchanged(const Snapshot& s) const
{
    // Only block-data pairs can be unchanged: any other image makes this false, while two empty
    // sides give true.
    if (s.before.size() != s.after.size()) return false;
    for (std::size_t i = 0; i < s.before.size(); ++i) {
        const auto* a = std::get_if<BlockUndoEntry::Block>(&s.before[i].image);
        const auto* b = std::get_if<BlockUndoEntry::Block>(&s.after[i].image);
        if (!a || !b || a->block != b->block || a->code != b->code || !(a->data == b->data)) return false;
    }
    return true;
}

SeqBlkEntry CSeqBlkUndo::capture(int blockGroup) const
{
    SeqBlkEntry e;
    e.station = host_.station();
    e.card = host_.card();
    e.steps = host_.captureSteps();
    // Outside the sequence group range no block is kept and blockGroup stays 0.
    if (blockGroup >= kFirstSeqGroup && blockGroup <= kLastSeqGroup) {
        e.blockGroup = blockGroup;
        e.block = host_.captureBlock(blockGroup);
    }
    return e;
}

bool CSeqBlkUndo::Record(int kind, int blockGroup)
{
    // Kind 2 is the before image and kind 1 the after; both are saved as pair 1, and any other
    // kind records nothing.
    if (kind == 2) {
        // A history holds the steps of one unit.
        Clear(false);
        saveBefore(1, capture(blockGroup));
        return true;
    }
    if (kind == 1) return saveAfter(1, capture(blockGroup));
    return false;
}

bool CSeqBlkUndo::restoreEntry(const SeqBlkEntry& e, bool)
{
    // The steps go into the current unit: never those of another.
    if (e.station != host_.station() || e.card != host_.card()) return false;
    // The block first: the steps then write its codes over it as they were.
    bool ok = e.blockGroup == 0 || host_.restoreBlock(e.blockGroup, e.block);
    // restoreSteps runs even when the block restore failed; ok is false if either of them failed.
    ok = host_.restoreSteps(e.steps) && ok;
    host_.setModified();
    return ok;
}

UnitScopes CSeqBlkUndo::scopesOf(const SeqBlkEntry& e) const
{
    return {UnitScope::Blocks(e.station, e.card, kFirstSeqGroup, kLastSeqGroup)};
}

namespace {

// The sequence groups whose marker, codes or block differ between two images.
UnitScope seqGroupsChanged(const SeqBlkEntry& a, const SeqBlkEntry& b)
{
    UnitScope scope;
    scope.station = b.station;
    scope.card = b.card;
    // Steps are stored row by row, one row per group, with 89 steps of 6 chars each, so row k
    // begins at byte k * 534.
    constexpr std::size_t row = SeqImage::kSteps * SeqImage::kCodeWidth;
    for (int k = 0; k < SeqImage::kRows; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const int group = kFirstSeqGroup + k;
        const bool codes = std::memcmp(a.steps.steps.data() + i * row, b.steps.steps.data() + i * row, row) != 0;
        // A block difference counts only for a group that one of the images holds a block for, and
        // then only when the groups or the block contents differ.
        const bool block = (a.blockGroup == group || b.blockGroup == group) &&
                           (a.blockGroup != b.blockGroup || !(a.block == b.block));
        if (codes || block || a.steps.markers[i] != b.steps.markers[i]) scope.blocks.set(static_cast<std::size_t>(group));
    }
    return scope;
}

}  // namespace

UnitScopes CSeqBlkUndo::changedBy(const Snapshot& s) const
{
    // Only the first image of each side is compared; with either side empty no scope is reported.
    if (s.before.empty() || s.after.empty()) return {};
    return {seqGroupsChanged(s.before.front(), s.after.front())};
}

bool CSeqBlkUndo::unchanged(const Snapshot& s) const
{
    // This is true only for one image on each side whose comparison sets no group bit.
    if (s.before.size() != 1 || s.after.size() != 1) return false;
    const UnitScopes changed = changedBy(s);
    return std::none_of(changed.begin(), changed.end(), [](const UnitScope& c) { return c.blocks.any(); });
}

}  // namespace kravin::model

/*
 * Keeps one slot per view kind and opens, raises and closes the child frames through a FrameHost,
 * asking the editors through ViewHooks before anything is dropped. Opening a sequence or block
 * view closes the views it replaces and records each in reopenFlags_. When the replacing frame is
 * destroyed, frameDestroyed turns those bits into a list posted to runReopens. Every opener
 * follows the same order: the leave checks, raising an existing slot, the start-value reset,
 * marking the slot opening, then create. closingAll_ suppresses all reopening while the frames are
 * torn down.
 */
#include "view_manager.h"

namespace kravin::shell {

ViewManager::ViewManager(FrameHost& host, ViewHooks& hooks) : host_(host), hooks_(hooks) {}

// A fixed rectangle per kind; Ninth and any unlisted kind fall through to the 400 by 300 fallback,
// and each result is marked valid.
Placement ViewManager::defaultPlacement(ViewKind kind)
{
    switch (kind) {
    case ViewKind::System: return {true, 0, 0, 1001, 482};
    case ViewKind::AnaTan:
    case ViewKind::DenTan: return {true, 0, 0, 796, 482};
    case ViewKind::SeqBlk: return {true, 0, 0, 826, 482};
    case ViewKind::Ladder: return {true, 0, 0, 931, 482};
    case ViewKind::Ht9: return {true, 50, 10, 700, 500};
    case ViewKind::BlkList: return {true, 0, 0, 961, 487};
    case ViewKind::Print: return {true, 0, 0, 10, 10};
    case ViewKind::Ninth: break;
    }
    return {true, 0, 0, 400, 300};
}

// Only states, the view values and the flags are cleared; hasFrame and the saved placements stay,
// so the next frames reuse their last rectangles.
void ViewManager::reset()
{
    for (auto& s : slots_) {
        s.state = SlotClosed;
        s.viewValue = 0;
    }
    reopenFlags_ = 0;
    commandFlags_ = AppCommandFlags{};
}

// A wiring view without a frame has nothing to commit and never blocks.
bool ViewManager::canLeave(ViewKind wiringKind)
{
    return !frameExists(wiringKind) || hooks_.commitWiringEdit(wiringKind);
}

bool ViewManager::mayLeaveFor(ViewKind target, std::initializer_list<ViewKind> closing)
{
    std::optional<ViewKind> active = host_.activeFrameKind();
    for (ViewKind kind : closing) {
        if (!canLeave(kind)) return false;
        // A closing view that is also the active one has just been asked, so it is not asked a
        // second time below.
        if (active == kind) active.reset();
    }
    // A wiring view left behind another one keeps its edits but asks first.
    if (!active || *active == target || (*active != ViewKind::AnaTan && *active != ViewKind::DenTan)) return true;
    return canLeave(*active);
}

bool ViewManager::checkLadderSaved()
{
    return !hooks_.ladderPending() || hooks_.commitLadder();
}

// Turns the after-block bits into their after-sequence forms, for example 0x10 becomes 0x01, so
// the Ladder or SeqBlk close takes them.
void ViewManager::toSeqForm()
{
    if (reopenFlags_ & ReopenSystemAfterBlk) reopenFlags_ = (reopenFlags_ & ~ReopenSystemAfterBlk) | ReopenSystemAfterSeq;
    if (reopenFlags_ & ReopenDenTanAfterBlk) reopenFlags_ = (reopenFlags_ & ~ReopenDenTanAfterBlk) | ReopenDenTanAfterSeq;
}

// Turns the after-sequence bits into their after-block forms, for example 0x02 becomes 0x20, so
// takeSeqBits skips them and they wait for the block views to close.
void ViewManager::toBlkForm()
{
    if (reopenFlags_ & ReopenSystemAfterSeq) reopenFlags_ = (reopenFlags_ & ~ReopenSystemAfterSeq) | ReopenSystemAfterBlk;
    if (reopenFlags_ & ReopenDenTanAfterSeq) reopenFlags_ = (reopenFlags_ & ~ReopenDenTanAfterSeq) | ReopenDenTanAfterBlk;
}

// Test-and-clear: each reopen bit is handed out at most once.
bool ViewManager::takeFlag(int bit)
{
    if (!(reopenFlags_ & bit)) return false;
    reopenFlags_ &= ~bit;
    return true;
}

int ViewManager::create(ViewKind kind)
{
    ViewSlot& s = slot(kind);
    FrameGeometry geometry;
    // A saved rectangle wins only when one was recorded; Print and Ninth always use the default.
    geometry.rect = placementSaved(kind) && s.placement.valid ? s.placement : defaultPlacement(kind);
    geometry.maximized = maximizedChildren_ && kind != ViewKind::Print;
    geometry.hidden = kind == ViewKind::Print;
    hooks_.prepareFrame(kind);
    if (!host_.createFrame(kind, geometry)) {
        // A frame that could not be made leaves its slot free for the next try.
        s.state = SlotClosed;
        s.hasFrame = false;
        return -1;
    }
    s.hasFrame = true;
    // Print is never promoted from opening, so its slot stays opening while its frame exists.
    if (kind != ViewKind::Print && s.state == SlotOpening) s.state = SlotOpen;
    hooks_.frameOpened(kind);
    return 0;
}

void ViewManager::close(ViewKind kind)
{
    // Before returning, the host is expected to report the destruction through frameDestroyed,
    // which clears hasFrame.
    if (frameExists(kind)) host_.destroyFrame(kind);
    // A host that did not report the destruction still leaves the slot free.
    if (frameExists(kind)) frameDestroyed(kind, {});
}

bool ViewManager::raiseIfPresent(ViewKind kind, bool repaint)
{
    // An opening slot counts as present but has no frame yet to raise, which keeps an opener from
    // running twice.
    const int st = state(kind);
    if (st == SlotClosed) return false;
    if (st != SlotOpening) host_.raiseFrame(kind, repaint);
    return true;
}

int ViewManager::openSystem() { return openSystemOrDenTan(ViewKind::System); }
int ViewManager::openDenTan() { return openSystemOrDenTan(ViewKind::DenTan); }
int ViewManager::openBlkList() { return openBlkListOrAnaTan(ViewKind::BlkList); }
int ViewManager::openAnaTan() { return openBlkListOrAnaTan(ViewKind::AnaTan); }

int ViewManager::openSystemOrDenTan(ViewKind kind)
{
    if (!mayLeaveFor(kind, {ViewKind::AnaTan})) return -1;
    if (frameExists(ViewKind::Ladder)) {
        if (!checkLadderSaved()) return -1;
        toSeqForm();
        // Only the System and DenTan bits survive; the block and sequence views are not brought
        // back over this one.
        reopenFlags_ &= ~(ReopenSeqAfterLadder | ReopenBlkListAfterSeq | ReopenAnaTanAfterSeq);
        close(ViewKind::Ladder);
    }
    if (frameExists(ViewKind::SeqBlk)) {
        toSeqForm();
        reopenFlags_ &= ~(ReopenBlkListAfterSeq | ReopenAnaTanAfterSeq);
        close(ViewKind::SeqBlk);
    }
    // Taken before the closes, because the closes clear hasFrame.
    const bool replaced = frameExists(ViewKind::BlkList) || frameExists(ViewKind::AnaTan);
    close(ViewKind::BlkList);
    close(ViewKind::AnaTan);
    // The views those frames had replaced come back after this one is made;
    // this one stays in front of them.
    if (replaced)
        host_.post([this, kind] {
            if (frameExists(kind)) host_.raiseFrame(kind, false);
        });

    // Only System asks for a repaint when it is raised.
    if (raiseIfPresent(kind, kind == ViewKind::System)) return 0;
    hooks_.resetStartValues(kind);
    setState(kind, SlotOpening);
    return create(kind);
}

int ViewManager::openBlkListOrAnaTan(ViewKind kind)
{
    if (!mayLeaveFor(kind, {ViewKind::DenTan})) return -1;
    // The bit records that the sequence form is left for this block view.
    const int bit = kind == ViewKind::BlkList ? ReopenBlkListAfterSeq : ReopenAnaTanAfterSeq;
    if (frameExists(ViewKind::Ladder)) {
        if (!checkLadderSaved()) return -1;
        toBlkForm();
        // The seq-after-ladder bit is replaced, so the ladder's close no longer reopens SeqBlk.
        reopenFlags_ = (reopenFlags_ & ~ReopenSeqAfterLadder) | bit;
        close(ViewKind::Ladder);
    }
    if (frameExists(ViewKind::SeqBlk)) {
        toBlkForm();
        reopenFlags_ |= bit;
        close(ViewKind::SeqBlk);
    }
    // This check comes after the Ladder and SeqBlk closes, so a refusal still leaves them closed.
    if (!hooks_.unitAllowsBlockViews()) return -1;

    if (raiseIfPresent(kind, false)) return 0;
    hooks_.resetStartValues(kind);
    // Marked opening before System and DenTan close, so a reopen run posted meanwhile finds this
    // view present and stops.
    setState(kind, SlotOpening);
    if (frameExists(ViewKind::System)) {
        close(ViewKind::System);
        commandFlags_.systemCommand = false;
        reopenFlags_ |= ReopenSystemAfterBlk;
    }
    if (frameExists(ViewKind::DenTan)) {
        close(ViewKind::DenTan);
        commandFlags_.denTanCommand = false;
        reopenFlags_ |= ReopenDenTanAfterBlk;
    }
    return create(kind);
}

int ViewManager::openSeqBlk()
{
    if (!mayLeaveFor(ViewKind::SeqBlk, {ViewKind::AnaTan, ViewKind::DenTan})) return -1;
    if (frameExists(ViewKind::Ladder)) {
        if (!checkLadderSaved()) return -1;
        // The ladder's own destruction may post reopens; runReopens drops them once SeqBlk is
        // opening.
        close(ViewKind::Ladder);
    }
    if (!hooks_.unitAllowsBlockViews()) return -1;

    if (raiseIfPresent(ViewKind::SeqBlk, false)) return 0;
    hooks_.resetStartValues(ViewKind::SeqBlk);
    // Each view closed below gets its after-sequence bit, to return when SeqBlk or its ladder
    // closes.
    setState(ViewKind::SeqBlk, SlotOpening);
    if (frameExists(ViewKind::System)) {
        reopenFlags_ |= ReopenSystemAfterSeq;
        commandFlags_.systemCommand = false;
        close(ViewKind::System);
    }
    if (frameExists(ViewKind::DenTan)) {
        reopenFlags_ |= ReopenDenTanAfterSeq;
        commandFlags_.denTanCommand = false;
        close(ViewKind::DenTan);
    }
    if (frameExists(ViewKind::BlkList)) {
        reopenFlags_ |= ReopenBlkListAfterSeq;
        close(ViewKind::BlkList);
    }
    if (frameExists(ViewKind::AnaTan)) {
        reopenFlags_ |= ReopenAnaTanAfterSeq;
        close(ViewKind::AnaTan);
    }
    return create(ViewKind::SeqBlk);
}

int ViewManager::openLadder()
{
    if (!mayLeaveFor(ViewKind::Ladder, {})) return -1;
    if (raiseIfPresent(ViewKind::Ladder, false)) return 0;
    hooks_.resetStartValues(ViewKind::Ladder);
    setState(ViewKind::Ladder, SlotOpening);
    return create(ViewKind::Ladder);
}

int ViewManager::openHt9()
{
    if (!mayLeaveFor(ViewKind::Ht9, {})) return -1;
    if (raiseIfPresent(ViewKind::Ht9, false)) return 0;
    // Cancelling the connection leaves the slot closed and the command flag untouched.
    if (!hooks_.chooseHt9Connection()) return -1;
    hooks_.resetStartValues(ViewKind::Ht9);
    setState(ViewKind::Ht9, SlotOpening);
    const int result = create(ViewKind::Ht9);
    // The HT-9 command is disabled only while a frame exists; frameDestroyed sets it again.
    if (result == 0) commandFlags_.ht9Command = false;
    return result;
}

int ViewManager::openPrint()
{
    // Print skips the leave checks and the start-value reset.
    if (frameExists(ViewKind::Print)) return 0;
    setState(ViewKind::Print, SlotOpening);
    return create(ViewKind::Print);
}

void ViewManager::closePrint() { close(ViewKind::Print); }

int ViewManager::open(ViewKind kind)
{
    switch (kind) {
    case ViewKind::System: return openSystem();
    case ViewKind::DenTan: return openDenTan();
    case ViewKind::BlkList: return openBlkList();
    case ViewKind::AnaTan: return openAnaTan();
    case ViewKind::SeqBlk: return openSeqBlk();
    case ViewKind::Ladder: return openLadder();
    case ViewKind::Ht9: return openHt9();
    case ViewKind::Print: return openPrint();
    case ViewKind::Ninth: break;
    }
    // Ninth and any other kind are refused.
    return -1;
}

void ViewManager::closeAllViews()
{
    // The earlier value is restored afterwards, so a shutdown already begun stays in force.
    const bool was = closingAll_.exchange(true);
    // HT-9 and Print are left open; destroyFrame does not ask the views, so no veto applies here.
    for (ViewKind kind : {ViewKind::Ladder, ViewKind::SeqBlk, ViewKind::AnaTan, ViewKind::BlkList, ViewKind::DenTan,
                          ViewKind::System})
        close(kind);
    closingAll_ = was;
}

bool ViewManager::frameMayClose(ViewKind kind)
{
    switch (kind) {
    case ViewKind::Ladder:
        // The backup is restored on every allowed close, whether or not an edit was pending.
        if (hooks_.ladderPending() && !hooks_.confirmDiscardLadder()) return false;
        hooks_.restoreLadderBackup();
        return true;
    case ViewKind::AnaTan:
    case ViewKind::DenTan: return hooks_.commitWiringEdit(kind);
    default: return true;
    }
}

void ViewManager::frameDestroyed(ViewKind kind, const Placement& placement)
{
    ViewSlot& s = slot(kind);
    // A second report of the same frame, for example close()'s fallback, changes nothing.
    if (!s.hasFrame) return;
    if (placementSaved(kind) && placement.valid) s.placement = placement;
    hooks_.frameClosing(kind);
    s.state = SlotClosed;
    s.hasFrame = false;
    // The HT-9 command comes back with its view gone.
    if (kind == ViewKind::Ht9) commandFlags_.ht9Command = true;
    // The slot is already cleared at this point, so a reopened view gets a fresh slot.
    if (closingAll_) return;

    std::vector<ViewKind> reopen;
    auto takeSeqBits = [&] {
        if (takeFlag(ReopenSystemAfterSeq)) reopen.push_back(ViewKind::System);
        if (takeFlag(ReopenDenTanAfterSeq)) reopen.push_back(ViewKind::DenTan);
        if (takeFlag(ReopenBlkListAfterSeq)) reopen.push_back(ViewKind::BlkList);
        if (takeFlag(ReopenAnaTanAfterSeq)) reopen.push_back(ViewKind::AnaTan);
    };
    switch (kind) {
    case ViewKind::AnaTan:
    case ViewKind::BlkList: {
        const ViewKind partner = kind == ViewKind::AnaTan ? ViewKind::BlkList : ViewKind::AnaTan;
        // Example: BlkList and AnaTan both open after System was replaced (0x10); closing BlkList
        // keeps 0x10 until AnaTan closes as well.
        if (!frameExists(partner) && state(ViewKind::SeqBlk) == SlotClosed) {
            if (takeFlag(ReopenSystemAfterBlk)) reopen.push_back(ViewKind::System);
            if (takeFlag(ReopenDenTanAfterBlk)) reopen.push_back(ViewKind::DenTan);
        }
        break;
    }
    case ViewKind::SeqBlk:
        // With the ladder still open, the bits wait for the ladder's close.
        if (!frameExists(ViewKind::Ladder)) takeSeqBits();
        break;
    case ViewKind::Ladder:
        // The ladder brings back SeqBlk alone; the after-sequence bits stay for SeqBlk's own later
        // close.
        if (takeFlag(ReopenSeqAfterLadder))
            reopen.push_back(ViewKind::SeqBlk);
        else
            takeSeqBits();
        break;
    default: break;
    }
    // The views reopen once this destruction is over, each one finished
    // before the next, since every opener makes its frame at once.
    if (!reopen.empty()) host_.post([this, reopen] { runReopens(reopen); });
}

void ViewManager::runReopens(const std::vector<ViewKind>& kinds)
{
    // A block or sequence view opened since the close stays: the views it
    // replaced are not brought back over it.
    for (ViewKind kind : {ViewKind::BlkList, ViewKind::AnaTan, ViewKind::SeqBlk, ViewKind::Ladder})
        if (state(kind) != SlotClosed) return;
    // Each open call finishes before the next, in the order System, DenTan, BlkList, AnaTan as
    // collected above.
    for (ViewKind kind : kinds) {
        if (closingAll_) return;
        open(kind);
    }
}

}  // namespace kravin::shell

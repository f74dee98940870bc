/*
 * Hosts the sequential control block view and the ladder view over one SequenceSession made from
 * the context's unit and prompt. makeView builds either view with callbacks back into this object,
 * and decorateFrame adds their info and button bars. The ladder bar buttons and the view manager
 * hooks forward to the session. When the ladder is shown, the sequential frame is destroyed and a
 * reopen flag is set for it. Whenever the ladder is prepared, confirmed or edited,
 * publishLadderPlan pushes its contact and coil addresses to the monitor, and monitorValues reads
 * the published results back for the view.
 */
#include "sequence_views.h"

#include "block_setting_dialog.h"
#include "child_frame.h"
#include "command_ids.h"
#include "ladder_monitor.h"
#include "main_frame.h"
#include "online_monitor.h"
#include "select_contact.h"
#include "shared_dialogs.h"
#include "theme.h"
#include "view_bar.h"
#include "info_bar.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>

namespace kravin::shell {

SequenceViews::SequenceViews(SequenceViewsContext context)
    : context_(std::move(context)),
      session_(std::make_unique<sequence::SequenceSession>(*context_.unit, *context_.prompt, context_.setModified))
{
    session_->online = context_.online;
    session_->histories = context_.histories;
    // The session's undo store joins the shared histories only when a registry was given.
    if (context_.histories) session_->seqUndo.JoinHistories(*context_.histories);
    // Comment visibility starts from the stored setting only when a getter is supplied; otherwise
    // the session keeps its own default.
    if (context_.commentsShown) session_->ladder.g_ladderShowComments = context_.commentsShown();
    // The ladder replaces the sequential frame, which comes back when it closes.
    MainFrame* frame = context_.frame;
    // Once the ladder's slot holds its frame, so that nothing else reopens.
    connect(frame, &MainFrame::viewShown, this, [frame](int kind) {
        // Only the ladder's viewShown matters; every other kind is ignored.
        if (kind != static_cast<int>(ViewKind::Ladder)) return;
        frame->post([frame] {
            ViewManager& views = frame->views();
            // The posted step checks both frames again, so it does nothing if either one is
            // already gone by the time it runs.
            if (!views.frameExists(ViewKind::Ladder) || !views.frameExists(ViewKind::SeqBlk)) return;
            // The flag is OR'd in so that any other reopen flags survive.
            views.setReopenFlags(views.reopenFlags() | ReopenSeqAfterLadder);
            frame->destroyFrame(ViewKind::SeqBlk);
            frame->refresh();
        });
    });
}

SequenceViews::~SequenceViews()
{
    // The QPointer is null when the dialog is already gone, so it is deleted here only while it
    // still exists.
    if (keyHelp_) delete keyHelp_.data();
}

QWidget* SequenceViews::makeView(ViewKind kind)
{
    MainFrame* frame = context_.frame;
    if (kind == ViewKind::SeqBlk) {
        sequence::SeqViewContext c;
        c.session = session_.get();
        c.prompt = context_.prompt;
        c.language = context_.language;
        c.online = context_.online;
        c.openLadder = [this] { openLadder(); };
        // A context-supplied editMnemonic takes precedence; otherwise this object's own
        // editMnemonic handles the group.
        c.editMnemonic = context_.editMnemonic ? context_.editMnemonic : [this](int group) { return editMnemonic(group); };
        if (context_.theme) c.style.font = context_.theme->font12;
        auto* view = new sequence::SeqBlkView(std::move(c));
        view->setWindowTitle(res::qmessage(6003, context_.language).trimmed());
        connect(view, &sequence::SeqBlkView::selectionChanged, frame, [frame] { frame->refresh(); });
        return view;
    }
    if (kind == ViewKind::Ladder) {
        ladder::LadderViewContext c;
        c.session = session_.get();
        c.prompt = context_.prompt;
        c.language = context_.language;
        c.online = context_.online;
        c.monitorValues = [this] { return monitorValues(); };
        c.toggleKeyHelp = [this] { toggleKeyHelp(); };
        const res::Language language = context_.language;
        model::UnitContext* unit = context_.unit;
        // The chosen block and terminal are written into group and item only on OK; Cancel returns
        // false and leaves both as they were.
        c.browseContact = [unit, language](int& group, int& item) {
            // Over the Enter Parameter dialog that asked, so the focus goes back to it.
            ladder::SelectContactDialog d(ladder::BuildContactGroups(*unit), group, item, language,
                                          QApplication::activeModalWidget());
            if (d.exec() != QDialog::Accepted) return false;
            group = d.block();
            item = d.terminal();
            return true;
        };
        // The font the print also breaks the terminal comments in.
        c.style.font = ladder::LadderFont();
        c.gridShown = context_.gridShown;
        c.background = context_.background;
        auto* view = new ladder::LadderView(std::move(c));
        // Each edit republishes the monitor plan before the frame refresh, so that the monitor
        // follows the edited grid.
        connect(view, &ladder::LadderView::edited, this, [this, frame] {
            publishLadderPlan();
            frame->refresh();
        });
        return view;
    }
    return nullptr;
}

sequence::SeqBlkView* SequenceViews::seqView() const
{
    ChildFrame* f = context_.frame->frame(ViewKind::SeqBlk);
    // Null when there is no sequential frame or when its view is not a SeqBlkView.
    return f ? qobject_cast<sequence::SeqBlkView*>(f->view()) : nullptr;
}

ladder::LadderView* SequenceViews::ladderView() const
{
    ChildFrame* f = context_.frame->frame(ViewKind::Ladder);
    return f ? qobject_cast<ladder::LadderView*>(f->view()) : nullptr;
}

void SequenceViews::decorateFrame(ViewKind kind, ChildFrame& frame)
{
    // Only the sequential and ladder frames get bars here; every other kind returns at once.
    if (kind != ViewKind::SeqBlk && kind != ViewKind::Ladder) return;
    MainFrame* m = context_.frame;
    const res::Language l = context_.language;
    auto tx = [l](const char* en, const char* ja) { return QString::fromUtf8(l == res::Language::Japanese ? ja : en); };
    model::UnitContext* unit = context_.unit;
    const bool ladder = kind == ViewKind::Ladder;
    auto* info = new InfoBar(ladder ? seqbar::LadderInfo : seqbar::SeqBlkInfo, [unit] {
        InfoBarUnit u;
        // A negative station or card means that no unit is current, so the bar gets an empty
        // InfoBarUnit.
        if (unit->g_curStation < 0 || unit->g_curCard < 0) return u;
        u.station = unit->g_curStation;
        u.card = unit->g_curCard;
        u.kind = std::string(unit->model());
        u.version = std::string(unit->version());
        return u;
    });
    if (ladder) {
        sequence::SequenceSession* s = session_.get();
        info->paintExtra = [s](QPainter& p, const QRect&) {
            char text[16];
            // The group is printed with two digits, for example group 3 gives "GROUP:03", which
            // fits the 16-byte buffer.
            std::snprintf(text, sizeof text, "GROUP:%02d", s->group());
            p.setPen(Qt::black);
            p.drawText(380, 8 + p.fontMetrics().ascent(), QString::fromLatin1(text));
        };
    }
    frame.addTopBar(info);

    auto* bar = new ViewBar(ladder ? seqbar::LadderBar : seqbar::SeqBlkBar);
    if (!ladder) {
        bar->addButton(seqbar::SeqBlkList, tx("Function Block List", "機能ブロック一覧"), [m] {
            m->views().openBlkList();
            m->refresh();
        });
        bar->addButton(
            seqbar::SeqLadder, tx("Ladder Setting", "ラダー設定"), [this] { openLadder(); },
            [this, m] { return session_->LadderAllowed() && m->views().frameExists(ViewKind::SeqBlk); });
        bar->addCloseButton(seqbar::SeqClose, tx("Close", "閉じる"), [m] { m->destroyFrame(ViewKind::SeqBlk); });
    } else {
        bar->addButton(seqbar::LadderSeq, tx("Sequential Control Block Setting", "シーケンス制御ブロック設定"),
                       [this] { ladderClose(); });
        // From the right edge inward: Close, Cancel, the comment switch, Confirm.
        bar->addRightButton(seqbar::LadderConfirm, tx("Confirm", "確定"), [this] { ladderConfirm(); });
        bar->addRightButton(seqbar::LadderComment, commentCaption(), [this] { ladderToggleComments(); });
        bar->addRightButton(seqbar::LadderCancel, tx("Cancel", "キャンセル"), [this] { ladderCancel(); });
        bar->addCloseButton(seqbar::LadderClose, tx("Close", "閉じる"), [this] { ladderClose(); });
    }
    // bar->button returns null for ids the bar lacks, so one list covers both bars; NoFocus keeps
    // a click from taking the focus away from the view.
    for (int id : {seqbar::SeqBlkList, seqbar::SeqLadder, seqbar::SeqClose, seqbar::LadderSeq, seqbar::LadderConfirm,
                   seqbar::LadderComment, seqbar::LadderCancel, seqbar::LadderClose})
        if (QPushButton* b = bar->button(id)) b->setFocusPolicy(Qt::NoFocus);
    frame.addTopBar(bar);
    // The bar re-runs its enable checks each time the main frame refreshes its commands.
    connect(m, &MainFrame::commandsRefreshed, bar, &ViewBar::refresh);
    bar->refresh();
}

QString SequenceViews::commentCaption() const
{
    // The caption follows the comment flag: message 8201 while comments are shown, 8200 while they
    // are hidden.
    return res::qmessage(session_->ladder.g_ladderShowComments ? 8201 : 8200, context_.language);
}

void SequenceViews::showLadderState()
{
    // Does nothing when no ladder frame is open; cached names are dropped before the redraw so
    // that it uses fresh ones.
    if (ladder::LadderView* v = ladderView()) {
        v->forgetNames();
        v->redraw();
        v->setFocus();
    }
}

void SequenceViews::ladderConfirm()
{
    session_->LadderConfirm();
    // Publishing after the confirm gives the monitor the settled grid.
    publishLadderPlan();
    showLadderState();
}

void SequenceViews::ladderToggleComments()
{
    session_->ToggleComments();
    // The new state is stored only when the context supplies a store callback.
    if (context_.storeComments) context_.storeComments(session_->ladder.g_ladderShowComments);
    // Every ViewBar in the ladder frame gets the new caption, so the button matches the flag just
    // toggled.
    if (ChildFrame* f = context_.frame->frame(ViewKind::Ladder))
        for (ViewBar* bar : f->findChildren<ViewBar*>())
            if (QPushButton* b = bar->button(seqbar::LadderComment)) b->setText(commentCaption());
    showLadderState();
}

void SequenceViews::ladderCancel()
{
    // The frame is destroyed only when the session accepts the cancel.
    if (session_->LadderCancel()) context_.frame->destroyFrame(ViewKind::Ladder);
}

void SequenceViews::ladderClose()
{
    // When the session refuses to close, the ladder stays open and is redrawn and refocused
    // instead.
    if (session_->LadderClose()) {
        context_.frame->destroyFrame(ViewKind::Ladder);
        return;
    }
    showLadderState();
}

namespace {

// Passes the dialog's modified notice to the context's setModified; an empty callback is ignored.
class MnemonicHost final : public editors::blocks::BlockSettingHost {
public:
    explicit MnemonicHost(std::function<void()> modified) : modified_(std::move(modified)) {}
    void setModified() override
    {
        if (modified_) modified_();
    }

private:
    std::function<void()> modified_;
};

}  // namespace

bool SequenceViews::editMnemonic(int group)
{
    model::UnitContext& unit = *context_.unit;
    // Groups outside kFirstSeqGroup..kLastSeqGroup, a failed image read, a failed item load and a
    // Cancel all return false without storing anything.
    if (group < model::kFirstSeqGroup || group > model::kLastSeqGroup) return false;
    std::array<char, model::kUnitHeadSize> head;
    if (unit.ReadUnitImage(head) != 0) return false;
    // The current group is set before the item list is loaded, and it stays set even if the load
    // fails.
    unit.g_curGroup = group;
    if (unit.LoadBlockItemList() != 0) return false;
    MnemonicHost host(context_.setModified);
    editors::blocks::BlockSettingDialog dialog(unit, *context_.prompt, context_.language, host, context_.frame);
    if (context_.printBlockSetting)
        dialog.setPrint([this, &dialog] { context_.printBlockSetting(&dialog); });
    if (dialog.exec() != QDialog::Accepted) return false;
    // Only after OK are the dialog's block items handed to the session, and its result is
    // returned.
    return session_->StoreGroupBlock(group, unit.blockItemData);
}

void SequenceViews::openLadder()
{
    MainFrame* frame = context_.frame;
    // Returns silently when the session does not allow a ladder for the current block.
    if (!session_->LadderAllowed()) return;
    ViewManager& views = frame->views();
    views.openLadder();
    frame->refresh();
}

bool SequenceViews::ladderPending() const
{
    // An edit counts as pending only while a ladder frame exists and the session's edited flag is
    // set.
    return context_.frame->views().frameExists(ViewKind::Ladder) && session_->ladder.g_ladderEdited;
}

bool SequenceViews::ladderInEditMode()
{
    return session_->LadderEditRejected(context_.frame->views().frameExists(ViewKind::Ladder));
}

bool SequenceViews::commitLadder()
{
    // When the session cannot commit, the ladder view is told to redraw and false tells the caller
    // that the ladder was not committed.
    if (session_->CommitPending()) return true;
    context_.frame->sendCommand(static_cast<int>(ViewKind::Ladder), cmd::LadderRedraw);
    return false;
}

void SequenceViews::prepareFrame(ViewKind kind)
{
    if (kind == ViewKind::SeqBlk) session_->PrepareSeqView();
    if (kind == ViewKind::Ladder) {
        // The plan is published right after preparation, so the monitor has the grid of the newly
        // opened ladder.
        session_->PrepareLadderView();
        publishLadderPlan();
    }
}

void SequenceViews::frameClosing(ViewKind kind)
{
    // Closing the sequential frame saves its steps back through the session.
    if (kind == ViewKind::SeqBlk) session_->SaveSteps();
    if (kind == ViewKind::Ladder) {
        // The edited flag is cleared so that a closed ladder no longer counts as pending.
        session_->ladder.g_ladderEdited = false;
        // Told once the slot is free.
        if (context_.viewsChanged) context_.frame->post(context_.viewsChanged);
    }
}

bool SequenceViews::seqBlockIsLadder() const { return session_->LadderAllowed(); }

void SequenceViews::forgetProject()
{
    // Clear(true) empties the sequential undo store; the group and the step are reset through the
    // session's reference accessors.
    session_->seqUndo.Clear(true);
    session_->group() = -1;
    session_->selectedStep() = -2;
}

void SequenceViews::toggleKeyHelp()
{
    // The dialog is created on first use; each call after that only flips its visibility.
    if (!keyHelp_) keyHelp_ = new editors::LadderKeyHelpDialog(context_.language, context_.frame);
    keyHelp_->setVisible(!keyHelp_->isVisible());
}

void SequenceViews::publishLadderPlan()
{
    // Without a monitor, nothing is built or published.
    if (!context_.monitor) return;
    model::UnitContext& unit = *context_.unit;
    online::LadderMonitorPlan plan;
    // The unit counts as valid only with a non-negative station and card whose kind name is not
    // empty; otherwise the plan is published as built, with nothing filled in.
    const bool unitValid =
        unit.g_curStation >= 0 && unit.g_curCard >= 0 && !unit.unitKindName(unit.g_curStation, unit.g_curCard).empty();
    if (unitValid) {
        ladder::UnitTerminalItems items(unit);
        const ladder::LadderAddresses a = ladder::BuildLadderAddresses(session_->ladder.Grid(), items);
        plan.valid = true;
        plan.unit = context_.monitor->CurrentUnit();
        plan.group = session_->group();
        for (int r = 0; r < online::kLadderRows; ++r) {
            // Each address is narrowed to std::int16_t to fit the plan's tables.
            for (int c = 0; c < online::kLadderCells; ++c)
                plan.contacts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                    static_cast<std::int16_t>(a.contacts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            plan.coils[static_cast<std::size_t>(r)] = static_cast<std::int16_t>(a.coils[static_cast<std::size_t>(r)]);
        }
    }
    context_.monitor->setLadderPlan(std::move(plan));
    // A monitor already past its preparation takes the new tables at its next cycle.
    if (online::OnlineState* state = context_.monitorState) {
        // The compare-exchange moves the state from 2 to 1 only when it is 2 now, so a monitor in
        // any other state, or one changing it at the same moment, is not overwritten.
        int prepared = 2;
        state->LadderMonitorState.compare_exchange_strong(prepared, 1);
    }
}

std::optional<ladder::LadderMonitorValues> SequenceViews::monitorValues() const
{
    online::OnlineState* state = context_.monitorState;
    // Values exist only with a monitor state, an online callback that reports true, ladder state
    // 2, and published ladder results; any other case gives nullopt.
    if (!state || !(context_.online && context_.online()) || state->LadderMonitorState.load() != 2) return std::nullopt;
    const auto published = state->Results().ladder;
    if (!published) return std::nullopt;
    ladder::LadderMonitorValues v;
    for (int r = 0; r < ladder::kLadderRows; ++r) {
        for (int c = 0; c < ladder::kLadderCols; ++c)
            v.cells[r][c] = published->contacts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        v.coils[r] = published->coils[static_cast<std::size_t>(r)];
    }
    // The active step comes from the published item3 field.
    v.activeStep = published->item3;
    return v;
}

}  // namespace kravin::shell

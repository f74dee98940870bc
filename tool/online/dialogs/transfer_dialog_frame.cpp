/*
 * Builds the layout and run control that the transfer dialogs share. A derived dialog stacks rows
 * into one vertical layout with the add… helpers, then supplies makeRun, showProgress and the
 * started, ended and leaving hooks. Start asks makeRun for a run and hands it, with the held port,
 * to the worker. The worker's finished signal brings runStopped, which frees the port, reads the
 * outcome, restores the controls, shows a failure, emits runEnded and, in the closing style,
 * accepts after a finished run. port_ is filled by takePort during makeRun, shared with the worker
 * thread and dropped again in runStopped.
 */
#include "transfer_dialog_frame.h"

#include "monitor_engine.h"
#include "online_commands.h"
#include "transfer_texts.h"

#include "dialog_checks.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kravin::online {

namespace {
// Longest wait for a stopped run when a dialog that stays open is cancelled.
constexpr unsigned long kJoinBoundMs = 120000;
// The highest group number a range field takes.
constexpr int kLastGroup = 99;
}  // namespace

TransferDialogFrame::TransferDialogFrame(TransferDialogSetup setup, Style style, QWidget* parent)
    : RunDialog(parent), setup_(std::move(setup)), style_(style)
{
    // The worker is a QObject child of the dialog, so Qt deletes it with the dialog; its
    // destructor stops and waits (bounded) for a thread still running.
    worker_ = new TransferWorker(this);
    connect(worker_, &TransferWorker::progress, this, &TransferDialogFrame::showProgress);
    connect(worker_, &TransferWorker::finished, this, &TransferDialogFrame::runStopped);
    layout_ = new QVBoxLayout(this);
}

TransferDialogFrame::~TransferDialogFrame()
{
    // This runs before the child worker is destroyed, so a run waiting on a question is released
    // before the worker's bounded wait for its thread.
    if (running() && setup_.questions) setup_.questions->abortAll();
}

// findChild searches the whole widget tree by object name and gives null when no child has that
// id; callers that dereference the result need the id to have been created.
QLabel* TransferDialogFrame::label(const char* id) const { return findChild<QLabel*>(QString::fromLatin1(id)); }

QGridLayout* TransferDialogFrame::addUnitHead(bool kindRow)
{
    // With kindRow false, row 1 of the grid stays free; UploadDialog puts its station and card
    // combo boxes there.
    auto* head = new QGridLayout;
    head->addWidget(TransferLabel(this, "1064", QString::fromStdString(StationLabel(setup_.station))), 0, 0);
    head->addWidget(TransferLabel(this, "1065", QString::fromStdString(CardLabel(setup_.libraryCard))), 0, 1);
    if (kindRow) {
        head->addWidget(TransferLabel(this, "1067", QString::fromStdString(setup_.kind)), 1, 0);
        head->addWidget(TransferLabel(this, "1068", QString::fromStdString(setup_.version)), 1, 1);
    }
    layout_->addLayout(head);
    return head;
}

QCheckBox* TransferDialogFrame::addClearBox()
{
    const QString text = TransferText(setup_.language, "Clear EEPROM and Download", "EEPROMクリア後ダウンロード");
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QStringLiteral("1066"));
    box->setChecked(true);
    layout_->addWidget(box);
    return box;
}

void TransferDialogFrame::addProgress(std::initializer_list<ProgressRow> rows)
{
    auto* progress = new QGridLayout;
    int r = 0;
    for (const ProgressRow& row : rows) {
        progress->addWidget(new QLabel(TransferText(setup_.language, row.en, row.ja), this), r, 0);
        // Each value label is kept in progress_ so that startStop can clear all of them at the
        // next Start; its caption goes in column 0 and the value in column 1 of row r.
        progress_.push_back(TransferLabel(this, row.id));
        progress->addWidget(progress_.back(), r++, 1);
    }
    layout_->addLayout(progress);
}

QLabel* TransferDialogFrame::addDeviceRow(const char* captionId)
{
    auto* row = new QHBoxLayout;
    auto* caption = TransferLabel(this, captionId, TransferText(setup_.language, "Connection Device", "接続機器"));
    // combo_ stays null in a dialog without a device row; setDevices and startStop check it before
    // using it.
    combo_ = DeviceCombo(this, setup_.devices);
    row->addWidget(caption);
    row->addWidget(combo_);
    layout_->addLayout(row);
    return caption;
}

void TransferDialogFrame::addButtons(Buttons buttons)
{
    // Kept because startStop and runStopped swap the Start button between startText and stopText.
    buttons_ = buttons;
    auto* row = new QHBoxLayout;
    start_ = new QPushButton(res::qmessage(buttons_.startText, setup_.language), this);
    start_->setObjectName(QString::fromLatin1(buttons_.startId));
    cancel_ = new QPushButton(TransferText(setup_.language, "Cancel", "キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("IDCANCEL"));
    connect(start_, &QPushButton::clicked, this, &TransferDialogFrame::startStop);
    // Cancel goes through the reject override, which refuses or first joins a running run.
    connect(cancel_, &QPushButton::clicked, this, &TransferDialogFrame::reject);
    row->addStretch();
    row->addWidget(start_);
    row->addWidget(cancel_);
    layout_->addLayout(row);
}

void TransferDialogFrame::setDevices(TransferDevices devices)
{
    // The rows are stored even without a combo box, because runStopped decides whether to enable
    // the combo from setup_.devices.
    setup_.devices = std::move(devices);
    if (combo_) FillDeviceCombo(combo_, setup_.devices);
}

editors::IntegerUpDown* TransferDialogFrame::groupField(const char* id, int initial)
{
    auto* field = new editors::IntegerUpDown(0, kLastGroup, this);
    field->setObjectName(QString::fromLatin1(id));
    field->setValue(initial);
    return field;
}

std::optional<int> TransferDialogFrame::takeGroup(const editors::IntegerUpDown* field) const
{
    const std::string text = field->text().toStdString();
    // With a prompt, takeIntegerEntry reports the problem itself; without one, a nonzero message
    // from checkIntegerEntry means the text failed the 0..kLastGroup check, and nothing is
    // returned.
    if (setup_.prompt) return editors::takeIntegerEntry(*setup_.prompt, text, 0, kLastGroup);
    const editors::IntegerEntry e = editors::checkIntegerEntry(text, 0, kLastGroup);
    return e.message == 0 ? std::optional<int>(e.value) : std::nullopt;
}

std::unique_ptr<TransferRun> TransferDialogFrame::refuse(int messageId) const
{
    if (setup_.prompt) setup_.prompt->message(messageId, {}, model::Buttons::Ok, model::Icon::Warning);
    // Returning null lets makeRun write `return refuse(id);` as its refused start.
    return nullptr;
}

SerialLink* TransferDialogFrame::takePort(const std::string& portName)
{
    // Any earlier hold is dropped first, so a failed take leaves port_ empty rather than holding a
    // stale port.
    port_.reset();
    if (!setup_.takePort) {
        refuse(kMsgConfigurePortLayout);
        return nullptr;
    }
    port_ = setup_.takePort(portName);
    if (!port_) {
        refuse(kMsgLinkInUse);
        return nullptr;
    }
    // The pointer stays valid only while port_ holds the port, which is until runStopped or the
    // next take.
    return &port_->link();
}

void TransferDialogFrame::startStop()
{
    if (running()) {
        worker_->stop();
        // runStopped enables the button again once the worker reports that the thread has ended.
        start_->setEnabled(false);  // back when the run has left the device as it found it
        return;
    }
    port_.reset();
    // makeRun may call takePort, which fills port_; that is why port_ is cleared before and handed
    // to the worker after.
    std::unique_ptr<TransferRun> run = makeRun();
    if (!run) {
        // A refused run may already have taken a port; it is let go here so other users can have
        // it.
        port_.reset();
        return;
    }
    for (QLabel* value : progress_) value->clear();
    outcome_ = TransferOutcome::Running;
    // The worker thread gets its own shared reference to the port and holds it around the whole
    // run.
    worker_->start(std::move(run), port_);
    start_->setText(res::qmessage(buttons_.stopText, setup_.language));
    // Only a dialog that closes when finished locks Cancel and the device; in the staying-open
    // style, Cancel stops and joins the run instead.
    if (style_ == Style::ClosesWhenFinished) {
        cancel_->setEnabled(false);
        if (combo_) combo_->setEnabled(false);
    }
    started();
}

void TransferDialogFrame::runStopped()
{
    port_.reset();  // the port goes back to its other users, or is closed
    TransferRun* run = worker_->run();
    // A worker without a run counts as Failed.
    outcome_ = run ? run->context().result().outcome() : TransferOutcome::Failed;
    start_->setText(res::qmessage(buttons_.startText, setup_.language));
    start_->setEnabled(true);
    cancel_->setEnabled(true);
    if (combo_ && style_ == Style::ClosesWhenFinished)
        combo_->setEnabled(setup_.devices.enabled && !setup_.devices.rows.empty());
    // ended runs before the failure message and runEnded, so the dialog's own fields already show
    // the run's end.
    ended(run);
    // Only a failure carries a message, and a stopped upload.
    if (outcome_ != TransferOutcome::Finished && setup_.prompt && run)
        ShowTransferFailure(*setup_.prompt, run->context().result());
    Q_EMIT runEnded(outcome_);
    if (outcome_ == TransferOutcome::Finished && style_ == Style::ClosesWhenFinished) {
        // Same leaving step as Cancel, so the dialog's bus cleanup runs for both ways out.
        leaving();
        accept();
    }
}

void TransferDialogFrame::leaveBus(const BusApi& bus, bool modeOff) const
{
    // Without a cycle function nothing is done, not even close.
    if (!bus.cycle) return;
    bus.cycle();
    if (setup_.timing.sleep) setup_.timing.sleep(setup_.timing.busSettle);
    if (modeOff && bus.items) {
        std::string off = "0";
        BusItemRequest request{0, 1, off.data()};
        // The result is not checked; off outlives the call because the request points into its
        // buffer.
        bus.items(VUKEN_OP_WRITE, BusItemAddress(setup_.station, -1), &request, nullptr);
    }
    if (bus.close) bus.close();
}

void TransferDialogFrame::leaveTakenBus()
{
    if (!setup_.takeBus) return;
    port_.reset();  // a function holds one link at a time: the run's port goes first
    // The hold is released at the end of this function, when the unique_ptr goes out of scope.
    const std::unique_ptr<BusHold> hold = setup_.takeBus();
    if (!hold) {
        refuse(kMsgLinkInUse);
        return;
    }
    leaveBus(hold->bus(), true);
}

void TransferDialogFrame::stopAndJoin()
{
    if (!running()) return;
    if (setup_.questions) setup_.questions->abortAll();
    worker_->stop();
    // If the thread has not ended within the bound, running() stays true and reject returns
    // without closing.
    worker_->join(kJoinBoundMs);
}

void TransferDialogFrame::reject()
{
    // The worker reports into this dialog: it ends before the dialog does.
    if (style_ == Style::StaysOpen) stopAndJoin();
    // This happens for a closing dialog during a run, or when the join timed out.
    if (running()) return;
    leaving();
    QDialog::reject();
}

void TransferDialogFrame::closeEvent(QCloseEvent* event)
{
    if (style_ == Style::StaysOpen)
        QDialog::closeEvent(event);
    else
        RunDialog::closeEvent(event);
}

}  // namespace kravin::online

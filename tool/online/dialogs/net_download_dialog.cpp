/*
 * Builds the network download dialog in one of two forms chosen by run_.groupMode: the group form
 * shows one group and a sent-data counter, and the unit form adds the clear box, a first..last
 * group range and card and sent-data counters. makeRun turns the controls into a NetDownloadSetup
 * and a NetDownloadRun over the bus, started and ended lock and unlock the controls around a run,
 * and leaving takes the unit out of download mode.
 */
#include "net_download_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kravin::online {

NetDownloadDialog::NetDownloadDialog(TransferDialogSetup setup, TransferUnit unit, NetDownloadSetup run, BusApi bus,
                                     int shownGroup, QWidget* parent)
    : TransferDialogFrame(std::move(setup), Style::ClosesWhenFinished, parent), unit_(std::move(unit)), run_(run),
      bus_(bus)
{
    const res::Language l = language();
    setObjectName(QString::fromLatin1(run_.groupMode ? "IDD_165" : "IDD_164"));
    setWindowTitle(TransferText(l, "Network Download", "ネットワークダウンロード"));
    addUnitHead();

    if (run_.groupMode) {
        frameLayout()->addWidget(TransferLabel(this, "1099", QString::asprintf("GROUP %02d", shownGroup)));
        addProgress({{"1000", "Sent data", "送信データ"}});
    } else {
        clear_ = addClearBox();
        connect(clear_, &QCheckBox::toggled, this, &NetDownloadDialog::updateEdits);
        auto* range = new QHBoxLayout;
        auto* target = TransferLabel(this, "1103", TransferText(l, "Target Group", "対象グループ"));
        // The range starts as the whole span, groups 0 to 99.
        first_ = groupField("1009", 0);
        last_ = groupField("1010", 99);
        range->addWidget(target);
        range->addWidget(first_);
        range->addWidget(last_);
        frameLayout()->addLayout(range);
        // For a V8RTU station the range is hidden but still read by makeRun.
        if (unit_.v8rtuStation)
            for (QWidget* w : std::initializer_list<QWidget*>{target, first_, last_}) w->hide();
        addProgress({{"1000", "Processing Card", "処理カード"}, {"1001", "Sent data", "送信データ"}});
    }
    addButtons(run_.groupMode ? Buttons{"1066", 8800, 8801} : Buttons{"1018", 8700, 8701});
    // Sets the range fields' first enabled state from the clear box.
    updateEdits();
}

void NetDownloadDialog::updateEdits()
{
    // The group form has no clear box and no range fields.
    if (!clear_) return;
    // The range is editable only while the clear box is unticked and no run goes.
    const bool free = !clear_->isChecked() && !running();
    first_->setEnabled(free);
    last_->setEnabled(free);
}

std::unique_ptr<TransferRun> NetDownloadDialog::makeRun()
{
    NetDownloadSetup s = run_;
    if (clear_) {
        s.clearEeprom = clear_->isChecked();
        // A field that takeGroup can't read gives no run.
        const std::optional<int> first = takeGroup(first_);
        if (!first) return nullptr;
        const std::optional<int> last = takeGroup(last_);
        if (!last) return nullptr;
        // Clearing covers every group whatever the fields say: fields 5..7 with the box ticked
        // send groups 0..99.
        s.firstGroup = s.clearEeprom ? 0 : *first;
        s.lastGroup = s.clearEeprom ? 99 : *last;
    }
    const TransferDialogSetup& d = setup();
    if (d.referenceCheck && !d.referenceCheck(s.firstGroup, s.lastGroup)) return nullptr;
    if (!d.questions) return nullptr;
    return std::make_unique<NetDownloadRun>(bus_, unit_, s, *d.questions, d.timing);
}

void NetDownloadDialog::started()
{
    if (clear_) clear_->setEnabled(false);
    updateEdits();
}

void NetDownloadDialog::showProgress(const TransferProgress& p)
{
    if (run_.groupMode) {
        label("1000")->setText(QString::fromStdString(p.sent));
        return;
    }
    label("1001")->setText(QString::fromStdString(p.sent));
    // The card is shown in hex, so card 10 shows "A"; a negative card blanks the label.
    label("1000")->setText(p.card >= 0 ? QString::asprintf("%X", p.card) : QString());
}

void NetDownloadDialog::ended(TransferRun*)
{
    if (clear_) clear_->setEnabled(true);
    updateEdits();
}

void NetDownloadDialog::leaving()
{
    // The unit leaves download mode, whatever was done before.
    leaveBus(bus_, true);
}

}  // namespace kravin::online

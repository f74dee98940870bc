/*
 * Builds the Download dialog on TransferDialogFrame, which closes when the run finishes. The user
 * either gives group bounds for bank 0 and bank 2 or chooses to clear the EEPROM, and makeRun
 * turns the choice into a DownloadRun over a taken serial port. updateEdits ties the four bound
 * fields to the clear box, to whether a run is going and to whether the first card's model has
 * bank 2; started and ended call it again. On leaving, a bus that was taken is left as well.
 */
#include "download_dialog.h"

#include "serial_link.h"
#include "transfer_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kravin::online {

DownloadDialog::DownloadDialog(TransferDialogSetup setup, TransferUnit unit, QWidget* parent)
    : TransferDialogFrame(std::move(setup), Style::ClosesWhenFinished, parent), unit_(std::move(unit))
{
    const res::Language l = language();
    setObjectName(QStringLiteral("IDD_147"));
    setWindowTitle(TransferText(l, "Download", "ダウンロード"));
    // Bank 2 is judged from the first card's model alone; with no cards it is off.
    hasBank2_ = !unit_.cards.empty() && HasBank2(unit_.cards.front().model);
    addUnitHead();

    clear_ = addClearBox();
    connect(clear_, &QCheckBox::toggled, this, &DownloadDialog::updateEdits);

    auto* range = new QGridLayout;
    const char* ids[4] = {"1010", "1011", "1012", "1013"};
    // Each bank starts at the full range 0 to 99.
    const int initial[4] = {0, 99, 0, 99};
    for (int i = 0; i < 4; ++i) bounds_[static_cast<std::size_t>(i)] = groupField(ids[i], initial[i]);
    auto* target = TransferLabel(this, "1103", TransferText(l, "Target Group", "対象グループ"));
    auto* bank0 = TransferLabel(this, "1104", TransferText(l, "Bank 0", "バンク0"));
    auto* bank2 = TransferLabel(this, "1106", TransferText(l, "Bank 2", "バンク2"));
    auto* dash0 = TransferLabel(this, "1105", QStringLiteral("-"));
    auto* dash2 = TransferLabel(this, "1107", QStringLiteral("-"));
    range->addWidget(target, 0, 0);
    range->addWidget(bank0, 1, 0);
    range->addWidget(bounds_[0], 1, 1);
    range->addWidget(dash0, 1, 2);
    range->addWidget(bounds_[1], 1, 3);
    range->addWidget(bank2, 2, 0);
    range->addWidget(bounds_[2], 2, 1);
    range->addWidget(dash2, 2, 2);
    range->addWidget(bounds_[3], 2, 3);
    frameLayout()->addLayout(range);
    // A V8RTU station only hides the range rows; makeRun still reads all four fields.
    if (unit_.v8rtuStation)
        for (QWidget* w : std::initializer_list<QWidget*>{target, bank0, bank2, dash0, dash2, bounds_[0], bounds_[1],
                                                        bounds_[2], bounds_[3]})
            w->hide();

    addProgress({{"1002", "Processing Card", "処理カード"},
                 {"1000", "Processing Group", "処理グループ"},
                 {"1001", "Sent data", "送信データ"},
                 {"1009", "Received data", "受信データ"}});
    addDeviceRow("1108");
    // Without device rows the clear box is disabled; ended applies the same rule after a run.
    if (this->setup().devices.rows.empty()) clear_->setEnabled(false);
    addButtons({"1018", 9600, 9601});
    updateEdits();
}

void DownloadDialog::updateEdits()
{
    // The bounds are editable only when not clearing and not running; the bank 2 bounds also need
    // hasBank2_.
    const bool free = !clear_->isChecked() && !running();
    bounds_[0]->setEnabled(free);
    bounds_[1]->setEnabled(free);
    bounds_[2]->setEnabled(free && hasBank2_);
    bounds_[3]->setEnabled(free && hasBank2_);
}

std::unique_ptr<TransferRun> DownloadDialog::makeRun()
{
    DownloadSetup s;
    s.clearEeprom = clear_->isChecked();
    std::array<int, 4> groups{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // All four bounds are read even when clearing or when bank 2 is off, and any refused entry
        // ends makeRun.
        const std::optional<int> g = takeGroup(bounds_[i]);
        if (!g) return nullptr;
        groups[i] = *g;
    }
    s.bank0First = groups[0];
    s.bank0Last = groups[1];
    s.bank2First = groups[2];
    s.bank2Last = groups[3];
    // The bounds are validated only when not clearing, since clearing ignores them.
    if (!s.clearEeprom && !ValidDownloadBounds(s)) return nullptr;
    // The reference check covers 0 to 99 when clearing, else the bank 0 bounds alone, e.g. bank 0
    // set to 5-20 gives referenceCheck(5, 20).
    const int first = s.clearEeprom ? 0 : s.bank0First;
    const int last = s.clearEeprom ? 99 : s.bank0Last;
    const TransferDialogSetup& d = setup();
    if (d.referenceCheck && !d.referenceCheck(first, last)) return nullptr;
    const DeviceChoice* device = chosenDevice();
    // No chosen device or no questions refuses with message 8301 before any port is taken.
    if (!device || !d.questions) return refuse(8301);
    SerialLink* link = takePort(device->port);
    // Null when the port cannot be taken; the frame then gets no run.
    if (!link) return nullptr;
    s.portName = device->port;
    s.baudIndex = device->baudIndex;
    s.programmingUnitId = d.programmingUnitId;
    s.cardTypes = d.cardTypes;
    return std::make_unique<DownloadRun>(*link, unit_, s, *d.questions, d.timing);
}

void DownloadDialog::started()
{
    // The clear box stays locked until ended; updateEdits locks the bounds as far as running()
    // reports the run.
    clear_->setEnabled(false);
    updateEdits();
}

void DownloadDialog::showProgress(const TransferProgress& p)
{
    if (p.group >= 0) label("1000")->setText(QString::asprintf("%02d", p.group));
    label("1001")->setText(QString::fromStdString(p.sent));
    label("1009")->setText(QString::fromStdString(p.received));
    label("1002")->setText(p.card >= 0 ? QString::asprintf("%X", p.card) : QString());
}

void DownloadDialog::ended(TransferRun*)
{
    clear_->setEnabled(!setup().devices.rows.empty());
    updateEdits();
}

void DownloadDialog::leaving()
{
    // A unit on the bus leaves download mode too, whatever the serial run did.
    leaveTakenBus();
}

}  // namespace kravin::online

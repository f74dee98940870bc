/*
 * Builds the "Compare Item Data" dialog on TransferDialogFrame, serial or over the bus, and turns
 * its fields into a CompareRun when the frame calls makeRun. The frame's hooks keep the group
 * fields locked while a run goes and copy each progress report into the labels. They also store
 * the finished run's difference count and leave the bus when the dialog closes in bus mode.
 */
#include "compare_dialog.h"

#include "serial_link.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kravin::online {

CompareDialog::CompareDialog(TransferDialogSetup setup, TransferUnit unit, CompareDialogOptions options,
                             QWidget* parent)
    : TransferDialogFrame(std::move(setup), Style::StaysOpen, parent), unit_(std::move(unit)), options_(options)
{
    const res::Language l = language();
    setObjectName(QStringLiteral("IDD_191"));
    setWindowTitle(res::qmessage(options_.bus ? 8505 : 8504, l));
    addUnitHead();

    auto* range = new QHBoxLayout;
    auto* target = TransferLabel(this, "1103", TransferText(l, "Target Group", "対象グループ"));
    auto* dash = TransferLabel(this, "1104", QStringLiteral("-"));
    // In group mode both fields start at the block list's group, so the range is that one group;
    // otherwise it is 0 to 99.
    first_ = groupField("1000", options_.groupMode ? options_.group : 0);
    last_ = groupField("1001", options_.groupMode ? options_.group : 99);
    range->addWidget(target);
    range->addWidget(first_);
    range->addWidget(dash);
    range->addWidget(last_);
    frameLayout()->addLayout(range);
    // A V8RTU station only hides the range row; makeRun still reads both fields.
    if (unit_.v8rtuStation) {
        for (QWidget* w : std::initializer_list<QWidget*>{target, dash, first_, last_}) w->hide();
    } else if (options_.groupMode) {
        dash->hide();
        last_->hide();
        first_->setEnabled(false);
    }

    addProgress({{"1009", "Processing Card", "処理カード"},
                 {"1010", "Processing Group", "処理グループ"},
                 {"1011", "Item", "項目"},
                 {"1012", "Data (Device)", "データ（機器）"},
                 {"1013", "Data (KRAV)", "データ（KRAV）"}});
    frameLayout()->addWidget(TransferLabel(this, "1070"));
    QLabel* device = addDeviceRow("1105");
    // A bus compare has no serial device, so the device row is hidden and makeRun skips
    // chosenDevice.
    if (options_.bus) {
        device->hide();
        deviceCombo()->hide();
    }
    addButtons({"1098", 8500, 8502});
}

std::unique_ptr<TransferRun> CompareDialog::makeRun()
{
    const TransferDialogSetup& d = setup();
    CompareSetup s;
    s.bus = options_.bus;
    // A group entry that takeGroup refuses ends makeRun with no run.
    const std::optional<int> first = takeGroup(first_);
    if (!first) return nullptr;
    const std::optional<int> last = takeGroup(last_);
    if (!last) return nullptr;
    s.firstGroup = *first;
    s.lastGroup = *last;
    // Without questions there is nothing to ask at a difference, so no run is made.
    if (!d.questions) return nullptr;
    SerialLink* link = nullptr;
    if (!s.bus) {
        const DeviceChoice* device = chosenDevice();
        if (!device) return refuse(8301);
        s.portName = device->port;
        s.baudIndex = device->baudIndex;
        // Null when the port cannot be taken; the frame then gets no run.
        link = takePort(s.portName);
        if (!link) return nullptr;
    }
    s.programmingUnitId = d.programmingUnitId;
    // On the bus the link stays null and the run reaches the unit through busApi instead.
    return std::make_unique<CompareRun>(link, options_.busApi, unit_, s, *d.questions, d.timing);
}

void CompareDialog::started()
{
    differences_ = 0;
    label("1070")->setText(res::qmessage(8503, language()));
    first_->setEnabled(false);
    last_->setEnabled(false);
}

void CompareDialog::showProgress(const TransferProgress& p)
{
    // The card is shown in hex, e.g. 10 as "A", and a negative card shows "0"; a negative group or
    // item leaves its label as it was.
    label("1009")->setText(p.card >= 0 ? QString::asprintf("%X", p.card) : QStringLiteral("0"));
    if (p.group >= 0) label("1010")->setText(QString::asprintf("%02d", p.group));
    if (p.item >= 0) label("1011")->setText(QString::asprintf("%02d", p.item));
    label("1012")->setText(QString::fromStdString(p.deviceValue));
    label("1013")->setText(QString::fromStdString(p.projectValue));
}

void CompareDialog::leaving()
{
    if (options_.bus) leaveBus(options_.busApi, false);
}

void CompareDialog::ended(TransferRun* run)
{
    // A null run counts as zero differences.
    differences_ = run ? static_cast<CompareRun*>(run)->differences() : 0;
    label("1070")->setText(res::qmessage(8501, language()));
    // In group mode the first field stays disabled; the last field is enabled even when it is
    // hidden.
    first_->setEnabled(!options_.groupMode);
    last_->setEnabled(true);
}

}  // namespace kravin::online

/*
 * Helpers the transfer dialogs share: the English or Japanese text, labels named by id, the
 * connection device combo and the row chosen in it, and the message of a failed run.
 */
#include "transfer_dialog_common.h"

#include <QComboBox>
#include <QLabel>

namespace kravin::online {

QString TransferText(res::Language l, const char* en, const char* ja)
{
    return QString::fromUtf8(l == res::Language::Japanese ? ja : en);
}

QLabel* TransferLabel(QWidget* parent, const char* id, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(id));
    return label;
}

QComboBox* DeviceCombo(QWidget* parent, const TransferDevices& devices)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("1273"));
    FillDeviceCombo(combo, devices);
    return combo;
}

void FillDeviceCombo(QComboBox* combo, const TransferDevices& devices)
{
    combo->clear();
    for (std::size_t i = 0; i < devices.rows.size(); ++i)
        combo->addItem(QString::fromStdString(devices.rows[i].device), static_cast<int>(i));
    // A selection outside the rows leaves the combo's own current item.
    if (devices.selected >= 0 && devices.selected < combo->count()) combo->setCurrentIndex(devices.selected);
    // A combo with no rows is always disabled.
    combo->setEnabled(devices.enabled && !devices.rows.empty());
}

const DeviceChoice* ChosenDevice(const QComboBox* combo, const TransferDevices& devices)
{
    const int i = combo ? combo->currentData().toInt() : -1;
    // An empty combo, or an index outside the rows, gives no device.
    if (!combo || combo->currentIndex() < 0 || i < 0 || i >= static_cast<int>(devices.rows.size())) return nullptr;
    return &devices.rows[static_cast<std::size_t>(i)];
}

void ShowTransferFailure(model::Prompt& prompt, const TransferResult& result)
{
    const int id = result.messageId();
    // A result with message id 0 shows nothing.
    if (id == 0) return;
    // The detail is passed as the one message argument only when it has text.
    const model::MessageArgs args = result.detail().empty() ? model::MessageArgs{} : model::MessageArgs{result.detail()};
    prompt.message(id, args, model::Buttons::Ok, model::Icon::Error);
}

}  // namespace kravin::online

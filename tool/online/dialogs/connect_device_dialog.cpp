/*
 * Lets the user pick one port allocation row from the user settings. Each combo item carries its
 * settings row index as data, and accept stores that index in row_ for the caller.
 */
#include "connect_device_dialog.h"

#include "dialog_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kravin::online {

ConnectDeviceDialog::ConnectDeviceDialog(const model::UserSettings& settings, const std::vector<int>& rows,
                                         res::Language l, QWidget* parent)
    : QDialog(parent), combo_(new QComboBox(this)), ok_(new QPushButton(res::qtext(l, "OK", "OK"), this))
{
    setObjectName(QStringLiteral("IDD_273"));
    setWindowTitle(res::qtext(l, "Select Connection Device", "接続機器の選択"));
    combo_->setObjectName(QStringLiteral("1275"));
    // Only rows that name a port are offered, and a non-empty rows list narrows them further; e.g.
    // rows {2, 5} with row 5 portless offers row 2 alone.
    for (int r = 0; r < model::kPortRows; ++r) {
        const model::PortAllocationRow& row = settings.PortAllocation[static_cast<std::size_t>(r)];
        if (row.port.empty()) continue;
        if (!rows.empty() && std::find(rows.begin(), rows.end(), r) == rows.end()) continue;
        combo_->addItem(QStringLiteral("%1  (%2)").arg(QString::fromStdString(row.device), QString::fromStdString(row.port)),
                        r);
    }
    // With no eligible row the combo and OK are disabled, so the dialog can only be cancelled.
    combo_->setCurrentIndex(combo_->count() > 0 ? 0 : -1);
    combo_->setEnabled(combo_->count() > 0);
    ok_->setEnabled(combo_->count() > 0);
    ok_->setObjectName(QStringLiteral("IDOK"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(res::qtext(l, "Cancel", "キャンセル"), this);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(res::qtext(l, "Connected device", "接続機器"), this));
    layout->addWidget(combo_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Wide enough for the title bar to show the title whole.
    setMinimumWidth(editors::titleBarWidth(windowTitle()));
}

void ConnectDeviceDialog::accept()
{
    // An accept with nothing selected keeps the dialog open and leaves row_ unchanged.
    if (combo_->currentIndex() < 0) return;
    // The item data is the settings row index, not the combo position.
    row_ = combo_->currentData().toInt();
    QDialog::accept();
}

}  // namespace kravin::online

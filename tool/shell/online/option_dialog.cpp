/*
 * Builds the option dialog from the user settings and writes the user's choices back only when
 * they pass validation. The constructor merges the found ports into a private copy of the port
 * list and snapshots the settings as an OptionForm in stored_. It then fills, from that snapshot,
 * one port, device and speed combo per row, two radio groups, a colour sample and a time-out edit.
 * form() reads the widgets back into a fresh OptionForm, and accept() hands it to ApplyOptionForm,
 * closing only when nothing is refused. picked_ records which rows' port combos the user chose, so
 * that accept() can report those ports after a successful apply.
 */
#include "option_dialog.h"

#include "serial_port.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kravin::shell {

namespace {

// COLORREF (0x00BBGGRR) and QColor.
QColor toColor(int ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }
// Inverse of toColor: red goes in the low byte, then green, then blue, so QColor(0x12, 0x34, 0x56)
// gives 0x563412; any alpha is dropped.
int toRef(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// An empty text, or one the combo does not contain (findText gives -1), falls back to index 0,
// which the port and device combos fill with a blank entry.
void selectText(QComboBox* combo, const std::string& text)
{
    const int at = text.empty() ? 0 : combo->findText(QString::fromStdString(text));
    combo->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace

OptionDialog::OptionDialog(model::UserSettings& settings, const model::CardKindMasters& masters,
                           const std::vector<FoundPort>& found, model::Prompt& prompt, res::Language l,
                           QWidget* parent)
    : QDialog(parent), settings_(settings), prompt_(prompt)
{
    setObjectName(QStringLiteral("IDD_141"));
    setWindowTitle(res::qtext(l, "Option", "オプション"));
    // The dialog works on a copy, so merging the found ports below leaves settings_.portList
    // untouched until accept() passes the copy to ApplyOptionForm.
    portList_ = settings_.portList;
    RememberPorts(portList_, found);
    // stored_ keeps the values as they were when the dialog opened; form() falls back on it for
    // rows whose port combo is disabled.
    stored_ = FormFromSettings(settings_);
    const OptionForm& stored = stored_;
    const std::vector<std::string> devices = OptionDevices(masters);

    auto* layout = new QVBoxLayout(this);
    auto* portBox = new QGroupBox(res::qtext(l, "Port allocation", "ポート割り当て"), this);
    auto* grid = new QGridLayout(portBox);
    grid->addWidget(new QLabel(res::qtext(l, "Port", "ポート"), portBox), 0, 1);
    grid->addWidget(new QLabel(res::qtext(l, "Connected device", "接続機器"), portBox), 0, 2);
    grid->addWidget(new QLabel(res::qtext(l, "Monitor", "モニタ"), portBox), 0, 3);
    // Each row's three combos get the object names 1140+3r, 1141+3r and 1142+3r, so row 0 uses
    // 1140 to 1142 and row 1 starts at 1143, keeping every name distinct.
    for (int r = 0; r < model::kPortRows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        grid->addWidget(new QLabel(QString::number(r + 1), portBox), r + 1, 0);
        auto* port = new QComboBox(portBox);
        port->setObjectName(QString::number(1140 + 3 * r));
        // Index 0 is the blank "no port" entry; form() turns index 0 back into an empty string.
        port->addItem(QString());
        for (const model::PortListEntry& e : portList_) {
            port->addItem(QString::fromStdString(e.number));
            port->setItemData(port->count() - 1, QString::fromStdString(e.text), Qt::ToolTipRole);
        }
        selectText(port, stored.rows[i].port);
        // With neither remembered nor found ports the combo is disabled, and form() then keeps the
        // stored port instead of reading it.
        port->setEnabled(!portList_.empty());
        // QComboBox::activated fires only on a user choice, not on the selectText call above, so
        // picked_ marks just the rows the user touched.
        connect(port, &QComboBox::activated, this, [this, i] { picked_[i] = true; });
        auto* device = new QComboBox(portBox);
        device->setObjectName(QString::number(1141 + 3 * r));
        device->addItem(QString());
        for (const std::string& d : devices) device->addItem(QString::fromStdString(d));
        selectText(device, stored.rows[i].device);
        auto* speed = new QComboBox(portBox);
        speed->setObjectName(QString::number(1142 + 3 * r));
        speed->addItem(res::qtext(l, "Normal", "通常"));
        speed->addItem(res::qtext(l, "High Speed", "高速"));
        // The speed is stored as an index: 0 for Normal, 1 for High Speed.
        speed->setCurrentIndex(stored.rows[i].speed);
        grid->addWidget(port, r + 1, 1);
        grid->addWidget(device, r + 1, 2);
        grid->addWidget(speed, r + 1, 3);
        ports_[i] = port;
        devices_[i] = device;
        speeds_[i] = speed;
    }
    layout->addWidget(portBox);

    // Builds a box with two radio buttons that have the button ids 0 and 1 and the object names
    // first and first+1, and stores the new group through the reference; a checked value of 0
    // starts the first button on, and any other value starts the second.
    auto radios = [this, l](const char* title, const char* ja, QButtonGroup*& group, int first, const char* a,
                            const char* aJa, const char* b, const char* bJa, int checked) {
        auto* box = new QGroupBox(res::qtext(l, title, ja), this);
        auto* row = new QHBoxLayout(box);
        group = new QButtonGroup(box);
        auto* one = new QRadioButton(res::qtext(l, a, aJa), box);
        auto* two = new QRadioButton(res::qtext(l, b, bJa), box);
        one->setObjectName(QString::number(first));
        two->setObjectName(QString::number(first + 1));
        group->addButton(one, 0);
        group->addButton(two, 1);
        (checked == 0 ? one : two)->setChecked(true);
        row->addWidget(one);
        row->addWidget(two);
        return box;
    };
    auto* middle = new QHBoxLayout;
    middle->addWidget(radios("Online", "オンライン", online_, 1026, "PU", "PU", "U-Bus", "U-Bus", stored.online));
    // The "Yes" button has id 0, so a true stored.grid checks it; form() reverses this with
    // checkedId() != 1.
    middle->addWidget(radios("Grid", "グリッド", grid_, 1158, "Yes", "あり", "No", "なし", stored.grid ? 0 : 1));
    layout->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(res::qtext(l, "Background colour", "背景色"), this));
    sample_ = new QLabel(this);
    sample_->setObjectName(QStringLiteral("1160"));
    sample_->setFixedSize(48, 20);
    sample_->setAutoFillBackground(true);
    bottom->addWidget(sample_);
    auto* colourButton = new QPushButton(QStringLiteral("..."), this);
    colourButton->setObjectName(QStringLiteral("1129"));
    connect(colourButton, &QPushButton::clicked, this, [this] { chooseColour(); });
    bottom->addWidget(colourButton);
    bottom->addSpacing(16);
    bottom->addWidget(new QLabel(res::qtext(l, "Time-out (s)", "タイムアウト(秒)"), this));
    timeout_ = new QLineEdit(QString::fromStdString(stored.timeout), this);
    timeout_->setObjectName(QStringLiteral("1281"));
    timeout_->setMaxLength(8);
    bottom->addWidget(timeout_);
    layout->addLayout(bottom);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(res::qtext(l, "OK", "OK"), this);
    auto* cancel = new QPushButton(res::qtext(l, "Cancel", "キャンセル"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // colour_ holds the packed 0x00BBGGRR value; showColour must follow so that the sample shows
    // it from the start.
    colour_ = stored.backColor;
    showColour();
}

// The sample shows colour_ through its Window palette role, which the autoFillBackground set in
// the constructor paints.
void OptionDialog::showColour()
{
    QPalette p = sample_->palette();
    p.setColor(QPalette::Window, toColor(colour_));
    sample_->setPalette(p);
}

void OptionDialog::chooseColour()
{
    const QColor chosen = QColorDialog::getColor(toColor(colour_), this);
    // A cancelled colour dialog returns an invalid QColor, so colour_ and the sample stay as they
    // were.
    if (!chosen.isValid()) return;
    colour_ = toRef(chosen);
    showColour();
}

OptionForm OptionDialog::form() const
{
    OptionForm f;
    // The form is rebuilt from the current widget states without side effects; a port index of 0
    // (the blank entry) becomes an empty port.
    for (std::size_t r = 0; r < f.rows.size(); ++r) {
        // Without any serial port the rows keep their ports.
        if (!ports_[r]->isEnabled())
            f.rows[r].port = stored_.rows[r].port;
        else
            f.rows[r].port = ports_[r]->currentIndex() > 0 ? ports_[r]->currentText().toStdString() : std::string();
        f.rows[r].device = devices_[r]->currentText().toStdString();
        // Any speed index other than 1, including -1 for no selection, is stored as 0.
        f.rows[r].speed = speeds_[r]->currentIndex() == 1 ? 1 : 0;
    }
    // checkedId() is -1 when no button is checked, which also maps to 0 (the first choice).
    f.online = online_->checkedId() == 1 ? 1 : 0;
    // grid stays true unless the "No" button (id 1) is checked.
    f.grid = grid_->checkedId() != 1;
    f.backColor = colour_;
    f.timeout = timeout_->text().toStdString();
    return f;
}

void OptionDialog::accept()
{
    // A non-zero result is the number of the message to show, and the dialog stays open so that
    // the user can correct the input.
    const int refused = ApplyOptionForm(form(), portList_, settings_);
    if (refused != 0) {
        prompt_.message(refused, {}, model::Buttons::Ok, model::Icon::Warning);
        // For the time-out refusal, the edit is put back to the time-out the settings currently
        // hold.
        if (refused == kMsgTimeoutRange) timeout_->setText(QString::number(settings_.COM_TIME));
        return;
    }
    // A pseudo-terminal picked now is the one a saved number may stand for in this run.
    for (std::size_t r = 0; r < ports_.size(); ++r)
        if (picked_[r]) online::NotePortChosen(settings_.PortAllocation[r].port);
    // Reached only after the settings were applied, so picked ports are reported first and the
    // dialog then closes.
    QDialog::accept();
}

}  // namespace kravin::shell

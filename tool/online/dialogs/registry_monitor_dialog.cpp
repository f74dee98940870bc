/*
 * Shows and edits the registry monitor targets kept in the host's OnlineState: a station and card
 * picked in combos, and rows of GGNN/GGII edits, data labels and ON boxes, kRegistryVisibleRows at
 * a time from scroll position top_. Each edit reads Targets(), changes the copy and writes it back
 * with SetTargets. RegMonitorOn switches between edit mode and monitoring, in which
 * updateModeControls locks the editing controls. The host starts and stops the monitor and the row
 * reads, and showRows redraws the rows from the state's targets and registry results.
 */
#include "registry_monitor_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kravin::online {

namespace {

// No button is default or auto-default, so Enter in a row edit clicks nothing; it moves the focus
// to End instead, which commits through the focus-out filter.
QPushButton* button(QWidget* parent, const QString& text, const char* id)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

}  // namespace

RegistryMonitorDialog::RegistryMonitorDialog(RegistryMonitorHost& host, res::Language l, QWidget* parent)
    : QDialog(parent), host_(host), language_(l)
{
    setObjectName(QStringLiteral("IDD_175"));
    setWindowTitle(res::qtext(l, "Registry Monitor", "レジストリモニタ"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    station_ = new QComboBox(this);
    station_->setObjectName(QStringLiteral("1169"));
    // Items are two upper-case hex digits, 00 to 3F, so station 10 shows "0A"; the item index
    // equals the station number, which targetChanged relies on.
    for (int s = 0; s < 64; ++s) station_->addItem(QStringLiteral("%1").arg(s, 2, 16, QLatin1Char('0')).toUpper());
    card_ = new QComboBox(this);
    card_->setObjectName(QStringLiteral("1170"));
    // Cards 0 to 15 show as one hex digit, index again equal to the number.
    for (int c = 0; c < 16; ++c) card_->addItem(QString::number(c, 16).toUpper());
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("1171"));
    // Without auto-fill the Window colour set in updateModeControls is not painted.
    status_->setAutoFillBackground(true);
    status_->setMinimumWidth(100);
    startStop_ = button(this, QString(), "1098");
    top->addWidget(new QLabel(res::qtext(l, "Station", "ステーション"), this));
    top->addWidget(station_);
    top->addWidget(new QLabel(res::qtext(l, "Card", "カード"), this));
    top->addWidget(card_);
    top->addWidget(status_);
    top->addWidget(startStop_);
    layout->addLayout(top);

    auto* rows = new QHBoxLayout;
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("No."), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("GGNN"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("GGII"), this), 0, 2);
    grid->addWidget(new QLabel(res::qtext(l, "Data", "データ"), this), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("ON"), this), 0, 4);
    for (int i = 0; i < kRegistryVisibleRows; ++i) {
        const auto k = static_cast<std::size_t>(i);
        labels_[k] = new QLabel(this);
        // Object names step with the row: row 3's GGNN edit is named 1175.
        labels_[k]->setObjectName(QString::number(1253 + i));
        ggnn_[k] = new QLineEdit(this);
        ggnn_[k]->setObjectName(QString::number(1172 + i));
        ggii_[k] = new QLineEdit(this);
        ggii_[k]->setObjectName(QString::number(1192 + i));
        data_[k] = new QLabel(this);
        data_[k]->setObjectName(QString::number(1212 + i));
        data_[k]->setMinimumWidth(160);
        on_[k] = new QCheckBox(this);
        on_[k]->setObjectName(QString::number(1232 + i));
        for (QLineEdit* e : {ggnn_[k], ggii_[k]}) {
            e->setMaximumWidth(60);
            // The filter remembers the text on focus-in and commits on focus-out.
            e->installEventFilter(this);
            // textEdited comes only from typing, so the setText calls in showRows and filter don't
            // start filter again.
            connect(e, &QLineEdit::textEdited, this, [this, e](const QString& text) { filter(e, text); });
            // Enter commits through the focus leaving for the End button.
            connect(e, &QLineEdit::returnPressed, this, [this] { end_->setFocus(); });
        }
        // i is the visible row; toggle adds top_ to reach the target row.
        connect(on_[k], &QCheckBox::clicked, this, [this, i] { toggle(i); });
        grid->addWidget(labels_[k], i + 1, 0);
        grid->addWidget(ggnn_[k], i + 1, 1);
        grid->addWidget(ggii_[k], i + 1, 2);
        grid->addWidget(data_[k], i + 1, 3);
        grid->addWidget(on_[k], i + 1, 4);
    }
    rows->addLayout(grid);
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setObjectName(QStringLiteral("1252"));
    scrollBar_->setRange(0, kRegistryMaxTop);
    scrollBar_->setPageStep(kRegistryVisibleRows);
    // actionTriggered comes before the new position becomes the value; the action and position go
    // to scroll, and the position is then put back to the top_ that ScrollRows chose, so the bar
    // shows that top and not the one the slider would have set.
    connect(scrollBar_, &QScrollBar::actionTriggered, this, [this](int action) {
        ScrollAction a = ScrollAction::Other;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: a = ScrollAction::LineUp; break;
        case QAbstractSlider::SliderSingleStepAdd: a = ScrollAction::LineDown; break;
        case QAbstractSlider::SliderPageStepSub: a = ScrollAction::PageUp; break;
        case QAbstractSlider::SliderPageStepAdd: a = ScrollAction::PageDown; break;
        case QAbstractSlider::SliderMove: a = ScrollAction::Thumb; break;
        default: break;
        }
        scroll(a, scrollBar_->sliderPosition());
        scrollBar_->setSliderPosition(top_);
    });
    rows->addWidget(scrollBar_);
    layout->addLayout(rows);

    auto* bottom = new QHBoxLayout;
    setAllOn_ = button(this, res::qtext(l, "Set All ON", "全てON"), "1018");
    setAllOff_ = button(this, res::qtext(l, "Set All OFF", "全てOFF"), "1019");
    end_ = button(this, res::qtext(l, "End", "終了"), "1");
    bottom->addWidget(setAllOn_);
    bottom->addWidget(setAllOff_);
    bottom->addStretch();
    bottom->addWidget(end_);
    layout->addLayout(bottom);

    connect(startStop_, &QPushButton::clicked, this, &RegistryMonitorDialog::startStop);
    connect(setAllOn_, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(setAllOff_, &QPushButton::clicked, this, [this] { setAll(false); });
    // End is accept, which stops the whole monitor; Esc and the close box go through reject.
    connect(end_, &QPushButton::clicked, this, &QDialog::accept);
    connect(station_, &QComboBox::currentIndexChanged, this, [this] { targetChanged(); });
    connect(card_, &QComboBox::currentIndexChanged, this, [this] { targetChanged(); });

    // Initialisation: the file, edit mode, the target in the combos, empty rows off.
    OnlineState& state = host_.state();
    // The file is loaded and edit mode set before the targets are read, and empty rows are
    // switched off and stored before the first redraw.
    state.LoadMonitorFile();
    state.RegMonitorOn = 0;
    MonitorTargets targets = state.Targets();
    SwitchOffEmptyRows(targets);
    state.SetTargets(targets);
    // filling_ keeps the combos' index changes from writing targets back and saving the file.
    filling_ = true;
    // A stored station outside 0..63 is shown clamped, e.g. 70 shows as 3F.
    station_->setCurrentIndex(std::clamp<int>(targets.station, 0, 63));
    card_->setCurrentIndex(std::clamp<int>(targets.card, 0, 15));
    filling_ = false;
    showRows();
    updateModeControls();
}

// Leaves the shared state out of registry monitoring once the dialog goes.
RegistryMonitorDialog::~RegistryMonitorDialog() { host_.state().RegMonitorOn = 0; }

bool RegistryMonitorDialog::monitoring() const { return host_.state().RegMonitorOn.load() == 1; }

void RegistryMonitorDialog::showMonitor()
{
    host_.shownChanged(true);
    // Clears only the minimized flag, so a minimized dialog comes back at its former size.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void RegistryMonitorDialog::showRows()
{
    const OnlineState& state = host_.state();
    const MonitorTargets targets = state.Targets();
    const auto values = state.Results().registry;
    for (int i = 0; i < kRegistryVisibleRows; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Visible row i shows target row top_ + i: with top_ 5, row 0 shows target row 5.
        const RegistryRowTexts t = RowTexts(targets, values.get(), top_ + i, language_);
        labels_[k]->setText(QString::fromStdString(t.label));
        // An edit being typed into keeps its text.
        if (!ggnn_[k]->hasFocus()) ggnn_[k]->setText(QString::fromStdString(t.ggnn));
        if (!ggii_[k]->hasFocus()) ggii_[k]->setText(QString::fromStdString(t.ggii));
        data_[k]->setText(QString::fromStdString(t.data));
        on_[k]->setChecked(t.on);
    }
}

void RegistryMonitorDialog::updateModeControls()
{
    const bool on = monitoring();
    startStop_->setText(res::qmessage(on ? kMsgStopMonitor : kMsgStartMonitor, language_));
    status_->setText(res::qmessage(on ? kMsgMonitoring : kMsgEditMode, language_));
    QPalette p = status_->palette();
    // Magenta while monitoring, yellow in edit mode.
    p.setColor(QPalette::Window, on ? QColor(0xFF, 0x00, 0xFF) : QColor(0xFF, 0xFF, 0x00));
    status_->setPalette(p);
    for (std::size_t k = 0; k < ggnn_.size(); ++k) {
        ggnn_[k]->setReadOnly(on);
        ggii_[k]->setReadOnly(on);
        on_[k]->setEnabled(!on);
    }
    station_->setEnabled(!on);
    card_->setEnabled(!on);
    setAllOn_->setEnabled(!on);
    setAllOff_->setEnabled(!on);
}

void RegistryMonitorDialog::startStop()
{
    OnlineState& state = host_.state();
    // A running monitor is stopped by the host before the flag is cleared.
    if (monitoring()) {
        host_.stopMonitor();
        state.RegMonitorOn = 0;
        updateModeControls();
        return;
    }
    // The target's blocks are loaded before the subject is looked up and reading starts.
    host_.applyMonitorTarget();
    const MonitorTargets targets = state.Targets();
    const MonitorSubject target = host_.unitAt(targets.station, targets.card);
    if (state.OnlineLinkOpen.load() == 1) {
        // The running monitor takes the registry rows in, read over the target's own link.
        if (!host_.startRegistryRows(target)) {
            updateModeControls();
            return;
        }
    } else if (!host_.startMonitor(target) || state.OnlineLinkOpen.load() != 1) {
        // The target's own model decides the port; the current unit stays as it is.
        updateModeControls();
        return;
    }
    // The flag is set only after the rows or the monitor have started; any failure above leaves
    // edit mode.
    state.RegMonitorOn = 1;
    updateModeControls();
}

void RegistryMonitorDialog::monitorEnded()
{
    host_.state().RegMonitorOn = 0;
    updateModeControls();
}

void RegistryMonitorDialog::scroll(ScrollAction action, int thumb)
{
    // ScrollRows gives the new top, the bar is kept at it, and the rows are drawn from it.
    top_ = ScrollRows(top_, action, thumb);
    scrollBar_->setValue(top_);
    scrollBar_->setFocus();
    showRows();
}

// Gives the visible row of one of the row edits and which column it is, or -1 for any other edit.
int RegistryMonitorDialog::editRow(const QLineEdit* edit, RowField* field) const
{
    for (std::size_t k = 0; k < ggnn_.size(); ++k) {
        if (edit == ggnn_[k] || edit == ggii_[k]) {
            if (field) *field = edit == ggnn_[k] ? RowField::Ggnn : RowField::Ggii;
            return static_cast<int>(k);
        }
    }
    return -1;
}

void RegistryMonitorDialog::filter(QLineEdit* edit, const QString& text)
{
    // The filter compares the new text with the last accepted one; the text is rewritten only when
    // the filter changed it, then the caret is put where the filter says.
    const DigitFilterResult r = FilterDigits(remembered_.toStdString(), text.toStdString(), edit->cursorPosition());
    const QString result = QString::fromStdString(r.text);
    if (result != text) edit->setText(result);
    edit->setCursorPosition(r.caret);
    // The accepted text becomes the base for the next keystroke.
    remembered_ = result;
    if (r.beep) host_.beep();
}

void RegistryMonitorDialog::commit(QLineEdit* edit)
{
    // In monitoring mode the edits are read-only and nothing is committed.
    if (edit->isReadOnly()) return;
    RowField field = RowField::Ggnn;
    const int i = editRow(edit, &field);
    if (i < 0) return;
    OnlineState& state = host_.state();
    MonitorTargets targets = state.Targets();
    MonitorTargetRow& row = targets.rows[static_cast<std::size_t>(top_ + i)];
    const MonitorTargetRow before = row;
    // When CommitRowText returns true, the row's edit, data label and ON box are cleared.
    if (CommitRowText(row, field, edit->text().toStdString())) {
        edit->clear();
        data_[static_cast<std::size_t>(i)]->clear();
        on_[static_cast<std::size_t>(i)]->setChecked(false);
    }
    // Leaving an edit without a change saves nothing and reloads nothing.
    if (row == before) return;
    state.SetTargets(targets);
    state.SaveMonitorFile();
    host_.applyMonitorTarget();
}

void RegistryMonitorDialog::toggle(int i)
{
    OnlineState& state = host_.state();
    MonitorTargets targets = state.Targets();
    MonitorTargetRow& row = targets.rows[static_cast<std::size_t>(top_ + i)];
    // The box then shows the row's on value after ToggleRow, which may differ from the clicked
    // state.
    ToggleRow(row);
    state.SetTargets(targets);
    on_[static_cast<std::size_t>(i)]->setChecked(row.on != 0);
    // A row switched off has its old value cleared.
    if (row.on == 0) data_[static_cast<std::size_t>(i)]->clear();
}

void RegistryMonitorDialog::setAll(bool on)
{
    OnlineState& state = host_.state();
    MonitorTargets targets = state.Targets();
    SetAllRows(targets, on);
    state.SetTargets(targets);
    // Every row may change, so all visible rows are redrawn.
    showRows();
    state.SaveMonitorFile();
}

void RegistryMonitorDialog::targetChanged()
{
    if (filling_) return;
    OnlineState& state = host_.state();
    MonitorTargets targets = state.Targets();
    // The combo index is the station or card number.
    targets.station = static_cast<std::int16_t>(station_->currentIndex());
    targets.card = static_cast<std::int16_t>(card_->currentIndex());
    state.SetTargets(targets);
    state.SaveMonitorFile();
    // Blocks are loaded only while a project is open.
    if (host_.projectOpen()) host_.applyMonitorTarget();
    // The values read of the former target are not the new one's.
    state.ClearRegistryTexts();
    showRows();
}

// stop true (End) has the host stop the whole monitor; stop false (Esc or close box) leaves the
// monitor running and stops only the registry rows.
void RegistryMonitorDialog::closeMonitor(bool stop)
{
    if (monitoring()) {
        if (stop) host_.stopMonitor();
        host_.state().RegMonitorOn = 0;
        if (!stop) host_.stopRegistryRows();
        updateModeControls();
    }
    host_.shownChanged(false);
}

void RegistryMonitorDialog::accept()
{
    closeMonitor(true);
    QDialog::accept();
}

void RegistryMonitorDialog::reject()
{
    closeMonitor(false);
    QDialog::reject();
}

bool RegistryMonitorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only the row edits are watched; other widgets' events pass straight to QDialog.
    if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && editRow(edit, nullptr) >= 0) {
        if (event->type() == QEvent::FocusIn) remembered_ = edit->text();
        if (event->type() == QEvent::FocusOut) commit(edit);
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kravin::online

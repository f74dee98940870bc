/*
 * Shows a unit group's function block setting as a Qt dialog: a line of group, mark and name
 * labels, a six-column grid, and the mode, print, OK and Cancel buttons. BlockSettingModel is a
 * thin table over BlockSettingEditor's rows. It decodes their CP932 cells for display and passes
 * typed values back through the editor, so each change to the editor's rows must be followed by
 * reload(). Cp932CellDelegate gives each cell a line edit cut to the editor's byte limit, and
 * BlockSettingGrid opens it on Return, a printable key or a double click. Mode switches, OK and
 * Cancel all run through the editor.
 */
#include "block_setting_dialog.h"

#include "text_codec.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kravin::editors::blocks {

namespace {

// Twips to pixels at the screen's 96 dots an inch.
int twipsToPixels(int twips) { return twips * 96 / 1440; }

// The longest prefix of text whose CP932 form fits in limit bytes.
QString fitted(const QString& text, std::size_t limit)
{
    QString out;
    std::size_t used = 0;
    for (QChar c : text) {
        // Each character is encoded alone to learn its byte count; e.g. with limit 3, "aあb" keeps
        // 'a' (1 byte) and 'あ' (2 bytes, 3 used) and stops at 'b', which would make 4.
        const std::size_t n = model::qstringToCp932(QString(c)).size();
        if (used + n > limit) break;
        used += n;
        out += c;
    }
    return out;
}

}  // namespace

// ---- Model ----

BlockSettingModel::BlockSettingModel(BlockSettingEditor& editor, QObject* parent)
    : QAbstractTableModel(parent), editor_(editor)
{
}

int BlockSettingModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has children, one per editor row, read live from
    // editor_.rows() rather than copied.
    return parent.isValid() ? 0 : static_cast<int>(editor_.rows().size());
}

int BlockSettingModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kSettingColumns; }

QVariant BlockSettingModel::data(const QModelIndex& index, int role) const
{
    // An index past the editor's rows yields an empty variant rather than reading beyond the
    // vector.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SettingRow& row = editor_.rows()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return model::cp932ToQString(row.cells[static_cast<std::size_t>(index.column())]);
    case Qt::BackgroundRole:
        // A locked value cell in item mode is painted black, matching cellEditable's refusal of
        // the same cell; every other value cell is white and the other columns keep the view's
        // default.
        if (index.column() == kValueColumn)
            return QColor(editor_.mode() == 0 && row.locked ? QColor(0, 0, 0) : QColor(255, 255, 255));
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant BlockSettingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kSettingColumns) return {};
    // Headers come from the editor each time the view asks, so they follow its mode and language;
    // they are UTF-8, unlike the CP932 cells.
    if (role == Qt::DisplayRole) return QString::fromStdString(editor_.headers()[static_cast<std::size_t>(section)]);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags BlockSettingModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editability is left to the editor so that this flag and setData's check agree: only the
    // value column, and not a locked row in item mode.
    if (editor_.cellEditable(index.row(), index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool BlockSettingModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The typed text is cut to the editor's byte limit for the current mode (32 for items, 20 for
    // terminal comments) before the editor converts it; a refused conversion returns false, leaves
    // the cell as it was and emits no dataChanged.
    if (role != Qt::EditRole || !editor_.cellEditable(index.row(), index.column())) return false;
    if (!editor_.setTypedValue(index.row(), fitted(value.toString(), editor_.valueLimit()).toStdString()))
        return false;
    Q_EMIT dataChanged(index, index);
    return true;
}

void BlockSettingModel::reload()
{
    // No data moves between begin and end: the editor has already replaced its rows, and the reset
    // makes attached views drop their indexes and read everything again.
    beginResetModel();
    endResetModel();
}

// ---- Delegate ----

QWidget* Cp932CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("cellEditor"));
    // The editor is remembered so BlockSettingGrid::edit can move its cursor once the view has
    // opened it.
    last_ = edit;
    edit->setFrame(false);
    // The limit callable is copied into the handler and called on every edit, so the byte limit
    // follows the editor's mode; without one, 16 bytes apply.
    const auto limit = limit_;
    // textEdited fires only for the user's own changes, so the setText below does not run this
    // handler again.
    connect(edit, &QLineEdit::textEdited, edit, [edit, limit](const QString& text) {
        const QString fit = fitted(text, limit ? limit() : 16);
        if (fit == text) return;
        // The cursor stays where it was unless the cut text is now shorter; e.g. typing past the
        // limit at the end leaves it at the new end.
        const int cursor = std::min(edit->cursorPosition(), static_cast<int>(fit.size()));
        edit->setText(fit);
        edit->setCursorPosition(cursor);
    });
    return edit;
}

void Cp932CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = static_cast<QLineEdit*>(editor);
    // A start text set by the grid's key handler is used once and then cleared, so the next edit
    // of any cell shows the model's text again.
    if (!startText_.isNull()) {
        edit->setText(startText_);
        startText_ = QString();
    } else {
        edit->setText(index.data(Qt::EditRole).toString());
    }
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
}

void Cp932CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

bool Cp932CellDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Up and Down end the edit, then go to the grid as there: the current cell moves up or down.
    if (event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            auto* editor = qobject_cast<QWidget*>(object);
            // The text is committed and the editor closed before the key is sent again, so the
            // grid gets it in its normal, non-editing state and moves the current cell.
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, NoHint);
            // The delegate's parent is the grid it was made for; without such a parent the key is
            // still swallowed and the edit only ends.
            if (auto* grid = qobject_cast<QAbstractItemView*>(parent())) {
                QKeyEvent again(QEvent::KeyPress, key, press->modifiers());
                QCoreApplication::sendEvent(grid, &again);
            }
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- Grid ----

bool BlockSettingGrid::editCurrent(const QString& startText)
{
    const QModelIndex current = currentIndex();
    // Nothing opens on an invalid current index or on a cell the model does not flag editable,
    // such as a locked row or a non-value column.
    if (!current.isValid() || !(model()->flags(current) & Qt::ItemIsEditable)) return false;
    // An empty start text is passed on as a null string, which setEditorData takes as "use the
    // model's text"; a typed character instead replaces the cell's whole text.
    if (cellDelegate) cellDelegate->startWith(startText.isEmpty() ? QString() : startText);
    // AllEditTriggers gets past the view's own trigger check, since the grid opens editors by
    // itself only on a double click.
    return edit(current, QAbstractItemView::AllEditTriggers, nullptr);
}

bool BlockSettingGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // After any successful open, double clicks included, the line edit is left unselected with its
    // cursor at the end, so the next key adds to the text instead of replacing it.
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened && cellDelegate)
        if (auto* line = qobject_cast<QLineEdit*>(cellDelegate->lastEditor())) {
            line->deselect();
            line->end(false);
        }
    return opened;
}

void BlockSettingGrid::keyPressEvent(QKeyEvent* event)
{
    if (state() != EditingState) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            editCurrent();
            return;
        }
        // Only a printable ASCII character starts an edit with itself.
        const QString text = event->text();
        // Ctrl combinations are left to the view so that shortcuts do not start an edit.
        if (text.size() == 1 && keyStartsEdit(text.at(0).unicode()) && !(event->modifiers() & Qt::ControlModifier)) {
            editCurrent(text);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// ---- Dialog ----

BlockSettingDialog::BlockSettingDialog(model::UnitContext& unit, model::Prompt& prompt, res::Language language,
                                       BlockSettingHost& host, QWidget* parent)
    : QDialog(parent), editor_(unit, prompt, language, host)
{
    setObjectName(QStringLiteral("blockSettingDialog"));
    setWindowTitle(res::qtext(language, "Function Block Setting", "機能ブロック設定"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(res::qtext(language, "Group No", "グループNo"), this));
    // The three labels are filled once here and are not updated by later mode switches.
    group_ = new QLabel(QString::fromStdString(editor_.groupText()), this);
    group_->setObjectName(QStringLiteral("groupNo"));
    mark_ = new QLabel(QString::fromStdString(editor_.markText()), this);
    mark_->setObjectName(QStringLiteral("blockMark"));
    name_ = new QLabel(model::cp932ToQString(editor_.nameText()), this);
    name_->setObjectName(QStringLiteral("blockName"));
    top->addWidget(group_);
    top->addSpacing(20);
    top->addWidget(mark_);
    top->addSpacing(20);
    top->addWidget(name_, 1);

    grid_ = new BlockSettingGrid(this);
    grid_->setObjectName(QStringLiteral("grid"));
    // The model is a child of the grid, so deleting the grid in the destructor removes it too.
    model_ = new BlockSettingModel(editor_, grid_);
    grid_->setModel(model_);
    // The delegate is parented to the grid, which its key filter needs to resend Up and Down.
    grid_->cellDelegate = new Cp932CellDelegate([this] { return editor_.valueLimit(); }, grid_);
    grid_->setItemDelegate(grid_->cellDelegate);
    // Only a double click opens an editor through the view's triggers; Return and typed keys go
    // through BlockSettingGrid::keyPressEvent.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->verticalHeader()->hide();
    // Rows are 300 twips high: 300 * 96 / 1440 = 20 pixels.
    grid_->verticalHeader()->setDefaultSectionSize(twipsToPixels(kSettingRowTwips));
    grid_->horizontalHeader()->setStretchLastSection(true);
    // This runs before the dialog has its layout, so fitColumns falls back to margins of 11 pixels
    // a side.
    fitColumns();

    itemButton_ = new QPushButton(res::qtext(language, "Item Information", "項目情報"), this);
    itemButton_->setObjectName(QStringLiteral("itemInformation"));
    terminalButton_ = new QPushButton(res::qtext(language, "Terminal Information", "端子情報"), this);
    terminalButton_->setObjectName(QStringLiteral("terminalInformation"));
    printButton_ = new QPushButton(res::qtext(language, "Print", "印刷"), this);
    printButton_->setObjectName(QStringLiteral("print"));
    printButton_->setEnabled(false);
    auto* ok = new QPushButton(res::qtext(language, "OK", "OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new QPushButton(res::qtext(language, "Cancel", "キャンセル"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // No button becomes the dialog's default, so Return pressed in the dialog is not taken as a
    // button press.
    for (QPushButton* b : {itemButton_, terminalButton_, printButton_, ok, cancel}) b->setAutoDefault(false);
    connect(itemButton_, &QPushButton::clicked, this, [this] { switchMode(false); });
    connect(terminalButton_, &QPushButton::clicked, this, [this] { switchMode(true); });
    connect(printButton_, &QPushButton::clicked, this, [this] {
        if (!print_) return;
        // The grid's cells are written into the group's slots first, without a check, so printing
        // reads the values as edited.
        editor_.collect();
        print_();
    });
    connect(ok, &QPushButton::clicked, this, &BlockSettingDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &BlockSettingDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(itemButton_);
    buttons->addWidget(terminalButton_);
    buttons->addWidget(printButton_);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(std::max(width(), 760), 520);
    updateButtons();
    // The first row's value cell starts as current, ready for Return or a typed key.
    if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, kValueColumn));
    grid_->setFocus();
}

// Members such as editor_ are destroyed before QWidget's destructor deletes the children, so the
// grid and its child model are deleted here while editor_ still exists.
BlockSettingDialog::~BlockSettingDialog()
{
    // The grid reads the editor's rows until it is gone.
    delete grid_;
}

void BlockSettingDialog::updateButtons()
{
    itemButton_->setEnabled(editor_.itemButtonEnabled());
    terminalButton_->setEnabled(editor_.terminalButtonEnabled());
}

void BlockSettingDialog::selectRow(int row)
{
    // A row of -1, as the editor gives for an item the grid does not show, does nothing.
    if (row < 0 || row >= model_->rowCount()) return;
    const QModelIndex index = model_->index(row, kValueColumn);
    grid_->setCurrentIndex(index);
    grid_->scrollTo(index);
}

void BlockSettingDialog::switchMode(bool terminals)
{
    // An open cell edit goes into the grid first.
    grid_->setFocus();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int bad = -1;
    // Leaving item mode validates every value cell first; going back to items has no check.
    const bool switched = terminals ? editor_.showTerminals(&bad) : editor_.showItems();
    QApplication::restoreOverrideCursor();
    // On a refused check the mode stays and the refused item's row becomes current.
    if (!switched) {
        selectRow(bad);
        return;
    }
    model_->reload();
    fitColumns();
    // The buttons are set for the new mode before focus moves to the one now enabled: the item
    // button in terminal mode, the terminal button in item mode.
    updateButtons();
    (terminals ? itemButton_ : terminalButton_)->setFocus();
}

void BlockSettingDialog::fitColumns()
{
    // The grid's widths, widened where a heading of the interface's language or a cell would be cut.
    QHeaderView* header = grid_->horizontalHeader();
    // In item mode with no wider cell, the first five columns start at 36, 266, 45, 120 and 40
    // pixels (550, 4000, 680, 1800 and 600 twips * 96 / 1440, rounded down), 507 in all.
    int total = 0;
    for (int c = 0; c < kSettingColumns; ++c) {
        // The range column, last, takes what its texts need and stretches over the rest.
        const int base = c + 1 < kSettingColumns ? twipsToPixels(kSettingColumnTwips[static_cast<std::size_t>(c)]) : 0;
        int width = std::max(base, header->sectionSizeHint(c));
        // A cell is painted beside the grid's line, which its own size hint leaves out.
        const int line = grid_->showGrid() ? 1 : 0;
        // Every row's cell counts, so one long value or range text widens its whole column.
        for (int r = 0; r < model_->rowCount(); ++r)
            width = std::max(width, grid_->sizeHintForIndex(model_->index(r, c)).width() + line);
        grid_->setColumnWidth(c, width);
        total += width;
    }
    // The dialog shows every column beside the other, as far as the screen allows.
    const int frame = 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width();
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins(11, 11, 11, 11);
    int wanted = total + frame + margins.left() + margins.right();
    // The dialog only grows here, never shrinks, so a larger width set earlier stays.
    if (const QScreen* screen = this->screen()) wanted = std::min(wanted, screen->availableGeometry().width());
    if (width() < wanted) resize(wanted, height());
}

void BlockSettingDialog::accept()
{
    // Taking focus commits an open cell edit, so the editor checks what was typed.
    grid_->setFocus();
    const QModelIndex was = grid_->currentIndex();
    const int wasRow = was.row(), wasColumn = was.column();
    int bad = -1;
    // The editor validates, collects and runs its group checks; on refusal bad holds the refused
    // item's grid row, or -1.
    const int result = editor_.accept(&bad);
    // Cleared steps or normalised values show in the grid.
    model_->reload();
    if (result != 0) {
        // The dialog stays on the refused item's cell, else on the cell it was on,
        // so that keys go on where the user left off.
        if (bad >= 0)
            selectRow(bad);
        else if (wasRow >= 0 && wasRow < model_->rowCount())
            grid_->setCurrentIndex(model_->index(wasRow, wasColumn));
        return;
    }
    QDialog::accept();
}

void BlockSettingDialog::setPrint(std::function<void()> print)
{
    print_ = std::move(print);
    // An empty function disables Print again.
    printButton_->setEnabled(static_cast<bool>(print_));
}

void BlockSettingDialog::reject()
{
    // Cancel and Escape both come here; the dialog stays open when the editor's discard question
    // is answered with Cancel.
    if (!editor_.cancel()) return;
    QDialog::reject();
}

}  // namespace kravin::editors::blocks

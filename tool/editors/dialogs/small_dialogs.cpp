/*
 * Builds the editors' small modal dialogs with Qt: communication and missing-item prompts, upload
 * version check, card count, version selection, print scale, jump to label, comment, connection
 * line format, group selection and device layout. Each constructor gives its widgets their
 * resource object names, fills them from the values passed in, and wires the buttons through
 * endRow so that each button ends the dialog with its own result code. Each accept() override
 * reads the widgets and runs its checks. A failed check is told through prompt and the dialog
 * stays open; otherwise the result is stored in members that the caller reads after exec().
 * QtCommentDialog::run moves data between a model struct and CommentDialog and packs the colour
 * into one integer.
 */
#include "small_dialogs.h"

#include "dialog_checks.h"

#include "text_codec.h"
#include "typed_text.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kravin::editors {

namespace {

using res::Language;

// The button is owned by d, and its object name (such as "IDOK" or "3") lets it be found by name.
QPushButton* button(QDialog* d, const QString& text, const QString& name)
{
    auto* b = new QPushButton(text, d);
    b->setObjectName(name);
    return b;
}

// A row of buttons; each ends the dialog with its code (1 accept, 2 reject, others done(code)).
QHBoxLayout* endRow(QDialog* d, std::initializer_list<std::pair<QPushButton*, int>> buttons)
{
    // The leading stretch pushes the buttons to the right. The first pair becomes the default
    // button, so Enter presses it.
    auto* row = new QHBoxLayout;
    row->addStretch();
    bool first = true;
    for (const auto& [b, code] : buttons) {
        if (first) b->setDefault(true);
        first = false;
        // Code 1 goes through accept(), so a subclass's accept() override and its checks run. Code
        // 2 goes through reject(), so exec() returns Rejected (0), not 2. Any other code, such as
        // 3, calls done(code), and exec() returns that number.
        const int result = code;
        if (result == QDialog::Accepted)
            QObject::connect(b, &QPushButton::clicked, d, &QDialog::accept);
        else if (result == 2)
            QObject::connect(b, &QPushButton::clicked, d, &QDialog::reject);
        else
            QObject::connect(b, &QPushButton::clicked, d, [d, result] { d->done(result); });
        row->addWidget(b);
    }
    return row;
}

// OK is listed first, so it is the default; OK gives Accepted and Cancel gives Rejected.
QHBoxLayout* okCancel(QDialog* d, Language l)
{
    return endRow(d, {{button(d, res::qtext(l, "OK", "OK"), QStringLiteral("IDOK")), 1},
                      {button(d, res::qtext(l, "Cancel", "キャンセル"), QStringLiteral("IDCANCEL")), 2}});
}

// Shows a CP932 string, converted for display, in a field that cannot be edited.
QLineEdit* readOnly(QDialog* d, const QString& name, const std::string& cp932)
{
    auto* e = new QLineEdit(model::cp932ToQString(cp932), d);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

}  // namespace

// ---- Communication error and confirmation dialogs ----

ComErrorDialog::ComErrorDialog(const QString& detail, Language l, QWidget* parent)
    : QDialog(parent), detail_(new QLabel(detail, this))
{
    // exec() returns Accepted for Skip and Rejected for Abort.
    setObjectName(QStringLiteral("IDD_160"));
    setWindowTitle(QStringLiteral("KRAVin"));
    detail_->setObjectName(QStringLiteral("1101"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(res::qtext(l, "Communication Error!", "通信エラー！"), this));
    layout->addWidget(detail_);
    layout->addLayout(endRow(this, {{button(this, res::qtext(l, "Skip", "スキップ"), QStringLiteral("IDOK")), 1},
                                    {button(this, res::qtext(l, "Abort", "中止"), QStringLiteral("IDCANCEL")), 2}}));
}

ItemMissingDialog::ItemMissingDialog(int group, int item, Language l, QWidget* parent)
    : QDialog(parent), detail_(new QLabel(QString::fromStdString(itemMissingDetail(group, item)), this))
{
    setObjectName(QStringLiteral("IDD_306"));
    setWindowTitle(QStringLiteral("KRAVin"));
    detail_->setObjectName(QStringLiteral("1101"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(res::qtext(l, "Item does not exist.", "項目が存在しません。"), this));
    layout->addWidget(detail_);
    // Skip gives Accepted, Abort gives Rejected and Skip All makes exec() return 3.
    layout->addLayout(endRow(this, {{button(this, res::qtext(l, "Skip", "スキップ"), QStringLiteral("IDOK")), 1},
                                    {button(this, res::qtext(l, "Abort", "中止"), QStringLiteral("IDCANCEL")), 2},
                                    {button(this, res::qtext(l, "Skip All", "すべてスキップ"), QStringLiteral("3")), 3}}));
}

UploadVersionCheckDialog::UploadVersionCheckDialog(Language l, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IDD_163"));
    setWindowTitle(res::qtext(l, "Check Upload Version ", "アップロードバージョンの確認 "));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(res::qtext(l, "This ROM version is not supported. \nDo you want to upload the latest version?",
                                    "このROMバージョンはサポートされていません。\n最新バージョンでアップロードしますか？"),
                                 this));
    // Forced Execute is the accepting, default button.
    layout->addLayout(endRow(this, {{button(this, res::qtext(l, "Forced Execute", "強制実行"), QStringLiteral("IDOK")), 1},
                                    {button(this, res::qtext(l, "Cancel", "キャンセル"), QStringLiteral("IDCANCEL")), 2}}));
}

CardCountDialog::CardCountDialog(const CardCountRange& range, model::Prompt& prompt, Language l, QWidget* parent)
    : QDialog(parent), range_(range), prompt_(prompt), edit_(new IntegerUpDown(range.minimum, range.maximum, this))
{
    // The caption and the label text both come from message IDs that range supplies; the up-down
    // control is bounded by range.minimum and range.maximum.
    setObjectName(QStringLiteral("IDD_149"));
    setWindowTitle(res::qmessage(range.captionId(), l));
    edit_->setObjectName(QStringLiteral("1000"));
    edit_->setValue(range.current);
    auto* label = new QLabel(res::qmessage(range.labelId(), l), this);
    label->setObjectName(QStringLiteral("1108"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edit_);
    layout->addLayout(row);
    layout->addLayout(okCancel(this, l));
    // Keeps the dialog at least as wide as its title, so the caption is not cut off.
    setMinimumWidth(titleBarWidth(windowTitle()));
}

void CardCountDialog::accept()
{
    // A text that is no number gets the standard message, a number outside the range the count's own.
    const IntegerEntry typed = checkIntegerEntry(edit_->text().toStdString(), range_.minimum, range_.maximum);
    // Only a text that is not an integer at all gets the standard message.
    if (typed.message == dlgmsg::NotInteger) {
        prompt_.message(typed.message, {}, model::Buttons::Ok, model::Icon::Warning);
        return;
    }
    // Any other non-zero message from checkIntegerEntry is turned into maximum + 1.
    // checkCardCount, not the raw entry, then decides the message, which is given minimum and
    // maximum as its arguments.
    const int value = typed.message == 0 ? typed.value : range_.maximum + 1;  // past even an int: out of range
    if (const int id = checkCardCount(range_, value)) {
        prompt_.message(id, {std::int64_t{range_.minimum}, std::int64_t{range_.maximum}}, model::Buttons::Ok,
                        model::Icon::Warning);
        return;
    }
    // count_ is written only after both checks have passed, so a cancelled or refused dialog
    // leaves it unchanged.
    count_ = value;
    QDialog::accept();
}

// ---- Select Version ----

SelectVersionDialog::SelectVersionDialog(const model::CardKindMasters& masters, const model::SystemConfigTables& tables,
                                         int station, int card, Language l, QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this))
{
    setObjectName(QStringLiteral("IDD_252"));
    setWindowTitle(res::qtext(l, "Select Version", "バージョン選択"));
    // buildVersionChoice supplies the read-only station, card and function texts, the version
    // lines and the row to preselect.
    const VersionChoice c = buildVersionChoice(masters, tables, station, card);
    station_ = readOnly(this, QStringLiteral("1109"), c.station);
    card_ = readOnly(this, QStringLiteral("1110"), c.card);
    function_ = readOnly(this, QStringLiteral("1111"), c.function);
    list_->setObjectName(QStringLiteral("1112"));
    // The CP932 lines are kept, so accept() returns the exact stored bytes instead of converting
    // the list text back.
    versions_ = c.versions;
    for (const std::string& v : versions_) list_->addItem(model::cp932ToQString(v));
    list_->setCurrentRow(c.selected);
    auto* form = new QFormLayout;
    form->addRow(res::qtext(l, "STATION : ", "ステーション : "), station_);
    form->addRow(res::qtext(l, "CARD : ", "カード : "), card_);
    form->addRow(res::qtext(l, "Function Name :", "機能名 :"), function_);
    form->addRow(res::qtext(l, "Version", "バージョン"), list_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(okCancel(this, l));
    // A double-click goes through the same accept() as OK.
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void SelectVersionDialog::accept()
{
    // With no current row (-1), or a row past the end, version_ becomes empty and the dialog is
    // still accepted.
    const int row = list_->currentRow();
    version_ = row >= 0 && row < static_cast<int>(versions_.size()) ? versions_[static_cast<std::size_t>(row)]
                                                                     : std::string();
    QDialog::accept();
}

// ---- Print ----

PrintScaleDialog::PrintScaleDialog(bool fit, model::Prompt& prompt, Language l, QWidget* parent)
    : QDialog(parent), prompt_(prompt), edit_(new QLineEdit(this)), spin_(new QSpinBox(this)),
      fitBox_(new QCheckBox(res::qtext(l, "Fit to Page and Print ", "ページに合わせて印刷 "), this))
{
    setObjectName(QStringLiteral("IDD_255"));
    setWindowTitle(res::qtext(l, "Print", "印刷"));
    edit_->setObjectName(QStringLiteral("1116"));
    // The edit takes at most three characters; the spin box runs from 10 to 100 and starts at 100.
    edit_->setMaxLength(3);
    spin_->setObjectName(QStringLiteral("1117"));
    spin_->setRange(10, 100);
    spin_->setValue(100);
    // The up-down control drives the edit beside it.
    spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // At 20 pixels wide only the arrows of the spin box show. Each change is copied into the edit,
    // but typing in the edit does not move the spin box.
    spin_->setFixedWidth(20);
    edit_->setText(QStringLiteral("100"));
    connect(spin_, &QSpinBox::valueChanged, this, [this](int v) { edit_->setText(QString::number(v)); });
    fitBox_->setObjectName(QStringLiteral("1121"));
    fitBox_->setChecked(fit);
    connect(fitBox_, &QCheckBox::toggled, this, &PrintScaleDialog::fitChanged);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(res::qtext(l, "Print Magnification :", "印刷倍率 :"), this));
    row->addWidget(edit_);
    row->addWidget(spin_);
    row->addWidget(new QLabel(QStringLiteral("%"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(fitBox_);
    layout->addLayout(endRow(this, {{button(this, res::qtext(l, "Print", "印刷"), QStringLiteral("IDOK")), 1},
                                    {button(this, res::qtext(l, "Cancel", "キャンセル"), QStringLiteral("IDCANCEL")), 2}}));
    // Runs once here so that the first enabled state matches the fit flag passed in.
    fitChanged();
}

void PrintScaleDialog::fitChanged()
{
    // Fit to Page disables both the edit and its arrows, because no magnification is used then.
    const bool scaled = !fitBox_->isChecked();
    edit_->setEnabled(scaled);
    spin_->setEnabled(scaled);
}

void PrintScaleDialog::accept()
{
    // checkPrintScale gets the fit flag and the raw edit text. An empty result brings up
    // kPrintScaleMessage and keeps the dialog open; otherwise result_ takes its value.
    const auto r = checkPrintScale(fitBox_->isChecked(), edit_->text().toStdString());
    if (!r) {
        prompt_.message(kPrintScaleMessage, {}, model::Buttons::Ok, model::Icon::Warning);
        return;
    }
    result_ = *r;
    QDialog::accept();
}

// ---- Jump to Label ----

JumpLabelDialog::JumpLabelDialog(std::string& label, Language l, QWidget* parent)
    : QDialog(parent), label_(label), edit_(new QLineEdit(model::cp932ToQString(label), this))
{
    // label_ refers to the caller's string, which is written only when OK is pressed.
    setObjectName(QStringLiteral("IDD_266"));
    setWindowTitle(res::qtext(l, "Jump to Label", "ラベルへジャンプ"));
    edit_->setObjectName(QStringLiteral("1128"));
    // setMaxLength counts characters while the Cp932Limit validator counts CP932 bytes, so both
    // limits apply while typing.
    edit_->setMaxLength(static_cast<int>(kJumpLabelBytes));
    edit_->setValidator(new Cp932Limit(kJumpLabelBytes, edit_));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(res::qtext(l, "Label Name :", "ラベル名 :"), this));
    row->addWidget(edit_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(okCancel(this, l));
}

void JumpLabelDialog::accept()
{
    // The text is cut to kJumpLabelBytes once more when it is converted to CP932.
    label_ = cutCp932(model::qstringToCp932(edit_->text()), kJumpLabelBytes);
    QDialog::accept();
}

// ---- Comment ----

CommentDialog::CommentDialog(int mode, const std::string& cp932, const QColor& colour, model::Prompt& prompt,
                             Language l, QWidget* parent)
    : QDialog(parent), prompt_(prompt), edit_(new QPlainTextEdit(this)), swatch_(new ColorSwatch(this)),
      delete_(button(this, res::qtext(l, "Delete", "削除"), QStringLiteral("3")))
{
    setObjectName(QStringLiteral("IDD_267"));
    setWindowTitle(res::qtext(l, "Comment", "コメント"));
    edit_->setObjectName(QStringLiteral("1130"));
    // Only Enter and Escape stay in the comment; Tab moves on to the buttons.
    edit_->setTabChangesFocus(true);
    // The layer keeps the text with its NUL in a fixed field: OK stores all it shows.
    LimitPlainText(*edit_, model::kCommentTextBytes - 1, kCommentLines);
    swatch_->setObjectName(QStringLiteral("1160"));
    swatch_->setFixedSize(40, 20);
    // Mode 0 starts a new comment: it gets the default colour, an empty text and a disabled Delete
    // button. Any other mode edits the caller's text and colour.
    if (mode == 0) {
        // Red is in the low byte, green in the next and blue in the third. For example, 0x00FF8040
        // gives red 0x40, green 0x80 and blue 0xFF.
        const unsigned c = kCommentDefaultColour;
        colour_ = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        delete_->setEnabled(false);
    } else {
        colour_ = colour;
        edit_->setPlainText(model::cp932ToQString(cp932));
    }
    swatch_->setColour(colour_);
    auto* pick = button(this, QStringLiteral("..."), QStringLiteral("1129"));
    connect(pick, &QPushButton::clicked, this, [this] {
        // getColor returns an invalid colour when it is cancelled, so the earlier colour is kept.
        const QColor c = QColorDialog::getColor(colour_, this);
        if (!c.isValid()) return;
        colour_ = c;
        swatch_->setColour(c);
    });
    // Delete calls QDialog::accept directly, skipping the CP932 check in accept(), so text_ is not
    // set; the caller tells this case apart through deleted().
    connect(delete_, &QPushButton::clicked, this, [this] {
        deleted_ = true;
        QDialog::accept();
    });
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(res::qtext(l, "Background Color:", "背景色:"), this));
    colourRow->addWidget(swatch_);
    colourRow->addWidget(pick);
    colourRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(res::qtext(l, "Comment:", "コメント:"), this));
    layout->addWidget(edit_);
    layout->addLayout(colourRow);
    auto* row = okCancel(this, l);
    // The stretch sits at index 0, so Delete goes to the left of OK and Cancel.
    row->insertWidget(1, delete_);
    layout->addLayout(row);
}

void CommentDialog::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Escape ends the dialog: Enter is a new line in the comment.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CommentDialog::accept()
{
    // Lines beyond kCommentLines are dropped, and the rest are joined with CRLF, so "a\nb" becomes
    // "a\r\nb". TypedCp932 gets the UTF-8 text. When it returns nothing, the dialog stays open.
    QStringList lines = edit_->toPlainText().split(QLatin1Char('\n'));
    if (lines.size() > kCommentLines) lines = lines.mid(0, kCommentLines);
    const std::optional<std::string> typed =
        model::TypedCp932(prompt_, lines.join(QStringLiteral("\r\n")).toStdString());
    if (!typed) return;
    // The layer keeps the text with its NUL in a fixed field.
    text_ = cutCp932(*typed, model::kCommentTextBytes - 1);
    QDialog::accept();
}

bool QtCommentDialog::run(model::CommentDialogData& data)
{
    // The stored integer uses the same layout as kCommentDefaultColour: red in the low byte, then
    // green, then blue.
    const auto c = static_cast<std::uint32_t>(data.colour);
    editors::CommentDialog d(data.mode, data.text, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), prompt_,
                             language_, parent_);
    // On cancel, data is left unchanged and false is returned.
    if (d.exec() != QDialog::Accepted) return false;
    data.text = d.text();
    const QColor chosen = d.colour();
    // The colour is packed back into the same layout; red 0x12, green 0x34 and blue 0x56 give
    // 0x563412.
    data.colour = static_cast<std::int32_t>(static_cast<std::uint32_t>(chosen.red()) |
                                            (static_cast<std::uint32_t>(chosen.green()) << 8) |
                                            (static_cast<std::uint32_t>(chosen.blue()) << 16));
    data.deleteRequested = d.deleted();
    return true;
}

// ---- Connection Line Format ----

LineFormatDialog::LineFormatDialog(const QColor& colour, int lineType, int thickness, Language l, QWidget* parent)
    : QDialog(parent), type_(new QComboBox(this)), thick_(new QComboBox(this)), swatch_(new ColorSwatch(this)),
      colour_(colour)
{
    setObjectName(QStringLiteral("IDD_264"));
    setWindowTitle(res::qtext(l, "Connection Line Format", "結線の書式"));
    type_->setObjectName(QStringLiteral("1125"));
    type_->addItems({res::qtext(l, "Solid", "実線"), res::qtext(l, "Dot", "点線")});
    // lineType is used directly as the index (0 Solid, 1 Dot), and thickness as the index of the
    // texts "1" to "4"; a thickness of 2 shows "3".
    type_->setCurrentIndex(lineType);
    thick_->setObjectName(QStringLiteral("1126"));
    thick_->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    thick_->setCurrentIndex(thickness);
    swatch_->setObjectName(QStringLiteral("1160"));
    swatch_->setFixedSize(40, 20);
    swatch_->setColour(colour_);
    auto* pick = button(this, QStringLiteral("..."), QStringLiteral("1129"));
    // colour_ changes only when a valid colour is picked, so cancelling the colour dialog keeps
    // the previous one.
    connect(pick, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(colour_, this);
        if (!c.isValid()) return;
        colour_ = c;
        swatch_->setColour(c);
    });
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(swatch_);
    colourRow->addWidget(pick);
    auto* form = new QFormLayout;
    form->addRow(res::qtext(l, "Line Type :", "線種 :"), type_);
    form->addRow(res::qtext(l, "Thickness :", "太さ :"), thick_);
    form->addRow(res::qtext(l, "Color :", "色 :"), colourRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(okCancel(this, l));
}

void LineFormatDialog::accept()
{
    // The results are combo indices, in the same encoding as the constructor's arguments; colour_
    // has already been kept up to date by the picker.
    lineType_ = type_->currentIndex();
    thickness_ = thick_->currentIndex();
    QDialog::accept();
}

// ---- Select Group ----

SelectGroupDialog::SelectGroupDialog(const GroupChoice& choice, Language l, QWidget* parent)
    : QDialog(parent), box_(new QComboBox(this))
{
    setObjectName(QStringLiteral("IDD_272"));
    setWindowTitle(res::qtext(l, "Select Group", "グループ選択"));
    box_->setObjectName(QStringLiteral("1166"));
    // Group names are read as UTF-8, unlike the CP932 lists of the other dialogs, and accept()
    // returns them the same way.
    for (const std::string& g : choice.groups) box_->addItem(QString::fromStdString(g));
    box_->setCurrentIndex(choice.selected);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(res::qtext(l, "Group :", "グループ :"), this));
    row->addWidget(box_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(okCancel(this, l));
}

void SelectGroupDialog::accept()
{
    // With an empty box, index_ is -1 and group_ is empty.
    index_ = box_->currentIndex();
    group_ = box_->currentText().toStdString();
    QDialog::accept();
}

// ---- Device Layout ----

DeviceLayoutDialog::DeviceLayoutDialog(const std::string& modelName, const DeviceLayoutChoice& choice, Language l,
                                       QWidget* parent)
    : QDialog(parent), stationBox_(new QComboBox(this)), cardBox_(new QComboBox(this)), versions_(new QListWidget(this))
{
    setObjectName(QStringLiteral("IDD_261"));
    setWindowTitle(res::qtext(l, "Device Layout", "機器配置"));
    QLineEdit* name = readOnly(this, QStringLiteral("1124"), modelName);
    stationBox_->setObjectName(QStringLiteral("1122"));
    cardBox_->setObjectName(QStringLiteral("1123"));
    versions_->setObjectName(QStringLiteral("1112"));
    // Station and card texts are UTF-8, while the version lines are CP932 and are converted for
    // display.
    for (const std::string& s : choice.stations) stationBox_->addItem(QString::fromStdString(s));
    for (const std::string& c : choice.cards) cardBox_->addItem(QString::fromStdString(c));
    for (const std::string& v : choice.versions) versions_->addItem(model::cp932ToQString(v));
    stationBox_->setCurrentIndex(choice.stationLine);
    cardBox_->setCurrentIndex(choice.cardLine);
    versions_->setCurrentRow(choice.versionLine);
    auto* form = new QFormLayout;
    form->addRow(res::qtext(l, "Model Name :", "機種名 :"), name);
    form->addRow(res::qtext(l, "Station :", "ステーション :"), stationBox_);
    form->addRow(res::qtext(l, "Card :", "カード :"), cardBox_);
    form->addRow(res::qtext(l, "Version :", "バージョン :"), versions_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(okCancel(this, l));
}

void DeviceLayoutDialog::accept()
{
    // The chosen version is converted back to CP932; with no current item it is empty.
    const QListWidgetItem* item = versions_->currentItem();
    version_ = item ? model::qstringToCp932(item->text()) : std::string();
    // station_ and card_ are worked out by readDeviceLayout from the texts the combo boxes show,
    // not from their indices.
    readDeviceLayout(stationBox_->currentText().toStdString(), cardBox_->currentText().toStdString(), &station_,
                     &card_);
    QDialog::accept();
}

}  // namespace kravin::editors

/*
 * Builds the analog view's modal Qt dialogs and runs them for the editor. Each QtAnaTanDialogs
 * method creates its dialog on the stack over the parent and runs exec(). An accepted dialog
 * becomes an answer, and anything else becomes std::nullopt. Line Format keeps a packed colour
 * integer that the colour button edits in place. Jump to Label checks the typed text through the
 * prompt before it closes, and comment box requests go to the shared comment dialog.
 */
#include "anatan_dialogs.h"

#include "tan_draw.h"
#include "small_dialogs.h"
#include "text_codec.h"
#include "typed_text.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kravin::wiring {

namespace {

// Packs a QColor into the integer layout the style fields use, with red in the low byte, then
// green, then blue: (0x12, 0x34, 0x56) gives 0x563412.
std::int32_t colorRefOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

void showColour(QPushButton* button, std::int32_t colorref)
{
    // The stored integer is turned back into a QColor by colorOf and shown as the button's
    // background through a style sheet.
    button->setStyleSheet(QStringLiteral("background-color: %1").arg(colorOf(colorref).name()));
}

QDialogButtonBox* okCancel(QDialog* d, res::Language l)
{
    auto* box = new QDialogButtonBox(d);
    // The object names let the two buttons be looked up by name; the accept and reject roles close
    // the dialog through the connections below.
    box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("ok"));
    box->addButton(res::qtext(l, "Cancel", "キャンセル"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// A "..." button that picks a colour and shows it.
QPushButton* colourButton(QDialog* d, std::int32_t* colorref)
{
    auto* b = new QPushButton(QStringLiteral("..."), d);
    b->setObjectName(QStringLiteral("colour"));
    showColour(b, *colorref);
    // The lambda holds the caller's pointer and writes the picked colour straight into it, so the
    // pointed-to value must live as long as the dialog; LineFormatDialog passes its own member.
    QObject::connect(b, &QPushButton::clicked, d, [d, b, colorref] {
        const QColor c = QColorDialog::getColor(colorOf(*colorref), d);
        // A cancelled colour dialog returns an invalid QColor, which leaves both the value and the
        // button as they were.
        if (!c.isValid()) return;
        *colorref = colorRefOf(c);
        showColour(b, *colorref);
    });
    return b;
}

}  // namespace

SelectGroupDialog::SelectGroupDialog(const GroupChoices& choices, res::Language l, QWidget* parent)
    : QDialog(parent), combo_(new QComboBox(this))
{
    setWindowTitle(res::qtext(l, "Select Group", "グループ選択"));
    combo_->setObjectName(QStringLiteral("group"));
    // Each entry shows the group number and carries it as item data, so group() returns the number
    // and not the combo index.
    for (int g : choices.groups) combo_->addItem(QString::number(g), g);
    // preferred indexes the groups list; with an empty list the combo keeps index -1 and group()
    // yields -1.
    if (!choices.groups.empty()) combo_->setCurrentIndex(choices.preferred);
    auto* form = new QFormLayout(this);
    form->addRow(res::qtext(l, "Group :", "グループ :"), combo_);
    form->addRow(okCancel(this, l));
}

// -1 when no entry is current, which selectGroup treats like Cancel.
int SelectGroupDialog::group() const { return combo_->currentIndex() < 0 ? -1 : combo_->currentData().toInt(); }

LineFormatDialog::LineFormatDialog(const LineFormatChoice& current, res::Language l, QWidget* parent)
    : QDialog(parent), type_(new QComboBox(this)), width_(new QComboBox(this)), colourRef_(current.colour)
{
    setWindowTitle(res::qtext(l, "Connection Line Format", "結線フォーマット"));
    type_->setObjectName(QStringLiteral("type"));
    width_->setObjectName(QStringLiteral("width"));
    type_->addItems({res::qtext(l, "Solid", "実線"), res::qtext(l, "Dot", "点線")});
    width_->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    // Out-of-range values are clamped onto the entries: style 0 is Solid and 1 is Dot, and width
    // index 0..3 shows thicknesses 1..4.
    type_->setCurrentIndex(std::clamp(current.style, 0, 1));
    width_->setCurrentIndex(std::clamp(current.width, 0, 3));
    // colourRef_ was initialised from current.colour, so the button starts on the current colour
    // and each pick updates the member that choice() returns.
    colour_ = colourButton(this, &colourRef_);
    auto* form = new QFormLayout(this);
    form->addRow(res::qtext(l, "Line Type :", "線種 :"), type_);
    form->addRow(res::qtext(l, "Thickness :", "太さ :"), width_);
    form->addRow(res::qtext(l, "Color :", "色 :"), colour_);
    form->addRow(okCancel(this, l));
}

LineFormatChoice LineFormatDialog::choice() const
{
    // The width comes back as the combo index (0 for thickness 1), the same scale the constructor
    // clamps to.
    return {type_->currentIndex(), width_->currentIndex(), colourRef_};
}

JumpLabelDialog::JumpLabelDialog(model::Prompt& prompt, res::Language l, QWidget* parent)
    : QDialog(parent), prompt_(prompt), edit_(new QLineEdit(this))
{
    setWindowTitle(res::qtext(l, "Jump to Label", "ジャンプ先ラベル"));
    edit_->setObjectName(QStringLiteral("label"));
    edit_->setMaxLength(7);
    // The label is stored in 7 CP932 bytes: no more is typed or pasted.
    edit_->setValidator(new editors::Cp932Limit(7, edit_));
    auto* form = new QFormLayout(this);
    form->addRow(res::qtext(l, "Label Name :", "ラベル名 :"), edit_);
    form->addRow(okCancel(this, l));
}

void JumpLabelDialog::accept()
{
    // TypedCp932 reports through the prompt when the text cannot be held; returning without
    // accepting keeps the dialog open so the label can be corrected.
    const std::optional<std::string> typed = model::TypedCp932(prompt_, edit_->text().toStdString());
    if (!typed) return;
    label_ = *typed;
    QDialog::accept();
}

std::optional<int> QtAnaTanDialogs::selectGroup(const model::UnitContext& unit, const std::string& code5)
{
    // The choices are computed afresh from the unit and the code each time the dialog opens.
    SelectGroupDialog d(SelectGroupChoices(unit, code5), language_, parent_);
    // Cancel, and an accepted dialog with no current group, both give no answer.
    if (d.exec() != QDialog::Accepted || d.group() < 0) return std::nullopt;
    return d.group();
}

std::optional<std::string> QtAnaTanDialogs::jumpLabel()
{
    JumpLabelDialog d(prompt_, language_, parent_);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.label();
}

std::optional<LineFormatChoice> QtAnaTanDialogs::lineFormat(const LineFormatChoice& current)
{
    LineFormatDialog d(current, language_, parent_);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.choice();
}

bool QtAnaTanDialogs::run(model::CommentDialogData& data)
{
    // The comment layer's one dialog, shared with the other views.
    editors::QtCommentDialog dialog(prompt_, language_, parent_);
    // The dialog's own result is passed through unchanged.
    return dialog.run(data);
}

}  // namespace kravin::wiring

/*
 * Implements the parts the dialogs share. These are a spin box whose typed text is checked by
 * checkIntegerEntry instead of clamped, an application-wide event filter that widens dialogs to
 * fit their titles, a one-colour swatch, and two ways of keeping edits within a CP932 byte budget.
 * Both byte limits use mostThatFits, a binary search for the longest start of newly entered text
 * that still fits. Cp932Limit applies it as a line-edit validator. LimitPlainText applies it from
 * a textChanged handler that remembers the last text that fitted.
 */
#include "dialog_parts.h"

#include "dialog_checks.h"
#include "text_codec.h"

#include <QApplication>
#include <QLineEdit>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdlib>

namespace kravin::editors {

IntegerUpDown::IntegerUpDown(int low, int high, QWidget* parent) : QAbstractSpinBox(parent), low_(low), high_(high)
{
    // The field opens showing low.
    setValue(low);
}

// Only the line edit's text is set; the spin box keeps no value of its own, so shownValue rereads
// the text every time.
void IntegerUpDown::setValue(int value) { lineEdit()->setText(QString::number(value)); }

std::optional<int> IntegerUpDown::shownValue() const
{
    // Text that is out of range or not an integer counts as no value.
    const IntegerEntry e = checkIntegerEntry(text().toStdString(), low_, high_);
    return e.message == 0 ? std::optional<int>(e.value) : std::nullopt;
}

void IntegerUpDown::stepBy(int steps)
{
    const std::optional<int> v = shownValue();
    // From an unreadable or out-of-range text, up jumps to low and down jumps to high; otherwise
    // the step is clamped, so 998 plus 5 in 0..999 gives 999.
    setValue(v ? std::clamp(*v + steps, low_, high_) : steps > 0 ? low_ : high_);
    // Selecting the result lets the next typed digits replace it.
    selectAll();
}

QAbstractSpinBox::StepEnabled IntegerUpDown::stepEnabled() const
{
    const std::optional<int> v = shownValue();
    // Both arrows stay enabled while the text holds no valid value, so either arrow can bring it
    // back into range.
    if (!v) return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (*v < high_) e |= StepUpEnabled;
    if (*v > low_) e |= StepDownEnabled;
    return e;
}

QValidator::State IntegerUpDown::validate(QString& input, int&) const
{
    // Digits, blanks and signs are accepted in any order and count; checkIntegerEntry decides at
    // OK whether they form a number.
    for (const QChar c : input)
        if (!c.isDigit() && c != QLatin1Char(' ') && c != QLatin1Char('+') && c != QLatin1Char('-'))
            return QValidator::Invalid;
    return QValidator::Acceptable;
}

QSize IntegerUpDown::sizeHint() const
{
    ensurePolished();
    // Room for the widest value of the range and a digit more.
    const QString widest = QString::number(std::max(std::abs(low_), std::abs(high_))) + QLatin1Char('0');
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // Four pixels are added to the measured width before the style adds its frame and arrow
    // buttons.
    const QSize text(fontMetrics().horizontalAdvance(widest) + 4, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, this);
}

int titleBarWidth(const QString& title)
{
    // Title bars draw a little larger and bolder than the widgets' font.
    QFont font = QApplication::font();
    font.setBold(true);
    // A font set in pixels reports no point size and is left unscaled.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 1.2);
    return QFontMetrics(font).horizontalAdvance(title) + 160;
}

namespace {

// Widens a dialog window to its title before it is mapped.
class TitleFitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Handling Show as well as title changes also covers titles that were set before the first
        // show.
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowTitleChange) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Message boxes and dialogs that are not windows are left alone; the event is never
        // consumed.
        if (!dialog || !dialog->isWindow() || qobject_cast<QMessageBox*>(dialog)) return false;
        const int need = titleBarWidth(dialog->windowTitle());
        if (dialog->minimumWidth() < need) {
            // The maximum is raised first, so the window may grow to the new minimum.
            if (dialog->maximumWidth() < need) dialog->setMaximumWidth(need);
            dialog->setMinimumWidth(need);
        }
        // The filter only ever widens a dialog; it never narrows one.
        if (dialog->width() < need) dialog->resize(need, dialog->height());
        return false;
    }
};

}  // namespace

void FitDialogsToTitles()
{
    QCoreApplication* app = QCoreApplication::instance();
    const QString name = QStringLiteral("titleFitFilter");
    // A direct child with this name marks an installed filter, so later calls return here; without
    // an application nothing is installed.
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    // The application is the filter's parent and owns it.
    auto* filter = new TitleFitFilter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

// ---- Colour swatch ----

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent) {}

void ColorSwatch::setColour(const QColor& colour)
{
    colour_ = colour;
    // update schedules a repaint in the new colour.
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour_);
}

namespace {

// The most of 0..most that keeps fits true (fits(0) assumed), as fits holds up to a point.
int mostThatFits(int most, const std::function<bool(int)>& fits)
{
    // A binary search with an upper midpoint, so low always advances; with most 10 and fits true
    // up to 6, it tries 5, 8, 6 and 7 and returns 6.
    int low = 0, high = most;
    while (low < high) {
        const int keep = (low + high + 1) / 2;
        if (fits(keep))
            low = keep;
        else
            high = keep - 1;
    }
    return low;
}

}  // namespace

QValidator::State Cp932Limit::validate(QString& input, int& pos) const
{
    const auto fits = [this](const QString& text) { return model::qstringToCp932(text).size() <= bytes_; };
    // Text within the budget passes untouched.
    if (fits(input)) return Acceptable;
    // What came in ends at the cursor: keep the longest start of it that fits.
    pos = std::clamp(pos, 0, int(input.size()));
    const QString after = input.mid(pos);
    const int low = mostThatFits(pos, [&](int keep) { return fits(input.left(keep) + after); });
    // If the text after the cursor alone is already too long, the input is refused.
    if (!fits(input.left(low) + after)) return Invalid;
    input = input.left(low) + after;
    // The cursor ends right after what was kept.
    pos = low;
    return Acceptable;
}

bool FitsPlainText(const QString& text, std::size_t bytes, int lines)
{
    // A trailing newline counts as one more, empty line, and each line break counts two bytes,
    // since the bytes are measured with CR LF.
    const QStringList split = text.split(QLatin1Char('\n'));
    return split.size() <= lines && model::qstringToCp932(split.join(QStringLiteral("\r\n"))).size() <= bytes;
}

void LimitPlainText(QPlainTextEdit& edit, std::size_t bytes, int lines)
{
    // The text as it last fitted: what a change brought in is what differs from it.
    struct State {
        QString fitted;
        bool trimming = false;
    };
    // The state is shared with the handler through a shared pointer, so it lives as long as the
    // connection.
    auto state = std::make_shared<State>();
    state->fitted = edit.toPlainText();
    QObject::connect(&edit, &QPlainTextEdit::textChanged, &edit, [&edit, state, bytes, lines] {
        // The removal below emits textChanged again; this flag makes that nested call return at
        // once.
        if (state->trimming) return;
        const QString text = edit.toPlainText();
        if (FitsPlainText(text, bytes, lines)) {
            state->fitted = text;
            return;
        }
        const QString& old = state->fitted;
        int start = 0;
        while (start < old.size() && start < text.size() && old[start] == text[start]) ++start;
        int tail = 0;
        while (tail < old.size() - start && tail < text.size() - start &&
               old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
            ++tail;
        const int added = int(text.size()) - start - tail;
        // The longest start of what came in that fits beside the rest.
        const int low = mostThatFits(
            added, [&](int keep) { return FitsPlainText(text.left(start + keep) + text.right(tail), bytes, lines); });
        state->trimming = true;
        QTextCursor cursor(edit.document());
        // Only the part of the new run that does not fit is removed, from start + low to start +
        // added.
        cursor.setPosition(start + low);
        cursor.setPosition(start + added, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // The caret is left where the removed text began.
        edit.setTextCursor(cursor);
        state->trimming = false;
        // The trimmed text becomes the reference for the next change.
        state->fitted = edit.toPlainText();
    });
}

}  // namespace kravin::editors

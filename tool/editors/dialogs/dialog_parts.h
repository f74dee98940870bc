// Parts the editors' dialogs have in common: the width a title needs and the
// colour swatch.
#pragma once

#include <QAbstractSpinBox>
#include <QColor>
#include <QString>
#include <QValidator>
#include <QWidget>

#include <cstddef>
#include <optional>

class QPlainTextEdit;

namespace kravin::editors {

// The width a window needs so that the title bar shows its title whole (the
// icon and the buttons of the title bar included).
int titleBarWidth(const QString& title);

// Makes every dialog of the application at least titleBarWidth of its title wide
// when it shows or its title changes (message boxes size themselves). Installed
// once on the running application; later calls do nothing.
void FitDialogsToTitles();

// A number field with its up and down arrows: the arrows step within low..high;
// what is typed (digits, blanks, a sign) stays as it is typed, for OK to check
// with checkIntegerEntry, and is never cut to the range.
class IntegerUpDown : public QAbstractSpinBox {
    Q_OBJECT
public:
    IntegerUpDown(int low, int high, QWidget* parent = nullptr);
    int low() const { return low_; }
    int high() const { return high_; }
    // Shows value.
    void setValue(int value);
    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    StepEnabled stepEnabled() const override;

private:
    // The value the text holds, when it holds one in the range.
    std::optional<int> shownValue() const;
    int low_, high_;
};

// An edit takes no more than the field it is stored in holds, in CP932 bytes: what would
// be cut off when stored is neither typed nor pasted.
class Cp932Limit final : public QValidator {
public:
    Cp932Limit(std::size_t bytes, QObject* parent) : QValidator(parent), bytes_(bytes) {}
    State validate(QString& input, int& pos) const override;

private:
    std::size_t bytes_;
};

// The same for a text of lines, stored joined by CR LF: no more than bytes and lines; the
// part of a typed or pasted text that would not fit is not taken.
void LimitPlainText(QPlainTextEdit& edit, std::size_t bytes, int lines);
// Whether text (lines joined by LF, as an edit holds them) fits such a field.
bool FitsPlainText(const QString& text, std::size_t bytes, int lines);

// A swatch that paints its whole area in one colour.
class ColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_{255, 255, 255};
};

}  // namespace kravin::editors

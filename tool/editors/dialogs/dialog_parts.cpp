#include "dialog_parts.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QFontMetrics>
#include <QPainter>

namespace kravin::editors {

int titleBarWidth(const QString& title)
{
    // Title bars draw a little larger and bolder than the widgets' font.
    QFont font = QApplication::font();
    font.setBold(true);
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
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowTitleChange) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || qobject_cast<QMessageBox*>(dialog)) return false;
        const int need = titleBarWidth(dialog->windowTitle());
        if (dialog->minimumWidth() < need) {
            if (dialog->maximumWidth() < need) dialog->setMaximumWidth(need);
            dialog->setMinimumWidth(need);
        }
        if (dialog->width() < need) dialog->resize(need, dialog->height());
        return false;
    }
};

}  // namespace

void FitDialogsToTitles()
{
    QCoreApplication* app = QCoreApplication::instance();
    const QString name = QStringLiteral("titleFitFilter");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* filter = new TitleFitFilter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

// ---- Colour swatch ----

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent) {}

void ColorSwatch::setColour(const QColor& colour)
{
    colour_ = colour;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour_);
}

}  // namespace kravin::editors

#include "view_bar.h"

#include <QEvent>
#include <QPushButton>

#include <algorithm>

namespace kravin::shell {

namespace {

constexpr int kBarMargin = 10;     // left and right edge
constexpr int kBarTopMargin = 4;   // above and below the buttons
constexpr int kLeftSpacing = 6;    // between the buttons on the left
constexpr int kRightSpacing = 10;  // between the buttons of the right group

// The width a row of the shown buttons takes with their gaps.
int rowWidth(const std::vector<QPushButton*>& buttons, int spacing)
{
    int width = 0, shown = 0;
    for (const QPushButton* b : buttons) {
        if (b->isHidden()) continue;
        width += b->sizeHint().width();
        ++shown;
    }
    return shown ? width + spacing * (shown - 1) : 0;
}

}  // namespace

ViewBar::ViewBar(int templateId, QWidget* parent) : QWidget(parent), templateId_(templateId)
{
    setObjectName(QStringLiteral("viewBar%1").arg(templateId));
}

QPushButton* ViewBar::make(int id, const QString& caption, std::function<void()> action,
                           std::function<bool()> enabled)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, [this, id] { click(id); });
    entries_[id] = {b, std::move(action), std::move(enabled)};
    return b;
}

QPushButton* ViewBar::addButton(int id, const QString& caption, std::function<void()> action,
                                std::function<bool()> enabled)
{
    QPushButton* b = make(id, caption, std::move(action), std::move(enabled));
    left_.push_back(b);
    placeButtons();
    return b;
}

QPushButton* ViewBar::addRightButton(int id, const QString& caption, std::function<void()> action,
                                     std::function<bool()> enabled)
{
    QPushButton* b = make(id, caption, std::move(action), std::move(enabled));
    right_.push_back(b);
    placeButtons();
    return b;
}

QPushButton* ViewBar::addCloseButton(int id, const QString& caption, std::function<void()> action)
{
    return addRightButton(id, caption, std::move(action));
}

QPushButton* ViewBar::button(int id) const
{
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.button;
}

bool ViewBar::click(int id)
{
    refresh();
    const auto it = entries_.find(id);
    if (it == entries_.end() || !it->second.button->isEnabled() || it->second.button->isHidden()) return false;
    // The action may destroy the frame and this bar with it.
    const std::function<void()> action = it->second.action;
    if (action) action();
    return true;
}

void ViewBar::refresh()
{
    for (auto& [id, e] : entries_)
        if (e.enabled) e.button->setEnabled(e.enabled());
}

int ViewBar::buttonHeight() const
{
    int height = 0;
    for (const auto& [id, e] : entries_) height = std::max(height, e.button->sizeHint().height());
    return height;
}

QSize ViewBar::sizeHint() const
{
    const int left = rowWidth(left_, kLeftSpacing), right = rowWidth(right_, kRightSpacing);
    const int between = left && right ? kRightSpacing : 0;
    return {2 * kBarMargin + left + between + right, buttonHeight() + 2 * kBarTopMargin};
}

// Any width will do: the frame is never made wider for the bar.
QSize ViewBar::minimumSizeHint() const { return {0, buttonHeight() + 2 * kBarTopMargin}; }

bool ViewBar::event(QEvent* event)
{
    // A button shown, hidden or given another caption.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeButtons();
    }
    return QWidget::event(event);
}

void ViewBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void ViewBar::placeButtons()
{
    const int h = buttonHeight();
    const int y = std::max(0, (height() - h) / 2);
    int x = kBarMargin;
    for (QPushButton* b : left_) {
        if (b->isHidden()) continue;
        const int w = b->sizeHint().width();
        b->setGeometry(x, y, w, h);
        x += w + kLeftSpacing;
    }
    int edge = width() - kBarMargin;
    for (auto it = right_.rbegin(); it != right_.rend(); ++it) {
        QPushButton* b = *it;
        if (b->isHidden()) continue;
        const int w = b->sizeHint().width();
        b->setGeometry(edge - w, y, w, h);
        b->raise();  // over the buttons on the left where the bar is narrow
        edge -= w + kRightSpacing;
    }
}

}  // namespace kravin::shell

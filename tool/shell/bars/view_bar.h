// The button bar across the top of a view's frame: buttons that move between
// the editors of the current unit, and a group kept at the right edge that
// ends with Close. Each button has its action and, optionally, the rule that
// enables it. The bar takes whatever width its frame has: when it is narrow,
// the right group covers the buttons on the left instead of widening the frame.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QPushButton;

namespace kravin::shell {

class ViewBar : public QWidget {
    Q_OBJECT
public:
    explicit ViewBar(int templateId, QWidget* parent = nullptr);

    int templateId() const { return templateId_; }
    // A button in the row from the left; the rule runs at every refresh.
    QPushButton* addButton(int id, const QString& caption, std::function<void()> action,
                           std::function<bool()> enabled = {});
    // A button of the group at the right edge, 10 pixels apart, right of
    // those added before.
    QPushButton* addRightButton(int id, const QString& caption, std::function<void()> action,
                                std::function<bool()> enabled = {});
    // The last button of the right group, at the right edge.
    QPushButton* addCloseButton(int id, const QString& caption, std::function<void()> action);
    QPushButton* button(int id) const;
    // Runs a button's action as a click would (only when it is enabled and shown).
    bool click(int id);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    // Enables each button by its rule.
    void refresh();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        QPushButton* button = nullptr;
        std::function<void()> action;
        std::function<bool()> enabled;
    };
    QPushButton* make(int id, const QString& caption, std::function<void()> action, std::function<bool()> enabled);
    int buttonHeight() const;
    // Left buttons from the left edge, the right group from the right edge inward.
    void placeButtons();

    int templateId_;
    std::vector<QPushButton*> left_, right_;
    std::map<int, Entry> entries_;
};

}  // namespace kravin::shell

// The Registry Monitor under a real window manager (tests/support/under_openbox.sh runs
// this suite on an Xvfb display with openbox): it stays in front of the main window when
// the user clicks in the System Configuration view, and comes back after the main window
// is minimised and restored or by View > Registry Monitor. The stacking is the window
// manager's, read from the root window; the clicks go through the X server (xdotool).
#include "command_ids.h"
#include "shell_fixture.h"
#include "window_stacking.h"

#include "wait_for.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace kravin::shell {
namespace {

using kravin::test::waitFor;

using kravin::test::stackedAbove;
using kravin::test::stackingBottomFirst;

// The window manager answers slowly on a loaded machine.
constexpr std::chrono::milliseconds kWmBound{30000};

// The ICCCM state the window manager gave the window: "Normal" or "Iconic".
QString wmState(QWidget& w)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(w.winId()), QStringLiteral("WM_STATE")});
    if (!xprop.waitForFinished(5000)) return {};
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    return state.match(QString::fromLatin1(xprop.readAllStandardOutput())).captured(1);
}

class RegistryMonitorUnderOpenbox : public test::ShellFixture {
protected:
    // What the window manager shows, for a wait that fails.
    std::string windows()
    {
        std::string text = "stacking (bottom first):";
        for (WId id : stackingBottomFirst()) text += " 0x" + QString::number(id, 16).toStdString();
        text += "; frame 0x" + QString::number(frame().winId(), 16).toStdString() + " " +
                wmState(frame()).toStdString();
        if (QWidget* registry = app->onlineShell()->registryMonitor())
            text += "; monitor 0x" + QString::number(registry->winId(), 16).toStdString() + " " +
                    wmState(*registry).toStdString() + (registry->isVisible() ? " visible" : " hidden");
        QWindow* focus = QGuiApplication::focusWindow();
        text += "; focus " + (focus ? focus->title().toStdString() : std::string("none"));
        return text;
    }

    void SetUp() override
    {
        test::qtApp();
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "runs on an X display with openbox (tests/support/under_openbox.sh)";
        start();
        frame().showMaximized();
        ASSERT_TRUE(waitFor([&] { return wmState(frame()) == QStringLiteral("Normal"); }, kWmBound)) << windows();
    }

    // Runs xdotool with args; whether it ended well.
    static bool xdotool(const QStringList& args)
    {
        QProcess run;
        run.start(QStringLiteral("xdotool"), args);
        return run.waitForFinished(30000) && run.exitCode() == 0;
    }

    // A click of the pointer in the System Configuration view, beside the monitor, as the
    // X server sends it: through the window manager, which activates and raises the frame.
    void clickIntoTheSystemView(QWidget& registry)
    {
        ShellSystemView* view = app->systemView();
        ASSERT_NE(view, nullptr);
        const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
        QPoint at;
        for (const QPoint& p : {area.topLeft() + QPoint(8, 8), area.bottomLeft() + QPoint(8, -8),
                                area.topRight() + QPoint(-8, 8), area.bottomRight() + QPoint(-8, -8)})
            if (!registry.frameGeometry().contains(p)) at = p;
        ASSERT_FALSE(at.isNull()) << "the monitor covers the view";
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(xdotool.waitForFinished(30000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == frame().windowHandle(); }, kWmBound)) << windows();
    }
};

TEST_F(RegistryMonitorUnderOpenbox, StaysInFrontOfTheMainWindowAndComesBack)
{
    ASSERT_TRUE(frame().action(cmd::ViewRegMonitor)->isEnabled());
    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    QWidget* registry = app->onlineShell()->registryMonitor();
    ASSERT_NE(registry, nullptr);
    ASSERT_TRUE(waitFor([&] { return stackedAbove(*registry, frame()); }, kWmBound)) << windows();

    // A click in the System Configuration view: the monitor stays in front of the frame.
    ASSERT_NO_FATAL_FAILURE(clickIntoTheSystemView(*registry));
    QTest::qWait(300);
    EXPECT_TRUE(stackedAbove(*registry, frame())) << windows();
    EXPECT_FALSE(frame().action(cmd::ViewRegMonitor)->isEnabled());
    // Clicks in the main window while it is active already: the window manager raises it
    // at each, and the monitor comes back in front of it.
    for (int click = 0; click < 2; ++click) {
        ASSERT_NO_FATAL_FAILURE(clickIntoTheSystemView(*registry));
        QTest::qWait(500);
        EXPECT_TRUE(waitFor([&] { return stackedAbove(*registry, frame()); }, kWmBound)) << windows();
    }
    // A menu opened by a click and closed by Escape: the main window, given the focus back,
    // is raised again, and the monitor with it.
    QMenuBar* bar = frame().menuBar();
    const QPoint file = bar->mapToGlobal(bar->actionGeometry(bar->actions().first()).center());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(file.x()), QString::number(file.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }, kWmBound)) << windows();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }, kWmBound)) << windows();
    QTest::qWait(500);
    EXPECT_TRUE(waitFor([&] { return stackedAbove(*registry, frame()); }, kWmBound)) << windows();

    // Minimised with the main window and back with its restore.
    frame().showMinimized();
    ASSERT_TRUE(waitFor([&] { return wmState(frame()) == QStringLiteral("Iconic"); }, kWmBound)) << windows();
    frame().showMaximized();
    ASSERT_TRUE(waitFor(
        [&] {
            return wmState(frame()) == QStringLiteral("Normal") && wmState(*registry) == QStringLiteral("Normal") &&
                   stackedAbove(*registry, frame());
        },
        kWmBound))
        << windows();
    EXPECT_TRUE(registry->isVisible());

    // Minimised on its own, it leaves the main window as it is; View > Registry Monitor
    // brings it back in front.
    registry->showMinimized();
    ASSERT_TRUE(waitFor([&] { return wmState(*registry) == QStringLiteral("Iconic"); }, kWmBound)) << windows();
    QTest::qWait(300);
    EXPECT_EQ(wmState(frame()), QStringLiteral("Normal")) << windows();
    EXPECT_FALSE(frame().isMinimized());
    ASSERT_TRUE(waitFor([&] { return frame().action(cmd::ViewRegMonitor)->isEnabled(); }, kWmBound)) << windows();
    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    ASSERT_TRUE(waitFor(
        [&] { return wmState(*registry) == QStringLiteral("Normal") && stackedAbove(*registry, frame()); },
        kWmBound))
        << windows();
    EXPECT_FALSE(registry->isMinimized());
    ASSERT_NO_FATAL_FAILURE(clickIntoTheSystemView(*registry));
    QTest::qWait(300);
    EXPECT_TRUE(stackedAbove(*registry, frame())) << windows();
}

}  // namespace
}  // namespace kravin::shell

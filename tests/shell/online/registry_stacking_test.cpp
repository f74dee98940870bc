// The Registry Monitor under a real window manager (tests/support/under_openbox.sh runs
// this suite on an Xvfb display with openbox): it stays in front of the main window when
// the user clicks in the System Configuration view, and comes back after the main window
// is minimised and restored or by View > Registry Monitor. The stacking is the window
// manager's, read from the root window; the clicks go through the X server (xdotool).
#include "command_ids.h"
#include "shell_fixture.h"
#include "window_stacking.h"

#include "wait_for.h"

#include <QGuiApplication>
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
    void SetUp() override
    {
        test::qtApp();
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "runs on an X display with openbox (tests/support/under_openbox.sh)";
        start();
        frame().showMaximized();
        ASSERT_TRUE(waitFor([&] { return wmState(frame()) == QStringLiteral("Normal"); }));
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
        ASSERT_TRUE(xdotool.waitForFinished(5000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == frame().windowHandle(); }));
    }
};

TEST_F(RegistryMonitorUnderOpenbox, StaysInFrontOfTheMainWindowAndComesBack)
{
    ASSERT_TRUE(frame().action(cmd::ViewRegMonitor)->isEnabled());
    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    QWidget* registry = app->onlineShell()->registryMonitor();
    ASSERT_NE(registry, nullptr);
    ASSERT_TRUE(waitFor([&] { return stackedAbove(*registry, frame()); }));

    // A click in the System Configuration view: the monitor stays in front of the frame.
    ASSERT_NO_FATAL_FAILURE(clickIntoTheSystemView(*registry));
    QTest::qWait(300);
    EXPECT_TRUE(stackedAbove(*registry, frame()));
    EXPECT_FALSE(frame().action(cmd::ViewRegMonitor)->isEnabled());

    // Minimised with the main window and back with its restore.
    frame().showMinimized();
    ASSERT_TRUE(waitFor([&] { return wmState(frame()) == QStringLiteral("Iconic"); }));
    frame().showMaximized();
    ASSERT_TRUE(waitFor([&] {
        return wmState(frame()) == QStringLiteral("Normal") && wmState(*registry) == QStringLiteral("Normal") &&
               stackedAbove(*registry, frame());
    }));
    EXPECT_TRUE(registry->isVisible());

    // Minimised on its own, it leaves the main window as it is; View > Registry Monitor
    // brings it back in front.
    registry->showMinimized();
    ASSERT_TRUE(waitFor([&] { return wmState(*registry) == QStringLiteral("Iconic"); }));
    QTest::qWait(300);
    EXPECT_EQ(wmState(frame()), QStringLiteral("Normal"));
    EXPECT_FALSE(frame().isMinimized());
    ASSERT_TRUE(waitFor([&] { return frame().action(cmd::ViewRegMonitor)->isEnabled(); }));
    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    ASSERT_TRUE(waitFor([&] {
        return wmState(*registry) == QStringLiteral("Normal") && stackedAbove(*registry, frame());
    }));
    EXPECT_FALSE(registry->isMinimized());
    ASSERT_NO_FATAL_FAILURE(clickIntoTheSystemView(*registry));
    QTest::qWait(300);
    EXPECT_TRUE(stackedAbove(*registry, frame()));
}

}  // namespace
}  // namespace kravin::shell

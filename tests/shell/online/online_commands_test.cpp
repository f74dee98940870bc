// The online commands through the real main frame against the controller simulator:
// Option, Online Monitor with the registry monitor, Online Stop, and the clock.
#include "child_frame.h"
#include "command_ids.h"
#include "connect_device_dialog.h"
#include "date_setting_dialog.h"
#include "option_dialog.h"
#include "option_port.h"
#include "pseudo_terminal.h"
#include "pty_server.h"
#include "simulator_fixture.h"
#include "system_cells.h"
#include "system_view_logic.h"

#include "KRAVinA.h"
#include "ladder_monitor.h"
#include "ladder_view.h"
#include "seq_view.h"
#include "step_table.h"
#include "view_bar.h"
#include "vuken_sim.h"
#include "wait_for.h"

#include <QAction>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QMessageBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace kravin::shell {
namespace {

using namespace std::chrono_literals;

using kravin::test::waitFor;

class OnlineCommandsRoad : public test::SimulatorShellFixture {
protected:
    void SetUp() override
    {
        // The simulator's default card with a value of its own.
        qvsim::SimCard card = qvsim::DefaultCard();
        card.bank0[1][11] = "100.0";
        ASSERT_NO_FATAL_FAILURE(startBeside({card}));
        ASSERT_NE(app->onlineMonitor(), nullptr);
        quickMonitor();
        app->onlineShell()->setClockTiming({});
    }

    // A QV200 card in slot 1 of station 0 whose unit file has block 1.
    void placeCard()
    {
        ASSERT_NO_FATAL_FAILURE(writeQv200Unit({{1, "01001"}}));
        app->unitSelection().select(0, 1);
    }

    // Option: row 1 gets the simulator's port for the QVxxx devices.
    void allocatePort(const char* device = "QVxxx(JOV-US)", int row = 0)
    {
        test::choosePort(*app, server->devicePath(), device, row);
    }

    online::OnlineState& state() { return app->onlineMonitor()->state(); }

};

// The tool's own message boxes, each answered OK and noted with its parent.
class RegistryMonitorBoxes : public test::ShellFixture {
protected:
    std::unique_ptr<test::MessageBoxRecorder> recorder;
    std::vector<test::MessageBoxRecorder::Box>& boxes() { return recorder->boxes; }

    void SetUp() override
    {
        realPrompt = true;
        start();
        recorder = std::make_unique<test::MessageBoxRecorder>();
    }
};

TEST_F(RegistryMonitorBoxes, AnErrorOfTheMonitorStartBelongsToTheRegistryMonitor)
{
    ASSERT_NO_FATAL_FAILURE(writeQv200Unit({{1, "01001"}}));
    app->unitSelection().select(0, 1);
    online::OnlineState& state = app->onlineMonitor()->state();
    online::MonitorTargets targets = state.Targets();
    targets.station = 0;
    targets.card = 0;
    state.SetTargets(targets);

    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    online::RegistryMonitorDialog* registry = app->onlineShell()->registryMonitor();
    ASSERT_TRUE(registry->isVisible());
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == registry; }));
    // Start Monitor without a port allocated.
    QTest::mouseClick(registry->startStopButton(), Qt::LeftButton);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Configure port allocation to start PU online monitoring.");
    EXPECT_EQ(boxes()[0].parent, registry);
    EXPECT_FALSE(registry->monitoring());
    EXPECT_TRUE(registry->isVisible());

    // A box asked for by the main frame's own commands stays the frame's.
    frame().activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &frame(); }));
    app->settings().portList = {{"COM1", "1"}};
    frame().trigger(cmd::PortSettingDelete);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].text, "Are you sure to delete port setting?");
    EXPECT_EQ(boxes()[1].parent, &frame());
}

TEST_F(OnlineCommandsRoad, OptionThenMonitorShowsLiveValuesThenOnlineStop)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    EXPECT_EQ(app->settings().PortAllocation[0].port, server->devicePath());
    EXPECT_EQ(app->settings().PortAllocation[0].device, "QVxxx(JOV-US)");
    // The Option dialog's OK saves the settings.
    profile->sync();
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/PORT0_KIKI")).toString(), QStringLiteral("QVxxx(JOV-US)"));

    // The registry monitor was made hidden at start-up.
    online::RegistryMonitorDialog* registry = app->onlineShell()->registryMonitor();
    ASSERT_NE(registry, nullptr);
    EXPECT_FALSE(registry->isVisible());
    online::MonitorTargets targets = state().Targets();
    targets.station = 0;
    targets.card = 0;
    targets.rows[0] = {};
    targets.rows[0].ggii = 111;
    targets.rows[0].on = online::kRowOn;
    state().SetTargets(targets);

    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    EXPECT_TRUE(registry->isVisible());
    EXPECT_TRUE(app->online().regMonitorShown);
    EXPECT_FALSE(frame().action(cmd::ViewRegMonitor)->isEnabled());
    // Restoring the main window shows the registry monitor again.
    registry->hide();
    frame().showMinimized();
    frame().showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(registry->isVisible());
    registry->startStop();
    ASSERT_TRUE(registry->monitoring()) << ::testing::PrintToString(prompt.ids());
    EXPECT_TRUE(app->online().online);
    EXPECT_EQ(app->onlineShell()->owner().Holder(), online::LinkUser::Monitor);
    EXPECT_FALSE(frame().action(cmd::Option)->isEnabled());

    // Row GGII 0111 shows the simulator's value, and a changed value follows.
    ASSERT_TRUE(waitFor([&] { return registry->dataLabel(0)->text() == QStringLiteral("100.0"); }))
        << registry->dataLabel(0)->text().toStdString();
    server->withController([](qvsim::Controller& c) { c.setValue(0, 0, 1, 11, "123.5"); });
    ASSERT_TRUE(waitFor([&] {
        const auto values = state().Results().registry;
        return values && values->rows[0].text == "123.5";
    }));
    ASSERT_TRUE(waitFor([&] { return registry->dataLabel(0)->text() == QStringLiteral("123.5"); }));

    // Online Stop: Stop once a cycle has run, then the worker's "M Online Stop" takes the link down.
    ASSERT_TRUE(waitFor([&] { return onlineCommandState(frame().commandContext()) == 2; }));
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    EXPECT_EQ(state().MonitorActive.load(), 0);
    ASSERT_TRUE(waitFor([&] { return !app->online().online; }));
    EXPECT_EQ(state().OnlineLinkOpen.load(), 0);
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_FALSE(registry->monitoring());  // back in edit mode
    EXPECT_TRUE(frame().action(cmd::Option)->isEnabled());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

TEST_F(OnlineCommandsRoad, TwoMatchingRowsAskForTheDeviceAndCancelStaysOffline)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    ASSERT_NO_FATAL_FAILURE(allocatePort("QVxxx(JOV-US)", 0));
    ASSERT_NO_FATAL_FAILURE(allocatePort("QVxxx(JOV-IRDA)", 1));
    int asked = 0;
    app->onlineShell()->beforeDialog = [&asked](QDialog& d) {
        auto* chooser = qobject_cast<online::ConnectDeviceDialog*>(&d);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->combo()->count(), 2);
        ++asked;
        QMetaObject::invokeMethod(chooser, "reject", Qt::QueuedConnection);
    };
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(app->online().online);
    EXPECT_EQ(state().MonitorActive.load(), 0);
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
}

TEST_F(OnlineCommandsRoad, PortThatFailsToOpenIsShownAndTheToolStaysOffline)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    app->settings().PortAllocation[0] = {"/nonexistent/tty-road", "", "QVxxx(JOV-US)", 0};
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    EXPECT_EQ(prompt.ids(), std::vector<int>{online::kMsgPortOpenFailed});
    EXPECT_FALSE(app->online().online);
    EXPECT_EQ(state().MonitorActive.load(), 0);
    EXPECT_EQ(state().OnlineLinkOpen.load(), 0);
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_TRUE(frame().action(cmd::Option)->isEnabled());
}

// A port saved as a pseudo-terminal's number in an earlier run: the simulator has ended and
// another program's terminal has the number now. Online Monitor refuses it with the box
// naming it and what to do, before any byte; picked again by hand in Option, it is this
// run's terminal and is written to; the simulator's lasting link works without a pick.
TEST_F(OnlineCommandsRoad, ASavedPseudoTerminalNumberIsRefusedUntilPickedInThisRun)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    test::OtherProgramsTerminal other;
    ASSERT_FALSE(other.path().empty());
    app->settings().COM_TIME = 1;
    app->applyOnlineSettings();
    app->settings().PortAllocation[0] = {other.path(), "", "QVxxx(JOV-US)", 0};
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    ASSERT_EQ(prompt.ids(), std::vector<int>{online::kMsgPortNotChosen});
    EXPECT_EQ(prompt.shown.front().args, model::MessageArgs{other.path()});
    EXPECT_FALSE(app->online().online);
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_EQ(other.received(), "");
    prompt.shown.clear();

    // Option: the hand picks the terminal in row 1's combo.
    profile->setValue(QStringLiteral("KRAVin/EXTRA_PORTS"),
                      QString::fromStdString(server->devicePath() + ";" + other.path()));
    app->onlineShell()->beforeDialog = [&](QDialog& d) {
        auto* option = qobject_cast<OptionDialog*>(&d);
        ASSERT_NE(option, nullptr);
        QComboBox* combo = option->portCombo(0);
        const int at = combo->findText(QString::fromStdString(other.path()));
        ASSERT_GT(at, 0);
        combo->setCurrentIndex(0);
        combo->setFocus();
        for (int i = 0; i < at; ++i) QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), at);
        QMetaObject::invokeMethod(option, "accept", Qt::QueuedConnection);
    };
    ASSERT_TRUE(frame().trigger(cmd::Option));
    app->onlineShell()->beforeDialog = nullptr;
    ASSERT_EQ(app->settings().PortAllocation[0].port, other.path());
    // Date setting: its first command reaches the picked terminal (nobody answers there).
    const auto setClock = [&] {
        app->onlineShell()->beforeDialog = [&](QDialog& d) {
            auto* clock = qobject_cast<online::DateSettingDialog*>(&d);
            ASSERT_NE(clock, nullptr);
            clock->setDateTime({2031, 2, 3, 9, 5, 7});
            QObject::connect(clock, &online::DateSettingDialog::finished, clock, [clock](bool) { clock->accept(); });
            QMetaObject::invokeMethod(clock, [clock] { clock->start(); }, Qt::QueuedConnection);
        };
        ASSERT_TRUE(app->onlineShell()->runCommand(online::onlinecmd::DateSetting));
        app->onlineShell()->beforeDialog = nullptr;
    };
    ASSERT_NO_FATAL_FAILURE(setClock());
    EXPECT_EQ(other.received().substr(0, 4), "G00\r");
    const std::vector<int> shown = prompt.ids();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), online::kMsgPortNotChosen), 0);
    prompt.shown.clear();

    // The lasting link of the simulator.
    test::TempDir dir;
    const std::string link = dir / "qvsim";
    std::filesystem::create_symlink(server->devicePath(), link);
    app->settings().PortAllocation[0].port = link;
    ASSERT_NO_FATAL_FAILURE(setClock());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    std::string clock;
    server->withController([&](qvsim::Controller& c) { clock = c.value(0, 0, 0, 55).value_or("?"); });
    EXPECT_EQ(clock, "0203");
    EXPECT_EQ(other.received(), "");
}

TEST_F(OnlineCommandsRoad, DateSettingWritesTheClock)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    bool failed = true;
    app->onlineShell()->beforeDialog = [&failed](QDialog& d) {
        auto* clock = qobject_cast<online::DateSettingDialog*>(&d);
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->stationLabel()->text(), QStringLiteral("STATION  00"));
        EXPECT_EQ(clock->modeGroup()->checkedId(), 1);  // serial: the ONLINE setting
        EXPECT_EQ(clock->modeGroup()->button(1)->text(), QStringLiteral("Serial 9600"));  // the QV200's speed
        clock->setDateTime({2031, 2, 3, 9, 5, 7});
        QObject::connect(clock, &online::DateSettingDialog::finished, clock, [clock, &failed](bool f) {
            failed = f;
            clock->accept();
        });
        QMetaObject::invokeMethod(clock, [clock] { clock->start(); }, Qt::QueuedConnection);
    };
    EXPECT_TRUE(app->onlineShell()->handles(40408));
    EXPECT_FALSE(app->onlineShell()->handles(40605));  // the monitor's notice, not a menu command
    EXPECT_TRUE(app->onlineShell()->handles(40405));  // Download
    // Date setting from the System Configuration view's context menu.
    ShellSystemView* view = app->systemView();
    ASSERT_NE(view, nullptr);
    Q_EMIT view->commandRequested(40408);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    auto value = [this](int item) {
        std::string v;
        server->withController([&](qvsim::Controller& c) { v = c.value(0, 0, 0, item).value_or("?"); });
        return v;
    };
    EXPECT_EQ(value(54), "31");
    EXPECT_EQ(value(55), "0203");
    EXPECT_EQ(value(56), "0905");
    EXPECT_EQ(value(57), "07");
    EXPECT_EQ(value(1), "0");
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
}

TEST_F(OnlineCommandsRoad, ClockRefusesImpossibleDatesAndAHeldLink)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    app->onlineShell()->beforeDialog = [this](QDialog& d) {
        auto* clock = qobject_cast<online::DateSettingDialog*>(&d);
        ASSERT_NE(clock, nullptr);
        clock->setDateTime({2031, 2, 31, 0, 0, 0});
        clock->start();
        EXPECT_FALSE(clock->running());
        clock->setDateTime({2031, 2, 28, 0, 0, 0});
        ASSERT_TRUE(app->onlineShell()->owner().Acquire(online::LinkUser::Transfer,
                                                        online::LinkId::Serial(server->devicePath())));
        clock->start();
        EXPECT_FALSE(clock->running());
        app->onlineShell()->owner().Release(online::LinkUser::Transfer);
        QMetaObject::invokeMethod(clock, "accept", Qt::QueuedConnection);
    };
    ASSERT_TRUE(app->onlineShell()->runCommand(40408));
    EXPECT_EQ(prompt.ids(), (std::vector<int>{online::kMsgInvalidDate, online::kMsgLinkInUse}));
    EXPECT_TRUE(server->receivedLines().empty());
}

TEST_F(OnlineCommandsRoad, OverTheSimulatedBus)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    vuken_sim_reset();
    vuken_sim_add_card(0, 0);
    vuken_sim_set_item(0, 0, 1, 11, "42.0");
    // Option: U-Bus.
    ASSERT_NO_FATAL_FAILURE(test::chooseBus(*app));
    EXPECT_EQ(app->settings().ONLINE, 1);
    EXPECT_TRUE(app->online().busMode);

    online::MonitorTargets targets = state().Targets();
    targets.station = 0;
    targets.card = 0;
    targets.rows[0] = {};
    targets.rows[0].ggii = 111;
    targets.rows[0].on = online::kRowOn;
    state().SetTargets(targets);
    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    online::RegistryMonitorDialog* registry = app->onlineShell()->registryMonitor();
    registry->startStop();
    ASSERT_TRUE(registry->monitoring()) << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_READY);
    ASSERT_TRUE(waitFor([&] { return registry->dataLabel(0)->text() == QStringLiteral("42.0"); }));
    vuken_sim_set_item(0, 0, 1, 11, "43.5");
    ASSERT_TRUE(waitFor([&] { return registry->dataLabel(0)->text() == QStringLiteral("43.5"); }));
    ASSERT_NO_FATAL_FAILURE(stopMonitor());
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

// Date setting on the V8RTU station, on both settings of ONLINE, with and without a port
// row for it: no port gives 8301 and no dialog; with one the clock is set over the link
// the setting names, whichever radio the hand clicks.
TEST_F(OnlineCommandsRoad, DateSettingChecksItsPortAndUsesTheConfiguredLink)
{
    vuken_sim_reset();
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[1] = app->masters().station.find("V8RTU");
    t.cardKind[1][0] = app->masters().card.find("V8RTU");
    ASSERT_GT(t.stationKind[1], 0);
    t.stationUnitText[1] = "1";
    vuken_sim_add_card(1, 0);
    vuken_sim_set_rtu_station(1);
    // The V8RTU device on the serial port, at its kind's 57600 baud.
    qvsim::SimCard device = qvsim::DefaultCard();
    device.model = "V8RTU";
    device.baudIndex = 2;
    qvsim::PtyServer v8rtu({device});
    std::string error;
    ASSERT_TRUE(v8rtu.start(error)) << error;
    auto serialClock = [&v8rtu] {
        std::string v;
        v8rtu.withController([&](qvsim::Controller& c) { v = c.value(0, 0, 0, 55).value_or("?"); });
        return v;
    };
    auto busClock = [] {
        char v[8] = {};
        vuken_sim_get_item(1, 0, 0, 55, v, sizeof v);
        return std::string(v);
    };
    struct Case {
        const char* name;
        int online;
        bool port;
    };
    const Case cases[] = {{"serial, no port", 0, false}, {"bus, no port", 1, false},
                          {"serial with its port", 0, true}, {"bus with a port", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->settings().PortAllocation = {};
        if (c.port) app->settings().PortAllocation[0] = {v8rtu.devicePath(), "", "V8RTU(JOV-US)", 0};
        app->settings().ONLINE = c.online;
        v8rtu.withController([](qvsim::Controller& ctl) { ctl.setValue(0, 0, 0, 55, "0101"); });
        vuken_sim_set_item(1, 0, 0, 55, "0101");
        prompt.clearLog();
        int dialogs = 0;
        app->onlineShell()->beforeDialog = [&](QDialog& d) {
            auto* clock = qobject_cast<online::DateSettingDialog*>(&d);
            ASSERT_NE(clock, nullptr);
            ++dialogs;
            EXPECT_EQ(clock->stationLabel()->text(), QStringLiteral("STATION  01"));
            // The radio shows the link in use, the serial one at the speed it runs (the
            // V8RTU(JOV-US) row's 57600); a click on the other one changes nothing.
            EXPECT_EQ(clock->modeGroup()->checkedId(), c.online == 1 ? 0 : 1);
            EXPECT_EQ(clock->modeGroup()->button(1)->text(),
                      c.online == 1 ? QStringLiteral("Serial 9600") : QStringLiteral("Serial 57600"));
            QAbstractButton* other = clock->modeGroup()->button(c.online == 1 ? 1 : 0);
            QTest::mouseClick(other, Qt::LeftButton);
            EXPECT_EQ(clock->modeGroup()->checkedId(), c.online == 1 ? 0 : 1);
            clock->setDateTime({2031, 2, 3, 9, 5, 7});
            QObject::connect(clock, &online::DateSettingDialog::finished, clock, [clock](bool) { clock->accept(); });
            QMetaObject::invokeMethod(clock, [clock] { clock->start(); }, Qt::QueuedConnection);
        };
        // Right-click the V8RTU station > Date setting.
        ShellSystemView* view = app->systemView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(test::chooseSystemCommand(*view, 1, 0, online::onlinecmd::DateSetting));
        app->onlineShell()->beforeDialog = nullptr;
        if (!c.port) {
            EXPECT_EQ(prompt.ids(), std::vector<int>{online::kMsgConfigurePortLayout});
            EXPECT_EQ(dialogs, 0);
        } else {
            EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
            EXPECT_EQ(dialogs, 1);
        }
        EXPECT_EQ(serialClock(), c.port && c.online == 0 ? "0203" : "0101");
        EXPECT_EQ(busClock(), c.port && c.online == 1 ? "0203" : "0101");
        EXPECT_FALSE(app->links().AnySerialOpen());
        EXPECT_TRUE(app->onlineShell()->owner().Free());
    }
}

// The registry monitor is a window of its own, which no window manager minimises with the
// main window (RegistryMonitorUnderOpenbox shows it stays in front); shown but out of sight
// (minimised), View > Registry Monitor brings it back.
TEST_F(OnlineCommandsRoad, RegistryMonitorStaysInFrontAndComesBack)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    frame().show();
    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    online::RegistryMonitorDialog* registry = app->onlineShell()->registryMonitor();
    ASSERT_TRUE(registry->isVisible());
    EXPECT_EQ(registry->windowType(), Qt::Dialog);
    ASSERT_NE(registry->windowHandle(), nullptr);
    EXPECT_EQ(registry->windowHandle()->transientParent(), nullptr);
    EXPECT_FALSE(frame().action(cmd::ViewRegMonitor)->isEnabled());

    registry->showMinimized();
    ASSERT_TRUE(waitFor([&] { return frame().action(cmd::ViewRegMonitor)->isEnabled(); }));
    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    EXPECT_TRUE(registry->isVisible());
    EXPECT_FALSE(registry->isMinimized());
    ASSERT_TRUE(waitFor([&] { return !frame().action(cmd::ViewRegMonitor)->isEnabled(); }));
    // Closed, it is offered again as before.
    registry->reject();
    ASSERT_TRUE(waitFor([&] { return frame().action(cmd::ViewRegMonitor)->isEnabled(); }));
}

// The ladder under the monitor: a contact of a digital terminal shows the
// simulator's state, and no edit is taken while online.
TEST_F(OnlineCommandsRoad, LadderShowsContactStatesAndRefusesEdits)
{
    ASSERT_NO_FATAL_FAILURE(writeQv200Unit({{11, "31CDI"}}));
    app->unitSelection().select(0, 1);
    app->unitSelection().loadUnitBlocks();
    ASSERT_NO_FATAL_FAILURE(allocatePort());

    // Group 81 enabled and its ladder open on a rung of terminal 11/15.
    ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
    auto* seq = qobject_cast<sequence::SeqBlkView*>(frame().frame(ViewKind::SeqBlk)->view());
    ASSERT_NE(seq, nullptr);
    seq->session().Select({sequence::SeqHit::Tab, 81, -1});
    seq->runCommand(sequence::seqcmd::EnableSetting);
    ASSERT_TRUE(frame().trigger(cmd::ViewLadder));
    QCoreApplication::processEvents();
    auto* page = qobject_cast<ladder::LadderView*>(frame().frame(ViewKind::Ladder)->view());
    ASSERT_NE(page, nullptr);
    ladder::LadderContext& l = page->ladder();
    l.Cell(1, 0) = ladder::MakeValue(1, 11, 15);
    for (int c = 1; c < ladder::kLadderCols; ++c) l.Cell(1, c) = ladder::kCellWire;
    l.g_ladderCoils[1] = ladder::MakeValue(7, 11, 15);
    Q_EMIT page->edited();
    ladder::UnitTerminalItems items(app->unitContext());
    const int item = items.itemOf(11, 15);
    ASSERT_GE(item, 0);
    server->withController([item](qvsim::Controller& c) {
        c.setValue(0, 0, 11, item, "1");
        c.setValue(0, 0, 81, 3, "0");
    });

    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
    ASSERT_TRUE(waitFor([&] {
        const auto values = state().Results().ladder;
        return state().LadderMonitorState.load() == 2 && values && values->contacts[1][0] == 1;
    }));
    // The wire right of the contact in the "on" colour.
    QImage image(ladder::kLadderWidth, 200, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        page->paintContent(p, image.rect());
    }
    const int h = ladder::LadderRowHeight(l.g_ladderShowComments);
    EXPECT_EQ(image.pixelColor(ladder::kLadderLeft + 60, h + ladder::kWireOffset), ladder::LadderStyle().on);

    const ladder::LadderGrid before = l.Grid();
    QTest::keyClick(page, 'y');
    QTest::keyClick(page, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(l.Grid(), before);
    EXPECT_FALSE(l.g_ladderEdited);

    ASSERT_NO_FATAL_FAILURE(stopMonitor());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}


// A ladder opened while the monitor runs, closed and opened again, over either link:
// each opening reads group 81 and the contacts and coils, and draws their states.
class LadderOpenedOnline : public OnlineCommandsRoad {
protected:
    int contactTerminal = -1, coilTerminal = -1;
    int contactItem = -1, coilItem = -1;

    // Group 81: STEP00, a N.O. contact on an output coil (two terminals of block 11 that
    // read items), STEP01; saved.
    void writeProgram()
    {
        ASSERT_NO_FATAL_FAILURE(writeQv200Unit({{11, "31CDI"}}));
        app->unitSelection().select(0, 1);
        app->unitSelection().loadUnitBlocks();
        ladder::UnitTerminalItems items(app->unitContext());
        for (int t = 1; t < 100 && coilTerminal < 0; ++t) {
            const int item = items.itemOf(11, t);
            if (item < 0 || item == contactItem) continue;
            (contactTerminal < 0 ? contactTerminal : coilTerminal) = t;
            (contactItem < 0 ? contactItem : coilItem) = item;
        }
        ASSERT_GE(coilTerminal, 0);
        char contact[8], coil[8];
        std::snprintf(contact, sizeof contact, "0111%02d", contactTerminal);
        std::snprintf(coil, sizeof coil, "0711%02d", coilTerminal);
        ASSERT_NO_FATAL_FAILURE(storeGroup81({"130000", contact, coil, "130001", "000000"}));
    }

    // Group 81 enabled in the sequential view and its first step codes stored.
    void storeGroup81(std::initializer_list<const char*> program)
    {
        ASSERT_TRUE(frame().trigger(cmd::ViewSeqBlk));
        sequence::SeqBlkView* seq = seqPage();
        ASSERT_NE(seq, nullptr);
        seq->session().Select({sequence::SeqHit::Tab, 81, -1});
        seq->runCommand(sequence::seqcmd::EnableSetting);
        auto& codes = *seq->session().steps.g_stepTable.Row(81);
        int i = 0;
        for (const char* code : program) codes[static_cast<std::size_t>(i++)] = model::MakeStepCode(code);
        ASSERT_EQ(seq->session().SaveSteps(), 0);
    }

    sequence::SeqBlkView* seqPage()
    {
        ChildFrame* f = frame().frame(ViewKind::SeqBlk);
        return f ? qobject_cast<sequence::SeqBlkView*>(f->view()) : nullptr;
    }
    ladder::LadderView* ladderPage()
    {
        ChildFrame* f = frame().frame(ViewKind::Ladder);
        return f ? qobject_cast<ladder::LadderView*>(f->view()) : nullptr;
    }

    // Counts the requests of group 81 and of the contact's item the simulator receives.
    void countSerialRequests()
    {
        markRequests = [this] { mark = server->receivedLines().size(); };
        requestsSinceMark = [this] {
            const std::vector<std::string> lines = server->receivedLines();
            char item[8];
            std::snprintf(item, sizeof item, "I%02d\r", contactItem);
            std::pair<int, int> n{0, 0};
            for (std::size_t i = mark; i < lines.size(); ++i) {
                n.first += lines[i] == "G81\r";
                n.second += i > 0 && lines[i - 1] == "G11\r" && lines[i] == item;
            }
            return n;
        };
    }
    // The same on the simulated bus.
    void countBusRequests()
    {
        markRequests = [this] { mark = static_cast<std::size_t>(vuken_sim_journal_size()); };
        requestsSinceMark = [this] {
            std::pair<int, int> n{0, 0};
            for (long i = static_cast<long>(mark); i < vuken_sim_journal_size(); ++i) {
                VukenJournalEntry e{};
                if (vuken_sim_journal_entry(i, &e) != 0 || e.address != 0) continue;
                n.first += e.group == 81;
                n.second += e.group == 11 && e.item == contactItem;
            }
            return n;
        };
    }
    std::size_t mark = 0;

    // The controller's contact, coil and active step (item 3 of group 81).
    std::function<void(const char*, const char*, const char*)> setDevice;
    // Requests of group 81 and of the contact's item since the mark.
    std::function<void()> markRequests;
    std::function<std::pair<int, int>()> requestsSinceMark;

    struct Drawn {
        QColor contactOut, coil, step01;
    };
    // The open ladder's drawing where the contact's wire leaves it, on the coil and
    // inside the STEP01 box.
    Drawn drawn()
    {
        ladder::LadderView* page = ladderPage();
        const ladder::LadderContext& l = page->ladder();
        QImage image(ladder::kLadderWidth, 600, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&image);
            page->paintContent(p, image.rect());
        }
        const int h = ladder::LadderRowHeight(l.g_ladderShowComments);
        Drawn d;
        for (int r = 0; r < 10; ++r) {
            const int wire = h * r + ladder::kWireOffset;
            for (int c = 0; c < ladder::kLadderCols; ++c) {
                const int x = ladder::kLadderLeft + ladder::kCellPitch * c;
                if (l.Cell(r, c) == ladder::MakeValue(1, 11, contactTerminal)) d.contactOut = image.pixelColor(x + 60, wire);
                if (l.Cell(r, c) == 130001) d.step01 = image.pixelColor(x + 14, wire + 7);
            }
            if (l.g_ladderCoils[r] == ladder::MakeValue(7, 11, coilTerminal))
                d.coil = image.pixelColor(ladder::kCoilLeft + 60, wire);
        }
        return d;
    }

    // The monitor runs: the ladder is opened by open, its reads reach the device and it
    // shows the device's contact and coil (on or off) and whether STEP01 is the active
    // step; then it is closed.
    void openMonitoredLadder(const std::function<void()>& open, bool contactOn, bool coilOn, bool step01)
    {
        setDevice(contactOn ? "1" : "0", coilOn ? "1" : "0", step01 ? "1" : "0");
        markRequests();
        open();
        ASSERT_TRUE(waitFor([&] { return ladderPage() != nullptr; }));
        const ladder::LadderStyle style;
        ASSERT_TRUE(waitFor([&] {
            const Drawn d = drawn();
            return d.contactOut == (contactOn ? style.on : style.off) && d.coil == (coilOn ? style.on : style.off) &&
                   (d.step01 == style.highlight) == step01 && requestsSinceMark().first > 0 &&
                   requestsSinceMark().second > 0;
        }))
            << "group 81 requests " << requestsSinceMark().first << ", contact requests "
            << requestsSinceMark().second << ", monitor state " << state().LadderMonitorState.load();
        // Closed: the sequential view comes back.
        QPushButton* close = test::barButton(frame(), ViewKind::Ladder, seqbar::LadderClose);
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return ladderPage() == nullptr && seqPage() != nullptr; }));
    }

    void run()
    {
        ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
        ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
        ASSERT_TRUE(waitFor([&] { return state().MonitorCycleRan.load() == 1; }));
        QThread::msleep(100);  // a few cycles without the ladder

        // A double click on the Group 81 tab, then Step01 > Ladder from the context menu.
        ASSERT_NO_FATAL_FAILURE(openMonitoredLadder(
            [this] { QTest::mouseDClick(seqPage()->viewport(), Qt::LeftButton, {}, QPoint(40, 19)); }, true, false,
            true));
        ASSERT_NO_FATAL_FAILURE(openMonitoredLadder(
            [this] {
                QWidget* vp = seqPage()->viewport();
                const QPoint step01(30, 85);
                const sequence::SeqHit hit = seqPage()->hitAt(step01);
                ASSERT_EQ(hit.kind, sequence::SeqHit::Step);
                ASSERT_EQ(hit.step, 1);
                bool chosen = false;
                QTimer::singleShot(0, [&] {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (!menu) return;
                    for (QAction* a : menu->actions())
                        if (a->text() == QStringLiteral("Ladder")) {
                            chosen = true;
                            menu->setActiveAction(a);
                        }
                    QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
                });
                QContextMenuEvent event(QContextMenuEvent::Mouse, step01, vp->mapToGlobal(step01));
                QApplication::sendEvent(vp, &event);
                ASSERT_TRUE(chosen);
            },
            false, true, false));

        ASSERT_NO_FATAL_FAILURE(stopMonitor());
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    }
};

TEST_F(LadderOpenedOnline, OverTheSerialLink)
{
    ASSERT_NO_FATAL_FAILURE(writeProgram());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    setDevice = [this](const char* contact, const char* coil, const char* step) {
        server->withController([&](qvsim::Controller& c) {
            c.setValue(0, 0, 11, contactItem, contact);
            c.setValue(0, 0, 11, coilItem, coil);
            c.setValue(0, 0, 81, 3, step);
        });
    };
    countSerialRequests();
    run();
}

TEST_F(LadderOpenedOnline, OverTheBus)
{
    ASSERT_NO_FATAL_FAILURE(writeProgram());
    vuken_sim_reset();
    vuken_sim_add_card(0, 0);
    ASSERT_NO_FATAL_FAILURE(test::chooseBus(*app));
    setDevice = [this](const char* contact, const char* coil, const char* step) {
        vuken_sim_set_item(0, 0, 11, contactItem, contact);
        vuken_sim_set_item(0, 0, 11, coilItem, coil);
        vuken_sim_set_item(0, 0, 81, 3, step);
    };
    countBusRequests();
    run();
}

// The simulator as run.sh starts it runs step 01 of group 81: the ladder shows it active
// without a value the test gives it.
TEST_F(LadderOpenedOnline, TheSimulatorsOwnActiveStepOverTheSerialLink)
{
    ASSERT_NO_FATAL_FAILURE(writeProgram());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    setDevice = [this](const char* contact, const char* coil, const char*) {
        server->withController([&](qvsim::Controller& c) {
            c.setValue(0, 0, 11, contactItem, contact);
            c.setValue(0, 0, 11, coilItem, coil);
        });
    };
    countSerialRequests();
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
    ASSERT_NO_FATAL_FAILURE(openMonitoredLadder(
        [this] { QTest::mouseDClick(seqPage()->viewport(), Qt::LeftButton, {}, QPoint(40, 19)); }, false, true, true));
    ASSERT_NO_FATAL_FAILURE(stopMonitor());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

// Over the bus the values are those of the bus description file, which the bus follows
// while the monitor runs: the active step, contact and coil change as the file does.
TEST_F(LadderOpenedOnline, OverTheBusAsItsDescriptionFileChanges)
{
    ASSERT_NO_FATAL_FAILURE(writeProgram());
    vuken_sim_reset();
    const std::string file = dir / "bus.txt";
    setDevice = [this, file](const char* contact, const char* coil, const char* step) {
        std::ofstream(file) << "card 0 0\nitem 0 0 11 " << contactItem << " " << contact << "\nitem 0 0 11 " << coilItem
                            << " " << coil << "\nitem 0 0 81 3 " << step << "\n";
    };
    setDevice("0", "0", "0");
    ASSERT_EQ(vuken_sim_load(file.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(test::chooseBus(*app));
    countBusRequests();
    run();
    vuken_sim_reset();
}

// The sequence block's own digital terminals in its ladder: the contact "Running" (8101) on
// the coil "Step done" (OT 8102), between STEP00 and STEP01. Under the monitor both show the
// state of the controller's running sequence, on or off, never undetermined, and follow it.
class SequenceTerminalsOnline : public LadderOpenedOnline {
protected:
    void writeProgram()
    {
        ASSERT_NO_FATAL_FAILURE(writeQv200Unit({{11, "31CDI"}}));
        app->unitSelection().select(0, 1);
        app->unitSelection().loadUnitBlocks();
        ASSERT_NO_FATAL_FAILURE(storeGroup81({"130000", "018101", "078102", "130001", "000000"}));
        // The two terminals name the block's running and step-done states.
        ladder::UnitTerminalItems items(app->unitContext());
        running = items.itemOf(81, 1);
        stepDone = items.itemOf(81, 2);
        ASSERT_GE(running, 0);
        ASSERT_GE(stepDone, 0);
    }

    // The contact's wire and the coil as the open ladder draws them.
    std::pair<QColor, QColor> drawnStates()
    {
        ladder::LadderView* page = ladderPage();
        if (!page) return {};
        const ladder::LadderContext& l = page->ladder();
        QImage image(ladder::kLadderWidth, 600, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&image);
            page->paintContent(p, image.rect());
        }
        const int h = ladder::LadderRowHeight(l.g_ladderShowComments);
        std::pair<QColor, QColor> d;
        for (int r = 0; r < 10; ++r) {
            const int wire = h * r + ladder::kWireOffset;
            for (int c = 0; c < ladder::kLadderCols; ++c)
                if (l.Cell(r, c) == ladder::MakeValue(1, 81, 1))
                    d.first = image.pixelColor(ladder::kLadderLeft + ladder::kCellPitch * c + 60, wire);
            if (l.g_ladderCoils[r] == ladder::MakeValue(7, 81, 2)) d.second = image.pixelColor(ladder::kCoilLeft + 60, wire);
        }
        return d;
    }

    // Online Monitor, the ladder of group 81 opened with a double click on its tab: it shows
    // the device's states; then the step is done, and the coil follows.
    void run(const std::function<void()>& stepIsDone)
    {
        ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
        ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
        QTest::mouseDClick(seqPage()->viewport(), Qt::LeftButton, {}, QPoint(40, 19));
        ASSERT_TRUE(waitFor([&] { return ladderPage() != nullptr; }));
        const ladder::LadderStyle style;
        ASSERT_TRUE(waitFor([&] { return drawnStates() == std::pair<QColor, QColor>(style.on, style.off); }))
            << drawnStates().first.name().toStdString() << " " << drawnStates().second.name().toStdString();
        stepIsDone();
        ASSERT_TRUE(waitFor([&] { return drawnStates() == std::pair<QColor, QColor>(style.on, style.on); }))
            << drawnStates().first.name().toStdString() << " " << drawnStates().second.name().toStdString();
        ASSERT_NO_FATAL_FAILURE(stopMonitor());
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    }

    int running = -1, stepDone = -1;
};

// The simulator as run.sh starts it runs step 01 of group 81, not done yet.
TEST_F(SequenceTerminalsOnline, ShowTheSimulatorsRunningSequenceOverTheSerialLink)
{
    ASSERT_NO_FATAL_FAILURE(writeProgram());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    run([this] { server->withController([this](qvsim::Controller& c) { c.setValue(0, 0, 81, stepDone, "1"); }); });
    // Read from the items the terminals name.
    const std::vector<std::string> lines = server->receivedLines();
    for (int item : {running, stepDone}) {
        char command[8];
        std::snprintf(command, sizeof command, "I%02d\r", item);
        EXPECT_NE(std::find(lines.begin(), lines.end(), command), lines.end()) << command;
    }
}

// The bus of a description file with the same running sequence, which the bus follows.
TEST_F(SequenceTerminalsOnline, ShowTheRunningSequenceOverTheBus)
{
    ASSERT_NO_FATAL_FAILURE(writeProgram());
    vuken_sim_reset();
    const std::string file = dir / "bus.txt";
    auto describe = [&](const char* done) {
        std::ofstream(file) << "card 0 0\nitem 0 0 81 3 1\nitem 0 0 81 " << running << " 1\nitem 0 0 81 " << stepDone
                            << " " << done << "\nitem 0 0 81 6 0\n";
    };
    describe("0");
    ASSERT_EQ(vuken_sim_load(file.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(test::chooseBus(*app));
    run([&] {
        // A later modification time than the file's first one, which the bus compares.
        QThread::msleep(20);
        describe("1");
    });
    vuken_sim_reset();
}
}  // namespace
}  // namespace kravin::shell

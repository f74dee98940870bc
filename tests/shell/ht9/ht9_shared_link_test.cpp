// The online monitor and the HT-9 simulation on one link, through the real main frame:
// the serial HT-9 holds the port of the unit the monitor watches, and the monitor runs
// over it; the bus monitor
// runs and the HT-9 opens beside it, from the system view's menu or the Operation menu;
// 9202's OK closes the network HT-9 and starts the monitor. Every reply reaches the one
// that asked for it, also from a slow device.
#include "child_frame.h"
#include "command_ids.h"
#include "connect_device_dialog.h"
#include "ht9_shell.h"
#include "option_port.h"
#include "pty_server.h"
#include "simulator_fixture.h"
#include "system_cells.h"
#include "system_view_logic.h"

#include "vuken_sim.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <functional>

namespace kravin::shell {
namespace {

using namespace std::chrono_literals;
using online::ht9::Ht9View;
namespace key = online::ht9::key;

// The HT-9's data line showing a value.
std::string shownValue(const std::string& v) { return "D" + std::string(15 - v.size(), ' ') + v; }

class SharedLinkRoad : public test::SimulatorShellFixture {
protected:
    void SetUp() override
    {
        vuken_sim_reset();
        qvsim::SimCard card = qvsim::DefaultCard();
        card.bank0[1][11] = "100.0";
        card.bank0[2][11] = "50.00";
        ASSERT_NO_FATAL_FAILURE(startBeside({card}));
        quickMonitor();
    }
    void TearDown() override
    {
        test::ShellFixture::TearDown();
        vuken_sim_reset();
    }

    Ht9View* view() { return app->onlineShell()->ht9().view(); }
    online::RegistryMonitorDialog* registry() { return app->onlineShell()->registryMonitor(); }

    // Keys typed on the HT-9 window, each exchange waited for.
    void type(const QString& text)
    {
        for (QChar c : text) {
            QTest::keyClick(view(), c.toLatin1());
            ASSERT_TRUE(test::waitDeleting([&] { return !view()->busy(); }));
        }
    }
    void enter()
    {
        QTest::keyClick(view(), Qt::Key_Return);
        ASSERT_TRUE(test::waitDeleting([&] { return !view()->busy(); }));
    }

    // The registry monitor watches item 01 11 of a unit (card -1 the station) and monitors.
    void watchItem0111(int station, int card)
    {
        online::OnlineState& state = app->onlineMonitor()->state();
        online::MonitorTargets targets = state.Targets();
        targets.station = static_cast<std::int16_t>(station);
        targets.card = static_cast<std::int16_t>(card);
        targets.rows[0] = {};
        targets.rows[0].ggii = 111;
        targets.rows[0].on = online::kRowOn;
        state.SetTargets(targets);
        frame().refresh();
        ASSERT_TRUE(frame().action(cmd::ViewRegMonitor)->isEnabled());
        ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
        QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
        ASSERT_TRUE(registry()->monitoring()) << ::testing::PrintToString(prompt.ids());
    }
    std::string registryText() { return registry()->dataLabel(0)->text().toStdString(); }

    // The system view's context menu at a cell offers the command, which is chosen.
    void chooseAt(int station, int card, int command)
    {
        ShellSystemView* v = app->systemView();
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(test::chooseSystemCommand(*v, station, card, command)) << command;
    }

    // Station 1 a V8RTU station with its V8RTU card 1, on the simulated bus as well.
    void placeV8rtu()
    {
        model::SystemConfigTables& t = app->systemTables();
        t.stationKind[1] = app->masters().station.find("V8RTU");
        t.cardKind[1][0] = app->masters().card.find("V8RTU");
        ASSERT_GT(t.stationKind[1], 0);
        ASSERT_GT(t.cardKind[1][0], 0);
        t.stationUnitText[1] = "1";
        // The card's file holds blocks in groups 1 and 2.
        const std::string folder = session().projectRecord.workFolder;
        char head[500] = {};
        KRAVinA_Data_Get(1, 0, head, folder.c_str());
        std::memset(head, 0, sizeof head);
        std::memcpy(head + 5, "01001", 5);
        std::memcpy(head + 10, "02001", 5);
        ASSERT_EQ(KRAVinA_Data_Write(1, 0, head, folder.c_str()), 0);
        vuken_sim_add_card(1, 0);
        vuken_sim_set_rtu_station(1);
        vuken_sim_set_item(1, 0, 0, 1, "0");
        vuken_sim_set_item(1, 0, 1, 11, "100.0");
        vuken_sim_set_item(1, 0, 2, 11, "50.00");
        app->unitSelection().select(1, 1);
    }

    std::string busItem(int group, int item)
    {
        char v[32] = {};
        vuken_sim_get_item(1, 0, group, item, v, sizeof v);
        return v;
    }

};

// The serial HT-9 holds the simulator's port; Online Monitor runs over it and the registry
// monitor shows item 01 11 while the HT-9 reads and writes item 02 11. Between the HT-9's
// group and item keys the monitor selects its own group: the HT-9's item still comes from
// its group. Either may end first: the port stays open for the other.
TEST_F(SharedLinkRoad, SerialHt9AndTheMonitorShareThePort)
{
    struct Case {
        const char* name;
        bool slow;        // every reply after 100 ms
        bool ht9EndsFirst;
    };
    for (const Case& c : {Case{"monitor stops first", false, false}, Case{"slow device, HT-9 ends first", true, true}}) {
        SCOPED_TRACE(c.name);
        qvsim::FaultSettings faults;
        faults.slowDelay = 100ms;
        server->setFaultSettings(faults);
        server->setStandingFault(c.slow ? qvsim::Fault::Slow : qvsim::Fault::None);
        ASSERT_NO_FATAL_FAILURE(writeQv200Unit({{1, "01001"}, {2, "02001"}}));
        app->unitSelection().select(0, 1);
        server->withController([](qvsim::Controller& ctl) {
            ctl.setValue(0, 0, 1, 11, "100.0");
            ctl.setValue(0, 0, 2, 11, "50.00");
        });

        // HT-9 Simulation on the card's port row, then "9600Bau", the simulator's speed.
        app->settings().PortAllocation = {};
        app->settings().PortAllocation[0] = {server->devicePath(), "", "QVxxx(JOV-US)", 0};
        app->settings().HT9_COM.clear();
        ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
        ASSERT_NE(view(), nullptr);
        ASSERT_TRUE(test::waitDeleting([&] { return view()->portOpen() && !view()->busy(); }));
        view()->button(online::ht9::PortKindKey(1))->click();
        ASSERT_TRUE(test::waitDeleting([&] { return view()->portOpen() && !view()->busy(); }));
        ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G02")));
        EXPECT_EQ(view()->unit().typeText(), "OK");

        // Operation > Online Monitor is offered and runs over the HT-9's port.
        frame().refresh();
        ASSERT_TRUE(frame().action(cmd::OnlineMonitor)->isEnabled());
        ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
        ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
        EXPECT_TRUE(app->onlineShell()->owner().Holds(online::LinkUser::Monitor));
        EXPECT_TRUE(app->onlineShell()->owner().Holds(online::LinkUser::Ht9));
        ASSERT_NO_FATAL_FAILURE(watchItem0111(0, 0));
        ASSERT_TRUE(test::waitFor([&] { return registryText() == "100.0"; })) << registryText();

        // The monitor has selected its group since the HT-9's G02.
        const std::size_t handled = server->handledCount();
        ASSERT_TRUE(server->waitForHandled(handled + 4, 10000ms));
        ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("I11")));
        EXPECT_EQ(view()->unit().dataLine(), shownValue("50.00"));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(server->waitForHandled(server->handledCount() + 2, 10000ms));
            ASSERT_NO_FATAL_FAILURE(enter());
            EXPECT_EQ(view()->unit().dataLine(), shownValue("50.00"));
        }
        ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("D7")));
        ASSERT_NO_FATAL_FAILURE(enter());
        EXPECT_EQ(view()->unit().dataLine(), shownValue("7"));
        std::string written;
        server->withController([&](qvsim::Controller& ctl) { written = ctl.value(0, 0, 2, 11).value_or("?"); });
        EXPECT_EQ(written, "7");
        server->withController([](qvsim::Controller& ctl) { ctl.setValue(0, 0, 1, 11, "123.5"); });
        ASSERT_TRUE(test::waitFor([&] { return registryText() == "123.5"; })) << registryText();

        auto endHt9 = [&] {
            view()->button(key::End)->click();
            ASSERT_TRUE(test::waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
            EXPECT_FALSE(app->onlineShell()->owner().Holds(online::LinkUser::Ht9));
        };
        if (c.ht9EndsFirst) {
            ASSERT_NO_FATAL_FAILURE(endHt9());
            // The monitor goes on over the port.
            EXPECT_TRUE(app->serialLink(server->devicePath())->isOpen());
            server->withController([](qvsim::Controller& ctl) { ctl.setValue(0, 0, 1, 11, "99.0"); });
            ASSERT_TRUE(test::waitFor([&] { return registryText() == "99.0"; })) << registryText();
            ASSERT_NO_FATAL_FAILURE(stopMonitor());
        } else {
            ASSERT_NO_FATAL_FAILURE(stopMonitor());
            // The HT-9 goes on over the port.
            EXPECT_TRUE(app->serialLink(server->devicePath())->isOpen());
            ASSERT_NO_FATAL_FAILURE(enter());
            EXPECT_EQ(view()->unit().dataLine(), shownValue("7"));
            ASSERT_NO_FATAL_FAILURE(endHt9());
        }
        EXPECT_FALSE(app->serialLink(server->devicePath())->isOpen());
        EXPECT_TRUE(app->onlineShell()->owner().Free());
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
        registry()->reject();
    }
}

// The bus monitor runs; the HT-9 opens beside it (Network HT-9 from the menu the system
// view offers online, or Operation > HT-9 Simulation) and reads its item while the registry
// monitor shows another. The monitor's stop leaves the bus to the HT-9, which closes it.
TEST_F(SharedLinkRoad, BusMonitorAndHt9ShareTheBus)
{
    ASSERT_NO_FATAL_FAILURE(placeV8rtu());
    ASSERT_NO_FATAL_FAILURE(test::chooseBus(*app));
    for (const bool fromSystemView : {true, false}) {
        SCOPED_TRACE(fromSystemView ? "Network HT-9 from the system view" : "Operation > HT-9 Simulation");
        app->unitSelection().select(1, 1);
        ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
        ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
        ASSERT_NO_FATAL_FAILURE(watchItem0111(1, 0));
        ASSERT_TRUE(test::waitFor([&] { return registryText() == "100.0"; })) << registryText();
        // Registry rows take the menu: it is offered once the registry monitor is done.
        registry()->reject();
        ASSERT_TRUE(app->online().online);

        if (fromSystemView) {
            ASSERT_NO_FATAL_FAILURE(chooseAt(1, 1, editors::syscmd::NetworkHt9));
        } else {
            frame().refresh();
            ASSERT_TRUE(frame().action(cmd::Ht9Simulation)->isEnabled());
            ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
        }
        ASSERT_NE(view(), nullptr) << ::testing::PrintToString(prompt.ids());
        EXPECT_EQ(view()->windowTitle().toStdString(), "Network HT-9 Simulation");
        ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G02I11")));
        EXPECT_EQ(view()->unit().dataLine(), shownValue("50.00"));
        ASSERT_TRUE(app->online().online);
        ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
        QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
        vuken_sim_set_item(1, 0, 1, 11, "101.5");
        ASSERT_TRUE(test::waitFor([&] { return registryText() == "101.5"; })) << registryText();
        ASSERT_NO_FATAL_FAILURE(enter());
        EXPECT_EQ(view()->unit().dataLine(), shownValue("50.00"));

        // The monitor stops; the bus stays up for the HT-9, which writes the unit.
        ASSERT_NO_FATAL_FAILURE(stopMonitor());
        EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_READY);
        view()->button(key::Write)->click();
        ASSERT_TRUE(test::waitDeleting([&] { return !view()->busy(); }));
        EXPECT_EQ(busItem(0, 1), "1");
        ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("D42")));
        ASSERT_NO_FATAL_FAILURE(enter());
        EXPECT_EQ(busItem(2, 11), "42");

        // END: the unit back to reading, the bus closed, the link free.
        view()->button(key::End)->click();
        ASSERT_TRUE(test::waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
        EXPECT_EQ(busItem(0, 1), "0");
        EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
        EXPECT_TRUE(app->onlineShell()->owner().Free());
        EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
        registry()->reject();
        vuken_sim_set_item(1, 0, 2, 11, "50.00");
        vuken_sim_set_item(1, 0, 1, 11, "100.0");
    }
}

// Online Monitor while the network HT-9 is open asks 9202: Cancel stays offline with the
// HT-9 open; OK closes it (the unit back to reading) and the monitor starts on the bus.
TEST_F(SharedLinkRoad, OkOn9202ClosesTheNetworkHt9AndStartsTheMonitor)
{
    ASSERT_NO_FATAL_FAILURE(placeV8rtu());
    ASSERT_NO_FATAL_FAILURE(test::chooseBus(*app));
    ASSERT_NO_FATAL_FAILURE(chooseAt(1, 1, editors::syscmd::NetworkHt9));
    ASSERT_NE(view(), nullptr);
    ASSERT_TRUE(test::waitDeleting([] { return get_kilnbus_status() == VUKEN_STATUS_READY; }));
    view()->button(key::Write)->click();
    ASSERT_TRUE(test::waitDeleting([&] { return !view()->busy(); }));
    ASSERT_EQ(busItem(0, 1), "1");

    prompt.answer(online::kMsgCloseNetworkPu, model::Answer::Cancel);
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    EXPECT_EQ(prompt.ids(), std::vector<int>{online::kMsgCloseNetworkPu});
    EXPECT_FALSE(app->online().online);
    EXPECT_NE(view(), nullptr);

    prompt.answer(online::kMsgCloseNetworkPu, model::Answer::Ok);
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    EXPECT_EQ(prompt.ids(), (std::vector<int>{online::kMsgCloseNetworkPu, online::kMsgCloseNetworkPu}));
    EXPECT_FALSE(frame().views().frameExists(ViewKind::Ht9));
    EXPECT_EQ(busItem(0, 1), "0");
    ASSERT_TRUE(app->online().online);
    EXPECT_EQ(app->onlineShell()->owner().Holder(), online::LinkUser::Monitor);
    EXPECT_FALSE(app->onlineShell()->owner().Holds(online::LinkUser::Ht9));
    ASSERT_NO_FATAL_FAILURE(watchItem0111(1, 0));
    ASSERT_TRUE(test::waitFor([&] { return registryText() == "100.0"; })) << registryText();
    ASSERT_NO_FATAL_FAILURE(stopMonitor());
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
    registry()->reject();
}

}  // namespace
}  // namespace kravin::shell

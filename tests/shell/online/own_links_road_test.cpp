// Each serial port and the bus has its own owner, through the real main frame against two
// simulators on two ports and the simulated bus with its request journal: the monitor talks
// to the unit selected over that unit's own port beside an HT-9 on another one; transfers
// and the clock open beside the HT-9, over another link or over its own in turns with it,
// and every request each simulator sees is one its own user asked for.
#include "child_frame.h"
#include "command_ids.h"
#include "compare_dialog.h"
#include "date_setting_dialog.h"
#include "download_dialog.h"
#include "ht9_shell.h"
#include "option_port.h"
#include "pty_server.h"
#include "simulator_fixture.h"
#include "transfer_shell.h"
#include "upload_devices.h"
#include "upload_dialog.h"
#include "upload_shell.h"
#include "shared_dialogs.h"

#include "KRAVinA.h"
#include "vuken_sim.h"
#include "wait_for.h"
#include "transfer_run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>

namespace kravin::shell {
namespace {

using namespace std::chrono_literals;
using kravin::test::waitDeleting;
using online::ht9::Ht9View;
namespace key = online::ht9::key;

// The HT-9's data line showing a value.
std::string ht9Shows(const std::string& v) { return "D" + std::string(15 - v.size(), ' ') + v; }

class OwnLinkRoad : public test::SimulatorShellFixture {
protected:
    void SetUp() override
    {
        vuken_sim_reset();
        ASSERT_NO_FATAL_FAILURE(startBeside({qvsim::BlankCard("KMQ", "0001")}));
        quickMonitor();
        app->onlineShell()->transfers().setTiming({});
        online::SerialLinkSettings s;
        s.replyTimeout = 2s;
        app->links().SetSettings(s);
    }
    void TearDown() override
    {
        test::ShellFixture::TearDown();
        if (other) other->stop();
        vuken_sim_reset();
    }

    // A second simulator on a port of its own.
    void serveOther(std::vector<qvsim::SimCard> cards)
    {
        other = std::make_unique<qvsim::PtyServer>(std::move(cards));
        std::string error;
        ASSERT_TRUE(other->start(error)) << error;
    }

    // A unit of kind in a card slot (1..16), or the station (0), whose file holds these
    // block codes (and items).
    void placeUnit(int station, int card, const char* kind, std::initializer_list<std::pair<int, const char*>> codes,
                   std::initializer_list<std::tuple<int, int, const char*>> items = {})
    {
        const int k = (card == 0 ? app->masters().station : app->masters().card).find(kind);
        ASSERT_GT(k, 0) << kind;
        if (card == 0)
            app->systemTables().stationKind[static_cast<std::size_t>(station)] = k;
        else
            app->systemTables().cardKind[static_cast<std::size_t>(station)][static_cast<std::size_t>(card - 1)] = k;
        const std::string folder = session().projectRecord.workFolder;
        char head[500] = {};
        KRAVinA_Data_Get(station, card - 1, head, folder.c_str());
        std::memset(head, 0, sizeof head);
        for (const auto& [g, code] : codes) std::memcpy(head + 5 * g, code, 5);
        for (const auto& [g, i, text] : items) {
            char v[20] = {};
            std::memcpy(v, text, std::strlen(text));
            KRAVinA_Data_Item_Set(g, i, v);
        }
        ASSERT_EQ(KRAVinA_Data_Write(station, card - 1, head, folder.c_str()), 0);
    }

    // A KMQ at 02/0 served on port A ("TQN(JOV-UM)") and a QV200 at 00/2 on port B.
    void kmqOnPortAQv200OnPortB()
    {
        ASSERT_NO_FATAL_FAILURE(serveOther({qvsim::BlankCard("QV200", "0003")}));
        ASSERT_NO_FATAL_FAILURE(placeUnit(2, 1, "KMQ", {{0, "00SYS"}}));
        ASSERT_NO_FATAL_FAILURE(placeUnit(0, 3, "QV200", {{0, "00SYS"}}));
        app->settings().PortAllocation = {};
        app->settings().PortAllocation[0] = {server->devicePath(), "", "TQN(JOV-UM)", 0};
        app->settings().PortAllocation[2] = {other->devicePath(), "", "QVxxx(JOV-US)", 0};
    }

    Ht9View* view() { return app->onlineShell()->ht9().view(); }
    online::RegistryMonitorDialog* registry() { return app->onlineShell()->registryMonitor(); }

    // Keys typed on the HT-9 window, each exchange waited for.
    void type(const QString& text)
    {
        for (QChar c : text) {
            QTest::keyClick(view(), c.toLatin1());
            ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }));
        }
    }
    void ht9End()
    {
        view()->button(key::End)->click();
        ASSERT_TRUE(waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
    }

    // Starts the transfer dialog the command opens, and waits for its run's end.
    online::TransferOutcome runTransfer(const std::function<void()>& command)
    {
        online::TransferOutcome outcome = online::TransferOutcome::Running;
        auto before = [&outcome](QDialog& d) {
            const bool compare = qobject_cast<online::CompareDialog*>(&d) != nullptr;
            test::startTransferRun(d, outcome, compare ? test::CloseWhen::Ended : test::CloseWhen::NotFinished);
        };
        app->onlineShell()->transfers().beforeDialog = before;
        app->onlineShell()->uploads().beforeDialog = before;
        // Items the bus reads empty are skipped for good.
        QTimer answerer;
        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                d && QByteArray(d->metaObject()->className()).contains("ItemMissingDialog"))
                d->done(model::AnswerSkipAll);
        });
        answerer.start();
        command();
        app->onlineShell()->transfers().beforeDialog = nullptr;
        app->onlineShell()->uploads().beforeDialog = nullptr;
        return outcome;
    }

    // The clock dialog of the current unit: Start, and its run's failure flag.
    bool runClock()
    {
        bool failed = true;
        bool ended = false;
        app->onlineShell()->setClockTiming({});
        app->onlineShell()->beforeDialog = [&](QDialog& d) {
            auto* clock = qobject_cast<online::DateSettingDialog*>(&d);
            ASSERT_NE(clock, nullptr);
            QObject::connect(clock, &online::DateSettingDialog::finished, clock, [&, clock](bool f) {
                failed = f;
                ended = true;
                clock->accept();
            });
            QMetaObject::invokeMethod(clock, [clock] { clock->start(); }, Qt::QueuedConnection);
        };
        EXPECT_TRUE(app->onlineShell()->runCommand(online::onlinecmd::DateSetting));
        app->onlineShell()->beforeDialog = nullptr;
        EXPECT_TRUE(ended);
        return failed;
    }

    static std::vector<VukenJournalEntry> journal(long from = 0)
    {
        std::vector<VukenJournalEntry> entries;
        for (long i = from; i < vuken_sim_journal_size(); ++i) {
            VukenJournalEntry e{};
            vuken_sim_journal_entry(i, &e);
            entries.push_back(e);
        }
        return entries;
    }

    // The registry monitor on station and card, rows 0.. watching these GGII items.
    void watchRows(int station, int card, std::initializer_list<int> items)
    {
        online::OnlineState& state = app->onlineMonitor()->state();
        frame().refresh();
        if (!registryMonitorShown()) {
            ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
        }
        registry()->stationCombo()->setCurrentIndex(station);
        registry()->cardCombo()->setCurrentIndex(card);
        online::MonitorTargets targets = state.Targets();
        ASSERT_EQ(targets.station, station);
        ASSERT_EQ(targets.card, card);
        for (online::MonitorTargetRow& row : targets.rows) row = {};
        std::size_t r = 0;
        for (int item : items) {
            targets.rows[r].ggii = static_cast<std::int16_t>(item);
            targets.rows[r++].on = online::kRowOn;
        }
        state.SetTargets(targets);
        registry()->showRows();
    }
    bool registryMonitorShown() const { return app->online().regMonitorShown.load(); }
    std::string shown(int row) { return registry()->dataLabel(row)->text().toStdString(); }

    // Every line a simulator heard from the first one on is a frame addressed to id.
    static void expectFramesTo(const std::vector<std::string>& lines, std::size_t first, const std::string& id)
    {
        ASSERT_GT(lines.size(), first);
        for (std::size_t i = first; i < lines.size(); ++i) {
            ASSERT_GT(lines[i].size(), 5u) << i;
            EXPECT_EQ(lines[i][0], '\x02') << i;
            EXPECT_EQ(lines[i].substr(1, 4), id) << lines[i];
        }
    }

    std::unique_ptr<qvsim::PtyServer> other;
};

// The HT-9 opens on a TJK5 on one simulator; the KMQ on the other goes online and the
// registry monitor watches its type code and clock: every value is the KMQ's, the TJK5's
// simulator hears nothing of the monitor, and the HT-9 goes on talking to its TJK5.
TEST_F(OwnLinkRoad, MonitorTalksToTheSelectedUnitOverItsOwnPortBesideAnHt9)
{
    const qvsim::SimCard tjk5 = qvsim::BlankCard("TJK5", "0002");
    ASSERT_EQ(tjk5.baudIndex, 0);  // 1200, as the tables give a TJK5
    ASSERT_NO_FATAL_FAILURE(serveOther({tjk5}));
    ASSERT_NO_FATAL_FAILURE(placeUnit(2, 1, "KMQ", {{0, "00SYS"}}));
    ASSERT_NO_FATAL_FAILURE(placeUnit(4, 1, "TJK5", {{0, "00SYS"}}, {{0, 52, "0002"}}));
    app->settings().PortAllocation = {};
    app->settings().PortAllocation[0] = {server->devicePath(), "", "TQN(JOV-UM)", 0};
    app->settings().PortAllocation[1] = {other->devicePath(), "", "TJK5(JOV-US)", 0};
    std::string kmqClock, kmqType;
    server->withController([&](qvsim::Controller& c) {
        c.setValue(0, 0, 0, 55, "0312");
        kmqType = c.value(0, 0, 0, 96).value_or("?");
        kmqClock = c.value(0, 0, 0, 55).value_or("?");
    });
    ASSERT_EQ(kmqType, "15");

    app->unitSelection().select(4, 1);
    ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
    ASSERT_NE(view(), nullptr) << ::testing::PrintToString(prompt.ids());
    ASSERT_TRUE(waitDeleting([&] { return view()->portOpen() && !view()->busy(); }));
    EXPECT_EQ(app->onlineShell()->owner().LinkOf(online::LinkUser::Ht9), online::LinkId::Serial(other->devicePath()));

    app->unitSelection().select(2, 1);
    frame().refresh();
    ASSERT_TRUE(frame().action(cmd::OnlineMonitor)->isEnabled());
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(app->onlineShell()->owner().LinkOf(online::LinkUser::Monitor), online::LinkId::Serial(server->devicePath()));
    const std::size_t tjk5Heard = other->receivedLines().size();

    // Station 02 card 0, rows GGII 0096 and 0055.
    online::OnlineState& state = app->onlineMonitor()->state();
    frame().refresh();
    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    registry()->stationCombo()->setCurrentIndex(2);
    registry()->cardCombo()->setCurrentIndex(0);
    online::MonitorTargets targets = state.Targets();
    ASSERT_EQ(targets.station, 2);
    ASSERT_EQ(targets.card, 0);
    for (online::MonitorTargetRow& row : targets.rows) row = {};
    targets.rows[0].ggii = 96;
    targets.rows[0].on = online::kRowOn;
    targets.rows[1].ggii = 55;
    targets.rows[1].on = online::kRowOn;
    state.SetTargets(targets);
    registry()->showRows();
    QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(registry()->monitoring()) << ::testing::PrintToString(prompt.ids());
    const auto shown = [&](int row) { return registry()->dataLabel(row)->text().toStdString(); };
    ASSERT_TRUE(test::waitFor([&] { return shown(0) == kmqType && shown(1) == kmqClock; }))
        << shown(0) << " " << shown(1);

    // The HT-9 reads its TJK5 meanwhile, framed with its unit ID.
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G00I96")));
    EXPECT_EQ(view()->unit().dataLine(), ht9Shows("17"));
    const std::vector<std::string> heard = other->receivedLines();
    ASSERT_EQ(heard.size(), tjk5Heard + 2);
    for (std::size_t i = tjk5Heard; i < heard.size(); ++i) EXPECT_EQ(heard[i][0], '\x02') << "only the HT-9's frames";

    QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitDeleting([&] { return !app->online().online; }));
    EXPECT_FALSE(app->serialLink(server->devicePath())->isOpen());
    // Another target after Stop: the rows show nothing of the former one.
    EXPECT_EQ(shown(0), kmqType);
    registry()->stationCombo()->setCurrentIndex(4);
    EXPECT_EQ(shown(0), "");
    EXPECT_EQ(shown(1), "");
    QTest::qWait(100);
    EXPECT_EQ(shown(0), "");
    EXPECT_TRUE(app->serialLink(other->devicePath())->isOpen());
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G00I52")));
    EXPECT_EQ(view()->unit().dataLine(), ht9Shows("0002"));
    ASSERT_NO_FATAL_FAILURE(ht9End());
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    registry()->reject();
}

// With "Network HT-9" open on a V8RTU station in write mode, the network transfers and the
// clock run beside it over the bus: the HT-9 gets its READ key before a download starts
// (the unit back to reading first), a serial download goes over its own port, and the
// HT-9 goes on over the bus afterwards, which it closes at its end.
TEST_F(OwnLinkRoad, TransfersAndTheClockRunBesideTheNetworkHt9)
{
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[1] = app->masters().station.find("V8RTU");
    ASSERT_GT(t.stationKind[1], 0);
    t.stationUnitText[1] = "1";
    ASSERT_NO_FATAL_FAILURE(placeUnit(1, 1, "V8RTU", {{0, "00SYS"}, {1, "01RIO"}}, {{1, 10, "01"}}));
    ASSERT_NO_FATAL_FAILURE(placeUnit(0, 1, "QV200", {{1, "01CTL"}}, {{1, 10, "01"}, {1, 11, "100.0"}}));
    qvsim::SimCard qv200 = qvsim::BlankCard("QV200", "0003");
    ASSERT_NO_FATAL_FAILURE(serveOther({qv200}));
    test::BlankBusV8rtuStation(1, 1);
    vuken_sim_set_item(1, 0, 1, 10, "01");
    ASSERT_NO_FATAL_FAILURE(test::chooseBus(*app));
    app->settings().PortAllocation = {};
    app->settings().PortAllocation[0] = {other->devicePath(), "", "QVxxx(JOV-US)", 0};
    app->settings().PortAllocation[1] = {server->devicePath(), "", "V8RTU(JOV-US)", 0};

    app->unitSelection().select(1, 1);
    ASSERT_TRUE(app->onlineShell()->runCommand(ht9cmd::NetworkHt9));
    ASSERT_NE(view(), nullptr);
    ASSERT_TRUE(waitDeleting([] { return get_kilnbus_status() == VUKEN_STATUS_READY; }));
    view()->button(key::Write)->click();
    ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }));
    ASSERT_TRUE(view()->unit().writeMode());
    const int ht9Address = online::BusItemAddress(1, 0);

    // Network Download: READ first, then the download's own writes.
    long mark = vuken_sim_journal_size();
    ASSERT_EQ(runTransfer([&] { ASSERT_TRUE(app->onlineShell()->runCommand(uploadcmd::NetDownload)); }),
              online::TransferOutcome::Finished)
        << ::testing::PrintToString(prompt.ids());
    std::vector<VukenJournalEntry> sent = journal(mark);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].operation, VUKEN_OP_WRITE);
    EXPECT_EQ(sent[0].address, ht9Address);
    EXPECT_EQ(std::string(sent[0].group == 0 && sent[0].item == 1 ? sent[0].data : "?"), "0");
    EXPECT_FALSE(view()->unit().writeMode());
    EXPECT_GT(sent.size(), 3u);

    // Network compare and Network Upload over the bus, and the clock.
    EXPECT_EQ(runTransfer([&] { ASSERT_TRUE(app->onlineShell()->runCommand(transfercmd::NetCompare)); }),
              online::TransferOutcome::Finished)
        << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(runTransfer([&] { ASSERT_TRUE(app->onlineShell()->runCommand(uploadcmd::NetUpload)); }),
              online::TransferOutcome::Finished)
        << ::testing::PrintToString(prompt.ids());
    app->unitSelection().select(1, 0);
    EXPECT_FALSE(runClock()) << ::testing::PrintToString(prompt.ids());
    std::string year(8, '\0');
    vuken_sim_get_item(1, 0, 0, 54, year.data(), static_cast<int>(year.size()));
    EXPECT_NE(year.c_str(), std::string());

    // A serial Download of the QV200 on its own port.
    app->unitSelection().select(0, 1);
    app->unitSelection().loadUnitBlocks();
    mark = vuken_sim_journal_size();
    ASSERT_EQ(runTransfer([&] { ASSERT_TRUE(app->onlineShell()->runCommand(transfercmd::Download)); }),
              online::TransferOutcome::Finished)
        << ::testing::PrintToString(prompt.ids());
    std::string written;
    other->withController([&](qvsim::Controller& c) { written = c.value(0, 0, 1, 11).value_or("?"); });
    EXPECT_EQ(written, "100.0");
    EXPECT_TRUE(server->receivedLines().empty());

    // The bus stayed up for the HT-9 all along; END closes it.
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_READY);
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G01I10")));
    EXPECT_EQ(view()->unit().dataLine(), ht9Shows("01"));
    ASSERT_NO_FATAL_FAILURE(ht9End());
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

// A serial HT-9 holds one port: a Download of a QV200W on another port runs as if the
// HT-9 were not there; a Download over the HT-9's own port takes turns with it, and gives
// the port back at the HT-9's speed, over which the HT-9 reads what was written.
TEST_F(OwnLinkRoad, SerialDownloadsBesideAnHt9OnTheirOwnPortOrOnItsPort)
{
    ASSERT_NO_FATAL_FAILURE(serve(test::Qv200wDevice()));
    qvsim::SimCard qv200 = qvsim::BlankCard("QV200", "0003");
    ASSERT_NO_FATAL_FAILURE(serveOther({qv200}));
    ASSERT_NO_FATAL_FAILURE(placeUnit(0, 1, "QV200W", {{0, "00SYS"}, {1, "01CTL"}}, {{1, 10, "01"}, {1, 11, "7.5"}}));
    ASSERT_NO_FATAL_FAILURE(placeUnit(3, 1, "QV200", {{0, "00SYS"}, {1, "01CTL"}}, {{1, 10, "01"}, {1, 11, "42.0"}}));
    app->settings().PortAllocation = {};
    app->settings().PortAllocation[0] = {other->devicePath(), "", "QVxxx(JOV-US)", 0};
    app->settings().PortAllocation[1] = {server->devicePath(), "", "QVxxx(JOV-IRDA)", 0};
    // Each download goes over the row chosen in its dialog: the QV200W's first, then the HT-9's.
    int row = 1;
    app->onlineShell()->transfers().beforeDialog = nullptr;

    // The HT-9 on the QV200's port (the first QV row), at the simulator's 9600 baud.
    app->unitSelection().select(3, 1);
    app->onlineShell()->beforeDialog = [](QDialog& d) { QMetaObject::invokeMethod(&d, "accept", Qt::QueuedConnection); };
    ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
    app->onlineShell()->beforeDialog = nullptr;
    ASSERT_NE(view(), nullptr);
    ASSERT_TRUE(waitDeleting([&] { return view()->portOpen() && !view()->busy(); }));
    view()->button(online::ht9::PortKindKey(1))->click();
    ASSERT_TRUE(waitDeleting([&] { return view()->portOpen() && !view()->busy(); }));
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G01")));
    const std::size_t heardBefore = other->receivedLines().size();

    auto download = [&](int station) {
        app->unitSelection().select(station, 1);
        app->unitSelection().loadUnitBlocks();
        online::TransferOutcome outcome = online::TransferOutcome::Running;
        app->onlineShell()->transfers().beforeDialog = [&outcome, &row](QDialog& d) {
            if (auto* dialog = test::startTransferRun<online::DownloadDialog>(d, outcome)) {
                dialog->deviceCombo()->setCurrentIndex(row);
            }
        };
        EXPECT_TRUE(app->onlineShell()->runCommand(transfercmd::Download));
        app->onlineShell()->transfers().beforeDialog = nullptr;
        return outcome;
    };

    // The QV200W over the other port: the HT-9's simulator hears nothing of it.
    ASSERT_EQ(download(0), online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    std::string written;
    server->withController([&](qvsim::Controller& c) { written = c.value(0, 0, 1, 11).value_or("?"); });
    EXPECT_EQ(written, "7.5");
    EXPECT_EQ(other->receivedLines().size(), heardBefore);
    EXPECT_TRUE(app->serialLink(other->devicePath())->isOpen());
    EXPECT_FALSE(app->serialLink(server->devicePath())->isOpen());

    // The QV200 over the HT-9's own port.
    row = 0;
    ASSERT_EQ(download(3), online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    other->withController([&](qvsim::Controller& c) { written = c.value(0, 0, 1, 11).value_or("?"); });
    EXPECT_EQ(written, "42.0");
    EXPECT_TRUE(app->serialLink(other->devicePath())->isOpen());
    EXPECT_EQ(app->serialLink(other->devicePath())->baudRate(), 9600);
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G01I11")));
    EXPECT_EQ(view()->unit().dataLine(), ht9Shows("42.0"));

    ASSERT_NO_FATAL_FAILURE(ht9End());
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

// The KMQ on port A is monitored while the registry monitor watches the QV200 on port B:
// the rows are read over port B and show the QV200's values, and port A hears nothing of
// them. A TJK5 target on port B is read framed with its own ID, which ID INPUT proposes.
TEST_F(OwnLinkRoad, RegistryRowsAreReadOverTheirTargetsOwnPort)
{
    ASSERT_NO_FATAL_FAILURE(kmqOnPortAQv200OnPortB());
    std::string qvType, qvClock, kmqType;
    other->withController([&](qvsim::Controller& c) {
        c.setValue(0, 0, 0, 55, "1207");
        qvType = c.value(0, 0, 0, 96).value_or("?");
        qvClock = c.value(0, 0, 0, 55).value_or("?");
    });
    server->withController([&](qvsim::Controller& c) { kmqType = c.value(0, 0, 0, 96).value_or("?"); });
    ASSERT_NE(qvType, kmqType);

    app->unitSelection().select(2, 1);
    frame().refresh();
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
    ASSERT_NO_FATAL_FAILURE(watchRows(0, 2, {96, 55}));
    const std::size_t kmqHeard = server->receivedLines().size();
    QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(registry()->monitoring()) << ::testing::PrintToString(prompt.ids());
    ASSERT_TRUE(test::waitFor([&] { return shown(0) == qvType && shown(1) == qvClock; })) << shown(0) << " " << shown(1);
    EXPECT_EQ(server->receivedLines().size(), kmqHeard) << "the KMQ's port hears nothing of the rows";
    const std::vector<std::string> heard = other->receivedLines();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "I96\r"), heard.end());
    EXPECT_EQ(app->onlineShell()->owner().LinkOf(online::LinkUser::Registry), online::LinkId::Serial(other->devicePath()));

    // Stop ends both; the rows' port is closed with the monitor's.
    QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitDeleting([&] { return !app->online().online; }));
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());

    // A TJK5 on port B, read framed with its own ID.
    qvsim::SimCard tjk5 = qvsim::BlankCard("TJK5", "0005");
    tjk5.baudIndex = 0;
    other->stop();
    ASSERT_NO_FATAL_FAILURE(serveOther({tjk5}));
    ASSERT_NO_FATAL_FAILURE(placeUnit(4, 1, "TJK5", {{0, "00SYS"}}, {{0, 52, "0005"}}));
    app->settings().PortAllocation[2] = {other->devicePath(), "", "TJK5(JOV-US)", 0};
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
    ASSERT_NO_FATAL_FAILURE(watchRows(4, 0, {96}));
    std::string proposed = "?";
    app->onlineShell()->beforeDialog = [&proposed](QDialog& d) {
        auto* id = qobject_cast<editors::IdInputDialog*>(&d);
        ASSERT_NE(id, nullptr) << d.metaObject()->className();
        proposed = id->edit()->text().toStdString();
        QMetaObject::invokeMethod(id, "accept", Qt::QueuedConnection);
    };
    const std::size_t kmqHeardNow = server->receivedLines().size();
    QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
    app->onlineShell()->beforeDialog = nullptr;
    EXPECT_EQ(proposed, "0005");
    ASSERT_TRUE(registry()->monitoring()) << ::testing::PrintToString(prompt.ids());
    ASSERT_TRUE(test::waitFor([&] { return shown(0) == "17"; })) << shown(0);
    EXPECT_EQ(server->receivedLines().size(), kmqHeardNow);
    ASSERT_NO_FATAL_FAILURE(expectFramesTo(other->receivedLines(), 0, "0005"));
    QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitDeleting([&] { return !app->online().online; }));
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    registry()->reject();
}

// The registry monitor closed while the monitor goes on gives back the port it opened for
// its rows: the port is closed and free, its simulator hears no more, and the monitor keeps
// its own. Started again, the rows take the port again; the dialog's Stop ends both.
TEST_F(OwnLinkRoad, ClosedRegistryMonitorGivesItsOwnPortBack)
{
    ASSERT_NO_FATAL_FAILURE(kmqOnPortAQv200OnPortB());
    std::string qvType;
    other->withController([&](qvsim::Controller& c) { qvType = c.value(0, 0, 0, 96).value_or("?"); });
    const auto rowsPortOpen = [&] {
        const auto link = app->links().Find(other->devicePath());
        return link && link->isOpen();
    };

    app->unitSelection().select(2, 1);
    frame().refresh();
    ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
    ASSERT_TRUE(app->online().online) << ::testing::PrintToString(prompt.ids());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(watchRows(0, 2, {96}));
        QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
        ASSERT_TRUE(registry()->monitoring()) << ::testing::PrintToString(prompt.ids());
        ASSERT_TRUE(test::waitFor([&] { return shown(0) == qvType; })) << shown(0);
        EXPECT_TRUE(rowsPortOpen());

        registry()->reject();
        EXPECT_FALSE(registry()->monitoring());
        EXPECT_FALSE(app->onlineShell()->owner().LinkOf(online::LinkUser::Registry).has_value());
        EXPECT_FALSE(rowsPortOpen());
        const std::size_t heard = other->receivedLines().size();
        QTest::qWait(200);
        EXPECT_EQ(other->receivedLines().size(), heard) << "the closed rows read nothing more";
        EXPECT_TRUE(app->online().online);
        EXPECT_EQ(app->onlineShell()->owner().LinkOf(online::LinkUser::Monitor),
                  online::LinkId::Serial(server->devicePath()));
    }

    ASSERT_NO_FATAL_FAILURE(watchRows(0, 2, {96}));
    QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(registry()->monitoring());
    QTest::mouseClick(registry()->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitDeleting([&] { return !app->online().online; }));
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    registry()->reject();
}

// Upload from the Communication Terminal Connection view with the QV200 on port A
// selected, the TJK5 station on port B chosen in the dialog: every request goes to the
// TJK5 over port B, framed with its ID, and port A hears nothing.
TEST_F(OwnLinkRoad, UploadOfTheUnitChosenInTheDialogGoesOutOnItsPort)
{
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::BlankCard("QV200", "0001")}));
    qvsim::SimCard tjk5 = qvsim::BlankCard("TJK5", "0005");
    tjk5.baudIndex = 0;
    ASSERT_NO_FATAL_FAILURE(serveOther({tjk5}));
    ASSERT_NO_FATAL_FAILURE(placeUnit(0, 1, "QV200", {{0, "00SYS"}}));
    ASSERT_NO_FATAL_FAILURE(placeUnit(2, 0, "TJK5", {{0, "00SYS"}}, {{0, 52, "0005"}}));
    app->settings().PortAllocation = {};
    app->settings().PortAllocation[0] = {server->devicePath(), "", "QVxxx(JOV-US)", 0};
    app->settings().PortAllocation[1] = {other->devicePath(), "", "TJK5(JOV-US)", 0};
    app->unitSelection().select(0, 1);

    online::TransferOutcome outcome = online::TransferOutcome::Running;
    std::string device;
    app->onlineShell()->uploads().beforeDialog = [&](QDialog& d) {
        auto* dialog = test::startTransferRun<online::UploadDialog>(d, outcome);
        if (dialog == nullptr) return;
        dialog->stationCombo()->setCurrentIndex(2);
        dialog->cardCombo()->setCurrentIndex(0);
        device = dialog->deviceCombo()->currentText().toStdString();
    };
    ASSERT_TRUE(app->onlineShell()->runCommand(uploadcmd::UploadFromDenTan));
    app->onlineShell()->uploads().beforeDialog = nullptr;
    EXPECT_EQ(device, "TJK5(JOV-US)");
    EXPECT_EQ(outcome, online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    EXPECT_TRUE(server->receivedLines().empty()) << ::testing::PrintToString(server->receivedLines());
    ASSERT_NO_FATAL_FAILURE(expectFramesTo(other->receivedLines(), 0, "0005"));
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
}

// An HT-9 in bus mode is the network one however it was opened, the card menu's "Network
// HT-9" or Operation > HT-9 Simulation with the bus setting on: a Network Download beside
// it in write mode sends its READ key first, and Online Monitor asks to close it (9202).
TEST_F(OwnLinkRoad, AnHt9InBusModeIsTheNetworkOneHoweverItWasOpened)
{
    model::SystemConfigTables& t = app->systemTables();
    t.stationKind[1] = app->masters().station.find("V8RTU");
    ASSERT_GT(t.stationKind[1], 0);
    t.stationUnitText[1] = "1";
    ASSERT_NO_FATAL_FAILURE(placeUnit(1, 1, "V8RTU", {{0, "00SYS"}, {1, "01RIO"}}, {{1, 10, "01"}}));
    test::BlankBusV8rtuStation(1, 1);
    vuken_sim_set_item(1, 0, 1, 10, "01");
    ASSERT_NO_FATAL_FAILURE(test::chooseBus(*app));
    const int ht9Address = online::BusItemAddress(1, 0);

    const struct {
        const char* what;
        std::function<bool()> open;
    } openers[] = {
        {"Network HT-9", [&] { return app->onlineShell()->runCommand(ht9cmd::NetworkHt9); }},
        {"Operation > HT-9 Simulation", [&] { return frame().trigger(cmd::Ht9Simulation); }},
    };
    for (const auto& o : openers) {
        SCOPED_TRACE(o.what);
        app->unitSelection().select(1, 1);
        frame().refresh();
        ASSERT_TRUE(o.open());
        ASSERT_NE(view(), nullptr) << ::testing::PrintToString(prompt.ids());
        EXPECT_TRUE(view()->windowTitle().startsWith(QStringLiteral("Network HT-9 Simulation")))
            << view()->windowTitle().toStdString();
        ASSERT_TRUE(waitDeleting([] { return get_kilnbus_status() == VUKEN_STATUS_READY; }));
        view()->button(key::Write)->click();
        ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }));
        ASSERT_TRUE(view()->unit().writeMode());

        const long mark = vuken_sim_journal_size();
        ASSERT_EQ(runTransfer([&] { ASSERT_TRUE(app->onlineShell()->runCommand(uploadcmd::NetDownload)); }),
                  online::TransferOutcome::Finished)
            << ::testing::PrintToString(prompt.ids());
        const std::vector<VukenJournalEntry> sent = journal(mark);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].operation, VUKEN_OP_WRITE);
        EXPECT_EQ(sent[0].address, ht9Address);
        EXPECT_EQ(std::string(sent[0].group == 0 && sent[0].item == 1 ? sent[0].data : "?"), "0");
        EXPECT_FALSE(view()->unit().writeMode());

        // Online Monitor beside it: 9202, and Cancel keeps the HT-9 and stays offline.
        prompt.answer(online::kMsgCloseNetworkPu, model::Answer::Cancel);
        const std::size_t asked = prompt.ids().size();
        ASSERT_TRUE(frame().trigger(cmd::OnlineMonitor));
        ASSERT_EQ(prompt.ids().size(), asked + 1);
        EXPECT_EQ(prompt.ids().back(), online::kMsgCloseNetworkPu);
        EXPECT_FALSE(app->online().online);
        ASSERT_NE(view(), nullptr);
        ASSERT_NO_FATAL_FAILURE(ht9End());
        EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
        EXPECT_TRUE(app->onlineShell()->owner().Free());
    }
}

// File > Exit with the registry monitor open: the dialog goes with the main window.
TEST_F(OwnLinkRoad, RegistryMonitorClosesWithTheMainWindow)
{
    frame().refresh();
    ASSERT_TRUE(frame().trigger(cmd::ViewRegMonitor));
    ASSERT_TRUE(registry()->isVisible());
    ASSERT_TRUE(frame().close());
    EXPECT_TRUE(registry()->isHidden());
    EXPECT_FALSE(registryMonitorShown());
}

}  // namespace
}  // namespace kravin::shell

// The HT-9 simulation through the real main frame: serial against the controller
// simulator, network over the simulated bus.
#include "command_ids.h"
#include "connect_device_dialog.h"
#include "dialog_parts.h"
#include "ht9_shell.h"
#include "option_dialog.h"
#include "option_port.h"
#include "pseudo_terminal.h"
#include "pty_server.h"
#include "simulator_fixture.h"

#include "child_frame.h"
#include "shared_dialogs.h"
#include "vuken_sim.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <cstring>
#include <filesystem>
#include <functional>

namespace kravin::shell {
namespace {

using namespace std::chrono_literals;
using kravin::test::waitDeleting;
using online::ht9::Ht9View;
namespace key = online::ht9::key;

class Ht9Road : public test::SimulatorShellFixture {
protected:
    void SetUp() override
    {
        vuken_sim_reset();
        // The simulator's default card with values of its own.
        qvsim::SimCard card = qvsim::DefaultCard();
        card.bank0[1][11] = "100.0";
        card.bank0[1][12] = "0.0";
        ASSERT_NO_FATAL_FAILURE(startBeside({card}));
        const int kind = app->masters().card.find("QV200");
        ASSERT_GT(kind, 0);
        app->systemTables().cardKind[3][0] = kind;
        app->unitSelection().select(3, 1);
    }
    void TearDown() override
    {
        test::ShellFixture::TearDown();
        vuken_sim_reset();
    }

    void allocatePort()
    {
        test::choosePort(*app, server->devicePath(), "TQN(JOV-UM)");
    }

    Ht9View* view() { return app->onlineShell()->ht9().view(); }

    // The network HT-9 on station 3, card 0 (item 0111 holds 12.5, the unit reads), once the bus is ready.
    void openNetworkHt9()
    {
        vuken_sim_add_card(3, 0);
        vuken_sim_set_item(3, 0, 0, 1, "0");
        vuken_sim_set_item(3, 0, 1, 11, "12.5");
        ASSERT_TRUE(app->onlineShell()->runCommand(ht9cmd::NetworkHt9));
        ASSERT_NE(view(), nullptr);
        ASSERT_TRUE(waitDeleting([] { return get_kilnbus_status() == VUKEN_STATUS_READY; }));
    }

    // Types on the view's keyboard and waits for its exchange.
    void type(const QString& text)
    {
        for (QChar c : text) {
            QTest::keyClick(view(), c.toLatin1());
            ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }));
        }
    }
    void keyClick(Qt::Key k)
    {
        QTest::keyClick(view(), k);
        ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }));
    }
    void click(int id)
    {
        QAbstractButton* b = view()->button(id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        b->click();
        ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }));
    }
    std::string simValue(int group, int item)
    {
        std::string v;
        server->withController([&](qvsim::Controller& c) { v = c.value(0, 0, group, item).value_or("?"); });
        return v;
    }

};

TEST_F(Ht9Road, SerialKeysReadAndWriteOnTheSimulator)
{
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    app->settings().HT9_BAU = 1;  // 9600, as the simulated card
    int asked = 0;
    app->onlineShell()->beforeDialog = [&asked](QDialog& d) {
        auto* chooser = qobject_cast<online::ConnectDeviceDialog*>(&d);
        ASSERT_NE(chooser, nullptr);
        ++asked;
        QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
    };
    ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
    app->onlineShell()->beforeDialog = nullptr;
    EXPECT_EQ(asked, 1);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->windowTitle().toStdString(), "HT-9 Simulation");
    // Every key face shows its caption whole.
    int keys = 0;
    for (QPushButton* b : view()->findChildren<QPushButton*>()) {
        if (!b->property("ht9Key").isValid()) continue;
        ++keys;
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 8) << b->text().toStdString();
    }
    EXPECT_GT(keys, 20);
    ASSERT_TRUE(waitDeleting([&] { return app->links().AnySerialOpen(); }));
    EXPECT_TRUE(app->online().ht9PortOpen);
    EXPECT_EQ(app->onlineShell()->owner().Holder(), online::LinkUser::Ht9);
    EXPECT_FALSE(frame().action(cmd::Ht9Simulation)->isEnabled());

    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G01")));
    EXPECT_EQ(view()->unit().typeText(), "OK");
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("I11")));
    EXPECT_EQ(view()->unit().dataLine(), "D          100.0");
    // The display shows the value; the LCD stays its colour outside the characters.
    const QImage face = view()->render();
    EXPECT_EQ(face.pixelColor(52, 43), QColor(168, 196, 120));

    // DATA, then 4 and 2 on the numeric keypad.
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("D")));
    for (Qt::Key k : {Qt::Key_4, Qt::Key_2}) {
        QTest::keyClick(view(), k, Qt::KeypadModifier);
        ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }));
    }
    EXPECT_EQ(view()->unit().dataLine(), "*" + std::string(13, ' ') + "42");
    ASSERT_NO_FATAL_FAILURE(keyClick(Qt::Key_Return));
    EXPECT_EQ(simValue(1, 11), "42");
    EXPECT_EQ(view()->unit().dataLine(), "D             42");
    // Arrows: item up reads item 12, right arrow the next group.
    ASSERT_NO_FATAL_FAILURE(keyClick(Qt::Key_Up));
    EXPECT_EQ(view()->unit().itemText(), "12");
    EXPECT_EQ(view()->unit().dataLine(), "D            0.0");

    // A port kind key reopens the port at its rate and keeps the setting.
    ASSERT_NO_FATAL_FAILURE(click(online::ht9::PortKindKey(3)));
    EXPECT_EQ(app->serialLink(server->devicePath())->baudRate(), 57600);
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/HT9_BAU")).toInt(), 3);
    EXPECT_TRUE(view()->button(online::ht9::PortKindKey(3))->isChecked());
    EXPECT_FALSE(view()->button(online::ht9::PortKindKey(1))->isChecked());

    // END closes the view: the port is closed and the link given back.
    view()->button(key::End)->click();
    ASSERT_TRUE(waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
    ASSERT_TRUE(waitDeleting([&] { return app->onlineShell()->owner().Free(); }));
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_FALSE(app->online().ht9PortOpen);
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_TRUE(frame().action(cmd::Ht9Simulation)->isEnabled());
}

// Against a device that answers after 300 ms, keys typed 60 ms apart while a reply is
// pending wait for it and go out in order: every command reaches the device, and the
// display ends on the item typed last.
TEST_F(Ht9Road, KeysTypedWhileAReplyIsPendingAreSentInOrder)
{
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    app->settings().HT9_BAU = 1;
    app->onlineShell()->beforeDialog = [](QDialog& d) { QMetaObject::invokeMethod(&d, "accept", Qt::QueuedConnection); };
    ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
    app->onlineShell()->beforeDialog = nullptr;
    ASSERT_NE(view(), nullptr);
    ASSERT_TRUE(waitDeleting([&] { return view()->portOpen() && !view()->busy(); }));
    qvsim::FaultSettings faults;
    faults.slowDelay = 300ms;
    server->setFaultSettings(faults);
    server->setStandingFault(qvsim::Fault::Slow);
    const std::size_t before = server->receivedLines().size();

    // GROUP 0 1 ITEM 1 1, then DATA 7 ENTER and UP, each key 60 ms after the one before.
    for (QChar c : QStringLiteral("g01i11d7")) {
        QTest::keyClick(view(), c.toLatin1());
        QTest::qWait(60);
    }
    QTest::keyClick(view(), Qt::Key_Return);
    QTest::qWait(60);
    QTest::keyClick(view(), Qt::Key_Up);
    EXPECT_TRUE(view()->busy());
    ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }, 20000ms));
    const std::vector<std::string> all = server->receivedLines();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (std::vector<std::string>{"G01\r", "I11\r", "D7\r", "I12\r"}));
    EXPECT_EQ(simValue(1, 11), "7");
    EXPECT_EQ(view()->unit().groupText(), "01");
    EXPECT_EQ(view()->unit().itemText(), "12");
    EXPECT_EQ(view()->unit().dataLine(), "D            0.0");
    server->setStandingFault(qvsim::Fault::None);
    view()->button(key::End)->click();
    ASSERT_TRUE(waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

// No port row and no remembered port: the Select Connection Device dialog offers
// nothing, its combo and OK disabled; Cancel ends without a message.
TEST_F(Ht9Road, SerialWithoutAPortOffersAnEmptyChooser)
{
    int asked = 0;
    app->onlineShell()->beforeDialog = [&asked](QDialog& d) {
        auto* chooser = qobject_cast<online::ConnectDeviceDialog*>(&d);
        ASSERT_NE(chooser, nullptr);
        ++asked;
        EXPECT_EQ(chooser->combo()->count(), 0);
        EXPECT_FALSE(chooser->combo()->isEnabled());
        EXPECT_FALSE(chooser->okButton()->isEnabled());
        QPushButton* cancel = chooser->findChild<QPushButton*>(QStringLiteral("IDCANCEL"));
        ASSERT_NE(cancel, nullptr);
        QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
    };
    ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
    app->onlineShell()->beforeDialog = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    EXPECT_FALSE(frame().views().frameExists(ViewKind::Ht9));
    EXPECT_TRUE(app->onlineShell()->owner().Free());
}

// A card of the IR card table is addressed by its own unit ID (group 0 item 52 of its
// file): ID INPUT comes only for a card whose ID is not 4 characters, and an ID typed for
// one card serves no other, nor becomes the programming-unit ID.
TEST_F(Ht9Road, IrCardsAreAddressedByTheirOwnUnitId)
{
    qvsim::SimCard tjk5 = qvsim::DefaultCard();
    tjk5.model = "TJK5";
    tjk5.baudIndex = 0;  // the kind's 1200 baud, as "TJK5(JOV-US)" runs (port kind 6)
    tjk5.bank0[0][52] = "0042";
    tjk5.bank0[1][11] = "7.5";
    qvsim::PtyServer ir({tjk5});
    std::string error;
    ASSERT_TRUE(ir.start(error)) << error;
    model::UserSettings& settings = app->settings();
    settings.PortAllocation = {};
    settings.PortAllocation[0] = {ir.devicePath(), "", "TJK5(JOV-US)", 0};
    settings.HT9_ID.clear();

    // Station 5: TJK5 cards 1 (ID 0042), 2 (no ID) and 3 (ID "12", too short).
    const int kind = app->masters().card.find("TJK5");
    ASSERT_GT(kind, 0);
    const std::string folder = session().projectRecord.workFolder;
    const char* ids[] = {"0042", "", "12"};
    for (int c = 0; c < 3; ++c) {
        app->systemTables().cardKind[5][c] = kind;
        char head[500] = {};
        KRAVinA_Data_Get(5, c, head, folder.c_str());
        char id[20] = {};
        std::memcpy(id, ids[c], std::strlen(ids[c]));
        KRAVinA_Data_Item_Set(0, 52, id);
        ASSERT_EQ(KRAVinA_Data_Write(5, c, head, folder.c_str()), 0);
    }

    struct Case {
        int card;
        bool asked;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{1, false}}) {
        SCOPED_TRACE(c.card);
        app->unitSelection().select(5, c.card);
        int asks = 0, others = 0;
        app->onlineShell()->beforeDialog = [&](QDialog& d) {
            auto* input = qobject_cast<editors::IdInputDialog*>(&d);
            if (!input) {
                ++others;
                QMetaObject::invokeMethod(&d, "reject", Qt::QueuedConnection);
                return;
            }
            ++asks;
            input->edit()->setText(QStringLiteral("0042"));
            QMetaObject::invokeMethod(input, "accept", Qt::QueuedConnection);
        };
        ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
        ASSERT_NE(view(), nullptr);
        ASSERT_TRUE(waitDeleting([&] { return view()->portOpen() && !view()->busy(); }));
        app->onlineShell()->beforeDialog = nullptr;
        EXPECT_EQ(asks, c.asked ? 1 : 0);
        EXPECT_EQ(others, 0);
        EXPECT_EQ(view()->unit().portKind(), 6);
        EXPECT_EQ(view()->unitId(), "0042");
        ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G01I11")));
        EXPECT_EQ(view()->unit().dataLine(), "D" + std::string(12, ' ') + "7.5");
        view()->button(key::End)->click();
        ASSERT_TRUE(waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
        ASSERT_TRUE(waitDeleting([&] { return app->onlineShell()->owner().Free(); }));
    }
    EXPECT_TRUE(settings.HT9_ID.empty());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

// Which port HT-9 Simulation opens on for the current QV200 card: the one row of
// the controller's device kinds without a question, the remembered port when no
// row serves the card, the dialog over the matching rows only when more than one fits.
// The port is kept by its lasting link, never by a pseudo-terminal's number.
TEST_F(Ht9Road, SerialPortComesFromTheAllocationOrTheRememberedPort)
{
    struct Row {
        const char* device;
        bool simulator;  // the simulator's port, else a port that is not there
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        int remembered;  // the HT-9 port kept from before: 0 none, 1 the simulator's, 2 one not there
        int asked;
        int offered;  // rows the dialog lists
        int pick;     // the listed row chosen
        int kind;     // the HT-9 device kind after
    };
    const std::vector<Case> cases = {
        {"one controller row", {{"TQN(JOV-UM)", false}, {"QVxxx(JOV-US)", true}}, 0, 0, 0, 0, 4},
        {"one controller row before a remembered port", {{"QVxxx(JOV-IRDA)", true}}, 2, 0, 0, 0, 3},
        {"remembered port", {}, 1, 0, 0, 0, 1},
        {"remembered port, no row for the card", {{"TQN(JOV-UM)", false}}, 1, 0, 0, 0, 1},
        {"two controller rows", {{"QVxxx(JOV-US)", false}, {"TQN(JOV-UM)", false}, {"QVxxx(JOV-IRDA)", true}}, 0, 1,
         2, 1, 3},
    };
    const std::string bogus = "/dev/kravin-no-such-port";
    test::TempDir dir;
    const std::string link = dir / "qvsim";
    std::filesystem::create_symlink(server->devicePath(), link);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::UserSettings& settings = app->settings();
        settings.PortAllocation = {};
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            settings.PortAllocation[r].device = c.rows[r].device;
            settings.PortAllocation[r].port = c.rows[r].simulator ? link : bogus;
        }
        settings.HT9_COM = c.remembered == 1 ? link : c.remembered == 2 ? bogus : std::string();
        settings.HT9_BAU = 1;
        int asked = 0, offered = -1;
        app->onlineShell()->beforeDialog = [&](QDialog& d) {
            auto* chooser = qobject_cast<online::ConnectDeviceDialog*>(&d);
            ASSERT_NE(chooser, nullptr);
            ++asked;
            offered = chooser->combo()->count();
            chooser->combo()->setCurrentIndex(c.pick);
            QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
        };
        ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
        app->onlineShell()->beforeDialog = nullptr;
        EXPECT_EQ(asked, c.asked);
        if (c.asked) {
            EXPECT_EQ(offered, c.offered);
        }
        EXPECT_TRUE(prompt.ids().empty());
        ASSERT_NE(view(), nullptr);
        EXPECT_TRUE(waitDeleting([&] { return app->links().AnySerialOpen(); }));
        // The port and kind taken are the HT-9's own from now on.
        EXPECT_EQ(settings.HT9_COM, link);
        EXPECT_EQ(settings.HT9_BAU, c.kind);
        EXPECT_EQ(profile->value(QStringLiteral("KRAVin/HT9_COM")).toString().toStdString(), link);
        view()->button(key::End)->click();
        ASSERT_TRUE(waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
        ASSERT_TRUE(waitDeleting([&] { return app->onlineShell()->owner().Free(); }));
    }

    // A row's pseudo-terminal named by its number opens (this run's), but is not kept.
    model::UserSettings& settings = app->settings();
    settings.PortAllocation = {};
    settings.PortAllocation[0].port = server->devicePath();
    settings.PortAllocation[0].device = "QVxxx(JOV-US)";
    settings.HT9_COM = link;
    profile->setValue(QStringLiteral("KRAVin/HT9_COM"), QString::fromStdString(link));
    ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
    ASSERT_NE(view(), nullptr);
    EXPECT_TRUE(waitDeleting([&] { return app->links().AnySerialOpen(); }));
    EXPECT_EQ(settings.HT9_COM, link);
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/HT9_COM")).toString().toStdString(), link);
    view()->button(key::End)->click();
    ASSERT_TRUE(waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
    ASSERT_TRUE(waitDeleting([&] { return app->onlineShell()->owner().Free(); }));
}

// HT9_COM saved as a pseudo-terminal's number, no row for the card: another program's
// terminal may have that number now. The HT-9 refuses it with the box that names it and
// what to do, and writes nothing into it.
TEST_F(Ht9Road, ASavedPseudoTerminalNumberIsRefusedBeforeAnyByte)
{
    test::OtherProgramsTerminal other;
    ASSERT_FALSE(other.path().empty());
    model::UserSettings& settings = app->settings();
    settings.PortAllocation = {};
    settings.HT9_COM = other.path();
    settings.HT9_BAU = 1;
    profile->setValue(QStringLiteral("KRAVin/HT9_COM"), QString::fromStdString(other.path()));
    ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
    ASSERT_TRUE(waitDeleting([&] { return !prompt.ids().empty(); }));
    ASSERT_EQ(prompt.ids(), std::vector<int>{online::kMsgPortNotChosen});
    EXPECT_EQ(prompt.shown.front().args, model::MessageArgs{other.path()});
    if (view()) {
        EXPECT_FALSE(view()->portOpen());
        QTest::keyClicks(view(), QStringLiteral("G01"));
        QTest::keyClick(view(), Qt::Key_Return);
        QTest::qWait(200);
        view()->button(key::End)->click();
        ASSERT_TRUE(waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
    }
    EXPECT_EQ(other.received(), "");
    EXPECT_FALSE(app->links().AnySerialOpen());
    // The settings written at the end keep no number for the HT-9's port.
    EXPECT_EQ(settings.HT9_COM, other.path()) << "the running tool still names the refused port";
    ASSERT_TRUE(frame().close());
    shell::runShutdown(*app);
    profile->sync();
    EXPECT_EQ(profile->value(QStringLiteral("KRAVin/HT9_COM")).toString().toStdString(), "");
    app.reset();
}

TEST_F(Ht9Road, SerialDeviceChoiceCancelledOpensNothing)
{
    model::UserSettings& settings = app->settings();
    for (std::size_t r = 0; r < 2; ++r) {
        settings.PortAllocation[r].device = r == 0 ? "QVxxx(JOV-US)" : "QVxxx(JOV-IRDA)";
        settings.PortAllocation[r].port = server->devicePath();
    }
    int asked = 0;
    app->onlineShell()->beforeDialog = [&asked](QDialog& d) {
        ++asked;
        QMetaObject::invokeMethod(&d, "reject", Qt::QueuedConnection);
    };
    ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
    app->onlineShell()->beforeDialog = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(frame().views().frameExists(ViewKind::Ht9));
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    EXPECT_TRUE(settings.HT9_COM.empty());
}

TEST(ConnectDeviceDialogTitle, ShowsWholeInBothLanguages)
{
    test::qtApp();
    model::UserSettings settings;
    settings.PortAllocation[0].device = "QVxxx(JOV-US)";
    settings.PortAllocation[0].port = "/dev/ttyS0";
    for (res::Language l : {res::Language::English, res::Language::Japanese}) {
        online::ConnectDeviceDialog d(settings, {}, l);
        d.show();
        EXPECT_GE(d.width(), editors::titleBarWidth(d.windowTitle())) << d.windowTitle().toStdString();
        d.hide();
    }
}

TEST_F(Ht9Road, NetworkHt9WritesOnTheBusAndLeavesItReading)
{
    ASSERT_NO_FATAL_FAILURE(openNetworkHt9());
    EXPECT_EQ(view()->windowTitle().toStdString(), "Network HT-9 Simulation");
    EXPECT_EQ(app->onlineShell()->owner().Holder(), online::LinkUser::Ht9);

    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G01I11")));
    EXPECT_EQ(view()->unit().dataLine(), "D           12.5");
    EXPECT_FALSE(view()->button(key::Data)->isEnabled());
    ASSERT_NO_FATAL_FAILURE(click(key::Write));
    EXPECT_TRUE(view()->unit().writeMode());
    EXPECT_TRUE(view()->button(key::Write)->isChecked());
    char mode[8] = {};
    vuken_sim_get_item(3, 0, 0, 1, mode, sizeof mode);
    EXPECT_STREQ(mode, "1");
    ASSERT_NO_FATAL_FAILURE(click(key::Data));
    ASSERT_NO_FATAL_FAILURE(click(key::Digit0 + 4));
    ASSERT_NO_FATAL_FAILURE(click(key::Digit0 + 2));
    ASSERT_NO_FATAL_FAILURE(click(key::Enter));
    char value[32] = {};
    vuken_sim_get_item(3, 0, 1, 11, value, sizeof value);
    EXPECT_STREQ(value, "42");
    // The READ key as the network download sends it.
    ASSERT_TRUE(frame().sendCommand(static_cast<int>(ViewKind::Ht9), key::Read));
    ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }));
    vuken_sim_get_item(3, 0, 0, 1, mode, sizeof mode);
    EXPECT_STREQ(mode, "0");
    ASSERT_NO_FATAL_FAILURE(click(key::Write));

    // Closing in write mode puts the unit back to reading; every request went to station 3, card 0.
    frame().frame(ViewKind::Ht9)->close();
    ASSERT_TRUE(waitDeleting([&] { return app->onlineShell()->owner().Free(); }));
    vuken_sim_get_item(3, 0, 0, 1, mode, sizeof mode);
    EXPECT_STREQ(mode, "0");
    for (long i = 0; i < vuken_sim_journal_size(); ++i) {
        VukenJournalEntry e{};
        vuken_sim_journal_entry(i, &e);
        EXPECT_EQ(e.address, 3 << 5 | 0);
    }
}

TEST_F(Ht9Road, ShiftedKeysTypeTheirJisCharactersWhateverTheLayout)
{
    ASSERT_NO_FATAL_FAILURE(openNetworkHt9());
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G01I11")));
    ASSERT_NO_FATAL_FAILURE(click(key::Write));
    ASSERT_NO_FATAL_FAILURE(click(key::Data));
    frame().activateWindow();
    view()->setFocus();
    ASSERT_TRUE(waitDeleting([&] { return QApplication::focusWidget() == view(); }));

    // Keys as a US layout under X11 reports them: the key's place (its key code + 8)
    // with the layout's own character, which the unit does not take.
    struct Native {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        quint32 keycode;
        const char* text;
    };
    const Native native[] = {
        {Qt::Key_At, Qt::ShiftModifier, 3 + 8, "@"},            // Shift+2
        {Qt::Key_Colon, Qt::ShiftModifier, 39 + 8, ":"},        // Shift and the key beside L
        {Qt::Key_Semicolon, Qt::NoModifier, 39 + 8, ";"},       // the key beside L
        {Qt::Key_BracketLeft, Qt::NoModifier, 26 + 8, "["},     // the key beside P
        {Qt::Key_ParenLeft, Qt::ShiftModifier, 10 + 8, "("},    // Shift+9
    };
    for (const Native& n : native) {
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(t, n.key, n.mods, n.keycode, 0, 0, QString::fromLatin1(n.text));
            QApplication::sendEvent(QApplication::focusWidget(), &e);
        }
        ASSERT_TRUE(waitDeleting([&] { return !view()->busy(); }));
    }
    EXPECT_EQ(view()->unit().dataLine(), "*" + std::string(10, ' ') + "\"+;@)");
    // A key a program sends, without its place: Shift+2 still types a double quote.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ShiftModifier);
    EXPECT_EQ(view()->unit().dataLine(), "*" + std::string(9, ' ') + "\"+;@)\"");
    ASSERT_NO_FATAL_FAILURE(keyClick(Qt::Key_Return));
    char value[32] = {};
    vuken_sim_get_item(3, 0, 1, 11, value, sizeof value);
    EXPECT_STREQ(value, "\"+;@)\"");
    frame().frame(ViewKind::Ht9)->close();
    ASSERT_TRUE(waitDeleting([&] { return app->onlineShell()->owner().Free(); }));
}

TEST_F(Ht9Road, BusHt9FromTheOperationMenuOpensAgainAfterEnd)
{
    vuken_sim_add_card(3, 0);
    vuken_sim_set_item(3, 0, 1, 11, "12.5");
    ASSERT_NO_FATAL_FAILURE(test::chooseBus(*app));
    ASSERT_TRUE(app->online().busMode);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        frame().refresh();
        ASSERT_TRUE(frame().action(cmd::Ht9Simulation)->isEnabled());
        ASSERT_TRUE(frame().trigger(cmd::Ht9Simulation));
        ASSERT_NE(view(), nullptr);
        EXPECT_EQ(view()->windowTitle().toStdString(), "Network HT-9 Simulation");
        EXPECT_FALSE(frame().action(cmd::Ht9Simulation)->isEnabled());
        ASSERT_TRUE(waitDeleting([] { return get_kilnbus_status() == VUKEN_STATUS_READY; }));
        ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("G01I11")));
        EXPECT_EQ(view()->unit().dataLine(), "D           12.5");
        view()->button(key::End)->click();
        ASSERT_TRUE(waitDeleting([&] { return !frame().views().frameExists(ViewKind::Ht9); }));
        ASSERT_TRUE(waitDeleting([&] { return app->onlineShell()->owner().Free(); }));
    }
    frame().refresh();
    EXPECT_TRUE(frame().action(cmd::Ht9Simulation)->isEnabled());
    EXPECT_TRUE(prompt.ids().empty());
}

}  // namespace
}  // namespace kravin::shell

// The transfer dialogs over their workers, against the controller simulator: the start's
// refusals, Stop, Cancel and the close box while a run goes.
#include "compare_dialog.h"
#include "link_test_access.h"
#include "download_dialog.h"
#include "group_download_dialog.h"

#include "../transfer/scripted_questions.h"
#include "pty_server.h"
#include "qt_app.h"
#include "scripted_prompt.h"
#include "serial_link.h"
#include "string_table.h"
#include "wait_for.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kravin::online {
namespace {

using namespace std::chrono_literals;

using kravin::test::waitFor;

// Builds a one-card unit for the dialogs: model "QV200   " padded to eight characters, unitText of
// eight NUL bytes, and groups 1 and 2, whose item 11 holds "100.0" and "5". The tests read these
// values back from the simulator to see which groups a run wrote.
TransferUnit oneCard()
{
    TransferCard c;
    c.card = 0;
    c.model = "QV200   ";
    c.unitText = std::string(8, '\0');
    c.unitId = "0001";
    c.groups = {{1, true, {{10, "01"}, {11, "100.0"}}, "01"}, {2, true, {{10, "21"}, {11, "5"}}, "21"}};
    TransferUnit u;
    u.cards.push_back(c);
    return u;
}

// Each test gets its own simulator server and its own SerialLink; setup() hands that link to every
// dialog as its port, so a test can check afterwards whether the dialog left it open.
class TransferDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        kravin::test::qtApp();
        // The simulator card starts blank, so an item a run never wrote reads back as "?" through
        // value().
        server = std::make_unique<qvsim::PtyServer>(std::vector<qvsim::SimCard>{qvsim::BlankCard("QV200", "0001")});
        std::string error;
        // A pseudo-terminal that fails to start ends the test here, with the server's error text.
        ASSERT_TRUE(server->start(error)) << error;
        SerialLinkSettings s;
        // The 300 ms reply timeout keeps the no-reply cases short.
        s.replyTimeout = 300ms;
        link->setSettings(s);
    }

    // One device row points at the simulator's device path and is selected. takePort ignores the
    // path it is asked for and always returns the fixture's link. The scripted questions and
    // prompt answer and log in place of message boxes.
    TransferDialogSetup setup()
    {
        TransferDialogSetup s;
        s.devices.rows = {{"QVxxx(JOV-US)", server->devicePath(), 1}};
        s.devices.selected = 0;
        std::shared_ptr<SerialLink> port = link;
        // Copying the shared_ptr into the lambda keeps the link alive for as long as the lambda
        // lives.
        s.takePort = [port](const std::string&) { return PortHold::Alone(port); };
        s.questions = &questions;
        s.prompt = &prompt;
        return s;
    }

    // Reads one item of the simulator's card inside withController; a missing value comes back as
    // "?".
    std::string value(int group, int item)
    {
        std::string v;
        server->withController([&](qvsim::Controller& c) { v = c.value(0, 0, group, item).value_or("?"); });
        return v;
    }

    std::unique_ptr<qvsim::PtyServer> server;
    std::shared_ptr<SerialLink> link = std::make_shared<SerialLink>(LinkTestAccess::Key());
    test::ScriptedQuestions questions;
    kravin::test::ScriptedPrompt prompt;
};

// A group bound typed past 0..99 or not a number stays as typed, and Start says why it
// does not start (the standard range validation) and sends nothing.
TEST_F(TransferDialogs, DownloadBoundOutsideItsRangeIsToldAndTheClearFlagLocksTheBounds)
{
    DownloadDialog dialog(setup(), oneCard());
    EXPECT_TRUE(dialog.clearBox()->isChecked());
    EXPECT_FALSE(dialog.bound(0)->isEnabled());
    dialog.clearBox()->setChecked(false);
    EXPECT_TRUE(dialog.bound(0)->isEnabled());
    EXPECT_FALSE(dialog.bound(2)->isEnabled());  // no bank 2 on this model
    const struct {
        const char* typed;
        int message;
    } cases[] = {{"100", 61714}, {"1000", 61714}, {"-1", 61714}, {"9 9", 61712}, {"", 61712}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Select-all, Delete, then typing leaves exactly the typed text in the field; the next
        // check shows the field kept even invalid characters.
        dialog.bound(1)->selectAll();
        QTest::keyClick(dialog.bound(1), Qt::Key_Delete);
        QTest::keyClicks(dialog.bound(1), QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.bound(1)->text(), QString::fromLatin1(c.typed));
        // The log is cleared so that prompt.ids() holds only the message of this one Start.
        prompt.clearLog();
        dialog.startStop();
        EXPECT_FALSE(dialog.running());
        // No line reached the simulator, so the refusal comes before any serial traffic.
        EXPECT_TRUE(server->receivedLines().empty());
        ASSERT_EQ(prompt.ids(), std::vector<int>{c.message});
        if (c.message == 61714) {
            // The out-of-range message carries the allowed range 0 and 99 as its arguments.
            EXPECT_EQ(prompt.shown[0].args, (model::MessageArgs{std::int64_t{0}, std::int64_t{99}}));
        }
    }

    // With bound 1 set to 1, the run writes group 1 only, so group 2's item 11 stays "?".
    dialog.bound(1)->setValue(1);
    dialog.startStop();
    ASSERT_TRUE(dialog.running());
    // While a download runs, Cancel is disabled.
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !dialog.running(); }));
    EXPECT_EQ(dialog.lastOutcome(), TransferOutcome::Finished);
    EXPECT_EQ(value(1, 11), "100.0");
    EXPECT_EQ(value(2, 11), "?");  // outside the bounds
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(TransferDialogs, DownloadCancelIsIgnoredWhileRunningAndStopSendsWriteModeOff)
{
    DownloadDialog dialog(setup(), oneCard());
    int rejected = 0;
    QObject::connect(&dialog, &QDialog::rejected, [&rejected] { ++rejected; });
    // Holding replies keeps the worker blocked, so it is still running when reject() and Stop are
    // tried.
    server->holdReplies();
    dialog.startStop();
    ASSERT_TRUE(dialog.running());
    // reject() during the run is ignored: the rejected signal does not fire.
    dialog.reject();
    EXPECT_EQ(rejected, 0);
    dialog.startStop();  // Stop
    // After Stop, Start stays disabled until the worker has ended.
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    server->releaseReplies();
    ASSERT_TRUE(waitFor([&] { return !dialog.running(); }));
    EXPECT_EQ(dialog.lastOutcome(), TransferOutcome::Stopped);
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    EXPECT_EQ(value(0, 1), "0");
    // After a Stop, the last line the simulator received is "D0\r" and group 0 item 1 reads "0",
    // the state the test name calls write mode off.
    EXPECT_EQ(server->receivedLines().back(), "D0\r");
    // Once the run has ended, reject() closes the dialog.
    dialog.reject();
    EXPECT_EQ(rejected, 1);
}

TEST_F(TransferDialogs, DownloadAbortedAfterNoReplyStaysOpenWithWriteModeOff)
{
    DownloadDialog dialog(setup(), oneCard());
    int accepted = 0;
    QObject::connect(&dialog, &QDialog::accepted, [&accepted] { ++accepted; });
    // Group 2 item 11 gets one no-reply fault. The scripted answer to the resulting "comm"
    // question is abort.
    server->setItemFault(2, 11, qvsim::Fault::NoReply, 1);
    questions.answer(model::AnswerAbort);
    dialog.startStop();
    ASSERT_TRUE(waitFor([&] { return !dialog.running(); }));
    EXPECT_EQ(dialog.lastOutcome(), TransferOutcome::Aborted);
    EXPECT_EQ(questions.kinds(), std::vector<std::string>{"comm"});
    // An aborted download neither accepts nor closes the dialog; both buttons come back enabled
    // and the link is closed.
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    EXPECT_TRUE(dialog.cancelButton()->isEnabled());
    EXPECT_EQ(value(0, 1), "0");
    EXPECT_FALSE(link->isOpen());
}

TEST_F(TransferDialogs, CompareCancelStopsAndJoinsTheWorkerFirst)
{
    CompareDialog dialog(setup(), oneCard(), {});
    int rejected = 0;
    QObject::connect(&dialog, &QDialog::rejected, [&rejected] { ++rejected; });
    server->holdReplies();
    dialog.startStop();
    ASSERT_TRUE(dialog.running());
    EXPECT_TRUE(dialog.cancelButton()->isEnabled());
    // Replies are released before reject(). The checks right after it expect the worker to be
    // finished at once, with no waitFor, because the compare's Cancel joins its worker before
    // returning.
    server->releaseReplies();
    dialog.reject();
    EXPECT_FALSE(dialog.running());
    EXPECT_EQ(rejected, 1);
    EXPECT_NE(dialog.lastOutcome(), TransferOutcome::Running);
    EXPECT_FALSE(link->isOpen());
}

// The connection device row belongs to the serial compare: the network compare shows
// neither its caption nor its box.
TEST_F(TransferDialogs, NetworkCompareShowsNoConnectionDevice)
{
    // The serial compare and the network compare are built the same way. The only difference is
    // options.bus, which hides the "1105" caption and the device box in the network compare.
    for (const bool bus : {false, true}) {
        SCOPED_TRACE(bus ? "network compare" : "compare");
        CompareDialogOptions options;
        options.bus = bus;
        CompareDialog dialog(setup(), oneCard(), options);
        QLabel* caption = dialog.label("1105");
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QStringLiteral("Connection Device"));
        EXPECT_EQ(caption->isHidden(), bus);
        EXPECT_EQ(dialog.deviceCombo()->isHidden(), bus);
    }
}

TEST_F(TransferDialogs, GroupDownloadFinishesAndCloses)
{
    // Keeps only group 2 of the card. After the run, group 2 item 11 holds "5" and group 1 was
    // never written.
    TransferCard g = oneCard().cards[0];
    g.groups = {g.groups[1]};
    GroupDownloadSetup run;
    run.shownGroup = 2;
    GroupDownloadDialog dialog(setup(), g, run);
    dialog.startStop();
    ASSERT_TRUE(waitFor([&] { return !dialog.running(); }));
    EXPECT_EQ(dialog.lastOutcome(), TransferOutcome::Finished);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(value(2, 11), "5");
    EXPECT_EQ(value(1, 11), "?");
}

// The close box of every serial transfer dialog while its run goes: a dialog that closes
// by itself refuses it (Stop, then the close box closes it, Start reading Start again);
// the compare stops and joins its run and closes.
TEST_F(TransferDialogs, CloseBoxWhileRunningIsRefusedOrStopsTheCompare)
{
    // startText and stopText are the message ids of the Start button's two captions.
    // closesWhileRunning marks a dialog whose close box stops and joins its run instead of
    // refusing.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TransferDialogFrame>(TransferDialogSetup)> make;
        int startText, stopText;
        bool closesWhileRunning;
    };
    const Case cases[] = {
        {"download", [](TransferDialogSetup s) { return std::make_unique<DownloadDialog>(std::move(s), oneCard()); },
         9600, 9601, false},
        {"group download",
         [](TransferDialogSetup s) {
             GroupDownloadSetup run;
             run.shownGroup = 1;
             return std::make_unique<GroupDownloadDialog>(std::move(s), oneCard().cards[0], run);
         },
         8600, 8601, false},
        {"compare",
         [](TransferDialogSetup s) {
             return std::make_unique<CompareDialog>(std::move(s), oneCard(), CompareDialogOptions{});
         },
         8500, 8502, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TransferDialogFrame> dialog = c.make(setup());
        // The dialog is shown so that close() and isVisible() act on a visible window.
        dialog->show();
        server->holdReplies();
        dialog->startStop();
        ASSERT_TRUE(dialog->running());
        EXPECT_EQ(dialog->startButton()->text(), res::qmessage(c.stopText, res::Language::English));
        // Only the compare gets its replies released before close(), since its close waits for the
        // worker to end.
        if (c.closesWhileRunning) server->releaseReplies();
        dialog->close();
        EXPECT_EQ(dialog->running(), !c.closesWhileRunning);
        EXPECT_EQ(dialog->isVisible(), !c.closesWhileRunning);
        if (!c.closesWhileRunning) {
            // For the refusing dialogs, a Stop, the release of held replies and the end of the run
            // must all come before the close box is accepted.
            dialog->startStop();  // Stop
            EXPECT_FALSE(dialog->startButton()->isEnabled());
            server->releaseReplies();
            ASSERT_TRUE(waitFor([&] { return !dialog->running(); }));
            EXPECT_EQ(dialog->lastOutcome(), TransferOutcome::Stopped);
            EXPECT_TRUE(dialog->startButton()->isEnabled());
            EXPECT_TRUE(dialog->cancelButton()->isEnabled());
            dialog->close();
            EXPECT_FALSE(dialog->isVisible());
        }
        EXPECT_EQ(dialog->startButton()->text(), res::qmessage(c.startText, res::Language::English));
        EXPECT_NE(dialog->lastOutcome(), TransferOutcome::Running);
        // Every case ends Rejected, and every case leaves the link closed.
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(link->isOpen());
    }
}

}  // namespace
}  // namespace kravin::online

// Download and compare through the real main frame: the system view's context menu,
// the dialogs and their workers, against the controller simulator.
#include "command_ids.h"
#include "compare_error_dialog.h"
#include "option_dialog.h"
#include "option_port.h"
#include "pty_server.h"
#include "simulator_fixture.h"
#include "system_cells.h"
#include "transfer_shell.h"
#include "device_steps.h"
#include "download_run.h"
#include "monitor_engine.h"
#include "net_download_dialog.h"
#include "upload_shell.h"
#include "string_table.h"
#include "block_list_page.h"
#include "child_frame.h"
#include "dentan_page.h"

#include "KRAVinA.h"
#include "vuken_sim.h"
#include "transfer_run.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kravin::shell {
namespace {

class TransferRoad : public test::SimulatorShellFixture {
protected:
    void SetUp() override
    {
        // Each test starts with one blank QV200 card served beside the shell; the
        // ASSERT_NO_FATAL_FAILURE wrapper is what stops SetUp when the helper's own assertion
        // fails, since that assertion only returns from the helper.
        ASSERT_NO_FATAL_FAILURE(startBeside({qvsim::BlankCard("QV200", "0001")}));
        // Default timing is set before any test, so a test that wants its own timing (the bus-loss
        // test) replaces it through the same setTiming call.
        app->onlineShell()->transfers().setTiming({});
        online::SerialLinkSettings s;
        // An unanswered line waits at most 500 ms per try, which keeps the no-reply test's
        // repeated I01 attempts short.
        s.replyTimeout = std::chrono::milliseconds(500);
        app->links().SetSettings(s);
    }

    // A QV200 card in slot 1 of station 0 with block 1 ("01CTL") and two item values.
    void placeCard()
    {
        // The lambda fills the item values while the unit is written; group 1 item 10 gets "01"
        // and item 11 gets "100.0", the values the download tests later read back from the
        // simulator.
        ASSERT_NO_FATAL_FAILURE(writeQv200Unit({{1, "01CTL"}}, [] {
            setItem(1, 10, "01");
            setItem(1, 11, "100.0");
        }));
        // The unit is selected before its blocks are loaded, so the loaded blocks are those of
        // station 0 slot 1, the card the context menus act on.
        app->unitSelection().select(0, 1);
        app->unitSelection().loadUnitBlocks();
    }

    static void setItem(int group, int item, const char* text)
    {
        // The buffer is zero-filled and the copy leaves out the terminator, so the zeros end the
        // text; any text must stay under 20 characters or the copy overruns the buffer.
        char entry[20] = {};
        std::memcpy(entry, text, std::strlen(text));
        KRAVinA_Data_Item_Set(group, item, entry);
    }

    // Answers every Compare Error with Skip while it lives, noting the two values shown.
    static std::unique_ptr<QTimer> skipCompareErrors(std::vector<std::pair<QString, QString>>& errors)
    {
        // The timer polls every 5 ms, and its ticks still arrive while a modal dialog runs its own
        // event loop, so it can answer Compare Error dialogs during a run; errors is captured by
        // reference and must outlive the timer, which callers ensure by resetting or destroying
        // the returned pointer first.
        auto answerer = std::make_unique<QTimer>();
        answerer->setInterval(5);
        QObject::connect(answerer.get(), &QTimer::timeout, [&errors] {
            if (auto* e = qobject_cast<online::CompareErrorDialog*>(QApplication::activeModalWidget())) {
                // Field 3 holds the device's value and field 4 the project's: after the device's
                // 100.0 is changed to 99.5, the pair read is ("99.5", "100.0").
                errors.emplace_back(e->field(3)->text(), e->field(4)->text());
                e->done(model::AnswerSkip);
            }
        });
        answerer->start();
        return answerer;
    }

    void allocatePort()
    {
        // Without this port choice the Download and Compare commands only show message 8301 and
        // send nothing, as the no-port test checks.
        test::choosePort(*app, server->devicePath());
    }

    // The system view's context menu at the card: the command is offered, enabled, and chosen.
    void choose(int command)
    {
        ShellSystemView* view = app->systemView();
        ASSERT_NE(view, nullptr);
        // The command id is streamed into the failure message so a failing menu choice names the
        // command it was.
        ASSERT_TRUE(test::chooseSystemCommand(*view, 0, 1, command)) << command;
    }

    std::string value(int group, int item)
    {
        std::string v;
        // The controller is read under withController; a value it lacks comes back as "?", so a
        // missing item fails the string comparison instead of throwing.
        server->withController([&](qvsim::Controller& c) { v = c.value(0, 0, group, item).value_or("?"); });
        return v;
    }

};

TEST_F(TransferRoad, DownloadFromTheSystemViewThenCompare)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    TransferShell& transfers = app->onlineShell()->transfers();

    // Download: Start, and the dialog closes by itself when the run finished.
    online::TransferOutcome downloaded = online::TransferOutcome::Running;
    // The hook receives each transfer dialog before it runs; this one checks the dialog's labels,
    // box and device choice, then records how the run ended.
    transfers.beforeDialog = [&downloaded](QDialog& d) {
        auto* dialog = qobject_cast<online::DownloadDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->label("1064")->text(), QStringLiteral("STATION  00"));
        EXPECT_EQ(dialog->label("1065")->text(), QStringLiteral("CARD  0"));
        EXPECT_TRUE(dialog->clearBox()->isChecked());
        EXPECT_EQ(dialog->deviceCombo()->currentText(), QStringLiteral("QVxxx(JOV-US)"));
        // On Finished the dialog closes by itself; any other outcome is rejected here so that
        // choose() returns instead of waiting on an open dialog.
        QObject::connect(dialog, &online::DownloadDialog::runEnded, dialog, [&downloaded, dialog](auto outcome) {
            downloaded = outcome;
            if (outcome != online::TransferOutcome::Finished) dialog->reject();
        });
        // The queued call runs only once the dialog's event loop processes events, so Start is
        // pressed on the dialog that is actually showing; during the run Cancel is disabled.
        QMetaObject::invokeMethod(dialog, [dialog] {
            dialog->startStop();
            EXPECT_FALSE(dialog->cancelButton()->isEnabled());
        }, Qt::QueuedConnection);
    };
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Download));
    // On failure the ids of any messages shown are printed, which usually name the step that went
    // wrong.
    EXPECT_EQ(downloaded, online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(value(1, 11), "100.0") << ::testing::PrintToString(server->receivedLines());
    EXPECT_EQ(value(1, 10), "01");
    // Group 0 item 1 reads "0" after a finished download, the write-mode state that the no-reply
    // test later finds left at "1".
    EXPECT_EQ(value(0, 1), "0");
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    // The current card stays at slot 1 after the run, the one selected in placeCard.
    EXPECT_EQ(app->unitContext().g_curCard, 1);

    // Compare: no difference; then one edited item gives one Compare Error with both values.
    std::vector<std::pair<QString, QString>> errors;
    auto answerer = skipCompareErrors(errors);
    int differences = -1;
    online::TransferOutcome compared = online::TransferOutcome::Running;
    // The hook captures by reference and stays installed, so it serves both Compare runs below;
    // each run overwrites compared and differences.
    transfers.beforeDialog = [&](QDialog& d) {
        auto* dialog = qobject_cast<online::CompareDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Compare Item Data"));
        // The difference count is taken when the run ends, while the dialog still exists, and the
        // dialog is then rejected to end choose().
        QObject::connect(dialog, &online::CompareDialog::runEnded, dialog, [&, dialog](auto outcome) {
            compared = outcome;
            differences = dialog->lastDifferences();
            EXPECT_EQ(dialog->label("1070")->text(), QStringLiteral("[Compare process completed]"));
            dialog->reject();
        });
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->startStop(); }, Qt::QueuedConnection);
    };
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Compare));
    EXPECT_EQ(compared, online::TransferOutcome::Finished);
    EXPECT_EQ(differences, 0);
    EXPECT_TRUE(errors.empty());

    // Only the device's value changes, so the second compare finds exactly one difference: device
    // "99.5" against project "100.0".
    server->withController([](qvsim::Controller& c) { c.setValue(0, 0, 1, 11, "99.5"); });
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Compare));
    EXPECT_EQ(compared, online::TransferOutcome::Finished);
    EXPECT_EQ(differences, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, QStringLiteral("99.5"));
    EXPECT_EQ(errors[0].second, QStringLiteral("100.0"));
    // The answerer is stopped before the prompt check; the Skip answers it gave are not counted as
    // prompts, which must stay empty.
    answerer.reset();
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
}

TEST_F(TransferRoad, DownloadFromTheCommunicationViewsContextMenu)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    // Opening the communication view creates the page whose view hit-tests points against the
    // boxes it draws.
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    DenTanPage* page = app->denTanPage();
    ASSERT_NE(page, nullptr);
    wiring::comm::DenTanView* view = page->view();
    view->resize(800, 600);
    // The point (192, 32) lies inside the card's box, while (192, 640) used below lies where there
    // is none.
    const QPoint card(12 * 16, 2 * 16);  // the QV200 box at (0, 0)
    for (int id : {40459, 40460, 40461, 40462}) EXPECT_TRUE(view->isCommandEnabled(id, card)) << id;
    EXPECT_FALSE(view->isCommandEnabled(40461, QPoint(12 * 16, 40 * 16)));  // no box there
    // Moving the current unit elsewhere shows the download targets the box under the point: the
    // dialog still says CARD 0 and the card's item still arrives.
    app->unitSelection().select(3, 0);  // the command works on the box, not on the current unit

    online::TransferOutcome downloaded = online::TransferOutcome::Running;
    app->onlineShell()->transfers().beforeDialog = [&downloaded](QDialog& d) {
        // The body runs only when the helper hands back a download dialog; the helper also starts
        // the run and records its outcome in downloaded.
        if (auto* dialog = test::startTransferRun<online::DownloadDialog>(d, downloaded)) {
            EXPECT_EQ(dialog->label("1065")->text(), QStringLiteral("CARD  0"));
        }
    };
    view->runCommand(40461, card);
    EXPECT_EQ(downloaded, online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(value(1, 11), "100.0");
    EXPECT_TRUE(app->onlineShell()->owner().Free());
}

// A download the device refused an item of ends with 9296, whose text reads right for one
// item as for many, in either language.
TEST_F(TransferRoad, RefusedItemEndsTheDownloadWithItsCount)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    // The simulator refuses group 1 item 11, so exactly one item is refused and the skipped count
    // in the message is 1.
    server->setItemFault(1, 11, qvsim::Fault::Cng);
    QTimer skipper;
    skipper.setInterval(5);
    // The missing-item dialog is found by class name, with no cast to its type, and answered with
    // Skip so the run can go on to its end.
    QObject::connect(&skipper, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            d && QByteArray(d->metaObject()->className()).contains("ItemMissingDialog"))
            d->done(model::AnswerSkip);
    });
    skipper.start();
    online::TransferOutcome downloaded = online::TransferOutcome::Running;
    app->onlineShell()->transfers().beforeDialog = [&downloaded](QDialog& d) {
        // CloseWhen::Ended closes the dialog however the run ends, so the failed run still returns
        // control here.
        test::startTransferRun<online::DownloadDialog>(d, downloaded, test::CloseWhen::Ended);
    };
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Download));
    EXPECT_EQ(downloaded, online::TransferOutcome::Failed);
    // Exactly one message is shown, and its arguments carry the count used to build the texts
    // below.
    ASSERT_EQ(prompt.ids(), std::vector<int>{online::kMsgDownloadIncomplete});
    const model::MessageArgs& args = prompt.shown[0].args;
    EXPECT_EQ(res::message(online::kMsgDownloadIncomplete, res::Language::English, args),
              "The download did not complete. Items or groups refused or skipped: 1.");
    // The same text with "3" checks that the wording holds for several items, not only one.
    EXPECT_EQ(res::message(online::kMsgDownloadIncomplete, res::Language::English, {std::string("3")}),
              "The download did not complete. Items or groups refused or skipped: 3.");
    EXPECT_EQ(res::message(online::kMsgDownloadIncomplete, res::Language::Japanese, args),
              "ダウンロードは完了していません。拒否またはスキップされた項目またはグループ: 1 件。");
}

TEST_F(TransferRoad, WithoutAnAllocatedPortTheCommandsSay8301AndOpenNothing)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    bool opened = false;
    // Any dialog that does open is recorded and rejected, so the test cannot hang on it.
    app->onlineShell()->transfers().beforeDialog = [&opened](QDialog& d) {
        opened = true;
        d.reject();
    };
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Download));
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Compare));
    EXPECT_FALSE(opened);
    EXPECT_EQ(prompt.ids(), (std::vector<int>{8301, 8301}));
    EXPECT_TRUE(server->receivedLines().empty());
}

TEST_F(TransferRoad, GroupDownloadFromTheBlockListSendsOnlyThatGroup)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    ChildFrame* f = frame().frame(ViewKind::BlkList);
    ASSERT_NE(f, nullptr);
    auto* list = qobject_cast<ShellBlockListView*>(f->view());
    ASSERT_NE(list, nullptr);
    // The context menu is opened at group 1's cell; that group is then the one the block list's
    // commands act on.
    const std::vector<int> menu = list->contextMenuAt(list->cellCentre(1));
    ASSERT_NE(std::find(menu.begin(), menu.end(), 40426), menu.end());
    EXPECT_TRUE(list->isCommandEnabled(40426));
    EXPECT_TRUE(list->isCommandEnabled(40473));
    EXPECT_TRUE(list->isCommandEnabled(40427));   // network group download
    EXPECT_TRUE(list->isCommandEnabled(40609));   // upload of the group

    online::TransferOutcome outcome = online::TransferOutcome::Running;
    app->onlineShell()->transfers().beforeDialog = [&outcome](QDialog& d) {
        // The group download dialog names group 1 as "GROUP 01".
        if (auto* dialog = test::startTransferRun<online::GroupDownloadDialog>(d, outcome)) {
            EXPECT_EQ(dialog->label("1099")->text(), QStringLiteral("GROUP 01"));
        }
    };
    list->runCommand(40426);
    EXPECT_EQ(outcome, online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(value(1, 11), "100.0");
    const std::vector<std::string> lines = server->receivedLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "G01\r");
    for (const std::string& l : lines) EXPECT_TRUE(l == "G01\r" || l == "G00\r" || l[0] == 'I' || l[0] == 'D') << l;
    EXPECT_TRUE(app->onlineShell()->owner().Free());
}

// A KMQ with BCA in group 2, whose device holds a block in bank 2 group 1 as well: the
// block list's Download of group 2, then its Compare. The compare reads group 2 in bank 0
// and nothing else: bank 2 is not even selected, and no difference is shown.
TEST_F(TransferRoad, CompareOfOneKmqGroupFromTheBlockListReadsThatGroupInItsBank)
{
    qvsim::SimCard kmq = qvsim::BlankCard("KMQ", "0001");
    // The device is given a block in bank 2 group 1 with item 10 set, data a compare would show if
    // it read bank 2.
    kmq.bank2[1] = {{10, "51"}};
    ASSERT_NO_FATAL_FAILURE(serve({kmq}));
    ASSERT_NO_FATAL_FAILURE(writeUnit("KMQ", {{0, "00SYS"}, {2, "21BCA"}}));
    app->unitSelection().select(0, 1);
    app->unitSelection().loadUnitBlocks();
    // Group 2's item defaults are written into the image before the head is saved, so the project
    // and device later agree on them.
    app->unitContext().WriteItemDefaults(2);
    // The image now holds the block's defaults: written under the same head.
    char head[500] = {};
    // Block names sit at 5 characters times their group: "00SYS" at offset 0 and "21BCA" at 10,
    // with zeros everywhere else in the 500-byte head.
    std::memcpy(head, "00SYS", 5);
    std::memcpy(head + 5 * 2, "21BCA", 5);
    // The write returns 0 on success; anything else stops the test before the port is chosen.
    ASSERT_EQ(KRAVinA_Data_Write(0, 0, head, session().projectRecord.workFolder.c_str()), 0);
    // The KMQ is driven through the "TQN(JOV-UM)" device choice rather than the default one.
    test::choosePort(*app, server->devicePath(), "TQN(JOV-UM)");

    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    ChildFrame* f = frame().frame(ViewKind::BlkList);
    ASSERT_NE(f, nullptr);
    auto* list = qobject_cast<ShellBlockListView*>(f->view());
    ASSERT_NE(list, nullptr);
    // The menu's result is not needed; opening it at group 2's cell picks group 2, as the compare
    // dialog's first group "2" confirms.
    list->contextMenuAt(list->cellCentre(2));
    TransferShell& transfers = app->onlineShell()->transfers();
    online::TransferOutcome downloaded = online::TransferOutcome::Running;
    transfers.beforeDialog = [&downloaded](QDialog& d) {
        test::startTransferRun<online::GroupDownloadDialog>(d, downloaded);
    };
    list->runCommand(40426);
    ASSERT_EQ(downloaded, online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());

    // The count of lines already sent marks where the compare's own lines begin.
    const std::size_t before = server->receivedLines().size();
    std::vector<std::pair<QString, QString>> errors;
    auto answerer = skipCompareErrors(errors);
    online::TransferOutcome compared = online::TransferOutcome::Running;
    transfers.beforeDialog = [&compared](QDialog& d) {
        if (auto* dialog = test::startTransferRun<online::CompareDialog>(d, compared, test::CloseWhen::Ended)) {
            EXPECT_EQ(dialog->firstGroup()->text(), QStringLiteral("2"));
        }
    };
    list->runCommand(40473);
    answerer.reset();
    EXPECT_EQ(compared, online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    // On failure the first difference is printed as device value / project value.
    EXPECT_TRUE(errors.empty()) << errors.front().first.toStdString() << " / " << errors.front().second.toStdString();
    const std::vector<std::string> all = server->receivedLines();
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"G00\r", "I00\r", "D0\r", "G02\r"}));
    for (std::size_t i = 4; i < lines.size(); ++i) EXPECT_EQ(lines[i][0], 'I') << lines[i];
    EXPECT_TRUE(app->onlineShell()->owner().Free());
}

TEST_F(TransferRoad, NetworkCompareOfOneGroupFromTheBlockListOverTheSimulatedBus)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    // The bus holds the card's items as the project has them, one of them changed.
    vuken_sim_reset();
    vuken_sim_add_card(0, 0);
    // The project's unit is copied and each of its items is placed on the bus card at (0, 0), so
    // the bus starts equal to the project.
    const online::TransferUnitResult copy = online::CopyTransferUnit(app->unitContext());
    ASSERT_TRUE(copy.unit);
    for (const online::TransferGroup& g : copy.unit->cards[0].groups)
        for (const online::TransferItem& i : g.items) vuken_sim_set_item(0, 0, g.group, i.item, i.text.c_str());
    // Item 11 of group 1 then differs: the bus holds "101.0" and the project "100.0", the one
    // Compare Error expected.
    vuken_sim_set_item(0, 0, 1, 11, "101.0");
    vuken_sim_fail_item(0, 0, 2, 10, VUKEN_ERR_NO_ITEM);  // outside the group: never read

    std::vector<std::pair<QString, QString>> errors;
    auto answerer = skipCompareErrors(errors);
    online::TransferOutcome compared = online::TransferOutcome::Running;
    // A network compare hides the device choice and fixes the first group to the block list's
    // group 1, disabled so it cannot be edited.
    app->onlineShell()->transfers().beforeDialog = [&compared](QDialog& d) {
        auto* dialog = test::startTransferRun<online::CompareDialog>(d, compared, test::CloseWhen::Ended);
        if (dialog == nullptr) return;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Network Compare Item Data"));
        EXPECT_TRUE(dialog->deviceCombo()->isHidden());
        EXPECT_EQ(dialog->firstGroup()->text(), QStringLiteral("1"));  // group mode: the block list's group
        EXPECT_FALSE(dialog->firstGroup()->isEnabled());
    };
    ASSERT_TRUE(frame().trigger(cmd::ViewBlkList));
    ChildFrame* f = frame().frame(ViewKind::BlkList);
    ASSERT_NE(f, nullptr);
    auto* list = qobject_cast<ShellBlockListView*>(f->view());
    ASSERT_NE(list, nullptr);
    list->contextMenuAt(list->cellCentre(1));
    // The command runs on group 1, whose cell the menu was opened on just before.
    list->runCommand(40474);
    answerer.reset();
    EXPECT_EQ(compared, online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, QStringLiteral("101.0"));
    EXPECT_EQ(errors[0].second, QStringLiteral("100.0"));
    // The bus is closed again after the run, and no serial line was sent since the compare went
    // over the bus.
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
    EXPECT_TRUE(server->receivedLines().empty());  // no port was needed
    // The simulated bus is reset so a later test does not find this card or its values.
    vuken_sim_reset();
}

// Download > Start whose write mode off the device does not answer (its I01 swallowed six
// times, as `qvsim --fault-once none` x N then `no-reply` x 6 does): the run ends with the
// message naming that step, the dialog stays open, and the device is still in write mode.
TEST_F(TransferRoad, DownloadWhoseWriteModeOffIsUnansweredSaysSoAndStaysOpen)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    ASSERT_NO_FATAL_FAILURE(allocatePort());
    TransferShell& transfers = app->onlineShell()->transfers();
    online::TransferOutcome downloaded = online::TransferOutcome::Running;
    bool closedAsSuccess = false;
    transfers.beforeDialog = [&](QDialog& d) {
        // A run that did not finish leaves the dialog open: the user closes it.
        if (auto* dialog = test::startTransferRun<online::DownloadDialog>(d, downloaded)) {
            QObject::connect(dialog, &QDialog::accepted, dialog, [&closedAsSuccess] { closedAsSuccess = true; });
        }
    };
    // A clean download tells where the last I01 goes.
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Download));
    ASSERT_EQ(downloaded, online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    EXPECT_TRUE(closedAsSuccess);
    const std::vector<std::string> clean = server->receivedLines();
    // The last I01 of a clean run is searched from the end; rend minus its iterator, minus 1, is
    // its index, so for [A, I01, B] the result is 3 - 1 - 1 = 1.
    const auto lastI01 = std::find(clean.rbegin(), clean.rend(), std::string("I01\r"));
    ASSERT_NE(lastI01, clean.rend());
    const int before = static_cast<int>(clean.rend() - lastI01) - 1;
    EXPECT_EQ(value(0, 1), "0");

    // The first before lines of the second run pass unfaulted, so the fault starts at the last
    // I01, the line after all of them.
    server->injectFault(qvsim::Fault::None, before);
    server->injectFault(qvsim::Fault::NoReply, 6);
    // The clean run's prompts are cleared so the check below sees only the second run's message.
    prompt.clearLog();
    closedAsSuccess = false;
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Download));
    EXPECT_EQ(downloaded, online::TransferOutcome::Failed);
    EXPECT_FALSE(closedAsSuccess);
    ASSERT_EQ(prompt.ids(), std::vector<int>{online::kMsgWriteModeOffUnconfirmed});
    EXPECT_EQ(res::message(online::kMsgWriteModeOffUnconfirmed, res::Language::English, prompt.shown[0].args),
              "Communication error: the device did not confirm write mode off (I01). It may still be in write mode: "
              "check the device and download again.");
    EXPECT_EQ(value(0, 1), "1");  // still in write mode, as the user was told
    const std::vector<std::string> all = server->receivedLines();
    const std::vector<std::string> second(all.begin() + static_cast<std::ptrdiff_t>(clean.size()), all.end());
    // The second run sends the same before lines as the clean one, then I01 four times without an
    // answer, and nothing after it.
    ASSERT_EQ(second.size(), static_cast<std::size_t>(before) + 4) << ::testing::PrintToString(second);
    EXPECT_EQ(std::vector<std::string>(second.end() - 4, second.end()), std::vector<std::string>(4, "I01\r"));
    // The serial port is closed again and the owner freed even though the run failed.
    EXPECT_FALSE(app->links().AnySerialOpen());
    EXPECT_TRUE(app->onlineShell()->owner().Free());
}

// A KMQ that refuses the bank 2 selection ("D2") gets none of the bank 2 groups (they would
// land in bank 0 under their numbers): the run ends with the message naming the bank, and
// the device is put back into bank 0 and out of write mode.
TEST_F(TransferRoad, KmqRefusingBank2GetsNoneOfItsGroups)
{
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::BlankCard("KMQ", "0001")}));
    ASSERT_NO_FATAL_FAILURE(writeUnit("KMQ", {{0, "00SYS"}, {2, "21BCA"}, {4, "04CFG"}}));
    app->unitSelection().select(0, 1);
    app->unitSelection().loadUnitBlocks();
    // Both groups' defaults are written so the image holds data for group 2 and group 4 before the
    // head is saved.
    app->unitContext().WriteItemDefaults(2);
    app->unitContext().WriteItemDefaults(4);
    char head[500] = {};
    std::memcpy(head, "00SYS", 5);
    std::memcpy(head + 5 * 2, "21BCA", 5);
    // "04CFG" sits at offset 20, group 4's place; the G01 that follows D2 in the clean run is this
    // group in bank 2.
    std::memcpy(head + 5 * 4, "04CFG", 5);
    ASSERT_EQ(KRAVinA_Data_Write(0, 0, head, session().projectRecord.workFolder.c_str()), 0);
    test::choosePort(*app, server->devicePath(), "TQN(JOV-UM)");

    online::TransferOutcome downloaded = online::TransferOutcome::Running;
    app->onlineShell()->transfers().beforeDialog = [&downloaded](QDialog& d) {
        test::startTransferRun<online::DownloadDialog>(d, downloaded);
    };
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Download));
    ASSERT_EQ(downloaded, online::TransferOutcome::Finished) << ::testing::PrintToString(prompt.ids());
    const std::vector<std::string> clean = server->receivedLines();
    const auto d2 = std::find(clean.begin(), clean.end(), std::string("D2\r"));
    ASSERT_NE(d2, clean.end()) << ::testing::PrintToString(clean);
    ASSERT_NE(std::find(d2, clean.end(), std::string("G01\r")), clean.end());  // bank 2 group 1 (group 4)
    // The index of the first D2 is the number of lines sent before bank 2 is selected.
    const int before = static_cast<int>(d2 - clean.begin());

    server->injectFault(qvsim::Fault::None, before);
    // The lines before D2 pass, then D2 is refused four times, the four D2 lines at the start of
    // the expected list below.
    server->injectFault(qvsim::Fault::Cng, 4);
    prompt.clearLog();
    ASSERT_NO_FATAL_FAILURE(choose(editors::syscmd::Download));
    EXPECT_EQ(downloaded, online::TransferOutcome::Failed);
    ASSERT_EQ(prompt.ids(), std::vector<int>{online::kMsgBankSelectUnconfirmed});
    EXPECT_EQ(prompt.shown[0].args, model::MessageArgs{std::string("2")});
    const std::vector<std::string> all = server->receivedLines();
    // Lines are taken from where D2 starts in the second run, assuming its earlier lines match the
    // clean run's in number.
    const std::vector<std::string> after(all.begin() + static_cast<std::ptrdiff_t>(clean.size() + before), all.end());
    // After the refusals no G01 follows: the device gets G00, I00, D0, then G00, I01 and D0,
    // leaving bank 0 and write mode off.
    EXPECT_EQ(after, (std::vector<std::string>{"D2\r", "D2\r", "D2\r", "D2\r", "G00\r", "I00\r", "D0\r", "G00\r",
                                               "I01\r", "D0\r"}));
    EXPECT_EQ(value(0, 0), "0");  // bank 0
    EXPECT_EQ(value(0, 1), "0");  // out of write mode
}

// Network Download cut by a bus loss: the card keeps what it took and its download mode,
// and the user is told it holds a partial download that needs a new one.
TEST_F(TransferRoad, NetworkDownloadCutByABusLossTellsOfThePartialDownload)
{
    ASSERT_NO_FATAL_FAILURE(placeCard());
    vuken_sim_reset();
    vuken_sim_add_card(0, 0);
    // The bus goes away for good after the second write of the run: download mode on and
    // the clear went, the card's data did not.
    online::TransferTiming timing;
    // Bus reads of 7 ms are told apart by their length: the sleep hook counts only those, and on
    // the second it makes the card not ready and closes the bus.
    timing.busUploadRead = std::chrono::milliseconds(7);
    int writes = 0;
    timing.sleep = [&writes](std::chrono::milliseconds d) {
        if (d == std::chrono::milliseconds(7) && ++writes == 2) {
            vuken_sim_not_ready_cycles(100000);
            kilnbus_close();
        }
    };
    app->onlineShell()->transfers().setTiming(timing);
    online::TransferOutcome outcome = online::TransferOutcome::Running;
    // The network download dialog comes through the uploads shell, so its hook is set there while
    // the timing is set on transfers.
    app->onlineShell()->uploads().beforeDialog = [&outcome](QDialog& d) {
        test::startTransferRun<online::NetDownloadDialog>(d, outcome);
    };
    // The communication view's Network Download at the card.
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    DenTanPage* page = app->denTanPage();
    ASSERT_NE(page, nullptr);
    wiring::comm::DenTanView* view = page->view();
    view->resize(800, 600);
    const QPoint card(12 * 16, 2 * 16);
    ASSERT_TRUE(view->isCommandEnabled(uploadcmd::NetDownloadFromDenTan, card));
    view->runCommand(uploadcmd::NetDownloadFromDenTan, card);
    EXPECT_EQ(outcome, online::TransferOutcome::Failed);
    ASSERT_EQ(prompt.ids(), std::vector<int>{online::kMsgNetDownloadPartialModeOn});
    EXPECT_EQ(res::message(online::kMsgNetDownloadPartialModeOn, res::Language::English, {}),
              "The download was cut off and the card's download mode could not be switched off: the card holds a "
              "partial download and may still be in download mode. Download it again.");
    // The card still holds "1" in group 0 item 1, the download mode that could not be switched
    // off.
    char mode[8] = {};
    ASSERT_EQ(vuken_sim_get_item(0, 0, 0, 1, mode, sizeof mode), 0);
    EXPECT_STREQ(mode, "1");
    char clear[8] = {};
    // Group 0 item 95 holds "1", the clear that went before the bus was lost.
    ASSERT_EQ(vuken_sim_get_item(0, 0, 0, 95, clear, sizeof clear), 0);
    EXPECT_STREQ(clear, "1");
    // The same buffer is reused; item 11 of group 1 reads -1 because the card's data was never
    // written.
    EXPECT_EQ(vuken_sim_get_item(0, 0, 1, 11, clear, sizeof clear), -1);  // not written
    // Exactly two counted writes show nothing more was attempted after the bus was closed.
    EXPECT_EQ(writes, 2);
    EXPECT_TRUE(app->onlineShell()->owner().Free());
    vuken_sim_reset();
}

}  // namespace
}  // namespace kravin::shell

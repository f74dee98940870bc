/*
 * Tests RegistryMonitorDialog with a fake host that counts every callback. SetUp writes a monitor
 * file to a temporary directory before the dialog opens. The dialog shows the file's station, card
 * and rows in edit mode. Edits go to OnlineState's targets and back to that file. Start hands the
 * selected station and card to the host. End and close end monitoring in different ways.
 */
#include "registry_monitor_dialog.h"

#include "../monitor_fakes.h"
#include "qt_app.h"
#include "serial_link.h"
#include "temp_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kravin::online {
namespace {

class FakeRegistryHost : public RegistryMonitorHost {
public:
    explicit FakeRegistryHost(OnlineState& s) : s_(s) {}
    OnlineState& state() override { return s_; }
    bool projectOpen() const override { return true; }
    void applyMonitorTarget() override { ++applies; }
    MonitorSubject unitAt(int station, int card) const override { return {"QV200   ", station, card}; }
    bool startMonitor(const MonitorSubject& target) override
    {
        started.push_back(target);
        // A successful start marks the link open, as a real monitor start would.
        if (startSucceeds) s_.OnlineLinkOpen = 1;
        return startSucceeds;
    }
    bool startRegistryRows(const MonitorSubject& target) override
    {
        rowsStarted.push_back(target);
        return rowsSucceed;
    }
    void stopMonitor() override { ++stops; }
    void stopRegistryRows() override { ++rowStops; }
    void shownChanged(bool shown) override { this->shown = shown; }
    void beep() override { ++beeps; }

    OnlineState& s_;
    int applies = 0, stops = 0, rowStops = 0, beeps = 0;
    bool shown = false;
    bool startSucceeds = true;
    bool rowsSucceed = true;
    std::vector<MonitorSubject> started;
    std::vector<MonitorSubject> rowsStarted;
};

class RegistryDialogTest : public ::testing::Test {
protected:
    // The file holds station 2, card 5, and row 1 with ggii 111 switched on; every other row keeps
    // the fresh values.
    void SetUp() override
    {
        kravin::test::qtApp();
        context->appDataDir = dir.str();
        MonitorTargets t = FreshMonitorTargets();
        t.station = 2;
        t.card = 5;
        t.rows[1].ggii = 111;
        t.rows[1].on = kRowOn;
        ASSERT_TRUE(WriteMonitorFile(std::filesystem::path(dir.str()) / "MON.KRAB", t, nullptr));
        dialog = std::make_unique<RegistryMonitorDialog>(host, res::Language::English);
        dialog->showMonitor();
        // Focus-driven editing in later tests needs the window to be active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    // The edit must hold focus, with the focus events processed, before the key clicks reach it.
    void type(QLineEdit* edit, const char* keys)
    {
        edit->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClicks(edit, QString::fromLatin1(keys));
    }

    kravin::test::TempDir dir;
    std::shared_ptr<test::FakeContext> context = std::make_shared<test::FakeContext>();
    OnlineState state{context, std::make_shared<LinkHub>()};
    FakeRegistryHost host{state};
    std::unique_ptr<RegistryMonitorDialog> dialog;
};

TEST_F(RegistryDialogTest, OpensOnTheFileInEditMode)
{
    EXPECT_TRUE(host.shown);
    EXPECT_EQ(dialog->stationCombo()->currentText(), "02");
    EXPECT_EQ(dialog->cardCombo()->currentText(), "5");
    EXPECT_EQ(dialog->rowLabel(1)->text(), "01");
    EXPECT_EQ(dialog->ggiiEdit(1)->text(), "0111");
    EXPECT_EQ(dialog->ggnnEdit(1)->text(), "");
    EXPECT_TRUE(dialog->onBox(1)->isChecked());
    EXPECT_FALSE(dialog->onBox(0)->isChecked());  // empty rows are switched off
    EXPECT_EQ(dialog->statusLabel()->text(), "Edit mode");
    EXPECT_EQ(dialog->startStopButton()->text(), "Start Monitor");
}

TEST_F(RegistryDialogTest, DigitsOnlyFourAtMostAndEnterCommitsWithoutClosing)
{
    QLineEdit* edit = dialog->ggnnEdit(3);
    // A non-digit is dropped with a beep, and so is a fifth digit.
    type(edit, "12a");
    EXPECT_EQ(edit->text(), "12");
    EXPECT_EQ(host.beeps, 1);
    type(edit, "34");
    EXPECT_EQ(edit->text(), "1234");
    type(edit, "5");  // a fifth digit at the end
    EXPECT_EQ(edit->text(), "1234");
    EXPECT_EQ(host.beeps, 2);
    // Enter commits the row to the state and to the file while the dialog stays open.
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(state.Targets().rows[3].ggnn, 1234);
    MonitorTargets onDisk;
    ASSERT_EQ(ReadMonitorFile(std::filesystem::path(dir.str()) / "MON.KRAB", onDisk).result, MonitorFileResult::Loaded);
    EXPECT_EQ(onDisk.rows[3].ggnn, 1234);
    EXPECT_GE(host.applies, 1);
}

TEST_F(RegistryDialogTest, LeavingWithThreeDigitsClearsTheRow)
{
    QLineEdit* edit = dialog->ggiiEdit(1);
    edit->setFocus();
    QCoreApplication::processEvents();
    // Three digits are not a complete value; moving focus away clears the text and switches the
    // row off.
    edit->setText("123");
    dialog->endButton()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(state.Targets().rows[1].ggii, -1);
    EXPECT_EQ(state.Targets().rows[1].on, 0);
    EXPECT_FALSE(dialog->onBox(1)->isChecked());
}

TEST_F(RegistryDialogTest, PageDownFromSeventyFiveShowsTheLastTwenty)
{
    // Thumb to 75, then page down: the top stops at 80, so the last twenty rows, 80 to 99, are
    // shown.
    dialog->scroll(ScrollAction::Thumb, 75);
    dialog->scroll(ScrollAction::PageDown);
    EXPECT_EQ(dialog->topRow(), 80);
    EXPECT_EQ(dialog->rowLabel(0)->text(), "80");
    EXPECT_EQ(dialog->rowLabel(19)->text(), "99");
}

TEST_F(RegistryDialogTest, StartHandsTheTargetToTheMonitorAndStopsAgain)
{
    dialog->startStop();
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].station, 2);
    EXPECT_EQ(host.started[0].card, 5);
    EXPECT_TRUE(dialog->monitoring());
    EXPECT_EQ(dialog->statusLabel()->text(), "Monitoring");
    // While monitoring, the row fields are read-only and the station cannot change.
    EXPECT_TRUE(dialog->ggiiEdit(1)->isReadOnly());
    EXPECT_FALSE(dialog->stationCombo()->isEnabled());

    // The monitor ending from outside returns the dialog to edit mode.
    dialog->monitorEnded();  // "M Online Stop"
    EXPECT_FALSE(dialog->monitoring());
    EXPECT_EQ(dialog->startStopButton()->text(), "Start Monitor");

    host.startSucceeds = false;
    state.OnlineLinkOpen = 0;
    dialog->startStop();
    // A start that fails leaves the dialog in edit mode.
    EXPECT_FALSE(dialog->monitoring());  // a monitor that can't start leaves edit mode

    host.startSucceeds = true;
    dialog->startStop();
    ASSERT_TRUE(dialog->monitoring());
    // End calls stopMonitor once and does not stop the rows, then hides the dialog.
    dialog->accept();  // End stops the monitor
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.rowStops, 0);
    EXPECT_FALSE(dialog->monitoring());
    EXPECT_FALSE(host.shown);

    // Closed while monitoring, the monitor goes on and the rows give back their own link.
    dialog->showMonitor();
    dialog->startStop();
    ASSERT_TRUE(dialog->monitoring());
    // Closing instead stops only the registry rows, so stops stays at 1 and rowStops becomes 1.
    dialog->reject();
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.rowStops, 1);
    EXPECT_FALSE(dialog->monitoring());
    EXPECT_FALSE(host.shown);
}

TEST_F(RegistryDialogTest, SetAllAndToggle)
{
    // Row 4 is given a value and committed by moving focus away, so it becomes a filled row.
    dialog->ggnnEdit(4)->setText("0102");
    dialog->ggnnEdit(4)->setFocus();
    QCoreApplication::processEvents();
    dialog->endButton()->setFocus();
    QCoreApplication::processEvents();
    // The two buttons are found by object name. The first switches both filled rows off. The
    // second switches them on again but leaves empty row 0 off.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1019")), Qt::LeftButton);
    EXPECT_FALSE(dialog->onBox(1)->isChecked());
    EXPECT_FALSE(dialog->onBox(4)->isChecked());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1018")), Qt::LeftButton);
    EXPECT_TRUE(dialog->onBox(1)->isChecked());
    EXPECT_TRUE(dialog->onBox(4)->isChecked());
    EXPECT_FALSE(dialog->onBox(0)->isChecked());
    // Clicking a row's box writes its on value back to the targets.
    dialog->onBox(1)->click();
    EXPECT_EQ(state.Targets().rows[1].on, 0);
}

}  // namespace
}  // namespace kravin::online

// The main dialog and the port dialog, driven offscreen through their buttons against
// the controller simulator.
#include "config_db.h"
#include "fake_line.h"
#include "file_size_limit.h"
#include "main_dialog.h"
#include "modal_script.h"
#include "port_dialog.h"
#include "port_list.h"
#include "prompt.h"
#include "qt_app.h"
#include "pseudo_terminal.h"
#include "qt_prompt.h"
#include "qvcfg_sim.h"
#include "serial_device.h"
#include "temp_dir.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <sys/stat.h>

namespace qvcfg::test {
namespace {

namespace fs = std::filesystem;

class ScriptedPrompt : public Prompt {
public:
    std::deque<QString> paths;  // answers of the file dialogs; "" cancels
    std::deque<bool> answers;   // answers of the questions
    QStringList shown;          // "error: ...", "info: ...", "ask: ..."
    QStringList initialNames;   // initial names the file dialogs were given

    void ShowError(const QString& t) override { shown << QStringLiteral("error: ") + t; }
    void ShowInfo(const QString& t) override { shown << QStringLiteral("info: ") + t; }
    bool AskYesNo(const QString& t) override
    {
        shown << QStringLiteral("ask: ") + t;
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QString OpenFileName(const QString&, const QString& initial) override { return Next(initial); }
    QString SaveFileName(const QString&, const QString& initial) override { return Next(initial); }

private:
    QString Next(const QString& initial)
    {
        initialNames << initial;
        if (paths.empty()) return {};
        const QString p = paths.front();
        paths.pop_front();
        return p;
    }
};

class MainDialogTest : public ::testing::Test {
protected:
    MainDialogTest() : settings(QString::fromStdString(dir / "qvcfg.ini"), QSettings::IniFormat)
    {
        kravin::test::qtApp();
        fs::create_directories(dir / "run");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir / "run"));
    }
    ~MainDialogTest() override { qunsetenv("XDG_RUNTIME_DIR"); }

    void StartSim(const std::string& model = "QV200")
    {
        qvcfgsim::SimSettings s;
        s.model = model;
        StartSim(s);
    }
    // The simulator, its pseudo-terminal named by a lasting link as qvcfgsim --link names
    // it, and the link kept as the port from an earlier run.
    void StartSim(const qvcfgsim::SimSettings& s)
    {
        sim = std::make_unique<qvcfgsim::Server>(s);
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
        ASSERT_TRUE(kravin::platform::PointLink(SimLink(), sim->DevicePath(), error)) << error;
        settings.setValue(QLatin1String(kPortSetting), QString::fromStdString(SimLink()));
    }
    // The simulator's lasting link, in this test's own runtime folder.
    std::string SimLink() { return kravin::platform::SimulatorLinkPath(kSimulatorLinkName); }

    void Open() { dialog = std::make_unique<CQVCFGDlg>(prompt, settings); }
    // The same with waits that end at once, for a port where nothing answers.
    void OpenWithoutWaits()
    {
        dialog = std::make_unique<CQVCFGDlg>(prompt, settings,
                                             std::make_unique<QVCom>(std::make_unique<CTransfer>(nullptr, FastTiming())));
    }

    template <typename W>
    W* Find(const char* name)
    {
        auto* w = dialog->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
    QString P(const std::string& rel) { return QString::fromStdString(dir / rel); }

    kravin::test::TempDir dir;
    QSettings settings;
    ScriptedPrompt prompt;
    std::unique_ptr<qvcfgsim::Server> sim;
    std::unique_ptr<CQVCFGDlg> dialog;
};

TEST_F(MainDialogTest, StartsWithNoData)
{
    Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("QVCFG [Ver. 1.92.01]"));
    EXPECT_EQ(Find<QLineEdit>("state")->text(), QStringLiteral("No data"));
    EXPECT_EQ(Find<QLabel>("model")->text(), QStringLiteral("Device Model : "));
    EXPECT_FALSE(Find<QLabel>("model")->isEnabled());
    EXPECT_EQ(Find<QLabel>("lcdVersion")->text(), QStringLiteral("LCD Ver. : "));
    for (const char* b : {"download", "writeFile", "exportCsv"}) EXPECT_FALSE(Find<QPushButton>(b)->isEnabled()) << b;
    for (const char* b : {"upload", "readFile", "trendUpload", "portSetting", "finish"})
        EXPECT_TRUE(Find<QPushButton>(b)->isEnabled()) << b;
    EXPECT_EQ(dialog->Com().Port(), kDefaultPort);
}

TEST_F(MainDialogTest, WholeRoadAgainstTheSimulator)
{
    StartSim();
    Open();
    Click("upload");
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("info: Reading completed")});
    EXPECT_EQ(Find<QLineEdit>("state")->text(), QStringLiteral("Uploaded from device"));
    EXPECT_EQ(Find<QLabel>("model")->text(), QStringLiteral("Device Model : QV200"));
    EXPECT_EQ(Find<QLabel>("lcdVersion")->text(), QStringLiteral("LCD Ver. : 2.3x"));
    EXPECT_TRUE(Find<QPushButton>("writeFile")->isEnabled());

    // Write: the default name is offered, the extension forced.
    prompt.paths = {P("plant")};
    Click("writeFile");
    EXPECT_EQ(prompt.initialNames.back(), QStringLiteral("QV200.cfg"));
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("info: Writing completed"));
    ASSERT_TRUE(fs::exists(dir / "plant.cfg"));
    EXPECT_EQ(fs::file_size(dir / "plant.cfg"), 2048u);

    // Read it back: the state shows the file.
    prompt.paths = {P("plant.cfg")};
    Click("readFile");
    EXPECT_EQ(prompt.initialNames.back(), QStringLiteral("*.cfg"));
    EXPECT_EQ(Find<QLineEdit>("state")->text(), QStringLiteral("plant.cfg"));
    EXPECT_EQ(Find<QLineEdit>("state")->toolTip(), P("plant.cfg"));

    prompt.paths = {P("plant.txt")};
    Click("exportCsv");
    EXPECT_EQ(prompt.initialNames.back(), QStringLiteral("QV200.csv"));
    ASSERT_TRUE(fs::exists(dir / "plant.csv"));

    Click("download");
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("info: Writing completed"));
    EXPECT_EQ(sim->Downloads(), 1);

    prompt.paths = {P("trend")};
    Click("trendUpload");
    EXPECT_EQ(prompt.initialNames.back(), QStringLiteral("20261210_080000.csv"));
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("info: Writing completed"));
    EXPECT_TRUE(fs::exists(dir / "trend.csv"));
    for (const QString& s : prompt.shown) EXPECT_FALSE(s.startsWith(QStringLiteral("error"))) << s.toStdString();
}

// Under a file-size limit smaller than the files, each write ends in its failure box
// and QVCFG goes on; no file and no temporary file is left.
TEST_F(MainDialogTest, AFileSizeLimitEndsEachWriteInItsFailureBox)
{
    StartSim();
    Open();
    Click("upload");
    ASSERT_EQ(prompt.shown.back(), QStringLiteral("info: Reading completed"));
    prompt.shown.clear();
    {
        kravin::test::FileSizeSignalCounter signals;
        {
            kravin::test::FileSizeLimit limit(1024, false);
            prompt.paths = {P("new.cfg")};
            Click("writeFile");
            prompt.paths = {P("new.csv")};
            Click("exportCsv");
            prompt.paths = {P("trend.csv")};
            Click("trendUpload");
        }
        EXPECT_EQ(kravin::test::FileSizeSignalCounter::count().load(), 0);
    }
    const QString failed = QStringLiteral("error: Failed to write\nFailed to write file");
    EXPECT_EQ(prompt.shown, (QStringList{failed, failed, failed}));
    // Nothing but the settings and the simulator's link folder: no file, no temporary.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path().filename() == "qvcfg.ini" || e.path().filename() == "run") << "left: " << e.path();
    // Without the limit the same writes go through.
    prompt.paths = {P("new.cfg")};
    Click("writeFile");
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("info: Writing completed"));
    EXPECT_EQ(fs::file_size(dir / "new.cfg"), 2048u);
}

TEST_F(MainDialogTest, SerialWorkRunsBehindAModalBusyDialog)
{
    qvcfgsim::SimSettings s;
    s.slowDelay = std::chrono::milliseconds(600);
    ASSERT_NO_FATAL_FAILURE(StartSim(s));
    Open();
    sim->InjectFault(qvcfgsim::Fault::Slow, 1);
    QString modal;
    bool stateWhileBusy = true;
    QTimer::singleShot(200, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) modal = w->objectName();
        // The dialog's own widgets are not touched while the worker runs.
        stateWhileBusy = Find<QLineEdit>("state")->text() == QStringLiteral("No data");
    });
    Click("upload");
    EXPECT_EQ(modal, QStringLiteral("busyDialog"));
    EXPECT_TRUE(stateWhileBusy);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Find<QLineEdit>("state")->text(), QStringLiteral("Uploaded from device"));
}

TEST_F(MainDialogTest, NoPortIsOpenedUntilAnOperationNeedsIt)
{
    auto line = std::make_unique<FakeLine>();
    FakeLine* probe = line.get();
    dialog = std::make_unique<CQVCFGDlg>(prompt, settings,
                                         std::make_unique<QVCom>(std::make_unique<CTransfer>(std::move(line), FastTiming())));
    EXPECT_EQ(probe->opens, 0);
    Click("upload");
    EXPECT_EQ(probe->opens, 1);
    EXPECT_FALSE(probe->open);
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("error: Failed to read\nFailed to communicate\nPort: /dev/ttyS0"));
}

TEST_F(MainDialogTest, OverwriteQuestionAndCancel)
{
    StartSim();
    Open();
    Click("upload");
    kravin::test::writeBytes(dir / "old.cfg", {1, 2, 3});
    // No to "Overwrite?" shows the save dialog again with the chosen name; cancelling writes nothing.
    prompt.paths = {P("old.cfg"), QString()};
    prompt.answers = {false};
    Click("writeFile");
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("ask: Overwrite?"));
    EXPECT_EQ(prompt.initialNames.back(), P("old.cfg"));
    EXPECT_EQ(fs::file_size(dir / "old.cfg"), 3u);
    // Yes replaces it.
    prompt.paths = {P("old.cfg")};
    prompt.answers = {true};
    Click("writeFile");
    EXPECT_EQ(fs::file_size(dir / "old.cfg"), 2048u);
}

// Another controller's file, written onto a link with Yes to "Overwrite?", and its CSV
// exported onto another: each link stays and the file it names gets the data.
TEST_F(MainDialogTest, WritingOntoALinkKeepsTheLinkAndFillsItsFile)
{
    Open();
    kravin::test::writeBytes(dir / "QV200.cfg", qvcfgsim::InitialConfig("QV200"));
    prompt.paths = {P("QV200.cfg")};
    Click("readFile");
    ASSERT_EQ(Find<QLabel>("model")->text(), QStringLiteral("Device Model : QV200"));
    prompt.paths = {P("plain.cfg"), P("plain.csv")};
    Click("writeFile");
    Click("exportCsv");

    fs::create_directories(dir / "shared");
    for (const char* name : {"shared/linktarget.cfg", "shared/linktarget.csv"})
        kravin::test::writeBytes(dir / name, {'o', 'l', 'd'});
    fs::create_symlink("shared/linktarget.cfg", dir / "link.cfg");
    fs::create_symlink("shared/linktarget.csv", dir / "link.csv");
    prompt.shown.clear();
    prompt.paths = {P("link.cfg")};
    prompt.answers = {true};
    Click("writeFile");
    prompt.paths = {P("link.csv")};
    prompt.answers = {true};
    Click("exportCsv");
    EXPECT_EQ(prompt.shown, (QStringList{QStringLiteral("ask: Overwrite?"), QStringLiteral("info: Writing completed"),
                                         QStringLiteral("ask: Overwrite?"), QStringLiteral("info: Writing completed")}));
    for (const char* ext : {"cfg", "csv"}) {
        SCOPED_TRACE(ext);
        const std::string link = dir / (std::string("link.") + ext);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), std::string("shared/linktarget.") + ext);
        EXPECT_EQ(kravin::test::readBytes(dir / (std::string("shared/linktarget.") + ext)),
                  kravin::test::readBytes(dir / (std::string("plain.") + ext)));
    }
}

TEST_F(MainDialogTest, FailureBoxes)
{
    Open();
    prompt.paths = {P("missing.cfg")};
    Click("readFile");
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("error: Failed to read\nFailed to open file"));
    EXPECT_EQ(Find<QLineEdit>("state")->text(), QStringLiteral("No data"));

    // A FIFO, a device and a folder chosen as the file: "Failed to open file" at once.
    ASSERT_EQ(::mkfifo((dir / "pipe.cfg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.cfg");
    fs::create_directories(dir / "folder.cfg");
    for (const char* name : {"pipe.cfg", "zero.cfg", "folder.cfg"}) {
        const auto start = std::chrono::steady_clock::now();
        prompt.paths = {P(name)};
        Click("readFile");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << name;
        EXPECT_EQ(prompt.shown.back(), QStringLiteral("error: Failed to read\nFailed to open file")) << name;
        EXPECT_EQ(Find<QLineEdit>("state")->text(), QStringLiteral("No data")) << name;
    }

    // A controller that answers nothing. Stopping the simulator instead would leave its
    // device name free for another test's simulator to take over.
    StartSim();
    Open();
    sim->InjectFault(qvcfgsim::Fault::NoReply, -1);
    Click("trendUpload");
    EXPECT_TRUE(prompt.shown.back().startsWith(QStringLiteral("error: Failed to read\n")));
}

// A .cfg of another model downloads into the controller's own image: the settings
// of the file arrive, the controller keeps its model and its network settings.
TEST_F(MainDialogTest, AnotherModelsFileDownloadsIntoTheControllersImage)
{
    StartSim("QV210");
    const qvcfgsim::Bytes device = sim->Config();
    Open();
    qvcfgsim::Bytes file = qvcfgsim::InitialConfig("QV200");
    file[41] = 2;    // back light brightness code 2
    file[122] = 33;  // another node address, IP address and port than the controller's
    file[132] = 192;
    file[145] = 80;
    kravin::test::writeBytes(dir / "QV200.cfg", file);
    prompt.paths = {P("QV200.cfg")};
    Click("readFile");
    ASSERT_EQ(Find<QLabel>("model")->text(), QStringLiteral("Device Model : QV200"));
    Click("download");
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("info: Writing completed"));
    ASSERT_EQ(sim->Downloads(), 1);
    const qvcfgsim::Bytes now = sim->Config();
    ASSERT_EQ(now.size(), device.size());
    EXPECT_EQ(GetU16(now, 6), 210);
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 32, device.begin())) << "the controller's header";
    EXPECT_TRUE(std::equal(now.begin() + 122, now.begin() + 148, device.begin() + 122)) << "its network settings";
    EXPECT_EQ(now[41], 2);
    // The dialog still shows the file it read.
    EXPECT_EQ(Find<QLineEdit>("state")->text(), QStringLiteral("QV200.cfg"));
}

// A port kept from an earlier run that is not the one chosen then: another program's
// terminal under the number of the simulator's ended one, the simulator's link left over,
// a port that is gone, a file or a device that is no serial port. Every operation on the
// port refuses it before a byte is written, in a box that names the port and why.
TEST_F(MainDialogTest, ASavedPortThatIsNotTheChosenOneIsRefusedBeforeAByteIsWritten)
{
    kravin::test::OtherProgramsTerminal other;
    ASSERT_FALSE(other.path().empty());
    const std::string oldLink = dir / "run/old-link";
    ASSERT_TRUE(kravin::test::MakeOldLink(other.path(), oldLink));
    kravin::test::writeBytes(dir / "file", {1});
    kravin::test::writeBytes(dir / "QV200.cfg", qvcfgsim::InitialConfig("QV200"));
    const struct {
        std::string port;
        const char* cause;
    } ports[] = {
        {other.path(), "The pseudo-terminal may now be another program's: choose the port again in Port setting."},
        {oldLink, "The port's link is left from a simulator that has ended."},
        {dir / "gone", "The port does not exist."},
        {dir / "file", "The port is not a serial port."},
        {"/dev/null", "The port is not a serial port."},
    };
    const struct {
        const char* button;
        const char* lines;
    } operations[] = {
        {"upload", "Failed to read\nFailed to initialize COM port"},
        {"download", "Failed to write\nFailed to initialize COM port"},
        {"trendUpload", "Failed to read\nFailed to initialize COM port"},
    };
    for (const auto& p : ports) {
        SCOPED_TRACE(p.port);
        settings.setValue(QLatin1String(kPortSetting), QString::fromStdString(p.port));
        OpenWithoutWaits();
        prompt.paths = {P("QV200.cfg")};
        Click("readFile");
        for (const auto& o : operations) {
            SCOPED_TRACE(o.button);
            Click(o.button);
            EXPECT_EQ(prompt.shown.back(), QStringLiteral("error: %1\nPort: %2\n%3")
                                               .arg(QLatin1String(o.lines), QString::fromStdString(p.port),
                                                    QLatin1String(p.cause)));
        }
        EXPECT_EQ(other.received(), "");
    }
}

// The road without hardware: the simulator's lasting link is kept as the port, whether the
// link or the pseudo-terminal it names was picked; it works on the next run, and once the
// simulator has ended (its link gone, or left behind) nothing is written.
TEST_F(MainDialogTest, PortSettingKeepsTheSimulatorsLastingLink)
{
    StartSim();
    settings.remove(QLatin1String(kPortSetting));
    Open();
    for (const std::string& picked : {sim->DevicePath(), SimLink()}) {
        SCOPED_TRACE(picked);
        dialog->runPortDialog = [&picked](QVCom& com) {
            com.SetPort(picked);
            return true;
        };
        Click("portSetting");
        EXPECT_EQ(settings.value(QLatin1String(kPortSetting)).toString().toStdString(), SimLink());
        EXPECT_EQ(dialog->Com().Port(), SimLink());
    }
    // The next run.
    Open();
    Click("upload");
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("info: Reading completed"));

    // The simulator has ended: its link gone; its link left behind, its terminal's number
    // taken by another program's.
    ASSERT_EQ(::unlink(SimLink().c_str()), 0);
    Open();
    Click("upload");
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("error: Failed to read\nFailed to initialize COM port\nPort: %1\n"
                                                  "The port does not exist.")
                                       .arg(QString::fromStdString(SimLink())));
    kravin::test::OtherProgramsTerminal other;
    ASSERT_TRUE(kravin::test::MakeOldLink(other.path(), SimLink()));
    Open();
    Click("upload");
    EXPECT_TRUE(prompt.shown.back().endsWith(QStringLiteral("The port's link is left from a simulator that has ended.")))
        << prompt.shown.back().toStdString();
    EXPECT_EQ(other.received(), "");
}

// A pseudo-terminal picked by its number, which no link names, serves this run; on the next
// run, or once its number is another terminal's, it is refused before a byte is written.
TEST_F(MainDialogTest, APseudoTerminalPickedByItsNumberServesOnlyWhileItIsTheOnePicked)
{
    kravin::test::OtherProgramsTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    OpenWithoutWaits();
    dialog->runPortDialog = [&terminal](QVCom& com) {
        com.SetPort(terminal.path());
        return true;
    };
    Click("portSetting");
    EXPECT_EQ(settings.value(QLatin1String(kPortSetting)).toString().toStdString(), terminal.path());
    Click("upload");  // nothing answers there, but it was chosen
    EXPECT_NE(terminal.received(), "");
    EXPECT_EQ(prompt.shown.back(), QStringLiteral("error: Failed to read\nFailed to communicate\nPort: %1")
                                       .arg(QString::fromStdString(terminal.path())));
    const QString refused = QStringLiteral("error: Failed to read\nFailed to initialize COM port\nPort: %1\n"
                                           "The pseudo-terminal may now be another program's: choose the port again "
                                           "in Port setting.")
                                .arg(QString::fromStdString(terminal.path()));
    ASSERT_TRUE(terminal.remake());
    Click("upload");
    EXPECT_EQ(prompt.shown.back(), refused);
    EXPECT_EQ(terminal.received(), "");
    OpenWithoutWaits();
    Click("upload");
    EXPECT_EQ(prompt.shown.back(), refused);
    EXPECT_EQ(terminal.received(), "");
}

TEST_F(MainDialogTest, PortSettingIsStored)
{
    Open();
    dialog->runPortDialog = [](QVCom& com) {
        com.SetPort("/dev/ttyUSB3");
        return true;
    };
    Click("portSetting");
    EXPECT_EQ(settings.value(QLatin1String(kPortSetting)).toString(), QStringLiteral("/dev/ttyUSB3"));
    dialog->runPortDialog = [](QVCom& com) {
        com.SetPort("/dev/ttyUSB9");
        return false;
    };
    Click("portSetting");
    EXPECT_EQ(settings.value(QLatin1String(kPortSetting)).toString(), QStringLiteral("/dev/ttyUSB3"));
    Click("finish");
    EXPECT_EQ(dialog->result(), 1008);
}

// Past the file-size limit (as on a full disk) the settings file would come out cut off,
// the extra ports behind its first bytes lost: it stays as it was, and the failure box
// says the port setting was not kept.
TEST_F(MainDialogTest, APortSettingThatCannotBeWrittenWholeLeavesTheSettingsAsTheyWere)
{
    settings.setValue(QLatin1String(kExtraPortsSetting),
                      QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KQ2X5-if00-port0;"
                                     "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KQ2X6-if00-port0;"
                                     "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0"));
    settings.setValue(QLatin1String(kPortSetting), QStringLiteral("/dev/ttyUSB0"));
    settings.sync();
    const auto before = kravin::test::readBytes(dir / "qvcfg.ini");
    ASSERT_GT(before.size(), 200u);
    Open();
    dialog->runPortDialog = [](QVCom& com) {
        com.SetPort("/dev/ttyUSB3");
        return true;
    };
    {
        kravin::test::FileSizeLimit limit(128);
        Click("portSetting");
    }
    EXPECT_EQ(kravin::test::readBytes(dir / "qvcfg.ini"), before);
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("error: Failed to write\nFailed to write file")});
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path().filename() == "qvcfg.ini" || e.path().filename() == "run") << "left: " << e.path();
    // Without the limit it is kept.
    prompt.shown.clear();
    Click("portSetting");
    EXPECT_TRUE(prompt.shown.isEmpty());
    const auto now = kravin::test::readBytes(dir / "qvcfg.ini");
    EXPECT_NE(std::string(now.begin(), now.end()).find("/dev/ttyUSB3"), std::string::npos);
}

TEST(ForceExtension, ReplacesOrAppends)
{
    EXPECT_EQ(ForceExtension(QStringLiteral("/site.old/plant"), QStringLiteral(".cfg")), QStringLiteral("/site.old/plant.cfg"));
    EXPECT_EQ(ForceExtension(QStringLiteral("/data/plant.txt"), QStringLiteral(".cfg")), QStringLiteral("/data/plant.cfg"));
    EXPECT_EQ(ForceExtension(QStringLiteral("/data/plant."), QStringLiteral(".cfg")), QStringLiteral("/data/plant.cfg"));
}

TEST(PortList, MergedSortedAndUnique)
{
    const auto ports = MergePorts({{QStringLiteral("/dev/ttyUSB10"), QStringLiteral("Adapter B")},
                                   {QStringLiteral("/dev/ttyS0"), QStringLiteral("ttyS0")},
                                   {QStringLiteral("/dev/ttyUSB2"), QStringLiteral("Adapter A")}},
                                  {QStringLiteral("/dev/pts/7"), QStringLiteral(" /dev/ttyUSB2 "), QString()});
    QStringList got;
    for (const auto& p : ports) got << PortLabel(p);
    // An extra port has no name of the system's: its path alone, no colon.
    EXPECT_EQ(got, (QStringList{QStringLiteral("/dev/pts/7"), QStringLiteral("/dev/ttyS0:ttyS0"),
                                QStringLiteral("/dev/ttyUSB2:Adapter A"), QStringLiteral("/dev/ttyUSB10:Adapter B")}));
}

TEST(PortDialog, ListsExtraPortsAndSelectsTheStoredPortOrElseTheFirst)
{
    kravin::test::qtApp();
    kravin::test::TempDir dir;
    QSettings settings(QString::fromStdString(dir / "s.ini"), QSettings::IniFormat);
    settings.setValue(QLatin1String(kExtraPortsSetting), QStringLiteral("/dev/pts/91;/dev/pts/90"));
    qputenv(kExtraPortsEnvironment, "/dev/pts/92");
    QVCom com;
    com.SetPort("/dev/pts/90");
    {
        CComDlg dlg(&com, settings);
        auto* list = dlg.findChild<QComboBox*>(QStringLiteral("ports"));
        ASSERT_NE(list, nullptr);
        EXPECT_GE(list->findText(QStringLiteral("/dev/pts/92")), 0);
        EXPECT_EQ(list->currentText(), QStringLiteral("/dev/pts/90"));
        list->setCurrentIndex(list->findText(QStringLiteral("/dev/pts/91")));
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(com.Port(), "/dev/pts/91");
    }
    {
        // A stored port no longer listed: the first entry is selected, and OK takes it.
        com.SetPort("/dev/not-listed");
        CComDlg dlg(&com, settings);
        auto* list = dlg.findChild<QComboBox*>(QStringLiteral("ports"));
        EXPECT_EQ(list->currentIndex(), 0);
        const QString first = list->itemData(0).toString();
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        EXPECT_EQ(com.Port(), first.toStdString());
    }
    qunsetenv(kExtraPortsEnvironment);
}

// The extra ports setting written by hand as the README gives it, ";"-separated and
// unquoted: the port dialog lists every path whole (blanks and commas in a path kept), and
// Port setting > OK writes every path back. The quoted form reads the same.
TEST(PortDialog, AHandWrittenExtraPortsSettingKeepsEveryPath)
{
    kravin::test::qtApp();
    qunsetenv(kExtraPortsEnvironment);
    const QStringList pts{QStringLiteral("/dev/pts/91"), QStringLiteral("/dev/pts/93"), QStringLiteral("/dev/pts/95")};
    const QStringList odd{QStringLiteral("/a/qvcfgsim"), QStringLiteral("/b/my port"), QStringLiteral("/c/b,c")};
    const struct {
        const char* form;
        QStringList all;
        QString pick;
    } cases[] = {
        {"EXTRA_PORTS=/dev/pts/91;/dev/pts/93;/dev/pts/95\n", pts, pts[2]},
        {"EXTRA_PORTS = /dev/pts/91 ; /dev/pts/93;/dev/pts/95 \n", pts, pts[2]},
        {"EXTRA_PORTS=\"/dev/pts/91;/dev/pts/93;/dev/pts/95\"\n", pts, pts[2]},
        {"EXTRA_PORTS=/a/qvcfgsim;/b/my port;/c/b,c\n", odd, odd[2]},
        {"EXTRA_PORTS=\"/a/qvcfgsim;/b/my port;/c/b,c\"\n", odd, odd[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        kravin::test::TempDir dir;
        const std::string file = dir / "QVCFG.conf";
        const std::string text = std::string("[QVCFG]\nCOM=") + c.all[0].toStdString() + "\n" + c.form;
        kravin::test::writeBytes(file, std::vector<unsigned char>(text.begin(), text.end()));
        QStringList listed;
        {
            QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
            EXPECT_EQ(ExtraPortsSettingPaths(settings), c.all);
            ScriptedPrompt prompt;
            CQVCFGDlg dialog(prompt, settings);
            kravin::test::answerNextDialog<CComDlg>([&](CComDlg* d) {
                auto* list = d->findChild<QComboBox*>(QStringLiteral("ports"));
                for (const QString& path : c.all)
                    if (list->findData(path) >= 0) listed << path;
                list->setCurrentIndex(list->findData(c.pick));
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
            });
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("portSetting")), Qt::LeftButton);
        }
        EXPECT_EQ(listed, c.all);
        // Read again from the file: every path, and the port chosen.
        QSettings again(QString::fromStdString(file), QSettings::IniFormat);
        EXPECT_EQ(ExtraPortsSettingPaths(again), c.all);
        EXPECT_EQ(again.value(QLatin1String(kPortSetting)).toString(), c.pick);
    }
}

// Read CFG file through the real file dialog and message box: a typed name of a file
// that is not there is handed on, and the read's failure box follows.
TEST(ReadCfgFile, ATypedMissingNameEndsInTheReadsFailureBox)
{
    kravin::test::qtApp();
    kravin::test::TempDir dir;
    QSettings settings(QString::fromStdString(dir / "qvcfg.ini"), QSettings::IniFormat);
    QtPrompt prompt;
    CQVCFGDlg dialog(prompt, settings);
    prompt.SetParent(&dialog);
    QString typedInto, boxText;
    bool stillOpen = false;
    kravin::test::answerNextDialog<QFileDialog>([&](QFileDialog* d) {
        // The hand goes to the test's folder (its path typed, Return), then types the name.
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QString::fromStdString(dir.str()));
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_EQ(d->directory().absolutePath().toStdString(), dir.str());
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("absent.cfg"));
        typedInto = d->directory().absoluteFilePath(name->text());
        kravin::test::answerNextDialog<QMessageBox>([&](QMessageBox* box) {
            boxText = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QTest::keyClick(name, Qt::Key_Return);
        stillOpen = d->isVisible();
        if (d->isVisible()) d->reject();  // refused: the box never comes
    });
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("readFile")), Qt::LeftButton);
    EXPECT_EQ(typedInto.toStdString(), dir / "absent.cfg");
    EXPECT_FALSE(stillOpen) << "the file dialog refused the name";
    EXPECT_EQ(boxText, QStringLiteral("Failed to read\nFailed to open file"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("state"))->text(), QStringLiteral("No data"));
}

}  // namespace
}  // namespace qvcfg::test

/*
 * Ties the online command layer to the GUI. The constructor builds OnlineCommands over the
 * worker's shared state and the link owner, then the HT-9, transfer and upload shells in an order
 * where each takes what was built before it. It registers the Operation commands and a fallback
 * for the system view's commands, and polls the worker every 100 ms to keep the monitorRan flag
 * current. It owns the registry monitor dialog, keeping it in step with the main window through
 * event filters. As OnlineCommandHost it answers the command layer through dialogs and the unit
 * model; as RegistryMonitorHost it passes the dialog's start and stop requests to the commands.
 */
#include "online_shell.h"

#include "KRAVinA.h"
#include "child_frame.h"
#include "command_ids.h"
#include "connect_device_dialog.h"
#include "date_setting_dialog.h"
#include "ht9_shell.h"
#include "upload_shell.h"
#include "monitor_worker.h"
#include "option_dialog.h"
#include "port_list.h"
#include "shared_dialogs.h"
#include "main_frame.h"
#include "project.h"
#include "settings.h"
#include "system_config.h"
#include "online_monitor.h"
#include "system_view_page.h"
#include "qt_worker_question.h"
#include "transfer_shell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <array>
#include <cstring>

namespace kravin::shell {

namespace {

// Poll period of the first-cycle watch, in milliseconds.
constexpr int kCycleWatchMs = 100;
// Command ids sent to the DenTan and AnaTan views to redraw them.
constexpr int kDentanRedraw = 40602;  // "M Dentan Redraw"
constexpr int kAnatanRedraw = 40603;  // "M Anatan Redraw"

// Pads a kind name to exactly 8 characters: "AB" becomes "AB" plus six spaces, and a longer name
// is cut to 8. An empty name stays empty, so no unit still reads as empty.
std::string padded(std::string model)
{
    if (model.empty()) return model;
    model.resize(8, ' ');
    return model;
}

}  // namespace

OnlineShell::OnlineShell(const OnlineServices& services, SystemCommandTable& systemCommands) : s_(services)
{
    // The clock dialog's waits block the calling thread; setClockTiming replaces them.
    clockTiming_.sleep = [](std::chrono::milliseconds d) { QThread::msleep(static_cast<unsigned long>(d.count())); };
    OnlineMonitorWorker* worker = s_.onlineMonitor;
    // s_.onlineMonitor must be set before construction: it is used without a check.
    commands_ = std::make_unique<online::OnlineCommands>(*this, worker->state(), owner_);
    ht9_ = std::make_unique<Ht9Shell>(s_, *this);
    transfers_ = std::make_unique<TransferShell>(s_, *commands_);
    uploads_ = std::make_unique<UploadShell>(s_, *commands_, *transfers_);
    // Each network transfer reads the HT-9 key first.
    transfers_->readKeyBeforeTransfer = [this] { ht9_->readBeforeNetworkTransfer(); };

    CommandTable& t = s_.mainFrame->commands();
    // Online Monitor starts or stops the monitoring, as the link's state says.
    t.add(cmd::OnlineMonitor, [this] {
        // State 1 starts monitoring, 2 stops it; any other value does nothing.
        const int state = onlineCommandState(s_.mainFrame->commandContext());
        if (state == 1) commands_->StartPuOnlineMonitor();
        if (state == 2) commands_->StopMonitorThreadFlags();
    });
    t.add(cmd::ViewRegMonitor, [this] {
        if (registry_) registry_->showMonitor();
    });
    t.add(cmd::Option, [this] { optionDialog(); });
    // The system view's online commands (Date setting, transfers ...) come here.
    systemCommands.setFallback([this](int id) { return handles(id); }, [this](int id) { return runCommand(id); });

    // The Stop command waits for the monitor's first cycle.
    cycleWatch_ = new QTimer(this);
    cycleWatch_->setInterval(kCycleWatchMs);
    connect(cycleWatch_, &QTimer::timeout, this, [this] {
        OnlineFlags& flags = s_.online;
        // Counts as run only while online and after the worker has marked a cycle; the frame is
        // refreshed only when this changes.
        const bool ran = flags.online.load() && state().MonitorCycleRan.load() == 1;
        if (ran != flags.monitorRan.load()) {
            flags.monitorRan = ran;
            if (MainFrame* f = s_.mainFrame) f->refresh();
        }
    });
    cycleWatch_->start();
}

OnlineShell::~OnlineShell()
{
    // HT-9 goes first; registryWindow_ is cleared before the dialog is deleted so no event
    // reaching the filter matches a dying widget.
    ht9_.reset();
    registryWindow_ = nullptr;
    if (registry_) {
        qApp->removeEventFilter(this);
        registry_->removeEventFilter(this);
        delete registry_.data();
    }
}

void OnlineShell::createRegistryMonitor()
{
    // Only one dialog is made; later calls do nothing.
    if (registry_) return;
    // A window of its own, not one a window manager ties to the main window (which would
    // minimise the main window with it): it is kept in front of the main window, and
    // minimised and restored with it, here. Deleted with this object.
    registry_ = new online::RegistryMonitorDialog(*this, s_.language, nullptr);
    registry_->hide();
    registryWindow_ = registry_.data();
    registry_->installEventFilter(this);
    if (MainFrame* f = s_.mainFrame) f->installEventFilter(this);
    // Clicks anywhere in the main window, which a window manager raises on a click also
    // when it is active already.
    qApp->installEventFilter(this);
    OnlineMonitorWorker* worker = s_.onlineMonitor;
    // monRedraw comes from the worker thread, so it is queued and showRows runs on the dialog's
    // thread.
    connect(&worker->worker(), &online::MonitorWorker::monRedraw, registry_.data(),
            &online::RegistryMonitorDialog::showRows, Qt::QueuedConnection);
}

// Only watches events: each one is passed on to the base filter, never consumed.
bool OnlineShell::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool registryShown = registry_ && registryMonitorShown();
    // The main window has closed for good: the registry monitor goes with it, so the
    // program ends (and writes its settings) as it does without it.
    if (type == QEvent::Hide && watched == s_.mainFrame && registry_ && s_.mainFrame->views().closingAllViews() &&
        !registry_->isHidden())
        registry_->reject();
    // Follows the main window's minimise and restore only while the monitor is meant to be shown.
    if (type == QEvent::WindowStateChange && watched == s_.mainFrame && registryShown) {
        if (s_.mainFrame->isMinimized()) {
            // Minimised with the main window ...
            registry_->showMinimized();
        } else {
            // ... and back with it.
            registry_->setWindowState(registry_->windowState() & ~Qt::WindowMinimized);
            registry_->show();
            registry_->raise();
        }
    }
    // In front of the main window whenever that comes to the front: activated, or clicked
    // (the window manager has raised it before the click reaches it).
    const bool clickInFrame = type == QEvent::MouseButtonPress && watched->isWidgetType() && s_.mainFrame &&
                              static_cast<QWidget*>(watched)->window() == s_.mainFrame;
    if ((type == QEvent::WindowActivate && watched == s_.mainFrame) || clickInFrame) raiseRegistryMonitor();
    // A menu closed (by Escape, a choice or a click elsewhere): the window manager raises the
    // main window when the menu gives its input back, a little later; the monitor follows.
    if (type == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->windowType() == Qt::Popup && registryShown)
        for (const int ms : {0, 100, 300})
            QTimer::singleShot(ms, registry_.data(), [this] { raiseRegistryMonitor(); });
    // A show, hide or state change of the dialog updates the hidden flag.
    if (watched == registryWindow_ && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange))
        registryMonitorSeen(*registryWindow_);
    return QObject::eventFilter(watched, event);
}

void OnlineShell::raiseRegistryMonitor()
{
    if (registry_ && registryMonitorShown() && registry_->isVisible() && !registry_->isMinimized()) registry_->raise();
}

void OnlineShell::registryMonitorSeen(const QWidget& window)
{
    // Minimised counts as hidden; the frame is refreshed only when the flag changes.
    const bool hidden = window.isHidden() || window.isMinimized();
    if (hidden == s_.online.regMonitorHidden.load()) return;
    s_.online.regMonitorHidden = hidden;
    if (MainFrame* f = s_.mainFrame) f->refresh();
}

// OnlineStop is left out, so a view's menu cannot run it.
bool OnlineShell::handles(int id) const { return commands_->Handles(id) && id != online::onlinecmd::OnlineStop; }

bool OnlineShell::runCommand(int id) { return handles(id) && commands_->Run(id); }

int OnlineShell::exec(QDialog& dialog)
{
    // The hook runs before the modal loop starts, so a test can close the dialog from it.
    if (beforeDialog) beforeDialog(dialog);
    return dialog.exec();
}

void OnlineShell::optionDialog()
{
    model::UserSettings& settings = s_.settings;
    online::PortList list;
    online::PortSources sources;
    if (s_.profile)
        sources.extraPortsSetting =
            s_.profile->value(QStringLiteral("KRAVin/") + QLatin1String(online::kExtraPortsSetting)).toString().toStdString();
    online::EnumerateSerialPorts(list, sources, nullptr, nullptr);
    std::vector<FoundPort> found;
    for (const online::PortEntry& e : list.entries()) found.push_back({e.openName, e.description});
    // Warns only when no port was found and none is saved in the settings.
    if (found.empty() && settings.portList.empty())
        prompt().message(kMsgNoSerialPorts, {}, model::Buttons::Ok, model::Icon::Warning);

    OptionDialog dialog(settings, s_.masters, found, prompt(), s_.language, s_.mainFrame);
    // A cancelled dialog leaves settings, profile and views untouched.
    if (exec(dialog) != QDialog::Accepted) return;
    s_.saveSettings();
    s_.applyOnlineSettings();
    if (MainFrame* f = s_.mainFrame) {
        ViewManager& v = f->views();
        // DenTan is redrawn only in view state 2; AnaTan and Ladder whenever their frame exists.
        if (v.state(ViewKind::DenTan) == 2) f->sendCommand(static_cast<int>(ViewKind::DenTan), kDentanRedraw);
        if (v.frameExists(ViewKind::AnaTan)) f->sendCommand(static_cast<int>(ViewKind::AnaTan), kAnatanRedraw);
        if (v.frameExists(ViewKind::Ladder)) f->sendCommand(static_cast<int>(ViewKind::Ladder), cmd::LadderRedraw);
        f->refresh();
    }
}

// ---- OnlineCommandHost ----

model::Prompt& OnlineShell::prompt() { return s_.prompt; }

model::UserSettings& OnlineShell::settings() { return s_.settings; }

const model::CardKindMasters& OnlineShell::masters() const { return s_.masters; }

online::MonitorSubject OnlineShell::currentUnit() const
{
    const model::UnitContext& unit = s_.unitContext;
    online::MonitorSubject s;
    s.station = unit.g_curStation;
    // The model card index becomes the online one; model stays empty while either index is
    // negative.
    s.card = unit.g_curCard - 1;
    if (unit.g_curStation >= 0 && unit.g_curCard >= 0)
        s.model = padded(unit.unitKindName(unit.g_curStation, unit.g_curCard));
    return s;
}

bool OnlineShell::networkHt9Open() const { return ht9_ && ht9_->networkOpen(); }

void OnlineShell::closeNetworkHt9()
{
    if (ht9_) ht9_->closeView();
}

bool OnlineShell::ht9PortOpen(const online::LinkId& link) const
{
    return s_.online.ht9PortOpen.load() && owner_.LinkOf(online::LinkUser::Ht9) == link;
}

bool OnlineShell::registryMonitorShown() const { return s_.online.regMonitorShown.load(); }

int OnlineShell::chooseConnectionDevice(const std::vector<int>& rows)
{
    online::ConnectDeviceDialog dialog(settings(), rows, s_.language, s_.mainFrame);
    return exec(dialog) == QDialog::Accepted ? dialog.row() : -1;
}

std::optional<std::string> OnlineShell::askUnitId(const std::string& proposed)
{
    editors::DialogExchange& ex = editors::dialogExchange();
    editors::IdInputDialog dialog(ex, prompt(), s_.language, proposed, s_.mainFrame);
    if (exec(dialog) != QDialog::Accepted) return std::nullopt;
    // Reads at most 4 characters, stopping at the first NUL.
    return std::string(ex.unitIdBuffer.data(), ::strnlen(ex.unitIdBuffer.data(), 4));
}

std::string OnlineShell::unitIdOf(const online::MonitorSubject& subject)
{
    model::UnitContext& unit = s_.unitContext;
    // No station or no model gives an empty id without touching the model.
    if (subject.station < 0 || subject.model.empty()) return {};
    // Read from the unit's file; the current unit is the current one again afterwards.
    const int station = unit.g_curStation, card = unit.g_curCard;
    // The subject becomes the current unit only to read its data; the saved selection is restored
    // and its blocks reloaded before returning.
    unit.g_curStation = subject.station;
    unit.g_curCard = subject.card + 1;
    unit.SelectCurrentUnit();
    unit.LoadUnitBlocks(1);
    std::array<char, model::kItemSlot> item{};
    KRAVinA_Data_Item_Get(0, 52, item.data());
    unit.g_curStation = station;
    unit.g_curCard = card;
    unit.SelectCurrentUnit();
    unit.LoadUnitBlocks(1);
    // Only the first 4 characters of the field are returned.
    return std::string(model::fieldView(item.data(), model::kItemBytes)).substr(0, 4);
}

void OnlineShell::setSessionUnitId(const online::MonitorSubject& subject, const std::string& id)
{
    s_.monitorContext.setSessionUnitId(subject.station, subject.card, id);
}

void OnlineShell::runDateSetting(const online::DateSettingRequest& request)
{
    online::DateSettingDialog dialog(request, clockTiming_, prompt(), s_.language, s_.mainFrame);
    exec(dialog);
}

void OnlineShell::refreshMonitorSnapshot() { s_.refreshMonitorSnapshot(); }

void OnlineShell::onlineChanged(bool online)
{
    OnlineFlags& flags = s_.online;
    flags.online = online;
    // Going offline also clears the first-cycle flag, so Stop is greyed again.
    if (!online) flags.monitorRan = false;
    MainFrame* f = s_.mainFrame;
    if (!f) return;
    // The views that showed monitored values draw their offline picture again.
    if (!online) {
        ViewManager& v = f->views();
        if (v.state(ViewKind::DenTan) == 2) f->sendCommand(static_cast<int>(ViewKind::DenTan), kDentanRedraw);
        if (v.frameExists(ViewKind::AnaTan)) f->sendCommand(static_cast<int>(ViewKind::AnaTan), kAnatanRedraw);
        if (v.frameExists(ViewKind::Ladder)) f->sendCommand(static_cast<int>(ViewKind::Ladder), cmd::LadderRedraw);
    }
    f->refresh();
}

void OnlineShell::registryMonitorEnded()
{
    // Without a dialog, the registry monitor flag is cleared on the state directly.
    if (registry_)
        registry_->monitorEnded();
    else
        state().RegMonitorOn = 0;
}

// ---- RegistryMonitorHost ----

online::OnlineState& OnlineShell::state() { return s_.onlineMonitor->state(); }

bool OnlineShell::projectOpen() const { return s_.session && s_.session->g_projectOpen != 0; }

void OnlineShell::applyMonitorTarget()
{
    // The snapshot is refreshed on both sides, so the state's call works on a current model and
    // its result is published straight after.
    s_.refreshMonitorSnapshot();
    state().ApplyMonitorTarget();
    s_.refreshMonitorSnapshot();
}

// Takes an online card index, -1 to kCardSlots-1, and reads the model one higher; out-of-range
// indices return no model.
online::MonitorSubject OnlineShell::unitAt(int station, int card) const
{
    online::MonitorSubject s;
    s.station = station;
    s.card = card;
    if (station >= 0 && station < model::kStations && card >= -1 && card < model::kCardSlots)
        s.model = padded(s_.unitContext.unitKindName(station, card + 1));
    return s;
}

bool OnlineShell::startMonitor(const online::MonitorSubject& target) { return commands_->StartPuOnlineMonitor(target); }

bool OnlineShell::startRegistryRows(const online::MonitorSubject& target) { return commands_->StartRegistryRows(target); }

void OnlineShell::stopRegistryRows() { commands_->StopRegistryRows(); }

void OnlineShell::stopMonitor() { commands_->StopMonitorThreadFlags(); }

void OnlineShell::shownChanged(bool shown)
{
    // Being shown or closed resets the hidden flag.
    s_.online.regMonitorShown = shown;
    s_.online.regMonitorHidden = false;
    if (MainFrame* f = s_.mainFrame) f->refresh();
}

void OnlineShell::beep() { QApplication::beep(); }

}  // namespace kravin::shell

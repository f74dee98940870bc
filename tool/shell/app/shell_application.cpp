/*
 * Builds the application around one model: card-kind masters, system tables, a unit context, the
 * station and block undo stores and their shared histories, then the project session, the Qt main
 * frame and, when no monitor is injected, an online monitor worker. The constructor makes the
 * model and undo stores; loadSettings must follow to create the prompt, the session and its
 * project port; createFonts must have made the theme, and createMainFrame then makes the print
 * service, the features, the sequence views and finally the pages, each using what the earlier
 * steps made. Most callbacks are lambdas capturing this and checking members that may not exist
 * yet. Settings, view placements and the recent-file list go back to the user profile.
 */
#include "shell_application.h"

#include "KRAVinA.h"
#include "anatan_page.h"
#include "block_list_logic.h"
#include "child_frame.h"
#include "command_ids.h"
#include "current_unit.h"
#include "dialog_parts.h"
#include "dentan_page.h"
#include "ht9_shell.h"
#include "layer_undo_router.h"
#include "link_hub.h"
#include "main_frame.h"
#include "monitor_port.h"
#include "monitor_worker.h"
#include "online_monitor.h"
#include "online_services.h"
#include "online_shell.h"
#include "open_pages.h"
#include "port_settings.h"
#include "print_service.h"
#include "printing.h"
#include "project.h"
#include "qt_prompt.h"
#include "qt_worker_question.h"
#include "recent_files.h"
#include "sequence_views.h"
#include "serial_port.h"
#include "services.h"
#include "session_project.h"
#include "settings_sync.h"
#include "shell_card_backup.h"
#include "shell_clipboard.h"
#include "shell_editing.h"
#include "shell_pages.h"
#include "shell_palettes.h"
#include "station_undo.h"
#include "system_config.h"
#include "system_view_page.h"
#include "theme.h"
#include "unit_undo_host.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace kravin::shell {

namespace {

// Counts fatal bus errors since start; atomic because the bus library may call from any thread,
// and read through busFatalErrorCount.
std::atomic<int> g_busFatalErrors{0};

// Told by the bus library on any thread; the online functions take the link down.
extern "C" void OnBusFatalError(const char* message)
{
    // Only the count is touched here, so no lock is needed.
    g_busFatalErrors.fetch_add(1);
    // A null message prints as an empty string rather than being passed to the format.
    std::fprintf(stderr, "KRAVin3: field bus fatal error: %s\n", message ? message : "");
}

// The settings' placement row of each view kind that keeps one.
int placementRow(ViewKind kind)
{
    // Kinds without a row return -1, and both createMainFrame and storePlacements skip those
    // kinds.
    switch (kind) {
    case ViewKind::System: return model::SysSet;
    case ViewKind::DenTan: return model::Dentan;
    case ViewKind::BlkList: return model::BList;
    case ViewKind::AnaTan: return model::ConAna;
    case ViewKind::SeqBlk: return model::SeqBlk;
    case ViewKind::Ladder: return model::SeqSet;
    case ViewKind::Ht9: return model::Ht9;
    default: return -1;
    }
}

// Written as the length field of every placement stored; when loading, a row whose length is zero
// is treated as never stored.
constexpr int kPlacementLength = 44;

// The main window's size, position and state.
constexpr const char* kMainPlacementKey = "KRAVin/MAIN_WINDOW";

}  // namespace

// Never reset here, so callers see the running total.
int busFatalErrorCount() { return g_busFatalErrors.load(); }

// For "/opt/k" the folders become "/opt/k/", "/opt/k/KRAVinTBL/" and "/opt/k/Help"; an empty
// exeDir stays empty, leaving the table folder relative.
ShellFolders ShellFolders::besideProgram(const std::string& exeDir)
{
    ShellFolders f;
    f.exeDir = exeDir;
    if (!f.exeDir.empty() && f.exeDir.back() != '/') f.exeDir += '/';
    f.tblDir = f.exeDir + "KRAVinTBL/";
    f.helpDir = f.exeDir + "Help";
    return f;
}

// An explicit "ja" or "en" wins; any other setting, empty included, follows the locale prefix, so
// "ja_JP" gives Japanese and "de_DE" gives English.
res::Language chooseLanguage(const std::string& setting, const std::string& localeName)
{
    if (setting == "ja") return res::Language::Japanese;
    if (setting == "en") return res::Language::English;
    return localeName.rfind("ja", 0) == 0 ? res::Language::Japanese : res::Language::English;
}

// The answers of the views the shell hosts.
class ShellApplication::Hooks final : public ViewHooks {
public:
    // Made in createMainFrame only when the options bring no hooks of their own.
    explicit Hooks(ShellApplication& app) : app_(app) {}

    // The card starts at -1, so until a card numbered 1 or more with a known model is selected,
    // block views are refused.
    bool unitAllowsBlockViews() override
    {
        const editors::CurrentUnit unit = app_.unitSelection().current();
        return unit.card >= 1 && !unit.model.empty() && editors::hasBlockList(unit.model);
    }
    // The block list starts with no group (-1) and the special group mode off; the system view
    // loses its selection if it exists; other kinds keep their values.
    void resetStartValues(ViewKind kind) override
    {
        if (kind == ViewKind::BlkList) {
            app_.unitContext().g_curGroup = -1;
            app_.unitContext().g_specialGroupMode = 0;
        }
        if (kind != ViewKind::System) return;
        if (ShellSystemView* view = app_.systemView()) view->resetSelection();
    }
    // The block list loads the current unit's blocks before its frame shows; the sequence views
    // see every kind.
    void prepareFrame(ViewKind kind) override
    {
        if (kind == ViewKind::BlkList) app_.unitSelection().loadUnitBlocks();
        if (app_.sequenceViews()) app_.sequenceViews()->prepareFrame(kind);
    }
    // The monitor reads what the open views show.
    void frameOpened(ViewKind) override { app_.refreshMonitorSnapshot(); }
    // The block list writes the current unit back before closing; pages_ is checked because hooks
    // may fire before createPages.
    void frameClosing(ViewKind kind) override
    {
        if (kind == ViewKind::BlkList && app_.pages_) app_.pages_->writeCurrentUnit();
        if (app_.sequenceViews()) app_.sequenceViews()->frameClosing(kind);
    }
    // No selection is -1 in the context; it is reported as 0.
    int currentCard() override { return std::max(0, app_.unitContext().g_curCard); }
    // The analog view asks about its open jump marks before it is left.
    bool commitWiringEdit(ViewKind kind) override
    {
        // A missing communication view counts as committed, as does a missing analog view below.
        if (kind == ViewKind::DenTan) {
            DenTanPage* comm = app_.denTanPage();
            return !comm || comm->view()->ConfirmOpenJumps();
        }
        // Any kind other than the two wiring views has nothing to confirm and answers true.
        AnaTanPage* page = kind == ViewKind::AnaTan ? app_.anaTanPage() : nullptr;
        return !page || page->view()->ConfirmOpenJumps();
    }
    // Without the online shell no HT-9 connection can be chosen, so the answer is false.
    bool chooseHt9Connection() override { return app_.onlineShell() && app_.onlineShell()->ht9().prepare(); }
    bool ladderPending() override { return app_.sequenceViews() && app_.sequenceViews()->ladderPending(); }
    // Zero means no edit-mode name is added; the id is returned only while the ladder is in edit
    // mode.
    int editModeViewNameId() override
    {
        return app_.sequenceViews() && app_.sequenceViews()->ladderInEditMode() ? 6002 : 0;  // "Ladder Setting "
    }
    // Without sequence views there is nothing to commit or discard, so both answers allow leaving.
    bool commitLadder() override { return !app_.sequenceViews() || app_.sequenceViews()->commitLadder(); }
    bool confirmDiscardLadder() override
    {
        return !app_.sequenceViews() || app_.sequenceViews()->confirmDiscardLadder();
    }
    void restoreLadderBackup() override
    {
        if (app_.sequenceViews()) app_.sequenceViews()->restoreLadderBackup();
    }
    // False when the sequence views do not exist.
    bool seqBlockIsLadder() override { return app_.sequenceViews() && app_.sequenceViews()->seqBlockIsLadder(); }

private:
    // The application outlives the hooks, which it owns.
    ShellApplication& app_;
};

// Masters and tables are made in the initializer list because the unit context below keeps
// references to them.
ShellApplication::ShellApplication(ShellOptions options)
    : options_(std::move(options)),
      masters_(std::make_unique<model::CardKindMasters>()),
      tables_(std::make_unique<model::SystemConfigTables>()),
      systemCommandTable_(std::make_unique<SystemCommandTable>()),
      fieldNames_(std::make_unique<FieldNameTable>())
{
    // No dialog is narrower than its title bar needs, in either language.
    editors::FitDialogsToTitles();
    // Station and card are set to -1 so the hooks and selection see nothing chosen until a unit is
    // selected.
    unit_ = std::make_unique<model::UnitContext>(*masters_, *tables_, options_.folders.tblDir, std::string());
    unit_->g_curStation = -1;
    unit_->g_curCard = -1;
    // The work folder is read when needed because the session does not exist until loadSettings;
    // until then it is empty.
    unitSelection_ = std::make_unique<ModelUnitSelection>(
        *unit_, [this] { return session_ ? session_->projectRecord.workFolder : std::string(); });
    // An undo step marks the project modified, once a session exists.
    undoHost_ = std::make_unique<model::UnitUndoHost>(*unit_);
    undoHost_->modified = [this] {
        if (session_) session_->projectRecord.modified = 1;
    };
    // Undoing into another unit is reported through the selection's own changed callback, set
    // further down.
    undoHost_->unitChanged = [this] {
        if (unitSelection_ && unitSelection_->changed) unitSelection_->changed();
    };
    // The station and block stores join these histories; the same object also goes to the sequence
    // views and online services.
    histories_ = std::make_unique<model::UndoHistories>();
    stationUndo_ = std::make_unique<model::CStationUndo>(*undoHost_);
    stationUndo_->JoinHistories(*histories_);
    // Shared because the online state made below also holds it.
    monitorContext_ = std::make_shared<ModelMonitorContext>(*unit_);
    // The stores reach the analog view while it is open.
    const auto activeView = [this]() -> model::UndoView* {
        AnaTanPage* page = anaTanPage();
        return page ? &page->view()->editor() : nullptr;
    };
    // The station store holds the communication view's layer and jump records only.
    undoHost_->view = [this]() -> model::UndoView* {
        // The station store reaches the communication editor only while its page exists; otherwise
        // it has no view.
        DenTanPage* comm = denTanPage();
        return comm ? &comm->view()->editor() : nullptr;
    };
    // Block steps mark the project modified and reach the analog editor through activeView, which
    // is null while that view is closed.
    blockUndoHost_ =
        std::make_unique<editors::blocks::UnitBlockUndoHost>(*unit_, [this] { setModified(); }, activeView);
    blockUndo_ = std::make_unique<model::CBlockUndo>(*blockUndoHost_);
    blockUndo_->JoinHistories(*histories_);
    // The router holds both stores and the same activeView lookup for layer actions.
    layerUndo_ = std::make_unique<model::LayerUndoRouter>(*blockUndo_, *stationUndo_, activeView);
    // Assigned after the undo host's unitChanged so both undo and direct selection end here;
    // palettes_ is null until createFeatures.
    unitSelection_->changed = [this] {
        refreshMonitorSnapshot();
        if (palettes_) palettes_->refreshBlockList();
    };
    // Shared with the online state that uses it for serial links.
    links_ = std::make_shared<online::LinkHub>();
    // Only when no monitor was injected; an injected monitor leaves onlineMonitor_ null, so the
    // online shell, its callbacks and the monitor target hook are all skipped.
    if (!options_.monitor) {
        onlineMonitor_ = std::make_shared<OnlineMonitorWorker>(
            std::make_shared<online::OnlineState>(monitorContext_, links_));
        options_.monitor = onlineMonitor_;
    }
}

// Order matters: the online shell goes first, then the worker's callbacks are cleared so the
// stopping worker cannot call back into this object, and the frame goes before the model members.
ShellApplication::~ShellApplication()
{
    if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
    onlineShell_.reset();
    if (onlineMonitor_) onlineMonitor_->onLadderRedraw = nullptr;
    if (onlineMonitor_) {
        onlineMonitor_->onCommunicationError = nullptr;
        onlineMonitor_->onOnlineStop = nullptr;
        // Without a shut-down the worker still runs: it ends before the model goes.
        onlineMonitor_->stop(monitorStopBound(settings_.COM_TIME, kMonitorStopBound));
    }
    frame_.reset();
}

// Registers the file-local handler with the link hub.
void ShellApplication::registerBusCallback() { online::LinkHub::OnBusFatal(&OnBusFatalError); }

void ShellApplication::loadSettings()
{
    // A profile is opened only when the options did not bring one.
    if (!options_.profile) options_.profile = std::shared_ptr<QSettings>(model::openUserProfile());
    // Synchronising happens before reading, so LoadSettings sees the stored values.
    platform::SyncSettingsAlways(*options_.profile);
    model::LoadSettings(*options_.profile, settings_);
    // The raw language setting is read separately from the other settings.
    const std::string setting = options_.profile->value(QStringLiteral("KRAVin/LANGUAGE")).toString().toStdString();
    language_ = chooseLanguage(setting, QLocale::system().name().toStdString());
    // The translator is installed once and kept only if it loads, so the destructor removes
    // exactly what was installed.
    if (language_ == res::Language::Japanese && !qtTranslator_) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator.get());
            qtTranslator_ = std::move(translator);
        }
    }

    // An injected prompt is used as is; otherwise a Qt prompt is made and owned here, with prompt_
    // pointing into it.
    if (options_.prompt) {
        prompt_ = options_.prompt;
    } else {
        qtPrompt_ = std::make_unique<QtPrompt>(language_);
        prompt_ = qtPrompt_.get();
    }
    // The environment passes the language and the sheet size from the settings to the session.
    model::ProjectEnvironment env;
    env.language = language_;
    env.sheet = {settings_.DT_DX, settings_.DT_DY};
    loadRecentFiles();
    model::ProjectHooks hooks;
    // The histories of a project never outlive it.
    hooks.clearUndoHistories = [this] { clearUndoHistories(); };
    // Closing views needs the frame; before createMainFrame this does nothing.
    hooks.closeAllViews = [this] {
        if (frame_) frame_->views().closeAllViews();
    };
    // The project's system is read: the registry target's blocks come from it.
    hooks.applyMonitorTarget = [this] {
        // Without an own monitor the hook does nothing; the snapshot is refreshed before applying
        // the target and again afterwards so both steps see the current project.
        if (!onlineMonitor_) return;
        refreshMonitorSnapshot();
        onlineMonitor_->state().ApplyMonitorTarget();
        refreshMonitorSnapshot();
    };
    // The session needs prompt_, so it is made only after the prompt choice above.
    session_ = std::make_unique<model::ProjectSession>(*masters_, *tables_, *prompt_, env, hooks);
    project_ = std::make_unique<SessionProject>(*session_);
    // A new, opened or closed project runs projectChanged; a save adds the saved path to the
    // recent files.
    project_->changed = [this] { projectChanged(); };
    project_->saved = [this] { noteRecentFile(session_->projectRecord.path); };
}

void ShellApplication::stampProjectVersion() { model::StampProjectVersion(); }

void ShellApplication::createFonts() { theme_ = std::make_unique<Theme>(); }

// Leaves no open project: handle -1 and the open flag 0.
void ShellApplication::clearProjectHeader()
{
    session_->g_projectName.clear();
    session_->g_projectComment.clear();
    session_->g_projectHandle = -1;
    session_->g_projectOpen = 0;
}

void ShellApplication::clearSystemTables() { tables_->clear(); }

void ShellApplication::loadMasters()
{
    // Unreadable tables are only remembered here; showMainFrame reports them once the frame is
    // visible.
    unreadableTables_ = model::UnreadableStartTables(options_.folders.tblDir);
    model::LoadCardKindMasters(*masters_, options_.folders.tblDir);
}

void ShellApplication::loadFieldNames()
{
    const std::string folder = options_.folders.tblDir;
    // Each name is read into a zeroed 256-byte buffer; strnlen caps the string at the buffer even
    // if no terminator was written.
    fillFieldNameTable(*fieldNames_, [&folder](int id) {
        char entries[256] = {};
        KRAVinA_Mast_FiledName_Get(id, entries, folder.c_str());
        return std::string(entries, ::strnlen(entries, sizeof entries));
    });
}

// Clears every online flag, then reapplies the settings so bus mode and link settings match the
// stored values.
void ShellApplication::resetRuntimeState()
{
    online_.online = false;
    online_.monitorRan = false;
    online_.ht9PortOpen = false;
    online_.regMonitorShown = false;
    online_.regMonitorHidden = false;
    applyOnlineSettings();
}

std::shared_ptr<const online::SerialLink> ShellApplication::serialLink(const std::string& portName) const
{
    // Looks the port up in the link hub shared with the monitor.
    return links_->Find(portName);
}

// Bus mode is on only for ONLINE equal to 1.
void ShellApplication::applyOnlineSettings()
{
    online_.busMode = settings_.ONLINE == 1;
    if (links_) links_->SetSettings(online::SerialLinkSettings::fromProfile(settings_.COM_TIME, settings_.HT9_ID));
    // Destination and speed change only while no link is open, so a running link keeps its own.
    if (onlineMonitor_ && onlineMonitor_->state().OnlineLinkOpen.load() == 0) {
        online::OnlineState& state = onlineMonitor_->state();
        state.OnlineDestination = settings_.ONLINE == 1 ? 1 : 0;
        state.MonitorSpeed = settings_.MON_SPEED;
    }
}

// Needs loadSettings and createFonts first; the order of the steps below matters because later
// objects take references to earlier ones. It always returns true.
bool ShellApplication::createMainFrame()
{
    context_.project = project_.get();
    context_.prompt = prompt_;
    context_.online = &online_;
    context_.theme = theme_.get();
    context_.language = language_;
    context_.helpDir = QString::fromStdString(options_.folders.helpDir);
    if (!options_.viewHooks) hooks_ = std::make_unique<Hooks>(*this);
    context_.viewHooks = options_.viewHooks ? options_.viewHooks : hooks_.get();
    context_.services = options_.services;
    // Settings are saved by the application unless the options supply their own saver.
    if (!context_.services.saveSettings) context_.services.saveSettings = [this] { saveSettings(); };
    makePrintService();
    // A given view maker is asked first; a null answer falls back to the pages.
    const auto givenView = context_.services.makeView;
    context_.services.makeView = [this, givenView](ViewKind kind) {
        QWidget* view = givenView ? givenView(kind) : nullptr;
        return view ? view : makeView(kind);
    };
    const auto givenDecorate = context_.services.decorateFrame;
    // The pages decorate a frame before any given decorator.
    context_.services.decorateFrame = [this, givenDecorate](ViewKind kind, ChildFrame& frame) {
        if (pages_) pages_->decorateFrame(kind, frame);
        if (givenDecorate) givenDecorate(kind, frame);
    };
    const auto givenStop = context_.services.onlineStopped;
    // The application handles the stop before any given callback.
    context_.services.onlineStopped = [this, givenStop] {
        onlineStopped();
        if (givenStop) givenStop();
    };
    frame_ = std::make_unique<MainFrame>(context_);
    // The prompt and the worker question are parented to the frame so their boxes open over it.
    if (qtPrompt_) qtPrompt_->setParent(frame_.get());
    workerQuestion_ = std::make_unique<QtWorkerQuestion>(language_);
    workerQuestion_->setParentWidget(frame_.get());
    frame_->setRecentFiles(recentFiles_);
    // A recent file the frame could not open is dropped from the list, which is then saved at
    // once.
    QObject::connect(frame_.get(), &MainFrame::recentFileFailed, frame_.get(),
                     [this](const QString& path) { forgetRecentFile(path.toStdString()); });

    MainFrame* frame = frame_.get();
    // These callbacks exist only with an own monitor worker.
    if (onlineMonitor_) {
        // A failed exchange is shown once per failure; the run has stopped.
        onlineMonitor_->onCommunicationError = [this](int id) {
            // Error boxes are shown through the prompt with the id the worker reports.
            prompt_->message(id, {}, model::Buttons::Ok, model::Icon::Error);
            // The box took the activation; the registry monitor stays in front of the main window.
            if (onlineShell_) {
                if (QWidget* registry = onlineShell_->registryMonitor(); registry && registry->isVisible()) {
                    registry->raise();
                    registry->activateWindow();
                }
            }
        };
        // The worker's stop becomes the frame's online stop command; -1 is the target passed for
        // it.
        onlineMonitor_->onOnlineStop = [this] {
            if (frame_) frame_->sendCommand(-1, cmd::OnlineStop);
        };
        // The frame is the connection's context, so the redraw runs in the frame's thread and ends
        // with the frame.
        QObject::connect(&onlineMonitor_->worker(), &online::MonitorWorker::anatanRedraw, frame, [frame] {
            frame->sendCommand(static_cast<int>(ViewKind::AnaTan), wiring::anacmd::Redraw);
        });
        QObject::connect(&onlineMonitor_->worker(), &online::MonitorWorker::dentanRedraw, frame, [frame] {
            frame->sendCommand(static_cast<int>(ViewKind::DenTan), wiring::comm::dencmd::Redraw);
        });
    }
    // Needs print_ from makePrintService above; the online shell and features made there are used
    // by the sequence views and pages.
    createFeatures();

    SequenceViewsContext seq;
    seq.unit = unit_.get();
    seq.prompt = prompt_;
    seq.language = language_;
    seq.frame = frame;
    seq.theme = theme_.get();
    // Reads the atomic online flag each time rather than a copy.
    seq.online = [this] { return online_.online.load(); };
    seq.setModified = [this] { setModified(); };
    seq.commentsShown = [this] { return settings_.SEQ_DSP != 0; };
    // Showing comments updates the setting, the printed ladder and the stored settings at once.
    seq.storeComments = [this](bool shown) {
        settings_.SEQ_DSP = shown ? 1 : 0;
        if (print_) print_->viewState().ladderComments = shown;
        saveSettings();
    };
    seq.gridShown = [this] { return settings_.ENABLE_GRID != 0; };
    // For 0x00336699 the colour is red 0x99, green 0x66, blue 0x33.
    seq.background = [this] {
        const int c = settings_.BACK_COLOR;   // COLORREF: red in the low byte
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    seq.viewsChanged = [this] { refreshMonitorSnapshot(); };
    seq.printBlockSetting = [this](QWidget* parent) {
        if (print_) print_->printBlockSetting(false, parent);
    };
    seq.monitor = monitorContext_.get();
    // Null when the monitor was injected.
    seq.monitorState = onlineMonitor_ ? &onlineMonitor_->state() : nullptr;
    seq.histories = histories_.get();
    sequenceViews_ = std::make_unique<SequenceViews>(std::move(seq));
    // Printing follows the setting until the ladder view is open, then prints from the view's own
    // ladder.
    if (print_) {
        // The ladder prints as its view shows it while the view is open.
        print_->viewState().ladderComments = settings_.SEQ_DSP != 0;
        print_->viewState().ladderSource = [this]() -> const ladder::LadderContext* {
            if (!frame_ || !frame_->views().frameExists(ViewKind::Ladder)) return nullptr;
            return &sequenceViews_->session().ladder;
        };
    }
    // Pages come after the sequence views because they receive them.
    createPages();
    // The ladder redraw is hooked only once the pages that handle it exist.
    if (onlineMonitor_) {
        onlineMonitor_->onLadderRedraw = [this] {
            if (frame_) frame_->sendCommand(static_cast<int>(ViewKind::Ladder), cmd::LadderRedraw);
        };
    }

    ViewManager& views = frame_->views();
    // A stored row is used only with a nonzero length and positive size: left 10, top 20, right
    // 410, bottom 320 gives x 10, y 20, width 400, height 300.
    views.setMaximizedChildren(settings_.MAXIMUM_SIZE != 0);
    for (int k = 0; k < kViewKindCount; ++k) {
        const auto kind = static_cast<ViewKind>(k);
        const int row = placementRow(kind);
        if (row < 0) continue;
        const model::WindowPlacement& p = settings_.placements[row];
        if (p.length != 0 && p.right > p.left && p.bottom > p.top)
            views.slot(kind).placement = {true, p.left, p.top, p.right - p.left, p.bottom - p.top};
    }
    return true;
}

void ShellApplication::showMainFrame()
{
    // The main window's bytes are stored under their own key, apart from the settings rows.
    frame_->restorePlacement(options_.profile->value(QString::fromLatin1(kMainPlacementKey)).toByteArray());
    frame_->show();
    // A kind or name table that cannot be read leaves its kinds out of every palette and
    // project: said, naming the file, before anything else is shown.
    for (const model::MessageDetail& why : unreadableTables_)
        prompt_->detailed(7068, {}, why, model::Buttons::Ok, model::Icon::Error);
    // Cleared so each table is reported only once.
    unreadableTables_.clear();
}

// With an own monitor, the app data folder is set before the first snapshot; any monitor is then
// started.
void ShellApplication::startMonitor()
{
    if (onlineMonitor_) {
        std::string folder;
        model::GetAppDataDir(folder);
        monitorContext_->setAppDataDir(folder);
        refreshMonitorSnapshot();
    }
    options_.monitor->start();
    // The registry monitor is made hidden now; its list comes from the monitor's folder.
    if (onlineShell_) onlineShell_->createRegistryMonitor();
}

void ShellApplication::newProject() { project_->newProject(); }

// A failed open still counts as 0, since the session falls back to a new untitled project; every
// other outcome returns -1.
int ShellApplication::loadProject(const std::string& path)
{
    const model::OpenOutcome outcome = project_->openPath(path);
    return outcome == model::OpenOutcome::Opened || outcome == model::OpenOutcome::Failed ? 0 : -1;
}

void ShellApplication::openSystemView()
{
    // The system view opens only with a project; the frame's commands are refreshed either way.
    if (project_->isOpen()) frame_->views().openSystem();
    frame_->refresh();
}

// Returns whatever the monitor's stop reports within the bound derived from the reply time-out.
bool ShellApplication::stopMonitor(std::chrono::milliseconds bound)
{
    // A transfer waiting for an answer gets Abort: nobody answers any more.
    if (workerQuestion_) workerQuestion_->shutDown();
    // An exchange in progress ends at its reply time-out at the latest.
    return options_.monitor->stop(monitorStopBound(settings_.COM_TIME, bound));
}

// Null when the frame or the view does not exist; the two pages below behave likewise.
ShellSystemView* ShellApplication::systemView() const { return systemViewOf(frame_.get()); }

AnaTanPage* ShellApplication::anaTanPage() const { return anaTanPageOf(frame_.get()); }

DenTanPage* ShellApplication::denTanPage() const { return denTanPageOf(frame_.get()); }

// These four need createFeatures to have made their owners.
editors::SystemClipboard& ShellApplication::systemClipboard() { return clipboard_->clipboard(); }

editors::SystemCommands& ShellApplication::systemCommands() { return editing_->commands(); }

CardBackupCommands& ShellApplication::cardBackup() { return cardBackup_->commands(); }

VersionSyncContext& ShellApplication::versionSync() { return cardBackup_->versionSync(); }

// Called from createMainFrame after print_ exists; the profile must be loaded.
void ShellApplication::createFeatures()
{
    MainFrame& frame = *frame_;
    // Every command of the system view's menu refreshes the frame's commands after its work.
    systemCommandTable_->setAfterEach([&frame] { frame.refresh(); });
    // Port settings write into the live settings and the profile.
    portSettings_ = std::make_unique<PortSettings>(settings_, *options_.profile, *prompt_, frame.commands());
    printing_ = std::make_unique<Printing>(*print_, frame, *session_, *prompt_, language_,
                                           options_.services.askPrintScale, *systemCommandTable_);
    // The online shell exists only with an own monitor; card backup then receives a null shell.
    if (onlineMonitor_) {
        OnlineServices s{.mainFrame = &frame,
                         .session = session_.get(),
                         .unitContext = *unit_,
                         .unitSelection = *unitSelection_,
                         .masters = *masters_,
                         .systemTables = *tables_,
                         .settings = settings_,
                         .profile = options_.profile.get(),
                         .fieldNames = *fieldNames_,
                         .prompt = *prompt_,
                         .language = language_,
                         .online = online_,
                         .onlineMonitor = onlineMonitor_.get(),
                         .monitorContext = *monitorContext_,
                         .workerQuestion = *workerQuestion_,
                         .systemView = [this] { return systemView(); },
                         .saveSettings = [this] { saveSettings(); },
                         .applyOnlineSettings = [this] { applyOnlineSettings(); },
                         .refreshMonitorSnapshot = [this] { refreshMonitorSnapshot(); },
                         .histories = histories_.get()};
        onlineShell_ = std::make_unique<OnlineShell>(s, *systemCommandTable_);
    }
    editing_ = std::make_unique<ShellEditing>(frame, *session_, *unit_, *unitSelection_, *masters_, *tables_,
                                              *stationUndo_, *prompt_, language_, settings_, *systemCommandTable_);
    cardBackup_ = std::make_unique<ShellCardBackup>(frame, *session_, *unit_, *unitSelection_, *prompt_, *stationUndo_,
                                                    editing_->commands(), settings_, *fieldNames_, language_,
                                                    onlineShell_.get(), *systemCommandTable_);
    clipboard_ = std::make_unique<ShellClipboard>(frame, *session_, *unit_, *unitSelection_, *stationUndo_, *prompt_,
                                                  settings_, *systemCommandTable_);
    // The system palette's drop places the model with the master's own version text.
    if (!placeDevice)
        placeDevice = [editing = editing_.get()](const std::string& name, const std::string& version) {
            // Used only when no placeDevice was given; the lambda keeps the editing object, owned
            // by this application.
            return editing->placeFromPalette(name, version);
        };
    // The palettes receive the drop and help callbacks as they are at this point.
    palettes_ = std::make_unique<ShellPalettes>(frame, *unit_, *masters_, online_, theme_.get(), language_,
                                                options_.folders.helpDir, *prompt_, placeDevice, openHelpFile);
}

// Null until createPages has run.
QWidget* ShellApplication::makeView(ViewKind kind) { return pages_ ? pages_->makeView(kind) : nullptr; }

void ShellApplication::createPages()
{
    // Every member passed must already exist, so this runs last in createMainFrame.
    PageServices s{.frame = frame_.get(),
                   .session = session_.get(),
                   .unit = unit_.get(),
                   .unitSelection = unitSelection_.get(),
                   .masters = masters_.get(),
                   .tables = tables_.get(),
                   .blockUndo = blockUndo_.get(),
                   .stationUndo = stationUndo_.get(),
                   .layerUndo = layerUndo_.get(),
                   .settings = settings_,
                   .online = online_,
                   .prompt = prompt_,
                   .language = language_,
                   .theme = theme_.get(),
                   .helpDir = options_.folders.helpDir,
                   .viewHooks = context_.viewHooks,
                   .print = print_.get(),
                   .onlineMonitor = onlineMonitor_.get(),
                   .monitorContext = monitorContext_.get(),
                   .onlineShell = onlineShell_.get(),
                   .systemCommandTable = systemCommandTable_.get(),
                   .editing = editing_.get(),
                   .clipboard = clipboard_.get(),
                   .palettes = palettes_.get(),
                   .sequenceViews = sequenceViews_.get(),
                   .saveSettings = [this] { saveSettings(); },
                   .refreshMonitorSnapshot = [this] { refreshMonitorSnapshot(); }};
    pages_ = std::make_unique<ShellPages>(std::move(s));
}

// Runs before createFeatures, which takes *print_; session_ must already exist.
void ShellApplication::makePrintService()
{
    print::PrintModel m;
    m.masters = masters_.get();
    m.tables = tables_.get();
    m.unit = unit_.get();
    m.session = session_.get();
    m.prompt = prompt_;
    m.language = language_;
    // Printing a unit first selects it and loads its blocks.
    m.selectUnit = [this](int station, int card) {
        unitSelection_->select(station, card);
        unitSelection_->loadUnitBlocks();
    };
    m.redrawSystem = [this] {
        if (frame_) frame_->sendCommand(static_cast<int>(ViewKind::System), editors::syscmd::SystemRedraw);
    };
    print_ = std::make_unique<print::PrintService>(std::move(m), options_.printerChooser);
    // The analog state is empty while its page is closed, so printing falls back to the model.
    print_->viewState().analogView = [this]() -> std::optional<print::AnalogViewState> {
        AnaTanPage* page = anaTanPage();
        if (!page) return std::nullopt;
        const wiring::AnaTanEditor& e = page->view()->editor();
        return print::AnalogViewState{&e.diagram(), &e.openJumps(), e.comments(), e.figures()};
    };
    print_->viewState().commView = [this]() -> std::optional<print::CommViewState> {
        DenTanPage* page = denTanPage();
        if (!page) return std::nullopt;
        const wiring::comm::DenTanEditor& e = page->view()->editor();
        print::CommViewState state;
        state.table = &e.table();
        // Pending jumps are copied out with the colour cast to a 32-bit integer.
        for (const wiring::comm::PendingJump& j : e.pendingJumps())
            state.pending.push_back({j.terminal, j.name, j.format, static_cast<std::int32_t>(j.colour)});
        return state;
    };
}


// The monitor only sees this snapshot of open views, project state and work folder.
void ShellApplication::refreshMonitorSnapshot()
{
    online::MonitorViews views;
    if (frame_) {
        ViewManager& v = frame_->views();
        views.analogOpen = v.frameExists(ViewKind::AnaTan);
        views.commOpen = v.frameExists(ViewKind::DenTan);
        views.ladderOpen = v.frameExists(ViewKind::Ladder);
        views.framesClosing = v.closingAllViews();
        // The HT-9 counts as open only when its frame exists and its port is open.
        views.ht9Open = v.frameExists(ViewKind::Ht9) && online_.ht9PortOpen.load();
    }
    // Without a session the project counts as closed and the folder as empty.
    const bool open = session_ && session_->g_projectOpen != 0;
    monitorContext_->refresh(open, views, session_ ? session_->projectRecord.workFolder : std::string());
}

// With the online shell its commands handle the stop; otherwise the snapshot is refreshed and the
// link taken down directly.
void ShellApplication::onlineStopped()
{
    if (onlineShell_) {
        onlineShell_->commands().OnOnlineStop();
    } else if (onlineMonitor_) {
        refreshMonitorSnapshot();  // the HT-9 window may hold the port
        OnlineMonitorWorker::takeLinkDown(onlineMonitor_->state(), online_.online);
    }
    // An open ladder is redrawn after the stop.
    if (frame_ && frame_->views().frameExists(ViewKind::Ladder))
        frame_->sendCommand(static_cast<int>(ViewKind::Ladder), cmd::LadderRedraw);
}

void ShellApplication::setModified()
{
    // Does nothing before loadSettings.
    if (session_) session_->projectRecord.modified = 1;
}

// Each store is checked, since projects can change before all exist; the sequence views forget the
// project too.
void ShellApplication::clearUndoHistories()
{
    if (stationUndo_) stationUndo_->Clear();
    if (blockUndo_) blockUndo_->Clear(true);
    if (sequenceViews_) sequenceViews_->forgetProject();
}

void ShellApplication::projectChanged()
{
    // Only a titled open project is recorded as recent.
    if (session_->g_projectOpen && !session_->projectRecord.untitled) noteRecentFile(session_->projectRecord.path);
    // The histories and the selection of another project go.
    clearUndoHistories();
    // The selection is cleared before the unit context takes the new work folder.
    unitSelection_->clear();
    unit_->workFolder = session_->projectRecord.workFolder;
    refreshMonitorSnapshot();
    // An open system view redraws for the new project.
    if (frame_ && frame_->views().frameExists(ViewKind::System))
        frame_->sendCommand(static_cast<int>(ViewKind::System), editors::syscmd::SystemRedraw);
}

void ShellApplication::cleanupWorkFolder()
{
    if (session_) session_->CleanupWorkFolder();
}

void ShellApplication::storePlacements()
{
    // Nothing is stored without a frame.
    if (!frame_) return;
    ViewManager& views = frame_->views();
    settings_.MAXIMUM_SIZE = views.maximizedChildren() ? 1 : 0;
    for (int k = 0; k < kViewKindCount; ++k) {
        const auto kind = static_cast<ViewKind>(k);
        const int row = placementRow(kind);
        const Placement& p = views.slot(kind).placement;
        if (row < 0 || !p.valid) continue;
        // Stored as edges: x 10, y 20, width 400, height 300 becomes 10, 20, 410, 320 with the
        // fixed length.
        settings_.placements[row] = {p.x, p.y, p.x + p.width, p.y + p.height, kPlacementLength};
    }
}

void ShellApplication::saveSettings()
{
    if (!options_.profile) return;
    // Placements go into the settings before they are saved.
    storePlacements();
    // The HT-9's port read at start as a pseudo-terminal's number is not written back.
    model::UserSettings saved = settings_;
    saved.HT9_COM = online::KeptPortName(saved.HT9_COM);
    // Whether every value was saved is passed on to the file write.
    bool whole = model::SaveSettings(*options_.profile, saved);
    // The main window's placement is saved only while the frame exists.
    if (frame_) options_.profile->setValue(QString::fromLatin1(kMainPlacementKey), frame_->placement());
    saveRecentFiles();
    model::WriteSettingsFile(*options_.profile, prompt_, whole);
}

}  // namespace kravin::shell

namespace kravin::shell {

void ShellApplication::noteRecentFile(const std::string& path)
{
    // Empty paths, as of untitled projects, are ignored.
    if (path.empty()) return;
    addRecentFile(recentFiles_, path);
    recentFilesChanged();
}

void ShellApplication::forgetRecentFile(const std::string& path)
{
    removeRecentFile(recentFiles_, path);
    recentFilesChanged();
}

void ShellApplication::recentFilesChanged()
{
    // The frame's menu follows the list before it is written.
    if (frame_) frame_->setRecentFiles(recentFiles_);
    // Kept at once: another instance, or this one ended without its exit, reads the list as it is.
    if (!options_.profile) return;
    saveRecentFiles();
    model::WriteSettingsFile(*options_.profile, prompt_);
}

void ShellApplication::loadRecentFiles()
{
    recentFiles_.clear();
    // Keys run File1 to File kRecentFileCount; only absolute paths are kept.
    for (std::size_t i = 1; i <= kRecentFileCount; ++i) {
        const QString path = options_.profile->value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        // A relative entry (kept by older versions) names another file from each folder.
        if (path.startsWith(QLatin1Char('/'))) recentFiles_.push_back(path.toStdString());
    }
}

void ShellApplication::saveRecentFiles()
{
    // Slots beyond the list are removed, so a shorter list leaves no stale entries.
    for (std::size_t i = 0; i < kRecentFileCount; ++i) {
        const QString key = QStringLiteral("Recent File List/File%1").arg(i + 1);
        if (i < recentFiles_.size())
            options_.profile->setValue(key, QString::fromStdString(recentFiles_[i]));
        else
            options_.profile->remove(key);
    }
}

}  // namespace kravin::shell

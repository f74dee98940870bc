/*
 * Builds and runs the application's main window: an MDI area with one child frame per view kind,
 * and one QAction per command id shown in the menus and tool bar. refresh takes a CommandContext
 * snapshot from the project, the view hooks and the online flags. It asks commandEnabled for each
 * frame command and the active view for each view command, then updates the title. A triggered
 * action goes through trigger, which refreshes, checks the action, runs it from the command table
 * or the view's runCommand, and refreshes again. Child frames report their end through onGone to
 * childGone.
 */
#include "main_frame.h"

#include "child_frame.h"
#include "command_ids.h"
#include "icons.h"
#include "recent_files.h"
#include "shared_dialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace kravin::shell {

namespace {

// About how many characters of a path a recent-file entry shows.
constexpr int kRecentLabelChars = 64;

// The fallback is a member of the frame, so the returned reference stays valid as long as the
// frame does.
ViewHooks& hooksOf(ShellContext& c, ViewHooks& fallback) { return c.viewHooks ? *c.viewHooks : fallback; }

// Commands the active view may take over: a view answers them with the
// invokable methods isCommandEnabled(int) and runCommand(int).
bool viewCommandEnabled(QWidget* view, int id, bool* enabled)
{
    // The lookup needs the normalized signature. A view without the method leaves *enabled
    // unchanged and returns false, which refresh reads as not answering.
    if (!view || view->metaObject()->indexOfMethod("isCommandEnabled(int)") < 0) return false;
    bool result = false;
    // DirectConnection calls the method at once on this thread, so result holds the view's answer
    // when it returns.
    QMetaObject::invokeMethod(view, "isCommandEnabled", Qt::DirectConnection, Q_RETURN_ARG(bool, result), Q_ARG(int, id));
    *enabled = result;
    return true;
}

bool viewRunCommand(QWidget* view, int id)
{
    if (!view || view->metaObject()->indexOfMethod("runCommand(int)") < 0) return false;
    // The result tells whether the call went through, not what the view did with the command.
    return QMetaObject::invokeMethod(view, "runCommand", Qt::DirectConnection, Q_ARG(int, id));
}

// For these ids refresh ignores commandEnabled and asks the active view instead, and run hands
// them to the view when the table does not run them.
constexpr int kViewCommandIds[] = {cmd::EditUndo,      cmd::EditRedo,    cmd::EditCut,     cmd::EditCopy,
                                   cmd::EditPaste,     cmd::EditDelete,  cmd::EditSelectAll, cmd::EditComment,
                                   cmd::AlignLeft,     cmd::AlignCenter, cmd::AlignRight};

bool isViewCommand(int id)
{
    for (int v : kViewCommandIds)
        if (v == id) return true;
    return false;
}

}  // namespace

MainFrame::MainFrame(ShellContext& context, QWidget* parent)
    : QMainWindow(parent),
      context_(context),
      views_(*this, hooksOf(context, defaultHooks_)),
      projectCommands_(*context.project, *context.prompt, context.language, hooksOf(context, defaultHooks_), views_)
{
    setWindowIcon(applicationIcon());
    mdi_ = new QMdiArea(this);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    // The actions must exist before the menus and tool bar, which look them up by id;
    // addFrameCommands fills the table that hasHandler consults.
    addFrameCommands();
    buildActions();
    buildMenus();
    buildToolBar();
    buildStatusBar();

    // 1025 x 580, centred on the work area.
    resize(1025, 580);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // 512 and 290 are about half the initial 1025 by 580 size, putting the window's centre on
        // the work area's centre.
        move(area.x() + area.width() / 2 - 512, area.y() + area.height() / 2 - 290);
    }

    // Every 300 ms blink swaps the online monitor icon and also calls refresh, so command states
    // follow changes that send no signal of their own.
    blinkTimer_ = new QTimer(this);
    blinkTimer_->setInterval(300);
    connect(blinkTimer_, &QTimer::timeout, this, &MainFrame::blink);
    blinkTimer_->start();
    // Activating another child changes which view commands are enabled and the title, so refresh
    // runs on each activation.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { refresh(); });
    refresh();
}

MainFrame::~MainFrame()
{
    // The timer and the activation signal are cut first, so no refresh runs while the frame is
    // being torn down.
    views_.beginShutdown();
    blinkTimer_->stop();
    disconnect(mdi_, nullptr, this, nullptr);
    // onGone is cleared, so deleting the MDI area below does not call childGone back into the
    // frame map and view manager.
    for (auto& [kind, frame] : frames_)
        if (frame) frame->onGone = nullptr;
    // The child frames refer to the view manager: they go while it lives.
    delete mdi_;
    mdi_ = nullptr;
}

QAction* MainFrame::action(int id) const
{
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

ChildFrame* MainFrame::frame(ViewKind kind) const
{
    const auto it = frames_.find(kind);
    return it == frames_.end() ? nullptr : it->second.data();
}

void MainFrame::buildActions()
{
    const int ids[] = {cmd::FileNew,       cmd::FileOpen,        cmd::FileSave,           cmd::FileSaveAs,
                       cmd::FilePrint,     cmd::ToolPrint,       cmd::ToolPreview,        cmd::FileBulkPrint,
                       cmd::FileProperties, cmd::FileExit,       cmd::EditUndo,           cmd::EditRedo,
                       cmd::EditCut,       cmd::EditCopy,        cmd::EditPaste,          cmd::EditDelete,
                       cmd::EditSelectAll, cmd::EditComment,     cmd::AlignLeft,          cmd::AlignCenter,
                       cmd::AlignRight,    cmd::ViewSystem,      cmd::ViewDenTan,         cmd::ViewBlkList,
                       cmd::ViewAnaTan,    cmd::ViewSeqBlk,      cmd::ViewLadder,         cmd::ViewRegMonitor,
                       cmd::OnlineMonitor, cmd::Ht9Simulation,   cmd::Option,             cmd::PortSettingDelete,
                       cmd::WindowTileVertical, cmd::WindowTileHorizontal, cmd::WindowCascade, cmd::HelpBlockList,
                       cmd::HelpAbout,     cmd::HelpLadderKeys,  cmd::ToolHelp};
    // Each action carries its id as data and as the object name "cmd<id>". The status tip is the
    // menu text without its '&' mnemonic marks, so "&Open" shows as "Open".
    for (int id : ids) {
        auto* a = new QAction(commandIcon(id), text(id), this);
        a->setData(id);
        a->setObjectName(QStringLiteral("cmd%1").arg(id));
        a->setStatusTip(a->text().remove(QLatin1Char('&')));
        // Every action goes through trigger, never straight to a handler, so the enable check is
        // repeated at the moment of use.
        connect(a, &QAction::triggered, this, [this, id] { trigger(id); });
        actions_[id] = a;
    }
    // Only the edit commands get shortcuts; they reach the active view through run.
    action(cmd::EditUndo)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    action(cmd::EditRedo)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    action(cmd::EditCut)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    action(cmd::EditCopy)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    action(cmd::EditPaste)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    action(cmd::EditDelete)->setShortcut(QKeySequence(Qt::Key_Delete));
}

void MainFrame::buildMenus()
{
    // A zero id stands for a separator.
    const auto add = [this](int menu, std::initializer_list<int> ids) {
        QMenu* m = menuBar()->addMenu(menuTitle(menu, context_.language));
        m->setObjectName(QStringLiteral("menu%1").arg(menu));
        QAction* separator = nullptr;
        for (int id : ids) {
            if (id == 0)
                separator = m->addSeparator();
            else
                m->addAction(action(id));
        }
        // The File menu's last separator, the one before Exit, is kept as beforeExit_ so the
        // recent-file entries can be inserted before it.
        if (menu == 0) {
            fileMenu_ = m;
            beforeExit_ = separator;
        }
    };
    add(0, {cmd::FileNew, cmd::FileOpen, cmd::FileSave, cmd::FileSaveAs, 0, cmd::FilePrint, cmd::FileBulkPrint, 0,
            cmd::FileProperties, 0, cmd::FileExit});
    add(1, {cmd::EditUndo, cmd::EditRedo, 0, cmd::EditCut, cmd::EditCopy, cmd::EditPaste, cmd::EditDelete, 0,
            cmd::EditSelectAll, cmd::EditComment});
    add(2, {cmd::ViewSystem, cmd::ViewDenTan, cmd::ViewBlkList, cmd::ViewAnaTan, cmd::ViewSeqBlk, cmd::ViewLadder, 0,
            cmd::ViewRegMonitor});
    add(3, {cmd::OnlineMonitor, cmd::Ht9Simulation, 0, cmd::Option, cmd::PortSettingDelete});
    add(4, {cmd::WindowTileVertical, cmd::WindowTileHorizontal, cmd::WindowCascade});
    add(5, {cmd::HelpBlockList, cmd::HelpAbout, cmd::HelpLadderKeys});
}

void MainFrame::buildToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Standard"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(true);
    // 0 is a separator and -1 marks where the zoom combo box goes, after the print commands.
    const int ids[] = {cmd::FileNew,     cmd::FileOpen,   cmd::FileSave,    0,
                       cmd::EditCut,     cmd::EditCopy,   cmd::EditPaste,   cmd::EditDelete,
                       0,                cmd::EditUndo,   cmd::EditRedo,    0,
                       cmd::ToolPrint,   cmd::ToolPreview, -1,              0,
                       cmd::ViewSystem,  cmd::ViewDenTan, cmd::ViewBlkList, cmd::ViewAnaTan,
                       cmd::ViewSeqBlk,  cmd::ViewLadder, 0,                cmd::OnlineMonitor,
                       cmd::Ht9Simulation, 0,             cmd::AlignLeft,   cmd::AlignCenter,
                       cmd::AlignRight,  cmd::EditComment, 0,               cmd::ToolHelp};
    for (int id : ids) {
        if (id == 0) {
            bar->addSeparator();
        } else if (id == -1) {
            zoom_ = new QComboBox(bar);
            zoom_->setObjectName(QStringLiteral("zoomBox"));
            zoom_->setEditable(false);
            zoom_->setFixedWidth(65);
            for (const char* entry : kZoomEntries) zoom_->addItem(QString::fromLatin1(entry));
            // Index 2 is "100%" in kZoomEntries.
            zoom_->setCurrentIndex(2);
            zoom_->setToolTip(text(cmd::ZoomBox));
            // activated fires only on a user choice, so setCurrentIndex in syncZoomBox does not
            // send the text back to the view.
            connect(zoom_, &QComboBox::activated, this, [this](int index) { applyZoomText(zoom_->itemText(index)); });
            bar->addWidget(zoom_);
        } else {
            bar->addAction(action(id));
        }
    }
}

void MainFrame::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    // The lock-key panes of the status bar; their state is not known here.
    for (const char* name : {"KANA", "CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(bar);
        pane->setObjectName(QString::fromLatin1(name));
        pane->setMinimumWidth(40);
        bar->addPermanentWidget(pane);
    }
}

std::optional<ViewKind> MainFrame::activeKind() const
{
    // The MDI area's active subwindow wins when it is a child frame.
    if (auto* sub = qobject_cast<ChildFrame*>(mdi_->activeSubWindow())) return sub->kind();
    // Without window focus (as offscreen) the frame on top counts as active.
    const QList<QMdiSubWindow*> list = mdi_->subWindowList(QMdiArea::StackingOrder);
    // StackingOrder lists bottom to top, so the walk starts at the end; hidden frames are skipped.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (auto* sub = qobject_cast<ChildFrame*>(*it); sub && sub->isVisible()) return sub->kind();
    return std::nullopt;
}

QWidget* MainFrame::activeView() const
{
    const auto kind = activeKind();
    if (!kind) return nullptr;
    ChildFrame* f = frame(*kind);
    return f ? f->view() : nullptr;
}

CommandContext MainFrame::commandContext()
{
    // This is a fresh snapshot each time; without online flags in the context every online field
    // keeps its default (offline, no bus, no monitor).
    CommandContext c;
    c.projectOpen = context_.project->isOpen();
    c.projectUntitled = context_.project->isUntitled();
    c.active = activeKind();
    for (int k = 0; k < kViewKindCount; ++k) c.frameOpen[k] = views_.frameExists(static_cast<ViewKind>(k));
    ViewHooks& hooks = context_.viewHooks ? *context_.viewHooks : defaultHooks_;
    c.currentCard = hooks.currentCard();
    c.seqBlockIsLadder = hooks.seqBlockIsLadder();
    if (const OnlineFlags* o = context_.online) {
        c.online = o->online;
        c.busMode = o->busMode;
        c.monitorRan = o->monitorRan;
        c.ht9PortOpen = o->ht9PortOpen;
        c.regMonitorShown = o->regMonitorShown;
        c.regMonitorHidden = o->regMonitorHidden;
    }
    c.ht9CommandFlag = views_.commandFlags().ht9Command;
    return c;
}

// A frame command counts only when the command table reports it enabled; view commands are
// excluded here, as the active view decides them.
bool MainFrame::hasHandler(int id) const { return !isViewCommand(id) && commands_.enabled(id); }

void MainFrame::refresh()
{
    const CommandContext c = commandContext();
    QWidget* view = activeView();
    for (auto& [id, a] : actions_) {
        bool enabled = commandEnabled(id, c);
        if (isViewCommand(id)) {
            // Only a view that answers a command runs it.
            bool byView = false;
            // The frame-level rule is overridden: with no active view, or one without
            // isCommandEnabled, the action is off.
            enabled = viewCommandEnabled(view, id, &byView) && byView;
        } else {
            enabled = enabled && hasHandler(id);
        }
        a->setEnabled(enabled);
    }
    // The zoom box is a widget rather than an action, so its state is set apart: it needs an open
    // project with a System, DenTan or AnaTan view active.
    if (zoom_) zoom_->setEnabled(commandEnabled(cmd::ZoomBox, c));
    updateTitle();
    Q_EMIT commandsRefreshed();
}

void MainFrame::setRecentFiles(const std::vector<std::string>& paths)
{
    // The old entries, including their trailing separator, leave the menu now and are deleted once
    // control is back in the event loop.
    for (QAction* a : recentActions_) {
        fileMenu_->removeAction(a);
        a->deleteLater();
    }
    recentActions_.clear();
    // With no paths, neither entries nor their separator are shown.
    if (paths.empty()) return;
    // A long path is cut in the middle, so the menu stays narrower than the screen; the
    // status bar shows it whole.
    const QFontMetrics metrics = fileMenu_->fontMetrics();
    // The label width is the smaller of 64 average characters and half the work area's width. For
    // example, a 7-pixel average gives 448 px, capped at 400 on an 800-pixel-wide area.
    const int maxWidth = std::min(metrics.averageCharWidth() * kRecentLabelChars, screen()->availableGeometry().width() / 2);
    const auto width = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    std::size_t i = 0;
    for (const std::string& path : paths) {
        const QString file = QString::fromStdString(path);
        // recentFileLabel gets the zero-based index before the increment; the object name then
        // uses the one-based number, "recent1" for the first.
        auto* a = new QAction(recentFileLabel(i, shortenedPath(file, maxWidth, width)), this);
        a->setObjectName(QStringLiteral("recent%1").arg(++i));
        a->setStatusTip(file);
        // The handler opens the full path rather than the shortened label and refreshes because
        // the project state may have changed. Only a missing or failed open is reported through
        // recentFileFailed.
        connect(a, &QAction::triggered, this, [this, file] {
            const std::optional<model::OpenOutcome> result = projectCommands_.fileOpenPath(file.toStdString());
            refresh();
            if (result == model::OpenOutcome::Missing || result == model::OpenOutcome::Failed)
                Q_EMIT recentFileFailed(file);
        });
        // The entries go before the separator ahead of Exit, in path order, and the new separator
        // after them closes the group.
        fileMenu_->insertAction(beforeExit_, a);
        recentActions_ << a;
    }
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    fileMenu_->insertAction(beforeExit_, separator);
    recentActions_ << separator;
}

void MainFrame::updateTitle()
{
    std::optional<std::string> child;
    // The child part is the active view's own window title, which createFrame fills when the view
    // leaves it empty.
    if (QWidget* view = activeView()) child = view->windowTitle().toStdString();
    std::optional<std::string> project;
    if (context_.project->isOpen()) project = context_.project->displayName();
    // The application name is a resource message in the frame's language, and frameTitle adds the
    // child and [project] parts to it.
    setWindowTitle(QString::fromStdString(frameTitle(res::message(57344, context_.language), child, project)));
}

bool MainFrame::trigger(int id)
{
    // Refreshing first brings the enable states up to date, so a shortcut cannot run a command the
    // current state disables. An id without an action is not checked and still runs.
    refresh();
    QAction* a = action(id);
    if (a && !a->isEnabled()) return false;
    run(id);
    refresh();
    return true;
}

void MainFrame::run(int id)
{
    // The command table comes first; a view command it does not run goes to the active view's
    // runCommand, and any other unhandled id does nothing.
    if (!commands_.run(id) && isViewCommand(id)) viewRunCommand(activeView(), id);
}

void MainFrame::addFrameCommands()
{
    CommandTable& t = commands_;
    ProjectCommands& p = projectCommands_;
    // The handlers capture the project commands, the view manager or this, all parts of the frame,
    // so they live as long as the table.
    t.add(cmd::FileNew, [&p] { p.fileNew(); });
    t.add(cmd::FileOpen, [&p] { p.fileOpen(); });
    t.add(cmd::FileSave, [&p] { p.fileSave(); });
    t.add(cmd::FileSaveAs, [&p] { p.fileSaveAs(); });
    t.add(cmd::FileProperties, [&p] { p.fileProperties(); });
    t.add(cmd::FileExit, [this] { close(); });
    ViewManager& v = views_;
    t.add(cmd::ViewSystem, [&v] { v.openSystem(); });
    t.add(cmd::ViewDenTan, [&v] { v.openDenTan(); });
    t.add(cmd::ViewBlkList, [&v] { v.openBlkList(); });
    t.add(cmd::ViewAnaTan, [&v] { v.openAnaTan(); });
    t.add(cmd::ViewSeqBlk, [&v] { v.openSeqBlk(); });
    t.add(cmd::ViewLadder, [&v] { v.openLadder(); });
    t.add(cmd::Ht9Simulation, [&v] { v.openHt9(); });
    // Qt::Horizontal splits the width, laying the windows side by side; Qt::Vertical stacks them.
    t.add(cmd::WindowTileVertical, [this] { tile(Qt::Horizontal); });
    t.add(cmd::WindowTileHorizontal, [this] { tile(Qt::Vertical); });
    t.add(cmd::WindowCascade, [this] { mdi_->cascadeSubWindows(); });
    // The help commands stay enabled; without the file they do nothing.
    t.add(cmd::HelpBlockList, [this] {
        const QString pdf = context_.helpDir + QStringLiteral("/ItemList.pdf");
        if (QFileInfo::exists(pdf)) QDesktopServices::openUrl(QUrl::fromLocalFile(pdf));
    });
    t.add(cmd::HelpLadderKeys, [this] { toggleLadderKeyHelp(); });
    // In the ladder view the key help toggles, and in every other case the block list PDF opens;
    // both go through run to the same handlers.
    t.add(cmd::ToolHelp,
          [this] { run(activeKind() == ViewKind::Ladder ? cmd::HelpLadderKeys : cmd::HelpBlockList); });
    // showAbout is reached by name through the meta-object system, so it must stay invokable.
    t.add(cmd::HelpAbout, [this] { QMetaObject::invokeMethod(this, "showAbout"); });
}

void MainFrame::toggleLadderKeyHelp()
{
    // When the help is up, the command closes it by deleting it; otherwise a new one is made,
    // which also deletes itself when the user closes it.
    if (ladderKeyHelp_) {
        delete ladderKeyHelp_.data();
        return;
    }
    auto* help = new editors::LadderKeyHelpDialog(context_.language, this);
    help->setAttribute(Qt::WA_DeleteOnClose);
    ladderKeyHelp_ = help;
    help->show();
}

void MainFrame::tile(Qt::Orientation direction)
{
    QList<QMdiSubWindow*> windows;
    // Creation order fixes the left-to-right or top-to-bottom placement, and hidden or minimized
    // windows take no share.
    for (QMdiSubWindow* w : mdi_->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && !w->isMinimized()) windows << w;
    if (windows.isEmpty()) return;
    const QRect area = mdi_->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[i];
        if (w->isMaximized()) w->showNormal();
        if (direction == Qt::Horizontal) {
            // The edges come from integer division of the whole size, so shares differ by at most
            // a pixel and cover it exactly. For example, width 1000 over three windows gives
            // 0–333, 333–666 and 666–1000.
            const int x0 = area.width() * i / n, x1 = area.width() * (i + 1) / n;
            w->setGeometry(x0, 0, x1 - x0, area.height());
        } else {
            const int y0 = area.height() * i / n, y1 = area.height() * (i + 1) / n;
            w->setGeometry(0, y0, area.width(), y1 - y0);
        }
    }
}

bool MainFrame::sendCommand(int kind, int id)
{
    // A negative kind addresses the frame itself: only OnlineStop is accepted there, and only when
    // an onlineStopped service is set.
    if (kind < 0) {
        if (id != cmd::OnlineStop || !context_.services.onlineStopped) return false;
        context_.services.onlineStopped();
        refresh();
        return true;
    }
    // Nothing reaches a view while the view manager is closing all views.
    if (kind >= kViewKindCount || views_.closingAllViews()) return false;
    ChildFrame* f = frame(static_cast<ViewKind>(kind));
    return f && viewRunCommand(f->view(), id);
}

std::optional<PrintSettings> MainFrame::choosePrintSettings(
    bool fromToolbar, const std::function<std::optional<PrintSettings>(int scale)>& askScale)
{
    const auto kind = activeKind();
    std::optional<PrintSettings> settings;
    if (fromToolbar) {
        int scale = 100;
        // The tool bar print uses the zoom box text as its scale. A text that does not parse
        // leaves 100, and fit stays off.
        parseZoomText(zoom_->currentText().toStdString(), true, &scale);
        settings = printSettingsFor(kind, scale, false);
    } else if (kind == ViewKind::DenTan || kind == ViewKind::AnaTan) {
        if (!askScale) return std::nullopt;
        const auto chosen = askScale(100);
        if (!chosen) return std::nullopt;
        settings = printSettingsFor(kind, chosen->scale, chosen->fit);
    } else {
        settings = printSettingsFor(kind, 100, false);
    }
    // Only a successful choice replaces the settings kept for the next print.
    if (settings) printSettings_ = settings;
    return settings;
}

int MainFrame::applyZoomText(const QString& zoomText)
{
    int value = 0;
    const auto kind = activeKind();
    const int result = parseZoomText(zoomText.toStdString(), kind.has_value(), &value);
    if (result != 0) return result;
    // parseZoomText returns 0 only with an active kind, so *kind is set here; a view without
    // setZoom gets nothing.
    if (viewTakesZoom(*kind)) {
        if (QWidget* view = activeView(); view && view->metaObject()->indexOfMethod("setZoom(int)") >= 0)
            QMetaObject::invokeMethod(view, "setZoom", Qt::DirectConnection, Q_ARG(int, value));
    }
    return 0;
}

void MainFrame::syncZoomBox(double scale)
{
    // A scale shown as an entry selects it. Any other scale, such as 0.8 giving "80%", saves the
    // settings through the service when set and resets the box to "100%" without touching the
    // view.
    const int index = zoom_->findText(QString::fromStdString(zoomText(scale)));
    if (index >= 0) {
        zoom_->setCurrentIndex(index);
        return;
    }
    if (context_.services.saveSettings) context_.services.saveSettings();
    zoom_->setCurrentIndex(2);
}

void MainFrame::blink()
{
    blinkPhase_ = !blinkPhase_;
    const bool online = context_.online && context_.online->online;
    // While online the icon alternates between its two images on each tick; offline it shows the
    // off image and the plain command text.
    const int image = online ? (blinkPhase_ ? 1 : 0) : 2;
    QAction* a = action(cmd::OnlineMonitor);
    const QString label = online ? res::qmessage(32813, context_.language) : text(cmd::OnlineMonitor);
    // Text and icon are set only on change, so the tick does not redo them every 300 ms.
    if (a->text() != label) a->setText(label);
    if (image != shownOnlineImage_) {
        a->setIcon(onlineIcon(image == 0 ? OnlineImage::OnA : image == 1 ? OnlineImage::OnB : OnlineImage::Off));
        shownOnlineImage_ = image;
    }
    refresh();
}

bool MainFrame::createFrame(ViewKind kind, const FrameGeometry& geometry)
{
    // The view comes from the makeView service when it gives one, else it is a placeholder for the
    // kind; either way it ends with a title for updateTitle to show.
    QWidget* view = context_.services.makeView ? context_.services.makeView(kind) : nullptr;
    if (!view) view = new PlaceholderView(kind, viewTitle(kind, context_.language));
    if (view->windowTitle().isEmpty()) view->setWindowTitle(viewTitle(kind, context_.language));
    auto* sub = new ChildFrame(kind, views_);
    sub->setObjectName(QStringLiteral("frame%1").arg(static_cast<int>(kind)));
    sub->setView(view);
    sub->setWindowIcon(applicationIcon());
    if (context_.services.decorateFrame) context_.services.decorateFrame(kind, *sub);
    // The destructor clears this before tearing down the MDI area.
    sub->onGone = [this](ChildFrame* f) { childGone(f); };
    mdi_->addSubWindow(sub);
    sub->setGeometry(geometry.rect.x, geometry.rect.y, geometry.rect.width, geometry.rect.height);
    // frames_ keeps one frame per kind; a newer frame of the same kind replaces the entry, and
    // childGone erases only an entry that still points at the frame that went.
    frames_[kind] = sub;
    // A hidden frame is placed and kept but neither activated nor announced through viewShown.
    if (geometry.hidden) {
        sub->hide();
    } else if (geometry.maximized) {
        sub->showMaximized();
    } else {
        sub->show();
    }
    if (!geometry.hidden) {
        mdi_->setActiveSubWindow(sub);
        Q_EMIT viewShown(static_cast<int>(kind));
    }
    refresh();
    return true;
}

void MainFrame::childGone(ChildFrame* f)
{
    const ViewKind kind = f->kind();
    const auto it = frames_.find(kind);
    // The view manager gets the placement of every frame that goes, even one no longer in the map.
    if (it != frames_.end() && it->second == f) frames_.erase(it);
    views_.frameDestroyed(kind, f->placement());
    // The refresh is posted to the event loop instead of running in the middle of the frame's
    // removal.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void MainFrame::destroyFrame(ViewKind kind)
{
    if (ChildFrame* f = frame(kind)) f->destroyNow();
}

void MainFrame::raiseFrame(ViewKind kind, bool repaint)
{
    ChildFrame* f = frame(kind);
    if (!f) return;
    mdi_->setActiveSubWindow(f);
    f->raise();
    // Only the view repaints on request; the frame is activated and raised either way.
    if (repaint && f->view()) f->view()->update();
}

void MainFrame::post(std::function<void()> task)
{
    // A zero-delay single shot runs the task when the event loop is next reached, and it is
    // dropped if the frame is destroyed first, as this is the timer's context object.
    QTimer::singleShot(0, this, [task = std::move(task)] { task(); });
}

QByteArray MainFrame::placement() const
{
    // While the window is hidden and a placement is kept, from restorePlacement or closeEvent,
    // that copy is returned instead of saveGeometry.
    return isVisible() || keptPlacement_.isEmpty() ? saveGeometry() : keptPlacement_;
}

bool MainFrame::restorePlacement(const QByteArray& saved)
{
    if (saved.isEmpty() || !restoreGeometry(saved)) return false;
    keptPlacement_ = saved;  // until the window is shown
    return true;
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    // A non-zero answer from the save prompt keeps the window open.
    if (projectCommands_.askSaveProject() != 0) {
        event->ignore();
        return;
    }
    // As the window stands now, for the next run.
    keptPlacement_ = saveGeometry();
    // The view manager learns of the shutdown before any frame goes.
    views_.beginShutdown();
    // Every frame goes now, so its placement is kept for the settings.
    std::vector<QPointer<ChildFrame>> open;
    // The frames are copied into guarded pointers before any is destroyed, so the loop does not
    // walk frames_ while frames go, and a frame already gone is skipped.
    for (auto& [kind, f] : frames_) open.push_back(f);
    for (auto& f : open)
        if (f) f->destroyNow();
    event->accept();
}

}  // namespace kravin::shell

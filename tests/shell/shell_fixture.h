// The running shell on a temporary profile, the shipped tables and a scripted
// prompt, offscreen.
#pragma once

#include "KRAVinA.h"
#include "qt_app.h"
#include "scripted_prompt.h"
#include "shell_application.h"
#include "temp_dir.h"

// The services and features the tests reach through the application.
#include "block_list_logic.h"
#include "command_ids.h"
#include "child_frame.h"
#include "command_state.h"
#include "current_unit.h"
#include "info_bar.h"
#include "layer_undo_router.h"
#include "main_frame.h"
#include "monitor_port.h"
#include "online_monitor.h"
#include "online_shell.h"
#include "print_service.h"
#include "project.h"
#include "qt_prompt.h"
#include "qt_worker_question.h"
#include "sequence_views.h"
#include "station_undo.h"
#include "system_config.h"
#include "system_view_page.h"
#include "theme.h"
#include "unit_undo_host.h"
#include "view_bar.h"
#include "wait_for.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace kravin::test {

// Right-clicks at (a point of widget) as a hand does and takes the enabled entry of the
// context menu that carries command with Return, or leaves the menu with Escape when it has
// none; the text of the entry taken, empty when none was.
inline QString chooseFromContextMenu(QWidget* widget, QPoint at, int command)
{
    QString taken;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "no menu";
            return;
        }
        for (QAction* a : menu->actions())
            if (a->data().toInt() == command && a->isEnabled()) {
                taken = a->text();
                menu->setActiveAction(a);
            }
        QTest::keyClick(menu, taken.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return taken;
}

// The button with the given id on a bar of the frame's child of that kind; null when
// the child is not open or has none.
inline QPushButton* barButton(const shell::MainFrame& frame, shell::ViewKind kind, int id)
{
    shell::ChildFrame* f = frame.frame(kind);
    if (!f) return nullptr;
    for (shell::ViewBar* bar : f->findChildren<shell::ViewBar*>())
        if (QPushButton* b = bar->button(id)) return b;
    return nullptr;
}

// Answers every message box of the tool with OK while it lives, noting its texts and
// its parent.
class MessageBoxRecorder {
public:
    struct Box {
        QString text;
        QString detail;  // the informative text beneath
        QWidget* parent;
    };
    MessageBoxRecorder()
    {
        qtApp();  // its timer runs in the application's event loop, also before a start
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // The detail as it reads: without the places it may break at.
            boxes.push_back({box->text(), box->informativeText().remove(QChar(0x200B)), box->parentWidget()});
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start();
    }
    std::vector<Box> boxes;

private:
    QTimer timer_;
};

class ShellFixture : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<shell::ShellApplication> app;
    std::shared_ptr<QSettings> profile;
    shell::ShellServices services;  // handed to the frame at start
    std::shared_ptr<print::PrinterChooser> printerChooser;  // null: the print dialogs
    std::string helpDir;  // empty: the Help folder beside the tables, which has no files
    std::string programDir;  // empty: the shipped tables' folder; else the folder holding KRAVinTBL
    bool realPrompt = false;  // the tool's own message boxes instead of the scripted prompt

    void start(const std::optional<std::string>& path = std::nullopt, shell::ViewHooks* hooks = nullptr)
    {
        qtApp();
        // The per-user folders the tool makes stay out of the user's profile.
        QStandardPaths::setTestModeEnabled(true);
        shell::ShellOptions options;
        // The shipped tables are the KRAVinTBL folder of the sources.
        options.folders =
            shell::ShellFolders::besideProgram(programDir.empty() ? KRAVIN_SAMPLE_TABLES "/.." : programDir);
        profile = std::make_shared<QSettings>(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
        options.profile = profile;
        options.prompt = realPrompt ? nullptr : &prompt;
        options.viewHooks = hooks;
        options.services = services;
        options.printerChooser = printerChooser;
        if (!helpDir.empty()) options.folders.helpDir = helpDir;
        app = std::make_unique<shell::ShellApplication>(std::move(options));
        ASSERT_TRUE(shell::runStartup(*app, path));
    }

    void TearDown() override
    {
        if (app) shell::runShutdown(*app);
        app.reset();
        QCoreApplication::processEvents();
    }

    shell::MainFrame& frame() { return *app->mainFrame(); }

    // File/Save of the untitled project as name at path, through the New Project dialog.
    void saveAs(const std::string& name, const std::string& path)
    {
        prompt.dialog([=](model::ProjectDialogData& d) {
            d.name = name;
            d.location = path;
            return true;
        });
        ASSERT_TRUE(frame().trigger(shell::cmd::FileSave));
    }

    // Online Monitor again once the running monitor lets it stop, and the link is down.
    void stopMonitor()
    {
        ASSERT_TRUE(waitFor([&] { return shell::onlineCommandState(frame().commandContext()) == 2; }));
        ASSERT_TRUE(frame().trigger(shell::cmd::OnlineMonitor));
        ASSERT_TRUE(waitFor([&] { return !app->online().online; }));
    }
    // The monitor cycles every 20 ms and tells its end 50 ms after its last cycle.
    void quickMonitor()
    {
        using namespace std::chrono_literals;
        online::OnlineState::Waits waits;
        waits.cycleSlow = waits.cycleFast = 20ms;
        waits.afterRun = 50ms;
        app->onlineMonitor()->state().SetWaits(waits);
    }
    model::ProjectSession& session() { return *app->session(); }
    std::string title() { return frame().windowTitle().toStdString(); }

    // A QV200 in slot 1 of station 0 whose unit head holds the given block codes
    // (block number, "NNKKK" code); fill() edits the unit's image before it is written.
    void writeQv200Unit(std::initializer_list<std::pair<int, const char*>> blocks,
                        const std::function<void()>& fill = {})
    {
        writeUnit("QV200", blocks, fill);
    }

    // The same for a card of the given kind.
    void writeUnit(const char* card, std::initializer_list<std::pair<int, const char*>> blocks,
                   const std::function<void()>& fill = {})
    {
        const int kind = app->masters().card.find(card);
        ASSERT_GT(kind, 0);
        app->systemTables().cardKind[0][0] = kind;
        const std::string folder = session().projectRecord.workFolder;
        char head[500] = {};
        KRAVinA_Data_Get(0, 0, head, folder.c_str());
        std::memset(head, 0, sizeof head);
        for (const auto& [block, code] : blocks) std::memcpy(head + 5 * block, code, 5);
        if (fill) fill();
        ASSERT_EQ(KRAVinA_Data_Write(0, 0, head, folder.c_str()), 0);
    }
};

}  // namespace kravin::test

/*
 * Wires the card backup, restore and version synchronization commands of the system configuration
 * view to the running frame. The constructor fills a CardBackupContext and a VersionSyncContext
 * from the frame's services. It hands the first to a CardBackupCommands it owns and keeps the
 * second as a member. It then registers three entries in the system command table that call into
 * them. The callbacks capture the frame, the system commands and the online shell by pointer or
 * reference, so those must outlive this object.
 */
#include "shell_card_backup.h"

#include "main_frame.h"
#include "online_shell.h"
#include "open_pages.h"
#include "system_commands.h"
#include "system_view_page.h"

namespace kravin::shell {

ShellCardBackup::ShellCardBackup(MainFrame& frame, model::ProjectSession& session, model::UnitContext& unit,
                                 ModelUnitSelection& selection, model::Prompt& prompt, model::CStationUndo& undo,
                                 editors::SystemCommands& systemCommands, model::UserSettings& settings,
                                 const FieldNameTable& fieldNames, res::Language language,
                                 OnlineShell* online,
                                 SystemCommandTable& commands)
{
    MainFrame* f = &frame;
    CardBackupContext b;
    b.session = &session;
    b.unit = &unit;
    b.selection = &selection;
    b.prompt = &prompt;
    b.undo = &undo;
    // Dialogs sit over the system view when one is open, else over the main frame; the lookup runs
    // at each call, so a view opened or closed later is found.
    b.parent = [f]() -> QWidget* {
        if (ShellSystemView* view = systemViewOf(f)) return view;
        return f;
    };
    // With no system view open a change repaints nothing.
    b.changed = [f] {
        if (ShellSystemView* view = systemViewOf(f)) {
            view->RebuildDisplayData();
            view->requestRedraw(true);
        }
    };
    b.defaultPosition = [&systemCommands](int station, int card, int* x, int* y) {
        systemCommands.defaultPosition(station, card, x, y);
    };
    // The parent callback is copied before b is moved away, so the version sync context shares the
    // same lookup.
    const auto parent = b.parent;
    backup_ = std::make_unique<CardBackupCommands>(std::move(b));

    VersionSyncContext& v = versionSync_;
    v.unit = &unit;
    v.settings = &settings;
    v.fieldNames = &fieldNames;
    v.prompt = &prompt;
    v.language = language;
    v.parent = parent;
    // Without an online shell this gives -1, the Cancel answer of chooseDevice.
    v.chooseDevice = [online](const std::vector<int>& rows) {
        return online ? online->chooseConnectionDevice(rows) : -1;
    };
    // Null without an online shell; SynchronizeUnitVersion then shows message 9290 and stops.
    v.links = [online]() -> online::UnitLinks* { return online ? &online->commands().links() : nullptr; };
    // The version goes in as "Select version" places it.
    v.placeVersion = [f, &systemCommands](const std::string& model, const std::string& version) {
        systemCommands.PlaceDevice(false, model, version, true);
        if (ShellSystemView* view = systemViewOf(f)) view->requestRedraw(true);
    };

    using namespace editors::syscmd;
    // The entries capture this, so they must not run after this object is gone; the results of
    // backup, restore and the sync are dropped.
    commands.add(CardBackup, [this] { backup_->backup(); });
    commands.add(RestoreCard, [this] { backup_->restore(); });
    commands.add(SynchronizeVersion, [this] { SynchronizeUnitVersion(versionSync_); });
}

}  // namespace kravin::shell

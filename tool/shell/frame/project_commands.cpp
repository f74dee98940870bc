/*
 * Runs the File commands' project steps. Each command first settles unsaved work through
 * askSaveProject or checkEditComplete, then calls the project port, then calls openSystem on the
 * view manager. A ladder edit still pending in a view counts as a change, and commitLadder must
 * succeed before any save. Results follow askSaveProject: 0 to go on, -1 when cancelled, otherwise
 * the port's own result.
 */
#include "project_commands.h"

namespace kravin::shell {

ProjectCommands::ProjectCommands(ProjectPort& project, model::Prompt& prompt, res::Language language,
                                 ViewHooks& hooks, ViewManager& views)
    : project_(project), prompt_(prompt), language_(language), hooks_(hooks), views_(views)
{
}

int ProjectCommands::askSaveProject()
{
    bool ladderCounts = hooks_.ladderPending();
    if (const int nameId = hooks_.editModeViewNameId()) {
        const std::string name = res::message(nameId, language_);
        // A view in edit mode must be left first; anything but Ok cancels the whole command.
        if (prompt_.message(7000, {name}, model::Buttons::OkCancel, model::Icon::Warning) != model::Answer::Ok)
            return -1;
        // The view's edit is dropped; the project's other changes are still
        // offered for saving.
        ladderCounts = false;
    }
    // With nothing modified and no ladder edit counted, the command goes on without asking.
    if (!project_.isModified() && !ladderCounts) return 0;
    switch (prompt_.message(7001, {}, model::Buttons::YesNoCancel, model::Icon::Question)) {
    case model::Answer::Yes:
        // An edit the translation did not take stops the save.
        if (ladderCounts && !hooks_.commitLadder()) return -1;
        return project_.save();
    case model::Answer::No: return 0;
    default: return -1;
    }
}

int ProjectCommands::checkEditComplete()
{
    if (const int nameId = hooks_.editModeViewNameId()) {
        prompt_.message(7002, {res::message(nameId, language_)}, model::Buttons::Ok, model::Icon::Warning);
        return -1;
    }
    // Example: an unmodified project with no pending ladder edit gives -2.
    return project_.isModified() || hooks_.ladderPending() ? 0 : -2;
}

int ProjectCommands::fileNew()
{
    if (askSaveProject() != 0) return -1;
    // The views are closed before createUntitled, so a nonzero result returns with them already
    // closed.
    views_.closeAllViews();
    if (const int result = project_.createUntitled()) return result;
    views_.openSystem();
    return 0;
}

int ProjectCommands::fileOpen()
{
    if (askSaveProject() != 0) return -1;
    if (const int result = project_.openDialog()) return result;
    views_.openSystem();
    return 0;
}

std::optional<model::OpenOutcome> ProjectCommands::fileOpenPath(const std::string& path)
{
    if (askSaveProject() != 0) return std::nullopt;
    const model::OpenOutcome result = project_.openPath(path);
    // A refused path leaves the open project and its views alone.
    if (result == model::OpenOutcome::Opened || result == model::OpenOutcome::Failed) views_.openSystem();
    return result;
}

int ProjectCommands::save(bool as)
{
    if (checkEditComplete() == -1) return -1;
    // A ladder commit that fails returns -1 before the port saves anything.
    if (hooks_.ladderPending() && !hooks_.commitLadder()) return -1;
    return as ? project_.saveAs() : project_.save();
}

int ProjectCommands::fileSave() { return save(false); }
int ProjectCommands::fileSaveAs() { return save(true); }

int ProjectCommands::fileProperties()
{
    // A closed or untitled project has no properties to show.
    if (!project_.isOpen() || project_.isUntitled()) return -1;
    return project_.properties();
}

}  // namespace kravin::shell

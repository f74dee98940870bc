#include "session_project.h"

#include "text_codec.h"

namespace kravin::shell {

std::string SessionProject::displayName() const { return model::cp932ToUtf8(session_.g_projectName); }

void SessionProject::newProject()
{
    session_.NewProject();
    tell();
}

int SessionProject::createUntitled()
{
    const int result = session_.CreateUntitledProject();
    tell();
    return result;
}

int SessionProject::openDialog()
{
    // A cancelled or refused choice leaves the open project and its views alone.
    const int result = session_.OpenProjectDialog();
    if (result == 0) tell();
    return result;
}

void SessionProject::cleanup()
{
    session_.CleanupWorkFolder();
    tell();
}

model::OpenOutcome SessionProject::openPath(const std::string& path)
{
    // A load that fails shows its reason and falls back to a new untitled
    // project, so the record never keeps pointing at that archive.
    const model::OpenOutcome result = session_.OpenProjectFile(path);
    if (result == model::OpenOutcome::Opened || result == model::OpenOutcome::Failed) tell();
    return result;
}

}  // namespace kravin::shell

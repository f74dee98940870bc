/*
 * Runs the life of a project: its .KRA archive, the work folder it is extracted into under the
 * temp folder, and the header and system tables the KRAVinA library reads from there. NewProject,
 * OpenProjectFile and LoadProject create or extract a work folder, check every entry, load the
 * system and set the g_project globals. SaveProject, SaveProjectAs and EditProjectProperties write
 * header and tables back into the work folder, and WriteProjectFile packs that folder into the
 * archive. workLock guards the work folder and lock the archive; lock passes to the new archive on
 * a save and is released by CleanupWorkFolder. Failures are shown through Prompt by message
 * number, often with the file and cause beneath.
 */
#include "project.h"

#include "KRAVinA.h"
#include "entry_reader.h"
#include "save_target.h"
#include "text_codec.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>

#ifndef KRAVIN_PRODUCT_VERSION
// The version stamped into projects when the build defines none.
#define KRAVIN_PRODUCT_VERSION "0.0.0"
#endif

namespace fs = std::filesystem;

namespace kravin::model {
namespace {

// One description|pattern pair ended by a double bar; only .KRA files are offered.
constexpr const char* kFileFilter = "KRAV File (*.KRA)|*.KRA||";

// Cuts text with trimDbcs to at most width - 1 bytes and zero-fills the rest, so the field always
// ends in at least one zero byte. E.g. width 9 and a 10-byte text: 8 bytes kept, 1 zero. dst must
// have width bytes.
void setField(char* dst, std::size_t width, const std::string& text)
{
    const std::string kept = trimDbcs(text, width - 1);
    std::memcpy(dst, kept.data(), kept.size());
    std::memset(dst + kept.size(), 0, width - kept.size());
}

// Compares after uppercasing, so "a.kra" and "a.Kra" both match; a path with no extension gives an
// empty string and fails.
bool hasKraExtension(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".KRA";
}

}  // namespace

// ---- ProjectRecord ----

std::string ProjectRecord::headerName() const
{
    return fieldText(header.data() + headcopy::name, headcopy::nameWidth);
}

std::string ProjectRecord::headerText2() const
{
    return fieldText(header.data() + headcopy::text2, headcopy::text2Width);
}

std::string ProjectRecord::headerComment() const
{
    return fieldText(header.data() + headcopy::comment, headcopy::commentWidth);
}

// Written through setField, so an over-long name is cut and the field zero-padded. text2 has no
// setter here; LoadProject fills it from the header read.
void ProjectRecord::setHeaderName(const std::string& cp932)
{
    setField(header.data() + headcopy::name, headcopy::nameWidth, cp932);
}

void ProjectRecord::setHeaderComment(const std::string& cp932)
{
    setField(header.data() + headcopy::comment, headcopy::commentWidth, cp932);
}

// ---- free helpers ----

int StampProjectVersion()
{
    // A fixed prefix joined to KRAVIN_PRODUCT_VERSION; the result is KRAVinA_Proj_Set_Version's
    // return.
    const std::string text = std::string("ORVANTEK KRAV3 Version ") + KRAVIN_PRODUCT_VERSION;
    return KRAVinA_Proj_Set_Version(text.c_str());
}

std::string GetDesktopFolder()
{
    // Falls back to the home folder when the desktop location is empty or not an existing
    // directory; the error_code form keeps is_directory from throwing.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    std::error_code ec;
    if (!desktop.isEmpty() && fs::is_directory(desktop.toStdString(), ec)) return desktop.toStdString();
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString();
}

std::string FormatNowText()
{
    // Local time as YYYY/MM/DD hh:mm:ss through the POSIX re-entrant localtime_r; 96 bytes leave
    // room beyond the 19 characters even for out-of-range fields.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

std::string ResolveArchivePath(const std::string& target, const std::string& desktopFolder)
{
    // A bare file name goes into desktopFolder and .KRA is added unless the extension already is
    // one in any case: "plant" becomes desktopFolder/plant.KRA, "plant.kra" keeps its name. The
    // result is absolute, so the same archive compares equal from any folder.
    std::string path = target;
    if (!fs::path(path).has_parent_path()) path = (fs::path(desktopFolder) / path).string();
    if (!hasKraExtension(path)) path += ".KRA";
    return AbsolutePath(path);
}

bool AskReplace(Prompt& prompt, const std::string& writtenPath)
{
    std::error_code ec;
    // Nothing at the path, or an exists check that fails, means no question; otherwise 7089 names
    // the file and only Yes allows the replace.
    if (!fs::exists(writtenPath, ec)) return true;
    return prompt.message(7089, {writtenPath}, Buttons::YesNo, Icon::Warning) == Answer::Yes;
}

// ---- ProjectSession ----

ProjectSession::ProjectSession(const CardKindMasters& masters, SystemConfigTables& tables, Prompt& prompt,
                               ProjectEnvironment environment, ProjectHooks hooks)
    : masters_(masters), tables_(tables), prompt_(prompt), env_(std::move(environment)), hooks_(std::move(hooks))
{
    // Empty folders in the environment are filled from defaults before any of them is used.
    if (env_.tempFolder.empty()) env_.tempFolder = TempFolder();
    if (env_.desktopFolder.empty()) env_.desktopFolder = GetDesktopFolder();
    // Work folders left by crashed runs go; those of running instances are locked.
    RemoveStaleWorkFolders(env_.tempFolder);
    // A file of the open project found damaged by a later read is said once, naming it.
    SetEntryDamageReport([this](const std::string& entry) { show(7085, {entry}, Buttons::Ok, Icon::Error); });
}

ProjectSession::~ProjectSession()
{
    // The damage hook is cleared first, since it captures this; cleanup then releases the archive
    // lock and removes the work folder.
    SetEntryDamageReport({});
    CleanupWorkFolder();
}

Answer ProjectSession::show(int id, const MessageArgs& args, Buttons buttons, Icon icon)
{
    return prompt_.message(id, args, buttons, icon);
}

std::string ProjectSession::LoadResString(int id) const
{
    return res::message(id, env_.language);
}

std::string ProjectSession::untitledFileName() const
{
    // Resource string 61449 in the session's language, plus .KRA.
    return LoadResString(61449) + ".KRA";
}

int ProjectSession::NewProject()
{
    // Releases the archive lock and drops the old work folder, resets the header to the untitled
    // name converted to CP932 with an empty comment, creates the files and loads them; untitled
    // set to 1 makes LoadProject skip extraction.
    CleanupWorkFolder();
    projectRecord.setHeaderName(utf8ToCp932(LoadResString(61449)));
    projectRecord.setHeaderComment({});
    projectRecord.untitled = 1;
    std::string folder;
    if (CreateProjectFiles(folder) != 0) {
        // Its box has said why; no project is open, as before the first one. The empty
        // work folder goes with the next project or at the end.
        g_projectOpen = 0;
        g_projectName.clear();
        g_projectComment.clear();
        return -1;
    }
    return LoadProject();
}

int ProjectSession::CreateUntitledProject() { return NewProject(); }

int ProjectSession::CreateProjectFiles(std::string& workFolder)
{
    // A fresh temp work folder is made and locked, and KRAVinA_Proj_Create builds the project
    // there from the header copy's fields; only a return of 1 counts as success.
    workFolder = MakeTempWorkFolder(env_.tempFolder);
    projectRecord.workLock.acquire(workFolder);
    const std::string name = projectRecord.headerName();
    const std::string text2 = projectRecord.headerText2();
    const std::string comment = projectRecord.headerComment();
    // Cleared first so a failure that sets no errno is reported as EIO.
    errno = 0;
    const int created = KRAVinA_Proj_Create(name.c_str(), text2.c_str(), comment.c_str(), workFolder.c_str());
    const int error = errno ? errno : EIO;
    // Kept even on failure, so CleanupWorkFolder still removes the folder.
    projectRecord.workFolder = workFolder;
    if (created == 1) return 0;
    // Said at once, naming the file and why: the project would otherwise show no name and
    // no station, as if it were there.
    prompt_.detailed(7067, {}, headerWriteFailure(workFolder, error), Buttons::Ok, Icon::Error);
    return -1;
}

MessageDetail ProjectSession::headerWriteFailure(const std::string& workFolder, int error)
{
    std::error_code ec;
    // 7058 when the work folder itself is gone, 7060 for a full disk, else 7056 with the header
    // file KRAVin.KRAB and the error number.
    if (!fs::is_directory(workFolder, ec)) return MessageDetail{7058, {workFolder}};
    const std::string header = (fs::path(workFolder) / "KRAVin.KRAB").string();
    return platform::IsDiskFullError(error) ? MessageDetail{7060, {header}}
                                            : MessageDetail{7056, {header, std::int64_t{error}}};
}

std::string ProjectSession::projectFolder() const
{
    // Empty for an untitled project or one with no path, so the file dialogs get no starting
    // folder.
    return projectRecord.untitled || projectRecord.path.empty() ? std::string() : ParentFolder(projectRecord.path);
}

int ProjectSession::OpenProjectDialog()
{
    FileChoice choice;
    choice.mode = FileMode::Open;
    choice.filter = kFileFilter;
    choice.defaultExtension = "KRA";
    choice.folder = projectFolder();
    const std::optional<std::string> chosen = prompt_.chooseFile(choice);
    if (!chosen) return -1;
    // -1 on cancel, a missing file or the project already open; 0 otherwise, including a failed
    // load.
    switch (OpenProjectFile(*chosen)) {
    case OpenOutcome::Missing:
    case OpenOutcome::AlreadyOpen: return -1;
    default: return 0;
    }
}

OpenOutcome ProjectSession::OpenProjectFile(const std::string& path)
{
    std::error_code ec;
    // Both refusals come before anything of the open project is dropped; the open one is matched
    // by absolute path or by its archive lock holding the same file.
    if (!fs::exists(path, ec)) {
        show(7010, {}, Buttons::Ok, Icon::Error);
        return OpenOutcome::Missing;
    }
    // The open project by any name that reaches its archive: another load would drop its edits.
    if (!projectRecord.path.empty() &&
        (AbsolutePath(path) == projectRecord.path || projectRecord.lock.holds(path))) {
        show(7011, {}, Buttons::Ok, Icon::Error);
        return OpenOutcome::AlreadyOpen;
    }
    if (hooks_.closeAllViews) hooks_.closeAllViews();
    CleanupWorkFolder();
    projectRecord.path = path;
    projectRecord.workFolder = MakeTempWorkFolder(env_.tempFolder);
    projectRecord.fileTitle = fs::path(path).filename().string();
    projectRecord.untitled = 0;
    // Opened only when the load returned 0 and a project is open; a failed load leaves the
    // untitled replacement open.
    return LoadProject() == 0 && g_projectOpen ? OpenOutcome::Opened : OpenOutcome::Failed;
}

int ProjectSession::LoadProject()
{
    // An archive is made absolute, its work folder locked and its entries extracted; an untitled
    // project skips all this and loads its work folder as it is.
    if (!projectRecord.untitled) {
        // The record, the title and the recent files name the project the same from any folder.
        projectRecord.path = AbsolutePath(projectRecord.path);
        projectRecord.workLock.acquire(projectRecord.workFolder);
        int failed = ExtractProjectFile(projectRecord.path, projectRecord.workFolder);
        // Every entry is read whole before anything of it is shown, or the project is refused.
        if (const auto damage = failed ? std::nullopt : CheckProjectEntries(projectRecord.workFolder)) {
            prompt_.detailed(7012, {std::int64_t{kArchiveDamagedEntry}}, {damage->reason, damage->args}, Buttons::Ok,
                             Icon::Error);
            failed = kArchiveDamagedEntry;
        }
        if (failed) {
            // A new untitled project takes its place; the caller learns that the archive did not open.
            NewProject();
            return failed;
        }
    }
    ForgetReportedDamage();
    // From here the project is loaded, its header copied into projectRecord, marked open and
    // unmodified, and the archive locked; with no path, as after a conversion, LockProjectFile
    // takes no lock.
    LoadProjectSystem(projectRecord.workFolder);
    KRAVinA_Proj_Get_Head(projectRecord.header.data() + headcopy::name, projectRecord.header.data() + headcopy::text2,
                          projectRecord.header.data() + headcopy::comment);
    g_projectOpen = 1;
    g_projectName = projectRecord.headerName();
    if (hooks_.applyMonitorTarget) hooks_.applyMonitorTarget();
    projectRecord.modified = 0;
    LockProjectFile();
    return 0;
}

int ProjectSession::ExtractProjectFile(const std::string& path, const std::string& workFolder)
{
    // Calls RemoveStaleSaveFiles on the archive's folder before reading anything.
    RemoveStaleSaveFiles(ParentFolder(path));
    // One box says why: 7012 with the number, and beneath it which file or entry and what is wrong.
    const auto refuse = [&](const ArchiveResult& r) {
        // An archive held by another instance gets 7018 alone; every other refusal gets 7012 with
        // its code and detail. The code is returned either way.
        if (r.reason == kReasonHeld)
            show(7018, {}, Buttons::Ok, Icon::Error);
        else
            prompt_.detailed(7012, {std::int64_t{r.code}}, {r.reason, r.args}, Buttons::Ok, Icon::Error);
        return r.code;
    };
    if (const ArchiveResult access = ProbeArchive(path); !access) return refuse(access);
    // An old-format project is converted only after OK (cancel returns -1) and becomes untitled
    // with no path, so the next save asks for a name and location.
    if (LooksLikeOldProject(path)) {
        if (show(7004, {}, Buttons::OkCancel, Icon::Question) != Answer::Ok) return -1;
        const int result = ConvertOldProject(path, workFolder);
        if (result != 0) return refuse({result, kReasonNotConverted, {path}});
        projectRecord.path.clear();
        projectRecord.untitled = 1;
        return 0;
    }
    ArchiveResult r = UnzipArchive(path, workFolder);
    // An archive that unzips but has no project header is refused as kArchiveNotProject.
    if (r && !HasProjectHeader(workFolder)) r = {kArchiveNotProject, kReasonNoHeader, {}};
    return r ? 0 : refuse(r);
}

int ProjectSession::ConvertOldProject(const std::string& oldPath, const std::string& workFolder)
{
    return KRAVinA_Proj_Convert(oldPath.c_str(), workFolder.c_str());
}

int ProjectSession::LoadProjectSystem(const std::string& workFolder)
{
    // Undo histories go first; the header entry is selected (handle -1 when damaged), its comment
    // and the newer-version flag are read, then the tables are loaded against the masters. 7030
    // shows the count LoadSystemTables reports as unresolved; MoveStackedDefaultBoxes then adjusts
    // the tables for env_.sheet. The return is always 0.
    if (hooks_.clearUndoHistories) hooks_.clearUndoHistories();
    g_projectHandle = SelectHeaderEntry(workFolder) == EntryRead::Damaged ? -1 : 1;
    char name[headcopy::nameWidth] = {}, text2[headcopy::text2Width] = {}, comment[headcopy::commentWidth] = {};
    KRAVinA_Proj_Get_Head(name, text2, comment);
    g_projectComment = fieldText(comment, sizeof comment);
    newerVersionProject = KRAVinA_Prj_Newer_Version() == 1;
    if (newerVersionProject) show(7005, {}, Buttons::Ok, Icon::Warning);
    const int unresolved = LoadSystemTables(masters_, tables_);
    if (unresolved > 0) show(7030, {std::int64_t{unresolved}}, Buttons::Ok, Icon::Warning);
    MoveStackedDefaultBoxes(tables_, env_.sheet);
    return 0;
}

int ProjectSession::SaveProjectSystem()
{
    return model::SaveProjectSystem(masters_, tables_, projectRecord.workFolder);
}

int ProjectSession::UpdateProjectHeader()
{
    // -1 with no work folder; otherwise writes the header copy's three fields into the work folder
    // and returns KRAVinA's result.
    if (projectRecord.workFolder.empty()) return -1;
    const std::string name = projectRecord.headerName();
    const std::string text2 = projectRecord.headerText2();
    const std::string comment = projectRecord.headerComment();
    return KRAVinA_Proj_Update_Head(1, name.c_str(), text2.c_str(), comment.c_str(),
                                    projectRecord.workFolder.c_str());
}

bool ProjectSession::askNewerVersionSave()
{
    // Only a project read as newer asks (7031); the save goes on only on Yes.
    return !newerVersionProject || show(7031, {}, Buttons::YesNo, Icon::Warning) == Answer::Yes;
}

// Returns the resolved archive path, or empty on cancel. The header is updated only after a path
// is accepted; a file title from the dialog is kept even on cancel.
std::string ProjectSession::askNewProjectDetails()
{
    ProjectDialogData data;
    data.propertiesMode = false;
    data.name = projectRecord.headerName();
    data.comment = projectRecord.headerComment();
    data.location = untitledFileName();
    std::string path;
    // A No to the replace question shows the dialog again with what was entered.
    for (;;) {
        const bool ok = prompt_.projectDialog(data);
        if (!data.fileTitle.empty()) projectRecord.fileTitle = data.fileTitle;
        if (!ok) return {};
        path = ResolveArchivePath(data.location, env_.desktopFolder);
        if (mayReplace(path)) break;
    }
    projectRecord.setHeaderName(data.name);
    projectRecord.setHeaderComment(data.comment);
    UpdateProjectHeader();
    return path;
}

bool ProjectSession::mayReplace(const std::string& path)
{
    // A project another instance holds is refused by the save itself (7018): nothing to ask.
    if (ProbeArchiveAccess(path) == EACCES && !projectRecord.lock.holds(path)) return true;
    return AskReplace(prompt_, path);
}

int ProjectSession::saveTo(const std::string& target)
{
    // errno is cleared so the cause of a header failure is known; the archive is left alone when
    // the system cannot be saved.
    errno = 0;
    const int system = SaveProjectSystem();
    if (system != 0) {
        // The header could not be written into the work folder: why, beneath.
        const int error = errno ? errno : EIO;
        prompt_.detailed(7013, {std::int64_t{system}}, headerWriteFailure(projectRecord.workFolder, error),
                         Buttons::Ok, Icon::Error);
        return system;
    }
    const int result = WriteProjectFile(target);
    // The globals name the project whether or not the write succeeded; untitled is cleared only on
    // success.
    g_projectOpen = 1;
    g_projectName = projectRecord.headerName();
    // The New Project dialog of an untitled save may have given a comment.
    g_projectComment = projectRecord.headerComment();
    if (result == 0) projectRecord.untitled = 0;
    return result;
}

int ProjectSession::SaveProject()
{
    // -1 when no project is open or a newer-version save is declined; an untitled project first
    // asks for name, comment and location.
    if (!g_projectOpen || !askNewerVersionSave()) return -1;
    std::string target = projectRecord.path;
    if (projectRecord.untitled) {
        target = askNewProjectDetails();
        if (target.empty()) return -1;
    }
    return saveTo(target);
}

int ProjectSession::SaveProjectAs()
{
    if (!g_projectOpen || !askNewerVersionSave()) return -1;
    std::string target;
    if (projectRecord.untitled) {
        target = askNewProjectDetails();
        if (target.empty()) return -1;
    } else {
        FileChoice choice;
        choice.mode = FileMode::Save;
        choice.filter = kFileFilter;
        choice.defaultExtension = "KRA";
        choice.defaultName = projectRecord.fileTitle;
        choice.folder = projectFolder();
        choice.newFile = true;
        // A declined replace reopens the chooser in the chosen folder with the chosen name.
        for (;;) {
            const std::optional<std::string> chosen = prompt_.chooseFile(choice);
            if (!chosen) return -1;
            target = ResolveArchivePath(*chosen, env_.desktopFolder);
            if (mayReplace(target)) break;
            choice.folder = ParentFolder(target);
            choice.defaultName = fs::path(target).filename().string();
        }
    }
    return saveTo(target);
}

int ProjectSession::EditProjectProperties()
{
    // An untitled project returns 0 with no dialog.
    if (projectRecord.untitled) return 0;
    ProjectDialogData data;
    data.propertiesMode = true;
    data.name = projectRecord.headerName();
    data.comment = projectRecord.headerComment();
    data.location = projectRecord.path;
    const bool ok = prompt_.projectDialog(data);
    if (!data.fileTitle.empty()) projectRecord.fileTitle = data.fileTitle;
    if (!ok) return -1;
    projectRecord.setHeaderName(data.name);
    projectRecord.setHeaderComment(data.comment);
    // The header is written only into the work folder and the project marked modified; the archive
    // changes at the next save.
    UpdateProjectHeader();
    projectRecord.modified = 1;
    g_projectName = projectRecord.headerName();
    g_projectComment = projectRecord.headerComment();
    return 0;
}

int ProjectSession::WriteProjectFile(const std::string& target)
{
    const std::string path = ResolveArchivePath(target, env_.desktopFolder);
    // A file of the work folder damaged since the project was read is never packed over an
    // archive: the box names it, and the archive stays as it was.
    if (const auto damage = CheckProjectEntries(projectRecord.workFolder)) {
        prompt_.detailed(7013, {std::int64_t{kArchiveDamagedEntry}}, {damage->reason, damage->args}, Buttons::Ok,
                         Icon::Error);
        return kArchiveDamagedEntry;
    }
    // The old archive stays locked until the new one, locked already, takes its name.
    FileLock lock;
    if (projectRecord.lock.held()) lock = std::move(projectRecord.lock);
    const ArchiveResult r = ZipFolder(path, projectRecord.workFolder, &lock);
    if (!r) {
        // On failure the lock goes back to the record; a held archive gives 7018 and EACCES, other
        // failures show the archive's text and then 7013 with its code.
        projectRecord.lock = std::move(lock);
        if (r.code == kArchiveHeld) {
            show(7018, {}, Buttons::Ok, Icon::Error);
            return EACCES;
        }
        prompt_.text(r.text(env_.language), Icon::Error);
        show(7013, {std::int64_t{r.code}}, Buttons::Ok, Icon::Error);
        return r.code;
    }
    // On success the record points at the new archive, modified and the newer-version flag are
    // cleared, and 7003 is shown.
    projectRecord.lock = std::move(lock);
    projectRecord.path = path;
    projectRecord.fileTitle = fs::path(path).filename().string();
    projectRecord.modified = 0;
    projectRecord.untitled = 0;
    newerVersionProject = false;
    show(7003, {}, Buttons::Ok, Icon::Information);
    LockProjectFile();
    return 0;
}

int ProjectSession::CleanupWorkFolder()
{
    // Releases the archive lock, removes the work folder through its lock and clears both paths;
    // untitled and the header copy stay as they were. Always returns 0.
    UnlockProjectFile();
    if (!projectRecord.workFolder.empty()) {
        projectRecord.workLock.removeFolder(projectRecord.workFolder);
        projectRecord.workFolder.clear();
    }
    projectRecord.path.clear();
    return 0;
}

int ProjectSession::LockProjectFile()
{
    // -1 with no path or when the lock could not be taken; a lock already held is kept rather than
    // taken again.
    if (projectRecord.path.empty()) return -1;
    if (!projectRecord.lock.held()) projectRecord.lock.acquire(projectRecord.path);
    return projectRecord.lock.held() ? 0 : -1;
}

int ProjectSession::UnlockProjectFile()
{
    projectRecord.lock.release();
    return 0;
}

}  // namespace kravin::model

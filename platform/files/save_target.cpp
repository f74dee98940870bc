/*
 * Decides where a save writes and with what modes. ResolveSaveTarget follows a chain of symbolic
 * links one readlink at a time, SaveMode and FileModeMask give the mode of the written file,
 * ModeInside narrows a mode to the user classes a folder admits, and MakeFolderInside and
 * MakePrivateFolder make folders with such modes. Failures are reported through an optional error
 * pointer that failWith fills.
 */
#include "save_target.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kravin::platform {

namespace {

// As many links as the kernel follows in one path (Linux's MAXSYMLINKS).
constexpr int kMaxLinkHops = 40;

// Returns false so callers can return its result directly; a null error pointer is allowed.
bool failWith(int* error, int code)
{
    if (error) *error = code;
    return false;
}

}  // namespace

std::string ResolveSaveTarget(const std::string& path, int* error)
{
    std::string current = path;
    // A path reached through 40 links still resolves; one that needs a 41st link gives ELOOP.
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        // Missing (a new file) or not a link: this is the file to write.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(256, '\0');
        for (;;) {
            const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
            if (n < 0) {
                failWith(error, errno);
                return {};
            }
            // readlink truncates without saying so, so a result that fills the buffer may be cut:
            // the buffer doubles and the link is read again.
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (target.empty()) {
            failWith(error, ENOENT);
            return {};
        }
        if (target.front() != '/') {
            const std::size_t slash = current.rfind('/');
            // Example: link "/d/x" holding "y" becomes "/d/y"; a link path without a slash keeps a
            // relative target relative to the working folder.
            if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
        }
        current = std::move(target);
    }
    failWith(error, ELOOP);
    return {};
}

unsigned FileModeMask()
{
    std::FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return 022;
    char line[128];
    unsigned mask = 022;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(f);
    return mask & 0777;
}

unsigned SaveMode(const std::string& target)
{
    struct stat st;
    // stat follows links; the setuid, setgid and sticky bits are kept along with the permissions.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return 0666 & ~FileModeMask();
}

unsigned ModeInside(const std::string& folder, unsigned requested)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return requested;
    unsigned classes = 0;
    // Example: a folder of mode 0750 admits owner and group, so a requested 0666 becomes 0660.
    for (const unsigned c : {0700u, 0070u, 0007u})
        if (st.st_mode & c) classes |= c;
    return requested & classes;
}

bool MakeFolderInside(const std::string& folder)
{
    // Trailing slashes are ignored: "a/b/" has parent "a", "b" has ".", and "/b" has "/".
    const std::size_t slash = folder.find_last_of('/', folder.find_last_not_of('/'));
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    if (::mkdir(folder.c_str(), ModeInside(parent, 0777)) == 0) return true;
    struct stat st;
    // A folder that already exists counts as success; anything else at that name does not.
    return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakePrivateFolder(const std::string& folder, int* error)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return failWith(error, errno);
    // There already: only a folder of this user's own, never through a link, is narrowed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // ELOOP from O_NOFOLLOW means a link stands there, reported as ENOTDIR.
    if (fd < 0) return failWith(error, errno == ELOOP ? ENOTDIR : errno);
    struct stat st;
    int failed = 0;
    if (::fstat(fd, &st) != 0)
        failed = errno;
    else if (st.st_uid != ::geteuid())
        failed = EPERM;
    else if ((st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0)
        failed = errno;
    ::close(fd);
    return failed ? failWith(error, failed) : true;
}

bool IsDiskFullError(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

}  // namespace kravin::platform

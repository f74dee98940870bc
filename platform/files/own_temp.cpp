/*
 * Makes marked temporary files, links, second names and folders beside the paths they stand for,
 * and sweeps away those a killed run left behind. An OwnTemp holds one path_, its descriptor fd_
 * when it has one, and folder_ for how to remove it; the destructor and each create call first
 * remove what it held. create and createFolder keep what they make locked through fd_, and
 * ownTempTake removes only entries it can lock itself and that still are the object it opened, so
 * a sweep never takes a live run's temporary. commitAs or release ends the ownership; otherwise
 * remove deletes the path.
 */
#include "own_temp.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kravin::platform {

namespace {

// targetOf and the sweeps accept only names ending in exactly this many letters or digits, the
// count of X's the creators put in their patterns.
constexpr std::size_t kOwnTempSuffix = 6;  // mkstemp's letters

// Whether fd is still the file or folder path names (nobody put another one there).
bool ownTempStillNamed(int fd, const std::string& path)
{
    // Equal device and inode mean the name still leads to the opened object; lstat keeps a link
    // put at the name from ever matching.
    struct stat byFd, byName;
    return ::fstat(fd, &byFd) == 0 && ::lstat(path.c_str(), &byName) == 0 && byFd.st_dev == byName.st_dev &&
           byFd.st_ino == byName.st_ino;
}

bool ownTempSuffix(std::string_view s)
{
    if (s.size() != kOwnTempSuffix) return false;
    for (const char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Locks what fd names unless someone holds it; a volume without locks lets it be.
bool ownTempLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

// Removes a marked file or folder of a sweep when it is this user's, of its kind and free.
bool ownTempTake(const std::string& path, bool folder)
{
    struct stat st;
    // Owner and kind are checked before opening, and O_NOFOLLOW refuses a link swapped in after
    // the lstat.
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    bool gone = false;
    // A lock held by a live run makes flock fail, so its entry stays; the identity check catches a
    // name replaced between lstat and open.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ownTempStillNamed(fd, path)) {
        std::error_code ec;
        // remove_all reports how many entries went; zero or an error counts as not gone.
        gone = folder ? std::filesystem::remove_all(path, ec) > 0 && !ec : ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return gone;
}

}  // namespace

// The moved-from object keeps an empty path and -1, so its destructor removes nothing.
OwnTemp::OwnTemp(OwnTemp&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)), folder_(other.folder_)
{
}

OwnTemp& OwnTemp::operator=(OwnTemp&& other) noexcept
{
    if (this != &other) {
        // What this object held is removed before it takes over the other's.
        remove();
        path_ = std::exchange(other.path_, {});
        fd_ = std::exchange(other.fd_, -1);
        folder_ = other.folder_;
    }
    return *this;
}

bool OwnTemp::create(const std::string& target, unsigned mode, std::string_view mark)
{
    remove();
    const std::filesystem::path t(target);
    // Example: target "/d/a.txt" with the default mark gives "/d/.a.txt.KRAVin-tmp.XXXXXX", whose
    // X's mkostemp replaces.
    const std::string pattern =
        (t.parent_path() / ("." + t.filename().string() + std::string(mark) + "XXXXXX")).string();
    // A try that loses is closed but not unlinked, since its name may by then lead to something
    // else.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = pattern;
        // mkstemp makes the file anew (O_EXCL): a link planted at a name is never followed.
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        // A failure of mkostemp itself is not retried; its errno stays for the caller.
        if (fd < 0) return false;
        // A sweep may take the file between its making and the lock: then another one.
        if (ownTempLock(fd) && ownTempStillNamed(fd, name)) {
            ::fchmod(fd, static_cast<mode_t>(mode));
            path_ = name;
            fd_ = fd;
            folder_ = false;
            return true;
        }
        ::close(fd);
    }
    // Eight lost races end as EAGAIN.
    errno = EAGAIN;
    return false;
}

bool OwnTemp::makeName(const std::string& target, std::string_view mark, const std::function<bool(const char*)>& make)
{
    remove();
    static const char letters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::filesystem::path t(target);
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string suffix;
        // sizeof letters less its terminating zero is 62, so each of the six characters is one of
        // the 62 letters and digits.
        for (std::size_t i = 0; i < kOwnTempSuffix; ++i) suffix += letters[random() % (sizeof letters - 1)];
        const std::string name =
            (t.parent_path() / ("." + t.filename().string() + std::string(mark) + suffix)).string();
        // The name is made anew or not at all: nothing there is ever replaced.
        if (make(name.c_str())) {
            path_ = name;
            folder_ = false;
            return true;
        }
        // Only a taken name is worth another try; any other failure keeps make's errno. No
        // descriptor is kept for names made here.
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

bool OwnTemp::createLink(const std::string& target, const std::string& text, std::string_view mark)
{
    return makeName(target, mark, [&](const char* name) { return ::symlink(text.c_str(), name) == 0; });
}

bool OwnTemp::createSecondName(const std::string& target, std::string_view mark)
{
    return makeName(target, mark, [&](const char* name) { return ::link(target.c_str(), name) == 0; });
}

bool OwnTemp::createFolder(const std::string& parent, const std::string& stem, std::string_view mark)
{
    remove();
    const std::string pattern = (std::filesystem::path(parent) / (stem + std::string(mark) + "XXXXXX")).string();
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = pattern;
        // A failure of mkdtemp keeps its errno; the folder it makes is for its owner only.
        if (!::mkdtemp(name.data())) return false;  // mode 0700
        const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The folder is locked through its own descriptor, as create locks files, so sweepFolders
        // leaves it alone.
        if (fd >= 0 && ownTempLock(fd) && ownTempStillNamed(fd, name)) {
            path_ = name;
            fd_ = fd;
            folder_ = true;
            return true;
        }
        if (fd >= 0) ::close(fd);
    }
    errno = EAGAIN;
    return false;
}

int OwnTemp::commitAs(const std::string& target)
{
    if (path_.empty()) return ENOENT;
    // On a failed rename the temporary stays owned, and remove or the destructor deletes it later.
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    // Both names of one file: rename leaves both, and this one goes all the same.
    struct stat st;
    // After an ordinary rename path_ no longer exists, and lstat fails, so unlink runs only when
    // the old name is still there.
    if (::lstat(path_.c_str(), &st) == 0) ::unlink(path_.c_str());
    path_.clear();
    // The lock is kept until the rename is done, so a sweep cannot take the marked file before it
    // has its final name.
    close();
    return 0;
}

int OwnTemp::release(std::string& path)
{
    path = std::exchange(path_, {});
    // The caller now owns the descriptor and its lock; remove and the destructor leave the file
    // alone.
    return std::exchange(fd_, -1);
}

void OwnTemp::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int OwnTemp::settle()
{
    if (fd_ < 0) return EBADF;
    // The lock belongs to the open file, which the duplicate keeps.
    const int kept = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return errno;
    // Closing a descriptor of the file is what makes deferred write errors show; that close's
    // error is the result.
    const int error = ::close(fd_) != 0 ? errno : 0;
    fd_ = kept;
    return error;
}

void OwnTemp::remove()
{
    if (!path_.empty()) {
        std::error_code ec;
        if (folder_)
            std::filesystem::remove_all(path_, ec);
        else
            ::unlink(path_.c_str());
    }
    // The path is forgotten even when the removal failed.
    path_.clear();
    close();
}

std::string_view OwnTemp::targetOf(std::string_view leaf, std::string_view mark)
{
    // Example: ".a.KRAVin-tmp.Ab12cd" with the default mark is 20 characters, at least the 19
    // needed for a one-character NAME, and gives "a".
    if (leaf.size() < 2 + mark.size() + kOwnTempSuffix || leaf[0] != '.') return {};
    if (!ownTempSuffix(leaf.substr(leaf.size() - kOwnTempSuffix))) return {};
    if (leaf.substr(leaf.size() - kOwnTempSuffix - mark.size(), mark.size()) != mark) return {};
    return leaf.substr(1, leaf.size() - 1 - mark.size() - kOwnTempSuffix);
}

int OwnTemp::sweep(const std::string& folder, std::string_view mark, const std::function<bool(std::string_view)>& ours)
{
    std::vector<std::string> found;
    std::error_code ec;
    // An unreadable folder sets ec and yields no entries, so nothing is removed.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string leaf = e.path().filename().string();
        const std::string_view target = targetOf(leaf, mark);
        if (target.empty() || (ours && !ours(target))) continue;
        // Paths are collected first and taken afterwards, so removals do not happen during the
        // directory walk.
        found.push_back(e.path().string());
    }
    int removed = 0;
    for (const std::string& p : found)
        if (ownTempTake(p, false)) ++removed;
    return removed;
}

int OwnTemp::sweepFolders(const std::string& parent, const std::string& stem, std::string_view mark)
{
    std::vector<std::string> found;
    std::error_code ec;
    const std::string prefix = stem + std::string(mark);
    for (const auto& e : std::filesystem::directory_iterator(parent, ec)) {
        const std::string leaf = e.path().filename().string();
        // Folder names carry no leading dot: stem, mark, then exactly six letters or digits.
        if (leaf.size() != prefix.size() + kOwnTempSuffix || leaf.compare(0, prefix.size(), prefix) != 0 ||
            !ownTempSuffix(std::string_view(leaf).substr(prefix.size())))
            continue;
        found.push_back(e.path().string());
    }
    int removed = 0;
    for (const std::string& p : found)
        if (ownTempTake(p, true)) ++removed;
    return removed;
}

}  // namespace kravin::platform

/*
 * Gives whole-file reads and whole-file writes to paths relative to a folder, matching each path
 * component without regard to ASCII case. A relative path is split into components, and resolve
 * walks them one directory at a time through matchEntry, which prefers the exact spelling and
 * otherwise takes the first case-insensitive entry that readdir yields. readFile tries the exact
 * spelling before paying for that search, and openRegular keeps every read to regular files
 * without waiting on pipes or devices. writeFile resolves only the parent components, writes
 * through an OwnTemp temporary, commits it under the exact leaf name, and then unlinks case-only
 * twins when the leaf was new.
 */
#include "fileio.h"

#include "own_temp.h"
#include "save_target.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kravina {
namespace {

// Empty components are dropped, so "a//b/" gives {"a","b"} and both "" and "/" give an empty list,
// which resolve turns into the folder itself; a backslash is kept as an ordinary character.
std::vector<std::string> splitComponents(const std::string& relative)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : relative) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// stat follows symbolic links, so a dangling link counts as absent, and so does any stat failure
// such as a denied search permission.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name ignoring ASCII case; the exact name first.
std::string matchEntry(const std::string& dir, const std::string& name)
{
    const std::string exact = dir + "/" + name;
    if (exists(exact)) return exact;
    std::string found;
    // When the directory cannot be opened or no entry matches, the exact spelling is returned, so
    // a later open fails on that path with its own error; among several case variants, the first
    // one readdir yields wins.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (::strcasecmp(e->d_name, name.c_str()) == 0) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    return found.empty() ? exact : found;
}

// Each step's result becomes the directory searched next, and count limits the walk so writeFile
// can resolve only the parents: folder "/p", parts {"Sub","x.dat"} with "sub" on disk and count 1
// gives "/p/sub".
std::string resolve(const std::string& folder, const std::vector<std::string>& parts, std::size_t count)
{
    std::string path = folder;
    for (std::size_t i = 0; i < count; ++i) path = matchEntry(path, parts[i]);
    return path;
}

// Partial writes are resumed at the advanced pointer and EINTR is retried; a write that returns 0
// ends with false instead of looping forever, and any other error leaves errno for the caller.
bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// No case matching or normalising: "" gives "folder/" and "a//b" stays as spelled.
std::string joinPath(const std::string& folder, const std::string& relative)
{
    return folder + "/" + relative;
}

// With "Data/x.bin" and "data/X.BIN" on disk, this gives "folder/data/X.BIN"; a missing component
// keeps its spelling, and so do all after it.
std::string findPath(const std::string& folder, const std::string& relative)
{
    const auto parts = splitComponents(relative);
    return resolve(folder, parts, parts.size());
}

int openRegular(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // The error is taken before close, which could change errno; a failed fstat reports its
        // own errno, and a non-regular file reports EINVAL.
        const int error = known ? EINVAL : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

FileRead readFile(const std::string& folder, const std::string& relative, void* data, std::size_t size)
{
    FileRead r;
    // The exact spelling first; the directories are searched only when it is missing.
    int fd = openRegular(joinPath(folder, relative));
    // Only ENOENT starts the case-insensitive search, so a denied or non-regular exact path is
    // reported as it is, and the errno of the second attempt decides the status.
    if (fd < 0 && errno == ENOENT) fd = openRegular(findPath(folder, relative));
    if (fd < 0) {
        r.status = errno == ENOENT || errno == ENOTDIR ? FileRead::missing
                   : errno == EINVAL                   ? FileRead::notRegular
                                                       : FileRead::unopenable;
        return r;
    }
    struct stat st;
    // size stays 0 when fstat fails and may exceed the buffer; FileRead::whole compares it with
    // bytes to tell a short or oversized file.
    if (::fstat(fd, &st) == 0) r.size = static_cast<std::uint64_t>(st.st_size);
    auto* p = static_cast<unsigned char*>(data);
    r.status = FileRead::read;
    // Reads until the buffer is full or end of file; a read error after some bytes keeps the bytes
    // counted but sets failed, and size 0 ends with status read and 0 bytes.
    while (r.bytes < size) {
        const ssize_t n = ::read(fd, p + r.bytes, size - r.bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) r.status = FileRead::failed;
        if (n <= 0) break;
        r.bytes += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return r;
}

bool writeFile(const std::string& folder, const std::string& relative, const void* data,
               std::size_t size)
{
    const auto parts = splitComponents(relative);
    // An empty or all-slash relative path names no file and is refused before anything is created.
    if (parts.empty()) return false;
    const std::string dir = resolve(folder, parts, parts.size() - 1);
    const std::string& leaf = parts.back();
    const std::string target = dir + "/" + leaf;
    // A twin spelled in another case can only matter when the exact name is new.
    const bool replacing = exists(target);

    // A new file of 0666 less the file mode mask, to the owner alone inside a private
    // folder (the work folder of an open project), bearing the suite's mark.
    kravin::platform::OwnTemp temp;
    const unsigned mode = kravin::platform::ModeInside(dir, 0666 & ~kravin::platform::FileModeMask());
    if (!temp.create(target, mode)) return false;
    // settle runs even after a failed write, and ok needs both a complete write and settle
    // returning 0 before commitAs is tried.
    bool ok = writeAll(temp.fd(), data, size);
    ok = temp.settle() == 0 && ok;
    if (!ok || temp.commitAs(target) != 0) return false;  // the temporary goes with temp

    // A twin spelled in another case would shadow or duplicate the file just written.
    if (DIR* d = replacing ? nullptr : ::opendir(dir.c_str())) {
        std::vector<std::string> twins;
        while (const dirent* e = ::readdir(d)) {
            if (leaf != e->d_name && ::strcasecmp(e->d_name, leaf.c_str()) == 0)
                twins.push_back(dir + "/" + e->d_name);
        }
        ::closedir(d);
        for (const auto& t : twins) ::unlink(t.c_str());
    }
    return true;
}

bool fileExists(const std::string& folder, const std::string& relative)
{
    struct stat st;
    return ::stat(findPath(folder, relative).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty relative path resolves to folder itself, so this also checks or creates the folder; an
// existing non-directory gives false.
bool makeFolder(const std::string& folder, const std::string& relative)
{
    const std::string path = findPath(folder, relative);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Private inside a private folder, as the files.
    return kravin::platform::MakeFolderInside(path);
}

}  // namespace kravina

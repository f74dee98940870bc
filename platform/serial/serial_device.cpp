/*
 * Checks port paths before they are opened, and places or removes the lasting link of a simulator.
 * A pseudo-terminal is identified by its device number and change time, so a reused number gives a
 * different TerminalIdentity. CheckSerialDevice refuses missing paths, devices that are not
 * character devices, consoles and devices outside the tty class, and links older than the
 * pseudo-terminal they reach. CheckChosenPort adds that a bare pseudo-terminal path must match the
 * identity NoteChosenTerminal recorded or be reached by a passing link. The recorded identities
 * live in one mutex-guarded map shared by all threads, and PointLink replaces a link in one step
 * through OwnTemp.
 */
#include "serial_device.h"

#include "own_temp.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kravin::platform {

namespace {

// As many links as the kernel follows in one path (Linux's MAXSYMLINKS).
constexpr int kMaxLinkHops = 40;

// The text of a symbolic link, read relative to the link's folder; empty when unreadable.
std::string linkTarget(const std::string& link)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        // A failure or an empty text gives empty, which callers take as an unreadable link.
        if (n <= 0) return {};
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    // Example: link "/dev/x" holding "pts/3" gives "/dev/pts/3".
    if (target.front() != '/') {
        const std::size_t slash = link.rfind('/');
        if (slash != std::string::npos) target = link.substr(0, slash + 1) + target;
    }
    return target;
}

// The last link of the chain path starts (path itself when it is the only one); empty
// when path is no link or the chain does not end.
std::string lastLinkOf(const std::string& path)
{
    std::string current = path, last;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        // The first target that is no link ends the walk; when path itself is no link, last is
        // still empty.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return last;
        last = current;
        current = linkTarget(current);
        // An unreadable link breaks the chain, and a broken chain gives empty.
        if (current.empty()) return {};
    }
    return {};
}

// Unix 98 pseudo-terminal slaves: majors 136 to 143.
bool pseudoTerminalDevice(const struct stat& st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

TerminalIdentity identityOf(const struct stat& st)
{
    TerminalIdentity id;
    id.device = static_cast<unsigned long long>(st.st_rdev);
    // The change time is taken as when the terminal was made; a number reused later has a later
    // time, so the identities differ.
    id.madeSeconds = static_cast<long long>(st.st_ctim.tv_sec);
    id.madeNanoseconds = static_cast<long>(st.st_ctim.tv_nsec);
    return id;
}

bool notOlder(const struct timespec& a, const struct timespec& b)
{
    // True when a is at or after b, with nanoseconds deciding between equal seconds.
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// A character device that is no serial port: the consoles and virtual terminals (major 4
// below 64, major 5: the process's own terminal, the console, the multiplexer), and, where
// the system describes its devices, any device outside the terminal class.
bool otherDevice(const struct stat& st)
{
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    if ((maj == 4 && min < 64) || maj == 5) return true;
    char node[64];
    std::snprintf(node, sizeof node, "/sys/dev/char/%u:%u", maj, min);
    struct stat sys;
    if (::stat(node, &sys) != 0) return false;  // not described: opening it decides
    const std::string subsystem = linkTarget(std::string(node) + "/subsystem");
    const std::size_t slash = subsystem.rfind('/');
    // Only a device whose subsystem link ends in "tty" passes; an unreadable subsystem link counts
    // as another device.
    return subsystem.empty() || subsystem.substr(slash == std::string::npos ? 0 : slash + 1) != "tty";
}

}  // namespace

TerminalIdentity PseudoTerminalOf(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a pseudo-terminal gives that terminal's identity.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !pseudoTerminalDevice(st)) return {};
    return identityOf(st);
}

TerminalIdentity PseudoTerminalOfDescriptor(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !pseudoTerminalDevice(st)) return {};
    return identityOf(st);
}

namespace {

struct ChosenTerminals {
    std::mutex mutex;
    std::map<std::string, TerminalIdentity> byPath;
};

ChosenTerminals& chosenTerminals()
{
    // Made on first use; the language makes that initialisation thread-safe.
    static ChosenTerminals chosen;
    return chosen;
}

}  // namespace

void NoteChosenTerminal(const std::string& path)
{
    // Links are not noted; CheckChosenPort looks up a note only for a path that is no link.
    if (IsLink(path)) return;
    const TerminalIdentity terminal = PseudoTerminalOf(path);
    if (!terminal.valid()) return;
    ChosenTerminals& c = chosenTerminals();
    std::lock_guard lock(c.mutex);
    // A later note for the same path replaces the earlier one.
    c.byPath[path] = terminal;
}

TerminalIdentity ChosenTerminal(const std::string& path)
{
    ChosenTerminals& c = chosenTerminals();
    std::lock_guard lock(c.mutex);
    const auto it = c.byPath.find(path);
    // A default identity has device 0, so valid() is false when nothing was noted.
    return it == c.byPath.end() ? TerminalIdentity() : it->second;
}

std::vector<std::string> SplitPortPaths(std::string_view text)
{
    std::vector<std::string> paths;
    constexpr std::string_view blank = " \t\r\n";
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        std::string_view part = text.substr(0, end);
        // Example: " a ; ;b c" gives "a" and "b c"; a part of blanks only is dropped.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t first = part.find_first_not_of(blank);
        if (first == std::string_view::npos) continue;
        part = part.substr(first, part.find_last_not_of(blank) - first + 1);
        paths.emplace_back(part);
    }
    return paths;
}

bool IsLink(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

PortRefusal CheckSerialDevice(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return PortRefusal::Missing;
    if (!S_ISCHR(st.st_mode)) return PortRefusal::NotSerial;
    // A character device outside the pseudo-terminal range passes unless otherDevice marks it.
    if (!pseudoTerminalDevice(st)) return otherDevice(st) ? PortRefusal::NotSerial : PortRefusal::None;
    // A link made before this terminal was made for an earlier one of its number.
    const std::string link = lastLinkOf(path);
    // With no last link, a plain pseudo-terminal path passes; a path that is itself a link here
    // has a broken chain.
    if (link.empty()) return IsLink(path) ? PortRefusal::Missing : PortRefusal::None;
    struct stat made;
    if (::lstat(link.c_str(), &made) != 0) return PortRefusal::Missing;
    // lstat gives the link's own time, that of its making; example: a link made at second 100 to a
    // terminal made at second 105 is stale.
    return notOlder(made.st_mtim, st.st_ctim) ? PortRefusal::None : PortRefusal::StaleLink;
}

std::string LinkToTerminal(const std::string& path, const std::vector<std::string>& links)
{
    const TerminalIdentity terminal = PseudoTerminalOf(path);
    if (!terminal.valid()) return {};
    for (const std::string& link : links)
        if (IsLink(link) && CheckSerialDevice(link) == PortRefusal::None && PseudoTerminalOf(link) == terminal)
            return link;
    return {};
}

PortRefusal CheckChosenPort(const std::string& path, const TerminalIdentity& chosen,
                            const std::vector<std::string>& links)
{
    const PortRefusal device = CheckSerialDevice(path);
    // Refused devices and link paths return as CheckSerialDevice judged them; the chosen-terminal
    // rule applies only to bare paths.
    if (device != PortRefusal::None || IsLink(path)) return device;
    const TerminalIdentity terminal = PseudoTerminalOf(path);
    // A device that is no pseudo-terminal needs nothing more.
    if (!terminal.valid() || terminal == chosen || !LinkToTerminal(path, links).empty()) return PortRefusal::None;
    return PortRefusal::UnnamedTerminal;
}

std::string SimulatorLinkPath(const std::string& name)
{
    auto usable = [](const std::string& p) { return p.size() <= 63 && p.find_first_of(";:, \t\n") == std::string::npos; };
    std::string dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    // The runtime folder is used only when it exists, is a folder and is writable; the cache
    // folder is taken without checks.
    if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && ::access(runtime, W_OK) == 0) {
        dir = std::string(runtime) + "/kravin";
    } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
        dir = std::string(cache) + "/kravin";
    } else {
        const char* home = std::getenv("HOME");
        dir = std::string(home && *home ? home : "/tmp") + "/.cache/kravin";
    }
    if (!usable(dir + "/" + name)) dir = "/tmp/kravin-" + std::to_string(::getuid());
    return dir + "/" + name;
}

bool PointLink(const std::string& link, const std::string& target, std::string& error)
{
    const std::size_t slash = link.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // Each missing folder made private.
        const std::string dir = link.substr(0, slash);
        // Example: "/a/b/c" makes "/a", "/a/b" and "/a/b/c" in turn; a folder already there is
        // left with its mode.
        for (std::size_t at = 1; at != std::string::npos;) {
            at = dir.find('/', at + 1);
            const std::string part = dir.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                error = "cannot make " + part + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    struct stat st;
    // A file or folder at the name is never replaced; a link there, dangling or not, is.
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a link; remove it";
        return false;
    }
    // Made beside it under a name of our own, then put in its place in one step.
    OwnTemp fresh;
    // commitAs renames the new link over the old name in one step; either step's errno goes into
    // the message.
    const int failed = fresh.createLink(link, target) ? fresh.commitAs(link) : errno;
    if (failed != 0) {
        error = "cannot make the link " + link + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

void RemoveLinkTo(const std::string& link, const std::string& target)
{
    if (!IsLink(link)) return;
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
    // The link's stored text is compared as written, not where it leads, so a relative text must
    // match target exactly.
    if (n > 0 && std::string(text.data(), static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

}  // namespace kravin::platform

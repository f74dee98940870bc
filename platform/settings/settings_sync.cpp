#include "settings_sync.h"

#include "file_size_signal.h"
#include "own_temp.h"
#include "save_target.h"

#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QVariant>

#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

namespace kravin::platform {

namespace {

constexpr std::string_view kKeptMark = ".KRAVin-kept.";
constexpr std::string_view kCheckMark = ".KRAVin-check.";
constexpr std::string_view kWriteMark = ".KRAVin-write.";

// The folder of a settings file, locked while one of ours writes a file in it: a write
// at work has temporary names there (QSaveFile's and our second names) that the sweep
// must leave.
class SettingsFolderLock {
public:
    explicit SettingsFolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // Another writer's turn is short: wait for it a while, then go on unlocked.
        for (int i = 0; fd_ >= 0 && i < 500; ++i) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            ::usleep(10000);
        }
    }
    ~SettingsFolderLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    SettingsFolderLock(const SettingsFolderLock&) = delete;
    SettingsFolderLock& operator=(const SettingsFolderLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

bool allDigits(std::string_view s)
{
    for (const char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

// QSaveFile's temporary of leaf: "leaf." and six letters or digits. A user's copy may be
// named so too ("KRAVin3.conf.backup"): only a write note tells the two apart.
bool saveFileForm(std::string_view name, const std::string& leaf)
{
    if (name.size() != leaf.size() + 7 || name.compare(0, leaf.size(), leaf) != 0 || name[leaf.size()] != '.')
        return false;
    for (const char c : name.substr(leaf.size() + 1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The names in folder that ours accepts.
std::vector<std::string> namesIn(const std::string& folder, const std::function<bool(const std::string&)>& ours)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = e.path().filename().string();
        if (ours(name)) names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> saveFileFormNames(const std::string& folder, const std::string& leaf)
{
    return namesIn(folder, [&](const std::string& name) { return saveFileForm(name, leaf); });
}

bool notBefore(const timespec& a, const timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// A write's temporary is made and written within this of its note (milliseconds, as a
// rule); one written later is left, as a user's copy made after a killed write must be.
constexpr time_t kWriteSpanSeconds = 5;

// What a killed write of leaf left under one note: the files of QSaveFile's form that were
// not there when the note was written and came to be while the write could still be at
// work; then the note itself. A note someone holds is a write at work: left alone.
void sweepWrite(const std::string& folder, const std::string& note, const std::string& leaf)
{
    const std::string notePath = (std::filesystem::path(folder) / note).string();
    const int fd = ::open(notePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    std::string before;
    bool free = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    for (char buf[4096]; free;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) free = false;
        if (n <= 0) break;
        before.append(buf, static_cast<std::size_t>(n));
    }
    if (free) {
        const timespec written = st.st_mtim;
        timespec until = written;
        until.tv_sec += kWriteSpanSeconds;
        for (const std::string& name : saveFileFormNames(folder, leaf)) {
            if (before.find(name + '\n') != std::string::npos) continue;
            const std::string path = (std::filesystem::path(folder) / name).string();
            struct stat t;
            if (::lstat(path.c_str(), &t) != 0 || !S_ISREG(t.st_mode) || t.st_uid != ::getuid()) continue;
            if (notBefore(t.st_ctim, written) && notBefore(until, t.st_ctim)) ::unlink(path.c_str());
        }
        ::unlink(notePath.c_str());
    }
    ::close(fd);
}

// What writes of the settings file leaf left in folder when they were killed: QSaveFile's
// temporary that a write note vouches for, the second names of ours (and the older
// "NAME.kept-PID-N", "NAME.check-PID-N"). Only while the folder lock is held, so no write
// of ours is at work.
void sweepSettingsLeftovers(const std::string& folder, const std::string& leaf)
{
    const auto ofWrite = [&](const std::string& name) { return OwnTemp::targetOf(name, kWriteMark) == leaf; };
    for (const std::string& note : namesIn(folder, ofWrite)) sweepWrite(folder, note, leaf);
    const auto ofLeaf = [&](std::string_view name) { return name == leaf; };
    OwnTemp::sweep(folder, kKeptMark, ofLeaf);
    OwnTemp::sweep(folder, kCheckMark, ofLeaf);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() <= leaf.size() + 1 || name.compare(0, leaf.size() + 1, leaf + ".") != 0) continue;
        const std::string_view rest = std::string_view(name).substr(leaf.size() + 1);
        bool left = false;
        for (const std::string_view old : {std::string_view("kept-"), std::string_view("check-")}) {
            if (rest.substr(0, old.size()) != old) continue;
            const std::string_view numbers = rest.substr(old.size());
            const std::size_t dash = numbers.find('-');
            left = dash != std::string_view::npos && allDigits(numbers.substr(0, dash)) &&
                   allDigits(numbers.substr(dash + 1));
        }
        struct stat st;
        if (!left || ::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        ::unlink(e.path().c_str());
    }
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // The file gives text where the program set a number or a flag.
    return a.typeId() == b.typeId() ? a == b : a.toString() == b.toString();
}

// The file at target, read afresh under a name of its own (QSettings shares what it has
// read of one file among all its objects), holds what s holds in it (without what the
// files s falls back on hold).
bool readsBack(QSettings& s, const std::string& target)
{
    OwnTemp name;
    if (!name.createSecondName(target, kCheckMark)) return true;  // no hard links: nothing to check with
    const bool fallbacks = s.fallbacksEnabled();
    s.setFallbacksEnabled(false);
    bool same;
    {
        QSettings back(QFile::decodeName(name.path().c_str()), QSettings::IniFormat);
        // Both seen from the group s stands in.
        if (!s.group().isEmpty()) back.beginGroup(s.group());
        const QStringList keys = s.allKeys();
        same = back.status() == QSettings::NoError && back.allKeys().size() == keys.size();
        for (const QString& key : keys) {
            if (!same) break;
            same = back.contains(key) && sameValue(back.value(key), s.value(key));
        }
    }
    s.setFallbacksEnabled(fallbacks);
    return same;
}

class SyncThroughCheck final : public QObject {
public:
    explicit SyncThroughCheck(QSettings& s) : QObject(&s), settings_(s)
    {
        setObjectName(QStringLiteral("kravinSyncSettingsAlways"));
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &settings_ || event->type() != QEvent::UpdateRequest) return false;
        SyncSettings(settings_);
        return true;
    }

private:
    QSettings& settings_;
};

}  // namespace

SettingsWriteNote::SettingsWriteNote(const std::string& target)
{
    const std::filesystem::path t(target);
    std::string folder = t.parent_path().string();
    if (folder.empty()) folder = ".";
    std::string names;
    for (const std::string& name : saveFileFormNames(folder, t.filename().string())) names += name + '\n';
    if (!note_.create(target, 0600, kWriteMark)) return;
    for (std::size_t done = 0; done < names.size();) {
        const ssize_t n = ::write(note_.fd(), names.data() + done, names.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A note that does not name them all would let a sweep take a user's file.
            note_.remove();
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

SettingsWriteNote::~SettingsWriteNote() = default;

void SweepSettingsLeftovers(const QSettings& s)
{
    if (s.format() != QSettings::IniFormat && s.format() != QSettings::NativeFormat) return;
    const std::string target = ResolveSaveTarget(QFile::encodeName(s.fileName()).toStdString());
    if (target.empty()) return;
    std::string folder = std::filesystem::path(target).parent_path().string();
    if (folder.empty()) folder = ".";
    const SettingsFolderLock lock(folder);
    if (lock.held()) sweepSettingsLeftovers(folder, std::filesystem::path(target).filename().string());
}

bool SyncSettings(QSettings& s)
{
    if (s.format() != QSettings::IniFormat && s.format() != QSettings::NativeFormat) {
        s.sync();
        return s.status() == QSettings::NoError;
    }
    const std::string target = ResolveSaveTarget(QFile::encodeName(s.fileName()).toStdString());
    if (target.empty()) {
        s.sync();
        return s.status() == QSettings::NoError;
    }
    const std::string folder = std::filesystem::path(target).parent_path().string();
    const SettingsFolderLock lock(folder.empty() ? std::string(".") : folder);
    if (lock.held()) sweepSettingsLeftovers(folder.empty() ? std::string(".") : folder,
                                            std::filesystem::path(target).filename().string());
    const bool existed = ::access(target.c_str(), F_OK) == 0;
    // The file as it was, under a second name while QSettings writes.
    OwnTemp kept;
    if (existed) kept.createSecondName(target, kKeptMark);
    const SettingsWriteNote note(target);
    bool whole;
    {
        const FileSizeSignalHold hold;
        s.sync();
        // A FormatError tells of the file as it was read (a line that is no setting), not of
        // the write: the file read back decides.
        whole = s.status() != QSettings::AccessError && (::access(target.c_str(), F_OK) != 0 || readsBack(s, target));
    }
    if (whole) return true;  // the second name goes with kept
    if (kept.made()) {
        // Should the old file not go back, it stays under its second name.
        std::string left;
        if (kept.commitAs(target) != 0) kept.release(left);
    } else if (!existed) {
        ::unlink(target.c_str());
    }
    return false;
}

void SyncSettingsAlways(QSettings& s)
{
    if (s.findChild<QObject*>(QStringLiteral("kravinSyncSettingsAlways"), Qt::FindDirectChildrenOnly)) return;
    s.installEventFilter(new SyncThroughCheck(s));
    SweepSettingsLeftovers(s);
}

}  // namespace kravin::platform

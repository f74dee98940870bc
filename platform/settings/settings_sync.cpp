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
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>
#include <string>
#include <unistd.h>

namespace kravin::platform {

namespace {

constexpr std::string_view kKeptMark = ".KRAVin-kept.";
constexpr std::string_view kCheckMark = ".KRAVin-check.";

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

bool allAlnum(std::string_view s)
{
    for (const char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

bool allDigits(std::string_view s)
{
    for (const char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

// What writes of the settings file leaf left in folder when they were killed: QSaveFile's
// "NAME.XXXXXX", the second names of ours (and the older "NAME.kept-PID-N",
// "NAME.check-PID-N"). Only while the folder lock is held, so no write of ours is at work.
void sweepSettingsLeftovers(const std::string& folder, const std::string& leaf)
{
    const auto ofLeaf = [&](std::string_view name) { return name == leaf; };
    OwnTemp::sweep(folder, kKeptMark, ofLeaf);
    OwnTemp::sweep(folder, kCheckMark, ofLeaf);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() <= leaf.size() + 1 || name.compare(0, leaf.size() + 1, leaf + ".") != 0) continue;
        const std::string_view rest = std::string_view(name).substr(leaf.size() + 1);
        bool left = rest.size() == 6 && allAlnum(rest);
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

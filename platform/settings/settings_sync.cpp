#include "settings_sync.h"

#include "file_size_signal.h"
#include "save_target.h"

#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <string>
#include <unistd.h>

namespace kravin::platform {

namespace {

// A second name for the file at target (a hard link in its folder); empty when none
// could be made. errno tells why.
std::string secondName(const std::string& target, const char* what)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string name = target + "." + what + "-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1));
        if (::link(target.c_str(), name.c_str()) == 0) return name;
        if (errno != EEXIST) break;
    }
    return {};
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
    const std::string name = secondName(target, "check");
    if (name.empty()) return true;  // a file system without hard links: nothing to check with
    const bool fallbacks = s.fallbacksEnabled();
    s.setFallbacksEnabled(false);
    bool same;
    {
        QSettings back(QFile::decodeName(name.c_str()), QSettings::IniFormat);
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
    ::unlink(name.c_str());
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
    const bool existed = ::access(target.c_str(), F_OK) == 0;
    const std::string kept = existed ? secondName(target, "kept") : std::string();
    bool whole;
    {
        const FileSizeSignalHold hold;
        s.sync();
        whole = s.status() == QSettings::NoError && (::access(target.c_str(), F_OK) != 0 || readsBack(s, target));
    }
    if (whole) {
        if (!kept.empty()) ::unlink(kept.c_str());
        return true;
    }
    if (!kept.empty())
        ::rename(kept.c_str(), target.c_str());
    else if (!existed)
        ::unlink(target.c_str());
    return false;
}

void SyncSettingsAlways(QSettings& s)
{
    if (s.findChild<QObject*>(QStringLiteral("kravinSyncSettingsAlways"), Qt::FindDirectChildrenOnly)) return;
    s.installEventFilter(new SyncThroughCheck(s));
}

}  // namespace kravin::platform

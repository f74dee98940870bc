/*
 * Builds the port dialog's list: the ports the system reports, named by their description or else
 * their port name, merged with extra paths from the environment variable and the setting. An
 * unquoted setting is read from its raw line so every path survives, and KeepExtraPortsSetting
 * rewrites it as one text before the settings are saved.
 */
#include "port_list.h"

#include "serial_device.h"
#include "settings_line.h"

#include <QSerialPortInfo>
#include <QSettings>

#include <algorithm>
#include <optional>

namespace qvcfg {

namespace {

// "/dev/ttyUSB10" -> ("/dev/ttyUSB", 10); a path without trailing digits gets -1.
std::pair<QString, long long> SplitNumber(const QString& path)
{
    int i = path.size();
    while (i > 0 && path[i - 1].isDigit()) --i;
    // A path with no trailing digits, or more than 15 of them, is kept whole with -1, so
    // toLongLong only gets numbers that fit.
    if (i == path.size() || path.size() - i > 15) return {path, -1};
    return {path.left(i), path.mid(i).toLongLong()};
}

// The setting's line when its value is written without quotes.
std::optional<QString> UnquotedExtraPortsLine(const QSettings& settings)
{
    return kravin::platform::UnquotedIniValue(settings, kSettingsSection, "EXTRA_PORTS");
}

// The paths of a ";"-separated list; a path keeps its blanks and commas.
QStringList PathsOfLine(const QString& line)
{
    QStringList paths;
    for (const std::string& path : kravin::platform::SplitPortPaths(line.toStdString()))
        paths << QString::fromStdString(path);
    return paths;
}

}  // namespace

QString PortLabel(const PortEntry& port)
{
    return port.name.isEmpty() ? port.path : port.path + QLatin1Char(':') + port.name;
}

std::vector<PortEntry> MergePorts(std::vector<PortEntry> system, const QStringList& extraPaths)
{
    for (const QString& p : extraPaths) {
        const QString path = p.trimmed();
        if (!path.isEmpty()) system.push_back({path, QString()});
    }
    // Keys compare the prefix first, then the number: /dev/ttyUSB2 sorts before /dev/ttyUSB10
    // because 2 < 10. The sort is stable and the system's entries were pushed first, so of two
    // equal paths the system's one, with its name, stays ahead.
    std::stable_sort(system.begin(), system.end(), [](const PortEntry& a, const PortEntry& b) {
        return SplitNumber(a.path) < SplitNumber(b.path);
    });
    std::vector<PortEntry> out;
    // Equal paths have equal keys and so sit next to each other; keeping only the first of each
    // run drops the rest.
    for (auto& e : system)
        if (out.empty() || out.back().path != e.path) out.push_back(std::move(e));
    return out;
}

QStringList ExtraPortsSettingPaths(const QSettings& settings)
{
    if (const auto line = UnquotedExtraPortsLine(settings)) return PathsOfLine(*line);
    // Quoted, one ";"-separated text; or a list as QSettings writes one.
    QStringList paths;
    for (const QString& s : settings.value(QLatin1String(kExtraPortsSetting)).toStringList()) paths += PathsOfLine(s);
    return paths;
}

void KeepExtraPortsSetting(QSettings& settings)
{
    const auto line = UnquotedExtraPortsLine(settings);
    // A quoted value or a list is already read whole by QSettings and is left as it is.
    if (!line) return;
    const QString whole = PathsOfLine(*line).join(QLatin1Char(';'));
    if (settings.value(QLatin1String(kExtraPortsSetting)).toString() != whole)
        settings.setValue(QLatin1String(kExtraPortsSetting), whole);
}

QStringList ExtraPortPaths(const QSettings& settings)
{
    return PathsOfLine(qEnvironmentVariable(kExtraPortsEnvironment)) + ExtraPortsSettingPaths(settings);
}

std::vector<PortEntry> ListSerialPorts(const QSettings& settings)
{
    std::vector<PortEntry> system;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString name = info.description().isEmpty() ? info.portName() : info.description();
        system.push_back({info.systemLocation(), name});
    }
    return MergePorts(std::move(system), ExtraPortPaths(settings));
}

}  // namespace qvcfg

/*
 * Reads a key's raw text from the INI file behind a QSettings object, for values written without
 * quotes that QSettings' own parsing would split or cut.
 */
#include "settings_line.h"

#include "ini_line.h"

#include <QFile>
#include <QSettings>

namespace kravin::platform {

std::optional<QString> UnquotedIniValue(const QSettings& s, const char* section, const char* key)
{
    if (s.format() != QSettings::NativeFormat && s.format() != QSettings::IniFormat) return std::nullopt;
    const auto line = IniLineValue(QFile::encodeName(s.fileName()).toStdString(), section, key);
    if (!line || line->empty() || line->front() == '"') return std::nullopt;
    return QString::fromUtf8(line->data(), static_cast<qsizetype>(line->size()));
}

}  // namespace kravin::platform

// A value of an INI settings file as its line holds it, seen from a QSettings object.
#pragma once

#include <QString>

#include <optional>

class QSettings;

namespace kravin::platform {

// The text after "key =" in [section] of the file s reads (IniLineValue), when s reads an
// INI file and the value is written there without quotes; nullopt otherwise, and for an
// empty value. Such a value may hold ';' and ',', which QSettings would take for a
// comment and list separators.
std::optional<QString> UnquotedIniValue(const QSettings& s, const char* section, const char* key);

}  // namespace kravin::platform

// One value of an INI settings file as its line holds it. A value written by
// hand without quotes may hold characters that QSettings takes for the start of
// a comment (';') or for list separators (','); read here, it is the whole rest
// of the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kravin::platform {

// The text after "key =" on the last line of key in [section] of the file,
// without the blanks around it; nullopt when the file cannot be read or has no
// such line. Sections and keys compare exactly.
std::optional<std::string> IniLineValue(const std::string& file, std::string_view section, std::string_view key);

}  // namespace kravin::platform

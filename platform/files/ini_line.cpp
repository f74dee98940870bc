/*
 * Reads one value from an INI file line by line: blanks are trimmed, blank and comment lines are
 * skipped, each bracketed line decides whether later lines belong to the wanted section, and each
 * matching key line overwrites the result, so the last one wins.
 */
#include "ini_line.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kravin::platform {

namespace {

std::string_view trimmedBlanks(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> IniLineValue(const std::string& file, std::string_view section, std::string_view key)
{
    // A settings file is a plain file; anything else (a pipe would block) has no lines.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::optional<std::string> found;
    bool inSection = false;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string_view line = trimmedBlanks(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // A header must also end in ']'; a line such as "[a] x" ends the current section
            // without opening one, so the lines after it count for no section.
            inSection = line.back() == ']' && line.substr(1, line.size() - 2) == section;
            continue;
        }
        if (!inSection) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trimmedBlanks(line.substr(0, equals)) != key) continue;
        // Only the first '=' splits key from value, so "k = a=b" gives "a=b".
        found = std::string(trimmedBlanks(line.substr(equals + 1)));
    }
    return found;
}

}  // namespace kravin::platform

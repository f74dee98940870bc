#include "csv_text.h"

namespace qvcfg {

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string ToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    bool quoted = false;  // a doubled quote inside a field turns it off and on again
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == '\n' && !quoted) out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace qvcfg

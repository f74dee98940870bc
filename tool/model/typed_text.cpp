/*
 * Turns typed UTF-8 into CP932 for the project files. If any character cannot be stored, the whole
 * text is refused with a warning naming the first such character.
 */
#include "typed_text.h"

#include "text_codec.h"

#include <cstdio>

namespace kravin::model {

std::string DescribeCharacter(std::string_view c)
{
    if (c.empty()) return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(c[i]); };
    const unsigned char lead = byte(0);
    std::size_t n = 0;
    // The lead byte gives the length: below 0x80 is one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. Any other lead byte gives 0.
    if (lead < 0x80) n = 1;
    else if ((lead & 0xE0) == 0xC0) n = 2;
    else if ((lead & 0xF0) == 0xE0) n = 3;
    else if ((lead & 0xF8) == 0xF0) n = 4;
    if (n == 0 || n > c.size()) return "\xEF\xBF\xBD";  // no whole UTF-8 character: shown as U+FFFD
    // The lead byte keeps its low 7 - n bits, and each following byte adds six bits. For example,
    // C3 A9 gives (0x03 << 6) | 0x29, which is U+00E9.
    unsigned long code = n == 1 ? lead : lead & (0x7Fu >> n);
    for (std::size_t i = 1; i < n; ++i) code = (code << 6) | (byte(i) & 0x3Fu);
    char point[16];
    std::snprintf(point, sizeof point, "U+%04lX", code);
    return std::string(c.substr(0, n)) + " (" + point + ")";
}

std::optional<std::string> TypedCp932(Prompt& prompt, std::string_view utf8)
{
    const std::string bad = firstCharWithoutCp932(utf8);
    // When a character fails, nothing is converted and the caller gets nullopt after the message.
    if (!bad.empty()) {
        prompt.message(kMsgNotCp932, {DescribeCharacter(bad)}, Buttons::Ok, Icon::Warning);
        return std::nullopt;
    }
    return utf8ToCp932(utf8);
}

}  // namespace kravin::model

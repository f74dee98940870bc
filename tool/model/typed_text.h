// Text the user types for the project files. They hold it as CP932: a character CP932
// has no form for is refused before anything is stored, and the user is told which.
#pragma once

#include "prompt.h"

#include <optional>
#include <string>
#include <string_view>

namespace kravin::model {

constexpr int kMsgNotCp932 = 7020;  // "The character %s cannot be stored in the project files. ..."

// The CP932 bytes of a typed UTF-8 text. When the text holds a character CP932 has no
// form for, the user is told which (message 7020, a warning) and the result is empty.
std::optional<std::string> TypedCp932(Prompt& prompt, std::string_view utf8);

// A character as the message names it: itself and its code point ("é (U+00E9)").
std::string DescribeCharacter(std::string_view utf8Char);

}  // namespace kravin::model

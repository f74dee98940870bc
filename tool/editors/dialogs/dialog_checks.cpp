/*
 * Computes, without any widgets, what the shared dialogs list, select first and show, and checks
 * the text their OK buttons receive. Small helpers parse digit strings, pad numbers and read the
 * kind and version tables of a card kind master, where each table ends at its first empty entry.
 * The exported functions build on these helpers and return either list data or a check result: 0
 * to accept, or the dlgmsg id to show. No function keeps state between calls, so the dialogs can
 * call them in any order.
 */
#include "dialog_checks.h"

#include "text_codec.h"

#include <algorithm>
#include <charconv>

namespace kravin::editors {

namespace {

bool allDigits(std::string_view s)
{
    // An empty string counts as not all digits, so any caller that tests allDigits first also
    // refuses empty text.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int digitsValue(std::string_view s)
{
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Returns 0 for an overflow and also for trailing characters, so 0 doubles as the failure
    // value; for example, "12a" gives 0, not 12.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : 0;
}

std::string twoDigits(int a, int b)
{
    std::string s(4, '0');
    // Each value is clamped to 0..99 so that it takes exactly two characters; for example, (3,
    // 145) gives "0399".
    a = std::clamp(a, 0, 99);
    b = std::clamp(b, 0, 99);
    s[0] = static_cast<char>('0' + a / 10);
    s[1] = static_cast<char>('0' + a % 10);
    s[2] = static_cast<char>('0' + b / 10);
    s[3] = static_cast<char>('0' + b % 10);
    return s;
}

std::string zeroPadded(int value, std::size_t width)
{
    std::string s = std::to_string(value);
    // Only pads: a longer string is returned unchanged, so 12345 at width 4 stays "12345".
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

bool isVirtualKind(std::string_view name)
{
    // substr(0, 5) also copes with names shorter than five characters, which simply compare
    // unequal.
    return name.substr(0, 5) == "TQRQ$" || name.substr(0, 5) == "TQRC$";
}

std::vector<std::string> versionList(const model::CardKindMaster& master, int kind)
{
    std::vector<std::string> v;
    // Kind 0 and indices outside the table give an empty list instead of reading out of bounds.
    if (kind <= 0 || kind >= model::kKindEntries) return v;
    for (const std::string& version : master.versions[kind]) {
        // A kind's versions end at its first empty entry; any filled entries after it are ignored.
        if (version.empty()) break;
        v.push_back(version);
    }
    return v;
}

}  // namespace

ModelList buildModelList(const model::CardKindMasters& masters, const model::SystemConfigTables& tables,
                         int station, int card)
{
    ModelList list;
    // Card 0 means the station itself, so kind, version and names then come from the station
    // tables and the station master.
    const bool isCard = card > 0;
    const model::CardKindMaster& master = isCard ? masters.card : masters.station;
    int kind = 0, version = 0;
    // A station or card out of range leaves kind and version at 0; cards are 1-based here, hence
    // the card - 1 index.
    if (station >= 0 && station < model::kStations && card >= 0 && card <= model::kCardSlots) {
        kind = isCard ? tables.cardKind[station][card - 1] : tables.stationKind[station];
        version = isCard ? tables.cardVersion[station][card - 1] : tables.stationVersion[station];
    }
    // A stored kind outside the master's table is treated as no kind at all.
    if (kind < 0 || kind >= model::kKindEntries) kind = 0;
    int line = kind > 0 ? kind - 1 : 0;
    for (int k = 1; k < model::kKindEntries; ++k) {
        const std::string& name = master.name[k];
        // The name table ends at its first empty name.
        if (name.empty()) break;
        if (isCard && isVirtualKind(name)) {
            if (k < kind) --line;
            continue;
        }
        list.models.push_back(name);
    }
    // With no current kind, the version list is filled from kind 1.
    list.versions = versionList(master, kind > 0 ? kind : 1);
    // Clamps a line into the list, or gives -1 for an empty list so that no row is selected.
    const auto clampLine = [](int l, std::size_t size) {
        return size == 0 ? -1 : std::clamp(l, 0, static_cast<int>(size) - 1);
    };
    list.modelLine = clampLine(line, list.models.size());
    list.versionLine = clampLine(kind > 0 ? version : 0, list.versions.size());
    return list;
}

std::vector<std::string> versionsOfModel(const model::CardKindMaster& master, std::string_view model)
{
    // Walks the names in kind order and stops at the first empty one, so a name after that gap is
    // never found; the first match wins.
    for (int k = 1; k < model::kKindEntries; ++k) {
        if (master.name[k].empty()) break;
        if (master.name[k] == model) return versionList(master, k);
    }
    return {};
}

std::vector<std::string> cardNameLines(const std::vector<std::string>& groupNames, int group)
{
    std::vector<std::string> lines = groupNames;
    // Only group 14 is cut, to its first two names; every other group passes through unchanged.
    if (group == 14 && lines.size() > 2) lines.resize(2);
    return lines;
}

FunctionChoices buildFunctionChoices(std::string_view model, const std::vector<std::string>& validCodes,
                                     std::string_view presentCode, const std::vector<int>& commTerminalKinds,
                                     const std::function<std::string(std::string_view id3)>& blockName)
{
    FunctionChoices f;
    if (model.substr(0, 5) == "TQRC$") {
        const std::size_t n = std::min<std::size_t>(commTerminalKinds.size(), 16);
        for (std::size_t i = 0; i < n; ++i) {
            if (commTerminalKinds[i] == 3) break;
            if (commTerminalKinds[i] == 4) {
                f.initial = 1;
                break;
            }
        }
    } else {
        // Only a five-character present code can match; a shorter one leaves the initial line at
        // 0.
        const std::string_view present = presentCode.substr(0, std::min<std::size_t>(presentCode.size(), 5));
        for (std::size_t i = 0; i < validCodes.size(); ++i)
            if (present.size() == 5 && std::string_view(validCodes[i]).substr(0, 5) == present) {
                f.initial = static_cast<int>(i);
                break;
            }
    }
    // Codes shorter than five characters get no line, and neither do codes whose block has no name
    // or that meet an empty blockName.
    for (const std::string& code : validCodes) {
        if (code.size() < 5) continue;
        const std::string name = blockName ? blockName(std::string_view(code).substr(2, 3)) : std::string();
        if (name.empty()) continue;
        // Characters 2..4 come first and characters 0..1 go in parentheses; for example, "AB123"
        // named "Pump" gives "123(AB)  Pump".
        f.lines.push_back(code.substr(2, 3) + "(" + code.substr(0, 2) + ")  " + name);
    }
    return f;
}

std::string paramInitialText(int value)
{
    // A negative value shows an empty field.
    if (value < 0) return {};
    // Values up to 9999 are zero-padded to four digits, so 42 gives "0042"; larger values keep
    // only their last four digits, unpadded, so 10042 gives "42".
    if (value <= 9999) return zeroPadded(value, 4);
    return std::to_string(value % 10000);
}

// Kinds 0..7 map to string ids 9900..9907; any other kind gives 0.
int paramLabelId(int kind) { return kind >= 0 && kind <= 7 ? 9900 + kind : 0; }

ContactRef contactOfParam(std::string_view text)
{
    // Reads the two characters starting at from; a text too short, or a pair with a non-digit,
    // gives 0 for that part, so "12x4" gives group 12 and item 0.
    auto part = [&](std::size_t from) {
        if (text.size() <= from) return 0;
        const std::string_view s = text.substr(from, 2);
        return allDigits(s) ? digitsValue(s) : 0;
    };
    return {part(0), part(2)};
}

std::string paramTextOfContact(ContactRef contact) { return twoDigits(contact.group, contact.item); }

int checkParamEntry(std::string_view text, int kind)
{
    // Empty text, any non-digit and more than four characters all get the same message.
    if (!allDigits(text) || text.size() > 4) return dlgmsg::ParamDigits;
    if (kind == 7) {
        // Kind 7 reads the entry as GGSS after left padding: "815" becomes "0815", which is group
        // 8 and step 15, and it is refused because group 8 is neither 0 nor in 81..92.
        const std::string padded = zeroPadded(digitsValue(text), 4);
        const int group = digitsValue(std::string_view(padded).substr(0, 2));
        const int step = digitsValue(std::string_view(padded).substr(2, 2));
        if (!(group == 0 || (group >= 81 && group <= 92)) || step > 19) return dlgmsg::BadJumpDestination;
    }
    return 0;
}

int checkIdEntry(std::string_view text, std::array<char, 5>& buffer)
{
    // The first four characters are taken; only the length counts.
    buffer.fill('\0');
    // At most four characters are copied, so the fifth byte stays '\0'; the buffer is filled
    // whether or not the length is accepted.
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 4), buffer.begin());
    return text.size() == 4 ? 0 : dlgmsg::IdFourDigits;
}

std::string stepNoInitialText(int value)
{
    if (value < 0) return {};
    // Values up to 99 show two digits, so 7 gives "07"; larger values keep only their last two
    // digits, so 107 gives "7".
    if (value <= 99) return zeroPadded(value, 2);
    return std::to_string(value % 100);
}

int checkStepNoEntry(std::string_view text)
{
    // The length test runs first, so digitsValue never sees more than two digits; "20" and an
    // empty text both fail.
    if (text.size() > 2 || !allDigits(text) || digitsValue(text) > 19) return dlgmsg::StepNoRange;
    return 0;
}

IntegerEntry checkIntegerEntry(std::string_view text, int low, int high)
{
    // Blanks around the number are allowed, a sign before it; nothing else.
    const auto first = text.find_first_not_of(' ');
    // Empty or blank-only text is not a number.
    if (first == std::string_view::npos) return {0, dlgmsg::NotInteger};
    // find_last_not_of cannot return npos here, since a non-blank character was already found.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // from_chars takes a '-' but not a '+', so one leading '+' is dropped before parsing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over after the number, or nothing at all after the sign, is not an integer; for
    // example, " 12 3 " fails here.
    if (text.empty() || end != text.data() + text.size()) return {0, dlgmsg::NotInteger};
    // A number too large for long long parses to the end but sets ec, so it gets the range message
    // rather than NotInteger.
    if (ec != std::errc() || value < low || value > high) return {0, dlgmsg::IntegerRange};
    return {static_cast<int>(value), 0};
}

std::optional<int> takeIntegerEntry(model::Prompt& prompt, std::string_view text, int low, int high)
{
    const IntegerEntry e = checkIntegerEntry(text, low, high);
    if (e.message == 0) return e.value;
    model::MessageArgs args;
    // Only the range message takes arguments: the two bounds.
    if (e.message == dlgmsg::IntegerRange) args = {std::int64_t{low}, std::int64_t{high}};
    prompt.message(e.message, args, model::Buttons::Ok, model::Icon::Warning);
    return std::nullopt;
}

StepTimer stepTimerOfCell(int cellValue)
{
    StepTimer t;
    // Values below 140000 are not step codes and give the default: on-delay, 0 seconds.
    if (cellValue < 140000) return t;
    // For example, 141120 gives kind 1 and 120 seconds, while 142005 has kind 2 and falls back to
    // the default.
    const int kind = (cellValue - 140000) / 1000;
    if (kind > 1) return t;
    t.kind = kind;
    t.seconds = (cellValue - 140000) % 1000;
    return t;
}

std::string fitComment(std::string_view cp932) { return model::trimDbcs(cp932, kCommentBytes); }

// Each entry holds the English label, the Japanese label and the keys, in the order the help
// dialog lists them.
const std::array<KeyHelpLine, 20> kLadderKeyHelp{{
    {"Page Break", "改ページ", "PageUp PageDown"},
    {"Cursor Move", "カーソル移動", "\u2191 \u2193 \u2190 \u2192"},
    {"N.O. Contact", "a接点", "a or A"},
    {"N.C. Contact", "b接点", "b or B"},
    {"Output Coil", "出力コイル", "o or O"},
    {"Output Coil (NOT)", "出力コイル(NOT)", "n or N"},
    {"SET Coil", "SETコイル", "s or S"},
    {"RESET Coil", "RESETコイル", "r or R"},
    {"One Shot Coil", "ワンショットコイル", "e or E"},
    {"Branch", "分岐", "j or J"},
    {"Step", "ステップ", "p or P"},
    {"Timer", "タイマ", "t or T"},
    {"Connection", "接続", "y or Y"},
    {"OR connection (DEL)", "OR接続(削除)", "u or U"},
    {"Insert Row", "行挿入", "Ctrl+INS"},
    {"Delete Row", "行削除", "Ctrl+DEL"},
    {"Enter Comment", "コメント入力", "Ctrl+I"},
    {"Move Cursor to Next", "次へカーソル移動", "Enter"},
    {"Help", "ヘルプ", "Home"},
    {"Delete", "削除", "Delete"},
}};

}  // namespace kravin::editors

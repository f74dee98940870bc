/*
 * Builds and checks the rows of the function block setting grid over the current unit's group
 * data, without any window. BlockSettingEditor fills rows_ from the unit's item or terminal
 * definitions, depending on the unit's edit mode, and takes typed values into the value cells. On
 * a mode switch, OK or Cancel it validates the cells, writes them back into the group's slots with
 * collect() and compares those with the saved copies. The OK checks may prompt the user and
 * rewrite slots. RebuildBlockTerminals restores groups' codes, defaults and saved values after a
 * device change through the library's set calls.
 */
#include "block_setting_logic.h"

#include "KRAVinA.h"
#include "system_config.h"
#include "text_codec.h"
#include "typed_text.h"
#include "validation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kravin::editors::blocks {

namespace {

// Message ids for prompt_.message and res::message.
constexpr int kMsgEndCleared = 9500;
constexpr int kMsgSequence = 9501;
constexpr int kMsgAnalog = 9502;
constexpr int kMsgDigital = 9503;
constexpr int kMsgCnTerminal = 9504;
constexpr int kMsgDiscard = 9505;
constexpr int kTextRangeDash = 9518;

// Items with an empty, FA_ or NON type get no grid row; terminals and the rebuild skip only empty
// and NON types.
bool shownItemType(std::string_view t) { return !t.empty() && !model::startsWith(t, "FA_") && !model::startsWith(t, "NON"); }
bool usedType(std::string_view t) { return !t.empty() && !model::startsWith(t, "NON"); }

std::string twoDigits(int v)
{
    char text[16];
    // E.g. 5 gives "05", and 123 keeps all three digits.
    std::snprintf(text, sizeof text, "%02d", v);
    return text;
}

template <std::size_t N>
std::string slotText(const std::array<char, N>& slot, std::size_t width)
{
    // At most width bytes of the slot are read, and never more than its size N.
    return std::string(model::fieldView(slot.data(), std::min(width, N)));
}

template <std::size_t N>
void putSlot(std::array<char, N>& slot, std::string_view text, std::size_t width)
{
    // The field is zeroed first so a shorter new text leaves no bytes of the old one; e.g. "12"
    // into a 16-byte slot gives '1', '2' and fourteen zero bytes. Longer text is cut at width.
    std::memset(slot.data(), 0, std::min(width, N));
    std::memcpy(slot.data(), text.data(), std::min({text.size(), width, N}));
}

// Two decimal digits, -1 for anything else.
int twoDigitNumber(std::string_view s)
{
    // E.g. "05" gives 5 and "5x" gives -1; only the first two characters are read.
    if (s.size() < 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return -1;
    return (s[0] - '0') * 10 + (s[1] - '0');
}

}  // namespace

std::string fitCp932(std::string_view text, std::size_t maxBytes)
{
    // The text ends at its first NUL byte.
    text = text.substr(0, std::min(text.size(), static_cast<std::size_t>(::strnlen(text.data(), text.size()))));
    const std::size_t limit = std::min(text.size(), maxBytes);
    std::size_t i = 0;
    while (i < limit) {
        // A lead byte counts with its trail byte; e.g. with maxBytes 3, the bytes 'a', 'b', lead,
        // trail keep 2, since the pair would end at byte 4.
        const std::size_t w = model::isDbcsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + w > limit) break;
        i += w;
    }
    return std::string(text.substr(0, i));
}

std::string nameColumnText(std::string_view name)
{
    std::string out;
    bool quoted = false;
    for (char c : name) {
        if (c == '\0') break;
        if (c == '"') {
            // Quote marks toggle a quoted part and are never copied; e.g. Gain "0-100" becomes
            // "Gain " with its trailing space.
            quoted = !quoted;
            continue;
        }
        if (!quoted) out += c;
    }
    return out.substr(0, std::min<std::size_t>(out.size(), 127));
}

std::string rangeColumnText(std::string_view name, std::string_view range, std::string_view rangeDash)
{
    std::string inside;
    bool quoted = false, anyQuote = false;
    for (char c : name) {
        if (c == '\0') break;
        if (c == '"') {
            quoted = !quoted;
            anyQuote = true;
            continue;
        }
        if (quoted) inside += c;
    }
    // An empty quoted part, or none at all, falls back to the range text.
    if (anyQuote && !inside.empty()) return inside;
    std::string out;
    quoted = false;
    for (char c : range) {
        if (c == '\0') break;
        if (c == '"') {
            // Worked example: the range 1_9;"X" gives 1, the dash text, 9, a comma, '=' for the
            // opening quote, X, and nothing for the closing quote.
            if (!quoted) out += '=';
            quoted = !quoted;
        } else if (c == ';') {
            out += ',';
        } else if (c == '_') {
            out += rangeDash;
        } else {
            out += c;
        }
    }
    return out;
}

BlockSettingEditor::BlockSettingEditor(model::UnitContext& unit, model::Prompt& prompt, res::Language language,
                                       BlockSettingHost& host)
    : unit_(unit), prompt_(prompt), language_(language), host_(host)
{
    fill();
}

std::array<std::string, kSettingColumns> BlockSettingEditor::headers() const
{
    if (language_ == res::Language::Japanese) {
        // Terminal mode has no unit or range columns, so their headers are empty.
        if (mode() == 1) return {"端子", "名称", "略称", "コメント", "", ""};
        return {"項目", "名称", "略称", "設定データ", "単位", "設定範囲"};
    }
    if (mode() == 1) return {"TERM", "Name", "ABBR", "Comment", "", ""};
    return {"ITEM", "Name", "ABBR", "Setting Data", "Unit", "Valid Setting Range"};
}

std::string BlockSettingEditor::groupText() const { return twoDigits(group()); }

std::string BlockSettingEditor::markText() const
{
    const int r = unit_.realGroup();
    if (r < 0) return {};
    const std::string code(model::fieldView(unit_.g_unitBlocks[r]));
    if (code.size() < 5) return code;
    // A code of five or more characters is shown as its bytes 2 to 4, then the first two in
    // parentheses, e.g. "12ABC" as "ABC(12)"; bytes past the fifth are dropped, and a shorter code
    // is shown as it is.
    return code.substr(2, 3) + "(" + code.substr(0, 2) + ")";
}

std::string BlockSettingEditor::nameText() const
{
    const int r = unit_.realGroup();
    std::string name;
    if (r >= 0) unit_.GetBlockName(unit_.model(), unit_.version(), unit_.blockId(r), name);
    return name;
}

std::string_view BlockSettingEditor::itemType(int item) const
{
    return model::fieldView(unit_.itemDefinitions[static_cast<std::size_t>(item)].type);
}

void BlockSettingEditor::fill()
{
    // Each fill replaces every row, so the grid's indexes are stale until its model is reset.
    rows_.clear();
    model::BlockItemData& data = unit_.blockItemData;
    if (mode() == 1) {
        for (int t = 0; t < model::kTerminals; ++t) {
            const model::TerminalDefinition& d = unit_.terminalDefinitions[static_cast<std::size_t>(t)];
            // Only used terminals get a row; row.index keeps the terminal number, so row positions
            // and terminal numbers need not match.
            if (!usedType(model::fieldView(d.type))) continue;
            SettingRow row;
            row.index = t;
            row.cells[0] = twoDigits(t);
            row.cells[1] = std::string(model::fieldView(d.name));
            row.cells[2] = std::string(model::fieldView(d.abbreviation));
            row.cells[3] = slotText(data.terminals[static_cast<std::size_t>(t)], kTermCommentBytes);
            rows_.push_back(std::move(row));
        }
        return;
    }
    const std::string dash = res::message(kTextRangeDash, language_);
    for (int i = 0; i < model::kItems; ++i) {
        const model::ItemDefinition& d = unit_.itemDefinitions[static_cast<std::size_t>(i)];
        const std::string_view type = model::fieldView(d.type);
        if (!shownItemType(type)) continue;
        SettingRow row;
        row.index = i;
        // Item 10 is the one locked row: it is shown, but cellEditable refuses it in item mode.
        row.locked = i == 10;
        row.cells[0] = twoDigits(i);
        row.cells[1] = nameColumnText(model::fieldView(d.name));
        row.cells[2] = std::string(model::fieldView(d.abbreviation));
        row.cells[4] = std::string(model::fieldView(d.unit));
        row.cells[5] = rangeColumnText(model::fieldView(d.name), model::fieldView(d.range), dash);
        auto& slot = data.items[static_cast<std::size_t>(i)];
        std::string value = slotText(slot, model::kItemBytes);
        // FLOAT values are rewritten in the item type's format into both the current and the saved
        // slot, so changed() compares formatted with formatted; fill therefore writes into the
        // unit's data.
        if (model::startsWith(type, "FLOAT")) {
            // Reformatting alone is no change.
            value = fitCp932(model::FormatItemValue(type, value), model::kItemBytes);
            putSlot(slot, value, model::kItemBytes);
            putSlot(data.savedItems[static_cast<std::size_t>(i)], value, model::kItemBytes);
        }
        row.cells[3] = value;
        rows_.push_back(std::move(row));
    }
}

bool BlockSettingEditor::cellEditable(int row, int column) const
{
    if (column != kValueColumn || row < 0 || row >= static_cast<int>(rows_.size())) return false;
    // The lock matters only in item mode; every terminal comment row is editable.
    return !(mode() == 0 && rows_[static_cast<std::size_t>(row)].locked);
}

void BlockSettingEditor::setValue(int row, std::string value)
{
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    rows_[static_cast<std::size_t>(row)].cells[kValueColumn] = std::move(value);
}

bool BlockSettingEditor::setTypedValue(int row, std::string_view utf8)
{
    if (!cellEditable(row, kValueColumn)) return false;
    const std::optional<std::string> typed = model::TypedCp932(prompt_, utf8);
    // When TypedCp932 yields nothing, the cell keeps its old text and false tells the model not to
    // report a change.
    if (!typed) return false;
    setValue(row, *typed);
    return true;
}

int BlockSettingEditor::validate(int* badRow)
{
    if (mode() != 0) return 0;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        SettingRow& row = rows_[r];
        // The whole cell is checked: a text longer than an item takes is refused, not cut.
        const std::string value = row.cells[kValueColumn];
        std::string checked = value;
        // The first refused row ends the check; rows before it keep their normalised text, while
        // the refused cell keeps what was typed, since checked is reset before the second call
        // with 0.
        if (model::ValidateItemInput(unit_, prompt_, 1, row.index, checked) != 0) {
            if (badRow) *badRow = static_cast<int>(r);
            checked = value;
            model::ValidateItemInput(unit_, prompt_, 0, row.index, checked);
            return -1;
        }
        // What was checked is what is stored: the form the item's type gives ("015" as
        // "15", "3f" as "3F", "1.5" as "1.500").
        row.cells[kValueColumn] = checked;
    }
    return 0;
}

void BlockSettingEditor::collect()
{
    model::BlockItemData& data = unit_.blockItemData;
    for (const SettingRow& row : rows_) {
        // row.index, not the row position, picks the slot, so slots of items without a row are
        // left alone.
        const auto i = static_cast<std::size_t>(row.index);
        if (mode() == 0)
            putSlot(data.items[i], fitCp932(row.cells[kValueColumn], model::kItemBytes), model::kItemBytes);
        else
            putSlot(data.terminals[i], fitCp932(row.cells[kValueColumn], kTermCommentBytes), kTermCommentBytes);
    }
}

bool BlockSettingEditor::changed() const
{
    const model::BlockItemData& d = unit_.blockItemData;
    // Every item and terminal slot is compared with its saved copy, shown in the grid or not;
    // callers collect() first so the grid's edits count.
    for (int i = 0; i < model::kItems; ++i)
        if (model::fieldView(d.items[i]) != model::fieldView(d.savedItems[i])) return true;
    for (int j = 0; j < model::kTerminals; ++j)
        if (model::fieldView(d.terminals[j]) != model::fieldView(d.savedTerminals[j])) return true;
    return false;
}

bool BlockSettingEditor::ask(int id, int item, std::string_view value)
{
    // The item number and the value, decoded to UTF-8, are the message's arguments; only OK counts
    // as agreement.
    return prompt_.message(id, {std::int64_t(item), model::cp932ToUtf8(value)}, model::Buttons::OkCancel,
                           model::Icon::Warning) == model::Answer::Ok;
}

int BlockSettingEditor::rowOfItem(int item) const
{
    if (mode() != 0) return -1;
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].index == item) return static_cast<int>(r);
    return -1;
}

int BlockSettingEditor::checkReferences(int& badItem)
{
    const int real = unit_.realGroup();
    const std::string id = real >= 0 ? unit_.blockId(real) : std::string();
    // Only blocks with id DCN or B2D check their ITEMCOM links.
    const bool digitalBlock = id == "DCN" || id == "B2D";
    for (int i = 0; i < model::kItems; ++i) {
        const std::string_view type = itemType(i);
        const std::string value = slotText(unit_.blockItemData.items[static_cast<std::size_t>(i)], model::kItemBytes);
        bool refused = false;
        if (type == "ANACOM") {
            // A failed analog reference is refused only when the user answers Cancel; OK keeps the
            // value.
            refused = model::CheckBlockReference(unit_, value) != 0 && !ask(kMsgAnalog, i, value);
        } else if (type == "ITEMCOM" && digitalBlock) {
            // The value is read as two two-digit numbers: "0512" gives gg 5 and ii 12, while "ab",
            // or a value under four bytes, gives -1 for the part it lacks.
            const int gg = twoDigitNumber(value), ii = value.size() >= 4 ? twoDigitNumber(value.substr(2)) : -1;
            // Only gg 0 with ii 0 or 99 counts as no link, e.g. "0000" or "0099"; any other value,
            // unreadable ones included, must name a digital item or be confirmed.
            const bool connected = gg != 0 || (ii != 0 && ii != 99);
            refused = connected && !(gg >= 0 && ii >= 0 && model::IsDigitalItem(unit_, gg, ii)) &&
                      !ask(kMsgDigital, i, value);
        }
        if (refused) {
            badItem = i;
            return -1;
        }
    }
    return 0;
}

int BlockSettingEditor::checkSequence(int& badItem)
{
    auto& items = unit_.blockItemData.items;
    constexpr int kLastStepItem = 88;
    int first = -1;
    for (int i = 0; i <= kLastStepItem; ++i) {
        // Items 0 to 88 are steps, and "000000" marks an END.
        if (slotText(items[static_cast<std::size_t>(i)], model::kItemBytes) != "000000") continue;
        if (first < 0) {
            first = i;
            continue;
        }
        // A second END asks once: OK fills every step after the first END, through item 88, with
        // "******" (ENDs at items 3 and 7 turn items 4 to 88 into "******"); Cancel refuses the
        // first END's item.
        if (!ask(kMsgEndCleared, first, "000000")) {
            badItem = first;
            return -1;
        }
        for (int k = first + 1; k <= kLastStepItem; ++k) putSlot(items[static_cast<std::size_t>(k)], "******", 16);
        // The rows are refilled in item mode so the grid shows the cleared steps after its reload.
        if (mode() == 0) fill();
        break;
    }
    // The step items before the first END must name digital terminals.
    const int end = first < 0 ? kLastStepItem + 1 : first;
    for (int i = 0; i < end; ++i) {
        if (itemType(i) != "SEQ") continue;
        const std::string code = slotText(items[static_cast<std::size_t>(i)], model::kItemBytes);
        // A failed step code is refused only when the user answers Cancel.
        if (model::CheckStepCode(unit_, code) != 0 && !ask(kMsgSequence, i, code)) {
            badItem = i;
            return -1;
        }
    }
    return 0;
}

int BlockSettingEditor::checkTqrcFlags(int& badItem)
{
    // Only group 1 of a unit whose model starts with TQRC is checked.
    if (!unit_.modelStartsWith("TQRC") || group() != 1) return 0;
    // n counts the leading '1' characters of the unit text, at most 5, and so how many of the five
    // flag items below are checked.
    int n = 0;
    while (n < 5 && unit_.g_curUnitText[static_cast<std::size_t>(n)] == '1') ++n;
    static constexpr int kFlagItems[] = {11, 28, 45, 62, 79};
    bool cleared = false;
    for (int k = 0; k < n; ++k) {
        // Once a flag item's first byte is '0', any later checked flag that is not '0' is refused,
        // with an OK-only message; e.g. with n 3 and items 11, 28 and 45 starting '1', '0', '1',
        // item 45 is refused.
        const bool set = unit_.blockItemData.items[static_cast<std::size_t>(kFlagItems[k])][0] != '0';
        if (set && cleared) {
            prompt_.message(kMsgCnTerminal, {}, model::Buttons::Ok, model::Icon::Warning);
            badItem = kFlagItems[k];
            return -1;
        }
        if (!set) cleared = true;
    }
    return 0;
}

int BlockSettingEditor::accept(int* badRow)
{
    // A refused cell stops OK before anything is written back; validate has already set badRow.
    if (validate(badRow) != 0) return -1;
    collect();
    // Groups 81 to 92 get the step checks and all others the reference checks; the TQRC check runs
    // only when that one passed.
    const bool sequence = group() >= 81 && group() <= 92;
    int badItem = -1;
    if ((sequence ? checkSequence(badItem) : checkReferences(badItem)) != 0 || checkTqrcFlags(badItem) != 0) {
        // A refused item the grid does not show gives row -1.
        if (badRow) *badRow = rowOfItem(badItem);
        return -1;
    }
    // The host is marked modified only when a slot differs from its saved copy, while
    // analogViewChanged is called on every successful OK.
    if (changed()) host_.setModified();
    host_.analogViewChanged();
    return 0;
}

bool BlockSettingEditor::cancel()
{
    // The grid's cells are written into the slots first so that unsaved edits count as changes.
    collect();
    if (!changed()) return true;
    return prompt_.message(kMsgDiscard, {}, model::Buttons::OkCancel, model::Icon::Question) == model::Answer::Ok;
}

bool BlockSettingEditor::showTerminals(int* badRow)
{
    // Only from item mode with terminals, and only when every item value passes validation.
    if (mode() != 0 || unit_.terminalCount == 0) return false;
    if (validate(badRow) != 0) return false;
    collect();
    // Items are collected before the mode flips, because collect() picks item or terminal slots by
    // the mode.
    unit_.g_blockEditMode = 1;
    fill();
    return true;
}

bool BlockSettingEditor::showItems()
{
    // Terminal comments are collected without a check.
    if (mode() != 1 || unit_.itemCount == 0) return false;
    collect();
    unit_.g_blockEditMode = 0;
    fill();
    return true;
}

// ---- Rebuild after a device change ----

int RebuildBlockTerminals(model::UnitContext& unit, model::Prompt& prompt, const model::SavedGroupRecords& saved)
{
    // The current group and special mode are set for each group below and restored at the end.
    const int keepGroup = unit.g_curGroup, keepSpecial = unit.g_specialGroupMode;
    int result = 0;
    for (int g = 0; g < model::kGroups; ++g) {
        const model::BlockCode& old = saved.oldCodes[static_cast<std::size_t>(g)];
        // A group whose saved old code begins with a zero byte is skipped.
        if (old[0] == 0) continue;
        // Groups 0 and 80 skip the code check and are always reset.
        if (g != 0 && g != 80) {
            bool allowed = false;
            const int n = std::clamp(unit.validBlockCount[g], 0, model::kValidCodesMax);
            for (int k = 0; k < n && !allowed; ++k)
                allowed = std::memcmp(unit.validBlocks[g].data() + 5 * k, old.data(), 5) == 0;
            if (allowed) {
                unit.g_unitBlocks[g] = old;
            } else if (g == 1 && unit.validBlockCount[1] > 0) {
                unit.g_unitBlocks[1].fill(0);
                std::memcpy(unit.g_unitBlocks[1].data(), unit.validBlocks[1].data(), 5);
            } else {
                continue;
            }
        }
        unit.WriteItemDefaults(g);

        // A group without a saved record stays as reset.
        if (unit.LoadBlockDefinition(unit.model(), unit.version(), unit.blockId(g)) != 0) continue;
        // Saved values exist only when the record set is present and has an entry for g.
        if (!saved.present || static_cast<std::size_t>(g) >= saved.records.size()) continue;
        const model::BlockSaveRecord& record = saved.records[static_cast<std::size_t>(g)];
        unit.g_curGroup = g;
        unit.g_specialGroupMode = 0;
        for (int i = 0; i < model::kItems; ++i) {
            const std::string_view type = model::fieldView(unit.itemDefinitions[static_cast<std::size_t>(i)].type);
            if (!usedType(type)) continue;
            const std::string_view savedType = model::fieldView(record.data() + model::kSavedTypeBytes * i, 16);
            // A saved value is restored only when the item's saved type still matches its current
            // definition and the value passes validation.
            if (savedType != type) continue;
            std::string value(model::fieldView(record.data() + 1600 + model::kSavedItemBytes * i, 16));
            if (model::ValidateItemInput(unit, prompt, 1, i, value) != 0) continue;
            // The value goes into a zeroed 20-byte buffer, so the library receives it
            // NUL-terminated.
            char buffer[20] = {};
            std::memcpy(buffer, value.data(), std::min<std::size_t>(value.size(), 16));
            // result holds the last set call's return, and stays 0 when nothing was restored.
            result = KRAVinA_Data_Item_Set(g, i, buffer);
        }
        for (int j = 0; j < model::kTerminals; ++j) {
            char type[KRAVINA_TERM_TYPE_SIZE] = {};
            KRAVinA_Block_Inf_Get(1, j, type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            // Each terminal's type is asked of the library, and unused terminals keep their
            // defaults.
            if (!usedType(model::fieldView(type, sizeof type))) continue;
            char entry[24] = {};
            // 20 bytes of the saved entry go into a zeroed 24-byte buffer, which ends it with a
            // NUL.
            std::memcpy(entry, record.data() + 3400 + model::kSavedTermBytes * j, 20);
            result = KRAVinA_Data_Term_Set(g, j, entry);
        }
    }
    unit.g_curGroup = keepGroup;
    unit.g_specialGroupMode = keepSpecial;
    return result;
}

}  // namespace kravin::editors::blocks

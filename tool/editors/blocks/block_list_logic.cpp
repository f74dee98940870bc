/*
 * Implements the block list's logic apart from its window. Free helpers decide where each group
 * appears for a bank and unit model, and which cell a point hits. Other helpers format code names
 * and headers, apply the paste range rule, and pack a block into a fixed 4010-byte clipboard
 * record. BlockListEditor works on the current unit's selected group through shared UnitContext
 * fields (g_curGroup, g_specialGroupMode, g_blockListBank, g_unitBlocks). Each edit calls
 * beginStep, reads the unit image into the library, and records undo before and after the change.
 * It then changes codes, items and terminals through KRAVinA_Data_* calls and writes the unit
 * through writeReported, which reloads the blocks when the write fails.
 */
#include "block_list_logic.h"

#include "KRAVinA.h"
#include "system_config.h"
#include "connections.h"
#include "entry_reader.h"
#include "validation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kravin::editors::blocks {

namespace {

// Shown by deleteFunction as an OK/Cancel question; the next number is the warning every refused
// function change or paste shows.
constexpr int kMsgDeleteFunction = 8103;
constexpr int kMsgCannotApply = 8110;

// The length comes from fieldView, not from the array, so callers check it: codeIsValidFor wants
// exactly 5.
std::string codeText(const model::BlockCode& code) { return std::string(model::fieldView(code)); }

// The groups' ranges of the paste rule.
constexpr std::pair<int, int> kPasteRanges[] = {{2, 3}, {11, 26}, {30, 61}, {62, 69}, {72, 79}, {81, 92}, {97, 98}};

// The unit's allowed codes of a group, 5 characters each.
std::vector<std::string> validCodes(const model::UnitContext& unit, int group)
{
    // Codes lie packed without terminators, 5 bytes apart: a count of 3 yields the slices at
    // offsets 0, 5 and 10.
    std::vector<std::string> codes;
    // A group out of range yields no codes, so codeIsValidFor fails for it.
    if (group < 0 || group >= model::kGroups) return codes;
    // A negative or oversized count is clamped, and the size check below stops at the buffer's end
    // even inside the clamped count.
    const int n = std::clamp(unit.validBlockCount[group], 0, model::kValidCodesMax);
    for (int i = 0; i < n; ++i) {
        const char* p = unit.validBlocks[group].data() + 5 * i;
        if (static_cast<std::size_t>(5 * i + 5) > unit.validBlocks[group].size()) break;
        codes.emplace_back(p, 5);
    }
    return codes;
}

// The library copies a whole item: the text goes in zero padded.
void setItemText(int group, int item, std::string_view text)
{
    // The buffer is zeroed and longer than an item, so "95" goes in as '9', '5' and zeros; text
    // longer than kItemBytes is cut.
    char value[model::kItemBytes + 4] = {};
    std::memcpy(value, text.data(), std::min<std::size_t>(text.size(), model::kItemBytes));
    KRAVinA_Data_Item_Set(group, item, value);
}

// A code is valid for a group only when it is exactly 5 characters and one of the unit's allowed
// codes for that group.
bool codeIsValidFor(const model::UnitContext& unit, int group, const model::BlockCode& code)
{
    const std::string c = codeText(code);
    if (c.size() != 5) return false;
    for (const std::string& v : validCodes(unit, group))
        if (v == c) return true;
    return false;
}

}  // namespace

bool isTransferCommand(int command)
{
    switch (command) {
    case blkcmd::Upload:
    case blkcmd::Download:
    case blkcmd::Compare:
    case blkcmd::NetworkUpload:
    case blkcmd::NetworkDownload:
    case blkcmd::NetworkCompare: return true;
    default: return false;
    }
}

// Position equals the group, except on "PWZ" units. In the special bank only groups with a special
// index show, at index - 100 (index 105 gives position 5). In the normal bank those groups are
// hidden.
int groupPosition(const model::UnitContext& unit, int bank, int group)
{
    if (group < 0 || group >= model::kGroups) return -1;
    int position = group;
    if (unit.modelStartsWith("PWZ")) {
        const int index = model::GetSpecialBlockIndex(group);
        if (bank == kBankSpecial) {
            if (index == 0) return -1;
            position = index - 100;
        } else if (index != 0) {
            return -1;
        }
    }
    // On these two models, a first unit text byte of 1 hides groups 0..5.
    if ((unit.modelStartsWith("QV200W") || unit.modelStartsWith("QV210W")) && unit.g_curUnitText[0] == 1 &&
        group <= 5)
        return -1;
    // A group with no allowed codes is never shown in either bank.
    if (unit.validBlockCount[group] < 1) return -1;
    return position;
}

// Groups are tried in ascending order. Cells are 76 wide on a 78 pitch, so even with both edges
// inclusive, neighbouring cells never share a point: position 0 spans x 6..82 and position 10
// starts at 84.
int hitTestGroup(const model::UnitContext& unit, int bank, int x, int y)
{
    for (int g = 0; g < model::kGroups; ++g) {
        const int position = groupPosition(unit, bank, g);
        if (position >= 0 && listRectHolds(listCellRect(position), x, y)) return g;
    }
    return -1;
}

std::string blockNameText(const model::BlockCode& code)
{
    // A zero first byte means no block, even if later bytes are set.
    if (code[0] == 0) return {};
    const std::string c = codeText(code);
    if (c.size() < 5) return c;
    // "00SYS" gives "SYS(00)"; a code shorter than 5 is shown unchanged.
    return c.substr(2, 3) + "(" + c.substr(0, 2) + ")";
}

std::string functionNameOfCode(std::string_view code5)
{
    if (code5.size() < 5) return {};
    // "00SYS" gives "SYS 00".
    return std::string(code5.substr(2, 3)) + " " + std::string(code5.substr(0, 2));
}

std::string codeOfFunctionName(std::string_view name6)
{
    if (name6.size() < 6) return {};
    // "SYS 00" gives "00SYS"; the fourth character is skipped, so any separator works.
    return std::string(name6.substr(4, 2)) + std::string(name6.substr(0, 3));
}

std::string stationHeaderText(int station)
{
    char text[16];
    // Only the low byte is shown: 10 gives "STATION:0A" and 266 gives the same.
    std::snprintf(text, sizeof text, "STATION:%02X", station & 0xFF);
    return text;
}

std::string cardHeaderText(int card)
{
    if (card <= 0) return "CARD:-";
    char text[16];
    // The card is shown one less, as one hex digit: card 4 gives "CARD:3", and card 17 wraps to
    // "CARD:0".
    std::snprintf(text, sizeof text, "CARD:%01X", (card - 1) & 0xF);
    return text;
}

bool pasteRangeAllows(std::string_view model, int source, int target)
{
    // On "QV200X", if either side is 2 or 3, only a paste onto the same group passes, so 2 onto 3
    // is refused.
    if (model::startsWith(model, "QV200X") && (source == 2 || source == 3 || target == 2 || target == 3))
        return source == target;
    // Both groups must share one range: 11 onto 26 passes, but 26 onto 30 does not. Groups 0, 1,
    // 4..10, 27..29, 70, 71, 80, 93..96 and 99 never paste.
    for (const auto& [first, last] : kPasteRanges)
        if (source >= first && source <= last && target >= first && target <= last) return true;
    return false;
}

// ---- Clipboard record ----

QByteArray BlockClipboardRecord::Serialize() const
{
    // The layout is: bytes 0..3 hold the group little-endian (-1 as FF FF FF FF), 4..9 the code,
    // then every item and every terminal at full width. Bytes not written stay zero.
    QByteArray bytes(static_cast<qsizetype>(kBlockRecordSize), '\0');
    char* p = bytes.data();
    const std::int32_t g = group;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((static_cast<std::uint32_t>(g) >> (8 * i)) & 0xFF);
    std::memcpy(p + 4, code.data(), code.size());
    std::size_t at = 10;
    for (const auto& item : items) {
        std::memcpy(p + at, item.data(), item.size());
        at += item.size();
    }
    for (const auto& term : terminals) {
        std::memcpy(p + at, term.data(), term.size());
        at += term.size();
    }
    return bytes;
}

// The record is parsed into a local copy and assigned only at the end, so any refusal leaves this
// object unchanged.
bool BlockClipboardRecord::Deserialize(const QByteArray& bytes)
{
    if (static_cast<std::size_t>(bytes.size()) != kBlockRecordSize) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::uint32_t raw = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    const auto g = static_cast<std::int32_t>(raw);
    // -1 is accepted as a record without a group; pasteAllowed later refuses it.
    if (g < -1 || g >= model::kGroups) return false;
    BlockClipboardRecord r;
    r.group = g;
    std::memcpy(r.code.data(), p + 4, r.code.size());
    // The code's sixth byte must be its terminator.
    if (r.code[5] != 0) return false;
    if (g >= 0) {
        // For a real group, the five code characters must be printable ASCII without spaces
        // (0x21..0x7E).
        for (int i = 0; i < 5; ++i)
            if (p[4 + i] < 0x21 || p[4 + i] > 0x7E) return false;
    }
    std::size_t at = 10;
    for (auto& item : r.items) {
        std::memcpy(item.data(), p + at, item.size());
        at += item.size();
        // Each item and terminal must hold a zero byte somewhere, so later reads of it as C text
        // stay inside its field.
        if (std::memchr(item.data(), 0, item.size()) == nullptr) return false;
    }
    for (auto& term : r.terminals) {
        std::memcpy(term.data(), p + at, term.size());
        at += term.size();
        if (std::memchr(term.data(), 0, term.size()) == nullptr) return false;
    }
    *this = r;
    return true;
}

bool WriteCurrentUnitHead(model::UnitContext& unit)
{
    // With no station, card or model, there is nothing to write, and it counts as success.
    if (unit.g_curStation < 0 || unit.g_curCard < 0 || unit.model().empty()) return true;
    model::UnitHead head{};
    // A damaged unit is never written over, and its damage was said when it was read.
    if (unit.ReadUnitImage(head) == -1) return true;
    // The head is rebuilt from the in-memory codes, not from the image just read.
    return model::writeUnit(unit.g_curStation, unit.g_curCard, model::HeadOfCodes(unit.g_unitBlocks), unit.workFolder);
}

// ---- Editor ----

BlockListEditor::BlockListEditor(model::UnitContext& unit, model::CBlockUndo& undo, model::Prompt& prompt,
                                 BlockListHost& host)
    : unit_(unit), undo_(undo), prompt_(prompt), host_(host)
{
}

// In special mode g_curGroup holds a list position (see select), so the real group comes from
// realGroup.
int BlockListEditor::selectedGroup() const
{
    if (unit_.g_curGroup < 0) return -1;
    return unit_.realGroup();
}

// Out-of-range groups clear the selection.
void BlockListEditor::select(int group)
{
    if (group < 0 || group >= model::kGroups) {
        clearSelection();
        return;
    }
    if (bank() == kBankSpecial && unit_.modelStartsWith("PWZ")) {
        const int index = model::GetSpecialBlockIndex(group);
        // On the special bank, a group without a special index leaves the current selection
        // unchanged.
        if (index == 0) return;
        unit_.g_curGroup = index - 100;
        unit_.g_specialGroupMode = 1;
    } else {
        unit_.g_curGroup = group;
        unit_.g_specialGroupMode = 0;
    }
}

void BlockListEditor::clearSelection()
{
    unit_.g_curGroup = -1;
    unit_.g_specialGroupMode = 0;
}

bool BlockListEditor::switchBank()
{
    if (!unit_.modelStartsWith("PWZ")) return false;
    // Toggles between bank 0 and bank 2; the old selection is dropped because positions differ
    // between banks.
    unit_.g_blockListBank = bank() == kBankNormal ? kBankSpecial : kBankNormal;
    clearSelection();
    return true;
}

bool BlockListEditor::shownHasBlock(int group) const
{
    // Same empty-block rule as blockNameText: a zero first code byte.
    return group >= 0 && group < model::kGroups && unit_.g_unitBlocks[group][0] != 0;
}

std::vector<int> BlockListEditor::contextMenu(int group)
{
    using namespace blkcmd;
    std::vector<int> menu;
    // A negative group gets no menu and selects nothing.
    if (group < 0) return menu;
    // On "RNH6", groups 11..26 get no menu and stay unselected.
    if (unit_.modelStartsWith("RNH6") && group >= 11 && group <= 26) return menu;
    // Selection happens first, so pasteAllowed below judges this group.
    select(group);
    const bool v8rtu = unit_.modelStartsWith("V8RTU");
    const auto clip = host_.clipboard();
    const bool pasteOk = clip && pasteAllowed(*clip);
    // Editing entries appear only for editable groups in the normal bank. TQRN and TQRQ units get
    // no BlockSetting entry.
    if (shownHasBlock(group)) {
        if (!unit_.modelStartsWith("TQRN") && !unit_.modelStartsWith("TQRQ")) menu.insert(menu.end(), {BlockSetting, Separator});
        menu.insert(menu.end(), {Upload, Download, Compare});
        if (v8rtu) menu.insert(menu.end(), {Separator, NetworkUpload, NetworkDownload, NetworkCompare});
        if (groupIsEditable(group) && bank() == kBankNormal) {
            menu.insert(menu.end(), {Separator, Move, Copy});
            if (pasteOk) menu.push_back(Paste);
            menu.insert(menu.end(), {Separator, ChangeFunction, Delete});
        }
    } else if (group > 1) {
        menu.push_back(Upload);
        if (v8rtu) menu.push_back(NetworkUpload);
        if (pasteOk) menu.insert(menu.end(), {Separator, Paste});
    }
    return menu;
}

DoubleClickAction BlockListEditor::doubleClick(int group)
{
    // These models and ranges ignore double clicks before selecting anything.
    if (unit_.modelStartsWith("TQRN") || unit_.modelStartsWith("TQRQ")) return DoubleClickAction::None;
    if (unit_.modelStartsWith("RNH6") && group >= 11 && group <= 26) return DoubleClickAction::None;
    if (group < 0) return DoubleClickAction::None;
    select(group);
    // A block opens its settings; an empty group opens the function choice.
    return shownHasBlock(group) ? DoubleClickAction::BlockSetting : DoubleClickAction::ChangeFunction;
}

bool BlockListEditor::pasteAllowed(const BlockClipboardRecord& record) const
{
    const int target = selectedGroup();
    // Pasting needs a record with a group, a selection and the normal bank; the target's allowed
    // codes are checked last.
    if (record.group < 0 || target < 0 || bank() != kBankNormal) return false;
    if (!groupIsEditable(target)) return false;
    if (!pasteRangeAllows(unit_.model(), record.group, target)) return false;
    return codeIsValidFor(unit_, target, record.code);
}

bool BlockListEditor::runTransfer(int command)
{
    // The enable rule is checked here too, so a stale menu entry cannot start a transfer.
    if (!isTransferCommand(command) || !commandEnabled(command)) return false;
    host_.runTransfer(command);
    return true;
}

bool BlockListEditor::commandEnabled(int command) const
{
    using namespace blkcmd;
    const int g = selectedGroup();
    if (isTransferCommand(command)) {
        // Transfers need a built transfer, an offline host and a selection.
        if (!host_.transferBuilt(command) || host_.online() || g < 0) return false;
        if (shownHasBlock(g)) return true;
        // An empty group above 1 takes the upload of its group from the device.
        return g > 1 && (command == Upload || (command == NetworkUpload && unit_.modelStartsWith("V8RTU")));
    }
    switch (command) {
    case EditUndo: return undo_.CanUndo();
    case EditRedo: return undo_.CanRedo();
    case EditCut:
    case EditCopy:
    case EditDelete:
    case Move:
    case Copy:
    case Delete:
        // All these entries share one rule: offline, editable, normal bank, and holding a block.
        return !host_.online() && groupIsEditable(g) && bank() == kBankNormal && shownHasBlock(g);
    case EditPaste:
    case Paste: {
        if (host_.online()) return false;
        const auto clip = host_.clipboard();
        return clip && pasteAllowed(*clip);
    }
    // Non-editable groups (0, 1, 80) may still get a function while they are empty.
    case ChangeFunction: return !host_.online() && g >= 0 && (groupIsEditable(g) || !shownHasBlock(g));
    case BlockSetting: return !host_.online() && shownHasBlock(g);
    // Separator, BlockListRedraw and unknown ids are never enabled.
    default: return false;
    }
}

bool BlockListEditor::writeUnit()
{
    return model::writeUnit(unit_.g_curStation, unit_.g_curCard, model::HeadOfCodes(unit_.g_unitBlocks), unit_.workFolder);
}

bool BlockListEditor::writeReported()
{
    if (writeUnit()) return true;
    // toldAtStep_ lets the report skip a damage message already shown in this step.
    model::tellUnitWriteFailure(prompt_, unit_.g_curStation, unit_.g_curCard, unit_.workFolder, toldAtStep_);
    // A change the file did not take is not shown: the list shows what the file holds.
    unit_.LoadUnitBlocks(1);
    return false;
}

void BlockListEditor::clearGroup(int group)
{
    // One zero buffer clears every item and every terminal of the group.
    const char zeros[24] = {};
    for (int i = 0; i < model::kItems; ++i) KRAVinA_Data_Item_Set(group, i, zeros);
    for (int j = 0; j < model::kTerminals; ++j) KRAVinA_Data_Term_Set(group, j, zeros);
}

EditResult BlockListEditor::changeFunction(std::optional<std::string> name)
{
    // Starts the damage count for this step before any read of the image.
    beginStep();
    const int group = selectedGroup();
    if (group < 0) return EditResult::Nothing;
    // Edits go into the image of this unit.
    model::UnitHead head;
    unit_.ReadUnitImage(head);
    // Without a given name, the choice list is built from the group's allowed codes and its
    // current code. It also uses the terminal kinds of this card's link slot, and names come from
    // GetBlockName. Cancel ends with Nothing.
    if (!name) {
        std::vector<int> kinds;
        if (const model::CommLinkTable* table = host_.commTable())
            if (const model::CommLinkSlot* slot = table->slot(unit_.g_curStation, unit_.libraryCard()))
                for (const auto& t : slot->terminals) kinds.push_back(t.kind);
        const FunctionChoices choices =
            buildFunctionChoices(unit_.model(), validCodes(unit_, group), codeText(unit_.g_unitBlocks[group]), kinds,
                                 [this](std::string_view id) {
                                     std::string out;
                                     unit_.GetBlockName(unit_.model(), unit_.version(), id, out);
                                     return out;
                                 });
        name = host_.chooseFunction(choices);
        if (!name) return EditResult::Nothing;
    }
    // Names must have the "SYS 00" form; the first three characters are the function id.
    if (name->size() < 6) return EditResult::Nothing;
    const std::string id = name->substr(0, 3);
    if (model::CheckContactCode(unit_, group, *name) != 0) {
        prompt_.message(kMsgCannotApply, {}, model::Buttons::Ok, model::Icon::Warning);
        return EditResult::Refused;
    }
    if (const model::CommLinkTable* table = host_.commTable()) {
        if (model::CheckTqrqTerminalKind(unit_, *table, group, id) != 0 ||
            model::CheckTqrcTerminalKind(unit_, *table, group, id) != 0) {
            prompt_.message(kMsgCannotApply, {}, model::Buttons::Ok, model::Icon::Warning);
            return EditResult::Refused;
        }
    }
    // The two Record calls bracket the change: kBlockData + 1 before, kBlockData after. When the
    // change fails, only the first is made.
    undo_.Record(model::kBlockData + 1);
    // "TQRC$" units write their parent card instead of their own codes.
    const EditResult result = unit_.modelStartsWith("TQRC$") ? setVirtualTqrc(*name) : setFunction(group, *name);
    if (result != EditResult::Done) return result;
    undo_.Record(model::kBlockData);
    host_.setModified();
    if (terminalFlag) {
        if (model::CommLinkTable* table = host_.commTable()) {
            if (model::CommLinkTerminal* t = table->terminal(unit_.g_curStation, unit_.libraryCard(), group)) {
                const std::string_view k = std::string_view(*name).substr(0, 3);
                // The kind is CDI 1, CDO 2, CAI 3, CAO 4, and any other function 0.
                t->kind = k == "CDI" ? 1 : k == "CDO" ? 2 : k == "CAI" ? 3 : k == "CAO" ? 4 : 0;
            }
        }
    }
    unit_.LoadUnitBlocks(1);
    host_.invalidateAnalogView();
    return EditResult::Done;
}

EditResult BlockListEditor::setFunction(int group, const std::string& name)
{
    // "SYS 00" becomes the code "00SYS"; a shorter code leaves zero bytes.
    const std::string code = codeOfFunctionName(name);
    model::BlockCode next{};
    std::memcpy(next.data(), code.data(), std::min<std::size_t>(code.size(), 5));
    // The same function keeps its settings; a new function starts from cleared items and the
    // unit's defaults.
    if (next != unit_.g_unitBlocks[group]) {
        unit_.g_unitBlocks[group] = next;
        clearGroup(group);
        unit_.WriteItemDefaults(group);
        // Codes starting "95" get three preset items on top of the defaults.
        if (model::startsWith(code, "95")) {
            setItemText(group, 10, "95");
            setItemText(group, 11, "130000");
            setItemText(group, 12, "000000");
        }
    }
    int x = 0, y = 0;
    KRAVinA_Data_XY_Get(group, &x, &y);
    // A block at 0,0 counts as unplaced and gets its cell from GetBlockCellPosition.
    if (x == 0 && y == 0) {
        int col = 0, row = 0;
        model::GetBlockCellPosition(unit_, group, &col, &row);
        KRAVinA_Data_XY_Set(group, col, row);
    }
    return writeReported() ? EditResult::Done : EditResult::WriteFailed;
}

EditResult BlockListEditor::setVirtualTqrc(const std::string& name)
{
    // The parent "TQRC " card to the left holds the virtual card's settings.
    const int v = unit_.g_curCard;
    int parent = -1;
    // The search goes leftward from the card just before this one down to card 1; without a "TQRC
    // " card there, nothing changes.
    for (int c = v - 1; c >= 1; --c) {
        if (model::startsWith(unit_.unitKindName(unit_.g_curStation, c), "TQRC ")) {
            parent = c;
            break;
        }
    }
    if (parent < 0) return EditResult::Nothing;
    const int group = selectedGroup();
    // Each card past the parent moves 17 items: for card 3 after parent 1, the offset is 34, first
    // is item 28, and second is group + 18.
    const int offset = 17 * (v - parent);
    model::UnitHead head;
    // Loading the parent puts its data in the library, so library group 1 below is the parent's.
    if (!model::loadUnit(unit_.g_curStation, parent, unit_.workFolder, head)) return EditResult::Nothing;
    bool ok = true;
    const int first = offset - 6;
    if (first >= 0 && first < model::kItems) {
        char value[20] = {};
        KRAVinA_Data_Item_Get(1, first, value);
        // A length of 3 also compares the terminator, so only an item that is exactly "00" is set:
        // "33" for CAI, else "34".
        if (std::strncmp(value, "00", 3) == 0)
            setItemText(1, first, std::string_view(name).substr(0, 3) == "CAI" ? "33" : "34");
    }
    // The item past the parent's last is left alone.
    const int second = group + offset - 16;
    if (second >= 0 && second < model::kItems) {
        char value[20] = {};
        KRAVinA_Data_Item_Get(1, second, value);
        // An item starting with '9' is reset to "000000".
        if (value[0] == '9') setItemText(1, second, "000000");
    }
    ok = model::writeUnit(unit_.g_curStation, parent, head, unit_.workFolder);
    // Back to this unit's image.
    model::UnitHead own;
    // The unit's own image is reloaded whether the parent write worked or not.
    unit_.ReadUnitImage(own);
    if (!ok) {
        model::tellUnitWriteFailure(prompt_, unit_.g_curStation, parent, unit_.workFolder, toldAtStep_);
        return EditResult::WriteFailed;
    }
    return EditResult::Done;
}

BlockClipboardRecord BlockListEditor::recordOf(int group)
{
    BlockClipboardRecord r;
    // The snapshot is reset first, so a stale one cannot match the group.
    unit_.snapshot = model::GroupSnapshot{};
    unit_.SnapshotGroupData();
    if (unit_.snapshot.group != group) {
        // A group without a definition is still copied as it is stored.
        r.group = group;
        r.code = unit_.g_unitBlocks[group];
        for (int i = 0; i < model::kItems; ++i) KRAVinA_Data_Item_Get(group, i, r.items[i].data());
        for (int j = 0; j < model::kTerminals; ++j) KRAVinA_Data_Term_Get(group, j, r.terminals[j].data());
        return r;
    }
    r.group = unit_.snapshot.group;
    r.code = unit_.snapshot.code;
    // Snapshots copy 16 item bytes and 20 terminal bytes into the zeroed 18- and 22-byte fields.
    // The zero tail keeps the terminator that Deserialize requires.
    for (int i = 0; i < model::kItems; ++i) std::memcpy(r.items[i].data(), unit_.snapshot.items[i].data(), 16);
    for (int j = 0; j < model::kTerminals; ++j)
        std::memcpy(r.terminals[j].data(), unit_.snapshot.terminals[j].data(), 20);
    return r;
}

EditResult BlockListEditor::copy()
{
    if (!commandEnabled(blkcmd::Copy)) return EditResult::Nothing;
    model::UnitHead head;
    // Reading the image first makes the library data this unit's before recordOf copies it.
    unit_.ReadUnitImage(head);
    host_.setClipboard(recordOf(selectedGroup()));
    return EditResult::Done;
}

EditResult BlockListEditor::cut()
{
    beginStep();
    // Cut uses the Move enable rule.
    if (!commandEnabled(blkcmd::Move)) return EditResult::Nothing;
    const int group = selectedGroup();
    model::UnitHead head;
    unit_.ReadUnitImage(head);
    undo_.Record(model::kBlockData + 1);
    // The record is taken before the group is cleared.
    host_.setClipboard(recordOf(group));
    unit_.g_unitBlocks[group].fill(0);
    clearGroup(group);
    // On a failed write, the blocks are reloaded and the after-record and modified flag are
    // skipped.
    if (!writeReported()) return EditResult::WriteFailed;
    host_.setModified();
    undo_.Record(model::kBlockData);
    host_.invalidateAnalogView();
    return EditResult::Done;
}

EditResult BlockListEditor::deleteFunction()
{
    beginStep();
    const int group = selectedGroup();
    // Group 0 is refused outright, before the enable rule and the confirmation.
    if (group <= 0 || !commandEnabled(blkcmd::Delete)) return EditResult::Nothing;
    if (prompt_.message(kMsgDeleteFunction, {}, model::Buttons::OkCancel, model::Icon::Question) !=
        model::Answer::Ok)
        return EditResult::Nothing;
    model::UnitHead head;
    unit_.ReadUnitImage(head);
    undo_.Record(model::kBlockData + 1);
    unit_.g_unitBlocks[group].fill(0);
    clearGroup(group);
    if (!writeReported()) return EditResult::WriteFailed;
    host_.setModified();
    undo_.Record(model::kBlockData);
    host_.invalidateAnalogView();
    return EditResult::Done;
}

EditResult BlockListEditor::paste()
{
    beginStep();
    if (host_.online()) return EditResult::Nothing;
    const auto record = host_.clipboard();
    if (!record || !pasteAllowed(*record)) return EditResult::Nothing;
    const int group = selectedGroup();
    // The contact check needs the function name form: code "00SYS" is checked as "SYS 00".
    if (model::CheckContactCode(unit_, group, functionNameOfCode(codeText(record->code))) != 0) {
        prompt_.message(kMsgCannotApply, {}, model::Buttons::Ok, model::Icon::Warning);
        return EditResult::Refused;
    }
    model::UnitHead head;
    unit_.ReadUnitImage(head);
    undo_.Record(model::kBlockData + 1);
    // The code, every item and every terminal come from the record unchanged.
    unit_.g_unitBlocks[group] = record->code;
    for (int i = 0; i < model::kItems; ++i) KRAVinA_Data_Item_Set(group, i, record->items[i].data());
    for (int j = 0; j < model::kTerminals; ++j) KRAVinA_Data_Term_Set(group, j, record->terminals[j].data());
    if (!writeReported()) return EditResult::WriteFailed;
    host_.setModified();
    undo_.Record(model::kBlockData);
    host_.invalidateAnalogView();
    return EditResult::Done;
}

EditResult BlockListEditor::blockSetting()
{
    beginStep();
    const int group = selectedGroup();
    if (group < 0 || !shownHasBlock(group)) return EditResult::Nothing;
    // A remote I/O station's groups 0 and 1 live on its first card; the
    // selected card comes back however the dialog ends.
    struct CardRedirect {
        model::UnitContext& unit;
        int card = -1;
        ~CardRedirect()
        {
            if (card < 0) return;
            unit.g_curCard = card;
            unit.SelectCurrentUnit();
            unit.LoadUnitBlocks(1);
        }
    } redirect{unit_};
    // Only "V8RTU" units beyond card 1 redirect groups 0 and 1; the destructor above restores the
    // card on every return.
    if (unit_.modelStartsWith("V8RTU") && unit_.g_curCard > 1 && group <= 1) {
        redirect.card = unit_.g_curCard;
        unit_.g_curCard = 1;
        unit_.SelectCurrentUnit();
        unit_.LoadUnitBlocks(1);
    }
    model::UnitHead head;
    unit_.ReadUnitImage(head);
    // A failed item list load or a cancelled dialog ends with Nothing, and no undo record is made.
    if (unit_.LoadBlockItemList() != 0) return EditResult::Nothing;
    if (!host_.runBlockSetting()) return EditResult::Nothing;
    // The settings are one step of the block's history.
    unit_.ReadUnitImage(head);
    undo_.Record(model::kBlockData + 1);
    const int real = unit_.realGroup();
    // The dialog's edited block item data goes into the real group.
    for (int i = 0; i < model::kItems; ++i) KRAVinA_Data_Item_Set(real, i, unit_.blockItemData.items[i].data());
    for (int j = 0; j < model::kTerminals; ++j)
        KRAVinA_Data_Term_Set(real, j, unit_.blockItemData.terminals[j].data());
    if (!writeReported()) return EditResult::WriteFailed;
    undo_.Record(model::kBlockData);
    if (terminalFlag) host_.rebuildCommTable();
    if (sequentialFlag) host_.reloadSequence();
    return EditResult::Done;
}

model::StepResult BlockListEditor::undo() { return step(false); }

model::StepResult BlockListEditor::redo() { return step(true); }

model::StepResult BlockListEditor::step(bool redo)
{
    beginStep();
    const model::StepResult r = redo ? undo_.Redo() : undo_.Undo();
    // Any step that did something repaints the analog view, including a failed one.
    if (r != model::StepResult::Nothing) host_.invalidateAnalogView();
    if (r == model::StepResult::Failed)
        model::tellUnitWriteFailure(prompt_, unit_.g_curStation, unit_.g_curCard, unit_.workFolder, toldAtStep_);
    return r;
}

// Keeps the damage count at the step's start; tellUnitWriteFailure receives it.
void BlockListEditor::beginStep() { toldAtStep_ = model::EntryDamageToldCount(); }

}  // namespace kravin::editors::blocks

/*
 * Implements UnitContext, which tracks the selected unit through the globals g_curStation,
 * g_curCard, g_curModel, g_curUnitText, g_curVersion and g_unitBlocks, and loads block data from
 * the KRAVinA library. SelectCurrentUnit fills the model, unit text and version from the config
 * tables and the kind masters. LoadUnitBlocks then fills each group's valid codes and block code
 * from the unit image. The definition reads take no block name, and the code always selects a
 * definition (SelectGroupDefinition or SelectBlockDefinition) right before reading definition
 * lines or values. ClearUnit empties a unit's table entries and its connection data.
 * UnitImageGuard saves the library's block data and writes it back when it goes out of scope.
 */
#include "current_unit.h"

#include "file_writes.h"
#include "entry_reader.h"

#include "KRAVinA.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace kravin::model {
namespace {

// Zero-fills the field, then copies at most N bytes. Text of N bytes or more fills the field with
// no NUL, so "ABCDEFGHIJ" into an 8-byte field keeps "ABCDEFGH".
template <std::size_t N>
void setField(std::array<char, N>& field, std::string_view text)
{
    field.fill(0);
    std::memcpy(field.data(), text.data(), std::min(text.size(), N));
}

// A folder exists; the last component is matched whatever its case when the exact
// spelling is missing (tables copied from Windows keep their own spelling).
bool folderExists(const std::string& parent, const std::string& name)
{
    struct stat st;
    // An exact-spelling path that exists but is not a directory returns false without the
    // case-insensitive scan.
    if (::stat((parent + name).c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    DIR* dir = ::opendir(parent.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0 &&
            ::stat((parent + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The folder of a model's definitions below the table folder, "" when the name is unusable.
std::string modelFolder(std::string_view model)
{
    // Keeps the first 8 characters and cuts at the first space or control character, so "QV200W  "
    // becomes "QV200W". Rejecting '/', "." and ".." keeps the result a single folder name below
    // the table folder.
    std::string m(model.substr(0, std::min<std::size_t>(model.size(), 8)));
    const auto end = std::find_if(m.begin(), m.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    m.erase(end, m.end());
    if (m.empty() || m.find('/') != std::string::npos || m == "." || m == "..") return {};
    return m;
}

}  // namespace

std::string_view fieldView(const char* field, std::size_t width)
{
    // Stops at the first NUL or at width, whichever comes first, so a full field with no
    // terminator stays bounded.
    return std::string_view(field, strnlen(field, width));
}

void TrimLeadingBlanks20(char* field)
{
    // Works on a copy because source and destination overlap. "  AB" plus 16 more bytes becomes
    // "AB", the following bytes, and two NULs at the end; an all-blank field becomes all zeros.
    char copy[20];
    std::memcpy(copy, field, 20);
    std::size_t first = 0;
    while (first < 20 && copy[first] == ' ') ++first;
    std::memset(field, 0, 20);
    std::memcpy(field, copy + first, 20 - first);
}

UnitContext::UnitContext(const CardKindMasters& m, SystemConfigTables& t, std::string tables_, std::string work)
    : masters(m), tables(t), tableFolder(std::move(tables_)), workFolder(std::move(work))
{
    // Later paths are built as tableFolder + name, so the folder must end in '/'. An empty folder
    // stays empty.
    if (!tableFolder.empty() && tableFolder.back() != '/') tableFolder += '/';
    clearDefinitions();
}

int UnitContext::realGroup() const { return realGroup(g_curGroup); }

int UnitContext::realGroup(int group) const
{
    // In special group mode, groups are 1-based indexes into SpecialGroupTable; otherwise the
    // group itself is returned when it is in 0..kGroups-1. -1 means no group.
    if (g_specialGroupMode) {
        if (group < 1 || group > static_cast<int>(SpecialGroupTable.size())) return -1;
        return SpecialGroupTable[group - 1];
    }
    return group >= 0 && group < kGroups ? group : -1;
}

bool UnitContext::modelStartsWith(std::string_view prefix) const { return startsWith(model(), prefix); }

bool UnitContext::isSpecialPwzGroup(int group) const
{
    return modelStartsWith("PWZ") &&
           std::find(SpecialGroupTable.begin(), SpecialGroupTable.end(), group) != SpecialGroupTable.end();
}

std::string UnitContext::blockId(int group) const
{
    // An empty id means the group is out of range or its 5-byte code starts with zero. Otherwise
    // the id is the 3 characters from offset 2 of the code.
    if (group < 0 || group >= kGroups || g_unitBlocks[group][0] == 0) return {};
    return std::string(fieldView(g_unitBlocks[group].data() + 2, 3));
}

int UnitContext::unitKind(int station, int card) const
{
    // Card 0 is the station; cards 1..kCardSlots use index card - 1. Out-of-range input gives 0,
    // which callers treat as no kind.
    if (station < 0 || station >= kStations || card < 0 || card > kCardSlots) return 0;
    return card == 0 ? tables.stationKind[station] : tables.cardKind[station][card - 1];
}

int UnitContext::unitVersionIndex(int station, int card) const
{
    if (station < 0 || station >= kStations || card < 0 || card > kCardSlots) return 0;
    return card == 0 ? tables.stationVersion[station] : tables.cardVersion[station][card - 1];
}

std::string UnitContext::unitKindName(int station, int card) const
{
    const int k = unitKind(station, card);
    if (k <= 0 || k >= kKindEntries) return {};
    return card == 0 ? masters.station.name[k] : masters.card.name[k];
}

void UnitContext::SelectCurrentUnit()
{
    // The three fields are cleared first, so a unit with no valid kind leaves all of them empty.
    g_curModel.fill(0);
    g_curUnitText.fill(0);
    g_curVersion.fill(0);
    const int kind = unitKind(g_curStation, g_curCard);
    if (kind <= 0 || kind >= kKindEntries) return;
    const CardKindMaster& master = g_curCard == 0 ? masters.station : masters.card;
    setField(g_curModel, master.name[kind]);
    setField(g_curUnitText, g_curCard == 0 ? tables.stationUnitText[g_curStation]
                                           : tables.cardUnitText[g_curStation][g_curCard - 1]);
    const int v = unitVersionIndex(g_curStation, g_curCard);
    if (v >= 0 && v < kKindVersions) setField(g_curVersion, master.versions[kind][v].substr(0, 4));
}

int UnitContext::ReadUnitImage(std::array<char, kUnitHeadSize>& head) const
{
    // Maps the entry read to 0 for a whole entry, -2 for a missing one and -1 for anything else.
    head.fill(0);
    switch (ReadUnitEntry(g_curStation, libraryCard(), head.data(), workFolder)) {
    case EntryRead::Whole: return 0;
    case EntryRead::Missing: return -2;
    default: return -1;
    }
}

void UnitContext::LoadBlockCodes(std::array<char, kUnitHeadSize>& head)
{
    // The read result is ignored. Each group gets the 5 bytes at offset 5 * g of the head,
    // zero-padded.
    ReadUnitImage(head);
    for (int g = 0; g < kGroups; ++g) {
        g_unitBlocks[g].fill(0);
        std::memcpy(g_unitBlocks[g].data(), head.data() + 5 * g, 5);
    }
}

void UnitContext::LoadUnitBlocks(int withCodes)
{
    // Sets every byte of each entry to 0xFF, so its integer fields read as -1.
    for (auto& a : analogMap) std::memset(&a, 0xFF, sizeof a);
    g_unitBlocks = {};
    validBlocks = {};
    validBlockCount = {};
    const std::string m(model()), v(version());
    for (int g = 0; g < kGroups; ++g) {
        char list[KRAVINA_GROUP_BUFFER_SIZE] = {};
        const int n = KRAVinA_Valid_Block_Get(g == 0 ? 1 : 0, m.c_str(), v.c_str(), g, list, tableFolder.c_str());
        // A negative count from the library counts as no valid codes.
        validBlockCount[g] = std::clamp(n, 0, kValidCodesMax);
        std::memcpy(validBlocks[g].data(), list, sizeof list);
    }
    if (withCodes) {
        std::array<char, kUnitHeadSize> head;
        LoadBlockCodes(head);
        // Group 0 is analysed only for V8RTU models.
        for (int g = modelStartsWith("V8RTU") ? 0 : 1; g < kGroups; ++g)
            if (g_unitBlocks[g][0] != 0) AnalyzeAnacomBlocks(g);
    }
    // For these models, a first unit-text byte of 1 empties groups 1 to 5 whatever was loaded.
    if ((modelStartsWith("QV200W") || modelStartsWith("QV210W")) && g_curUnitText[0] == 1) {
        for (int g = 1; g <= 5; ++g) {
            g_unitBlocks[g].fill(0);
            validBlocks[g].fill(0);
            validBlockCount[g] = 0;
        }
    }
}

int UnitContext::ResolveBlockDefVersion(int station, int card, std::string_view modelName,
                                        std::string& outVersion) const
{
    const int kind = unitKind(station, card);
    if (kind <= 0 || kind >= kKindEntries) return -1;
    const CardKindMaster& master = card == 0 ? masters.station : masters.card;
    const std::string folder = modelFolder(modelName);
    std::string tried;
    // Walks the kind's versions from the unit's own index upward and stops at the first empty one.
    // The subfolder name is characters 0, 2 and 3 of the version, so "1.23" looks for "123".
    // Returns 0 with the first version whose folders exist. Otherwise it returns -1 with the last
    // version tried, which is empty when none was.
    for (int v = std::max(0, unitVersionIndex(station, card)); v < kKindVersions; ++v) {
        const std::string& text = master.versions[kind][v];
        if (text.empty()) break;
        tried = text;
        if (folder.empty() || text.size() < 4) continue;
        const std::string sub{text[0], text[2], text[3]};
        if (folderExists(tableFolder, folder) && folderExists(tableFolder + folder + "/", sub)) {
            outVersion = text;
            return 0;
        }
    }
    outVersion = tried;
    return -1;
}

int UnitContext::selectResolved(int station, int card, std::string_view modelName, std::string_view versionText,
                                std::string_view blockId3) const
{
    std::string resolved;
    // When no folder matches, the caller's version text is used instead. The model is cut to 8
    // characters and the id to 3.
    if (ResolveBlockDefVersion(station, card, modelName, resolved) != 0) resolved = std::string(versionText);
    const std::string m(modelName.substr(0, std::min<std::size_t>(modelName.size(), 8)));
    const std::string id(blockId3.substr(0, std::min<std::size_t>(blockId3.size(), 3)));
    return KRAVinA_Block_Inf_Select(m.c_str(), resolved.c_str(), id.c_str(), tableFolder.c_str());
}

int UnitContext::SelectBlockDefinition(std::string_view modelName, std::string_view versionText,
                                       std::string_view blockId3) const
{
    return selectResolved(g_curStation, g_curCard, modelName, versionText, blockId3);
}

int UnitContext::SelectMonitorBlockDefinition(std::string_view modelName, std::string_view versionText,
                                              std::string_view blockId3) const
{
    return selectResolved(monitorTarget.station, monitorTarget.card, modelName, versionText, blockId3);
}

int UnitContext::GetBlockName(std::string_view modelName, std::string_view versionText, std::string_view blockId3,
                              std::string& out) const
{
    std::string resolved;
    if (ResolveBlockDefVersion(g_curStation, g_curCard, modelName, resolved) != 0) resolved = std::string(versionText);
    const std::string m(modelName.substr(0, std::min<std::size_t>(modelName.size(), 8)));
    const std::string id(blockId3.substr(0, std::min<std::size_t>(blockId3.size(), 3)));
    char name[KRAVINA_BLOCK_NAME_SIZE] = {};
    const int r = KRAVinA_Block_Name_Get(m.c_str(), resolved.c_str(), id.c_str(), name, tableFolder.c_str());
    // The name is empty whenever the library returns nonzero.
    out = r == 0 ? std::string(fieldView(name, sizeof name)) : std::string();
    return r;
}

int UnitContext::SelectGroupDefinition(int group) const
{
    const std::string id = blockId(group);
    if (id.empty()) return -1;
    return SelectBlockDefinition(model(), version(), id);
}

void UnitContext::clearDefinitions()
{
    std::memset(itemDefinitions.data(), 0, sizeof itemDefinitions);
    std::memset(terminalDefinitions.data(), 0, sizeof terminalDefinitions);
    itemCount = 0;
    terminalCount = 0;
}

void UnitContext::readDefinitionLines(bool count)
{
    int items = 0, terms = 0;
    // Items with an empty, "NON" or "FA_" type are not counted.
    for (int i = 0; i < kItems; ++i) {
        ItemDefinition& d = itemDefinitions[i];
        std::memset(&d, 0, sizeof d);
        char extra[KRAVINA_DEF_EXTRA_SIZE] = {};
        KRAVinA_Block_Inf_Get(0, i, d.type, d.name, d.abbreviation, d.unit, d.defaultValue, d.range, extra);
        const std::string_view t = fieldView(d.type);
        if (!t.empty() && !startsWith(t, "NON") && !startsWith(t, "FA_")) ++items;
    }
    // With count false, terminals are not read and itemCount and terminalCount keep their earlier
    // values.
    if (!count) return;
    for (int i = 0; i < kTerminals; ++i) {
        TerminalDefinition& d = terminalDefinitions[i];
        std::memset(&d, 0, sizeof d);
        KRAVinA_Block_Inf_Get(1, i, d.type, d.name, d.abbreviation, nullptr, nullptr, nullptr, d.number);
        // A line the table leaves out is not in use either.
        if (!fieldView(d.type).empty() && !startsWith(fieldView(d.type), "NON")) ++terms;
    }
    itemCount = items;
    terminalCount = terms;
}

void UnitContext::readGroupValues(int group)
{
    for (int i = 0; i < kItems; ++i) {
        auto& slot = blockItemData.items[i];
        slot.fill(0);
        KRAVinA_Data_Item_Get(group, i, slot.data());
        // The saved copy starts equal to the value just read.
        blockItemData.savedItems[i] = slot;
    }
}

int UnitContext::LoadBlockItemList()
{
    const int r = realGroup();
    if (r < 0 || SelectGroupDefinition(r) != 0) {
        // No definition: nothing of the block shown before may stay behind.
        clearDefinitions();
        blockItemData = BlockItemData{};
        g_blockEditMode = 0;
        firstVisibleRow = firstVisibleSpare = 0;
        return -1;
    }
    readDefinitionLines(true);
    // Definitions stay loaded here, but the values are dropped. Edit mode 1 below means the block
    // has terminals only.
    if (itemCount == 0 && terminalCount == 0) {
        blockItemData = BlockItemData{};
        return -1;
    }
    g_blockEditMode = itemCount == 0 ? 1 : 0;
    firstVisibleRow = firstVisibleSpare = 0;

    // For V8RTU groups 0 and 1 on cards above 1, item values come from card 1. The card is
    // switched, blocks are reloaded and values read, then the card and its blocks are restored and
    // the definition selected again. The guard writes the current card's block image back when the
    // scope ends, so the terminal values read afterwards are this card's.
    if (g_curGroup < 2 && modelStartsWith("V8RTU") && g_curCard > 1) {
        // The remote I/O station's shared items live on its first card.
        UnitImageGuard keep;
        const int card = g_curCard;
        g_curCard = 1;
        LoadUnitBlocks(1);
        readGroupValues(r);
        g_curCard = card;
        LoadUnitBlocks(1);
        SelectGroupDefinition(r);
    } else {
        readGroupValues(r);
    }

    if (seqBlockMode == 1 && openAtStep >= 0) {
        char key[8] = {};
        // Step 7 gives the key "130007", which is compared with the first 6 bytes of each counted
        // item.
        std::snprintf(key, sizeof key, "1300%02d", openAtStep % 100);
        int shown = 0;
        for (int i = 0; i < kItems; ++i) {
            const std::string_view t = fieldView(itemDefinitions[i].type);
            if (t.empty() || startsWith(t, "NON") || startsWith(t, "FA_")) continue;
            if (std::memcmp(blockItemData.items[i].data(), key, 6) == 0) {
                firstVisibleRow = shown;
                break;
            }
            ++shown;
        }
        // The row counts only visible items and is clamped to itemCount - 10 and then to 0; with
        // 15 items, row 12 becomes 5. When no item matches, the row stays 0.
        firstVisibleRow = std::max(0, std::min(firstVisibleRow, itemCount - 10));
    }

    for (int j = 0; j < kTerminals; ++j) {
        auto& slot = blockItemData.terminals[j];
        slot.fill(0);
        KRAVinA_Data_Term_Get(r, j, slot.data());
        blockItemData.savedTerminals[j] = slot;
    }
    return 0;
}

int UnitContext::LoadBlockDefinition(std::string_view modelName, std::string_view versionText,
                                     std::string_view blockId3)
{
    if (SelectBlockDefinition(modelName, versionText, blockId3) != 0) {
        clearDefinitions();
        return -1;
    }
    readDefinitionLines(false);
    return 0;
}

void UnitContext::SnapshotGroupData()
{
    const int r = realGroup();
    // Does nothing when there is no group or definition, leaving the previous snapshot as it was.
    if (r < 0 || SelectGroupDefinition(r) != 0) return;
    snapshot.group = r;
    snapshot.code = g_unitBlocks[r];
    for (int i = 0; i < kItems; ++i) {
        snapshot.items[i].fill(0);
        KRAVinA_Data_Item_Get(r, i, snapshot.items[i].data());
    }
    for (int j = 0; j < kTerminals; ++j) {
        snapshot.terminals[j].fill(0);
        KRAVinA_Data_Term_Get(r, j, snapshot.terminals[j].data());
    }
}

void UnitContext::WriteItemDefaults(int group)
{
    if (group < 0 || group >= kGroups) return;
    // With no definition, every item is set to 20 zero bytes.
    if (LoadBlockDefinition(model(), version(), blockId(group)) != 0) {
        const char zeros[20] = {};
        for (int i = 0; i < kItems; ++i) KRAVinA_Data_Item_Set(group, i, zeros);
        return;
    }
    for (int i = 0; i < kItems; ++i) {
        const ItemDefinition& d = itemDefinitions[i];
        // Only empty and "NON" types are skipped, so "FA_" items get their defaults too. Each
        // default is copied up to 20 bytes.
        if (fieldView(d.type).empty() || startsWith(fieldView(d.type), "NON")) continue;
        char value[20] = {};
        std::memcpy(value, d.defaultValue, std::min(sizeof value, fieldView(d.defaultValue).size()));
        KRAVinA_Data_Item_Set(group, i, value);
    }
}

int UnitContext::FindNextEditableItem(int mode, int group, int* pos) const
{
    if (!pos || group < 0 || group >= kGroups || g_unitBlocks[group][0] == 0) return -1;
    // Starts after *pos, so a *pos of -1 or less starts at item 0. This method does not select a
    // definition itself.
    for (int i = std::max(*pos + 1, 0); i < kItems; ++i) {
        // Items 51 and 52 of group 0 are returned in mode 1 without checking their type. Item 97
        // of group 0 is always skipped.
        if (mode == 1 && group == 0 && (i == 51 || i == 52)) {
            *pos = i;
            return 0;
        }
        char type[KRAVINA_DEF_TYPE_SIZE] = {};
        KRAVinA_Block_Inf_Get(0, i, type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        const std::string_view t = fieldView(type);
        if (!t.empty() && !startsWith(t, "FA_") && !startsWith(t, "NON") && !(group == 0 && i == 97)) {
            *pos = i;
            return 0;
        }
    }
    return -1;
}

bool UnitContext::ClearUnit(int keepLayout)
{
    const int s = g_curStation;
    const int card = g_curCard;
    // An out-of-range current unit is left alone and reported as success.
    if (s < 0 || s >= kStations || card < 0 || card > kCardSlots) return true;
    if (keepLayout == 0)
        for (int g = 1; g < kGroups; ++g) KRAVinA_Data_XY_Set(g, 0, 0);

    // Empties a card slot's kind, version and position. It clears the unit text only when asked
    // to.
    auto clearSlot = [&](int slot, bool clearText) {   // slot 1..16
        if (slot < 1 || slot > kCardSlots) return;     // never past the station's last slot
        tables.cardKind[s][slot - 1] = 0;
        tables.cardVersion[s][slot - 1] = 0;
        tables.cardX[s][slot - 1] = 0;
        tables.cardY[s][slot - 1] = 0;
        if (clearText) tables.cardUnitText[s][slot - 1].clear();
        tables.forgetUnresolved(s, slot - 1);
    };

    if (card > 0) {
        tables.cardKind[s][card - 1] = 0;
        tables.cardVersion[s][card - 1] = 0;
        if (keepLayout == 0) {
            tables.cardX[s][card - 1] = 0;
            tables.cardY[s][card - 1] = 0;
        }
        tables.forgetUnresolved(s, card - 1);
        const std::string_view m = model();
        // For these models without '$' as the 5th character, a '1' among the first five unit-text
        // characters marks a following slot to clear. Card 3 with "10100" clears slots 4 and 6.
        if ((startsWith(m, "TQRQ") || startsWith(m, "TQRC")) && (m.size() < 5 || m[4] != '$')) {
            for (int k = 0; k < 5; ++k)
                if (g_curUnitText[k] == '1') clearSlot(card + 1 + k, false);
        }
        if (startsWith(m, "QV200W") || startsWith(m, "QV210W")) clearSlot(card + 1, true);
    } else {
        tables.stationKind[s] = 0;
        tables.stationVersion[s] = 0;
        tables.forgetUnresolved(s, -1);
        if (modelStartsWith("V8RTU")) {
            tables.stationUnitText[s].clear();
            // The first unit-text character is the card count in hex; a non-hex character counts
            // as 0.
            const int n = std::max(0, hexDigitValue(g_curUnitText[0]));
            for (int k = 1; k <= n; ++k) clearSlot(k, false);
        }
    }

    bool ok = true;
    // With the layout kept, no connection or file is touched and the result is true.
    if (keepLayout == 0) {
        // Tells nobody: the caller's edit reports the result with its other writes.
        EditWrites writes({});
        // Stops after the first failed write. Entries not read whole are skipped. Each entry is
        // rewritten with 0 points and its other fields kept; card - 1 is -1 for the station.
        for (int c = KRAVINA_DCON_FIRST_TERMINAL; c <= KRAVINA_DCON_LAST_TERMINAL && writes.ok(); ++c) {
            int points = 0, value = 0, colour = 0, kind = 0;
            char text[KRAVINA_CONNECTION_TEXT_SIZE] = {};
            if (ReadDconEntry(s, card - 1, c, &points, &value, &colour, &kind, text, workFolder) != EntryRead::Whole)
                continue;
            writes.Dcon_Write(s, card - 1, c, 0, value, colour, kind, text, workFolder);
        }
        ok = writes.ok();
        for (const char* layer : {"AC_COM", "AC_TENBYOU"}) {
            char name[64];
            // Station 3, card 12 gives "AC_COM0312.KRAB". A file that is already gone does not
            // count as a failure.
            std::snprintf(name, sizeof name, "%s%.2i%.2i%s", layer, s, card, ".KRAB");
            if (std::remove((workFolder + "/" + name).c_str()) != 0 && errno != ENOENT) ok = false;
        }
    }
    return ok;
}

// ---- UnitImageGuard ----

namespace {
// The guard holds the part of the unit file after the head.
constexpr int kImageBlocksSize = KRAVINA_UNIT_FILE_SIZE - KRAVINA_UNIT_HEAD_SIZE;
}

// The copy is filled by the library before it is read: no need to clear it first.
UnitImageGuard::UnitImageGuard() : blocks_(new char[kImageBlocksSize])
{
    KRAVinA_Data_Blocks_Get(blocks_.get(), kImageBlocksSize);
}

UnitImageGuard::~UnitImageGuard()
{
    // Writing the copy back undoes any change to the library's block data made while the guard
    // lived.
    KRAVinA_Data_Blocks_Set(blocks_.get(), kImageBlocksSize);
}

}  // namespace kravin::model

/*
 * Builds the communication link table from every unit's blocks, reads analog (ANACOM) references
 * and terminal numbers from block definitions, places blocks on the grid, saves an analog line and
 * fills the system work record. Most reads go through the KRAVinA library's current selection: a
 * unit is made current with g_curStation, g_curCard and SelectCurrentUnit, a definition with
 * SelectGroupDefinition or SelectBlockDefinition, and the item and terminal getters then read from
 * whatever is selected, so a call that selects something else changes what later reads see.
 * BuildCommConnectionTable leaves no unit current when it is done, and FillSystemWorkRecord puts
 * back the group state it changes.
 */
#include "connections.h"
#include "entry_reader.h"

#include "KRAVinA.h"
#include "layout_editor.h"
#include "text_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace kravin::model {
namespace {

// Value of n decimal digits, -1 when one is not a digit.
int decimal(const char* text, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // Any non-digit, a sign included, gives -1: "0712" with n 4 gives 712, "07x" with n 3
        // gives -1.
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// Counts read from files are held to 0..kLinePoints so loops over the fixed point arrays stay in
// bounds.
int clampPoints(int count) { return std::clamp(count, 0, kLinePoints); }

// Saturates rather than wraps: 40000 becomes 32767, -40000 becomes -32768.
std::int16_t toInt16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Kind number of a communication block id.
int terminalKind(std::string_view id)
{
    if (id == "CDI") return 1;
    if (id == "CDO") return 2;
    if (id == "CAI") return 3;
    if (id == "CAO") return 4;
    // Any other id gives kind 0, which is also what a terminal without a communication block gets
    // in the table.
    return 0;
}

void readItem(int group, int item, char (&out)[KRAVINA_UNIT_ITEM_SIZE + 1])
{
    // The buffer is one byte longer than an item and zeroed first, so an item that fills its size
    // still ends in NUL.
    std::memset(out, 0, sizeof out);
    KRAVinA_Data_Item_Get(group, item, out);
}

// Unit position from the configuration tables (card 0 the station).
void unitPosition(const SystemConfigTables& t, int station, int card, int* x, int* y)
{
    // Card numbers here are 1-based with 0 for the station itself, so card k reads the card tables
    // at k - 1.
    if (card == 0) {
        *x = t.stationX[station];
        *y = t.stationY[station];
    } else {
        *x = t.cardX[station][card - 1];
        *y = t.cardY[station][card - 1];
    }
}

// Reads only the block codes of the current unit (the link table needs nothing else).
void loadCodes(UnitContext& unit)
{
    std::array<char, kUnitHeadSize> head;
    // Only the side effect of loading the codes matters; the head buffer is dropped.
    unit.LoadBlockCodes(head);
}

// The source of a link, parsed from the station (2), card (1) and terminal (2) texts.
// Fills the terminal record and returns true when it names an existing unit.
bool linkSource(const UnitContext& unit, CommLinkTable& table, int s, int libCard, int j, const char* station,
                char card, const char* terminal, CommLinkTerminal& rec)
{
    int ss;
    // "FF" names the link's own station; "FE" only marks rec.link 2 and returns false with nothing
    // else filled; otherwise a digit 0-3 and a hex digit, so "2A" gives station 42.
    if (station[0] == 'F' && station[1] == 'F') ss = s;
    else if (station[0] == 'F' && station[1] == 'E') {
        rec.link = 2;
        return false;
    } else {
        const int hi = station[0] >= '0' && station[0] <= '3' ? station[0] - '0' : -1;
        const int lo = hexDigitValue(station[1]);
        if (hi < 0 || lo < 0) return false;
        ss = hi * 16 + lo;
    }
    int m = hexDigitValue(card);
    if (m < 0) return false;
    // Card 0 stands for the station itself (table index -1) when the station has no cards at all;
    // with cards it is the first card slot.
    if (m == 0) {
        bool anyCard = false;
        for (int k = 0; k < kCardSlots; ++k) anyCard = anyCard || unit.tables.cardKind[ss][k] != 0;
        if (!anyCard) m = -1;
    }
    const int n = decimal(terminal, 2);
    if (n < kFirstCommTerminal || n > kLastCommTerminal) return false;
    if (unit.unitKind(ss, m + 1) == 0) return false;

    int points = 0, value = 0, colour = 0, kind = 0;
    char text[KRAVINA_CONNECTION_TEXT_SIZE] = {};
    // rec.link becomes 1 only after the terminal's connection entry reads whole; before that every
    // return leaves the record's link fields untouched.
    if (ReadDconEntry(s, libCard, j, &points, &value, &colour, &kind, text, unit.workFolder) != EntryRead::Whole)
        return false;
    points = clampPoints(points);
    rec.link = 1;
    rec.value = value;
    rec.colour = static_cast<std::uint32_t>(colour);
    rec.points = static_cast<std::uint8_t>(points);
    rec.sourceStation = static_cast<std::uint8_t>(ss);
    rec.sourceCard = static_cast<std::int8_t>(m);
    rec.sourceTerminal = static_cast<std::uint8_t>(n);
    const std::string shown = trimDbcs(fieldView(text, sizeof text), rec.text.size());
    std::memcpy(rec.text.data(), shown.data(), shown.size());
    for (int k = 0; k < points; ++k) {
        int x = 0, y = 0;
        KRAVinA_Dcon_Pnt_Get(j, k, &x, &y);
        rec.pointX[k] = toInt16(x);
        rec.pointY[k] = toInt16(y);
    }
    int sx, sy, ex, ey;
    // The own slot's x and y must already be set, which BuildCommConnectionTable does before it
    // calls this.
    const CommLinkSlot* own = table.slot(s, libCard);
    CommTerminalPosition(own->x, own->y, j, &sx, &sy);
    int ux, uy;
    unitPosition(unit.tables, ss, m + 1, &ux, &uy);
    // The line runs from the own terminal j on the own unit to terminal n on the source unit.
    CommTerminalPosition(ux, uy, n, &ex, &ey);
    rec.startX = toInt16(sx);
    rec.startY = toInt16(sy);
    rec.endX = toInt16(ex);
    rec.endY = toInt16(ey);
    return true;
}

}  // namespace

// ---- CommLinkTable ----

CommLinkSlot* CommLinkTable::slot(int station, int card)
{
    // Card -1 is the station and is stored at index 0; a station or card out of range gives null.
    if (station < 0 || station >= kStations || card < -1 || card >= kCardSlots) return nullptr;
    return &slots[station][card + 1];
}

const CommLinkSlot* CommLinkTable::slot(int station, int card) const
{
    // Shares the range checks of the non-const overload.
    return const_cast<CommLinkTable*>(this)->slot(station, card);
}

CommLinkTerminal* CommLinkTable::terminal(int station, int card, int t)
{
    CommLinkSlot* s = slot(station, card);
    if (!s || t < kFirstCommTerminal || t > kLastCommTerminal) return nullptr;
    return &s->terminals[t - kFirstCommTerminal];
}

const CommLinkTerminal* CommLinkTable::terminal(int station, int card, int t) const
{
    return const_cast<CommLinkTable*>(this)->terminal(station, card, t);
}

void CommLinkTable::clear()
{
    // Every member's empty value is all zero bytes: one pass over the memory.
    static_assert(std::is_trivially_copyable_v<CommLinkTable>);
    // The flags and terminal kinds of every slot go back to zero too, so units skipped in a
    // rebuild read as unused.
    std::memset(static_cast<void*>(slots.data()), 0, sizeof slots);
    std::memset(static_cast<void*>(flags.data()), 0, sizeof flags);
}

void CommTerminalPosition(int unitX, int unitY, int terminal, int* x, int* y)
{
    // Terminals sit in two rows of eight, three cells apart: with the unit at (10, 20), terminal
    // kFirstCommTerminal + 9 has k 9 and lands at (15, 25).
    const int k = terminal - kFirstCommTerminal;
    *x = unitX + (k % 8) * 3 + 2;
    *y = k < 8 ? unitY - 4 : unitY + 5;
}

int CommTerminalAt(int unitX, int unitY, int x, int y)
{
    const int dx = x - unitX - 2;
    // The inverse of CommTerminalPosition: (15, 25) for a unit at (10, 20) gives dx 3, the second
    // column, and y on the lower row, so kFirstCommTerminal + 9; any other point gives 0.
    if (dx < 0 || dx % 3 != 0 || dx / 3 > 7) return 0;
    if (y == unitY - 4) return kFirstCommTerminal + dx / 3;
    if (y == unitY + 5) return kFirstCommTerminal + 8 + dx / 3;
    return 0;
}

void BuildCommConnectionTable(UnitContext& unit, CommLinkTable& table, const ProgressStep& step)
{
    UnitImageGuard keep;
    table.clear();
    const SystemConfigTables& t = unit.tables;
    for (int s = 0; s < kStations; ++s) {
        // Progress is reported every second station and once more at the end.
        if (s % 2 == 0 && step) step();
        // Cards are visited upward, so main is the nearest TQRC card below each later card.
        int main = -2;   // library card index of the last TQRC card of the station
        std::string mainVersion;
        for (int u = -1; u < kCardSlots; ++u) {
            const int kind = unit.unitKind(s, u + 1);
            if (kind <= 0) continue;
            const std::string name = unit.unitKindName(s, u + 1);
            bool extension = false;
            if (u < 0) {
                // Only an RNH6 station and non-TQRJ cards get a slot; the rest keep the cleared,
                // unused values.
                if (!startsWith(name, "RNH6    ")) continue;
            } else {
                if (startsWith(name, "TQRJ    ")) continue;
                extension = startsWith(name, "TQRC$   ");
                if (startsWith(name, "TQRC    ")) {
                    main = u;
                    const int v = t.cardVersion[s][u];
                    // The main card's version is its first four characters, or empty when the
                    // version index is out of range.
                    mainVersion = v >= 0 && v < kKindVersions ? unit.masters.card.versions[kind][v].substr(0, 4) : "";
                }
            }
            CommLinkSlot& sl = *table.slot(s, u);
            CommLinkFlagEntry& fl = table.flags[s][u + 1];
            sl.used = 1;
            fl.used = 1;
            std::memcpy(sl.kind.data(), u < 0 ? "RNH6    " : name.c_str(), 8);
            const int vi = unit.unitVersionIndex(s, u + 1);
            const CardKindMaster& master = u < 0 ? unit.masters.station : unit.masters.card;
            if (vi >= 0 && vi < kKindVersions) {
                const std::string& v = master.versions[kind][vi];
                // At most four bytes are copied; the rest of the field keeps the zeros from clear.
                std::memcpy(sl.version.data(), v.data(), std::min<std::size_t>(v.size(), 4));
            }
            int ux, uy;
            unitPosition(t, s, u + 1, &ux, &uy);
            sl.x = toInt16(ux);
            sl.y = toInt16(uy);

            if (extension) {
                // A virtual slot lies one to five slots above its main card.
                const int offset = u - main;
                // Example: TQRC at slot 3 and TQRC$ at slot 5 give offset 2, so base 2 * 17 - 6 =
                // 28.
                if (main < 0 || offset < 1 || offset > 5) continue;
                // The virtual slot's data lives in its main card, so the main card is made
                // current, not the virtual slot.
                unit.g_curStation = s;
                unit.g_curCard = main + 1;
                unit.SelectCurrentUnit();
                loadCodes(unit);
                // When the TQRC definition cannot be selected the slot stays used but its
                // terminals keep kind 0.
                if (unit.SelectBlockDefinition("TQRC    ", mainVersion, unit.blockId(1)) != 0) continue;
                const int base = offset * 17 - 6;
                char mode[KRAVINA_UNIT_ITEM_SIZE + 1];
                readItem(1, base, mode);
                // Item base holds the mode: "33" makes every listed terminal an input, "34" an
                // output; anything else leaves the terminals empty.
                const bool input = mode[0] == '3' && mode[1] == '3';
                const bool output = mode[0] == '3' && mode[1] == '4';
                if (!input && !output) continue;
                for (int j = kFirstCommTerminal; j <= kLastCommTerminal; ++j) {
                    char v[KRAVINA_UNIT_ITEM_SIZE + 1];
                    readItem(1, base + j - 10, v);
                    // Terminal j's item is base + j - 10; a value starting with '9' leaves that
                    // terminal without a kind.
                    if (v[0] == '9') continue;
                    CommLinkTerminal& rec = sl.terminals[j - kFirstCommTerminal];
                    rec.kind = input ? 3 : 4;
                    fl.kind[j - kFirstCommTerminal] = rec.kind;
                    // The item holds station at v + 1, card at v[3] and terminal at v + 4; only
                    // inputs get a source, outputs keep kind 4 alone.
                    if (input) linkSource(unit, table, s, u, j, v + 1, v[3], v + 4, rec);
                }
                continue;
            }

            unit.g_curStation = s;
            unit.g_curCard = u + 1;
            unit.SelectCurrentUnit();
            loadCodes(unit);
            for (int j = kFirstCommTerminal; j <= kLastCommTerminal; ++j) {
                const std::string id = unit.blockId(j);
                CommLinkTerminal& rec = sl.terminals[j - kFirstCommTerminal];
                rec.kind = static_cast<std::uint8_t>(terminalKind(id));
                fl.kind[j - kFirstCommTerminal] = rec.kind;
                // Only ids whose third letter is 'I' receive; their source station, card and
                // terminal are items 11, 12 and 13 of group j.
                if (id.size() < 3 || id[2] != 'I') continue;
                char st[KRAVINA_UNIT_ITEM_SIZE + 1], cd[KRAVINA_UNIT_ITEM_SIZE + 1], tm[KRAVINA_UNIT_ITEM_SIZE + 1];
                readItem(j, 11, st);
                readItem(j, 12, cd);
                readItem(j, 13, tm);
                linkSource(unit, table, s, u, j, st, cd[0], tm, rec);
            }
        }
    }
    if (step) step();
    // No unit is left current after the walk.
    unit.g_curStation = -1;
    unit.g_curCard = -1;
}

// ---- analog lists ----

void UnitContext::CollectAnacomItems(int group, AnacomList& out) const
{
    out.itemCount = 0;
    out.terminalCount = 0;
    // The counts are reset first so every early return leaves both lists empty.
    if (isSpecialPwzGroup(group)) return;
    if (SelectGroupDefinition(group) != 0) return;
    for (int i = 0; i < kItems; ++i) {
        char type[KRAVINA_DEF_TYPE_SIZE] = {}, abbr[KRAVINA_DEF_ABBR_SIZE] = {};
        KRAVinA_Block_Inf_Get(0, i, type, nullptr, abbr, nullptr, nullptr, nullptr, nullptr);
        if (!startsWith(fieldView(type), "ANACOM")) continue;
        auto& e = out.items[out.itemCount++];
        std::memcpy(e.abbreviation.data(), abbr, 4);
        e.index = i;
    }
    for (int i = 0; i < kTerminals; ++i) {
        char type[KRAVINA_TERM_TYPE_SIZE] = {}, abbr[KRAVINA_TERM_ABBR_SIZE] = {};
        char number[KRAVINA_DEF_EXTRA_SIZE] = {};
        KRAVinA_Block_Inf_Get(1, i, type, nullptr, abbr, nullptr, nullptr, nullptr, number);
        if (fieldView(type) != "A") continue;
        auto& e = out.terminals[out.terminalCount++];
        std::memcpy(e.abbreviation.data(), abbr, 4);
        e.index = i;
        const std::string_view n = fieldView(number);
        e.number = n.empty() ? -1 : decimal(n.data(), static_cast<int>(std::min<std::size_t>(n.size(), 3)));
        // Empty, over three digits or non-digit numbers give -1: "12" gives 12, "1234" gives -1.
        if (n.size() > 3) e.number = -1;
    }
}

namespace {

// Terminal number of terminal `terminal` of the selected definition when its type is
// one of the accepted ones and the number is 0..99, else -1.
int selectedTerminalNumber(int terminal, bool acceptDigital)
{
    // Reads from whichever definition is selected, so the caller selects one first; only one or
    // two digits are taken, so "7" gives 7 and "100" gives -1.
    if (terminal < 0 || terminal >= kTerminals) return -1;
    char type[KRAVINA_TERM_TYPE_SIZE] = {}, number[KRAVINA_DEF_EXTRA_SIZE] = {};
    KRAVinA_Block_Inf_Get(1, terminal, type, nullptr, nullptr, nullptr, nullptr, nullptr, number);
    const std::string_view t = fieldView(type);
    if (!(t == "A" || (acceptDigital && t == "D"))) return -1;
    const std::string_view n = fieldView(number);
    if (n.empty() || n.size() > 2) return -1;
    return decimal(n.data(), static_cast<int>(n.size()));
}

}  // namespace

int UnitContext::GetAnalogTerminalNo(int group, int terminal) const
{
    // Leaves the group's definition selected for the caller.
    if (group < 0 || group >= kGroups || isSpecialPwzGroup(group)) return -1;
    if (SelectGroupDefinition(group) != 0) return -1;
    return selectedTerminalNumber(terminal, false);
}

int UnitContext::GetMonitorTerminalNo(int group, int terminal) const
{
    if (group < 0 || group >= kGroups) return -1;
    const std::string_view m = fieldView(monitorTarget.model);
    // Special groups are refused only for PWZ models; a code whose first byte is 0 has no block.
    if (startsWith(m, "PWZ") &&
        std::find(SpecialGroupTable.begin(), SpecialGroupTable.end(), group) != SpecialGroupTable.end())
        return -1;
    const BlockCode& code = monitorTarget.blocks[group];
    if (code[0] == 0) return -1;
    // The block id comes from bytes 2 to 4 of the group's code, and here digital terminals count
    // as well as analog ones.
    if (SelectMonitorBlockDefinition(m, fieldView(monitorTarget.version), fieldView(code.data() + 2, 3)) != 0)
        return -1;
    return selectedTerminalNumber(terminal, true);
}

int UnitContext::AnalyzeAnacomBlocks(int group)
{
    // 0 for groups that have no definition of their own, -1 when the definition cannot be
    // selected.
    if (group < 0 || group >= kGroups || isSpecialPwzGroup(group)) return 0;
    if (SelectGroupDefinition(group) != 0) return -1;
    // Read this definition's lines first, then look the references up (each look-up
    // selects another definition).
    std::array<int, kItems> anacom{};
    int anacomCount = 0;
    for (int i = 0; i < kItems; ++i) {
        char type[KRAVINA_DEF_TYPE_SIZE] = {};
        KRAVinA_Block_Inf_Get(0, i, type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (startsWith(fieldView(type), "ANACOM")) anacom[anacomCount++] = i;
    }
    AnalogMapEntry& entry = analogMap[group];
    for (int i = 0; i < kTerminals; ++i) {
        char type[KRAVINA_TERM_TYPE_SIZE] = {}, number[KRAVINA_DEF_EXTRA_SIZE] = {};
        KRAVinA_Block_Inf_Get(1, i, type, nullptr, nullptr, nullptr, nullptr, nullptr, number);
        const std::string_view n = fieldView(number);
        if (fieldView(type) != "A" || n.empty()) continue;
        // Analog terminals mark terminalUsed by their terminal number, not by their index.
        entry.hasAnalog = 1;
        const int v = n.size() <= 2 ? decimal(n.data(), static_cast<int>(n.size())) : -1;
        if (v >= 0 && v < kItems) entry.terminalUsed[v] = 1;
    }
    for (int k = 0; k < anacomCount; ++k) {
        const int i = anacom[k];
        char value[KRAVINA_UNIT_ITEM_SIZE + 1];
        readItem(group, i, value);
        // Each ANACOM value is four digits, group then terminal: "0712" points at terminal 12 of
        // group 7.
        const int v = decimal(value, 4);
        if (v < 0) continue;
        const int t = GetAnalogTerminalNo(v / 100, v % 100);
        if (t == -1) continue;
        entry.hasAnalog = 1;
        // The source is stored as group times 100 plus the looked-up terminal number: terminal
        // number 3 in group 7 gives 703.
        entry.source[i] = t + (v / 100) * 100;
        entry.terminalUsed[i] = 1;
    }
    // GetAnalogTerminalNo selected other definitions, so this group's is selected again.
    if (anacomCount > 0) SelectGroupDefinition(group);
    return 0;
}

// ---- grid ----

void GetBlockCellPosition(const UnitContext& unit, int group, int* col, int* row)
{
    // Each list holds the first group of every column; V8RTU models have an extra column starting
    // at group 0.
    static constexpr int kStarts[] = {1, 11, 19, 30, 38, 46, 54, 62, 72, 81, 97, 100};
    static constexpr int kRemoteStarts[] = {0, 1, 11, 19, 30, 38, 46, 54, 62, 72, 81, 97, 100};
    const bool remote = unit.modelStartsWith("V8RTU");
    const int* starts = remote ? kRemoteStarts : kStarts;
    const int n = remote ? 13 : 12;
    int c = 0;
    for (int i = 0; i < n; ++i)
        if (starts[i] <= group) ++c;
    // Example without V8RTU: group 15 has starts 1 and 11 at or below it, so column 2, col 22 and
    // row (15 - 11) * 13 + 6 = 58.
    c = std::max(c, 1);
    *col = c * 18 - 14;
    *row = (group - starts[c - 1]) * 13 + 6;
}

// ---- analog line ----

int SaveAconLine(UnitContext& unit, const AnalogLineEditState& line)
{
    EditWrites writes({});
    return SaveAconLine(unit, line, writes);
}

int SaveAconLine(UnitContext& unit, const AnalogLineEditState& line, EditWrites& writes)
{
    const auto inRange = [](int v) { return v >= 0 && v < kItems; };
    // Groups and items must each lie in 0..kItems - 1; otherwise -1 and nothing is written.
    if (!inRange(line.sourceGroup) || !inRange(line.sourceItem) || !inRange(line.destGroup) ||
        !inRange(line.destItem))
        return -1;
    const int card = unit.libraryCard();

    // Both files read whole first: neither is written when the other is damaged.
    int kind = 0, value = 0, colour = 0;
    char text[KRAVINA_CONNECTION_TEXT_SIZE] = {};
    // The connection entry must read whole and the unit image must load before anything is
    // written.
    if (ReadAconEntry(unit.g_curStation, card, line.destGroup, line.destItem, &kind, &value, &colour, text,
                      unit.workFolder) != EntryRead::Whole)
        return -1;
    std::array<char, kUnitHeadSize> head;
    if (unit.ReadUnitImage(head) == -1) return -1;

    // The reference, into the current unit's own file.
    char ref[KRAVINA_UNIT_ITEM_SIZE] = {};
    // Group 7, item 12 gives "0712", the four-digit form AnalyzeAnacomBlocks reads back.
    std::snprintf(ref, sizeof ref, "%02d%02d", line.sourceGroup, line.sourceItem);
    KRAVinA_Data_Item_Set(line.destGroup, line.destItem, ref);
    // The reference is written before the line; when this write fails the analog file is not
    // touched.
    if (!writes.Data_Write(unit.g_curStation, card, head.data(), unit.workFolder)) return -1;

    // The line, into the same unit's analog file.
    const int count = clampPoints(line.pointCount);
    for (int i = 0; i < count; ++i) {
        // Direction 1 keeps the point order, any other value reverses it; secondList gives each
        // point's first coordinate and firstList its second.
        const int k = line.direction == 1 ? i : count - 1 - i;
        KRAVinA_Acon_Pnt_Set(line.destGroup, line.destItem, i, static_cast<int>(std::lround(line.secondList[k])),
                             static_cast<int>(std::lround(line.firstList[k])));
    }
    const std::string lineText = trimDbcs(line.text, KRAVINA_CONNECTION_TEXT_SIZE - 1);
    if (KRAVinA_Acon_Set(unit.g_curStation, card, line.destGroup, line.destItem, count, line.value,
                         static_cast<int>(line.colour), lineText.c_str()) != 0)
        return -1;
    // 0 only when both files were written; -1 for any failure.
    return writes.Acon_Write(unit.g_curStation, card, unit.workFolder) ? 0 : -1;
}

// ---- system work record ----

namespace {

void put32(unsigned char* at, std::int32_t v)
{
    // Little-endian: 0x12345678 is stored as 78 56 34 12.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(u >> (8 * i));
}

void put16(unsigned char* at, int v)
{
    // Values outside 16 bits are saturated through toInt16 before the two bytes are stored.
    const auto u = static_cast<std::uint16_t>(toInt16(v));
    at[0] = static_cast<unsigned char>(u);
    at[1] = static_cast<unsigned char>(u >> 8);
}

}  // namespace

static_assert(workrecord::size == kSystemWorkRecordBytes);
// The layout ends with the per-item line records, directly after the per-group records.
static_assert(workrecord::lines + kGroups * kItems * workrecord::lineSize == workrecord::size);
static_assert(workrecord::groups + kGroups * workrecord::groupSize == workrecord::lines);

void FillSystemWorkRecord(UnitContext& unit, unsigned char* r)
{
    namespace w = workrecord;
    // Fields not filled below, such as the unit text of an out-of-range unit, stay zero.
    std::memset(r, 0, w::size);
    const int s = unit.g_curStation, card = unit.g_curCard;
    put32(r + w::station, s);
    put32(r + w::card, card);
    // The station itself takes its record from the station tables.
    put32(r + w::kindIndex, unit.unitKind(s, card));
    put32(r + w::versionIndex, unit.unitVersionIndex(s, card));
    if (s >= 0 && s < kStations && card >= 0 && card <= kCardSlots) {
        const std::string& text = card == 0 ? unit.tables.stationUnitText[s] : unit.tables.cardUnitText[s][card - 1];
        const std::string cut = trimDbcs(text, w::unitTextWidth - 1);
        std::memcpy(r + w::unitText, cut.data(), cut.size());
    }
    unit.LoadUnitBlocks(1);
    const int keepGroup = unit.g_curGroup, keepSpecial = unit.g_specialGroupMode;
    // The current group and special mode are changed for each group's list and put back at the
    // end.
    unit.g_specialGroupMode = 0;
    for (int g = 0; g < kGroups; ++g) {
        std::memcpy(r + w::codes + 5 * g, unit.g_unitBlocks[g].data(), 5);
        unit.g_curGroup = g;
        unsigned char* grp = r + w::groups + w::groupSize * g;
        // A group with a definition copies its parsed item list; otherwise its items and terminals
        // are taken raw from the data file.
        if (unit.LoadBlockItemList() == 0) {
            for (int i = 0; i < kItems; ++i)
                std::memcpy(grp + kItemSlot * i, unit.blockItemData.items[i].data(), kItemSlot);
            for (int t = 0; t < kTerminals; ++t)
                std::memcpy(grp + w::groupTerminals + kTermSlot * t, unit.blockItemData.terminals[t].data(), kTermSlot);
        } else {
            // A block without a definition (a sequential group that is off) still
            // carries what its file holds: the copy takes it as it is.
            for (int i = 0; i < kItems; ++i) {
                char item[kItemSlot] = {};
                KRAVinA_Data_Item_Get(g, i, item);
                std::memcpy(grp + kItemSlot * i, item, kItemSlot);
            }
            for (int t = 0; t < kTerminals; ++t) {
                char term[kTermSlot] = {};
                KRAVinA_Data_Term_Get(g, t, term);
                std::memcpy(grp + w::groupTerminals + kTermSlot * t, term, kTermSlot);
            }
        }
        // Every group keeps its place, analog or not.
        int x = 0, y = 0;
        KRAVinA_Data_XY_Get(g, &x, &y);
        put32(grp + w::groupX, x);
        put32(grp + w::groupY, y);
        // Every item's point count defaults to -1, which only ANACOM items overwrite below.
        for (int i = 0; i < kItems; ++i) put32(r + w::lines + w::lineSize * (g * kItems + i) + 8, -1);
        AnacomList list;
        unit.CollectAnacomItems(g, list);
        for (int k = 0; k < list.itemCount; ++k) {
            const int item = list.items[k].index;
            unsigned char* line = r + w::lines + w::lineSize * (g * kItems + item);
            int count = 0, value = 0, colour = 0;
            char text[KRAVINA_CONNECTION_TEXT_SIZE] = {};
            // The work record counts cards from 1 with 0 for the station, while connection entries
            // take the card index one lower.
            ReadAconEntry(s, card - 1, g, item, &count, &value, &colour, text, unit.workFolder);
            count = clampPoints(count);
            put32(line, value);
            put32(line + 4, colour);
            put32(line + 8, count);
            for (int p = 0; p < count; ++p) {
                int px = 0, py = 0;
                KRAVinA_Acon_Pnt_Get(g, item, p, &px, &py);
                put16(line + w::lineX + 2 * p, px);
                put16(line + w::lineY + 2 * p, py);
            }
            // The record keeps at most 7 bytes of the line's text.
            const std::string cut = trimDbcs(fieldView(text, sizeof text), 7);
            std::memcpy(line + w::lineText, cut.data(), cut.size());
        }
    }
    unit.g_curGroup = keepGroup;
    unit.g_specialGroupMode = keepSpecial;
    // Reloads the item list for the group that was current before the loop.
    unit.LoadBlockItemList();
}

}  // namespace kravin::model

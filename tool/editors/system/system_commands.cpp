/*
 * Places, replaces and removes stations and cards in the system configuration, and changes their
 * versions, IDs, card counts and virtual cards; it also steps undo and redo. A public command
 * first checks the selection and asks every dialog question. It then opens a station undo record,
 * changes the SystemConfigTables entries, rewrites the affected unit files from the unit selected
 * by select, and closes the record before finish repaints. writeDefaultData builds a fresh unit
 * from codes chosen by model. applyVirtualCards keeps a communication card's following slots and
 * its block 1 links in step.
 */
#include "system_commands.h"

#include "KRAVinA.h"
#include "services.h"
#include "unit_files.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kravin::editors {

namespace {

using model::kCardSlots;
using model::kStations;

bool validUnit(int station, int card) { return station >= 0 && station < kStations && card >= 0 && card <= kCardSlots; }

std::string pad8(std::string_view name)
{
    // Cuts the name at kKindWidth and at any NUL, then pads it with spaces to exactly kKindWidth;
    // master lookups and the library's name compare receive this form.
    std::string s(name.substr(0, std::min<std::size_t>(name.size(), model::kKindWidth)));
    if (const auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    s.resize(model::kKindWidth, ' ');
    return s;
}

// The table fields of a slot (card 0 = the station itself).
struct SlotRef {
    // These are references into the tables, so writing through a SlotRef changes the slot itself;
    // it must not outlive the tables.
    int& kind;
    int& version;
    std::string& text;
    int& x;
    int& y;
};

SlotRef slotRef(model::SystemConfigTables& t, int s, int c)
{
    // Card 0 binds the station columns; card c binds index c-1 of the card arrays.
    if (c == 0) return {t.stationKind[s], t.stationVersion[s], t.stationUnitText[s], t.stationX[s], t.stationY[s]};
    return {t.cardKind[s][c - 1], t.cardVersion[s][c - 1], t.cardUnitText[s][c - 1], t.cardX[s][c - 1],
            t.cardY[s][c - 1]};
}

std::string hexDigit(int n) { return std::string(1, model::hexDigitChar(n)); }

// The virtual-card pattern of a TQRQ or TQRC card with count virtual cards ("11100" for 3).
std::string virtualPattern(int count)
{
    // A count above 5 marks all five; zero or less leaves "00000".
    std::string pattern(5, '0');
    for (int k = 0; k < count && k < 5; ++k) pattern[static_cast<std::size_t>(k)] = '1';
    return pattern;
}

// The card count a V8RTU station's unit text holds: 0..16, or -1 when the text holds none.
int stationCardCount(const std::string& text)
{
    // Only the first character is read. Empty text counts as no cards, and a value outside
    // 0..kCardSlots gives -1, which callers refuse.
    if (text.empty()) return 0;
    const int n = model::hexDigitValue(text[0]);
    return n >= 0 && n <= kCardSlots ? n : -1;
}

void setCode(model::BlockCode& code, std::string_view text)
{
    // The whole code is zeroed first, so a shorter or empty text leaves nothing of the old code
    // behind; at most 5 characters are copied.
    code.fill(0);
    std::memcpy(code.data(), text.data(), std::min<std::size_t>(text.size(), 5));
}

// The first allowed code of a group of the current unit (empty when none).
std::string firstValidCode(const model::UnitContext& unit, int group)
{
    if (unit.validBlockCount[group] <= 0) return {};
    return std::string(unit.validBlocks[group].data(), ::strnlen(unit.validBlocks[group].data(), 5));
}

void setItem(int block, int item, std::string_view text)
{
    // Longer text is cut at kItemBytes, and the zeroed buffer keeps the item NUL-terminated.
    char value[model::kItemBytes + 2] = {};
    std::memcpy(value, text.data(), std::min<std::size_t>(text.size(), model::kItemBytes));
    KRAVinA_Data_Item_Set(block, item, value);
}

// Codes of the RNH6 I/O types' terminal blocks 11..26.
std::vector<std::pair<int, const char*>> rnh6Blocks(int type)
{
    // Returns (group, code) pairs, empty for a type outside 0..16. For example, type 13 maps
    // groups 11..18 to "34CAO" and groups 19..26 to "33CAI".
    std::vector<std::pair<int, const char*>> b;
    auto range = [&b](int from, int to, const char* code) {
        for (int g = from; g <= to; ++g) b.emplace_back(g, code);
    };
    switch (type) {
    case 0: range(11, 11, "32CDO"); break;
    case 1: range(11, 12, "32CDO"); break;
    case 2:
    case 3: range(11, 11, "31CDI"); break;
    case 4:
    case 5: range(11, 12, "31CDI"); break;
    case 6:
    case 7:
        range(11, 11, "32CDO");
        range(12, 12, "31CDI");
        break;
    case 8:
    case 12: range(11, 26, "34CAO"); break;
    case 9:
    case 10: range(11, 18, "34CAO"); break;
    case 11:
    case 16: range(11, 26, "33CAI"); break;
    case 13:
        range(11, 18, "34CAO");
        range(19, 26, "33CAI");
        break;
    case 14:
        range(11, 14, "34CAO");
        range(15, 18, "33CAI");
        range(19, 19, "32CDO");
        range(20, 20, "31CDI");
        break;
    case 15:
        range(11, 18, "34CAO");
        range(19, 19, "32CDO");
        break;
    default: break;
    }
    return b;
}

// Indexed by the RNH6 type chosen in PlaceDevice; the entry becomes the station's unit text.
constexpr std::array<const char*, 17> kRnh6Types{"A1", "A2", "C1", "C2", "C3", "C4", "E1", "E2", "G1",
                                                 "H2", "J2", "M1", "P1", "R1", "S1", "S2", "U1"};

}  // namespace

bool IsIdCardKind(const model::UnitContext& unit, std::string_view model)
{
    // An empty name is never an ID card kind. Otherwise TJK5 qualifies, as does any kind for which
    // the library's IR card compare returns 1 for the padded name.
    if (model.empty()) return false;
    return modelIs(model, "TJK5") ||
           KRAVinA_IRCardName_Comp(pad8(model).c_str(), unit.tableFolder.c_str()) == 1;
}

bool VirtualSlotsFree(const model::UnitContext& unit, int station, int card, std::string_view pattern)
{
    // Only positions marked '1' among the first five are checked, and the walk stops at
    // kCardSlots, so marks past the row's end are ignored. A marked slot passes when it is empty
    // or already holds a virtual card.
    for (int k = 0; k < 5 && k < static_cast<int>(pattern.size()) && card + 1 + k <= kCardSlots; ++k) {
        if (pattern[static_cast<std::size_t>(k)] != '1') continue;
        const std::string name = unit.unitKindName(station, card + 1 + k);
        if (!name.empty() && !isVirtualCardModel(name)) return false;
    }
    return true;
}

SystemCommands::SystemCommands(model::UnitContext& unit, model::CStationUndo& undo, model::Prompt& prompt,
                               SystemDialogs& dialogs, SystemCommandHooks hooks)
    : unit_(unit), undo_(undo), prompt_(prompt), dialogs_(dialogs), hooks_(std::move(hooks))
{
}

void SystemCommands::defaultPosition(int station, int card, int* x, int* y) const
{
    grid_.GridCellToPixel(station, card, x, y);
}

void SystemCommands::select(int station, int card)
{
    // Later table and library calls act on the unit selected last, so callers select before they
    // load or write.
    unit_.g_curStation = station;
    unit_.g_curCard = card;
    unit_.SelectCurrentUnit();
    if (hooks_.unitChanged) hooks_.unitChanged();
}

void SystemCommands::notice(int id, model::Icon icon) { prompt_.message(id, {}, model::Buttons::Ok, icon); }

void SystemCommands::modified()
{
    if (hooks_.setModified) hooks_.setModified();
}

void SystemCommands::finish(bool ok)
{
    // The modified flag is not set here; callers call modified() first.
    if (!ok) notice(sysmsg::WriteFailed, model::Icon::Error);
    if (hooks_.invalidate) hooks_.invalidate();
    if (hooks_.rebuildDisplayData) hooks_.rebuildDisplayData();
}

bool SystemCommands::clearSlot(int station, int card, bool keepLayout)
{
    // The slot is selected and loaded before ClearUnit, which acts on the current unit; keepLayout
    // becomes ClearUnit(1).
    select(station, card);
    model::UnitHead head;
    model::loadUnit(station, card, unit_.workFolder, head);
    return unit_.ClearUnit(keepLayout ? 1 : 0);
}

bool SystemCommands::writeCurrentUnit(int station, int card)
{
    // Writes the selected unit's blocks to the slot's file, with a head built from g_unitBlocks,
    // so the unit must be selected and loaded first.
    return model::writeUnit(station, card, model::HeadOfCodes(unit_.g_unitBlocks), unit_.workFolder);
}

bool SystemCommands::writeDefaultData(int station, int card, int rnh6Type, const std::string& id)
{
    // Starts from an empty unit: every block image is reset and every code cleared, so nothing of
    // the old kind survives except what PlaceDevice puts back afterwards.
    select(station, card);
    unit_.LoadUnitBlocks(0);
    model::UnitHead head;
    model::loadUnit(station, card, unit_.workFolder, head);
    for (int b = 0; b < model::kUnitBlocks; ++b) model::putBlock(b, model::BlockImage{});
    auto& codes = unit_.g_unitBlocks;
    codes = {};

    const std::string m(unit_.model());
    const std::string v(unit_.version());
    // Groups 0 and 80 get fixed codes, and a card also gets the first allowed code of group 1.
    setCode(codes[0], "00SYS");
    setCode(codes[80], "94SSW");
    if (card > 0) setCode(codes[1], firstValidCode(unit_, 1));
    const int modelCode = model::GetModelCode(pad8(m));
    auto addFirst = [&](int g) { setCode(codes[g], firstValidCode(unit_, g)); };
    // Any non-zero model code, or a TJW, seeds groups 4 and 5. Codes 64 and 128 add group 6. Code
    // 64 adds group 7 from version "2.00" on, compared as strings. Code 144 adds groups 6 and 7.
    if (modelCode != 0 || modelIs(m, "TJW")) {
        addFirst(4);
        addFirst(5);
    }
    if (modelCode == 64 || modelCode == 128) addFirst(6);
    if (modelCode == 64 && v >= "2.00") addFirst(7);
    if (modelCode == 144) {
        addFirst(6);
        addFirst(7);
    }
    if (modelIs(m, "PWZ")) {
        // The first group of SpecialGroupTable gets "00B2A" and every other group in it gets
        // "00B2D".
        for (std::size_t i = 0; i < model::SpecialGroupTable.size(); ++i) {
            const int g = model::SpecialGroupTable[i];
            setCode(codes[g], i == 0 ? "00B2A" : "00B2D");
        }
    }
    // An RNH6 station gets its I/O type's terminal groups, each placed at the cell
    // GetBlockCellPosition gives.
    if (card == 0 && modelIs(m, "RNH6")) {
        for (const auto& [g, code] : rnh6Blocks(rnh6Type)) {
            setCode(codes[g], code);
            int col = 0, row = 0;
            model::GetBlockCellPosition(unit_, g, &col, &row);
            KRAVinA_Data_XY_Set(g, col, row);
        }
    }
    // Every block the unit starts with opens with its defaults (item 10 its block number).
    for (int g = 0; g < model::kUnitBlocks; ++g)
        if (codes[static_cast<std::size_t>(g)][0] != 0) unit_.WriteItemDefaults(g);

    const bool irCard = KRAVinA_IRCardName_Comp(pad8(m).c_str(), unit_.tableFolder.c_str()) == 1;
    // The ID goes to block 0 item 52 only when one was typed; an empty ID leaves the item as the
    // defaults set it.
    if (IsIdCardKind(unit_, m) && !id.empty()) setItem(0, 52, id);
    // The card's number, for the kinds the download also ends a card with it.
    if (card > 0 && model::HoldsCardNumber(irCard, m, v)) {
        // The card's number as shown in the view, one upper-case hex digit as paste writes it.
        char number[2] = {model::hexDigitChar((card - 1) & 0xF), 0};
        setItem(0, 51, number);
    }
    if (card > 0 && modelIs(m, "TQRC")) {
        // A TQRC card marks each virtual card in block 1: a '1' at position k sets item 11 + 17*k
        // to "33", so "11000" sets items 11 and 28.
        const std::string pattern = slotRef(unit_.tables, station, card).text;
        for (int k = 0; k < 5 && k < static_cast<int>(pattern.size()); ++k)
            if (pattern[static_cast<std::size_t>(k)] == '1') setItem(1, 11 + 17 * k, "33");
    }
    return writeCurrentUnit(station, card);
}

bool SystemCommands::applyVirtualCards(int station, int card, int count)
{
    model::SystemConfigTables& t = unit_.tables;
    const std::string owner = unit_.unitKindName(station, card);
    const bool tqrc = modelIs(owner, "TQRC");
    // Every virtual card takes the master's virtual kind for the owner's model and the owner's
    // version index.
    const int virtualKind = unit_.masters.card.find(tqrc ? "TQRC$" : "TQRQ$");
    const int version = t.cardVersion[station][card - 1];
    const std::string pattern = virtualPattern(count);

    std::vector<int> gone, added;
    bool cleared = true;
    // Walks the up to five slots after the owner, stopping at kCardSlots. A slot marked '1'
    // becomes a virtual card; an unmarked slot that held a virtual card is cleared.
    for (int k = 0; k < 5 && card + 1 + k <= kCardSlots; ++k) {
        const int slot = card + 1 + k;
        const bool present = pattern[static_cast<std::size_t>(k)] == '1';
        const std::string here = unit_.unitKindName(station, slot);
        const bool wasVirtual = isVirtualCardModel(here);
        if (present) {
            SlotRef s = slotRef(t, station, slot);
            int x = s.x, y = s.y;
            // A slot that was already virtual keeps its non-zero position, and any other slot gets
            // the default one; an occupied slot is cleared first.
            const bool hadPosition = wasVirtual && (x != 0 || y != 0);
            if (!here.empty()) cleared = clearSlot(station, slot) && cleared;
            if (!hadPosition) defaultPosition(station, slot, &x, &y);
            s.kind = virtualKind;
            s.version = version;
            s.text.clear();
            s.x = x;
            s.y = y;
            t.forgetUnresolved(station, slot - 1);
            // gone and added hold positions k rather than slot numbers, because the block 1 items
            // are laid out per position.
            if (!wasVirtual) added.push_back(k);
        } else if (wasVirtual) {
            cleared = clearSlot(station, slot) && cleared;
            gone.push_back(k);
        }
    }
    // The owner keeps the full five-character pattern, even when some marked slots lie past the
    // row's end.
    t.cardUnitText[station][card - 1] = pattern;

    // The communication card's links to slots that went away, and the TQRC
    // settings of new ones.
    select(station, card);
    unit_.LoadUnitBlocks(1);
    // When nothing went away and no TQRC card was added, block 1 needs no change and the unit is
    // not rewritten.
    if (gone.empty() && (!tqrc || added.empty())) return cleared;
    if (unit_.SelectGroupDefinition(1) == 0) {
        for (int k : gone) {
            // Only when SelectGroupDefinition(1) returns 0: for each position k that went away,
            // item 11 + 17*k becomes "00" and items 12 + 17*k..27 + 17*k become "900000". For
            // example, k = 1 resets item 28 and items 29..44.
            setItem(1, 11 + 17 * k, "00");
            for (int i = 12 + 17 * k; i <= 27 + 17 * k; ++i) setItem(1, i, "900000");
        }
    }
    if (tqrc)
        for (int k : added) setItem(1, 11 + 17 * k, "33");
    return writeCurrentUnit(station, card) && cleared;
}

SystemCommands::Result SystemCommands::PlaceDevice(bool showDialog, const std::string& chosenModel,
                                                   const std::string& chosenVersion, bool sync)
{
    const int station = unit_.g_curStation;
    int card = unit_.g_curCard;
    if (!validUnit(station, card)) return Result::Cancelled;

    // 1. Model and version.
    SystemDialogs::ModelChoice choice{chosenModel, chosenVersion};
    // Without the dialog, the model and version passed in are used as they stand.
    if (showDialog) {
        auto chosen = dialogs_.selectModel(station, card);
        if (!chosen) return Result::Cancelled;
        choice = *chosen;
    }
    const std::string m = pad8(choice.model);
    const std::string& version = choice.version;
    model::SystemConfigTables& t = unit_.tables;

    // 3. A remote I/O card on card 1 of an empty row places the station.
    if (modelIs(m, "V8RTU") && card == 1 && t.stationKind[station] == 0) {
        card = 0;
        select(station, 0);
    }
    const std::string current = unit_.unitKindName(station, card);
    const std::string currentText = slotRef(t, station, card).text;
    const bool occupied = !current.empty();
    const bool twoSlot = isTwoSlotModel(m);

    // 4. Placement checks.
    const model::CardKindMaster& master = card == 0 ? unit_.masters.station : unit_.masters.card;
    // Card 0 looks the model up in the station master and card slots in the card master; an
    // unknown model or version refuses.
    const int kind = master.find(m);
    const int versionIndex = master.findVersion(kind, version);
    // The station's version name, with both indexes clamped into the master's ranges, used by the
    // V8RTU checks below; it is empty for card 0.
    const std::string stationVersion =
        card > 0 ? unit_.masters.station.versions[std::clamp(t.stationKind[station], 0, model::kKindEntries - 1)]
                                                 [std::clamp(t.stationVersion[station], 0, model::kKindVersions - 1)]
                 : std::string();
    bool refuse = kind <= 0 || versionIndex < 0 ||
                  model::CheckKindPlacement(unit_.masters, t, station, card, m, false) != 0;
    // A V8RTU card above slot 8 is refused in version "1.00", and above slot 1 its version must
    // share its first four characters with the station's.
    if (modelIs(m, "V8RTU") && card > 8 && version.compare(0, 4, "1.00") == 0) refuse = true;
    if (modelIs(m, "V8RTU") && card > 1 && version.substr(0, 4) != stationVersion.substr(0, 4)) refuse = true;
    // A two-slot card needs its slot and the next one, also for a version change.
    (void)sync;
    // A two-slot card cannot go on the station or the last slot. It needs the next slot empty
    // unless it replaces another two-slot card.
    if (twoSlot && (card == 0 || card >= kCardSlots)) refuse = true;
    if (twoSlot && !isTwoSlotModel(current) && !unit_.unitKindName(station, card + 1).empty()) refuse = true;
    if (refuse) {
        notice(sysmsg::CannotApply);
        return Result::Refused;
    }

    // 5. The RNH6 station's I/O type.
    int rnh6Type = -1;
    std::string unitText;
    if (card == 0 && modelIs(m, "RNH6")) {
        const auto type = dialogs_.selectRnh6Type();
        // A cancelled dialog, or a type outside the table, cancels before anything changes.
        if (!type || *type < 0 || *type >= static_cast<int>(kRnh6Types.size())) return Result::Cancelled;
        rnh6Type = *type;
        unitText = kRnh6Types[static_cast<std::size_t>(rnh6Type)];
    }
    // 7. The ID of a TJK5, and of every other IR card kind, whose block 0 holds it.
    std::string id;
    if (IsIdCardKind(unit_, m)) {
        // A version or device change of a card that has its ID proposes that ID.
        const std::string proposed = occupied && IsIdCardKind(unit_, current) ? unitId(station, card) : std::string();
        const auto typed = dialogs_.inputId(proposed);
        if (!typed) return Result::Cancelled;
        id = *typed;
    }
    // 8. A remote I/O station.
    int stationCards = -1;
    if (card == 0 && modelIs(m, "V8RTU")) {
        const int registered = stationCardCount(t.stationUnitText[station]);
        // A version starting with "1" takes at most 8 cards, so a station whose text already
        // registers more is refused.
        if (version.compare(0, 1, "1") == 0 && registered > 8) {
            notice(sysmsg::TooManyCards);
            return Result::Refused;
        }
        // Replacing a V8RTU station with a V8RTU changes only versions, through
        // changeV8rtuVersion, which opens its own undo record; the slot is not cleared.
        if (modelIs(current, "V8RTU")) {
            if (prompt_.message(sysmsg::PartOfDataLost, {}, model::Buttons::OkCancel, model::Icon::Question) !=
                model::Answer::Ok)
                return Result::Cancelled;
            return changeV8rtuVersion(station, kind, versionIndex);
        }
        // The card-count dialog gets mode 1 and 8 for versions starting with "1", and mode 2 and
        // 16 for the rest. The chosen count becomes the station text as one hex digit, so 12 gives
        // "C".
        const int mode = version.compare(0, 1, "1") == 0 ? 1 : 2;
        const auto n = dialogs_.cardCount(cardCountRange(mode, 0, m, {}, mode == 1 ? 8 : 16));
        if (!n) return Result::Cancelled;
        stationCards = *n;
        unitText = hexDigit(stationCards);
    }
    // 9. Any other replacement asks first.
    if (occupied && stationCards < 0 && !(card == 0 && modelIs(m, "V8RTU"))) {
        // Replacing any other occupied slot asks before data is lost.
        if (prompt_.message(sysmsg::PartOfDataLost, {}, model::Buttons::OkCancel, model::Icon::Question) !=
            model::Answer::Ok)
            return Result::Cancelled;
    }
    // 10. The virtual cards of a communication card.
    int virtualCards = -1;
    if (card > 0 && (modelIs(m, "TQRQ ") || modelIs(m, "TQRC "))) {
        // The proposal follows the card the slot holds now: its virtual cards, else the most the slot allows.
        const auto h = dialogs_.cardCount(cardCountRange(0, card, current, currentText, 0));
        if (!h) return Result::Cancelled;
        virtualCards = *h;
        if (!VirtualSlotsFree(unit_, station, card, virtualPattern(virtualCards))) {
            notice(sysmsg::CannotApply);
            return Result::Refused;
        }
    }

    // Every question is answered: the change starts here.
    if (hooks_.waitCursor) hooks_.waitCursor(true);
    select(station, card);
    // A station is recorded whole and a card as one unit; a refused record drops the wait cursor
    // with nothing changed.
    if (!undo_.RecordBefore(card == 0 ? model::kStationWhole + 1 : model::kStationUnit + 1, prompt_)) {
        if (hooks_.waitCursor) hooks_.waitCursor(false);
        return Result::Refused;
    }
    bool ok = true;

    // 6. The old unit's groups for the terminal rebuild, and where its blocks stand.
    std::array<model::BlockCode, model::kGroups> oldCodes{};
    std::array<std::pair<int, int>, model::kGroups> oldPlaces{};
    // The old codes and block positions are saved before clearSlot erases them, and are compared
    // below with the new unit's codes.
    if (occupied) {
        select(station, card);
        unit_.LoadUnitBlocks(1);
        model::SaveGroupRecords(unit_, model::savedGroupRecords()[0]);
        oldCodes = unit_.g_unitBlocks;
        for (int g = 0; g < model::kGroups; ++g)
            KRAVinA_Data_XY_Get(g, &oldPlaces[static_cast<std::size_t>(g)].first,
                                &oldPlaces[static_cast<std::size_t>(g)].second);
    }
    // Another version of the same kind: the diagram stays as it was drawn.
    const bool versionChange = occupied && pad8(current) == m;
    // 8. A new remote I/O station starts with its registered slots empty.
    if (stationCards >= 0)
        for (int c = 1; c <= stationCards; ++c)
            if (!unit_.unitKindName(station, c).empty()) ok = clearSlot(station, c) && ok;

    // 12. The slot itself.
    SlotRef slot = slotRef(t, station, card);
    // A pending drop point wins. Otherwise an occupied slot keeps its old position unless that was
    // 0,0, and a new slot takes the default.
    int x = slot.x, y = slot.y;
    if (occupied) ok = clearSlot(station, card, versionChange) && ok;
    if (drop_) {
        x = drop_->first;
        y = drop_->second;
    } else if (!occupied || (x == 0 && y == 0)) {
        defaultPosition(station, card, &x, &y);
    }
    slot.kind = kind;
    slot.version = versionIndex;
    slot.text = unitText;
    slot.x = x;
    slot.y = y;
    // For card 0 this passes -1, the same station index the clipboard's station paste uses.
    t.forgetUnresolved(station, card - 1);

    // 11. The right-hand half of a two-slot card.
    if (twoSlot) {
        // The right half repeats the kind and version with a one-byte text, and keeps its own
        // position unless that is 0,0.
        const int right = card + 1;
        if (!unit_.unitKindName(station, right).empty()) ok = clearSlot(station, right) && ok;
        SlotRef r = slotRef(t, station, right);
        int rx = r.x, ry = r.y;
        if (rx == 0 && ry == 0) defaultPosition(station, right, &rx, &ry);
        r.kind = kind;
        r.version = versionIndex;
        r.text = std::string(1, '\x01');
        r.x = rx;
        r.y = ry;
        t.forgetUnresolved(station, right - 1);
    }
    // 10. The slots of the virtual cards.
    if (virtualCards >= 0) {
        // The owner's text is reset before applyVirtualCards, which then stores the chosen
        // pattern.
        t.cardUnitText[station][card - 1] = std::string(5, '0');
        ok = applyVirtualCards(station, card, virtualCards) && ok;
    }

    // 13, 14. The unit's default data.
    ok = writeDefaultData(station, card, rnh6Type, id) && ok;
    // The old unit's items and terminals, where the new kind still has their blocks; each
    // block kept stays where it stood, so the lines drawn to it still meet it.
    if (occupied) {
        if (hooks_.rebuildBlockTerminals) hooks_.rebuildBlockTerminals();
        for (int g = 0; g < model::kGroups; ++g) {
            const auto& [x0, y0] = oldPlaces[static_cast<std::size_t>(g)];
            if (oldCodes[static_cast<std::size_t>(g)][0] != 0 && unit_.g_unitBlocks[static_cast<std::size_t>(g)][0] != 0 &&
                (x0 != 0 || y0 != 0))
                KRAVinA_Data_XY_Set(g, x0, y0);
        }
        // The unit is written a second time so the restored positions reach the file.
        ok = writeCurrentUnit(station, card) && ok;
    }
    // The unit is selected and loaded again so the view shows what was written.
    select(station, card);
    unit_.LoadUnitBlocks(1);
    modified();
    undo_.Record(card == 0 ? model::kStationWhole : model::kStationUnit);
    if (hooks_.waitCursor) hooks_.waitCursor(false);
    finish(ok);
    return ok ? Result::Done : Result::Failed;
}

// Only versions and unit files change. The station takes the new version index, and each card
// whose kind is in range takes the first card version that shares the station version's first four
// characters. A card with no match keeps its version but is still rewritten.
SystemCommands::Result SystemCommands::changeV8rtuVersion(int station, int kind, int versionIndex)
{
    model::SystemConfigTables& t = unit_.tables;
    select(station, 0);
    // No wait cursor is raised here; a refused record leaves the version as it was.
    if (!undo_.RecordBefore(model::kStationWhole + 1, prompt_)) return Result::Refused;
    t.stationVersion[station] = versionIndex;
    bool ok = true;
    select(station, 0);
    unit_.LoadUnitBlocks(1);
    ok = writeCurrentUnit(station, 0) && ok;
    const std::string stationVersion = unit_.masters.station.versions[kind][versionIndex].substr(0, 4);
    for (int c = 1; c <= kCardSlots; ++c) {
        const int cardKind = t.cardKind[station][c - 1];
        if (cardKind <= 0 || cardKind >= model::kKindEntries) continue;
        for (int v = 0; v < model::kKindVersions; ++v) {
            const std::string& text = unit_.masters.card.versions[cardKind][v];
            if (text.empty()) break;
            if (text.substr(0, 4) != stationVersion) continue;
            t.cardVersion[station][c - 1] = v;
            break;
        }
        select(station, c);
        unit_.LoadUnitBlocks(1);
        ok = writeCurrentUnit(station, c) && ok;
    }
    select(station, 0);
    modified();
    undo_.Record(model::kStationWhole);
    finish(ok);
    return ok ? Result::Done : Result::Failed;
}

SystemCommands::Result SystemCommands::RemoveDevice(bool ask)
{
    const int station = unit_.g_curStation;
    int card = unit_.g_curCard;
    if (!validUnit(station, card) || unit_.unitKindName(station, card).empty()) return Result::Cancelled;
    model::SystemConfigTables& t = unit_.tables;
    // The right-hand half of a two-slot card goes with its left-hand half.
    if (card > 1 && isTwoSlotModel(unit_.unitKindName(station, card)) && isSecondHalf(t.cardUnitText[station][card - 1]))
        --card;
    // A card in a V8RTU station's row counts as a remote card, and its station's text must hold a
    // valid count or the removal is refused.
    const bool remoteCard = card > 0 && modelIs(unit_.unitKindName(station, 0), "V8RTU");
    const int registered = remoteCard ? stationCardCount(t.stationUnitText[station]) : 0;
    if (registered < 0) {
        notice(sysmsg::CannotApply);
        return Result::Refused;
    }
    if (ask && prompt_.message(sysmsg::ConfirmDelete, {}, model::Buttons::OkCancel, model::Icon::Question) !=
                   model::Answer::Ok)
        return Result::Cancelled;

    // first is the slot the user had; it is selected again at the end even when the removal
    // stepped back to a left half.
    const int first = unit_.g_curCard;
    // A remote I/O card changes its station's text: the whole station is recorded.
    const bool whole = card == 0 || remoteCard;
    select(station, whole ? 0 : card);
    if (!undo_.RecordBefore(whole ? model::kStationWhole + 1 : model::kStationUnit + 1, prompt_)) {
        select(station, first);
        return Result::Refused;
    }
    bool ok = true;
    if (remoteCard) {
        // Removing a remote card clears it and every registered card after it, and the station's
        // count becomes card - 1. For example, with 6 registered, removing card 4 clears slots
        // 4..6 and sets "3".
        for (int c = card; c <= std::max(card, registered); ++c)
            if (!unit_.unitKindName(station, c).empty()) ok = clearSlot(station, c) && ok;
        t.stationUnitText[station] = hexDigit(card - 1);
    } else if (card > 0 && isTwoSlotModel(unit_.unitKindName(station, card))) {
        ok = clearSlot(station, card);  // takes the right-hand half's table entries
        // The right half is cleared only when it lies within the row.
        if (card < kCardSlots) ok = clearSlot(station, card + 1) && ok;
    } else {
        ok = clearSlot(station, card);
    }
    select(station, whole ? 0 : card);
    modified();
    undo_.Record(whole ? model::kStationWhole : model::kStationUnit);
    select(station, first);
    finish(ok);
    return ok ? Result::Done : Result::Failed;
}

std::string SystemCommands::unitId(int station, int card)
{
    select(station, card);
    unit_.LoadUnitBlocks(1);
    char item[model::kItemBytes + 2] = {};
    // The ID is item 52 of block 0, cut at the first NUL or after kItemBytes.
    KRAVinA_Data_Item_Get(0, 52, item);
    return std::string(item, ::strnlen(item, model::kItemBytes));
}

SystemCommands::Result SystemCommands::ChangeIdNo()
{
    const int station = unit_.g_curStation, card = unit_.g_curCard;
    if (!validUnit(station, card) || !IsIdCardKind(unit_, unit_.unitKindName(station, card))) return Result::Cancelled;
    // A damaged unit file met while reading the ID is reported through refuse and ends the
    // command.
    const model::StepDamage damage;
    const std::string current = unitId(station, card);
    if (damage.refuse(prompt_)) return Result::Refused;
    // Anything other than four characters counts as no ID, and the change is refused.
    if (current.size() != 4) {
        notice(sysmsg::IdNotFound);
        return Result::Refused;
    }
    const auto typed = dialogs_.inputId(current);
    if (!typed) return Result::Cancelled;
    // Recorded like the other changes, so the ID can be undone as well.
    const int recordKind = card == 0 ? model::kStationWhole : model::kStationUnit;
    if (!undo_.RecordBefore(recordKind + 1, prompt_)) return Result::Refused;
    select(station, card);
    unit_.LoadUnitBlocks(1);
    setItem(0, 52, *typed);
    const bool ok = writeCurrentUnit(station, card);
    modified();
    undo_.Record(recordKind);
    // This command does not call finish, so only a write failure message is shown.
    if (!ok) notice(sysmsg::WriteFailed, model::Icon::Error);
    return ok ? Result::Done : Result::Failed;
}

SystemCommands::Result SystemCommands::ChangeCardCount()
{
    const int station = unit_.g_curStation, card = unit_.g_curCard;
    if (!validUnit(station, card)) return Result::Cancelled;
    const std::string name = unit_.unitKindName(station, card);
    // A TQRQ or TQRC card changes its virtual cards. Any other slot of a V8RTU station's row, the
    // station column included, changes the station's card count.
    if (card > 0 && (modelIs(name, "TQRQ ") || modelIs(name, "TQRC "))) return changeVirtualCards();
    if (modelIs(unit_.unitKindName(station, 0), "V8RTU")) return changeStationCards();
    return Result::Cancelled;
}

SystemCommands::Result SystemCommands::changeStationCards()
{
    const int station = unit_.g_curStation;
    select(station, 0);
    model::SystemConfigTables& t = unit_.tables;
    // b is the registered count and h, below, the chosen one clamped to 0..kCardSlots.
    const int b = stationCardCount(t.stationUnitText[station]);
    if (b < 0) {
        notice(sysmsg::CannotApply);
        return Result::Refused;
    }
    const int mode = std::string(unit_.version()).compare(0, 1, "1") == 0 ? 1 : 2;
    const auto chosen = dialogs_.cardCount(cardCountRange(mode, 0, unit_.model(), {}, b));
    if (!chosen) return Result::Cancelled;
    const int h = std::clamp(*chosen, 0, kCardSlots);
    // An unchanged count only repaints, with no undo record.
    if (h == b) {
        if (hooks_.invalidate) hooks_.invalidate();
        return Result::Done;
    }
    if (!undo_.RecordBefore(model::kStationWhole + 1, prompt_)) return Result::Refused;
    bool ok = true;
    // Card 1 is never touched. Slots above h are cleared. Slots between b and h take card 1's
    // kind, version and text at default positions, plus default data when card 1 has a kind. For
    // example, b = 3 and h = 5 fills slots 4 and 5, while b = 5 and h = 2 clears slots 3..5.
    for (int i = 2; i <= std::max(b, h); ++i) {
        if (i > h) {
            ok = clearSlot(station, i) && ok;
        } else if (i > b) {
            if (!unit_.unitKindName(station, i).empty()) ok = clearSlot(station, i) && ok;
            SlotRef s = slotRef(t, station, i);
            s.kind = t.cardKind[station][0];
            s.version = t.cardVersion[station][0];
            s.text = t.cardUnitText[station][0];
            int x = 0, y = 0;
            defaultPosition(station, i, &x, &y);
            s.x = x;
            s.y = y;
            t.forgetUnresolved(station, i - 1);
            if (s.kind > 0) ok = writeDefaultData(station, i, -1, {}) && ok;
        }
    }
    t.stationUnitText[station] = hexDigit(h);
    select(station, 0);
    modified();
    undo_.Record(model::kStationWhole);
    finish(ok);
    return ok ? Result::Done : Result::Failed;
}

SystemCommands::Result SystemCommands::changeVirtualCards()
{
    const int station = unit_.g_curStation, card = unit_.g_curCard;
    const std::string name = unit_.unitKindName(station, card);
    // The dialog receives the card's current pattern, and the new pattern must find its slots free
    // before the undo record opens.
    const auto h = dialogs_.cardCount(
        cardCountRange(0, card, name, unit_.tables.cardUnitText[station][card - 1], 0));
    if (!h) return Result::Cancelled;
    if (!VirtualSlotsFree(unit_, station, card, virtualPattern(*h))) {
        notice(sysmsg::CannotApply);
        return Result::Refused;
    }
    if (!undo_.RecordBefore(model::kStationUnit + 1, prompt_)) return Result::Refused;
    const bool ok = applyVirtualCards(station, card, *h);
    select(station, card);
    modified();
    undo_.Record(model::kStationUnit);
    finish(ok);
    return ok ? Result::Done : Result::Failed;
}

SystemCommands::Result SystemCommands::SelectVersion()
{
    const int station = unit_.g_curStation, card = unit_.g_curCard;
    if (!validUnit(station, card)) return Result::Cancelled;
    const std::string name = unit_.unitKindName(station, card);
    if (name.empty()) return Result::Cancelled;
    const auto chosen = dialogs_.selectVersion(station, card);
    if (!chosen) return Result::Cancelled;
    const model::CardKindMaster& master = card == 0 ? unit_.masters.station : unit_.masters.card;
    const int kind = unit_.unitKind(station, card);
    const int index = unit_.unitVersionIndex(station, card);
    // Choosing the version the slot already has does nothing. Any other version runs PlaceDevice
    // without its model dialog; the kind stays the same, so the slot is cleared with its layout
    // kept.
    if (index >= 0 && index < model::kKindVersions && master.versions[kind][index] == *chosen) return Result::Done;
    const Result r = PlaceDevice(false, name, *chosen, true);
    if (hooks_.invalidate) hooks_.invalidate();
    return r;
}

SystemCommands::Result SystemCommands::undoStep(bool redo)
{
    if (hooks_.waitCursor) hooks_.waitCursor(true);
    // The damage object spans the undo or redo, so a damaged unit file met during the step can be
    // reported after it.
    const model::StepDamage damage;
    const model::StepResult result = redo ? undo_.Redo() : undo_.Undo();
    if (hooks_.waitCursor) hooks_.waitCursor(false);
    // Nothing to undo or redo cancels without a repaint.
    if (result == model::StepResult::Nothing) return Result::Cancelled;
    if (hooks_.unitChanged) hooks_.unitChanged();
    // A damaged unit file the step left as it was is named, once a step, not a write failure.
    const bool damaged = result == model::StepResult::Failed && damage.refuse(prompt_);
    // finish gets true when the step restored, or when a damage notice was already shown, so
    // WriteFailed appears only for other failures; Done is returned only for Restored.
    finish(result == model::StepResult::Restored || damaged);
    return result == model::StepResult::Restored ? Result::Done : Result::Failed;
}

SystemCommands::Result SystemCommands::Undo() { return undoStep(false); }

SystemCommands::Result SystemCommands::Redo() { return undoStep(true); }

}  // namespace kravin::editors

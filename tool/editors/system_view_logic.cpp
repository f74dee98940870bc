/*
 * Holds the widget-free rules behind the system view: zoom and geometry arithmetic, describing the
 * unit in a cell, the texts painted in a cell, click and double-click handling, the redraw state
 * protocol, and which context-menu and Edit commands apply. Cells are addressed by station row and
 * column; column 0 is the station itself, and column c from 1 reads the card tables at index c -
 * 1. Model checks compare name prefixes, and DescribeUnit pads model names with spaces, so a
 * prefix ending in a space matches only that exact short name. The view calls these functions with
 * its own scroll and zoom, and feeds the results into its painting, menus and signals.
 */
#include "system_view_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kravin::editors {

using namespace syscmd;

int MenuTextId(int command, std::string_view model)
{
    // Most commands use their own id as their message id; the block, analog and sequential views,
    // and the card-count change for TQRQ or TQRC models, take other message ids.
    switch (command) {
    case ViewBlockList: return FunctionBlockListText;
    case ViewAnalog: return 6502;
    case ViewSequential: return 6503;
    case ChangeCardCount:
        return modelIs(model, "TQRQ") || modelIs(model, "TQRC") ? 6500 : command;
    default: return command;
    }
}

// ---- Geometry ----

double zoomOfPercent(int percent)
{
    // Out-of-range percentages fall back to 100, so 5 gives 1.0 and 150 gives 1.5.
    if (percent < 10 || percent > 1000) percent = 100;
    return percent * 0.01;
}

// Truncates toward zero: 47 units at zoom 1.5 give 70 pixels, not 71.
int toZoomed(int value, double zoom) { return static_cast<int>(value * zoom); }

IntPoint fromZoomed(IntPoint point, double zoom)
{
    // A non-positive zoom returns the point unchanged instead of dividing by zero or by a negative
    // number.
    if (zoom <= 0) return point;
    return {static_cast<int>(point.x / zoom), static_cast<int>(point.y / zoom)};
}

IntPoint scrollSize(double zoom) { return {toZoomed(kContentWidth, zoom), toZoomed(kContentHeight, zoom)}; }

Cell hitTestContent(IntPoint p)
{
    // Cells never overlap, so the first hit is the only one.
    for (int r = 0; r < kRows; ++r) {
        const int top = cellTop(r);
        // Edges are inclusive, so a cell spans kCellHeight + 1 units. A point inside a row's band
        // but between columns returns no cell at once, without trying later rows.
        if (p.y < top || p.y > top + kCellHeight) continue;
        for (int j = 0; j < kColumns; ++j) {
            const int left = cellLeft(j);
            if (p.x >= left && p.x <= left + kCellWidth) return {r, j};
        }
        return {};
    }
    return {};
}

Cell hitTestView(IntPoint view, IntPoint scroll, double zoom)
{
    // A non-positive zoom hits nothing.
    if (zoom <= 0) return {};
    return hitTestContent(fromZoomed({view.x + scroll.x, view.y + scroll.y}, zoom));
}

IntRect highlightRect(Cell cell, IntPoint scroll, double zoom)
{
    if (!cell.valid()) return {};
    // The highlight sits one unit inside the cell's top-left corner and measures 43 by 37 units;
    // the scroll is subtracted to give viewport pixels.
    const int left = cellLeft(cell.card) + 1;
    const int top = cellTop(cell.station) + 1;
    return {toZoomed(left, zoom) - scroll.x, toZoomed(top, zoom) - scroll.y, toZoomed(43, zoom), toZoomed(37, zoom)};
}

IntRect cellRect(Cell cell, double zoom)
{
    if (!cell.valid()) return {};
    const int left = toZoomed(cellLeft(cell.card), zoom);
    const int top = toZoomed(cellTop(cell.station), zoom);
    // Texts reach 2 units past the right edge and 8 past the bottom.
    return {left, top, toZoomed(cellLeft(cell.card) + 47, zoom) - left + 1,
            toZoomed(cellTop(cell.station) + 47, zoom) - top + 1};
}

bool isLeftOfCardArea(IntPoint view, int scrollX, int viewportHeight, double zoom)
{
    // Compares in zoomed content pixels. Both tests are strict, so a point exactly on the card
    // area's left edge is neither left of it nor in it; vertically, the point only has to lie
    // within the viewport.
    return view.x + scrollX < kCardAreaLeft * zoom && view.y >= 0 && view.y < viewportHeight;
}

bool isInCardArea(IntPoint view, int scrollX, int viewportHeight, double zoom)
{
    return kCardAreaLeft * zoom < view.x + scrollX && view.y >= 0 && view.y < viewportHeight;
}

std::string stationLabel(int station)
{
    char text[8];
    // Prints the station's low byte as two hex digits: station 10 gives "0A".
    std::snprintf(text, sizeof text, "%02X", station & 0xFF);
    return text;
}

std::string cardLabel(int column)
{
    char text[4];
    // Columns count from 1, so column 1 gives "0" and column 16 gives "F".
    std::snprintf(text, sizeof text, "%X", (column - 1) & 0xF);
    return text;
}

// ---- Current unit ----

namespace {

std::string padded(std::string_view name, std::size_t width)
{
    // Truncates to width, cuts at an embedded NUL, then pads with spaces: "AB", NUL, "C" at width
    // 6 becomes "AB" followed by four spaces.
    std::string s(name.substr(0, std::min(name.size(), width)));
    if (const auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    s.resize(width, ' ');
    return s;
}

bool inRange(int station, int card)
{
    return station >= 0 && station < kRows && card >= 0 && card < kColumns;
}

int kindAt(const model::SystemConfigTables& t, int station, int card)
{
    // Column 0 reads the station arrays; other columns read the card arrays one index lower.
    return card == 0 ? t.stationKind[station] : t.cardKind[station][card - 1];
}

int versionAt(const model::SystemConfigTables& t, int station, int card)
{
    return card == 0 ? t.stationVersion[station] : t.cardVersion[station][card - 1];
}

const std::string& unitTextAt(const model::SystemConfigTables& t, int station, int card)
{
    return card == 0 ? t.stationUnitText[station] : t.cardUnitText[station][card - 1];
}

const std::string* versionText(const model::CardKindMaster& master, int kind, int version)
{
    // Kind 0, and kinds or versions out of range, give no text, so a bad version leaves the unit's
    // version empty.
    if (kind <= 0 || kind >= model::kKindEntries || version < 0 || version >= model::kKindVersions)
        return nullptr;
    return &master.versions[kind][version];
}

}  // namespace

bool unitPlaced(const model::SystemConfigTables& tables, Cell cell)
{
    if (!inRange(cell.station, cell.card)) return false;
    const int kind = kindAt(tables, cell.station, cell.card);
    // Kind 0 marks an empty slot, and kinds at or past kKindEntries count as empty too.
    return kind > 0 && kind < model::kKindEntries;
}

CurrentUnit DescribeUnit(const model::CardKindMasters& masters, const model::SystemConfigTables& tables,
                         int station, int card)
{
    CurrentUnit u;
    u.station = station;
    u.card = card;
    // On every early return only the coordinates are set, and the model, unit text and version
    // stay empty.
    if (!inRange(station, card) || !unitPlaced(tables, {station, card})) return u;
    const model::CardKindMaster& master = card == 0 ? masters.station : masters.card;
    const int kind = kindAt(tables, station, card);
    // A kind with no master name is described as having no model, even though unitPlaced reports
    // it as placed.
    if (master.name[kind].empty()) return u;
    // Padding to the fixed width makes prefix tests that end in a space exact.
    u.model = padded(master.name[kind], model::kKindWidth);
    u.unitText = unitTextAt(tables, station, card).substr(0, model::kUnitTextWidth);
    if (const std::string* v = versionText(master, kind, versionAt(tables, station, card)))
        u.version = v->substr(0, model::kVersionWidth);
    return u;
}

// A miss still replaces the unit, which then carries only the given coordinates.
void TableUnitSelection::select(int station, int card) { unit_ = DescribeUnit(masters_, tables_, station, card); }

// ---- Model names ----

bool modelIs(std::string_view model, std::string_view prefix)
{
    // An empty prefix matches every model.
    return model.size() >= prefix.size() && model.substr(0, prefix.size()) == prefix;
}

bool isTwoSlotModel(std::string_view model) { return modelIs(model, "QV200W ") || modelIs(model, "QV210W "); }

bool isVirtualCardModel(std::string_view model) { return modelIs(model, "TQRQ$") || modelIs(model, "TQRC$"); }

// Only the first byte is checked, and an empty unit text is never a second half.
bool isSecondHalf(std::string_view unitText) { return !unitText.empty() && unitText[0] == 1; }

bool hasBlockList(std::string_view model)
{
    // The plain "TQRQ" prefix also covers "TQRQ$" names, while "TQRC" names without "$" keep their
    // block list.
    return !(modelIs(model, "TQRQ$") || modelIs(model, "TQRC$") || modelIs(model, "TQRJ ") ||
             modelIs(model, "TQRN ") || modelIs(model, "TQRQ"));
}

// ---- Clicks ----

ClickTracker::Result ClickTracker::press(Cell cell, UnitSelection& sel)
{
    // Every press, even a miss, re-selects and remembers the result first; pressing the same valid
    // cell as the remembered one then forgets it and asks for an immediate repaint.
    const Cell previous = saved_.cell();
    sel.select(cell.station, cell.card);
    saved_ = sel.current();
    Result r;
    if (cell.valid() && cell == previous) {
        saved_ = CurrentUnit{};
        r.repaintNow = true;
    }
    r.hit = cell.valid();
    return r;
}

bool ClickTracker::select(Cell cell, UnitSelection& sel)
{
    sel.select(cell.station, cell.card);
    saved_ = sel.current();
    return cell.valid();
}

void ClickTracker::restoreIfUnselected(UnitSelection& sel) const
{
    // Puts the remembered unit back only when the selection is empty and something is remembered,
    // so a reset tracker never restores.
    if (!sel.current().cell().valid() && saved_.cell().valid()) sel.restore(saved_);
}

DoubleClickAction doubleClickAction(const CurrentUnit& unit, bool placed)
{
    if (!unit.cell().valid()) return DoubleClickAction::None;
    // An empty card slot or empty station offers a device change; a placed card opens its block
    // list when its model has one; a placed station does nothing.
    if (unit.card > 0) {
        if (!placed) return DoubleClickAction::ChangeDevice;
        return hasBlockList(unit.model) ? DoubleClickAction::OpenBlockList : DoubleClickAction::None;
    }
    return placed ? DoubleClickAction::None : DoubleClickAction::ChangeDevice;
}

// ---- Redraw protocol ----

DrawDecision drawDecision(int slotState, bool sameDocument)
{
    // Drawing is allowed only for states from SlotOpen to SlotRedrawFill of the same document, and
    // the second field is false only for SlotRedraw.
    if (!sameDocument || slotState < SlotOpen || slotState > SlotRedrawFill) return {};
    return {true, slotState != SlotRedraw};
}

int stateAfterDraw(int slotState)
{
    // Both redraw states return to SlotOpen once painted; all other states stay as they are.
    return slotState == SlotRedraw || slotState == SlotRedrawFill ? SlotOpen : slotState;
}

// An erase turns a pending plain redraw into a filled one.
int stateAfterErase(int slotState) { return slotState == SlotRedraw ? SlotRedrawFill : slotState; }

// ---- Cell texts ----

namespace {

std::string cutAtBlank(std::string_view name, std::size_t width)
{
    std::string s(name.substr(0, std::min(name.size(), width)));
    // Cuts at the first space or NUL within width: "ABC DE" at width 8 gives "ABC".
    if (const auto end = s.find_first_of(std::string_view(" \0", 2)); end != std::string::npos) s.resize(end);
    return s;
}

}  // namespace

CellText cellText(const model::CardKindMasters& masters, const model::SystemConfigTables& tables, Cell cell,
                  const DisplayNameTable& displayNames)
{
    CellText t;
    if (!unitPlaced(tables, cell)) return t;
    const int kind = kindAt(tables, cell.station, cell.card);
    const int version = versionAt(tables, cell.station, cell.card);
    if (cell.card == 0) {
        const std::string& name = masters.station.name[kind];
        // RNH6 stations show "RNH" plus the first two characters of the station's unit text; other
        // stations show the master name up to its first blank, at most 5 characters.
        if (modelIs(name, "RNH6"))
            t.name = "RNH" + tables.stationUnitText[cell.station].substr(0, 2);
        else
            t.name = cutAtBlank(name, 5);
        // Only the first 4 characters of a station's version are shown.
        if (const std::string* v = versionText(masters.station, kind, version)) t.version = v->substr(0, 4);
        return t;
    }
    t.name = cutAtBlank(masters.card.name[kind], 8);
    // The first display-name entry that matches the cut name wins, and its replacement is cut to 6
    // characters.
    for (const auto& [from, to] : displayNames)
        if (t.name == from) {
            t.name = to.substr(0, 6);
            break;
        }
    // Card versions are shown whole.
    if (const std::string* v = versionText(masters.card, kind, version)) t.version = *v;
    return t;
}

int fitFontHeight(int start, int minimum, int limit, const std::function<int(int)>& width)
{
    // The minimum is at least 1, and the start never falls below it. The loop stops at the first
    // height whose width is under the limit: start 15, minimum 6 and limit 45, with widths 50 at
    // 15, 47 at 14 and 44 at 13, give 13.
    minimum = std::max(1, minimum);
    int h = std::max(start, minimum);
    while (h > minimum && width(h) >= limit) --h;
    return h;
}

// ---- Context menu ----

std::vector<int> contextMenuCommands(const MenuContext& c)
{
    std::vector<int> m;
    if (!c.cell.valid()) return m;
    const std::string& model = c.model;
    const bool v8rtu = modelIs(model, "V8RTU");
    // When online, only V8RTU units get a command, and only while the registry monitor is not
    // running.
    if (c.online) {
        if (!c.registryMonitorActive && v8rtu) m.push_back(NetworkHt9);
        return m;
    }
    auto add = [&m](std::initializer_list<int> ids) { m.insert(m.end(), ids); };

    if (c.cell.card == 0) {
        // An empty station offers restore, plus bulk paste when the clipboard holds the station
        // format.
        if (!c.placed) {
            add({RestoreCard});
            if (c.clipboard & ClipStation) add({Separator, BulkPasteV8rtu});
            return m;
        }
        // V8RTU stations get the version, transfer, network, card-count and bulk-copy commands
        // ahead of the device commands.
        if (v8rtu)
            add({SelectVersion, SynchronizeVersion, Separator, Upload, Download, Compare, Separator, NetworkUpload,
                 NetworkDownload, NetworkCompare, DateSetting, Separator, ChangeCardCount, Separator, BulkCopyV8rtu,
                 Separator});
        add({ChangeDevice, RemoveDevice});
        // Other stations get a separator and restore, and RNH6 stations also get card backup.
        if (!v8rtu) add({Separator});
        if (modelIs(model, "RNH6")) add({CardBackup});
        if (!v8rtu) add({RestoreCard});
        // A station that was asked its unit ID can have it changed too.
        if (c.idCard || modelIs(model, "TJK5")) add({Separator, ChangeId});
        return m;
    }

    // An empty card slot offers upload, paste for any card format on the clipboard, and restore
    // unless the model starts with TQRQ or TQRC.
    if (!c.placed) {
        add({Upload});
        if (c.clipboard & (ClipCard | ClipQv200w | ClipQv210w)) add({Separator, Paste});
        if (!modelIs(model, "TQRQ") && !modelIs(model, "TQRC")) add({Separator, RestoreCard});
        return m;
    }
    // Virtual cards get no commands, so no menu is shown for them.
    if (isVirtualCardModel(model)) return m;

    const bool twoSlot = isTwoSlotModel(model);
    const bool second = isSecondHalf(c.unitText);
    const bool tqrq = modelIs(model, "TQRQ");
    const bool tqrn = modelIs(model, "TQRN ");
    const bool tqrj = modelIs(model, "TQRJ ");

    if (!v8rtu) {
        // The second half of a two-slot card gets no version commands, and TQRN and TQRQ models
        // skip synchronize.
        if (twoSlot) {
            if (!second) add({SelectVersion, SynchronizeVersion, Separator});
        } else {
            add({SelectVersion});
            if (!tqrn && !tqrq) add({SynchronizeVersion});
            add({Separator});
        }
    }
    // TQRJ cards get none of the view, transfer, edit, device or ID commands.
    if (!tqrj) {
        if (!tqrn && !tqrq) {
            add({ViewBlockList, ViewAnalog, ViewSequential, Separator, Upload, Download, Compare, Separator});
            if (v8rtu) add({NetworkUpload, NetworkDownload, NetworkCompare, DateSetting, Separator, ChangeCardCount,
                            Separator});
        }
        if (!v8rtu) add({Move});
        add({Copy});
        if (c.workRecordHasCard) add({Paste});
        if (!v8rtu) add({Separator});
        if (tqrq || modelIs(model, "TQRC")) add({ChangeCardCount});
        // Device change and removal apply to two-slot cards only on their first half, and to other
        // cards unless they are V8RTU.
        if (twoSlot ? !second : !v8rtu) add({ChangeDevice, RemoveDevice});
        if (!tqrn && !tqrq) {
            if (!twoSlot || !second) add({Separator});
            add({PrintAllCards});
        }
        if (c.idCard || modelIs(model, "TJK5")) add({Separator, ChangeId});
    }
    // Backup and restore are offered only for ordinary single-slot cards.
    if (!tqrq && !modelIs(model, "TQRC") && !tqrn && !v8rtu && !tqrj) {
        if (!twoSlot) add({Separator, CardBackup, RestoreCard});
    }
    if (v8rtu) add({Separator, NetworkHt9});
    return m;
}

bool editCommandEnabled(int command, const EditContext& c)
{
    // While online, every Edit command is disabled, undo and redo included.
    if (c.online) return false;
    if (command == EditUndo) return c.canUndo;
    if (command == EditRedo) return c.canRedo;
    if (!c.cell.valid()) return false;
    const bool station = c.cell.card == 0;
    const std::string& model = c.model;
    const bool virtualOrJ = modelIs(model, "TQRQ$") || modelIs(model, "TQRC$") || modelIs(model, "TQRJ ");
    const bool v8rtu = modelIs(model, "V8RTU");
    switch (command) {
    case EditDelete:
        // A placed station can always be deleted.
        if (station) return c.placed;
        if (!c.placed || virtualOrJ || v8rtu) return false;
        return !isTwoSlotModel(model) || !isSecondHalf(c.unitText);
    case EditCopy:
        if (station) return c.placed && v8rtu;
        return c.placed && !virtualOrJ && !model.empty();
    case EditCut:
        return !station && c.placed && !virtualOrJ && !v8rtu && !model.empty();
    case EditPaste:
        // A station accepts paste only with the station format; a card accepts any of the card
        // formats.
        if (station) return (c.clipboard & ClipStation) != 0;
        // A virtual card's slot belongs to its communication card.
        if (isVirtualCardModel(model)) return false;
        return (c.clipboard & (ClipCard | ClipQv200w | ClipQv210w)) != 0;
    // Commands other than these six are never enabled here.
    default: return false;
    }
}

}  // namespace kravin::editors

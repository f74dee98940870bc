/*
 * Works out the diagram geometry in grid units: each box's terminal columns and anchors, captions,
 * how far a connection's labels stack and reach, a connection's drawn route, and hit tests for
 * boxes, terminals, block drops and lines. Every scan walks table.slots station by station, slot 0
 * to 16; slot k belongs to card k - 1, so slot 0 is the station itself and each UnitRef card is
 * the slot index minus one. CountSharedEnds depends on that same order to tell which connections
 * come ahead of a terminal, and NamedLinkLabelsBottom and the drawing code build on it.
 */
#include "dentan_diagram.h"

#include "layout_editor.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdio>

namespace kravin::wiring::comm {

namespace {

std::string_view kindOf(const model::CommLinkSlot& slot)
{
    // The kind field is fixed-size and may fill it without a terminator, so strnlen bounds the
    // view.
    return std::string_view(slot.kind.data(), ::strnlen(slot.kind.data(), slot.kind.size()));
}

bool named(const model::CommLinkTerminal& t) { return t.text[0] != 0; }

// Truncates v * pitch before subtracting the scroll, unlike TanGridToPixelF, which truncates
// after.
int pixel(double v, int pitch, int scroll) { return static_cast<int>(v * pitch) - scroll; }

}  // namespace

// Indices 0..7 and 8..15 share the same eight columns, three units apart: index 10 is boxX + 6.
int TerminalColumn(int boxX, int index) { return boxX + (index % 8) * 3; }

// boxX 10, index 9: column 13, x 15, y boxY + 5 on the bottom edge.
void TerminalAnchor(int boxX, int boxY, int index, int* x, int* y)
{
    *x = TerminalColumn(boxX, index) + 2;
    *y = index < 8 ? boxY + kBoxTop : boxY + kBoxBottom;
}

std::string BoxCaption(int station, int card, std::string_view kindName, std::string_view unitText)
{
    char buf[96];
    const std::string kind(kindName);
    if (card < 0) {
        const std::string text(unitText.substr(0, 5));
        // The station caption adds at most five characters of unit text; snprintf cuts anything
        // past the 96-byte buffer.
        std::snprintf(buf, sizeof buf, "Station:%02x  Card:Y-Bus  %s %s", station & 0xff, kind.c_str(), text.c_str());
    } else {
        std::snprintf(buf, sizeof buf, "Station:%02x  Card:%X  %s", station & 0xff, card & 0xf, kind.c_str());
    }
    // "Station:" is eight characters, so positions 8 and 9 hold the two hex digits %02x wrote in
    // lower case.
    std::string s(buf);
    // The station prints as two upper-case hex digits.
    for (std::size_t i = 8; i < 10 && i < s.size(); ++i)
        s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return s;
}

// Kinds 1 and 3 move by c, kind 2 by c + d and kind 4 by c + e, upward for a top terminal and
// downward plus f for a bottom one. Any other kind returns 0, which callers take as no offset.
// With the callers' 4, 2, 3, 1, kind 2 at Y 20 gives 14 on top and 27 below.
int DenTanLabelOffset(int kind, int index, int y, int c, int d, int e, int f)
{
    const bool bottom = index > 7;
    switch (kind) {
    case 1:
    case 3: return bottom ? y + c + f : y - c;
    case 2: return bottom ? y + c + d + f : y - c - d;
    case 4: return bottom ? y + c + e + f : y - c - e;
    default: return 0;
    }
}

// Scanning stops at the given terminal, so only connections ahead of it count. Start and end are
// checked separately, so one connection with both ends at the point counts twice. Slot 0 (the
// station) is never scanned, and a station or card that never matches lets the whole table count.
int CountSharedEnds(const model::CommLinkTable& table, int station, int card, int index, int x, int y)
{
    int n = 0;
    for (int s = 0; s < model::kStations; ++s)
        for (int c = 0; c < 16; ++c)
            for (int t = 0; t < 16; ++t) {
                if (s == station && c == card && t == index) return n;
                const model::CommLinkTerminal& r = table.slots[s][c + 1].terminals[t];
                if (r.kind == 0 || !named(r)) continue;
                if (r.startX == x && r.startY == y) ++n;
                if (r.endX == x && r.endY == y) ++n;
            }
    return n;
}

int FarLabelIndex(const model::CommLinkSlot& far, const model::CommLinkTerminal& link)
{
    const int number = model::CommTerminalAt(far.x, far.y, link.endX, link.endY);
    // A terminal number found on the far box, minus 11, is the index; otherwise the end's side of
    // the box row picks index 8 (below) or 0.
    return number ? number - 11 : (link.endY > far.y ? 8 : 0);
}

int NamedLinkLabelsBottom(const model::CommLinkTable& table, int station, int card, int index)
{
    const model::CommLinkSlot* own = table.slot(station, card);
    // A missing slot, an index out of range, a free terminal, a link other than 1 or an unnamed
    // connection all give 0.
    if (!own || index < 0 || index > 15) return 0;
    const model::CommLinkTerminal& r = own->terminals[static_cast<std::size_t>(index)];
    if (r.kind == 0 || r.link != 1 || !named(r)) return 0;
    int bottom = LabelBottomRow(own->y, index, CountSharedEnds(table, station, card, index, r.startX, r.startY));
    if (const model::CommLinkSlot* far = table.slot(r.sourceStation, r.sourceCard)) {
        const int farStack = CountSharedEnds(table, station, card, index, r.endX, r.endY);
        // Both stacks count ahead of this terminal, matching how DrawTerminalLink stacks the two
        // labels.
        bottom = std::max(bottom, LabelBottomRow(far->y, FarLabelIndex(*far, r), farStack));
    }
    return bottom;
}

int FarEndY(int endY, int nearKind, int farKind, int farNumber)
{
    if (nearKind == farKind) return endY;
    // endY 30, near kind 1, far kind 4, far number 20: shift 3, number above 18, so 33. With no
    // far terminal (number 0), the end moves up by 2.
    const int shift = (farKind == 3 || farKind == 4) ? 3 : 2;
    return farNumber > 18 ? endY + shift : endY - shift;
}

std::vector<QPoint> LinkRoute(const model::CommLinkTable& table, const model::CommLinkTerminal& r)
{
    std::vector<QPoint> route{{r.startX, r.startY}};
    // Clamping keeps the break point reads within the 30 stored points, whatever the file held.
    const int n = ClampPointCount(r.points);
    for (int i = 0; i < n; ++i) route.emplace_back(r.pointX[static_cast<std::size_t>(i)], r.pointY[static_cast<std::size_t>(i)]);
    const model::CommLinkSlot* far = table.slot(r.sourceStation, r.sourceCard);
    const int farNumber = far ? model::CommTerminalAt(far->x, far->y, r.endX, r.endY) : 0;
    // The far kind is read only when a far terminal number was found; otherwise it is 0.
    const int farKind = farNumber ? far->terminals[static_cast<std::size_t>(farNumber - 11)].kind : 0;
    route.emplace_back(r.endX, FarEndY(r.endY, r.kind, farKind, farNumber));
    return route;
}

void DeviceDropAnchor(int column, int row, int* x, int* y)
{
    *x = column >= 14 ? column - 13 : 0;
    *y = row >= 5 ? row - 1 : 4;
}

int CommBlockKind(std::string_view name)
{
    std::string n;
    // Only the first four characters are upper-cased and compared, so "cdi" matches and "CDI1"
    // does not.
    for (char ch : name.substr(0, 4)) n += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (n == "CDI") return 1;
    if (n == "CDO") return 2;
    if (n == "CAI") return 3;
    if (n == "CAO") return 4;
    return 0;
}

std::string CommBlockFunction(std::string_view name)
{
    static const char* const kNames[] = {"", "CDI 31", "CDO 32", "CAI 33", "CAO 34"};
    // CommBlockKind returns only 0..4, so the index stays within the table.
    return kNames[CommBlockKind(name)];
}

UnitRef BoxAt(const model::CommLinkTable& table, int px, int py, int pitch, int scrollX, int scrollY)
{
    for (int s = 0; s < model::kStations; ++s)
        for (int k = 0; k <= 16; ++k) {
            const model::CommLinkSlot& slot = table.slots[s][k];
            // A slot with an empty kind is not drawn as a box and is skipped; the first box in
            // scan order that holds the point wins.
            if (slot.kind[0] == 0) continue;
            const int left = pixel(slot.x, pitch, scrollX);
            const int top = pixel(slot.y, pitch, scrollY);
            if (px >= left && px <= left + kBoxWidth * pitch && py >= top + kBoxTop * pitch &&
                py <= top + kBoxBottom * pitch)
                return {s, k - 1};
        }
    return {};
}

TerminalRef BlockDropTarget(const model::CommLinkTable& table, int px, int py, int pitch, int scrollX, int scrollY,
                            std::string_view block)
{
    const UnitRef box = BoxAt(table, px, py, pitch, scrollX, scrollY);
    if (!box.valid()) return {};
    const model::CommLinkSlot& slot = *table.slot(box.station, box.card);
    const std::string_view kind = kindOf(slot);
    // "RNH6" boxes take no block at all; "TQRQ$" and "TQRC$" boxes take only the analog kinds 3
    // and 4.
    if (kind.substr(0, 4) == "RNH6") return {};
    if (kind.substr(0, 5) == "TQRQ$" || kind.substr(0, 5) == "TQRC$") {
        const int k = CommBlockKind(block);
        if (k != 3 && k != 4) return {};
    }
    const int left = pixel(slot.x, pitch, scrollX);
    const int top = pixel(slot.y, pitch, scrollY);
    // BoxAt puts py - top in -4..5 pitches, so the numerator is positive: points above the box row
    // give row 0, those from top down give row 1, and exactly the bottom edge gives row 2, which
    // the index check then rejects.
    const int row = (5 * pitch + py - top) / (5 * pitch);
    // px - left runs 0..25 pitches, so the quotient reaches 8 only in the last pitch, which
    // belongs to column 7: pitch 16, px - left 390 gives 8, then 7.
    int column = (px - left) / (3 * pitch);
    if (column == 8) column = 7;
    const int index = column + 8 * row;
    if (index < 0 || index > 15) return {};
    // A terminal that already has a kind cannot take another block.
    if (slot.terminals[index].kind != 0) return {};
    return {box, index};
}

TerminalRef TerminalAtCell(const model::CommLinkTable& table, double a, double b)
{
    for (int s = 0; s < model::kStations; ++s)
        for (int k = 0; k <= 16; ++k) {
            const model::CommLinkSlot& slot = table.slots[s][k];
            if (slot.kind[0] == 0) continue;
            for (int t = 0; t < 16; ++t) {
                const int kind = slot.terminals[static_cast<std::size_t>(t)].kind;
                const int column = TerminalColumn(slot.x, t);
                // Only terminals with a kind are tested here, in their three-unit column, over the
                // rows TerminalHitRows gives their symbol.
                if (kind == 0 || a < column || a > column + 3) continue;
                const model::TerminalRows rows = model::TerminalHitRows(kind, t);
                if (b >= slot.y + rows.from && b <= slot.y + rows.to) return {{s, k - 1}, t};
            }
            // A point inside this box ends the scan even when it misses a free terminal's rows, so
            // later boxes are never tried.
            if (a < slot.x || a > slot.x + kBoxWidth || b < slot.y + kBoxTop || b > slot.y + kBoxBottom) continue;
            // Inside the box: a free terminal's part of its edge, else the box itself.
            const double rel = a - slot.x - 0.5;
            int row = -1;
            if (b >= slot.y - 4 && b <= slot.y - 2) row = 0;
            else if (b >= slot.y + 3 && b <= slot.y + 5) row = 1;
            int column = rel < 0 ? -1 : static_cast<int>(rel / 3);
            if (column == 8) column = 7;
            if (row < 0 || column < 0 || column > 7) return {};
            const int index = column + 8 * row;
            if (slot.terminals[static_cast<std::size_t>(index)].kind != 0) return {};
            return {{s, k - 1}, index};
        }
    return {};
}

void TerminalTip(int boxX, int boxY, int index, int kind, int* x, int* y)
{
    TerminalAnchor(boxX, boxY, index, x, y);
    // A nonzero tip row replaces the anchor's edge row; zero keeps the anchor.
    if (const int row = model::TerminalTipRow(kind, index)) *y = boxY + row;
}

TerminalRef LineAtCell(const model::CommLinkTable& table, double a, double b, double tolerance)
{
    TerminalRef best;
    // Starting at the tolerance drops every line farther away; the <= lets a later, equally near
    // segment replace an earlier one.
    double bestDistance = tolerance;
    for (int s = 0; s < model::kStations; ++s)
        for (int k = 0; k <= 16; ++k)
            for (int t = 0; t < 16; ++t) {
                const model::CommLinkTerminal& r = table.slots[s][k].terminals[t];
                // Named connections are drawn as labels, not lines, so only unnamed linked ones
                // can be picked.
                if (r.kind == 0 || r.link != 1 || named(r)) continue;
                const std::vector<QPoint> route = LinkRoute(table, r);
                double px = route[0].x(), py = route[0].y();
                for (std::size_t i = 1; i < route.size(); ++i) {
                    const double qx = route[i].x(), qy = route[i].y();
                    const double vx = qx - px, vy = qy - py;
                    const double len = vx * vx + vy * vy;
                    double u = len > 0 ? ((a - px) * vx + (b - py) * vy) / len : 0;
                    // The projection is clamped to the segment, and a zero-length segment measures
                    // to its point: segment (0,0)-(10,0) and point (4,3) give u 0.4 and distance
                    // 3.
                    u = u < 0 ? 0 : u > 1 ? 1 : u;
                    const double d = std::hypot(a - (px + u * vx), b - (py + u * vy));
                    if (d <= bestDistance) {
                        bestDistance = d;
                        best = {{s, k - 1}, t};
                    }
                    px = qx, py = qy;
                }
            }
    return best;
}

}  // namespace kravin::wiring::comm

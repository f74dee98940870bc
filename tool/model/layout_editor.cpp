/*
 * Keeps the system view's selection of unit boxes and turns mouse input on it into stored
 * positions and communication connections. The selection is a list of CardRecords, each a station
 * (card -1) or one of its cards with its position and header texts; SelectCard, SelectAll and
 * HitTestBox fill it. BeginDrag, TrackDrag, SetDragPoint or SetDragDelta and EndDrag keep a start
 * and a current point, whose difference ApplyMove then stores. Every store goes through
 * StoreCardPosition, which writes the header through the KRAVinA library, the host's tables and
 * its link table, with an undo record before and after; moves and aligns share one UndoStep across
 * the loop. Terminal hits feed PickConnectTerminal's state machine, and a connection is built once
 * it reaches state 8 or 9. Serialize and Deserialize carry the selection as little-endian ints and
 * length-prefixed texts.
 */
#include "layout_editor.h"

#include "KRAVinA.h"
#include "text_codec.h"

#include <algorithm>
#include <cstring>

namespace kravin::model {

namespace {

// Two records name the same unit when station and card match; positions and texts are ignored, so
// a selected unit is still found after it has moved.
bool sameUnit(const CardRecord& a, const CardRecord& b) { return a.station == b.station && a.card == b.card; }

// Returns a reference into the host's tables, so callers both read and write through it: card -1
// picks the station's entry, any other card that card's. No bound check is made here; callers pass
// units from loops over kStations and kCardSlots or checked by validLayoutUnit.
int& tableX(SystemConfigTables& t, int station, int card)
{
    const auto s = static_cast<std::size_t>(station);
    return card < 0 ? t.stationX[s] : t.cardX[s][static_cast<std::size_t>(card)];
}

int& tableY(SystemConfigTables& t, int station, int card)
{
    const auto s = static_cast<std::size_t>(station);
    return card < 0 ? t.stationY[s] : t.cardY[s][static_cast<std::size_t>(card)];
}

// Stations 0..kStations-1 and cards -1..kCardSlots-1; checked on stored and deserialised records
// so the table indices stay in range.
bool validLayoutUnit(int station, int card) { return station >= 0 && station < kStations && card >= -1 && card < kCardSlots; }

// Least significant byte first, whatever the host's byte order; Reader::getInt reads it back the
// same way. E.g. 258 is written as 02 01 00 00.
void putInt(std::vector<unsigned char>& out, std::int32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// A text is its byte count as an int followed by the raw bytes with no terminator; an empty string
// is just four zero bytes.
void putText(std::vector<unsigned char>& out, const std::string& s)
{
    putInt(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Reads Serialize's format from the front of bytes, advancing at past each value it takes.
struct Reader {
    const std::vector<unsigned char>& bytes;
    std::size_t at = 0;
    bool getInt(int& v)
    {
        // Tests the remaining count rather than at + 4, so nothing can overflow while at stays at
        // most the size; on failure at does not move.
        if (bytes.size() - at < 4) return false;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= std::uint32_t(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
        at += 4;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool getText(std::string& s)
    {
        int n = 0;
        // A negative length or one longer than the remaining bytes refuses the text, so damaged
        // bytes cannot make assign read past the end.
        if (!getInt(n) || n < 0 || static_cast<std::size_t>(n) > bytes.size() - at) return false;
        s.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at) + n);
        at += static_cast<std::size_t>(n);
        return true;
    }
};

}  // namespace

TerminalRows TerminalHitRows(int kind, int terminal)
{
    // In zoom steps around the unit's Y: a send terminal stands outside the box.
    static constexpr TerminalRows kUpper[5] = {{0, 0}, {-4, -2}, {-6, -4}, {-5, -1}, {-7, -4}};
    static constexpr TerminalRows kLower[5] = {{0, 0}, {3, 5}, {5, 7}, {2, 6}, {5, 8}};
    // The tables are indexed by kind directly, entry 0 being a filler; upper terminals reach above
    // the unit's Y (negative rows), lower ones below. E.g. kind 2, terminal 3 takes rows -6..-4,
    // which HitTestTerminal multiplies by the zoom.
    if (kind < 1 || kind > 4) return {};
    return terminal < 8 ? kUpper[kind] : kLower[kind];
}

int TerminalTipRow(int kind, int terminal)
{
    static constexpr int kUpperTip[5] = {0, -4, -6, -4, -7};
    static constexpr int kLowerTip[5] = {0, 5, 7, 5, 8};
    // Each tip lies inside its kind's hit rows: kind 1 upper tip -4 is within -4..-2, kind 4 lower
    // tip 8 within 5..8.
    if (kind < 1 || kind > 4) return 0;
    return terminal < 8 ? kUpperTip[kind] : kLowerTip[kind];
}

// With toggle, a selected unit is removed (0) and an unselected one added to the rest (1). Without
// toggle, a selected unit leaves the selection as it is (2) and an unselected one replaces it (1).
// selectionMade_ is set even when the list ends up empty.
int CSysLayoutEditor::SelectCard(const CardRecord& record, bool toggle)
{
    selectionMade_ = true;
    auto it = std::find_if(records_.begin(), records_.end(), [&](const CardRecord& r) { return sameUnit(r, record); });
    if (it != records_.end()) {
        if (!toggle) return 2;
        records_.erase(it);
        return 0;
    }
    if (!toggle) records_.clear();
    records_.push_back(record);
    return 1;
}

void CSysLayoutEditor::DeselectCard(const CardRecord& record)
{
    // Drops every record of that unit and clears the terminal-hit flag.
    std::erase_if(records_, [&](const CardRecord& r) { return sameUnit(r, record); });
    terminalHit_ = false;
}

void CSysLayoutEditor::ClearRecords()
{
    records_.clear();
    selectionMade_ = false;
    terminalHit_ = false;
}

// Rebuilds the selection from the tables: every station and card whose kind is non-zero, at its
// table position, with its header texts. A failed ReadCardTexts leaves the texts empty;
// selectionMade_ tells whether anything was found.
void CSysLayoutEditor::SelectAll()
{
    records_.clear();
    const auto& t = host_.tables();
    for (int s = 0; s < kStations; ++s)
        for (int c = -1; c < kCardSlots; ++c) {
            const int kind = c < 0 ? t.stationKind[static_cast<std::size_t>(s)]
                                   : t.cardKind[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)];
            if (kind == 0) continue;
            CardRecord r;
            r.station = s;
            r.card = c;
            r.x = tableX(host_.tables(), s, c);
            r.y = tableY(host_.tables(), s, c);
            ReadCardTexts(s, c, r);
            records_.push_back(std::move(r));
        }
    selectionMade_ = !records_.empty();
}

void CSysLayoutEditor::BeginDrag(int x, int y)
{
    // Start and current coincide, so the delta is zero until SetDragPoint or SetDragDelta moves
    // the current point.
    startX_ = curX_ = x;
    startY_ = curY_ = y;
    armed_ = true;
    moving_ = false;
}

// A drag becomes a move only once the pointer leaves the current point; from then on each call
// returns true until EndDrag. Without a BeginDrag first (armed_ false) nothing starts.
bool CSysLayoutEditor::TrackDrag(int x, int y)
{
    if (moving_) return true;
    if (!armed_ || (x == curX_ && y == curY_)) return false;
    armed_ = false;
    moving_ = true;
    return true;
}

void CSysLayoutEditor::SetDragPoint(int x, int y)
{
    curX_ = x;
    curY_ = y;
    moving_ = true;
}

void CSysLayoutEditor::SetDragDelta(int dx, int dy)
{
    // Measured from the start, so repeated calls replace the delta rather than add to it: start
    // (10, 20) with SetDragDelta(3, -2) twice gives current (13, 18).
    curX_ = startX_ + dx;
    curY_ = startY_ + dy;
}

// Returns whether a move happened; the start and current points are kept, so ApplyMove after
// EndDrag still sees the delta.
bool CSysLayoutEditor::EndDrag()
{
    const bool moved = moving_;
    armed_ = moving_ = terminalHit_ = false;
    return moved;
}

int CSysLayoutEditor::ApplyMove()
{
    const int dx = curX_ - startX_, dy = curY_ - startY_;
    bool ok = true;
    {
        // The block ends the UndoStep that every store of this move shares before the points are
        // reset.
        UndoStep<CStationUndo> step(host_.stationUndo());
        // The list is copied because StoreCardPosition overwrites matching entries of records_
        // while the loop runs; the store comes before && ok so one failure does not skip the
        // remaining units.
        for (CardRecord r : std::vector<CardRecord>(records_)) {
            r.x += dx;
            r.y += dy;
            ok = StoreCardPosition(r) && ok;
        }
    }
    // Reset points make a second ApplyMove a zero move.
    curX_ = curY_ = startX_ = startY_ = 0;
    return ok ? 1 : 0;
}

// Sets only each unit's X from place(record, width), keeping Y, and stores all units under one
// UndoStep with the same copy-and-continue handling as ApplyMove.
bool CSysLayoutEditor::storeAll(int (*place)(const CardRecord&, int), int width)
{
    bool ok = true;
    UndoStep<CStationUndo> step(host_.stationUndo());
    for (CardRecord r : std::vector<CardRecord>(records_)) {
        r.x = place(r, width);
        ok = StoreCardPosition(r) && ok;
    }
    return ok;
}

bool CSysLayoutEditor::AlignLeft(int width)
{
    return storeAll([](const CardRecord&, int) { return 1; }, width);
}

bool CSysLayoutEditor::AlignCenter(int width)
{
    // E.g. width 400 gives X 192 here; AlignRight with the same width gives 373 and AlignLeft
    // always 1.
    return storeAll([](const CardRecord&, int w) { return w / 2 - 8; }, width);
}

bool CSysLayoutEditor::AlignRight(int width)
{
    return storeAll([](const CardRecord&, int w) { return w - 27; }, width);
}

// With one record or none it returns false and leaves the outputs as they were. Top and left are
// seeded from 25000·zoom/16 and 3600·zoom/16 (at zoom 16, 25000 and 3600), bottom and right from
// 0; the result spans the records' box origins, not their full boxes.
bool CSysLayoutEditor::GetSelectionBounds(int& top, int& bottom, int& right, int& left, int zoom) const
{
    if (records_.size() <= 1) return false;
    top = 25000 * zoom / 16;
    bottom = 0;
    right = 0;
    left = 3600 * zoom / 16;
    for (const auto& r : records_) {
        top = std::min(top, r.y);
        bottom = std::max(bottom, r.y);
        right = std::max(right, r.x);
        left = std::min(left, r.x);
    }
    return true;
}

bool CSysLayoutEditor::IsInsideBounds(int x, int y, int top, int bottom, int right, int left) const
{
    // With one record or none every point counts as inside, matching GetSelectionBounds, which
    // gives no bounds then; all edges are inclusive.
    return records_.size() <= 1 || (left <= x && x <= right && top <= y && y <= bottom);
}

// Turns pixels into sheet units by adding the scroll and dividing by zoom (zoom 16, scroll 0,
// pixel 165 gives unit 10). It walks each station, the station itself before its cards, and
// returns the first used unit whose terminal or box takes the point; a terminal hit is reported as
// 2 ahead of a box. A zoom of 0 or less hits nothing and avoids the division.
int CSysLayoutEditor::HitTestBox(int x, int y, CardRecord& record, int& terminal, bool terminals, int zoom,
                                 int scrollX, int scrollY)
{
    if (zoom <= 0) return 0;
    const int ux = (x + scrollX) / zoom, uy = (y + scrollY) / zoom;
    auto& t = host_.tables();
    for (int s = 0; s < kStations; ++s)
        for (int c = -1; c < kCardSlots; ++c) {
            if (!host_.unitUsed(s, c)) continue;
            const int bx = tableX(t, s, c), by = tableY(t, s, c);
            std::optional<int> term;
            // The terminal test works on raw pixels and has effects: a hit makes the unit current
            // and may complete a connection.
            if (terminals) term = HitTestTerminal(s, c, x, y, bx, by, zoom, scrollX, scrollY);
            const bool box = bx <= ux && ux <= bx + kBoxWidth && by - kBoxHalfHeight <= uy && uy <= by + kBoxHalfHeight;
            if (!term && !box) continue;
            record = CardRecord{};
            record.station = s;
            record.card = c;
            record.x = bx;
            record.y = by;
            record.point = {ux, uy, x, y};
            if (term) {
                terminal = *term;
                terminalHit_ = true;
                return 2;
            }
            return 1;
        }
    return 0;
}

// Terminal t stands in column unitX + (t % 8)·3, three units wide, so upper terminals 0..7 and
// lower 8..15 share columns and are told apart by their rows. E.g. unitX 10, t 9, zoom 16, no
// scroll: x must be 208..256. Terminals of a kind outside 1..4 never hit.
std::optional<int> CSysLayoutEditor::HitTestTerminal(int station, int card, int x, int y, int unitX, int unitY,
                                                     int zoom, int scrollX, int scrollY)
{
    const int py = zoom * unitY - scrollY;
    for (int t = 0; t < 16; ++t) {
        const int col = unitX + (t % 8) * 3;
        if (x < zoom * col - scrollX || x > zoom * (col + 3) - scrollX) continue;
        const int k = host_.terminalKind(station, card, t);
        if (k < 1 || k > 4) continue;
        const TerminalRows z = TerminalHitRows(k, t);
        if (y < py + z.from * zoom || y > py + z.to * zoom) continue;

        host_.selectUnit(station, card);
        // With several units selected, a terminal click only selects the unit and reports the
        // terminal; no connection step is taken.
        if (records_.size() > 1) return t;
        // In state 0 the rubber line starts at the terminal's tip, two units into its column;
        // PickConnectTerminal then refuses, as no case lies below 13.
        if (connectState == 0) rubberStart = {col + 2, unitY + TerminalTipRow(k, t)};
        // The terminal is offered as 11..26. A connection is built only when this pick takes the
        // state to 8 or 9: undo records 8 and 7 bracket makeConnection, keyed by the first end,
        // and the state returns to 0.
        if (PickConnectTerminal({station, card, t + 11}, k) && (connectState == 8 || connectState == 9)) {
            auto& undo = host_.stationUndo();
            const TerminalSelection first{ends.first.station, ends.first.card, ends.first.terminal};
            undo.RecordConnection(8, first);
            host_.makeConnection(ends);
            connectState = 0;
            undo.RecordConnection(7, first);
            host_.setModified();
        }
        return t;
    }
    return std::nullopt;
}

// Switches on state·10 + kind: state 5 with kind 3 (53) takes the first end and moves to 6, kind 1
// moves to 7. In states 1 and 3, kind 4 or 2 (14, 32) sets the second end without a state change;
// kind 3 in state 1 or kind 1 in state 3 sets the third end, refused when it equals the first, and
// moves to 8 or 9. In states 2 and 4, kind 3 or 1 replaces the first end. Anything else is
// refused, state unchanged.
bool CSysLayoutEditor::PickConnectTerminal(const ConnectEnd& clicked, int kind)
{
    switch (connectState * 10 + kind) {
    case 53:
        ends.first = clicked;
        connectState = 6;
        return true;
    case 51:
        ends.first = clicked;
        connectState = 7;
        return true;
    case 14:
    case 32:
        ends.second = clicked;
        return true;
    case 13:
    case 31:
        if (clicked == ends.first) return false;
        ends.third = clicked;
        connectState = connectState == 1 ? 8 : 9;
        return true;
    case 23:
    case 41:
        ends.first = clicked;
        return true;
    default:
        return false;
    }
}

bool CSysLayoutEditor::ReadCardTexts(int station, int card, CardRecord& record) const
{
    // Each buffer is zeroed and one byte wider than its field, and fieldText reads at most the
    // field width; the x and y read are discarded. On a non-zero return the record is left
    // untouched.
    char kind[9] = {}, text[6] = {}, version[5] = {}, comment[33] = {};
    int x = 0, y = 0;
    if (KRAVinA_Proj_Get_Sys(station, card, kind, text, version, comment, &x, &y) != 0) return false;
    record.kind = fieldText(kind, 8);
    record.unitText = fieldText(text, 5);
    record.version = fieldText(version, 4);
    record.comment = fieldText(comment, 32);
    return true;
}

// Order: validate, record the undo position before (6), reread the header texts so the write keeps
// them, write the header, then the tables, the links and matching selected records, and record the
// undo position after (5). The undo side numbers the station 0 and cards 1..16. Tables and links
// change even when the header write fails; only that write decides the return.
bool CSysLayoutEditor::StoreCardPosition(CardRecord record)
{
    if (!validLayoutUnit(record.station, record.card)) return false;
    auto& undo = host_.stationUndo();
    const int toolCard = record.card + 1;
    undo.RecordPosition(6, record.station, toolCard);
    // The header keeps its own texts; only the position changes.
    ReadCardTexts(record.station, record.card, record);
    const std::string folder = host_.workFolder();
    const bool written = KRAVinA_Proj_Update_Sys(1, record.station, record.card, record.kind.c_str(),
                                                 record.unitText.c_str(), record.version.c_str(),
                                                 record.comment.c_str(), record.x, record.y, folder.c_str()) == 0;
    tableX(host_.tables(), record.station, record.card) = record.x;
    tableY(host_.tables(), record.station, record.card) = record.y;
    host_.moveUnitLinks(record.station, record.card, record.x, record.y);
    for (auto& r : records_)
        if (sameUnit(r, record)) r = record;
    undo.RecordPosition(5, record.station, toolCard);
    host_.setModified();
    return written;
}

// A count, then per record eight ints (station, card, x, y, the four point values) and four
// length-prefixed texts. E.g. one record with empty texts takes 4 + 32 + 16 = 52 bytes.
std::vector<unsigned char> CSysLayoutEditor::Serialize() const
{
    std::vector<unsigned char> out;
    putInt(out, static_cast<std::int32_t>(records_.size()));
    for (const auto& r : records_) {
        for (int v : {r.station, r.card, r.x, r.y, r.point[0], r.point[1], r.point[2], r.point[3]}) putInt(out, v);
        for (const auto* s : {&r.kind, &r.unitText, &r.version, &r.comment}) putText(out, *s);
    }
    return out;
}

// Any deviation refuses the whole selection: a count outside 0..kStations·(kCardSlots+1), a short
// read, a unit out of range or bytes left over. The count is bounded before the vector is
// allocated.
std::optional<std::vector<CardRecord>> CSysLayoutEditor::Deserialize(const std::vector<unsigned char>& bytes)
{
    Reader in{bytes};
    int count = 0;
    if (!in.getInt(count) || count < 0 || count > kStations * (kCardSlots + 1)) return std::nullopt;
    std::vector<CardRecord> records(static_cast<std::size_t>(count));
    for (auto& r : records) {
        for (int* v : {&r.station, &r.card, &r.x, &r.y, &r.point[0], &r.point[1], &r.point[2], &r.point[3]})
            if (!in.getInt(*v)) return std::nullopt;
        for (auto* s : {&r.kind, &r.unitText, &r.version, &r.comment})
            if (!in.getText(*s)) return std::nullopt;
        if (!validLayoutUnit(r.station, r.card)) return std::nullopt;
    }
    if (in.at != bytes.size()) return std::nullopt;
    return records;
}

unsigned char* SystemWorkRecord::Get()
{
    // Allocated once, value-initialised to zero by make_unique of an array, and the same buffer is
    // returned until this object goes.
    if (!data_) data_ = std::make_unique<unsigned char[]>(kSystemWorkRecordBytes);  // zeroed
    return data_.get();
}

}  // namespace kravin::model

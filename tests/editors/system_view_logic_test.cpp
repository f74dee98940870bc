/*
 * Checks the system view's logic with Google Test, without any window: hit testing, scroll size
 * and highlight geometry at several zoom levels, station and card labels, unit descriptions read
 * from the config tables, click tracking, double-click actions, the slot redraw states,
 * context-menu command lists and edit-command enabling. Geometry cases turn a content point into
 * the viewport point that shows it and expect the code to map it back, so zoom and scroll
 * arithmetic is checked in both directions. Unit cases place stations and cards into fresh
 * SystemConfigTables through fixture helpers and read them against fixtureMasters. Menu and edit
 * cases build one context struct per case and compare whole command vectors or flags.
 */
#include "system_fixture.h"
#include "system_view_logic.h"

#include <gtest/gtest.h>

#include <map>

namespace kravin::editors {
namespace {

using test::fixtureMasters;
using test::kindName;
using test::placeCard;
using test::placeStation;
// S shortens the separator entry, so each expected menu vector shows its groups of commands split
// by S.
constexpr int S = syscmd::Separator;

// Each case is checked at 50, 100 or 200 percent, some with scrolling, so cell edges (inclusive),
// the gaps between cells and the label corner are tested at each zoom.
TEST(SystemGeometry, HitTestBordersAndGapsAtZoomLevels)
{
    // An expected Cell of {} means a miss: a gap, a point outside the last cell or the label
    // corner.
    struct Case {
        int percent;
        int x, y;              // unzoomed content point
        int scrollX, scrollY;  // zoomed scroll position
        Cell expected;
    };
    // Column 0 spans x 32..76, card j spans 46j+40 .. 46j+84; row r spans 28+44r .. 66+44r.
    const Case cases[] = {
        {100, 32, 28, 0, 0, {0, 0}},       // top-left corner of the station cell
        {100, 76, 66, 0, 0, {0, 0}},       // bottom-right corner (inclusive)
        {100, 77, 40, 0, 0, {}},           // just right of the station cell
        {100, 85, 40, 0, 0, {}},           // gap before card 1 (77..85)
        {100, 86, 40, 0, 0, {0, 1}},       // left edge of card 1
        {100, 130, 40, 0, 0, {0, 1}},      // right edge of card 1
        {100, 131, 40, 0, 0, {}},          // the 2-unit gap between cards
        {100, 132, 40, 0, 0, {0, 2}},
        {100, 820, 2838, 0, 0, {63, 16}},  // last cell's far corner
        {100, 821, 2838, 0, 0, {}},
        {100, 50, 67, 0, 0, {}},           // vertical gap between rows
        {100, 50, 72, 0, 0, {1, 0}},
        {100, 10, 10, 0, 0, {}},           // the label corner
        {50, 32, 28, 0, 0, {0, 0}},
        {50, 86, 72, 0, 0, {1, 1}},
        {50, 130, 66, 0, 0, {0, 1}},
        {200, 131, 40, 0, 0, {}},
        {200, 130, 40, 0, 0, {0, 1}},
        {100, 286, 480, 200, 440, {10, 5}},  // scrolled
        {50, 286, 480, 100, 220, {10, 5}},
    };
    // For the scrolled case, content (286, 480) with scroll (200, 440) becomes viewport (86, 40);
    // card 5 spans 270..314 and row 10 spans 468..506, so the cell is {10, 5}.
    for (const Case& c : cases) {
        const double zoom = zoomOfPercent(c.percent);
        // The viewport point that shows content point (x, y) at this zoom and scroll.
        const IntPoint view{static_cast<int>(c.x * zoom) - c.scrollX, static_cast<int>(c.y * zoom) - c.scrollY};
        // All cases share this one check, so the message gives percent, point and scroll to show
        // which case failed.
        EXPECT_EQ(hitTestView(view, {c.scrollX, c.scrollY}, zoom), c.expected)
            << c.percent << "% at " << c.x << "," << c.y << " scroll " << c.scrollX << "," << c.scrollY;
    }
}

// The viewport point is offset by the scroll and then divided by the zoom, truncating toward zero,
// so a cell's edge moves by up to one content unit at zooms other than 100%.
TEST(SystemGeometry, ZoomedPointsAreTruncatedAfterTheScrollOffset)
{
    // At 50% the viewport point 43 (+ scroll 0) is content 86: card 1.
    EXPECT_EQ(hitTestView({43, 20}, {0, 0}, 0.5), (Cell{0, 1}));
    // At 150% the point 49 is 32.67, truncated to 32: still the station cell.
    EXPECT_EQ(hitTestView({49, 42}, {0, 0}, 1.5), (Cell{0, 0}));
    // 47 / 1.5 is 31.33, truncated to 31, one unit left of the station cell's edge at 32, so
    // nothing is hit.
    EXPECT_EQ(hitTestView({47, 42}, {0, 0}, 1.5), (Cell{}));
    // At zoom 1 the scroll alone supplies content (86, 28), the top-left corner of card 1 on row
    // 0.
    EXPECT_EQ(hitTestView({0, 0}, {86, 28}, 1.0), (Cell{0, 1}));
}

TEST(SystemGeometry, ScrollSizeZoomAndSides)
{
    // 828 by 2853 lies past the last cell's far corner (820, 2838) from the hit-test table,
    // leaving a margin on both axes.
    EXPECT_EQ(scrollSize(1.0).x, 828);
    EXPECT_EQ(scrollSize(1.0).y, 2853);
    EXPECT_EQ(scrollSize(0.5).x, 414);
    // At 50% 2853 halves to 1426.5 and comes back as 1426, so the size is truncated, not rounded.
    EXPECT_EQ(scrollSize(0.5).y, 1426);
    EXPECT_DOUBLE_EQ(zoomOfPercent(150), 1.5);
    // Zero and negative percentages both give zoom 1.0, not a zero or negative scale.
    EXPECT_DOUBLE_EQ(zoomOfPercent(0), 1.0);
    EXPECT_DOUBLE_EQ(zoomOfPercent(-20), 1.0);
    // fromZoomed divides by the zoom: 101 / 0.5 = 202, and 55 / 2.0 = 27.5 comes back as 27.
    EXPECT_EQ(fromZoomed({101, 55}, 0.5).x, 202);
    EXPECT_EQ(fromZoomed({101, 55}, 2.0).y, 27);

    EXPECT_TRUE(isLeftOfCardArea({84, 10}, 0, 100, 1.0));
    // Content x 85 is in neither area: the left area ends at 84 and the card area starts at 86,
    // card 1's left edge.
    EXPECT_FALSE(isLeftOfCardArea({85, 10}, 0, 100, 1.0));
    EXPECT_FALSE(isInCardArea({85, 10}, 0, 100, 1.0));
    EXPECT_TRUE(isInCardArea({86, 10}, 0, 100, 1.0));
    // At 50% viewport x 43 is content 86, the first card-area column.
    EXPECT_TRUE(isInCardArea({43, 10}, 0, 100, 0.5));
    EXPECT_TRUE(isInCardArea({10, 10}, 80, 100, 1.0));
    // The point at y 100 counts as below the viewport, so with 100 as the fourth argument that
    // bound is exclusive.
    EXPECT_FALSE(isInCardArea({200, 100}, 0, 100, 1.0));  // below the viewport
    EXPECT_FALSE(isLeftOfCardArea({10, -1}, 0, 100, 1.0));

    // The highlight sits one unit inside the cell on each side: card 3 of row 2 spans x 178..222
    // and y 116..154, so the rectangle starts at (179, 117) less the scroll (10, 20) and is 43 by
    // 37.
    const IntRect h = highlightRect({2, 3}, {10, 20}, 1.0);
    EXPECT_EQ(h.x, 46 * 3 + 41 - 10);
    EXPECT_EQ(h.y, 44 * 2 + 29 - 20);
    EXPECT_EQ(h.width, 43);
    EXPECT_EQ(h.height, 37);
    // At 200% the station cell's x 32 plus the one-unit inset, 33, doubles to 66.
    EXPECT_EQ(highlightRect({0, 0}, {0, 0}, 2.0).x, 66);
}

// Stations are labelled by index as two uppercase hex digits; cards by their number less one as
// one hex digit, because card 0 is the station cell: card 11 gives A.
TEST(SystemGeometry, Labels)
{
    EXPECT_EQ(stationLabel(0), "00");
    EXPECT_EQ(stationLabel(10), "0A");
    EXPECT_EQ(stationLabel(63), "3F");
    EXPECT_EQ(cardLabel(1), "0");
    EXPECT_EQ(cardLabel(11), "A");
    EXPECT_EQ(cardLabel(16), "F");
}

// Google Test builds the fixture anew for each test, so units placed by one test never reach
// another.
class SystemUnits : public ::testing::Test {
protected:
    model::CardKindMasters masters = fixtureMasters();
    model::SystemConfigTables tables;
};

TEST_F(SystemUnits, DescribeUnitReadsStationOrCardTables)
{
    placeStation(tables, 3, 1, 1, "ST03x");
    placeCard(tables, 3, 16, 11, 1, "C16");
    CurrentUnit s = DescribeUnit(masters, tables, 3, 0);
    // Model names come back padded to eight characters, as the masters hold them.
    EXPECT_EQ(s.model, "QV200   ");
    EXPECT_EQ(s.version, "1.10");
    EXPECT_EQ(s.unitText, "ST03x");
    CurrentUnit c = DescribeUnit(masters, tables, 3, 16);
    EXPECT_EQ(c.model, "KMQ     ");
    EXPECT_EQ(c.version, "2.00");
    EXPECT_EQ(c.unitText, "C16");
    // Empty slot, out-of-range unit, a kind index past the table and a bad version index.
    EXPECT_EQ(DescribeUnit(masters, tables, 3, 1).model, "");
    EXPECT_EQ(DescribeUnit(masters, tables, 64, 0).model, "");
    EXPECT_EQ(DescribeUnit(masters, tables, 3, 17).model, "");
    // Kind index 500 lies past the masters' table: the description is empty and unitPlaced reports
    // no unit there either.
    tables.cardKind[4][0] = 500;
    EXPECT_EQ(DescribeUnit(masters, tables, 4, 1).model, "");
    EXPECT_FALSE(unitPlaced(tables, {4, 1}));
    // Version index 40 is out of range, yet the model is still found: model and version lookups
    // fail independently.
    placeCard(tables, 5, 1, 11, 40);
    EXPECT_EQ(DescribeUnit(masters, tables, 5, 1).model, "KMQ     ");
    EXPECT_EQ(DescribeUnit(masters, tables, 5, 1).version, "");
}

TEST_F(SystemUnits, CellTexts)
{
    placeStation(tables, 0, 3, 0, "A2xyz");  // RNH6 shows its type from the unit text
    placeStation(tables, 1, 2, 1);           // V8RTU
    placeCard(tables, 1, 1, 13);             // TQNW2
    placeCard(tables, 1, 2, 11, 1);          // KMQ 2.00
    // An RNH6 station's name is its kind name cut before the 6 plus the unit text's first two
    // characters: RNH + A2.
    EXPECT_EQ(cellText(masters, tables, {0, 0}, {}).name, "RNHA2");
    EXPECT_EQ(cellText(masters, tables, {1, 0}, {}).name, "V8RTU");
    EXPECT_EQ(cellText(masters, tables, {1, 0}, {}).version, "1.10");
    // The masters' padding is trimmed in the cell text: KMQ, not the eight-character name.
    EXPECT_EQ(cellText(masters, tables, {1, 2}, {}).name, "KMQ");
    EXPECT_EQ(cellText(masters, tables, {1, 2}, {}).version, "2.00");
    // A name in the map replaces the kind's name and is shown as its first six characters:
    // TQN-W2long becomes TQN-W2.
    EXPECT_EQ(cellText(masters, tables, {1, 1}, {{"TQNW2", "TQN-W2long"}}).name, "TQN-W2");
    EXPECT_EQ(cellText(masters, tables, {1, 3}, {}).name, "");
    placeStation(tables, 2, 3, 0, "");  // RNH6 without a unit text
    EXPECT_EQ(cellText(masters, tables, {2, 0}, {}).name, "RNH");
}

TEST(SystemText, FitFontHeightShrinksAndStopsAtTheMinimum)
{
    // Width 3 px per height unit: 15 -> 45 is too wide for 45, 14 -> 42 fits.
    EXPECT_EQ(fitFontHeight(15, 6, 45, [](int h) { return 3 * h; }), 14);
    // The starting height is returned as it is when its width already fits.
    EXPECT_EQ(fitFontHeight(15, 6, 100, [](int h) { return 3 * h; }), 15);
    int calls = 0;
    // A text that never fits stops at the minimum instead of running to zero.
    EXPECT_EQ(fitFontHeight(15, 6, 10, [&](int) { ++calls; return 1000; }), 6);
    // Nine measurements cover heights 15 down to 7; the minimum 6 is returned without being
    // measured.
    EXPECT_EQ(calls, 9);
    // With a minimum of 0 the result still stops at 1, never at zero.
    EXPECT_EQ(fitFontHeight(3, 0, 1, [](int) { return 1000; }), 1);
}

// The tracker keeps a saved copy of the unit each press selects; a second press on the same cell
// clears that copy and asks for an immediate repaint, and a third press selects plainly again.
TEST_F(SystemUnits, ClicksSelectAndSecondClickClearsTheSavedCopy)
{
    placeCard(tables, 2, 4, 11);
    // The selection reads the same masters and tables, so the selected unit's model comes from the
    // card placed above.
    TableUnitSelection sel(masters, tables);
    ClickTracker clicks;

    ClickTracker::Result r = clicks.press({2, 4}, sel);
    EXPECT_TRUE(r.hit);
    EXPECT_FALSE(r.repaintNow);
    EXPECT_EQ(sel.current().cell(), (Cell{2, 4}));
    EXPECT_EQ(clicks.saved().model, "KMQ     ");

    r = clicks.press({2, 4}, sel);  // the same cell again
    EXPECT_TRUE(r.repaintNow);
    EXPECT_FALSE(clicks.saved().cell().valid());
    EXPECT_EQ(sel.current().cell(), (Cell{2, 4}));

    r = clicks.press({2, 4}, sel);  // third click: a plain selection again
    EXPECT_FALSE(r.repaintNow);

    // A press with an empty cell reports no hit and clears the current selection.
    r = clicks.press({}, sel);  // a miss leaves no selection
    EXPECT_FALSE(r.hit);
    EXPECT_FALSE(sel.current().cell().valid());

    // Another view reset the current unit: drawing restores the saved copy.
    clicks.press({5, 0}, sel);
    // Restoring an empty unit clears the selection the way another view would; restoreIfUnselected
    // then brings back the saved {5, 0}.
    sel.restore({});
    clicks.restoreIfUnselected(sel);
    EXPECT_EQ(sel.current().cell(), (Cell{5, 0}));
}

// By these cases, placed cards of some models open the block list, other placed cards and placed
// stations do nothing, an empty slot (station or card) offers a device change, and a unit with no
// station does nothing.
TEST(SystemClicks, DoubleClickActions)
{
    struct Case {
        int card;
        bool placed;
        const char* model;
        DoubleClickAction expected;
    };
    const Case cases[] = {
        {3, true, "KMQ     ", DoubleClickAction::OpenBlockList},
        {3, true, "QV200W  ", DoubleClickAction::OpenBlockList},
        {3, true, "TQRQ    ", DoubleClickAction::None},
        {3, true, "TQRQ$   ", DoubleClickAction::None},
        {3, true, "TQRC$   ", DoubleClickAction::None},
        {3, true, "TQRC    ", DoubleClickAction::OpenBlockList},
        {3, true, "TQRJ    ", DoubleClickAction::None},
        {3, true, "TQRN    ", DoubleClickAction::None},
        {3, false, "", DoubleClickAction::ChangeDevice},
        {0, false, "", DoubleClickAction::ChangeDevice},
        {0, true, "QV200   ", DoubleClickAction::None},
    };
    for (const Case& c : cases) {
        CurrentUnit u;
        u.station = 1;
        u.card = c.card;
        u.model = c.model;
        EXPECT_EQ(doubleClickAction(u, c.placed), c.expected) << c.model << " card " << c.card;
    }
    // Without a station the unit names no cell, so nothing happens even though it is unplaced.
    EXPECT_EQ(doubleClickAction(CurrentUnit{}, false), DoubleClickAction::None);
}

// Closed and opening slots are not drawn; Open draws and fills; Redraw draws without filling and
// RedrawFill with filling, both returning to Open; when the second argument is false nothing is
// drawn though the state still returns to Open.
TEST(SystemRedraw, SlotProtocol)
{
    struct Case {
        int state;
        bool same;
        bool draw, fill;
        int after;
    };
    const Case cases[] = {
        {SlotClosed, true, false, false, SlotClosed},  {SlotOpening, true, false, false, SlotOpening},
        {SlotOpen, true, true, true, SlotOpen},        {SlotRedraw, true, true, false, SlotOpen},
        {SlotRedrawFill, true, true, true, SlotOpen},  {SlotRedraw, false, false, false, SlotOpen},
    };
    for (const Case& c : cases) {
        const DrawDecision d = drawDecision(c.state, c.same);
        EXPECT_EQ(d.draw, c.draw) << c.state;
        EXPECT_EQ(d.fill, c.fill) << c.state;
        EXPECT_EQ(stateAfterDraw(c.state), c.after) << c.state;
    }
    // Erasing turns a pending Redraw into RedrawFill, so the next draw also fills; Open is left as
    // it is.
    EXPECT_EQ(stateAfterErase(SlotRedraw), SlotRedrawFill);
    EXPECT_EQ(stateAfterErase(SlotOpen), SlotOpen);
}

// ---- Context menu ----

MenuContext cardMenu(const std::string& model, const std::string& unitText = "")
{
    // Builds a placed card at station 1, card 2, with the kind's name from the fixture, so cases
    // differ only in model and unit text.
    MenuContext m;
    m.cell = {1, 2};
    m.placed = true;
    m.model = kindName(model);
    m.unitText = unitText;
    return m;
}

MenuContext stationMenu(const std::string& model)
{
    // An empty model makes an empty station cell: unplaced, with no model name.
    MenuContext m;
    m.cell = {1, 0};
    m.placed = !model.empty();
    m.model = model.empty() ? "" : kindName(model);
    return m;
}

TEST(SystemMenu, StationColumn)
{
    using V = std::vector<int>;
    EXPECT_EQ(contextMenuCommands(stationMenu("QV200")), (V{40400, 40411, S, 40402}));
    EXPECT_EQ(contextMenuCommands(stationMenu("RNH6")), (V{40400, 40411, S, 40412, 40402}));
    EXPECT_EQ(contextMenuCommands(stationMenu("V8RTU")),
              (V{40478, 40479, S, 40404, 40405, 40471, S, 40406, 40407, 40472, 40408, S, 40409, S, 40410, S, 40400,
                 40411}));
    // A station asked its unit ID at placement can have it changed.
    EXPECT_EQ(contextMenuCommands(stationMenu("TJK5")), (V{40400, 40411, S, 40402, S, 40477}));
    // An empty station gets 40402 alone; 40403 follows a separator only when the clipboard holds
    // ClipStation, and card kinds in the clipboard change nothing.
    MenuContext empty = stationMenu("");
    EXPECT_EQ(contextMenuCommands(empty), (V{40402}));
    // The clipboard is a bit set, so several kinds can be flagged at once.
    empty.clipboard = ClipCard | ClipQv200w;
    EXPECT_EQ(contextMenuCommands(empty), (V{40402}));
    empty.clipboard = ClipStation;
    EXPECT_EQ(contextMenuCommands(empty), (V{40402, S, 40403}));
}

// An empty card slot adds 40413 for each card clipboard kind and ignores ClipStation, the opposite
// of the station column.
TEST(SystemMenu, EmptyCardSlot)
{
    using V = std::vector<int>;
    MenuContext m;
    m.cell = {0, 5};
    EXPECT_EQ(contextMenuCommands(m), (V{40404, S, 40402}));
    m.clipboard = ClipStation;
    EXPECT_EQ(contextMenuCommands(m), (V{40404, S, 40402}));
    for (unsigned clip : {ClipCard, ClipQv200w, ClipQv210w}) {
        m.clipboard = clip;
        EXPECT_EQ(contextMenuCommands(m), (V{40404, S, 40413, S, 40402})) << clip;
    }
}

TEST(SystemMenu, OccupiedCardByModel)
{
    using V = std::vector<int>;
    // The full list a plain card such as KMQ gets; the other models drop or add groups of it.
    const V generic{40478, 40479, S, 32900, 32901, 32877, S, 40404, 40405, 40471, S, 40416, 40417,
                    S,     40400, 40411, S, 40418, S, 40412, 40402};
    const std::map<std::string, std::pair<std::string, V>> cases{
        {"generic", {"KMQ", generic}},
        {"TJK5",
         {"TJK5", {40478, 40479, S, 32900, 32901, 32877, S, 40404, 40405, 40471, S, 40416, 40417, S, 40400, 40411,
                   S, 40418, S, 40477, S, 40412, 40402}}},
        {"QV200W left",
         {"QV200W", {40478, 40479, S, 32900, 32901, 32877, S, 40404, 40405, 40471, S, 40416, 40417, S, 40400, 40411,
                     S, 40418}}},
        {"QV210W left",
         {"QV210W", {40478, 40479, S, 32900, 32901, 32877, S, 40404, 40405, 40471, S, 40416, 40417, S, 40400, 40411,
                     S, 40418}}},
        {"TQRQ", {"TQRQ", {40478, S, 40416, 40417, S, 40409, 40400, 40411}}},
        {"TQRC",
         {"TQRC", {40478, 40479, S, 32900, 32901, 32877, S, 40404, 40405, 40471, S, 40416, 40417, S, 40409, 40400,
                   40411, S, 40418}}},
        {"TQRN", {"TQRN", {40478, S, 40416, 40417, S, 40400, 40411}}},
        {"TQRJ", {"TQRJ", {40478, 40479, S}}},
        {"TQRQ$", {"TQRQ$", {}}},
        {"TQRC$", {"TQRC$", {}}},
        {"V8RTU",
         {"V8RTU", {32900, 32901, 32877, S, 40404, 40405, 40471, S, 40406, 40407, 40472, 40408, S, 40409, S, 40417,
                    S, 40418, S, 40419}}},
    };
    // The map runs cases in label order, and the label names a failing case.
    for (const auto& [label, c] : cases) EXPECT_EQ(contextMenuCommands(cardMenu(c.first)), c.second) << label;

    // The right-hand slot of a two-slot card: no version, change or remove items.
    for (const char* two : {"QV200W", "QV210W"})
        EXPECT_EQ(contextMenuCommands(cardMenu(two, std::string(1, '\1'))),
                  (V{32900, 32901, 32877, S, 40404, 40405, 40471, S, 40416, 40417, S, 40418}))
            << two;

    // Every kind that keeps a unit ID (an IR card such as the TJW) offers its change.
    MenuContext tjw = cardMenu("TJW");
    EXPECT_EQ(contextMenuCommands(tjw), generic);
    // idCard alone switches on the 40477 entry for a kind that otherwise gets the generic list.
    tjw.idCard = true;
    V withId = generic;
    // Index 18 is just after 40418, so the list gains a separator and 40477 in the same place as
    // TJK5's.
    withId.insert(withId.begin() + 18, {S, 40477});
    EXPECT_EQ(contextMenuCommands(tjw), withId);

    // A captured card image offers Paste after Copy.
    MenuContext withImage = cardMenu("KMQ");
    withImage.workRecordHasCard = true;
    V expected = generic;
    // Index 13 puts 40413 right after 40417, ahead of the separator that follows it.
    expected.insert(expected.begin() + 13, 40413);
    EXPECT_EQ(contextMenuCommands(withImage), expected);
}

// Online, only V8RTU, as a station or a card, keeps a command, 40419, and an active registry
// monitor removes even that.
TEST(SystemMenu, OnlineOffersOnlyNetworkHt9OnV8rtu)
{
    using V = std::vector<int>;
    MenuContext m = cardMenu("V8RTU");
    m.online = true;
    EXPECT_EQ(contextMenuCommands(m), (V{40419}));
    m.registryMonitorActive = true;
    EXPECT_EQ(contextMenuCommands(m), V{});
    MenuContext st = stationMenu("V8RTU");
    st.online = true;
    EXPECT_EQ(contextMenuCommands(st), (V{40419}));
    MenuContext other = cardMenu("KMQ");
    other.online = true;
    EXPECT_EQ(contextMenuCommands(other), V{});
    EXPECT_EQ(contextMenuCommands(MenuContext{}), V{});  // a miss
}

// The text shown for a command may depend on the model: 40409 gets 6500 for TQRQ and TQRC but
// keeps its own id for V8RTU, and a command with no special text keeps its own id.
TEST(SystemMenu, MenuTexts)
{
    EXPECT_EQ(MenuTextId(32900, "KMQ     "), 40401);
    EXPECT_EQ(MenuTextId(32901, "KMQ     "), 6502);
    EXPECT_EQ(MenuTextId(32877, "KMQ     "), 6503);
    EXPECT_EQ(MenuTextId(40409, "TQRQ    "), 6500);
    EXPECT_EQ(MenuTextId(40409, "TQRC    "), 6500);
    EXPECT_EQ(MenuTextId(40409, "V8RTU   "), 40409);
    EXPECT_EQ(MenuTextId(40400, "KMQ     "), 40400);
}

TEST(SystemEdit, EnableRules)
{
    struct Case {
        const char* label;
        int card;
        bool placed;
        const char* model;
        std::string unitText;
        unsigned clip;
        bool del, copy, cut, paste;
    };
    // A unit text of the single byte 1 marks the right-hand slot of a two-slot card, as in the
    // menu test.
    const std::string right(1, '\1');
    const Case cases[] = {
        {"station QV200", 0, true, "QV200   ", "", 0, true, false, false, false},
        {"station V8RTU", 0, true, "V8RTU   ", "", 0, true, true, false, false},
        {"empty station, station data", 0, false, "", "", ClipStation, false, false, false, true},
        {"empty station, card data", 0, false, "", "", ClipCard, false, false, false, false},
        {"card KMQ", 2, true, "KMQ     ", "", 0, true, true, true, false},
        {"card V8RTU", 2, true, "V8RTU   ", "", 0, false, true, false, false},
        {"card TQRJ", 2, true, "TQRJ    ", "", 0, false, false, false, false},
        {"card TQRQ$", 2, true, "TQRQ$   ", "", 0, false, false, false, false},
        // A virtual card's slot belongs to its communication card: nothing is pasted there.
        {"card TQRC$, card data", 2, true, "TQRC$   ", "", ClipCard, false, false, false, false},
        {"card TQRQ$, QV200W data", 2, true, "TQRQ$   ", "", ClipQv200w, false, false, false, false},
        {"QV200W left", 2, true, "QV200W  ", "", 0, true, true, true, false},
        {"QV200W right", 2, true, "QV200W  ", right, 0, false, true, true, false},
        {"empty card, QV210W data", 2, false, "", "", ClipQv210w, false, false, false, true},
        {"empty card, station data", 2, false, "", "", ClipStation, false, false, false, false},
    };
    // Each case is checked offline against its four flags, then again online, where all four edit
    // commands must be disabled.
    for (const Case& c : cases) {
        EditContext e;
        e.cell = {7, c.card};
        e.placed = c.placed;
        e.model = c.model;
        e.unitText = c.unitText;
        e.clipboard = c.clip;
        EXPECT_EQ(editCommandEnabled(syscmd::EditDelete, e), c.del) << c.label;
        EXPECT_EQ(editCommandEnabled(syscmd::EditCopy, e), c.copy) << c.label;
        EXPECT_EQ(editCommandEnabled(syscmd::EditCut, e), c.cut) << c.label;
        EXPECT_EQ(editCommandEnabled(syscmd::EditPaste, e), c.paste) << c.label;
        e.online = true;
        for (int cmd : {syscmd::EditDelete, syscmd::EditCopy, syscmd::EditCut, syscmd::EditPaste})
            EXPECT_FALSE(editCommandEnabled(cmd, e)) << c.label << " online " << cmd;
    }
    // Undo follows canUndo while Redo stays off without its own flag; being online disables Undo
    // too.
    EditContext undo;
    undo.canUndo = true;
    EXPECT_TRUE(editCommandEnabled(syscmd::EditUndo, undo));
    EXPECT_FALSE(editCommandEnabled(syscmd::EditRedo, undo));
    undo.online = true;
    EXPECT_FALSE(editCommandEnabled(syscmd::EditUndo, undo));
    // A default context selects no cell, so Delete is off.
    EXPECT_FALSE(editCommandEnabled(syscmd::EditDelete, EditContext{}));  // nothing selected
}

}  // namespace
}  // namespace kravin::editors

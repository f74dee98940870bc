/*
 * Tests the system view page through the real shell frame: a project with one station and one card
 * is saved, and the view's painting is checked after File New and File Open by counting grey
 * pixels in its cells. Further cases check that opening a project resolves the online monitor
 * target, that a click selects the current unit and sets which Edit commands are enabled, and that
 * the zoom box and the redraw command reach the view. Each test calls start() before using the
 * view or saveFixtureProject.
 */
#include "child_frame.h"
#include "command_ids.h"
#include "model_select.h"
#include "online_monitor.h"
#include "shell_fixture.h"
#include "system_view_logic.h"

#include <QComboBox>
#include <QImage>
#include <QTest>

namespace kravin::shell {
namespace {

using editors::Cell;
using test::ShellFixture;

constexpr int kViewStation = 1;
constexpr int kViewCard = 1;  // card column 1, slot label "0"

using test::firstKind;

class SystemViewPageTest : public ShellFixture {
protected:
    ShellSystemView* view() { return app->systemView(); }

    // Pixels of the occupied colour inside a cell: an occupied cell is filled with it.
    int occupiedPixels(Cell cell)
    {
        // Grabs the viewport as it is painted now, so the count follows the view's current zoom
        // and contents.
        ShellSystemView* v = view();
        const QImage image = v->viewport()->grab().toImage();
        const editors::IntRect r = editors::cellRect(cell, v->zoom());
        int n = 0;
        // Both loops stop at the image's edges, so any part of the cell outside the viewport adds
        // nothing.
        for (int y = r.y; y < r.y + r.height && y < image.height(); ++y)
            for (int x = r.x; x < r.x + r.width && x < image.width(); ++x)
                n += image.pixelColor(x, y) == QColor(192, 192, 192);
        return n;
    }
    // Occupied means more than 836 matching pixels, which is half of 44 times 38.
    bool looksOccupied(Cell cell) { return occupiedPixels(cell) > 44 * 38 / 2; }

    // A station with one card that has a block list, saved as plant.KRA.
    std::string saveFixtureProject()
    {
        // This predicate accepts any station name.
        const int station = firstKind(app->masters().station, [](const std::string&) { return true; });
        // The card must have a block list and be neither a two-slot model nor V8RTU.
        const int card = firstKind(app->masters().card, [](const std::string& n) {
            return editors::hasBlockList(n) && !editors::isTwoSlotModel(n) && !editors::modelIs(n, "V8RTU");
        });
        EXPECT_GT(station, 0);
        EXPECT_GT(card, 0);
        model::SystemConfigTables& t = app->systemTables();
        t.stationKind[kViewStation] = station;
        // The card table is 0-based while view column kViewCard is not, so view column 1 is
        // written at index 0.
        t.cardKind[kViewStation][kViewCard - 1] = card;
        const std::string path = dir / "plant.KRA";
        // Answers the project dialog that FileSave raises; returning true accepts the name and
        // location.
        prompt.dialog([=](model::ProjectDialogData& d) {
            d.name = "Plant";
            d.location = path;
            return true;
        });
        EXPECT_TRUE(frame().trigger(cmd::FileSave));
        return path;
    }
};

TEST_F(SystemViewPageTest, OpenedProjectShowsItsCardsAndNewClearsThem)
{
    start();
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(frame().frame(ViewKind::System)->view(), view());
    // Before any project is saved, the card cell is drawn empty.
    EXPECT_FALSE(looksOccupied({kViewStation, kViewCard}));
    const std::string path = saveFixtureProject();

    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    ASSERT_NE(view(), nullptr);
    // File New clears the card kind in the tables as well as the drawing.
    EXPECT_EQ(app->systemTables().cardKind[kViewStation][kViewCard - 1], 0);
    EXPECT_FALSE(looksOccupied({kViewStation, 0}));
    EXPECT_FALSE(looksOccupied({kViewStation, kViewCard}));

    prompt.file(path);
    ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    ASSERT_NE(view(), nullptr);
    // Column 0 of the station row is drawn occupied once the opened project holds that station.
    EXPECT_TRUE(looksOccupied({kViewStation, 0}));
    EXPECT_TRUE(looksOccupied({kViewStation, kViewCard}));
    EXPECT_FALSE(looksOccupied({kViewStation, kViewCard + 1}));
    EXPECT_FALSE(editors::cellText(app->masters(), app->systemTables(), {kViewStation, kViewCard}, {}).name.empty());

    ASSERT_TRUE(frame().trigger(cmd::FileNew));
    EXPECT_FALSE(looksOccupied({kViewStation, kViewCard}));
    // After File New no unit is current, shown by station -1.
    EXPECT_EQ(app->unitSelection().current().station, -1);
}

TEST_F(SystemViewPageTest, OpeningAProjectResolvesTheMonitorTarget)
{
    start();
    const std::string path = saveFixtureProject();
    online::OnlineState& state = app->onlineMonitor()->state();
    online::MonitorTargets targets = state.Targets();
    targets.station = kViewStation;
    // The online state's card index is 0-based, while target.card below is compared with the
    // 1-based kViewCard.
    targets.card = kViewCard - 1;
    targets.rows[0].ggnn = 9901;       // a group the card does not use
    targets.rows[0].resolvedItem = 7;
    state.SetTargets(targets);
    ASSERT_TRUE(frame().trigger(cmd::FileNew));

    prompt.file(path);
    ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    const model::MonitorTargetUnit& target = app->unitContext().monitorTarget;
    EXPECT_EQ(target.station, kViewStation);
    EXPECT_EQ(target.card, kViewCard);
    // Only the first 8 characters of the card's name are held in the target's model field.
    EXPECT_EQ(std::string(target.model.data(), target.model.size()),
              app->masters().card.name[app->systemTables().cardKind[kViewStation][kViewCard - 1]].substr(0, 8));
    // The row's group is not used by the card, so opening resets its resolved item from 7 to -1.
    EXPECT_EQ(state.Targets().rows[0].resolvedItem, -1);
    EXPECT_TRUE(app->monitorContext().UnitAt(kViewStation, kViewCard - 1).exists);
}

TEST_F(SystemViewPageTest, ClickSelectsTheCurrentUnitAndTheEditRulesFollowIt)
{
    start();
    saveFixtureProject();
    ShellSystemView* v = view();
    ASSERT_NE(v, nullptr);
    frame().refresh();
    // With no unit selected yet, Delete is disabled.
    EXPECT_FALSE(frame().action(cmd::EditDelete)->isEnabled());

    const editors::IntRect r = editors::cellRect({kViewStation, kViewCard}, v->zoom());
    const QPoint centre(r.x + r.width / 2, r.y + r.height / 2);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(app->unitContext().g_curStation, kViewStation);
    EXPECT_EQ(app->unitContext().g_curCard, kViewCard);
    EXPECT_FALSE(app->unitSelection().current().model.empty());
    // The enabled state of the actions changes only after refresh().
    frame().refresh();
    EXPECT_TRUE(frame().action(cmd::EditDelete)->isEnabled());
    EXPECT_TRUE(frame().action(cmd::EditCut)->isEnabled());
    EXPECT_FALSE(frame().action(cmd::EditPaste)->isEnabled());  // no clipboard yet

    // Online, the view enables no Edit command.
    app->online().online = true;
    // Refresh again so the enable rules see the online flag; it is cleared before the double
    // click.
    frame().refresh();
    EXPECT_FALSE(frame().action(cmd::EditDelete)->isEnabled());
    app->online().online = false;

    // A double click on the card opens its function block list through the view manager.
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(frame().views().frameExists(ViewKind::BlkList));
}

TEST_F(SystemViewPageTest, ZoomBoxAndRedrawReachTheView)
{
    start();
    ShellSystemView* v = view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(frame().zoomBox()->currentText(), QStringLiteral("100%"));
    // applyZoomText is expected to return 0, after which the view reads 50 percent.
    EXPECT_EQ(frame().applyZoomText(QStringLiteral("50%")), 0);
    EXPECT_EQ(v->zoomPercent(), 50);

    // 40600 asks for a full repaint by the slot protocol; the paint puts the slot back.
    v->viewport()->grab();
    // The grab above painted once, which leaves the slot open.
    ASSERT_EQ(frame().views().state(ViewKind::System), SlotOpen);
    EXPECT_TRUE(frame().sendCommand(static_cast<int>(ViewKind::System), cmd::SystemRedraw));
    EXPECT_EQ(frame().views().state(ViewKind::System), SlotRedrawBackground);
    // This grab paints again, and the paint returns the slot to open.
    v->viewport()->grab();
    EXPECT_EQ(frame().views().state(ViewKind::System), SlotOpen);
}

}  // namespace
}  // namespace kravin::shell

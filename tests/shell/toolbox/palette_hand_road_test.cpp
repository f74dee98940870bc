// Every palette through the real main frame as a hand drags a tile: the drag
// enters the view at its edge over no target, crosses cells that take nothing
// (no mark), reaches a free target (marked), and drops; the project is saved,
// opened again and its unit files hold the item. A drag that leaves the view
// and is let go outside changes nothing.
#include "anatan_page.h"
#include "block_list_page.h"
#include "child_frame.h"
#include "dentan_page.h"
#include "frame_bars.h"
#include "palettes.h"
#include "sequence_views.h"
#include "system_view_logic.h"
#include "view_bar.h"
#include "modal_script.h"
#include "wiring_road.h"

#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>

namespace kravin::shell {
namespace {

using test::answerDialog;
using test::HandDrag;

// Answers the analog view's dialogs with no user: the group chooser gives the preset group, the
// jump label and line format choosers give nothing, and the object serves as its own comment
// dialog, whose run returns false.
class GroupDialogs final : public wiring::AnaTanDialogs, public model::CommentDialog {
public:
    // Ignores the unit and text and returns whatever group holds, which stays empty until a road
    // sets it; the Analog road sets 30.
    std::optional<int> selectGroup(const model::UnitContext&, const std::string&) override { return group; }
    std::optional<std::string> jumpLabel() override { return std::nullopt; }
    std::optional<wiring::LineFormatChoice> lineFormat(const wiring::LineFormatChoice&) override
    {
        return std::nullopt;
    }
    model::CommentDialog& commentDialog() override { return *this; }
    bool run(model::CommentDialogData&) override { return false; }
    std::optional<int> group;
};

// Answers the communication view's dialogs; only deviceLayout gives a place, and the jump name and
// line format choosers give nothing.
class LayoutDialogs final : public wiring::comm::DenTanDialogs {
public:
    // Card 1 of station 1, with the master's version text the tile's version stands for.
    std::optional<wiring::comm::DevicePlace> deviceLayout(const std::string& name, const std::string& version) override
    {
        // A kind of zero or below is how the card masters report a name they do not know, as
        // ShellFixture::writeUnit also assumes; such a device gets no place.
        const int kind = masters->card.find(name);
        if (kind <= 0) return std::nullopt;
        // The version list is indexed by the card kind, so masters must be set before any drop
        // reaches here; the communication roads set it in stage before handing the object to the
        // view.
        const auto& versions = masters->card.versions[static_cast<std::size_t>(kind)];
        return wiring::comm::DevicePlace{1, 1, MasterVersionText(versions, version)};
    }
    // Null until stage points it at the application's masters for the CommBlock and CommDevice
    // roads.
    const model::CardKindMasters* masters = nullptr;
    std::optional<std::string> jumpName() override { return std::nullopt; }
    std::optional<std::pair<int, std::uint32_t>> lineFormat(int, std::uint32_t) override { return std::nullopt; }
};

// One road per palette route; the two System roads share the system view and the two Comm roads
// share the communication page, differing only in the tile and the points used.
enum class Road { SystemCard, SystemStation, BlockList, Ladder, CommBlock, CommDevice, Analog };

// One instance of the drag tests; label names the instantiated test and is what gtest prints.
struct RoadCase {
    Road road;
    const char* label;
};

// Lets gtest print a case by its label instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const RoadCase& c) { return out << c.label; }

// What a road needs of its view once it is open.
struct Stage {
    ToolBoxDock* dock = nullptr;
    QWidget* view = nullptr;  // the viewport the drops go to
    std::string item;
    // Each point is in viewport coordinates; the drag must be refused there and, unless markStays,
    // leave no mark.
    std::vector<QPoint> refused;  // points the drag crosses that take nothing
    QPoint target;
    // Empty when the view has no mark to probe; markOn and markOff then always hold.
    std::function<bool()> marked;   // the view marks the target under the drag
    bool markStays = false;         // the mark is the ladder's cursor: it stays where the drag left it
    // Holds when there is no probe, or the probe sees the mark.
    bool markOn() const { return !marked || marked(); }
    // Holds when there is no probe, when the mark is the ladder's cursor (it stays on the last
    // cell), or when the probe sees no mark.
    bool markOff() const { return !marked || markStays || !marked(); }
    std::function<void()> finish;   // what the user does after the drop before saving
    // Called only after the project is saved and opened again, so it reads what reached the files.
    std::function<bool()> held;     // the unit files of the work folder hold the item
};

// More than this many pure magenta pixels in a grab of the system viewport counts as the target
// being marked.
constexpr int kMagentaMin = 20;

// Renders the widget afresh with grab and counts pixels exactly equal to (255, 0, 255);
// anti-aliased edges of the mark do not count.
int magentaPixels(QWidget* w)
{
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == QColor(255, 0, 255);
    return n;
}

// Builds each road's project on the wiring fixture, keeps the saved path for saveAndReopen and
// holds the scripted dialog answerers the views are given.
class HandRoad : public test::WiringRoad {
protected:
    std::string path;
    GroupDialogs groupDialogs;
    LayoutDialogs layoutDialogs;

    // Finds the toolbox dock by object name inside the child frame of that kind; null when the
    // frame is not open.
    ToolBoxDock* dock(ViewKind kind, const char* name)
    {
        ChildFrame* f = frame().frame(kind);
        return f ? f->findChild<ToolBoxDock*>(QString::fromLatin1(name)) : nullptr;
    }

    // Each group's code takes 5 bytes of the unit head, so group 30 is bytes 150 to 154; strnlen
    // stops at a NUL, so an empty group gives an empty string, as does a failed read.
    std::string unitCode(int station, int libCard, int group)
    {
        char head[500] = {};
        if (KRAVinA_Data_Get(station, libCard, head, work().string().c_str()) != 0) return {};
        return std::string(head + 5 * group, strnlen(head + 5 * group, 5));
    }

    // A point 22 and 19 unzoomed units into the cell, zoomed and moved by the scroll position into
    // viewport coordinates; column 0 is the station cell and column c shows card index c - 1.
    QPoint systemCell(int s, int c)
    {
        ShellSystemView* v = app->systemView();
        return QPoint(v->ToZoomed(editors::cellLeft(c) + 22), v->ToZoomed(editors::cellTop(s) + 19)) -
               v->scrollPosition();
    }

    // Presses OK on the next modal dialog as it comes.
    static void acceptDialog()
    {
        // Queued with a zero delay so it runs inside the modal dialog's own event loop, after the
        // drop has opened it; an IDOK button is clicked, otherwise a plain dialog is accepted.
        QTimer::singleShot(0, [] {
            QWidget* w = QApplication::activeModalWidget();
            // Inside the lambda a failed assertion returns only from the lambda, not from the
            // test.
            ASSERT_NE(w, nullptr);
            if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("IDOK"))) ok->click();
            else if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
        });
    }

    QPushButton* barButton(ViewKind kind, int id)
    { return test::barButton(frame(), kind, id); }

    // Builds and saves the road's project and opens its view; when a view fails to open, the Stage
    // comes back with a null dock or view, which the tests stop on.
    Stage stage(Road road)
    {
        Stage s;
        switch (road) {
        case Road::SystemCard:
        case Road::SystemStation: {
            // Station 3 holds an RNH6 and station 2 holds a QV200 at column 2 (card index 1), so
            // column 2 is taken and column 3 is free.
            placeStation(3, "RNH6");
            placeCard(2, 2, "QV200");
            path = saveProject();
            s.dock = dock(ViewKind::System, "systemToolbox");
            s.view = app->systemView()->viewport();
            if (road == Road::SystemCard) {
                // A card model: not on a station cell, not on a taken slot.
                s.item = "QV200";
                // Column 0 is station 2's own cell and column 2 its taken slot; the target, column
                // 3, is card index 2, which held checks along with its CARD2 file.
                s.refused = {systemCell(2, 0), systemCell(2, 2)};
                s.target = systemCell(2, 3);
                s.held = [this] {
                    return app->systemTables().cardKind[2][2] == app->masters().card.find("QV200") &&
                           std::filesystem::exists(work() / "STN02/CARD2.KRAB");
                };
            } else {
                // A station model: not on a card slot, not on a placed station.
                s.item = "RNH6";
                // Column 1 of station 3 is a card slot, and station 5's cell at column 0 is taken
                // by no station, so it is the target.
                s.refused = {systemCell(3, 0), systemCell(5, 1)};
                s.target = systemCell(5, 0);
                s.held = [this] { return app->systemTables().stationKind[5] == app->masters().station.find("RNH6"); };
            }
            QWidget* view = s.view;
            s.marked = [view] { return magentaPixels(view) > kMagentaMin; };
            break;
        }
        case Road::BlockList: {
            placeStation(1, "RNH6");
            placeCard(1, 1, "QV200");
            path = saveProject();
            // Group 31 already holds an analog code, so a drop there is refused and held checks it
            // survives beside the new group 30 code.
            writeUnitFile(1, 0, {{0, "00SYS"}, {31, "51ADS"}});
            app->unitSelection().select(1, 1);
            app->unitSelection().loadUnitBlocks();
            // A nonzero result means the block list did not open.
            if (frame().views().openBlkList() != 0) return s;
            auto* list = qobject_cast<ShellBlockListView*>(frame().frame(ViewKind::BlkList)->view());
            s.dock = dock(ViewKind::BlkList, "blockListToolbox");
            s.view = list->viewport();
            // PVA is no function of group 2, and group 31 holds one.
            s.item = "PVA";
            s.refused = {list->cellCentre(2), list->cellCentre(31)};
            s.target = list->cellCentre(30);
            s.held = [this] { return unitCode(1, 0, 30) == "76PVA" && unitCode(1, 0, 31) == "51ADS"; };
            break;
        }
        case Road::Ladder: {
            // The tables are set directly rather than placed through the view; card slot 0 of
            // station 1 becomes a QV200.
            model::SystemConfigTables& t = app->systemTables();
            t.stationKind[1] = 1;
            t.cardKind[1][0] = app->masters().card.find("QV200");
            path = saveProject();
            writeUnitFile(1, 0, {{0, "00SYS"}, {11, "31CDI"}});
            app->unitSelection().select(1, 1);
            app->unitSelection().loadUnitBlocks();
            frame().refresh();
            if (!frame().trigger(cmd::ViewSeqBlk)) return s;
            auto* seq = qobject_cast<sequence::SeqBlkView*>(frame().frame(ViewKind::SeqBlk)->view());
            // The tab must be chosen and setting enabled before the ladder button opens the Ladder
            // frame for that group.
            QTest::mouseClick(seq->viewport(), Qt::LeftButton, {}, QPoint(40, 19));  // group 81's tab
            seq->runCommand(sequence::seqcmd::EnableSetting);
            QTest::mouseClick(barButton(ViewKind::SeqBlk, seqbar::SeqLadder), Qt::LeftButton);
            QCoreApplication::processEvents();
            ChildFrame* f = frame().frame(ViewKind::Ladder);
            if (!f) return s;
            auto* ladder = qobject_cast<ladder::LadderView*>(f->view());
            // Row height depends on whether comments show; cell(1, 0) is at x 15 + 40 = 55 and y 5
            // + h + h / 2.
            const int h = ladder::LadderRowHeight(ladder->ladder().g_ladderShowComments);
            const auto cell = [h](int row, int column) {
                return QPoint(15 + ladder::kCellPitch * column + 40, 5 + h * row + h / 2);
            };
            s.dock = dock(ViewKind::Ladder, "ladderToolbox");
            s.view = ladder->viewport();
            // No contact on the coil column.
            s.item = "N.O.\nContact";
            // Column 8 is the coil column, which takes no contact.
            s.refused = {cell(1, 8)};
            s.target = cell(1, 0);
            // The cursor follows the drag.
            s.marked = [ladder] { return ladder->ladder().g_ladderCursor == (ladder::GridPos{1, 0}); };
            s.markStays = true;
            ToolBoxDock* d = s.dock;
            // The coil's terminal answer is queued before its drop, which asks for it; Confirm
            // writes the ladder and Close shuts the view before the save.
            s.finish = [this, d, ladder, cell] {
                // A coil beside it, then Confirm and Close.
                answerDialog(QStringLiteral("1115"));
                EXPECT_TRUE(test::handDrop(*d, "Output\nCoil", ladder->viewport(), cell(1, 1)));
                QTest::mouseClick(barButton(ViewKind::Ladder, seqbar::LadderConfirm), Qt::LeftButton);
                QTest::mouseClick(barButton(ViewKind::Ladder, seqbar::LadderClose), Qt::LeftButton);
                QCoreApplication::processEvents();
            };
            // Loads the unit and reads items 11 to 14 of group 81 into a 17-byte buffer, joining
            // each with a trailing space, and compares them with the expected steps.
            s.held = [this] {
                char head[500] = {};
                if (KRAVinA_Data_Get(1, 0, head, work().string().c_str()) != 0) return false;
                std::string steps;
                for (int i = 11; i <= 14; ++i) {
                    char v[17] = {};
                    KRAVinA_Data_Item_Get(81, i, v);
                    steps += std::string(v) + " ";
                }
                return steps == "130000 011115 071115 000000 ";
            };
            break;
        }
        case Road::CommBlock:
        case Road::CommDevice: {
            // The extra arguments place the station and both cards at positions on the
            // communication grid, so their boxes sit where the points below fall.
            placeStation(0, "RNH6", 2, 6);
            placeCard(0, 1, "QV200", 2, 20);
            placeCard(0, 2, "QV200", 30, 20);
            path = saveProject();
            if (!frame().trigger(cmd::ViewDenTan) || !app->denTanPage()) return s;
            DenTanPage* page = app->denTanPage();
            layoutDialogs.masters = &app->masters();
            page->view()->setDialogs(&layoutDialogs);
            s.dock = page->palette();
            s.view = page->view()->viewport();
            // Grid units are 16 pixels: cell(3.5, 17) is (56, 272) and cell(20, 40) is (320, 640).
            const auto cell = [](double x, double y) {
                return QPoint(static_cast<int>(x * 16), static_cast<int>(y * 16));
            };
            if (road == Road::CommBlock) {
                // No block on the RNH6 station's box, none off the boxes.
                s.item = "CDO";
                // The same point off the boxes that refuses a block is where a device may go in
                // CommDevice.
                s.refused = {cell(3.5, 9), cell(20, 40)};
                s.target = cell(3.5, 17);
                s.marked = [page] { return page->view()->dropMark().valid(); };
                s.held = [this] { return unitCode(0, 0, 11) == "32CDO"; };
            } else {
                s.item = "QV200";
                // No refused points and no probe for the device road; held looks for card slot 0
                // of station 1 and its CARD0 file.
                s.target = cell(20, 40);
                s.held = [this] {
                    return app->systemTables().cardKind[1][0] == app->masters().card.find("QV200") &&
                           std::filesystem::exists(work() / "STN01/CARD0.KRAB");
                };
            }
            break;
        }
        case Road::Analog: {
            placeStation(0, "RNH6");
            placeCard(0, 1, "QV200");
            path = saveProject();
            app->unitSelection().select(0, 1);
            if (!frame().trigger(cmd::ViewAnaTan) || !app->anaTanPage()) return s;
            AnaTanPage* page = app->anaTanPage();
            // The group dialog answers 30, so the drop lands in group 30, which held reads back.
            groupDialogs.group = 30;
            page->view()->setDialogs(&groupDialogs);
            s.dock = page->palette();
            s.view = page->view()->viewport();
            s.item = "ADS";
            // An open spot 20 grid units in each way, (320, 320).
            s.target = QPoint(20 * 16, 20 * 16);
            s.held = [this] { return unitCode(0, 0, 30) == "51ADS"; };
            break;
        }
        }
        return s;
    }

    // File > Save, a new project, and the saved one opened again.
    void saveAndReopen()
    {
        // Save writes the project, New closes it, and the scripted file answer makes Open read the
        // saved one back, so held sees only what was written.
        ASSERT_TRUE(frame().trigger(cmd::FileSave));
        ASSERT_TRUE(frame().trigger(cmd::FileNew));
        prompt.file(path);
        ASSERT_TRUE(frame().trigger(cmd::FileOpen));
    }
};

class PaletteHandRoad : public HandRoad, public ::testing::WithParamInterface<RoadCase> {};

// Clearing the prompt log after stage means only messages raised by the drag are checked.
TEST_P(PaletteHandRoad, EntersAtTheEdgeCrossesRefusedCellsAndDropsOnAFreeTarget)
{
    start();
    Stage s = stage(GetParam().road);
    ASSERT_NE(s.dock, nullptr);
    ASSERT_NE(s.view, nullptr);
    prompt.clearLog();

    HandDrag drag(*s.dock, s.item, s.view);
    ASSERT_TRUE(drag.started()) << s.item;
    // In at the left edge, beside the target, over nothing to drop on.
    EXPECT_FALSE(drag.moveTo(s.view, QPoint(0, s.target.y())));
    EXPECT_TRUE(!s.marked || !s.marked());
    for (const QPoint& p : s.refused) {
        EXPECT_FALSE(drag.moveTo(s.view, p)) << p.x() << "," << p.y();
        EXPECT_TRUE(s.markOff()) << p.x() << "," << p.y();
    }
    ASSERT_TRUE(drag.moveTo(s.view, s.target));
    EXPECT_TRUE(s.markOn());
    // Both answers are queued before the release because the drop itself opens the dialog.
    if (GetParam().road == Road::Ladder) answerDialog(QStringLiteral("1115"));  // the contact's terminal
    if (GetParam().road == Road::SystemStation) acceptDialog();                 // the station's I/O type
    ASSERT_TRUE(drag.release());
    EXPECT_TRUE(s.markOff());
    // 8110 is the message the refusal test expects from a refused drop; the last message must not
    // be it.
    EXPECT_FALSE(prompt.ids().size() > 0 && prompt.ids().back() == 8110) << ::testing::PrintToString(prompt.ids());
    if (s.finish) s.finish();

    ASSERT_NO_FATAL_FAILURE(saveAndReopen());
    EXPECT_TRUE(s.held());
}

TEST_P(PaletteHandRoad, LeavesTheViewComesBackLeavesAgainAndIsLetGoOutside)
{
    start();
    Stage s = stage(GetParam().road);
    ASSERT_NE(s.dock, nullptr);
    ASSERT_NE(s.view, nullptr);
    prompt.clearLog();
    {
        // The inner scope ends the drag object before the mark is checked after it.
        HandDrag drag(*s.dock, s.item, s.view);
        ASSERT_TRUE(drag.started()) << s.item;
        ASSERT_TRUE(drag.moveTo(s.view, s.target));
        // Out over the toolbox, back onto the target, and out again.
        QWidget* tiles = s.dock->list()->viewport();
        EXPECT_FALSE(drag.moveTo(tiles, tiles->rect().center()));
        EXPECT_TRUE(s.markOff());
        ASSERT_TRUE(drag.moveTo(s.view, s.target));
        EXPECT_TRUE(s.markOn());
        EXPECT_FALSE(drag.moveTo(tiles, tiles->rect().center()));
        // Releasing over the toolbox drops nothing, so release reports false.
        EXPECT_FALSE(drag.release());
    }
    EXPECT_TRUE(s.markOff());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    // The ladder view is left open by the drag and is closed before saving.
    if (GetParam().road == Road::Ladder)
        QTest::mouseClick(barButton(ViewKind::Ladder, seqbar::LadderClose), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(saveAndReopen());
    // The files must not hold the item, since no drop happened.
    EXPECT_FALSE(s.held());
}

TEST_F(HandRoad, SystemViewScrolledUnderTheDragMarksAndTakesTheCellNowUnderThePointer)
{
    start();
    Stage s = stage(Road::SystemCard);
    ASSERT_NE(s.dock, nullptr);
    ShellSystemView* view = app->systemView();
    prompt.clearLog();
    HandDrag drag(*s.dock, s.item, s.view);
    ASSERT_TRUE(drag.moveTo(s.view, s.target));
    ASSERT_TRUE(s.marked());
    // The wheel scrolls two station rows up under the resting pointer; the next small move marks the new cell.
    const QPoint where = s.target;
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    // Scrolls 88 unzoomed units, two station rows, so the resting pointer now lies over station 4
    // instead of 2.
    view->verticalScrollBar()->setValue(view->ToZoomed(88));
    ASSERT_TRUE(drag.moveTo(s.view, where + QPoint(1, 0)));
    // Column 3 of station 4 is card index 2 there, which the drop fills, while station 2's index 2
    // stays empty.
    EXPECT_EQ(view->cellAt(where + QPoint(1, 0)).station, 4);
    // The exact pixel under the pointer must be the mark's magenta after the small move.
    EXPECT_EQ(s.view->grab().toImage().pixelColor(where), QColor(255, 0, 255));
    ASSERT_TRUE(drag.release());
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
    EXPECT_EQ(app->systemTables().cardKind[4][2], app->masters().card.find("QV200"));
    EXPECT_EQ(app->systemTables().cardKind[2][2], 0);
}

// A card dragged over a free cell and on to the gap beside it, or let go outside the
// view, leaves the cell as it was before the drag: neither marked nor selected.
TEST_F(HandRoad, ACellTheDragLeavesIsNeitherMarkedNorSelected)
{
    start();
    Stage s = stage(Road::SystemCard);
    ASSERT_NE(s.dock, nullptr);
    prompt.clearLog();
    ShellSystemView* view = app->systemView();
    const editors::Cell target = view->cellAt(s.target);
    ASSERT_TRUE(target.valid());
    QPoint gap = s.target;
    while (view->cellAt(gap).valid()) gap.rx() += 1;
    // The current unit before the drag must differ from the target so a leftover selection would
    // show.
    const editors::Cell before = view->currentUnit().cell();
    ASSERT_FALSE(before == target);
    // Colour of the free target before any drag, to compare once the drag has left it.
    const QColor free = s.view->grab().toImage().pixelColor(s.target);
    QWidget* tiles = s.dock->list()->viewport();
    for (const bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "let go outside" : "on the gap");
        {
            HandDrag drag(*s.dock, s.item, s.view);
            ASSERT_TRUE(drag.moveTo(s.view, s.target));
            // Moving over the free cell makes it the current unit while the drag is over it.
            ASSERT_TRUE(view->currentUnit().cell() == target);
            if (outside) {
                EXPECT_FALSE(drag.moveTo(tiles, tiles->rect().center()));
                EXPECT_FALSE(drag.release());
            } else {
                EXPECT_FALSE(drag.moveTo(s.view, gap));
            }
        }
        // After the drag ends, the current unit and the cell's colour must be back as they were.
        EXPECT_TRUE(view->currentUnit().cell() == before);
        EXPECT_EQ(s.view->grab().toImage().pixelColor(s.target), free);
    }
    EXPECT_TRUE(prompt.ids().empty()) << ::testing::PrintToString(prompt.ids());
}

TEST_F(HandRoad, DropsTheViewRefusesTellWhy)
{
    start();
    Stage s = stage(Road::SystemCard);
    ASSERT_NE(s.dock, nullptr);
    prompt.clearLog();
    // The free slot of the RNH6 station takes the drag, but that station carries no cards.
    EXPECT_TRUE(test::handDrop(*s.dock, s.item, s.view, systemCell(3, 1)));
    // The refusal is told with exactly one message and nothing is placed.
    EXPECT_EQ(prompt.ids(), (std::vector<int>{8110}));
    EXPECT_EQ(app->systemTables().cardKind[3][0], 0);
}

struct PictureCase {
    Road road;
    const char* label;
    QSize size;
    QPoint hotSpot;
};

std::ostream& operator<<(std::ostream& out, const PictureCase& c) { return out << c.label; }

class DragPicture : public HandRoad, public ::testing::WithParamInterface<PictureCase> {};

// The picture a palette drag shows under the pointer: the drag bitmap at the
// palette's size, held at its hot spot, every pixel half transparent.
TEST_P(DragPicture, HalfTransparentAtThePalettesSizeAndHotSpot)
{
    start();
    Stage s = stage(GetParam().road);
    ASSERT_NE(s.dock, nullptr);
    const PaletteDropTarget* target = s.dock->list()->target;
    ASSERT_NE(target, nullptr);
    const QListWidget* tiles = s.dock->list();
    ASSERT_GT(tiles->count(), 0);
    // The picture is built from the palette's drop target and a 46 by 46 pixmap of the first
    // tile's icon.
    const PaletteDragPicture picture = paletteDragPicture(target, tiles->item(0)->icon().pixmap(46, 46));
    EXPECT_EQ(picture.image.size(), GetParam().size);
    EXPECT_EQ(picture.hotSpot, GetParam().hotSpot);
    const QImage image = picture.image.toImage();
    int off = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) off += image.pixelColor(x, y).alpha() != 100;
    EXPECT_EQ(off, 0);
}

// Each hot spot is the centre of its size, as 240 by 144 gives (120, 72); the CommBlock case
// carries the label CommTerminal.
INSTANTIATE_TEST_SUITE_P(Palettes, DragPicture,
                         ::testing::Values(PictureCase{Road::Analog, "Analog", {240, 144}, {120, 72}},
                                           PictureCase{Road::Ladder, "Ladder", {41, 41}, {20, 20}},
                                           PictureCase{Road::BlockList, "BlockList", {41, 41}, {20, 20}},
                                           PictureCase{Road::SystemCard, "System", {46, 46}, {23, 23}},
                                           PictureCase{Road::CommBlock, "CommTerminal", {40, 30}, {20, 15}}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.label); });

// The parameter is the language code written into the profile before start.
class LegendFit : public HandRoad, public ::testing::WithParamInterface<const char*> {};

// The terminal legend of the communication view's info bar ends inside the bar in either language.
TEST_P(LegendFit, TerminalLegendTextsEndInsideTheBar)
{
    {
        // Writes the same profile.ini that start opens; the inner scope destroys the QSettings,
        // which writes it out before the tool reads it.
        QSettings pre(QString::fromStdString(dir / "profile.ini"), QSettings::IniFormat);
        pre.setValue(QStringLiteral("KRAVin/LANGUAGE"), QString::fromLatin1(GetParam()));
    }
    start();
    Stage s = stage(Road::CommBlock);
    ASSERT_NE(s.dock, nullptr);
    auto* bar = frame().frame(ViewKind::DenTan)->findChild<QDockWidget*>(
        QStringLiteral("infoBar%1").arg(barid::DenTanInfoBar));
    ASSERT_NE(bar, nullptr);
    QWidget* panel = bar->widget();
    // At its minimum size the panel is narrowest, so text that fits here fits at any width.
    panel->resize(panel->minimumSize());
    const QImage image = panel->grab().toImage();
    // Five legend rows from y 40, 45 apart; text starts at x 42.
    for (int row = 0; row < 5; ++row) {
        int ink = 0, edge = 0;
        // Each row is 18 pixels tall from 40 + 45 * row, so row 2 covers y 130 to 147, kept inside
        // the image.
        for (int y = 40 + 45 * row; y < 40 + 45 * row + 18 && y < image.height(); ++y)
            for (int x = 42; x < image.width(); ++x) {
                const bool dark = qGray(image.pixel(x, y)) < 128;
                ink += dark;
                // Dark pixels in the last 3 columns mean a legend text runs to the bar's edge.
                edge += dark && x >= image.width() - 3;
            }
        // More than 10 dark pixels shows the row holds text at all, so an empty row cannot pass.
        EXPECT_GT(ink, 10) << row;
        EXPECT_EQ(edge, 0) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LegendFit, ::testing::Values("en", "ja"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The label of each road names its two instantiated drag tests.
INSTANTIATE_TEST_SUITE_P(Palettes, PaletteHandRoad,
                         ::testing::Values(RoadCase{Road::SystemCard, "SystemCard"},
                                           RoadCase{Road::SystemStation, "SystemStation"},
                                           RoadCase{Road::BlockList, "BlockList"}, RoadCase{Road::Ladder, "Ladder"},
                                           RoadCase{Road::CommBlock, "CommBlock"},
                                           RoadCase{Road::CommDevice, "CommDevice"},
                                           RoadCase{Road::Analog, "Analog"}),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kravin::shell

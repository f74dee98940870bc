/*
 * Tests CFigureMap, the dot layer, through a fixture that builds maps over one temporary file and
 * can route undo records into a recording sink and messages into a probe. Each test adds or
 * restores dots, then checks some of: the records, the block bytes on disk, hit testing, the slot
 * limit, select-all deletion, alignment, the moves made when a dot is deleted, and the extent.
 */
#include "figure_layer.h"

#include "layer_fakes.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace kravin::model {
namespace {

using kravin::test::TempDir;
using test::EnvProbe;
using test::RecordingUndo;

struct FigureLayerTest : ::testing::Test {
    TempDir dir;
    EnvProbe probe;
    RecordingUndo undo;
    // Every call builds a new map over the same folder and file, so a second open() reads back
    // what the first one wrote. Passing true routes undo records into undo; otherwise the
    // environment gets a null undo sink.
    CFigureMap open(bool withUndo = false)
    {
        return CFigureMap(probe.env(withUndo ? &undo : nullptr), dir.str(), kCommFigureFile);
    }
};

TEST_F(FigureLayerTest, NamesAndRoundTrip)
{
    EXPECT_EQ(figureFileName(0, 5), "AC_TENBYOU0005.KRAB");
    auto map = open();
    ASSERT_TRUE(map.AddFigure(7, 9, 0x0000FF));
    const auto& r = map.record(0);
    // The first dot takes slot 0 with the used mark and 1 as its fifth field, the diameter that
    // the hit test below counts on. The extra parentheses stop the macro from splitting the
    // initializer at its commas.
    EXPECT_EQ((FigureRecord{0, 7, 9, 0x0000FF, 1, kSlotUsed}), r);
    const auto onDisk = kravin::test::readBytes(dir / kCommFigureFile);
    // A single add writes the whole fixed-size block, not just the used slot.
    ASSERT_EQ(onDisk.size(), kFigureBlockBytes);
    EXPECT_EQ(onDisk, map.blockBytes());
    // A fresh map over the same file reads back identical bytes.
    EXPECT_EQ(open().blockBytes(), onDisk);
}

TEST_F(FigureLayerTest, ADotIsHitOnlyOnItsCentre)
{
    auto map = open();
    map.AddFigure(10, 10, 0);
    EXPECT_EQ(map.HitTest(10, 10), 0);
    // With diameter 1, none of the four neighbours of the centre counts as a hit.
    for (auto [x, y] : {std::pair{9, 10}, {11, 10}, {10, 9}, {10, 11}}) EXPECT_FALSE(map.HitTest(x, y));
    map.RestoreSlot(1, {1, 20, 20, 0, 3, kSlotUsed});  // diameter 3 reaches one cell out
    // (21, 19) is one cell off the centre (20, 20) on both axes and still hits slot 1, while (22,
    // 20), two cells out, misses.
    EXPECT_EQ(map.HitTest(21, 19), 1);
    EXPECT_FALSE(map.HitTest(22, 20));
}

TEST_F(FigureLayerTest, HundredFirstDotIsRefusedSilently)
{
    auto map = open(true);
    // kLayerSlots adds fill every slot. The undo log from those adds is cleared so that only a
    // record from the refused add could appear in it.
    for (int i = 0; i < kLayerSlots; ++i) ASSERT_TRUE(map.AddFigure(i, i, 0));
    undo.figures.clear();
    const auto before = map.blockBytes();
    // The add after the slots are full returns false, shows no message, leaves the block unchanged
    // and records no undo step.
    EXPECT_FALSE(map.AddFigure(3, 3, 0));
    EXPECT_TRUE(probe.messages.empty());
    EXPECT_EQ(map.blockBytes(), before);
    EXPECT_TRUE(undo.figures.empty());
}

TEST_F(FigureLayerTest, SelectAllThenDeleteZeroesEverything)
{
    auto map = open(true);
    // Five dots at x = 0, 3, 6, 9 and 12 on row 4.
    for (int i = 0; i < 5; ++i) map.AddFigure(i * 3, 4, 0x00FF00);
    undo.steps = 0;
    undo.figures.clear();
    map.SelectAll();
    map.DeleteSelected();
    EXPECT_EQ(undo.steps, 1);
    // Deleting five dots makes one undo step with ten figure records, twice as many records as
    // dots.
    EXPECT_EQ(undo.figures.size(), 10u);
    auto reread = open();
    for (int s = 0; s < kLayerSlots; ++s) {
        const auto& r = reread.record(s);
        // After the delete, every slot reads back from disk as zeros apart from its own slot
        // number.
        EXPECT_EQ((FigureRecord{r.slot, 0, 0, 0, 0, 0}), r);
    }
}

TEST_F(FigureLayerTest, AlignPutsCentres)
{
    auto map = open();
    map.AddFigure(40, 4, 0);
    map.SelectAll();
    // The dot at x = 40 goes to 98 for right alignment against width 100, to 50 for centre and to
    // 1 for left. y stays 4 throughout, so only x moves.
    map.AlignRight(100);
    EXPECT_EQ(map.record(0).x, 98);
    map.AlignCenter(100);
    EXPECT_EQ(map.record(0).x, 50);
    map.AlignLeft();
    EXPECT_EQ(map.record(0).x, 1);
    EXPECT_EQ(map.record(0).y, 4);
}

TEST_F(FigureLayerTest, CompactionRenumbersAndMoveIsOneStep)
{
    auto map = open(true);
    map.AddFigure(1, 1, 0);
    map.AddFigure(2, 2, 0);
    map.AddFigure(3, 3, 0);
    // Once slot 0 is deleted, the later dots move down by the time of the next add: x = 2 sits in
    // slot 0, x = 3 in slot 1 with its slot field set to 1, and the new dot takes slot 2.
    map.DeleteAt(0);
    // The dot is selected between the delete and the add. isSelected(1) later shows that the
    // selection moved with the dot into slot 1.
    map.SelectAt(3, 3, false);
    map.AddFigure(4, 4, 0);
    EXPECT_EQ(map.record(0).x, 2);
    EXPECT_EQ(map.record(1).x, 3);
    EXPECT_EQ(map.record(1).slot, 1);
    EXPECT_EQ(map.record(2).x, 4);
    ASSERT_TRUE(map.isSelected(1));

    undo.steps = 0;
    undo.figures.clear();
    // The true argument adds the dot at (2, 2) to the existing selection, so two dots move.
    map.SelectAt(2, 2, true);
    map.SetDragDelta(5, -1);
    // With the delta (5, -1) set, MoveSelected shifts both selected dots: x 2 becomes 7, and y 3
    // becomes 2.
    EXPECT_TRUE(map.TrackDrag(0, 0));
    map.MoveSelected();
    EXPECT_EQ(map.record(0).x, 7);
    EXPECT_EQ(map.record(1).y, 2);
    EXPECT_EQ(undo.steps, 1);
    // Moving two dots is one undo step that holds four figure records.
    EXPECT_EQ(undo.figures.size(), 4u);
}

TEST_F(FigureLayerTest, ExtentCountsFreeSlotsToo)
{
    auto map = open();
    map.AddFigure(30, 2, 0);
    map.AddFigure(5, 40, 0);
    // Each coordinate of the extent is the largest over the dots and may come from a different
    // dot: x = 30 from the first dot, y = 40 from the second.
    EXPECT_EQ(map.GetExtent(), (Point{30, 40}));
}

}  // namespace
}  // namespace kravin::model

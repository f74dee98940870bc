#include "block_undo.h"
#include "undo_histories.h"
#include "undo_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace kravin::model {
namespace {

// ---- scopes ----

TEST(UnitScopeTest, OverlapAndCover)
{
    const UnitScope b4 = UnitScope::Block(0, 1, 4);
    const UnitScope b4to9 = UnitScope::Blocks(0, 1, 4, 9);
    const UnitScope layers = UnitScope::Layers(0, 1);
    const UnitScope whole = UnitScope::Whole(0, 1);
    const UnitScope otherCard = UnitScope::Whole(0, 2);
    UnitScope none;
    none.station = 0;
    none.card = 1;
    struct Case {
        const UnitScope &a, &b;
        bool overlaps, covers;
    };
    const Case cases[] = {
        {b4, b4, true, true},
        {b4to9, b4, true, true},
        {b4, b4to9, true, false},
        {b4, UnitScope::Block(0, 1, 5), false, false},
        {b4, layers, false, false},
        {layers, layers, true, true},
        {whole, b4, true, true},
        {whole, layers, true, true},
        {b4, whole, true, false},
        {whole, otherCard, false, false},
        {UnitScope::Block(1, 1, 4), b4, false, false},
        {whole, none, false, true},  // nothing of the unit changed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Overlaps(c.b), c.overlaps) << &c - cases;
        EXPECT_EQ(c.a.Covers(c.b), c.covers) << &c - cases;
    }
    EXPECT_EQ(WholeStation(3).size(), 17u);
}

// ---- stores over one unit's block values ----

// Block values of unit (0, 1), as the unit file would hold them.
using Values = std::map<int, int>;

struct ValueImage {
    int block = 0;  // -1: every block (a whole-unit image)
    Values values;
};

// A store that keeps images of single blocks, or of the whole unit.
class ValueStore : public SnapshotStore<ValueImage> {
public:
    explicit ValueStore(Values& data) : data_(data) {}
    void Record(int kind, int block)
    {
        ValueImage image{block, block < 0 ? data_ : Values{{block, data_[block]}}};
        if (kind % 2 == 0)
            saveBefore(kind, std::move(image));
        else
            saveAfter(kind, std::move(image));
    }
    // One edit: the block takes the value (block -1: nothing changes).
    void Edit(int block, int value)
    {
        Record(2, block);
        if (block >= 0) data_[block] = value;
        Record(1, block);
    }

protected:
    bool restoreEntry(const ValueImage& e, bool) override
    {
        for (const auto& [b, v] : e.values) data_[b] = v;
        return true;
    }
    UnitScopes scopesOf(const ValueImage& e) const override
    {
        return {e.block < 0 ? UnitScope::Whole(0, 1) : UnitScope::Block(0, 1, e.block)};
    }
    bool unchanged(const Snapshot& s) const override
    {
        return s.before.size() == 1 && s.after.size() == 1 && s.before[0].values == s.after[0].values;
    }

private:
    Values& data_;
};

struct HistoriesTest : ::testing::Test {
    Values data{{4, 0}, {9, 0}, {11, 0}};
    UndoHistories histories;
    ValueStore list{data}, other{data}, whole{data};
    HistoriesTest()
    {
        for (ValueStore* s : {&list, &other, &whole}) s->JoinHistories(histories);
    }
};

// The seam: a store's Undo never writes back a block another store changed after it.
TEST_F(HistoriesTest, AStepOfOneStoreEmptiesTheOthersHoldingTheSameBlock)
{
    list.Edit(4, 1);
    list.Edit(11, 2);
    whole.Edit(-1, 0);  // an image of every block, but no change: no step
    EXPECT_FALSE(whole.CanUndo());
    other.Edit(9, 3);  // another block: list keeps its steps
    EXPECT_TRUE(list.CanUndo());
    other.Edit(4, 5);  // list held block 4
    EXPECT_FALSE(list.CanUndo());
    EXPECT_EQ(list.Undo(), StepResult::Nothing);
    EXPECT_EQ(data[4], 5);
    EXPECT_EQ(data[11], 2);

    // Undo and Redo change blocks too.
    list.Edit(9, 6);
    EXPECT_FALSE(other.CanUndo());  // other held block 9
    other.Edit(11, 7);
    ASSERT_TRUE(list.CanUndo());
    EXPECT_EQ(other.Undo(), StepResult::Restored);
    EXPECT_EQ(data[11], 2);
    EXPECT_TRUE(list.CanUndo());  // block 9 untouched by that
    list.Edit(11, 8);
    EXPECT_FALSE(other.CanRedo());
}

// A snapshot that Undo and Redo can no longer reach (a redo step cut off)
// holds nothing any more.
TEST_F(HistoriesTest, StepsCutOffHoldNothing)
{
    list.Edit(4, 1);
    list.Edit(11, 1);
    EXPECT_EQ(list.Undo(), StepResult::Restored);
    EXPECT_EQ(list.Undo(), StepResult::Restored);
    list.Edit(9, 2);  // the redo of block 11 is cut off
    other.Edit(11, 3);
    EXPECT_TRUE(list.CanUndo());
    EXPECT_EQ(list.Undo(), StepResult::Restored);
    EXPECT_EQ(data[9], 0);
    EXPECT_EQ(data[11], 3);
}

// A change made during an edit that records the whole unit is part of that
// edit: its step stays and takes the change back with it; the inner store's
// step goes, as the outer one now holds its block.
TEST_F(HistoriesTest, AChangeInsideAnEditOfTheWholeUnitJoinsIt)
{
    data[9] = 1;
    whole.Record(2, -1);
    list.Edit(4, 2);
    whole.Record(1, -1);
    EXPECT_FALSE(list.CanUndo());
    ASSERT_TRUE(whole.CanUndo());
    EXPECT_EQ(whole.Undo(), StepResult::Restored);
    EXPECT_EQ(data[4], 0);
    EXPECT_EQ(whole.Redo(), StepResult::Restored);
    EXPECT_EQ(data[4], 2);
}

// A change during an edit that its images do not hold: the older steps that
// hold it go, the edit's own step stays.
TEST_F(HistoriesTest, AChangeInsideAnEditOfAnotherBlockDropsTheOlderSteps)
{
    list.Edit(9, 1);
    list.Record(2, 4);
    other.Edit(9, 2);
    data[4] = 3;
    list.Record(1, 4);
    EXPECT_EQ(list.Undo(), StepResult::Restored);
    EXPECT_EQ(data[4], 0);
    EXPECT_EQ(list.Undo(), StepResult::Nothing);
    EXPECT_EQ(data[9], 2);
}

// An edit that ends without a step (its first half abandoned): what changed
// meanwhile counts as a change beside the history.
TEST_F(HistoriesTest, AnAbandonedEditLeavesNoStaleStep)
{
    list.Edit(9, 1);
    list.Record(2, 4);  // the edit never completes
    other.Edit(9, 2);
    EXPECT_EQ(list.Undo(), StepResult::Nothing);
    EXPECT_EQ(data[9], 2);

    // An unchanged edit is no step and empties nothing.
    list.Edit(11, 3);
    other.Edit(11, 3);
    EXPECT_TRUE(list.CanUndo());
}

// A change outside every store (an upload) empties every store holding it.
TEST_F(HistoriesTest, AChangeOutsideEveryStore)
{
    list.Edit(4, 1);
    other.Edit(9, 2);
    histories.Changed({UnitScope::Block(0, 1, 4)});
    EXPECT_FALSE(list.CanUndo());
    EXPECT_TRUE(other.CanUndo());
    histories.Changed(WholeStation(0));
    EXPECT_FALSE(other.CanUndo());
}

// A store of a view deleted after the registry (at shut-down) leaves it alone.
TEST(UndoHistoriesLifetime, AStoreMayOutliveTheRegistry)
{
    Values data{{4, 0}};
    auto histories = std::make_unique<UndoHistories>();
    auto store = std::make_unique<ValueStore>(data);
    store->JoinHistories(*histories);
    histories.reset();
    store->Edit(4, 1);
    EXPECT_TRUE(store->CanUndo());
    store.reset();
}

// ---- the sequential store ----

class SeqHost : public SeqStepHost {
public:
    int station() const override { return 0; }
    int card() const override { return 1; }
    SeqImage captureSteps() const override { return table; }
    bool restoreSteps(const SeqImage& image) override
    {
        table = image;
        return true;
    }
    BlockImage captureBlock(int group) const override { return blocks.count(group) ? blocks.at(group) : BlockImage{}; }
    bool restoreBlock(int group, const BlockImage& image) override
    {
        blocks[group] = image;
        return true;
    }
    void setModified() override {}
    void setCode(int group, int slot, const char* code)
    {
        std::memcpy(table.steps.data() + ((group - 81) * 89 + slot) * 6, code, 6);
    }
    SeqImage table;
    std::map<int, BlockImage> blocks;
};

struct SeqHistoriesTest : HistoriesTest {
    SeqHost host;
    CSeqBlkUndo seq{host};
    ValueStore seqBlock{data};  // a block store's images of group 82
    SeqHistoriesTest()
    {
        seq.JoinHistories(histories);
        seqBlock.JoinHistories(histories);
        host.table.steps.fill('*');
    }
    void seqEdit(int group, const char* code, int blockGroup = 0)
    {
        ASSERT_TRUE(seq.Record(2, blockGroup));
        host.setCode(group, 0, code);
        ASSERT_TRUE(seq.Record(1, blockGroup));
    }
};

// The sequential store holds the twelve groups, and tells only the groups it changed.
TEST_F(SeqHistoriesTest, StepsTellTheGroupsTheyChanged)
{
    data[82] = 0;
    list.Edit(11, 1);
    seqBlock.Edit(82, 1);
    seqEdit(81, "130000");
    EXPECT_TRUE(list.CanUndo());
    EXPECT_TRUE(seqBlock.CanUndo());
    seqEdit(82, "130000");
    EXPECT_FALSE(seqBlock.CanUndo());
    EXPECT_TRUE(list.CanUndo());
    // An entry that changes nothing is no step.
    seqEdit(82, "130000");
    EXPECT_EQ(seq.Undo(), StepResult::Restored);
    EXPECT_EQ(seq.Undo(), StepResult::Restored);
    EXPECT_EQ(seq.Undo(), StepResult::Nothing);

    // A change of a sequence group beside it empties it; of another group not.
    seqEdit(81, "130000");
    histories.Changed({UnitScope::Block(0, 1, 11)});
    EXPECT_TRUE(seq.CanUndo());
    histories.Changed({UnitScope::Block(0, 1, 90)});
    EXPECT_FALSE(seq.CanUndo());
}

// A step with the group's block (Mnemonic) brings the block back with the steps.
TEST_F(SeqHistoriesTest, AnEntryWithItsBlockUndoesBoth)
{
    host.blocks[81].items[0] = {'O', 'L', 'D'};
    ASSERT_TRUE(seq.Record(2, 81));
    host.setCode(81, 0, "130000");
    host.blocks[81].items[0] = {'N', 'E', 'W'};
    ASSERT_TRUE(seq.Record(1, 81));
    EXPECT_EQ(seq.Undo(), StepResult::Restored);
    EXPECT_EQ(host.blocks[81].items[0][0], 'O');
    EXPECT_EQ(seq.Redo(), StepResult::Restored);
    EXPECT_EQ(host.blocks[81].items[0][0], 'N');

    // Only the block changed: still a step.
    ASSERT_TRUE(seq.Record(2, 81));
    host.blocks[81].terms[3] = {'T'};
    ASSERT_TRUE(seq.Record(1, 81));
    EXPECT_EQ(seq.Undo(), StepResult::Restored);
    EXPECT_EQ(host.blocks[81].terms[3][0], 0);
}

}  // namespace
}  // namespace kravin::model

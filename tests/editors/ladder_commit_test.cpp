// The ladder editor's commit hook as the model's commit service uses it: only a
// translated edit reaches the unit file.
#include "ladder_commit.h"

#include "KRAVinA.h"
#include "current_unit.h"
#include "ladder_fixtures.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kravin::ladder::test {
namespace {

// Builds a unit over a temporary work directory, a step table and a ladder context whose grid
// holds step 0 and one rung; the hook is attached to the context and the table, the edit is
// pending, and the view is open.
struct LadderCommitTest : ::testing::Test {
    kravin::test::TempDir work;
    model::CardKindMasters masters;
    model::SystemConfigTables tables;
    // The masters path is one that does not exist; the unit file is written to and read back from
    // the work directory.
    model::UnitContext unit{masters, tables, "/nonexistent/", work.str()};
    model::SeqSteps steps;
    LadderContext ctx;
    FakeCheck check;
    FakePrompt prompt;
    LadderCommitHook hook{ctx, steps.g_stepTable, check, prompt};

    void SetUp() override
    {
        unit.g_curStation = 0;
        unit.g_curCard = 1;
        steps.g_seqMarkers[2] = {'9', '5'};
        ctx.g_seqGroup = 83;
        // The backup equals the table, so whatever differs after a commit comes from the
        // translation.
        ctx.g_stepTableBackup = steps.g_stepTable;
        static_cast<LadderGrid&>(ctx) = MakeGrid({StepRow(0), SimpleRung(NO(1, 1), OUT(2, 1))});
        ctx.g_ladderEdited = true;
        hook.viewOpen = true;
    }

    // Reads one stored code of a group back from the unit file in the work directory: step codes
    // start at item 11, and the zeroed 17-byte buffer gives "" when nothing was stored there.
    std::string storedStep(int group, int step)
    {
        char head[500];
        KRAVinA_Data_Get(0, 0, head, work.str().c_str());
        char item[17] = {};
        KRAVinA_Data_Item_Get(group, 11 + step, item);
        return item;
    }
};

TEST_F(LadderCommitTest, UntranslatableEditIsNeverStored)
{
    ctx.g_ladderCoils[1] = kCoilNone;   // a rung without its coil cannot be translated
    EXPECT_EQ(model::IsLadderEditPending(&hook), 1);
    int modified = 0;
    // A failed commit returns -1, counts no modification, stores nothing and leaves the edit
    // pending.
    EXPECT_EQ(model::CommitLadderEdit(&hook, unit, steps, modified), -1);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(storedStep(83, 0), "");
    EXPECT_TRUE(ctx.g_ladderEdited);
}

TEST_F(LadderCommitTest, TranslatedEditIsStoredAndSettled)
{
    EXPECT_EQ(model::IsLadderEditPending(&hook), 0);
    int modified = 0;
    EXPECT_EQ(model::CommitLadderEdit(&hook, unit, steps, modified), 0);
    EXPECT_EQ(modified, 1);
    EXPECT_FALSE(ctx.g_ladderEdited);
    // Items 11 to 13 of group 83 hold the three translated codes.
    EXPECT_EQ(storedStep(83, 0), "130000");
    EXPECT_EQ(storedStep(83, 1), "010101");
    EXPECT_EQ(storedStep(83, 2), "070201");
    // Nothing left to settle: a second commit stores nothing new.
    modified = 0;
    EXPECT_EQ(model::CommitLadderEdit(&hook, unit, steps, modified), 0);
    EXPECT_EQ(modified, 0);
}

}  // namespace
}  // namespace kravin::ladder::test

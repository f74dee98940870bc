/*
 * Exercises the ladder translator, which normalises a grid of contacts, wires, coils and line
 * masks in place through several passes. It then either turns the grid into six-digit step codes
 * or rejects it with an error code and the cell at fault. Tables of rejection cases and of pass
 * cases run as parameterised tests named after each case. TranslateLadder writes the codes into
 * the context's group row of a step table, puts each code through a sequence check and reports
 * failures according to its mode. SettleLadderEdit uses it to commit or refuse a pending edit and
 * to point the cursor at the error.
 */
#include "ladder_translate.h"
#include "string_table.h"

#include <gtest/gtest.h>

#include "ladder_fixtures.h"

namespace kravin::ladder {
namespace {

using namespace test;
using Codes = std::vector<std::string>;

// A branch coil to a group and step; BR(81, 2) comes out as 128102 in the timer case below.
constexpr int32_t BR(int group, int step) { return MakeValue(12, group, step); }

// ------------------------------------------------------------ rejections

struct RejectCase {
    // Becomes the parameterised test's name, so it must be a valid identifier unique in the list.
    const char* name;
    LadderGrid grid;
    int error;
    // The cell the translator must report, as row then column; column 8 is the coil column, as the
    // output cases show.
    GridPos pos;
};

// Rows 1..86 filled with no-operation rows, then the given rows on 87 and 88,
// where the wire-loop pass does not reach.
LadderGrid OnLastTwoRows(RowSpec a, RowSpec b)
{
    LadderGrid g = MakeGrid({StepRow(0)});
    for (int r = 1; r < 87; ++r) {
        g.Cell(r, 0) = 150000;
        for (int c = 1; c < kLadderCols; ++c) g.Cell(r, c) = W;
        g.g_ladderCoils[r] = kCoilWire;
    }
    for (int c = 0; c < kLadderCols; ++c) {
        g.Cell(87, c) = a.cells[c];
        g.Cell(88, c) = b.cells[c];
    }
    g.g_ladderCoils[87] = a.coil;
    g.g_ladderCoils[88] = b.coil;
    // Only row 87 gets a line mask, so the only line runs from row 87 down to row 88.
    g.g_ladderLinks[87] = a.links;
    return g;
}

std::vector<RejectCase> RejectCases()
{
    const RowSpec step0 = StepRow(0);
    const RowSpec rung = SimpleRung(NO(1, 1), OUT(2, 1));
    // A row spec's third field is its line mask to the row below, bit c standing for a line at the
    // right edge of column c (0x04 is column 2 in a pass case below); in LineLeadsNowhere, 0x09
    // puts lines at columns 0 and 3, and the one at 3 meets only empty cells, so (1, 3) is
    // reported.
    return {
        {"LineLeadsNowhere",
         MakeGrid({step0, {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x09}, {{NO(1, 2), E, E, E, E, E, E, E}}}),
         kErrNotConnected, {1, 3}},
        // Row 2 has an empty run between the line from above at column 1 and its own line at column 3.
        {"LineFromEmptyCell",
         MakeGrid({step0, {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x02}, {{NO(1, 2), W, E, E, E, E, E, E}, 0, 0x08},
                   {{E, E, E, E, NO(1, 3), W, W, W}, OUT(2, 3)}}),
         kErrFirstElement, {2, 3}},
        // A gap before a line down is wire once the row's run closes up: a contact on an output
        // branch hanging from it is refused as such.
        {"LineFromAGapOfItsRun",
         MakeGrid({{{NO(1, 1), W, E, E, E, E, E, E}, OUT(2, 1), 0x04}, {{E, E, E, NO(1, 2), W, W, W, W}, OUT(2, 2)}}),
         kErrContactOnCoilBranch, {1, 3}},
        {"ContactOnCoilBranch",
         MakeGrid({step0, {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x04},
                   {{E, E, E, NO(1, 2), W, W, W, W}, OUT(2, 2)}}),
         kErrContactOnCoilBranch, {2, 3}},
        // Hanging from the coil above with a gap before its contact: the gap closes, the contact stays.
        {"ContactAfterAGapOnCoilBranch",
         MakeGrid({step0, {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x01},
                   {{E, E, NO(1, 2), W, W, W, W, W}, OUT(2, 2)}}),
         kErrContactOnCoilBranch, {2, 1}},
        // Rows joined by a line are one rung: an output-only rung reaches its rule on lines first.
        {"OutputRungJoinedToStepRow",
         MakeGrid({step0, rung, StepRow(1), {{W, W, W, W, W, W, W, W}, OUT(3, 1), 0x01}, StepRow(2)}),
         kErrOrInOutputRung, {3, 0}},
        {"OutputRungJoinedToTimerRow",
         MakeGrid({step0, rung, StepRow(1), {{W, W, W, W, W, W, W, W}, OUT(1, 1), 0x01}, TimerRow(1, 10)}),
         kErrOrInOutputRung, {3, 0}},
        {"ContactInOutputRung",
         MakeGrid({step0, {{W, W, NO(1, 1), W, W, W, W, W}, OUT(2, 1), 0x01}, {{NC(1, 2), E, E, E, E, E, E, E}}}),
         kErrContactInOutputRung, {1, 1}},
        {"OrInOutputRung",
         OnLastTwoRows({{W, W, W, W, W, W, W, W}, OUT(2, 1), 0x08}, {{W, W, W, W, W, W, W, W}, OUT(2, 2)}),
         kErrOrInOutputRung, {87, 3}},
        {"BranchInOutputRung", MakeGrid({step0, {{W, W, W, W, W, W, W, W}, BR(81, 1)}}),
         kErrNoOutputInOutputRung, {1, 8}},
        {"WireOnLaterOutputRow",
         OnLastTwoRows({{W, W, W, W, W, W, W, W}, OUT(2, 1), 0x80}, {{W, W, W, W, W, W, W, W}, OUT(2, 2)}),
         kErrOutputRungShape, {88, 0}},
        {"RungBeforeFirstStep", MakeGrid({rung, step0}), kErrBeforeStep, {0, 0}},
        {"StepNumberTooHigh", MakeGrid({StepRow(20), rung}), kErrStepNumber, {0, 0}},
        {"DuplicateStep", MakeGrid({step0, rung, StepRow(1), rung, StepRow(1), rung}), kErrDuplicateStep, {4, 0}},
        {"LineOutOfStepRow", MakeGrid({{{STEP(0), W, W, W, W, W, W, W}, kCoilWire, 0x01}, rung}), kErrOrToStep,
         {0, 0}},
        {"StepJoinedBelowRung", MakeGrid({step0, {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x01}, StepRow(1)}),
         kErrOrToStep, {2, 0}},
        {"ContactInStepRow", MakeGrid({{{STEP(0), W, W, NO(1, 1), W, W, W, W}, kCoilWire}, rung}),
         kErrContactInStep, {0, 1}},   // normalisation moved the contact left
        {"OutputInStepRow", MakeGrid({{{STEP(0), W, W, W, W, W, W, W}, OUT(2, 1)}, rung}), kErrOutputInStep,
         {0, 8}},
        {"TimerInStep00", MakeGrid({step0, TimerRow(1, 10), rung}), kErrTimerInStep00, {1, 0}},
        {"LineOutOfTimerRow",
         MakeGrid({step0, rung, StepRow(1), {{TIMER(1, 10), W, W, W, W, W, W, W}, kCoilWire, 0x01}, rung}),
         kErrOrToTimer, {3, 0}},
        {"ContactInTimerRow",
         MakeGrid({step0, rung, StepRow(1), {{TIMER(1, 10), W, NC(1, 1), W, W, W, W, W}, kCoilWire}}),
         kErrContactInTimer, {3, 1}},
        {"OutputInTimerRow", MakeGrid({step0, rung, StepRow(1), {{TIMER(1, 10), W, W, W, W, W, W, W}, OUT(2, 1)}}),
         kErrOutputInTimer, {3, 8}},
        {"ContactShortedByWire",
         MakeGrid({step0, {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x01}, {{W, E, E, E, E, E, E, E}}}),
         kErrCannotTranslate, {1, 0}},
        {"ContactBetweenWiredLines",
         MakeGrid({step0, {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x06}, {{E, E, NO(1, 2), E, E, E, E, E}}}),
         kErrCannotTranslate, {2, 2}},
        {"NoOutputInStep00", MakeGrid({step0, SimpleRung(NO(1, 1), kCoilWire), rung}), kErrNoOutputInStep00, {1, 8}},
        {"BranchToStep00", MakeGrid({step0, rung, StepRow(1), SimpleRung(NO(1, 1), BR(0, 0))}), kErrBranchToStep00,
         {3, 8}},
        {"BranchFromStep00", MakeGrid({step0, SimpleRung(NO(1, 1), BR(0, 2))}), kErrBranchFromStep00, {1, 8}},
        {"EmptyGrid", MakeGrid({}), kErrNoStep00Or01, {0, 0}},
        {"OnlyStep02", MakeGrid({StepRow(2), rung}), kErrNoStep00Or01, {0, 0}},
        {"Step02WithoutStep01", MakeGrid({step0, rung, StepRow(2), rung}), kErrNoStep01, {0, 0}},
        {"RungWithoutOutputMidStep",
         MakeGrid({step0, rung, StepRow(1), SimpleRung(NO(1, 1), kCoilWire), rung}), kErrRungWithoutOutput,
         {3, 8}},
    };
}

class RejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectTest, ReportsCodeAndCell)
{
    // GetParam gives a const case, and TranslateGrid normalises the grid it is given, so the case
    // is copied first.
    RejectCase c = GetParam();
    LadderTranslation t = TranslateGrid(c.grid);
    EXPECT_EQ(t.error, c.error) << LadderErrorText(t.error);
    EXPECT_EQ(t.errorPos.row, c.pos.row);
    EXPECT_EQ(t.errorPos.col, c.pos.col);
}

// Names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(Ladder, RejectTest, ::testing::ValuesIn(RejectCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LadderErrorTextTest, EveryCodeHasItsMessageAndId)
{
    // -100 and -124 have their own texts and message ids; -125 and 1 get the unknown-error text,
    // and -99 maps to id 8254.
    EXPECT_STREQ(LadderErrorText(-100), "Connection is not completed.");
    EXPECT_EQ(LadderErrorMessageId(-100), 8229);
    EXPECT_STREQ(LadderErrorText(-124),
                 "Ladder without an output is valid only immediately before STEP or END command.");
    EXPECT_EQ(LadderErrorMessageId(-124), 8253);
    EXPECT_STREQ(LadderErrorText(-125), "Unknown error type.");
    EXPECT_STREQ(LadderErrorText(1), "Unknown error type.");
    EXPECT_EQ(LadderErrorMessageId(-99), 8254);
}

// ------------------------------------------------------------ worked examples

TEST(TranslateTest, Step00AndOneRung)
{
    LadderGrid g = MakeGrid({StepRow(0), SimpleRung(NO(1, 5), OUT(2, 3))});
    LadderTranslation t = TranslateGrid(g);
    ASSERT_EQ(t.error, kLadderOk);
    // The program opens with 130000 for step 0; NO(1, 5) becomes 010105 and OUT(2, 3) becomes
    // 070203, their last four digits being group and item.
    EXPECT_EQ(ProgramText(t.codes), (Codes{"130000", "010105", "070203"}));
    // The program is followed by one 000000 end code, and the slots after that read ******.
    EXPECT_EQ(CodeText(t.codes[3]), "000000");
    EXPECT_EQ(CodeText(t.codes[4]), "******");
}

TEST(TranslateTest, ParallelContactBeforeSeriesContact)
{
    LadderGrid g = MakeGrid({StepRow(0),
                             {{NO(1, 1), NO(1, 2), W, W, W, W, W, W}, OUT(2, 1), 0x01},
                             {{NO(1, 3), E, E, E, E, E, E, E}}});
    LadderTranslation t = TranslateGrid(g);
    ASSERT_EQ(t.error, kLadderOk) << LadderErrorText(t.error);
    // Row 2's contact is joined by the line at column 0 (mask 0x01), so it follows the first
    // contact as 050103, before row 1's series contact 0102 as 030102.
    EXPECT_EQ(ProgramText(t.codes), (Codes{"130000", "010101", "050103", "030102", "070201"}));
}

TEST(TranslateTest, RungWithoutOutputBeforeStepWritesOnlyContacts)
{
    LadderGrid g = MakeGrid({StepRow(0), SimpleRung(NO(1, 1), OUT(2, 1)), StepRow(1),
                             SimpleRung(NC(3, 4), kCoilWire), StepRow(2), SimpleRung(NO(1, 2), OUT(2, 2))});
    LadderTranslation t = TranslateGrid(g);
    ASSERT_EQ(t.error, kLadderOk) << LadderErrorText(t.error);
    // The rung with a wire coil just before step 1 writes only its contact, 020304, and no output
    // code.
    EXPECT_EQ(ProgramText(t.codes),
              (Codes{"130000", "010101", "070201", "130001", "020304", "130002", "010102", "070202"}));
}

TEST(TranslateTest, GapsBetweenTheElementsOfARowClose)
{
    struct Case {
        const char* name;
        RowSpec row;
        Codes codes;
    };
    const Case cases[] = {
        // a 0101 at column 0, a 0102 at column 3, o 0201 from column 4.
        {"GapBetweenContacts", {{NO(1, 1), E, E, NO(1, 2), W, W, W, W}, OUT(2, 1)}, {"010101", "030102", "070201"}},
        // A coil dropped on the coil column leaves columns 1..7 empty.
        {"DroppedCoil", {{NO(1, 1), E, E, E, E, E, E, E}, MakeValue(9, 12, 2)}, {"010101", "091202"}},
        {"GapBeforeTheFirstContact", {{E, NC(1, 1), W, E, NO(1, 3), E, E, E}, OUT(2, 1)},
         {"020101", "030103", "070201"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LadderGrid g = MakeGrid({StepRow(0), c.row});
        LadderTranslation t = TranslateGrid(g);
        // Prints the error and its cell, so a failing case shows where the translator stopped.
        ASSERT_EQ(t.error, kLadderOk) << LadderErrorText(t.error) << " at " << t.errorPos.row << "," << t.errorPos.col;
        Codes want{"130000"};
        want.insert(want.end(), c.codes.begin(), c.codes.end());
        EXPECT_EQ(ProgramText(t.codes), want);
    }
}

TEST(TranslateTest, ContactKindGivesOnlyOpenOrClosed)
{
    // Kinds 3..6 from conversion translate by position.
    LadderGrid g = MakeGrid({StepRow(0), {{MakeValue(5, 1, 1), MakeValue(4, 1, 2), W, W, W, W, W, W}, OUT(2, 1)}});
    // Kind 5 at column 0 comes out as 01, the code NO gives there, and kind 4 in series as 04.
    LadderTranslation t = TranslateGrid(g);
    ASSERT_EQ(t.error, kLadderOk);
    EXPECT_EQ(ProgramText(t.codes), (Codes{"130000", "010101", "040102", "070201"}));
}

TEST(TranslateTest, TimerStepsAndOutputOnlyRung)
{
    LadderGrid g = MakeGrid({StepRow(0), SimpleRung(NO(1, 1), OUT(2, 1)), StepRow(1), TimerRow(1, 30),
                             {{W, W, W, W, W, W, W, W}, OUT(2, 2), 0x80},
                             {{E, E, E, E, E, E, E, E}, MakeValue(9, 2, 3)},
                             SimpleRung(NO(1, 4), BR(81, 2))});
    LadderTranslation t = TranslateGrid(g);
    ASSERT_EQ(t.error, kLadderOk) << LadderErrorText(t.error);
    // After step 1's 130001 the timer row gives 141030, the output-only row 070202, the next row's
    // coil 090203, and the last rung its contact 010104 and the branch 128102.
    EXPECT_EQ(ProgramText(t.codes),
              (Codes{"130000", "010101", "070201", "130001", "141030", "070202", "090203", "010104", "128102"}));
}

TEST(TranslateTest, NestedBlocksUseBlockOperations)
{
    // (A . B) | C in series with (D | E . F)
    LadderGrid g = MakeGrid({StepRow(0),
                             {{NO(1, 1), NO(1, 2), NO(1, 4), W, W, W, W, W}, OUT(2, 1), 0x0A},
                             {{NO(1, 3), W, NO(1, 5), NO(1, 6), E, E, E, E}}});
    LadderTranslation t = TranslateGrid(g);
    ASSERT_EQ(t.error, kLadderOk) << LadderErrorText(t.error);
    // A, B and C form the first block (010101, 030102, 050103); D and E each load alone (010104,
    // 010105), F goes in series with E (030106), 050000 joins D with E and F, and 030000 puts that
    // block in series with the first.
    EXPECT_EQ(ProgramText(t.codes), (Codes{"130000", "010101", "030102", "050103", "010104", "010105", "030106",
                                           "050000", "030000", "070201"}));
}

TEST(TranslateTest, OpenContactOnBlock00Terminal00CannotBeSeries)
{
    // NO(0, 0) in series at column 1 is refused, and its own cell is reported.
    LadderGrid g = MakeGrid({StepRow(0), {{NO(1, 1), NO(0, 0), W, W, W, W, W, W}, OUT(2, 1)}});
    LadderTranslation t = TranslateGrid(g);
    EXPECT_EQ(t.error, kErrCannotTranslate);
    EXPECT_EQ(t.errorPos, (GridPos{1, 1}));
}

// ------------------------------------------------------------ the 89-code limit

LadderGrid GridWithCodes(int rungs, bool extraStep)
{
    // One step-0 code plus two codes per rung, a contact and an output; i % 100 keeps each group
    // and item within two digits, and the optional step row adds one more code.
    LadderGrid g = MakeGrid({StepRow(0)});
    for (int i = 0; i < rungs; ++i) {
        g.Cell(1 + i, 0) = NO(1, i % 100);
        for (int c = 1; c < kLadderCols; ++c) g.Cell(1 + i, c) = W;
        g.g_ladderCoils[1 + i] = OUT(2, i % 100);
    }
    if (extraStep) {
        const int r = 1 + rungs;
        g.Cell(r, 0) = STEP(1);
        for (int c = 1; c < kLadderCols; ++c) g.Cell(r, c) = W;
        g.g_ladderCoils[r] = kCoilWire;
    }
    return g;
}

TEST(TranslateLimitTest, EightyNinthCodeAcceptedNinetiethRefused)
{
    LadderGrid full = GridWithCodes(44, false);   // 1 + 44 * 2 = 89 codes
    LadderTranslation t = TranslateGrid(full);
    ASSERT_EQ(t.error, kLadderOk) << LadderErrorText(t.error);
    EXPECT_EQ(t.count, 89);
    EXPECT_EQ(CodeText(t.codes[88]), "070243");   // no room for the end code

    // The step row is the 90th code and is reported at its own cell, (45, 0).
    LadderGrid over = GridWithCodes(44, true);
    t = TranslateGrid(over);
    EXPECT_EQ(t.error, kErrItemOverflow);
    EXPECT_EQ(t.errorPos, (GridPos{45, 0}));

    // The 90th code inside a rung is named by its element.
    LadderGrid inRung = GridWithCodes(44, false);
    // A second contact on the last rung, row 44, makes that rung's output the 90th code, so the
    // coil column 8 of row 44 is reported.
    inRung.Cell(44, 1) = NC(5, 5);
    t = TranslateGrid(inRung);
    EXPECT_EQ(t.error, kErrItemOverflow);
    EXPECT_EQ(t.errorPos, (GridPos{44, 8}));
}

// ------------------------------------------------------------ normalisation passes

struct PassCase {
    const char* name;
    // One normalisation pass, applied alone to input in place and compared whole against want.
    void (*pass)(LadderGrid&);
    LadderGrid input;
    LadderGrid want;
};

std::vector<PassCase> PassCases()
{
    // In the pass cases the third field is the line mask: RedrawOutputBranches moves a wire-only
    // branch's line to bit 0x80 and empties that row, while CloseOutputGaps removes a coil-line
    // row that has no coil.
    const RowSpec rung = SimpleRung(NO(1, 1), OUT(2, 1));
    const RowSpec emptyRow = {{E, E, E, E, E, E, E, E}};
    return {
        {"RemoveEmptyRowsMovesRowsUpWithCoilsAndLines", RemoveEmptyRows,
         MakeGrid({StepRow(0), {{E, E, E, E, E, E, E, E}, kCoilWire},
                   {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x01}, {{NO(1, 2), E, E, E, E, E, E, E}}}),
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x01},
                   {{NO(1, 2), E, E, E, E, E, E, E}}})},
        // The line below row 1 ends in the empty row 2; it must not reach row 3.
        {"RemoveEmptyRowsDoesNotJoinALineEndingInTheRemovedRow", RemoveEmptyRows,
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x01}, emptyRow,
                   SimpleRung(NO(1, 2), OUT(2, 2))}),
         MakeGrid({StepRow(0), rung, SimpleRung(NO(1, 2), OUT(2, 2))})},
        {"RedrawOutputBranchesMovesBranchToCoilColumn", RedrawOutputBranches,
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x08},
                   {{E, E, E, E, W, W, W, W}, OUT(2, 2)}}),
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x80}, {emptyRow.cells, OUT(2, 2)}})},
        {"RedrawOutputBranchesKeepsBranchWithContactsRightOfIt", RedrawOutputBranches,
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, NO(1, 5), W, W, W}, OUT(2, 1), 0x08},
                   {{E, E, E, E, W, W, W, W}, OUT(2, 2)}}),
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, NO(1, 5), W, W, W}, OUT(2, 1), 0x08},
                   {{E, E, E, E, W, W, W, W}, OUT(2, 2)}})},
        // A line from a timer row to the rung below is no output branch of the rung above.
        {"RedrawOutputBranchesStaysInsideItsRung", RedrawOutputBranches,
         MakeGrid({StepRow(0), rung, StepRow(1), {{TIMER(1, 10), W, W, W, W, W, W, W}, kCoilWire, 0x01}, rung}),
         MakeGrid({StepRow(0), rung, StepRow(1), {{TIMER(1, 10), W, W, W, W, W, W, W}, kCoilWire, 0x01}, rung})},
        {"RemoveWireOnlyParallelsDropsTheWireLoop", RemoveWireOnlyParallels,
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x0A}, {{E, E, W, W, E, E, E, E}}}),
         MakeGrid({StepRow(0), rung, emptyRow})},
        {"RemoveWireOnlyParallelsKeepsAParallelContact", RemoveWireOnlyParallels,
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x0A},
                   {{E, E, NC(1, 2), W, E, E, E, E}}}),
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x0A},
                   {{E, E, NC(1, 2), W, E, E, E, E}}})},
        {"CloseOutputGapsMovesOutputUpTheCoilLine", CloseOutputGaps,
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x80},
                   {emptyRow.cells, kCoilNone, 0x80}, {emptyRow.cells, OUT(2, 2)}}),
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x80}, {emptyRow.cells, OUT(2, 2)}})},
        // The line at the right edge of column 2 splits row 1 into 0..2 and 3..7.
        {"CompactSeriesSegmentsMovesContactsLeftWithinSegments", CompactSeriesSegments,
         MakeGrid({StepRow(0), {{W, NO(1, 1), W, W, NO(1, 2), W, W, W}, OUT(2, 1), 0x04},
                   {{NO(1, 3), W, W, E, E, E, E, E}}}),
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, NO(1, 2), W, W, W, W}, OUT(2, 1), 0x04},
                   {{NO(1, 3), W, W, E, E, E, E, E}}})},
        // A parallel row that stops short keeps its gap: filling it would short the rung.
        {"CompactSeriesSegmentsLeavesEmptyCellsEmpty", CompactSeriesSegments,
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x81},
                   {{NO(1, 2), E, E, E, E, E, E, E}, OUT(2, 2)}}),
         MakeGrid({StepRow(0), {{NO(1, 1), W, W, W, W, W, W, W}, OUT(2, 1), 0x81},
                   {{NO(1, 2), E, E, E, E, E, E, E}, OUT(2, 2)}})},
    };
}

class NormalisePassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(NormalisePassTest, GivesExpectedGrid)
{
    PassCase c = GetParam();
    // Runs one pass alone, so the expected grid reflects that pass only.
    c.pass(c.input);
    EXPECT_EQ(c.input, c.want);
}

INSTANTIATE_TEST_SUITE_P(Ladder, NormalisePassTest, ::testing::ValuesIn(PassCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NormaliseTest, TranslationShowsNormalisedGrid)
{
    LadderGrid g = MakeGrid({StepRow(0),
                             {{E, E, E, E, E, E, E, E}},
                             {{W, NO(1, 1), W, W, W, W, W, W}, OUT(2, 1)}});
    LadderTranslation t = TranslateGrid(g);
    ASSERT_EQ(t.error, kLadderOk) << LadderErrorText(t.error);
    // TranslateGrid leaves the caller's grid normalised: the empty row 1 is removed, and the
    // contact moves from column 1 to column 0.
    EXPECT_EQ(g, MakeGrid({StepRow(0), SimpleRung(NO(1, 1), OUT(2, 1))}));
}

// ------------------------------------------------------------ TranslateLadder and its modes

struct LadderFixture : ::testing::Test {
    LadderContext ctx;
    StepTable table;
    FakeCheck check;
    FakePrompt prompt;

    void SetUp() override
    {
        // Group 83's row holds an older program ending in 000000, and row 81 a single step code,
        // so tests can see that only the context's group row is replaced.
        ctx.g_seqGroup = 83;
        (*table.Row(83))[0] = MakeStepCode("130000");
        (*table.Row(83))[1] = MakeStepCode("010909");
        (*table.Row(83))[2] = MakeStepCode("070909");
        (*table.Row(83))[3] = MakeStepCode("000000");
        (*table.Row(81))[0] = MakeStepCode("130000");
        // The backup matches the table, as after an earlier commit.
        ctx.g_stepTableBackup = table;
        static_cast<LadderGrid&>(ctx) = MakeGrid({StepRow(0), SimpleRung(NO(1, 1), OUT(2, 1))});
        ctx.g_ladderEdited = true;
    }
    void Reject()   // an edit that cannot be translated: the rung lost its coil
    {
        // Without a coil, row 1 leads nowhere and translation fails with kErrNotConnected at (1,
        // 7), the rung's last cell.
        ctx.g_ladderCoils[1] = kCoilNone;
    }
};

TEST_F(LadderFixture, TranslatedCodesReplaceTheGroupRow)
{
    EXPECT_EQ(TranslateLadder(ctx, table, check, prompt, kTranslateReport), 0);
    EXPECT_EQ(ProgramText(*table.Row(83)), (Codes{"130000", "010101", "070201"}));
    EXPECT_EQ(CodeText((*table.Row(83))[3]), "000000");
    // Group 81's row is left as it was.
    EXPECT_EQ((*table.Row(81))[0], MakeStepCode("130000"));
    EXPECT_TRUE(prompt.shown.empty());
    // The sequence check sees exactly the translated codes, in program order.
    EXPECT_EQ(check.seen, (Codes{"130000", "010101", "070201"}));
}

TEST_F(LadderFixture, RejectedDiagramLeavesTableAsItWasInEveryMode)
{
    Reject();
    for (int mode : {kTranslateAsk, kTranslateReport, kTranslateSilent}) {
        // Each mode is compared with a copy taken just before its call, so one mode's result
        // cannot mask another's.
        StepTable before = table;
        prompt.shown.clear();
        EXPECT_EQ(TranslateLadder(ctx, table, check, prompt, mode), kErrNotConnected);
        EXPECT_EQ(table, before);
        if (mode == kTranslateSilent) {
            EXPECT_TRUE(prompt.shown.empty());
        } else {
            ASSERT_EQ(prompt.shown.size(), 1u);
            EXPECT_EQ(prompt.shown[0].id, 8229);
            EXPECT_EQ(prompt.shown[0].text, "Connection is not completed.");
            // The error cell is checked only in the modes that report; silent mode leaves it
            // alone, as the next test shows.
            EXPECT_EQ(ctx.g_ladderErrorPos, (GridPos{1, 7}));
        }
    }
}

TEST_F(LadderFixture, SilentModeChangesNothing)
{
    // Normalisation would move the contact to column 0; the query must not.
    static_cast<LadderGrid&>(ctx) =
        MakeGrid({StepRow(0), {{W, NC(4, 4), W, W, W, W, W, W}, OUT(2, 1)}, {{E, E, E, E, E, E, E, E}}});
    const LadderGrid grid = ctx.Grid();
    const StepTable before = table;
    ctx.g_ladderErrorPos = {7, 7};
    // Silent mode translates without writing back: the table, the grid, the error cell and the
    // pending flag all stay as they were.
    EXPECT_EQ(TranslateLadder(ctx, table, check, prompt, kTranslateSilent), 0);
    EXPECT_EQ(table, before);
    EXPECT_EQ(ctx.Grid(), grid);
    EXPECT_EQ(ctx.g_ladderErrorPos, (GridPos{7, 7}));
    EXPECT_TRUE(ctx.g_ladderEdited);

    // Refusing 020404 shows that silent mode checks the normalised codes: NC(4, 4), moved to
    // column 0, loads as 02 instead of going in series; the result is 1, still with no box shown.
    check.refused = {"020404"};
    EXPECT_EQ(TranslateLadder(ctx, table, check, prompt, kTranslateSilent), 1);
    EXPECT_EQ(table, before);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(LadderFixture, FailingSequenceCheckByMode)
{
    // NO(5, 5) at column 1 goes in series as 030505, the third code.
    ctx.Cell(1, 1) = NO(5, 5);
    check.refused = {"030505", "070201"};

    // Report: every failing code shown, result 1, codes written.
    EXPECT_EQ(TranslateLadder(ctx, table, check, prompt, kTranslateReport), 1);
    ASSERT_EQ(prompt.shown.size(), 2u);
    // It13 and It14 are the item numbers of the third and fourth codes, counted from 11 just as
    // storedStep in the commit test reads them.
    EXPECT_EQ(prompt.shown[0].text, "Error in sequence connection. ( It13 Dt=030505)");
    EXPECT_EQ(prompt.shown[1].text, "Error in sequence connection. ( It14 Dt=070201)");
    // Report mode still writes the codes despite the failures.
    EXPECT_EQ(ProgramText(*table.Row(83)), (Codes{"130000", "010101", "030505", "070201"}));

    // Ask: OK on each goes on and accepts.
    prompt.shown.clear();
    EXPECT_EQ(TranslateLadder(ctx, table, check, prompt, kTranslateAsk), 0);
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_TRUE(prompt.shown[0].question);
    EXPECT_EQ(prompt.shown[0].text,
              "Error in sequence connection. Do you want to continue? ( It13 Dt=030505)");
    // The string table's entries, which the tool's prompt shows, read the same in both languages.
    const res::MessageArgs args{std::int64_t{13}, std::string("030505")};
    for (const res::Language l : {res::Language::English, res::Language::Japanese}) {
        const std::string ask = res::message(kMsgSeqConnectionAsk, l, args);
        const std::string report = res::message(kMsgSeqConnectionReport, l, args);
        EXPECT_EQ(ask.substr(ask.rfind('(')), "( It13 Dt=030505)");
        EXPECT_EQ(report.substr(report.rfind('(')), "( It13 Dt=030505)");
    }
    EXPECT_EQ(res::message(kMsgSeqConnectionAsk, res::Language::English, args), prompt.shown[0].text);

    // Ask: Cancel ends at once with 1.
    prompt.shown.clear();
    // The first answer is Cancel, so only one question is asked before the call returns 1.
    prompt.answers = {false};
    EXPECT_EQ(TranslateLadder(ctx, table, check, prompt, kTranslateAsk), 1);
    EXPECT_EQ(prompt.shown.size(), 1u);
}

TEST_F(LadderFixture, SettleCommitsTranslatedEdit)
{
    // Settling translates, writes row 83, clears the pending flag and copies the table into the
    // backup.
    EXPECT_EQ(SettleLadderEdit(ctx, table, check, prompt), LadderSettle::Committed);
    EXPECT_FALSE(ctx.g_ladderEdited);
    EXPECT_EQ(ProgramText(*table.Row(83)), (Codes{"130000", "010101", "070201"}));
    EXPECT_EQ(ctx.g_stepTableBackup, table);
    // Nothing further to settle.
    EXPECT_EQ(SettleLadderEdit(ctx, table, check, prompt), LadderSettle::Nothing);
}

TEST_F(LadderFixture, SettleRefusesRejectedEditAndPointsAtIt)
{
    Reject();
    StepTable before = table;
    // A refused settle moves the cursor to the error cell (1, 7) and requests a scroll to row 1,
    // while the table and its backup stay as they were.
    EXPECT_EQ(SettleLadderEdit(ctx, table, check, prompt), LadderSettle::Refused);
    EXPECT_EQ(table, before);
    EXPECT_TRUE(ctx.g_ladderEdited);
    EXPECT_EQ(ctx.g_ladderCursor, (GridPos{1, 7}));
    EXPECT_EQ(ctx.g_ladderScrollRequest, 1);
    EXPECT_EQ(ctx.g_stepTableBackup, before);
}

TEST_F(LadderFixture, SettleCancelledAtSequenceCheckKeepsTable)
{
    check.refused = {"070201"};
    prompt.answers = {false};
    StepTable before = table;
    // Cancel at the sequence check refuses the edit too, leaving the table and the pending flag
    // untouched.
    EXPECT_EQ(SettleLadderEdit(ctx, table, check, prompt), LadderSettle::Refused);
    EXPECT_EQ(table, before);
    EXPECT_TRUE(ctx.g_ladderEdited);
}

TEST_F(LadderFixture, SettleWithoutPendingEditTouchesNothing)
{
    ctx.g_ladderEdited = false;
    // Reject makes the grid untranslatable, yet with no pending flag nothing is translated or
    // shown.
    Reject();
    StepTable before = table;
    EXPECT_EQ(SettleLadderEdit(ctx, table, check, prompt), LadderSettle::Nothing);
    EXPECT_EQ(table, before);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(PointCursorTest, ScrollNeverRunsPastLastRow)
{
    struct Case {
        int row;
        bool comments;
        int scroll;
    };
    // Without comments the scroll stops at 79, so rows 80 and 88 both request 79; with comments
    // the limit is 83, so row 84 requests 83; lower rows scroll to themselves.
    for (Case c : {Case{5, false, 5}, Case{79, false, 79}, Case{80, false, 79}, Case{88, false, 79},
                   Case{83, true, 83}, Case{84, true, 83}}) {
        LadderContext ctx;
        ctx.g_ladderShowComments = c.comments;
        ctx.g_ladderErrorPos = {c.row, 3};
        PointCursorAtLadderError(ctx);
        // The cursor takes the error's row and column unchanged; only the scroll request is
        // clamped.
        EXPECT_EQ(ctx.g_ladderCursor, (GridPos{c.row, 3}));
        EXPECT_EQ(ctx.g_ladderScrollRequest, c.scroll) << c.row;
    }
}

}  // namespace
}  // namespace kravin::ladder

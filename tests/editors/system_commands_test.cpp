// The system configuration commands on the sample tables: placing, removing and
// counting cards, their refusals and questions, and undo/redo of each change.
#include "blocks/block_setting_logic.h"
#include "group_records.h"
#include "scripted_prompt.h"
#include "small_dialog_logic.h"
#include "system_commands.h"
#include "temp_dir.h"
#include "unit_fixture.h"
#include "unit_undo_host.h"

#include <deque>
#include <fstream>
#include <map>

namespace kravin::editors {
namespace {

using model::Answer;

// Dialog answers in order; an unscripted dialog fails the test and cancels.
class ScriptedDialogs : public SystemDialogs {
public:
    // Each queue is consumed front first, one entry per dialog shown. A nullopt entry stands for
    // the user cancelling that dialog.
    std::deque<std::optional<ModelChoice>> models;
    std::deque<std::optional<int>> rnh6Types;
    std::deque<std::optional<std::string>> ids;
    std::deque<std::optional<int>> counts;
    std::deque<std::optional<std::string>> versions;
    // Filled by cardCount, so tests can check the range and proposal each dialog was opened with.
    std::vector<CardCountRange> ranges;  // the count dialogs shown

    std::optional<ModelChoice> selectModel(int, int) override { return next(models, "model"); }
    std::optional<int> selectRnh6Type() override { return next(rnh6Types, "RNH6 type"); }
    std::optional<std::string> inputId(const std::string&) override { return next(ids, "ID"); }
    std::optional<int> cardCount(const CardCountRange& range) override
    {
        ranges.push_back(range);
        return next(counts, "card count");
    }
    std::optional<std::string> selectVersion(int, int) override { return next(versions, "version"); }

private:
    // Running out of answers fails the test but still returns nullopt, so the command under test
    // takes its cancel path.
    template <class T>
    static std::optional<T> next(std::deque<std::optional<T>>& q, const char* what)
    {
        if (q.empty()) {
            ADD_FAILURE() << "unscripted " << what << " dialog";
            return std::nullopt;
        }
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

class SystemCommandsTest : public test::UnitFixture {
protected:
    void SetUp() override
    {
        UnitFixture::SetUp();
        host = std::make_unique<model::UnitUndoHost>(*unit);
        host->modified = [this] { ++modifiedCount; };
        undo = std::make_unique<model::CStationUndo>(*host);
        SystemCommandHooks hooks;
        hooks.setModified = [this] { ++modifiedCount; };
        // These hooks count modifications. One test replaces commands to add a block terminal
        // hook.
        commands = std::make_unique<SystemCommands>(*unit, *undo, prompt, dialogs, hooks);
    }

    // Sets the current station and card, then selects the unit, as a user click would before a
    // command.
    void select(int s, int card)
    {
        unit->g_curStation = s;
        unit->g_curCard = card;
        unit->SelectCurrentUnit();
    }

    // Queues the model dialog answer and runs ChangeDevice. Any further question the command asks
    // must already be scripted.
    SystemCommands::Result place(int s, int card, const std::string& kind, const std::string& version = "1.00")
    {
        select(s, card);
        dialogs.models.push_back(SystemDialogs::ModelChoice{kind, version});
        return commands->ChangeDevice();
    }

    std::string kindAt(int s, int card) { return unit->unitKindName(s, card); }

    // Every file of the work folder with its bytes.
    std::map<std::string, std::string> files()
    {
        return test::folderContents(work.str());
    }

    // The tables and the unit files, to compare a state with another.
    struct State {
        std::string tables;
        std::map<std::string, std::string> files;
        bool operator==(const State&) const = default;
    };
    // Encodes kind, version index, unit text and x,y of every slot, the station slot (card 0)
    // included, into one string. Together with the file contents, equal states mean nothing
    // changed.
    State state()
    {
        std::string t;
        for (int s = 0; s < model::kStations; ++s)
            for (int c = 0; c <= model::kCardSlots; ++c) {
                const int k = unit->unitKind(s, c);
                const int v = unit->unitVersionIndex(s, c);
                // Card tables are zero-based, so card c reads index c - 1.
                const std::string& text = c == 0 ? tables.stationUnitText[s] : tables.cardUnitText[s][c - 1];
                const int x = c == 0 ? tables.stationX[s] : tables.cardX[s][c - 1];
                const int y = c == 0 ? tables.stationY[s] : tables.cardY[s][c - 1];
                t += std::to_string(k) + "/" + std::to_string(v) + "/" + text + "/" + std::to_string(x) + "," +
                     std::to_string(y) + ";";
            }
        return {t, files()};
    }

    // A V8RTU station at s with cards 1..n, all of version.
    void remoteStation(int s, int n, const std::string& version)
    {
        // The station text is n as one hex digit, so remoteStation(4, 6, ...) gives "6".
        placeStation(s, "V8RTU", version, 0, 0, std::string(1, "0123456789ABCDEF"[n]));
        for (int c = 1; c <= n; ++c) placeCard(s, c, "V8RTU", version);
    }

    test::ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    std::unique_ptr<model::UnitUndoHost> host;
    std::unique_ptr<model::CStationUndo> undo;
    std::unique_ptr<SystemCommands> commands;
    int modifiedCount = 0;
};

TEST_F(SystemCommandsTest, RemovingARemoteCardRemovesItAndTheCardsAfterItAndUndoesAsOne)
{
    remoteStation(4, 6, "2.00");
    const State before = state();
    select(4, 3);
    // RemoveDevice asks ConfirmDelete first; the scripted answer is Ok.
    prompt.answer(sysmsg::ConfirmDelete, Answer::Ok);
    EXPECT_EQ(commands->RemoveDevice(), SystemCommands::Result::Done);
    // Removing card 3 of six also removes cards 4..6, so the station's count text drops to "2".
    EXPECT_EQ(tables.stationUnitText[4], "2");
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(kindAt(4, c).empty(), c >= 3) << c;
    EXPECT_GT(modifiedCount, 0);

    ASSERT_TRUE(commands->canUndo());
    // A single undo brings back all four cards and the count "6".
    EXPECT_EQ(commands->Undo(), SystemCommands::Result::Done);
    EXPECT_EQ(state().tables, before.tables);
    EXPECT_EQ(tables.stationUnitText[4], "6");
}

TEST_F(SystemCommandsTest, RemovingIsAskedFirstAndCancelKeepsEverything)
{
    placeCard(2, 5, "QV200");
    const State before = state();
    select(2, 5);
    prompt.answer(sysmsg::ConfirmDelete, Answer::Cancel);
    EXPECT_EQ(commands->RemoveDevice(), SystemCommands::Result::Cancelled);
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(commands->canUndo());
}

TEST_F(SystemCommandsTest, RemoteCardsFollowTheStationVersion)
{
    struct Case {
        std::string stationVersion;
        int card;
        std::string cardVersion;
        bool placed;
    } cases[] = {
        {"1.00", 9, "1.00", false},  // a 1.00 station takes 8 cards
        {"1.00", 8, "1.00", true},
        {"2.00", 9, "2.00", true},
        {"2.00", 3, "1.00", false},  // another version than the station's
    };
    for (const Case& c : cases) {
        // Each case starts from empty tables and fills cards 1..card-1, so the placed card extends
        // an unbroken run.
        tables.clear();
        remoteStation(1, c.card - 1, c.stationVersion);
        prompt.clearLog();
        const auto r = place(1, c.card, "V8RTU", c.cardVersion);
        EXPECT_EQ(r == SystemCommands::Result::Done, c.placed) << c.stationVersion << " card " << c.card;
        EXPECT_EQ(!kindAt(1, c.card).empty(), c.placed);
        if (!c.placed) {
            // A refusal shows CannotApply and nothing else.
            EXPECT_EQ(prompt.ids(), std::vector<int>{sysmsg::CannotApply});
        }
    }
}

TEST_F(SystemCommandsTest, TwoSlotCardTakesTwoSlotsIsRefusedOnTheLastAndGoesWhole)
{
    // Slot 16 has no next slot for the second half.
    EXPECT_EQ(place(0, 16, "QV200W"), SystemCommands::Result::Refused);
    EXPECT_TRUE(kindAt(0, 16).empty());
    EXPECT_FALSE(commands->canUndo());

    // The next slot is taken by another card.
    placeCard(0, 8, "QV200");
    // The two-slot QV210W on card 7 needs card 8, which the QV200 holds.
    EXPECT_EQ(place(0, 7, "QV210W"), SystemCommands::Result::Refused);
    EXPECT_TRUE(kindAt(0, 7).empty());

    ASSERT_EQ(place(0, 3, "QV200W"), SystemCommands::Result::Done);
    EXPECT_TRUE(editors::modelIs(kindAt(0, 3), "QV200W"));
    EXPECT_TRUE(editors::modelIs(kindAt(0, 4), "QV200W"));
    EXPECT_EQ(tables.cardUnitText[0][2], "");
    // The second half is marked by the text "\x01" in its own slot.
    EXPECT_EQ(tables.cardUnitText[0][3], std::string(1, '\x01'));

    select(0, 3);
    prompt.answer(sysmsg::ConfirmDelete, Answer::Ok);
    // Removing from the left half removes both halves, while the QV200 on card 8 stays.
    ASSERT_EQ(commands->RemoveDevice(), SystemCommands::Result::Done);
    EXPECT_TRUE(kindAt(0, 3).empty());
    EXPECT_TRUE(kindAt(0, 4).empty());
    EXPECT_EQ(kindAt(0, 8).substr(0, 5), "QV200");
}

TEST_F(SystemCommandsTest, VirtualCardCountSetsThePatternAndTheFollowingSlots)
{
    dialogs.counts.push_back(3);
    ASSERT_EQ(place(5, 2, "TQRQ"), SystemCommands::Result::Done);
    // Three virtual cards after card 2 give the pattern "11100" and fill cards 3..5.
    EXPECT_EQ(tables.cardUnitText[5][1], "11100");
    for (int c = 3; c <= 5; ++c) EXPECT_TRUE(editors::modelIs(kindAt(5, c), "TQRQ$")) << c;
    EXPECT_TRUE(kindAt(5, 6).empty());
    ASSERT_EQ(dialogs.ranges.size(), 1u);
    EXPECT_EQ(dialogs.ranges[0].maximum, 5);
    // The maximum of 5 follows from cardCountRange: min(5, 16 - 2).
    EXPECT_EQ(dialogs.ranges[0].current, 5);  // a new card on an empty slot: the most it may have

    select(5, 2);
    dialogs.counts.push_back(0);
    ASSERT_EQ(commands->ChangeCardCount(), SystemCommands::Result::Done);
    // A count of 0 clears the pattern and every following virtual card.
    EXPECT_EQ(tables.cardUnitText[5][1], "00000");
    for (int c = 3; c <= 7; ++c) EXPECT_TRUE(kindAt(5, c).empty()) << c;
    // The proposal counts the '1's in the pattern: "11100" gives 3.
    EXPECT_EQ(dialogs.ranges[1].current, 3);  // proposed: the cards present

    // A card in the way of a virtual card is never overwritten.
    placeCard(5, 4, "QV200");
    select(5, 2);
    dialogs.counts.push_back(4);
    // Card 4 holds a QV200, so a count of 4 is refused and the pattern stays "00000".
    EXPECT_EQ(commands->ChangeCardCount(), SystemCommands::Result::Refused);
    EXPECT_EQ(tables.cardUnitText[5][1], "00000");
    EXPECT_EQ(kindAt(5, 4).substr(0, 5), "QV200");
}

TEST_F(SystemCommandsTest, VirtualCardCountProposesWhatTheSlotHoldsOrTheMost)
{
    struct Case {
        int card;
        const char* before;  // the card in the slot, or none
        const char* text;    // its unit text
        const char* placed;
        int maximum, proposed;
    };
    const Case cases[] = {
        {2, nullptr, "", "TQRQ", 5, 5},          // an empty slot
        {12, nullptr, "", "TQRC", 4, 4},
        {2, "QV200", "", "TQRC", 5, 5},          // another card
        {2, "TQRQ", "10110", "TQRC", 5, 3},      // a TQRQ with three virtual cards
        {3, "TQRC", "00000", "TQRQ", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "empty") + " to " + c.placed);
        // Tables are reset for each case. A slot that already holds a card needs the
        // PartOfDataLost question answered Ok before the new card is placed.
        tables = {};
        dialogs.ranges.clear();
        if (c.before) {
            placeCard(6, c.card, c.before, "1.00", 0, 0, c.text);
            prompt.answer(sysmsg::PartOfDataLost, Answer::Ok);
        }
        dialogs.counts.push_back(0);
        EXPECT_EQ(place(6, c.card, c.placed), SystemCommands::Result::Done);
        ASSERT_EQ(dialogs.ranges.size(), 1u);
        EXPECT_EQ(dialogs.ranges[0].maximum, c.maximum);
        EXPECT_EQ(dialogs.ranges[0].current, c.proposed);
    }
}

TEST_F(SystemCommandsTest, ChangingADeviceCarriesItsValuesOverToTheNewVersion)
{
    SystemCommandHooks hooks;
    // This hook rebuilds block terminals from the first saved group record, so the change runs the
    // terminal rebuild.
    hooks.rebuildBlockTerminals = [this] { blocks::RebuildBlockTerminals(*unit, prompt, model::savedGroupRecords()[0]); };
    commands = std::make_unique<SystemCommands>(*unit, *undo, prompt, dialogs, hooks);
    placeCard(3, 2, "QV200");
    writeUnit(3, 1, {{0, "00SYS"}, {31, "76PVA"}}, {{31, 7, "5.00"}});

    prompt.answer(sysmsg::PartOfDataLost, Answer::Ok);
    ASSERT_EQ(place(3, 2, "QV200", "1.10"), SystemCommands::Result::Done);
    char head[500] = {};
    ASSERT_EQ(KRAVinA_Data_Get(3, 1, head, work.str().c_str()), 0);
    // Block codes are 5 bytes each in the unit head, so block 31's code starts at 5*31.
    EXPECT_EQ(std::string(head + 5 * 31, 5), "76PVA");
    // The value written for version 1.00 survives the change to 1.10.
    EXPECT_EQ(test::readItemText(31, 7), "5.00");  // the new default would read "1.00"
}

TEST_F(SystemCommandsTest, CancelAtTheReplaceQuestionChangesNothing)
{
    placeCard(3, 2, "QV200");
    writeUnit(3, 1, {{0, "00SYS"}, {1, "01PID"}}, {{1, 20, "KEEP"}});
    const State before = state();
    select(3, 2);
    dialogs.models.push_back(SystemDialogs::ModelChoice{"QV210", "1.00"});
    prompt.answer(sysmsg::PartOfDataLost, Answer::Cancel);
    EXPECT_EQ(commands->ChangeDevice(), SystemCommands::Result::Cancelled);
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(commands->canUndo());
    // No modification was reported, so cancelling at the question leaves the work untouched.
    EXPECT_EQ(modifiedCount, 0);
}

TEST_F(SystemCommandsTest, PlaceUndoRedoGiveBackTheSameTablesAndFiles)
{
    placeStation(0, "63NW");
    const State before = state();
    ASSERT_EQ(place(0, 1, "QV200"), SystemCommands::Result::Done);
    const State after = state();
    EXPECT_NE(after, before);
    // Card 1 maps to unit index 0. Placing it writes 00SYS in block 0, 94SSW in block 80 and some
    // code in block 1.
    EXPECT_EQ(unitCode(0, 0, 0), "00SYS");
    EXPECT_EQ(unitCode(0, 0, 80), "94SSW");
    EXPECT_FALSE(unitCode(0, 0, 1).empty());

    ASSERT_EQ(commands->Undo(), SystemCommands::Result::Done);
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(commands->canRedo());
    ASSERT_EQ(commands->Redo(), SystemCommands::Result::Done);
    EXPECT_EQ(state(), after);
    // With the redo stack used up, Redo returns Cancelled, not Refused.
    EXPECT_EQ(commands->Redo(), SystemCommands::Result::Cancelled);  // nothing further
}

TEST_F(SystemCommandsTest, PlacedCardCarriesItsNumberAsPasteWritesIt)
{
    placeStation(0, "63NW");
    // Card slot k shows k - 1 as one upper-case hex digit, the form paste writes.
    for (const auto& [card, number] : std::vector<std::pair<int, std::string>>{{1, "0"}, {10, "9"}, {12, "B"}, {16, "F"}}) {
        ASSERT_EQ(place(0, card, "QV200"), SystemCommands::Result::Done) << card;
        EXPECT_EQ(unitItem(0, card - 1, 0, 51), number) << card;
    }
}

TEST_F(SystemCommandsTest, RemoteStationCountsAndVersionChange)
{
    // A new station asks for its card count (mode 1 for version 1).
    select(6, 0);
    dialogs.models.push_back(SystemDialogs::ModelChoice{"V8RTU", "1.00"});
    dialogs.counts.push_back(4);
    ASSERT_EQ(commands->ChangeDevice(), SystemCommands::Result::Done);
    EXPECT_EQ(tables.stationUnitText[6], "4");
    ASSERT_EQ(dialogs.ranges.size(), 1u);
    // Mode 1 is the count dialog of a version 1 station, with at most 8 cards.
    EXPECT_EQ(dialogs.ranges[0].mode, 1);
    EXPECT_EQ(dialogs.ranges[0].maximum, 8);

    // The count goes up from card 1's kind and down again.
    placeCard(6, 1, "V8RTU", "1.00");
    tables.stationUnitText[6] = "1";
    select(6, 1);
    dialogs.counts.push_back(3);
    // Counting from card 1 adds cards 2 and 3 of card 1's kind, each with a unit starting with
    // 00SYS.
    ASSERT_EQ(commands->ChangeCardCount(), SystemCommands::Result::Done);
    EXPECT_EQ(tables.stationUnitText[6], "3");
    EXPECT_TRUE(editors::modelIs(kindAt(6, 3), "V8RTU"));
    EXPECT_EQ(unitCode(6, 2, 0), "00SYS");
    select(6, 0);
    dialogs.counts.push_back(1);
    // The same command run from the station slot lowers the count and removes card 2.
    ASSERT_EQ(commands->ChangeCardCount(), SystemCommands::Result::Done);
    EXPECT_EQ(tables.stationUnitText[6], "1");
    EXPECT_TRUE(kindAt(6, 2).empty());

    // A version change keeps the station and moves its cards to the version; it can be undone.
    const State beforeChange = state();
    select(6, 0);
    dialogs.models.push_back(SystemDialogs::ModelChoice{"V8RTU", "2.00"});
    prompt.answer(sysmsg::PartOfDataLost, Answer::Ok);
    ASSERT_EQ(commands->ChangeDevice(), SystemCommands::Result::Done);
    // After the change, both the station and card 1 resolve to the "2.00" entry of their master
    // version lists.
    EXPECT_EQ(masters.station.versions[tables.stationKind[6]][tables.stationVersion[6]], "2.00");
    EXPECT_EQ(masters.card.versions[tables.cardKind[6][0]][tables.cardVersion[6][0]], "2.00");
    ASSERT_TRUE(commands->canUndo());
    ASSERT_EQ(commands->Undo(), SystemCommands::Result::Done);
    EXPECT_EQ(state().tables, beforeChange.tables);
}

TEST_F(SystemCommandsTest, CardCountsOutsideTheirRangeAreRefused)
{
    // A count of 9 cards on a version 1 station cannot take the version.
    placeStation(7, "V8RTU", "2.00", 0, 0, "9");
    select(7, 0);
    dialogs.models.push_back(SystemDialogs::ModelChoice{"V8RTU", "1.00"});
    // The text "9" exceeds the 8 cards a 1.00 station takes, so the version change is refused with
    // TooManyCards.
    EXPECT_EQ(commands->ChangeDevice(), SystemCommands::Result::Refused);
    EXPECT_EQ(prompt.ids(), std::vector<int>{sysmsg::TooManyCards});

    // A text that holds no count is never used as one.
    prompt.clearLog();
    tables.stationUnitText[7] = "Z";
    select(7, 0);
    // A text that is no count is refused before any count dialog opens.
    EXPECT_EQ(commands->ChangeCardCount(), SystemCommands::Result::Refused);
    EXPECT_EQ(prompt.ids(), std::vector<int>{sysmsg::CannotApply});
    EXPECT_TRUE(dialogs.ranges.empty());
}

TEST_F(SystemCommandsTest, Rnh6StationGetsItsTypeAndTerminalBlocks)
{
    select(9, 0);
    dialogs.models.push_back(SystemDialogs::ModelChoice{"RNH6", "1.00"});
    dialogs.rnh6Types.push_back(13);
    ASSERT_EQ(commands->ChangeDevice(), SystemCommands::Result::Done);
    EXPECT_EQ(tables.stationUnitText[9], "R1");
    // Card -1 addresses the station's own unit. Type 13 fills blocks 11..18 with 34CAO and 19..26
    // with 33CAI, and leaves block 27 empty.
    EXPECT_EQ(unitCode(9, -1, 11), "34CAO");
    EXPECT_EQ(unitCode(9, -1, 18), "34CAO");
    EXPECT_EQ(unitCode(9, -1, 19), "33CAI");
    EXPECT_EQ(unitCode(9, -1, 26), "33CAI");
    EXPECT_EQ(unitCode(9, -1, 27), "");

    // Cancel at the type abandons.
    select(10, 0);
    dialogs.models.push_back(SystemDialogs::ModelChoice{"RNH6", "1.00"});
    dialogs.rnh6Types.push_back(std::nullopt);
    // Cancelling the type dialog leaves the station slot empty.
    EXPECT_EQ(commands->ChangeDevice(), SystemCommands::Result::Cancelled);
    EXPECT_TRUE(kindAt(10, 0).empty());
}

TEST_F(SystemCommandsTest, IdOfATjk5IsAskedOnPlacementAndChanged)
{
    select(11, 0);
    dialogs.models.push_back(SystemDialogs::ModelChoice{"TJK5", "1.00"});
    dialogs.ids.push_back(std::string("0042"));
    ASSERT_EQ(commands->ChangeDevice(), SystemCommands::Result::Done);
    // The ID is written to item 52 of block 0 in the station unit.
    EXPECT_EQ(unitItem(11, -1, 0, 52), "0042");

    select(11, 0);
    dialogs.ids.push_back(std::string("0777"));
    ASSERT_EQ(commands->ChangeIdNo(), SystemCommands::Result::Done);
    EXPECT_EQ(unitItem(11, -1, 0, 52), "0777");
    // ChangeIdNo is its own undo step; undoing brings back "0042".
    ASSERT_EQ(commands->Undo(), SystemCommands::Result::Done);
    EXPECT_EQ(unitItem(11, -1, 0, 52), "0042");

    // A unit whose ID item holds no four characters.
    placeStation(12, "TJK5");
    // The unit has block 0 but no item 52, so ChangeIdNo finds no ID and shows IdNotFound.
    writeUnit(12, -1, {{0, "00SYS"}});
    select(12, 0);
    prompt.clearLog();
    EXPECT_EQ(commands->ChangeIdNo(), SystemCommands::Result::Refused);
    EXPECT_EQ(prompt.ids(), std::vector<int>{sysmsg::IdNotFound});
}

TEST_F(SystemCommandsTest, SelectVersionReplacesOnlyForAnotherVersion)
{
    placeCard(1, 1, "QV200", "1.00");
    select(1, 1);
    dialogs.versions.push_back(std::string("1.00"));
    // Choosing the current version returns Done but asks nothing and records no undo step.
    EXPECT_EQ(commands->SelectVersion(), SystemCommands::Result::Done);
    EXPECT_FALSE(commands->canUndo());

    dialogs.versions.push_back(std::string("1.20"));
    // Another version replaces the card after the PartOfDataLost question, and the change can be
    // undone.
    prompt.answer(sysmsg::PartOfDataLost, Answer::Ok);
    ASSERT_EQ(commands->SelectVersion(), SystemCommands::Result::Done);
    EXPECT_EQ(masters.card.versions[tables.cardKind[1][0]][tables.cardVersion[1][0]], "1.20");
    EXPECT_TRUE(commands->canUndo());
}

TEST_F(SystemCommandsTest, SelectGroupListsTheGroupsOfTheUnitThatAllowACode)
{
    placeCard(1, 1, "QV200", "1.00");
    makeCurrent(1, 1);
    ASSERT_GT(unit->validBlockCount[1], 0);
    // Uses the first 5-character code among station 1's valid blocks.
    const std::string code(unit->validBlocks[1].data(), 5);
    const GroupChoice c = buildGroupChoice(code, *unit);
    EXPECT_NE(std::find(c.groups.begin(), c.groups.end(), "1"), c.groups.end());
    // A code no group allows gives an empty list.
    EXPECT_TRUE(buildGroupChoice("ZZZZZ", *unit).groups.empty());
}

TEST(CardCountDialog, RangesAndChecks)
{
    struct Case {
        int mode, card;
        std::string model, text;
        int current;
        int min, max, proposed;
    } cases[] = {
        {0, 16, "QV200   ", "", 0, 0, 0, 0},
        {0, 14, "QV200   ", "", 0, 0, 2, 2},
        {0, 3, "QV200   ", "", 0, 0, 5, 5},
        {0, 3, "TQRQ    ", "10110", 0, 0, 5, 3},
        {1, 0, "V8RTU   ", "", 6, 1, 8, 6},
        {2, 0, "V8RTU   ", "", 12, 1, 16, 12},
    };
    for (const Case& c : cases) {
        const CardCountRange r = cardCountRange(c.mode, c.card, c.model, c.text, c.current);
        EXPECT_EQ(r.minimum, c.min) << c.mode << "/" << c.card;
        EXPECT_EQ(r.maximum, c.max) << c.mode << "/" << c.card;
        EXPECT_EQ(r.current, c.proposed) << c.mode << "/" << c.card;
    }
    const CardCountRange registration = cardCountRange(1, 0, "V8RTU   ", "", 1);
    // Both 9 and 0 fall outside 1..8 and give 7105, while 8 is within and gives 0.
    EXPECT_EQ(checkCardCount(registration, 9), 7105);
    EXPECT_EQ(checkCardCount(registration, 0), 7105);
    EXPECT_EQ(checkCardCount(registration, 8), 0);
    // On card 16 the maximum is 0, so a count of 1 gives 7104.
    EXPECT_EQ(checkCardCount(cardCountRange(0, 16, "QV200   ", "", 0), 1), 7104);
    EXPECT_EQ(registration.captionId(), 9002);
    EXPECT_EQ(cardCountRange(0, 1, "", "", 0).labelId(), 9001);
}

TEST(ItemMissingDialog, DetailNamesGroupAndItem)
{
    // Group and item are each written as two digits with a leading zero.
    EXPECT_EQ(itemMissingDetail(3, 7), "(Gr03 It07)");
    EXPECT_EQ(itemMissingDetail(99, 0), "(Gr99 It00)");
}

}  // namespace
}  // namespace kravin::editors

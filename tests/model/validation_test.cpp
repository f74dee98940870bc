/*
 * Exercises model::ValidateItemInput, the block, step and contact reference checks, the TQRQ
 * terminal-kind check and the key rules against a unit built by UnitFixture. The input table
 * writes each row's type and range into one item definition. It then validates the row's text with
 * a ScriptedPrompt that records every message, and runs once more in quiet mode, which must reach
 * the same verdict without a message. The table runs a second time under a decimal-comma locale.
 * ReferenceTest writes blocks and item values into the unit and makes group 30 current. Several of
 * its tests check that a scan leaves the unit's current card, group, tables and selected
 * definition as they were.
 */
#include "validation.h"

#include "connections.h"
#include "scripted_prompt.h"
#include "unit_fixture.h"

#include <clocale>
#include <cstdio>

namespace kravin::test {
namespace {

using model::ReferenceError;

// One table row: the type and range to define, the text to validate, the message id expected on
// refusal (0 for acceptance), and the text the validation must leave behind when it accepts. The
// item defaults to 5, and every row keeps that default.
struct InputCase {
    const char* type;
    const char* range;
    const char* input;
    int message;          // 0 accepted
    const char* stored;   // accepted: the text to store
    int item = 5;
    int namedItem = -1;   // refused: the item the message names (-1 the checked one)
};

// Every item type: accepted, normalised and refused forms.
const InputCase kInputCases[] = {
    {"FA_FLOAT2", "", "anything", 0, "anything"},
    {"STATION", "00_FF", "ab", 0, "AB"},
    {"STATION", "00_3F;FE;FF", "3f", 0, "3F"},
    {"STATION", "00_3F;FE;FF", "fe", 0, "FE"},
    {"STATION", "00_3F;FE;FF", "40", 8118, ""},
    {"STATION", "00_3F;FE;FF", "FD", 8118, ""},
    {"STATION", "00_3F", "G1", 8119, ""},
    {"STATION", "00_3F", "1", 8117, ""},
    {"STATION", "00_3F", "100", 8117, ""},
    {"CARD", "0_F", "a", 0, "A"},
    {"CARD", "0_F", "G", 8119, ""},
    {"CARD", "0_F", "12", 8117, ""},
    {"CARD", "0_F", "", 8117, ""},
    {"GROUP", "00_99", "07", 0, "07"},
    {"GROUP", "10_20", "21", 8118, ""},
    {"GROUP", "00_99", "7", 8117, ""},
    {"GROUP", "00_99", "0x", 8119, ""},
    {"TEL_TARGET", "", "1611", 0, "1611"},
    {"TEL_TARGET", "", "0000", 0, "0000"},
    {"TEL_TARGET", "", "1610", 8118, ""},
    {"TEL_TARGET", "", "1711", 8118, ""},
    {"TEL_TARGET", "", "12a4", 8119, ""},
    {"TEL_TARGET", "", "123", 8117, ""},
    {"ANACOM", "", "0101", 0, "0101"},
    {"ITEMCOM", "", "01a1", 8119, ""},
    {"INTCH4", "", "101", 8117, ""},
    {"SEQ", "", "******", 0, "******"},
    {"SEQ", "", "010203", 0, "010203"},
    {"SEQ", "", "01020*", 8119, ""},
    {"SEQ", "", "12345", 8117, ""},
    {"47K_COM", "", "1132032", 0, "1132032"},
    {"47K_COM", "", "0000000", 0, "0000000"},
    {"47K_COM", "", "1032000", 8118, ""},
    {"47K_COM", "", "1133000", 8118, ""},
    {"47K_COM", "", "1100900", 8118, ""},
    {"47K_COM", "", "1100033", 8118, ""},
    {"47K_COM", "", "11000x0", 8119, ""},
    {"47K_COM", "", "11320320", 8117, ""},
    {"TQRC_COM", "", "0ff011", 0, "0FF011"},
    {"TQRC_COM", "", "1FE000", 0, "1FE000"},
    {"TQRC_COM", "", "93F026", 0, "93F026"},   // station 63
    {"TQRC_COM", "", "040011", 8118, ""},
    {"TQRC_COM", "", "0FF010", 8118, ""},
    {"TQRC_COM", "", "2FF011", 8119, ""},
    {"TQRC_COM", "", "0FG011", 8119, ""},
    {"TQRC_COM", "", "0FF01A", 8119, ""},
    {"TQRC_COM", "", "0FF01", 8117, ""},
    {"58R_COM", "", "6317", 0, "6317"},
    {"58R_COM", "", "6417", 8118, ""},
    {"58R_COM", "", "6318", 8118, ""},
    {"58R_COM", "", "63a7", 8119, ""},
    {"FLAG", "0;1", "1", 0, "1"},
    {"FLAG", "0;1", "2", 8118, ""},
    {"FLAG", "0;1", "10", 8117, ""},
    {"FLAG", "", "0", 8118, ""},
    {"HEX_FLAG", "0;F", "F", 0, "F"},
    {"CHAR_FLAG", "A;M", "M", 0, "M"},
    {"CHAR_FLAG", "A;M", "m", 8118, ""},
    {"FACTORIAL", "", "16", 0, "16"},
    {"FACTORIAL", "", "64", 0, "64"},
    {"FACTORIAL", "", "3", 8118, ""},
    {"FACTORIAL", "", "128", 8117, ""},
    {"FACTORIAL", "", "1a", 8119, ""},
    {"INT1", "1;3;10_20", "1", 0, "1"},
    {"INT1", "1;3;10_20", "3", 0, "3"},
    {"INT1", "1;3;10_20", "15", 0, "15"},
    {"INT1", "1;3;10_20", "2", 8118, ""},
    {"INT1", "1;3;10_20", "21", 8118, ""},
    {"INT2", "-5_5", "-0", 0, "0"},
    {"INT2", "-5_5", "-5", 0, "-5"},
    {"INT3", "0_10", "007", 0, "7"},
    {"INT4", "-5_5", "--5", 8119, ""},
    {"INT4", "-5_5", "-", 8119, ""},
    {"INT4", "-5_5", "", 8119, ""},
    {"INT4", "-5_5", "1.5", 8119, ""},
    {"INT4", "-5_5", "+1", 8119, ""},
    {"INT4", "-5_5", " 1", 8119, ""},
    {"INT5", "0_10", "99999999999999999999", 8118, ""},
    {"INT6", "", "1", 8118, ""},
    {"INT8", "100_99999999", "99999999", 0, "99999999"},
    {"FLOAT2", "0.0_100.0", "  50", 0, "50.00"},
    {"FLOAT2", "0.0_100.0", "100", 0, "100.00"},
    {"FLOAT2", "-100.0_100.0", "-100", 0, "-100.00"},
    {"FLOAT1", "0.0_100.0", "12.5", 0, "12.5"},
    {"FLOAT3", "-1_1", "-0", 0, "0.000"},
    {"FLOAT4", "0.0_10.0", ".1", 0, "0.1000"},
    {"FLOAT2", "0.0_100.0", "-5", 8118, ""},
    {"FLOAT2", "0.0_100.0", "100.01", 8118, ""},
    {"FLOAT2", "0.0_100.0", "5e3", 8119, ""},
    {"FLOAT2", "0.0_100.0", "1.2.3", 8119, ""},
    {"FLOAT2", "0.0_100.0", "--5", 8119, ""},
    {"FLOAT2", "0.0_100.0", "-", 8119, ""},
    {"FLOAT2", "0.0_100.0", ".", 8119, ""},
    {"FLOAT2", "0.0_100.0", "50,5", 8119, ""},
    {"FLOAT2", "", "5", 8118, ""},
    {"FLOAT4", "0_99999999999999", "99999999999999", 8117, ""},   // 19 characters do not fit
    {"CHAR08", "", "12345678", 0, "12345678"},
    {"CHAR16", "", "1234567890123456", 0, "1234567890123456"},
    {"CHAR02", "", "", 0, ""},
    {"XYZ", "", "any text", 0, "any text"},
    {"XYZ", "", "12345678901234567", 8117, ""},
    {"FA_INT2", "", "123456789012345678901234567890123", 8117, ""},
};

class ValidationTest : public UnitFixture {
protected:
    // The definition is zeroed first so that no type or range text from the previous row survives.
    // snprintf cuts each string to its field and always terminates it.
    void define(int item, const char* type, const char* range)
    {
        auto& d = unit->itemDefinitions[item];
        std::memset(&d, 0, sizeof d);
        std::snprintf(d.type, sizeof d.type, "%s", type);
        std::snprintf(d.range, sizeof d.range, "%s", range);
    }

    // Every row redefines the same item of the same unit and current group, so rows run in table
    // order on one shared unit.
    void runInputTable()
    {
        placeCard(0, 1, "QV200");
        makeCurrent(0, 1, 11);
        for (const InputCase& c : kInputCases) {
            // Many rows share a type, so a failure is labelled with its type, range and input to
            // tell the rows apart.
            SCOPED_TRACE(std::string(c.type) + " [" + c.range + "] '" + c.input + "'");
            define(c.item, c.type, c.range);
            std::string value = c.input;
            ScriptedPrompt prompt;
            // Passing 0 lets the prompt show a message. On acceptance, value may be rewritten in
            // place: "ab" becomes "AB", "007" becomes "7", "  50" under FLOAT2 becomes "50.00" and
            // "-0" under INT2 becomes "0".
            const int r = model::ValidateItemInput(*unit, prompt, 0, c.item, value);
            if (c.message == 0) {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(value, c.stored);
                EXPECT_TRUE(prompt.shown.empty());
            } else {
                EXPECT_EQ(r, -1);
                // A refused input must come back exactly as it was typed.
                EXPECT_EQ(value, c.input);
                ASSERT_EQ(prompt.ids(), std::vector<int>{c.message});
                // The message's first argument is the item number as a 64-bit integer. With
                // namedItem at -1 in every row, that number is the checked item 5.
                EXPECT_EQ(prompt.shown[0].args[0], model::MessageArg(std::int64_t(c.namedItem < 0 ? c.item : c.namedItem)));
                ScriptedPrompt silent;   // quiet: the same verdict, no message
                std::string again = c.input;
                EXPECT_EQ(model::ValidateItemInput(*unit, silent, 1, c.item, again), -1);
                EXPECT_TRUE(silent.shown.empty());
            }
        }
    }
};

TEST_F(ValidationTest, EveryItemTypeAcceptsNormalisesAndRefuses) { runInputTable(); }

// Numbers never follow the user's locale: the same table under a decimal comma.
TEST_F(ValidationTest, EveryItemTypeUnderADecimalCommaLocale)
{
    // The name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    // The first of these spellings that setlocale accepts, shown by a non-null return, is kept.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if ((chosen = std::setlocale(LC_ALL, name))) break;
    // Without such a locale the table still runs, under C.UTF-8, so this test then shows nothing
    // about decimal commas.
    if (!chosen) {
        std::setlocale(LC_ALL, "C.UTF-8");
        std::printf("note: no locale with a decimal comma is installed; running under C.UTF-8\n");
    } else {
        // This probe confirms that the chosen locale really prints 1.5 with a comma before the
        // table relies on it.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5");
    }
    runInputTable();
    // Restoring the saved locale keeps the change from reaching later tests in the same process.
    std::setlocale(LC_ALL, before.c_str());
}

// An over-long text for a character type is refused with message 8120, not the table's length
// message. The message carries the item and the width, which is 8, 16 or 2 for CHAR08, CHAR16 and
// CHAR02.
TEST_F(ValidationTest, LongCharacterItemsNameTheirWidth)
{
    placeCard(0, 1, "QV200");
    makeCurrent(0, 1, 11);
    struct Case {
        const char* type;
        const char* input;
        int width;
    } cases[] = {{"CHAR08", "123456789", 8}, {"CHAR16", "12345678901234567", 16}, {"CHAR02", "abc", 2}};
    for (const Case& c : cases) {
        define(5, c.type, "");
        ScriptedPrompt prompt;
        std::string value = c.input;
        EXPECT_EQ(model::ValidateItemInput(*unit, prompt, 0, 5, value), -1);
        ASSERT_EQ(prompt.ids(), std::vector<int>{8120});
        EXPECT_EQ(prompt.shown[0].args, (model::MessageArgs{std::int64_t(5), std::int64_t(c.width)}));
        // The formatted English text shows item 5 as "It05", followed by the width taken from the
        // second argument.
        EXPECT_EQ(res::message(8120, res::Language::English, prompt.shown[0].args),
                  "Incorrect input data length. ( It05 maximum " + std::to_string(c.width) + " characters)");
        ScriptedPrompt silent;
        value = c.input;
        EXPECT_EQ(model::ValidateItemInput(*unit, silent, 1, 5, value), -1);
        EXPECT_TRUE(silent.shown.empty());
    }
}

// A QV200W card is made current at group 0, and the SYS definition is loaded so that item 51 takes
// its type from that definition rather than from define.
TEST_F(ValidationTest, CardNumberOfATwoSlotControllerStopsAtE)
{
    placeCard(0, 1, "QV200W");
    writeUnit(0, 0, {{0, "00SYS"}});
    makeCurrent(0, 1, 0);
    ASSERT_EQ(unit->LoadBlockDefinition(unit->model(), unit->version(), "SYS"), 0);
    struct Case {
        int item;
        const char* input;
        int result;
        const char* stored;
    } cases[] = {{51, "e", 0, "E"}, {51, "F", -1, ""}, {51, "9", 0, "9"}};
    // On this setup "e" is accepted and stored as "E", "9" is accepted, and "F" is refused with
    // 8119.
    for (const Case& c : cases) {
        ScriptedPrompt prompt;
        std::string value = c.input;
        EXPECT_EQ(model::ValidateItemInput(*unit, prompt, 0, c.item, value), c.result) << c.input;
        if (c.result == 0) EXPECT_EQ(value, c.stored);
        else EXPECT_EQ(prompt.ids(), std::vector<int>{8119});
    }
    // The same item of another group, or on another model, takes any hexadecimal digit.
    define(51, "CARD", "");
    // Once item 51 is redefined as a plain CARD and the current group moves to 1, "F" passes where
    // it failed above.
    unit->g_curGroup = 1;
    ScriptedPrompt prompt;
    std::string value = "F";
    EXPECT_EQ(model::ValidateItemInput(*unit, prompt, 0, 51, value), 0);
}

class ReferenceTest : public UnitFixture {
protected:
    void SetUp() override
    {
        UnitFixture::SetUp();
        placeCard(0, 1, "QV200");
        // The first list gives each group its block; the second gives item values: group 30 item
        // 11 holds "3101", and group 81 items 11 and 12 hold step codes.
        writeUnit(0, 0, {{0, "00SYS"}, {11, "31CDI"}, {30, "76PVA"}, {31, "60LAG"}, {81, "95SEQ"}, {97, "97AAA"},
                         {98, "96BBB"}},
                  {{30, 11, "3101"}, {81, 11, "011101"}, {81, 12, "013002"}});
        makeCurrent(0, 1, 30);
        // Loading PVA selects the definition whose item 11 type the tests later expect to read as
        // ANACOM.
        ASSERT_EQ(unit->LoadBlockDefinition(unit->model(), unit->version(), "PVA"), 0);
    }

    // The type of item 0 of the definition the library has selected.
    std::string selectedItemType(int item)
    {
        char type[16] = {};
        // Only the type buffer is requested; every other output of the library call is passed as
        // null.
        KRAVinA_Block_Inf_Get(0, item, type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        return type;
    }
};

TEST_F(ReferenceTest, AnalogReferences)
{
    struct Case {
        const char* ref;
        int result;
    } cases[] = {{"0099", 0}, {"3100", 0}, {"5500", 0}, {"3101", 0}, {"3100", 0}, {"3102", -1},
                 {"3201", -1}, {"31x1", -1}, {"310", -1}, {"0001", -1}, {"", 0}, {"    ", 0}, {" 301", -1}};
    // Empty and all-space references pass. A reference that is short, contains a letter or starts
    // with a space fails, as do "3102", "3201" and "0001".
    for (const Case& c : cases) EXPECT_EQ(model::CheckBlockReference(*unit, c.ref), c.result) << c.ref;
    // The current group's definition is selected again afterwards.
    EXPECT_EQ(selectedItemType(11), "ANACOM");

    ReferenceError error;
    // The scan passes at first. Writing "3102", which CheckBlockReference refused, into group 30
    // item 11 makes it fail and report that group, item and text.
    EXPECT_EQ(model::FindBadAnacomReference(*unit, error), 0);
    KRAVinA_Data_Item_Set(30, 11, itemText("3102").data());
    EXPECT_EQ(model::FindBadAnacomReference(*unit, error), -1);
    EXPECT_EQ(error.group, 30);
    EXPECT_EQ(error.item, 11);
    EXPECT_STREQ(error.value.data(), "3102");
}

TEST_F(ReferenceTest, StepReferencesNeedDigitalTerminals)
{
    struct Case {
        const char* code;
        int result;
    } cases[] = {{"011101", 0}, {"111116", 0}, {"013002", 0}, {"013000", -1}, {"013001", -1}, {"014000", -1},
                 {"011100", -1},  // terminal 00 of a digital input block is none
                 {"030000", 0}, {"050000", 0}, {"120000", 0}, {"******", 0}, {"0130x0", -1}, {"01", -1}};
    // "******" passes. Codes with a letter or fewer than six characters fail, and so do codes
    // naming a terminal that is not digital.
    for (const Case& c : cases) EXPECT_EQ(model::CheckStepCode(*unit, c.code), c.result) << c.code;
    // UnitSequenceCheck must give the same verdicts as CheckStepCode on codes built by
    // MakeStepCode, and it must leave the current group and the selected definition unchanged.
    model::UnitSequenceCheck check(*unit);
    EXPECT_EQ(check.CheckStepCode(model::MakeStepCode("013000")), -1);
    EXPECT_EQ(check.CheckStepCode(model::MakeStepCode("011101")), 0);
    EXPECT_EQ(selectedItemType(11), "ANACOM");
    EXPECT_EQ(unit->g_curGroup, 30);

    // Group 81 is made current and SEQ loaded so that FindBadSeqReference scans the step items. A
    // bad code written into item 13 is then reported with its item and text.
    unit->g_curGroup = 81;
    ASSERT_EQ(unit->LoadBlockDefinition(unit->model(), unit->version(), "SEQ"), 0);
    ReferenceError error;
    EXPECT_EQ(model::FindBadSeqReference(*unit, error), 0);
    KRAVinA_Data_Item_Set(81, 13, itemText("073000").data());
    EXPECT_EQ(model::FindBadSeqReference(*unit, error), -1);
    EXPECT_EQ(error.item, 13);
    EXPECT_STREQ(error.value.data(), "073000");

    char name[20];
    // The buffer is filled with '#' first, so the check shows that "Alarm" is written with byte
    // six left untouched.
    std::memset(name, '#', sizeof name);
    model::GetBlockItemName(*unit, 30, 2, name);
    EXPECT_EQ(std::string(name, 6), "Alarm#");
    EXPECT_FALSE(model::IsDigitalItem(*unit, 12, 0));   // no block
    EXPECT_TRUE(model::IsDigitalItem(*unit, 11, 16));
    EXPECT_FALSE(model::IsDigitalItem(*unit, 11, 0));    // not in use
    EXPECT_FALSE(model::IsDigitalItem(*unit, 11, 17));
}

TEST_F(ReferenceTest, StationScanVisitsTheCardsOfARemoteStationAndRestoresTheUnit)
{
    // Station 2 gets two V8RTU cards, each with its own unit. Only card 1's group 32 holds the bad
    // reference "3102".
    placeStation(2, "V8RTU", "1.00", 0, 0, "2");
    placeCard(2, 1, "V8RTU");
    placeCard(2, 2, "V8RTU");
    writeUnit(2, 0, {{0, "00SYS"}, {30, "70HLL"}, {31, "60LAG"}}, {{30, 11, "3101"}});
    writeUnit(2, 1, {{0, "00SYS"}, {31, "60LAG"}, {32, "70HLL"}}, {{32, 11, "3102"}, {32, 12, "3101"}});
    makeCurrent(2, 1, 30);
    // A change left pending on the current unit before the scan; it must still be there once the
    // scan is over.
    KRAVinA_Data_Item_Set(45, 0, itemText("PENDING").data());

    ReferenceError error;
    // With 31 as the third argument the scan finds nothing. With 40 it reaches group 32 on card 1
    // and stops at item 11.
    EXPECT_EQ(model::FindBadReferenceInStation(*unit, 30, 31, error), 0);
    EXPECT_EQ(model::FindBadReferenceInStation(*unit, 30, 40, error), -1);
    EXPECT_EQ(error.group, 32);
    EXPECT_EQ(error.item, 11);
    EXPECT_STREQ(error.value.data(), "3102");
    // Back on card 1, group 30, with its tables and its pending change.
    EXPECT_EQ(unit->g_curCard, 1);
    EXPECT_EQ(unit->g_curGroup, 30);
    EXPECT_EQ(unit->blockId(30), "HLL");
    EXPECT_EQ(readItemText(45, 0), "PENDING");
    EXPECT_EQ(readItemText(30, 11), "3101");
}

TEST_F(ReferenceTest, ContactCodesAgainstTheStoredCodes)
{
    struct Case {
        int key;
        const char* code;
        int result;
    } cases[] = {{'a', "000096", -1}, {'a', "000097", -1}, {'a', "000098", -1}, {'a', "000099", -1},
                 {'a', "000095", 0},  {'b', "000097", -1}, {'b', "000096", -1}, {'b', "000098", -1},
                 {'b', "000099", 0},  {'c', "000097", 0}};
    // Key 'a' refuses codes ending 96 through 99 and accepts 95. Key 'b' refuses 96 through 98 and
    // accepts 99. Key 'c' accepts 97.
    for (const Case& c : cases)
        EXPECT_EQ(model::CheckContactCode(*unit, c.key, c.code), c.result) << char(c.key) << c.code;
}

TEST_F(ReferenceTest, VirtualSlotTerminalsKeepOneKind)
{
    placeCard(0, 3, "TQRQ$");
    auto owned = std::make_unique<model::CommLinkTable>();
    model::CommLinkTable& table = *owned;
    // Terminals 0 and 5 of slot (0, 2) start out with the same kind, 3.
    table.slot(0, 2)->terminals[0].kind = 3;
    table.slot(0, 2)->terminals[5].kind = 3;
    makeCurrent(0, 3);
    EXPECT_EQ(model::CheckTqrqTerminalKind(*unit, table, 12, "CAI"), 0);
    EXPECT_EQ(model::CheckTqrqTerminalKind(*unit, table, 12, "CAO"), -1);
    EXPECT_EQ(model::CheckTqrqTerminalKind(*unit, table, 12, "CDI"), 0);
    EXPECT_EQ(model::CheckTqrcTerminalKind(*unit, table, 12, "CAO"), 0);   // not a TQRC slot
    table.slot(0, 2)->terminals[5].kind = 4;
    // After terminal 5 changes to kind 4, item 11 with CAI is refused while item 16 with CAI
    // passes.
    EXPECT_EQ(model::CheckTqrqTerminalKind(*unit, table, 11, "CAI"), -1);
    EXPECT_EQ(model::CheckTqrqTerminalKind(*unit, table, 16, "CAI"), 0);   // the other one is itself
}

TEST(KeyAndGroupRules, KeysAndSpecialGroups)
{
    struct Case {
        int a, b, key;
        bool allowed;
    } cases[] = {{1, 0, 10, true}, {1, 95, 8, false}, {0, 95, 3, true}, {0, 7, 10, true}, {0, 7, 8, false},
                 {0, 0, 8, true},  {0, 0, 11, true},  {0, 0, 97, false}, {0, 0, 5, false}};
    for (const Case& c : cases) EXPECT_EQ(model::IsKeyAllowed(c.a, c.b, c.key), c.allowed) << c.a << c.b << c.key;
    // Groups 4 and 94 map to special block indexes 101 and 114, and group 11 maps to 0.
    EXPECT_EQ(model::GetSpecialBlockIndex(4), 101);
    EXPECT_EQ(model::GetSpecialBlockIndex(94), 114);
    EXPECT_EQ(model::GetSpecialBlockIndex(11), 0);
}

}  // namespace
}  // namespace kravin::test

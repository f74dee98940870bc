/*
 * Checks the qvsim card configuration text. ParseCardConfig turns "card" lines, "GG.II = value"
 * lines and "group N" lines (a "b2:" prefix sends them to the second bank) into SimCard objects,
 * and LoadCardConfig reads the same text from a file. FormatCardConfig writes cards back as text
 * that parses to equal banks and flags. A bad text gives one message naming the first faulty line
 * and no cards. Blank cards take their speed from their kind unless a baud option is given, and
 * quoted values keep blanks, quotes and escaped bytes exactly.
 */
#include "card.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace qvsim;

namespace {

TEST(CardConfig, ReadsCardsGroupsAndBanks)
{
    // Spacing around '=' varies, one value has a trailing blank, the second card ends its lines
    // with CRLF and an empty line sits between the cards; the checks below show values come back
    // trimmed, so "1.6 " reads "1.6" and "  12.50" reads "12.50".
    const char* text =
        "# two units of one device\n"
        "card QV200W 0012 baud=2 select=0\n"
        "00.96 = 24\n"
        "00.99=1.6 \n"
        "01.10 = 01\n"
        "01.11 =  12.50\n"
        "group 98\n"
        "\n"
        "card KMQ100 0013 select=1\r\n"
        "b2:01.10 = 41\r\n"
        "b2:group 14\n";
    ConfigResult r = ParseCardConfig(text);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.cards.size(), 2u);
    const SimCard& a = r.cards[0];
    EXPECT_EQ(a.model, "QV200W");
    EXPECT_EQ(a.unitId(), "0012");
    EXPECT_EQ(a.baudIndex, 2);
    EXPECT_EQ(a.selector, "0");
    EXPECT_EQ(a.bank0.at(0).at(96), "24");
    EXPECT_EQ(a.bank0.at(0).at(99), "1.6");
    EXPECT_EQ(a.bank0.at(1).at(11), "12.50");
    // A bare "group 98" line creates the group with no items, so count gives 1 while its item map
    // is empty.
    EXPECT_TRUE(a.bank0.count(98));
    EXPECT_TRUE(a.bank0.at(98).empty());
    // No line of the first card carries the b2: prefix, so it has no second bank; the second
    // card's b2 lines give it one.
    EXPECT_FALSE(a.hasBank2());
    const SimCard& b = r.cards[1];
    EXPECT_EQ(b.baudIndex, 1);  // default 9600
    EXPECT_EQ(b.selector, "1");
    EXPECT_TRUE(b.hasBank2());
    EXPECT_EQ(b.bank2.at(1).at(10), "41");
    EXPECT_TRUE(b.bank2.count(14));
}

// A blank card answers at the speed the tables give its kind (a TJK5 at 1200), unless its
// card line gives another.
TEST(CardConfig, ABlankCardTalksAtItsKindsSpeed)
{
    // Each case is one card line and the baud index it must give: "blank" and "baud=" may come in
    // either order, an explicit baud= wins over the kind's speed, and "card TJK5 0005" without
    // blank falls back to index 1.
    const struct {
        const char* line;
        int baudIndex;
    } cases[] = {
        {"card TJK5 0005 blank", 0},        {"card 63WH 0001 blank", 0},   {"card QV200 0001 blank", 1},
        {"card TJK5 0005 baud=1 blank", 1}, {"card TJK5 0005 blank baud=2", 2}, {"card TJK5 0005", 1},
    };
    for (const auto& c : cases) {
        ConfigResult r = ParseCardConfig(c.line);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.cards.at(0).baudIndex, c.baudIndex) << c.line;
    }
    // BlankCard applies the same per-kind speed without any parsing: a TJK5 gets 0 and a QV200
    // gets 1.
    EXPECT_EQ(BlankCard("TJK5", "0005").baudIndex, 0);
    EXPECT_EQ(BlankCard("QV200", "0001").baudIndex, 1);
}

TEST(CardConfig, ReportsTheFirstBadLine)
{
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"", "no card defined"},
        {"# only a comment\n", "no card defined"},
        {"01.10 = 1\n", "line 1: item before the first card line"},
        {"card QV200\n", "line 1: expected: card MODEL ID [baud=N] [select=TEXT] [blank] [strict] [sample-blocks]"},
        {"card QV200 12\n", "line 1: unit ID must have 4 characters"},
        {"card QV200LONGER 0012\n", "line 1: model name longer than 8 characters"},
        {"card QV200 0012 baud=3\n", "line 1: baud index must be 0, 1 or 2"},
        {"card QV200 0012 baud=x\n", "line 1: baud index must be 0, 1 or 2"},
        {"card QV200 0012 speed=1\n", "line 1: unknown card option 'speed=1'"},
        {"card QV200 0012\n01.10\n", "line 2: expected GG.II = value"},
        {"card QV200 0012\n100.10 = 1\n", "line 2: item key must be GG.II with group and item 0..99"},
        {"card QV200 0012\n01.x = 1\n", "line 2: item key must be GG.II with group and item 0..99"},
        {"card QV200 0012\n\n01.-1 = 1\n", "line 3: item key must be GG.II with group and item 0..99"},
        {"card QV200 0012\n01.10 = 01234567890123456789\n", "line 2: value longer than 19 characters"},
        {"card QV200 0012\n01.10 = a\x02z\n", "line 2: value holds a control character"},
        {"card QV200 0012\n00.52 = 12345\n", "line 2: unit ID must have 4 characters"},
        {"card QV200 0012\nb2:15.10 = 1\n", "line 2: bank 2 groups are 1..14"},
        {"card QV200 0012\nb2:group 0\n", "line 2: bank 2 groups are 1..14"},
        {"card QV200 0012\ngroup 100\n", "line 2: group must be 0..99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ConfigResult r = ParseCardConfig(c.text);
        EXPECT_EQ(r.error, c.error);
        // A failed parse returns no cards at all, even when earlier lines were valid.
        EXPECT_TRUE(r.cards.empty());
    }
}

TEST(CardConfig, LoadsAFileAndReportsAMissingOne)
{
    kravin::test::TempDir dir;
    const std::string path = dir / "cards.txt";
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before LoadCardConfig reads it.
    std::ofstream(path) << "card QV110 0042\n01.10 = 01\n";
    ConfigResult r = LoadCardConfig(path);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.cards.at(0).unitId(), "0042");
    // A path that does not exist gives a failed result rather than an empty configuration.
    EXPECT_FALSE(LoadCardConfig(dir / "missing.txt").ok());
}

TEST(CardConfig, SavedStateLoadsBackAsTheSameCards)
{
    // One blank, strict card with a selector and an item, and one default card with a second bank
    // and an itemless group, cover the flags and bank shapes the formatted text must carry.
    SimCard blank = BlankCard("V8RTU", "0009");
    blank.selector = "1";
    blank.strict = true;
    blank.bank0[2][11] = "12.5";
    SimCard bank = DefaultCard();
    bank.model = "KMQ100";
    bank.bank2[3] = {{10, "41"}};
    bank.bank0[98];  // a group without items
    const ConfigResult r = ParseCardConfig(FormatCardConfig({blank, bank}));
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.cards.size(), 2u);
    // Cards come back in the order written, and each flag and both banks are compared separately,
    // so a failure names the field that differs.
    for (std::size_t i = 0; i < 2; ++i) {
        const SimCard& want = i == 0 ? blank : bank;
        const SimCard& got = r.cards[i];
        EXPECT_EQ(got.model, want.model);
        EXPECT_EQ(got.selector, want.selector);
        EXPECT_EQ(got.blank, want.blank);
        EXPECT_EQ(got.strict, want.strict);
        EXPECT_EQ(got.sampleBlocks, want.sampleBlocks);
        EXPECT_EQ(got.bank0, want.bank0) << i;
        EXPECT_EQ(got.bank2, want.bank2) << i;
    }
}

TEST(CardConfig, SavedStateKeepsEveryValueTheToolWrites)
{
    // Values a download writes, each into its own item; the state written and read back
    // holds them exactly.
    const std::vector<std::pair<int, std::string>> values = {
        {2, "  PUMP 1"},             // blanks at the start of a unit name
        {3, "TAG     "},             // and at its end
        {4, ""},                     // an empty text
        {5, "\"quoted\""},           // quotes around a text
        {6, "a\\b = c"},             // backslash and equals sign
        {7, "0.1000"},
        {11, "#1"},                  // a comment sign
        {48, "**"},
        {49, "1234567890123456789"}, // 19 characters, the longest value
        {50, "x\ty"},                // a tab inside
        {51, "3F"},
        {53, "a\x02z"},              // a start-of-text byte inside
    };
    // The unit ID item takes short, empty, spaced, leading-blank and quoted texts, none of which a
    // card line's 4-character ID allows, so the round trip must carry item 00.52 as it stands.
    for (const char* unitId : {"2", "", "12 4", "0001", " 0001", "\"AB\""}) {
        SCOPED_TRACE(std::string("unit ID '") + unitId + "'");
        SimCard card;
        card.baudIndex = 1;
        card.bank0[0][0] = "0";
        card.bank0[0][52] = unitId;  // a V8RTU station download writes the card count there
        for (const auto& [item, v] : values) card.bank0[0][item] = v;
        card.bank0[81][11] = "-";
        card.bank2[1][11] = " b2 ";
        // Called before formatting, so any items it adds are in card.bank0 on both sides of the
        // comparison.
        AddClockItems(card);
        const std::string text = FormatCardConfig({card});
        const ConfigResult r = ParseCardConfig(text);
        ASSERT_TRUE(r.ok()) << r.error << "\n" << text;
        ASSERT_EQ(r.cards.size(), 1u);
        EXPECT_EQ(r.cards[0].unitId(), unitId);
        EXPECT_EQ(r.cards[0].bank0, card.bank0) << text;
        EXPECT_EQ(r.cards[0].bank2, card.bank2) << text;
        // Written again, the state is the same text.
        EXPECT_EQ(FormatCardConfig(r.cards), text);
    }
}

TEST(CardConfig, QuotedValuesAreTakenAsWrittenAndCheckedForForm)
{
    // The quoted value shows the escapes: \" gives a quote and \x41 gives 'A', while the blanks
    // inside the quotes stay, giving "  a\"bA ".
    const ConfigResult r = ParseCardConfig("card QV200 0012\n02.00 = \"  a\\\"b\\x41 \"\n00.52 = \"2\"\n");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.cards[0].bank0.at(2).at(0), "  a\"bA ");
    EXPECT_EQ(r.cards[0].unitId(), "2");
    // Each form is refused: a missing closing quote, a bare quote inside, the unknown escape \q, a
    // one-digit \x, a \x with non-hex digits, and a backslash that escapes the closing quote.
    for (const char* bad : {"\"abc", "\"a\"b\"", "\"a\\qb\"", "\"a\\x4\"", "\"a\\xZZ\"", "\"a\\\""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseCardConfig(std::string("card QV200 0012\n02.00 = ") + bad + "\n").error,
                  "line 2: quoted value not well formed");
    }
    // The length and control-character limits apply to the decoded value: 20 characters inside
    // quotes are too long, and \x0D decodes to a carriage return, which is refused.
    EXPECT_EQ(ParseCardConfig("card QV200 0012\n02.00 = \"01234567890123456789\"\n").error,
              "line 2: value longer than 19 characters");
    EXPECT_EQ(ParseCardConfig("card QV200 0012\n02.00 = \"a\\x0Db\"\n").error, "line 2: value holds a control character");
}

}  // namespace

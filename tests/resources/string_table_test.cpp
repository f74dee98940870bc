/*
 * Checks the resource string table through its public calls. Every id from allIds() must have
 * non-empty English and Japanese texts whose printf-style conversions agree, and a set of texts is
 * pinned word for word. format(), message() and conversionsMatch() accept only %d, %02d and %s
 * with arguments of the matching kind, and refuse or fall back otherwise.
 */
#include "string_table.h"

#include <gtest/gtest.h>

#include <QString>

#include <regex>

using namespace kravin::res;

namespace {

// The conversions of a text, in order ("%d", "%02d", "%s"); "%%" is no conversion.
std::vector<std::string> conversions(const std::string& text)
{
    std::vector<std::string> out;
    // Alternatives are tried in order, so "%%" is taken whole before ".?" could split it. Any
    // other percent sign takes at most one following character, so bad forms show up rather than
    // vanish: "%5d" yields "%5", "%ld" yields "%l", and a trailing "%" yields "%". For "100%% at
    // %02d" the list is just {"%02d"}.
    static const std::regex conv("%(%|02d|d|s|.?)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conv); it != std::sregex_iterator(); ++it) {
        if (it->str() != "%%") out.push_back(it->str());
    }
    return out;
}

}  // namespace

TEST(StringTable, EveryIdHasBothLanguagesWithTheSameConversions)
{
    const std::vector<int> ids = allIds();
    ASSERT_FALSE(ids.empty());
    // Sorted ids put equal ids side by side, so the adjacent_find on the next line catches every
    // duplicate.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "duplicate id";
    for (int id : ids) {
        const char* en = lookup(id, Language::English);
        const char* ja = lookup(id, Language::Japanese);
        ASSERT_NE(en, nullptr) << id;
        ASSERT_NE(ja, nullptr) << id;
        EXPECT_STRNE(en, "") << id;
        EXPECT_STRNE(ja, "") << id;
        const auto ce = conversions(en);
        // The lists are compared in order, not as sets, because arguments are given by position:
        // "%s (%d)" in one language and "%d %s" in the other would fail.
        EXPECT_EQ(ce, conversions(ja)) << id;
        for (const std::string& c : ce) EXPECT_TRUE(c == "%d" || c == "%02d" || c == "%s") << id << " " << c;
        // Invalid UTF-8 turns into replacement characters on the way into QString, so the bytes
        // would come back different.
        EXPECT_TRUE(QString::fromUtf8(ja).toUtf8() == QByteArray(ja)) << id << " is not UTF-8";
    }
}

TEST(StringTable, TextsTheProjectRoadsQuote)
{
    struct Case {
        int id;
        const char* text;
    };
    const Case cases[] = {
        {7003, "Project file is saved."},
        {7004, "The specified project file is of old format. Do you want to convert it to \nKRAV3 format? \n"
               " (Old format file cannot be edited.)"},
        {7005, "The project file was created by a newer version of the product."},
        {7010, "The specified project file does not exist."},
        {7011, "Cannot open a project file in edit mode."},
        {7012, "Failed to open project file. (%d)"},
        {7013, "Failed to save project file. (%d)"},
        {7014, "Enter project name and location."},
        {7018, "Cannot access project file."},
        {6008, "Project file properties"},
        {61449, "Untitled"},
        {9300, "TQN(JOV-UM)"},
        {9303, "QVxxx(JOV-IRDA)"},
        {9304, "QVxxx(JOV-US)"},
        {9305, "TJK5(JOV-IRU)"},
        {9306, "V8RTU(JOV-US)"},
        {9308, "TQN"},
        {9309, "TJW(JOV-US)"},
        {9401, "TJK5(JOV-US)"},
    };
    for (const Case& c : cases) EXPECT_STREQ(lookup(c.id, Language::English), c.text) << c.id;
    // An id with no text gives null, not an empty string.
    EXPECT_EQ(lookup(1, Language::English), nullptr);
    // The communication view's title.
    EXPECT_STREQ(lookup(6000, Language::English), "Communication Terminal Connection ");
    EXPECT_STREQ(lookup(6000, Language::Japanese), "伝送端子接続画面");
}

TEST(StringTable, FormatterAcceptsOnlyTheDeclaredConversions)
{
    EXPECT_EQ(format(7012, Language::English, {std::int64_t{13}}), "Failed to open project file. (13)");
    EXPECT_EQ(format(7013, Language::Japanese, {std::int64_t{-1}}),
              "プロジェクトファイルを保存できませんでした。(-1)");
    // Wrong kind, missing or surplus arguments, unknown id.
    EXPECT_EQ(format(7012, Language::English, {std::string("x")}), std::nullopt);
    EXPECT_EQ(format(7012, Language::English, {}), std::nullopt);
    EXPECT_EQ(format(7003, Language::English, {std::int64_t{1}}), std::nullopt);
    EXPECT_EQ(format(42, Language::English, {}), std::nullopt);
    // message() always gives something to show.
    EXPECT_EQ(message(7012, Language::English, {}), "Failed to open project file. (%d)");
    // An unknown id falls back to "#" and the id, followed by each argument separated by spaces.
    EXPECT_EQ(message(42, Language::English, {std::int64_t{5}, std::string("a")}), "#42 5 a");
}

TEST(StringTable, ConversionForms)
{
    struct Case {
        const char* text;
        MessageArgs args;
        bool ok;
    };
    const Case cases[] = {
        {"%02d:%02d", {std::int64_t{5}, std::int64_t{42}}, true},
        {"%s (%d)", {std::string("a"), std::int64_t{1}}, true},
        {"100%%", {}, true},
        {"%x", {std::int64_t{1}}, false},
        {"%5d", {std::int64_t{1}}, false},
        {"%", {}, false},
        {"%ld", {std::int64_t{1}}, false},
    };
    // The same rule the table test keeps: other letters, widths other than 02, length modifiers
    // and a lone percent sign are refused even when the argument count fits.
    for (const Case& c : cases) EXPECT_EQ(conversionsMatch(c.text, c.args), c.ok) << c.text;
}

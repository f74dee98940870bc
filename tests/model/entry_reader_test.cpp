#include "entry_reader.h"

#include "KRAVinA.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kravin::model {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeBytes;

// A sound project folder: a header, one card's data and connection files and its two
// layer files, and the communication view's layer files.
class EntryReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KRAVinA_Proj_Set_Version("ORVANTEK KRAV3 Version 1.121.0108");
        ASSERT_EQ(KRAVinA_Proj_Create("PLANT", "", "", folder.c_str()), 1);
        fs::create_directory(dir / "STN00");
        put("STN00/CARD1.KRAB", KRAVINA_UNIT_FILE_SIZE);
        put("STN00/STNINF.KRAB", KRAVINA_UNIT_FILE_SIZE);
        put("STN00/AC1.KRAB", KRAVINA_ACON_FILE_SIZE);
        put("STN00/DCX.KRAB", KRAVINA_DCON_FILE_SIZE);
        put("AC_COM0002.KRAB", KRAVINA_COMMENT_BLOCK_SIZE);
        put("AC_TENBYOU0002.KRAB", KRAVINA_FIGURE_BLOCK_SIZE);
        put("DC_COM.KRAB", KRAVINA_COMMENT_BLOCK_SIZE);
        put("DC_TENBYOU.KRAB", KRAVINA_FIGURE_BLOCK_SIZE);
        ForgetReportedDamage();
    }
    void TearDown() override { SetEntryDamageReport({}); }

    void put(const std::string& rel, std::size_t size) { writeBytes(dir / rel, std::vector<unsigned char>(size, 0)); }

    TempDir dir;
    std::string folder = dir.str();
};

// Every kind of entry is checked at its full size, whatever the case of its name; files
// and folders the tool does not read are left alone, and a folder or a link standing where
// an entry goes is damage (the library would read it as missing, the unit as empty).
TEST_F(EntryReaderTest, OpenCheckNamesTheFirstDamagedEntry)
{
    EXPECT_EQ(CheckProjectEntries(folder), std::nullopt);
    put("notes.txt", 3);
    put("STN00/other.bin", 5);
    fs::create_directory(dir / "pictures");
    EXPECT_EQ(CheckProjectEntries(folder), std::nullopt);
    for (const char* entry : {"STN00/CARD2.KRAB", "STN00/DC4.KRAB", "AC_COM0003.KRAB"}) {
        SCOPED_TRACE(entry);
        fs::create_directory(dir / entry);
        auto damage = CheckProjectEntries(folder);
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->reason, 7041);
        EXPECT_EQ(damage->args, (res::MessageArgs{std::string(entry)}));
        fs::remove(dir / entry);
        fs::create_symlink(dir / "STN00/STNINF.KRAB", dir / entry);
        damage = CheckProjectEntries(folder);
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->reason, 7041);
        fs::remove(dir / entry);
    }
    EXPECT_EQ(CheckProjectEntries(folder), std::nullopt);

    const struct {
        const char* entry;
        std::size_t size, whole;
    } cases[] = {
        {"STN00/CARD1.KRAB", 10, KRAVINA_UNIT_FILE_SIZE},
        {"STN00/CARD1.KRAB", 0, KRAVINA_UNIT_FILE_SIZE},
        {"STN00/CARD1.KRAB", KRAVINA_UNIT_FILE_SIZE - 1, KRAVINA_UNIT_FILE_SIZE},
        {"STN00/STNINF.KRAB", KRAVINA_UNIT_FILE_SIZE + 1, KRAVINA_UNIT_FILE_SIZE},
        {"STN00/AC1.KRAB", KRAVINA_ACON_FILE_SIZE - 1, KRAVINA_ACON_FILE_SIZE},
        {"STN00/DCX.KRAB", 156, KRAVINA_DCON_FILE_SIZE},
        {"AC_COM0002.KRAB", 1, KRAVINA_COMMENT_BLOCK_SIZE},
        {"AC_TENBYOU0002.KRAB", KRAVINA_FIGURE_BLOCK_SIZE + 1, KRAVINA_FIGURE_BLOCK_SIZE},
        {"DC_COM.KRAB", 0, KRAVINA_COMMENT_BLOCK_SIZE},
        {"stn00/card3.krab", 20, KRAVINA_UNIT_FILE_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " of " + std::to_string(c.size));
        fs::create_directories(fs::path(dir / c.entry).parent_path());
        put(c.entry, c.size);
        const auto damage = CheckProjectEntries(folder);
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->entry, c.entry);
        EXPECT_EQ(damage->reason, 7086);
        EXPECT_EQ(damage->args, (res::MessageArgs{std::string(c.entry), std::int64_t(c.size), std::int64_t(c.whole)}));
        put(c.entry, c.whole);
        EXPECT_EQ(CheckProjectEntries(folder), std::nullopt);
    }

    // A header of the right size holding nothing is no project.
    put("KRAVin.KRAB", KRAVINA_HEADER_SIZE);
    const auto damage = CheckProjectEntries(folder);
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->reason, 7087);
    EXPECT_EQ(damage->args, (res::MessageArgs{std::string("KRAVin.KRAB")}));
}

// Damage met by a later read is said once per entry, named, until a project is opened;
// the watch of a copy sees it, and the reads report what they are.
TEST_F(EntryReaderTest, LaterDamageIsSaidOncePerEntryAndSeenByTheWatch)
{
    std::vector<std::string> said;
    SetEntryDamageReport([&](const std::string& entry) { said.push_back(entry); });
    std::vector<char> head(KRAVINA_UNIT_HEAD_SIZE);
    std::vector<unsigned char> block(KRAVINA_COMMENT_BLOCK_SIZE);
    int kind = 0, value = 0, colour = 0, points = 0;
    char text[KRAVINA_CONNECTION_TEXT_SIZE] = {};

    EXPECT_EQ(ReadUnitEntry(0, 1, head.data(), folder), EntryRead::Whole);
    EXPECT_EQ(ReadUnitEntry(0, 5, head.data(), folder), EntryRead::Missing);
    EXPECT_EQ(ReadAconEntry(0, 1, 1, 1, &kind, &value, &colour, text, folder), EntryRead::Whole);
    EXPECT_EQ(ReadDconEntry(0, -1, 11, &points, &value, &colour, &kind, text, folder), EntryRead::Whole);
    EXPECT_EQ(ReadCommentEntry(block.data(), folder, "AC_COM0002.KRAB"), EntryRead::Whole);
    EXPECT_EQ(SelectHeaderEntry(folder), EntryRead::Whole);
    EXPECT_TRUE(said.empty());

    // Cut short, with something in what is left.
    writeBytes(dir / "STN00/CARD1.KRAB", std::vector<unsigned char>(10, '7'));
    put("STN00/AC1.KRAB", 148);
    writeBytes(dir / "AC_COM0002.KRAB", std::vector<unsigned char>(100, 'x'));
    const EntryDamageWatch watch;
    for (int twice = 0; twice < 2; ++twice) {
        std::fill(head.begin(), head.end(), '?');
        std::fill(block.begin(), block.end(), '?');
        EXPECT_EQ(ReadUnitEntry(0, 1, head.data(), folder), EntryRead::Damaged);
        EXPECT_EQ(ReadAconEntry(0, 1, 1, 1, &kind, &value, &colour, text, folder), EntryRead::Damaged);
        EXPECT_EQ(ReadCommentEntry(block.data(), folder, "AC_COM0002.KRAB"), EntryRead::Damaged);
        // What little was read is not handed on as the entry.
        EXPECT_EQ(std::count(head.begin(), head.end(), 0), static_cast<long>(head.size()));
        EXPECT_EQ(std::count(block.begin(), block.end(), 0), static_cast<long>(block.size()));
    }
    EXPECT_TRUE(watch.seen());
    EXPECT_FALSE(EntryDamageWatch().seen());
    EXPECT_EQ(said, (std::vector<std::string>{"STN00/CARD1.KRAB", "STN00/AC1.KRAB", "AC_COM0002.KRAB"}));

    ForgetReportedDamage();
    EXPECT_EQ(ReadUnitEntry(0, 1, head.data(), folder), EntryRead::Damaged);
    EXPECT_EQ(said.size(), 4u);
    EXPECT_EQ(said.back(), "STN00/CARD1.KRAB");
}

}  // namespace
}  // namespace kravin::model

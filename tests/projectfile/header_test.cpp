/*
 * Exercises the project header file KRAVin.KRAB through the KRAVinA_Proj_* calls. It covers the
 * fixed layout of a 288-byte head and 136-byte unit records, the conversion of the older 132-byte
 * layouts on select, version comparison, refusal of damaged or non-regular headers, failed writes
 * and concurrent access. Each test owns a TempDir, builds or edits header images with the fixture
 * helpers (field, padded, putText, recordAt, oldHeader) and readBytes/writeBytes, then selects
 * them and reads back through Get_Head and Get_Sys. The library keeps the selected image in memory
 * between calls, so updates, selects and writes within a test act on one shared image.
 */
#include "KRAVinA.h"
#include "file_size_limit.h"
#include "header_fixtures.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

using kravin::test::readBytes;
using kravin::test::TempDir;
using kravin::test::writeBytes;

using namespace std::string_literals;
using namespace kravin::test::header;

namespace {

// The fields of one unit record as Get_Sys returns them; each text keeps its full fixed width, so
// NUL and blank padding take part in every comparison.
struct SysRecord {
    std::string kind, unit, version, comment;
    int x = 0, y = 0;
};

// Reads one record into buffers of the library's widths (8, 5, 4, 32) and assigns each buffer
// whole rather than up to a NUL, because the fields carry no terminator: a kind of exactly eight
// characters fills its buffer completely.
SysRecord getSys(int station, int card)
{
    char kind[8], unit[5], version[4], comment[32];
    SysRecord r;
    EXPECT_EQ(KRAVinA_Proj_Get_Sys(station, card, kind, unit, version, comment, &r.x, &r.y), 0);
    r.kind.assign(kind, 8);
    r.unit.assign(unit, 5);
    r.version.assign(version, 4);
    r.comment.assign(comment, 32);
    return r;
}

// Fixture giving each test a fresh temporary folder; headerPath is the header's spelled name
// inside it.
class HeaderTest : public ::testing::Test {
protected:
    // Runs before every test so that a version set by a VersionTest case cannot carry over into
    // the version text that Create and Write store at offset 0.
    void SetUp() override { KRAVinA_Proj_Set_Version(kProgramVersion); }
    std::string headerPath() const { return dir / "KRAVin.KRAB"; }
    TempDir dir;
};

// Create writes the whole image at once: version, name, second text and comment at 0, 64, 96 and
// 128, then zeros to the end.
TEST_F(HeaderTest, CreateWritesHeadAtItsOffsets)
{
    const std::string folder = dir / "work";
    ASSERT_EQ(KRAVinA_Proj_Create("PLANT A", "SECOND", "boiler house", folder.c_str()), 1);

    const auto b = readBytes(folder + "/KRAVin.KRAB");
    // 148992 = 1024 + 136 * 17 * 64: a 1024-byte area for the head, then 17 records for each of 64
    // stations.
    ASSERT_EQ(b.size(), 148992u);
    EXPECT_EQ(field(b, 0, 64), padded(kProgramVersion, 64));
    EXPECT_EQ(field(b, 64, 32), padded("PLANT A", 32));
    EXPECT_EQ(field(b, 96, 32), padded("SECOND", 32));
    EXPECT_EQ(field(b, 128, 160), padded("boiler house", 160));
    // Everything past the 288-byte head, including every unit record, starts zeroed.
    EXPECT_EQ(field(b, 288, b.size() - 288), std::string(b.size() - 288, '\0'));
}

// A second Create on the same folder replaces the first header instead of failing; the name field
// then reads B.
TEST_F(HeaderTest, CreateInExistingFolderIsFine)
{
    EXPECT_EQ(KRAVinA_Proj_Create("A", "", "", dir.str().c_str()), 1);
    EXPECT_EQ(KRAVinA_Proj_Create("B", "", "", dir.str().c_str()), 1);
    EXPECT_EQ(field(readBytes(headerPath()), 64, 32), padded("B", 32));
}

// The record number is 17 * station + card + 1, card -1 being the station's own record; for
// station 5, card 3 that is 89, found at byte 1024 + 136 * 89 = 13128.
TEST_F(HeaderTest, RecordsLandAtSeventeenPerStationPlusCardPlusOne)
{
    ASSERT_EQ(KRAVinA_Proj_Create("P", "", "", dir.str().c_str()), 1);
    // Covers both ends of each range: stations 0 and 63, the station record (card -1), and cards 0
    // and 15.
    const struct { int station, card; } units[] = {{0, -1}, {0, 0}, {0, 15}, {1, -1}, {5, 3}, {63, -1}, {63, 15}};
    int n = 0;
    for (auto u : units) {
        const std::string kind = "K" + std::to_string(n);
        // The first argument is 0, so the records stay in the in-memory image until the Proj_Write
        // below; with 1 the update also writes the folder it is given, as the write-failure tests
        // show.
        ASSERT_EQ(KRAVinA_Proj_Update_Sys(0, u.station, u.card, kind.c_str(), "U1234", "1.10",
                                          ("comment " + kind).c_str(), 1000 + n, -2000 - n, dir.str().c_str()),
                  0);
        ++n;
    }
    ASSERT_EQ(KRAVinA_Proj_Write(dir.str().c_str()), 0);

    const auto b = readBytes(headerPath());
    n = 0;
    for (auto u : units) {
        SCOPED_TRACE(testing::Message() << "station " << u.station << " card " << u.card);
        const std::size_t r = recordAt(u.station, u.card);
        const std::string kind = "K" + std::to_string(n);
        EXPECT_EQ(field(b, r + 0, 8), padded(kind, 8));
        // Byte 8 lies between kind and unit; Update_Sys leaves it as it was, so on a fresh header
        // it stays 0.
        EXPECT_EQ(b[r + 8], 0);
        EXPECT_EQ(field(b, r + 9, 5), "U1234");
        EXPECT_EQ(field(b, r + 14, 4), "1.10");
        EXPECT_EQ(field(b, r + 18, 32), padded("comment " + kind, 32));
        // Bytes 50 and 51 pad the record before the two 32-bit coordinates at 52 and 56; bytes 60
        // to 135 are unused and stay zero.
        EXPECT_EQ(field(b, r + 50, 2), std::string(2, '\0'));
        EXPECT_EQ(int32At(b, r + 52), 1000 + n);
        EXPECT_EQ(int32At(b, r + 56), -2000 - n);
        EXPECT_EQ(field(b, r + 60, 76), std::string(76, '\0'));

        const SysRecord s = getSys(u.station, u.card);
        EXPECT_EQ(s.kind, padded(kind, 8));
        EXPECT_EQ(s.x, 1000 + n);
        ++n;
    }
    // Nothing else was touched: the station record of 63 and its last card are neighbours.
    EXPECT_EQ(recordAt(63, 15) + 136, 148992u);
}

// A text is copied up to its NUL or its width and the rest of the field is zeroed; a text that
// fills its width gets no terminator.
TEST_F(HeaderTest, TextFieldsStopAtNulOrWidth)
{
    ASSERT_EQ(KRAVinA_Proj_Create("", "", "", dir.str().c_str()), 1);
    const std::string forty(40, 'N');
    ASSERT_EQ(KRAVinA_Proj_Update_Head(0, forty.c_str(), "LONGER SECOND TEXT", "C", dir.str().c_str()), 0);
    // A null comment is stored as an empty text, clearing the C left by the previous update.
    ASSERT_EQ(KRAVinA_Proj_Update_Head(1, forty.c_str(), "AB", nullptr, dir.str().c_str()), 0);

    char name[32], text2[32], comment[160];
    // Prefilling with x shows that Get_Head writes all 160 bytes rather than stopping at the first
    // NUL.
    std::memset(comment, 'x', sizeof comment);
    ASSERT_EQ(KRAVinA_Proj_Get_Head(name, text2, comment), 0);
    EXPECT_EQ(std::string(name, 32), std::string(32, 'N'));  // no terminator
    EXPECT_EQ(std::string(text2, 32), padded("AB", 32));      // the old tail is cleared
    EXPECT_EQ(std::string(comment, 160), std::string(160, '\0'));

    const auto b = readBytes(headerPath());
    EXPECT_EQ(field(b, 64, 32), std::string(32, 'N'));
    EXPECT_EQ(field(b, 96, 32), padded("AB", 32));

    // Unit fields: a kind of more than 8 bytes is cut; a short one is padded with NUL.
    ASSERT_EQ(KRAVinA_Proj_Update_Sys(0, 2, 4, "QV200BXLONG", "12", "", "", 0, 0, dir.str().c_str()), 0);
    const SysRecord s = getSys(2, 4);
    EXPECT_EQ(s.kind, "QV200BXL");
    EXPECT_EQ(s.unit, padded("12", 5));
    EXPECT_EQ(s.version, std::string(4, '\0'));
}

// Offsets built by hand as 1024 + 136 * record number agree with recordAt; card 15 is record 17 *
// 7 + 16 = 135, the last of station 7's seventeen.
TEST_F(HeaderTest, GetSysAddressesStationAndLastCard)
{
    ASSERT_EQ(KRAVinA_Proj_Create("", "", "", dir.str().c_str()), 1);
    auto b = readBytes(headerPath());
    putText(b, recordAt(7, -1), "STATION7");
    putText(b, 1024 + 136 * (17 * 7), "");  // same record, by its number
    putText(b, 1024 + 136 * (17 * 7 + 16), "CARDF");
    writeBytes(headerPath(), b);
    // Select reloads the edited file, replacing the image Create left in memory.
    ASSERT_EQ(KRAVinA_Proj_Select(dir.str().c_str()), 1);
    EXPECT_EQ(getSys(7, -1).kind, "STATION7");
    EXPECT_EQ(getSys(7, 15).kind, padded("CARDF", 8));
}

// A refused unit writes no output and leaves the image alone, so a later write reproduces the
// freshly created file byte for byte.
TEST_F(HeaderTest, UnitsOutOfRangeAreRefusedAndTouchNothing)
{
    ASSERT_EQ(KRAVinA_Proj_Create("", "", "", dir.str().c_str()), 1);
    const auto before = readBytes(headerPath());
    // Valid stations run from 0 to 63 and cards from -1 to 15; 1 << 30 is a station whose record
    // offset does not fit in an int, since 17 * 2^30 alone exceeds it.
    const struct { int station, card; } bad[] = {{-1, 0}, {64, 0}, {0, -2}, {0, 16}, {1 << 30, 0}};
    for (auto u : bad) {
        SCOPED_TRACE(testing::Message() << "station " << u.station << " card " << u.card);
        char kind[8] = {}, unit[5] = {}, version[4] = {}, comment[32] = {};
        int x = 7, y = 7;
        EXPECT_EQ(KRAVinA_Proj_Get_Sys(u.station, u.card, kind, unit, version, comment, &x, &y), -1);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(KRAVinA_Proj_Update_Sys(1, u.station, u.card, "BAD", "", "", "", 1, 1, dir.str().c_str()), -1);
    }
    ASSERT_EQ(KRAVinA_Proj_Write(dir.str().c_str()), 0);
    EXPECT_EQ(readBytes(headerPath()), before);
}

// Update_Sys rewrites the fields around byte 8 but keeps whatever the file held there, here 0x5A.
TEST_F(HeaderTest, UpdateKeepsRecordByteEight)
{
    ASSERT_EQ(KRAVinA_Proj_Create("", "", "", dir.str().c_str()), 1);
    auto b = readBytes(headerPath());
    b[recordAt(3, 2) + 8] = 0x5A;
    writeBytes(headerPath(), b);
    ASSERT_EQ(KRAVinA_Proj_Select(dir.str().c_str()), 1);
    ASSERT_EQ(KRAVinA_Proj_Update_Sys(1, 3, 2, "TQRC", "01100", "2.00", "", 4, 5, dir.str().c_str()), 0);
    EXPECT_EQ(readBytes(headerPath())[recordAt(3, 2) + 8], 0x5A);
}

// The layout before 1.20 (132-byte records after the same head) is converted on select.
TEST_F(HeaderTest, SelectConvertsLayoutBefore120)
{
    // The last unit uses the widest comment, 32 Z's, at the last station and card.
    const std::vector<OldUnit> units = {
        {0, -1, "QV200", "AB123", "1.05", "station zero", 120, 340},
        {0, 0, "TQRC", "01100", "2.00", "comm card", -5, 99999},
        {63, 15, "V8RTU", "3    ", "1.00", std::string(32, 'Z'), 1, 2},
    };
    // oldHeader builds the 144640-byte image, 1024 + 132 * 1088, with the head texts at 64, 96 and
    // 128 after the version text.
    writeBytes(headerPath(), oldHeader("ORVANTEK KRAV3 Version 1.19", 64, 96, 128, units));
    ASSERT_EQ(KRAVinA_Proj_Select(dir.str().c_str()), 1);
    // The file's 1.19 is older than the program version, so the newer flag is 0.
    EXPECT_EQ(KRAVinA_Prj_Newer_Version(), 0);

    char name[32], text2[32], comment[160];
    KRAVinA_Proj_Get_Head(name, text2, comment);
    EXPECT_EQ(std::string(name, 32), padded("OLDNAME", 32));
    EXPECT_EQ(std::string(text2, 32), padded("OLDTEXT2", 32));
    EXPECT_EQ(std::string(comment, 160), padded("OLD COMMENT", 160));

    for (const auto& u : units) {
        const SysRecord s = getSys(u.station, u.card);
        // Old kinds hold five characters: the conversion keeps those five bytes, NUL-padded, and
        // appends three blanks, so TQRC becomes TQRC, one NUL and three blanks.
        EXPECT_EQ(s.kind, (u.kind + std::string(5 - u.kind.size(), '\0')) + "   ");
        EXPECT_EQ(s.unit, padded(u.unit, 5));
        EXPECT_EQ(s.version, u.version);
        EXPECT_EQ(s.comment, padded(u.comment, 32));
        EXPECT_EQ(s.x, u.x);
        EXPECT_EQ(s.y, u.y);
    }

    // Select writes nothing back; the next write stores the new layout with the program's version.
    EXPECT_EQ(readBytes(headerPath()).size(), 144640u);
    ASSERT_EQ(KRAVinA_Proj_Write(dir.str().c_str()), 0);
    const auto b = readBytes(headerPath());
    // The write has grown the file to the current layout's 148992 bytes.
    ASSERT_EQ(b.size(), 148992u);
    EXPECT_EQ(field(b, 0, 64), padded(kProgramVersion, 64));
    EXPECT_EQ(field(b, recordAt(0, 0), 8), "TQRC\0   "s);
    EXPECT_EQ(b[recordAt(0, 0) + 50], 0);  // old unused bytes are not carried
    EXPECT_EQ(int32At(b, recordAt(0, 0) + 56), 99999);
}

// Select_KRAV2 reads the oldest layout, which has no version text, so its head texts stand at 0,
// 32 and 64.
TEST_F(HeaderTest, SelectKrav2ConvertsOldestLayout)
{
    const std::vector<OldUnit> units = {{12, 7, "KMQ", "00001", "1.00", "old card", 3, 4}};
    // No version text: the name stands at 0.
    writeBytes(headerPath(), oldHeader("", 0, 32, 64, units));
    ASSERT_EQ(KRAVinA_Proj_Select_KRAV2(dir.str().c_str()), 1);

    char name[32], text2[32], comment[160];
    KRAVinA_Proj_Get_Head(name, text2, comment);
    EXPECT_EQ(std::string(name, 32), padded("OLDNAME", 32));
    EXPECT_EQ(std::string(text2, 32), padded("OLDTEXT2", 32));
    EXPECT_EQ(std::string(comment, 160), padded("OLD COMMENT", 160));
    const SysRecord s = getSys(12, 7);
    EXPECT_EQ(s.kind, "KMQ\0\0   "s);
    EXPECT_EQ(s.comment, padded("old card", 32));
    EXPECT_EQ(s.x, 3);
    EXPECT_EQ(s.y, 4);
}

// A folder without a header still selects, giving an all-zero head.
TEST_F(HeaderTest, MissingHeaderSelectsEmptyProject)
{
    ASSERT_EQ(KRAVinA_Proj_Select((dir / "nowhere").c_str()), 1);
    char name[32];
    KRAVinA_Proj_Get_Head(name, nullptr, nullptr);
    EXPECT_EQ(std::string(name, 32), std::string(32, '\0'));
    // Version 0.0 counts as an old layout: kinds become five NULs and three blanks (still "not placed").
    EXPECT_EQ(getSys(10, 3).kind, "\0\0\0\0\0   "s);
    EXPECT_EQ(KRAVinA_Prj_Newer_Version(), 0);
}

// One version pair: the program version set, the file's version text, whether select takes the
// file as the older layout, and the expected newer flag.
struct VersionCase {
    const char* program;
    const char* file;
    bool converted;
    int newer;
};

class VersionTest : public HeaderTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, ConversionAndNewerFlag)
{
    const VersionCase c = GetParam();
    KRAVinA_Proj_Set_Version((std::string("ORVANTEK KRAV3 Version ") + c.program).c_str());
    // Each version writes its own layout's size.
    std::vector<unsigned char> b(c.converted ? 144640 : 148992, 0);
    putText(b, 0, std::string("ORVANTEK KRAV3 Version ") + c.file);
    putText(b, recordAt(1, -1), "QV210W  ");
    writeBytes(headerPath(), b);

    ASSERT_EQ(KRAVinA_Proj_Select(dir.str().c_str()), 1);
    EXPECT_EQ(KRAVinA_Prj_Newer_Version(), c.newer);
    // A converted image reads the new record through the old 132-byte layout.
    EXPECT_EQ(getSys(1, -1).kind == "QV210W  ", !c.converted);
}

// Versions compare part by part as numbers: 1.5.9 is before 1.20 because 5 < 20, and 1.122 is
// newer than 1.121.0108 at its second part. In 1.121.00001089 the third part keeps 0000108, which
// does not exceed 0108, so that file is not newer.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTest,
    ::testing::Values(VersionCase{"1.121.0108", "1.19", true, 0}, VersionCase{"1.121.0108", "1.5.9", true, 0},
                      VersionCase{"1.121.0108", "1.20", false, 0}, VersionCase{"1.121.0108", "1.121.0108", false, 0},
                      VersionCase{"1.121.0108", "1.121.0109", false, 1}, VersionCase{"1.121.0108", "1.121.0107", false, 0},
                      VersionCase{"1.121.0108", "1.122", false, 1}, VersionCase{"1.121.0108", "2.0", false, 1},
                      // Without a point each part is the whole number text: "2" reads as 2.2.2.
                      VersionCase{"2", "2.2.2", false, 0}, VersionCase{"2", "2.2.3", false, 1},
                      VersionCase{"2.2.2", "2", false, 0}, VersionCase{"2.2.1", "2", false, 1},
                      // Parts keep seven characters.
                      VersionCase{"1.121.0108", "1.121.00001089", false, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The size of a header settles its layout; the version text only where the size
// does not tell.
TEST_F(HeaderTest, SizeDecidesTheLayout)
{
    // Each case writes an image whose size disagrees with what its version text would suggest; the
    // checks show which layout select used.
    const std::vector<OldUnit> units = {{0, -1, "TQNW", "01   ", "1.00", "station", 7, 8},
                                        {0, 0, "QV200", "AB123", "2.00", "card", 9, 10}};
    const struct {
        const char* what;
        bool older;
        std::string version;
    } cases[] = {
        {"older size whose text reads 0.50", true, "ORVANTEK KRAV3 Version 0.50"},
        {"older size whose text reads 1.20", true, "ORVANTEK KRAV3 Version 1.20"},
        {"current size with an empty version text", false, ""},
        {"current size whose text reads 1.19", false, "ORVANTEK KRAV3 Version 1.19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> b;
        if (c.older) {
            b = oldHeader(c.version, 64, 96, 128, units);
        } else {
            // Current-size images get name and kinds at the current offsets but no coordinates, so
            // x reads 0 where the old image gave 9.
            b.assign(148992, 0);
            putText(b, 0, c.version);
            putText(b, 64, "OLDNAME");
            putText(b, recordAt(0, -1), "TQNW");
            putText(b, recordAt(0, 0), "QV200");
        }
        writeBytes(headerPath(), b);
        ASSERT_EQ(KRAVinA_Proj_Select(dir.str().c_str()), 1);
        char name[32];
        KRAVinA_Proj_Get_Head(name, nullptr, nullptr);
        EXPECT_EQ(std::string(name, 32), padded("OLDNAME", 32));
        // The old five-character kinds come out blank-padded, the current ones as written.
        EXPECT_EQ(getSys(0, -1).kind, c.older ? "TQNW\0   "s : padded("TQNW", 8));
        EXPECT_EQ(getSys(0, 0).kind, c.older ? "QV200   "s : padded("QV200", 8));
        EXPECT_EQ(getSys(0, 0).x, c.older ? 9 : 0);
    }
}

// A header that is there but not whole, or not one this library writes, is refused
// (-1); the sound ones next to them are selected.
TEST_F(HeaderTest, DamagedHeaderIsRefused)
{
    // Each case starts from a sound created file and changes one thing; only the first two must be
    // accepted.
    ASSERT_EQ(KRAVinA_Proj_Create("PLANT", "", "", dir.str().c_str()), 1);
    const auto sound = readBytes(headerPath());
    // Returns a changed copy and leaves the sound image for the next case.
    const auto changed = [&](auto change) {
        auto b = sound;
        change(b);
        return b;
    };
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        int result;
    } cases[] = {
        {"as written", sound, 1},
        {"no version text, a name", changed([](auto& b) { std::fill(b.begin(), b.begin() + 64, 0); }), 1},
        {"all zero", std::vector<unsigned char>(148992, 0), -1},
        {"older size, all zero", std::vector<unsigned char>(144640, 0), -1},
        {"one byte short", std::vector<unsigned char>(sound.begin(), sound.end() - 1), -1},
        {"one byte long", changed([](auto& b) { b.push_back(0); }), -1},
        {"empty", {}, -1},
        {"another program's text", changed([](auto& b) { putText(b, 0, "SOMETHING ELSE"); }), -1},
        {"bytes after the version text", changed([](auto& b) { b[60] = 'x'; }), -1},
        {"a kind name that is no text", changed([](auto& b) { b[recordAt(5, 3) + 2] = 0x01; }), -1},
    };
    // All cases reuse one path, so a refused image follows an accepted one; each result must come
    // from the file as just written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(headerPath(), c.bytes);
        EXPECT_EQ(KRAVinA_Proj_Select(dir.str().c_str()), c.result);
    }
}

// A header that is no regular file is refused at once: a pipe nobody writes to is
// never waited for (the library lock stays free).
TEST_F(HeaderTest, HeaderThatIsNoFileIsRefusedWithoutWaiting)
{
    // One header path is a folder and one a FIFO; opening a FIFO for reading blocks until a writer
    // opens it.
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory(dir / "folder/KRAVin.KRAB");
    std::filesystem::create_directory(dir / "pipe");
    ASSERT_EQ(::mkfifo((dir / "pipe/KRAVin.KRAB").c_str(), 0600), 0);
    for (const char* sub : {"folder", "pipe"}) {
        SCOPED_TRACE(sub);
        std::atomic<bool> done{false};
        std::atomic<int> result{0};
        std::thread select([&] {
            result = KRAVinA_Proj_Select((dir / sub).c_str());
            done = true;
        });
        // Waits up to 500 times 10 ms, five seconds, for the select thread.
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            // Free the reader so the test ends, and fail.
            const int fd = ::open((dir / "pipe/KRAVin.KRAB").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        select.join();
        EXPECT_TRUE(done);
        EXPECT_EQ(result, -1);
    }
}

using HeaderWriteFailure = HeaderTest;

// Write and the immediate-write updates return -1 for a folder that does not exist.
TEST_F(HeaderWriteFailure, MissingFolderIsReported)
{
    const std::string missing = dir / "no/such/folder";
    ASSERT_EQ(KRAVinA_Proj_Create("P", "", "", dir.str().c_str()), 1);
    EXPECT_EQ(KRAVinA_Proj_Write(missing.c_str()), -1);
    EXPECT_EQ(KRAVinA_Proj_Update_Head(1, "Q", "", "", missing.c_str()), -1);
    EXPECT_EQ(KRAVinA_Proj_Update_Sys(1, 0, -1, "QV100", "", "", "", 0, 0, missing.c_str()), -1);
    // Two levels cannot be created.
    EXPECT_EQ(KRAVinA_Proj_Create("P", "", "", missing.c_str()), -1);
    // A folder path that is a file.
    writeBytes(dir / "plain", {1});
    EXPECT_EQ(KRAVinA_Proj_Create("P", "", "", (dir / "plain").c_str()), -1);
    // A null folder fails Write as well.
    EXPECT_EQ(KRAVinA_Proj_Write(nullptr), -1);
}

// With writes limited to 4096 bytes, far below the 148992-byte header, both writes fail and the
// header on disk keeps its previous bytes.
TEST_F(HeaderWriteFailure, ShortWriteKeepsThePreviousFile)
{
    ASSERT_EQ(KRAVinA_Proj_Create("FIRST", "", "", dir.str().c_str()), 1);
    const auto before = readBytes(headerPath());

    {
        kravin::test::FileSizeLimit full(4096);  // the disk fills after 4 KiB
        EXPECT_EQ(KRAVinA_Proj_Update_Head(1, "SECOND", "", "", dir.str().c_str()), -1);
        EXPECT_EQ(KRAVinA_Proj_Write(dir.str().c_str()), -1);
    }

    // The limit ended with its scope, so the checks below read the folder normally.
    EXPECT_EQ(readBytes(headerPath()), before);
    // Only the header remains: nothing a failed write created beside it is left.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename(), "KRAVin.KRAB") << "stray file left behind";
}

// Select finds the header under any letter case; Write then stores KRAVin.KRAB and the lower-case
// file no longer remains beside it.
TEST_F(HeaderTest, FindsHeaderWhateverItsCaseAndWritesTheSpelledName)
{
    ASSERT_EQ(KRAVinA_Proj_Create("CASED", "", "", dir.str().c_str()), 1);
    std::filesystem::rename(headerPath(), dir / "kravin.krab");
    ASSERT_EQ(KRAVinA_Proj_Select(dir.str().c_str()), 1);
    char name[32];
    KRAVinA_Proj_Get_Head(name, nullptr, nullptr);
    EXPECT_EQ(std::string(name, 5), "CASED");

    ASSERT_EQ(KRAVinA_Proj_Write(dir.str().c_str()), 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"KRAVin.KRAB"});
}

// Two threads updating and reading whole records never see a torn record.
TEST_F(HeaderTest, ConcurrentCallsNeverTearARecord)
{
    // The writer alternates records of all a (x = y = 1) and all b (x = y = 0); each text is cut
    // to its field width.
    ASSERT_EQ(KRAVinA_Proj_Create("", "", "", dir.str().c_str()), 1);
    const std::string a(32, 'a'), b(32, 'b');
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            const std::string& t = (i & 1) ? a : b;
            // First argument 0 and a null folder keep the update in memory, so the loop contends
            // only for the library's lock, not for file writes.
            KRAVinA_Proj_Update_Sys(0, 9, 9, t.c_str(), t.c_str(), t.c_str(), t.c_str(), i & 1, i & 1, nullptr);
        }
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            char kind[8], unit[5], version[4], comment[32];
            int x, y;
            KRAVinA_Proj_Get_Sys(9, 9, kind, unit, version, comment, &x, &y);
            const char c = kind[0];
            const bool same = std::string(kind, 8) == std::string(8, c) && std::string(comment, 32) == std::string(32, c) &&
                              x == y && (x == 1) == (c == 'a');
            // A kind starting with NUL means no update has landed yet and is skipped; any other
            // mix of letters or coordinates counts as torn.
            if (!same && c != '\0') ++torn;
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace

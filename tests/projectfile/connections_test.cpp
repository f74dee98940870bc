/*
 * Exercises the KRAVinA connection-file API end to end: per station and card it keeps an analog
 * (AC) file of 148-byte records indexed by two coordinates and a communication (DC) file of
 * 156-byte records for terminals 11 to 26, plus whole-block comment and figure layer files. The
 * fixture makes an empty project in a temporary folder. A get loads one unit into that kind's
 * cache, and sets, point calls, image puts and writes act on that cached unit alone. Project
 * create or select forgets both caches. The checks compare raw file bytes at computed offsets with
 * values read back through the API.
 */
#include "KRAVinA.h"
#include "file_size_limit.h"
#include "header_fixtures.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using kravin::test::FileSizeLimit;
using kravin::test::header::kAconSize;
using kravin::test::header::kDconSize;
using kravin::test::header::field;
using kravin::test::header::int16At;
using kravin::test::header::int32At;
using kravin::test::header::putInt32;
using kravin::test::readBytes;
using kravin::test::TempDir;
using kravin::test::writeBytes;

namespace {


// Byte offset of analog record (c, d) in the flat file, with 100 records per c row; for (12, 34)
// it is 148 * 1234 = 182632.
std::size_t aconAt(int c, int d) { return 148 * std::size_t(100 * c + d); }
// Byte offset of a communication terminal's record, with terminal 11 first; terminal 26 sits at
// 156 * 15 = 2340.
std::size_t dconAt(int j) { return 156 * std::size_t(j - 11); }

// What one analog get returned, plus its status: 0 on success, -1 on refusal or a damaged file.
struct Acon {
    int kind = 0, value = 0, colour = 0;
    std::string text;
    int result = 0;
};

// What one communication get returned, in the order the API hands the fields back, plus its
// status.
struct Dcon {
    int pointCount = 0, value = 0, colour = 0, lineKind = 0;
    std::string text;
    int result = 0;
};

// Shares a fresh temporary project folder and the get, store and file-writing helpers among the
// connection tests; each test starts with nothing cached.
class ConnectionsTest : public ::testing::Test {
protected:
    // A header as the tool writes one, with the program's version text.
    void SetUp() override
    {
        // The version is set before the create, so the created header carries the program's
        // version text.
        KRAVinA_Proj_Set_Version(kravin::test::header::kProgramVersion);
        // Create returns 1 on success, unlike the record calls, which return 0.
        ASSERT_EQ(KRAVinA_Proj_Create("", "", "", folder()), 1);
    }
    const char* folder() const { return folder_.c_str(); }
    std::string path(const std::string& rel) const { return dir / rel; }

    Acon aconGet(int station, int card, int c, int d)
    {
        Acon a;
        // The buffer is 17 bytes and pre-filled with 'x', so any byte the get leaves unwritten
        // stays visible.
        std::vector<char> text(17, 'x');  // exactly the stated width
        a.result = KRAVinA_Acon_Get(station, card, c, d, &a.kind, &a.value, &a.colour, text.data(), folder());
        // strnlen stops at 17, so a text with no NUL yields at most 17 characters instead of
        // running past the buffer.
        a.text.assign(text.data(), strnlen(text.data(), text.size()));
        return a;
    }

    Dcon dconGet(int station, int card, int j)
    {
        Dcon r;
        std::vector<char> text(17, 'x');
        r.result = KRAVinA_Dcon_Get(station, card, j, &r.pointCount, &r.value, &r.colour, &r.lineKind, text.data(),
                                    folder());
        r.text.assign(text.data(), strnlen(text.data(), text.size()));
        return r;
    }

    // Loads a unit's two files, writes them and returns their bytes (analog, communication).
    std::pair<std::vector<unsigned char>, std::vector<unsigned char>> storeUnit(int station, int card)
    {
        // Both gets come first because writes are refused for a unit that is not cached.
        EXPECT_EQ(aconGet(station, card, 0, 0).result, 0);
        EXPECT_EQ(dconGet(station, card, 11).result, 0);
        EXPECT_EQ(KRAVinA_Acon_Write(station, card, folder()), 0);
        // Writing terminal 11 with these values and "first" is the baseline that later checks
        // compare with or repeat byte for byte.
        EXPECT_EQ(KRAVinA_Dcon_Write(station, card, 11, 1, 2, 3, 4, "first", folder()), 0);
        char name[32];
        // Builds the analog name for cards 0 to 15, where %X prints one digit; for (9, 9) this
        // gives "STN09/AC9.KRAB".
        std::snprintf(name, sizeof name, "STN%02d/AC%X.KRAB", station, card);
        auto ac = readBytes(path(name));
        // Index 6 is the 'A' right after "STNnn/", so the same buffer becomes the DC file name.
        name[6] = 'D';
        return {std::move(ac), readBytes(path(name))};
    }

    // A connection file on disk whose first int of every record is the given value.
    void writeAconFile(const std::string& rel, int32_t value)
    {
        std::vector<unsigned char> b(kAconSize, 0);
        // Only the first int32 of every record (the value field) is set; all other bytes stay
        // zero, so a get's value shows which file was read.
        for (int r = 0; r < 10000; ++r) putInt32(b, 148 * std::size_t(r), value);
        std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
        writeBytes(path(rel), b);
    }

    void writeDconFile(const std::string& rel, int32_t value)
    {
        std::vector<unsigned char> b(kDconSize, 0);
        // The communication value field sits 8 bytes into each terminal record, after eight
        // leading bytes the record calls leave zero.
        for (int j = 11; j <= 26; ++j) putInt32(b, dconAt(j) + 8, value);
        std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
        writeBytes(path(rel), b);
    }

    // dir is declared before folder_, so it exists when folder_ is initialised from it; swapping
    // the two would read an unbuilt TempDir.
    TempDir dir;
    std::string folder_ = dir.str();
};

TEST_F(ConnectionsTest, FileNamesFollowStationAndCard)
{
    const struct {
        int station, card;
        const char* ac;
        const char* dc;
    } cases[] = {{3, -1, "STN03/ACX.KRAB", "STN03/DCX.KRAB"},
                 {3, 0, "STN03/AC0.KRAB", "STN03/DC0.KRAB"},
                 {3, 11, "STN03/ACB.KRAB", "STN03/DCB.KRAB"},
                 {63, 15, "STN63/ACF.KRAB", "STN63/DCF.KRAB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ac);
        // The get caches the unit, which the write that follows requires.
        ASSERT_EQ(aconGet(c.station, c.card, 0, 0).result, 0);
        ASSERT_EQ(KRAVinA_Acon_Write(c.station, c.card, folder()), 0);
        // A missing file reads as empty wiring, so the write produces a full-size file even though
        // nothing was set.
        EXPECT_EQ(readBytes(path(c.ac)).size(), kAconSize);

        ASSERT_EQ(dconGet(c.station, c.card, 11).result, 0);
        ASSERT_EQ(KRAVinA_Dcon_Write(c.station, c.card, 11, 0, 0, 0, 0, "", folder()), 0);
        EXPECT_EQ(readBytes(path(c.dc)).size(), kDconSize);
    }
}

TEST_F(ConnectionsTest, AnalogRecordsLandAtTheirOffsets)
{
    const struct {
        int c, d;
    } cells[] = {{0, 0}, {0, 99}, {12, 34}, {99, 0}, {99, 99}};
    // Loads (2, 5), which has no file yet, so every record starts zeroed.
    ASSERT_EQ(aconGet(2, 5, 0, 0).result, 0);
    for (const auto& e : cells) {
        const std::string text = "L" + std::to_string(e.c) + "." + std::to_string(e.d);
        // The value 100 * c + d equals the record index, so a record landing at the wrong offset
        // shows a mismatching value.
        ASSERT_EQ(KRAVinA_Acon_Set(2, 5, e.c, e.d, -3, 100 * e.c + e.d, 0x00C08040, text.c_str()), 0);
        // Point 0 with the int16 extremes checks both ends of the coordinate range and the first x
        // and y slots.
        ASSERT_EQ(KRAVinA_Acon_Pnt_Set(e.c, e.d, 0, -32768, 32767), 0);
        // Point 29 is the last slot; its y ends at byte 145 of the record.
        ASSERT_EQ(KRAVinA_Acon_Pnt_Set(e.c, e.d, 29, e.c, -e.d), 0);
    }
    ASSERT_EQ(KRAVinA_Acon_Write(2, 5, folder()), 0);

    const auto b = readBytes(path("STN02/AC5.KRAB"));
    ASSERT_EQ(b.size(), kAconSize);
    std::vector<unsigned char> expected(kAconSize, 0);
    for (const auto& e : cells) {
        SCOPED_TRACE(testing::Message() << "record " << e.c << "," << e.d);
        // Points sit at two-byte steps: point i has x at 26 + 2i and y at 86 + 2i, so point 29 is
        // at 84 and 144.
        const std::size_t r = aconAt(e.c, e.d);
        const std::string text = "L" + std::to_string(e.c) + "." + std::to_string(e.d);
        EXPECT_EQ(int32At(b, r + 0), 100 * e.c + e.d);
        EXPECT_EQ(int32At(b, r + 4), 0x00C08040);
        // A kind of -3 is stored as one byte, 0xFD in two's complement.
        EXPECT_EQ(b[r + 8], 0xFD);
        // The 17-byte text field is NUL-padded after the text.
        EXPECT_EQ(field(b, r + 9, 17), text + std::string(17 - text.size(), '\0'));
        EXPECT_EQ(int16At(b, r + 26), -32768);
        EXPECT_EQ(int16At(b, r + 86), 32767);
        EXPECT_EQ(int16At(b, r + 26 + 58), e.c);
        EXPECT_EQ(int16At(b, r + 86 + 58), -e.d);
        // Copies the first 146 bytes of each set record into an all-zero image, so bytes 146 and
        // 147 of each record and every other record must still be zero in the file.
        std::memcpy(expected.data() + r, b.data() + r, 146);
    }
    EXPECT_EQ(b, expected) << "bytes outside the set records (or their last two bytes) changed";

    // Read back from the file after a select.
    ASSERT_EQ(KRAVinA_Proj_Select(folder()), 1);
    // After the select the cache is empty, so this get reads the record from the file just
    // written.
    const Acon a = aconGet(2, 5, 12, 34);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.kind, -3);
    EXPECT_EQ(a.value, 1234);
    EXPECT_EQ(a.colour, 0x00C08040);
    EXPECT_EQ(a.text, "L12.34");
    int x = 0, y = 0;
    ASSERT_EQ(KRAVinA_Acon_Pnt_Get(12, 34, 0, &x, &y), 0);
    EXPECT_EQ(x, -32768);
    EXPECT_EQ(y, 32767);
    ASSERT_EQ(KRAVinA_Acon_Pnt_Get(12, 34, 29, &x, &y), 0);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, -34);
}

TEST_F(ConnectionsTest, CommunicationRecordsLandAtTheirOffsets)
{
    // Card -1 is valid, and the get caches a unit whose file does not exist yet.
    ASSERT_EQ(dconGet(4, -1, 11).result, 0);
    const int terminals[] = {11, 18, 26};
    for (int j : terminals) {
        // Point calls take no station or card; they change the cached unit's terminal before the
        // write stores it.
        ASSERT_EQ(KRAVinA_Dcon_Pnt_Set(j, 0, j, -j), 0);
        ASSERT_EQ(KRAVinA_Dcon_Pnt_Set(j, 29, 300 + j, -300), 0);
        const std::string text = "T" + std::to_string(j);
        // The write sets the terminal's fields and stores the whole cached image, so the points
        // set above reach the file too.
        ASSERT_EQ(KRAVinA_Dcon_Write(4, -1, j, 5, 1000 + j, 0x000000FF, -2, text.c_str(), folder()), 0);
    }
    const auto b = readBytes(path("STN04/DCX.KRAB"));
    ASSERT_EQ(b.size(), kDconSize);
    // These checks pin the offset helper itself: terminal 11 at 0 and terminal 26 at 2340.
    EXPECT_EQ(dconAt(11), 0u);
    EXPECT_EQ(dconAt(26), 2340u);
    std::vector<unsigned char> expected(kDconSize, 0);
    for (int j : terminals) {
        SCOPED_TRACE(testing::Message() << "terminal " << j);
        const std::size_t r = dconAt(j);
        const std::string text = "T" + std::to_string(j);
        // The first eight bytes of a terminal record are not reached by these calls and stay zero.
        EXPECT_EQ(field(b, r, 8), std::string(8, '\0'));
        EXPECT_EQ(int32At(b, r + 8), 1000 + j);
        EXPECT_EQ(int32At(b, r + 12), 0x000000FF);
        EXPECT_EQ(b[r + 16], 0xFE);  // returned fourth
        EXPECT_EQ(b[r + 17], 5);     // returned first
        // The byte between the point count and the text stays zero.
        EXPECT_EQ(b[r + 18], 0);
        EXPECT_EQ(field(b, r + 19, 17), text + std::string(17 - text.size(), '\0'));
        EXPECT_EQ(int16At(b, r + 36), j);
        EXPECT_EQ(int16At(b, r + 96), -j);
        EXPECT_EQ(int16At(b, r + 36 + 58), 300 + j);
        EXPECT_EQ(int16At(b, r + 96 + 58), -300);
        // The whole 156-byte record is copied here, since every byte of it has been checked above.
        std::memcpy(expected.data() + r, b.data() + r, 156);
    }
    EXPECT_EQ(b, expected);

    ASSERT_EQ(KRAVinA_Proj_Select(folder()), 1);
    const Dcon d = dconGet(4, -1, 26);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.pointCount, 5);
    EXPECT_EQ(d.value, 1026);
    EXPECT_EQ(d.colour, 0xFF);
    EXPECT_EQ(d.lineKind, -2);
    EXPECT_EQ(d.text, "T26");
    int x = 0, y = 0;
    ASSERT_EQ(KRAVinA_Dcon_Pnt_Get(26, 29, &x, &y), 0);
    EXPECT_EQ(x, 326);
    EXPECT_EQ(y, -300);
}

// Each cache reads its unit's file once and keeps unsaved changes until another unit is asked for.
TEST_F(ConnectionsTest, CachesAreKeyedByStationAndCard)
{
    writeAconFile("STN01/AC2.KRAB", 12);
    writeAconFile("STN01/ACX.KRAB", 10);
    writeAconFile("STN02/AC2.KRAB", 22);
    writeDconFile("STN01/DC2.KRAB", 12);
    writeDconFile("STN02/DC2.KRAB", 22);

    // Analog and communication caches are separate; each reads its own file of unit (1, 2) once.
    EXPECT_EQ(aconGet(1, 2, 5, 5).value, 12);
    EXPECT_EQ(dconGet(1, 2, 15).value, 12);
    // Read once: a change of the file is not seen while the unit stays cached.
    writeAconFile("STN01/AC2.KRAB", 99);
    writeDconFile("STN01/DC2.KRAB", 99);
    // The file now holds 99, but the cached image still gives 12.
    EXPECT_EQ(aconGet(1, 2, 5, 5).value, 12);
    EXPECT_EQ(dconGet(1, 2, 15).value, 12);

    // Unsaved changes survive gets of the same unit ...
    ASSERT_EQ(KRAVinA_Acon_Set(1, 2, 5, 5, 0, 555, 0, "kept"), 0);
    EXPECT_EQ(aconGet(1, 2, 5, 5).value, 555);
    // ... and are discarded by a get of another card, station, or the station itself.
    EXPECT_EQ(aconGet(1, -1, 5, 5).value, 10);
    EXPECT_EQ(aconGet(1, 2, 5, 5).value, 99);
    EXPECT_EQ(aconGet(2, 2, 5, 5).value, 22);
    EXPECT_EQ(dconGet(2, 2, 15).value, 22);
    // The communication cache moved to (2, 2) above, so (1, 2) is read again and gives 99.
    EXPECT_EQ(dconGet(1, 2, 15).value, 99);

    // A project create or select forgets both keys: the same unit is read again.
    writeAconFile("STN01/AC2.KRAB", 77);
    writeDconFile("STN01/DC2.KRAB", 77);
    // Select clears both caches, so both kinds reread the file and give 77.
    ASSERT_EQ(KRAVinA_Proj_Select(folder()), 1);
    EXPECT_EQ(aconGet(1, 2, 5, 5).value, 77);
    EXPECT_EQ(dconGet(1, 2, 15).value, 77);
    writeAconFile("STN01/AC2.KRAB", 78);
    // The KRAV2 select and create clear the analog cache as well, shown by 78 and then 79.
    ASSERT_EQ(KRAVinA_Proj_Select_KRAV2(folder()), 1);
    EXPECT_EQ(aconGet(1, 2, 5, 5).value, 78);
    writeAconFile("STN01/AC2.KRAB", 79);
    ASSERT_EQ(KRAVinA_Proj_Create("", "", "", folder()), 1);
    EXPECT_EQ(aconGet(1, 2, 5, 5).value, 79);
}

// Sets, writes and point operations work only on the cached unit: another unit's wiring
// is never written under this unit's name.
TEST_F(ConnectionsTest, OnlyTheCachedUnitIsChangedOrWritten)
{
    writeAconFile("STN05/AC1.KRAB", 51);
    writeDconFile("STN05/DC1.KRAB", 51);
    const auto acBefore = readBytes(path("STN05/AC1.KRAB"));
    const auto dcBefore = readBytes(path("STN05/DC1.KRAB"));

    // Nothing cached after the create of the fixture.
    int x = 7, y = 7;
    // After the fixture's create no unit is cached, so the point calls fail with -1 and leave x
    // and y unwritten.
    EXPECT_EQ(KRAVinA_Acon_Pnt_Get(0, 0, 0, &x, &y), -1);
    EXPECT_EQ(KRAVinA_Acon_Pnt_Set(0, 0, 0, 1, 1), -1);
    EXPECT_EQ(KRAVinA_Dcon_Pnt_Get(11, 0, &x, &y), -1);
    EXPECT_EQ(KRAVinA_Dcon_Pnt_Set(11, 0, 1, 1), -1);
    EXPECT_EQ(x, 7);
    // With nothing cached, a set or write for any unit is refused.
    EXPECT_EQ(KRAVinA_Acon_Set(5, 1, 0, 0, 1, 1, 1, "x"), -1);
    EXPECT_EQ(KRAVinA_Acon_Write(5, 1, folder()), -1);
    EXPECT_EQ(KRAVinA_Dcon_Write(5, 1, 11, 1, 1, 1, 1, "x", folder()), -1);

    // Another unit cached.
    ASSERT_EQ(aconGet(5, 2, 0, 0).result, 0);
    ASSERT_EQ(dconGet(5, 2, 11).result, 0);
    EXPECT_EQ(KRAVinA_Acon_Set(5, 1, 0, 0, 1, 1, 1, "x"), -1);
    EXPECT_EQ(KRAVinA_Acon_Write(5, 1, folder()), -1);
    EXPECT_EQ(KRAVinA_Dcon_Write(5, 1, 11, 1, 1, 1, 1, "x", folder()), -1);
    EXPECT_EQ(readBytes(path("STN05/AC1.KRAB")), acBefore);
    EXPECT_EQ(readBytes(path("STN05/DC1.KRAB")), dcBefore);
    // A get of a missing file does not create it, and the refused writes did not write (5, 2)
    // either.
    EXPECT_FALSE(std::filesystem::exists(path("STN05/AC2.KRAB")));
    // The refused set did not change the cached image, so the value is still 0.
    EXPECT_EQ(aconGet(5, 2, 0, 0).value, 0) << "a refused set changed the cached image";
}

// A whole image comes out and goes back byte for byte, bytes no record call reaches
// included (text tails, padding, the fields before a terminal's record); only the cached
// unit takes one, a damaged file gives none, and a wrong size or null touches nothing.
TEST_F(ConnectionsTest, WholeImagesGoOutAndBackByteForByte)
{
    struct Kind {
        const char* name;
        const char* file;
        std::size_t size;
        // Copies the unit's whole image into the buffer of the given size; -1 on refusal or
        // damage.
        int (*get)(int, int, void*, int, const char*);
        // Puts an image as the unit's file: a set and a write, or the write that sets.
        int (*put)(int, int, const void*, int, const char*);
    };
    const Kind kinds[] = {
        {"analog", "STN03/AC4.KRAB", kAconSize, KRAVinA_Acon_Image_Get,
         [](int s, int c, const void* d, int n, const char* f) {
             // The analog put is an image set followed by a write; the write runs only when the
             // set succeeded.
             return KRAVinA_Acon_Image_Set(s, c, d, n) == 0 ? KRAVinA_Acon_Write(s, c, f) : -1;
         }},
        {"communication", "STN03/DC4.KRAB", kDconSize, KRAVinA_Dcon_Image_Get, KRAVinA_Dcon_Image_Write},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const int n = static_cast<int>(k.size);
        std::vector<unsigned char> bytes(k.size);
        std::uint32_t r = 7;
        // A fixed-seed multiply-add sequence fills the file with a repeatable pattern, so every
        // byte, padding included, must round-trip.
        for (auto& b : bytes) b = static_cast<unsigned char>((r = r * 1103515245u + 12345u) >> 16);
        std::filesystem::create_directories(path("STN03"));
        writeBytes(path(k.file), bytes);

        std::vector<unsigned char> out(k.size, 0);
        // A null buffer, a size one short and station 64 are all refused before anything is read
        // or cached.
        EXPECT_EQ(k.get(3, 4, nullptr, n, folder()), -1);
        EXPECT_EQ(k.get(3, 4, out.data(), n - 1, folder()), -1);
        EXPECT_EQ(k.get(64, 4, out.data(), n, folder()), -1);
        // A successful image get also makes (3, 4) the cached unit, which the puts below rely on.
        ASSERT_EQ(k.get(3, 4, out.data(), n, folder()), 0);
        EXPECT_TRUE(out == bytes);

        // Another image, put back whole; a missing file reads as zeros.
        std::reverse(out.begin(), out.end());
        EXPECT_EQ(k.put(3, 4, out.data(), n - 1, folder()), -1);
        EXPECT_EQ(k.put(3, 5, out.data(), n, folder()), -1) << "not the cached unit";
        // Reversing the bytes gave an image that differs from the file, so this put must replace
        // it in full.
        ASSERT_EQ(k.put(3, 4, out.data(), n, folder()), 0);
        EXPECT_TRUE(readBytes(path(k.file)) == out);
        std::vector<unsigned char> none(k.size, 1);
        // A missing file gives an all-zero image and makes (3, 6) the cached unit, so the put for
        // (3, 4) that follows is refused.
        ASSERT_EQ(k.get(3, 6, none.data(), n, folder()), 0);
        EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](unsigned char b) { return b == 0; }));
        EXPECT_EQ(k.put(3, 4, out.data(), n, folder()), -1) << "another unit is cached now";

        // A damaged file: nothing comes out as the unit, and nothing is written over it.
        writeBytes(path(k.file), std::vector<unsigned char>(10, 9));
        // A 10-byte file fails the get, and because a failed get caches nothing, the put is
        // refused and the file keeps its 10 bytes.
        EXPECT_EQ(k.get(3, 4, none.data(), n, folder()), -1);
        EXPECT_EQ(k.put(3, 4, out.data(), n, folder()), -1);
        EXPECT_EQ(readBytes(path(k.file)).size(), 10u);
    }
}

TEST_F(ConnectionsTest, MissingFileIsEmptyWiringAndShortFileIsReported)
{
    // The image of a previous unit never shows through.
    writeAconFile("STN06/AC0.KRAB", 60);
    writeDconFile("STN06/DC0.KRAB", 60);
    // Loads unit (6, 0) with value 60 in every record, so any stale record would show 60.
    ASSERT_EQ(aconGet(6, 0, 99, 99).value, 60);
    ASSERT_EQ(dconGet(6, 0, 26).value, 60);

    // Missing files read as all-zero wiring, with a value of 0 and an empty text.
    const Acon missing = aconGet(6, 1, 99, 99);
    EXPECT_EQ(missing.result, 0);
    EXPECT_EQ(missing.value, 0);
    EXPECT_EQ(missing.text, "");
    EXPECT_EQ(dconGet(6, 1, 26).value, 0);

    // The analog file holds two records and the DC file one, both shorter than a full file.
    std::vector<unsigned char> shortAc(148 * 2, 0), shortDc(156, 0);
    putInt32(shortAc, aconAt(0, 1), 61);
    putInt32(shortDc, dconAt(11) + 8, 61);
    writeBytes(path("STN06/AC2.KRAB"), shortAc);
    writeBytes(path("STN06/DC2.KRAB"), shortDc);
    // Reloads (6, 0) so that 60 is in the cache again before the short files are read.
    ASSERT_EQ(aconGet(6, 0, 99, 99).value, 60);
    ASSERT_EQ(dconGet(6, 0, 26).value, 60);

    // Record (0, 1) is at offset 148, inside the 296 bytes present, so its 61 is loaded while the
    // get still reports -1 for the short file.
    const Acon loaded = aconGet(6, 2, 0, 1);
    EXPECT_EQ(loaded.result, -1);  // reported by the get that read the file
    EXPECT_EQ(loaded.value, 61);
    // A damaged file is never the cached unit: every get reads it again and reports it.
    const Acon tail = aconGet(6, 2, 99, 99);
    EXPECT_EQ(tail.result, -1);
    EXPECT_EQ(tail.value, 0);
    const Dcon dloaded = dconGet(6, 2, 11);
    EXPECT_EQ(dloaded.result, -1);
    EXPECT_EQ(dloaded.value, 61);
    EXPECT_EQ(dconGet(6, 2, 26).value, 0);
}

// A connection or layer file of another size, or one that is no regular file, is
// damage: every read reports it, and nothing writes over it.
TEST_F(ConnectionsTest, DamagedFilesAreReportedAndNeverWrittenOver)
{
    std::filesystem::create_directory(path("STN04"));
    const struct {
        const char* what;
        std::size_t size;  // bytes of the file; SIZE_MAX: a pipe
    } cases[] = {{"cut to 10 bytes", 10}, {"one byte short", 0}, {"one byte long", 1}, {"a pipe", SIZE_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the three files, since mkfifo fails on an existing path and a
        // pipe cannot be overwritten by writeBytes.
        std::filesystem::remove(path("STN04/AC1.KRAB"));
        std::filesystem::remove(path("STN04/DC1.KRAB"));
        std::filesystem::remove(path("AC_COM0402.KRAB"));
        const auto make = [&](const std::string& rel, std::size_t whole) {
            if (c.size == SIZE_MAX) {
                ASSERT_EQ(::mkfifo(path(rel).c_str(), 0600), 0);
                return;
            }
            // 0 and 1 stand for one byte short and one byte long.
            const std::size_t n = c.size == 0 ? whole - 1 : c.size == 1 ? whole + 1 : c.size;
            writeBytes(path(rel), std::vector<unsigned char>(n, 0x11));
        };
        make("STN04/AC1.KRAB", kAconSize);
        make("STN04/DC1.KRAB", kDconSize);
        make("AC_COM0402.KRAB", 28400);
        const auto before = [&](const std::string& rel) {
            return c.size == SIZE_MAX ? std::vector<unsigned char>{} : readBytes(path(rel));
        };
        // No bytes are captured for the pipe case, and the comparison after the calls is skipped
        // for it.
        const auto ac = before("STN04/AC1.KRAB"), dc = before("STN04/DC1.KRAB"), com = before("AC_COM0402.KRAB");

        // The second pass shows that the damage is not cached: each get reads the file again and
        // reports it again.
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(aconGet(4, 1, 0, 0).result, -1);
            EXPECT_EQ(dconGet(4, 1, 11).result, -1);
        }
        EXPECT_EQ(KRAVinA_Acon_Set(4, 1, 0, 0, 1, 2, 3, "x"), -1);
        EXPECT_EQ(KRAVinA_Acon_Write(4, 1, folder()), -1);
        EXPECT_EQ(KRAVinA_Dcon_Write(4, 1, 11, 1, 2, 3, 4, "x", folder()), -1);
        std::vector<unsigned char> block(28400, 0xEE);
        EXPECT_EQ(KRAVinA_Comment_Read(block.data(), folder(), "AC_COM0402.KRAB"), -1);
        // A pipe has no stored bytes to compare, so only regular files are checked for being left
        // unchanged.
        if (c.size != SIZE_MAX) {
            EXPECT_EQ(readBytes(path("STN04/AC1.KRAB")), ac);
            EXPECT_EQ(readBytes(path("STN04/DC1.KRAB")), dc);
            EXPECT_EQ(readBytes(path("AC_COM0402.KRAB")), com);
        }
    }
}

TEST_F(ConnectionsTest, TextsStayWithinSixteenCharacters)
{
    ASSERT_EQ(aconGet(7, 7, 0, 0).result, 0);
    // Puts a known point right after the text field of record (1, 1), so a text overrun would show
    // in its x.
    ASSERT_EQ(KRAVinA_Acon_Pnt_Set(1, 1, 0, 4660, 4660), 0);
    const struct {
        std::string in, stored;
    } cases[] = {
        {"", ""},
        {"SIXTEEN-CHARS-16", "SIXTEEN-CHARS-16"},
        {"TWENTY-CHARACTERS-20", "TWENTY-CHARACTER"},
        // A double-byte character (CP932) that would straddle the limit is dropped whole.
        {"ABCDEFGHIJKLMNO\x88\xA4Z", "ABCDEFGHIJKLMNO"},
        {"ABCDEFGHIJKLMN\x88\xA4Z", "ABCDEFGHIJKLMN\x88\xA4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Texts are cut to 16 bytes; a two-byte character starting at byte 15 would need 17, so it
        // is dropped whole, while one starting at byte 14 ends exactly at 16.
        ASSERT_EQ(KRAVinA_Acon_Set(7, 7, 1, 1, 0, 0, 0, c.in.c_str()), 0);
        EXPECT_EQ(aconGet(7, 7, 1, 1).text, c.stored);
    }
    // The points after the text field were not overrun.
    int x = 0, y = 0;
    ASSERT_EQ(KRAVinA_Acon_Pnt_Get(1, 1, 0, &x, &y), 0);
    EXPECT_EQ(x, 4660);

    // A damaged record without a NUL in its 17 text bytes still gives a terminated text.
    std::vector<unsigned char> b(kAconSize, 0);
    // All 17 text bytes of analog record (3, 3), at offset 9, are 'Z' with no NUL.
    std::memset(b.data() + aconAt(3, 3) + 9, 'Z', 17);
    std::vector<unsigned char> d(kDconSize, 0);
    std::memset(d.data() + dconAt(20) + 19, 'Z', 17);
    std::filesystem::create_directories(path("STN08"));
    writeBytes(path("STN08/ACX.KRAB"), b);
    writeBytes(path("STN08/DCX.KRAB"), d);
    // The get writes at most 16 characters plus a terminator, even when the stored field has no
    // NUL.
    EXPECT_EQ(aconGet(8, -1, 3, 3).text, std::string(16, 'Z'));
    EXPECT_EQ(dconGet(8, -1, 20).text, std::string(16, 'Z'));

    // A short text leaves the rest of the caller's buffer alone; a null text is empty.
    std::vector<char> out(17, 'x');
    // The set works because (8, -1) was cached by the get just above.
    ASSERT_EQ(KRAVinA_Acon_Set(8, -1, 3, 3, 0, 0, 0, "AB"), 0);
    ASSERT_EQ(KRAVinA_Acon_Get(8, -1, 3, 3, nullptr, nullptr, nullptr, out.data(), folder()), 0);
    // Only "AB" and its NUL are written; the other 14 buffer bytes keep their 'x'.
    EXPECT_EQ(std::string(out.data(), 17), std::string("AB\0", 3) + std::string(14, 'x'));
    ASSERT_EQ(KRAVinA_Acon_Set(8, -1, 3, 3, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(aconGet(8, -1, 3, 3).text, "");
}

TEST_F(ConnectionsTest, ArgumentsOutOfRangeAreRefusedAndTouchNothing)
{
    // Stores unit (9, 9) first, so the final write can show that no refused call changed its
    // cached images.
    const auto [acBefore, dcBefore] = storeUnit(9, 9);

    const struct {
        int station, card;
    } badUnits[] = {{-1, 0}, {64, 0}, {0, -2}, {0, 16}, {1 << 30, -1}};
    for (const auto& u : badUnits) {
        SCOPED_TRACE(testing::Message() << "station " << u.station << " card " << u.card);
        int v = 7;
        std::vector<char> text(17, 'x');
        EXPECT_EQ(KRAVinA_Acon_Get(u.station, u.card, 0, 0, &v, &v, &v, text.data(), folder()), -1);
        EXPECT_EQ(KRAVinA_Dcon_Get(u.station, u.card, 11, &v, &v, &v, &v, text.data(), folder()), -1);
        // Refused gets write neither the integer outputs nor the text buffer.
        EXPECT_EQ(v, 7);
        EXPECT_EQ(text, std::vector<char>(17, 'x'));
        EXPECT_EQ(KRAVinA_Acon_Set(u.station, u.card, 0, 0, 1, 1, 1, "x"), -1);
        EXPECT_EQ(KRAVinA_Acon_Write(u.station, u.card, folder()), -1);
        EXPECT_EQ(KRAVinA_Dcon_Write(u.station, u.card, 11, 1, 1, 1, 1, "x", folder()), -1);
    }

    const struct {
        int c, d, point;
    } badAcon[] = {{-1, 0, 0}, {100, 0, 0}, {0, -1, 0}, {0, 100, 0}, {0, 0, -1}, {0, 0, 30}, {1 << 30, 0, 0}};
    for (const auto& a : badAcon) {
        SCOPED_TRACE(testing::Message() << "record " << a.c << "," << a.d << " point " << a.point);
        int x = 7, y = 7;
        EXPECT_EQ(KRAVinA_Acon_Pnt_Get(a.c, a.d, a.point, &x, &y), -1);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(KRAVinA_Acon_Pnt_Set(a.c, a.d, a.point, 1, 1), -1);
        // Record bounds are checked by the record get and set only for the point-0 rows, where the
        // point index itself is valid.
        if (a.point == 0) {
            int v = 7;
            EXPECT_EQ(KRAVinA_Acon_Get(9, 9, a.c, a.d, &v, &v, &v, nullptr, folder()), -1);
            EXPECT_EQ(v, 7);
            EXPECT_EQ(KRAVinA_Acon_Set(9, 9, a.c, a.d, 1, 1, 1, "x"), -1);
        }
    }

    const struct {
        int terminal, point;
    } badDcon[] = {{10, 0}, {27, 0}, {0, 0}, {-1, 0}, {11, -1}, {11, 30}, {1 << 30, 0}};
    for (const auto& t : badDcon) {
        SCOPED_TRACE(testing::Message() << "terminal " << t.terminal << " point " << t.point);
        int x = 7, y = 7;
        EXPECT_EQ(KRAVinA_Dcon_Pnt_Get(t.terminal, t.point, &x, &y), -1);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(KRAVinA_Dcon_Pnt_Set(t.terminal, t.point, 1, 1), -1);
        if (t.point == 0) {
            int v = 7;
            EXPECT_EQ(KRAVinA_Dcon_Get(9, 9, t.terminal, &v, &v, &v, &v, nullptr, folder()), -1);
            EXPECT_EQ(v, 7);
            EXPECT_EQ(KRAVinA_Dcon_Write(9, 9, t.terminal, 1, 1, 1, 1, "x", folder()), -1);
        }
    }

    // Coordinates that do not fit the 16-bit fields.
    for (int v : {32768, -32769, 1 << 30}) {
        // Values outside -32768..32767 are refused, not truncated into the 16-bit fields.
        EXPECT_EQ(KRAVinA_Acon_Pnt_Set(0, 0, 0, v, 0), -1);
        EXPECT_EQ(KRAVinA_Acon_Pnt_Set(0, 0, 0, 0, v), -1);
        EXPECT_EQ(KRAVinA_Dcon_Pnt_Set(11, 0, v, 0), -1);
        EXPECT_EQ(KRAVinA_Dcon_Pnt_Set(11, 0, 0, v), -1);
    }

    // These writes succeed, so the refused calls left (9, 9) cached; identical bytes show none of
    // them changed the images.
    ASSERT_EQ(KRAVinA_Acon_Write(9, 9, folder()), 0);
    ASSERT_EQ(KRAVinA_Dcon_Write(9, 9, 11, 1, 2, 3, 4, "first", folder()), 0);
    EXPECT_EQ(readBytes(path("STN09/AC9.KRAB")), acBefore);
    EXPECT_EQ(readBytes(path("STN09/DC9.KRAB")), dcBefore);
}

TEST_F(ConnectionsTest, ReadsWhateverTheCaseAndWritesTheSpelledName)
{
    // The folder and files are spelled in lower or mixed case, but the gets still find them.
    std::filesystem::create_directory(path("stn10"));
    std::vector<unsigned char> b(kAconSize, 0);
    putInt32(b, aconAt(4, 4), 104);
    writeBytes(path("stn10/acx.krab"), b);
    std::vector<unsigned char> d(kDconSize, 0);
    putInt32(d, dconAt(12) + 8, 112);
    writeBytes(path("stn10/Dcx.Krab"), d);

    EXPECT_EQ(aconGet(10, -1, 4, 4).value, 104);
    EXPECT_EQ(dconGet(10, -1, 12).value, 112);
    // The writes store the cached images under the upper-case names built from station and card.
    ASSERT_EQ(KRAVinA_Acon_Write(10, -1, folder()), 0);
    ASSERT_EQ(KRAVinA_Dcon_Write(10, -1, 12, 0, 113, 0, 0, "", folder()), 0);

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path("stn10"))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    // Only the two upper-case names remain, so the writes replaced the lower-case files instead of
    // adding beside them.
    EXPECT_EQ(names, (std::vector<std::string>{"ACX.KRAB", "DCX.KRAB"}));
    EXPECT_EQ(int32At(readBytes(path("stn10/ACX.KRAB")), aconAt(4, 4)), 104);
    EXPECT_EQ(int32At(readBytes(path("stn10/DCX.KRAB")), dconAt(12) + 8), 113);
}

TEST_F(ConnectionsTest, WritesCreateTheStationFolderAndReportFailures)
{
    // The station folder is made by the first write.
    ASSERT_FALSE(std::filesystem::exists(path("STN11")));
    // The station folder is absent, and storeUnit's writes must create it.
    const auto [acBefore, dcBefore] = storeUnit(11, 3);

    // Changes the cached analog image so that a successful write would differ from acBefore.
    ASSERT_EQ(KRAVinA_Acon_Set(11, 3, 0, 0, 1, 2, 3, "second"), 0);
    {
        // While the file size limit is in force, both writes fail and report -1.
        FileSizeLimit full(1024);
        EXPECT_EQ(KRAVinA_Acon_Write(11, 3, folder()), -1);
        EXPECT_EQ(KRAVinA_Dcon_Write(11, 3, 11, 1, 2, 3, 4, "second", folder()), -1);
    }
    EXPECT_EQ(readBytes(path("STN11/AC3.KRAB")), acBefore);
    EXPECT_EQ(readBytes(path("STN11/DC3.KRAB")), dcBefore);
    // A failed write leaves no partial or side file in the station folder.
    for (const auto& e : std::filesystem::directory_iterator(path("STN11")))
        EXPECT_TRUE(e.path().filename() == "AC3.KRAB" || e.path().filename() == "DC3.KRAB") << e.path();

    // A project folder that does not exist, or a null one, makes the write fail instead of
    // creating it.
    const std::string missing = dir / "no/such";
    EXPECT_EQ(KRAVinA_Acon_Write(11, 3, missing.c_str()), -1);
    EXPECT_EQ(KRAVinA_Dcon_Write(11, 3, 11, 0, 0, 0, 0, "", missing.c_str()), -1);
    EXPECT_EQ(KRAVinA_Acon_Write(11, 3, nullptr), -1);
}

// A write that fails leaves no change behind in the cache: the next get reads what
// the file holds, and a later write of another record does not carry the lost one.
TEST_F(ConnectionsTest, AFailedWriteDropsTheChangeItCouldNotStore)
{
    // Writes unit (4, 2) with terminal 11 holding "first", leaving both kinds cached.
    storeUnit(4, 2);
    ASSERT_EQ(KRAVinA_Acon_Set(4, 2, 7, 8, 3, 77, 5, "lost"), 0);
    // The DC unit is already cached, so this get keeps the cache and reads terminal 12's zero
    // value.
    ASSERT_EQ(dconGet(4, 2, 12).result, 0);
    {
        FileSizeLimit full(1024);
        EXPECT_EQ(KRAVinA_Acon_Write(4, 2, folder()), -1);
        EXPECT_EQ(KRAVinA_Dcon_Write(4, 2, 12, 2, 66, 6, 1, "lost", folder()), -1);
    }
    // After the failed write the set of 77 is gone from the cache and the get shows the file's 0.
    EXPECT_EQ(aconGet(4, 2, 7, 8).value, 0);
    EXPECT_EQ(dconGet(4, 2, 12).value, 0);
    // Terminal 11's stored text survives, so the failed DC write dropped only its own change.
    EXPECT_EQ(dconGet(4, 2, 11).text, "first");

    ASSERT_EQ(KRAVinA_Acon_Set(4, 2, 1, 1, 0, 11, 0, "kept"), 0);
    ASSERT_EQ(KRAVinA_Acon_Write(4, 2, folder()), 0);
    // These later writes store only their own records; the lost 77 and 66 stay 0 in the files
    // below.
    ASSERT_EQ(KRAVinA_Dcon_Write(4, 2, 13, 0, 33, 0, 0, "kept", folder()), 0);
    const auto ac = readBytes(path("STN04/AC2.KRAB"));
    const auto dc = readBytes(path("STN04/DC2.KRAB"));
    EXPECT_EQ(int32At(ac, aconAt(7, 8)), 0);
    EXPECT_EQ(int32At(ac, aconAt(1, 1)), 11);
    EXPECT_EQ(int32At(dc, dconAt(12) + 8), 0);
    EXPECT_EQ(int32At(dc, dconAt(13) + 8), 33);
}

// One layer kind: its fixed block size and its write and read calls, which take buffer, folder and
// file name.
struct LayerCase {
    const char* name;
    std::size_t size;
    int (*write)(const void*, const char*, const char*);
    int (*read)(void*, const char*, const char*);
};

// Lets gtest print a LayerCase by its name in failure messages instead of raw bytes.
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

// Reuses the connections fixture, giving each layer case its own temporary project folder.
class LayerTest : public ConnectionsTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerTest, BlocksAreWrittenAndReadWhole)
{
    const LayerCase c = GetParam();
    std::vector<unsigned char> block(c.size);
    // Fills the block with i * 7 + 1 taken mod 256, so neighbouring bytes differ and any shift or
    // reorder shows.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
    ASSERT_EQ(c.write(block.data(), folder(), "AC_COM0305.KRAB"), 0);
    EXPECT_EQ(readBytes(path("AC_COM0305.KRAB")), block);

    std::vector<unsigned char> in(c.size, 0xEE);
    ASSERT_EQ(c.read(in.data(), folder(), "AC_COM0305.KRAB"), 0);
    EXPECT_EQ(in, block);

    // Missing: all zero. Found whatever its case.
    std::fill(in.begin(), in.end(), 0xEE);
    // Reading a missing layer succeeds with all zeros.
    ASSERT_EQ(c.read(in.data(), folder(), "DC_COM.KRAB"), 0);
    EXPECT_EQ(in, std::vector<unsigned char>(c.size, 0));
    // After the rename only the lower-case file exists, and the read by the upper-case name still
    // finds it.
    std::filesystem::rename(path("AC_COM0305.KRAB"), path("ac_com0305.krab"));
    ASSERT_EQ(c.read(in.data(), folder(), "AC_COM0305.KRAB"), 0);
    EXPECT_EQ(in, block);

    // Short: what it holds, the rest zero, reported.
    writeBytes(path("short.KRAB"), std::vector<unsigned char>(10, 0x11));
    std::fill(in.begin(), in.end(), 0xEE);
    // A 10-byte file yields its 10 bytes with the rest zeroed, and the read reports -1.
    EXPECT_EQ(c.read(in.data(), folder(), "short.KRAB"), -1);
    EXPECT_EQ(std::count(in.begin(), in.end(), 0x11), 10);
    EXPECT_EQ(std::count(in.begin(), in.end(), 0), static_cast<long>(c.size - 10));

    // Names that leave the work folder or name nothing are refused; the buffer is untouched.
    for (const char* bad : {"", ".", "..", "../AC_COM.KRAB", "STN00/AC_COM.KRAB", "a\\b", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(bad ? bad : "(null)");
        std::fill(in.begin(), in.end(), 0xEE);
        // A refused name leaves the caller's buffer as it was.
        EXPECT_EQ(c.read(in.data(), folder(), bad), -1);
        EXPECT_EQ(in, std::vector<unsigned char>(c.size, 0xEE));
        EXPECT_EQ(c.write(block.data(), folder(), bad), -1);
    }
    // A null buffer or a null folder is refused as well.
    EXPECT_EQ(c.read(nullptr, folder(), "x.KRAB"), -1);
    EXPECT_EQ(c.read(in.data(), nullptr, "x.KRAB"), -1);

    // A failed write is reported and keeps the old file.
    const auto before = readBytes(path("ac_com0305.krab"));
    {
        // A limit of 1000 bytes is below both block sizes, 2400 and 28400, so the write cannot
        // complete.
        FileSizeLimit full(1000);
        EXPECT_EQ(c.write(in.data(), folder(), "ac_com0305.krab"), -1);
    }
    EXPECT_EQ(readBytes(path("ac_com0305.krab")), before);
}

// Runs the block checks once for the 28400-byte comment layer and once for the 2400-byte figure
// layer, named by their case names.
INSTANTIATE_TEST_SUITE_P(Layers, LayerTest,
                         ::testing::Values(LayerCase{"Comment", 28400, KRAVinA_Comment_Write, KRAVinA_Comment_Read},
                                           LayerCase{"Figure", 2400, KRAVinA_Tenbyou_Write, KRAVinA_Tenbyou_Read}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(AconCheck, AcceptsExactlyTheFileSize)
{
    // One byte longer than a full file, so the oversize case passes a real buffer of that length.
    const std::vector<char> bytes(kAconSize + 1, '\x7f');
    // Only the exact file size gives 0; one short, one long and zero all give -1.
    const std::pair<std::size_t, int> cases[] = {{kAconSize, 0}, {kAconSize - 1, -1}, {kAconSize + 1, -1}, {0, -1}};
    for (const auto& [size, result] : cases)
        EXPECT_EQ(KRAVinA_Acon_Check(bytes.data(), static_cast<long>(size)), result) << size;
    // A null buffer is refused even with the right size.
    EXPECT_EQ(KRAVinA_Acon_Check(nullptr, static_cast<long>(kAconSize)), -1);
}

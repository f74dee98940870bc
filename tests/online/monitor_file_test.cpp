// MON.KRAB: its bytes, new files, short and corrupt files, and the online state's load and save.
#include "monitor_file.h"

#include "monitor_engine.h"
#include "monitor_fakes.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

using namespace kravin::online;
using namespace kravin::online::test;
using kravin::test::readBytes;
using kravin::test::TempDir;
using kravin::test::writeBytes;

namespace {

// The image a new target set encodes to: kMonitorFileSize bytes of 0xFF, with only the first four
// bytes zero. Those are the station and card, two little-endian bytes each.
std::vector<unsigned char> FreshBytes()
{
    std::vector<unsigned char> b(kMonitorFileSize, 0xFF);
    b[0] = b[1] = b[2] = b[3] = 0;
    return b;
}

// Station 0x3F and card 15 are the top values the decoder takes, since station 64 and card 16 are
// rejected below. Row 0 fills the first two fields and leaves GGII at -1. Row 99 does the reverse.
MonitorTargets Sample()
{
    MonitorTargets t = FreshMonitorTargets();
    t.station = 0x3F;
    t.card = 15;
    t.spare = {1, 2, 3, 4};
    t.rows[0] = {211, 10, -1, kRowOn, 0x00};
    t.rows[99] = {-1, -1, 8105, kRowOff, 0x7E};
    return t;
}

TEST(MonitorFileBytes, NewImageIsStationZeroCardZeroRestFF)
{
    const MonitorFileBytes b = EncodeMonitorTargets(FreshMonitorTargets());
    EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.end()), FreshBytes());
}

TEST(MonitorFileBytes, LittleEndianFieldsAndRoundTrip)
{
    const MonitorTargets t = Sample();
    const MonitorFileBytes b = EncodeMonitorTargets(t);
    // The header is 8 bytes: station in bytes 0–1, card in 2–3, and the four spare bytes in 4–7.
    EXPECT_EQ(b[0], 0x3F);
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(b[2], 15);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[7], 4);
    // Row 0 at offset 8: GGNN 211 = 0x00D3, item 10, GGII -1, ON 255, spare 0.
    const std::vector<unsigned char> row0(b.begin() + 8, b.begin() + 16);
    // Each row takes 8 bytes: two for the GGNN, two for the item, two for the GGII, one ON byte
    // and one spare byte. Row n starts at 8 + 8n.
    EXPECT_EQ(row0, (std::vector<unsigned char>{0xD3, 0x00, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0x00}));
    // Row 99 at offset 800: GGII 8105 = 0x1FA9, ON 0.
    EXPECT_EQ(b[800 + 4], 0xA9);
    EXPECT_EQ(b[800 + 5], 0x1F);
    EXPECT_EQ(b[800 + 6], 0x00);
    EXPECT_EQ(b[800 + 7], 0x7E);

    const auto back = DecodeMonitorTargets(b);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, t);
}

TEST(MonitorFileBytes, RejectsWhatNoToolWrites)
{
    // Copies a patch over a fresh image at the given offset, so each case differs from a valid
    // file in one place only. The cast to long gives the iterator a signed offset.
    auto with = [](std::size_t offset, std::vector<unsigned char> patch) {
        std::vector<unsigned char> b = FreshBytes();
        std::copy(patch.begin(), patch.end(), b.begin() + static_cast<long>(offset));
        return b;
    };
    // The size cases cover no bytes, 400 bytes and one byte too many. The range cases are station
    // 64, card 16 and card -2. The rest are row 0's ON byte at offset 14 set to 1 (fresh files
    // hold 0xFF there), GGII 10000 (0x2710) in row 0, and GGNN -2 in row 5 at offset 48, where a
    // fresh file holds -1.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"short", [] { auto b = FreshBytes(); b.resize(400); return b; }()},
        {"one byte long", [] { auto b = FreshBytes(); b.push_back(0); return b; }()},
        {"station 64", with(0, {64, 0})},
        {"card 16", with(2, {16, 0})},
        {"negative card", with(2, {0xFE, 0xFF})},
        {"ON byte 1", with(8 + 6, {1})},
        {"GGII 10000", with(8 + 4, {0x10, 0x27})},
        {"GGNN -2", with(8 + 5 * 8, {0xFE, 0xFF})},
    };
    // Each rejection must also give a reason, not just an empty result.
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(DecodeMonitorTargets(c.bytes, &why).has_value()) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

class MonitorFileOnDisk : public ::testing::Test {
protected:
    // Each test gets its own TempDir, and MON.KRAB lies directly inside it.
    std::string Path() const { return dir / "MON.KRAB"; }
    TempDir dir;
};

// The two folders above the file don't exist yet. ReadMonitorFile has to create them, write a
// fresh image and overwrite the caller's targets with fresh ones.
TEST_F(MonitorFileOnDisk, MissingFileIsCreatedInANewFolder)
{
    const std::filesystem::path path = dir.path() / "app" / "data" / "MON.KRAB";
    MonitorTargets image = Sample();
    const MonitorFileOutcome out = ReadMonitorFile(path, image);
    EXPECT_EQ(out.result, MonitorFileResult::Created);
    EXPECT_EQ(image, FreshMonitorTargets());
    EXPECT_EQ(readBytes(path.string()), FreshBytes());
}

TEST_F(MonitorFileOnDisk, ShortOrCorruptFileIsReplaced)
{
    // An empty file, 100 zero bytes, a file of the right size whose ON byte is 7, and a fresh
    // image padded out to 2000 bytes.
    const std::vector<std::vector<unsigned char>> bad = {
        {},
        std::vector<unsigned char>(100, 0),
        [] { auto b = FreshBytes(); b[8 + 6] = 7; return b; }(),
        [] { auto b = FreshBytes(); b.resize(2000, 0); return b; }(),
    };
    for (const auto& bytes : bad) {
        writeBytes(Path(), bytes);
        MonitorTargets image = Sample();
        const MonitorFileOutcome out = ReadMonitorFile(Path(), image);
        // Streaming the size shows which case failed.
        EXPECT_EQ(out.result, MonitorFileResult::Replaced) << bytes.size();
        EXPECT_FALSE(out.message.empty());
        EXPECT_EQ(image, FreshMonitorTargets());
        EXPECT_EQ(readBytes(Path()), FreshBytes());
    }
}

// A good file is read without being rewritten: its bytes stay the same and no .tmp file is left.
TEST_F(MonitorFileOnDisk, ExistingFileIsReadAsItIs)
{
    ASSERT_TRUE(WriteMonitorFile(Path(), Sample()));
    const auto before = readBytes(Path());
    MonitorTargets image;
    EXPECT_EQ(ReadMonitorFile(Path(), image).result, MonitorFileResult::Loaded);
    EXPECT_EQ(image, Sample());
    EXPECT_EQ(readBytes(Path()), before);
    EXPECT_FALSE(std::filesystem::exists(Path() + ".tmp"));
}

// The link target is relative, so it resolves against the link's folder. The write must go through
// to shared/MON.KRAB, leave MON.KRAB still a link, and leave no temporary beside the real file.
TEST_F(MonitorFileOnDisk, AFileKeptThroughALinkIsWrittenAndTheLinkStays)
{
    std::filesystem::create_directories(dir.path() / "shared");
    std::filesystem::create_symlink("shared/MON.KRAB", Path());
    ASSERT_TRUE(WriteMonitorFile(Path(), Sample()));
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    MonitorTargets image;
    EXPECT_EQ(ReadMonitorFile(dir / "shared/MON.KRAB", image).result, MonitorFileResult::Loaded);
    EXPECT_EQ(image, Sample());
    EXPECT_FALSE(std::filesystem::exists(dir / "shared/MON.KRAB.tmp"));
}

TEST_F(MonitorFileOnDisk, ALinkPlantedWhereATemporaryWouldGoIsNeverWrittenThrough)
{
    // A user's file, and links to it at the old temporary name; a killed run's marked
    // temporary and another program's file of the same shape beside them.
    const std::vector<unsigned char> mine = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
    writeBytes(dir / "notes.txt", mine);
    std::filesystem::create_symlink(dir / "notes.txt", Path() + ".tmp");
    writeBytes(dir / ".MON.KRAB.KRAVin-tmp.aB3dE5", {1});
    writeBytes(dir / ".MON.KRAB.aB3dE5", {2});
    // The write must not follow the planted MON.KRAB.tmp link, so notes.txt keeps its bytes and
    // MON.KRAB ends up as a regular file.
    ASSERT_TRUE(WriteMonitorFile(Path(), Sample()));
    EXPECT_EQ(readBytes(dir / "notes.txt"), mine);
    EXPECT_FALSE(std::filesystem::is_symlink(Path()));
    MonitorTargets image;
    EXPECT_EQ(ReadMonitorFile(Path(), image).result, MonitorFileResult::Loaded);
    EXPECT_EQ(image, Sample());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // The expected listing keeps the planted link and the other program's file, and the marked
    // temporary is gone.
    EXPECT_EQ(left, (std::vector<std::string>{".MON.KRAB.aB3dE5", "MON.KRAB", "MON.KRAB.tmp", "notes.txt"}));
}

// Here the failure comes from the folder, not the file. The targets passed in stay as they were, a
// later write also fails, and the file in the way is left unchanged.
TEST_F(MonitorFileOnDisk, UnwritablePlaceFailsAndKeepsTheImage)
{
    // The folder can't be made: a plain file stands where it would go.
    writeBytes(dir / "app", {1, 2, 3});
    const std::filesystem::path path = dir.path() / "app" / "MON.KRAB";
    MonitorTargets image = Sample();
    const MonitorFileOutcome out = ReadMonitorFile(path, image);
    EXPECT_EQ(out.result, MonitorFileResult::Failed);
    EXPECT_FALSE(out.message.empty());
    EXPECT_EQ(image, Sample());
    EXPECT_FALSE(WriteMonitorFile(path, image));
    EXPECT_EQ(readBytes(dir / "app"), (std::vector<unsigned char>{1, 2, 3}));
}

TEST_F(MonitorFileOnDisk, OnlineStateLoadsAppliesAndSaves)
{
    auto context = std::make_shared<FakeContext>();
    context->appDataDir = dir.str();
    context->resolveTo = 10;
    OnlineState state(context, nullptr);

    // LoadMonitorFile returns 1 on success, records the outcome, and applies the targets through
    // the context once per good load.
    ASSERT_EQ(state.LoadMonitorFile(), 1);
    EXPECT_EQ(state.LastMonitorFileOutcome().result, MonitorFileResult::Created);
    EXPECT_EQ(context->applyCalls, 1);
    EXPECT_EQ(state.MonitorFilePath(), dir.path() / "MON.KRAB");

    MonitorTargets t = Sample();
    // The file may hold -1 for row 0's resolved item. After the reload the value is 10, which can
    // only come from ApplyMonitorTarget using resolveTo.
    t.rows[0].resolvedItem = -1;
    state.SetTargets(t);
    ASSERT_EQ(state.SaveMonitorFile(), 1);
    state.SetTargets(FreshMonitorTargets());
    ASSERT_EQ(state.LoadMonitorFile(), 1);
    EXPECT_EQ(state.LastMonitorFileOutcome().result, MonitorFileResult::Loaded);
    EXPECT_EQ(context->applyCalls, 2);
    EXPECT_EQ(state.Targets().station, 0x3F);
    EXPECT_EQ(state.Targets().rows[0].resolvedItem, 10);  // resolved again by the target's blocks
    // Row 99's GGNN is -1, so the apply step leaves it exactly as Sample wrote it.
    EXPECT_EQ(state.Targets().rows[99], Sample().rows[99]);

    // A file the user can't get at: 0, the image as it was, no target reload.
    std::filesystem::remove(dir.path() / "MON.KRAB");
    // A folder under the file's name makes both reading and writing fail.
    std::filesystem::create_directory(dir.path() / "MON.KRAB");
    const MonitorTargets kept = state.Targets();
    EXPECT_EQ(state.LoadMonitorFile(), 0);
    EXPECT_EQ(state.Targets(), kept);
    EXPECT_EQ(context->applyCalls, 2);
    EXPECT_EQ(state.SaveMonitorFile(), 0);
}

// The context gives no folder and no fallback is set. The path stays empty, both calls return 0,
// and nothing is applied or changed.
TEST_F(MonitorFileOnDisk, FolderOfTheContextElseTheFallbackElseNone)
{
    auto context = std::make_shared<FakeContext>();
    OnlineState state(context, nullptr);
    const MonitorTargets before = state.Targets();
    EXPECT_TRUE(state.MonitorFilePath().empty());
    EXPECT_EQ(state.LoadMonitorFile(), 0);  // never a file in the working folder
    EXPECT_EQ(state.LastMonitorFileOutcome().result, MonitorFileResult::Failed);
    EXPECT_EQ(state.SaveMonitorFile(), 0);
    EXPECT_EQ(state.Targets(), before);
    EXPECT_EQ(context->applyCalls, 0);

    // The fallback is used only while the context's own folder is empty. Once the context has a
    // folder, that folder wins.
    state.SetAppDataFallback(dir / "fallback");
    EXPECT_EQ(state.MonitorFilePath(), dir.path() / "fallback" / "MON.KRAB");
    context->appDataDir = dir / "own";
    EXPECT_EQ(state.MonitorFilePath(), dir.path() / "own" / "MON.KRAB");
    EXPECT_EQ(state.LoadMonitorFile(), 1);
    // The first load in the context's folder creates a fresh file there.
    EXPECT_EQ(readBytes(dir / "own/MON.KRAB"), FreshBytes());
}

}  // namespace

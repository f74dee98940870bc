/*
 * Tests reading and writing configuration images through ConfigReader and ConfigWriter, both
 * against files and against a controller played by FakeCom. The file tests check the result codes,
 * that only regular files are opened, that a write replaces its target whole or leaves everything
 * as it was, and that writing through a symbolic link fills the file it names. The download test
 * checks that the held settings are merged into the image uploaded from the controller before it
 * is sent back. A last test maps the result codes to their message texts.
 */
#include "config_db.h"
#include "config_io.h"
#include "file_size_limit.h"
#include "image_fixture.h"
#include "messages.h"
#include "qv_com.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace qvcfg::test {
namespace {

namespace fs = std::filesystem;

// Plays the controller at the command layer.
class FakeCom : public QVCom {
public:
    // Handed out by UploadConfig whatever uploadResult says, so a failing upload can still carry
    // an image.
    Bytes device;
    int uploadResult = 0;
    int downloadResult = 0;
    // Copied into the caller's error only when downloadResult is -4, the controller's refusal.
    int deviceError = 0;
    // Holds the first count bytes of each image, recorded only when downloadResult is 0; an empty
    // list after a failure shows nothing was accepted.
    std::vector<Bytes> downloads;
    int UploadConfig(Bytes& out) override
    {
        out = device;
        return uploadResult;
    }
    // The unnamed int is ignored.
    int DownloadConfig(const Bytes& image, int, int count, int* error) override
    {
        if (downloadResult == -4 && error) *error = deviceError;
        if (downloadResult == 0) downloads.emplace_back(image.begin(), image.begin() + count);
        return downloadResult;
    }
};

TEST(ConfigReader, ReadFileCodes)
{
    kravin::test::TempDir dir;
    ConfigDB db;
    ConfigReader reader(&db, nullptr);
    // A missing file gives -1, an empty file or one of 3 << 20 bytes (3 MiB) gives -4, and an
    // image of model 300 gives -3.
    EXPECT_EQ(reader.ReadFile(dir / "missing.cfg"), -1);
    kravin::test::writeBytes(dir / "empty.cfg", {});
    EXPECT_EQ(reader.ReadFile(dir / "empty.cfg"), -4);
    kravin::test::writeBytes(dir / "foreign.cfg", MakeImage(300, 3, 2));
    EXPECT_EQ(reader.ReadFile(dir / "foreign.cfg"), -3);
    Bytes huge = MakeImage(200, 3, 2);
    huge.resize(3 << 20);
    kravin::test::writeBytes(dir / "huge.cfg", huge);
    EXPECT_EQ(reader.ReadFile(dir / "huge.cfg"), -4);
    kravin::test::writeBytes(dir / "QV200.cfg", MakeImage(200, 3, 2));
    EXPECT_EQ(reader.ReadFile(dir / "QV200.cfg"), 0);
    // Only a successful read records the path in the store.
    EXPECT_EQ(db.GetPath(), dir / "QV200.cfg");
}

// A FIFO, a device and a folder named as a .cfg file: "could not be opened" at
// once, never a wait for a writer or a read without end; the store keeps its image.
TEST(ConfigReader, OnlyRegularFilesAreRead)
{
    kravin::test::TempDir dir;
    ConfigDB db;
    ConfigReader reader(&db, nullptr);
    kravin::test::writeBytes(dir / "QV200.cfg", MakeImage(200, 3, 2));
    ASSERT_EQ(reader.ReadFile(dir / "QV200.cfg"), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.cfg").c_str(), 0600), 0);
    // The link makes the file a character device that never reaches end of file.
    fs::create_symlink("/dev/zero", dir / "zero.cfg");
    fs::create_directories(dir / "folder.cfg");
    for (const char* name : {"pipe.cfg", "zero.cfg", "folder.cfg"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(reader.ReadFile(dir / name), -1) << name;
        // Under one second shows each of them is refused without blocking on open or read.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << name;
        // The failed reads leave the path of the earlier good read in place.
        EXPECT_EQ(db.GetPath(), dir / "QV200.cfg") << name;
    }
    // Writing never opens them either.
    ConfigWriter writer(&db, nullptr);
    for (const char* name : {"pipe.cfg", "zero.cfg", "folder.cfg"}) EXPECT_EQ(writer.WriteFile(dir / name), -1) << name;
    // The failed writes neither replaced nor removed the FIFO or the folder.
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.cfg"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.cfg"));
}

TEST(ConfigReader, UploadCodes)
{
    FakeCom com;
    ConfigDB db;
    ConfigReader reader(&db, &com);
    struct Case {
        int comResult;
        Bytes image;
        int result;
    };
    // Upload codes: com -1 gives -6, com -2 gives -7, an empty image gives -4, and the model 1200
    // image is refused with -3.
    for (const Case& c : {Case{-1, {}, -6}, Case{-2, {}, -7}, Case{0, {}, -4}, Case{0, MakeImage(1200, 3, 2), -3},
                          Case{0, MakeImage(3200, 3, 2), 0}}) {
        com.uploadResult = c.comResult;
        com.device = c.image;
        EXPECT_EQ(reader.Upload(), c.result) << c.comResult;
    }
    // The last case succeeds, so the store holds the model 3200 image, marked kFromDevice, and
    // GetModel() returns 6 for it.
    EXPECT_EQ(db.GetState(), ConfigDB::kFromDevice);
    EXPECT_EQ(db.GetModel(), 6);
}

TEST(ConfigWriter, FilesAreWrittenWholeOrNotAtAll)
{
    kravin::test::TempDir dir;
    ConfigDB db;
    ConfigWriter writer(&db, nullptr);
    // With nothing loaded, both writes return -3 and create no file.
    EXPECT_EQ(writer.WriteFile(dir / "none.cfg"), -3);
    EXPECT_EQ(writer.ExportCsv(dir / "none.csv"), -3);
    EXPECT_FALSE(fs::exists(dir / "none.cfg"));
    EXPECT_FALSE(fs::exists(dir / "none.csv"));

    ASSERT_EQ(db.LoadFromFile(MakeImage(200, 1, 1), "a.cfg"), 0);
    ASSERT_EQ(writer.WriteFile(dir / "a.cfg"), 0);
    EXPECT_EQ(fs::file_size(dir / "a.cfg"), 1024u);
    EXPECT_EQ(writer.WriteFile(dir / "missing/a.cfg"), -1);

    // A folder in the file's place cannot be created as the file; it stays, and no
    // temporary file stays.
    fs::create_directory(dir / "taken.cfg");
    EXPECT_EQ(writer.WriteFile(dir / "taken.cfg"), -1);
    EXPECT_TRUE(fs::is_directory(dir / "taken.cfg"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    // Only a.cfg and the taken.cfg folder remain, so the failed write removed any file it made.
    EXPECT_EQ(entries, 2);
}

// A file larger than the process may write fails as any other failed write, whatever
// the program does with SIGXFSZ: -2, the previous file as it was, no temporary file.
TEST(ConfigWriter, AFileSizeLimitFailsTheWriteAndLeavesNothing)
{
    kravin::test::TempDir dir;
    ConfigDB db;
    ConfigWriter writer(&db, nullptr);
    ASSERT_EQ(db.LoadFromFile(MakeImage(200, 3, 2), "a.cfg"), 0);  // 2048 bytes
    ASSERT_EQ(writer.WriteFile(dir / "old.cfg"), 0);
    const auto old = kravin::test::readBytes(dir / "old.cfg");
    std::vector<std::pair<std::string, int>> results;
    {
        kravin::test::FileSizeSignalCounter signals;
        {
            kravin::test::FileSizeLimit limit(1024, false);
            // Covers a new name and an overwrite of an existing file, both over the limit.
            for (const char* name : {"new.cfg", "old.cfg"}) results.emplace_back(name, writer.WriteFile(dir / name));
            results.emplace_back("new.csv", writer.ExportCsv(dir / "new.csv"));
        }
        // The counter reads zero once the limit has been lifted.
        EXPECT_EQ(kravin::test::FileSizeSignalCounter::count().load(), 0);
    }
    for (const auto& [name, result] : results) EXPECT_EQ(result, -2) << name;
    EXPECT_EQ(kravin::test::readBytes(dir / "old.cfg"), old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    // Neither the failed new files nor any temporary file remains.
    EXPECT_EQ(names, std::vector<std::string>{"old.cfg"});
}

// A .cfg or CSV saved onto a symbolic link goes into the file the link names; the
// link stays as it was.
TEST(ConfigWriter, ASaveOntoALinkWritesTheFileItNames)
{
    kravin::test::TempDir dir;
    ConfigDB db;
    ConfigWriter writer(&db, nullptr);
    ASSERT_EQ(db.LoadFromFile(MakeImage(200, 1, 1), "a.cfg"), 0);
    fs::create_directories(dir / "shared");
    fs::create_directories(dir / "mine");
    struct Case {
        const char* link;
        std::string pointsTo;  // as the link holds it
        const char* target;    // below dir
    };
    const std::vector<Case> cases = {
        {"mine/abs.cfg", dir / "shared/plant.cfg", "shared/plant.cfg"},
        {"mine/rel.cfg", "../shared/plant2.cfg", "shared/plant2.cfg"},
        {"mine/chain.cfg", "rel.cfg", "shared/plant2.cfg"},
        {"mine/dangling.cfg", "../shared/new.cfg", "shared/new.cfg"},
    };
    for (bool csv : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.link) + (csv ? " csv" : " cfg"));
            // create_symlink fails when the name already exists, so the link from an earlier pass
            // is removed first.
            fs::remove(dir / c.link);
            fs::create_symlink(c.pointsTo, dir / c.link);
            fs::remove(dir / c.target);
            if (std::string(c.link) != "mine/dangling.cfg") kravin::test::writeBytes(dir / c.target, {1, 2, 3});
            // The cfg pass runs before the CSV pass; in each pass the chain case follows
            // mine/rel.cfg, which the case before it has just made.
            ASSERT_EQ(csv ? writer.ExportCsv(dir / c.link) : writer.WriteFile(dir / c.link), 0);
            EXPECT_TRUE(fs::is_symlink(dir / c.link));
            EXPECT_EQ(fs::read_symlink(dir / c.link), c.pointsTo);
            EXPECT_EQ(kravin::test::readBytes(dir / c.link), kravin::test::readBytes(dir / c.target));
            // Only the .cfg is exactly 1024 bytes, so a CSV export and an image write can be told
            // apart by their size.
            EXPECT_EQ(fs::file_size(dir / c.target) == 1024u, !csv);
            EXPECT_GT(fs::file_size(dir / c.target), 100u);
        }
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "shared")) ++entries;
    // Only plant.cfg, plant2.cfg and new.cfg remain in shared.
    EXPECT_EQ(entries, 3) << "no temporary file is left";
    fs::create_symlink("loop.cfg", dir / "mine/loop.cfg");
    // A link that names itself cannot be resolved: the write fails with -1 and leaves the link.
    EXPECT_EQ(writer.WriteFile(dir / "mine/loop.cfg"), -1);
    EXPECT_TRUE(fs::is_symlink(dir / "mine/loop.cfg"));
}

TEST(ConfigWriter, DownloadMergesAndMapsCodes)
{
    FakeCom com;
    ConfigDB db;
    ConfigWriter writer(&db, &com);
    int error = -1;
    // Nothing is loaded yet, so the download fails with -3.
    EXPECT_EQ(writer.Download(&error), -3);

    Bytes held = MakeImage(200, 3, 2);
    PutU16(held, 40, 0);
    ASSERT_EQ(db.LoadFromFile(held, "h.cfg"), 0);
    Bytes device = MakeImage(200, 3, 2, 2, 30);
    device[132] = 10;
    com.device = device;
    // The held image has word 40 set to 0, and the device image has byte 132 set to 10, so each
    // side's value can be traced in what is sent.
    ASSERT_EQ(writer.Download(&error), 0);
    ASSERT_EQ(com.downloads.size(), 1u);
    EXPECT_EQ(com.downloads[0].size(), 2048u);
    EXPECT_EQ(GetU16(com.downloads[0], 40), 0);
    // Byte 132 keeps the controller's value while word 40 carries the held setting, and the image
    // sent is the full 2048 bytes.
    EXPECT_EQ(com.downloads[0][132], 10);

    struct Case {
        const char* name;
        int uploadResult;
        Bytes device;
        int downloadResult;
        int result;
    };
    const Case cases[] = {
        {"no port", -1, {}, 0, -4},
        {"no controller", -2, {}, 0, -5},
        {"unknown model code", 0, MakeImage(999, 3, 2), 0, -8},
        {"device image of the wrong size", 0, MakeImage(200, 1, 1, 2, 0), 0, 0},
        {"another model", 0, MakeImage(210, 3, 2), 0, 0},
        {"bad magic", 0, Bytes(2048, 0), 0, -9},
        {"refused by the controller", 0, device, -4, -7},
        {"lost during the download", 0, device, -2, -5},
    };
    for (const Case& c : cases) {
        com.downloads.clear();
        com.uploadResult = c.uploadResult;
        com.device = c.device;
        com.downloadResult = c.downloadResult;
        // Set for every case, so only a -4 download result can pass 12 back through error.
        com.deviceError = 12;
        error = 0;
        EXPECT_EQ(writer.Download(&error), c.result) << c.name;
        // In the upload failures downloadResult is 0, so FakeCom would record any download it was
        // asked for; an empty list shows Download stopped before sending.
        if (c.result != 0) {
            EXPECT_TRUE(com.downloads.empty()) << c.name;
        }
        if (c.result == -7) {
            EXPECT_EQ(error, 12);
        }
    }
    // A controller of another model gets the held settings in its own image.
    com.downloads.clear();
    com.uploadResult = com.downloadResult = 0;
    // A controller of model 210 whose byte 122 differs from the held image.
    com.device = MakeImage(210, 3, 2);
    com.device[122] = 9;
    ASSERT_EQ(writer.Download(&error), 0);
    ASSERT_EQ(com.downloads.size(), 1u);
    // The header word 6 keeps the controller's model 210, and byte 122 keeps its value, while word
    // 40 still comes from the held file.
    EXPECT_EQ(GetU16(com.downloads[0], 6), 210);
    EXPECT_EQ(com.downloads[0][122], 9);
    EXPECT_EQ(GetU16(com.downloads[0], 40), 0);
    // A -7 write result names the controller's own error code; -6 has no text.
    EXPECT_EQ(GetWriteErrorText(-7, 12), "Device error (Error code: 12)");
    EXPECT_EQ(GetWriteErrorText(-6, 0), "");
}

TEST(Messages, OperationCodeTexts)
{
    EXPECT_EQ(GetReadErrorText(-1), "Failed to open file");
    EXPECT_EQ(GetReadErrorText(-3), "Illegal data (Error code: 01)");
    EXPECT_EQ(GetReadErrorText(-4), "Illegal data (Error code: 02)");
    EXPECT_EQ(GetReadErrorText(-7), "Failed to communicate");
    // Read code -8 has no text, and DefaultCsvName(10) returns an empty name.
    EXPECT_EQ(GetReadErrorText(-8), "");
    EXPECT_EQ(GetWriteErrorText(-5, 0), "Failed to communicate");
    EXPECT_EQ(GetWriteErrorText(-9, 0), "Illegal data (Error code: 02)");
    EXPECT_EQ(TrendReadErrorText(-3), "Unsupported device");
    EXPECT_EQ(TrendReadErrorText(-4), "Illegal data");
    EXPECT_EQ(TrendWriteErrorText(-3), "Illegal data");
    EXPECT_EQ(DefaultCfgName(9), "QV200W.cfg");
    EXPECT_EQ(DefaultCsvName(10), "");
}

}  // namespace
}  // namespace qvcfg::test

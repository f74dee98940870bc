/*
 * Tests the project archive code end to end in temporary folders: ZipFolder packs a work folder
 * into a .KRA ZIP, UnzipArchive and TestArchive read one back, and further calls probe and lock
 * archives and sweep leftover work folders and save files. Archives come from ZipFolder, from the
 * zip command, or are built entry by entry with libzip or the zipw writer, so both compatibility
 * and refusals are covered. Refusal cases build archives no project holds (names leaving the
 * folder, links, oversized or misdeclared entries, bad CRCs) and expect a specific code and reason
 * with the target folder empty or as it was. Shell tools (unzip, zip, diff, flock) give
 * independent checks, while fork, file size limits and umask scopes create the failures.
 */
#include "archive.h"

#include "model_test_util.h"
#include "zip_writer.h"
#include "file_modes.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kravin::model;
using kravin::test::readBytes;
using kravin::test::TempDir;
using kravin::test::FileSizeLimit;
using kravin::test::noise;
using kravin::test::runQuiet;
using kravin::test::shellQuoted;
using kravin::test::writeBytes;

namespace {

// Every seventh byte comes from a Mersenne Twister seeded with seed and the rest are zero, so the
// data compresses well and differs per seed.
std::vector<unsigned char> pattern(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> v(size);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < size; ++i) v[i] = (i % 7 == 0) ? static_cast<unsigned char>(rng()) : 0;
    return v;
}

// A small work folder shaped like a project.
void makeProjectFolder(const std::string& root)
{
    // STN01/empty checks that an empty folder survives a round trip.
    fs::create_directories(root + "/STN00");
    fs::create_directories(root + "/STN01/empty");
    // 148992 is one of the two header sizes the header-size test accepts.
    writeBytes(root + "/KRAVin.KRAB", pattern(148992, 1));
    writeBytes(root + "/STN00/STNINF.KRAB", pattern(361300, 2));
    writeBytes(root + "/STN00/CARD0.KRAB", pattern(361300, 3));
    writeBytes(root + "/STN01/ACX.KRAB", pattern(20000, 4));
}

bool sameTree(const std::string& a, const std::string& b)
{
    // diff -r exits 0 only when both trees hold the same names and contents.
    return runQuiet("diff -r " + shellQuoted(a) + " " + shellQuoted(b)) == 0;
}

// An archive with the given entries (name, content), made with libzip; a link
// entry when the content starts with "->".
void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    std::vector<std::string> contents;  // alive until the archive is written
    contents.reserve(entries.size());
    for (const auto& [name, content] : entries) {
        // rfind from position 0 tests only the prefix.
        const bool link = content.rfind("->", 0) == 0;
        // zip_source_buffer keeps a pointer to the data, and the reserved vector never
        // reallocates, so earlier references stay valid until zip_close.
        const std::string& data = contents.emplace_back(link ? content.substr(2) : content);
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        // ZIP_FL_ENC_RAW keeps the name bytes as given, so backslashes and .. reach the archive
        // unchanged.
        const zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(idx, 0) << name;
        // A Unix mode in the high 16 bits of the external attributes marks the entry as a symbolic
        // link whose data is its target.
        if (link)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
}

std::vector<std::string> listFolder(const std::string& dir)
{
    std::vector<std::string> names;
    // Sorted, so comparisons do not depend on directory order.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Archive, PackedProjectPassesUnzipAndUnpacksToTheSameTree)
{
    TempDir dir;
    const std::string work = dir / "work";
    makeProjectFolder(work);
    const std::string kra = dir / "Plant.KRA";
    // The message calls ZipFolder a second time only to print its text.
    ASSERT_TRUE(ZipFolder(kra, work)) << ZipFolder(kra, work).text();

    // unzip's own test and extraction check that the archive is a standard ZIP, independently of
    // TestArchive.
    EXPECT_EQ(runQuiet("unzip -t -q " + shellQuoted(kra)), 0);
    ASSERT_EQ(runQuiet("unzip -q " + shellQuoted(kra) + " -d " + shellQuoted(dir / "byunzip")), 0);
    EXPECT_TRUE(sameTree(work, dir / "byunzip"));
    EXPECT_TRUE(TestArchive(kra));

    ASSERT_TRUE(UnzipArchive(kra, dir / "ours"));
    EXPECT_TRUE(sameTree(work, dir / "ours"));
    EXPECT_EQ(listFolder(dir.str()), (std::vector<std::string>{"Plant.KRA", "byunzip", "ours", "work"}))
        << "no temporary file is left beside the archive";
}

// The cd makes the zip command store names relative to the work folder, with no ZipFolder
// involved.
TEST(Archive, FolderZippedByZipOpens)
{
    TempDir dir;
    const std::string work = dir / "work";
    makeProjectFolder(work);
    const std::string kra = dir / "ByZip.KRA";
    ASSERT_EQ(runQuiet("cd " + shellQuoted(work) + " && zip -r -q -1 " + shellQuoted(kra) + " ."), 0);
    ASSERT_TRUE(UnzipArchive(kra, dir / "out"));
    EXPECT_TRUE(sameTree(work, dir / "out"));
    EXPECT_TRUE(TestArchive(kra));
}

// ZipFolder writes a new archive instead of updating the old one, so an entry whose file was
// deleted disappears.
TEST(Archive, SaveReplacesTheOldArchiveWhole)
{
    TempDir dir;
    const std::string work = dir / "work";
    makeProjectFolder(work);
    writeBytes(work + "/STN00/CARD5.KRAB", pattern(1000, 9));
    const std::string kra = dir / "P.KRA";
    ASSERT_TRUE(ZipFolder(kra, work));
    // A file deleted from the work folder does not survive in the archive.
    fs::remove(work + "/STN00/CARD5.KRAB");
    ASSERT_TRUE(ZipFolder(kra, work));
    ASSERT_TRUE(UnzipArchive(kra, dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "out/STN00/CARD5.KRAB"));
    EXPECT_TRUE(sameTree(work, dir / "out"));
}

TEST(Archive, SaveThroughALinkReplacesTheArchiveItNamesAndKeepsTheLink)
{
    TempDir dir;
    makeProjectFolder(dir / "work");
    fs::create_directories(dir / "store/old");
    fs::create_directories(dir / "links");
    ASSERT_TRUE(ZipFolder(dir / "store/P.KRA", dir / "work"));
    // The 0604 mode is checked at the end to show that saving through links keeps the archive's
    // mode.
    fs::permissions(dir / "store/P.KRA", fs::perms(0604));
    writeBytes(dir / "work/NEW.KRAB", {1, 2, 3});
    struct Case {
        const char* link;
        std::string pointsTo;  // as the link holds it
        const char* archive;   // what the save writes, below dir
    };
    // Absolute target, target relative to the link's folder, a link to a link, and a dangling link
    // whose missing target the save creates.
    const std::vector<Case> cases = {
        {"links/Absolute.KRA", dir / "store/P.KRA", "store/P.KRA"},
        {"links/Relative.KRA", "../store/P.KRA", "store/P.KRA"},
        {"links/Chain.KRA", "Relative.KRA", "store/P.KRA"},
        {"links/Dangling.KRA", "../store/old/Gone.KRA", "store/old/Gone.KRA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.pointsTo, dir / c.link);
        ASSERT_TRUE(ZipFolder(dir / c.link, dir / "work"));
        EXPECT_TRUE(fs::is_symlink(dir / c.link));
        EXPECT_EQ(fs::read_symlink(dir / c.link), c.pointsTo);
        ASSERT_TRUE(UnzipArchive(dir / c.archive, dir / "out"));
        EXPECT_TRUE(fs::exists(dir / "out/NEW.KRAB"));
        fs::remove_all(dir / "out");
        // &c - cases.data() + 1 is the number of links made so far; any more names in links would
        // be a leftover temporary file.
        EXPECT_EQ(listFolder(dir / "links").size(), static_cast<std::size_t>(&c - cases.data() + 1))
            << "no temporary file is left beside the link";
    }
    EXPECT_EQ(kravin::test::modeOf(dir / "store/P.KRA"), 0604u) << "the replaced archive keeps its mode";
    EXPECT_EQ(listFolder(dir / "store"), (std::vector<std::string>{"P.KRA", "old"}));

    // A chain of links that never ends writes nothing and leaves the links as they were.
    fs::create_symlink("Loop2.KRA", dir / "links/Loop1.KRA");
    fs::create_symlink("Loop1.KRA", dir / "links/Loop2.KRA");
    const ArchiveResult loop = ZipFolder(dir / "links/Loop1.KRA", dir / "work");
    EXPECT_FALSE(loop);
    EXPECT_EQ(loop.reason, kReasonCannotWrite);
    EXPECT_TRUE(fs::is_symlink(dir / "links/Loop1.KRA"));
}

TEST(Archive, AnExtractedProjectIsItsOwnersOnlyAndASavedOneFollowsTheMask)
{
    TempDir dir;
    makeProjectFolder(dir / "work");
    kravin::test::UmaskScope mask(0);  // nothing narrows what the archive code asks for
    ASSERT_TRUE(ZipFolder(dir / "P.KRA", dir / "work"));
    // With umask 0 the archive is 0666; with 027 below it is 0640, so the save leaves narrowing
    // its mode to the umask.
    EXPECT_EQ(kravin::test::modeOf(dir / "P.KRA"), 0666u);
    std::string what;
    ASSERT_TRUE(UnzipArchive(dir / "P.KRA", dir / "tmp/{WORK}"));
    // Extracted folders are expected at 0700 and files at 0600 whatever the umask; what holds the
    // detail of a mismatch.
    EXPECT_TRUE(kravin::test::allModes(dir / "tmp/{WORK}", 0700, 0600, what)) << what;
    // Into a folder that is there already, as a work folder made before.
    fs::create_directories(dir / "there");
    ASSERT_TRUE(UnzipArchive(dir / "P.KRA", dir / "there"));
    EXPECT_TRUE(kravin::test::allModes(dir / "there", 0700, 0600, what)) << what;

    // acquire makes the folder it locks, and makes it 0700.
    WorkFolderLock lock;
    ASSERT_TRUE(lock.acquire(dir / "tmp/{NEW}"));
    EXPECT_EQ(kravin::test::modeOf(dir / "tmp/{NEW}"), 0700u);

    kravin::test::UmaskScope usual(027);
    ASSERT_TRUE(ZipFolder(dir / "Q.KRA", dir / "work"));
    EXPECT_EQ(kravin::test::modeOf(dir / "Q.KRA"), 0640u);
}

TEST(Archive, FailedSaveKeepsTheOldArchive)
{
    TempDir dir;
    const std::string work = dir / "work";
    makeProjectFolder(work);
    const std::string kra = dir / "P.KRA";
    ASSERT_TRUE(ZipFolder(kra, work));
    const auto before = readBytes(kra);

    // Data that does not compress, larger than what the "disk" takes.
    writeBytes(work + "/STN00/CARD1.KRAB", noise(1 << 20, 5));
    ArchiveResult r;
    {
        // The limit is only 4 KiB above the old archive's size, too small for 1 MiB of noise; it
        // is lifted at the end of the block.
        FileSizeLimit limit(before.size() + 4096);
        r = ZipFolder(kra, work);
    }
    EXPECT_FALSE(r);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.reason, kReasonDiskFull);
    EXPECT_EQ(r.args, (kravin::res::MessageArgs{kra}));
    // The failed save leaves the old archive byte for byte and no temporary file beside it.
    EXPECT_EQ(readBytes(kra), before);
    EXPECT_EQ(listFolder(dir.str()), (std::vector<std::string>{"P.KRA", "work"}));

    // A vanished work folder fails the same way.
    const ArchiveResult gone = ZipFolder(kra, dir / "nowhere");
    // A missing work folder fails with kArchiveNoFolder and the archive is unchanged.
    EXPECT_EQ(gone.code, kArchiveNoFolder);
    EXPECT_EQ(readBytes(kra), before);
}

TEST(Archive, EntriesLeavingTheFolderAreRefused)
{
    // Names that climb out with .., absolute paths with either separator, and drive letters; each
    // follows a normal header entry.
    const std::vector<std::string> names = {
        "../evil",       "..\\evil",    "/tmp/evil-abs", "\\evil",           "a/../../evil",
        "a\\..\\..\\evil", "C:/evil",   "C:\\evil",      "STN00/../../evil",
    };
    for (const std::string& name : names) {
        // A new folder per name, so a leftover from one case cannot hide another.
        TempDir dir;
        const std::string kra = dir / "bad.KRA";
        makeZip(kra, {{"KRAVin.KRAB", "header"}, {name, "payload"}});
        // The work folder is two levels down: one .. would land in dir/deep and two in dir, and
        // both are checked.
        const std::string work = dir / "deep/work";
        const ArchiveResult r = UnzipArchive(kra, work);
        EXPECT_EQ(r.code, kArchiveUnsafeEntry) << name;
        EXPECT_EQ(r.reason, kReasonUnsafeEntry);
        EXPECT_EQ(r.args, (kravin::res::MessageArgs{name}));
        EXPECT_FALSE(fs::exists(dir / "deep/evil")) << name;
        EXPECT_FALSE(fs::exists(dir / "evil")) << name;
        EXPECT_FALSE(fs::exists("/tmp/evil-abs")) << name;
        // The header entry comes first yet is not extracted either, so names are checked before
        // anything is written.
        EXPECT_FALSE(fs::exists(work + "/KRAVin.KRAB")) << "nothing is extracted from an unsafe archive";
    }
}

TEST(Archive, LinksAreRefused)
{
    TempDir dir;
    const std::string kra = dir / "link.KRA";
    // STN00 is a link entry to dir, and STN00/evil would be written through it.
    makeZip(kra, {{"STN00", "->" + dir.str()}, {"STN00/evil", "payload"}});
    EXPECT_EQ(UnzipArchive(kra, dir / "work").code, kArchiveUnsafeEntry);
    EXPECT_FALSE(fs::exists(dir / "evil"));

    // The same made by zip, which stores links as links with -y.
    fs::create_directories(dir / "src");
    fs::create_symlink("/etc/passwd", dir / "src/passwd");
    const std::string byZip = dir / "zip.KRA";
    // With -y zip stores passwd as a link, not the file it points to.
    ASSERT_EQ(runQuiet("cd " + shellQuoted(dir / "src") + " && zip -q -y " + shellQuoted(byZip) + " passwd"), 0);
    EXPECT_EQ(UnzipArchive(byZip, dir / "work2").code, kArchiveUnsafeEntry);
    EXPECT_FALSE(fs::is_symlink(dir / "work2/passwd"));
}

TEST(Archive, BackslashSeparatorsOfWindowsArchivesAreAccepted)
{
    TempDir dir;
    const std::string kra = dir / "win.KRA";
    makeZip(kra, {{"./", ""},
                  {"KRAVin.KRAB", std::string(148992, '\0')},
                  {"STN00\\CARD0.KRAB", "card"},
                  {".\\STN01\\ACX.KRAB", "ac"}});
    ASSERT_TRUE(UnzipArchive(kra, dir / "work"));
    EXPECT_EQ(readBytes(dir / "work/STN00/CARD0.KRAB"), (std::vector<unsigned char>{'c', 'a', 'r', 'd'}));
    EXPECT_TRUE(fs::exists(dir / "work/STN01/ACX.KRAB"));
}

TEST(Archive, DamagedArchiveFailsTheTest)
{
    TempDir dir;
    const std::string work = dir / "work";
    makeProjectFolder(work);
    const std::string kra = dir / "P.KRA";
    ASSERT_TRUE(ZipFolder(kra, work));
    auto bytes = readBytes(kra);
    // Flip bytes inside the first entry's compressed data (after its local header).
    for (std::size_t i = 60; i < 80; ++i) bytes[i] ^= 0x5A;
    writeBytes(kra, bytes);
    EXPECT_FALSE(TestArchive(kra));
    EXPECT_FALSE(UnzipArchive(kra, dir / "out"));

    // The first 200 bytes lack the central directory at the end of a ZIP, so the archive cannot be
    // read at all.
    writeBytes(kra, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 200));  // truncated
    EXPECT_FALSE(TestArchive(kra));
    EXPECT_FALSE(UnzipArchive(kra, dir / "out2"));
}

TEST(Archive, OldFormatOnlyWhenItLooksLikeOne)
{
    TempDir dir;
    fs::create_directories(dir / "old");
    fs::create_directories(dir / "other");
    writeBytes(dir / "old/kravin.kra", pattern(144640, 7));
    writeBytes(dir / "old/ACX.KRA", pattern(360000, 8));
    writeBytes(dir / "other/Plant.KRA", noise(5000, 1));
    fs::create_directories(dir / "short");
    writeBytes(dir / "short/KRAVin.KRA", pattern(2000, 7));  // a damaged old header, shorter than its layout
    makeProjectFolder(dir / "work");
    ASSERT_TRUE(ZipFolder(dir / "old/zipped.KRA", dir / "work"));
    auto damaged = readBytes(dir / "old/zipped.KRA");
    damaged.resize(100);
    writeBytes(dir / "old/damaged.KRA", damaged);

    struct Case {
        std::string path;
        bool old;
    };
    // By these cases a file counts as old only when it is not a ZIP, whole or damaged, and its
    // folder holds a header named kravin.kra in either case; a header shorter than its layout
    // still counts.
    const Case cases[] = {
        {dir / "old/kravin.kra", true},
        {dir / "old/ACX.KRA", true},
        {dir / "old/zipped.KRA", false},   // a ZIP
        {dir / "old/damaged.KRA", false},  // a damaged ZIP is no old project
        {dir / "other/Plant.KRA", false},  // no old header beside it
        {dir / "short/KRAVin.KRA", true},
        {dir / "missing.KRA", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LooksLikeOldProject(c.path), c.old) << c.path;
}

TEST(Archive, LockedArchiveIsRefusedToASecondOpener)
{
    TempDir dir;
    makeProjectFolder(dir / "work");
    const std::string kra = dir / "P.KRA";
    ASSERT_TRUE(ZipFolder(kra, dir / "work"));
    // The probe returns an errno value: 0 when the archive can be opened, ENOENT, EISDIR, and
    // EACCES while a lock is held.
    EXPECT_EQ(ProbeArchiveAccess(kra), 0);
    EXPECT_EQ(ProbeArchiveAccess(dir / "none.KRA"), ENOENT);
    EXPECT_EQ(ProbeArchiveAccess(dir / "work"), EISDIR);
    {
        FileLock lock;
        ASSERT_TRUE(lock.acquire(kra));
        EXPECT_EQ(ProbeArchiveAccess(kra), EACCES);
        FileLock second;
        EXPECT_FALSE(second.acquire(kra));
        // The lock holds across processes too: flock from a shell is refused.
        EXPECT_NE(runQuiet("flock -n -s " + shellQuoted(kra) + " true"), 0);
    }
    EXPECT_EQ(ProbeArchiveAccess(kra), 0);
    // Leaving the block releases the lock, after which both the probe and flock succeed.
    EXPECT_EQ(runQuiet("flock -n -s " + shellQuoted(kra) + " true"), 0);
}

TEST(Archive, StaleWorkFoldersAreSweptLiveOnesAndOthersKept)
{
    TempDir dir;
    const std::string stale = MakeTempWorkFolder(dir.str());
    const std::string live = MakeTempWorkFolder(dir.str());
    const std::string foreign = MakeTempWorkFolder(dir.str());
    ASSERT_NE(stale, live);
    EXPECT_EQ(fs::path(stale).parent_path(), dir.path());
    // 38 characters is the length of a GUID in braces; {12345678-1234} below has braces but not
    // that length.
    EXPECT_EQ(fs::path(stale).filename().string().size(), 38u);
    {
        // A run that ended midway: its folder and mark stay, nobody holds them.
        WorkFolderLock killed;
        ASSERT_TRUE(killed.acquire(stale));
        fs::create_directories(stale + "/STN00");
        writeBytes(stale + "/KRAVin.KRAB", pattern(100, 1));
    }
    WorkFolderLock held;
    ASSERT_TRUE(held.acquire(live));
    // Named as ours, but not made by us: another program's, with its files.
    fs::create_directories(foreign + "/sub");
    writeBytes(foreign + "/sub/keep.txt", pattern(10, 2));
    fs::create_directories(dir / "not-a-guid");
    fs::create_directories(dir / "{12345678-1234}");
    // A mark that names no folder, or a file, or a link, takes nothing but itself.
    const std::string file = MakeTempWorkFolder(dir.str());
    writeBytes(file, pattern(5, 3));
    writeBytes(dir / ("." + fs::path(file).filename().string() + ".KRAVin-work.aB12cD"), {});
    const std::string gone = MakeTempWorkFolder(dir.str());
    writeBytes(dir / ("." + fs::path(gone).filename().string() + ".KRAVin-work.zZ9yY8"), {});

    // Only the stale folder goes: live is still locked, foreign has no mark, and the file is no
    // folder; the return value counts removed folders.
    EXPECT_EQ(RemoveStaleWorkFolders(dir.str()), 1);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(foreign + "/sub/keep.txt"));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir / "not-a-guid"));
    EXPECT_TRUE(fs::exists(dir / "{12345678-1234}"));
    held.release();
    // Once held is released, live is stale and goes at the second sweep.
    EXPECT_EQ(RemoveStaleWorkFolders(dir.str()), 1);
    EXPECT_FALSE(fs::exists(live));
    // What stays: the foreign folder, the file and the others; no mark is left.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // The file's mark stays beside the file; the marks of stale, live and the missing folder are
    // gone.
    std::vector<std::string> expected = {"." + fs::path(file).filename().string() + ".KRAVin-work.aB12cD",
                                         "not-a-guid", fs::path(file).filename().string(),
                                         fs::path(foreign).filename().string(), "{12345678-1234}"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

TEST(Archive, AWorkFolderRemovedLeavesNoMark)
{
    TempDir dir;
    const std::string work = MakeTempWorkFolder(dir.str());
    WorkFolderLock lock;
    ASSERT_TRUE(lock.acquire(work));
    // Acquiring the lock adds a mark beside the folder, two entries in all; removeFolder takes
    // both away.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    lock.removeFolder(work);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The directory link inside the tree is removed as a link, not followed, and a second delete fails
// because nothing is left.
TEST(Archive, DeleteFolderTreeDoesNotFollowLinks)
{
    TempDir dir;
    fs::create_directories(dir / "keep");
    writeBytes(dir / "keep/file", {1, 2, 3});
    fs::create_directories(dir / "tree/sub");
    fs::create_directory_symlink(dir / "keep", dir / "tree/sub/link");
    EXPECT_TRUE(DeleteFolderTree(dir / "tree", true));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(fs::exists(dir / "keep/file"));
    EXPECT_FALSE(DeleteFolderTree(dir / "tree", true));
}

namespace {

// An archive written entry by entry with the tool's own writer: contents are
// compressed once and may be repeated cheaply (a 2 MB archive of 2 GB of zeros).
struct Entry {
    std::string name;
    const zipw::Compressed* data;  // a folder when null
};

// Writes entries in the given order, files as 0644 and folders as 0755; O_TRUNC makes each call
// replace the file.
void writeArchive(const std::string& path, const std::vector<Entry>& entries)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    zipw::Writer writer(fd);
    for (const Entry& e : entries) {
        if (e.data)
            writer.addFile(e.name, 0644, 0, *e.data);
        else
            writer.addFolder(e.name, 0755, 0);
    }
    // finish must succeed for the archive to be complete; error explains a failure.
    EXPECT_TRUE(writer.finish()) << writer.error();
    ::close(fd);
}

zipw::Compressed compressed(const std::vector<unsigned char>& bytes)
{
    zipw::Compressed c;
    EXPECT_TRUE(zipw::Compress(bytes.data(), bytes.size(), c));
    return c;
}

bool emptyOrMissing(const std::string& folder)
{
    return !fs::exists(folder) || fs::is_empty(folder);
}

}  // namespace

TEST(Archive, ArchivesNoProjectCouldMakeAreRefusedBeforeAnythingIsWritten)
{
    const ExtractLimits project = ExtractLimits::Project();
    // The entry limit must exceed 64 * 17 * 3 + 1, the count the test treats as a full project.
    ASSERT_GT(project.entries, 64u * 17 * 3 + 1) << "room for every file of a full project";
    ASSERT_EQ(project.entrySize, 1480000u);
    // The total must exceed 64 * 17 times three file sizes yet stay below 2 GiB.
    ASSERT_GT(project.total, 64ull * 17 * (361300 + 1480000 + 2496));
    ASSERT_LT(project.total, 1ull << 31);

    const auto header = compressed(pattern(148992, 1));
    const auto tiny = compressed({1});
    const auto fullAnalog = compressed(std::vector<unsigned char>(1480000));
    const auto overSize = compressed(std::vector<unsigned char>(1480001));
    std::vector<Entry> tooMany = {{"KRAVin.KRAB", &header}};
    // project.entries tiny files after the header make one entry more than allowed.
    for (std::uint64_t i = 0; i < project.entries; ++i) tooMany.push_back({"F" + std::to_string(i), &tiny});
    std::vector<Entry> tooMuch = {{"KRAVin.KRAB", &header}};  // 2 GiB of zeros in files of the right size
    // Entries of exactly the size limit are added until they total over 2 GiB: each passes the
    // entry check, the sum fails; all share one compressed body.
    for (int i = 0; tooMuch.size() * 1480000ull <= (2ull << 30); ++i)
        tooMuch.push_back({"STN" + std::to_string(i / 17) + "/AC" + std::to_string(i % 17), &fullAnalog});

    struct Case {
        const char* what;
        std::vector<Entry> entries;
        int code;
        int reason;
        // By default the volume reports 1 TiB free, so only the last case fails for space.
        std::uint64_t freeSpace = std::uint64_t{1} << 40;
    };
    const std::vector<Case> cases = {
        {"more entries than a project holds", tooMany, kArchiveTooLarge, kReasonTooManyEntries},
        {"an entry larger than any project file", {{"KRAVin.KRAB", &header}, {"STN00/ACX.KRAB", &overSize}},
         kArchiveTooLarge, kReasonEntryTooLarge},
        {"more data than a project holds", tooMuch, kArchiveTooLarge, kReasonTooMuchData},
        {"no project header", {{"STN00/", nullptr}, {"STN00/CARD0.KRAB", &tiny}}, kArchiveNotProject,
         kReasonNoHeader},
        {"header in a folder only", {{"STN00/KRAVin.KRAB", &header}}, kArchiveNotProject, kReasonNoHeader},
        {"names differing in case", {{"KRAVin.KRAB", &header}, {"STN00/CARD0.KRAB", &tiny}, {"stn00/card0.krab", &tiny}},
         kArchiveNameClash, kReasonDuplicateEntry},
        {"a file and a folder of one name", {{"KRAVin.KRAB", &header}, {"STN00", &tiny}, {"STN00/", nullptr}},
         kArchiveNameClash, kReasonDuplicateEntry},
        {"too little room on the volume", {{"KRAVin.KRAB", &header}, {"STN00/ACX.KRAB", &fullAnalog}},
         kArchiveNoSpace, kReasonNoSpace, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string kra = dir / "hostile.KRA";
        writeArchive(kra, c.entries);
        // Each archive stays under 16 MiB whatever it claims to hold, since repeated entries share
        // one compressed body.
        EXPECT_LT(fs::file_size(kra), 16u << 20);
        ExtractLimits limits = project;
        // The free-space query is replaced, so the space check does not depend on the test
        // machine's disk.
        limits.freeSpace = [&](const std::string&) { return std::optional<std::uint64_t>(c.freeSpace); };
        const ArchiveResult r = UnzipArchive(kra, dir / "work", limits);
        EXPECT_EQ(r.code, c.code) << r.text();
        EXPECT_EQ(r.reason, c.reason) << r.text();
        // Every refusal comes before the first write.
        EXPECT_TRUE(emptyOrMissing(dir / "work")) << "nothing was extracted";
    }

    // A real project within the limits still opens, with the volume's real free space.
    TempDir dir;
    makeProjectFolder(dir / "work");
    ASSERT_TRUE(ZipFolder(dir / "P.KRA", dir / "work"));
    EXPECT_TRUE(UnzipArchive(dir / "P.KRA", dir / "out"));
}

// Only the header sizes a version writes open: the current layout's and the one before
// 1.20, which the library converts. A header of any other size cannot name the unit
// files the archive holds, so the archive is damage and nothing is extracted.
TEST(Archive, HeaderOfASizeNoVersionWritesIsRefusedBeforeAnythingIsWritten)
{
    const auto unit = compressed(pattern(361300, 2));
    for (const std::size_t size : {0, 10, 1024, 144639, 144641, 148991, 148993, 148992, 144640}) {
        SCOPED_TRACE(size);
        // Only 148992 and 144640 are accepted; sizes one byte either side of them are not.
        const bool written = size == 148992 || size == 144640;
        TempDir dir;
        const auto header = compressed(pattern(size, 1));
        // The header in lower case still counts as the header.
        writeArchive(dir / "p.KRA", {{"kravin.krab", &header}, {"STN00/", nullptr}, {"STN00/CARD1.KRAB", &unit}});
        const ArchiveResult r = UnzipArchive(dir / "p.KRA", dir / "work");
        if (written) {
            EXPECT_TRUE(r) << r.text();
            EXPECT_EQ(fs::file_size(dir / "work/kravin.krab"), size);
            continue;
        }
        EXPECT_EQ(r.code, kArchiveNotProject);
        EXPECT_EQ(r.reason, kReasonHeaderSize);
        // The arguments name the entry, its size and the two accepted sizes.
        EXPECT_EQ(r.args, (kravin::res::MessageArgs{std::string("kravin.krab"), std::int64_t(size), std::int64_t{148992},
                                                    std::int64_t{144640}}));
        EXPECT_TRUE(emptyOrMissing(dir / "work")) << "nothing was extracted";
    }
}

// What the work folder's file system cannot hold is refused before anything is
// written, and what fails while an entry is written names that entry as the archive
// holds it, never a path inside the work folder.
TEST(Archive, EntriesTheFileSystemCannotHoldAreNamedAsTheArchiveHoldsThem)
{
    const auto header = compressed(pattern(148992, 1));
    const auto unit = compressed(pattern(361300, 2));
    // One name of 256 A's plus .KRAB, beyond the 255-byte name limit of common Linux file systems.
    const std::string longName = "STN00/" + std::string(256, 'A') + ".KRAB";
    // 22 folders of 200 characters give a path over 4400 bytes, past Linux's 4096-byte PATH_MAX.
    const std::string longPath = "STN00/" + [] {
        std::string p;
        for (int i = 0; i < 22; ++i) p += std::string(200, 'B') + "/";
        return p;
    }() + "CARD1.KRAB";
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        int code;
        int reason;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"a name longer than a file system allows", {{"KRAVin.KRAB", &header}, {longName, &unit}},
         kArchiveUnsafeEntry, kReasonNameTooLong, longName},
        {"a path longer than a file system allows", {{"KRAVin.KRAB", &header}, {longPath, &unit}},
         kArchiveUnsafeEntry, kReasonNameTooLong, longPath},
        {"a file, then entries in a folder of its name",
         {{"KRAVin.KRAB", &header}, {"STN00", &unit}, {"STN00/CARD1.KRAB", &unit}}, kArchiveNameClash,
         kReasonFileAndFolder, "STN00"},
        {"entries in a folder, then a file of its name (any case, Windows separators)",
         {{"KRAVin.KRAB", &header}, {"STN00\\CARD1.KRAB", &unit}, {"stn00", &unit}}, kArchiveNameClash,
         kReasonFileAndFolder, "stn00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeArchive(dir / "p.KRA", c.entries);
        const ArchiveResult r = UnzipArchive(dir / "p.KRA", dir / "work");
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.reason, c.reason);
        ASSERT_FALSE(r.args.empty());
        // The first argument is the name as the archive stores it, not a path under the work
        // folder.
        EXPECT_EQ(r.args[0], kravin::res::MessageArg(c.named));
        EXPECT_TRUE(emptyOrMissing(dir / "work")) << "nothing was extracted";
    }

    // The disk fills while an entry is written: the entry is named, and what was
    // extracted goes again.
    TempDir dir;
    writeArchive(dir / "p.KRA", {{"KRAVin.KRAB", &header}, {"STN00/CARD1.KRAB", &unit}});
    ArchiveResult full;
    {
        // 200000 bytes lets the 148992-byte header through but stops the 361300-byte unit file
        // partway.
        FileSizeLimit limit(200000);
        full = UnzipArchive(dir / "p.KRA", dir / "work");
    }
    EXPECT_EQ(full.code, kArchiveIo);
    EXPECT_EQ(full.reason, kReasonEntryDiskFull);
    EXPECT_EQ(full.args, (kravin::res::MessageArgs{std::string("STN00/CARD1.KRAB")}));
    EXPECT_EQ(full.text(), "Entry STN00/CARD1.KRAB cannot be extracted: the disk is full or the file would be larger "
                           "than allowed.");
    // The work folder was made by this extraction, so it is removed whole.
    EXPECT_FALSE(fs::exists(dir / "work"));
}

// An entry that inflates past its declared size is stopped, and what was extracted
// before it goes again: a fresh work folder is gone, one that was there keeps only
// what it held.
TEST(Archive, EntryHoldingMoreThanItsSizeIsRefusedAndLeavesNothing)
{
    TempDir dir;
    const auto header = compressed(pattern(148992, 1));
    auto liar = compressed(std::vector<unsigned char>(1 << 20, 'x'));
    liar.size = 100;  // the directory says 100 bytes; the data inflates to 1 MiB
    const auto good = compressed(pattern(2496, 3));
    writeArchive(dir / "liar.KRA",
                 {{"KRAVin.KRAB", &header}, {"STN01/", nullptr}, {"STN01/AC0.KRAB", &good}, {"STN00/CARD0.KRAB", &liar}});
    // TestArchive also notices that the data outgrows its declared size.
    EXPECT_FALSE(TestArchive(dir / "liar.KRA"));

    EXPECT_FALSE(UnzipArchive(dir / "liar.KRA", dir / "fresh/work"));
    // Both the work folder and its parent, made by this extraction, are gone.
    EXPECT_FALSE(fs::exists(dir / "fresh"));

    fs::create_directories(dir / "there/STN01");
    writeBytes(dir / "there/mine.txt", {'m'});
    writeBytes(dir / "there/STN01/CARD5.KRAB", {'5'});
    // In a folder that existed, the header and STN01/AC0.KRAB written by this extraction go, while
    // the earlier files and the STN01 folder stay.
    EXPECT_FALSE(UnzipArchive(dir / "liar.KRA", dir / "there"));
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir / "there"))
        left.push_back(fs::relative(e.path(), dir / "there").generic_string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"STN01", "STN01/CARD5.KRAB", "mine.txt"}));
}

TEST(Archive, EntryWhoseDataDoesNotMatchItsCrcOrEndsEarlyIsRefused)
{
    const auto header = compressed(pattern(148992, 1));
    auto wrongCrc = compressed(pattern(361300, 2));
    wrongCrc.crc ^= 1;
    auto zerosWrongCrc = compressed(std::vector<unsigned char>(1 << 20, 0));  // only zero pages
    zerosWrongCrc.crc ^= 0x80000000u;
    auto storedWrongCrc = compressed(noise(5000, 3));
    // Noise does not compress, so the writer stores it (method 0) and the stored path is tested
    // too.
    ASSERT_EQ(storedWrongCrc.method, 0);
    storedWrongCrc.crc ^= 1;
    auto cut = compressed(pattern(361300, 4));
    // Half the compressed bytes leave a deflate stream without its end.
    cut.bytes.resize(cut.bytes.size() / 2);
    const std::vector<std::pair<const char*, const zipw::Compressed*>> cases = {
        {"deflated, CRC off", &wrongCrc},
        {"zero pages, CRC off", &zerosWrongCrc},
        {"stored, CRC off", &storedWrongCrc},
        {"deflate stream cut short", &cut},
    };
    for (const auto& [what, data] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        writeArchive(dir / "bad.KRA", {{"KRAVin.KRAB", &header}, {"STN00/CARD0.KRAB", data}});
        EXPECT_FALSE(UnzipArchive(dir / "bad.KRA", dir / "work"));
        EXPECT_FALSE(TestArchive(dir / "bad.KRA"));
        // unzip must refuse the same archives.
        EXPECT_NE(runQuiet("unzip -t -q " + shellQuoted(dir / "bad.KRA")), 0) << "unzip agrees";
    }
}

TEST(Archive, PipeOrDeviceAtTheArchivePathIsRefusedWithoutWaiting)
{
    TempDir dir;
    const std::string fifo = dir / "pipe.KRA";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Call {
        const char* what;
        std::function<int()> run;
        int code;
    };
    const std::vector<Call> calls = {
        {"probe", [&] { return ProbeArchiveAccess(fifo); }, EINVAL},
        {"extract", [&] { return UnzipArchive(fifo, dir / "work").code; }, kArchiveNotRegular},
        {"test", [&] { return TestArchive(fifo).code; }, kArchiveNotRegular},
        {"old format", [&] { return int(LooksLikeOldProject(fifo)); }, 0},
        {"device", [&] { return UnzipArchive("/dev/zero", dir / "work").code; }, kArchiveNotRegular},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        // Each call runs on its own thread with a five-second wait, so one that blocks on the pipe
        // fails the test instead of hanging it.
        auto result = std::async(std::launch::async, call.run);
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked on the pipe";
            const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a blocked reader go
            // Once a writer has opened the pipe, the blocked call returns and its thread can be
            // joined.
            result.wait();
            if (unblock >= 0) ::close(unblock);
            continue;
        }
        EXPECT_EQ(result.get(), call.code);
    }
    // ProbeArchive's text names the path and says it is no regular file.
    EXPECT_EQ(ProbeArchive(fifo).text(), fifo + ": not a file (a folder, a pipe or a device).");
}

TEST(Archive, SaveOverAnArchiveAnotherInstanceHoldsIsRefused)
{
    TempDir dir;
    makeProjectFolder(dir / "work");
    const std::string kra = dir / "P.KRA";
    ASSERT_TRUE(ZipFolder(kra, dir / "work"));
    const auto before = readBytes(kra);

    FileLock other;  // the instance that has P.KRA open
    ASSERT_TRUE(other.acquire(kra));
    writeBytes(dir / "work/NEW.KRAB", {1});
    FileLock mine;
    // With or without a lock to fill, a save over a file another lock holds fails with
    // kArchiveHeld; the archive and both locks are left as they were.
    EXPECT_EQ(ZipFolder(kra, dir / "work", &mine).code, kArchiveHeld);
    EXPECT_EQ(ZipFolder(kra, dir / "work").code, kArchiveHeld);
    EXPECT_EQ(readBytes(kra), before);
    EXPECT_FALSE(mine.held());
    EXPECT_TRUE(other.holds(kra));
    other.release();

    // Our own archive is saved over, and the new one is ours, locked, at once.
    ASSERT_TRUE(ZipFolder(kra, dir / "work", &mine));
    EXPECT_TRUE(mine.holds(kra));
    EXPECT_EQ(ProbeArchiveAccess(kra), EACCES);
    writeBytes(dir / "work/NEW2.KRAB", {2});
    ASSERT_TRUE(ZipFolder(kra, dir / "work", &mine));
    EXPECT_TRUE(mine.holds(kra));
    ASSERT_TRUE(UnzipArchive(kra, dir / "out"));
    EXPECT_TRUE(fs::exists(dir / "out/NEW2.KRAB"));
}

TEST(Archive, TemporaryFilesOfKilledSavesGoAtTheNextSave)
{
    TempDir dir;
    const std::string work = dir / "work";
    makeProjectFolder(work);
    // 24 files of 4 MiB noise make the save long enough to be killed midway.
    for (int i = 0; i < 24; ++i) writeBytes(work + "/STN00/N" + std::to_string(i), noise(4 << 20, i));
    fs::create_directories(dir / "proj");
    const std::string kra = dir / "proj/P.KRA";

    // A save killed midway leaves its temporary file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ZipFolder(kra, work);
        ::_exit(0);
    }
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "proj")) names.push_back(e.path().filename().string());
        return names;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (leftovers().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // If the child finished before the kill, nothing is left to check.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
    const auto left = leftovers();
    ASSERT_EQ(left.size(), 1u);
    // The temporary name is a dot, the archive's name, .KRAVin-save. and a suffix.
    EXPECT_EQ(left[0].rfind(".P.KRA.KRAVin-save.", 0), 0u) << left[0];

    // One of a save still running (locked), and files that only look alike, stay.
    const std::string live = dir / "proj/.P.KRA.KRAVin-save.Live01";
    writeBytes(live, {1});
    FileLock running;
    ASSERT_TRUE(running.acquire(live));
    // A different prefix, a suffix longer than six characters and a different middle are not taken
    // for save files.
    for (const char* name : {"notes.KRAVin-save.abcdef", ".P.KRA.KRAVin-save.toolong7", ".P.KRA.XXXXXX"})
        writeBytes(dir / (std::string("proj/") + name), {1});

    // Removing STN00 keeps this save short.
    fs::remove_all(work + "/STN00");
    // This save removes the killed save's file and keeps the locked one and the look-alikes.
    ASSERT_TRUE(ZipFolder(kra, work));
    auto after = leftovers();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{".P.KRA.KRAVin-save.Live01", ".P.KRA.KRAVin-save.toolong7",
                                               ".P.KRA.XXXXXX", "P.KRA", "notes.KRAVin-save.abcdef"}));
    running.release();
    // Once unlocked, Live01 is stale and RemoveStaleSaveFiles removes it.
    EXPECT_EQ(RemoveStaleSaveFiles(dir / "proj"), 1);
    EXPECT_FALSE(fs::exists(live));
}

TEST(Archive, PackIsTheSameWhateverTheWorkersAndZerosStayHoles)
{
    TempDir dir;
    const std::string work = dir / "work";
    makeProjectFolder(work);
    for (int s = 2; s < 12; ++s) {
        const std::string stn = work + "/STN" + std::to_string(s);
        fs::create_directories(stn);
        // Many files, so the packing is spread over several workers.
        for (int c = 0; c < 6; ++c) writeBytes(stn + "/CARD" + std::to_string(c) + ".KRAB", pattern(361300, s * 16 + c));
    }
    std::vector<unsigned char> zeros(1480000, 0);
    zeros[700000] = 7;  // one value amid zeros, as in a sparse connection file
    writeBytes(work + "/STN00/ACX.KRAB", zeros);
    writeBytes(work + "/STN00/AC0.KRAB", std::vector<unsigned char>(1480000, 0));

    ASSERT_TRUE(ZipFolder(dir / "a.KRA", work));
    ASSERT_TRUE(ZipFolder(dir / "b.KRA", work));
    EXPECT_EQ(readBytes(dir / "a.KRA"), readBytes(dir / "b.KRA")) << "entries in name order, whatever thread packs them";
    EXPECT_EQ(runQuiet("zip -T -q " + shellQuoted(dir / "a.KRA")), 0);

    ASSERT_TRUE(UnzipArchive(dir / "a.KRA", dir / "out"));
    EXPECT_TRUE(sameTree(work, dir / "out"));
    struct stat st;
    ASSERT_EQ(::stat((dir / "out/STN00/AC0.KRAB").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1480000);
    // st_blocks counts 512-byte units, so under 64 KiB allocated means the zeros were written as
    // holes.
    EXPECT_LT(st.st_blocks * 512, 64 * 1024) << "a file of zeros takes (next to) no room";
    ASSERT_EQ(::stat((dir / "out/STN00/ACX.KRAB").c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 64 * 1024);
}

namespace {

// Inflates raw deflate (negative window bits, no zlib header) as ZIP stores it; stored data is
// returned as it is.
std::vector<unsigned char> inflateRaw(const zipw::Compressed& c)
{
    if (c.method == 0) return c.bytes;
    // One byte beyond the declared size, so extra output leaves inflate short of Z_STREAM_END.
    std::vector<unsigned char> out(c.size + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = const_cast<unsigned char*>(c.bytes.data());
    z.avail_in = static_cast<uInt>(c.bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "nothing after the final block";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

}  // namespace

// Zero runs go into the stream as ready-made pieces between flushed parts: every shape
// of data around them must come back byte for byte, in about the room zlib takes.
TEST(Archive, ZeroRunsDeflateToTheSameBytesInAboutTheRoomOfZlib)
{
    // Builds size zero bytes with pattern data copied in at each (offset, length).
    const auto with = [](std::size_t size, std::vector<std::pair<std::size_t, std::size_t>> noisy) {
        std::vector<unsigned char> v(size, 0);
        for (auto [at, n] : noisy) {
            const std::vector<unsigned char> p = pattern(n, static_cast<unsigned>(at + n));
            std::copy(p.begin(), p.end(), v.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return v;
    };
    // Shapes put zero runs at the start, the end, between data, in whole 4 KiB multiples, with
    // ragged ends and in gaps just too short.
    const struct {
        const char* what;
        std::vector<unsigned char> data;
    } cases[] = {
        {"empty", {}},
        {"zeros only", with(1480000, {})},
        {"zeros, a whole number of 4 KiB", with(5 * 1024 * 1024, {})},
        {"a byte amid zeros", with(1480000, {{700000, 1}})},
        {"data, zeros, data", with(361300, {{0, 5000}, {300000, 61300}})},
        {"zeros then data", with(200000, {{150001, 49999}})},
        {"data then zeros with a ragged end", with(200003, {{0, 9000}})},
        {"zero runs just too short", with(300000, {{0, 1}, {32767, 1}, {65534, 1}, {98301, 1}})},
        {"many runs", with(2000000, {{40000, 100}, {400000, 3}, {1200000, 70000}, {1999999, 1}})},
        {"no zeros", pattern(100000, 9)},
    };
    // Size and CRC must match the input, raw inflate must return it, and the output may exceed
    // zlib level 1 by at most 5% plus 64 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const zipw::Compressed z = compressed(c.data);
        EXPECT_EQ(z.size, c.data.size());
        EXPECT_EQ(z.crc, crc32_z(0, c.data.data(), c.data.size()));
        EXPECT_EQ(inflateRaw(z), c.data);
        uLongf plain = compressBound(static_cast<uLong>(c.data.size()));
        std::vector<unsigned char> ref(plain);
        ASSERT_EQ(compress2(ref.data(), &plain, c.data.data(), static_cast<uLong>(c.data.size()), 1), Z_OK);
        EXPECT_LE(z.bytes.size(), plain + plain / 20 + 64) << "zlib level 1 makes " << plain;
    }

    TempDir dir;
    std::vector<zipw::Compressed> packed;
    for (const auto& c : cases) packed.push_back(compressed(c.data));
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < packed.size(); ++i) entries.push_back({"F" + std::to_string(i), &packed[i]});
    writeArchive(dir / "z.KRA", entries);
    // Written as one archive, every shape must also pass unzip's own test.
    EXPECT_EQ(runQuiet("unzip -t -q " + shellQuoted(dir / "z.KRA")), 0);
}

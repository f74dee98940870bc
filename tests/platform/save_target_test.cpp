/*
 * Tests ResolveSaveTarget, which follows symbolic links from a save path to the path they finally
 * name, and the helpers that set modes for saved files and private folders. The first test builds
 * absolute, relative, chained, dangling and looping links under a temporary folder. It compares
 * results in weakly canonical form. The second test sets umask 027 and checks SaveMode,
 * MakePrivateFolder, ModeInside and MakeFolderInside.
 */
#include "save_target.h"

#include "file_modes.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using kravin::platform::MakePrivateFolder;
using kravin::platform::ModeInside;
using kravin::platform::ResolveSaveTarget;
using kravin::platform::SaveMode;
using kravin::test::modeOf;
using kravin::test::TempDir;
using kravin::test::UmaskScope;
using kravin::test::writeBytes;

TEST(SaveTarget, ALinkIsFollowedToTheFileItNames)
{
    TempDir dir;
    fs::create_directories(dir / "shared/deep");
    fs::create_directories(dir / "mine");
    writeBytes(dir / "shared/deep/plant.cfg", {1});
    // mine/abs -> the file; mine/rel -> ../shared/deep/plant.cfg (read from mine/);
    // mine/chain -> rel2 -> ../shared/hop -> deep/plant.cfg (each read from its own folder).
    fs::create_symlink(dir / "shared/deep/plant.cfg", dir / "mine/abs");
    fs::create_symlink("../shared/deep/plant.cfg", dir / "mine/rel");
    fs::create_symlink("deep/plant.cfg", dir / "shared/hop");
    fs::create_symlink("../shared/hop", dir / "mine/rel2");
    fs::create_symlink("rel2", dir / "mine/chain");
    // The dangling link points at a file that does not exist yet. It still resolves to that path,
    // so a save there would create it.
    fs::create_symlink("../shared/deep/new.cfg", dir / "mine/dangling");
    fs::create_symlink("loop2", dir / "mine/loop1");
    fs::create_symlink("loop1", dir / "mine/loop2");
    const std::string file = fs::canonical(dir / "shared/deep/plant.cfg").string();

    struct Case {
        std::string path;
        std::string target;  // empty: refused
        // The loop1 and loop2 links name each other. They resolve to an empty target, with ELOOP
        // in error.
        int error = 0;
    };
    const std::vector<Case> cases = {
        {dir / "shared/deep/plant.cfg", dir / "shared/deep/plant.cfg"},
        {dir / "mine/missing.cfg", dir / "mine/missing.cfg"},
        {dir / "mine/abs", file},
        {dir / "mine/rel", file},
        {dir / "mine/chain", file},
        {dir / "mine/dangling", fs::weakly_canonical(dir / "shared/deep").string() + "/new.cfg"},
        {dir / "mine/loop1", "", ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int error = 0;
        const std::string target = ResolveSaveTarget(c.path, &error);
        if (c.target.empty()) {
            EXPECT_TRUE(target.empty());
            EXPECT_EQ(error, c.error);
        } else {
            // Both sides go through weakly_canonical because a target such as new.cfg may not
            // exist.
            EXPECT_EQ(fs::weakly_canonical(target).string(), fs::weakly_canonical(c.target).string());
            EXPECT_FALSE(fs::is_symlink(target));
        }
    }

    // A relative path and relative links, from the working folder.
    const fs::path before = fs::current_path();
    // Relative paths and links resolve from the working folder. That folder belongs to the whole
    // process, so it is put back at the end.
    fs::current_path(dir.path());
    EXPECT_EQ(fs::weakly_canonical(ResolveSaveTarget("mine/chain")).string(), file);
    fs::current_path(dir.path() / "mine");
    EXPECT_EQ(fs::weakly_canonical(ResolveSaveTarget("rel")).string(), file);
    fs::current_path(before);
}

TEST(SaveTarget, ModesOfWhatASaveAndAPrivateFolderMake)
{
    TempDir dir;
    // With mask 027 a new file gets 0666 & ~027 = 0640.
    UmaskScope mask(027);
    EXPECT_EQ(kravin::platform::FileModeMask(), 027u);
    writeBytes(dir / "old.KRA", {1});
    fs::permissions(dir / "old.KRA", fs::perms(0604));
    EXPECT_EQ(SaveMode(dir / "old.KRA"), 0604u) << "a replaced file keeps its mode";
    EXPECT_EQ(SaveMode(dir / "new.KRA"), 0640u) << "a new one follows the mask";

    // A private folder, made new and narrowed when there; links and other users' folders are not taken.
    ASSERT_TRUE(MakePrivateFolder(dir / "a/b/{GUID}"));
    EXPECT_EQ(modeOf(dir / "a/b/{GUID}"), 0700u);
    fs::create_directories(dir / "open");
    fs::permissions(dir / "open", fs::perms(0755));
    // An existing folder at 0755 is narrowed to 0700, not refused.
    ASSERT_TRUE(MakePrivateFolder(dir / "open"));
    EXPECT_EQ(modeOf(dir / "open"), 0700u);
    fs::create_directory_symlink(dir / "open", dir / "link");
    int error = 0;
    // A link is refused with ENOTDIR even though it names a folder.
    EXPECT_FALSE(MakePrivateFolder(dir / "link", &error));
    EXPECT_EQ(error, ENOTDIR);
    writeBytes(dir / "file", {1});
    EXPECT_FALSE(MakePrivateFolder(dir / "file"));
    // /tmp is owned by root, so only a user who is not root gets EPERM.
    if (::geteuid() != 0) {
        EXPECT_FALSE(MakePrivateFolder("/tmp", &error)) << "not this user's";
        EXPECT_EQ(error, EPERM);
    }

    // Inside a private folder what is made is private; inside an open one as asked.
    EXPECT_EQ(ModeInside(dir / "open", 0666), 0600u);
    EXPECT_EQ(ModeInside(dir / "open", 0777), 0700u);
    fs::permissions(dir / "open", fs::perms(0750));
    EXPECT_EQ(ModeInside(dir / "open", 0666), 0660u);
    fs::permissions(dir / "open", fs::perms(0701));
    EXPECT_EQ(ModeInside(dir / "open", 0777), 0707u);
    ASSERT_TRUE(kravin::platform::MakeFolderInside(dir / "a/b/{GUID}/STN00"));
    EXPECT_EQ(modeOf(dir / "a/b/{GUID}/STN00"), 0700u);
    // A trailing slash on a folder that already exists still succeeds.
    EXPECT_TRUE(kravin::platform::MakeFolderInside(dir / "a/b/{GUID}/STN00/")) << "there already";
}

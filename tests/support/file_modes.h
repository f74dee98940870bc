// File modes in tests: a file mode mask set while an object lives, and the modes of
// everything below a folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

namespace kravin::test {

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t saved_;
};

// The permission bits of path itself (a link's own are not asked for).
inline unsigned modeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// Every folder and file below root (its path relative to root) with its mode.
inline std::map<std::string, unsigned> modesBelow(const std::filesystem::path& root)
{
    std::map<std::string, unsigned> modes;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        modes[e.path().lexically_relative(root).string()] = modeOf(e.path().string());
    return modes;
}

// Whether every folder below root (and root) has folderMode and every file fileMode;
// the first that does not is named in what.
inline bool allModes(const std::filesystem::path& root, unsigned folderMode, unsigned fileMode, std::string& what)
{
    if (modeOf(root.string()) != folderMode) return what = root.string(), false;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const unsigned want = e.is_directory() ? folderMode : fileMode;
        if (modeOf(e.path().string()) != want) return what = e.path().string(), false;
    }
    return true;
}

}  // namespace kravin::test

// Temporary files and folders of the suite, and the sweeps that remove those a killed
// run left. Each bears a mark no other program makes: a temporary file beside the file
// NAME it stands for is ".NAME" + mark + six letters or digits, with a mark of the suite
// (".KRAVin-tmp.", ".KRAVin-save.", ...); a temporary folder is "NAME" + mark + six
// letters or digits. The run that makes one holds its lock (flock) while it works with
// it, so a sweep removes only what bears the mark, belongs to this user, is of its kind
// (a regular file, a folder; never a link) and nobody holds.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kravin::platform {

inline constexpr std::string_view kTempMark = ".KRAVin-tmp.";

class OwnTemp {
public:
    OwnTemp() = default;
    ~OwnTemp() { remove(); }
    OwnTemp(const OwnTemp&) = delete;
    OwnTemp& operator=(const OwnTemp&) = delete;
    OwnTemp(OwnTemp&& other) noexcept;
    OwnTemp& operator=(OwnTemp&& other) noexcept;

    // Makes a new file ".NAME<mark>XXXXXX" beside target NAME (never an existing one, never
    // through a link), of mode, open for writing and locked. false, errno set, when it cannot.
    bool create(const std::string& target, unsigned mode, std::string_view mark = kTempMark);
    // Makes a new symbolic link ".NAME<mark>XXXXXX" beside target NAME holding text (a
    // link is never locked; it is put in place with commitAs).
    bool createLink(const std::string& target, const std::string& text, std::string_view mark = kTempMark);
    // Gives the file at target a second name ".NAME<mark>XXXXXX" beside it (a hard link;
    // never locked, as the lock would be the file's own).
    bool createSecondName(const std::string& target, std::string_view mark = kTempMark);
    // Makes a new folder "<parent>/<stem><mark>XXXXXX", for its owner only, and locks it.
    bool createFolder(const std::string& parent, const std::string& stem, std::string_view mark = kTempMark);

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    bool made() const { return !path_.empty(); }

    // Gives the file the name target (rename; a second name of target's own file goes); 0
    // or the errno. The lock goes when closed.
    int commitAs(const std::string& target);
    // Closes the descriptor, which ends the lock; the file stays (and a sweep may take it).
    void close();
    // Lets the file system report data it could not store, as a close does, while the
    // file stays open and locked (a second descriptor closes); 0 or that errno.
    int settle();
    // Hands the file over (its path out, its open and locked descriptor returned): no longer removed here.
    int release(std::string& path);
    // Removes what was made (a folder with all in it), if it is still there.
    void remove();

    // NAME of a leaf that create() names with mark; empty for any other leaf.
    static std::string_view targetOf(std::string_view leaf, std::string_view mark = kTempMark);
    // Removes from folder the files create() made with mark, of a NAME that ours accepts
    // (every NAME when ours is empty), that are this user's and that nobody holds; how many went.
    static int sweep(const std::string& folder, std::string_view mark = kTempMark,
                     const std::function<bool(std::string_view)>& ours = {});
    // The same for the folders createFolder() made in parent with stem and mark.
    static int sweepFolders(const std::string& parent, const std::string& stem, std::string_view mark = kTempMark);

private:
    // Makes a new name beside target with make, which fails with EEXIST for a name taken.
    bool makeName(const std::string& target, std::string_view mark, const std::function<bool(const char*)>& make);

    std::string path_;
    int fd_ = -1;
    bool folder_ = false;
};

}  // namespace kravin::platform

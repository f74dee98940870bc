// A pseudo-terminal as another program holds one (a terminal window's shell), to check
// that nothing is written to it; and links to pseudo-terminals as a simulator leaves them.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kravin::test {

class OtherProgramsTerminal {
public:
    OtherProgramsTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        char name[128] = {};
        if (::ptsname_r(master_, name, sizeof name) != 0) return;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ >= 0) path_ = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~OtherProgramsTerminal()
    {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    OtherProgramsTerminal(const OtherProgramsTerminal&) = delete;
    OtherProgramsTerminal& operator=(const OtherProgramsTerminal&) = delete;

    const std::string& path() const { return path_; }
    // The bytes written to the terminal since the last call.
    std::string received()
    {
        std::string out;
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
            else if (n < 0 && errno == EINTR) continue;
            else break;
        }
        return out;
    }
    // The terminal as made again under its number: its change time moves on, as that of a
    // terminal that takes the number of an ended one.
    bool remake()
    {
        struct stat st;
        if (::fstat(slave_, &st) != 0) return false;
        ::usleep(20000);
        return ::fchmod(slave_, st.st_mode & 07777) == 0;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// A link to target that looks made a minute before target: one a simulator left from an
// earlier terminal of that number.
inline bool MakeOldLink(const std::string& target, const std::string& link)
{
    struct stat st;
    if (::stat(target.c_str(), &st) != 0 || ::symlink(target.c_str(), link.c_str()) != 0) return false;
    struct timespec times[2] = {st.st_ctim, st.st_ctim};
    times[0].tv_sec -= 60;
    times[1].tv_sec -= 60;
    return ::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace kravin::test

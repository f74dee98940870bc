#include "save_file.h"

#include "file_size_signal.h"
#include "save_target.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvcfg {

int SaveFile(const std::string& linkOrPath, const std::string& bytes)
{
    if (linkOrPath.empty()) return -1;
    const std::string path = kravin::platform::ResolveSaveTarget(linkOrPath);
    if (path.empty()) return -1;
    // Only a regular file is replaced: never a FIFO, a device or a folder.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) return -1;
    // A write past the file-size limit fails here like any other, instead of ending QVCFG.
    const kravin::platform::FileSizeSignalHold hold;
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return -1;
    // A replaced file keeps its permissions; a new one gets the usual ones.
    ::fchmod(fd, static_cast<mode_t>(kravin::platform::SaveMode(path)));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w > 0)
            done += static_cast<std::size_t>(w);
        else if (!(w < 0 && errno == EINTR))
            ok = false;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return -2;
    }
    return 0;
}

}  // namespace qvcfg

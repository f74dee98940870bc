#include "save_file.h"

#include "file_size_signal.h"
#include "own_temp.h"
#include "save_target.h"

#include <cerrno>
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
    // A temporary of the suite's own beside it (marked, locked), which only a complete write renames.
    kravin::platform::OwnTemp tmp;
    if (!tmp.create(path, kravin::platform::SaveMode(path))) return -1;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t w = ::write(tmp.fd(), bytes.data() + done, bytes.size() - done);
        if (w > 0)
            done += static_cast<std::size_t>(w);
        else if (!(w < 0 && errno == EINTR))
            ok = false;
    }
    ok = ok && ::fsync(tmp.fd()) == 0;
    if (!ok || tmp.commitAs(path) != 0) return -2;  // the temporary goes with tmp
    return 0;
}

}  // namespace qvcfg

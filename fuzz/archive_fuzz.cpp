// The input is a project archive (.KRA): it is checked and extracted as an open does it.
// An archive that is refused leaves nothing in the work folder; one that is taken leaves
// only folders and regular files inside it, a project header among them, each no larger
// than a project's files may be.
#include "archive.h"
#include "fuzz_support.h"

#include <strings.h>
#include <sys/stat.h>

using namespace kravin::fuzz;
namespace fs = std::filesystem;

namespace {

// The scratch folder of the run: the archive, and the work folder beside it.
const kravin::test::TempDir& archiveScratch()
{
    static const kravin::test::TempDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string archive = archiveScratch() / "p.KRA";
    const std::string work = archiveScratch() / "{WORK}";
    writeInput(archive, data, size);
    const kravin::model::ExtractLimits limits = kravin::model::ExtractLimits::Project();
    const kravin::model::ArchiveResult r = kravin::model::UnzipArchive(archive, work, limits);
    std::error_code ec;
    if (!r) {
        require(!fs::exists(work, ec) || fs::is_empty(work, ec));
    } else {
        bool header = false;
        std::uint64_t entries = 0;
        for (auto it = fs::recursive_directory_iterator(work, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            struct stat st;
            require(::lstat(it->path().c_str(), &st) == 0);
            require(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
            require(++entries <= limits.entries);
            if (S_ISREG(st.st_mode)) require(static_cast<std::uint64_t>(st.st_size) <= limits.entrySize);
            if (it.depth() == 0 && ::strcasecmp(it->path().filename().c_str(), "KRAVin.KRAB") == 0) header = true;
        }
        require(!ec && header);
    }
    fs::remove_all(work, ec);
    return 0;
}

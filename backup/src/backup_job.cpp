#include "backup_job.h"

#include "file_size_signal.h"
#include "lzw.h"
#include "own_temp.h"
#include "save_target.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kravinb {

namespace {

// A member file name of a unit: STNINF.KRAB, CARDh.KRAB or ACh.KRAB, any case.
bool isMemberName(std::string_view name)
{
    if (EqualNoCase(name, "STNINF.KRAB")) return true;
    for (int card = 0; card < 16; ++card)
        if (EqualNoCase(name, MemberFileName(card, 0)) || EqualNoCase(name, MemberFileName(card, 1))) return true;
    return false;
}

int writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    // A write past the file-size limit fails (a full disk to the user) instead of ending the caller.
    const kravin::platform::FileSizeSignalHold hold;
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// Writes bytes as a complete new file of the given mode beside target, bearing the
// suite's mark and locked while temp holds it; 0 or the errno (nothing is left then).
int writeTempFile(const fs::path& target, const std::vector<unsigned char>& bytes, unsigned mode,
                  kravin::platform::OwnTemp& temp)
{
    errno = 0;
    if (!temp.create(target.string(), mode)) return errno ? errno : EIO;
    int error = writeAt(temp.fd(), bytes.data(), bytes.size(), 0);
    if (!error && ::fsync(temp.fd()) != 0) error = errno;
    if (error) temp.remove();
    return error;
}

LzwStatus decodeMember(const std::vector<unsigned char>& file, const BkcMember& m, std::vector<unsigned char>& out)
{
    const std::span<const unsigned char> data(file.data() + m.offset, m.packed);
    return LzwDecodeMember(data, m.size, out);
}

bool hasBkcExtension(std::string_view name)
{
    return name.size() > 4 && EqualNoCase(name.substr(name.size() - 4), ".BKC");
}

}  // namespace

void SweepStaleTemps(const fs::path& folder, const std::function<bool(std::string_view)>& ours)
{
    kravin::platform::OwnTemp::sweep(folder.string(), kravin::platform::kTempMark, ours);
}

bool MemberAccepted(int k, const std::vector<unsigned char>& bytes)
{
    const auto n = static_cast<long>(bytes.size());
    return (k == 0 ? KRAVinA_Data_Check(bytes.data(), n) : KRAVinA_Acon_Check(bytes.data(), n)) == 0;
}

CardFiles GetCardFileInfo(const fs::path& workFolder, int station, int card)
{
    CardFiles files;
    const fs::path folder = StationFolder(workFolder, station);
    std::error_code ec;
    const auto m0 = FindNoCase(folder, MemberFileName(card, 0));
    if (!m0) return files;
    files.count = 1;
    files.member[0] = *m0;
    files.totalSize = fs::file_size(*m0, ec);
    if (card >= 0) {
        if (const auto m1 = FindNoCase(folder, MemberFileName(card, 1))) {
            files.count = 2;
            files.member[1] = *m1;
            files.totalSize += fs::file_size(*m1, ec);
        }
    }
    return files;
}

std::uint64_t FreeBytes(const fs::path& path)
{
    std::error_code ec;
    fs::path p = path;
    while (!p.empty() && !fs::exists(p, ec)) {
        const fs::path parent = p.parent_path();
        if (parent == p) break;
        p = parent;
    }
    const fs::space_info s = fs::space(p.empty() ? fs::path(".") : p, ec);
    return ec ? 0 : s.available;
}

WriteStatus BkcWriter::Create(const BkcHeader& header)
{
    Abort();
    header_ = header;
    header_.member = {};
    end_ = kHeaderSize;
    std::error_code ec;
    fs::create_directories(output_.parent_path(), ec);
    // A link at the output keeps pointing where it did: its file gets the backup.
    int linkError = 0;
    target_ = kravin::platform::ResolveSaveTarget(output_.string(), &linkError);
    if (target_.empty()) {
        errno_ = linkError;
        return WriteStatus::CannotCreate;
    }
    SweepStaleTemps(target_.parent_path(), hasBkcExtension);
    errno = 0;
    if (!temp_.create(target_.string(), kravin::platform::SaveMode(target_))) {
        errno_ = errno;
        return WriteStatus::CannotCreate;
    }
    const HeaderBytes bytes = EncodeHeader(header_);
    return writeAll(bytes.data(), bytes.size(), 0);
}

WriteStatus BkcWriter::writeAll(const void* data, std::size_t size, std::uint64_t offset)
{
    errno_ = writeAt(temp_.fd(), data, size, offset);
    if (errno_ == 0) return WriteStatus::Ok;
    return kravin::platform::IsDiskFullError(errno_) ? WriteStatus::DiskFull : WriteStatus::WriteError;
}

WriteStatus BkcWriter::AddMember(int k, const fs::path& file)
{
    if (temp_.fd() < 0 || k < 0 || k >= kMembers) return WriteStatus::WriteError;
    // Only a file the project could hold goes into a backup: a restore takes no other.
    std::vector<unsigned char> input;
    if (ReadRegularFile(file, MemberFileSize(k), input) != FileRead::Ok || !MemberAccepted(k, input))
        return WriteStatus::CannotRead;
    std::vector<unsigned char> packed;
    packed.reserve(input.size() / 4 + 64);
    LzwEncodeMember(input, packed);
    const WriteStatus s = writeAll(packed.data(), packed.size(), end_);
    if (s != WriteStatus::Ok) return s;
    header_.member[k] = {static_cast<std::uint32_t>(input.size()), static_cast<std::uint32_t>(end_),
                         static_cast<std::uint32_t>(packed.size())};
    end_ += packed.size();
    return WriteStatus::Ok;
}

WriteStatus BkcWriter::Finish()
{
    if (temp_.fd() < 0) return WriteStatus::WriteError;
    // A backup that holds no member is none: the old file stays.
    if (header_.member[0].size == 0) {
        Abort();
        return WriteStatus::Empty;
    }
    const HeaderBytes bytes = EncodeHeader(header_);
    WriteStatus s = writeAll(bytes.data(), bytes.size(), 0);
    const auto failedWith = [&](int error) {
        errno_ = error;
        s = kravin::platform::IsDiskFullError(errno_) ? WriteStatus::DiskFull : WriteStatus::WriteError;
    };
    if (s == WriteStatus::Ok && ::fsync(temp_.fd()) != 0) failedWith(errno);
    // The lock stays on the file until it has its name.
    if (const int error = temp_.settle(); error != 0 && s == WriteStatus::Ok) failedWith(error);
    if (s == WriteStatus::Ok) {
        if (const int error = temp_.commitAs(target_.string()); error != 0) {
            errno_ = error;
            s = WriteStatus::WriteError;
        }
    }
    temp_.remove();  // what was not put in place
    return s;
}

void BkcWriter::Abort() { temp_.remove(); }

RestoreStatus ReadBackup(const std::vector<unsigned char>& file, BkcHeader& header,
                         std::vector<std::vector<unsigned char>>& members)
{
    const auto h = DecodeHeader(file.data(), file.size());
    if (!h || !HeaderFitsFile(*h, file.size())) return RestoreStatus::Damaged;
    header = *h;
    members.assign(static_cast<std::size_t>(h->memberCount()), {});
    for (int k = 0; k < h->memberCount(); ++k)
        if (decodeMember(file, h->member[k], members[k]) != LzwStatus::Ok || !MemberAccepted(k, members[k]))
            return RestoreStatus::Damaged;
    return RestoreStatus::Ok;
}

RestoreStatus RestoreBackup(const fs::path& backup, const RestoreTarget& target, const RestoreHooks& hooks,
                            BkcHeader* headerOut, fs::path* failedPath)
{
    std::error_code ec;
    SweepStaleTemps(backup.parent_path(), hasBkcExtension);
    std::vector<unsigned char> file;
    if (ReadRegularFile(backup, kMaxBackupSize, file) != FileRead::Ok) return RestoreStatus::Damaged;
    const auto h = DecodeHeader(file.data(), file.size());
    if (!h || !HeaderFitsFile(*h, file.size()) || (h->card < 0) != (target.card < 0)) return RestoreStatus::Damaged;
    if (headerOut) *headerOut = *h;
    const Acceptance acceptance = hooks.accept ? hooks.accept(*h) : Acceptance::KeepOtherFiles;
    if (acceptance == Acceptance::Refused) return RestoreStatus::Refused;

    // Every member is decoded whole and checked as the file it becomes before
    // anything is written.
    const int count = h->memberCount();
    std::vector<std::vector<unsigned char>> members(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        if (hooks.step && !hooks.step(k, *h)) return RestoreStatus::Cancelled;
        if (decodeMember(file, h->member[k], members[k]) != LzwStatus::Ok || !MemberAccepted(k, members[k]))
            return RestoreStatus::Damaged;
    }

    std::uint64_t needed = 0;
    for (int k = 0; k < count; ++k) needed += h->member[k].size;
    if (FreeBytes(target.workFolder) < needed) return RestoreStatus::NoSpace;

    const fs::path folder = StationFolder(target.workFolder, target.station);
    kravin::platform::MakeFolderInside(folder.string());
    if (!fs::is_directory(folder, ec)) {
        if (failedPath) *failedPath = folder;
        return RestoreStatus::NoFolder;
    }
    SweepStaleTemps(folder, isMemberName);
    // The keep copies below write too.
    // A write past the file-size limit fails (a full disk to the user) instead of ending the caller.
    const kravin::platform::FileSizeSignalHold hold;

    // Targets: the backup's own members; the unit's other files stay as they are,
    // but for the analog file of a unit that the backup replaces and that it lacks.
    struct Slot {
        std::string name;
        std::optional<fs::path> existing;
        kravin::platform::OwnTemp temp;  // locked until it has its name
        fs::path kept;
    };
    std::vector<Slot> slot(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        slot[k].name = MemberFileName(target.card, k);
        slot[k].existing = FindNoCase(folder, slot[k].name);
    }
    std::optional<fs::path> dropped, droppedKept;
    if (acceptance == Acceptance::ReplaceUnit && target.card >= 0 && count < kMembers)
        dropped = FindNoCase(folder, MemberFileName(target.card, 1));
    const auto dropTemps = [&] {
        for (Slot& s : slot) s.temp.remove();
    };
    for (int k = 0; k < count; ++k) {
        // As private as the work folder, whatever the station folder's own mode.
        const fs::path file = folder / slot[k].name;
        const unsigned mode =
            kravin::platform::ModeInside(target.workFolder.string(), kravin::platform::SaveMode(file.string()));
        if (writeTempFile(file, members[k], mode, slot[k].temp) != 0) {
            dropTemps();
            if (failedPath) *failedPath = folder / slot[k].name;
            return RestoreStatus::WriteError;
        }
    }

    // Copies of the files about to be replaced, to put back on a failure: in a folder of
    // our own inside the caller's, which alone goes afterwards (with the caller's folder
    // only when this made it and nothing else is in it).
    std::error_code keepEc;
    // The folders made here for it: the caller's and any missing above it, deepest first.
    std::vector<fs::path> madeKeep;
    fs::path keepPath = target.keepFolder;
    if (!keepPath.has_filename()) keepPath = keepPath.parent_path();
    for (fs::path p = keepPath; !p.empty() && !fs::exists(p, keepEc) && !keepEc; p = p.parent_path()) {
        madeKeep.push_back(p);
        if (p == p.parent_path()) break;
    }
    if (!madeKeep.empty() && !fs::create_directories(keepPath, keepEc)) madeKeep.clear();
    const auto dropKeep = [&](kravin::platform::OwnTemp& folder) {
        folder.remove();
        std::error_code e2;
        for (const fs::path& p : madeKeep) fs::remove(p, e2);  // only an empty folder goes
    };
    kravin::platform::OwnTemp::sweepFolders(target.keepFolder.string(), "restore");
    kravin::platform::OwnTemp keep;
    if (!keep.createFolder(target.keepFolder.string(), "restore")) {
        dropTemps();
        dropKeep(keep);
        if (failedPath) *failedPath = target.keepFolder;
        return RestoreStatus::WriteError;
    }
    const fs::path keepFolder = keep.path();
    for (Slot& s : slot) {
        if (!s.existing) continue;
        s.kept = keepFolder / s.existing->filename();
        fs::copy_file(*s.existing, s.kept, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            dropTemps();
            dropKeep(keep);
            if (failedPath) *failedPath = s.kept;
            return RestoreStatus::WriteError;
        }
    }
    if (dropped) {
        droppedKept = keepFolder / ("dropped." + dropped->filename().string());
        fs::copy_file(*dropped, *droppedKept, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            dropTemps();
            dropKeep(keep);
            if (failedPath) *failedPath = *droppedKept;
            return RestoreStatus::WriteError;
        }
    }

    bool failed = false;
    int done = 0;
    for (; done < count; ++done) {
        Slot& s = slot[done];
        if (s.temp.commitAs((folder / s.name).string()) != 0) {
            failed = true;
            if (failedPath) *failedPath = folder / s.name;
            break;
        }
        RemoveCaseTwins(folder, s.name);
    }
    if (!failed && dropped) {
        const std::string name = MemberFileName(target.card, 1);
        fs::remove(*dropped, ec);
        RemoveCaseTwins(folder, name);
        if (ec || FindNoCase(folder, name)) {
            failed = true;
            if (failedPath) *failedPath = *dropped;
        }
    }
    dropTemps();
    if (failed) {
        if (dropped && !FindNoCase(folder, MemberFileName(target.card, 1))) {
            std::error_code e2;
            fs::copy_file(*droppedKept, *dropped, fs::copy_options::overwrite_existing, e2);
        }
        for (int k = 0; k < count; ++k) {
            Slot& s = slot[k];
            std::error_code e2;
            if (s.existing) {
                fs::copy_file(s.kept, *s.existing, fs::copy_options::overwrite_existing, e2);
                if (*s.existing != folder / s.name) fs::remove(folder / s.name, e2);
            } else if (k < done) {
                fs::remove(folder / s.name, e2);
            }
        }
    }
    dropKeep(keep);
    return failed ? RestoreStatus::WriteError : RestoreStatus::Ok;
}

std::vector<BackupEntry> ListBackups(const fs::path& folder, bool stationTarget)
{
    std::vector<BackupEntry> list;
    std::error_code ec;
    SweepStaleTemps(folder, hasBkcExtension);
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec) || !hasBkcExtension(e.path().filename().string())) continue;
        BackupEntry entry;
        entry.path = e.path();
        const HeaderCheck check = CheckBackupHeader(e.path(), &entry.header);
        if (check == HeaderCheck::Missing || check == HeaderCheck::NotBackup) continue;
        entry.damaged = check == HeaderCheck::Damaged;
        if ((entry.header.card == -1) != stationTarget) continue;
        list.push_back(std::move(entry));
    }
    std::sort(list.begin(), list.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.path.filename() < b.path.filename();
    });
    return list;
}

DeleteStatus DeleteListedBackup(const BackupEntry& entry)
{
    // The file as it is now, held open so that the one checked is the one removed.
    const int fd = ::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ELOOP ? DeleteStatus::Changed : DeleteStatus::Failed;
    struct stat held;
    BkcHeader now;
    const bool same = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                      CheckBackupHeader(entry.path, &now) != HeaderCheck::Missing && now == entry.header;
    struct stat named;
    const bool still = ::lstat(entry.path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                       named.st_ino == held.st_ino;
    ::close(fd);
    if (!same || !still) return DeleteStatus::Changed;
    return ::unlink(entry.path.c_str()) == 0 ? DeleteStatus::Deleted : DeleteStatus::Failed;
}

}  // namespace kravinb

// File access of the library: whole-file reads and safe whole-file writes,
// with names found whatever their case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kravina {

// folder + "/" + relative.
std::string joinPath(const std::string& folder, const std::string& relative);

// The existing path of folder/relative, matching each component of relative
// without regard to ASCII case (exact names win). When nothing matches, the
// path as spelled.
std::string findPath(const std::string& folder, const std::string& relative);

// What reading a file came to.
struct FileRead {
    enum Status {
        missing,     // no such file (nor folder on its way)
        notRegular,  // a folder, a pipe, a device: never read
        unopenable,  // it could not be opened (access denied, ...)
        failed,      // opened, but reading it failed
        read,        // read: bytes of it are in the buffer
    };
    Status status = missing;
    std::size_t bytes = 0;    // bytes read into the buffer
    std::uint64_t size = 0;   // the file's size
    // The file holds exactly expected bytes, and all of them were read.
    bool whole(std::size_t expected) const { return status == read && bytes == expected && size == expected; }
};

// Opens path for reading without waiting (a pipe or a device never blocks) and
// keeps the descriptor only for a regular file: the descriptor, or -1 with errno
// set (EINVAL for anything that is not a regular file).
int openRegular(const std::string& path);

// Reads up to size bytes of folder/relative (any case) into data; bytes not read
// are untouched. Only a regular file is read.
FileRead readFile(const std::string& folder, const std::string& relative, void* data, std::size_t size);

// Writes folder/relative whole with exactly the spelled leaf name: the bytes go to
// a temporary file that replaces the old one only when complete, and a twin of the
// file whose name differs only in case is removed afterwards. The parent folder is
// found whatever its case. false when anything failed (the old file is then intact).
bool writeFile(const std::string& folder, const std::string& relative, const void* data,
               std::size_t size);

// True when folder/relative exists (any case) as a regular file.
bool fileExists(const std::string& folder, const std::string& relative);

// Creates folder/relative (one level; an existing folder is fine). false on failure.
bool makeFolder(const std::string& folder, const std::string& relative);

}  // namespace kravina

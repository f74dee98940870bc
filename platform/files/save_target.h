// Where a save writes and the modes of what it makes. Every writer that replaces a
// file through a temporary file renamed over it asks ResolveSaveTarget first, so a
// symbolic link keeps pointing at the file it named and that file gets the data.
#pragma once

#include <string>

namespace kravin::platform {

// The file a save onto path writes: path itself, or, when path is a symbolic link,
// the file it points to, followed through links to links (a relative link read from
// the folder of the link). A dangling link gives the file it names, which the save
// then creates. Empty, with *error set (ELOOP), for a chain of links that does not end.
std::string ResolveSaveTarget(const std::string& path, int* error = nullptr);

// The mode for the file a save writes at target: that of the regular file it
// replaces, else that of a new file (0666 less the process's file mode mask).
unsigned SaveMode(const std::string& target);

// The process's file mode mask, read without changing it (umask() would, for all threads).
unsigned FileModeMask();

// requested narrowed to the classes of users (owner, group, others) that folder lets
// in at all: what is made inside a private folder is private too.
unsigned ModeInside(const std::string& folder, unsigned requested);

// A write's errno that means there is no room for the data: a full disk, the user's
// quota or the file-size limit.
bool IsDiskFullError(int error);

// Makes folder (one level, its parent must be there) with the mode ModeInside its
// parent gives; true when folder is a folder afterwards, new or not.
bool MakeFolderInside(const std::string& folder);

// Makes folder (with its missing parents, as usual) so that only its owner may enter
// it; a folder there already must be one of this user's own, not a link, and is made
// private. false, with *error set, when that cannot be.
bool MakePrivateFolder(const std::string& folder, int* error = nullptr);

}  // namespace kravin::platform

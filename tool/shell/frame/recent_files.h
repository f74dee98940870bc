// The File menu's list of recently used projects, newest first.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace kravin::shell {

constexpr std::size_t kRecentFileCount = 16;

// Puts path first (once, the same path compared exactly) and keeps at most 16.
void addRecentFile(std::vector<std::string>& list, const std::string& path);
void removeRecentFile(std::vector<std::string>& list, const std::string& path);

// path as it fits width (measured by width()): whole when it fits, else its folders
// cut in the middle ("/home/…/plant/Unit.KRA"), the file name always whole.
QString shortenedPath(const QString& path, int maxWidth, const std::function<int(const QString&)>& width);

// The menu text of entry index (0-based): "&1 path" .. "1&0 path", "11 path"...;
// an "&" of the path shows as written.
QString recentFileLabel(std::size_t index, const QString& path);

}  // namespace kravin::shell

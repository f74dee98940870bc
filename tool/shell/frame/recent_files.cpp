#include "recent_files.h"

#include <algorithm>

namespace kravin::shell {

void addRecentFile(std::vector<std::string>& list, const std::string& path)
{
    if (path.empty()) return;
    removeRecentFile(list, path);
    list.insert(list.begin(), path);
    if (list.size() > kRecentFileCount) list.resize(kRecentFileCount);
}

void removeRecentFile(std::vector<std::string>& list, const std::string& path)
{
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
}

namespace {

// A cut never falls between the two halves of a surrogate pair.
qsizetype cutBefore(const QString& s, qsizetype at)
{
    return at > 0 && at < s.size() && s.at(at).isLowSurrogate() ? at - 1 : at;
}

}  // namespace

QString shortenedPath(const QString& path, int maxWidth, const std::function<int(const QString&)>& width)
{
    if (width(path) <= maxWidth) return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return path;  // no folder to shorten
    const QString folder = path.left(slash);
    const QString name = path.mid(slash);  // with its "/"
    const QChar ellipsis(0x2026);
    // The most characters of the folder that fit, half from its start and half from its end.
    const auto label = [&](qsizetype kept) {
        const qsizetype head = cutBefore(folder, (kept + 1) / 2);
        const qsizetype tail = folder.size() - cutBefore(folder, folder.size() - kept / 2);
        return folder.left(head) + ellipsis + folder.right(tail) + name;
    };
    qsizetype low = 0, high = folder.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (width(label(mid)) <= maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    return label(low);
}

QString recentFileLabel(std::size_t index, const QString& path)
{
    const std::size_t n = index + 1;
    QString number = QString::number(n);
    // The access key is the last digit of the first ten entries.
    if (n < 10)
        number = QStringLiteral("&") + number;
    else if (n == 10)
        number = QStringLiteral("1&0");
    QString shown = path;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return number + QLatin1Char(' ') + shown;
}

}  // namespace kravin::shell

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

namespace {

// The most of text that fits, made by label(kept) from kept of its characters (0 ..
// size - 1): a binary search over kept.
QString mostThatFits(qsizetype size, int maxWidth, const std::function<int(const QString&)>& width,
                     const std::function<QString(qsizetype)>& label)
{
    qsizetype low = 0, high = std::max<qsizetype>(size - 1, 0);
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (width(label(mid)) <= maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    return label(low);
}

// text cut in its middle to kept characters: half from its start, half from its end.
QString cutInTheMiddle(const QString& text, qsizetype kept)
{
    const qsizetype head = cutBefore(text, (kept + 1) / 2);
    const qsizetype tail = text.size() - cutBefore(text, text.size() - kept / 2);
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

}  // namespace

QString shortenedPath(const QString& path, int maxWidth, const std::function<int(const QString&)>& width)
{
    if (width(path) <= maxWidth) return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QString();
    const QString name = slash >= 0 ? path.mid(slash) : path;  // with its "/"
    const QChar ellipsis(0x2026);
    // The folders first: the most of them that fit, half from the start and half from the end.
    if (!folder.isEmpty() && width(ellipsis + name) <= maxWidth)
        return mostThatFits(folder.size(), maxWidth, width,
                            [&](qsizetype kept) { return cutInTheMiddle(folder, kept) + name; });
    // A name wider than the room on its own is cut in its middle too, its start and its
    // extension kept, so it stays recognisable.
    const QString lead = folder.isEmpty() ? QString() : QString(ellipsis);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype stemStart = name.startsWith(QLatin1Char('/')) ? 1 : 0;
    const QString extension = dot > stemStart ? name.mid(dot) : QString();
    const QString stem = name.mid(stemStart, name.size() - stemStart - extension.size());
    return mostThatFits(stem.size(), maxWidth, width, [&](qsizetype kept) {
        return lead + name.left(stemStart) + cutInTheMiddle(stem, kept) + extension;
    });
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

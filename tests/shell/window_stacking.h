// The window manager's view of the tool's windows, for the suites that run under openbox:
// the stacking order of its client windows, read from the root window.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace kravin::test {

// The client windows in the window manager's stacking order, bottom first.
inline std::vector<WId> stackingBottomFirst()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!xprop.waitForFinished(5000)) return {};
    const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
    std::vector<WId> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const QRegularExpressionMatch& m : hex.globalMatch(text)) ids.push_back(m.captured().toULongLong(nullptr, 0));
    return ids;
}

// The window manager shows both windows, upper above lower.
inline bool stackedAbove(QWidget& upper, QWidget& lower)
{
    const std::vector<WId> ids = stackingBottomFirst();
    const auto u = std::find(ids.begin(), ids.end(), upper.winId());
    const auto l = std::find(ids.begin(), ids.end(), lower.winId());
    return u != ids.end() && l != ids.end() && u > l;
}

}  // namespace kravin::test

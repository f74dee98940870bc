#include "face_runs.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QTextLayout>

#include <algorithm>

namespace kravin::model {

namespace {

// Whether the face of a family has a glyph of its own for the character.
bool faceHasCharacter(const QString& family, char32_t c)
{
    static QHash<QString, QRawFont> faces;
    auto it = faces.find(family);
    if (it == faces.end()) {
        QFont font(family);
        font.setPixelSize(32);
        it = faces.insert(family, QRawFont::fromFont(font));
    }
    return it->isValid() && it->supportsCharacter(c);
}

}  // namespace

std::vector<FaceRun> FaceRuns(const QFont& font, const QString& text)
{
    const QStringList families = font.families();
    if (families.size() < 2 || text.isEmpty()) return {{text, font}};
    std::vector<FaceRun> runs;
    qsizetype current = -1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const char32_t c = n == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        qsizetype face = current >= 0 && QChar::script(c) == QChar::Script_Inherited ? current : -1;
        for (qsizetype k = 0; face < 0 && k < families.size(); ++k)
            if (faceHasCharacter(families.at(k), c)) face = k;
        // A character no face has stays where it is; the font's own fallback draws it.
        if (face < 0) face = current >= 0 ? current : 0;
        if (face != current) {
            QFont part = font;
            part.setFamilies(families.mid(face));
            runs.push_back({QString(), part});
            current = face;
        }
        runs.back().text += text.mid(i, n);
        i += n;
    }
    return runs;
}

void DrawTextByFace(QPainter& painter, const QPointF& origin, const QString& text)
{
    const QFont font = painter.font();
    QPointF at = origin;
    for (const FaceRun& run : FaceRuns(font, text)) {
        painter.setFont(run.font);
        painter.drawText(at, run.text);
        at.rx() += QFontMetricsF(run.font, painter.device()).horizontalAdvance(run.text);
    }
    painter.setFont(font);
}

void DrawWrappedTextByFace(QPainter& painter, const QRectF& rect, const QString& text)
{
    // The characters drawText takes otherwise: a carriage return and a tab are
    // blanks, a line feed ends the line.
    QString shown = text;
    for (QChar& c : shown) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    if (shown.isEmpty()) return;
    const QFont font = painter.font();
    QTextLayout layout(shown, font, painter.device());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(font, painter.device()).leading();
    qreal height = -leading, width = 0;
    int shownLines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(0, rect.width()));
        const qreal top = height + leading;
        // No partly visible last line; the first line shows even in a box lower than it.
        if (shownLines > 0 && top + line.height() > rect.height()) break;
        line.setPosition(QPointF(0, top));
        height = top + line.height();
        width = std::max(width, line.naturalTextWidth());
        ++shownLines;
    }
    layout.endLayout();
    const bool clip = !rect.contains(QRectF(rect.topLeft(), QSizeF(width, height)));
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (int i = 0; i < shownLines; ++i) {
        const QTextLine line = layout.lineAt(i);
        QString part = shown.mid(line.textStart(), line.textLength());
        while (part.endsWith(QChar::LineSeparator)) part.chop(1);
        // Each run where the layout measured it, not where its own advances would put it.
        const QPointF baseline = rect.topLeft() + QPointF(0, line.y() + line.ascent());  // cursorToX counts line.x()
        int start = line.textStart();
        for (const FaceRun& run : FaceRuns(font, part)) {
            painter.setFont(run.font);
            painter.drawText(baseline + QPointF(line.cursorToX(start), 0), run.text);
            start += static_cast<int>(run.text.size());
        }
    }
    painter.setFont(font);
    if (clip) painter.restore();
}

}  // namespace kravin::model

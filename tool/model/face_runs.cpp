#include "face_runs.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPointF>
#include <QRawFont>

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

}  // namespace kravin::model

// Texts drawn face by face. A font of several families draws each character
// with the first family that has it, all on one baseline. A recording of the
// drawing (the print preview records every page) keeps each face's part of a
// text with the whole font and, played back, lays that part out again below
// the top of the font's first face: a part in a taller face (the Japanese one
// beside the Latin one) lands lower by the difference of their ascents. Drawn
// in parts of one face each, with that face first in the part's font, every
// part keeps its baseline in a recording too, and each character keeps the
// face and the place the whole font gives it.
#pragma once

#include <QFont>
#include <QString>

#include <vector>

class QPainter;
class QPointF;
class QRectF;

namespace kravin::model {

struct FaceRun {
    QString text;
    QFont font;  // the run's face first, the font's later families behind it
};

// The runs of text under font, each character in the first family that has
// it, as the whole font picks (a combining mark stays with the character
// before it); one run when the font names one family.
std::vector<FaceRun> FaceRuns(const QFont& font, const QString& text);

// Draws text in the painter's font, run by run, from the baseline point
// origin; the pen and the painter's font are as before afterwards.
void DrawTextByFace(QPainter& painter, const QPointF& origin, const QString& text);

// Draws text in the painter's font into rect as a multi-line edit control shows
// it: broken between words, a word longer than the line broken where the line
// ends, and laid out as drawText(rect, text, option) lays it out with the same
// wrap mode, each line run by run, every run where that layout puts it. Below
// the first line only lines that rect holds whole are drawn; what runs over
// rect is clipped.
void DrawWrappedTextByFace(QPainter& painter, const QRectF& rect, const QString& text);

}  // namespace kravin::model

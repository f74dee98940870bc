#include "comment_fit.h"

#include "comment_layer.h"
#include "font_faces.h"
#include "text_codec.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kravin::model {

namespace {

constexpr int kFitPitch = 16;  // a cell at 100 %
constexpr int kTextShift = 2;  // the text stands 2 pixels right of and below the box's corner

// The height of text laid out in lines of width pixels, as the box draws it.
double laidOutHeight(const QString& text, const QFont& font, double width, double* widest)
{
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double leading = QFontMetricsF(font).leading();
    double height = -leading;
    *widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(0.0, width));
        height += leading + line.height();
        *widest = std::max(*widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return std::max(0.0, height);
}

int cellsFor(double pixels) { return static_cast<int>(std::ceil((pixels + kTextShift) / kFitPitch)); }

}  // namespace

Point FitCommentBox(std::string_view cp932)
{
    // Blanks and line ends as the box shows them.
    QString text = cp932ToQString(cp932);
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n')) c = QChar::LineSeparator;
    }
    if (text.trimmed().isEmpty()) return {kNewCommentSize, kNewCommentSize};
    QFont font;
    font.setFamilies(res::fontFamilies());
    font.setPixelSize(kFitPitch);
    // As wide as its longest line wants, within bounds; then as high as its lines.
    double widest = 0;
    laidOutHeight(text, font, 1e6, &widest);
    const int width = std::clamp(cellsFor(widest + 1), kNewCommentSize, kFittedCommentWidth);
    const double height = laidOutHeight(text, font, width * kFitPitch - kTextShift, &widest);
    return {width, std::max(kNewCommentSize, cellsFor(height))};
}

}  // namespace kravin::model

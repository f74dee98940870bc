/*
 * Paints the analog diagram with a QPainter in grid coordinates, where cell (i, j) lands at pixel
 * (i * pitch - scrollX, j * pitch - scrollY). DrawAnalogDiagram lays down the background first,
 * then the block boxes, then the line into each connected input, and then the open jump marks, so
 * lines and marks lie over the boxes. A labelled line is drawn as two jump marks instead of a
 * path. Marks that share a terminal are pushed apart by counting the other labelled lines and open
 * jumps there. A monitor callback, when given, adds the device's value above each input.
 */
#include "anatan_draw.h"

#include "face_runs.h"
#include "tan_draw.h"
#include "tan_geometry.h"
#include "text_codec.h"

#include <QPainter>
#include <QPolygonF>

#include <cstdio>
#include <cstring>

namespace kravin::wiring {

namespace {

QString show(const std::string& cp932)
{
    // Text with no byte at or above 0x80 is taken as Latin-1 directly; a single high byte sends
    // the whole string through the CP932 decoder.
    for (const char c : cp932)
        if (static_cast<unsigned char>(c) >= 0x80) return model::cp932ToQString(cp932);
    return QString::fromLatin1(cp932.data(), static_cast<qsizetype>(cp932.size()));
}

std::string labelOf(const model::AconImage& line)
{
    // The label field is fixed-size and padded with NULs; strnlen stops at the first NUL or at the
    // array's end, so a full field gives at most text.size() bytes.
    return std::string(line.text.data(), ::strnlen(line.text.data(), line.text.size()));
}

void drawText(QPainter& painter, double x, double y, const std::string& text)
{
    // (x, y) is the text's top-left corner, as the boxes place their texts.
    if (text.empty()) return;
    // The baseline is set 0.8 of the font's pixel size below y, so that y acts as the top of the
    // text.
    model::DrawTextByFace(painter, QPointF(x, y + painter.fontInfo().pixelSize() * 0.8), show(text));
}

std::int32_t lineColour(std::int32_t colour, bool alternate, const AnaTanDrawStyle& style)
{
    // With alternate set, a line whose colour equals the block fill would vanish against the
    // boxes, so alternateLine is used instead; any other colour is kept.
    return alternate && colour == style.blockFill ? style.alternateLine : colour;
}

}  // namespace

std::string MonitorValueText(std::string_view sent)
{
    constexpr std::size_t kWidth = 7;
    // Pads on the left to seven characters and never cuts: "-1.5" becomes "   -1.5", while an
    // eight-character text stays as sent.
    std::string s(sent.size() < kWidth ? kWidth - sent.size() : 0, ' ');
    return s.append(sent);
}

void DrawBlockSymbol(QPainter& painter, int p, int sx, int sy, int blockNo, const DiagramBlock& b,
                     const AnaTanDrawStyle& style)
{
    const auto px = [&](double i) { return i * p - sx; };
    const auto py = [&](double j) { return j * p - sy; };
    const int inputs = static_cast<int>(b.inputs.size()), outputs = static_cast<int>(b.outputs.size());
    // BlockBoxWidth counts the closing column, so w is the last inner column: 2 inputs and 6
    // outputs give 3 * 6 = 18, then 19, so w = 18 and the box spans gx to gx + 19.
    const int w = BlockBoxWidth(inputs, outputs) - 1;
    const int gx = b.x, gy = b.y;
    painter.setPen(QPen(colorOf(style.text), 1));
    painter.setBrush(colorOf(style.blockFill));
    // The box covers rows gy - 4 to gy + 5; the input pentagons sit inside its top, and the output
    // pentagons hang below it down to the pin row gy + 8.
    painter.drawRect(QRectF(QPointF(px(gx), py(gy - 4)), QPointF(px(gx + w + 1), py(gy + 5))));
    painter.setBrush(Qt::NoBrush);
    char number[8];
    // A two-digit block number after "G", so block 7 reads "G07".
    std::snprintf(number, sizeof number, "G%02d", blockNo);
    drawText(painter, p + px(gx), py(gy), number);
    drawText(painter, p + px(gx + 2), py(gy), b.codeText);
    drawText(painter, p + px(gx), py(gy + 1), b.name);
    if (!b.tag.empty()) drawText(painter, px(gx + 1), py(gy + 2), b.tag);
    const auto nameColumn = [&](int k, const std::string& name) {
        // Each terminal has a three-column slot starting at gx + 3k; names longer than two bytes
        // start one column in, and shorter ones start half a column further.
        return name.size() > 2 ? gx + 3 * k + 1.0 : gx + 3 * k + 1.5;
    };
    for (int k = 0; k < inputs; ++k) {
        // Each pentagon spans 0.75 to 3.25 columns into its slot, which is 2.5 cells centred on gx
        // + 3k + 2, the pin column that lines attach to.
        const double l = (gx + 3 * k + 0.75) * p - sx, r = (gx + 3 * k + 3.25) * p - sx;
        // The top edge lies on row gy - 4, where the incoming arrow ends, and the point reaches
        // down to gy - 1; the cross line at gy - 2 closes off the name field.
        const QPolygonF pent({QPointF(l, py(gy - 4)), QPointF(r, py(gy - 4)), QPointF(r, py(gy - 2)),
                              QPointF(px(gx + 3 * k + 2), py(gy - 1)), QPointF(l, py(gy - 2))});
        painter.setBrush(colorOf(style.blockFill));
        painter.drawPolygon(pent);
        painter.drawLine(QPointF(l, py(gy - 2)), QPointF(r, py(gy - 2)));
        const std::string& name = b.inputs[static_cast<std::size_t>(k)].name;
        drawText(painter, px(nameColumn(k, name)), py(gy - 3.5), name);
    }
    for (int k = 0; k < outputs; ++k) {
        const DiagramOutput& o = b.outputs[static_cast<std::size_t>(k)];
        // The output's word is written inside the box, above the output pentagon that holds the
        // abbreviation.
        drawText(painter, px(nameColumn(k, o.word)), py(gy + 3), o.word);
        const double l = (gx + 3 * k + 0.75) * p - sx, r = (gx + 3 * k + 3.25) * p - sx;
        // Points upward inverted: the top edge lies on the box's lower edge at gy + 5, and the
        // point at gy + 8 is the output pin where lines end.
        const QPolygonF pent({QPointF(l, py(gy + 7)), QPointF(px(gx + 3 * k + 2), py(gy + 8)), QPointF(r, py(gy + 7)),
                              QPointF(r, py(gy + 5)), QPointF(l, py(gy + 5))});
        painter.setBrush(colorOf(style.blockFill));
        painter.drawPolygon(pent);
        drawText(painter, px(nameColumn(k, o.name)), py(gy + 5.5), o.name);
    }
    painter.setBrush(Qt::NoBrush);
}

void DrawBlocks(QPainter& painter, const AnalogDiagram& d, int p, int sx, int sy, const AnaTanDrawStyle& style)
{
    painter.setFont(style.font);
    for (int b = 0; b < kLayoutBlocks; ++b) {
        const DiagramBlock& block = d.blocks[static_cast<std::size_t>(b)];
        if (!block.drawn) continue;
        // Boxes wholly outside the surface are left out.
        const int left = TanGridToPixel(block.x, p, sx), top = TanGridToPixel(block.y - 6, p, sy);
        // The rectangle starts six rows above the block and is wider and taller than the box, so a
        // block that only partly reaches into the window is still drawn.
        const QRect bounds(left, top, (block.width + 20) * p, 16 * p);
        // A painter whose window is not valid skips nothing and draws every drawn block.
        if (!painter.window().intersects(bounds) && painter.window().isValid()) continue;
        DrawBlockSymbol(painter, p, sx, sy, b, block, style);
    }
}

void DrawJumpSymbol(QPainter& painter, std::int32_t colour, int x, int y, int side, const std::string& name, int p,
                    int stack, const AnaTanDrawStyle& style)
{
    // The name moves one pitch further from the terminal for each stacked mark; zero or a negative
    // count leaves it in place.
    const int offset = stack > 0 ? stack * p : 0;
    // A one-pitch stem goes down from y, and the arrow is drawn two pitches below y.
    painter.drawLine(x, y, x, y + p);
    TanDrawArrow(painter, colour, x, y + 2 * p, p, p, true);
    // The name is centred in eight characters with leading spaces: a 4-byte name gets 2 spaces,
    // and a name of 7 or more bytes gets none.
    std::string centred(static_cast<std::size_t>(std::max<int>(0, (8 - static_cast<int>(name.size())) / 2)), ' ');
    centred += name;
    // save and restore keep the text pen from replacing the caller's line pen.
    painter.save();
    painter.setPen(colorOf(style.text));
    const double tx = x - 1.5 * p;
    // For side 1 the name is placed above y and climbs with the stack; any other side puts it
    // below the arrow, moving further down with the stack.
    const double ty = side == 1 ? y - offset - p : y + 2 * p + offset;
    drawText(painter, tx, ty, centred);
    painter.restore();
}

int GetJumpTerminalPos(const AnalogDiagram& d, const CJumpRecord& r)
{
    // A record whose block is out of range has nothing to stack against.
    if (r.block < 0 || r.block >= kLayoutBlocks) return 0;
    const DiagramBlock& owner = d.blocks[static_cast<std::size_t>(r.block)];
    const GridPoint mark = JumpMarkPlace(r, owner.x, owner.y);
    int n = 0;
    // Counts both ends of every labelled line whose mark falls on the record's mark place; lines
    // carrying the record's own name are skipped so a line's two marks do not push each other.
    for (const DiagramBlock& b : d.blocks) {
        if (!b.drawn) continue;
        for (std::size_t k = 0; k < b.inputs.size(); ++k) {
            const DiagramInput& in = b.inputs[k];
            if (!in.connected) continue;
            const std::string label = labelOf(in.line);
            if (label.empty() || label == r.name) continue;
            const DiagramBlock& s = d.blocks[static_cast<std::size_t>(in.sourceBlock)];
            // An input mark sits six rows above its block (b.y == mark.y + 6) at the input pin
            // column; an output mark sits on the source's pin row s.y + 8.
            if (AnalogDiagram::inputPinColumn(b, static_cast<int>(k)) == mark.x && b.y == mark.y + 6) ++n;
            if (AnalogDiagram::outputPinColumn(s, in.sourceOutput) == mark.x && s.y + 8 == mark.y) ++n;
        }
    }
    // Example: lines labelled "A" and "B" both leaving the same output give 1 for A's output mark,
    // so A's name is stacked one pitch further out.
    return n;
}

void DrawConnectionLines(QPainter& painter, const AnalogDiagram& d, int p, int sx, int sy, bool alternate,
                         const MonitorValueFn& values, const AnaTanDrawStyle& style)
{
    painter.setFont(style.font);
    for (int bi = 0; bi < kLayoutBlocks; ++bi) {
        const DiagramBlock& b = d.blocks[static_cast<std::size_t>(bi)];
        if (!b.drawn) continue;
        for (std::size_t k = 0; k < b.inputs.size(); ++k) {
            const DiagramInput& in = b.inputs[k];
            if (!in.connected) continue;
            const DiagramBlock& s = d.blocks[static_cast<std::size_t>(in.sourceBlock)];
            const std::int32_t colour = lineColour(in.line.colour, alternate, style);
            // x is the input pin's pixel column, and (endX, endY) is the source output's pin on
            // row s.y + 8.
            const int x = AnalogDiagram::inputPinColumn(b, static_cast<int>(k)) * p - sx;
            const int endX = AnalogDiagram::outputPinColumn(s, in.sourceOutput) * p - sx;
            const int endY = TanGridToPixel(s.y + 8, p, sy);
            // Line style and width both come out of the stored value, which packs them.
            painter.setPen(TanMakeLinePen(FormatStyle(in.line.value), FormatWidth(in.line.value), colour));
            const std::string label = labelOf(in.line);
            if (!label.empty()) {
                // A jump pair stands in for the line: one mark above the input, one below the output.
                CJumpRecord atInput;
                atInput.name = label;
                atInput.side = 1;
                atInput.block = bi;
                atInput.item = in.item;
                atInput.terminal = static_cast<int>(k);
                // The input mark hangs from row b.y - 6, above the arrow, and is stacked by the
                // count of other labelled lines at the same place.
                DrawJumpSymbol(painter, colour, x, TanGridToPixel(b.y - 6, p, sy), 1, label, p,
                               GetJumpTerminalPos(d, atInput), style);
                CJumpRecord atOutput = atInput;
                atOutput.side = 2;
                atOutput.block = in.sourceBlock;
                atOutput.item = in.sourceItem;
                atOutput.terminal = in.sourceOutput;
                // The line pen is set again so that the output mark is drawn with the same pen as
                // the input mark.
                painter.setPen(TanMakeLinePen(FormatStyle(in.line.value), FormatWidth(in.line.value), colour));
                DrawJumpSymbol(painter, colour, endX, endY, 2, label, p, GetJumpTerminalPos(d, atOutput), style);
            } else {
                // The arrow ends on row b.y - 4 at the input pin, and the path starts one row
                // higher.
                TanDrawArrow(painter, colour, x, TanGridToPixel(b.y - 4, p, sy), p, p, true);
                QPolygon path;
                path << QPoint(x, TanGridToPixel(b.y - 5, p, sy));
                // The line's kind is the number of stored bend points, each in whole grid cells,
                // taken in order from the input end toward the source.
                for (int i = 0; i < in.line.kind; ++i)
                    path << QPoint(TanGridToPixel(in.line.px[static_cast<std::size_t>(i)], p, sx),
                                   TanGridToPixel(in.line.py[static_cast<std::size_t>(i)], p, sy));
                // The path always ends at the source output's pin.
                path << QPoint(endX, endY);
                TanDrawPath(painter, painter.pen(), path);
            }
            if (values) {
                const DiagramOutput& o = s.outputs[static_cast<std::size_t>(in.sourceOutput)];
                // The value is looked up by source block and the output's value-carrying item, and
                // drawn just right of the input pin on row b.y - 7.
                if (const auto v = values(in.sourceBlock, o.item)) {
                    painter.save();
                    painter.setPen(colorOf(style.text));
                    drawText(painter, x + 2, TanGridToPixel(b.y - 7, p, sy), MonitorValueText(*v));
                    painter.restore();
                }
            }
        }
    }
}

void DrawJumps(QPainter& painter, const JumpList& list, const AnalogDiagram& d, int p, int sx, int sy,
               bool alternate, const AnaTanDrawStyle& style)
{
    painter.setFont(style.font);
    for (const CJumpRecord& r : list) {
        if (r.block < 0 || r.block >= kLayoutBlocks) continue;
        const std::int32_t colour = lineColour(r.colour, alternate, style);
        painter.setPen(TanMakeLinePen(FormatStyle(r.format), FormatWidth(r.format), colour));
        // Stacking adds the open jumps on the same terminal to the labelled lines there, so an
        // open mark does not cover a line's mark.
        const int stack = CountJumpsAtTerminal(list, r) + GetJumpTerminalPos(d, r);
        const DiagramBlock& b = d.blocks[static_cast<std::size_t>(r.block)];
        const GridPoint g = JumpMarkPlace(r, b.x, b.y);
        DrawJumpSymbol(painter, colour, TanGridToPixel(g.x, p, sx), TanGridToPixel(g.y, p, sy), r.side, r.name, p,
                       stack, style);
    }
}

void DrawAnalogDiagram(QPainter& painter, const AnalogDiagram& d, const JumpList& open, int p, int sx, int sy,
                       int width, int height, const AnaTanDrawStyle& style, const MonitorValueFn& values)
{
    // With the grid on, the dot grid paints the background colour itself; otherwise it is filled
    // plainly.
    if (style.grid)
        TanDrawDotGrid(painter, style.background, p, width, height);
    else
        painter.fillRect(0, 0, width, height, colorOf(style.background));
    DrawBlocks(painter, d, p, sx, sy, style);
    DrawConnectionLines(painter, d, p, sx, sy, true, values, style);
    DrawJumps(painter, open, d, p, sx, sy, true, style);
}

}  // namespace kravin::wiring

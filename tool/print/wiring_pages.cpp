/*
 * Builds the printed documents of the analog and the communication wiring diagrams, each either
 * fitted to one page or cut into tiles at a scale. analogSetup and commSetup turn the scale into a
 * pitch and, for a tiled print, measure the diagram in grid units to get the tile grid. The
 * documents take that setup and a shared snapshot and draw each page as a caption or header, the
 * diagram inside a window, and a frame. drawInWindow keeps all of the diagram inside its window,
 * and measureAnalog and measureComm find how far a diagram reaches, with forCount choosing the
 * rows used to count tiles.
 */
#include "wiring_pages.h"

#include "anatan_draw.h"
#include "layer_paint.h"
#include "tile_window.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace kravin::print {

namespace {

const QColor kInk(0, 0, 0);

// Raises m to v when v is larger; the measures build their extents as running maxima with it.
void grow(int& m, int v) { m = std::max(m, v); }

// The page text: the job's page counter in a bulk print, the page number of a
// tile, nothing on a fitted page.
QString pageText(const PageCanvas& c, bool fit, int page)
{
    // In a bulk print every page shows the job's running counter; otherwise a tile shows its own
    // number counted from 1, so page 0 gives (1).
    if (c.job.bulkMode != 0) return QStringLiteral("(%1)").arg(c.jobPage);
    return fit ? QString() : QStringLiteral("(%1)").arg(page + 1);
}

// The frame around the drawing area; returns its inside.
QRect drawFrame(PageCanvas& c)
{
    // The frame runs from 7 % of the width on each side and from 10 % of the height down to half
    // of that above the bottom; W 1000, H 1400 gives (70, 140) to (930, 1330).
    const int x0 = c.W * 7 / 100, y0 = c.H * 10 / 100;
    // One device pixel wide, as the wire pen draws on a printer.
    QPen pen(kInk, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Cosmetic, so the pen stays one device pixel wide at any transform.
    pen.setCosmetic(true);
    c.painter.setPen(pen);
    c.line(x0, y0, x0, c.H - y0 / 2);
    c.line(c.W - x0, y0, c.W - x0, c.H - y0 / 2);
    c.line(x0, y0, c.W - x0, y0);
    c.line(x0, c.H - y0 / 2, c.W - x0, c.H - y0 / 2);
    c.flush();
    return QRect(QPoint(x0, y0), QPoint(c.W - x0, c.H - y0 / 2));
}

// Draws with draw into window of the page, as into a picture of the window's
// size copied there: nothing of it lies beyond the window. An image of the
// page has pixels only, which the clip cuts; a page that keeps texts as texts
// (a printer, a PDF, the preview's recording) gets them through a tile window.
template <class Draw>
void drawInWindow(PageCanvas& c, const QRect& window, Draw&& draw)
{
    c.flush();
    // A raster page is an image: clipping the page painter to the window cuts everything drawn,
    // text included, so no tile window is needed.
    if (const QPaintEngine* engine = c.painter.paintEngine(); engine && engine->type() == QPaintEngine::Raster) {
        c.painter.save();
        c.painter.setClipRect(window);
        draw(c.painter);
        c.painter.restore();
        return;
    }
    // Other engines get a tile window, which turns texts crossing the window's edge into outlines;
    // ending the painter before the tile goes restores the page painter.
    TileWindow tile(c.painter, window);
    QPainter painter;
    tile.begin(painter);
    draw(painter);
    painter.end();
}

class AnalogDocument final : public PrintDocument {
public:
    AnalogDocument(std::shared_ptr<const AnalogSnapshot> s, WiringPrintSetup setup) : s_(std::move(s)), setup_(setup)
    {
    }
    // A tiled print has at least one page, even when the grid counts none.
    int pageCount() const override { return setup_.fit ? 1 : std::max(1, setup_.tiles.total); }

    void drawPage(PageCanvas& c, int page) const override
    {
        stationCardCaption(c, c.text(9754), pageText(c, setup_.fit, page), QString::fromStdString(unitLine(s_->unit)));
        const int x0 = c.W * 7 / 100, y0 = c.H * 10 / 100;
        if (setup_.fit) {
            // The extent with its shift, so blocks at negative positions are moved onto the page.
            const AnalogExtent e = measureAnalog(*s_, false);
            const int pitch = fitPitch(FitRule::Analog, c.W, c.H, e.extent, setup_.pitch);
            // When fitted, the frame comes first, since its inside is the window the diagram is
            // drawn in.
            const QRect inside = drawFrame(c);
            drawInWindow(c, inside, [&](QPainter& window) {
                // Scrolled so that the diagram, moved by its shift, begins at the frame's corner
                // (x0, y0).
                draw(window, c, pitch, -(x0 + e.shiftX * pitch), -(y0 + e.shiftY * pitch), false);
            });
            return;
        }
        // A tile: 85 % of the page from the tile's origin in the whole drawing.
        TileGrid tiles = setup_.tiles;
        // The tile size is taken from this page, in place of what the setup's grid held.
        tiles.tileWidth = c.W * 85 / 100;
        tiles.tileHeight = c.H * 85 / 100;
        // tileOrigin counts tiles from 1, hence page + 1.
        const TileOrigin o = tileOrigin(tiles, page + 1);
        // The window's corner shows the point o of the whole drawing, so neighbouring tiles
        // continue each other.
        drawInWindow(c, QRect(x0, y0, tiles.tileWidth, tiles.tileHeight),
                     [&](QPainter& window) { draw(window, c, setup_.pitch, o.x - x0, o.y - y0, true); });
        // In a tile the frame is drawn last, over the edge of the diagram.
        drawFrame(c);
    }

private:
    // Blocks, lines, layers and open jump marks at pitch and scroll.
    void draw(QPainter& p, const PageCanvas& c, int pitch, int sx, int sy, bool alternateJumps) const
    {
        c.flush();
        wiring::AnaTanDrawStyle style;
        style.grid = false;
        style.font = c.bodyFont;
        // Text is three quarters of a pitch and at least 1 pixel; pitch 20 gives 15.
        style.font.setPixelSize(std::max(1, pitch * 3 / 4));
        const wiring::AnalogDiagram* d = &s_->diagram;
        p.setFont(style.font);
        // Only blocks marked drawn appear, each passed on with its index b.
        for (int b = 0; b < wiring::kLayoutBlocks; ++b) {
            const wiring::DiagramBlock& block = d->blocks[static_cast<std::size_t>(b)];
            if (block.drawn) wiring::DrawBlockSymbol(p, pitch, sx, sy, b, block, style);
        }
        wiring::DrawConnectionLines(p, *d, pitch, sx, sy, true, {}, style);
        if (s_->comments) model::DrawComments(p, *s_->comments, 1, pitch, sx, sy, style.font.families());
        if (s_->figures) model::DrawFigures(p, *s_->figures, 1, pitch, sx, sy);
        wiring::DrawJumps(p, s_->openJumps, *d, pitch, sx, sy, alternateJumps, style);
    }

    std::shared_ptr<const AnalogSnapshot> s_;
    WiringPrintSetup setup_;
};

// ---- Communication terminal connection ----

int pendingAt(const CommSnapshot& s, int station, int card, int index)
{
    // Counts the pending jump marks on one terminal of one unit; measureComm stacks that many
    // labels below it.
    int n = 0;
    for (const wiring::comm::JumpMark& m : s.pending)
        if (m.terminal.unit.station == station && m.terminal.unit.card == card && m.terminal.index == index) ++n;
    return n;
}

class CommDocument final : public PrintDocument {
public:
    CommDocument(std::shared_ptr<const CommSnapshot> s, WiringPrintSetup setup) : s_(std::move(s)), setup_(setup) {}
    int pageCount() const override { return setup_.fit ? 1 : std::max(1, setup_.tiles.total); }

    void drawPage(PageCanvas& c, int page) const override
    {
        pageHeader(c, c.text(9758), pageText(c, setup_.fit, page));
        const int x0 = c.W * 7 / 100, y0 = c.H * 10 / 100;
        if (setup_.fit) {
            // A fitted communication print takes no shift: the diagram's origin is scrolled to the
            // frame's corner.
            const int pitch = fitPitch(FitRule::Communication, c.W, c.H, measureComm(*s_, false), setup_.pitch);
            drawCommLegend(c, c.R);
            const QRect inside = drawFrame(c);
            drawInWindow(c, inside, [&](QPainter& window) { draw(window, c, pitch, -x0, -y0); });
            return;
        }
        TileGrid tiles = setup_.tiles;
        tiles.tileWidth = c.W * 85 / 100;
        tiles.tileHeight = c.H * 85 / 100;
        const TileOrigin o = tileOrigin(tiles, page + 1);
        drawCommLegend(c, c.R);
        drawInWindow(c, QRect(x0, y0, tiles.tileWidth, tiles.tileHeight),
                     [&](QPainter& window) { draw(window, c, setup_.pitch, o.x - x0, o.y - y0); });
        drawFrame(c);
    }

private:
    void draw(QPainter& p, const PageCanvas& c, int pitch, int sx, int sy) const
    {
        c.flush();
        // Without a link table the window stays empty, while the header, legend and frame still
        // print.
        if (!s_->table) return;
        const model::CommLinkTable& table = *s_->table;
        wiring::comm::DenTanDrawStyle style;
        style.printing = true;
        style.font = c.bodyFont;
        // Text is three quarters of a pitch and at least 4 pixels.
        style.font.setPixelSize(std::max(4, pitch * 3 / 4));
        // The lambda holds its own share of the snapshot, so the station texts stay valid for as
        // long as the style's function does.
        const auto texts = s_;
        style.stationText = [texts](int station) {
            // A station outside 0..kStations-1 gets an empty text.
            return station >= 0 && station < model::kStations ? texts->stationTexts[static_cast<std::size_t>(station)]
                                                               : std::string();
        };
        // Stations from 63 down; per station its cards from 15 down, then the station.
        for (int st = model::kStations - 1; st >= 0; --st)
            for (int k = model::kCardSlots; k >= 0; --k) {
                const model::CommLinkSlot& slot = table.slots[static_cast<std::size_t>(st)][static_cast<std::size_t>(k)];
                // Slot k holds card k - 1, so slot 0 is the station's own box (card -1).
                if (slot.used) wiring::comm::DrawStationCard(p, slot, st, k - 1, pitch, sx, sy, style, {});
            }
        wiring::comm::DrawAllTerminalLinks(p, table, pitch, sx, sy, style);
        if (s_->comments) model::DrawComments(p, *s_->comments, 1, pitch, sx, sy, style.font.families());
        if (s_->figures) model::DrawFigures(p, *s_->figures, 1, pitch, sx, sy);
        wiring::comm::DrawJumpLabels(p, table, s_->pending, pitch, sx, sy, style);
    }

    std::shared_ptr<const CommSnapshot> s_;
    WiringPrintSetup setup_;
};

}  // namespace

void drawCommLegend(PageCanvas& c, int s)
{
    QPainter& p = c.painter;
    // The legend row sits at 7.2 % of the page height; s is the symbol size and h is half of it,
    // the height of the analog symbols' peak.
    const int y = c.H * 72 / 1000, h = s / 2;
    QPen pen(kInk, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setFont(c.headerFont);
    // A label ends before the next symbol begins.
    const auto label = [&](int x, const char* text) {
        // A label starts 20 past its symbol and ends half a symbol before the next column, 14 % of
        // the width on; W 1000, s 40, x 80 gives 140 to 200, and the next symbol starts at 220.
        c.textIn(x + s + 20, y, x + c.W * 14 / 100 - s / 2, QString::fromLatin1(text), kInk);
    };
    for (int column : {8, 22}) {
        const int x = c.W * column / 100;
        p.setPen(pen);
        c.line(x, y, x + h, y - h);
        c.line(x + h, y - h, x + s, y);
        c.line(x + s, y, x + s, y + s);
        c.line(x + s, y + s, x, y + s);
        c.line(x, y + s, x, y);
        // Only Analog In has the line across the base of its peak, which tells it apart from
        // Analog Out.
        if (column == 8) c.line(x, y, x + s, y);
        label(x, column == 8 ? "Analog In" : "Analog Out");
    }
    for (int column : {36, 50}) {
        const int x = c.W * column / 100;
        p.setPen(pen);
        c.line(x, y, x + s, y);
        c.line(x + s, y, x + s, y + s);
        c.line(x + s, y + s, x, y + s);
        c.line(x, y + s, x, y);
        label(x, column == 36 ? "Digital In" : "Digital Out");
    }
    const int x = c.W * 64 / 100;
    // The PC box is 16 narrower than a symbol and at least 1 wide, filled yellow and outlined with
    // an 8-wide pen.
    c.fill(x, y, std::max(1, s - 16), s, QColor(255, 255, 0));
    p.setPen(QPen(kInk, 8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    c.line(x, y, x + s - 16, y);
    c.line(x + s - 16, y, x + s - 16, y + s);
    c.line(x + s - 16, y + s, x, y + s);
    c.line(x, y + s, x, y);
    label(x, "PC");
    c.flush();
}

DiagramExtent measureComm(const CommSnapshot& s, bool forCount)
{
    DiagramExtent r;
    // Without a table the extent stays as DiagramExtent starts.
    if (!s.table) return r;
    const model::CommLinkTable& table = *s.table;
    int& mx = r.maxX;
    int& my = r.maxY;
    for (int st = 0; st < model::kStations; ++st)
        for (int k = 0; k <= model::kCardSlots; ++k) {
            const model::CommLinkSlot& slot = table.slots[static_cast<std::size_t>(st)][static_cast<std::size_t>(k)];
            if (!slot.used) continue;
            const int X = slot.x, Y = slot.y, card = k - 1;
            // Extents are in grid units: each used slot reaches its box width across and 6 rows
            // down.
            grow(mx, X + wiring::comm::kBoxWidth);
            grow(my, Y + 6);
            for (int t = 0; t < model::kCommTerminals; ++t) {
                const model::CommLinkTerminal& term = slot.terminals[static_cast<std::size_t>(t)];
                if (term.kind == 0) continue;
                // Kinds 2 and 4 send, kinds 3 and 4 are analog; kind 0 is no terminal and was
                // skipped.
                const bool send = term.kind == 2 || term.kind == 4, analog = term.kind == 3 || term.kind == 4;
                // Sending terminals past the eighth reach lower; Y 10 with an analog one gives 19.
                if (t > 7 && send) grow(my, Y + (analog ? 9 : 8));
                if (const int n = pendingAt(s, st, card, t); n > 0) {
                    // Counting for tiles reserves rows by direction and adds the ends shared with
                    // other links; fitting reserves them by kind and without shared ends.
                    const int cc = forCount ? (send ? 11 : 9) : (send ? (analog ? 11 : 10) : 8);
                    const int e = forCount ? wiring::comm::CountSharedEnds(table, st, card, t, X + 3 * (t % 8) + 2, Y + 5) : 0;
                    grow(my, Y + n + cc + e);
                    // The last of them as it is drawn: its line, arrow and name whole.
                    int ax = 0, ay = 0;
                    wiring::comm::TerminalAnchor(X, Y, t, &ax, &ay);
                    const int shared = wiring::comm::CountSharedEnds(table, model::kStations, -1, t, ax, ay);
                    // The lowest of the stacked labels, placed after the shared ends at its
                    // anchor.
                    grow(my, wiring::comm::LabelBottomRow(Y, t, shared + n - 1));
                }
                // What follows applies only to receiving terminals whose link is 1.
                if (send || term.link != 1) continue;
                if (term.text[0] != 0) {
                    grow(my, Y + 9);
                    // Both labels as they are drawn, down to the last row of their names.
                    grow(my, wiring::comm::NamedLinkLabelsBottom(table, st, card, t));
                    if (const model::CommLinkSlot* src = table.slot(term.sourceStation, term.sourceCard)) {
                        // ((ft % 8) + 8) % 8 below keeps the source terminal's column within 0..7
                        // even when ft is negative.
                        const int ft = term.sourceTerminal - model::kFirstCommTerminal;
                        if (forCount)
                            grow(my, src->y + 12 +
                                         wiring::comm::CountSharedEnds(table, st, card, t,
                                                                       src->x + 3 * (((ft % 8) + 8) % 8) + 2, src->y + 5));
                        else
                            grow(my, src->y + 11 + (analog ? 1 : 0));
                    }
                }
                // Each routed point reaches its own column and the row below it; a terminal with
                // no points still reaches Y + 7.
                const int n = wiring::comm::ClampPointCount(term.points);
                for (int i = 0; i < n; ++i) {
                    grow(mx, term.pointX[static_cast<std::size_t>(i)]);
                    grow(my, term.pointY[static_cast<std::size_t>(i)] + 1);
                }
                if (n == 0) grow(my, Y + 7);
            }
        }
    if (s.comments) {
        const model::Point e = s.comments->GetExtent();
        grow(mx, e.x);
        grow(my, e.y + 1);
    }
    if (s.figures) {
        const model::Point e = s.figures->GetExtent();
        // Counting for tiles gives the figures one more column.
        grow(mx, e.x + (forCount ? 1 : 0));
        grow(my, e.y + 1);
    }
    return r;
}

WiringPrintSetup commSetup(const CommSnapshot& s, bool fit, int scale, int W, int H)
{
    WiringPrintSetup setup;
    setup.fit = fit;
    // The pitch comes from the scale at the logical DPI and is at least 1; a fitted print skips
    // measuring and keeps the default grid, since its document prints one page.
    setup.pitch = std::max(1, printPitch(scale, kLogicalDpi));
    if (!fit) setup.tiles = tileGrid(setup.pitch, measureComm(s, true), W, H);
    return setup;
}

std::unique_ptr<PrintDocument> commDocument(std::shared_ptr<const CommSnapshot> s, WiringPrintSetup setup)
{
    return std::make_unique<CommDocument>(std::move(s), setup);
}

AnalogExtent measureAnalog(const AnalogSnapshot& s, bool forCount)
{
    const wiring::AnalogDiagram& d = s.diagram;
    AnalogExtent r;
    // Only a fitted print shifts; counting for tiles keeps the diagram's own positions.
    if (!forCount) {
        // The most negative position sets the shift, so nothing is cut at the left or top.
        for (const wiring::DiagramBlock& b : d.blocks) {
            if (!b.drawn) continue;
            // A block at x -3 makes shiftX at least 3, so that block starts at column 0.
            grow(r.shiftX, -b.x);
            grow(r.shiftY, -b.y);
        }
    }
    int& mx = r.extent.maxX;
    int& my = r.extent.maxY;
    for (int bi = 0; bi < wiring::kLayoutBlocks; ++bi) {
        const wiring::DiagramBlock& b = d.blocks[static_cast<std::size_t>(bi)];
        if (!b.drawn) continue;
        const int x = b.x + r.shiftX, y = b.y + r.shiftY;
        grow(mx, x + wiring::BlockBoxWidth(static_cast<int>(b.inputs.size()), static_cast<int>(b.outputs.size())));
        // A block reaches 5 rows below its top, or 8 when it has outputs.
        const int bottom = y + (b.outputs.empty() ? 5 : 8);
        grow(my, bottom);
        // Open jumps on the bottom side (2) of this block reach below it by their position, the
        // number stacked at their terminal, and 3 more rows.
        for (const wiring::CJumpRecord& j : s.openJumps)
            if (j.block == bi && j.side == 2)
                grow(my, wiring::GetJumpTerminalPos(d, j) + wiring::CountJumpsAtTerminal(s.openJumps, j) + bottom + 3);
        for (const wiring::DiagramInput& in : b.inputs) {
            if (!in.connected) continue;
            // Points are read up to the line's kind, but never past kLinePoints.
            for (int i = 0; i < in.line.kind && i < model::kLinePoints; ++i) {
                grow(mx, in.line.px[static_cast<std::size_t>(i)] + r.shiftX);
                grow(my, in.line.py[static_cast<std::size_t>(i)] + r.shiftY);
            }
            if (in.line.text[0] == 0) continue;
            const wiring::DiagramBlock& src = d.blocks[static_cast<std::size_t>(in.sourceBlock)];
            // The label of a named line hangs 11 rows below its source block.
            const int below = src.y + r.shiftY + 11;
            wiring::CJumpRecord mark;
            // strnlen stops at the buffer's end when the name fills it without a terminator.
            mark.name.assign(in.line.text.data(), ::strnlen(in.line.text.data(), in.line.text.size()));
            mark.side = 2;
            mark.block = in.sourceBlock;
            mark.item = in.sourceItem;
            mark.terminal = in.sourceOutput;
            // The label at the source with its stack, whole (also when the rows above it were reached).
            grow(my, below + wiring::GetJumpTerminalPos(d, mark));
        }
    }
    if (s.comments) {
        const model::Point e = s.comments->GetExtent();
        grow(mx, e.x + r.shiftX);
        grow(my, e.y + r.shiftY);
    }
    if (s.figures) {
        const model::Point e = s.figures->GetExtent();
        grow(mx, e.x + r.shiftX + (forCount ? 1 : 0));
        grow(my, e.y + r.shiftY);
    }
    return r;
}

WiringPrintSetup analogSetup(const AnalogSnapshot& s, bool fit, int scale, int W, int H)
{
    WiringPrintSetup setup;
    setup.fit = fit;
    setup.pitch = std::max(1, printPitch(scale, kLogicalDpi));
    // Works as commSetup does, measured with the analog counting rules, whose extent takes no
    // shift.
    if (!fit) setup.tiles = tileGrid(setup.pitch, measureAnalog(s, true).extent, W, H);
    return setup;
}

std::unique_ptr<PrintDocument> analogDocument(std::shared_ptr<const AnalogSnapshot> s, WiringPrintSetup setup)
{
    return std::make_unique<AnalogDocument>(std::move(s), setup);
}

}  // namespace kravin::print

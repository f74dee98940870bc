/*
 * Draws the printed pages: a cover sheet, the system configuration, the function block list and
 * settings, the sequential control blocks and the ladder, each a PrintDocument that keeps a
 * snapshot and draws one page at a time onto a PageCanvas. renderPage scales the painter so that
 * one unit is 1/kLogicalDpi inch, fills the canvas with the page size W×H, the row height R =
 * H/64, F = W/72, the two fonts and the job's data, then calls drawPage and flushes.
 * PageCanvas::line does not stroke at once: it gathers consecutive segments with the same pen into
 * one path, stroked when the pen changes, before a fill and at the end of the page. Texts go
 * through textOut, which takes y as the text's top, and textIn, which also shrinks or cuts a text
 * to fit a right edge; both draw face by face.
 */
#include "print_pages.h"

#include "face_runs.h"
#include "font_faces.h"
#include "ladder_paint.h"
#include "text_codec.h"
#include "text_layer_face.h"
#include "validation.h"

#include <QFontMetrics>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <cstdio>

namespace kravin::print {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);

// Flat caps end each line exactly at its coordinates, and miter joins give a frame drawn as one
// connected path square corners.
QPen solidPen(const QColor& colour, int width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    return pen;
}
QPen penBlack3() { return solidPen(kBlack, 3); }
QPen penBlack5() { return solidPen(kBlack, 5); }
QPen penBlue5() { return solidPen(kBlue, 5); }
QPen penRed1() { return solidPen(kRed, 1); }
// One-dot dotted pen, used for the rulings of the setting lines.
QPen penDot()
{
    QPen pen(kBlack, 1, Qt::DotLine);
    return pen;
}

// Zero-padded to two digits: 7 gives "07", while 123 stays "123".
QString num2(int v) { return QString::asprintf("%02d", v); }

// Four connected lines around (x0, y0)-(x1, y1).
void frameRect(const PageCanvas& c, int x0, int y0, int x1, int y1)
{
    c.line(x0, y0, x1, y0);
    c.line(x1, y0, x1, y1);
    c.line(x1, y1, x0, y1);
    c.line(x0, y1, x0, y0);
}

// Any mode other than 1 or 2 gives an empty text, which textOut skips.
QString modeText(const PageCanvas& c)
{
    if (c.job.bulkMode == 1) return c.text(9740);
    if (c.job.bulkMode == 2) return c.text(9742);
    return {};
}

QString projectLine(const PageCanvas& c) { return c.text(9750) + shown(c.job.projectName); }

// The framed header: the title and the page or date on the first row, the
// project and the job's mode on the second, the unit on a third when given.
// lift lowers the texts of the first two rows.
void drawHeader(PageCanvas& c, const QString& title, const QString& pageText, const QString* unitText, int lift)
{
    QPainter& p = c.painter;
    const int W = c.W, H = c.H, L = c.R;
    const int ya = H * 3 / 100, x8 = W * 8 / 100, x68 = W * 68 / 100, x7 = W * 7 / 100, x65 = W * 65 / 100;
    const int rows = unitText ? 3 : 2;
    p.setFont(c.headerFont);
    c.textOut(x8, ya + lift, title, kBlue);
    c.textOut(x68, ya + lift, pageText, kBlack);
    c.textOut(x8, ya + L + lift, projectLine(c), kBlue);
    if (c.job.bulkMode == 1 || c.job.bulkMode == 2) c.textOut(x68, ya + L, modeText(c), kBlack);
    if (unitText) c.textOut(x8, ya + 2 * L, *unitText, kBlue);
    // The frame pen is set after the texts because textOut leaves the text colour as the painter's
    // pen, and the lines take the pen that is current when they are queued.
    p.setPen(penBlack5());
    frameRect(c, x7, ya, x65, ya + rows * L);
    // Interior rulings only: the outer edges come from frameRect.
    for (int row = 1; row < rows; ++row) c.line(x7, ya + row * L, x65, ya + row * L);
}

QString stampAndPage(const PageCanvas& c, const QString& pageText)
{
    return QString::fromStdString(stampText(c.job.stamp)) + QLatin1Char(' ') + pageText;
}

// The header of the system configuration pages.
void drawPageHeader(PageCanvas& c, const QString& title, const QString& pageText)
{
    drawHeader(c, cutTitle(title), stampAndPage(c, pageText), nullptr, 5);
}

// The header of the block list, block setting, sequence and ladder pages.
void drawUnitHeader(PageCanvas& c, const QString& title, const QString& dateText, const QString& unitText)
{
    drawHeader(c, title, dateText, &unitText, 0);
}

// A text of a cell: at (dx, dy) from the cell's top left, kept left of its
// column's right edge (right from the cell's left; 0 the cell's width).
struct CellText {
    int dx = 0, dy = 0;
    QString text;
    QColor colour;
    int right = 0;
    const QFont* font = nullptr;  // else the painter's font
};

// The look of a cell besides its texts.
struct CellLook {
    int pad = 0;                   // room kept between a text and its column's right edge
    const QColor* fill = nullptr;  // drawn first
    const QPen* frame = nullptr;   // the outline, drawn last with the rulings
    std::initializer_list<int> rulings = {};  // columns' left edges from the cell's left
};

// One cell of a page: its fill, its texts fitted to their columns (drawn
// smaller or cut) and its outline with the rulings between the columns.
void drawPageCell(PageCanvas& c, const QRect& box, const CellLook& look, std::initializer_list<CellText> texts)
{
    const int x = box.x(), y = box.y(), w = box.width(), h = box.height();
    if (look.fill) c.fill(x, y, w, h, *look.fill);
    for (const CellText& t : texts) {
        if (t.font) c.painter.setFont(*t.font);
        c.textIn(x + t.dx, y + t.dy, x + (t.right > 0 ? t.right : w) - look.pad, t.text, t.colour);
    }
    // Cells without a frame get only their fill and texts, and leave the painter's pen as the last
    // text colour.
    if (!look.frame) return;
    c.painter.setPen(*look.frame);
    frameRect(c, x, y, x + w, y + h);
    for (int r : look.rulings) c.line(x + r, y, x + r, y + h);
}

// Empty for an unbanked unit. Bank 2 with blanks "   " gives "   BANK 2".
QString bankSuffix(const UnitHeader& unit, int bank, const char* blanks)
{
    return unit.banked() ? QString::fromLatin1(blanks) + QStringLiteral("BANK %1").arg(bank) : QString();
}

// ---- Cover sheet ----

// A line of text in the painter's font cut into the lines it takes in room
// dots: broken between words, a word longer than the room where the room ends.
QStringList coverWrapped(const QPainter& p, const QString& text, int room)
{
    if (text.isEmpty()) return {QString()};
    // Laid out on the painter's device, so the widths match those the text is drawn with.
    QTextLayout layout(text, p.font(), p.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Kept at least 1 dot, so a room of zero or less still yields lines.
        line.setLineWidth(std::max(1, room));
        QString part = text.mid(line.textStart(), line.textLength());
        while (part.endsWith(QLatin1Char(' '))) part.chop(1);
        // Trailing spaces at a break are dropped before the line is kept.
        lines.push_back(part);
    }
    layout.endLayout();
    return lines;
}

// A single page: the stamp, the cover title, the project name, the framed comment and a box of
// lines near the bottom right.
class CoverDocument final : public PrintDocument {
public:
    explicit CoverDocument(CoverSnapshot s) : s_(std::move(s)) {}
    int pageCount() const override { return 1; }
    void drawPage(PageCanvas& c, int) const override
    {
        QPainter& p = c.painter;
        const int W = c.W, H = c.H, r = c.R;
        const int x20 = W * 20 / 100, y20 = H * 20 / 100, x85 = W * 85 / 100;
        p.setFont(c.headerFont);
        // The job page is padded to four places in bulk and single prints alike.
        c.textOut(W * 68 / 100, H * 3 / 100,
                  QString::fromStdString(stampText(c.job.stamp)) + QString::asprintf("  (%4d)", c.jobPage), kBlack);
        c.textOut(x20, y20, c.text(9751), kBlue);
        c.textOut(x20, y20 + 2 * r, shown(s_.projectName), kBlue);
        // Each line of the comment wraps inside the frame (a row's height clear of
        // it), and the frame takes every row the comment takes.
        const int x25 = W * 25 / 100;
        // n counts the wrapped rows of every comment line together; the rows follow one another
        // from y20 + 4r.
        int n = 0;
        for (const std::string& line : s_.commentLines)
            for (const QString& row : coverWrapped(p, shown(line), x85 - r - x25))
                c.textOut(x25, y20 + 4 * r + n++ * r, row, kBlue);
        // At least one row, so an empty comment still gets a frame one row deep.
        n = std::max(n, 1);
        p.setPen(penBlue5());
        // The title sits at y20, the project at y20 + 2r and the comment from y20 + 4r. n rows end
        // at y20 + (4 + n)r, and one more row keeps the frame clear: with three rows the bottom is
        // y20 + 8r.
        frameRect(c, x20 - r, y20 - r, x85, y20 + (n + 5) * r);
        const int D = W * 61 / 100, E = H * 82 / 100;
        p.setPen(penBlack3());
        // A box 15r wide and 8r tall with a band 3r high at its top; the two dividers at 5r and
        // 10r split the part below the band into three cells.
        for (int y : {E, E + 3 * r, E + 8 * r}) c.line(D, y, D + 15 * r, y);
        c.line(D, E, D, E + 8 * r);
        c.line(D + 15 * r, E, D + 15 * r, E + 8 * r);
        c.line(D + 5 * r, E + 3 * r, D + 5 * r, E + 8 * r);
        c.line(D + 10 * r, E + 3 * r, D + 10 * r, E + 8 * r);
    }

private:
    CoverSnapshot s_;
};

// ---- System configuration ----

class SystemDocument final : public PrintDocument {
public:
    explicit SystemDocument(SystemSnapshot s) : s_(std::move(s)) {}
    int pageCount() const override { return s_.pageCount(); }
    void drawPage(PageCanvas& c, int page) const override
    {
        QPainter& p = c.painter;
        const int W = c.W, H = c.H, R = c.R, F = c.F;
        // In bulk prints the job-wide page number is shown, otherwise page of count, as in
        // "(2/3)".
        const QString pageText = c.job.bulkMode != 0 ? QStringLiteral("(%1)").arg(c.jobPage)
                                                     : QStringLiteral("(%1/%2)").arg(page + 1).arg(pageCount());
        drawPageHeader(c, c.text(9752), pageText);
        const int x7 = W * 7 / 100, y0 = H * 8 / 100, pitch = W * 5 / 100 + 2, u = W / 100, x3 = W * 3 / 100,
                  g = W * 3 / 1000, T = 70;
        const QFont font = fontOfHeight(c.bodyFont, T);
        const QPen blue = penBlue5();
        p.setFont(font);
        c.textOut(x7, y0, QStringLiteral("ST"), kBlack);
        // Column headings 0 to F in hex, each pitch apart like the cells below them.
        for (int i = 0; i < 16; ++i)
            c.textOut(x7 + x3 + 3 * u + (i + 1) * pitch, y0, QString::fromStdString(hexUpper(i, 1)), kBlack);
        // A page shows the stations from kStationsPerPage × page onward, stopping at the end of
        // the rows.
        const int first = kStationsPerPage * page;
        for (int n = first; n < first + kStationsPerPage && n < static_cast<int>(s_.rows.size()); ++n) {
            const SystemRow& row = s_.rows[n];
            // Each station takes two rows (2R); the first starts one row below the headings.
            const int y = y0 + (2 * (n - first) + 1) * R;
            p.setFont(font);
            c.textOut(x7, y + R / 2, QString::fromStdString(hexUpper(row.station, 2)), kBlack);
            // kCardSlots + 1 cells. Cell 0 starts at x7 + x3, and cells from 1 on are shifted a
            // further u right of the pitch grid.
            for (int cell = 0; cell <= model::kCardSlots; ++cell) {
                const int X = cell == 0 ? x7 + x3 : x7 + cell * pitch + x3 + u;
                const QRect box(X, y, pitch - g, 2 * R - g);
                const SystemCell& sc = row.cells[cell];
                // An unused slot is a silver fill only, with no texts and no outline.
                if (!sc.used) {
                    drawPageCell(c, box, {g, &kSilver}, {});
                    continue;
                }
                const QString label = shown(sc.label);
                const int length = static_cast<int>(label.size());
                // Labels longer than 5 characters shrink by 10 units of height per extra
                // character: 7 characters give height 50. The height never drops below 1.
                const QFont labelFont =
                    length > 5 ? fontOfHeight(c.bodyFont, std::max(1, T + (5 - length) * 10)) : font;
                // The texts stay inside the cell: the next cell's fill would cover them.
                drawPageCell(c, box, {g, &kSilver, &blue},
                             {{20, F / 3, label, kBlue, 0, &labelFont}, {55, R, shown(sc.version), kBlue}});
            }
        }
    }

private:
    SystemSnapshot s_;
};

// ---- Function block list ----

QString listDateText(const PageCanvas& c)
{
    const QString stamp = QString::fromStdString(stampText(c.job.stamp));
    if (c.job.bulkMode != 0) return stamp + QString::asprintf("  (%4d)", c.jobPage);
    return stamp + QStringLiteral("  (%1/%2)").arg(c.pageIndex + 1).arg(c.pageCount);
}

// Page 0 is a map of the groups; every later page is a list drawn by drawList.
class BlockListDocument final : public PrintDocument {
public:
    explicit BlockListDocument(BlockListSnapshot s) : s_(std::move(s)) {}
    int pageCount() const override { return s_.pageCount(); }
    void drawPage(PageCanvas& c, int page) const override
    {
        drawUnitHeader(c, c.text(9753), listDateText(c),
                       QString::fromStdString(unitLine(s_.unit)) + bankSuffix(s_.unit, s_.bank, "   "));
        if (page == 0)
            drawMap(c);
        else
            drawList(c, page);
    }

private:
    // Block 0 is left out when hidden. On a banked unit, bank 0 leaves out the blocks with a
    // special index, bank 2 keeps only those, and any other bank keeps all.
    bool skipped(int b) const
    {
        if (b == 0 && s_.block0Hidden) return true;
        if (s_.unit.banked()) {
            const bool special = model::GetSpecialBlockIndex(b) != 0;
            if (s_.bank == 0 && special) return true;
            if (s_.bank == 2 && !special) return true;
        }
        return false;
    }

    // Groups fill columns of ten: d / 10 picks the column and d % 10 the row, so d = 37 lands in
    // column 3, row 7. In bank 2 the position is the special index less 100, and a negative
    // position is skipped.
    void drawMap(PageCanvas& c) const
    {
        const int W = c.W, H = c.H, F = c.F;
        const int x7 = W * 7 / 100, y10 = H * 10 / 100, g = W * 5 / 1000, px = W * 9 / 100, py = H * 4 / 100;
        const QPen blue = penBlue5();
        for (int b = 0; b < model::kGroups; ++b) {
            if (skipped(b) || s_.valid[b] <= 0) continue;
            const int d = s_.bank == 2 ? model::GetSpecialBlockIndex(b) - 100 : b;
            if (d < 0) continue;
            const QRect box(x7 + (d / 10) * px, y10 + (d % 10) * py, px - g, py - g);
            const CellText group{g, g, QLatin1Char('G') + num2(d), kBlue, 0, &c.bodyFont};
            // A group with no code gets the silver cell and its label only, without an outline.
            if (s_.codes[b].empty()) {
                drawPageCell(c, box, {g / 2, &kSilver}, {group});
                continue;
            }
            const QString code = QString::fromStdString(blockText(s_.codes[b]));
            drawPageCell(c, box, {g / 2, &kSilver, &blue}, {group, {2 * g, F + 2 * g, code, kBlue, 0, &c.headerFont}});
        }
    }

    // Three columns, w1 and w2 wide and then the rest; the rulings sit at w1 and w1 + w2, and each
    // text is limited by the ruling that ends its column.
    void row(PageCanvas& c, int group, int x, int y) const
    {
        const int W = c.W, H = c.H;
        const int g = W * 5 / 1000, w1 = W * 4 / 100, w2 = W * 8 / 100, w = W * 43 / 100, h = H * 2 / 100;
        // A hidden block 0, or a group whose valid count is not positive, shows its label but no
        // code or name.
        const bool shownBlock = !(s_.block0Hidden && group == 0) && s_.valid[group] > 0;
        const QPen black = penBlack3();
        // Each text stays left of the ruling that ends its column.
        const QString code = shownBlock ? QString::fromStdString(blockText(s_.codes[group])) : QString();
        drawPageCell(c, QRect(x, y, w, h), {g / 2, nullptr, &black, {w1, w1 + w2}},
                     {{g, g, QLatin1Char('G') + num2(groupLabel(group, s_.bank)), kBlue, w1},
                      {w1 + g, g, code, kBlue, w1 + w2},
                      {w1 + w2 + g, g, shownBlock ? shown(s_.names[group]) : QString(), kBlack}});
    }

    // Rows are a = H × 2/100 apart. A caption passed index k takes row k, and groups from that
    // call follow from row k. On page 1, any nonzero bank lists only SpecialGroupTable. Otherwise
    // page 1 lists groups 0 to 26 on the left and 30 to 69 on the right, and any later page lists
    // groups 72 to 98.
    void drawList(PageCanvas& c, int page) const
    {
        QPainter& p = c.painter;
        const int W = c.W, H = c.H;
        const int x7 = W * 7 / 100, y10 = H * 10 / 100, g = W * 5 / 1000, a = H * 2 / 100, x2 = x7 + W * 45 / 100;
        p.setFont(c.headerFont);
        auto caption = [&](int x, int k, int id) { c.textOut(x + g, y10 + k * a + g, c.text(id), kBlue); };
        auto groups = [&](int x, int k, int from, int to) {
            for (int group = from; group <= to; ++group, ++k) row(c, group, x, y10 + k * a);
        };
        if (page == 1 && s_.bank != 0) {
            caption(x7, 0, 9770);
            for (std::size_t i = 0; i < model::SpecialGroupTable.size(); ++i)
                row(c, model::SpecialGroupTable[i], x7, y10 + static_cast<int>(i + 1) * a);
            return;
        }
        if (page == 1) {
            caption(x7, 0, 9760);
            groups(x7, 1, 0, 0);
            caption(x7, 3, 9761);
            groups(x7, 4, 1, 1);
            caption(x7, 6, 9762);
            groups(x7, 7, 2, 3);
            // rfind(..., 0) == 0 is a prefix test. A nonzero modelCode or a "V8RTU" model adds
            // groups 4 to 10 under their own caption and moves the next caption down.
            if (s_.modelCode != 0 || s_.unit.model.rfind("V8RTU", 0) == 0) {
                caption(x7, 10, s_.unit.model.rfind("V8RTU", 0) == 0 ? 9771 : 9772);
                groups(x7, 11, 4, 10);
                caption(x7, 19, 9763);
                groups(x7, 20, 11, 26);
            } else {
                caption(x7, 10, 9763);
                groups(x7, 11, 11, 26);
            }
            caption(x2, 0, 9764);
            groups(x2, 1, 30, 61);
            caption(x2, 34, 9765);
            groups(x2, 35, 62, 69);
            return;
        }
        caption(x7, 0, 9766);
        groups(x7, 1, 72, 79);
        caption(x7, 10, 9767);
        groups(x7, 11, 80, 80);
        caption(x7, 13, 9768);
        groups(x7, 14, 81, 92);
        caption(x7, 27, 9769);
        groups(x7, 28, 97, 98);
    }

    BlockListSnapshot s_;
};

// ---- Function block settings ----

struct SettingColumns {
    int xA, xB, xC, xD, xE, lh, y10, u, v;
    explicit SettingColumns(const PageCanvas& c)
    {
        xA = c.W * 7 / 100;
        xB = xA + c.W * 4 / 100;
        xC = xB + c.W * 50 / 100;
        xD = xC + c.W * 24 / 100;
        xE = xD + c.W * 10 / 100;
        lh = c.H * 2 / 100;
        y10 = c.H * 10 / 100;
        u = c.W / 100;
        v = c.W * 3 / 1000;
    }
};

// A group line shows its number and name across the whole line, without rulings. Other lines show
// four texts, each limited by its column's right edge, with dotted rulings drawn separately.
void drawSettingLine(PageCanvas& c, const SettingColumns& k, const SettingLine& line, int y)
{
    QPainter& p = c.painter;
    const QRect box(k.xA, y, k.xE - k.xA, k.lh);
    const int u = k.u, v = k.v, b = k.xB - k.xA, cc = k.xC - k.xA, d = k.xD - k.xA;
    if (line.kind == SettingLine::Group) {
        const QString group = QLatin1Char('G') + num2(line.number) + QStringLiteral("  ") + shown(line.name);
        drawPageCell(c, box, {u / 2}, {{u, v, group, kBlue}});
        return;
    }
    const bool item = line.kind == SettingLine::Item;
    // The rulings are dotted and open at the right of a terminal line: drawn here, not as an outline.
    drawPageCell(c, box, {u / 2},
                 {{u, v, num2(line.number), kBlue, b},
                  {b + u, v, shown(line.name), kBlack, cc},
                  {cc + u, v, shown(line.value), kBlue, d},
                  {d + u, v, item ? shown(line.extra) : QString(), kBlack}});
    // The dotted pen differs from the outline pens, so setting it flushes any lines already queued
    // with those pens.
    p.setPen(penDot());
    // Lines that are not items stop at xD, with no closing ruling at xE.
    const int right = item ? k.xE : k.xD;
    c.line(k.xA, y, right, y);
    c.line(k.xA, y + k.lh, right, y + k.lh);
    for (int x : {k.xA, k.xB, k.xC, k.xD}) c.line(x, y, x, y + k.lh);
    if (item) c.line(k.xE, y, k.xE, y + k.lh);
}

// Lines are paged kSettingLinesPerPage at a time, under one header naming the unit, bank, group
// and block.
class BlockSettingDocument final : public PrintDocument {
public:
    explicit BlockSettingDocument(BlockSettingSnapshot s) : s_(std::move(s)) {}
    int pageCount() const override { return s_.pageCount(); }
    void drawPage(PageCanvas& c, int page) const override
    {
        const QString unit = QString::fromStdString(unitLine(s_.unit)) + bankSuffix(s_.unit, s_.bank, "  ") +
                             QStringLiteral("  G") + num2(s_.groupLabel) + QStringLiteral("  ") +
                             QString::fromStdString(s_.blockText);
        drawUnitHeader(c, c.text(9757), listDateText(c), unit);
        c.painter.setFont(c.headerFont);
        const SettingColumns k(c);
        const int first = kSettingLinesPerPage * page;
        for (int n = first; n < first + kSettingLinesPerPage && n < static_cast<int>(s_.lines.size()); ++n)
            drawSettingLine(c, k, s_.lines[n], k.y10 + (n - first) * k.lh);
    }

private:
    BlockSettingSnapshot s_;
};

// The pages and their banks come ready in the snapshot. A page number out of range draws a header
// without a bank and nothing else.
class SettingFlowDocument final : public PrintDocument {
public:
    explicit SettingFlowDocument(SettingFlowSnapshot s) : s_(std::move(s)) {}
    int pageCount() const override { return s_.pageCount(); }
    void drawPage(PageCanvas& c, int page) const override
    {
        const SettingPage* sp = page >= 0 && page < static_cast<int>(s_.pages.size()) ? &s_.pages[page] : nullptr;
        const QString unit = QString::fromStdString(unitLine(s_.unit)) +
                             bankSuffix(s_.unit, sp ? sp->bank : 0, "  ") + QStringLiteral("  ");
        drawUnitHeader(c, c.text(9757), listDateText(c), unit);
        if (!sp) return;
        c.painter.setFont(c.headerFont);
        const SettingColumns k(c);
        for (std::size_t n = 0; n < sp->lines.size(); ++n)
            drawSettingLine(c, k, sp->lines[n], k.y10 + static_cast<int>(n) * k.lh);
    }

private:
    SettingFlowSnapshot s_;
};

// ---- Sequential control blocks ----

int digits2(const model::StepCode& code, int at)
{
    const char a = code[at], b = code[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

// One page. Each sequence group is a column headed Group81 onward, with its steps as silver cells.
// Red lines then join each jump to the step it targets.
class SequenceDocument final : public PrintDocument {
public:
    explicit SequenceDocument(SequenceSnapshot s) : s_(std::move(s)) {}
    int pageCount() const override { return 1; }
    void drawPage(PageCanvas& c, int) const override
    {
        QPainter& p = c.painter;
        QString date = QString::fromStdString(stampText(c.job.stamp));
        if (c.job.bulkMode != 0) date += QString::asprintf("  (%4d)", c.jobPage);
        drawUnitHeader(c, c.text(9755), date, QString::fromStdString(unitLine(s_.unit)));
        const int W = c.W, H = c.H, R = c.R;
        const int x7 = W * 7 / 100, y10 = H * 10 / 100, cp = W * 76 / 1000, rp = H * 4 / 100, g = W * 12 / 1000,
                  y1 = y10 + R;
        p.setFont(c.bodyFont);
        for (int k = 0; k < model::kSeqGroupCount; ++k)
            drawPageCell(c, QRect(x7 + k * cp, y10, cp, rp), {g / 2},
                         {{g / 2, 0, QStringLiteral("Group%1").arg(81 + k), kBlack}});
        // Only codes starting with "13" are steps. Step 0 takes slot 0. When the first step is not
        // 0, slot 0 is left empty, so steps 1 and 2 take slots 1 and 2 while steps 0 and 1 take
        // slots 0 and 1.
        for (int k = 0; k < model::kSeqGroupCount; ++k) {
            int j = 0;
            for (const model::StepCode& code : s_.steps.rows[k]) {
                const int n = stepNumber(code);
                if (n < 0) continue;
                if (n != 0 && j == 0) j = 1;
                drawPageCell(c, QRect(x7 + k * cp, y1 + j * rp, cp - g, rp - g), {g / 4, &kSilver},
                             {{g, g, QStringLiteral("Step") + num2(n), kBlue}});
                ++j;
            }
        }
        // Red pen and brush for the jump lines; the brush is reset once they are done.
        p.setPen(penRed1());
        p.setBrush(kRed);
        for (int k = 0; k < model::kSeqGroupCount; ++k) {
            int j = 0;
            bool haveSource = false;
            int sx = 0, sy = 0;
            // A jump starts at the right edge, mid-height, of the last step drawn before it in the
            // same column.
            for (const model::StepCode& code : s_.steps.rows[k]) {
                const int n = stepNumber(code);
                if (n >= 0) {
                    if (n != 0 && j == 0) j = 1;
                    sx = x7 + (k + 1) * cp - g;
                    sy = y1 + j * rp + (rp - g) / 2;
                    haveSource = true;
                    ++j;
                    continue;
                }
                // A jump code starts with "12" and holds the target group in digits 2-3 and the
                // target step in digits 4-5.
                if (digits2(code, 0) != 12 || !haveSource) continue;  // a jump before any step has no source
                const int tg = digits2(code, 2), ts = digits2(code, 4);
                if (tg < 0 || ts < 0) continue;
                int target = k;
                // Group 0 or the column's own group number means this column. Any other group must
                // be 81 to 92 with step 1 to 19. For example, "128105" in column 2 targets column
                // 0, step 5.
                if (tg != 0 && tg != 81 + k) {
                    if (tg < 81 || tg > 92 || ts < 1 || ts > 19) continue;
                    target = tg - 81;
                }
                const int slot = findStep(target, ts);
                // The line ends at the left edge, mid-height, of the target cell. A step that is
                // not found gets no line.
                if (slot >= 0) c.line(sx, sy, x7 + target * cp, y1 + slot * rp + (rp - g) / 2);
            }
        }
        p.setBrush(Qt::NoBrush);
    }

private:
    // A step number whose digits 4-5 are not digits counts as step 0.
    static int stepNumber(const model::StepCode& code)
    {
        return digits2(code, 0) == 13 ? std::max(0, digits2(code, 4)) : -1;
    }
    // Uses the same slot rule as the drawing, so jump lines end on the cells that were drawn.
    int findStep(int column, int step) const
    {
        int j = 0;
        for (const model::StepCode& code : s_.steps.rows[column]) {
            const int n = stepNumber(code);
            if (n < 0) continue;
            if (n != 0 && j == 0) j = 1;
            if (n == step) return j;
            ++j;
        }
        return -1;
    }

    SequenceSnapshot s_;
};

// ---- Ladder ----

class LadderDocument final : public PrintDocument {
public:
    explicit LadderDocument(LadderSnapshot s) : s_(std::move(s)) {}
    int pageCount() const override { return s_.pageCount(); }
    void drawPage(PageCanvas& c, int page) const override
    {
        QPainter& p = c.painter;
        drawUnitHeader(c, c.text(9756), listDateText(c),
                       QString::fromStdString(unitLine(s_.unit)) + QStringLiteral("  G") + num2(s_.group) +
                           QStringLiteral("  "));
        const int W = c.W, H = c.H;
        const int x0 = W * 7 / 100, y0 = H * 10 / 100, cw = W * 94 / 1000, K = W * 5 / 1000;
        const int rh = s_.comments ? H * 60 / 1000 : H * 35 / 1000;
        const int n = s_.comments ? kLadderRowsWithComments : kLadderRowsPlain;
        p.setPen(penBlack5());
        // The two rails run from y0 to one full row below the last row's centre line. The right
        // rail stands past the coil column.
        c.line(x0, y0, x0, y0 + (n + 1) * rh - rh / 2);
        c.line(x0 + 9 * cw, y0, x0 + 9 * cw, y0 + (n + 1) * rh - rh / 2);
        const ladder::LadderGrid& grid = s_.grid;
        // Page k shows rows k × n up to, but not including, firstEmpty; each row's wires sit at
        // the middle of its band.
        for (int r = page * n; r < (page + 1) * n && r < s_.firstEmpty; ++r) {
            const int y = y0 + (r - page * n) * rh + rh / 2;
            for (int j = 0; j < ladder::kLadderCols; ++j) drawCell(c, grid.g_ladderCells[r][j], r, j, x0 + j * cw, y, cw, K);
            drawCoil(c, grid.g_ladderCoils[r], r, x0 + 8 * cw, y, cw, K);
            p.setPen(penBlack5());
            // A vertical link at boundary j + 1 runs from this row's centre down to the next row's
            // centre.
            for (int j = 0; j < 8; ++j)
                if (grid.Link(r, j)) c.line(x0 + (j + 1) * cw, y, x0 + (j + 1) * cw, y + rh);
        }
        // A link leaving the previous page's last row is drawn from the top of this page down to
        // its first row's centre.
        if (page >= 1) {
            p.setPen(penBlack5());
            for (int j = 0; j < 8; ++j)
                if (grid.Link(page * n - 1, j)) c.line(x0 + (j + 1) * cw, y0 + rh / 2, x0 + (j + 1) * cw, y0);
        }
    }

private:
    // Comments show only when the snapshot has them and the row has a text. The lines start 4K
    // below the row's centre, are stepped by the header font's ascent plus descent, and each is
    // fitted to the cell less K on both sides.
    void comment(PageCanvas& c, int r, int col, int x, int y, int cw, int K, const QColor& colour) const
    {
        if (!s_.comments || r >= static_cast<int>(s_.commentTexts.size())) return;
        const std::string& text = s_.commentTexts[r][col];
        if (text.empty()) return;
        // Broken into the lines the ladder view shows, one under the other.
        c.painter.setFont(c.headerFont);
        const QFontMetricsF metrics(c.headerFont, c.painter.device());
        const int step = qRound(metrics.ascent() + metrics.descent());
        const QStringList lines = ladder::LadderCommentLines(shown(text), ladder::LadderFont());
        for (int i = 0; i < lines.size(); ++i)
            c.textIn(x + K, y + 4 * K + i * step, x + cw - K, lines[i], colour);
    }

    // The value range picks the symbol. Below 10000 is END. From 10000 to 69999 is a contact: an
    // odd ValueKind gives type 1, an even one type 2 with a slash, and the number is formed from
    // digits as in 12345 giving "2345". From 70000 to 139999 is STEP with v % 100. From 140000 to
    // 149999 is TIM, as 141234 giving "1:234". Anything higher is NOP. Empty cells and values
    // below -2 draw nothing.
    void drawCell(PageCanvas& c, int32_t v, int r, int j, int x, int y, int cw, int K) const
    {
        QPainter& p = c.painter;
        if (v == ladder::kCellEmpty || v < -2) return;
        if (v == ladder::kCellWire) {
            p.setPen(penBlack5());
            c.line(x, y, x + cw, y);
            return;
        }
        p.setFont(c.bodyFont);
        if (v < 10000) {
            drawLadderSymbol(p, 0, x, y, cw);
            c.textOut(x + 7 * K, y - K, QStringLiteral("END"), kBlack);
        } else if (v < 70000) {
            drawLadderSymbol(p, ladder::ValueKind(v) % 2 == 1 ? 1 : 2, x, y, cw);
            c.textOut(x + cw / 2 - 2 * K, y - 5 * K, num2((v % 10000) / 100) + num2(v % 100), kBlack);
            comment(c, r, j, x, y, cw, K, kBlack);
        } else if (v < 140000) {
            drawLadderSymbol(p, 0, x, y, cw);
            c.textOut(x + 5 * K, y - K, QStringLiteral("STEP") + num2(v % 100), kBlue);
        } else if (v < 150000) {
            drawLadderSymbol(p, 0, x, y, cw);
            c.textOut(x + 8 * K, y - K, QStringLiteral("TIM"), kBlack);
            c.textOut(x + cw / 2 - 4 * K, y - 5 * K, QString::asprintf("%01d:%03d", (v % 10000) / 1000, v % 1000),
                      kBlack);
        } else {
            drawLadderSymbol(p, 0, x, y, cw);
            c.textOut(x + 7 * K, y - K, QStringLiteral("NOP"), kBlack);
        }
    }

    // Only values from 70000 to 129999 draw a coil. The mnemonic index is v / 10000 - 7, so 83456
    // gives "NO" with "3456". Comments are shown below 120000 only.
    void drawCoil(PageCanvas& c, int32_t v, int r, int x, int y, int cw, int K) const
    {
        QPainter& p = c.painter;
        if (v == ladder::kCoilWire) {
            p.setPen(penBlack5());
            c.line(x, y, x + cw, y);
            return;
        }
        if (v < 70000 || v >= 130000) return;
        static const char* const kMnemonics[] = {"OT", "NO", "ON", "OF", "SH", "BR"};
        drawLadderSymbol(p, 3, x, y, cw);
        p.setFont(c.bodyFont);
        c.textOut(x + cw / 2 - 2 * K, y - K, QString::fromLatin1(kMnemonics[v / 10000 - 7]), kBlue);
        c.textOut(x + cw / 2 - 2 * K, y - 5 * K, num2((v % 10000) / 100) + num2(v % 100), kBlue);
        if (v < 120000) comment(c, r, ladder::kLadderCols, x, y, cw, K, kBlue);
    }

    LadderSnapshot s_;
};

// An elliptic arc of rect drawn counterclockwise from the radial through
// start to the radial through end.
void arcThrough(QPainter& p, const QRectF& rect, QPointF start, QPointF end)
{
    const QPointF centre = rect.center();
    const double rx = std::max(1.0, rect.width() / 2), ry = std::max(1.0, rect.height() / 2);
    auto angle = [&](QPointF pt) {
        return std::atan2(-(pt.y() - centre.y()) / ry, (pt.x() - centre.x()) / rx) * 180.0 / M_PI;
    };
    const double a0 = angle(start);
    double span = angle(end) - a0;
    while (span <= 0) span += 360;
    p.drawArc(rect, static_cast<int>(std::lround(a0 * 16)), static_cast<int>(std::lround(span * 16)));
}

}  // namespace

// y is the text's top, turned into a baseline by the ascent, which is measured again only when the
// font changes. An empty string leaves the pen unchanged.
void PageCanvas::textOut(int x, int y, const QString& s, const QColor& fg) const
{
    if (s.isEmpty()) return;
    painter.setPen(fg);
    // Texts sit on their cell's own colour, drawn before them: no background box.
    if (painter.font() != ascentFont_) {
        ascentFont_ = painter.font();
        ascent_ = painter.fontMetrics().ascent();
    }
    // Face by face, so that the preview's recording keeps every part on the baseline.
    model::DrawTextByFace(painter, QPointF(x, y + ascent_), s);
}

// If the text fits within right it is drawn as is. Otherwise the font shrinks to the larger of 3/4
// size and size × room / width, and the text is then cut until it fits. For example, size 40, room
// 300 and width 500 give max(30, 24) = 30 px.
void PageCanvas::textIn(int x, int y, int right, const QString& s, const QColor& fg) const
{
    const int room = right - x;
    if (s.isEmpty() || room <= 0) return;
    const QFont base = painter.font();
    const QFontMetricsF metrics(base, painter.device());
    const qreal width = metrics.horizontalAdvance(s);
    if (width <= room) {
        textOut(x, y, s, fg);
        return;
    }
    QFont smaller = base;
    // A point-sized font has no pixel size, so its metric height stands in as the size to shrink
    // from.
    const int size = base.pixelSize() > 0 ? base.pixelSize() : std::max(1, qRound(metrics.height()));
    smaller.setPixelSize(std::max({1, size * 3 / 4, static_cast<int>(size * room / width)}));
    const QFontMetricsF small(smaller, painter.device());
    QString cut = s;
    while (!cut.isEmpty() && small.horizontalAdvance(cut) > room) {
        cut.chop(1);
        // A low surrogate is chopped together with its high surrogate, so a pair is never split.
        if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    }
    if (cut.isEmpty()) return;
    // The smaller text keeps the line's baseline.
    if (base != ascentFont_) {
        ascentFont_ = base;
        ascent_ = painter.fontMetrics().ascent();
    }
    painter.setPen(fg);
    painter.setFont(smaller);
    model::DrawTextByFace(painter, QPointF(x, y + ascent_), cut);
    // The caller's font is put back, so the next texts are not shrunk.
    painter.setFont(base);
}

// A pen change strokes the segments gathered so far with their own pen. A new subpath starts only
// when a segment does not begin where the last one ended.
void PageCanvas::line(int x0, int y0, int x1, int y1) const
{
    if (!pending_.isEmpty() && painter.pen() != pendingPen_) flush();
    pendingPen_ = painter.pen();
    if (pending_.isEmpty() || pending_.currentPosition() != QPointF(x0, y0)) pending_.moveTo(x0, y0);
    pending_.lineTo(x1, y1);
}

// Lines queued earlier are stroked first, so the fill covers them where they overlap, just as in
// drawing order.
void PageCanvas::fill(int x, int y, int w, int h, const QColor& colour) const
{
    flush();
    painter.fillRect(x, y, w, h, colour);
}

void PageCanvas::flush() const
{
    if (pending_.isEmpty()) return;
    painter.strokePath(pending_, pendingPen_);
    pending_ = QPainterPath();
}

namespace {

// Every page takes its Latin letters and digits from the Latin face and the
// rest (the Japanese of a Japanese page, a Japanese name or comment on an
// English one) from the CJK face, named so that texts drawn face by face find
// it: left to the system's fallback it would be found anew for each text.
QFont pageFont()
{
    QFont font;
    // The kanji come from a copy of the CJK face whose character map
    // gives the PDF's text layer the kanji, not the radicals.
    const QString cjk = res::japaneseFontFamily();
    // With no text-layer copy, the family list holds only the Latin and CJK faces.
    const QString textLayer = textLayerFamily(cjk);
    font.setFamilies(textLayer.isEmpty() ? QStringList{res::latinFontFamily(), cjk}
                                         : QStringList{res::latinFontFamily(), textLayer, cjk});
    return font;
}

}  // namespace

// The ratio is cached per family list and measured at 1000 px on the default device, with a floor
// of 0.5. The pixel size is height / ratio: a ratio of 1.2 and height 100 give 83 px.
QFont fontOfHeight(QFont font, int height)
{
    // Line height per em of the font's first family, measured once.
    static QHash<QString, qreal> perEm;
    const QString key = font.families().join(QLatin1Char(','));
    auto it = perEm.find(key);
    if (it == perEm.end()) {
        QFont probe = font;
        probe.setPixelSize(1000);
        const QFontMetricsF m(probe);
        it = perEm.insert(key, std::max<qreal>(0.5, (m.ascent() + m.descent()) / 1000));
    }
    font.setPixelSize(std::max(1, static_cast<int>(height / it.value())));
    return font;
}

QFont printHeaderFont()
{
    // The header font's line height is a fixed 100 units whatever the page size, while the body
    // font follows W / 72.
    QFont font = fontOfHeight(pageFont(), 100);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QFont printBodyFont(int W)
{
    QFont font = fontOfHeight(pageFont(), std::max(1, W / 72));
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QString shown(std::string_view cp932) { return model::cp932ToQString(cp932); }

// The title is measured in CP932 bytes, trimmed to kTitleBytes with trimDbcs and turned back into
// text.
QString cutTitle(const QString& title)
{
    const std::string bytes = model::qstringToCp932(title);
    return shown(model::trimDbcs(bytes, kTitleBytes));
}

std::unique_ptr<PrintDocument> coverDocument(CoverSnapshot s) { return std::make_unique<CoverDocument>(std::move(s)); }
std::unique_ptr<PrintDocument> systemDocument(SystemSnapshot s) { return std::make_unique<SystemDocument>(std::move(s)); }
std::unique_ptr<PrintDocument> blockListDocument(BlockListSnapshot s)
{
    return std::make_unique<BlockListDocument>(std::move(s));
}
std::unique_ptr<PrintDocument> blockSettingDocument(BlockSettingSnapshot s)
{
    return std::make_unique<BlockSettingDocument>(std::move(s));
}
std::unique_ptr<PrintDocument> settingFlowDocument(SettingFlowSnapshot s)
{
    return std::make_unique<SettingFlowDocument>(std::move(s));
}
std::unique_ptr<PrintDocument> sequenceDocument(SequenceSnapshot s)
{
    return std::make_unique<SequenceDocument>(std::move(s));
}
std::unique_ptr<PrintDocument> ladderDocument(LadderSnapshot s) { return std::make_unique<LadderDocument>(std::move(s)); }

// The system-configuration header, made available outside this file.
void pageHeader(PageCanvas& c, const QString& title, const QString& pageText) { drawPageHeader(c, title, pageText); }

// A three-row header: cut title, stamp with page, and the unit on the third row, lowered by 5 like
// the page header.
void stationCardCaption(PageCanvas& c, const QString& title, const QString& pageText, const QString& unitText)
{
    drawHeader(c, cutTitle(title), stampAndPage(c, pageText), &unitText, 5);
}

// The save and restore leave the caller's painter state as it was. The scale makes one unit
// 1/kLogicalDpi inch, so W and H are the device size in those units.
void renderPage(QPainter& painter, const QPaintDevice& device, const PrintDocument& document, int page,
                const JobInfo& job, res::Language language, int jobPage)
{
    const double sx = device.logicalDpiX() / double(kLogicalDpi), sy = device.logicalDpiY() / double(kLogicalDpi);
    painter.save();
    painter.resetTransform();
    painter.scale(sx, sy);
    // Filled field by field below; the zeros and empty fonts are replaced before drawPage runs.
    PageCanvas c{painter, 0, 0, 0, 0, QFont(), QFont(), JobInfo{}};
    c.W = static_cast<int>(device.width() / sx);
    c.H = static_cast<int>(device.height() / sy);
    c.R = c.H / 64;
    c.F = c.W / 72;
    c.headerFont = printHeaderFont();
    c.bodyFont = printBodyFont(c.W);
    c.job = job;
    c.language = language;
    c.pageIndex = page;
    c.pageCount = document.pageCount();
    c.jobPage = jobPage;
    painter.setBrush(Qt::NoBrush);
    document.drawPage(c, page);
    // Lines still queued in the canvas are stroked here, before restore; without this call the
    // page's last lines would never be drawn.
    c.flush();
    painter.restore();
}

// Draws directly on the painter, outside the canvas's line queue. d is the half-height of the
// symbol, e and f sit a fifth in from each end, and s is the length of the short serifs.
void drawLadderSymbol(QPainter& p, int type, int x, int y, int w)
{
    p.setPen(penBlack5());
    const int d = w / 8, y1 = y - d, y2 = y + d, e = x + w / 5, f = x + w - w / 5, s = w / 12;
    switch (type) {
    // Two facing brackets, joined to the cell's ends by wires.
    case 0:
        p.drawLine(x, y, e, y);
        p.drawLine(e, y1, e, y2);
        p.drawLine(e, y2, e + s, y2);
        p.drawLine(e, y1, e + s, y1);
        p.drawLine(x + w, y, f, y);
        p.drawLine(f, y1, f, y2);
        p.drawLine(f, y2, f - s, y2);
        p.drawLine(f, y1, f - s, y1);
        break;
    case 1:
    // Two bars with wires to the ends. Type 2 adds a thinner slash between the bars, running from
    // upper right to lower left.
    case 2: {
        const int a = w / 2 - s;
        p.drawLine(x, y, x + a, y);
        p.drawLine(x + a, y1, x + a, y2);
        p.drawLine(x + w - a, y1, x + w - a, y2);
        p.drawLine(x + w, y, x + w - a, y);
        if (type == 2) {
            p.setPen(penBlack3());
            p.drawLine(x + w - (w / 2 - d), y1, x + w / 2 - d, y2);
        }
        break;
    }
    // Two arcs between short wires: the left arc goes counterclockwise from the top of e to the
    // bottom of e, and the right arc from the bottom of f to the top of f.
    case 3:
        p.drawLine(x, y, x + d, y);
        arcThrough(p, QRectF(QPointF(x + d, y1), QPointF(x + w / 3, y2)), QPointF(e, y1), QPointF(e, y2));
        p.drawLine(x + w, y, x + w - d, y);
        arcThrough(p, QRectF(QPointF(x + w - w / 3, y1), QPointF(x + w - d, y2)), QPointF(f, y2), QPointF(f, y1));
        break;
    default: break;
    }
}

}  // namespace kravin::print

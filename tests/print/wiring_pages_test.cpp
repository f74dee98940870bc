// The analog connection pages drawn from a card on the sample tables: the
// fitted page and the tiles into images probed by pixel, and into PDF files
// read back with pdftotext.
#include "anatan_fixture.h"
#include "comment_layer.h"
#include "print_job.h"
#include "text_codec.h"
#include "wiring_pages.h"

#include "pdf_pages.h"
#include "qt_app.h"
#include "temp_dir.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QPicture>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>

namespace kravin::print {
namespace {

// An A4 page without margins at 150 dots per inch; probes take 600-dpi page dots.
struct Page150 {
    QImage image{1240, 1754, QImage::Format_RGB32};
    Page150(const PrintDocument& doc, int page, const JobInfo& job = {})
    {
        image.setDotsPerMeterX(5906);
        image.setDotsPerMeterY(5906);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderPage(painter, image, doc, page, job, res::Language::English, page + 1);
    }
    // Dark pixels in a rectangle of page dots (any ink at all with the threshold 255).
    int dark(int x, int y, int w, int h, int threshold = 128) const
    {
        int n = 0;
        const QRect r = QRect(x / 4, y / 4, std::max(1, w / 4), std::max(1, h / 4)).intersected(image.rect());
        for (int py = r.top(); py <= r.bottom(); ++py)
            for (int px = r.left(); px <= r.right(); ++px)
                if (qGray(image.pixel(px, py)) < threshold) ++n;
        return n;
    }
};

// A page as the preview shows it and as it prints, at the resolution the
// preview's zoom gives it on the screen. The preview records the page on a
// 1200-dpi printer and replays the recording scaled to its zoom; the printed
// page is drawn onto an image of that resolution straight. The page is 8 by 11
// inches, so that both lay the page out alike.
struct PreviewAndPrint {
    QImage preview, printed;
    PreviewAndPrint(const PrintDocument& doc, int page, int dpi, res::Language language = res::Language::English,
                    const JobInfo& job = {})
    {
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QPdfWriter printer(&sink);
        printer.setResolution(1200);
        printer.setPageSize(QPageSize(QSizeF(8, 11), QPageSize::Inch));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPicture picture;
        {
            QPainter painter(&picture);
            renderPage(painter, printer, doc, page, job, language, page + 1);
        }
        const double scale = dpi / 1200.0;
        // Rounded: a page a dot short would lay the printed page out on a shorter page.
        const QSize size(static_cast<int>(std::lround(printer.width() * scale)),
                         static_cast<int>(std::lround(printer.height() * scale)));
        preview = QImage(size, QImage::Format_RGB32);
        preview.fill(Qt::white);
        {
            QPainter painter(&preview);
            painter.scale(scale, scale);
            painter.drawPicture(0, 0, picture);
        }
        printed = QImage(size, QImage::Format_RGB32);
        printed.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
        printed.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
        printed.fill(Qt::white);
        QPainter painter(&printed);
        renderPage(painter, printed, doc, page, job, language, page + 1);
    }
    // The lines of blue text (the header's title, project and unit texts) in
    // the band of page dots from y0 to y1 left of x1: each its first and last
    // pixel row.
    static std::vector<std::pair<int, int>> blueLines(const QImage& im, int x0, int x1, int y0, int y1)
    {
        const double k = im.height() / (11.0 * 600);
        std::vector<std::pair<int, int>> lines;
        bool in = false;
        for (int y = static_cast<int>(y0 * k); y <= static_cast<int>(y1 * k) && y < im.height(); ++y) {
            bool blue = false;
            for (int x = static_cast<int>(x0 * k); x < static_cast<int>(x1 * k) && !blue; ++x) {
                const QRgb p = im.pixel(x, y);
                blue = qBlue(p) - qRed(p) > 60;
            }
            if (blue && !in) lines.push_back({y, y});
            if (blue) lines.back().second = y;
            in = blue;
        }
        return lines;
    }
    // Ink of the printed page that the preview lacks: printed pixels with no
    // preview pixel beside them, counted where four or more run on in a row or a
    // column (a line's run, not a glyph's edge drawn a pixel aside).
    int missingRuns() const
    {
        const auto ink = [](const QImage& im, int x, int y) {
            return x >= 0 && y >= 0 && x < im.width() && y < im.height() && qGray(im.pixel(x, y)) < 250;
        };
        const auto lacking = [&](int x, int y) {
            if (!ink(printed, x, y)) return false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (ink(preview, x + dx, y + dy)) return false;
            return true;
        };
        std::vector<char> miss(static_cast<std::size_t>(printed.width() * printed.height()));
        for (int y = 0; y < printed.height(); ++y)
            for (int x = 0; x < printed.width(); ++x)
                miss[static_cast<std::size_t>(y * printed.width() + x)] = lacking(x, y);
        const auto at = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < printed.width() && y < printed.height() &&
                   miss[static_cast<std::size_t>(y * printed.width() + x)];
        };
        int n = 0;
        for (int y = 0; y < printed.height(); ++y)
            for (int x = 0; x < printed.width(); ++x) {
                if (!at(x, y)) continue;
                const auto run = [&](int dx, int dy) {
                    int k = 1;
                    for (int i = 1; at(x + i * dx, y + i * dy); ++i) ++k;
                    for (int i = 1; at(x - i * dx, y - i * dy); ++i) ++k;
                    return k;
                };
                if (run(1, 0) >= 4 || run(0, 1) >= 4) ++n;
            }
        return n;
    }
    int printedInk() const
    {
        int n = 0;
        for (int y = 0; y < printed.height(); ++y)
            for (int x = 0; x < printed.width(); ++x) n += qGray(printed.pixel(x, y)) < 250;
        return n;
    }
};

// The preview's zooms of 30 % to 150 % on a 96-dpi screen, as dots per inch.
constexpr int kPreviewDpi[] = {29, 49, 65, 87, 96, 144};

// The Japanese header of page 1 of doc (rows of blue text lines, the title's
// first) stands in the preview where it prints, in its rows and clear of the
// rulings: at the preview's zooms of 51.2, 68.2 and 90.7 % and at 300 dpi.
void expectJapaneseHeaderAsPrinted(const PrintDocument& doc, std::size_t rows)
{
    JobInfo job;
    job.projectName = "Plant";
    const int W = 8 * 600, H = 11 * 600, ya = H * 3 / 100, R = H / 64;
    const int top = ya - R, bottom = ya + (static_cast<int>(rows) + 1) * R;
    for (int dpi : {49, 65, 87, 300}) {
        const PreviewAndPrint page(doc, 0, dpi, res::Language::Japanese, job);
        const auto printed = PreviewAndPrint::blueLines(page.printed, W * 7 / 100, W * 65 / 100, top, bottom);
        const auto shown = PreviewAndPrint::blueLines(page.preview, W * 7 / 100, W * 65 / 100, top, bottom);
        ASSERT_EQ(printed.size(), rows) << dpi;
        ASSERT_EQ(shown.size(), rows) << dpi;
        for (std::size_t i = 0; i < rows; ++i) {
            EXPECT_NEAR(shown[i].first, printed[i].first, 1) << "line " << i << " at " << dpi << " dpi";
            EXPECT_NEAR(shown[i].second, printed[i].second, 1) << "line " << i << " at " << dpi << " dpi";
        }
    }
}

// Prints a job of project "Plant" (a fixed time stamp) as a 600 dpi PDF at path: add()
// puts the documents in, sized to the writer's page width and height.
bool printPlantPdf(const std::string& path, const std::function<void(PrintJob&, int, int)>& add,
                   bool noMargins = false)
{
    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(600);
    if (noMargins) writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    JobInfo job;
    job.stamp = 1700000000;
    job.projectName = "Plant";
    PrintJob pdf(job, res::Language::English);
    add(pdf, writer.width(), writer.height());
    return pdf.run(writer);
}

class AnalogPagesTest : public test::AnaTanFixture {
protected:
    void SetUp() override
    {
        test::qtApp();
        AnaTanFixture::SetUp();
    }
    std::shared_ptr<AnalogSnapshot> snapshot()
    {
        auto s = std::make_shared<AnalogSnapshot>();
        s->unit = unitHeader(*unit);
        s->diagram = editor->diagram();
        s->openJumps = editor->openJumps();
        return s;
    }
    // The drawn blocks: number and grid position.
    std::vector<std::tuple<int, int, int>> blocks(const AnalogSnapshot& s)
    {
        std::vector<std::tuple<int, int, int>> out;
        for (int b = 0; b < wiring::kLayoutBlocks; ++b)
            if (s.diagram.blocks[static_cast<std::size_t>(b)].drawn)
                out.emplace_back(b, s.diagram.blocks[static_cast<std::size_t>(b)].x,
                                 s.diagram.blocks[static_cast<std::size_t>(b)].y);
        return out;
    }
    static constexpr int kW = 1240 * 4, kH = 1754 * 4;  // the page in 600-dpi dots
};

TEST_F(AnalogPagesTest, FittedPageShowsEveryBlockInsideTheFrame)
{
    auto s = snapshot();
    ASSERT_GE(blocks(*s).size(), 3u);
    WiringPrintSetup setup = analogSetup(*s, true, 100, kW, kH);
    auto doc = analogDocument(s, setup);
    ASSERT_EQ(doc->pageCount(), 1);
    const Page150 page(*doc, 0);
    const AnalogExtent e = measureAnalog(*s, false);
    const int p = fitPitch(FitRule::Analog, kW, kH, e.extent, setup.pitch);
    const int x0 = kW * 7 / 100, y0 = kH * 10 / 100;
    for (const auto& [b, x, y] : blocks(*s)) {
        // The block number and code row of the box.
        EXPECT_GT(page.dark(x0 + (x + e.shiftX) * p + p, y0 + (y + e.shiftY) * p, 6 * p, p), 0) << "block " << b;
    }
    // The frame's right edge and the page outside it.
    EXPECT_GT(page.dark(kW - x0 - 4, kH / 2, 8, 40), 0);
    EXPECT_EQ(page.dark(kW - x0 + 40, y0, kW * 7 / 100 - 60, kH * 80 / 100), 0);
}

TEST_F(AnalogPagesTest, EveryBlockLandsOnTheTileThatHoldsIt)
{
    auto s = snapshot();
    const WiringPrintSetup setup = analogSetup(*s, false, 100, kW, kH);
    ASSERT_EQ(setup.pitch, 120);
    const TileGrid& t = setup.tiles;
    // 60 + 16 cells across and 40 + 8 down at 120 dots a cell.
    EXPECT_EQ(t.across, (76 * 120 + t.tileWidth - 1) / t.tileWidth);
    EXPECT_EQ(t.down, (48 * 120 + t.tileHeight - 1) / t.tileHeight);
    ASSERT_GT(t.total, 1);
    auto doc = analogDocument(s, setup);
    ASSERT_EQ(doc->pageCount(), t.total);
    std::vector<std::unique_ptr<Page150>> pages;
    for (int i = 0; i < t.total; ++i) pages.push_back(std::make_unique<Page150>(*doc, i));
    const int x0 = kW * 7 / 100, y0 = kH * 10 / 100;
    for (const auto& [b, x, y] : blocks(*s)) {
        const int dx = x * 120 + 120, dy = y * 120;  // the block number's row
        const int col = dx / t.tileWidth, row = dy / t.tileHeight;
        const int page = col * t.down + row;
        ASSERT_LT(page, t.total);
        const int px = x0 + dx - col * t.tileWidth, py = y0 + dy - row * t.tileHeight;
        EXPECT_GT(pages[static_cast<std::size_t>(page)]->dark(px, py, std::min(360, x0 + t.tileWidth - px), 100), 0)
            << "block " << b << " page " << page + 1;
    }
    // Nothing is drawn between the tile's window and the frame.
    for (const auto& pg : pages) EXPECT_EQ(pg->dark(x0 + t.tileWidth + 8, y0 + 8, kW - 2 * x0 - t.tileWidth - 16, 4000), 0);
}

TEST_F(AnalogPagesTest, TilePagesKeepTheirHeaderAndTheirDrawingRunsOnAcrossTheSeam)
{
    auto s = snapshot();
    const WiringPrintSetup setup = analogSetup(*s, false, 100, kW, kH);
    const TileGrid& t = setup.tiles;
    ASSERT_GE(t.across, 2);
    auto doc = analogDocument(s, setup);
    const int ya = kH * 3 / 100, R = kH / 64, x7 = kW * 7 / 100, x65 = kW * 65 / 100;
    std::vector<std::unique_ptr<Page150>> pages;
    for (int i = 0; i < t.total; ++i) pages.push_back(std::make_unique<Page150>(*doc, i));
    for (int i = 0; i < t.total; ++i) {
        // The three-row header: its four rulings and both ends of its frame.
        for (int row = 0; row <= 3; ++row)
            EXPECT_GT(pages[i]->dark(kW * 30 / 100, ya + row * R - 6, 40, 12), 0) << "page " << i + 1 << " ruling " << row;
        EXPECT_GT(pages[i]->dark(x7 - 6, ya + R / 2, 12, 40), 0) << "page " << i + 1;
        EXPECT_GT(pages[i]->dark(x65 - 6, ya + R / 2, 12, 40), 0) << "page " << i + 1;
    }
    // What leaves the first tile at its right edge comes in at the left edge
    // of the tile beside it (the next column), at the same height.
    const Page150& left = *pages[0];
    const Page150& right = *pages[static_cast<std::size_t>(t.down)];
    const int x0 = kW * 7 / 100, y0 = kH * 10 / 100;
    std::vector<int> out, in;
    for (int y = y0 + 8; y < y0 + t.tileHeight - 8; y += 4) {
        // One pixel column each side, the frame's own line left out.
        if (left.dark(x0 + t.tileWidth - 8, y, 4, 4, 255) > 0) out.push_back(y);
        if (right.dark(x0 + 4, y, 4, 4, 255) > 0) in.push_back(y);
    }
    ASSERT_FALSE(out.empty());
    const auto near = [](const std::vector<int>& ys, int y) {
        return std::any_of(ys.begin(), ys.end(), [y](int v) { return std::abs(v - y) <= 16; });
    };
    for (int y : out) EXPECT_TRUE(near(in, y)) << "leaves at " << y;
    for (int y : in) EXPECT_TRUE(near(out, y)) << "comes in at " << y;
    // The bent wire 30.OT1 -> 31.IN1 keeps its run up at x 15 between its bends (y 30 to 22).
    for (int y = 23; y < 30; ++y) EXPECT_GT(left.dark(x0 + 15 * 120 - 8, y0 + y * 120, 16, 120), 0) << y;
}

TEST_F(AnalogPagesTest, AnEmptyDiagramPrintsOnePage)
{
    auto s = std::make_shared<AnalogSnapshot>();
    s->unit = unitHeader(*unit);
    const WiringPrintSetup tiled = analogSetup(*s, false, 100, kW, kH);
    EXPECT_EQ(tiled.tiles.total, 1);
    EXPECT_EQ(analogDocument(s, tiled)->pageCount(), 1);
    const AnalogExtent e = measureAnalog(*s, false);
    EXPECT_EQ(e.extent.maxX, 0);
    EXPECT_EQ(e.extent.maxY, 0);
    const Page150 page(*analogDocument(s, analogSetup(*s, true, 100, kW, kH)), 0);
    EXPECT_GT(page.dark(kW * 7 / 100 - 4, kH / 2, 8, 40), 0);  // the frame alone
}

// Every line of the page, fitted or a tile, shows in the preview at every zoom.
TEST_F(AnalogPagesTest, PreviewShowsEveryLineThePagePrintsAtEveryZoom)
{
    auto s = snapshot();
    for (bool fit : {true, false}) {
        auto doc = analogDocument(s, analogSetup(*s, fit, 100, 8 * 600, 11 * 600));
        for (int dpi : kPreviewDpi) {
            const PreviewAndPrint page(*doc, 0, dpi);
            ASSERT_GT(page.printedInk(), 0);
            EXPECT_EQ(page.missingRuns(), 0) << (fit ? "fitted" : "tile") << " at " << dpi << " dpi";
        }
    }
}

TEST_F(AnalogPagesTest, JapaneseHeaderTextsSitInThePreviewWhereTheyPrint)
{
    auto s = snapshot();
    expectJapaneseHeaderAsPrinted(*analogDocument(s, analogSetup(*s, true, 100, 8 * 600, 11 * 600)), 3);
}

TEST_F(AnalogPagesTest, NegativePositionsShiftTheFittedDrawing)
{
    auto s = snapshot();
    s->diagram.blocks[31].x = -7;
    s->diagram.blocks[32].y = -3;
    const AnalogExtent fitted = measureAnalog(*s, false);
    EXPECT_EQ(fitted.shiftX, 7);
    EXPECT_EQ(fitted.shiftY, 3);
    const AnalogExtent counted = measureAnalog(*s, true);
    EXPECT_EQ(counted.shiftX, 0);
    EXPECT_EQ(counted.extent.maxX + 7, fitted.extent.maxX);
    // The block moved left prints inside the frame.
    auto doc = analogDocument(s, analogSetup(*s, true, 100, kW, kH));
    const Page150 page(*doc, 0);
    const int p = fitPitch(FitRule::Analog, kW, kH, fitted.extent, 120);
    const int x0 = kW * 7 / 100, y0 = kH * 10 / 100;
    EXPECT_GT(page.dark(x0 + p, y0 + (40 + 3) * p, 6 * p, p), 0);
}

TEST_F(AnalogPagesTest, PdfShowsTheHeaderAndTheTerminalTexts)
{
    auto s = snapshot();
    const std::string path = work.str() + "/../analog.pdf";
    ASSERT_TRUE(printPlantPdf(
        path,
        [&](PrintJob& pdf, int w, int h) {
            pdf.add(QString(), analogDocument(s, analogSetup(*s, true, 100, w, h)));
            pdf.add(QString(), analogDocument(s, analogSetup(*s, false, 50, w, h)));
        },
        true));
    const auto pages = test::pdfPageTexts(path);
    ASSERT_GE(pages.size(), 2u);
    const std::string& fitted = pages[0];
    EXPECT_NE(fitted.find("*KRAVin3 Analog Connection*"), std::string::npos) << fitted;
    EXPECT_NE(fitted.find("Project Name :Plant"), std::string::npos);
    EXPECT_NE(fitted.find("STATION:00 CARD:0 QV200"), std::string::npos);
    for (const char* text : {"G30", "G31", "G32", "ADS(51)", "LAG(60)", "IN1", "OT1"})
        EXPECT_NE(fitted.find(text), std::string::npos) << text;
    // A fitted page outside a bulk print has no page text; tiles are numbered.
    EXPECT_EQ(fitted.find("(1)"), std::string::npos);
    EXPECT_NE(pages[1].find("(1)"), std::string::npos);
}

}  // namespace
}  // namespace kravin::print

namespace kravin::print {
namespace {

// Two cards of station 0: card 0 at (10, 10) receives on terminal 11 (CAI)
// from terminal 19 (CAO) of card 1 at (60, 40), with one bend.
std::shared_ptr<CommSnapshot> twoCards()
{
    auto s = std::make_shared<CommSnapshot>();
    auto table = std::make_shared<model::CommLinkTable>();
    model::CommLinkSlot& a = table->slots[0][1];
    model::CommLinkSlot& b = table->slots[0][2];
    a.used = b.used = 1;
    std::memcpy(a.kind.data(), "TQRC", 4);
    std::memcpy(b.kind.data(), "TQRQ", 4);
    a.x = 10;
    a.y = 10;
    b.x = 60;
    b.y = 40;
    model::CommLinkTerminal& out = b.terminals[8];
    out.kind = 4;
    model::CommLinkTerminal& in = a.terminals[0];
    in.kind = 3;
    in.link = 1;
    in.sourceStation = 0;
    in.sourceCard = 1;
    in.sourceTerminal = 19;
    int x = 0, y = 0;
    wiring::comm::TerminalAnchor(a.x, a.y, 0, &x, &y);
    in.startX = static_cast<std::int16_t>(x);
    in.startY = static_cast<std::int16_t>(y);
    wiring::comm::TerminalAnchor(b.x, b.y, 8, &x, &y);
    in.endX = static_cast<std::int16_t>(x);
    in.endY = static_cast<std::int16_t>(y);
    in.points = 1;
    in.pointX[0] = 12;
    in.pointY[0] = 50;
    s->table = table;
    return s;
}

constexpr int kW = 1240 * 4, kH = 1754 * 4;

TEST(CommPages, ExtentAndTilesOfTheDiagram)
{
    test::qtApp();
    auto s = twoCards();
    // The right box ends at 60 + 25; the bend lies lowest, at 50 + 1.
    const DiagramExtent e = measureComm(*s, false);
    EXPECT_EQ(e.maxX, 85);
    EXPECT_EQ(e.maxY, 51);
    const WiringPrintSetup setup = commSetup(*s, false, 100, kW, kH);
    EXPECT_EQ(setup.tiles.across, (85 * 120 + setup.tiles.tileWidth - 1) / setup.tiles.tileWidth);
    EXPECT_EQ(setup.tiles.down, (51 * 120 + setup.tiles.tileHeight - 1) / setup.tiles.tileHeight);
    EXPECT_EQ(commDocument(s, setup)->pageCount(), setup.tiles.total);
    // A pending label at a send terminal reaches further down.
    // A pending label at the analog send terminal reaches further down.
    s->pending.push_back({{{0, 1}, 8}, "J1", 0, 0});
    EXPECT_EQ(measureComm(*s, false).maxY, 40 + 1 + 11);
    // Nothing placed: one page.
    auto empty = std::make_shared<CommSnapshot>();
    empty->table = std::make_shared<model::CommLinkTable>();
    EXPECT_EQ(commSetup(*empty, false, 100, kW, kH).tiles.total, 1);
}

// A connection drawn as two jump labels: the receiving card's label below its box
// reaches down to its name, Y + 10 and one row, whatever the page.
TEST(CommPages, LabelsAreMeasuredDownToTheirNames)
{
    test::qtApp();
    auto s = std::make_shared<CommSnapshot>();
    auto table = std::make_shared<model::CommLinkTable>();
    model::CommLinkSlot& in = table->slots[0][1];
    model::CommLinkSlot& out = table->slots[3][1];
    in.used = out.used = 1;
    std::memcpy(in.kind.data(), "QV200", 5);
    std::memcpy(out.kind.data(), "QV200", 5);
    in.x = 4, in.y = 60;
    out.x = 76, out.y = 19;
    out.terminals[1].kind = 4;  // CAO 12, top
    model::CommLinkTerminal& r = in.terminals[9];  // CAI 20, bottom
    r.kind = 3;
    r.link = 1;
    std::memcpy(r.text.data(), "JB", 2);
    r.sourceStation = 3;
    r.sourceCard = 0;
    r.sourceTerminal = 12;
    int x = 0, y = 0;
    wiring::comm::TerminalAnchor(in.x, in.y, 9, &x, &y);
    r.startX = static_cast<std::int16_t>(x), r.startY = static_cast<std::int16_t>(y);
    wiring::comm::TerminalAnchor(out.x, out.y, 1, &x, &y);
    r.endX = static_cast<std::int16_t>(x), r.endY = static_cast<std::int16_t>(y);
    s->table = table;
    for (const bool forCount : {false, true}) EXPECT_EQ(measureComm(*s, forCount).maxY, 60 + 11) << forCount;
    // Two labels waiting at the bottom CAI of a card below it: the second stacks one row further.
    table->slots[5][1] = out;
    table->slots[5][1].y = 70;
    table->slots[5][1].terminals[9].kind = 3;
    s->pending.push_back({{{5, 0}, 9}, "W1", 0, 0});
    s->pending.push_back({{{5, 0}, 9}, "W2", 0, 0});
    for (const bool forCount : {false, true}) EXPECT_EQ(measureComm(*s, forCount).maxY, 70 + 11 + 1) << forCount;
}

TEST(CommPages, FittedPageDrawsTheBoxesAndTheLegend)
{
    test::qtApp();
    auto s = twoCards();
    const WiringPrintSetup setup = commSetup(*s, true, 100, kW, kH);
    auto doc = commDocument(s, setup);
    ASSERT_EQ(doc->pageCount(), 1);
    const Page150 page(*doc, 0);
    const int p = fitPitch(FitRule::Communication, kW, kH, measureComm(*s, false), 120);
    const int x0 = kW * 7 / 100, y0 = kH * 10 / 100;
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{60, 40}})
        EXPECT_GT(page.dark(x0 + x * p, y0 + (y - 4) * p, 25 * p, 9 * p), 0) << x;
    EXPECT_EQ(page.dark(x0 + 40 * p, y0 + 20 * p, 10 * p, 8 * p), 0);  // between the boxes
    // Each legend label ends before the next symbol: the strip left of each symbol is blank.
    const int size = kH / 64, ly = kH * 72 / 1000;
    for (int column : {22, 36, 50, 64})
        EXPECT_EQ(page.dark(kW * column / 100 - size / 2 + 8, ly - size / 2, size / 2 - 16, size + size / 2, 255), 0)
            << column;
    // The PC mark of the legend is yellow.
    const QColor pc = page.image.pixelColor((kW * 64 / 100 + 20) / 4, (kH * 72 / 1000 + 20) / 4);
    EXPECT_EQ(pc, QColor(255, 255, 0));
}

TEST(CommPages, PreviewShowsEveryLineThePagePrintsAtEveryZoom)
{
    test::qtApp();
    auto s = twoCards();
    auto table = std::make_shared<model::CommLinkTable>(*s->table);
    // A second bend: the line runs down, across and down again.
    model::CommLinkTerminal& in = table->slots[0][1].terminals[0];
    in.points = 2;
    in.pointX[0] = 12;
    in.pointY[0] = 30;
    in.pointX[1] = 40;
    in.pointY[1] = 30;
    s->table = table;
    for (bool fit : {true, false}) {
        auto doc = commDocument(s, commSetup(*s, fit, 100, 8 * 600, 11 * 600));
        for (int dpi : kPreviewDpi) {
            const PreviewAndPrint page(*doc, 0, dpi);
            ASSERT_GT(page.printedInk(), 0);
            EXPECT_EQ(page.missingRuns(), 0) << (fit ? "fitted" : "tile") << " at " << dpi << " dpi";
        }
    }
}

TEST(CommPages, JapaneseHeaderTextsSitInThePreviewWhereTheyPrint)
{
    test::qtApp();
    auto s = twoCards();
    expectJapaneseHeaderAsPrinted(*commDocument(s, commSetup(*s, true, 100, 8 * 600, 11 * 600)), 2);
}

TEST(CommPages, PdfShowsTheHeaderLegendAndCaptions)
{
    test::qtApp();
    auto s = twoCards();
    test::TempDir dir;
    const std::string path = dir.str() + "/comm.pdf";
    ASSERT_TRUE(printPlantPdf(path, [&](PrintJob& pdf, int w, int h) {
        pdf.add(QString(), commDocument(s, commSetup(*s, true, 100, w, h)));
    }));
    const auto pages = test::pdfPageTexts(path);
    ASSERT_EQ(pages.size(), 1u);
    for (const char* text : {"*KRAVin3 Communication Terminal*", "Project Name :Plant", "Analog In", "Analog Out",
                             "Digital In", "Digital Out", "PC", "Station:00 Card:0 TQRC", "Station:00 Card:1 TQRQ",
                             "11", "19"})
        EXPECT_NE(pages[0].find(text), std::string::npos) << text << "\n" << pages[0];
}

// The RNH6 of station 00 has terminal 11 linked to terminals 12 and 13 of the
// QV200 card on station 04 as "K1" and "K2": at the RNH6 the two labels stand
// one pitch apart on the printed page.
TEST(CommPages, LabelsSharingAnEndStandOnePitchApart)
{
    test::qtApp();
    auto s = std::make_shared<CommSnapshot>();
    auto table = std::make_shared<model::CommLinkTable>();
    model::CommLinkSlot& rnh6 = table->slots[0][0];
    rnh6.used = 1;
    std::memcpy(rnh6.kind.data(), "RNH6", 4);
    rnh6.x = 2, rnh6.y = 20;
    rnh6.terminals[0].kind = 2;
    model::CommLinkSlot& card = table->slots[4][1];
    card.used = 1;
    std::memcpy(card.kind.data(), "QV200", 5);
    card.x = 60, card.y = 20;
    int fx = 0, fy = 0;
    wiring::comm::TerminalAnchor(rnh6.x, rnh6.y, 0, &fx, &fy);
    for (int i = 0; i < 2; ++i) {
        model::CommLinkTerminal& r = card.terminals[static_cast<std::size_t>(1 + i)];
        r.kind = 1;
        r.link = 1;
        std::memcpy(r.text.data(), i == 0 ? "K1" : "K2", 2);
        r.sourceStation = 0;
        r.sourceCard = -1;
        r.sourceTerminal = 11;
        int x = 0, y = 0;
        wiring::comm::TerminalAnchor(card.x, card.y, 1 + i, &x, &y);
        r.startX = static_cast<std::int16_t>(x), r.startY = static_cast<std::int16_t>(y);
        r.endX = static_cast<std::int16_t>(fx), r.endY = static_cast<std::int16_t>(fy);
    }
    s->table = table;
    test::TempDir dir;
    const std::string path = dir.str() + "/labels.pdf";
    int pitch = 0;
    {
        QPdfWriter writer(QString::fromStdString(path));
        writer.setResolution(600);
        const WiringPrintSetup setup = commSetup(*s, true, 100, writer.width(), writer.height());
        pitch = fitPitch(FitRule::Communication, writer.width(), writer.height(), measureComm(*s, false), setup.pitch);
        PrintJob pdf(JobInfo{}, res::Language::English);
        pdf.add(QString(), commDocument(s, setup));
        ASSERT_TRUE(pdf.run(writer));
    }
    const auto pages = test::pdfPageWords(path);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<test::PdfWord> labels;
    for (const test::PdfWord& w : pages[0])
        if (w.text == "K1" || w.text == "K2") labels.push_back(w);
    ASSERT_EQ(labels.size(), 4u);
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
    // The two at the RNH6, left of the card's.
    const double points = pitch * 72.0 / 600;
    EXPECT_NEAR(labels[0].xMin, labels[1].xMin, 1);
    EXPECT_NEAR(std::abs(labels[0].yMin - labels[1].yMin), points, 1.5);
    EXPECT_NE(labels[0].text, labels[1].text);
}

// A comment layer in folder/file holding one box over the cells of box.
// White: a coloured fill would stand as ink beside every glyph.
std::shared_ptr<model::CCommentMap> commentBox(const std::string& folder, const std::string& file, model::Rect box,
                                               const char* utf8)
{
    auto map = std::make_shared<model::CCommentMap>(model::LayerEnv{}, folder, file);
    model::CommentRecord r;
    r.inUse = model::kSlotUsed;
    r.x = box.left, r.y = box.top, r.width = box.right - box.left, r.height = box.bottom - box.top;
    r.colour = 0x00FFFFFF;
    const std::string text = model::utf8ToCp932(utf8);
    std::memcpy(r.text, text.data(), std::min(text.size(), sizeof r.text - 1));
    EXPECT_TRUE(map->AddRecord(r));
    return map;
}

// Every kind of page with Japanese texts wherever the page has them (texts
// that begin with kanji, digits and blanks among kanji, a comment box's
// word-wrapped lines): the preview shows each where the page prints it, on
// Japanese pages at the preview's zooms of 51.2, 68.2 and 90.7 % and on an
// English page at 90.7 %.
TEST_F(AnalogPagesTest, JapaneseTextsOfEveryPageSitInThePreviewWhereTheyPrint)
{
    const auto ja = [](const char* utf8) { return model::utf8ToCp932(utf8); };
    JobInfo job;
    job.projectName = ja("テスト工場");
    const char* note = "Line 3 流量制御 (FIC-101) の設定値は 25.0 m3/h\r\n運転中は変更しないこと";

    auto analog = snapshot();
    analog->diagram.blocks[31].name = ja("一次遅れ");
    analog->comments = commentBox(work.str(), "analog.KRAB", {24, 22, 38, 28}, note);
    auto comm = twoCards();
    comm->comments = commentBox(work.str(), "comm.KRAB", {20, 22, 36, 28}, note);
    CoverSnapshot cover{ja("テスト工場"), {ja("第1系統 流量制御"), ja("2024年 改訂")}};
    SystemSnapshot system;
    system.rows.resize(1);
    system.rows[0].cells[0] = {true, "RNH6", "1.00"};
    system.rows[0].cells[1] = {true, "QV200", "1.00"};
    BlockListSnapshot list;
    list.unit.kindName = list.unit.model = "QV200   ";
    list.unit.version = "1.00";
    for (const auto& [g, code] : {std::pair{0, "00SYS"}, {1, "01CTL"}, {30, "51ADS"}}) {
        list.codes[g] = code;
        list.valid[g] = 1;
        list.names[g] = ja("アナログ入力 2点 信号処理");
    }
    BlockSettingSnapshot setting;
    setting.blockText = "ADS(51)";
    setting.lines = {{SettingLine::Item, 11, ja("入力1 接続先"), "3004", ""},
                     {SettingLine::Item, 20, ja("フィルタ時定数"), "1.5", ja("秒")},
                     {SettingLine::Terminal, 1, ja("出力1"), "", ""}};
    SettingFlowSnapshot flow;
    flow.pages.push_back({0, {{SettingLine::Group, 30, ja("アナログ入力"), "", ""}}});
    flow.pages[0].lines.insert(flow.pages[0].lines.end(), setting.lines.begin(), setting.lines.end());
    SequenceSnapshot sequence;
    sequence.steps.rows[0][0] = model::MakeStepCode("130001");
    LadderSnapshot ladder;
    ladder.group = 81;
    ladder.comments = true;
    ladder.grid.Cell(0, 0) = ladder::MakeValue(1, 1, 1);
    ladder.grid.g_ladderCoils[0] = ladder::MakeValue(7, 2, 2);
    ladder.firstEmpty = firstEmptyLadderRow(ladder.grid);
    ladder.commentTexts.resize(ladder::kLadderRows);
    ladder.commentTexts[0][0] = ja("ポンプ1 運転");
    ladder.commentTexts[0][ladder::kLadderCols] = ja("弁 開 指令");

    const int W = 8 * 600, H = 11 * 600;
    const struct {
        const char* kind;
        std::unique_ptr<PrintDocument> doc;
        int page;
    } cases[] = {
        {"cover sheet", coverDocument(cover), 0},
        {"system configuration", systemDocument(system), 0},
        {"function block map", blockListDocument(list), 0},
        {"function block list", blockListDocument(list), 1},
        {"block setting", blockSettingDocument(setting), 0},
        {"block settings of all groups", settingFlowDocument(flow), 0},
        {"sequential control", sequenceDocument(sequence), 0},
        {"ladder with comments", ladderDocument(ladder), 0},
        {"communication", commDocument(comm, commSetup(*comm, true, 100, W, H)), 0},
        {"analog, fitted", analogDocument(analog, analogSetup(*analog, true, 100, W, H)), 0},
        {"analog, a tile", analogDocument(analog, analogSetup(*analog, false, 100, W, H)), 0},
    };
    const std::pair<res::Language, int> shown[] = {
        {res::Language::Japanese, 49}, {res::Language::Japanese, 65}, {res::Language::Japanese, 87},
        {res::Language::English, 87}};
    for (const auto& c : cases)
        for (const auto& [language, dpi] : shown) {
            const bool english = language == res::Language::English;
            const PreviewAndPrint page(*c.doc, c.page, dpi, language, job);
            ASSERT_GT(page.printedInk(), 0) << c.kind;
            EXPECT_EQ(page.missingRuns(), 0) << c.kind << (english ? " in English" : "") << " at " << dpi << " dpi";
        }
}

}  // namespace
}  // namespace kravin::print

namespace kravin::print {
namespace {

// A comment box prints and previews as an edit control shows it: a word longer than
// the line runs on in the lines below, and of four lines in a box with room for three
// only the three are drawn. The boxes are found on the page by their yellow fill.
TEST_F(AnalogPagesTest, CommentBoxesShowWholeLinesInPrintAndPreview)
{
    auto s = snapshot();
    auto layer = std::make_shared<model::CCommentMap>(model::LayerEnv{}, work.str(), "boxes.KRAB");
    const auto add = [&](int x, int y, int w, int h, const std::string& text) {
        model::CommentRecord r;
        r.inUse = model::kSlotUsed;
        r.x = x, r.y = y, r.width = w, r.height = h;
        r.colour = 0x0000FFFF;  // yellow as COLORREF
        std::memcpy(r.text, text.data(), std::min(text.size(), sizeof r.text - 1));
        ASSERT_TRUE(layer->AddRecord(r));
    };
    add(24, 24, 12, 4, "Line A\r\nLine B\r\nLine C\r\nLine D");
    add(40, 24, 12, 4, "Line A\r\nLine B\r\nLine C");
    add(56, 24, 12, 4, "Line A\r\nLine B");
    add(24, 32, 25, 10, std::string(255, 'W'));
    s->comments = layer;
    const auto doc = analogDocument(s, analogSetup(*s, true, 100, 8 * 600, 11 * 600));

    // The yellow boxes: bands of rows holding yellow, each split at the columns without it.
    const auto boxes = [](const QImage& im) {
        const auto yellow = [&](int x, int y) {
            const QRgb p = im.pixel(x, y);
            return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80;
        };
        std::vector<QRect> found;
        int top = -1;
        for (int y = 0; y <= im.height(); ++y) {
            bool any = false;
            for (int x = 0; y < im.height() && x < im.width() && !any; ++x) any = yellow(x, y);
            if (any && top < 0) top = y;
            if (any || top < 0) continue;
            int left = -1;
            for (int x = 0; x <= im.width(); ++x) {
                bool column = false;
                for (int yy = top; x < im.width() && yy < y && !column; ++yy) column = yellow(x, yy);
                if (column && left < 0) left = x;
                if (!column && left >= 0) {
                    found.push_back(QRect(QPoint(left, top), QPoint(x - 1, y - 1)));
                    left = -1;
                }
            }
            top = -1;
        }
        return found;
    };
    const auto ink = [](const QImage& im, const QRect& r) {
        int n = 0;
        for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
            for (int x = r.left() + 2; x < r.right() - 1; ++x)
                if (qGray(im.pixel(x, y)) < 128) ++n;
        return n;
    };
    const PreviewAndPrint page(*doc, 0, 150);
    for (const QImage* im : {&page.preview, &page.printed}) {
        SCOPED_TRACE(im == &page.preview ? "preview" : "printed");
        const std::vector<QRect> found = boxes(*im);
        ASSERT_EQ(found.size(), 4u);
        const int four = ink(*im, found[0]), three = ink(*im, found[1]), two = ink(*im, found[2]);
        ASSERT_GT(two, 0);
        const int line = three - two;
        EXPECT_GT(line, two / 4) << "the third line";
        // The boxes land on the page a fraction of a pixel apart: their ink differs a little.
        EXPECT_LE(std::abs(four - three), line / 20) << "the fourth line is drawn";
        const QRect& word = found[3];
        EXPECT_GT(ink(*im, QRect(QPoint(word.left(), word.center().y()), word.bottomRight())), 0)
            << "the letters past the first line";
    }
}

}  // namespace
}  // namespace kravin::print

namespace kravin::print {
namespace {

// A comment box's Japanese prints into the PDF's text layer as the kanji drawn, on both
// wiring pages, as the rest of a page's Japanese does: not as the radicals that share
// the kanji's glyphs, so that the PDF can be searched for the comment.
TEST_F(AnalogPagesTest, CommentBoxesKeepTheirKanjiInThePdfTextLayer)
{
    auto layer = std::make_shared<model::CCommentMap>(model::LayerEnv{}, work.str(), "kanji.KRAB");
    model::CommentRecord r;
    r.inUse = model::kSlotUsed;
    r.x = 24, r.y = 24, r.width = 20, r.height = 6;
    r.colour = 0x0000FFFF;
    const std::string text = model::utf8ToCp932("日本語コメント\r\n一次遅れ工程");
    std::memcpy(r.text, text.data(), std::min(text.size(), sizeof r.text - 1));
    ASSERT_TRUE(layer->AddRecord(r));
    auto analog = snapshot();
    analog->comments = layer;
    auto comm = twoCards();
    comm->comments = layer;
    const std::string path = work.str() + "/../kanji.pdf";
    ASSERT_TRUE(printPlantPdf(path, [&](PrintJob& pdf, int w, int h) {
        pdf.add(QString(), analogDocument(analog, analogSetup(*analog, true, 100, w, h)));
        pdf.add(QString(), commDocument(comm, commSetup(*comm, true, 100, w, h)));
    }));
    const auto pages = test::pdfPageTexts(path);
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& page : pages) {
        EXPECT_NE(page.find("日本語コメント"), std::string::npos) << page;
        EXPECT_NE(page.find("一次遅れ工程"), std::string::npos) << page;
        for (const char* radical : {"⽇", "⼀", "⼯"})  // U+2F47, U+2F00, U+2F2F
            EXPECT_EQ(page.find(radical), std::string::npos) << radical << "\n" << page;
    }
}

}  // namespace
}  // namespace kravin::print

namespace kravin::print {
namespace {

// Texts on every edge of the tiles of a scaled communication print: the
// terminal numbers 19..24 of station 00 card 2 straddle the seam of the first
// column's two tiles, the caption of card 3 the seam of the first row's, a
// comment box lies over the corner of all four tiles. Printed to a PDF and read
// back as images and as text: nothing of a tile lies outside its window in the
// frame (neither ink nor a word of the text layer), nothing reaches the header,
// and what a seam cuts shows on both sides of it.
TEST(CommPages, TilesKeepTheirDrawingInsideTheirFramesAndLoseNothingAtTheSeams)
{
    test::qtApp();
    test::TempDir dir;
    const std::string path = dir.str() + "/tiles.pdf";
    int W = 0, H = 0;
    auto s = std::make_shared<CommSnapshot>();
    WiringPrintSetup setup;
    ASSERT_TRUE(printPlantPdf(
        path,
        [&](PrintJob& pdf, int w, int h) {
            W = w, H = h;
            const int tw = w * 85 / 100, th = h * 85 / 100;
            // A scale whose row seam falls across a row's digits (a quarter to a half of a grid unit below its top).
            int scale = 100, p = printPitch(scale, kLogicalDpi);
            for (int k : {100, 110, 120, 130, 90, 80, 140})
                if (const int q = printPitch(k, kLogicalDpi); th % q >= q * 3 / 10 && th % q <= q * 55 / 100) {
                    scale = k, p = q;
                    break;
                }
            auto table = std::make_shared<model::CommLinkTable>();
            // Station 00 card 2: its lower terminal numbers (a row from Y + 3) across the row seam.
            model::CommLinkSlot& low = table->slots[0][3];
            low.used = 1;
            std::memcpy(low.kind.data(), "QV200", 5);
            low.x = 2, low.y = th / p - 3;
            for (int t = 8; t < 14; ++t) low.terminals[static_cast<std::size_t>(t)].kind = 3;
            // Card 3: its caption across the column seam.
            model::CommLinkSlot& right = table->slots[0][4];
            right.used = 1;
            std::memcpy(right.kind.data(), "QV200", 5);
            right.x = tw / p - 6, right.y = 12;
            right.terminals[0].kind = 4;
            s->table = table;
            // A yellow comment box over the corner of the four tiles.
            auto layer = std::make_shared<model::CCommentMap>(model::LayerEnv{}, dir.str(), "corner.KRAB");
            model::CommentRecord box;
            box.inUse = model::kSlotUsed;
            box.x = tw / p - 3, box.y = th / p - 2, box.width = 7, box.height = 5;
            box.colour = 0x0000FFFF;
            std::strcpy(box.text, "CORNER COMMENT ON FOUR TILES");
            ASSERT_TRUE(layer->AddRecord(box));
            s->comments = layer;
            setup = commSetup(*s, false, scale, w, h);
            pdf.add(QString(), commDocument(s, setup));
        },
        true));
    const TileGrid& t = setup.tiles;
    ASSERT_EQ(t.across, 2);
    ASSERT_EQ(t.down, 2);
    const std::vector<QImage> pages = test::pdfPageImages(path, 150, dir.str());
    ASSERT_EQ(pages.size(), 4u);
    // Page dots to pixels of the images.
    const auto px = [](int dots) { return dots * 150 / 600; };
    const int x0 = W * 7 / 100, y0 = H * 10 / 100, tw = W * 85 / 100, th = H * 85 / 100;
    const QRect frame(QPoint(px(x0), px(y0)), QPoint(px(W - x0), px(H - y0 / 2)));
    const QRect window(px(x0), px(y0), px(tw), px(th));
    // The pixels the window touches, its edges between two pixels.
    const QRect touched(QPoint(px(x0), px(y0)), QPoint(px(x0 + tw + 3), px(y0 + th + 3)));
    const auto inked = [](const QImage& im, int x, int y) {
        return x >= 0 && y >= 0 && x < im.width() && y < im.height() && qGray(im.pixel(x, y)) < 200;
    };
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QImage& im = pages[i];
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // Below the header and the legend: ink only in the pixels the tile's
        // window touches and on the frame's lines.
        int stray = 0;
        for (int y = px(H * 9 / 100); y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                if (!inked(im, x, y) || touched.contains(x, y)) continue;
                const bool onUpright = (std::abs(x - frame.left()) <= 1 || std::abs(x - frame.right()) <= 1) &&
                                       y >= frame.top() - 1 && y <= frame.bottom() + 1;
                const bool onLevel = (std::abs(y - frame.top()) <= 1 || std::abs(y - frame.bottom()) <= 1) &&
                                     x >= frame.left() - 1 && x <= frame.right() + 1;
                if (!onUpright && !onLevel) ++stray;
            }
        EXPECT_EQ(stray, 0);
    }
    // The text layer: below the legend, every word stands whole inside its page's window.
    const auto words = test::pdfPageWords(path);
    ASSERT_EQ(words.size(), 4u);
    const double pt = 72.0 / 600;
    for (std::size_t i = 0; i < words.size(); ++i)
        for (const test::PdfWord& w : words[i]) {
            if (w.yMax < H * 9 / 100 * pt) continue;
            EXPECT_TRUE(w.xMin >= x0 * pt - 1 && w.xMax <= (x0 + tw) * pt + 1 && w.yMin >= y0 * pt - 1 &&
                        w.yMax <= (y0 + th) * pt + 1)
                << "page " << i + 1 << ": " << w.text << " at " << w.xMin << ", " << w.yMin;
        }
    // Ink in a band of a page's window.
    const auto ink = [&](const QImage& im, const QRect& band) {
        int n = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) n += inked(im, x, y);
        return n;
    };
    const int p = px(setup.pitch);
    // The numbers across the row seam: in the foot of the first tile and the head of the one below it,
    // both inside the numbers' boxes (2 pixels from the window's edge).
    for (int n = 0; n < 6; ++n) {
        const int left = window.left() + (2 + 3 * n + 1) * p;
        EXPECT_GT(ink(pages[0], QRect(left, window.bottom() - 3, p * 2, 2)), 0) << 19 + n;
        EXPECT_GT(ink(pages[1], QRect(left, window.top() + 2, p * 2, 2)), 0) << 19 + n;
    }
    // The caption across the column seam: at the right edge of the first tile, the left edge of the next column's.
    EXPECT_GT(ink(pages[0], QRect(window.right() - 3, window.top() + 12 * p, 2, 2 * p)), 0);
    EXPECT_GT(ink(pages[2], QRect(window.left() + 2, window.top() + 12 * p, 2, 2 * p)), 0);
    // The comment box shows on all four tiles of the corner, each its quarter up to the window's corner.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const bool right = i >= 2, lower = i % 2 == 1;
        const QRect corner(right ? window.left() + 2 : window.right() - 9, lower ? window.top() + 2 : window.bottom() - 9,
                           8, 8);
        int yellow = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x) {
                const QRgb c = pages[i].pixel(x, y);
                yellow += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80;
            }
        EXPECT_GT(yellow, 0) << "page " << i + 1;
    }
}

}  // namespace
}  // namespace kravin::print

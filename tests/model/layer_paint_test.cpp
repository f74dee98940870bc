#include "layer_paint.h"

#include "comment_fit.h"
#include "comment_layer.h"
#include "face_runs.h"
#include "figure_layer.h"
#include "font_faces.h"
#include "temp_dir.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kravin::model {
namespace {

class LayerPaintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char name[] = "layer_paint_test";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }

    kravin::test::TempDir dir;
    QImage image{200, 200, QImage::Format_RGB32};
    void SetUp() override { image.fill(Qt::white); }
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
};

TEST_F(LayerPaintTest, CommentBoxFillFrameAndSelection)
{
    CCommentMap map(LayerEnv{}, dir.str(), "c.KRAB");
    CommentRecord r;
    r.inUse = kSlotUsed;
    r.x = 2;
    r.y = 3;
    r.width = 6;
    r.height = 4;
    r.colour = 0x00FF0000;  // blue as COLORREF
    ASSERT_TRUE(map.AddRecord(r));
    {
        QPainter p(&image);
        DrawComments(p, map, 0, 10.0, 0, 0);
    }
    EXPECT_EQ(at(50, 60), QColor(0, 0, 255));   // inside, clear of the text
    EXPECT_EQ(at(20, 45), QColor(Qt::black));   // left edge
    EXPECT_EQ(at(50, 70), QColor(Qt::black));   // bottom edge
    EXPECT_EQ(at(10, 10), QColor(Qt::white));   // outside

    map.SelectAt(3, 4, false);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawComments(p, map, 0, 10.0, 0, 0);
    }
    EXPECT_EQ(at(19, 45).green(), 255);  // the ring just outside the box
    EXPECT_EQ(at(19, 45).red(), 0);
}

TEST_F(LayerPaintTest, OffsetAndDragOutline)
{
    CCommentMap map(LayerEnv{}, dir.str(), "c.KRAB");
    CommentRecord r;
    r.inUse = kSlotUsed;
    r.x = 5;
    r.y = 5;
    r.width = 2;
    r.height = 2;
    r.colour = 0x0000FF00;
    ASSERT_TRUE(map.AddRecord(r));
    map.SelectAt(5, 5, false);
    map.SetDragPoint(8, 5);  // three cells right
    {
        QPainter p(&image);
        DrawComments(p, map, 1, 10.0, 20, 0);  // scrolled by 20 pixels
    }
    EXPECT_EQ(at(40, 60), QColor(0, 255, 0));   // box drawn at 50 - 20
    EXPECT_NE(at(60, 60), QColor(Qt::white));   // its drag outline from 80 - 20
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawComments(p, map, 0, 10.0, 20, 0);  // mode 0: no outline
    }
    EXPECT_EQ(at(60, 60), QColor(Qt::white));
}

TEST_F(LayerPaintTest, DotsAreFilledCircles)
{
    CFigureMap map(LayerEnv{}, dir.str(), "f.KRAB");
    ASSERT_TRUE(map.RestoreSlot(0, {0, 10, 10, 0x000000FF, 2, kSlotUsed}));
    {
        QPainter p(&image);
        DrawFigures(p, map, 0, 8.0, 0, 0);
    }
    EXPECT_EQ(at(80, 80), QColor(255, 0, 0));  // centre
    EXPECT_EQ(at(65, 65), QColor(Qt::white));  // outside the circle, inside its box
    EXPECT_EQ(at(80, 86), QColor(255, 0, 0));
    EXPECT_EQ(at(80, 90), QColor(Qt::white));
}

// Drawn face by face (as the pages are, for the print preview's sake), every
// character lands where the whole font draws it: on a line and wrapped in a box
// tall enough for every line, Latin beside Japanese, at the sizes and scales of
// views and pages.
TEST_F(LayerPaintTest, TextsDrawnFaceByFaceLandWhereTheWholeFontDrawsThem)
{
    const char* const texts[] = {
        "Line 3 流量制御 (FIC-101) の設定値は 25.0 m3/h 運転中は変更しないこと",
        "第1系統\r\n流量制御 Pump A/B 切替\r\n\r\nend",
        "プロジェクト名 :テスト工場",
        "長い日本語のコメントが何度も折り返されるかを確かめる文章です。句読点、括弧（）も含む。",
        "A plain English comment\tthat wraps over several lines of the box",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ then words",
    };
    QFont font;
    font.setFamilies(res::fontFamilies());
    QTextOption editControl(Qt::AlignLeft | Qt::AlignTop);
    editControl.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QImage whole(420, 300, QImage::Format_RGB32), byFace(420, 300, QImage::Format_RGB32);
    for (double scale : {1.0, 0.145})
        for (int size : {9, 15, 33, 80})
            for (const char* utf8 : texts)
                for (bool wrapped : {false, true}) {
                    font.setPixelSize(size);
                    const QRectF box(10, 12, 90 / scale + size * 3, 3000 / scale);
                    const QString text = wrapped ? QString::fromUtf8(utf8)
                                                 : QString::fromUtf8(utf8).remove(u'\r').remove(u'\n');
                    for (QImage* image : {&whole, &byFace}) {
                        image->fill(Qt::white);
                        QPainter p(image);
                        p.scale(scale, scale);
                        p.setFont(font);
                        if (image == &whole && wrapped)
                            // (with an option drawText would expand a tab; an edit control shows a blank)
                            p.drawText(box, QString(text).replace(u'\t', u' '), editControl);
                        else if (image == &whole)
                            p.drawText(box.bottomLeft(), text);
                        else if (wrapped)
                            DrawWrappedTextByFace(p, box, text);
                        else
                            DrawTextByFace(p, box.bottomLeft(), text);
                        EXPECT_EQ(p.font(), font);
                    }
                    EXPECT_EQ(byFace, whole) << utf8 << (wrapped ? " wrapped" : "") << " at " << size << " px, scale "
                                             << scale;
                }
}

// A comment box's text shows as a multi-line edit control shows it: a word longer
// than the line is broken where the line ends, and a last line the box cannot hold
// whole is not drawn at all; the first line shows even in a box lower than it.
TEST_F(LayerPaintTest, CommentTextShowsAsAnEditControlShowsIt)
{
    // The box of slot 0 at (1, 1), w x h cells of 16 pixels, alone on a white image.
    int drawn = 0;
    const auto draw = [&](const std::string& text, int w, int h) {
        CCommentMap map(LayerEnv{}, dir.str(), "c" + std::to_string(++drawn) + ".KRAB");
        CommentRecord r;
        r.inUse = kSlotUsed;
        r.x = 1;
        r.y = 1;
        r.width = w;
        r.height = h;
        r.colour = 0x00FFFFFF;
        std::memcpy(r.text, text.data(), std::min(text.size(), sizeof r.text - 1));
        EXPECT_TRUE(map.AddRecord(r));
        QImage out(480, 240, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        DrawComments(p, map, 0, 16.0, 0, 0);
        return out;
    };
    // Dark pixels inside the box's frame, in the rows from y0 to y1.
    const auto inkInRows = [](const QImage& im, int left, int right, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = left + 1; x < right; ++x)
                if (qGray(im.pixel(x, y)) < 128) ++n;
        return n;
    };

    // 255 letters without a blank in 25 x 10 cells: the lines fill the box down to its lower half.
    const QImage word = draw(std::string(255, 'W'), 25, 10);
    EXPECT_GT(inkInRows(word, 16, 16 * 26, 16 * 7, 16 * 11 - 2), 0);
    // Nothing of it right of the frame.
    EXPECT_EQ(inkInRows(word, 16 * 26 + 3, 479, 0, 239), 0);

    // Four lines in a box with room for three: drawn as the first three alone.
    const QImage four = draw("Line A\r\nLine B\r\nLine C\r\nLine D", 12, 4);
    EXPECT_TRUE(four == draw("Line A\r\nLine B\r\nLine C", 12, 4));
    EXPECT_FALSE(four == draw("Line A\r\nLine B", 12, 4));
    // A box lower than its first line still shows that line, cut at the frame.
    const QImage low = draw("Tall", 12, 1);
    EXPECT_GT(inkInRows(low, 16, 16 * 13, 17, 31), 0);
    EXPECT_EQ(inkInRows(low, 0, 479, 34, 239), 0);
}

// A comment's lines break alike at the views' zooms of 50, 75, 100 and 200 %
// and on a printed page (120 dots a cell on a page drawn at a quarter of its
// 600 dots an inch), and the last letter of a full line ends inside the box,
// clear of its frame: letters A-Z over and over in 25 x 10 cells, "WXYZABC" in
// 5 x 5, 127 kanji in 25 x 10.
TEST_F(LayerPaintTest, CommentLinesBreakAlikeAtEveryZoomAndInPrint)
{
    std::string letters;
    for (int i = 0; i < 255; ++i) letters += static_cast<char>('A' + i % 26);
    std::string kanji;
    for (int i = 0; i < 127; ++i) kanji += "\x8a\xbf";  // 漢 in CP932
    const struct {
        std::string text;
        int width, height;
    } comments[] = {{letters, 25, 10}, {"WXYZABC", 5, 5}, {kanji, 25, 10}};
    // Each line of text in the box: its first row and where its ink ends, in cells from the box's left.
    struct Line {
        double top, right;
    };
    struct Drawn {
        std::vector<Line> lines;
        int clearOfFrame = 0;  // columns left of the right frame without ink
    };
    const auto draw = [&](const CCommentMap& map, const CommentRecord& r, double scale, bool page) {
        // On the page the painter is scaled: 120 dots a cell drawn at 30 pixels.
        const double cell = page ? 30.0 : scale;
        QImage im(static_cast<int>((r.width + 2) * cell) + 4, static_cast<int>((r.height + 2) * cell) + 4,
                  QImage::Format_RGB32);
        im.fill(Qt::white);
        {
            QPainter p(&im);
            if (page) p.scale(0.25, 0.25);
            DrawComments(p, map, 0, page ? 120.0 : scale, 0, 0);
        }
        const int left = static_cast<int>(r.x * cell), top = static_cast<int>(r.y * cell);
        const int right = static_cast<int>((r.x + r.width) * cell), bottom = static_cast<int>((r.y + r.height) * cell);
        // Any ink: the strokes of small letters are light.
        const auto dark = [&](int x, int y) { return qGray(im.pixel(x, y)) < 200; };
        Drawn d;
        int rightmost = left, lastInk = -1000;
        for (int y = top + 2; y < bottom - 1; ++y) {
            int end = -1;
            for (int x = left + 2; x < right - 1; ++x)
                if (dark(x, y)) end = x;
            if (end < 0) continue;
            // A new line after a gap of an eighth of a cell (the gaps inside a glyph are smaller).
            if (y - lastInk > cell / 8) d.lines.push_back({(y - top) / cell, 0});
            d.lines.back().right = std::max(d.lines.back().right, (end + 1 - left) / cell);
            rightmost = std::max(rightmost, end);
            lastInk = y;
        }
        d.clearOfFrame = right - 1 - rightmost;
        return d;
    };
    int n = 0;
    for (const auto& c : comments) {
        CCommentMap map(LayerEnv{}, dir.str(), "z" + std::to_string(++n) + ".KRAB");
        CommentRecord r;
        r.inUse = kSlotUsed;
        r.x = 1, r.y = 1, r.width = c.width, r.height = c.height;
        r.colour = 0x00FFFFFF;
        std::memcpy(r.text, c.text.data(), std::min(c.text.size(), sizeof r.text - 1));
        ASSERT_TRUE(map.AddRecord(r));
        const Drawn at100 = draw(map, r, 16, false);
        SCOPED_TRACE(c.text.substr(0, 12));
        ASSERT_GE(at100.lines.size(), 2u);
        EXPECT_GE(at100.clearOfFrame, 1);
        for (const auto& [scale, page] : {std::pair{8.0, false}, {12.0, false}, {32.0, false}, {0.0, true}}) {
            SCOPED_TRACE(page ? std::string("printed") : std::to_string(static_cast<int>(scale)) + " pixels a cell");
            const Drawn other = draw(map, r, scale, page);
            ASSERT_EQ(other.lines.size(), at100.lines.size());
            for (std::size_t i = 0; i < other.lines.size(); ++i) {
                // A letter more or less on a line moves its end by half a cell or more.
                EXPECT_NEAR(other.lines[i].right, at100.lines[i].right, 0.25) << "line " << i;
                EXPECT_NEAR(other.lines[i].top, at100.lines[i].top, 0.25) << "line " << i;
            }
            if (scale >= 16 || page) {
                EXPECT_GE(other.clearOfFrame, 1);
            }
        }
    }
}

TEST(ResizeCursor, OneShapePerHandlePair)
{
    EXPECT_EQ(ResizeCursor(1), Qt::SizeFDiagCursor);
    EXPECT_EQ(ResizeCursor(5), Qt::SizeFDiagCursor);
    EXPECT_EQ(ResizeCursor(3), Qt::SizeBDiagCursor);
    EXPECT_EQ(ResizeCursor(7), Qt::SizeBDiagCursor);
    EXPECT_EQ(ResizeCursor(2), Qt::SizeVerCursor);
    EXPECT_EQ(ResizeCursor(6), Qt::SizeVerCursor);
    EXPECT_EQ(ResizeCursor(4), Qt::SizeHorCursor);
    EXPECT_EQ(ResizeCursor(8), Qt::SizeHorCursor);
    EXPECT_EQ(ResizeCursor(0), Qt::ArrowCursor);
}

// A new box is sized from the layout the box draws: none of its text is hidden,
// whatever the length of its lines, in letters or kanji (a box one row higher
// shows nothing more).
TEST_F(LayerPaintTest, AFittedCommentBoxShowsItsWholeText)
{
    int n = 0;
    std::vector<std::string> texts;
    for (int length = 1; length <= 60; ++length) {
        std::string line;
        for (int i = 0; i < length; ++i) line += static_cast<char>('A' + (i * 7) % 26);
        texts.push_back(line);
        texts.push_back(line + "\r\n" + line.substr(0, static_cast<std::size_t>(length) / 2 + 1) + "\r\nmm il");
        if (length <= 40) {
            std::string kanji;
            for (int i = 0; i < length; ++i) kanji += "\x8a\xbf";  // 漢 in CP932
            texts.push_back(kanji);
        }
    }
    for (const std::string& text : texts) {
        const Point size = FitCommentBox(text);
        const auto draw = [&](int extraRows) {
            CCommentMap map(LayerEnv{}, dir.str(), "fit" + std::to_string(++n) + ".KRAB");
            CommentRecord r;
            r.inUse = kSlotUsed;
            r.x = 1, r.y = 1, r.width = size.x, r.height = size.y + extraRows;
            r.colour = 0x00FFFFFF;
            std::memcpy(r.text, text.data(), std::min(text.size(), sizeof r.text - 1));
            EXPECT_TRUE(map.AddRecord(r));
            QImage im((size.x + 2) * 16, (size.y + 2) * 16, QImage::Format_RGB32);
            im.fill(Qt::white);
            QPainter p(&im);
            DrawComments(p, map, 0, 16, 0, 0);
            p.end();
            // The box's inside only: the taller box's frame lies lower.
            return im.copy(17, 17, size.x * 16 - 2, size.y * 16 - 2);
        };
        EXPECT_TRUE(draw(0) == draw(1)) << text << " in " << size.x << " x " << size.y;
    }
}

}  // namespace
}  // namespace kravin::model

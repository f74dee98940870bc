/*
 * Tests AnaTanView, the Qt widget that draws the analog diagram, on top of AnaTanFixture. It
 * renders into an image and probes pixel colours at cell positions scaled by the zoom pitch. It
 * also checks that monitored values are drawn only while online, and how the wheel and scroll bars
 * step, including the pure ScrollPositionAfter function. SetUp links the view to the fixture's
 * unit, prompt and undo store and to a local settings object. The online flag and the monitored
 * values are read through lambdas, so a test can change them between redraws.
 */
#include "anatan_fixture.h"
#include "anatan_view.h"
#include "qt_app.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kravin::test {
namespace {

class AnaTanViewTest : public AnaTanFixture {
protected:
    void SetUp() override
    {
        // A Qt application must exist before any widget is created, so it comes first.
        qtApp();
        AnaTanFixture::SetUp();
        wiring::AnaTanServices s;
        s.unit = unit.get();
        s.prompt = &prompt;
        s.undo = &host->store;
        s.settings = &settings;
        s.online = [this] { return online; };
        // Only block 30's item 20 has a monitored value; every other pair gives nullopt.
        s.monitorValue = [this](int block, int item) -> std::optional<std::string> {
            if (block == 30 && item == 20) return "123.45";
            return std::nullopt;
        };
        view = std::make_unique<wiring::AnaTanView>(std::move(s));
        view->resize(800, 600);
    }
    void TearDown() override
    {
        // The view holds pointers into the fixture's unit, prompt and store, so it is destroyed
        // before the fixture tears down.
        view.reset();
        AnaTanFixture::TearDown();
    }

    QImage picture()
    {
        QImage image(1200, 1000, QImage::Format_RGB32);
        QPainter painter(&image);
        view->render(painter, image.size());
        return image;
    }
    int inkIn(const QImage& image, QRect r)
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += image.pixelColor(x, y) != QColor(Qt::white);
        return n;
    }

    model::UserSettings settings;
    bool online = false;
    std::unique_ptr<wiring::AnaTanView> view;
};

TEST_F(AnaTanViewTest, DrawsBoxesAndLinesAtEveryZoom)
{
    settings.ENABLE_GRID = 0;
    view->Redraw();
    for (int percent : {50, 100, 200}) {
        view->SetZoom(percent);
        const int p = view->pitch();
        // The pitch is 16 pixels at 100 percent: 8 at 50 and 32 at 200.
        ASSERT_EQ(p, 16 * percent / 100);
        const QImage image = picture();
        // Block 30 at (20, 10): its box's left edge at column 20 from row 6 to 15.
        EXPECT_NE(image.pixelColor(20 * p, 8 * p), QColor(Qt::white)) << percent;
        // Inside the box, away from its texts, white.
        EXPECT_EQ(image.pixelColor(30 * p + p / 2, 14 * p + p / 2), QColor(Qt::white)) << percent;
        // The line into block 31 runs down column 15 between its bends (15, 30) and (15, 22).
        EXPECT_NE(image.pixelColor(15 * p, 26 * p), QColor(Qt::white)) << percent;
        // Two cells right of the line the image is white, so the line is a thin stroke and not a
        // filled band.
        EXPECT_EQ(image.pixelColor(17 * p, 26 * p), QColor(Qt::white)) << percent;
    }
}

TEST_F(AnaTanViewTest, ShowsMonitoredValuesOnlyWhileOnline)
{
    settings.ENABLE_GRID = 0;
    view->Redraw();
    // The value of 30.OT1 stands above block 31's input (column 22, rows 33..35).
    const QRect label(22 * 16 + 2, 33 * 16, 80, 16);
    const int offline = inkIn(picture(), label);
    online = true;
    view->Redraw();
    // A margin of 20 pixels keeps stray anti-aliasing from passing for a drawn value.
    EXPECT_GT(inkIn(picture(), label), offline + 20);
    // The device's text whole, set right.
    const struct {
        const char* sent;
        const char* drawn;
    } cases[] = {
        {"123.45", " 123.45"}, {"-0.001", " -0.001"}, {"-9999.999", "-9999.999"},
        {"1.2346", " 1.2346"}, {"50.5", "   50.5"}, {"", "       "},
    };
    // By the cases, a value is padded on the left to 7 characters and a longer one is kept whole.
    // "50.5" gets three spaces, "-9999.999" stays as sent, and an empty text becomes seven spaces.
    for (const auto& c : cases) EXPECT_EQ(wiring::MonitorValueText(c.sent), c.drawn) << c.sent;
}

TEST_F(AnaTanViewTest, WheelScrollsOnePitchWithinTheScaledDiagram)
{
    view->SetZoom(50);
    QScrollBar* bar = view->verticalScrollBar();
    const auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
    };
    wheel(-120);
    // At 50 percent the pitch is 8, so one notch down scrolls 8 pixels.
    EXPECT_EQ(bar->value(), 8);
    wheel(120);
    wheel(120);
    // Two notches up from 8 would reach -8; the bar stops at 0.
    EXPECT_EQ(bar->value(), 0);
    for (int i = 0; i < 400; ++i) wheel(-120);
    // The diagram is 3390 pixels tall at full size, 1695 at half. After scrolling to the end, the
    // view's bottom stays on the diagram and within one pitch of its end.
    EXPECT_LE(bar->value() + view->viewport()->height(), 3390 / 2);
    EXPECT_GT(bar->value() + view->viewport()->height() + 8, 3390 / 2);
}

TEST(AnaTanScroll, CodesMoveByPitchPageOrRoundedThumb)
{
    using wiring::ScrollCode;
    struct Case {
        ScrollCode code;
        bool vertical;
        int position, thumb, expected;
    } cases[] = {
        {ScrollCode::LineUp, true, 64, 0, 48},       {ScrollCode::LineDown, false, 64, 0, 80},
        {ScrollCode::PageUp, true, 640, 0, 40},      {ScrollCode::PageDown, false, 64, 0, 664},
        {ScrollCode::ThumbTrack, true, 0, 71, 64},   {ScrollCode::ThumbPosition, false, 0, 72, 80},
        {ScrollCode::ThumbTrack, true, 0, 87, 80},   {ScrollCode::Top, true, 64, 0, 48},
        {ScrollCode::Top, false, 64, 0, 64},         {ScrollCode::Bottom, true, 64, 0, 80},
        {ScrollCode::Bottom, false, 64, 0, 64},      {ScrollCode::EndScroll, true, 64, 99, 64},
    };
    // Pitch 16, page 600. PageUp from 640 gives 40. Thumb positions round to the nearest pitch: 71
    // gives 64, 72 gives 80, 87 gives 80. Top and Bottom move the vertical bar one pitch and leave
    // the horizontal bar where it was.
    for (const Case& c : cases)
        EXPECT_EQ(wiring::ScrollPositionAfter(c.code, c.vertical, c.position, c.thumb, 16, 600), c.expected)
            << static_cast<int>(c.code) << " " << c.vertical;
}

TEST_F(AnaTanViewTest, ScrollBarTopMovesTheVerticalBarOnePitchOnly)
{
    QScrollBar* v = view->verticalScrollBar();
    QScrollBar* h = view->horizontalScrollBar();
    v->setValue(160);
    h->setValue(160);
    // SliderToMinimum only steps the vertical bar from 160 to 144; the horizontal bar stays at
    // 160.
    v->triggerAction(QAbstractSlider::SliderToMinimum);
    h->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(v->value(), 144);
    EXPECT_EQ(h->value(), 160);
    v->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(v->value(), 160);
    v->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(v->value(), 144);
}

}  // namespace
}  // namespace kravin::test

// Edit > Comment in the two wiring views through the real main frame: where the
// new box opens for the view's client area, zoom and scroll.
#include "anatan_page.h"
#include "analog_dialogs.h"
#include "command_ids.h"
#include "comment_layer.h"
#include "dentan_page.h"
#include "wiring_road.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPainter>

namespace kravin::shell {
namespace {

using test::WiringRoad;

class PlaceCommentDialogs final : public wiring::comm::DenTanDialogs, public model::CommentDialog {
public:
    std::optional<wiring::comm::DevicePlace> deviceLayout(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> jumpName() override { return std::nullopt; }
    std::optional<std::pair<int, std::uint32_t>> lineFormat(int, std::uint32_t) override { return std::nullopt; }
    std::optional<std::string> chooseFunction(const editors::FunctionChoices&) override { return std::nullopt; }
    model::CommentDialog* commentDialog() override { return this; }
    bool run(model::CommentDialogData& d) override
    {
        d.text = "NOTE";
        return true;
    }
};

class CommentPlaceRoad : public WiringRoad {
protected:
    // Resizes the view until its client area is w x h.
    static void clientArea(QAbstractScrollArea* view, int w, int h)
    {
        for (int i = 0; i < 4 && view->viewport()->size() != QSize(w, h); ++i)
            view->resize(view->width() + w - view->viewport()->width(), view->height() + h - view->viewport()->height());
        ASSERT_EQ(view->viewport()->size(), QSize(w, h));
    }

    // Edit > Comment on the active view; where the new box's corner lands, in cells.
    static std::pair<int, int> added(const model::CCommentMap& layer)
    {
        for (int s = model::kLayerSlots - 1; s >= 0; --s)
            if (layer.used(s)) return {layer.record(s).x, layer.record(s).y};
        return {-1, -1};
    }

    struct Case {
        const char* what;
        const char* zoom;
        QSize client;
        std::pair<int, int> scroll;   // pixels
        std::pair<int, int> cell;     // where the box opens
    };
    // The point ((client width - 100) / 2, (client height - 75) / 2), of the distance when
    // the client is narrower or lower than that, as the nearest cell of the scrolled grid.
    const std::vector<Case> cases{
        {"632 x 364 at 100 %", "100%", {632, 364}, {0, 0}, {17, 9}},
        {"scrolled by ten cells", "100%", {632, 364}, {160, 160}, {27, 19}},
        {"632 x 364 at 50 %", "50%", {632, 364}, {0, 0}, {33, 18}},
        {"a client of 150 x 100", "100%", {150, 100}, {0, 0}, {2, 1}},
        {"a client narrower than 100 and lower than 75", "100%", {80, 60}, {0, 0}, {1, 0}},
    };

    // Edit > Comment on page's view for each case; the new box's corner is the case's cell.
    template <class Page>
    void expectEveryCasePlaced(Page* page)
    {
        page->resize(1200, 1000);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            frame().applyZoomText(QString::fromLatin1(c.zoom));
            ASSERT_NO_FATAL_FAILURE(clientArea(page->view(), c.client.width(), c.client.height()));
            page->view()->setScroll(c.scroll.first, c.scroll.second);
            ASSERT_TRUE(frame().trigger(cmd::EditComment));
            const model::CCommentMap* layer = page->view()->editor().comments();
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(added(*layer), c.cell);
        }
    }
};

TEST_F(CommentPlaceRoad, TheAnalogViewOpensTheNewBoxWhereItsClientAreaPutsIt)
{
    start();
    placeStation(0, "RNH6");
    placeCard(0, 1, "QV200");
    saveProject();
    app->unitSelection().select(0, 1);
    ASSERT_TRUE(frame().trigger(cmd::ViewAnaTan));
    AnaTanPage* page = app->anaTanPage();
    ASSERT_NE(page, nullptr);
    test::ScriptedAnalogDialogs dialogs;
    dialogs.commentText = "NOTE";
    page->view()->setDialogs(&dialogs);
    expectEveryCasePlaced(page);
}

TEST_F(CommentPlaceRoad, TheCommunicationViewOpensTheNewBoxWhereItsClientAreaPutsIt)
{
    start();
    placeStation(0, "RNH6");
    saveProject();
    ASSERT_TRUE(frame().trigger(cmd::ViewDenTan));
    DenTanPage* page = app->denTanPage();
    ASSERT_NE(page, nullptr);
    PlaceCommentDialogs dialogs;
    page->view()->setDialogs(&dialogs);
    expectEveryCasePlaced(page);
}

// A new box opens as the default 5 x 5 cells for a short text, and wide and high
// enough for a longer one: made higher still, it shows nothing more.
TEST_F(CommentPlaceRoad, ANewBoxOpensLargeEnoughToShowItsWholeText)
{
    start();
    placeStation(0, "RNH6");
    placeCard(0, 1, "QV200");
    saveProject();
    app->unitSelection().select(0, 1);
    ASSERT_TRUE(frame().trigger(cmd::ViewAnaTan));
    AnaTanPage* page = app->anaTanPage();
    ASSERT_NE(page, nullptr);
    test::ScriptedAnalogDialogs dialogs;
    page->view()->setDialogs(&dialogs);
    page->resize(1200, 1000);
    model::CCommentMap* layer = page->view()->editor().comments();
    ASSERT_NE(layer, nullptr);
    const auto ink = [&](const QRect& inside) {
        QImage image(page->view()->viewport()->size(), QImage::Format_RGB32);
        {
            QPainter painter(&image);
            page->view()->render(painter, image.size());
        }
        int n = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    struct Case {
        const char* text;
        bool fitted;  // larger than 5 x 5
    };
    for (const Case& c : {Case{"PUMP", false},
                          Case{"PUMP 1 INLET VALVE, OPENED BY THE LEVEL OF THE NORTH TANK\r\nCLOSED ON A FAULT OF "
                               "THE MIXER MOTOR OR ITS SUPPLY",
                               true},
                          Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", true}}) {
        SCOPED_TRACE(c.text);
        dialogs.commentText = c.text;
        ASSERT_TRUE(frame().trigger(cmd::EditComment));
        int slot = -1;
        for (int s = 0; s < model::kLayerSlots; ++s)
            if (layer->used(s) && layer->record(s).textView() == c.text) slot = s;
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(layer->SetText(slot, c.text, 0x00FFFFFF));  // white, as the dialog's colour
        const model::CommentRecord r = layer->record(slot);
        EXPECT_EQ(r.width > 5 || r.height > 5, c.fitted) << r.width << " x " << r.height;
        EXPECT_GE(r.width, 5);
        EXPECT_GE(r.height, 5);
        EXPECT_LE(r.width, 25);
        layer->RemoveAll();
        const QRect inside(QPoint(r.x * 16 + 1, r.y * 16 + 1), QPoint((r.x + r.width) * 16 - 1, (r.y + r.height) * 16 - 1));
        const int shown = ink(inside);
        EXPECT_GT(shown, 0);
        ASSERT_TRUE(layer->SetRect(slot, r.x, r.y, r.width, r.height + 6));
        EXPECT_EQ(ink(inside), shown) << "a line was clipped";
        ASSERT_TRUE(layer->DeleteAt(slot));
    }
}

}  // namespace
}  // namespace kravin::shell

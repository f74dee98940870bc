// A window of a printed page that a diagram is drawn into, as into a picture
// of the window's size copied onto the page: whatever is drawn shows inside the
// window only. Lines and fills are clipped to it; a text wholly inside stays
// text (a PDF's text layer finds it where it stands), a text the window's edge
// cuts is drawn as the outlines of its glyphs, cut at the edge, so that no part
// of it lies beyond the window, in the ink or in the text layer. Its other part
// shows on the page of the neighbouring window.
#pragma once

#include <QPaintDevice>
#include <QRect>

#include <memory>

class QPainter;

namespace kravin::print {

class TileWindowEngine;

class TileWindow final : public QPaintDevice {
public:
    // Draws onto page (its painter as it is set up now) inside window, given
    // in the page painter's coordinates. A painter on the window starts with
    // the page painter's transform and font.
    TileWindow(QPainter& page, const QRect& window);
    ~TileWindow() override;
    TileWindow(const TileWindow&) = delete;
    TileWindow& operator=(const TileWindow&) = delete;

    QPaintEngine* paintEngine() const override;
    // A painter on the window, set up as the page painter is.
    void begin(QPainter& painter);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QPainter& page_;
    std::unique_ptr<TileWindowEngine> engine_;
};

}  // namespace kravin::print

/*
 * Draws a diagram onto a printed page through a paint device whose engine passes each call on to
 * the page's own painter. TileWindow::begin starts a painter on the device, which runs the
 * engine's begin and saves the page painter. It then copies the page painter's transform, font,
 * pen, brush and hints. Later state changes reach updateState, and every draw call first runs
 * prepare, which sets the window and the drawing's clip in device coordinates and then the
 * drawing's transform. Ending the painter restores the page painter.
 */
#include "tile_window.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

namespace kravin::print {

// Passes what a painter on the window draws on to the page painter, in the
// page's device coordinates, inside the window and the clip the drawing sets.
class TileWindowEngine final : public QPaintEngine {
public:
    // The window is turned into device coordinates once, through the page painter's transform as
    // it stands at construction; a later change to the page painter does not move it.
    TileWindowEngine(QPainter& page, const QRect& window) : QPaintEngine(QPaintEngine::AllFeatures), page_(page)
    {
        window_.addRect(page.combinedTransform().mapRect(QRectF(window)));
    }

    bool begin(QPaintDevice*) override
    {
        // Saved here and restored in end, so the clip, transform, pen and other settings this
        // engine puts on the page painter do not outlast the window's painter.
        page_.save();
        // The window's painter gives whole transforms, down to the device.
        page_.setViewTransformEnabled(false);
        // Starts with no drawing clip; clipDirty_ makes the first prepare set the window clip.
        clipEnabled_ = hasClip_ = false;
        clipDirty_ = true;
        return true;
    }
    bool end() override
    {
        page_.restore();
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& s) override
    {
        const DirtyFlags f = s.state();
        // Only recorded here; prepare applies it before each draw, after the clip has been set
        // under an identity transform.
        if (f & DirtyTransform) transform_ = s.transform();
        if (f & DirtyPen) {
            // Kept for drawTextItem, which fills the outlines of cut texts with the pen's brush.
            pen_ = s.pen();
            page_.setPen(pen_);
        }
        if (f & DirtyBrush) page_.setBrush(s.brush());
        if (f & DirtyBrushOrigin) page_.setBrushOrigin(s.brushOrigin());
        if (f & DirtyBackground) page_.setBackground(s.backgroundBrush());
        if (f & DirtyBackgroundMode) page_.setBackgroundMode(s.backgroundMode());
        if (f & DirtyHints) {
            // Clearing every hint not in the set and then setting those in it leaves the page
            // painter with exactly the window painter's hints, not a union with its own.
            page_.setRenderHints(~s.renderHints(), false);
            page_.setRenderHints(s.renderHints(), true);
        }
        if (f & DirtyCompositionMode) page_.setCompositionMode(s.compositionMode());
        if (f & DirtyOpacity) page_.setOpacity(s.opacity());
        if (f & DirtyClipEnabled) {
            clipEnabled_ = s.isClipEnabled();
            clipDirty_ = true;
        }
        if (f & DirtyClipRegion) {
            QPainterPath region;
            region.addRegion(s.clipRegion());
            // Clips arrive in the window painter's coordinates; mapped through its current
            // transform they land in device coordinates, where window_ is held.
            clipTo(s.transform().map(region), s.clipOperation());
        }
        if (f & DirtyClipPath) clipTo(s.transform().map(s.clipPath()), s.clipOperation());
    }

    void drawPath(const QPainterPath& path) override
    {
        prepare();
        page_.drawPath(path);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        prepare();
        if (mode == PolylineMode)
            page_.drawPolyline(points, count);
        else
            page_.drawPolygon(points, count, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        prepare();
        if (mode == PolylineMode)
            page_.drawPolyline(points, count);
        else
            page_.drawPolygon(points, count, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawLines(const QLineF* lines, int count) override
    {
        prepare();
        page_.drawLines(lines, count);
    }
    void drawLines(const QLine* lines, int count) override
    {
        prepare();
        page_.drawLines(lines, count);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        prepare();
        page_.drawRects(rects, count);
    }
    void drawRects(const QRect* rects, int count) override
    {
        prepare();
        page_.drawRects(rects, count);
    }
    void drawEllipse(const QRectF& r) override
    {
        prepare();
        page_.drawEllipse(r);
    }
    void drawPoints(const QPointF* points, int count) override
    {
        prepare();
        page_.drawPoints(points, count);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override
    {
        prepare();
        page_.drawPixmap(r, pixmap, source);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& source, Qt::ImageConversionFlags flags) override
    {
        prepare();
        page_.drawImage(r, image, source, flags);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& origin) override
    {
        prepare();
        page_.drawTiledPixmap(r, pixmap, origin);
    }

    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        prepare();
        const QString text = item.text();
        // prepare has already run, so an empty text still leaves the page painter set up as the
        // window's.
        if (text.isEmpty()) return;
        const QFont font = item.font();
        QPainterPath glyphs;
        glyphs.addText(at, font, text);
        // The glyphs' box in device coordinates, so it can be tested against the window and the
        // clip, both held there.
        const QRectF box = transform_.mapRect(glyphs.boundingRect());
        // Only a text wholly inside the window, and inside the drawing's clip when one is active,
        // is drawn as text; a label whose box runs past the window's right edge, for example,
        // falls through to the outline fill below.
        if (window_.contains(box) && (!clipEnabled_ || !hasClip_ || clip_.contains(box))) {
            page_.setFont(font);
            page_.drawText(at, text);
            return;
        }
        // Cut by an edge: the glyphs' outlines, clipped like any fill.
        page_.fillPath(glyphs, pen_.brush());
    }

private:
    void clipTo(const QPainterPath& path, Qt::ClipOperation op)
    {
        switch (op) {
        case Qt::NoClip: hasClip_ = false; break;
        case Qt::ReplaceClip:
            clip_ = path;
            hasClip_ = true;
            break;
        case Qt::IntersectClip:
            // Intersecting with no clip yet set takes the path itself, since no clip means all of
            // the drawing shows.
            clip_ = hasClip_ ? clip_.intersected(path) : path;
            hasClip_ = true;
            break;
        }
        clipDirty_ = true;
    }

    // The page painter as the window's painter stands: the window, within it the
    // drawing's own clip, and the drawing's transform.
    void prepare()
    {
        if (clipDirty_) {
            // setClipPath reads the path in the painter's current coordinates, so the identity
            // transform (the view transform being off) makes the device-coordinate window and clip
            // apply as held.
            page_.setWorldTransform(QTransform());
            page_.setClipPath(window_, Qt::ReplaceClip);
            if (clipEnabled_ && hasClip_) page_.setClipPath(clip_, Qt::IntersectClip);
            clipDirty_ = false;
        }
        // Set before every draw, because a clip update above resets the world transform.
        page_.setWorldTransform(transform_);
    }

    QPainter& page_;
    QPainterPath window_;  // in device coordinates
    QPainterPath clip_;    // the drawing's clip, in device coordinates
    bool hasClip_ = false, clipEnabled_ = false, clipDirty_ = true;
    QTransform transform_;
    QPen pen_;
};

TileWindow::TileWindow(QPainter& page, const QRect& window)
    : page_(page), engine_(std::make_unique<TileWindowEngine>(page, window))
{
}

TileWindow::~TileWindow() = default;

QPaintEngine* TileWindow::paintEngine() const { return engine_.get(); }

void TileWindow::begin(QPainter& painter)
{
    // The painter must be active before the setters below take effect; begin also runs the
    // engine's begin, which saves the page painter.
    painter.begin(this);
    // The engine has turned the page painter's view transform off, so the combined transform alone
    // carries the drawing to device coordinates.
    painter.setWorldTransform(page_.combinedTransform());
    painter.setFont(page_.font());
    painter.setPen(page_.pen());
    painter.setBrush(page_.brush());
    painter.setRenderHints(page_.renderHints());
}

int TileWindow::metric(PaintDeviceMetric m) const
{
    // Fonts measure on the window as on the page.
    const QPaintDevice& d = *page_.device();
    // Each metric comes from the page's device: DPI is the device's logical DPI, the pixel ratios
    // are cut to whole numbers, and a metric not listed gives 0.
    switch (m) {
    case PdmWidth: return d.width();
    case PdmHeight: return d.height();
    case PdmWidthMM: return d.widthMM();
    case PdmHeightMM: return d.heightMM();
    case PdmNumColors: return d.colorCount();
    case PdmDepth: return d.depth();
    case PdmDpiX: return d.logicalDpiX();
    case PdmDpiY: return d.logicalDpiY();
    case PdmPhysicalDpiX: return d.physicalDpiX();
    case PdmPhysicalDpiY: return d.physicalDpiY();
    case PdmDevicePixelRatio: return static_cast<int>(d.devicePixelRatio());
    case PdmDevicePixelRatioScaled: return static_cast<int>(d.devicePixelRatio() * devicePixelRatioFScale());
    }
    return 0;
}

}  // namespace kravin::print

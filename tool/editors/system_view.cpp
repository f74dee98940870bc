/*
 * Draws the station and card grid of the system configuration in a scrollable, zoomable widget,
 * and turns mouse and menu input into selection changes and command signals. SystemPainter
 * converts each placed unit's texts into laid-out static text once per zoom, and paints only the
 * rows and cells that meet the exposed rectangle. SystemView owns the painter and maps viewport
 * points through the scroll position and zoom to cells. It reaches the model, the selection and
 * the rest of the tool only through the pointers and callbacks in its context. Repaints follow a
 * shared atomic slot state: requests store a redraw state, and paintEvent draws only in the states
 * the protocol allows, then moves the state back with a compare-and-exchange.
 */
#include "system_view.h"

#include "clipboard.h"
#include "dialogs/busy_dialog.h"
#include "text_codec.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace kravin::editors {

// ---- Painter ----

void SystemPainter::setStyle(SystemViewStyle style)
{
    style_ = std::move(style);
    // The cached fitted heights and laid-out texts were measured with the old font family and
    // heights, so both caches must be dropped.
    fitted_.clear();
    prepared_.clear();
}

QFont SystemPainter::cellFont(int pixelHeight) const
{
    QFont f;
    // The Japanese family is listed second, so Qt falls back to it for glyphs the style's family
    // lacks.
    f.setFamilies({style_.fontFamily, res::japaneseFontFamily()});
    // Heights below one pixel, which small zooms can produce, are raised to one.
    f.setPixelSize(std::max(1, pixelHeight));
    return f;
}

int SystemPainter::fittedHeight(const QString& s, double zoom)
{
    // Cached by the converted name only; prepared() clears this cache whenever the zoom changes,
    // so heights fitted at one zoom never serve another.
    if (auto it = fitted_.constFind(s); it != fitted_.constEnd()) return *it;
    // The name must fit in the 46-unit text box less one pixel: at zoom 1.0 the limit is 45
    // pixels, and at 2.0 it is 91.
    const int limit = static_cast<int>(46 * zoom) - 1;
    // Starts from the style's cell height and shrinks one pixel at a time down to the zoomed
    // minimum; a name too wide even at the minimum is drawn at the minimum and overflows its box.
    const int h = fitFontHeight(toZoomed(style_.cellFontHeight, zoom), toZoomed(style_.minFontHeight, zoom), limit,
                                [&](int height) { return QFontMetrics(cellFont(height)).horizontalAdvance(s); });
    fitted_.insert(s, h);
    return h;
}

const SystemPainter::Prepared& SystemPainter::prepared(const CellText& t, double zoom)
{
    // A new zoom invalidates every layout and every fitted height at once, because both are
    // measured in zoomed pixels.
    if (zoom != preparedZoom_) {
        prepared_.clear();
        fitted_.clear();
        preparedZoom_ = zoom;
    }
    // Joining the raw name and version with a newline gives name "AB" with version "C" a different
    // key from name "A" with version "BC".
    std::string key = t.name;
    key += '\n';
    key += t.version;
    auto it = prepared_.find(key);
    // The returned reference stays valid while later entries are added, because unordered_map
    // inserts do not move elements; only the clears above invalidate it.
    if (it != prepared_.end()) return it->second;
    Prepared p;
    // Texts are held as CP932 bytes and are converted here once per key rather than on every
    // paint.
    const QString name = model::cp932ToQString(t.name);
    const QString version = model::cp932ToQString(t.version);
    // Both lines use the height fitted to the name; the version is never measured against the box.
    p.fontHeight = fittedHeight(name, zoom);
    const QFont font = cellFont(p.fontHeight);
    const QFontMetrics metrics(font);
    p.name.setText(name);
    p.version.setText(version);
    // Plain text keeps names that contain characters such as '<' from being read as rich text.
    p.name.setTextFormat(Qt::PlainText);
    p.version.setTextFormat(Qt::PlainText);
    // Laying the text out ahead of time with the font it will be drawn in lets drawStaticText
    // reuse the layout on every paint.
    p.name.prepare(QTransform(), font);
    p.version.prepare(QTransform(), font);
    // The widths come from the same font, so paint() can centre each line.
    p.nameWidth = metrics.horizontalAdvance(name);
    p.versionWidth = metrics.horizontalAdvance(version);
    return prepared_.emplace(std::move(key), std::move(p)).first->second;
}

void SystemPainter::paint(QPainter& p, const Input& in, const QRect& exposed, bool fill)
{
    const double z = in.zoom;
    auto Z = [z](int v) { return toZoomed(v, z); };
    if (fill) p.fillRect(exposed, style_.background);
    // Without masters or tables, only the background is drawn.
    if (!in.masters || !in.tables) return;

    // Labels.
    QFont labelFont;
    labelFont.setFamilies({style_.fontFamily, res::japaneseFontFamily()});
    labelFont.setPixelSize(std::max(1, Z(style_.labelFontHeight)));
    // Each label gets a 40-unit square box, and the label is skipped when that box misses the
    // exposed area.
    const int big = Z(40);
    auto label = [&](int x, int y, const QString& s) {
        const QRect r(Z(x), Z(y), big, big);
        if (!r.intersects(exposed)) return;
        p.setFont(labelFont);
        p.setPen(style_.text);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, s);
    };
    label(8, 8, QStringLiteral("ST"));
    // Card columns start at x 105 and step 46 units; cardLabel turns column 1 into "0" and column
    // 11 into "A".
    for (int j = 1; j < kColumns; ++j) label(105 + 46 * (j - 1), 8, QString::fromStdString(cardLabel(j)));

    // Rows that meet the exposed band.
    const int firstRow = std::clamp((static_cast<int>(exposed.top() / z) - 28) / 44 - 1, 0, kRows - 1);
    // Rows are taken to start 28 units down and repeat every 44, and one extra row is added on
    // each side so cells reaching into the band are not missed. At zoom 1.0, an exposed band from
    // y 200 to 300 gives rows 2 to 7 before clamping.
    const int lastRow = std::clamp((static_cast<int>(exposed.bottom() / z) - 28) / 44 + 1, 0, kRows - 1);
    // When no display-name table is given, an empty one means no card name is replaced.
    const DisplayNameTable none;
    int fontHeight = 0;  // of the font last set on the painter
    const DisplayNameTable& names = in.displayNames ? *in.displayNames : none;

    for (int r = firstRow; r <= lastRow; ++r) {
        label(8, 37 + 44 * r, QString::fromStdString(stationLabel(r)));
        // label() sets the label font on the painter, so after each row label the cell font must
        // be set again; zero forces that at the row's first placed cell.
        fontHeight = 0;
        for (int j = 0; j < kColumns; ++j) {
            const Cell cell{r, j};
            const int x = Z(cellLeft(j)), y = Z(cellTop(r));
            // Cells are skipped when their painted extent of 47 units, which includes text
            // reaching past the cell edges, misses the exposed area.
            if (!QRect(x, y, Z(47) + 1, Z(47) + 1).intersects(exposed)) continue;
            const int w = Z(kCellWidth), h = Z(kCellHeight);
            // Empty cells get a sunken bevel and no text; placed ones get a raised bevel.
            const bool placed = unitPlaced(*in.tables, cell);
            const bool selected = cell == in.selected;
            // The selection colour takes precedence over both the occupied and the empty colour.
            const QColor& body = selected ? style_.selected : placed ? style_.occupied : style_.empty;
            p.fillRect(QRect(x, y, w, h), body);
            // Light top and left edges with dark bottom and right edges look raised; the reverse
            // looks sunken.
            p.setPen(placed ? style_.raisedLight : style_.sunkenDark);
            p.drawLine(x, y, x + w, y);
            p.drawLine(x, y, x, y + h);
            p.setPen(placed ? style_.raisedDark : style_.sunkenLight);
            p.drawLine(x + w, y, x + w, y + h);
            p.drawLine(x, y + h, x + w, y + h);
            if (!placed) continue;

            // Looked up per cell through the cache, so cells that share a name and version reuse
            // one layout.
            const Prepared& t = prepared(cellText(*in.masters, *in.tables, cell, names), z);
            // The font is switched only when the fitted height differs from the previous cell's.
            if (t.fontHeight != fontHeight) {
                fontHeight = t.fontHeight;
                p.setFont(cellFont(fontHeight));
            }
            p.setPen(style_.text);
            // Centred across the cell's 46-unit text box (the station's name box starts 2 units in).
            const int nameLeft = x + Z(j == 0 ? 2 : 0);
            const int nameWidth = Z(j == 0 ? 44 : 46);
            // Centring example at zoom 1.0 on a card cell: a name 30 pixels wide starts at x + (46
            // - 30) / 2, which is 8 pixels in.
            p.drawStaticText(nameLeft + (nameWidth - t.nameWidth) / 2, y + Z(j == 0 ? 6 : 2), t.name);
            // The version line is centred over the full 46 units in every column and sits 23 units
            // down.
            p.drawStaticText(x + (Z(46) - t.versionWidth) / 2, y + Z(23), t.version);
        }
    }
}

// ---- Clipboard formats ----

unsigned systemClipboardFormats(const QMimeData* data)
{
    unsigned bits = 0;
    // Null data reports no formats.
    if (!data) return bits;
    for (unsigned i = 0; i < 4; ++i)
        if (data->hasFormat(model::ClipboardMimeType(QString::fromLatin1(kClipFormatNames[i])))) bits |= 1u << i;
    return bits;
}

// ---- View ----

SystemView::SystemView(SystemViewContext context, QWidget* parent)
    : QAbstractScrollArea(parent),
      ctx_(std::move(context)),
      slot_(ctx_.slotState ? ctx_.slotState : &ownSlot_),
      painter_(ctx_.style)
{
    setWindowTitle(res::qmessage(6004, ctx_.language));
    // Opaque painting is allowed because every branch of paintEvent fills all the exposed pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    // The ranges are set once here; resizeEvent and SetZoom keep them current afterwards.
    updateScrollBars();
}

SystemView::~SystemView() = default;

QPoint SystemView::scrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void SystemView::updateScrollBars()
{
    const IntPoint size = scrollSize(zoom_);
    const QSize vp = viewport()->size();
    // The scroll range is the zoomed content size less the viewport, or zero when the content
    // fits. For example, content 1000 pixels wide in a 400-pixel viewport scrolls over 0..600,
    // with a page step of 400 and a single step of 40.
    horizontalScrollBar()->setRange(0, std::max(0, size.x - vp.width()));
    verticalScrollBar()->setRange(0, std::max(0, size.y - vp.height()));
    horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
    verticalScrollBar()->setPageStep(std::max(1, vp.height()));
    horizontalScrollBar()->setSingleStep(std::max(1, vp.width() / 10));
    verticalScrollBar()->setSingleStep(std::max(1, vp.height() / 10));
}

void SystemView::SetZoom(int percent)
{
    // Values outside 10..1000 fall back to 100 percent; the stored percent is rounded back from
    // the factor, so 250 stays 250.
    zoom_ = zoomOfPercent(percent);
    zoomPercent_ = static_cast<int>(zoom_ * 100 + 0.5);
    updateScrollBars();
    // The highlight rectangle was placed in pixels of the old zoom, so it is dropped.
    highlight_.reset();
    // Storing the fill state and then repainting synchronously redraws the whole view at the new
    // scale at once, rather than on a later pass of the event loop.
    slot_->store(SlotRedrawFill);
    viewport()->repaint();
}

void SystemView::requestRedraw(bool fill)
{
    // States below SlotOpen are left alone, so a view still opening is not pushed into a redraw
    // state; the viewport is updated either way.
    if (slot_->load() >= SlotOpen) slot_->store(fill ? SlotRedrawFill : SlotRedraw);
    highlight_.reset();
    viewport()->update();
}

void SystemView::systemRedraw() { requestRedraw(true); }

Cell SystemView::cellAt(const QPoint& point) const
{
    const QPoint s = scrollPosition();
    // The viewport point plus the scroll offset gives zoomed content pixels, which hitTestView
    // scales back to unzoomed units before finding the cell.
    return hitTestView({point.x(), point.y()}, {s.x(), s.y()}, zoom_);
}

bool SystemView::HitTestCell(const QPoint& point, int& station, int& card)
{
    const Cell c = cellAt(point);
    // The out parameters are written even on a miss, so callers receive the invalid cell's
    // coordinates.
    station = c.station;
    card = c.card;
    if (!c.valid()) return false;
    // A hit also makes that cell the current unit.
    if (ctx_.selection) ctx_.selection->select(c.station, c.card);
    return true;
}

CurrentUnit SystemView::currentUnit() const { return ctx_.selection ? ctx_.selection->current() : CurrentUnit{}; }

void SystemView::restoreUnit(const CurrentUnit& unit)
{
    if (ctx_.selection) ctx_.selection->restore(unit);
}

Cell SystemView::HitTestHighlight(const QPoint& point, const QColor& colour)
{
    const Cell c = cellAt(point);
    if (!c.valid()) return c;
    highlight_ = Highlight{c, colour};
    const QPoint s = scrollPosition();
    const IntRect r = highlightRect(c, {s.x(), s.y()}, zoom_);
    // Only the new highlight's rectangle is invalidated; highlightRect has already subtracted the
    // scroll, so the rectangle is in viewport pixels.
    viewport()->update(QRect(r.x, r.y, r.width, r.height));
    return c;
}

bool SystemView::IsLeftOfCardArea(const QPoint& point) const
{
    return isLeftOfCardArea({point.x(), point.y()}, horizontalScrollBar()->value(), viewport()->height(), zoom_);
}

bool SystemView::IsInCardArea(const QPoint& point) const
{
    return isInCardArea({point.x(), point.y()}, horizontalScrollBar()->value(), viewport()->height(), zoom_);
}

void SystemView::RebuildDisplayData()
{
    // Nothing happens unless the callback exists and reports that the communication view is open.
    if (!ctx_.commViewOpen || !ctx_.commViewOpen()) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    {
        // The busy box lives in its own scope, so it is destroyed after the table is built and
        // before the cursor is restored and the view invalidated.
        BusyDialog busy(this, ctx_.language);
        busy.show();
        if (ctx_.buildCommTable) ctx_.buildCommTable(busy);
    }
    QGuiApplication::restoreOverrideCursor();
    if (ctx_.invalidateCommView) ctx_.invalidateCommView();
}

unsigned SystemView::clipboardFormats() const
{
    const QClipboard* clip = QGuiApplication::clipboard();
    // Without a clipboard, no formats are reported.
    return clip ? systemClipboardFormats(clip->mimeData()) : 0;
}

std::vector<int> SystemView::prepareContextMenu(const QPoint& point)
{
    const Cell c = cellAt(point);
    // A miss, or no model to describe, yields an empty command list, which contextMenuEvent treats
    // as no menu.
    if (!c.valid() || !ctx_.masters || !ctx_.tables) return {};
    MenuContext m;
    m.cell = c;
    m.online = isOnline();
    m.registryMonitorActive = ctx_.registryMonitorActive && ctx_.registryMonitorActive();
    // When online, the menu depends only on the cell's model, and the selection is left unchanged.
    if (m.online) {
        m.model = DescribeUnit(*ctx_.masters, *ctx_.tables, c.station, c.card).model;
        return contextMenuCommands(m);
    }
    CurrentUnit unit = DescribeUnit(*ctx_.masters, *ctx_.tables, c.station, c.card);
    // When offline, the clicked cell becomes current and its blocks are loaded; the unit is then
    // read back from the selection, so the menu reflects what the selection holds.
    if (ctx_.selection) {
        ctx_.selection->select(c.station, c.card);
        ctx_.selection->loadUnitBlocks();
        unit = ctx_.selection->current();
    }
    // Requests a repaint so the new selection colour shows while the menu is open.
    requestRedraw();
    m.placed = unitPlaced(*ctx_.tables, c);
    m.model = unit.model;
    m.unitText = unit.unitText;
    m.clipboard = clipboardFormats();
    m.workRecordHasCard = ctx_.workRecordHasCard && ctx_.workRecordHasCard();
    // The ID check runs only for placed units.
    m.idCard = m.placed && ctx_.idCard && ctx_.idCard(m.model);
    return contextMenuCommands(m);
}

std::vector<std::pair<int, bool>> SystemView::contextMenuEntries(const QPoint& point)
{
    std::vector<std::pair<int, bool>> entries;
    for (const int id : prepareContextMenu(point))
        if (id != syscmd::Separator) entries.emplace_back(id, commandBuilt(id));
    return entries;
}

bool SystemView::isEditEnabled(int command) const
{
    // A command whose work is not built stays disabled, whatever the unit.
    if (!commandBuilt(command)) return false;
    EditContext e;
    e.online = isOnline();
    e.canUndo = ctx_.canUndo && ctx_.canUndo();
    e.canRedo = ctx_.canRedo && ctx_.canRedo();
    // Without a selection or tables, the context keeps its default cell, and editCommandEnabled
    // then refuses every command except undo and redo.
    if (ctx_.selection && ctx_.tables) {
        const CurrentUnit u = ctx_.selection->current();
        e.cell = u.cell();
        e.placed = unitPlaced(*ctx_.tables, e.cell);
        e.model = u.model;
        e.unitText = u.unitText;
    }
    e.clipboard = clipboardFormats();
    return editCommandEnabled(command, e);
}

void SystemView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const int state = slot_->load();
    const DrawDecision d = drawDecision(state, true);
    // States outside the drawing range get only the background, and the state is left untouched.
    if (!d.draw) {
        p.fillRect(event->rect(), painter_.style().background);
        return;
    }
    // A selection that has been emptied since the last click is put back to the remembered unit
    // before painting.
    if (ctx_.selection) clicks_.restoreIfUnselected(*ctx_.selection);
    const QPoint s = scrollPosition();
    // Translating by the scroll lets the painter work in content pixels; the exposed rectangle is
    // shifted the same way below.
    p.translate(-s);
    SystemPainter::Input in;
    in.masters = ctx_.masters;
    in.tables = ctx_.tables;
    in.zoom = zoom_;
    in.displayNames = &ctx_.displayNames;
    if (ctx_.selection) in.selected = ctx_.selection->current().cell();
    // The backing store keeps no earlier picture, so the exposed part is always filled.
    painter_.paint(p, in, event->rect().translated(s), true);
    if (highlight_) {
        // The scroll is passed as zero because the painter is already translated.
        const IntRect r = highlightRect(highlight_->cell, {0, 0}, zoom_);
        p.fillRect(QRect(r.x, r.y, r.width, r.height), highlight_->colour);
    }
    int expected = state;
    // The state moves on only if it still equals the value read at the start, so a redraw request
    // stored during the paint is kept for the next paint.
    slot_->compare_exchange_strong(expected, stateAfterDraw(state));
}

void SystemView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll ranges and steps depend on the viewport size.
    updateScrollBars();
}

void SystemView::showEvent(QShowEvent* event)
{
    int opening = SlotOpening;
    // Only a slot that is still opening becomes open; any other state, such as a pending redraw,
    // is kept.
    slot_->compare_exchange_strong(opening, SlotOpen);
    QAbstractScrollArea::showEvent(event);
}

void SystemView::scrollContentsBy(int, int)
{
    // The highlight was placed for the old scroll position, so it is dropped, and the whole
    // viewport is repainted instead of being scrolled.
    highlight_.reset();
    viewport()->update();
}

void SystemView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class; the context menu arrives through contextMenuEvent.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // While online, clicks never change the selection, and a beep signals the refusal.
    if (isOnline()) {
        QApplication::beep();
        return;
    }
    if (!ctx_.selection) return;
    const ClickTracker::Result r = clicks_.press(cellAt(event->position().toPoint()), *ctx_.selection);
    // A second press on the same cell repaints at once with the background fill; any other hit
    // only requests a redraw.
    if (r.repaintNow) {
        slot_->store(SlotRedrawFill);
        highlight_.reset();
        viewport()->repaint();
    } else if (r.hit) {
        requestRedraw();
    }
}

void SystemView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (isOnline()) {
        QApplication::beep();
        return;
    }
    if (!ctx_.selection || !ctx_.tables) return;
    const Cell c = cellAt(event->position().toPoint());
    // A miss still clears the selection through select(), but nothing else happens.
    if (!clicks_.select(c, *ctx_.selection)) return;
    requestRedraw();
    // The action is chosen from the now-current unit and from whether the cell holds a unit.
    switch (doubleClickAction(ctx_.selection->current(), unitPlaced(*ctx_.tables, c))) {
    case DoubleClickAction::OpenBlockList: Q_EMIT openBlockListRequested(); break;
    case DoubleClickAction::ChangeDevice: Q_EMIT commandRequested(syscmd::ChangeDevice); break;
    case DoubleClickAction::None: break;
    }
}

void SystemView::contextMenuEvent(QContextMenuEvent* event)
{
    const std::vector<int> commands = prepareContextMenu(event->pos());
    if (commands.empty()) return;
    // The menu texts depend on the current model, which prepareContextMenu has just set for
    // offline clicks.
    const std::string model = ctx_.selection ? ctx_.selection->current().model : std::string();
    QMenu menu(this);
    for (const int id : commands) {
        if (id == syscmd::Separator) {
            menu.addSeparator();
            continue;
        }
        // MenuTextId may map a command to a message other than its own id.
        QAction* a = menu.addAction(res::qmessage(MenuTextId(id, model), ctx_.language));
        // The command id is kept on the action so that the chosen entry can be emitted.
        a->setData(id);
        a->setEnabled(commandBuilt(id));
    }
    // Closing the menu without a choice emits nothing.
    if (QAction* chosen = menu.exec(event->globalPos())) Q_EMIT commandRequested(chosen->data().toInt());
}

}  // namespace kravin::editors

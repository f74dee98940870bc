/*
 * The Qt widget that shows the analog terminal connection diagram and serves as the AnaTanEditor's
 * host, answering its questions from the injected services and settings. Each mouse, key, scroll
 * and drop event first pushes the current pitch and scroll bar values into the editor with
 * syncEditor, then hands over client pixels. The editor's answer decides whether the viewport
 * repaints and the frame's changed callback runs. Painting reads only editor state: the diagram,
 * then drag and selection overlays, then the comment and figure layers on top.
 */
#include "anatan_view.h"

#include "busy_dialog.h"
#include "comment_fit.h"
#include "layer_paint.h"
#include "tan_draw.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace kravin::wiring {

namespace {

constexpr std::int32_t kHighlight = 0x0000FF;  // red: selected line, outlines, selected marks

}  // namespace

AnaTanView::AnaTanView(AnaTanServices services, QWidget* parent)
    : TanView(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("anaTanView"));
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(res::qmessage(6001, services_.language).trimmed());
    // The dialogs are built before the editor, which takes this view as its host and may ask for
    // dialogs at once.
    qtDialogs_ = std::make_unique<QtAnaTanDialogs>(*services_.prompt, services_.language, this);
    dialogs_ = qtDialogs_.get();
    editor_ = std::make_unique<AnaTanEditor>(*services_.unit, *this);
    // The saved pitch is clamped to 4..32 pixels before it becomes a zoom factor, so an AC_UNIT of
    // 40 opens at pitch 32.
    const int unit = services_.settings ? services_.settings->AC_UNIT : kBasePitch;
    setZoomFactor(std::clamp(unit, 4, 32) / static_cast<double>(kBasePitch));
    // Text is three quarters of a pitch, e.g. 12 pixels at pitch 16; max keeps it at least 1 at
    // tiny pitches.
    style_.font.setPixelSize(std::max(1, pitch() * 3 / 4));
    if (services_.settings) {
        style_.background = services_.settings->BACK_COLOR;
        style_.grid = services_.settings->ENABLE_GRID != 0;
    }
    // The editor must know pitch and scroll before open() binds it to the unit.
    syncEditor();
    editor_->open();
    // actionTriggered comes after the slider position moves but before the value changes, so
    // scrollAction can replace Qt's own step with the editor's pitch-based one.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) { scrollAction(bar, action); });
}

// Maps slider actions to the view's scroll codes; any other action returns and keeps Qt's default
// movement.
void AnaTanView::scrollAction(QScrollBar* bar, int action)
{
    ScrollCode code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = ScrollCode::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::PageDown; break;
    case QAbstractSlider::SliderMove: code = ScrollCode::ThumbTrack; break;
    case QAbstractSlider::SliderToMinimum: code = ScrollCode::Top; break;
    case QAbstractSlider::SliderToMaximum: code = ScrollCode::Bottom; break;
    default: return;
    }
    const bool vertical = bar == verticalScrollBar();
    // The slider has moved already; its value is still the old position.
    const int target = ScrollPositionAfter(code, vertical, bar->value(), bar->sliderPosition(), pitch(),
                                           vertical ? height() : width());
    // The computed target is kept inside the bar's range, so paging past either end stops at that
    // end.
    bar->setSliderPosition(std::clamp(target, bar->minimum(), bar->maximum()));
}

AnaTanView::~AnaTanView() = default;

// Called before every editor call that uses client pixels, since zoom and scrolling change the
// mapping from pixels to cells.
void AnaTanView::syncEditor() { editor_->setView(pitch(), horizontalScrollBar()->value(), verticalScrollBar()->value()); }

// The changed callback runs even when repaint is false.
void AnaTanView::after(bool repaint)
{
    if (repaint) viewport()->update();
    if (services_.changed) services_.changed();
}

// Without an online service the view counts as offline.
bool AnaTanView::online() const { return services_.online && services_.online(); }

void AnaTanView::beep() { QApplication::beep(); }

void AnaTanView::setModified()
{
    if (services_.setModified) services_.setModified();
}

std::optional<int> AnaTanView::selectGroup(const std::string& code5)
{
    return dialogs_->selectGroup(*services_.unit, code5);
}

// Without the rebuild service nothing happens; otherwise a busy box advances one step per progress
// callback and is closed before the wait cursor is restored.
void AnaTanView::rebuildCommTable()
{
    if (!services_.rebuildCommTable) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        editors::BusyDialog busy(this, services_.language);
        busy.show();
        services_.rebuildCommTable([&busy] { busy.step(); });
    }
    QApplication::restoreOverrideCursor();
}

// Without settings new lines get kind 0 and colour 0.
int AnaTanView::lineKind() const { return services_.settings ? services_.settings->AC_LKIND : 0; }
std::int32_t AnaTanView::lineColour() const { return services_.settings ? services_.settings->AC_LCOL : 0; }

void AnaTanView::setLineFormat(int kind, std::int32_t colour)
{
    // Without settings the chosen format is not kept.
    if (!services_.settings) return;
    services_.settings->AC_LKIND = kind;
    services_.settings->AC_LCOL = colour;
    if (services_.saveSettings) services_.saveSettings();
}

void AnaTanView::SetZoom(int percent)
{
    // The percentage is clamped to 25..200, so 300 zooms to a factor of 2.0.
    setZoomFactor(std::clamp(percent, 25, 200) * 0.01);
    if (services_.settings) {
        // The resulting pitch in pixels is what the constructor reads back from AC_UNIT.
        services_.settings->AC_UNIT = pitch();
        if (services_.saveSettings) services_.saveSettings();
    }
    style_.font.setPixelSize(std::max(1, pitch() * 3 / 4));
    syncEditor();
    viewport()->update();
}

void AnaTanView::Redraw()
{
    // Monitor values are shown only if the tool was online at the last Redraw; render checks
    // online again as well.
    showValues_ = online();
    if (services_.settings) {
        style_.background = services_.settings->BACK_COLOR;
        style_.grid = services_.settings->ENABLE_GRID != 0;
    }
    viewport()->update();
}

void AnaTanView::ResetOrigin()
{
    setScroll(0, 0);
    syncEditor();
    viewport()->update();
}

bool AnaTanView::AddCommentAtCenter()
{
    // FitCommentBox lets the editor size the new box to its text.
    const bool changed = editor_->AddCommentAtCenter(viewport()->width(), viewport()->height(), model::FitCommentBox);
    after(changed);
    return changed;
}

bool AnaTanView::ConfirmOpenJumps()
{
    if (!editor_->ConfirmOpenJumps()) return false;
    viewport()->update();
    return true;
}

// An unclosed change of the selected line counts as undoable even with an empty history; online
// mode disables undo and redo.
bool AnaTanView::canUndo() const
{
    return services_.undo && (services_.undo->CanUndo() || editor_->lineChangeOpen()) && !online();
}
bool AnaTanView::canRedo() const { return services_.undo && services_.undo->CanRedo() && !online(); }

// Delete is enabled when any of comments, figures, selected blocks, the selected line or selected
// jumps has something.
bool AnaTanView::canDelete() const
{
    const AnaTanEditor& e = *editor_;
    return (e.comments() && e.comments()->HasEntries()) || e.moveList().IsSelected() || e.line().selected ||
           (e.figures() && e.figures()->HasEntries()) || !e.selectedJumps().empty();
}

void AnaTanView::undoEdit()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    editor_->Undo();
    QApplication::restoreOverrideCursor();
    after(true);
}

void AnaTanView::redoEdit()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    editor_->Redo();
    QApplication::restoreOverrideCursor();
    after(true);
}

void AnaTanView::deleteSelection() { after(editor_->DeleteSelection()); }
void AnaTanView::selectAll() { after(editor_->SelectAll()); }
void AnaTanView::alignLeft() { after(editor_->AlignLeft()); }
void AnaTanView::alignCenter() { after(editor_->AlignCenter()); }
void AnaTanView::alignRight() { after(editor_->AlignRight()); }

bool AnaTanView::IsPointOnCanvas(const QPoint& p) const
{
    return 0 <= p.x() && p.x() <= canvasWidth() && 0 <= p.y() && p.y() <= canvasHeight();
}

// The drop can arrive without a preceding mouse event, so the editor's view state is refreshed
// first.
bool AnaTanView::dropBlock(const QPoint& point, const std::string& code, const std::string& name)
{
    syncEditor();
    const bool changed = editor_->ChangeFunction(point.x(), point.y(), code, name);
    after(changed);
    return changed;
}

void AnaTanView::render(QPainter& painter, const QSize& size)
{
    const AnaTanEditor& e = *editor_;
    const int p = e.pitch(), sx = e.scrollX(), sy = e.scrollY();
    const MonitorValueFn none;
    // An empty value function is passed unless values are enabled and the tool is still online.
    DrawAnalogDiagram(painter, e.diagram(), e.openJumps(), p, sx, sy, size.width(), size.height(), style_,
                      showValues_ && online() ? services_.monitorValue : none);
    drawOverlays(painter);
    // The layers are drawn with a different mode while selected blocks are being dragged.
    const int mode = e.blocksMoving() ? 4 : 1;
    if (e.comments()) model::DrawComments(painter, *e.comments(), mode, p, sx, sy);
    if (e.figures()) model::DrawFigures(painter, *e.figures(), mode, p, sx, sy);
}

void AnaTanView::drawOverlays(QPainter& painter)
{
    const AnaTanEditor& e = *editor_;
    const int p = e.pitch(), sx = e.scrollX(), sy = e.scrollY();
    const auto px = [&](double g) { return TanGridToPixelF(g, p, sx); };
    const auto py = [&](double g) { return TanGridToPixelF(g, p, sy); };
    const LineWork& l = e.line();
    // A line being drawn runs from its start pin through each bend to the rubber end at the
    // cursor.
    if (l.mode != 0) {
        painter.setPen(TanMakeLinePen(FormatStyle(l.format), FormatWidth(l.format), l.colour));
        QPolygon path;
        path << QPoint(px(l.start.x), py(l.start.y));
        for (const GridPointF& q : l.points) path << QPoint(px(q.x), py(q.y));
        path << QPoint(px(l.rubber.x), py(l.rubber.y));
        painter.drawPolyline(path);
    }
    const AnalogDiagram& d = e.diagram();
    painter.setBrush(Qt::NoBrush);
    const auto delta = e.moveList().GetDragDelta();
    for (const MoveRecord& r : e.moveList().records()) {
        const DiagramBlock& b = d.blocks[static_cast<std::size_t>(r.block)];
        // Outlines span from 4 rows above to 5 below the block's row and at least 15 cells wide,
        // plus a 2-pixel margin, so a 10-cell block is outlined as 16 cells.
        const int w = std::max(15, b.width);
        painter.setPen(QPen(colorOf(kHighlight), 1, Qt::DashLine));
        painter.drawRect(QRect(QPoint(TanGridToPixel(b.x, p, sx) - 2, TanGridToPixel(b.y - 4, p, sy) - 2),
                               QPoint(TanGridToPixel(b.x + w + 1, p, sx) + 2, TanGridToPixel(b.y + 5, p, sy) + 2)));
        // During a drag a dotted outline shows where each block would land at the current drag
        // delta.
        if (e.blocksMoving()) {
            painter.setPen(QPen(colorOf(kHighlight), 1, Qt::DotLine));
            painter.drawRect(QRect(QPoint(TanGridToPixel(b.x + delta.dx, p, sx), TanGridToPixel(b.y + delta.dy - 4, p, sy)),
                                   QPoint(TanGridToPixel(b.x + delta.dx + w, p, sx),
                                          TanGridToPixel(b.y + delta.dy + 5, p, sy))));
        }
    }
    if (l.selected) {
        QPen pen(colorOf(kHighlight), 3);
        painter.setPen(pen);
        QPolygon path;
        path << QPoint(px(l.start.x), py(l.start.y));
        for (const GridPointF& q : l.points) path << QPoint(px(q.x), py(q.y));
        path << QPoint(px(l.rubber.x), py(l.rubber.y));
        // A labelled selected line draws only its 6-pixel bend handles, not the red path.
        if (l.label.empty()) painter.drawPolyline(path);
        painter.setBrush(colorOf(kHighlight));
        for (const GridPointF& q : l.points) painter.drawRect(px(q.x) - 3, py(q.y) - 3, 6, 6);
        painter.setBrush(Qt::NoBrush);
    }
    AnaTanDrawStyle marks = style_;
    marks.text = kHighlight;
    // Each selected jump is drawn alone in the highlight colour, for both its mark and its text.
    for (const CJumpRecord& r : e.selectedJumps()) {
        CJumpRecord hl = r;
        hl.colour = kHighlight;
        JumpList one{hl};
        DrawJumps(painter, one, d, p, sx, sy, false, marks);
    }
}

void AnaTanView::paintEvent(QPaintEvent*)
{
    syncEditor();
    QPainter painter(viewport());
    render(painter, viewport()->size());
}

void AnaTanView::scrollContentsBy(int dx, int dy)
{
    // The editor follows every scroll, including ones made by keys or autoScroll.
    TanView::scrollContentsBy(dx, dy);
    syncEditor();
}

void AnaTanView::mousePressEvent(QMouseEvent* event)
{
    syncEditor();
    const QPoint p = event->position().toPoint();
    bool changed = false;
    if (event->button() == Qt::LeftButton)
        changed = editor_->pressLeft(p.x(), p.y(), event->modifiers() == Qt::ControlModifier);
    else if (event->button() == Qt::RightButton)
        changed = editor_->pressRight(p.x(), p.y());
    // Online, the editor still gets the press, but the view neither repaints nor reports a change.
    if (online()) return;
    after(changed);
}

void AnaTanView::mouseMoveEvent(QMouseEvent* event)
{
    syncEditor();
    const QPoint p = event->position().toPoint();
    bool changed = editor_->moveMouse(p.x(), p.y(), event->buttons() & Qt::LeftButton);
    // While a line is being drawn the view scrolls near its edges; the editor is then resynced so
    // the rubber end stays under the cursor.
    if (editor_->line().mode != 0 && autoScroll(p.x(), p.y())) {
        syncEditor();
        changed = true;
    }
    if (changed) viewport()->update();
}

void AnaTanView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    syncEditor();
    const QPoint p = event->position().toPoint();
    after(editor_->releaseLeft(p.x(), p.y()));
}

void AnaTanView::mouseDoubleClickEvent(QMouseEvent* event)
{
    syncEditor();
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) after(editor_->doubleClick(p.x(), p.y()));
}

void AnaTanView::contextMenuEvent(QContextMenuEvent* event)
{
    syncEditor();
    // The event position is relative to the widget; the editor expects viewport pixels.
    const QPoint p = viewport()->mapFrom(this, event->pos());
    const ContextMenu menu = editor_->contextMenu(p.x(), p.y());
    // The editor's hit test may change the selection, so the viewport repaints even when no menu
    // is shown.
    viewport()->update();
    if (!menu.shown) return;
    QMenu popup(this);
    popup.setObjectName(QStringLiteral("anaTanMenu"));
    for (int id : menu.entries) {
        if (id == 0) {
            popup.addSeparator();
            continue;
        }
        QAction* a = popup.addAction(res::qmessage(id, services_.language));
        a->setData(id);
        // Item Help also needs exactly one selected block with a code.
        a->setEnabled(editor_->isCommandEnabled(id) && (id != anacmd::ItemHelp || helpName()));
    }
    QAction* chosen = popup.exec(event->globalPos());
    if (!chosen) return;
    const int id = chosen->data().toInt();
    // Reset Origin and Item Help are handled by the view; every other chosen command goes to the
    // editor.
    if (id == anacmd::ResetOrigin) {
        ResetOrigin();
        return;
    }
    if (id == anacmd::ItemHelp) {
        if (const auto name = helpName(); name && services_.itemHelp) services_.itemHelp(*name);
        return;
    }
    after(editor_->runCommand(id));
}

std::optional<std::string> AnaTanView::helpName() const
{
    // Help belongs to exactly one selected block: characters 2..4 of its code.
    const auto& records = editor_->moveList().records();
    // Help requires exactly one selected block that is present; its name is three characters from
    // offset 2 of the code.
    if (records.size() != 1) return std::nullopt;
    const DiagramBlock& b = editor_->diagram().blocks[static_cast<std::size_t>(records[0].block)];
    if (!b.present) return std::nullopt;
    return std::string(b.code.data() + 2, 3);
}

void AnaTanView::keyPressEvent(QKeyEvent* event)
{
    // Escape acts as a right press at the current cursor position, then the key still reaches
    // TanView.
    if (event->key() == Qt::Key_Escape) {
        const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
        syncEditor();
        after(editor_->pressRight(p.x(), p.y()));
    }
    TanView::keyPressEvent(event);
}

}  // namespace kravin::wiring

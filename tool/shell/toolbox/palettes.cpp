/*
 * Lets toolbox palette items be dragged onto the system configuration view and onto the function
 * block list, and also opens item help and creates the toolbox docks. SystemPaletteTarget builds a
 * SystemDropPoint from the view's hit test and the unit's kind tables, and leaves the decision to
 * SystemDropAllowed. While hovering, it marks one cell and keeps the unit that was current before
 * the hover, so dragLeave can restore it. BlockListPaletteTarget tracks the hovered group and asks
 * BlockListDropAllowed using that group's valid-block codes. Both targets refuse every drag while
 * the online callback returns true.
 */
#include "palettes.h"

#include "block_list_view.h"
#include "child_frame.h"
#include "system_view.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace kravin::shell {

// ---- system view ----

SystemPaletteTarget::SystemPaletteTarget(editors::SystemView& view, model::UnitContext& unit,
                                         std::function<bool()> online, std::function<bool(const PaletteItem&)> place,
                                         QColor mark)
    : view_(view), unit_(unit), online_(std::move(online)), place_(std::move(place)), mark_(mark)
{
}

// The hit test makes the cell under the point current, so each call here moves the view's current
// unit. This is why accepts saves before_ first.
bool SystemPaletteTarget::allowed(int x, int y, int itemId) const
{
    if (!dragAllowed()) return false;
    const QPoint pt(x, y);
    SystemDropPoint p;
    if (!view_.HitTestCell(pt, p.station, p.card)) return false;  // the cell becomes the current unit
    p.leftOfCardArea = view_.IsLeftOfCardArea(pt);
    p.inCardArea = view_.IsInCardArea(pt);
    p.x = x;
    p.y = y;
    p.width = view_.viewport()->width();
    p.height = view_.viewport()->height();
    const auto& t = unit_.tables;
    // Card 0 is the station slot itself and is checked in stationKind. Card n reads cardKind at
    // n-1; for example, card 3 reads cardKind[station][2].
    p.slotHasKind = p.card == 0 ? t.stationKind[p.station] > 0 : t.cardKind[p.station][p.card - 1] > 0;
    p.model = std::string(unit_.model());
    return SystemDropAllowed(p, itemId);
}

int SystemPaletteTarget::dragImageWidth() const { return view_.ToZoomed(46); }

// There is no item during a plain hit test, so the check uses kCardModelItem's id.
bool SystemPaletteTarget::hitTest(int x, int y) const { return allowed(x, y, kCardModelItem); }

// before_ is taken only when it is empty, so repeated moves within one cell keep the unit from
// before the hover rather than the unit the hit test just made current.
bool SystemPaletteTarget::accepts(int x, int y, const PaletteItem& item)
{
    // The hover makes the cell under it current; leaving gives the unit before back.
    if (!before_) before_ = view_.currentUnit();
    if (!allowed(x, y, item.id)) {
        dragLeave();
        return false;
    }
    const editors::Cell cell = view_.cellAt(QPoint(x, y));
    // The mark is redrawn only when the pointer reaches another cell. dragLeave runs first to
    // clear the old mark and empty before_, so the next call saves the unit again.
    if (cell.station != markedStation_ || cell.card != markedCard_) {
        dragLeave();
        view_.HitTestHighlight(QPoint(x, y), mark_);
        markedStation_ = cell.station;
        markedCard_ = cell.card;
    }
    return true;
}

void SystemPaletteTarget::dragLeave()
{
    // The flag is read before the reset so a redraw is requested only if a mark was shown.
    // Restoring a different unit redraws anyway and returns early.
    const bool marked = markedStation_ >= 0;
    markedStation_ = markedCard_ = -1;
    if (before_) {
        // std::exchange empties before_, so a second dragLeave leaves the current unit alone.
        const editors::CurrentUnit was = *std::exchange(before_, std::nullopt);
        if (!(was.cell() == view_.currentUnit().cell())) {
            view_.restoreUnit(was);
            view_.requestRedraw();
            return;
        }
    }
    if (marked) view_.requestRedraw();
}

void SystemPaletteTarget::drop(int x, int y, const PaletteItem& item)
{
    // The repeated check makes the drop cell current before place_ puts the model into the current
    // unit. Without place_, the drop is ignored. place_'s result is not used.
    if (!allowed(x, y, item.id) || !place_) return;
    place_(item);
    // The cell stays the current one.
    int station = -1, card = -1;
    view_.HitTestCell(QPoint(x, y), station, card);
    view_.requestRedraw(true);
}

// ---- function block list ----

std::vector<std::string> unitValidBlocksOf(const model::UnitContext& unit, int group)
{
    std::vector<std::string> out;
    // The count is clamped to 0..kValidCodesMax. Codes are packed 5 characters each with no
    // separator, and the loop stops at a short buffer. For example, a count of 3 over 12
    // characters yields 2 codes, because 5*2+5 = 15 > 12.
    const int n = std::clamp(unit.validBlockCount[group], 0, model::kValidCodesMax);
    for (int i = 0; i < n && static_cast<std::size_t>(5 * i + 5) <= unit.validBlocks[group].size(); ++i)
        out.emplace_back(unit.validBlocks[group].data() + 5 * i, 5);
    return out;
}

std::array<std::vector<std::string>, 100> unitValidBlocks(const model::UnitContext& unit)
{
    std::array<std::vector<std::string>, 100> out;
    // Each group below kGroups is filled by unitValidBlocksOf.
    for (int g = 0; g < model::kGroups; ++g) out[static_cast<std::size_t>(g)] = unitValidBlocksOf(unit, g);
    return out;
}

BlockListPaletteTarget::BlockListPaletteTarget(editors::blocks::BlockListView& view, model::UnitContext& unit,
                                               std::function<bool()> online)
    : view_(view), unit_(unit), online_(std::move(online))
{
}

bool BlockListPaletteTarget::hitTest(int x, int y) const { return dragAllowed() && view_.groupAt(QPoint(x, y)) >= 0; }

// A group counts as empty for BlockListDropAllowed when the first entry of its g_unitBlocks row is
// 0.
bool BlockListPaletteTarget::accepts(int x, int y, const PaletteItem& item)
{
    if (!dragAllowed()) return false;
    const int g = view_.groupAt(QPoint(x, y));
    if (g != hovered_) {
        hovered_ = g;
        view_.viewport()->update();
    }
    // The hover is updated before this test, so moving off every group still repaints and clears
    // the old highlight.
    if (g < 0) return false;
    // Asked on every move of a drag: only the group under the pointer.
    return BlockListDropAllowed(g, unit_.g_unitBlocks[static_cast<std::size_t>(g)][0] == 0,
                                unitValidBlocksOf(unit_, g), item);
}

void BlockListPaletteTarget::dragLeave()
{
    if (hovered_ < 0) return;
    hovered_ = -1;
    view_.viewport()->update();
}

void BlockListPaletteTarget::drop(int x, int y, const PaletteItem& item)
{
    // accepts sets hovered_ to the drop group, so it is reset afterwards to remove the highlight.
    if (!accepts(x, y, item)) return;
    view_.changeFunctionAt(QPoint(x, y), BlockListFunctionName(item));
    hovered_ = -1;
    view_.viewport()->update();
}

// ---- help and docks ----

void PaletteHelp::show(HelpKind kind, const PaletteItem* item, const std::string& model) const
{
    // Without a prompt, a missing help file is ignored without any message.
    const auto tell = [this](int id) {
        if (prompt) prompt->message(id, {}, model::Buttons::Ok, model::Icon::Warning);
    };
    if (!item) return tell(kMsgNoDeviceHelp);
    const auto path = FindHelpFile(helpDir, kind, item->name, model);
    // Terminal help and item help report their absence with different messages.
    if (!path) return tell(kind == HelpKind::Terminal ? kMsgNoTerminalHelp : kMsgNoItemHelp);
    // An open callback, when set, replaces the desktop viewer.
    if (open)
        open(*path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(*path)));
}

ToolBoxDock* addToolbox(ChildFrame& frame, const QString& title, std::vector<PaletteCategory> categories, int open,
                        PaletteDropTarget* target, QWidget* dropWidget)
{
    auto* dock = new ToolBoxDock(title);
    dock->setCategories(std::move(categories), open);
    dock->setTarget(target);
    // The target lives as long as the widget its drops come through.
    struct Holder : QObject {
        std::unique_ptr<PaletteDropTarget> target;
    };
    // Holder owns the target and is parented to dropWidget, or to the dock when there is none, so
    // Qt deletes the target together with that widget. The drop filter is installed only when a
    // dropWidget is given.
    auto* holder = new Holder;
    holder->target.reset(target);
    holder->setParent(dropWidget ? dropWidget : static_cast<QWidget*>(dock));
    if (dropWidget) new PaletteDropFilter(dropWidget, target);
    frame.addDockBar(Qt::LeftDockWidgetArea, dock);
    return dock;
}

}  // namespace kravin::shell

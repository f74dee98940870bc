/*
 * Implements the editing logic of the communication connection view. Clicks drive a small drawing
 * state: linkMode_, start_ and points_ are set by clickTerminal, addBreakPoint and pcSetting and
 * are turned into a connection edit passed to connect. Every edit that writes files follows the
 * same order. The checks come first. Then the station (card 0) is selected for a RecordBefore undo
 * record, the files are written through the model services, a closing Record is made only if
 * something was written, and rebuild reloads the link table. All methods share the unit context's
 * current station and card, which select sets and many model calls read. Two nested adapters route
 * the block list editor's and layout editor's callbacks back into this editor.
 */
#include "dentan_editor.h"

#include "KRAVinA.h"
#include "text_codec.h"
#include "validation.h"

#include <cstring>

#include <algorithm>

namespace kravin::wiring::comm {

namespace {

// Strips only spaces and tabs at both ends; an empty or all-blank string gives an empty result,
// e.g. " ab\t" gives "ab".
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Kinds 1 and 3 are the receiving kinds; 2 and 4 send, and 0 means the terminal holds no block.
bool receives(int kind) { return kind == 1 || kind == 3; }

// The link end keeps the view's card number but shifts the terminal index by 11 (index 0 becomes
// 11), the numbering the table and connection service use.
model::CommLinkEnd endOf(const TerminalRef& t) { return {t.unit.station, t.unit.card, t.index + 11}; }

// The view's comments and figures undo in the station store, with its boxes and connections.
class StationLayerUndo final : public model::LayerUndo {
public:
    // Only a reference is held; the station undo store is passed in by reference to the editor and
    // must outlive this adapter, which the editor owns through layerUndo_.
    explicit StationLayerUndo(model::CStationUndo& undo) : undo_(undo) {}
    void RecordComment(int kind, int slot, const model::CommentRecord& record) override
    {
        undo_.RecordComment(kind, slot, record);
    }
    void RecordFigure(int kind, int slot, const model::FigureRecord& record) override
    {
        undo_.RecordFigure(kind, slot, record);
    }
    void BeginStep() override { undo_.BeginStep(); }
    void EndStep() override { undo_.EndStep(); }

private:
    model::CStationUndo& undo_;
};

}  // namespace

// The block list's editor sets the dropped block; the view's table takes the terminal kind.
class DenTanEditor::BlockHost final : public editors::blocks::BlockListHost {
public:
    explicit BlockHost(DenTanEditor& e) : e_(e) {}
    bool online() const override { return e_.host_.online(); }
    void setModified() override { e_.host_.setModified(); }
    // The choice is only noted: the terminal's block is set afterwards, checks first.
    std::optional<std::string> chooseFunction(const editors::FunctionChoices& choices) override
    {
        // An empty choice list never opens the dialog. Returning nothing keeps the block list
        // editor from applying the choice itself; chooseBlock reads chosen afterwards and sends it
        // through applyFunction's checks and undo step.
        chosen = choices.lines.empty() ? std::nullopt : e_.host_.chooseFunction(choices);
        return std::nullopt;
    }
    std::optional<std::string> chosen;
    bool runBlockSetting() override { return e_.host_.runBlockSetting(); }
    // No clipboard record is ever offered here, and one that is set is dropped.
    std::optional<editors::blocks::BlockClipboardRecord> clipboard() const override { return std::nullopt; }
    void setClipboard(const editors::blocks::BlockClipboardRecord&) override {}
    // The pointer stays valid across rebuilds because rebuild refills the same table object
    // instead of replacing it.
    model::CommLinkTable* commTable() override { return e_.table_.get(); }

private:
    DenTanEditor& e_;
};

// Box moves go through the configuration view's layout editor.
class DenTanEditor::LayoutHostImpl final : public model::LayoutHost {
public:
    explicit LayoutHostImpl(DenTanEditor& e) : e_(e) {}
    std::string workFolder() const override { return e_.unit_.workFolder; }
    model::SystemConfigTables& tables() override { return e_.unit_.tables; }
    model::CStationUndo& stationUndo() override { return e_.undo_; }
    bool unitUsed(int station, int card) const override
    {
        // A slot counts only when it exists and is marked used; station and card are in the
        // table's numbering.
        const model::CommLinkSlot* s = e_.table_->slot(station, card);
        return s && s->used;
    }
    int terminalKind(int station, int card, int t) const override
    {
        // The layout's terminal index is shifted by 11 as in endOf; a missing entry reads as kind
        // 0.
        const model::CommLinkTerminal* r = e_.table_->terminal(station, card, t + 11);
        return r ? r->kind : 0;
    }
    // The table is rebuilt after the move.
    void moveUnitLinks(int, int, int, int) override {}
    // Layout card numbers are one below the unit's, so layout card 0 selects unit card 1.
    void selectUnit(int station, int card) override { e_.select(station, card + 1); }
    void makeConnection(const model::ConnectEnds&) override {}
    void setModified() override { e_.host_.setModified(); }

private:
    DenTanEditor& e_;
};

// Initialisation order matters: blockHost_ must exist before blocks_, which is given a reference
// to it, and layoutHost_ before layout_. openLayers runs last, once every member is set.
DenTanEditor::DenTanEditor(model::UnitContext& unit, model::CStationUndo& undo, model::CBlockUndo& blockUndo,
                           model::Prompt& prompt, editors::SystemCommands& system, DenTanHost& host)
    : unit_(unit), undo_(undo), prompt_(prompt), system_(system), host_(host),
      table_(std::make_unique<model::CommLinkTable>()), blockHost_(std::make_unique<BlockHost>(*this)),
      blocks_(std::make_unique<editors::blocks::BlockListEditor>(unit, blockUndo, prompt, *blockHost_))
{
    blocks_->terminalFlag = true;
    layoutHost_ = std::make_unique<LayoutHostImpl>(*this);
    layout_ = std::make_unique<model::CSysLayoutEditor>(*layoutHost_);
    layerUndo_ = std::make_unique<StationLayerUndo>(undo_);
    openLayers();
}

DenTanEditor::~DenTanEditor() = default;

// Card 0 is the station itself and card c+1 is the view's card c. The model calls that follow,
// such as LoadUnitBlocks, modelStartsWith and the undo records, are always preceded by the select
// that picks their unit.
void DenTanEditor::select(int station, int card)
{
    unit_.g_curStation = station;
    unit_.g_curCard = card;
    unit_.SelectCurrentUnit();
}

model::WriteReport DenTanEditor::writeReport()
{
    // The lambda captures this, so a report must not outlive the editor; each edit builds its own.
    return {&prompt_, [this] { host_.setModified(); }};
}

void DenTanEditor::rebuild()
{
    // The current station and card are saved because building the table may move them. They are
    // restored afterwards, and the unit is reselected only when both are non-negative, so a "no
    // unit" state is kept without selecting anything.
    const int station = unit_.g_curStation, card = unit_.g_curCard;
    model::BuildCommConnectionTable(unit_, *table_);
    unit_.g_curStation = station;
    unit_.g_curCard = card;
    if (station >= 0 && card >= 0) unit_.SelectCurrentUnit();
    host_.tableRebuilt(*table_);
}

namespace {

// What a box or terminal of the table holds: its unit's model, and the terminal's block kind
// and whether it is connected; empty when the unit is gone or the terminal holds no block.
std::string holding(const model::CommLinkTable& table, const UnitRef& u, int index, bool linked)
{
    const model::CommLinkSlot* slot = u.valid() ? table.slot(u.station, u.card) : nullptr;
    if (!slot || !slot->used) return {};
    // The key is the unit's model text, then for a terminal one digit for its kind, e.g. model
    // "ABC" with a kind-3 terminal gives "ABC3"; a negative index gives the box key alone.
    std::string s(slot->kind.data(), slot->kind.size());
    if (index < 0) return s;
    const model::CommLinkTerminal* r = table.terminal(u.station, u.card, index + 11);
    if (!r || r->kind == 0 || (linked && r->link == 0)) return {};
    return s + static_cast<char>('0' + r->kind);
}

}  // namespace

void DenTanEditor::followProject()
{
    // Every mark's key is taken before the rebuild, while the table still reflects the old files,
    // so it can be compared with the same key afterwards.
    const auto what = [this](const TerminalRef& t, bool linked) { return holding(*table_, t.unit, t.index, linked); };
    std::vector<std::string> pending, jumps, boxes;
    for (const PendingJump& j : pending_) pending.push_back(what(j.terminal, false));
    for (const PendingJump& j : selectedJumps_) jumps.push_back(what(j.terminal, false));
    for (const UnitRef& u : boxes_) boxes.push_back(holding(*table_, u, -1, false));
    const std::string line = what(selected_, true), start = what(start_, false);
    rebuild();
    // A mark stays where its terminal or box holds what it held (or came with the change, as an undo brings it).
    const auto still = [](const std::string& before, const std::string& now) {
        // An empty key now always drops the mark. An empty key before keeps any new content, e.g.
        // a mark on a then-empty terminal that now holds a block. Otherwise the keys must match
        // exactly, so "ABC3" becoming "ABC1" drops it.
        return !now.empty() && (before.empty() || before == now);
    };
    // This relies on before having one entry per list item in the same order, which holds because
    // it was built from the same list above.
    const auto keep = [&](std::vector<PendingJump>& list, const std::vector<std::string>& before) {
        std::vector<PendingJump> kept;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (still(before[i], what(list[i].terminal, false))) kept.push_back(list[i]);
        list = std::move(kept);
    };
    keep(pending_, pending);
    keep(selectedJumps_, jumps);
    std::vector<UnitRef> keptBoxes;
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (still(boxes[i], holding(*table_, boxes_[i], -1, false))) keptBoxes.push_back(boxes_[i]);
    boxes_ = std::move(keptBoxes);
    // The selected line is keyed with linked set, so it goes when its terminal loses the link even
    // if the block stays.
    if (!still(line, what(selected_, true))) selected_ = {};
    // In mode 5 start_ is empty, so its key is always empty and a waiting PC link is always
    // cancelled here.
    if (linkMode_ != 0 && !still(start, what(start_, false))) cancelLine();
}

int DenTanEditor::kindAt(const TerminalRef& t) const
{
    // An invalid terminal and a missing table entry both read as kind 0, which every caller
    // refuses.
    if (!t.valid()) return 0;
    const model::CommLinkTerminal* r = table_->terminal(t.unit.station, t.unit.card, t.index + 11);
    return r ? r->kind : 0;
}

bool DenTanEditor::connect(model::CommLinkEditState& edit)
{
    // The current line format and colour serve both as the new connection's value and as its
    // defaults.
    edit.value = format_;
    edit.colour = colour_;
    edit.defaultValue = format_;
    edit.defaultColour = colour_;
    // The receiving end's station is recorded whole: its items and connection file
    // change; so is the station a received value is re-transmitted to.
    std::vector<int> stations{edit.b->station};
    if (edit.c && edit.c->station != edit.b->station) stations.push_back(edit.c->station);
    int made = 0;
    model::EditWrites writes(writeReport());
    {
        // The step object brackets every record below as one undo step and closes at the end of
        // this block, before the table is rebuilt.
        model::UndoStep<model::CStationUndo> step(undo_);
        bool recorded = true;
        for (int s : stations) {
            // Every station's before-image is taken before anything is written; if one fails, the
            // loop stops and no connection is attempted.
            select(s, 0);
            if (!(recorded = undo_.RecordBefore(model::kStationWhole + 1, prompt_))) break;
        }
        // A station with a damaged unit file takes no link: its Undo could not give it back.
        if (recorded) made = model::MakeCommConnection(unit_, *table_, edit, prompt_, writes);
        // What a connection cut short by a failed write did store is a step too, so Undo takes it back.
        if (made == 1 || writes.wrote())
            for (int s : stations) {
                select(s, 0);
                undo_.Record(model::kStationWhole);
            }
    }
    // The loop and the connection service leave other units selected, so the receiving station
    // becomes current again.
    select(edit.b->station, 0);
    // A refused connection wrote nothing; its first half never reaches the history.
    // The table comes again from the files, so the view shows what they hold.
    rebuild();
    // Only a result of 1 counts as a made connection.
    return made == 1;
}

bool DenTanEditor::clickTerminal(const TerminalRef& t)
{
    // While online no terminal click edits anything, and a terminal without a block is ignored.
    if (host_.online() || !t.valid()) return false;
    const int kind = kindAt(t);
    if (kind == 0) return false;
    // The mode is cleared before the kind test, so a click on a sending terminal ends the PC wait
    // without a link. A kind 3 terminal gives pattern 6 and kind 1 pattern 7.
    if (linkMode_ == 5) {
        linkMode_ = 0;
        if (!receives(kind)) return false;
        model::CommLinkEditState edit = model::CommLinkEditState::ToPc(kind == 3 ? 6 : 7, endOf(t));
        return connect(edit);
    }
    if (linkMode_ == 0) {
        // The table maps the terminal kind to a line mode: kind 3 starts mode 1, kind 4 mode 2,
        // kind 1 mode 3 and kind 2 mode 4. Starting a line writes nothing, so the result is false.
        static const int kModeOfKind[] = {0, 3, 4, 1, 2};
        linkMode_ = kModeOfKind[kind];
        start_ = t;
        points_.clear();
        return false;
    }
    // The far end must complete the pair: CAI-CAO or CDI-CDO.
    static const int kFarKind[] = {0, 4, 3, 2, 1};
    // A click on the start terminal again does nothing, and the line stays open.
    if (t == start_) return false;
    // A receiving terminal to another of its kind: the start re-transmits what it received.
    if ((linkMode_ == 1 || linkMode_ == 3) && kind == kindAt(start_)) return retransmit(t);
    // Example: in mode 1 the start is kind 3 and the far end must be kind 4. A kind 2 click also
    // sends, so it is ignored. A kind 1 click receives, as the start does, so it is refused with
    // the message and the line is cancelled.
    if (kind != kFarKind[linkMode_]) {
        // A digital terminal to an analog one, or back, is not taken: the line goes on.
        if (receives(kind) == receives(kFarKind[linkMode_])) return false;
        prompt_.message(denmsg::InputToInput, {}, model::Buttons::Ok, model::Icon::Warning);
        cancelLine();
        return false;
    }
    // Direct takes the sending end first and the receiving end second; whether the start receives
    // decides which clicked terminal fills which place.
    const bool startReceives = linkMode_ == 1 || linkMode_ == 3;
    model::CommLinkEditState edit = model::CommLinkEditState::Direct(linkMode_, endOf(startReceives ? t : start_),
                                                                     endOf(startReceives ? start_ : t));
    // The points run from the receiving end to the sending end.
    std::vector<std::pair<int, int>> pts = points_;
    // Points are stored in click order from the start; when the start sends, clicks at A then B
    // are passed as B, A.
    if (!startReceives) std::reverse(pts.begin(), pts.end());
    // addBreakPoint already caps points_ at kMaxBreakPoints, so the clamp only guards the
    // fixed-size point arrays.
    edit.pointCount = static_cast<int>(std::min<std::size_t>(pts.size(), kMaxBreakPoints));
    for (int i = 0; i < edit.pointCount; ++i) {
        edit.pointX[static_cast<std::size_t>(i)] = pts[static_cast<std::size_t>(i)].first;
        edit.pointY[static_cast<std::size_t>(i)] = pts[static_cast<std::size_t>(i)].second;
    }
    // The drawing state is cleared before connect, so the editor is idle even when the connection
    // is refused.
    linkMode_ = 0;
    points_.clear();
    start_ = {};
    return connect(edit);
}

bool DenTanEditor::retransmit(const TerminalRef& t)
{
    // Mode 1 gives pattern 8 and mode 3 pattern 9; the start is the re-transmitting end and t the
    // new receiver.
    model::CommLinkEditState edit =
        model::CommLinkEditState::Retransmit(linkMode_ == 1 ? 8 : 9, endOf(start_), endOf(t));
    // The points run from the new receiving end back to the re-transmitting one.
    std::vector<std::pair<int, int>> pts(points_.rbegin(), points_.rend());
    edit.pointCount = static_cast<int>(std::min<std::size_t>(pts.size(), kMaxBreakPoints));
    for (int i = 0; i < edit.pointCount; ++i) {
        edit.pointX[static_cast<std::size_t>(i)] = pts[static_cast<std::size_t>(i)].first;
        edit.pointY[static_cast<std::size_t>(i)] = pts[static_cast<std::size_t>(i)].second;
    }
    // The line is cancelled only after the edit has been built, since building it reads start_ and
    // points_.
    cancelLine();
    return connect(edit);
}

bool DenTanEditor::addBreakPoint(int x, int y)
{
    // Only a line being drawn (modes 1 to 4) takes points. Only a repeat of the last point is
    // refused; earlier points may recur.
    if (linkMode_ < 1 || linkMode_ > 4) return false;
    if (points_.size() >= static_cast<std::size_t>(kMaxBreakPoints)) return false;
    if (!points_.empty() && points_.back() == std::make_pair(x, y)) return false;
    points_.emplace_back(x, y);
    return true;
}

void DenTanEditor::stepBack()
{
    if (linkMode_ == 0) return;
    // With no points left the whole line is cancelled; in mode 5 this ends the PC wait.
    if (!points_.empty()) points_.pop_back();
    else cancelLine();
}

void DenTanEditor::cancelLine()
{
    linkMode_ = 0;
    points_.clear();
    start_ = {};
}

void DenTanEditor::pcSetting(const TerminalRef& t)
{
    // The selected line is deleted before anything else, even when the click then only cancels a
    // wait.
    if (host_.online() || kindAt(t) == 0) return;
    if (selected_.valid()) deleteSelectedLine();
    // A line started on a receiving terminal becomes a PC link from that start at once; t only
    // needs to hold a block.
    if (linkMode_ == 1 || linkMode_ == 3) {
        model::CommLinkEditState edit = model::CommLinkEditState::ToPc(linkMode_ == 1 ? 6 : 7, endOf(start_));
        cancelLine();
        connect(edit);
        return;
    }
    if (linkMode_ == 5) {
        linkMode_ = 0;
        return;
    }
    // When idle, or when a line started on a sending terminal, that line is dropped and the next
    // receiving terminal click completes the PC link.
    cancelLine();
    linkMode_ = 5;
}

bool DenTanEditor::deleteSelectedLine()
{
    // The selected terminal is the line's receiving end, and its station is recorded whole.
    if (host_.online() || !selected_.valid()) return false;
    model::CommLinkEditState edit = model::CommLinkEditState::Selected(endOf(selected_));
    edit.defaultValue = format_;
    edit.defaultColour = colour_;
    model::EditWrites writes(writeReport());
    select(selected_.unit.station, 0);
    // If the before-image fails, the selection is kept and nothing is deleted.
    if (!undo_.RecordBefore(model::kStationWhole + 1, prompt_)) return false;
    model::DeleteCommConnection(unit_, *table_, edit, writes);
    select(selected_.unit.station, 0);
    // Record is made only when a file was written. The result is still true after a failed write,
    // whose report already told the user.
    if (writes.wrote()) undo_.Record(model::kStationWhole);
    selected_ = {};
    rebuild();
    return true;
}

bool DenTanEditor::deleteTerminal(const TerminalRef& t)
{
    if (host_.online() || kindAt(t) == 0) return false;
    // The unit card is the view card plus 1 and the group is the terminal index plus 11, the
    // numbering the block calls use.
    const int station = t.unit.station, card = t.unit.card + 1, group = t.index + 11;
    const auto setItem = [](int block, int item, const char* text) {
        // The buffer is zero-filled and four bytes longer than strncpy's limit, so the value
        // always ends in zero bytes even when text fills kItemBytes.
        char value[model::kItemBytes + 4] = {};
        std::strncpy(value, text, model::kItemBytes);
        KRAVinA_Data_Item_Set(block, item, value);
    };
    model::EditWrites writes(writeReport());
    select(station, 0);
    if (!undo_.RecordBefore(model::kStationWhole + 1, prompt_)) return false;
    select(station, card);
    if (unit_.modelStartsWith("TQRC$")) {
        // The parent "TQRC " card before it holds this terminal's settings.
        int parent = -1;
        // The search walks back from card-1 to card 1 and takes the nearest "TQRC " card; if none
        // is found, parent stays -1 and the parent reset is skipped.
        for (int c = card - 1; c >= 1 && parent < 0; --c)
            if (unit_.unitKindName(station, c).rfind("TQRC ", 0) == 0) parent = c;
        model::UnitHead head;
        if (parent >= 0 && model::loadUnit(station, parent, unit_.workFolder, head)) {
            // Example: card 5 with parent 3 gives offset 34, so block 1 items 28 and group+18 are
            // reset. Each index is checked against kItems first.
            const int offset = 17 * (card - parent);
            if (offset - 6 >= 0 && offset - 6 < model::kItems) setItem(1, offset - 6, "00");
            if (group + offset - 16 >= 0 && group + offset - 16 < model::kItems) setItem(1, group + offset - 16, "900000");
            writes.take(model::writeUnit(station, parent, head, unit_.workFolder));
        }
        // Back to the card it started from, whatever happened.
        select(station, card);
    }
    // The block goes whole: its code, its 100 items and its 100 terminals, written
    // from this unit's image as it is now (LoadUnitBlocks reads it).
    unit_.LoadUnitBlocks(1);
    // The group's block entry is emptied, and each of its items and terminals is overwritten with
    // zero bytes.
    unit_.g_unitBlocks[static_cast<std::size_t>(group)] = {};
    const char zeros[24] = {};
    for (int i = 0; i < model::kItems; ++i) KRAVinA_Data_Item_Set(group, i, zeros);
    for (int j = 0; j < model::kTerminals; ++j) KRAVinA_Data_Term_Set(group, j, zeros);
    // The card file is written only if no earlier write in this edit failed; the connection is
    // deleted under the same condition.
    if (writes.ok()) writes.take(model::writeUnit(station, card, model::HeadOfCodes(unit_.g_unitBlocks), unit_.workFolder));
    model::CommLinkEditState edit = model::CommLinkEditState::Selected(endOf(t));
    edit.defaultValue = format_;
    edit.defaultColour = colour_;
    if (writes.ok()) model::DeleteCommConnection(unit_, *table_, edit, writes);
    // Jump labels and the line selection on this terminal are dropped whether or not the writes
    // succeeded.
    std::erase_if(pending_, [&](const PendingJump& j) { return j.terminal == t; });
    std::erase_if(selectedJumps_, [&](const PendingJump& j) { return j.terminal == t; });
    if (selected_ == t) selected_ = {};
    // The station is selected for the closing Record, as for RecordBefore, then the edited card
    // again so it remains current.
    select(station, 0);
    if (writes.wrote()) undo_.Record(model::kStationWhole);
    select(station, card);
    rebuild();
    return writes.settle();
}

bool DenTanEditor::moveBoxes(const std::vector<UnitRef>& units, int dx, int dy)
{
    if (host_.online() || (dx == 0 && dy == 0)) return false;
    const DenTanSheet sheet;
    layout_->ClearRecords();
    for (const UnitRef& u : units) {
        const model::CommLinkSlot* slot = u.valid() ? table_->slot(u.station, u.card) : nullptr;
        if (!slot || !slot->used) continue;
        // Every box stays on the sheet.
        dx = std::clamp(dx, -slot->x, sheet.columns() - kBoxWidth - slot->x);
        dy = std::clamp(dy, 4 - slot->y, sheet.rows() - kBoxBottom - 3 - slot->y);
        model::CardRecord r;
        r.station = u.station;
        r.card = u.card;
        r.x = slot->x;
        r.y = slot->y;
        layout_->SelectCard(r, true);
    }
    // Nothing moves when no selected box is used or the clamping reduced the delta to zero.
    if (!layout_->HasRecords() || (dx == 0 && dy == 0)) return false;
    // The move can change the current unit through selectUnit, so the current station and card are
    // saved here and restored before the rebuild.
    const int station = unit_.g_curStation, card = unit_.g_curCard;
    layout_->BeginDrag(0, 0);
    layout_->SetDragDelta(dx, dy);
    // Only a result of 1 counts as success; the project is marked modified either way.
    const bool ok = layout_->ApplyMove() == 1;
    layout_->EndDrag();
    layout_->ClearRecords();
    unit_.g_curStation = station;
    unit_.g_curCard = card;
    host_.setModified();
    rebuild();
    return ok;
}

bool DenTanEditor::setLineFormat(int format, std::uint32_t colour)
{
    // The format and colour are kept for future lines even when online or with no selection, in
    // which case the result is true.
    format_ = format;
    colour_ = colour;
    if (host_.online() || !selected_.valid()) return true;
    const int station = selected_.unit.station, card = selected_.unit.card + 1, number = selected_.index + 11;
    select(station, 0);
    if (!undo_.RecordBefore(model::kStationWhole + 1, prompt_)) return false;
    // The record is read, then only its value and colour are replaced before writing it back, so
    // its other fields keep their stored contents.
    model::DconImage r = model::readDcon(station, card, number, unit_.workFolder);
    r.value = format;
    r.colour = static_cast<std::int32_t>(colour);
    model::EditWrites writes(writeReport());
    const bool ok = writes.take(model::writeDcon(station, card, number, r, unit_.workFolder));
    select(station, 0);
    // Record is made only after a successful write; the table is rebuilt either way.
    if (ok) undo_.Record(model::kStationWhole);
    rebuild();
    return ok;
}

int DenTanEditor::addJump(const std::string& raw, const TerminalRef& t)
{
    if (host_.online() || !t.valid()) return 0;
    // Seven bytes, never half a double-byte character.
    const std::string name = model::trimDbcs(trim(raw), 7);
    // A blank name is refused without a message.
    if (name.empty()) return 0;
    // The name must differ from every terminal text in the table; each text is compared only up to
    // its first zero byte.
    for (const auto& station : table_->slots)
        for (const auto& slot : station)
            for (const auto& r : slot.terminals)
                if (r.text[0] != 0 && std::string(r.text.data(), ::strnlen(r.text.data(), r.text.size())) == name) {
                    prompt_.message(denmsg::NameExists, {}, model::Buttons::Ok, model::Icon::Warning);
                    return 0;
                }
    // The first label with a name waits as pending (2); a second label with the same name tries to
    // pair.
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const PendingJump& j) { return j.name == name; });
    if (it == pending_.end()) {
        pending_.push_back({name, t, format_, colour_});
        return 2;
    }
    // Here kFarKind is indexed by kind, not mode: 1 pairs with 2 and 3 with 4. E.g. first 3 with
    // second 1 (both receive) gets the input-to-input message, and first 3 with second 2 gets
    // CannotApply.
    const int first = kindAt(it->terminal), second = kindAt(t);
    static const int kFarKind[] = {0, 2, 1, 4, 3};
    linkMode_ = 0;
    if (first == 0 || second != kFarKind[first]) {
        // One input and one output of different kinds (digital and analog) cannot be joined either.
        const bool crossKind = first != 0 && second != 0 && receives(first) != receives(second);
        prompt_.message(crossKind ? denmsg::CannotApply : denmsg::InputToInput, {}, model::Buttons::Ok,
                        model::Icon::Warning);
        return 0;
    }
    const bool firstReceives = receives(first);
    static const int kMode[] = {0, 3, 4, 1, 2};
    model::CommLinkEditState edit = model::CommLinkEditState::Direct(
        kMode[first], endOf(firstReceives ? t : it->terminal), endOf(firstReceives ? it->terminal : t));
    edit.text = name;
    // The label is copied because it is erased by name only after connect succeeds; a failed
    // connect leaves it pending.
    const PendingJump done = *it;
    if (!connect(edit)) return 0;
    pending_.erase(std::find_if(pending_.begin(), pending_.end(), [&](const PendingJump& j) { return j.name == done.name; }));
    std::erase_if(selectedJumps_, [&](const PendingJump& j) { return j.name == done.name; });
    return 1;
}

std::string DenTanEditor::openJumpNames() const
{
    std::string s;
    // Each name is followed by ", ", including the last, e.g. "A, B, ".
    for (const PendingJump& j : pending_) s += j.name + ", ";
    return s;
}

TerminalRef DenTanEditor::canDropBlockAt(int px, int py, int pitch, int sx, int sy, const std::string& block) const
{
    // Drops are refused while online or for a block that is not a communication block
    // (CommBlockKind 0); BlockDropTarget maps the pixel point to a terminal.
    if (host_.online() || CommBlockKind(block) == 0) return {};
    return BlockDropTarget(*table_, px, py, pitch, sx, sy, block);
}

bool DenTanEditor::dropCommBlock(int px, int py, int pitch, int sx, int sy, const std::string& block)
{
    const TerminalRef t = canDropBlockAt(px, py, pitch, sx, sy, block);
    if (!t.valid()) return false;
    // A drop takes the same checks and undo step as a block chosen from the list.
    return applyFunction(t, CommBlockFunction(block));
}

bool DenTanEditor::chooseBlock(const TerminalRef& t)
{
    // Only a terminal without a block can choose one.
    if (host_.online() || !t.valid() || kindAt(t) != 0) return false;
    select(t.unit.station, t.unit.card + 1);
    // An RNH6 box takes no block, as a drop on it.
    if (unit_.modelStartsWith("RNH6")) return false;
    unit_.LoadUnitBlocks(1);
    blocks_->select(t.index + 11);
    blockHost_->chosen.reset();
    blocks_->changeFunction();
    // The choice is taken out and cleared in one step, so a stale choice never carries into the
    // next call.
    const std::optional<std::string> function = std::exchange(blockHost_->chosen, std::nullopt);
    if (!function) return false;
    return applyFunction(t, *function);
}

bool DenTanEditor::applyFunction(const TerminalRef& t, const std::string& function)
{
    // The same numbering as deleteTerminal is used: card plus 1, index plus 11.
    const int station = t.unit.station, card = t.unit.card + 1, group = t.index + 11;
    select(station, card);
    unit_.LoadUnitBlocks(1);
    // The checks come before the undo step.
    if (function.size() < 6 || model::CheckContactCode(unit_, group, function) != 0 ||
        model::CheckTqrqTerminalKind(unit_, *table_, group, function.substr(0, 3)) != 0 ||
        model::CheckTqrcTerminalKind(unit_, *table_, group, function.substr(0, 3)) != 0) {
        prompt_.message(denmsg::CannotApply, {}, model::Buttons::Ok, model::Icon::Warning);
        return false;
    }
    select(station, 0);
    if (!undo_.RecordBefore(model::kStationWhole + 1, prompt_)) return false;
    select(station, card);
    // The card is selected and its blocks are reloaded after the station selection, so
    // changeFunction works on this card's image.
    unit_.LoadUnitBlocks(1);
    blocks_->select(group);
    const auto result = blocks_->changeFunction(function);
    select(station, 0);
    // Only a completed change is recorded and marks the project modified.
    if (result == editors::blocks::EditResult::Done) {
        undo_.Record(model::kStationWhole);
        host_.setModified();
    }
    select(station, card);
    rebuild();
    return result == editors::blocks::EditResult::Done;
}

bool DenTanEditor::dropDevice(int column, int row, const std::string& name, const std::string& version)
{
    if (host_.online()) return false;
    // The host's dialog chooses the slot and version; a cancel refuses the drop.
    const auto place = host_.deviceLayout(name, version);
    if (!place) return false;
    int x = 0, y = 0;
    DeviceDropAnchor(column, row, &x, &y);
    select(place->station, place->card);
    // The drop position is set only around PlaceDevice and cleared afterwards, so later placements
    // do not reuse it.
    system_.setDropPosition(std::make_pair(x, y));
    const auto result = system_.PlaceDevice(false, name, place->version, false);
    system_.setDropPosition(std::nullopt);
    selected_ = {};
    rebuild();
    return result == editors::SystemCommands::Result::Done;
}

bool DenTanEditor::blockSetting(const TerminalRef& t)
{
    if (host_.online() || kindAt(t) == 0) return false;
    select(t.unit.station, t.unit.card + 1);
    // These model prefixes refuse the setting; the "TQRN " prefix includes its trailing space.
    if (unit_.modelStartsWith("TQRN ") || unit_.modelStartsWith("TQRQ") || unit_.modelStartsWith("TQRC$"))
        return false;
    unit_.LoadUnitBlocks(1);
    blocks_->select(t.index + 11);
    const bool done = blocks_->blockSetting() == editors::blocks::EditResult::Done;
    rebuild();
    return done;
}

bool DenTanEditor::removeDevice(const UnitRef& u, bool ask)
{
    if (host_.online() || !u.valid()) return false;
    select(u.station, u.card + 1);
    const auto result = system_.RemoveDevice(ask);
    // A device removed whose files were not all cleared is gone all the same (the failure was told).
    if (result != editors::SystemCommands::Result::Done && result != editors::SystemCommands::Result::Failed)
        return false;
    // Every mark on the removed unit goes: its waiting and selected jumps, its box selection and
    // the selected line.
    std::erase_if(pending_, [&](const PendingJump& j) { return j.terminal.unit == u; });
    std::erase_if(selectedJumps_, [&](const PendingJump& j) { return j.terminal.unit == u; });
    std::erase(boxes_, u);
    if (selected_.unit == u) selected_ = {};
    rebuild();
    return true;
}

bool DenTanEditor::undo()
{
    if (host_.online()) return false;
    // Whether or not the undo is done, selections and any line being drawn are cleared and the
    // table is reloaded.
    const bool done = system_.Undo() == editors::SystemCommands::Result::Done;
    clearSelection();
    cancelLine();
    rebuild();
    return done;
}

bool DenTanEditor::redo()
{
    if (host_.online()) return false;
    // Redo clears and rebuilds in the same way as undo.
    const bool done = system_.Redo() == editors::SystemCommands::Result::Done;
    clearSelection();
    cancelLine();
    rebuild();
    return done;
}

}  // namespace kravin::wiring::comm

/*
 * Records and replays undo snapshots for stations, card slots, box positions, communication
 * connections and layer records. Each Record call builds a StationUndoEntry whose variant image
 * holds the captured state, and save passes even kinds to saveBefore and odd kinds to saveAfter of
 * SnapshotStore. When the store replays an entry, restoreEntry writes the image back into the
 * host's tables, the unit files in the work folder and the library, then marks the project
 * modified; scopesOf names the units and blocks an entry touches. Captures run under an
 * EntryDamageWatch, and a capture that met a damaged file is not saved. Block reads and writes
 * follow the loadUnit of the same slot.
 */
#include "station_undo.h"

#include "KRAVinA.h"
#include "entry_reader.h"

#include <algorithm>
#include <filesystem>

namespace kravin::model {

namespace {

// The table fields of one slot (card 0 = the station itself).
struct SlotFields {
    // References into the host's tables: writing through this changes the tables directly, so it
    // must not outlive them.
    int& kind;
    int& version;
    std::string& text;
    std::string& comment;
    int& x;
    int& y;
    UnresolvedRecord& unresolved;

    SlotRecord read() const { return {kind, version, text, comment, x, y, unresolved}; }
    void write(const SlotRecord& r)
    {
        kind = r.kind;
        version = r.version;
        text = r.unitText;
        comment = r.comment;
        x = r.x;
        y = r.y;
        unresolved = r.unresolved;
    }
};

// Card 0 maps to the station arrays and card n to card index n - 1, while unresolved is indexed by
// card itself; e.g. card 3 uses cardKind[s][2] but unresolved[s][3].
SlotFields fields(SystemConfigTables& t, int s, int card)
{
    const auto si = static_cast<std::size_t>(s);
    auto& unresolved = t.unresolved[si][static_cast<std::size_t>(card)];
    if (card == 0)
        return {t.stationKind[si], t.stationVersion[si], t.stationUnitText[si], t.stationComment[si],
                t.stationX[si],    t.stationY[si],       unresolved};
    const auto ci = static_cast<std::size_t>(card - 1);
    return {t.cardKind[si][ci], t.cardVersion[si][ci], t.cardUnitText[si][ci], t.cardComment[si][ci],
            t.cardX[si][ci],    t.cardY[si][ci],       unresolved};
}

// Card runs 0..kCardSlots inclusive because 0 stands for the station.
bool validUnit(int station, int card) { return station >= 0 && station < kStations && card >= 0 && card <= kCardSlots; }

std::filesystem::path filePath(const std::string& folder, const std::string& name)
{
    return std::filesystem::path(folder) / name;
}

// Errors are kept in ec, so a path that cannot be checked counts as absent.
bool fileExists(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(filePath(folder, name), ec);
}

// std::filesystem::remove reports no error for an absent file, so removing one that is not there
// counts as success.
bool removeFile(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    std::filesystem::remove(filePath(folder, name), ec);
    return !ec;
}

// A unit's layer file as a block, or nothing when the unit has none.
std::optional<std::vector<unsigned char>> readLayer(const std::string& folder, const std::string& name,
                                                    std::size_t size, LayerFileRead read)
{
    // nullopt, not an empty block, marks "no file", so restoreLayer can tell removal from writing.
    if (!fileExists(folder, name)) return std::nullopt;
    std::vector<unsigned char> block(size);
    read(block.data(), folder, name);  // damage shows in the snapshot's watch
    return block;
}

// Puts a layer file back as it was: written, or removed when there was none.
bool restoreLayer(const std::string& folder, const std::string& name,
                  const std::optional<std::vector<unsigned char>>& block, LayerFileWrite write)
{
    // The library writer returns 0 on success.
    if (block) return write(block->data(), folder.c_str(), name.c_str()) == 0;
    // With no saved block, an existing file is removed; if none exists there is nothing to do.
    return !fileExists(folder, name) || removeFile(folder, name);
}

// A string shorter than the prefix compares unequal, so it gives false.
bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

// Card 0 lists 0..kCardSlots; card n lists n - 1..n + 5, clipped to 1..kCardSlots, so card 1 gives
// 1..6 and card 3 gives 2..8 when kCardSlots is at least 8.
std::vector<int> CStationUndo::unitSlots(int card) const
{
    std::vector<int> slots;
    if (card == 0) {
        // A station takes its cards with it (a remote I/O station clears them).
        for (int c = 0; c <= kCardSlots; ++c) slots.push_back(c);
        return slots;
    }
    // The slot before (the left half of a two-slot card) and the five after
    // (a two-slot card's right half, the virtual cards of a TQRQ or TQRC).
    for (int c = std::max(1, card - 1); c <= std::min(kCardSlots, card + 5); ++c) slots.push_back(c);
    return slots;
}

SlotImage CStationUndo::captureSlot(int station, int card)
{
    const std::string folder = host_.workFolder();
    SlotImage img;
    img.station = station;
    img.card = card;
    img.record = fields(host_.tables(), station, card).read();

    // Blocks are read only when the unit loaded; the head is kept for writing the unit back.
    img.dataPresent = loadUnit(station, card, folder, img.head);
    if (img.dataPresent) {
        for (int b = 0; b < kUnitBlocks; ++b) {
            BlockImage block = readBlock(b);
            // Empty blocks are left out; restoreSlot treats any block missing from the list as
            // empty.
            if (!block.empty()) img.blocks.emplace_back(b, std::move(block));
        }
    }
    // A damaged file shows in the snapshot's watch.
    if (fileExists(folder, aconPath(station, card))) img.analog = readAconImage(station, card, folder);
    if (fileExists(folder, dconPath(station, card))) img.comm = readDconImage(station, card, folder);

    img.comments = readLayer(folder, commentFileName(station, card), kCommentBlockBytes, ReadCommentEntry);
    img.figures = readLayer(folder, figureFileName(station, card), kFigureBlockBytes, ReadFigureEntry);
    return img;
}

bool CStationUndo::restoreSlot(const SlotImage& img)
{
    const std::string folder = host_.workFolder();
    const int station = img.station, card = img.card;
    // A damaged unit file is not written over: the slot stays as it is, the step fails.
    UnitHead head;
    const bool hadData = loadUnit(station, card, folder, head);
    // This check comes before the table write below, so a refused slot leaves the tables unchanged
    // as well.
    if (!hadData && CheckUnitEntry(station, libraryCard(card), folder)) return false;
    // The table entry is restored even if a file write below then fails.
    fields(host_.tables(), station, card).write(img.record);
    bool ok = true;

    // Unit data: every block as saved, the rest empty.
    if (img.dataPresent || hadData) {
        auto saved = img.blocks.begin();
        const BlockImage empty;
        for (int b = 0; b < kUnitBlocks; ++b) {
            // Blocks were captured in ascending order, so one iterator walks them; with saved
            // blocks {2, 5}, blocks 2 and 5 take their images and every other block is emptied.
            const bool have = saved != img.blocks.end() && saved->first == b;
            const BlockImage& target = have ? saved->second : empty;
            if (have) ++saved;
            // Only blocks that differ are put back.
            if (!(readBlock(b) == target)) putBlock(b, target);
        }
        // A snapshot without data removes the unit file; `&& ok` keeps any earlier failure.
        ok = img.dataPresent ? writeUnit(station, card, img.head, folder) && ok
                             : removeFile(folder, unitDataPath(station, card)) && ok;
    }

    // Connection files byte for byte; the library's cached image follows, also for a
    // file that is removed.
    if (img.analog || fileExists(folder, aconPath(station, card)))
        ok = writeAconImage(station, card, img.analog, folder) && ok;
    if (img.comm || fileExists(folder, dconPath(station, card)))
        ok = writeDconImage(station, card, img.comm, folder) && ok;

    ok = restoreLayer(folder, commentFileName(station, card), img.comments, KRAVinA_Comment_Write) && ok;
    ok = restoreLayer(folder, figureFileName(station, card), img.figures, KRAVinA_Tenbyou_Write) && ok;
    return ok;
}

std::optional<TerminalImage> CStationUndo::captureTerminal(int station, int card, int terminal)
{
    // Terminals are 11..26; anything else, or an invalid unit, records nothing.
    if (!validUnit(station, card) || terminal < 11 || terminal > 26) return std::nullopt;
    const std::string folder = host_.workFolder();
    TerminalImage img;
    img.station = station;
    img.card = card;
    img.terminal = terminal;
    img.record = readDcon(station, card, terminal, folder);

    // A slot taken by a TQRC card keeps its links in block 1 of the owning card.
    const auto& masters = host_.masters();
    auto& tables = host_.tables();
    // A kind of 0 or at least kKindEntries gives an empty name, which matches no prefix below.
    auto kindName = [&](int c) {
        const int k = c == 0 ? tables.stationKind[static_cast<std::size_t>(station)]
                             : tables.cardKind[static_cast<std::size_t>(station)][static_cast<std::size_t>(c - 1)];
        const auto& master = c == 0 ? masters.station : masters.card;
        return k > 0 && k < kKindEntries ? master.name[static_cast<std::size_t>(k)] : std::string();
    };
    img.holderCard = card;
    img.block = terminal;
    std::vector<int> itemIndexes;
    if (card > 0 && startsWith(kindName(card), "TQRC$")) {
        int owner = card - 1;
        while (owner > 0 && !startsWith(kindName(owner), "TQRC ")) --owner;
        if (owner > 0) {
            img.holderCard = owner;
            img.block = 1;
            // E.g. terminal 11 one slot right of the owner gives 11 + 17 - 16 = 12; two slots
            // right gives 29. An index outside 0..kBlockItems - 1 is skipped below.
            itemIndexes.push_back(terminal + 17 * (card - owner) - 16);
        }
    }
    if (itemIndexes.empty())
        for (int i = 0; i < kBlockItems; ++i) itemIndexes.push_back(i);
    loadUnit(station, img.holderCard, folder, img.head);
    for (int i : itemIndexes) {
        if (i < 0 || i >= kBlockItems) continue;
        std::array<char, kItemBytes> item{};
        // The buffer is zeroed before the library fills it.
        KRAVinA_Data_Item_Get(img.block, i, item.data());
        img.items.emplace_back(i, item);
    }
    return img;
}

bool CStationUndo::restoreTerminal(const TerminalImage& img)
{
    const std::string folder = host_.workFolder();
    // The terminal record is written first; its failure is kept in ok, and the items are written
    // all the same.
    bool ok = writeDcon(img.station, img.card, img.terminal, img.record, folder);
    UnitHead current;
    // Only the load matters here: current is not used, and the unit is written back with the saved
    // head.
    loadUnit(img.station, img.holderCard, folder, current);
    for (const auto& [i, item] : img.items) KRAVinA_Data_Item_Set(img.block, i, item.data());
    return writeUnit(img.station, img.holderCard, img.head, folder) && ok;
}

// Units entries name each captured slot whole; connection entries name the holder's blocks
// 0..kUnitBlocks - 1 plus the terminal's block. Other images give no scopes.
UnitScopes CStationUndo::scopesOf(const StationUndoEntry& e) const
{
    UnitScopes scopes;
    if (const auto* u = std::get_if<StationUndoEntry::Units>(&e.image)) {
        for (const SlotImage& slot : u->slots) scopes.push_back(UnitScope::Whole(slot.station, slot.card));
    } else if (const auto* c = std::get_if<StationUndoEntry::Connection>(&e.image)) {
        // The restore writes the holder's whole head back with the link's items.
        for (const TerminalImage& end : c->ends) {
            scopes.push_back(UnitScope::Blocks(end.station, end.holderCard, 0, kUnitBlocks - 1));
            scopes.push_back(UnitScope::Block(end.station, end.card, end.terminal));
        }
    }
    return scopes;
}

bool CStationUndo::save(int kind, StationUndoEntry entry)
{
    // E.g. kind 2 is kept as a before-state and always succeeds; kind 1 returns saveAfter's
    // result.
    if (kind % 2 == 0) {
        saveBefore(kind, std::move(entry));
        return true;
    }
    return saveAfter(kind, std::move(entry));
}

bool CStationUndo::Record(int kind)
{
    const int pk = PairKind(kind);
    const int station = host_.currentStation(), card = host_.currentCard();
    // The entry keeps the paired kind, not the kind passed in.
    StationUndoEntry entry{pk, station, card, {}};
    switch (pk) {
    case kStationUnit:
    case kStationWhole: {
        if (!validUnit(station, card)) return false;
        StationUndoEntry::Units units;
        // A snapshot with a damaged file in it would write what little was read back as whole.
        const EntryDamageWatch damage;
        for (int c : unitSlots(pk == kStationWhole ? 0 : card)) units.slots.push_back(captureSlot(station, c));
        // A damaged file seen during any capture drops the whole entry.
        if (damage.seen()) return false;
        entry.image = std::move(units);
        // Makes the recorded unit current again after the captures, which loaded each slot in
        // turn.
        host_.selectUnit(station, pk == kStationWhole ? 0 : card);
        break;
    }
    case kStationLinkFirst:
    case kStationLinkSecond:
    case kStationLinkCurrent: {
        // card - 1 is used because RecordConnection adds 1 back; the station (card 0) becomes -1,
        // a station selection.
        if (pk == kStationLinkCurrent) return RecordConnection(kind, {station, card - 1, host_.currentGroup()});
        UndoView* view = host_.activeView();
        // Links at a selection can only be recorded while the active view is the communication
        // view.
        if (!view || view->kind() != WiringViewKind::Comm) return false;
        return RecordConnection(kind, view->terminalSelection(pk == kStationLinkFirst ? 1 : 2));
    }
    default:
        return false;
    }
    return save(kind, std::move(entry));
}

bool CStationUndo::RecordBefore(int kind, Prompt& prompt)
{
    const StepDamage damage;
    Record(kind);
    // Record's own result is ignored: only damage seen during the step refuses the change, so an
    // entry that was simply not recorded still lets it proceed.
    return !damage.refuse(prompt);
}

bool CStationUndo::RecordConnection(int kind, const TerminalSelection& sel)
{
    const int pk = PairKind(kind);
    if (pk != kStationLinkFirst && pk != kStationLinkSecond && pk != kStationLinkCurrent) return false;
    const int station = host_.currentStation(), card = host_.currentCard();
    StationUndoEntry::Connection conn;
    const EntryDamageWatch damage;
    // The selection numbers cards from -1 for the station; + 1 turns that into slot numbering.
    auto end = captureTerminal(sel.station, sel.card + 1, sel.terminal);
    if (!end) return false;
    conn.ends.push_back(std::move(*end));
    // Only a station end looks for its other end; if that lookup or capture fails, the entry keeps
    // one end.
    if (sel.card == -1) {
        if (auto target = host_.linkTarget(sel.station, sel.card, sel.terminal))
            if (auto other = captureTerminal(target->station, target->card + 1, target->terminal))
                conn.ends.push_back(std::move(*other));
    }
    // The current unit is made current again before the damage check, so this happens even when
    // the entry is dropped.
    host_.selectUnit(station, card);
    if (damage.seen()) return false;
    return save(kind, {pk, station, card, std::move(conn)});
}

bool CStationUndo::RecordPosition(int kind, int station, int card)
{
    if (PairKind(kind) != kStationPosition || !validUnit(station, card)) return false;
    const SlotFields f = fields(host_.tables(), station, card);
    return save(kind, {kStationPosition, station, card, StationUndoEntry::Position{station, card, f.x, f.y}});
}

bool CStationUndo::RecordComment(int kind, int slot, const CommentRecord& record)
{
    // Comment kinds are checked as the range 13..16, covering both the add and change pairs.
    if (kind < 13 || kind > 16) return false;
    return save(kind, {PairKind(kind), host_.currentStation(), host_.currentCard(), CommentSlot{slot, record}});
}

bool CStationUndo::RecordLink(int kind, const LinkRecord& record)
{
    if (PairKind(kind) != kStationLinkRecord) return false;
    return save(kind, {kStationLinkRecord, host_.currentStation(), host_.currentCard(), record});
}

bool CStationUndo::RecordFigure(int kind, int slot, const FigureRecord& record)
{
    if (PairKind(kind) != kStationFigure) return false;
    return save(kind, {kStationFigure, host_.currentStation(), host_.currentCard(), FigureSlot{slot, record}});
}

bool CStationUndo::restoreEntry(const StationUndoEntry& e, bool)
{
    bool ok = true;
    UndoView* view = host_.activeView();
    // Only the communication view is handed on for layer images; any other view counts as none.
    if (view && view->kind() != WiringViewKind::Comm) view = nullptr;

    if (const auto* units = std::get_if<StationUndoEntry::Units>(&e.image)) {
        // Every slot is attempted even after one fails; ok collects the failures.
        for (const auto& slot : units->slots) ok = restoreSlot(slot) && ok;
        if (!units->slots.empty()) host_.selectUnit(e.station, e.kind == kStationWhole ? 0 : e.card);
    } else if (const auto* p = std::get_if<StationUndoEntry::Position>(&e.image)) {
        SlotFields f = fields(host_.tables(), p->station, p->card);
        f.x = p->x;
        f.y = p->y;
        // The header record carries the position too; write it at once.
        char kind[9] = {}, text[6] = {}, version[5] = {}, comment[33] = {};
        int x = 0, y = 0;
        const std::string folder = host_.workFolder();
        // Reads the header record for its other fields, then rewrites it with the new x and y; if
        // the read fails, the update is skipped. The table position has already changed either
        // way.
        ok = KRAVinA_Proj_Get_Sys(p->station, libraryCard(p->card), kind, text, version, comment, &x, &y) == 0 &&
             KRAVinA_Proj_Update_Sys(1, p->station, libraryCard(p->card), kind, text, version, comment, p->x, p->y,
                                     folder.c_str()) == 0;
    } else if (const auto* conn = std::get_if<StationUndoEntry::Connection>(&e.image)) {
        for (const auto& end : conn->ends) ok = restoreTerminal(end) && ok;
        host_.selectUnit(e.station, e.card);
    } else if (const auto restored = RestoreViewImage(view, e.image)) {
        ok = *restored;
    }
    // Set whatever the outcome, including partial failures.
    host_.setModified();
    return ok;
}

}  // namespace kravin::model

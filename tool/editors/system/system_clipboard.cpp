/*
 * Moves cards, two-slot pairs and whole remote I/O stations between the system configuration
 * tables and a ClipboardPort as encoded images. A copy selects each unit in turn, fills the work
 * record, and reads its codes, comments and figures into a UnitImage. It then selects the user's
 * slot again. Move copies, reads the clipboard back, and clears the source only when the bytes
 * match. A paste first decodes and checks the whole image and runs the placement checks; only then
 * does it open an undo record, clear the target slots, update the tables, write each unit's files,
 * close the record and call finish.
 */
#include "system_clipboard.h"

#include "KRAVinA.h"
#include "comment_layer.h"
#include "connections.h"
#include "file_writes.h"
#include "entry_reader.h"
#include "figure_layer.h"
#include "system_commands.h"
#include "system_view_logic.h"
#include "unit_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kravin::editors {

namespace {

using sysclip::UnitImage;

// Reads a fixed-width text field that may have no terminating NUL. The string ends at the first
// NUL or after width bytes, whichever comes first, so a full 8-byte field gives 8 characters.
std::string fieldText(const unsigned char* at, std::size_t width)
{
    const auto* c = reinterpret_cast<const char*>(at);
    return std::string(c, ::strnlen(c, width));
}

}  // namespace

SystemClipboard::SystemClipboard(model::UnitContext& unit, model::CStationUndo& undo, model::Prompt& prompt,
                                 ClipboardPort& port, SystemClipboardHooks hooks)
    : unit_(unit), undo_(undo), prompt_(prompt), port_(port), hooks_(std::move(hooks))
{
}

void SystemClipboard::select(int station, int card)
{
    // Makes (station, card) the current unit. Later table and KRAVinA calls in this class act on
    // whatever unit was selected last, which is why the methods select again so often.
    unit_.g_curStation = station;
    unit_.g_curCard = card;
    unit_.SelectCurrentUnit();
    if (hooks_.unitChanged) hooks_.unitChanged();
}

std::string SystemClipboard::cardKindName(int kind) const
{
    // Kind 0 marks an empty slot, and indexes at or past kKindEntries lie outside the master. Both
    // give an empty name, which callers read as an absent or unknown kind.
    if (kind <= 0 || kind >= model::kKindEntries) return {};
    return unit_.masters.card.name[static_cast<std::size_t>(kind)];
}

SystemClipboard::Result SystemClipboard::notice(int id, Result result)
{
    prompt_.message(id, {}, model::Buttons::Ok, model::Icon::Warning);
    return result;
}

SystemClipboard::Result SystemClipboard::refusedWaiting()
{
    if (hooks_.waitCursor) hooks_.waitCursor(false);
    return Result::Refused;
}

void SystemClipboard::finish()
{
    if (hooks_.setModified) hooks_.setModified();
    if (hooks_.invalidate) hooks_.invalidate();
    if (hooks_.rebuildDisplayData) hooks_.rebuildDisplayData();
}

void SystemClipboard::position(int station, int card)
{
    // Without a defaultPosition hook the slot lands at 0,0. Card 0 writes the station's
    // coordinates; card k writes index k-1 of the card arrays, so card 1 uses cardX[station][0].
    int x = 0, y = 0;
    if (hooks_.defaultPosition) hooks_.defaultPosition(station, card, &x, &y);
    auto& t = unit_.tables;
    if (card == 0) {
        t.stationX[station] = x;
        t.stationY[station] = y;
    } else {
        t.cardX[station][card - 1] = x;
        t.cardY[station][card - 1] = y;
    }
}

// ---- copy ----

UnitImage SystemClipboard::captureUnit(int station, int card)
{
    // The unit must be selected first, because FillSystemWorkRecord fills from the current unit.
    // The card number read back is kept for workRecordHasCard. The selection stays on the captured
    // unit, so callers select the user's slot afterwards.
    select(station, card);
    std::vector<unsigned char> record(model::workrecord::size);
    unsigned char* r = record.data();
    model::FillSystemWorkRecord(unit_, r);
    UnitImage u;
    u.station = sysclip::get32(r + model::workrecord::station);
    u.card = sysclip::get32(r + model::workrecord::card);
    workRecordCard_ = u.card;
    u.kind = sysclip::get32(r + model::workrecord::kindIndex);
    u.version = sysclip::get32(r + model::workrecord::versionIndex);
    // The unit text comes from the tables rather than the record, cut to kUnitTextMax characters;
    // card 0 reads the station's text.
    const std::string& text = card == 0 ? unit_.tables.stationUnitText[station] : unit_.tables.cardUnitText[station][card - 1];
    u.unitText = text.substr(0, sysclip::kUnitTextMax);
    // The body is the code area followed by the block data and the analog lines, copied raw from
    // the codes offset; writeUnit reads it back with the same layout.
    std::memcpy(u.body.data(), r + model::workrecord::codes, sysclip::kBodyBytes);
    const std::string folder = unit_.workFolder;
    model::ReadCommentEntry(u.comments.data(), folder, model::commentFileName(station, card));
    model::ReadFigureEntry(u.figures.data(), folder, model::figureFileName(station, card));
    return u;
}

bool SystemClipboard::copyCard(std::string& format, std::string& object)
{
    const int s = unit_.g_curStation, card = unit_.g_curCard;
    const std::string model(unit_.model());
    // A copy with a damaged file in it would carry what little was read as the card.
    const model::StepDamage damage;
    bool ok = true;
    // QV200W and QV210W cards take two slots and go as a pair under their own format; every other
    // card goes alone under kClipCardFormat.
    if (modelIs(model, "QV200W") || modelIs(model, "QV210W")) {
        const bool qv210w = modelIs(model, "QV210W");
        format = qv210w ? kClipQv210wFormat : kClipQv200wFormat;
        ok = copyPair(qv210w, object);
    } else {
        format = kClipCardFormat;
        object = sysclip::EncodeCard(captureUnit(s, card));
        select(s, card);
    }
    // refuse is asked even when the pair copy already failed; a true answer fails the whole copy,
    // so nothing reaches the clipboard.
    return !damage.refuse(prompt_) && ok;
}

bool SystemClipboard::copyPair(bool, std::string& object)
{
    const int s = unit_.g_curStation, card = unit_.g_curCard;
    const bool right = isSecondHalf(model::fieldView(unit_.g_curUnitText));
    // A pair always starts at its left-hand slot. For example, selecting the right half in slot 6
    // gives left 5 and captures slots 5 and 6. A pair whose right slot would pass kCardSlots is
    // not copied.
    const int left = right ? card - 1 : card;
    if (left < 1 || left + 1 > model::kCardSlots) return false;
    copiedHalf_ = right ? 1 : 0;
    sysclip::PairImage pair;
    for (int k = 0; k < 2; ++k) {
        // A half without a card still names its slot; the paste refuses it.
        pair.slots[k].station = s;
        pair.slots[k].card = left + k;
        // Only occupied slots are captured; cardKind is indexed from 0, hence left - 1 + k.
        if (unit_.tables.cardKind[s][left - 1 + k] > 0) pair.slots[k] = captureUnit(s, left + k);
    }
    object = sysclip::EncodePair(pair);
    select(s, card);
    return true;
}

SystemClipboard::Result SystemClipboard::Copy()
{
    const int s = unit_.g_curStation, card = unit_.g_curCard;
    // Card slots run 1..kCardSlots and card 0 is the station column. Only stations other than 0
    // can be copied as a station. Empty slots and failed copies return Nothing and leave the
    // clipboard as it was.
    if (s < 0 || s >= model::kStations || card < 0 || card > model::kCardSlots) return Result::Nothing;
    if (card == 0) return s != 0 ? CopyStation() : Result::Nothing;
    if (unit_.tables.cardKind[s][card - 1] <= 0) return Result::Nothing;
    std::string format, object;
    if (!copyCard(format, object)) return Result::Nothing;
    port_.put(format, object);
    return Result::Done;
}

SystemClipboard::Result SystemClipboard::CopyStation()
{
    const int s = unit_.g_curStation;
    if (s < 0 || s >= model::kStations || unit_.tables.stationKind[s] <= 0) return Result::Nothing;
    auto& t = unit_.tables;
    sysclip::StationImage image;
    image.station = s;
    image.kind = t.stationKind[s];
    image.version = t.stationVersion[s];
    image.unitText = t.stationUnitText[s].substr(0, sysclip::kUnitTextMax);
    int x = 0, y = 0;
    // The copy carries the slot's default box position, not the station's current coordinates.
    if (hooks_.defaultPosition) hooks_.defaultPosition(s, 0, &x, &y);
    image.x = x;
    image.y = y;
    // Slots without a card go as zero-filled entries.
    for (auto& entry : image.cards) entry.emplace();
    const model::StepDamage damage;
    // The loop stops at the first slot without a card, so any card after a gap stays a zero-filled
    // entry as well.
    for (int card = 1; card <= model::kCardSlots && t.cardKind[s][card - 1] > 0; ++card)
        image.cards[static_cast<std::size_t>(card - 1)] = captureUnit(s, card);
    // When refuse returns true nothing is put on the clipboard. The station is selected again in
    // both outcomes, because each captureUnit moved the selection to a card.
    if (damage.refuse(prompt_)) {
        select(s, 0);
        return Result::Refused;
    }
    port_.put(kClipStationFormat, sysclip::EncodeStation(image));
    select(s, 0);
    return Result::Done;
}

// ---- move ----

SystemClipboard::Result SystemClipboard::Move()
{
    const int s = unit_.g_curStation, card = unit_.g_curCard;
    if (s < 0 || s >= model::kStations || card < 1 || card > model::kCardSlots) return Result::Nothing;
    if (unit_.tables.cardKind[s][card - 1] <= 0) return Result::Nothing;
    std::string format, object;
    if (!copyCard(format, object)) return Result::Nothing;
    port_.put(format, object);
    // The source goes only when the clipboard gives the copy back whole.
    const std::optional<std::string> back = port_.get(format);
    // A missing or different read-back stops here with CopyFailed, before any undo record is
    // opened.
    if (!back || *back != object) return notice(clipmsg::CopyFailed, Result::Failed);

    const bool right = isSecondHalf(model::fieldView(unit_.g_curUnitText));
    // A single card clears its own slot. A pair clears from its left half, and clearSlot takes the
    // right half with it, so cutting the right half at slot 8 clears from slot 7.
    const int first = format == kClipCardFormat ? card : (right ? card - 1 : card);
    select(s, first);
    // The undo record opens with the cleared slot selected. A refusal selects the user's slot
    // again and leaves the copy on the clipboard.
    if (!undo_.RecordBefore(model::kStationUnit + 1, prompt_)) {
        select(s, card);
        return Result::Refused;
    }
    select(s, first);
    const bool cleared = clearSlot(s, first);
    select(s, card);
    undo_.Record(model::kStationUnit);
    select(s, card);
    // finish runs before the failure is reported, so the view is redrawn however clearSlot ended.
    finish();
    if (!cleared) {
        prompt_.message(model::kMsgUnitNotWritten, {}, model::Buttons::Ok, model::Icon::Error);
        return Result::Failed;
    }
    return Result::Done;
}

bool SystemClipboard::clearSlot(int station, int card)
{
    select(station, card);
    // The slots a unit takes with it (the right half, virtual cards, a station's cards).
    std::vector<int> slots{card};
    const std::string model(unit_.model());
    const std::string text(model::fieldView(unit_.g_curUnitText));
    // For example, a QV200W at slot 3 also frees slot 4, and a TQRQ or TQRC card with text "10100"
    // at slot 3 also frees slots 4 and 6.
    if (card > 0 && (modelIs(model, "QV200W") || modelIs(model, "QV210W"))) slots.push_back(card + 1);
    if (card > 0 && (modelIs(model, "TQRQ ") || modelIs(model, "TQRC ")))
        for (int k = 0; k < 5 && k < static_cast<int>(text.size()); ++k)
            if (text[static_cast<std::size_t>(k)] == '1') slots.push_back(card + 1 + k);
    // A V8RTU station frees the card slots its text counts, reading the first character as a hex
    // digit. "A" frees cards 1..10, and a negative value adds none.
    if (card == 0 && modelIs(model, "V8RTU"))
        for (int k = 1; k <= std::max(0, model::hexDigitValue(text.empty() ? '0' : text[0])); ++k) slots.push_back(k);
    bool ok = unit_.ClearUnit(0);
    const std::string folder = unit_.workFolder;
    for (int c : slots) {
        if (c < 0 || c > model::kCardSlots) continue;
        for (const std::string& name : {model::unitDataPath(station, c), model::aconPath(station, c),
                                        model::commentFileName(station, c), model::figureFileName(station, c)}) {
            std::error_code ec;
            // The error_code overload does not throw. Removing a file that does not exist is not
            // an error, so only an existing file that cannot be removed makes the result false.
            std::filesystem::remove(std::filesystem::path(folder) / name, ec);
            if (ec) ok = false;
        }
    }
    return ok;
}

// ---- paste ----

bool SystemClipboard::writeUnit(int station, int card, const UnitImage& u, bool fixItems)
{
    const std::string folder = unit_.workFolder;
    const int lib = card - 1;
    char head[model::kHeadBytes + 12] = {};
    model::ReadUnitEntry(station, lib, head, folder);  // a damaged unit is not written over
    const unsigned char* codes = u.body.data();
    const unsigned char* blocks = codes + sysclip::kCodeBytes;
    // Each block's image holds its X and Y, kBlockItems items of kItemBytes, and kBlockTerms terms
    // at kTermOffset. All of them go to the library through its set calls before the single
    // Data_Write below.
    for (int b = 0; b < model::kUnitBlocks; ++b) {
        const unsigned char* blk = blocks + sysclip::kBlockBytes * b;
        KRAVinA_Data_XY_Set(b, sysclip::get32(blk + sysclip::kXOffset), sysclip::get32(blk + sysclip::kYOffset));
        // The code area holds 5 bytes per block, so block b's code starts at byte 5*b; a zero
        // there means the block has no code.
        const bool noCode = codes[5 * b] == 0;
        for (int i = 0; i < model::kBlockItems; ++i) {
            char item[model::kItemBytes + 1] = {};
            std::memcpy(item, blk + sysclip::kItemBytes * i, model::kItemBytes);
            // With fixItems, item 10 of blocks 81..92 that carry no code is reset to "**".
            if (fixItems && i == 10 && b >= 81 && b <= 92 && noCode) {
                std::memset(item, 0, sizeof item);
                std::memcpy(item, "**", 2);
            }
            // With fixItems, item 51 of block 0 becomes card-1 as one upper-case hex digit, so
            // pasting into slot 12 writes "B".
            if (fixItems && b == 0 && i == 51) {
                std::memset(item, 0, sizeof item);
                std::snprintf(item, sizeof item, "%X", static_cast<unsigned>(card - 1) & 0xF);
            }
            KRAVinA_Data_Item_Set(b, i, item);
        }
        for (int t = 0; t < model::kBlockTerms; ++t) {
            char term[model::kTermBytes + 1] = {};
            std::memcpy(term, blk + sysclip::kTermOffset + sysclip::kTermBytes * t, model::kTermBytes);
            KRAVinA_Data_Term_Set(b, t, term);
        }
    }
    // Only the code area of the header read above is replaced by the copied codes; the rest of
    // that header is kept.
    std::memcpy(head, codes, sysclip::kCodeBytes);
    bool ok = KRAVinA_Data_Write(station, lib, head, folder.c_str()) == 0;

    // Analog lines: every record as copied, the ones without a line empty.
    const unsigned char* lines = blocks + sysclip::kBlockDataBytes;
    bool anyLine = false;
    for (int c = 0; c < model::kUnitBlocks; ++c)
        for (int d = 0; d < model::kBlockItems; ++d) {
            // Line records are laid out 100 per block, so block 2, item 3 is record 203. A
            // negative point count marks a record to skip.
            const unsigned char* line = lines + sysclip::kLineBytes * (100 * c + d);
            const int count = sysclip::get32(line + sysclip::kLinePointsOffset);
            if (count < 0) continue;
            int kind = 0, value = 0, colour = 0;
            char text[KRAVINA_CONNECTION_TEXT_SIZE] = {};
            model::ReadAconEntry(station, lib, c, d, &kind, &value, &colour, text, folder);
            for (int p = 0; p < count; ++p)
                KRAVinA_Acon_Pnt_Set(c, d, p, sysclip::get16(line + sysclip::kLineXOffset + 2 * p),
                                     sysclip::get16(line + sysclip::kLineYOffset + 2 * p));
            const std::string lineText = fieldText(line + sysclip::kLineTextOffset, 8);
            // The call comes before && ok, so every record is still set after an earlier failure.
            // The two 32-bit values at offsets 0 and 4 and up to 8 text characters go with the
            // point count.
            ok = KRAVinA_Acon_Set(station, lib, c, d, count, sysclip::get32(line), sysclip::get32(line + 4),
                                  lineText.c_str()) == 0 && ok;
            anyLine = true;
        }
    if (anyLine) ok = KRAVinA_Acon_Write(station, lib, folder.c_str()) == 0 && ok;

    // Comments and figures are written even after an earlier write failed; a 0 return counts as
    // success.
    ok = KRAVinA_Comment_Write(u.comments.data(), folder.c_str(), model::commentFileName(station, card).c_str()) == 0 && ok;
    ok = KRAVinA_Tenbyou_Write(u.figures.data(), folder.c_str(), model::figureFileName(station, card).c_str()) == 0 && ok;
    return ok;
}

SystemClipboard::Result SystemClipboard::Paste()
{
    const int s = unit_.g_curStation, card = unit_.g_curCard;
    if (s < 0 || s >= model::kStations || card < 1 || card > model::kCardSlots) return Result::Nothing;
    // A virtual card's slot belongs to its communication card: nothing is placed there.
    if (isVirtualCardModel(unit_.unitKindName(s, card))) return notice(clipmsg::CannotApply, Result::Refused);
    // A pair format wins over a single card, and QV200W is tested before QV210W.
    if (port_.has(kClipQv200wFormat)) return pastePair(kClipQv200wFormat);
    if (port_.has(kClipQv210wFormat)) return pastePair(kClipQv210wFormat);
    if (!port_.has(kClipCardFormat)) return Result::Nothing;
    const std::optional<std::string> bytes = port_.get(kClipCardFormat);
    const std::optional<UnitImage> image = bytes ? sysclip::DecodeCard(*bytes) : std::nullopt;
    if (!image) return notice(clipmsg::ClipboardUnreadable, Result::Refused);
    return pasteCard(*image);
}

SystemClipboard::Result SystemClipboard::pasteCard(const UnitImage& u)
{
    const int s = unit_.g_curStation, card = unit_.g_curCard;
    auto& t = unit_.tables;
    const std::string kind = cardKindName(u.kind);
    // The copied kind must name a card in this master and pass the placement check for the
    // selected slot.
    if (kind.empty() || model::CheckKindPlacement(unit_.masters, t, s, card, kind, true) != 0)
        return notice(clipmsg::CannotApplySetting, Result::Refused);

    // Every check before the slot changes.
    int version = u.version;
    const std::string stationKind =
        t.stationKind[s] > 0 ? unit_.masters.station.name[static_cast<std::size_t>(t.stationKind[s])] : std::string();
    // Next to a V8RTU, the copied version is replaced by the first card version whose first four
    // characters match the station version's. When none matches, index 0 is used. A match at index
    // 1 is refused for slots above 8.
    if (modelIs(stationKind, "V8RTU") || modelIs(kind, "V8RTU")) {
        const auto& sv = unit_.masters.station.versions[static_cast<std::size_t>(t.stationKind[s])];
        const std::string stationVersion = sv[static_cast<std::size_t>(t.stationVersion[s])].substr(0, 4);
        const auto& versions = unit_.masters.card.versions[static_cast<std::size_t>(u.kind)];
        int found = -1;
        for (int v = 0; v < model::kKindVersions && !versions[static_cast<std::size_t>(v)].empty(); ++v)
            if (versions[static_cast<std::size_t>(v)].substr(0, 4) == stationVersion) {
                found = v;
                break;
            }
        if (found == 1 && card > 8) return notice(clipmsg::CannotApplySetting, Result::Refused);
        version = std::max(found, 0);
    }
    const bool virtualCards = modelIs(kind, "TQRQ ") || modelIs(kind, "TQRC ");
    // For a TQRQ or TQRC card, virtualKind is the master's entry for its virtual card kind, looked
    // up by name; otherwise it is 0.
    const int virtualKind = virtualCards ? unit_.masters.card.find(modelIs(kind, "TQRQ") ? "TQRQ$" : "TQRC$") : 0;
    // The slots its virtual cards take must be free, as for a placed one.
    if (virtualCards && !VirtualSlotsFree(unit_, s, card, u.unitText))
        return notice(clipmsg::CannotApply, Result::Refused);

    if (hooks_.waitCursor) hooks_.waitCursor(true);
    select(s, card);
    // The undo record opens before the slot is cleared, so undo brings the old card back; a
    // refusal drops the wait cursor.
    if (!undo_.RecordBefore(model::kStationUnit + 1, prompt_)) return refusedWaiting();
    const bool cleared = clearSlot(s, card);
    select(s, card);
    t.cardKind[s][card - 1] = u.kind;
    t.cardVersion[s][card - 1] = version;
    t.cardUnitText[s][card - 1] = u.unitText;
    t.forgetUnresolved(s, card - 1);
    position(s, card);
    select(s, card);
    // The clear result is joined in, so a file that could not be removed also ends in WriteFailed.
    bool ok = writeUnit(s, card, u, true) && cleared;

    // Each '1' in the first five characters of the unit text places a virtual card at card+1+k,
    // and card + k <= 15 keeps that slot at 16 or below. For example, "11000" at slot 4 fills
    // slots 5 and 6 with the virtual kind, the card's version and an empty text.
    if (virtualKind > 0)
        for (int k = 0; k < 5 && card + k <= 15 && k < static_cast<int>(u.unitText.size()); ++k) {
            if (u.unitText[static_cast<std::size_t>(k)] != '1') continue;
            const int slot = card + 1 + k;
            if (t.cardKind[s][slot - 1] > 0) ok = clearSlot(s, slot) && ok;
            t.cardKind[s][slot - 1] = virtualKind;
            t.cardVersion[s][slot - 1] = version;
            t.cardUnitText[s][slot - 1].clear();
            t.forgetUnresolved(s, slot - 1);
            position(s, slot);
        }
    if (modelIs(stationKind, "V8RTU")) {
        // A V8RTU station's text becomes, as one hex digit, the count of cards from slot 1 up to
        // the first empty slot, so ten cards followed by a gap give "A".
        int n = 0;
        while (n < model::kCardSlots && t.cardKind[s][n] > 0) ++n;
        char digit[4];
        std::snprintf(digit, sizeof digit, "%X", static_cast<unsigned>(n) & 0xF);
        t.stationUnitText[s] = digit;
    }
    select(s, card);
    undo_.Record(model::kStationUnit);
    select(s, card);
    if (hooks_.waitCursor) hooks_.waitCursor(false);
    finish();
    return ok ? Result::Done : notice(clipmsg::WriteFailed, Result::Failed);
}

SystemClipboard::Result SystemClipboard::pastePair(const std::string& format)
{
    const int s = unit_.g_curStation, card = unit_.g_curCard;
    auto& t = unit_.tables;
    const std::optional<std::string> bytes = port_.get(format);
    const std::optional<sysclip::PairImage> pair = bytes ? sysclip::DecodePair(*bytes) : std::nullopt;
    const std::string model = format == kClipQv200wFormat ? "QV200W" : "QV210W";
    if (!pair) return notice(clipmsg::ClipboardUnreadable, Result::Refused);
    // Both halves must be of the format's model. A half copied from an empty slot has kind 0 and
    // no name, so it is refused here.
    for (const UnitImage& u : pair->slots)
        if (!modelIs(cardKindName(u.kind), model)) return notice(clipmsg::ClipboardUnreadable, Result::Refused);

    const std::string here = t.cardKind[s][card - 1] > 0 ? cardKindName(t.cardKind[s][card - 1]) : std::string();
    const bool nextUsed = card < model::kCardSlots && t.cardKind[s][card] > 0;
    // The target is refused in three cases: an empty last slot leaves no room for the right half;
    // the next slot is taken and the selected slot is not already this model; or the selected slot
    // holds another model.
    if (here.empty() && card == model::kCardSlots) return notice(clipmsg::CannotApply, Result::Refused);
    if (nextUsed && !modelIs(here, model)) return notice(clipmsg::CannotApply, Result::Refused);
    if (!here.empty() && !modelIs(here, model)) return notice(clipmsg::CannotApply, Result::Refused);
    // Pasting onto the right half of the same model starts at its left slot, so the new pair
    // replaces the old one; a right half at slot 9 gives start 8.
    const int start = modelIs(here, model) && isSecondHalf(t.cardUnitText[s][card - 1]) ? card - 1 : card;
    if (start < 1 || start + 1 > model::kCardSlots ||
        model::CheckKindPlacement(unit_.masters, t, s, start, cardKindName(pair->slots[0].kind), true) != 0)
        return notice(clipmsg::CannotApply, Result::Refused);

    if (hooks_.waitCursor) hooks_.waitCursor(true);
    select(s, start);
    if (!undo_.RecordBefore(model::kStationUnit + 1, prompt_)) return refusedWaiting();
    // The start slot is cleared even when it is empty, and clearSlot also takes the right half of
    // a pair already there.
    bool ok = clearSlot(s, start);
    for (int k = 0; k < 2; ++k) {
        const int slot = start + k;
        const UnitImage& u = pair->slots[static_cast<std::size_t>(k)];
        if (t.cardKind[s][slot - 1] > 0) ok = clearSlot(s, slot) && ok;
        t.cardKind[s][slot - 1] = u.kind;
        t.cardVersion[s][slot - 1] = u.version;
        t.cardUnitText[s][slot - 1] = u.unitText;
        t.forgetUnresolved(s, slot - 1);
        position(s, slot);
        select(s, slot);
        ok = writeUnit(s, slot, u, true) && ok;
    }
    select(s, start);
    undo_.Record(model::kStationUnit);
    select(s, card);
    if (hooks_.waitCursor) hooks_.waitCursor(false);
    finish();
    return ok ? Result::Done : notice(clipmsg::WriteFailed, Result::Failed);
}

SystemClipboard::Result SystemClipboard::EditPaste()
{
    const int s = unit_.g_curStation, card = unit_.g_curCard;
    if (s < 0 || s >= model::kStations || card < 0 || card > model::kCardSlots) return Result::Nothing;
    // Card 0 accepts only a station copy; card slots go to Paste, which handles both the card and
    // pair formats.
    if (card == 0) return port_.has(kClipStationFormat) ? BulkPasteStation() : Result::Nothing;
    return Paste();
}

SystemClipboard::Result SystemClipboard::BulkPasteStation()
{
    const int s = unit_.g_curStation;
    if (s < 0 || s >= model::kStations || unit_.g_curCard != 0 || !port_.has(kClipStationFormat))
        return Result::Nothing;
    auto& t = unit_.tables;
    const std::optional<std::string> bytes = port_.get(kClipStationFormat);
    const std::optional<sysclip::StationImage> image = bytes ? sysclip::DecodeStation(*bytes) : std::nullopt;
    if (!image) return notice(clipmsg::ClipboardUnreadable, Result::Refused);
    const std::string stationKind =
        image->kind > 0 ? unit_.masters.station.name[static_cast<std::size_t>(image->kind)] : std::string();
    // A station kind the master cannot name, or any card entry whose kind it cannot name, refuses
    // the whole paste before anything changes.
    if (stationKind.empty()) return notice(clipmsg::ClipboardUnreadable, Result::Refused);
    for (const auto& entry : image->cards)
        if (entry && entry->kind > 0 && cardKindName(entry->kind).empty())
            return notice(clipmsg::ClipboardUnreadable, Result::Refused);
    // The station must be allowed here as if its own slot were empty; the cards of the
    // row stay in the check, so a remote station is refused beside other cards as placing
    // one is.
    model::SystemConfigTables trial = t;
    trial.stationKind[s] = 0;
    // The check runs on a copy of the tables, so a refusal leaves the real tables as they were.
    if (model::CheckKindPlacement(unit_.masters, trial, s, 0, stationKind, true) != 0)
        return notice(clipmsg::CannotApplySetting, Result::Refused);

    if (hooks_.waitCursor) hooks_.waitCursor(true);
    select(s, 0);
    if (!undo_.RecordBefore(model::kStationWhole + 1, prompt_)) return refusedWaiting();
    // Every slot of the target is emptied first, so nothing of it outlives the paste.
    const std::string folder = unit_.workFolder;
    bool cleared = true;
    for (int card = model::kCardSlots; card >= 0; --card) {
        // clearSlot runs only for placed units, but the four files of every slot, the station's
        // included, are removed regardless, so stray files under empty slots go too.
        const bool placed = card == 0 ? t.stationKind[s] > 0 : t.cardKind[s][card - 1] > 0;
        if (placed) cleared = clearSlot(s, card) && cleared;
        for (const std::string& name : {model::unitDataPath(s, card), model::aconPath(s, card),
                                        model::commentFileName(s, card), model::figureFileName(s, card)}) {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(folder) / name, ec);
            if (ec) cleared = false;
        }
    }
    t.stationKind[s] = image->kind;
    t.stationVersion[s] = image->version;
    t.stationUnitText[s] = image->unitText;
    t.forgetUnresolved(s, -1);
    position(s, 0);
    select(s, 0);
    char head[model::kHeadBytes + 12] = {};
    model::ReadUnitEntry(s, -1, head, folder);
    const char zeros[512] = {};
    // The station's own unit data is written from 512 zero bytes, not from the copy; only its
    // kind, version and text come from the image.
    bool ok = KRAVinA_Data_Write(s, -1, zeros, folder.c_str()) == 0 && cleared;
    for (int k = 0; k < model::kCardSlots; ++k) {
        const auto& entry = image->cards[static_cast<std::size_t>(k)];
        if (!entry || entry->kind <= 0) continue;
        const int card = k + 1;
        t.cardKind[s][k] = entry->kind;
        t.cardVersion[s][k] = entry->version;
        t.cardUnitText[s][k] = entry->unitText;
        t.forgetUnresolved(s, k);
        position(s, card);
        select(s, card);
        // fixItems is false, so cards keep their items as copied, including block 0 item 51,
        // because each card returns to the slot number it was copied from.
        ok = writeUnit(s, card, *entry, false) && ok;
    }
    select(s, 0);
    undo_.Record(model::kStationWhole);
    select(s, 0);
    if (hooks_.waitCursor) hooks_.waitCursor(false);
    finish();
    return ok ? Result::Done : notice(clipmsg::WriteFailed, Result::Failed);
}

}  // namespace kravin::editors

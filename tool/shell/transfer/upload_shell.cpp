/*
 * Serves the upload commands and the network download commands. Each entry needs an open project
 * and a current station and card, takes the bus link when its run goes over the bus, and runs a
 * dialog. prepare is called back by the upload dialog for each slot the user picks: it selects
 * that slot in the shared UnitContext and copies its model, version, block codes and V8RTU cards
 * into an UploadSetup. When the dialog is accepted with staged units, commit first refuses units
 * whose kind or TQRC ports do not fit, then writes each unit through commitUnit into the unit
 * files and the system tables.
 */
#include "upload_shell.h"

#include "KRAVinA.h"
#include "connections.h"
#include "net_download_dialog.h"
#include "qt_worker_question.h"
#include "services.h"
#include "main_frame.h"
#include "project.h"
#include "settings.h"
#include "system_commands.h"
#include "system_config.h"
#include "online_monitor.h"
#include "system_view_page.h"
#include "qt_worker_question.h"
#include "transfer_shell.h"
#include "transfer_texts.h"
#include "undo_histories.h"
#include "unit_files.h"
#include "upload_dialog.h"
#include "upload_model.h"

#include <algorithm>
#include <cstring>

namespace kravin::shell {

namespace {

// Message id for a unit created from the device's card type whose kind the slot's master table
// does not list; commit passes the model name, with trailing blanks cut, as its argument.
constexpr int kMsgKindNotForSlot = 9287;  // "The device's card %s is not a kind this slot takes ..."

// Reads one item of the unit selected in the library into a zeroed buffer and returns its text
// field of at most model::kItemBytes bytes, as cut by model::fieldView.
std::string itemText(int group, int item)
{
    std::array<char, model::kItemSlot> slot{};
    KRAVinA_Data_Item_Get(group, item, slot.data());
    return std::string(model::fieldView(slot.data(), model::kItemBytes));
}

// The current unit's 100 block codes as texts.
std::array<std::string, model::kGroups> blockCodes(const model::UnitContext& unit)
{
    // One text per group, in group order, which is the order commitUnit copies them back into the
    // unit head.
    std::array<std::string, model::kGroups> codes;
    for (int g = 0; g < model::kGroups; ++g)
        codes[static_cast<std::size_t>(g)] = std::string(model::fieldView(unit.g_unitBlocks[g]));
    return codes;
}

}  // namespace

// Mode 0 is the plain command, 1 its FromDenTan form and 2 its FromBlkList form; the bool picks
// the bus over a serial port. NetDownload and NetDownloadFromDenTan both run the whole-unit
// network download.
UploadShell::UploadShell(const OnlineServices& services, online::OnlineCommands& commands, TransferShell& transfers)
    : s_(services), commands_(commands), transfers_(transfers)
{
    using namespace uploadcmd;
    commands_.Register(Upload, [this] { upload(0, false); });
    commands_.Register(UploadFromDenTan, [this] { upload(1, false); });
    commands_.Register(UploadFromBlkList, [this] { upload(2, false); });
    commands_.Register(NetUpload, [this] { upload(0, true); });
    commands_.Register(NetUploadFromDenTan, [this] { upload(1, true); });
    commands_.Register(NetUploadFromBlkList, [this] { upload(2, true); });
    commands_.Register(NetDownload, [this] { netDownload(false); });
    commands_.Register(NetDownloadFromDenTan, [this] { netDownload(false); });
    commands_.Register(NetGroupDownload, [this] { netDownload(true); });
}

// Every dialog of this shell goes through here so beforeDialog, set by tests, can drive it before
// the modal loop starts.
int UploadShell::exec(QDialog& dialog)
{
    if (beforeDialog) beforeDialog(dialog);
    return dialog.exec();
}

// Does nothing without a main frame; otherwise the system view, the block list (through command
// 40611) and the frame are all redrawn so they show what the run wrote.
void UploadShell::refreshViews()
{
    if (MainFrame* f = s_.mainFrame) {
        if (ShellSystemView* v = s_.systemView()) v->requestRedraw(true);
        f->sendCommand(static_cast<int>(ViewKind::BlkList), 40611);  // "M BklLst Redraw"
        f->refresh();
    }
}

// Returns nullopt to refuse a slot. card may equal kCardSlots, and then nextSlotEmpty is true
// without looking past the last slot. This changes g_curStation and g_curCard to the chosen slot,
// which is why upload puts them back when nothing is committed.
std::optional<online::UploadSetup> UploadShell::prepare(int station, int card, int mode)
{
    model::UnitContext& unit = s_.unitContext;
    if (station < 0 || station >= model::kStations || card < 0 || card > model::kCardSlots) return std::nullopt;
    online::UploadSetup s;
    s.station = station;
    s.card = card;
    s.masters = s_.masters;
    s.cardTypes = FieldNamesByGroup(s_.fieldNames);
    s.stationIsV8rtu = online::ModelBeginsWith(unit.unitKindName(station, 0), "V8RTU");
    s.nextSlotEmpty = card >= model::kCardSlots || unit.unitKindName(station, card + 1).empty();
    unit.g_curStation = station;
    unit.g_curCard = card;
    unit.SelectCurrentUnit();
    const std::string model(unit.model());
    // A blank model, empty or starting with a space, marks an empty slot: the upload creates a new
    // unit there and nothing is read from the unit.
    s.newUnit = model.empty() || model[0] == ' ';
    const model::SystemConfigTables& t = s_.systemTables;
    // Station slots read stationUnitText; card slots index cardUnitText from 0, so card 1 reads
    // entry 0.
    s.unitText = card == 0 ? t.stationUnitText[static_cast<std::size_t>(station)]
                           : t.cardUnitText[static_cast<std::size_t>(station)][static_cast<std::size_t>(card - 1)];
    if (s.newUnit) {
        // The views select the slot the unit comes into.
        s_.unitSelection.select(station, card);
    } else {
        unit.LoadUnitBlocks(1);
        s.model = model;
        s.model.resize(8, ' ');
        s.version = std::string(unit.version());
        s.blockCodes = blockCodes(unit);
        // unitId keeps the first 4 characters of item 52 of group 0.
        s.unitId = itemText(0, 52).substr(0, 4);
        s.irCard = KRAVinA_IRCardName_Comp(s.model.c_str(), unit.tableFolder.c_str()) == 1;
    }
    // From the block list only one group is uploaded; a current group with no real group behind it
    // refuses the slot.
    if (mode == 2) {
        s.group = unit.realGroup();
        if (s.group < 0) return std::nullopt;
    }
    if (!s.newUnit && online::ModelBeginsWith(s.model, "V8RTU")) {
        // A V8RTU card is read after its selection; from the station or card 1 every card
        // of the station is read, one after the other.
        const std::optional<int> count = online::CardCountOfUnitText(t.stationUnitText[static_cast<std::size_t>(station)]);
        if (!count) {
            s_.prompt.message(online::kMsgBadCardCount, {}, model::Buttons::Ok, model::Icon::Warning);
            return std::nullopt;
        }
        s.v8rtu = true;
        s.cardCount = *count;
        std::vector<int> cards;
        // With a card count of 4, for example: a chosen card 3 reads only card 3; card 0 or 1 from
        // the block list reads card 1; card 0 or 1 otherwise reads cards 1 to 4.
        if (card > 1) cards.push_back(card);
        else if (mode == 2) cards.push_back(1);
        else
            for (int c = 1; c <= *count; ++c) cards.push_back(c);
        for (int c : cards) {
            unit.g_curCard = c;
            unit.SelectCurrentUnit();
            // A V8RTU card comes only into a card the station has: an empty slot is refused
            // before anything is read.
            if (unit.model().empty() || unit.model()[0] == ' ') {
                // Before refusing, the chosen slot is made current again and reloaded; the message
                // names the empty card by the hex digit of c - 1.
                unit.g_curCard = card;
                unit.SelectCurrentUnit();
                unit.LoadUnitBlocks(1);
                s_.prompt.message(online::kMsgStationCardNotPlaced, {std::string(1, model::hexDigitChar(c - 1))},
                                  model::Buttons::Ok, model::Icon::Warning);
                return std::nullopt;
            }
            unit.LoadUnitBlocks(1);
            online::UploadCardSetup cs;
            cs.card = c;
            cs.model = std::string(unit.model());
            cs.model.resize(8, ' ');
            cs.version = std::string(unit.version());
            cs.blockCodes = blockCodes(unit);
            s.v8rtuCards.push_back(std::move(cs));
        }
        // The loop left the last read card current; the chosen slot is restored and reloaded so
        // later steps see it.
        unit.g_curCard = card;
        unit.SelectCurrentUnit();
        unit.LoadUnitBlocks(1);
    }
    // The lambda copies the folder and keeps pointers to the worker question and the master
    // tables, so it does not rely on this call's locals.
    QtWorkerQuestion* gui = &s_.workerQuestion;
    const model::CardKindMasters* masters = &s_.masters;
    const std::string folder = unit.tableFolder;
    s.describe = [gui, masters, folder](const std::string& m, const std::string& v) {
        std::optional<online::UploadModelInfo> info;
        // The master tables are the library's: read them on the GUI thread.
        gui->call([&info, masters, &folder, &m, &v] {
            info = online::DescribeUploadModel(*masters, folder, m, v);
            return 0;
        });
        return info;
    };
    return s;
}

// mode and bus come from the command registered in the constructor.
void UploadShell::upload(int mode, bool bus)
{
    model::UnitContext& unit = s_.unitContext;
    if (!s_.session || !s_.session->g_projectOpen || unit.g_curStation < 0 || unit.g_curCard < 0) return;
    // Over the bus the upload goes beside the bus's other users; a serial one takes its port
    // at Start.
    std::optional<online::LinkLease> lease;
    if (bus) {
        if (!commands_.TakeLink(online::LinkUser::Transfer, online::LinkId::Bus())) return;
        // The lease is reset only after the dialog is destroyed, so the bus stays taken for the
        // whole run.
        lease.emplace(commands_.owner(), online::LinkUser::Transfer, online::LinkId::Bus());
    }
    // Saved so the current unit can be put back if prepare moved it and nothing was committed.
    const int station = unit.g_curStation;
    const int card = unit.g_curCard;
    std::optional<online::AllocatedPort> port =
        online::FindAllocatedPort(s_.masters, s_.settings, std::string(unit.model()));
    // questions outlives the dialog built below, which reaches it through setup.
    QtTransferQuestions questions(s_.workerQuestion, s_.prompt, s_.language);
    online::TransferDialogSetup setup = transfers_.makeSetup(port, questions);
    online::UploadDialogOptions options;
    options.mode = mode;
    options.bus = bus;
    options.group = unit.g_curGroup;
    options.busApi = transfers_.transferBus();
    // Each slot the user picks is prepared with this command's mode.
    options.prepare = [this, mode](int s, int c) { return prepare(s, c, mode); };
    options.unitTexts = [this](int s, int c) {
        const model::UnitContext& u = s_.unitContext;
        std::string version;
        // A kind of 0 or less leaves the version empty; the version index is clamped into the
        // master's version columns, so an index of -1 reads column 0.
        const int kind = u.unitKind(s, c);
        if (kind > 0) {
            const model::CardKindMaster& master = c == 0 ? u.masters.station : u.masters.card;
            version = master.versions[static_cast<std::size_t>(kind)][static_cast<std::size_t>(
                std::clamp(u.unitVersionIndex(s, c), 0, model::kKindVersions - 1))];
        }
        return std::make_pair(u.unitKindName(s, c), version);
    };
    // The chosen unit goes out on the port that reaches it.
    options.unitDevices = [this](int s, int c) {
        // The port is looked up for the picked slot's kind name, not for the current unit's model.
        const std::string model = s_.unitContext.unitKindName(s, c);
        return transfers_.devices(online::FindAllocatedPort(s_.masters, s_.settings, model), model);
    };
    bool done = false;
    {
        // The inner scope destroys the dialog before the lease is reset.
        online::UploadDialog dialog(std::move(setup), options, s_.mainFrame);
        const int result = exec(dialog);
        // A commit needs an accepted dialog, at least one staged unit and an upload setup.
        if (result == QDialog::Accepted && !dialog.stagedUnits().empty() && dialog.uploadSetup())
            done = commit(*dialog.uploadSetup(), dialog.stagedUnits(), dialog.stagedCardCount());
    }
    lease.reset();
    if (!done) {
        // The current unit as it was (a chosen slot stays chosen).
        unit.g_curStation = mode == 1 ? unit.g_curStation : station;
        unit.g_curCard = mode == 1 ? unit.g_curCard : card;
        unit.SelectCurrentUnit();
        unit.LoadUnitBlocks(1);
    }
    refreshViews();
}

// Both refusal checks run over every staged unit before anything is written, so a refused upload
// leaves files and tables as they were. Later write failures are reported but the other units are
// still written; the result is false when any write failed.
bool UploadShell::commit(const online::UploadSetup& setup, const std::vector<online::UploadStaging>& units,
                         std::optional<int> cardCount)
{
    model::UnitContext& unit = s_.unitContext;
    model::SystemConfigTables& t = s_.systemTables;
    const std::string folder = s_.session->projectRecord.workFolder;
    const int st = setup.station;
    const auto s = static_cast<std::size_t>(st);
    // A unit made from the device's card type must be a kind its slot takes (a station slot
    // takes station kinds only): else nothing is stored, and the user is told why.
    for (const online::UploadStaging& staging : units) {
        const model::CardKindMaster& master = staging.card == 0 ? s_.masters.station : s_.masters.card;
        if (!staging.created || master.find(staging.model) > 0) continue;
        std::string name = staging.model;
        // Trailing blanks are cut for the message; an all-blank name becomes empty, as npos + 1
        // wraps to 0.
        name.erase(name.find_last_not_of(' ') + 1);
        s_.prompt.message(kMsgKindNotForSlot, {name}, model::Buttons::Ok, model::Icon::Warning);
        return false;
    }
    // A TQRC's ports take the slots after it: where another card holds one, nothing is
    // written, as a TQRC is not placed there either.
    for (const online::UploadStaging& staging : units) {
        if (staging.card <= 0 || !online::ModelBeginsWith(staging.model, "TQRC ")) continue;
        // The port count is clamped to 0..5 and given as that many '1' characters, e.g. 3 ports
        // give "111", for the free-slot check.
        const std::string ports(static_cast<std::size_t>(std::clamp(online::UploadTqrcPorts(staging), 0, 5)), '1');
        if (!editors::VirtualSlotsFree(unit, st, staging.card, ports)) {
            s_.prompt.message(online::kMsgCannotUpload, {}, model::Buttons::Ok, model::Icon::Warning);
            return false;
        }
    }
    bool ok = true;
    if (setup.v8rtu && cardCount) {
        // The station's new card count: the cards past it go, its unit text takes the digit.
        for (int c = *cardCount + 1; c <= setup.cardCount && c <= model::kCardSlots; ++c) {
            unit.g_curStation = st;
            unit.g_curCard = c;
            unit.SelectCurrentUnit();
            model::UnitHead head{};
            model::loadUnit(st, c, folder, head);
            if (!unit.ClearUnit(0) && ok) {
                ok = false;
                model::tellUnitWriteFailure(s_.prompt, st, c, folder);
            }
        }
        std::string& text = t.stationUnitText[s];
        // An empty unit text is grown to one character so its first character can hold the count
        // digit.
        if (text.empty()) text.resize(1);
        text[0] = model::hexDigitChar(*cardCount);
    }
    // commitUnit comes before && so each unit is written even after an earlier failure.
    for (const online::UploadStaging& staging : units) ok = commitUnit(setup, staging) && ok;
    if (setup.v8rtu && setup.card > 1 && !units.empty()) {
        // Groups 0 and 1 of a V8RTU station live on its card 1: they go there as well.
        unit.g_curStation = st;
        unit.g_curCard = 1;
        unit.SelectCurrentUnit();
        model::UnitHead head{};
        if (model::loadUnit(st, 1, folder, head)) {
            // Only the first staged unit's items of groups 0 and 1 are copied, each cut to 19
            // bytes in a zeroed 20-byte entry; if card 1 does not load, this step is skipped
            // without a message.
            for (const auto& [key, value] : units.front().items) {
                if (key.first > 1) continue;
                char entry[20] = {};
                std::memcpy(entry, value.data(), std::min<std::size_t>(value.size(), 19));
                KRAVinA_Data_Item_Set(key.first, key.second, entry);
            }
            if (!model::writeUnit(st, 1, head, folder)) {
                ok = false;
                model::tellUnitWriteFailure(s_.prompt, st, 1, folder);
            }
        }
    }
    // The project is marked modified even when some write failed.
    s_.session->projectRecord.modified = 1;
    // No undo history may write back what the station held before.
    if (s_.histories) s_.histories->Changed(model::WholeStation(st));
    // The unit the upload started from is the current one again.
    unit.g_curStation = st;
    unit.g_curCard = setup.card;
    unit.SelectCurrentUnit();
    s_.unitSelection.select(st, setup.card);
    s_.unitSelection.loadUnitBlocks();
    return ok;
}

// For a created unit the slot's kind, version and position go into the system tables first; then
// the unit file is rebuilt from the staged block codes and items. The result only tells whether
// the unit file was written.
bool UploadShell::commitUnit(const online::UploadSetup& setup, const online::UploadStaging& staging)
{
    model::UnitContext& unit = s_.unitContext;
    model::SystemConfigTables& t = s_.systemTables;
    const std::string folder = s_.session->projectRecord.workFolder;
    const int st = setup.station;
    const int card = staging.card;
    if (staging.created) {
        const model::CardKindMaster& master = card == 0 ? s_.masters.station : s_.masters.card;
        const int kind = master.find(staging.model);
        // An unknown version falls back to index 0.
        const int version = std::max(0, master.findVersion(kind, staging.version));
        if (kind <= 0) return false;  // refused with its message by commit before anything was written
        model::WiringGrid grid;
        int x = 0, y = 0;
        grid.GridCellToPixel(st, card, &x, &y);
        if (card == 0) {
            t.stationKind[static_cast<std::size_t>(st)] = kind;
            t.stationVersion[static_cast<std::size_t>(st)] = version;
            // A slot that already has a position keeps it; only a 0,0 position takes the grid
            // cell's pixel position.
            if (t.stationX[static_cast<std::size_t>(st)] == 0 && t.stationY[static_cast<std::size_t>(st)] == 0) {
                t.stationX[static_cast<std::size_t>(st)] = x;
                t.stationY[static_cast<std::size_t>(st)] = y;
            }
        } else {
            const auto s = static_cast<std::size_t>(st), c = static_cast<std::size_t>(card - 1);
            t.cardKind[s][c] = kind;
            t.cardVersion[s][c] = version;
            if (t.cardX[s][c] == 0 && t.cardY[s][c] == 0) {
                t.cardX[s][c] = x;
                t.cardY[s][c] = y;
            }
        }
    }
    if (staging.unitText) {
        if (card == 0)
            t.stationUnitText[static_cast<std::size_t>(st)] = *staging.unitText;
        else
            t.cardUnitText[static_cast<std::size_t>(st)][static_cast<std::size_t>(card - 1)] = *staging.unitText;
    }
    unit.g_curStation = st;
    unit.g_curCard = card;
    unit.SelectCurrentUnit();
    model::UnitHead head{};
    // The load result is not checked: the head is rebuilt below in any case.
    model::loadUnit(st, card, folder, head);
    // A new unit starts from empty blocks in every block slot.
    if (staging.created)
        for (int b = 0; b < model::kUnitBlocks; ++b) model::putBlock(b, model::BlockImage{});
    // The head is zeroed, then each group's code is copied at g * kCodeBytes and cut to
    // kCodeBytes, so a short code stays zero-padded.
    head.fill('\0');
    for (int g = 0; g < model::kGroups; ++g) {
        const std::string& code = staging.blockCodes[static_cast<std::size_t>(g)];
        std::memcpy(head.data() + g * model::kCodeBytes, code.data(), std::min<std::size_t>(code.size(), model::kCodeBytes));
    }
    auto set = [](int group, int item, const std::string& value) {
        char entry[20] = {};
        std::memcpy(entry, value.data(), std::min<std::size_t>(value.size(), 19));
        KRAVinA_Data_Item_Set(group, item, entry);
    };
    for (const auto& [key, value] : staging.items) set(key.first, key.second, value);
    // Item 97 of group 0 takes the display name, except on a block-list upload of a group other
    // than 0.
    if (setup.mode != 2 || setup.group == 0) set(0, 97, online::UploadDisplayName(staging.model));
    const bool written = model::writeUnit(st, card, head, folder);
    if (!written) model::tellUnitWriteFailure(s_.prompt, st, card, folder);
    if (card > 0 && online::ModelBeginsWith(staging.model, "TQRC ")) {
        // Each used port takes the next card slot with the kind that follows TQRC.
        const auto s = static_cast<std::size_t>(st), c = static_cast<std::size_t>(card - 1);
        // Ports are capped at the slots after the card, e.g. a TQRC in card kCardSlots - 2 with 4
        // ports fills 2 slots; the unit text becomes that many '1's padded with '0' to
        // kUnitTextWidth.
        const int ports = std::min(online::UploadTqrcPorts(staging), model::kCardSlots - card);
        std::string pattern(static_cast<std::size_t>(ports), '1');
        pattern.resize(model::kUnitTextWidth, '0');
        t.cardUnitText[s][c] = pattern;
        // The following slots take the master entry right after the TQRC's own, the TQRC card's
        // version and their own cells' grid positions, replacing any position they had.
        const int slotKind = s_.masters.card.find(staging.model) + 1;
        model::WiringGrid grid;
        for (int k = 1; k <= ports; ++k) {
            int x = 0, y = 0;
            grid.GridCellToPixel(st, card + k, &x, &y);
            t.cardKind[s][c + static_cast<std::size_t>(k)] = slotKind;
            t.cardVersion[s][c + static_cast<std::size_t>(k)] = t.cardVersion[s][c];
            t.cardX[s][c + static_cast<std::size_t>(k)] = x;
            t.cardY[s][c + static_cast<std::size_t>(k)] = y;
        }
    }
    // The TQRC slot tables are changed even when the unit file was not written.
    return written;
}

// Always runs over the bus: the link is taken for the whole run and released only after the dialog
// is gone.
void UploadShell::netDownload(bool groupMode)
{
    model::UnitContext& unit = s_.unitContext;
    if (!s_.session || !s_.session->g_projectOpen || unit.g_curStation < 0 || unit.g_curCard < 0) return;
    if (!commands_.TakeLink(online::LinkUser::Transfer, online::LinkId::Bus())) return;
    online::LinkLease lease(commands_.owner(), online::LinkUser::Transfer, online::LinkId::Bus());
    unit.SelectCurrentUnit();
    unit.LoadUnitBlocks(1);
    online::TransferUnit copied;
    int shownGroup = unit.g_curGroup;
    // Group mode copies only the real group behind the current one and returns without a message
    // when there is none; the V8RTU card count falls back to 0 when the station's unit text gives
    // none.
    if (groupMode) {
        const int real = unit.realGroup();
        std::optional<online::TransferCard> card = real >= 0 ? online::CopyTransferGroup(unit, real) : std::nullopt;
        if (!card) return;
        copied.station = unit.g_curStation;
        copied.startCard = unit.g_curCard;
        copied.v8rtu = unit.modelStartsWith("V8RTU");
        if (copied.v8rtu)
            copied.cardCount = online::CardCountOfUnitText(
                                   s_.systemTables.stationUnitText[static_cast<std::size_t>(unit.g_curStation)])
                                   .value_or(0);
        copied.cards.push_back(std::move(*card));
    } else {
        online::TransferUnitResult r = online::CopyTransferUnit(unit);
        if (!r.unit) {
            // A failed whole-unit copy shows its message only when it carries a nonzero id.
            if (r.messageId) s_.prompt.message(r.messageId, {}, model::Buttons::Ok, model::Icon::Warning);
            return;
        }
        copied = std::move(*r.unit);
    }
    online::NetDownloadSetup run;
    run.groupMode = groupMode;
    run.blockCodes = blockCodes(unit);
    QtTransferQuestions questions(s_.workerQuestion, s_.prompt, s_.language);
    // No allocated port is passed, so makeSetup has none to choose.
    online::TransferDialogSetup setup = transfers_.makeSetup(std::nullopt, questions);
    // The reference check is asked as a station check only for the whole-unit download.
    setup.referenceCheck = [this, groupMode](int first, int last) {
        return transfers_.referenceCheck(first, last, !groupMode);
    };
    // A network HT-9 open beside it goes back to reading first (its READ key).
    if (transfers_.readKeyBeforeTransfer) transfers_.readKeyBeforeTransfer();
    {
        // The dialog is destroyed at the end of this scope, before the lease is released.
        online::NetDownloadDialog dialog(std::move(setup), std::move(copied), run, transfers_.transferBus(), shownGroup,
                                         s_.mainFrame);
        exec(dialog);
    }
    lease.Release();
    refreshViews();
}

}  // namespace kravin::shell

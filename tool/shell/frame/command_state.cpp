/*
 * Decides the main frame's command state from a CommandContext snapshot, with no window involved.
 * commandEnabled gives the frame-level rule per command id, and onlineCommandState gives the
 * three-way state of the monitor command. The other functions build the title, choose the print
 * settings by view and convert the zoom box text both ways.
 */
#include "command_state.h"

#include "command_ids.h"

#include <charconv>

namespace kravin::shell {

bool CommandContext::activeIs(std::initializer_list<ViewKind> kinds) const
{
    // No active frame matches no kind.
    if (!active) return false;
    for (ViewKind k : kinds)
        if (*active == k) return true;
    return false;
}

int onlineCommandState(const CommandContext& c)
{
    // Over the field bus only the project and link count: offline a start is allowed, and online a
    // stop is allowed once a cycle ran.
    if (c.busMode) {
        if (!c.projectOpen) return 0;
        if (!c.online) return 1;
        return c.monitorRan ? 2 : 0;
    }
    // Off the bus an open HT-9 port without a link allows a start even with no project, while an
    // open project allows one only when no HT-9 frame is open.
    if ((c.projectOpen && !c.online && !c.open(ViewKind::Ht9)) || (c.ht9PortOpen && !c.online)) return 1;
    if (!c.projectOpen) return 0;
    return c.online && c.monitorRan ? 2 : 0;
}

bool commandEnabled(int id, const CommandContext& c)
{
    using K = ViewKind;
    // The wiring views (DenTan, AnaTan) alone take the selection, comment and align commands; the
    // print commands need any editor view.
    const bool editorActive = c.activeIs({K::System, K::DenTan, K::AnaTan, K::BlkList, K::SeqBlk, K::Ladder});
    const bool wiringActive = c.activeIs({K::DenTan, K::AnaTan});
    // Only cards 1..16 open the card views; 0, the station itself, opens none.
    const bool cardSelected = c.currentCard >= 1 && c.currentCard <= 16;
    switch (id) {
    case cmd::FileNew:
    case cmd::FileOpen:
    case cmd::FileSave:
    case cmd::FileSaveAs:
    case cmd::FileExit:
    case cmd::HelpBlockList:
    case cmd::HelpAbout:
    case cmd::HelpLadderKeys:
    case cmd::ToolHelp: return true;
    case cmd::FilePrint:
    case cmd::ToolPrint:
    case cmd::ToolPreview:
        return editorActive;
    case cmd::FileBulkPrint:
        return c.projectOpen && !c.open(K::AnaTan) && !c.open(K::BlkList) && !c.open(K::SeqBlk) &&
               !c.open(K::DenTan) && !c.open(K::Ladder) && !c.online;
    case cmd::FileProperties: return c.projectOpen && !c.projectUntitled;
    case cmd::EditUndo:
    case cmd::EditRedo:
    case cmd::EditCut:
    case cmd::EditCopy:
    case cmd::EditPaste:
    case cmd::EditDelete: return false;  // the views enable these
    case cmd::EditSelectAll:
    case cmd::EditComment:
    case cmd::AlignLeft:
    case cmd::AlignCenter:
    case cmd::AlignRight: return wiringActive;
    case cmd::ViewSystem: return c.projectOpen && !c.open(K::System);
    case cmd::ViewDenTan: return c.projectOpen && !c.open(K::DenTan);
    case cmd::ViewBlkList: return cardSelected && !c.open(K::BlkList);
    case cmd::ViewAnaTan: return cardSelected && !c.open(K::AnaTan);
    case cmd::ViewSeqBlk: return cardSelected && !c.open(K::SeqBlk);
    // The ladder view is offered only from an open sequential block view whose selected block is a
    // ladder.
    case cmd::ViewLadder: return c.open(K::SeqBlk) && c.seqBlockIsLadder;
    case cmd::ViewRegMonitor: {
        // A monitor that is shown but can't be seen is brought back by the command.
        const bool inSight = c.regMonitorShown && !c.regMonitorHidden;
        if (c.busMode) return c.projectOpen && !inSight;
        // Off the bus, an open project without an HT-9 frame or an open HT-9 port enables it, each
        // only while the monitor is not in sight.
        return (c.projectOpen && !inSight && !c.open(K::Ht9)) || (c.ht9PortOpen && !inSight);
    }
    case cmd::OnlineMonitor: return onlineCommandState(c) != 0;
    case cmd::Ht9Simulation:
        // On the bus the cached application flag alone decides; otherwise the simulation needs no
        // link, no HT-9 frame and no shown register monitor.
        if (c.busMode) return c.ht9CommandFlag;
        return !c.online && !c.open(K::Ht9) && !c.regMonitorShown;
    case cmd::Option:
    case cmd::PortSettingDelete: return !c.online;
    case cmd::WindowTileVertical:
    case cmd::WindowTileHorizontal:
    case cmd::WindowCascade: return c.active.has_value();
    case cmd::ZoomBox: return c.projectOpen && c.activeIs({K::System, K::DenTan, K::AnaTan});
    default: return false;
    }
}

std::string frameTitle(std::string_view appName, const std::optional<std::string>& childTitle,
                       const std::optional<std::string>& projectName)
{
    std::string title(appName);
    if (!childTitle && !projectName) return title;
    // The space before '[' comes only after a child title: app A with project P gives "A - [P]",
    // and with child C gives "A - C [P]".
    title += " - ";
    if (childTitle) {
        title += *childTitle;
        if (!projectName) return title;
        title += ' ';
    }
    title += '[';
    title += *projectName;
    title += ']';
    return title;
}

std::optional<PrintSettings> printSettingsFor(std::optional<ViewKind> active, int scale, bool fit)
{
    if (!active) return std::nullopt;
    // DenTan and AnaTan take the caller's scale, the other views a fixed 100; a kind outside these
    // six, such as Ht9, gives no settings.
    switch (*active) {
    case ViewKind::System: return PrintSettings{10, 100, fit};
    case ViewKind::DenTan: return PrintSettings{40, scale, fit};
    case ViewKind::BlkList: return PrintSettings{20, 100, fit};
    case ViewKind::SeqBlk: return PrintSettings{60, 100, fit};
    case ViewKind::Ladder: return PrintSettings{70, 100, fit};
    case ViewKind::AnaTan: return PrintSettings{50, scale, fit};
    default: return std::nullopt;
    }
}

int parseZoomText(std::string_view text, bool haveActiveView, int* value)
{
    if (!haveActiveView) return text.empty() ? -2 : -1;
    std::string digits;
    bool removed = false;
    // Every '%' is dropped wherever it stands, but one must be present: "75%" and "7%5" give 75,
    // while "75", "%" and "0%" give -2. A sign or space left in the digits makes from_chars fail
    // or stop early, which also gives -2.
    for (char ch : text) {
        if (ch == '%')
            removed = true;
        else
            digits += ch;
    }
    if (!removed) return -2;
    int parsed = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (ec != std::errc{} || end != digits.data() + digits.size() || parsed <= 0) return -2;
    *value = parsed;
    return 0;
}

std::string zoomText(double scale)
{
    // The +0.1 absorbs floating error before truncation: 0.29 * 100 is slightly below 29, and
    // without it the text would read "28%".
    const int percent = static_cast<int>(scale * 100 + 0.1);
    return std::to_string(percent) + "%";
}

bool viewTakesZoom(ViewKind kind)
{
    // BlkList takes a zoom though it prints at a fixed 100; SeqBlk and Ladder take none.
    return kind == ViewKind::System || kind == ViewKind::DenTan || kind == ViewKind::BlkList ||
           kind == ViewKind::AnaTan;
}

}  // namespace kravin::shell

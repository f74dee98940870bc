/*
 * Connects the online transfer commands (download, compare, network compare and group download) to
 * their modal dialogs. The constructor registers one handler per command with OnlineCommands. Each
 * handler first secures a link: the allocated serial port, or the bus for a network compare. It
 * then copies the current unit, builds a TransferDialogSetup through makeSetup and devices, runs
 * the dialog through exec, and finally refreshes the views. QtTransferQuestions lets the transfer
 * code ask the user through QtWorkerQuestion; every ask shares the aborted_ flag, which abortAll
 * sets.
 */
#include "transfer_shell.h"

#include "compare_error_dialog.h"
#include "field_names.h"
#include "qt_worker_question.h"
#include "services.h"
#include "main_frame.h"
#include "project.h"
#include "settings.h"
#include "system_config.h"
#include "online_monitor.h"
#include "system_view_page.h"
#include "qt_worker_question.h"
#include "small_dialogs.h"
#include "transfer_texts.h"
#include "validation.h"

#include <algorithm>

namespace kravin::shell {

// ---- Questions ----

QtTransferQuestions::QtTransferQuestions(QtWorkerQuestion& base, model::Prompt& prompt, res::Language language)
    : base_(base), prompt_(prompt), language_(language)
{
}

// The detail and the language are copied into the lambda, so the dialog factory holds no reference
// to the caller's string or to this object.
int QtTransferQuestions::communicationError(const std::string& detail)
{
    const QString text = QString::fromStdString(detail);
    const res::Language l = language_;
    return base_.ask([text, l](QWidget* parent) { return new editors::ComErrorDialog(text, l, parent); }, aborted_);
}

int QtTransferQuestions::itemMissing(int group, int item)
{
    const res::Language l = language_;
    return base_.ask([group, item, l](QWidget* parent) { return new editors::ItemMissingDialog(group, item, l, parent); },
                     aborted_);
}

int QtTransferQuestions::uploadVersionCheck()
{
    const res::Language l = language_;
    return base_.ask([l](QWidget* parent) { return new editors::UploadVersionCheckDialog(l, parent); }, aborted_);
}

int QtTransferQuestions::compareError(const online::CompareDifference& d)
{
    const res::Language l = language_;
    return base_.ask([d, l](QWidget* parent) { return new online::CompareErrorDialog(d, l, parent); }, aborted_);
}

bool QtTransferQuestions::confirm(int messageId, const model::MessageArgs& args, bool okCancel)
{
    // Ok maps to AnswerSkip and any other answer maps to AnswerAbort, so confirm returns true only
    // when Ok was pressed. With okCancel false, there is only an Ok button, shown as a warning.
    model::Prompt* prompt = &prompt_;
    const int answer = base_.call(
        [prompt, messageId, args, okCancel] {
            const model::Answer a = prompt->message(messageId, args, okCancel ? model::Buttons::OkCancel : model::Buttons::Ok,
                                                    okCancel ? model::Icon::Question : model::Icon::Warning);
            return a == model::Answer::Ok ? static_cast<int>(model::AnswerSkip) : static_cast<int>(model::AnswerAbort);
        },
        aborted_);
    return answer == model::AnswerSkip;
}

// The shared flag is set before the base is asked to abort its open question.
void QtTransferQuestions::abortAll()
{
    *aborted_ = true;
    base_.abortOpen();
}

// ---- Commands ----

TransferShell::TransferShell(const OnlineServices& services, online::OnlineCommands& commands)
    : s_(services), commands_(commands)
{
    using namespace transfercmd;
    // Both download commands run the same handler. For compare, the first flag selects the bus and
    // the second selects group mode.
    commands_.Register(Download, [this] { download(); });
    commands_.Register(DownloadFromDenTan, [this] { download(); });
    commands_.Register(Compare, [this] { compare(false, false); });
    commands_.Register(NetCompare, [this] { compare(true, false); });
    commands_.Register(CompareFromBlkList, [this] { compare(false, true); });
    commands_.Register(NetCompareFromBlkList, [this] { compare(true, true); });
    commands_.Register(GroupDownload, [this] { groupDownload(); });
}

// beforeDialog lets the caller see or adjust each dialog just before it runs modally.
int TransferShell::exec(QDialog& dialog)
{
    if (beforeDialog) beforeDialog(dialog);
    return dialog.exec();
}

// Without a main frame, nothing is refreshed. The system view is redrawn only when it exists.
void TransferShell::refreshViews()
{
    if (MainFrame* f = s_.mainFrame) {
        if (ShellSystemView* v = s_.systemView()) v->requestRedraw(true);
        f->refresh();
    }
}

online::BusApi TransferShell::transferBus() const
{
    return commands_.links().Bus(online::LinkUser::Transfer);
}

// takePort and takeBus capture a pointer to commands_' links, and questions points at q. Callers
// therefore keep q and the commands alive until the dialog is gone.
online::TransferDialogSetup TransferShell::makeSetup(const std::optional<online::AllocatedPort>& port,
                                                     QtTransferQuestions& q)
{
    model::UnitContext& unit = s_.unitContext;
    online::TransferDialogSetup s;
    s.station = unit.g_curStation;
    s.libraryCard = unit.libraryCard();
    s.kind = std::string(unit.model());
    s.version = std::string(unit.version());
    online::UnitLinks* links = &commands_.links();
    s.takePort = [links](const std::string& port) { return links->TakePort(online::LinkUser::Transfer, port); };
    s.takeBus = [links] { return links->TakeBus(online::LinkUser::Transfer); };
    s.questions = &q;
    s.timing = timing_;
    s.prompt = &s_.prompt;
    s.language = s_.language;
    s.programmingUnitId = s_.settings.HT9_ID;
    s.cardTypes = FieldNamesByGroup(s_.fieldNames);

    s.devices = devices(port, std::string(unit.model()));
    return s;
}

// Rows with an empty port are skipped, so a device index differs from its allocation row. For
// example, with rows ["", "A", "B"] and port->row 2, row 0 is dropped, "A" and "B" become indexes
// 0 and 1, and selected becomes 1. Device ids 9303/9304 and 9305/9401 are counted in two separate
// tallies that decide enabled.
online::TransferDevices TransferShell::devices(const std::optional<online::AllocatedPort>& port, std::string model) const
{
    // The device rows: every allocation row with a port; the one allocated to the unit chosen.
    const model::UserSettings& settings = s_.settings;
    online::TransferDevices d;
    // The model is padded with spaces to 8 characters before the code and prefix checks; for
    // example, "AB" becomes "AB" followed by six spaces.
    model.resize(8, ' ');
    int qvRows = 0, tjk5Rows = 0;
    for (std::size_t r = 0; r < settings.PortAllocation.size(); ++r) {
        const model::PortAllocationRow& row = settings.PortAllocation[r];
        if (row.port.empty()) continue;
        online::DeviceChoice c;
        c.device = row.device;
        c.port = row.port;
        c.baudIndex = online::DeviceBaudIndex(s_.masters, row.device,
                                              port ? std::optional<int>(port->baudIndex) : std::nullopt);
        // Alternative speeds are offered only when the device kind has more than one.
        if (std::vector<int> speeds = online::DeviceKindBaudIndexes(s_.masters, row.device); speeds.size() > 1)
            c.kindBauds = std::move(speeds);
        const int id = model::DeviceStringId(row.device);
        qvRows += id == 9303 || id == 9304;
        tjk5Rows += id == 9305 || id == 9401;
        if (port && d.selected < 0 && static_cast<int>(r) == port->row) d.selected = static_cast<int>(d.rows.size());
        d.rows.push_back(std::move(c));
    }
    if (port) {
        d.enabled = (model::GetModelCode(model) != 0 && qvRows > 1) ||
                    (online::ModelBeginsWith(model, "TJK5") && tjk5Rows > 1);
        // When a port exists but its row was skipped or not found, the first device row is chosen.
        // Without a port, selected stays -1.
        if (d.selected < 0 && !d.rows.empty()) d.selected = 0;
    }
    return d;
}

// Runs the analog reference check first and the sequence check second. Each finding asks OK/Cancel
// with the group, the item and the value, and Cancel stops with false. With station true, only
// first..last is searched; otherwise, the whole unit is searched.
bool TransferShell::referenceCheck(int first, int last, bool station)
{
    model::UnitContext& unit = s_.unitContext;
    model::Prompt& prompt = s_.prompt;
    model::ReferenceError e;
    const auto ask = [&](int id) {
        const model::MessageArgs args{std::int64_t{e.group}, std::int64_t{e.item},
                                      std::string(model::fieldView(e.value))};
        return prompt.message(id, args, model::Buttons::OkCancel, model::Icon::Question) == model::Answer::Ok;
    };
    if ((station ? model::FindBadReferenceInStation(unit, first, last, e) : model::FindBadAnacomReference(unit, e)) &&
        !ask(online::kMsgAnalogReference))
        return false;
    // e is cleared so the sequence question cannot show values left over from the analog check.
    e = {};
    if ((station ? model::FindBadSeqReferenceInStation(unit, first, last, e) : model::FindBadSeqReference(unit, e)) &&
        !ask(online::kMsgSequenceReference))
        return false;
    return true;
}

void TransferShell::download()
{
    // Without an allocated port, nothing happens. A failed copy shows a warning only when it gives
    // a message id.
    const std::optional<online::AllocatedPort> port = commands_.CheckAllocatedPort();
    if (!port) return;
    online::TransferUnitResult copied = online::CopyTransferUnit(s_.unitContext);
    if (!copied.unit) {
        if (copied.messageId) s_.prompt.message(copied.messageId, {}, model::Buttons::Ok, model::Icon::Warning);
        return;
    }
    QtTransferQuestions questions(s_.workerQuestion, s_.prompt, s_.language);
    online::TransferDialogSetup setup = makeSetup(port, questions);
    // The download dialog passes the station range that the reference check should cover.
    setup.referenceCheck = [this](int first, int last) { return referenceCheck(first, last, true); };
    // A network HT-9 open beside it goes back to reading first.
    if (readKeyBeforeTransfer) readKeyBeforeTransfer();
    {
        // The braces destroy the dialog before refreshViews, while questions, declared earlier,
        // outlives it.
        online::DownloadDialog dialog(std::move(setup), std::move(*copied.unit), s_.mainFrame);
        exec(dialog);
    }
    refreshViews();
}

void TransferShell::compare(bool bus, bool groupMode)
{
    std::optional<online::AllocatedPort> port;
    // A serial compare needs an allocated port. A bus compare instead takes the bus link, and the
    // lease holds it until after the dialog. An early return on a failed copy still releases the
    // lease when the optional is destroyed.
    if (!bus) {
        port = commands_.CheckAllocatedPort();
        if (!port) return;
    }
    // Over the bus the compare goes beside the bus's other users; a serial one takes its
    // port at Start.
    std::optional<online::LinkLease> lease;
    if (bus) {
        if (!commands_.TakeLink(online::LinkUser::Transfer, online::LinkId::Bus())) return;
        lease.emplace(commands_.owner(), online::LinkUser::Transfer, online::LinkId::Bus());
    }
    model::UnitContext& unit = s_.unitContext;
    online::TransferUnitResult copied = online::CopyTransferUnit(unit);
    if (!copied.unit) {
        if (copied.messageId) s_.prompt.message(copied.messageId, {}, model::Buttons::Ok, model::Icon::Warning);
        return;
    }
    QtTransferQuestions questions(s_.workerQuestion, s_.prompt, s_.language);
    online::CompareDialogOptions options;
    options.bus = bus;
    options.groupMode = groupMode;
    // A negative real group is sent as group 0.
    options.group = std::max(0, unit.realGroup());
    options.busApi = transferBus();
    {
        online::CompareDialog dialog(makeSetup(port, questions), std::move(*copied.unit), options, s_.mainFrame);
        exec(dialog);
    }
    // The bus link is released before the views refresh.
    lease.reset();
    refreshViews();
}

void TransferShell::groupDownload()
{
    const std::optional<online::AllocatedPort> port = commands_.CheckAllocatedPort();
    if (!port) return;
    model::UnitContext& unit = s_.unitContext;
    const int real = unit.realGroup();
    // Without a real group or a copyable group, the command does nothing and shows no message.
    if (real < 0) return;
    std::optional<online::TransferCard> card = online::CopyTransferGroup(unit, real);
    if (!card) return;
    QtTransferQuestions questions(s_.workerQuestion, s_.prompt, s_.language);
    online::TransferDialogSetup setup = makeSetup(port, questions);
    // The range is ignored, and the whole unit's analog and sequence references are checked.
    setup.referenceCheck = [this](int, int) { return referenceCheck(0, 0, false); };
    online::GroupDownloadSetup run;
    run.shownGroup = unit.g_curGroup;
    run.bank2 = unit.g_specialGroupMode != 0;
    run.station = unit.g_curStation;
    const std::string& stationText = unit.tables.stationUnitText[static_cast<std::size_t>(unit.g_curStation)];
    // If the station's unit text gives no card count, 0 is used.
    run.cardCount = online::CardCountOfUnitText(stationText).value_or(0);
    {
        online::GroupDownloadDialog dialog(std::move(setup), std::move(*card), run, s_.mainFrame);
        exec(dialog);
    }
    refreshViews();
}

}  // namespace kravin::shell

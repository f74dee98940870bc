/*
 * Runs the printing of the project's documents. Each document is built from a snapshot of the
 * model, and each page goes through a PrintJob onto a QPrinter. PDF output to a named file is
 * first written to a staging file next to the target; it replaces the target only when the PDF is
 * whole, and otherwise the staging file is removed and an errno cause is kept for the failure
 * message. Single documents are printed or previewed at once. A bulk run builds one PrintJob whose
 * documents are made lazily, unit by unit, and BulkPrintDialog steps through it from a
 * zero-interval timer. At the end it commits or fails the staged output and makes the earlier unit
 * current again.
 */
#include "print_service.h"

#include "anatan_diagram.h"
#include "file_size_signal.h"
#include "ladder_convert.h"
#include "project.h"
#include "own_temp.h"
#include "save_target.h"
#include "services.h"
#include "system_view_logic.h"
#include "text_codec.h"
#include "validation.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kravin::print {

namespace {

using res::Language;

// Units that have a function block list (the communication cards have none).
bool hasBlockList(std::string_view model) { return !model.empty() && editors::hasBlockList(model); }

// The station is shown in two hex digits and the card in one, as card - 1, so the first card slot
// (card 1) shows as CD:0.
QString unitPrefix(int station, int card)
{
    return QStringLiteral("ST:%1 CD:%2 ")
        .arg(QString::fromStdString(hexUpper(station, 2)), QString::fromStdString(hexUpper(card - 1, 1)));
}

}  // namespace

// Only PDF output to a named file is staged; with any other output staging_ stays empty, so
// commit() returns true and cause() returns nothing. If the staging file cannot be created,
// target_ and error_ are still set so cause() can name the file, but the printer keeps its
// original output name.
StagedOutput::StagedOutput(QPrinter& printer)
{
    // A printer job or an unnamed PDF goes straight to the device, with nothing staged.
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return;
    // A link at the chosen name keeps pointing where it did: its file gets the PDF.
    const std::string resolved = platform::ResolveSaveTarget(
        QFile::encodeName(QFileInfo(printer.outputFileName()).absoluteFilePath()).toStdString());
    // An empty resolution leaves target_ empty, so no cause is ever reported for this output.
    if (resolved.empty()) return;
    const QFileInfo target(QFile::decodeName(QByteArray::fromStdString(resolved)));
    // A folder that takes no new file takes no PDF either: the job then fails as it would.
    target_ = target.absoluteFilePath();
    if (!file_.create(resolved, platform::SaveMode(resolved))) {
        // errno can be 0 after a failed create; EIO stands in then, so error_ stays nonzero and
        // cause() still reports it.
        error_ = errno != 0 ? errno : EIO;
        return;
    }
    // From here on the printer writes into the staging file, and only commit() moves it to
    // target_.
    staging_ = QFile::decodeName(QByteArray::fromStdString(file_.path()));
    printer.setOutputFileName(staging_);
}

// A staging file that was never committed is handed to file_.remove() when the object goes away.
StagedOutput::~StagedOutput() { discard(); }

// Clearing staging_ makes later commit() calls return true and stops fail() from probing again,
// while error_ and target_ are kept for cause().
void StagedOutput::discard()
{
    file_.remove();
    staging_.clear();
}

namespace {

// A PDF ends with its "%%EOF" line; one cut short by a failed write does not.
bool wholePdf(const QString& path)
{
    // Fewer than 5 bytes cannot hold "%%EOF", so such a file counts as cut short.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 5) return false;
    // Only the last 32 bytes, or the whole file if it is shorter, are searched; for a 1000-byte
    // file the read starts at offset 968.
    const qint64 tail = std::min<qint64>(file.size(), 32);
    if (!file.seek(file.size() - tail)) return false;
    return file.read(tail).contains("%%EOF");
}

}  // namespace

// Finds an errno for a failed print job by probing the staging file. If appending one byte fails,
// that errno is the answer. If it succeeds, a disk with no blocks free to users gives ENOSPC, and
// a file that has reached the soft RLIMIT_FSIZE gives EFBIG. With nothing found the answer is EIO,
// which is also returned when nothing is staged.
int StagedOutput::writeError() const
{
    if (staging_.isEmpty()) return EIO;
    const QByteArray name = QFile::encodeName(staging_);
    // One more byte, as the printer's next write would have it (the file goes anyway).
    {
        // The hold is scoped to the open, write and close of the probe only.
        const platform::FileSizeSignalHold hold;
        const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) return errno;
        const ssize_t written = ::write(fd, "\n", 1);
        const int error = written < 0 ? errno : 0;
        ::close(fd);
        if (error != 0) return error;
    }
    // The byte found room: a disk without free blocks or a file at the size limit still
    // explains a write that failed.
    struct statvfs disk {};
    // The free blocks are counted on the file system of the staging file's folder, where the PDF
    // was being written.
    if (::statvfs(QFile::encodeName(QFileInfo(staging_).absolutePath()).constData(), &disk) == 0 &&
        disk.f_bavail == 0)
        return ENOSPC;
    struct rlimit limit {};
    struct stat file {};
    // st_size already includes the probe byte; with a limit of 1000 and a file now of 999 bytes,
    // 999 + 1 >= 1000 gives EFBIG.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        ::stat(name.constData(), &file) == 0 && static_cast<rlim_t>(file.st_size) + 1 >= limit.rlim_cur)
        return EFBIG;
    return EIO;
}

// The first error recorded wins: the constructor's or commit's errno is never replaced by a probe.
// A second call does not probe, because discard() has emptied staging_.
void StagedOutput::fail()
{
    if (!staging_.isEmpty() && error_ == 0) error_ = writeError();
    discard();
}

// True when nothing is staged. A PDF without its "%%EOF" tail goes through fail(), so the target
// is left as it was. Otherwise the file's mode is set from the target and file_.commitAs moves it
// there, and any errno it returns is kept for cause().
bool StagedOutput::commit()
{
    if (staging_.isEmpty()) return true;
    if (!wholePdf(staging_)) {
        fail();
        return false;
    }
    const std::string target = QFile::encodeName(target_).toStdString();
    // A replaced file keeps its mode (as it is now); a new one gets the usual one.
    ::fchmod(file_.fd(), static_cast<mode_t>(platform::SaveMode(target)));
    // rename replaces the old file in one step.
    const int error = file_.commitAs(target);
    if (error != 0) error_ = error;
    discard();
    return error == 0;
}

// Empty when nothing was staged or no error was recorded. A disk-full errno gives detail 7060 with
// the path; any other gives 7056 with the path and the errno value.
std::optional<model::MessageDetail> StagedOutput::cause() const
{
    if (target_.isEmpty() || error_ == 0) return std::nullopt;
    const std::string path = QFile::encodeName(target_).toStdString();
    if (platform::IsDiskFullError(error_)) return model::MessageDetail{7060, {path}};
    return model::MessageDetail{7056, {path, std::int64_t{error_}}};
}

bool DialogPrinterChooser::choose(QPrinter& printer, QWidget* parent)
{
    // A false return means the dialog was cancelled, and no page is drawn then.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// The dialog runs modally inside this call, so paint, captured by reference, lives for as long as
// the dialog can ask for pages.
void DialogPrinterChooser::preview(QPrinter& printer, const std::function<void(QPrinter*)>& paint, QWidget* parent)
{
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* p) { paint(p); });
    dialog.exec();
}

// Shows the tile counts of a wiring print and lets the user confirm them or cancel; preview only
// changes the OK button's text.
bool PrinterChooser::confirmPages(const TileGrid& tiles, bool preview, Language language, QWidget* parent)
{
    PrintPagesDialog dialog(tiles, preview, language, parent);
    return dialog.exec() == QDialog::Accepted;
}

// The three fields only show the counts and are read-only. The OK button takes message 10100 as
// its text in a preview and "OK" otherwise.
PrintPagesDialog::PrintPagesDialog(const TileGrid& tiles, bool preview, Language l, QWidget* parent)
    : QDialog(parent), across_(new QLineEdit(QString::number(tiles.across), this)),
      down_(new QLineEdit(QString::number(tiles.down), this)), total_(new QLineEdit(QString::number(tiles.total), this)),
      ok_(new QPushButton(preview ? res::qmessage(10100, l) : QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("PrintPagesDialog"));
    setWindowTitle(res::qtext(l, "Number of Print Pages", "印刷ページ数"));
    auto* grid = new QGridLayout;
    const struct {
        QLineEdit* edit;
        const char* id;
        const char* en;
        const char* ja;
    } rows[] = {{across_, "1074", "Horizontal Direction", "横方向"},
                {down_, "1075", "Vertical Direction", "縦方向"},
                {total_, "1076", "Total Pages", "合計ページ"}};
    int row = 0;
    for (const auto& r : rows) {
        // The object names give each field and button a fixed name to be found by.
        r.edit->setObjectName(QString::fromLatin1(r.id));
        r.edit->setReadOnly(true);
        r.edit->setAlignment(Qt::AlignRight);
        grid->addWidget(new QLabel(res::qtext(l, r.en, r.ja), this), row, 0);
        grid->addWidget(r.edit, row, 1);
        grid->addWidget(new QLabel(res::qtext(l, "Page", "ページ"), this), row, 2);
        ++row;
    }
    ok_->setObjectName(QStringLiteral("IDOK"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(res::qtext(l, "Cancel", "キャンセル"), this);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// A null chooser is replaced by the dialog-based one, so chooser_ is never null after
// construction.
PrintService::PrintService(PrintModel model, std::shared_ptr<PrinterChooser> chooser)
    : model_(std::move(model)), chooser_(chooser ? std::move(chooser) : std::make_shared<DialogPrinterChooser>())
{
}

// Every job gets the current time as its stamp. The project name is set only when there is a
// session and stays empty otherwise.
JobInfo PrintService::newJob(int bulkMode) const
{
    JobInfo job;
    job.stamp = std::time(nullptr);
    job.bulkMode = bulkMode;
    if (model_.session) job.projectName = model_.session->g_projectName;
    return job;
}

// The model's selectUnit callback takes precedence. Without it, the unit context is switched by
// hand and its blocks are loaded with argument 1, as the other paths here load them.
void PrintService::select(int station, int card)
{
    if (model_.selectUnit) {
        model_.selectUnit(station, card);
        return;
    }
    model::UnitContext& unit = *model_.unit;
    unit.g_curStation = station;
    unit.g_curCard = card;
    unit.SelectCurrentUnit();
    unit.LoadUnitBlocks(1);
}

namespace {

// The bank the function block list shows for the unit.
int shownBank(const model::UnitContext& unit) { return unitHeader(unit).banked() ? unit.g_blockListBank : 0; }

// A station from 0 and a card from 1 up, with a model name, are needed before any unit document is
// built.
bool unitUsable(const model::UnitContext& unit)
{
    return unit.g_curStation >= 0 && unit.g_curCard >= 1 && !unit.model().empty();
}

// The ladder of a sequence group drawn from the step table; false when it cannot be drawn.
bool ladderFromSteps(const model::UnitContext& unit, int group, ladder::LadderGrid& grid)
{
    // The step table is read from the unit each time, not taken from an open editor.
    model::SeqSteps steps;
    LoadSeqSteps(unit, steps);
    ladder::LadderContext ctx;
    ctx.g_seqGroup = group;
    // A return of -1 from the conversion means the group cannot be drawn; grid is then left
    // untouched.
    if (ladder::ConvertSeqToLadder(ctx, steps.g_stepTable) == -1) return false;
    grid = ctx.Grid();
    return true;
}

}  // namespace

// Returns null for an unusable unit, a block item list that fails to load, a ladder group that
// cannot be drawn, or an unknown kind; printDocument() then returns false without showing a
// dialog. The block documents reload the unit's blocks first, so they reflect its stored state.
std::unique_ptr<PrintDocument> PrintService::makeDocument(int kind)
{
    model::UnitContext& unit = *model_.unit;
    switch (kind) {
    case KindCover:
        return coverDocument(snapshotCover(model_.session ? model_.session->g_projectName : std::string(),
                                           model_.session ? model_.session->g_projectComment : std::string()));
    case KindSystem: return systemDocument(snapshotSystem(*model_.masters, *model_.tables));
    case KindBlockList:
        if (!unitUsable(unit)) return nullptr;
        unit.LoadUnitBlocks(1);
        return blockListDocument(snapshotBlockList(unit, shownBank(unit)));
    case KindBlockSetting:
        if (!unitUsable(unit) || unit.LoadBlockItemList() != 0) return nullptr;
        return blockSettingDocument(snapshotBlockSetting(unit, shownBank(unit), true));
    case KindSequence:
        if (!unitUsable(unit)) return nullptr;
        unit.LoadUnitBlocks(1);
        return sequenceDocument(snapshotSequence(unit));
    case KindLadder: {
        if (!unitUsable(unit)) return nullptr;
        // An open ladder editor is printed as it stands. If its source returns null, the ladder is
        // built from the step table instead.
        if (view_.ladderSource) {
            if (const ladder::LadderContext* ctx = view_.ladderSource())
                return ladderDocument(snapshotLadder(unit, ctx->g_seqGroup, ctx->Grid(), view_.ladderComments));
        }
        const int group = unit.g_curGroup;
        ladder::LadderGrid grid;
        unit.LoadUnitBlocks(1);
        // The current group must lie in the sequence group range before the step table is
        // converted.
        if (group < model::kFirstSeqGroup || group > model::kLastSeqGroup || !ladderFromSteps(unit, group, grid))
            return nullptr;
        return ladderDocument(snapshotLadder(unit, group, grid, view_.ladderComments));
    }
    default: return nullptr;
    }
}

// The document is shared because a preview asks for its pages again and again. Each pass builds a
// fresh PrintJob around its own SharedDocument over the same document, and the same JobInfo, so
// stamps and page numbers stay the same. A preview always returns true; printing returns what
// printPages() returns.
bool PrintService::printDocument(std::unique_ptr<PrintDocument> document, bool preview, QWidget* parent)
{
    if (!document) return false;
    const JobInfo job = newJob(0);
    std::shared_ptr<PrintDocument> shared(std::move(document));
    QPrinter printer(QPrinter::HighResolution);
    if (preview) {
        // The preview asks for the pages again whenever it changes; each time
        // they come from the same document and page numbers.
        chooser_->preview(
            printer,
            [&, shared](QPrinter* target) {
                // The lambda captures job and this by reference; that holds because the preview
                // dialog runs and ends inside this call.
                PrintJob pages(job, model_.language);
                pages.add(QString(), std::unique_ptr<PrintDocument>(new SharedDocument(shared)));
                pages.run(*target);
            },
            parent);
        return true;
    }
    if (!chooser_->choose(printer, parent)) return false;
    return printPages(std::unique_ptr<PrintDocument>(new SharedDocument(shared)), printer, job);
}

// StagedOutput is created before the job runs, so a PDF is written into the staging file. The job
// succeeds when run() succeeds and either no page was printed (nothing to commit, and the staging
// file goes with output) or the commit works. Any other outcome removes the staging file and shows
// the failure with its cause, if one was found.
bool PrintService::printPages(std::unique_ptr<PrintDocument> document, QPrinter& printer, const JobInfo& job)
{
    StagedOutput output(printer);
    PrintJob pages(job, model_.language);
    pages.add(QString(), std::move(document));
    if (pages.run(printer) && (pages.pagesPrinted() == 0 || output.commit())) return true;
    output.fail();
    reportFailure(output.cause());
    return false;
}

void PrintService::reportFailure(const std::optional<model::MessageDetail>& cause)
{
    // Without a prompt a failure is not shown, though the staging file has already been dealt
    // with.
    if (!model_.prompt) return;
    if (cause)
        model_.prompt->detailed(9732, {}, *cause, model::Buttons::Ok, model::Icon::Error);
    else
        model_.prompt->message(9732, {}, model::Buttons::Ok, model::Icon::Error);
}

namespace {

// The printable area of a printer in 600 dpi page dots, as the pages see it.
QSize pageDots(const QPrinter& printer)
{
    // Device pixels are turned into 600 dpi dots; at 1200 dpi the scale is 2, so a width of 9600
    // pixels gives 4800 dots, eight inches.
    const double sx = printer.logicalDpiX() / double(kLogicalDpi), sy = printer.logicalDpiY() / double(kLogicalDpi);
    return QSize(static_cast<int>(printer.width() / sx), static_cast<int>(printer.height() / sy));
}

}  // namespace

// Null for an unusable unit. With fromView and an open analog view that has a diagram, the view's
// diagram, open jumps, comments and figures are printed as they are being edited. The comment and
// figure maps are copied from their block bytes, not shared with the editor. Otherwise everything
// is read from the unit's files.
std::shared_ptr<AnalogSnapshot> PrintService::analogSnapshot(bool fromView)
{
    model::UnitContext& unit = *model_.unit;
    if (!unitUsable(unit)) return nullptr;
    auto s = std::make_shared<AnalogSnapshot>();
    s->unit = unitHeader(unit);
    const std::optional<AnalogViewState> open =
        fromView && view_.analogView ? view_.analogView() : std::optional<AnalogViewState>();
    if (open && open->diagram) {
        s->diagram = *open->diagram;
        if (open->openJumps) s->openJumps = *open->openJumps;
        if (open->comments)
            s->comments = std::make_shared<model::CCommentMap>(model::CCommentMap::CopyConstruct(
                open->comments->blockBytes().data(), {}, unit.workFolder, model::commentFileName(unit.g_curStation, unit.g_curCard)));
        if (open->figures)
            s->figures = std::make_shared<model::CFigureMap>(model::CFigureMap::CopyConstruct(
                open->figures->blockBytes().data(), {}, unit.workFolder, model::figureFileName(unit.g_curStation, unit.g_curCard)));
        return s;
    }
    // The unit image is read again from its file; blocks never placed are
    // shown at their default positions without writing them.
    std::array<char, model::kUnitHeadSize> head;
    // The unit image is read into head before the diagram is read from the unit.
    unit.ReadUnitImage(head);
    wiring::ReadAnalogDiagram(unit, s->diagram, false);
    s->comments = std::make_shared<model::CCommentMap>(model::LayerEnv{}, unit.workFolder,
                                                       model::commentFileName(unit.g_curStation, unit.g_curCard));
    s->figures = std::make_shared<model::CFigureMap>(model::LayerEnv{}, unit.workFolder,
                                                     model::figureFileName(unit.g_curStation, unit.g_curCard));
    return s;
}

// The station labels are taken from the tables in every case; the link table comes from an open
// communication view when asked and available, and is built from every unit otherwise. The comment
// and figure maps are always loaded fresh from the work folder's communication files.
std::shared_ptr<CommSnapshot> PrintService::commSnapshot(bool fromView)
{
    model::UnitContext& unit = *model_.unit;
    auto s = std::make_shared<CommSnapshot>();
    for (int st = 0; st < model::kStations; ++st) {
        const std::string& t = model_.tables->stationUnitText[static_cast<std::size_t>(st)];
        // Each label is cut at its first NUL or after 5 characters, whichever comes first: "AB\0…"
        // gives "AB", and "ABCDEFG" gives "ABCDE".
        s->stationTexts[static_cast<std::size_t>(st)] = t.substr(0, std::min(t.find('\0'), std::size_t{5}));
    }
    const std::optional<CommViewState> open =
        fromView && view_.commView ? view_.commView() : std::optional<CommViewState>();
    if (open && open->table) {
        s->table = std::make_shared<model::CommLinkTable>(*open->table);
        s->pending = open->pending;
    } else {
        // Building the table walks every unit; the current one is selected again after.
        const int station = unit.g_curStation, card = unit.g_curCard;
        auto table = std::make_shared<model::CommLinkTable>();
        model::BuildCommConnectionTable(unit, *table);
        // select() is skipped when no unit was current (a negative station or card).
        if (station >= 0 && card >= 0) select(station, card);
        // The fields are set back explicitly, because a selectUnit callback need not set them, and
        // because select() was skipped for a negative station or card.
        unit.g_curStation = station;
        unit.g_curCard = card;
        s->table = std::move(table);
    }
    s->comments = std::make_shared<model::CCommentMap>(model::LayerEnv{}, unit.workFolder, model::kCommCommentFile);
    s->figures = std::make_shared<model::CFigureMap>(model::LayerEnv{}, unit.workFolder, model::kCommFigureFile);
    return s;
}

// Only the analog and communication wiring kinds print here, and a null snapshot ends the call
// silently. The scale is clamped to 10..200 percent, so 250 prints at 200. With fit there are no
// tiles to confirm; otherwise the tile count is confirmed before anything is drawn.
void PrintService::printWiring(int kind, int scale, bool fit, bool preview, QWidget* parent)
{
    if (kind != KindAnalog && kind != KindCommTerminal) return;
    std::shared_ptr<const AnalogSnapshot> snap = kind == KindAnalog ? analogSnapshot(true) : nullptr;
    std::shared_ptr<const CommSnapshot> comm = kind == KindCommTerminal ? commSnapshot(true) : nullptr;
    if (!snap && !comm) return;
    scale = std::clamp(scale, 10, 200);
    QPrinter printer(QPrinter::HighResolution);
    // The pages are counted on the printer that prints them.
    const auto setupFor = [&](const QPrinter& p) {
        const QSize dots = pageDots(p);
        return snap ? analogSetup(*snap, fit, scale, dots.width(), dots.height())
                    : commSetup(*comm, fit, scale, dots.width(), dots.height());
    };
    const auto document = [&](const WiringPrintSetup& setup) {
        return snap ? analogDocument(snap, setup) : commDocument(comm, setup);
    };
    if (preview) {
        const WiringPrintSetup setup = setupFor(printer);
        // Cancelling the confirmation ends the call before the preview opens.
        if (!fit && !chooser_->confirmPages(setup.tiles, true, model_.language, parent)) return;
        const JobInfo job = newJob(0);
        chooser_->preview(
            printer,
            [&](QPrinter* target) {
                PrintJob pages(job, model_.language);
                pages.add(QString(), document(setupFor(*target)));
                pages.run(*target);
            },
            parent);
        return;
    }
    if (!chooser_->choose(printer, parent)) return;
    const WiringPrintSetup setup = setupFor(printer);
    // The tiles are confirmed only after choose(), since the chosen printer and paper decide how
    // many there are.
    if (!fit && !chooser_->confirmPages(setup.tiles, false, model_.language, parent)) return;
    printPages(document(setup), printer, newJob(0));
}

void PrintService::printKind(int kind, bool preview, QWidget* parent)
{
    printDocument(makeDocument(kind), preview, parent);
}

// The block setting snapshot is taken from the unit as it stands, with the terminal flag set to
// true, without reloading the block item list.
void PrintService::printBlockSetting(bool preview, QWidget* parent)
{
    // The dialog loaded the block and holds its edited values: they are not read again.
    const model::UnitContext& unit = *model_.unit;
    if (!unitUsable(unit)) return;
    printDocument(blockSettingDocument(snapshotBlockSetting(unit, shownBank(unit), true)), preview, parent);
}

// Builds the documents of one unit for one bulk kind; the unit must already be selected. An empty
// list means nothing of that kind applies: no block list, no "95" sequence marker, no analog
// snapshot, or an unusable unit. Each document carries a status text starting with the unit
// prefix.
std::vector<JobDocument> PrintService::unitDocuments(int kind, const BulkChoice& choice, int station, int card)
{
    std::vector<JobDocument> docs;
    model::UnitContext& unit = *model_.unit;
    if (!unitUsable(unit)) return docs;
    const QString prefix = unitPrefix(station, card);
    const Language l = model_.language;
    switch (kind) {
    case KindBlockList:
        if (!hasBlockList(unit.model())) break;
        // The block names collected in blockNames_ are passed to every block list of the job.
        docs.push_back({prefix + res::qmessage(9726, l), blockListDocument(snapshotBlockList(unit, 0, &blockNames_))});
        // A banked unit gets a second list for bank 2.
        if (unitHeader(unit).banked())
            docs.push_back(
                {prefix + res::qmessage(9726, l), blockListDocument(snapshotBlockList(unit, 2, &blockNames_))});
        break;
    case KindBlockSetting: {
        if (!hasBlockList(unit.model())) break;
        const int savedGroup = unit.g_curGroup, savedMode = unit.g_specialGroupMode;
        // Without a page break per group, one setting flow document covers the whole unit; this
        // returns before the group and mode are changed, so nothing needs restoring.
        if (!choice.groupBreak) {
            SettingFlowSnapshot flow = snapshotSettingFlow(unit, choice.terminalInfo);
            docs.push_back({prefix + res::qmessage(9727, l), settingFlowDocument(std::move(flow))});
            break;
        }
        const bool banked = unitHeader(unit).banked();
        // The special group mode is set to 0 while the groups are walked, and restored, with the
        // current group, after the loop.
        unit.g_specialGroupMode = 0;
        for (int bank : {0, 2}) {
            if (bank == 2 && !banked) break;
            for (int g = 0; g < model::kGroups; ++g) {
                if (model::fieldView(unit.g_unitBlocks[g]).empty()) continue;
                // In a banked unit, bank 0 takes the groups whose special block index is 0 and
                // bank 2 takes the rest; an unbanked unit prints each non-empty group once under
                // bank 0.
                if (banked && (bank == 0) == (model::GetSpecialBlockIndex(g) != 0)) continue;
                unit.g_curGroup = g;
                // A group whose item list fails to load is left out and the walk goes on.
                if (unit.LoadBlockItemList() != 0) continue;
                // The group label is padded to two places with '0', so group label 5 reads
                // "GR:05".
                const QString status = prefix + QStringLiteral("GR:%1 ").arg(groupLabel(g, bank), 2, 10, QLatin1Char('0')) +
                                       res::qmessage(9727, l);
                docs.push_back({status, blockSettingDocument(snapshotBlockSetting(unit, bank, choice.terminalInfo))});
            }
        }
        unit.g_curGroup = savedGroup;
        unit.g_specialGroupMode = savedMode;
        break;
    }
    case KindSequence:
    case KindLadder: {
        model::SeqSteps steps;
        LoadSeqSteps(unit, steps);
        bool any = false;
        // A group counts only when its marker begins with the characters 9 and 5; without one,
        // neither the sequence list nor any ladder is printed.
        for (const auto& marker : steps.g_seqMarkers) any = any || (marker[0] == '9' && marker[1] == '5');
        if (!any) break;
        if (kind == KindSequence) {
            docs.push_back({prefix + res::qmessage(9728, l), sequenceDocument(snapshotSequence(unit))});
            break;
        }
        for (int k = 0; k < model::kSeqGroupCount; ++k) {
            if (steps.g_seqMarkers[k][0] != '9' || steps.g_seqMarkers[k][1] != '5') continue;
            const int group = model::kFirstSeqGroup + k;
            ladder::LadderContext ctx;
            ctx.g_seqGroup = group;
            // A group that cannot be converted is left out; the others still print.
            if (ladder::ConvertSeqToLadder(ctx, steps.g_stepTable) == -1) continue;
            const QString status =
                prefix + QStringLiteral("GR:%1 ").arg(group, 2, 10, QLatin1Char('0')) + res::qmessage(9729, l);
            docs.push_back({status, ladderDocument(snapshotLadder(unit, group, ctx.Grid(), view_.ladderComments))});
        }
        break;
    }
    case KindAnalog:
        if (auto snap = analogSnapshot(false)) {
            // Bulk analog pages use a default setup with only the pitch set, from printPitch(100,
            // kLogicalDpi), with no tile confirmation.
            WiringPrintSetup fitted;
            fitted.pitch = printPitch(100, kLogicalDpi);
            docs.push_back({prefix + res::qmessage(9730, l), analogDocument(std::move(snap), fitted)});
        }
        break;
    default: break;
    }
    return docs;
}

// The job's bulkMode is mode + 1, so it is never 0 as for a single print. Mode 0 adds the cover,
// system and communication documents as chosen and walks every unit. Mode 1 prints only the given
// unit. Unit documents are added as callbacks that run while the job steps, so each unit is
// selected only when its turn comes.
std::unique_ptr<PrintJob> PrintService::bulkJob(const BulkChoice& choice, int mode, int station, int card)
{
    auto job = std::make_unique<PrintJob>(newJob(mode + 1), model_.language);
    const Language l = model_.language;
    if (mode == 0 && choice.cover) job->add(res::qmessage(9723, l), makeDocument(KindCover));
    if (mode == 0 && choice.system) job->add(res::qmessage(9724, l), makeDocument(KindSystem));
    if (mode == 0 && choice.comm)
        job->add([this, l] {
            std::vector<JobDocument> docs;
            WiringPrintSetup fitted;
            fitted.pitch = printPitch(100, kLogicalDpi);
            docs.push_back({res::qmessage(9725, l), commDocument(commSnapshot(false), fitted)});
            return docs;
        });
    std::vector<std::pair<int, int>> units;
    if (mode == 1) {
        units.emplace_back(station, card);
    } else {
        for (int s = 0; s < model::kStations; ++s)
            for (int c = 1; c <= model::kCardSlots; ++c) {
                // A card whose kind is 0 or below, or beyond the kind table, is skipped.
                const int kind = model_.tables->cardKind[s][c - 1];
                if (kind <= 0 || kind >= model::kKindEntries) continue;
                // A master card name containing '$' also keeps that card out of the run.
                if (model_.masters->card.name[kind].find('$') != std::string::npos) continue;
                units.emplace_back(s, c);
            }
    }
    // The block names are gathered afresh for each job.
    blockNames_.clear();
    // Each unit is selected once for all of its documents.
    for (const auto& [s, c] : units)
        job->add([this, choice, s = s, c = c] {
            select(s, c);
            std::vector<JobDocument> docs;
            const std::pair<bool, int> perUnit[] = {{choice.blockList, KindBlockList},
                                                    {choice.blockSetting, KindBlockSetting},
                                                    {choice.sequence, KindSequence},
                                                    {choice.ladder, KindLadder},
                                                    {choice.analog, KindAnalog}};
            for (const auto& [on, kind] : perUnit)
                if (on)
                    for (JobDocument& d : unitDocuments(kind, choice, s, c)) docs.push_back(std::move(d));
            return docs;
        });
    return job;
}

void PrintService::runBulkPrint(int mode, QWidget* parent)
{
    // The unit current when the dialog opens is the one made current again when a run ends.
    const int station = model_.unit->g_curStation, card = model_.unit->g_curCard;
    BulkPrintDialog dialog(*this, mode, station, card, parent);
    dialog.exec();
}

// ---- Bulk print dialog ----

BulkPrintDialog::BulkPrintDialog(PrintService& service, int mode, int station, int card, QWidget* parent)
    : QDialog(parent), service_(service), mode_(mode), station_(station), card_(card)
{
    const Language l = service.model().language;
    setWindowTitle(res::qtext(l, "Bulk Print Documents", "ドキュメント一括印刷"));
    setObjectName(QStringLiteral("BulkPrintDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    // Mode 1 names the unit, by prefix, trimmed kind name and version; any other mode names the
    // project, and that name stays empty without a session.
    auto* label = new QLabel(mode == 1 ? res::qmessage(9710, l) : res::qtext(l, "Project Name :", "プロジェクト名 :"), this);
    QString target;
    if (mode == 1) {
        const model::UnitContext& unit = *service.model().unit;
        target = unitPrefix(station, card) + shown(unit.unitKindName(station, card)).trimmed() + QLatin1Char(' ') +
                 shown(unit.version());
    } else if (service.model().session) {
        target = shown(service.model().session->g_projectName);
    }
    auto* targetLabel = new QLabel(target, this);
    targetLabel->setObjectName(QStringLiteral("target"));
    head->addWidget(label);
    head->addWidget(targetLabel, 1);
    layout->addLayout(head);

    auto* grid = new QGridLayout;
    struct Box {
        int id;
        const char* en;
        const char* ja;
        int row, col;
    };
    const Box boxes[] = {
        {CheckCover, "Coversheet", "表紙", 0, 0},
        {CheckSystem, "System Configuration", "システム構成", 1, 0},
        {CheckComm, "Communication Terminal Connection", "通信端子結線", 2, 0},
        {CheckBlockList, "Function Block List", "機能ブロック一覧", 3, 0},
        {CheckBlockSetting, "Function Block Setting", "機能ブロック設定", 4, 0},
        {CheckTerminalInfo, "Print Terminal Information", "端子情報を印刷", 5, 1},
        {CheckGroupBreak, "Group-wise Page Break", "グループごとに改ページ", 6, 1},
        {CheckSequence, "Sequential Control Block List", "シーケンス制御ブロック一覧", 7, 0},
        {CheckLadder, "Ladder", "ラダー", 8, 0},
        {CheckAnalog, "Analog Connection", "アナログ結線", 9, 0},
    };
    for (const Box& b : boxes) {
        auto* box = new QCheckBox(res::qtext(l, b.en, b.ja), this);
        box->setObjectName(QStringLiteral("check%1").arg(b.id));
        box->setChecked(true);
        // Column 0 boxes span both columns; the two boxes in column 1 sit under the block setting
        // box, indented by the 24-wide first column.
        grid->addWidget(box, b.row, b.col, 1, b.col == 0 ? 2 : 1);
        checks_[b.id] = box;
    }
    grid->setColumnMinimumWidth(0, 24);
    layout->addLayout(grid);
    // The two sub-options follow the block setting box, but not during a run, when every box stays
    // disabled.
    connect(checks_[CheckBlockSetting], &QCheckBox::toggled, this, [this](bool on) {
        if (running()) return;
        checks_[CheckTerminalInfo]->setEnabled(on);
        checks_[CheckGroupBreak]->setEnabled(on);
    });

    status_ = new QLabel(res::qmessage(9720, l), this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setMinimumWidth(360);
    layout->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    start_ = new QPushButton(res::qmessage(9711, l), this);
    start_->setObjectName(QStringLiteral("startStop"));
    close_ = new QPushButton(res::qtext(l, "Close", "閉じる"), this);
    close_->setObjectName(QStringLiteral("close"));
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(start_, &QPushButton::clicked, this, &BulkPrintDialog::startStop);
    connect(close_, &QPushButton::clicked, this, &BulkPrintDialog::reject);

    timer_ = new QTimer(this);
    // A zero interval runs tick() each time the event loop is idle, so the dialog keeps handling
    // input between job steps.
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &BulkPrintDialog::tick);
    if (mode == 1)
        for (int id : {CheckCover, CheckSystem, CheckComm}) checks_[id]->setChecked(false);
    setChecksEnabled(true);
}

// Closing during a run aborts the printer, ends the job and removes the staging file, so nothing
// half-printed is committed.
BulkPrintDialog::~BulkPrintDialog()
{
    if (job_) {
        timer_->stop();
        if (printer_) printer_->abort();
        job_->end();
    }
    if (output_) output_->discard();
}

// Returns null for an id with no box.
QCheckBox* BulkPrintDialog::check(int id) const
{
    const auto it = checks_.find(id);
    return it == checks_.end() ? nullptr : it->second;
}

QString BulkPrintDialog::statusText() const { return status_->text(); }

void BulkPrintDialog::setChecksEnabled(bool enabled)
{
    for (auto& [id, box] : checks_) {
        bool on = enabled;
        // In unit mode the project-wide boxes stay disabled even when the others are enabled.
        if (mode_ == 1 && (id == CheckCover || id == CheckSystem || id == CheckComm)) on = false;
        if ((id == CheckTerminalInfo || id == CheckGroupBreak) && !checks_[CheckBlockSetting]->isChecked()) on = false;
        box->setEnabled(on);
    }
}

// In unit mode the project-wide choices are false whatever their boxes show.
BulkChoice BulkPrintDialog::choice() const
{
    auto on = [this](int id) { return checks_.at(id)->isChecked(); };
    BulkChoice c;
    c.cover = mode_ == 0 && on(CheckCover);
    c.system = mode_ == 0 && on(CheckSystem);
    c.comm = mode_ == 0 && on(CheckComm);
    c.blockList = on(CheckBlockList);
    c.blockSetting = on(CheckBlockSetting);
    c.terminalInfo = on(CheckTerminalInfo);
    c.groupBreak = on(CheckGroupBreak);
    c.sequence = on(CheckSequence);
    c.ladder = on(CheckLadder);
    c.analog = on(CheckAnalog);
    return c;
}

// Starts a run or, during one, stops it. A run with nothing chosen ends at once with status 9731,
// the same status a successful run gets. Cancelling the printer dialog ends with 9721, the same
// status as a stop.
void BulkPrintDialog::startStop()
{
    const Language l = service_.model().language;
    if (job_) {
        // Stop: the pages so far are dropped with their file.
        timer_->stop();
        if (printer_) printer_->abort();
        job_->end();
        if (output_) output_->discard();
        finish(9721);
        return;
    }
    const BulkChoice c = choice();
    if (!c.cover && !c.system && !c.comm && !c.blockList && !c.blockSetting && !c.sequence && !c.ladder && !c.analog) {
        status_->setText(res::qmessage(9731, l));
        Q_EMIT finished();
        return;
    }
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!service_.chooser().choose(*printer_, this)) {
        printer_.reset();
        status_->setText(res::qmessage(9721, l));
        Q_EMIT finished();
        return;
    }
    // The output is staged before the job begins, so every page, the first included, goes into the
    // staging file.
    output_ = std::make_unique<StagedOutput>(*printer_);
    job_ = service_.bulkJob(c, mode_, station_, card_);
    if (!job_->begin(*printer_)) {
        // job_ is reset first so finish() sees no run, and fail() records a cause that finish()
        // then reports under 9732.
        job_.reset();
        printer_.reset();
        output_->fail();
        finish(9732);
        return;
    }
    setChecksEnabled(false);
    close_->setEnabled(false);
    start_->setText(res::qmessage(9712, l));
    status_->setText(res::qmessage(9722, l));
    timer_->start();
}

// Each tick runs one step of the job and shows its status text. When step() returns false the job
// is ended. Success needs end() to succeed with no step failed; the staged file is then committed
// only if a page was printed, and any other outcome fails the output so its cause can be reported.
void BulkPrintDialog::tick()
{
    if (!job_) return;
    if (job_->step()) {
        status_->setText(job_->status());
        return;
    }
    timer_->stop();
    bool ok = job_->end() && !job_->failed();
    if (ok && job_->pagesPrinted() > 0 && output_) ok = output_->commit();
    if (!ok && output_) output_->fail();
    finish(ok ? 9731 : 9732);
}

// The cause is read before the output is discarded and reset. The earlier unit is made current
// again only through selectUnit, and the system view is redrawn if a callback is set. Only status
// 9732 shows the failure prompt.
void BulkPrintDialog::finish(int statusId)
{
    const Language l = service_.model().language;
    timer_->stop();
    job_.reset();
    printer_.reset();
    const std::optional<model::MessageDetail> cause = output_ ? output_->cause() : std::nullopt;
    if (output_) output_->discard();
    output_.reset();
    // The unit that was current before the run is current again.
    if (service_.model().selectUnit) service_.model().selectUnit(station_, card_);
    if (service_.model().redrawSystem) service_.model().redrawSystem();
    start_->setText(res::qmessage(9711, l));
    close_->setEnabled(true);
    setChecksEnabled(true);
    status_->setText(res::qmessage(statusId, l));
    if (statusId == 9732) service_.reportFailure(cause);
    Q_EMIT finished();
}

void BulkPrintDialog::reject()
{
    // While a run is going, Esc and Close are ignored; the run must be stopped or end on its own
    // first.
    if (running()) return;  // Esc and Close wait for the run to end
    QDialog::reject();
}

}  // namespace kravin::print

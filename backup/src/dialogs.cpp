/*
 * Qt dialogs for backing up one card's (or one station's own) unit files into a .BKC file and
 * restoring one back, with the progress, done, delete and folder-choice dialogs they open. The
 * atomic g_runState is shared by all of them: a dialog starts a run only when it is Idle, a run
 * sets it to Running, and the Cancel buttons and closing a dialog turn it into CancelRequested,
 * which the run's loop sees after processEvents. Backup goes start, then run, writing through
 * BkcWriter. Restore goes refresh (listing with ListBackups), start (checking the header and
 * asking), then runRestore (calling RestoreBackup with hooks). Texts come from Text(id) in a
 * language read once and cached, and the last backup folder is kept in the settings.
 */
#include "dialogs.h"

#include "drive_kind.h"
#include "settings_sync.h"
#include "text_codec.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace kravinb {

// Each run sets this back to Idle before it returns, on every path, so the next start is not
// refused.
std::atomic<int> g_runState{Idle};

namespace {

// Converts the CP932 bytes that the header fields and the project arguments hold into a QString
// for display.
QString fromCp932(const std::string& bytes) { return kravin::model::cp932ToQString(bytes); }

// Fixed-width fields shown as the Parts show them: at most width bytes.
QString field(const std::string& bytes, std::size_t width)
{
    // The bytes are cut to width before conversion, so a field is shown at the width its header
    // field has (32 for the project, 8 for the card name, 4 for the version).
    return fromCp932(kravin::model::trimDbcs(bytes, width));
}

// toStdString yields UTF-8, which is how QString values are handed to Text's arguments throughout
// this file.
std::string utf8(const QString& s) { return s.toStdString(); }

// Made for each use on the dialogs' thread: none outlives the application object.
std::unique_ptr<QSettings> profile()
{
    auto settings = std::make_unique<QSettings>(QStringLiteral("KRAVin"), QStringLiteral("KRAVinB"));
    kravin::platform::SweepSettingsLeftovers(*settings);
    // The caller owns the object; in a call such as profile()->value(...), it is destroyed at the
    // end of that statement.
    return settings;
}

QPushButton* button(QWidget* parent, int textId, const char* name)
{
    auto* b = new QPushButton(Text(textId), parent);
    b->setObjectName(QString::fromLatin1(name));
    // With autoDefault off, a focused button does not become the dialog's default and press itself
    // on Enter, so Enter stays with the NotifyEdits' own handling.
    b->setAutoDefault(false);
    return b;
}

// Names the dialog, sets its caption and gives it its column layout.
QVBoxLayout* frame(QDialog* dialog, const char* name, int titleId)
{
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(Text(titleId));
    // Built with the dialog as its parent, the layout becomes the dialog's layout.
    return new QVBoxLayout(dialog);
}

// A folder or file edit with its "Browse" button beside it.
NotifyEdit* pathRow(QDialog* dialog, QVBoxLayout* layout, const QString& text, const char* name,
                    QPushButton** browse)
{
    auto* row = new QHBoxLayout;
    auto* edit = new NotifyEdit(text, dialog);
    edit->setObjectName(QString::fromLatin1(name));
    // Stretch 1 lets the edit take all the width that the button leaves.
    row->addWidget(edit, 1);
    *browse = button(dialog, 8606, "browseButton");
    // The button is handed back through browse, so the caller can connect it to its own slot.
    row->addWidget(*browse);
    layout->addLayout(row);
    return edit;
}

// The closing row: the dialog's own button, then "Cancel", at the right; returns "Cancel".
QPushButton* closingRow(QDialog* dialog, QVBoxLayout* layout, QPushButton* first)
{
    auto* buttons = new QHBoxLayout;
    // The stretch comes first and pushes both buttons to the right edge.
    buttons->addStretch(1);
    QPushButton* cancel = button(dialog, 8608, "cancelButton");
    buttons->addWidget(first);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    return cancel;
}

// "Start" and "Cancel" of a backup or restore dialog, wired with its "Browse".
template <class D>
void startRow(D* dialog, QVBoxLayout* layout, QPushButton* browse)
{
    QPushButton* start = button(dialog, 8607, "startButton");
    QPushButton* cancel = closingRow(dialog, layout, start);
    // D must have browse, start and reject slots; Cancel goes to D's own reject, so it passes
    // through mayClose rather than closing during a run.
    QObject::connect(browse, &QPushButton::clicked, dialog, &D::browse);
    QObject::connect(start, &QPushButton::clicked, dialog, &D::start);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &D::reject);
}

QPushButton* okButton(QWidget* parent)
{
    // This button's text is set here as a literal and does not go through Text.
    auto* ok = new QPushButton(QStringLiteral("OK"), parent);
    ok->setObjectName(QStringLiteral("okButton"));
    return ok;
}

// Closing a dialog while its run goes asks the run to stop instead; true when it may close.
bool mayClose()
{
    // Escape and the window's close button also reach this, through the dialogs' reject overrides.
    if (g_runState.load() == Idle) return true;
    // The dialog stays open; the running loop sees the request after its next processEvents,
    // stops, and sets the state back to Idle.
    g_runState = CancelRequested;
    return false;
}

}  // namespace

namespace {

// The language of one export call, read from the settings when it starts.
std::optional<Language> g_language;

}  // namespace

// Clearing the cache makes the next Text call read the settings again.
void ReadLanguage() { g_language.reset(); }

Language CurrentLanguage()
{
    // Once it is set, no settings are read until ReadLanguage clears it.
    if (g_language) return *g_language;
    QString setting = profile()->value(QStringLiteral("KRAVin/LANGUAGE")).toString();
    // When this tool's profile has no value, the value is taken from the settings of KRAVin3.
    if (setting.isEmpty()) {
        QSettings tool(QStringLiteral("KRAVin"), QStringLiteral("KRAVin3"));
        setting = tool.value(QStringLiteral("KRAVin/LANGUAGE")).toString();
    }
    // Only "ja" and "en" are taken as they stand. An empty value or any other, such as "de", falls
    // back to the system locale: "ja_JP" gives Japanese, "en_US" or any other gives English.
    if (setting == QLatin1String("ja"))
        g_language = Language::Japanese;
    else if (setting == QLatin1String("en"))
        g_language = Language::English;
    else
        g_language = QLocale::system().name().startsWith(QLatin1String("ja")) ? Language::Japanese : Language::English;
    return *g_language;
}

// Each call goes through CurrentLanguage, which reads the settings only on its first call after
// ReadLanguage.
QString Text(int id, const TextArgs& args) { return QString::fromStdString(FormatText(id, CurrentLanguage(), args)); }

Reply ShowMessage(QWidget* parent, const QString& text, Style style)
{
    QMessageBox box(parent);
    box.setWindowTitle(Text(8610));
    box.setText(text);
    box.setObjectName(QStringLiteral("kravinbMessage"));
    switch (style) {
    case Style::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Style::Ask:
    case Style::Ask2:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Ask2 makes Cancel the default, so Enter does not confirm an overwrite; Ask makes OK the
        // default.
        box.setDefaultButton(style == Style::Ask2 ? QMessageBox::Cancel : QMessageBox::Ok);
        break;
    // Retry sets no default button here.
    case Style::Retry:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    case Style::YesNo:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        break;
    }
    // The buttons speak the library's language, also for a caller without Qt's translations.
    static constexpr std::pair<QMessageBox::StandardButton, int> kButtonTexts[] = {
        {QMessageBox::Ok, 8611}, {QMessageBox::Cancel, 8608}, {QMessageBox::Retry, 8612},
        {QMessageBox::Yes, 8613}, {QMessageBox::No, 8614}};
    // Only the buttons that this style put on the box are found; for the others, button returns
    // null and they are skipped.
    for (const auto& [which, textId] : kButtonTexts)
        if (QAbstractButton* b = box.button(which)) b->setText(Text(textId));
    // exec returns the standard button that was pressed; anything else, such as a box closed
    // without a choice, ends as Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return Reply::Ok;
    case QMessageBox::Retry: return Reply::Retry;
    case QMessageBox::Yes: return Reply::Yes;
    case QMessageBox::No: return Reply::No;
    default: return Reply::Cancel;
    }
}

QString GetBackupDirProfile()
{
    const QString dir = profile()->value(QStringLiteral("KRAVin/CD_BACKUP_DIR")).toString();
    // With nothing stored, the home folder is offered.
    return dir.isEmpty() ? QDir::homePath() : dir;
}

bool SetBackupDirProfile(QWidget* parent, const QString& folder)
{
    const auto settings = profile();
    settings->setValue(QStringLiteral("KRAVin/CD_BACKUP_DIR"), folder);
    // Past the file-size limit or on a full disk the file stays as it was; the folder is
    // only the next dialog's suggestion, so the work goes on once the user knows.
    if (kravin::platform::SyncSettings(*settings)) return true;
    // The settings file's name is shown so the user knows which file was not written; the callers
    // in this file go on whatever this returns.
    ShowMessage(parent, Text(7060, {utf8(settings->fileName())}), Style::Error);
    return false;
}

void NotifyEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The first Enter after typing only clears the modified flag and asks for a refresh, and
        // the next Enter confirms. In the backup dialog, where only confirmed is connected, that
        // first Enter shows no effect.
        if (!isModified()) {
            Q_EMIT confirmed();
        } else {
            setModified(false);
            Q_EMIT refreshRequested();
        }
        return;
    }
    // Every other key goes to QLineEdit unchanged.
    QLineEdit::keyPressEvent(event);
}

// ---- Progress and done ----

ProgressDialog::ProgressDialog(QWidget* parent, bool restore, const QString& project, const QString& location,
                               int total)
    : QDialog(parent), restore_(restore), total_(total)
{
    // restore chooses the caption and the texts throughout, so one class serves both directions.
    auto* layout = frame(this, "backupProgress", restore ? 8404 : 8402);
    auto* title = new QLabel(Text(restore ? 8403 : 8401), this);
    layout->addWidget(title);
    layout->addWidget(new QLabel(Text(8405, {utf8(project)}), this));
    file_ = new QLabel(this);
    layout->addWidget(file_);
    layout->addWidget(new QLabel(Text(restore ? 8407 : 8406, {utf8(location)}), this));
    count_ = new QLabel(Text(8400, {std::int64_t{0}, std::int64_t{total}}), this);
    layout->addWidget(count_);
    bar_ = new QProgressBar(this);
    // total is the member count the run expects; the bar moves one per step.
    bar_->setRange(0, total);
    bar_->setValue(0);
    layout->addWidget(bar_);
    QPushButton* cancel = button(this, 8608, "progressCancel");
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // Cancel changes the state only from Running: pressed while no run is under way, it does
    // nothing, so it cannot leave a CancelRequested that would make the next start return at once.
    connect(cancel, &QPushButton::clicked, this, [] {
        int running = Running;
        g_runState.compare_exchange_strong(running, CancelRequested);
    });
}

void ProgressDialog::showMember(const QString& text)
{
    file_->setText(Text(restore_ ? 8409 : 8408, {utf8(text)}));
    // processed_ counts the members begun, so the label reads "1 of 2" while the first member is
    // still being handled, ahead of the bar, which moves only on step.
    ++processed_;
    count_->setText(Text(8410, {std::int64_t{processed_}, std::int64_t{total_}}));
}

void ProgressDialog::step() { bar_->setValue(bar_->value() + 1); }

void ShowDone(QWidget* parent, const QString& text)
{
    QDialog done(parent);
    auto* layout = frame(&done, "backupDone", 8605);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(&done);
    // The information icon of the current style, at 32 by 32 pixels.
    icon->setPixmap(done.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    row->addWidget(icon);
    auto* label = new QLabel(text, &done);
    label->setObjectName(QStringLiteral("doneText"));
    row->addWidget(label, 1);
    layout->addLayout(row);
    QPushButton* end = button(&done, 8609, "endButton");
    // As the default button, End is pressed by Enter.
    end->setDefault(true);
    QObject::connect(end, &QPushButton::clicked, &done, &QDialog::accept);
    layout->addWidget(end, 0, Qt::AlignRight);
    // Modal: returns when the user closes it.
    done.exec();
}

// ---- Backup ----

CardBackupDialog::CardBackupDialog(QWidget* parent, BackupArgs args) : QDialog(parent), args_(std::move(args))
{
    auto* layout = frame(this, "cardBackupDialog", 8600);
    // Widths 8 and 4 are those of the header's cardName and version fields.
    const QString name = field(args_.cardName, 8), version = field(args_.version, 4);
    auto* prompt = new QLabel(Text(7100, {utf8(field(args_.project, 32)), std::int64_t{args_.station},
                                          std::int64_t{args_.card}, utf8(name), utf8(version)}),
                              this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    // The default place: the project-named folder under the last backup folder.
    QString folder = GetBackupDirProfile();
    // A '/' in the project name becomes '_', so the project gives one folder level and no deeper
    // path.
    const QString project = QString::fromStdString(kravin::model::cp932ToUtf8(args_.project)).replace(QLatin1Char('/'), QLatin1Char('_'));
    // For a last folder "/home/u/bk" and a project "LINE/A", the path becomes "/home/u/bk/LINE_A".
    // When the last folder is already named after the project, it is used as it is, so repeated
    // backups do not nest.
    if (!project.isEmpty() && QFileInfo(folder).fileName() != project) folder = QDir(folder).filePath(project);
    // Station 3, card 10 gives "S03CA.BKC"; the station's own data (card -1) gives "S03CX.BKC", by
    // the stem's format.
    const QString file = QString::fromStdString(DefaultBackupStem(args_.station, args_.card)) + QStringLiteral(".BKC");
    QPushButton* browseButton = nullptr;
    path_ = pathRow(this, layout, QDir(folder).filePath(file), "backupPath", &browseButton);

    files_ = GetCardFileInfo(args_.workFolder, args_.station, args_.card);
    // Fewer than two member files found picks text 7102 in place of 7101.
    auto* note = new QLabel(Text(files_.count < 2 ? 7102 : 7101, {utf8(name), utf8(version)}), this);
    note->setObjectName(QStringLiteral("analogNote"));
    layout->addWidget(note);

    startRow(this, layout, browseButton);
    // Enter in an unmodified path field starts the backup.
    connect(path_, &NotifyEdit::confirmed, this, &CardBackupDialog::start);
    // The width is fixed at 520, and the height comes from the contents.
    resize(520, sizeHint().height());
}

QString CardBackupDialog::path() const { return path_->text(); }

void CardBackupDialog::browse()
{
    const QFileInfo info(path_->text());
    // A folder not made yet (the project's, before its first backup): the dialog opens
    // in the nearest folder of the path that is there.
    QString folder = QDir::cleanPath(QDir(info.path()).absolutePath());
    while (!QFileInfo(folder).isDir() && QFileInfo(folder).path() != folder) folder = QFileInfo(folder).path();
    // Overwrite is not confirmed here because start asks about an existing file itself.
    const QString chosen = QFileDialog::getSaveFileName(
        this, Text(7001), QDir(folder).filePath(info.completeBaseName() + QStringLiteral(".BKC")),
        Text(7000) + QStringLiteral(" (*.BKC *.bkc)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return;
    const QFileInfo c(chosen);
    // Whatever extension was chosen is replaced by ".BKC"; completeBaseName keeps everything
    // before the last dot, so "a.b.bkc" becomes "a.b.BKC".
    path_->setText(QDir(c.path()).filePath(c.completeBaseName() + QStringLiteral(".BKC")));
    SetBackupDirProfile(this, c.path());
}

void CardBackupDialog::start()
{
    // A second start, for instance from Enter handled during a run's processEvents, is ignored.
    if (g_runState.load() != Idle) return;
    const QString typed = path_->text().trimmed();
    QString folder, stem;
    // An empty entry, or one ending in '/', names only a folder; an empty one means the remembered
    // folder.
    if (typed.isEmpty() || typed.endsWith(QLatin1Char('/'))) {
        folder = typed.isEmpty() ? GetBackupDirProfile() : typed;
    } else {
        const QFileInfo info(typed);
        folder = info.path();
        stem = info.completeBaseName();  // a typed extension is dropped
    }
    // No file name: the default stem is used, but only once the user agrees.
    if (stem.isEmpty()) {
        stem = QString::fromStdString(DefaultBackupStem(args_.station, args_.card));
        if (ShowMessage(this, Text(7103, {utf8(stem)}), Style::Ask) != Reply::Ok) return;
    }
    // A relative folder is taken from the current directory and cleaned, so the field and the
    // profile get one absolute form.
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    const QString output = QDir(folder).filePath(stem + QStringLiteral(".BKC"));
    // The field shows the path actually used.
    path_->setText(output);
    SetBackupDirProfile(this, folder);

    const fs::path out = output.toStdString();
    std::error_code ec;
    if (fs::exists(out, ec)) {
        // The old file stays until the new one is complete.
        if (ShowMessage(this, Text(7104, {utf8(output), utf8(output)}), Style::Ask2) != Reply::Ok) return;
    }
    // Errors are ignored here: a folder that could not be made shows up as no free space or as a
    // failed Create.
    fs::create_directories(out.parent_path(), ec);
    const std::uint64_t free = FreeBytes(out.parent_path());
    // Only room for the header is checked before the run; running out later ends in DiskFull
    // during writing.
    if (free < kHeaderSize) {
        ShowMessage(this,
                    Text(7107) + QLatin1Char('\n') +
                        Text(7108, {static_cast<std::int64_t>(free), static_cast<std::int64_t>(kHeaderSize)}),
                    Style::Error);
        return;
    }
    // True means the file was finished. The dialog then closes whether the backup is whole or
    // lacks the file named in lacking_.
    if (run(out)) {
        const QString name = field(args_.cardName, 8), version = field(args_.version, 4);
        // A backup without one of its files is no success: the message says what it lacks.
        if (lacking_.isEmpty())
            ShowDone(this, Text(7115, {utf8(name), utf8(version)}));
        else
            ShowMessage(this, Text(7116, {utf8(name), utf8(version), utf8(lacking_)}), Style::Error);
        accept();
    }
}

bool CardBackupDialog::run(const fs::path& output)
{
    const QString name = field(args_.cardName, 8), version = field(args_.version, 4);
    // Read again, because the files may have changed while the dialog was open.
    files_ = GetCardFileInfo(args_.workFolder, args_.station, args_.card);
    ProgressDialog progress(this, false, field(args_.project, 32), QString::fromStdString(output.string()),
                            std::max(files_.count, 1));
    // Modeless, so this function keeps control and drives it.
    progress.show();
    if (files_.count == 0) {
        ShowMessage(this, Text(7109, {utf8(name), utf8(version)}), Style::Error);
        g_runState = Idle;
        return false;
    }
    BkcWriter writer(output);
    BkcHeader header;
    header.project = args_.project;
    header.cardName = args_.cardName;
    header.version = args_.version;
    header.unitText = args_.unitText;
    header.station = args_.station;
    header.card = args_.card;
    header.time = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch());
    // A removable disk may be changed and tried again; any other ends the run.
    while (writer.Create(header) != WriteStatus::Ok) {
        if (GetDriveKind(output.parent_path()) != DriveKind::Removable) {
            ShowMessage(this, Text(7111, {utf8(name), utf8(version)}), Style::Error);
            g_runState = Idle;
            return false;
        }
        if (ShowMessage(this, Text(7110, {utf8(name), utf8(version)}), Style::Retry) != Reply::Retry) {
            g_runState = Idle;
            return false;
        }
    }
    // Running is set only once the file is created, so the progress dialog's Cancel has no effect
    // before that point.
    g_runState = Running;
    lacking_.clear();
    for (int k = 0; k < files_.count; ++k) {
        // Lets the Cancel button and close requests be handled between members.
        QCoreApplication::processEvents();
        if (g_runState.load() == CancelRequested) break;
        const QString member = QString::fromStdString(files_.member[k].string());
        // The member is shown before it is written, so a slow member is named on screen while it
        // runs.
        progress.showMember(member);
        const WriteStatus s = writer.AddMember(k, files_.member[k]);
        if (s == WriteStatus::CannotRead) {
            // Named as the unit's file in the project, not by the private work folder's path.
            const QString unitFile = QString::fromStdString(
                (files_.member[k].parent_path().filename() / files_.member[k].filename()).generic_string());
            // Yes keeps the members written so far.
            if (ShowMessage(this, Text(7112, {utf8(unitFile)}), Style::YesNo) != Reply::Yes)
                g_runState = CancelRequested;
            else
                lacking_ = unitFile;
            // Either way the loop ends here: with Yes, Finish below writes what has been added;
            // with No, the file is aborted.
            break;
        }
        if (s == WriteStatus::DiskFull || s == WriteStatus::WriteError) {
            writer.Abort();
            ShowMessage(this, s == WriteStatus::DiskFull ? Text(7113) : Text(7114, {utf8(member)}), Style::Error);
            // CancelRequested routes the code below to Abort and makes run return false.
            g_runState = CancelRequested;
            break;
        }
        // The bar moves only after a member is written.
        progress.step();
    }
    if (g_runState.load() != CancelRequested) {
        const WriteStatus s = writer.Finish();
        if (s != WriteStatus::Ok) {
            // No member could be read: the unit's data is not there to back up.
            const QString text = s == WriteStatus::Empty      ? Text(7109, {utf8(name), utf8(version)})
                                 : s == WriteStatus::DiskFull ? Text(7113)
                                                              : Text(7114, {utf8(QString::fromStdString(output.string()))});
            ShowMessage(this, text, Style::Error);
            g_runState = CancelRequested;
        }
    } else {
        writer.Abort();
    }
    progress.hide();
    // Read before the reset to Idle, which follows on every path.
    const bool done = g_runState.load() != CancelRequested;
    g_runState = Idle;
    return done;
}

void CardBackupDialog::reject()
{
    if (mayClose()) QDialog::reject();
}

// ---- Restore ----

QStringList BackupRowTexts(const BkcHeader& h, const fs::path& path)
{
    QStringList row;
    // Seven texts, one per column, in the order of the headers 8000 to 8006; a card below 0 (the
    // station's own data) shows as "Y-Bus".
    row << field(h.project, 32) << QString::asprintf("%02d", h.station)
        << (h.card < 0 ? QStringLiteral("Y-Bus") : QString::asprintf("%02d", h.card)) << field(h.cardName, 8)
        << field(h.version, 4);
    // The stored seconds since 1970 UTC, shown in local time as "yyyy/mm/dd hh:mm".
    const QDateTime t = QDateTime::fromSecsSinceEpoch(h.time).toLocalTime();
    const QDate d = t.date();
    row << QString::asprintf("%4d/%02d/%02d %02d:%02d", d.year(), d.month(), d.day(), t.time().hour(),
                             t.time().minute()) +
               QStringLiteral("（") + Text(8300 + d.dayOfWeek() % 7) + QStringLiteral("）");
    // Only the file name; the folder is shown in the source field.
    row << QString::fromStdString(path.filename().string());
    return row;
}

CardRestoreDialog::CardRestoreDialog(QWidget* parent, RestoreArgs args) : QDialog(parent), args_(std::move(args))
{
    auto* layout = frame(this, "cardRestoreDialog", 8601);
    auto* prompt = new QLabel(Text(8200), this);
    layout->addWidget(prompt);
    QPushButton* browseButton = nullptr;
    // The list starts in the remembered backup folder.
    source_ = pathRow(this, layout, GetBackupDirProfile(), "sourceFolder", &browseButton);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("backupList"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setTextElideMode(Qt::ElideRight);
    QStringList headers;
    for (int id = 8000; id <= 8006; ++id) headers << Text(id);
    list_->setHeaderLabels(headers);
    const int widths[] = {200, 40, 40, 75, 80, 190, 100};
    // One width per header, seven in all.
    for (int c = 0; c < 7; ++c) list_->setColumnWidth(c, widths[c]);
    layout->addWidget(list_, 1);

    startRow(this, layout, browseButton);
    // A double-click restores the row clicked, which is also the selected one.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { start(); });
    connect(list_, &QWidget::customContextMenuRequested, this, &CardRestoreDialog::contextMenu);
    // Enter after typing lists the new folder and remembers it.
    connect(source_, &NotifyEdit::refreshRequested, this, [this] {
        refresh();
        SetBackupDirProfile(this, source_->text());
    });
    // Enter with no change restores the selected row; start does nothing without one.
    connect(source_, &NotifyEdit::confirmed, this, &CardRestoreDialog::start);
    resize(780, 360);
    refresh();
}

void CardRestoreDialog::setSourceFolder(const QString& folder)
{
    source_->setText(folder);
    refresh();
}

void CardRestoreDialog::refresh()
{
    list_->clear();
    // Rows are added in the order of entries_, so row i of the list is entries_[i]; selectedEntry
    // and deleteSelected depend on that.
    entries_ = ListBackups(source_->text().toStdString(), args_.card < 0);
    for (const BackupEntry& e : entries_) {
        QStringList texts = BackupRowTexts(e.header, e.path);
        // Column 5, the date, is replaced by text 8412 for a damaged backup.
        if (e.damaged) texts[5] = Text(8412);
        auto* item = new QTreeWidgetItem(list_, texts);
        // Only the first column is greyed.
        if (e.damaged) item->setForeground(0, list_->palette().brush(QPalette::Disabled, QPalette::Text));
    }
}

void CardRestoreDialog::browse()
{
    SelectDirDialog dlg(this, source_->text());
    // Cancelling the folder dialog leaves the list as it is.
    if (dlg.exec() != QDialog::Accepted) return;
    source_->setText(dlg.path());
    refresh();
    SetBackupDirProfile(this, dlg.path());
}

const BackupEntry* CardRestoreDialog::selectedEntry() const
{
    const QTreeWidgetItem* item = list_->currentItem();
    // A current item that is not selected counts as no selection.
    if (!item || !item->isSelected()) return nullptr;
    const int row = list_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    // The row index goes back to entries_ by the order refresh keeps; anything out of range gives
    // null.
    return row >= 0 && row < static_cast<int>(entries_.size()) ? &entries_[static_cast<std::size_t>(row)] : nullptr;
}

void CardRestoreDialog::start()
{
    if (g_runState.load() != Idle) return;
    const BackupEntry* entry = selectedEntry();
    if (!entry) return;
    // The path is copied, so later steps do not depend on the entry.
    const fs::path path = entry->path;
    const QString shown = QString::fromStdString(path.string());
    BkcHeader header;
    // The header is read again at start. Retry reads it once more (for instance after a disk was
    // put back), and anything else gives up.
    while (CheckBackupHeader(path, &header) != HeaderCheck::Ok) {
        if (ShowMessage(this, Text(8201, {utf8(shown)}), Style::Retry) != Reply::Retry) return;
    }
    std::error_code ec;
    // Without the project's work folder there is nowhere to restore to.
    if (!fs::is_directory(args_.workFolder, ec)) {
        ShowMessage(this, Text(8202, {utf8(field(args_.project, 32))}), Style::Error);
        return;
    }
    const fs::path folder = StationFolder(args_.workFolder, args_.station);
    // Only when the unit's first member file (STNINF or CARD%X) already exists is the user asked,
    // with Cancel as the default.
    if (FindNoCase(folder, MemberFileName(args_.card, 0))) {
        const std::string project = utf8(field(args_.project, 32));
        const std::string name = utf8(field(header.cardName, 8)), version = utf8(field(header.version, 4));
        const QString ask = args_.card < 0
                                ? Text(8204, {project, std::int64_t{args_.station}, name, version})
                                : Text(8203, {project, std::int64_t{args_.station}, std::int64_t{args_.card}, name, version});
        if (ShowMessage(this, ask, Style::Ask2) != Reply::Ok) return;
    }
    // Stored only once the restore is going ahead.
    SetBackupDirProfile(this, source_->text());

    // The run (command 1037); a backup that cannot be read is read again on Retry.
    fs::path failed;
    RestoreStatus s = runRestore(path, header, failed);
    // A backup found damaged during the run is run again only on Retry.
    while (s == RestoreStatus::Damaged) {
        if (ShowMessage(this, Text(8201, {utf8(shown)}), Style::Retry) != Reply::Retry) return;
        s = runRestore(path, header, failed);
    }
    const QString failedText = QString::fromStdString(failed.string());
    switch (s) {
    case RestoreStatus::Ok:
        // The header as RestoreBackup left it, kept for the caller.
        restored_ = header;
        ShowDone(this, Text(8208, {utf8(field(args_.project, 32)), std::int64_t{args_.station}, std::int64_t{args_.card},
                                   utf8(field(header.cardName, 8)), utf8(field(header.version, 4))}));
        accept();
        return;
    case RestoreStatus::Cancelled:
    case RestoreStatus::Refused:
    case RestoreStatus::Damaged: return;
    case RestoreStatus::NoSpace: {
        // The work folder appears twice in this message.
        const std::string where = args_.workFolder.string();
        ShowMessage(this, Text(8205, {where, where}), Style::Error);
        return;
    }
    case RestoreStatus::NoFolder: ShowMessage(this, Text(8206, {utf8(failedText)}), Style::Error); return;
    case RestoreStatus::WriteError: ShowMessage(this, Text(8209, {utf8(failedText)}), Style::Error); return;
    }
}

RestoreStatus CardRestoreDialog::runRestore(const fs::path& path, BkcHeader& header, fs::path& failed)
{
    const fs::path folder = StationFolder(args_.workFolder, args_.station);
    ProgressDialog progress(this, true, field(args_.project, 32), QString::fromStdString(folder.string()),
                            header.memberCount());
    progress.show();
    g_runState = Running;
    RestoreHooks hooks;
    hooks.accept = args_.accept;
    hooks.step = [&](int k, const BkcHeader& h) {
        QCoreApplication::processEvents();
        // Returning false tells RestoreBackup to stop; it then reports the run as cancelled.
        if (g_runState.load() == CancelRequested) return false;
        // The bar moves for the member before, when the next one begins.
        if (k > 0) progress.step();
        // Member 0 is shown by the backup's card name and version, and member 1 by text 8100.
        progress.showMember(k == 0 ? field(h.cardName, 8) + QStringLiteral(" Ver ") + field(h.version, 4) : Text(8100));
        return true;
    };
    // Cleared, so a path is left here only by a failure in this run.
    failed.clear();
    const RestoreStatus s = RestoreBackup(path, {args_.workFolder, args_.station, args_.card, args_.keepFolder},
                                          hooks, &header, &failed);
    progress.hide();
    g_runState = Idle;
    return s;
}

void CardRestoreDialog::reject()
{
    if (mayClose()) QDialog::reject();
}

void CardRestoreDialog::contextMenu(const QPoint& pos)
{
    const BackupEntry* entry = selectedEntry();
    if (!entry) return;
    const QTreeWidgetItem* item = list_->currentItem();
    // Project, card name and version, from columns 0, 3 and 4.
    const QString what = item->text(0) + QLatin1Char(' ') + item->text(3) + QStringLiteral(" Ver ") + item->text(4);
    QMenu menu(this);
    QAction* del = menu.addAction(Text(8411, {utf8(what)}));
    del->setObjectName(QStringLiteral("deleteBackup"));
    // Queued: deleteSelected runs from the event loop, not inside the menu's triggered signal.
    connect(del, &QAction::triggered, this, &CardRestoreDialog::deleteSelected, Qt::QueuedConnection);
    menu.exec(list_->viewport()->mapToGlobal(pos));
}

void CardRestoreDialog::deleteSelected()
{
    for (;;) {
        const BackupEntry* entry = selectedEntry();
        if (!entry) return;
        const fs::path path = entry->path;
        DeleteBackupDialog dlg(this, *entry);
        const int result = dlg.exec();
        if (result == QDialog::Accepted) {
            // The row and the entry at the same index go together, so rows and entries_ stay
            // aligned; entry is still valid because entries_ has not changed since it was taken.
            delete list_->takeTopLevelItem(list_->indexOfTopLevelItem(list_->currentItem()));
            entries_.erase(entries_.begin() + (entry - entries_.data()));
            return;
        }
        // Cancel or a closed dialog ends the loop; only kChanged asks again.
        if (result != DeleteBackupDialog::kChanged) return;
        // The file was replaced since it was listed: the list is read again, and the
        // question asked again about what the file holds now (when it is still listed).
        refresh();
        const auto now = std::find_if(entries_.begin(), entries_.end(),
                                      [&](const BackupEntry& e) { return e.path == path; });
        if (now == entries_.end()) return;
        // The same file is selected again at its new row.
        QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(now - entries_.begin()));
        list_->setCurrentItem(item);
        item->setSelected(true);
    }
}

DeleteBackupDialog::DeleteBackupDialog(QWidget* parent, const BackupEntry& entry)
    : QDialog(parent), entry_(entry)
{
    auto* layout = frame(this, "deleteBackupDialog", 8604);
    const QStringList row = BackupRowTexts(entry.header, entry.path);
    // Project, card name and version, from columns 0, 3 and 4.
    const QString what = row[0] + QStringLiteral("の") + row[3] + QStringLiteral(" Ver ") + row[4];
    layout->addWidget(new QLabel(Text(8207, {utf8(what)}), this));
    // The date (column 5, header 8005), the full path, the card name and the version.
    const std::pair<int, QString> lines[] = {
        {8005, row[5]}, {8006, QString::fromStdString(entry.path.string())}, {8003, row[3]}, {8004, row[4]}};
    for (const auto& [id, value] : lines) layout->addWidget(new QLabel(Text(id) + QStringLiteral(" : ") + value, this));
    auto* ok = okButton(this);
    QPushButton* cancel = closingRow(this, layout, ok);
    // OK goes to this class's accept, which deletes the file before the dialog closes.
    connect(ok, &QPushButton::clicked, this, &DeleteBackupDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DeleteBackupDialog::accept()
{
    // Deleted closes the dialog as accepted, and Changed closes it with kChanged so the caller
    // lists again. Failed shows an error and keeps the dialog open for another OK or for Cancel.
    switch (DeleteListedBackup(entry_)) {
    case DeleteStatus::Deleted: QDialog::accept(); return;
    case DeleteStatus::Changed: done(kChanged); return;
    case DeleteStatus::Failed: ShowMessage(this, Text(8500, {entry_.path.string()}), Style::Error); return;
    }
}

// ---- Folder choice ----

SelectDirDialog::SelectDirDialog(QWidget* parent, const QString& path) : QDialog(parent)
{
    auto* layout = frame(this, "selectDirDialog", 8602);
    layout->addWidget(new QLabel(Text(8603), this));
    edit_ = new NotifyEdit(this);
    edit_->setObjectName(QStringLiteral("dirPath"));
    layout->addWidget(edit_);
    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("drives"));
    // Only valid, ready volumes are listed; the item's data holds the root path, and its text adds
    // the volume's name when it has one.
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady()) continue;
        QString entry = v.rootPath();
        if (!v.name().isEmpty()) entry += QStringLiteral("  ") + v.name();
        drives_->addItem(entry, v.rootPath());
    }
    layout->addWidget(drives_);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("folderTree"));
    tree_->setColumnCount(1);
    tree_->setHeaderHidden(true);
    layout->addWidget(tree_, 1);
    auto* ok = okButton(this);
    QPushButton* cancel = closingRow(this, layout, ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter with no change accepts the folder typed.
    connect(edit_, &NotifyEdit::confirmed, this, &QDialog::accept);
    // Enter after typing moves the tree to the typed folder.
    connect(edit_, &NotifyEdit::refreshRequested, this, [this] { setPath(edit_->text()); });
    // Picking a volume jumps to its root.
    connect(drives_, &QComboBox::activated, this, [this](int index) { setPath(drives_->itemData(index).toString()); });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The item's text after those of its ancestors, each folder ended by "/".
        QStringList texts;
        // Collects the texts from the root down to the item clicked.
        for (; item; item = item->parent()) texts.prepend(item->text(0));
        QString joined;
        for (const QString& t : texts) {
            // A '/' is added only when one is missing, so root "/" with "home" and "u" gives
            // "/home/u".
            if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('/'))) joined += QLatin1Char('/');
            joined += t;
        }
        setPath(joined);
    });
    resize(420, 420);
    // The start path fills the field, the volume and the tree.
    setPath(path);
}

QString SelectDirDialog::path() const { return edit_->text(); }

void SelectDirDialog::setPath(const QString& path)
{
    // An empty path means the file system's root; a relative one is taken from the current
    // directory.
    const QString clean = QDir::cleanPath(path.isEmpty() ? QDir::rootPath() : QDir(path).absolutePath());
    edit_->setText(clean);
    // The field now matches the tree, so the next Enter accepts instead of refreshing.
    edit_->setModified(false);
    // The volume that holds the folder: the longest root that starts the path.
    int best = -1;
    QString root = QDir::rootPath();
    for (int i = 0; i < drives_->count(); ++i) {
        const QString r = drives_->itemData(i).toString();
        // A root is matched only at a folder boundary: "/media/usb" matches "/media/usb/bk" but
        // not "/media/usb2".
        if ((clean == r || clean.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'))) &&
            (best < 0 || r.size() > root.size())) {
            best = i;
            root = r;
        }
    }
    // With no volume matched, the combo stays as it was and the tree starts at the system root.
    if (best >= 0) drives_->setCurrentIndex(best);
    FillFolderTree(root, clean);
}

void SelectDirDialog::FillFolderTree(const QString& root, const QString& path)
{
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    tree_->clear();
    // The root, then one item per folder of the path below it, each the child of the
    // one before; built from the parts as typed, whether the folders are there or not.
    auto* item = new QTreeWidgetItem(tree_, QStringList{root});
    item->setIcon(0, closed);
    item->setExpanded(true);
    // For root "/media/usb" and path "/media/usb/bk/x", below is "/bk/x", which gives the items
    // "bk" and "x".
    const QString below = path.startsWith(root) ? path.mid(root.size()) : path;
    for (const QString& part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        item = new QTreeWidgetItem(item, QStringList{part});
        item->setIcon(0, open);
        item->setExpanded(true);
    }
    // Beneath the last one, its subfolders but the hidden ones.
    const QStringList folders =
        QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : folders) {
        auto* sub = new QTreeWidgetItem(item, QStringList{name});
        sub->setIcon(0, closed);
    }
    // The folder of the path is made current and scrolled into view.
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item);
}

}  // namespace kravinb

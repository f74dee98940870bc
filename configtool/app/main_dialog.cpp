/*
 * Builds the QVCFG main dialog around one configuration database and one QVCom. The config reader
 * and writer share both, and the trend reader uses the same connection. Device operations run
 * inside the busy box, and each handler reports a result through Failure or Success, taking the
 * text from the message table. After a read, UpdateDataState enables the download, write and
 * export buttons only when the database holds data. Save paths go through AskSavePath, which
 * forces the extension and asks before overwriting. The port comes from QSettings at construction
 * and is written back after an accepted port dialog.
 */
#include "main_dialog.h"

#include "busy.h"
#include "config_db.h"
#include "config_io.h"
#include "messages.h"
#include "port_dialog.h"
#include "port_list.h"
#include "prompt.h"
#include "qv_com.h"
#include "serial_device.h"
#include "settings_sync.h"
#include "trend.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace qvcfg {

namespace {

// Q converts a std::string to QString; T fetches the message text for an id and converts it.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString T(int id) { return Q(Text(id)); }

constexpr const char* kCsvFilter = "*.csv|*.csv||";

}  // namespace

// Replaces the extension after the last '/' with the given one, or appends it when there is none:
// "out/a.txt" gives "out/a.cfg", and "v1.2/a" gives "v1.2/a.cfg" because its only dot lies before
// the slash.
QString ForceExtension(const QString& path, const QString& extension)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) return path.left(dot) + extension;
    return path + extension;
}

// A null com makes the dialog build its own QVCom; reader_ and writer_ reach db_ and com_ through
// raw pointers, and the trend reader uses com_ too.
CQVCFGDlg::CQVCFGDlg(Prompt& prompt, QSettings& settings, std::unique_ptr<QVCom> com, QWidget* parent)
    : QDialog(parent), prompt_(prompt), settings_(settings), db_(std::make_unique<ConfigDB>()),
      com_(com ? std::move(com) : std::make_unique<QVCom>()),
      reader_(std::make_unique<ConfigReader>(db_.get(), com_.get())),
      writer_(std::make_unique<ConfigWriter>(db_.get(), com_.get())),
      trendReader_(std::make_unique<TrendReader>(com_.get())), trendWriter_(std::make_unique<TrendWriter>())
{
    kravin::platform::SyncSettingsAlways(settings_);
    // The saved port, or kDefaultPort when none is saved, is given to the connection before any
    // operation runs.
    com_->SetSavedPort(settings_.value(QLatin1String(kPortSetting), QLatin1String(kDefaultPort)).toString().toStdString());
    com_->SetLinks(PortLinks());
    // Held in a std::function so the port dialog can be replaced; the default shows CComDlg and
    // counts only Accepted as done.
    runPortDialog = [this](QVCom& c) { return CComDlg(&c, settings_, this).exec() == QDialog::Accepted; };

    setWindowTitle(QStringLiteral("QVCFG [Ver. %1]").arg(QLatin1String(kVersionText)));
    auto* layout = new QVBoxLayout(this);

    auto* config = new QGroupBox(QStringLiteral("Configuration"), this);
    auto* configLayout = new QVBoxLayout(config);
    state_ = new QLineEdit(config);
    state_->setObjectName(QStringLiteral("state"));
    state_->setReadOnly(true);
    state_->setAlignment(Qt::AlignCenter);
    state_->setFocusPolicy(Qt::NoFocus);
    model_ = new QLabel(config);
    model_->setObjectName(QStringLiteral("model"));
    lcd_ = new QLabel(config);
    lcd_->setObjectName(QStringLiteral("lcdVersion"));
    configLayout->addWidget(state_);
    configLayout->addWidget(model_);
    configLayout->addWidget(lcd_);
    auto* upload = AddButton("upload", "Upload from device", &CQVCFGDlg::OnUpload);
    configLayout->addWidget(upload);
    configLayout->addWidget(AddButton("readFile", "Read CFG file", &CQVCFGDlg::OnReadFile));
    configLayout->addWidget(download_ = AddButton("download", "Download to device", &CQVCFGDlg::OnDownload));
    configLayout->addWidget(writeFile_ = AddButton("writeFile", "Write to CFG file", &CQVCFGDlg::OnWriteFile));
    configLayout->addWidget(exportCsv_ = AddButton("exportCsv", "Export to CSV", &CQVCFGDlg::OnExportCsv));
    layout->addWidget(config);

    auto* trend = new QGroupBox(QStringLiteral("Short trend data"), this);
    auto* trendLayout = new QVBoxLayout(trend);
    trendLayout->addWidget(AddButton("trendUpload", "Upload and export to CSV", &CQVCFGDlg::OnTrendUpload));
    layout->addWidget(trend);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(AddButton("portSetting", "Port setting", &CQVCFGDlg::OnPortSetting));
    bottom->addStretch();
    bottom->addWidget(AddButton("finish", "Finish", &CQVCFGDlg::OnFinish));
    layout->addLayout(bottom);

    // Upload becomes the one default button, since AddButton turns autoDefault off on every
    // button.
    upload->setDefault(true);
    upload->setFocus();
    setMinimumWidth(300);
    // Sets labels and button states from the database's state before the dialog is first shown.
    UpdateDataState();
}

CQVCFGDlg::~CQVCFGDlg()
{
    // Objects holding raw pointers go first: the trend writer and reader, then the writer and
    // reader, and only then com_ and db_, whatever order the members are declared in.
    trendWriter_.reset();
    trendReader_.reset();
    writer_.reset();
    reader_.reset();
    com_.reset();
    db_.reset();
}

QPushButton* CQVCFGDlg::AddButton(const char* name, const char* text, void (CQVCFGDlg::*handler)())
{
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
}

void CQVCFGDlg::UpdateDataState()
{
    const int state = db_->GetState();
    // Any state but kNoData counts as loaded.
    const bool loaded = state != ConfigDB::kNoData;
    model_->setEnabled(loaded);
    lcd_->setEnabled(loaded);
    download_->setEnabled(loaded);
    writeFile_->setEnabled(loaded);
    exportCsv_->setEnabled(loaded);
    // Cleared first, so a file path's tooltip does not linger once device data replaces the file's
    // data.
    state_->setToolTip(QString());
    if (!loaded) {
        model_->setText(T(150));
        lcd_->setText(T(151));
        state_->setText(T(130));
        return;
    }
    int major = 0, minor = 0;
    db_->GetLcdVersion(major, minor);
    model_->setText(T(150) + QString::fromLatin1(ModelName(db_->GetModel())));
    // For major 2 and minor 1 this shows the label text followed by "2.1x".
    lcd_->setText(QStringLiteral("%1%2.%3x").arg(T(151)).arg(major).arg(minor));
    // Data read from a file shows the file name, with the full path in the tooltip.
    if (state == ConfigDB::kFromFile) {
        const QString path = Q(db_->GetPath());
        state_->setText(QFileInfo(path).fileName());
        state_->setToolTip(path);
    } else {
        state_->setText(T(131));
    }
}

void CQVCFGDlg::Failure(int firstLine, const std::string& cause, bool port)
{
    QString text = T(firstLine) + QLatin1Char('\n') + Q(cause);
    // For port faults, a third line names the port and its last fault.
    if (port) text += QLatin1Char('\n') + Q(PortFailureText(com_->Port(), com_->LastPortFault()));
    prompt_.ShowError(text);
}

std::vector<std::string> CQVCFGDlg::PortLinks() const
{
    // The simulator link comes first, then every extra port path, trimmed.
    std::vector<std::string> links{kravin::platform::SimulatorLinkPath(kSimulatorLinkName)};
    for (const QString& p : ExtraPortPaths(settings_)) links.push_back(p.trimmed().toStdString());
    return links;
}

void CQVCFGDlg::Success(int id) { prompt_.ShowInfo(T(id)); }

int CQVCFGDlg::Busy(const std::function<int()>& operation)
{
    return RunBusy(this, QStringLiteral("Communicating with the controller on %1 ...").arg(Q(com_->Port())),
                   operation);
}

void CQVCFGDlg::OnUpload()
{
    const int rc = Busy([this] { return reader_->Upload(); });
    // A negative code is a failure; codes -6 and -7 also get the port line.
    if (rc < 0)
        Failure(133, GetReadErrorText(rc), rc == -6 || rc == -7);
    else
        Success(146);
    // Refreshed after success and failure alike.
    UpdateDataState();
}

void CQVCFGDlg::OnReadFile()
{
    // No busy box here, since reading a file does not use the port; a cancelled dialog returns
    // before the database is touched.
    const QString path = prompt_.OpenFileName(QtFilter(T(129)), QStringLiteral("*.cfg"));
    if (path.isEmpty()) return;
    const int rc = reader_->ReadFile(path.toStdString());
    if (rc < 0)
        Failure(133, GetReadErrorText(rc));
    else
        Success(146);
    UpdateDataState();
}

void CQVCFGDlg::OnDownload()
{
    int deviceError = 0;
    // Download fills deviceError, and the error text takes it along with the code; codes -4 and -5
    // add the port line.
    const int rc = Busy([this, &deviceError] { return writer_->Download(&deviceError); });
    if (rc < 0)
        Failure(134, GetWriteErrorText(rc, deviceError), rc == -4 || rc == -5);
    else
        Success(147);
}

void CQVCFGDlg::OnWriteFile()
{
    const QString path = AskSavePath(Q(DefaultCfgName(db_->GetModel())), QtFilter(T(129)), QStringLiteral(".cfg"));
    if (path.isEmpty()) return;
    const int rc = writer_->WriteFile(path.toStdString());
    if (rc < 0)
        Failure(134, GetWriteErrorText(rc, 0));
    else
        Success(147);
}

void CQVCFGDlg::OnExportCsv()
{
    const QString path =
        AskSavePath(Q(DefaultCsvName(db_->GetModel())), QtFilter(QLatin1String(kCsvFilter)), QStringLiteral(".csv"));
    if (path.isEmpty()) return;
    const int rc = writer_->ExportCsv(path.toStdString());
    if (rc < 0)
        Failure(134, GetWriteErrorText(rc, 0));
    else
        Success(147);
}

void CQVCFGDlg::OnTrendUpload()
{
    Bytes image;
    int model = 0;
    std::string name;
    // The trend is read first, under the busy box, and a file is asked for only after the read
    // succeeds; codes -1 and -2 add the port line.
    const int rc = Busy([&] { return trendReader_->Read(image, model, name); });
    if (rc < 0) {
        Failure(133, TrendReadErrorText(rc), rc == -1 || rc == -2);
        return;
    }
    const QString path =
        AskSavePath(Q(name) + QStringLiteral(".csv"), QtFilter(QLatin1String(kCsvFilter)), QStringLiteral(".csv"));
    // Cancelling here drops the read image, so nothing is written.
    if (path.isEmpty()) return;
    const int wc = trendWriter_->Write(image, path.toStdString(), model);
    if (wc < 0)
        Failure(134, TrendWriteErrorText(wc));
    else
        Success(147);
}

void CQVCFGDlg::OnPortSetting()
{
    // A dialog that is not accepted changes no setting.
    if (!runPortDialog(*com_)) return;
    // A pseudo-terminal's number is not kept from run to run; the lasting link that leads
    // to it is.
    const std::vector<std::string> links = PortLinks();
    com_->SetLinks(links);
    // A port that is not yet a link is replaced by the link that LinkToTerminal finds for it, if
    // any.
    if (!kravin::platform::IsLink(com_->Port()))
        if (const std::string link = kravin::platform::LinkToTerminal(com_->Port(), links); !link.empty())
            com_->SetPort(link);
    KeepExtraPortsSetting(settings_);
    settings_.setValue(QLatin1String(kPortSetting), Q(com_->Port()));
    // A settings file that could not be written whole, for any reason, is as it was: said so.
    if (!kravin::platform::SyncSettings(settings_)) Failure(134, Text(141));
}

void CQVCFGDlg::OnFinish() { done(1008); }

// Loops until the user cancels (empty result) or picks a name that is new or confirmed for
// overwrite; a No reopens the dialog with the forced name as default, so "t.txt" comes back as
// "t.csv".
QString CQVCFGDlg::AskSavePath(const QString& defaultName, const QString& filter, const QString& extension)
{
    QString name = defaultName;
    for (;;) {
        const QString chosen = prompt_.SaveFileName(filter, name);
        if (chosen.isEmpty()) return {};
        name = ForceExtension(chosen, extension);
        if (!QFileInfo::exists(name) || prompt_.AskYesNo(T(148))) return name;
    }
}

}  // namespace qvcfg

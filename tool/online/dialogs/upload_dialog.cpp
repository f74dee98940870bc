/*
 * Reads a unit from the device through an UploadRun built on the frame. In mode 1, station and
 * card combo boxes replace the fixed head labels and choose the unit. In mode 2, the card name,
 * version and group are filled in beforehand. makeRun picks the device, takes its port and asks
 * options_.prepare for the setup. started and showProgress fill the labels during the run. ended
 * keeps the staged units and card count after a finished run, and leaving leaves the bus after a
 * network upload.
 */
#include "upload_dialog.h"

#include "serial_link.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace kravin::online {

namespace {

constexpr int kCaptionUpload = 8900;
constexpr int kCaptionNetUpload = 8901;
constexpr int kStart = 8902;
constexpr int kStop = 8903;
constexpr int kSelectComPort = 8303;

}  // namespace

UploadDialog::UploadDialog(TransferDialogSetup setup, UploadDialogOptions options, QWidget* parent)
    : TransferDialogFrame(std::move(setup), Style::ClosesWhenFinished, parent), options_(std::move(options))
{
    const TransferDialogSetup& d = this->setup();
    setObjectName(QStringLiteral("IDD_146"));
    setWindowTitle(res::qmessage(options_.bus ? kCaptionNetUpload : kCaptionUpload, language()));

    QGridLayout* head = addUnitHead(false);
    station_ = new QComboBox(this);
    station_->setObjectName(QStringLiteral("1122"));
    // 64 stations, shown as two hex digits 00 to 3F; the combo index is the station number.
    for (int s = 0; s < 64; ++s) station_->addItem(QString::asprintf("%02X", s));
    card_ = new QComboBox(this);
    card_->setObjectName(QStringLiteral("1123"));
    card_->addItem(QStringLiteral("U-Bus"));
    // Index 0 is U-Bus and index c+1 is card c, so indexes run 0..16: libraryCard 3 gives index 4
    // ("3"), and libraryCard -1 gives index 0 ("U-Bus").
    for (int c = 0; c < 16; ++c) card_->addItem(QString::asprintf("%X", c));
    head->addWidget(station_, 1, 0);
    head->addWidget(card_, 1, 1);
    if (options_.mode == 1) {
        label("1064")->hide();
        label("1065")->hide();
        station_->setCurrentIndex(std::clamp(d.station, 0, 63));
        card_->setCurrentIndex(std::clamp(d.libraryCard + 1, 0, 16));
        // The connections are made after setCurrentIndex, so the initial selection does not call
        // unitChosen.
        connect(station_, &QComboBox::currentIndexChanged, this, &UploadDialog::unitChosen);
        connect(card_, &QComboBox::currentIndexChanged, this, &UploadDialog::unitChosen);
    } else {
        station_->hide();
        card_->hide();
    }

    addProgress({{"1000", "Card name", "カード名"},
                 {"1001", "Version", "バージョン"},
                 {"1012", "Processing Card", "処理カード"},
                 {"1011", "Processing Group", "処理グループ"},
                 {"1009", "Sent data", "送信データ"},
                 {"1010", "Received data", "受信データ"}});
    if (options_.mode == 2 && d.libraryCard >= 0) {
        label("1000")->setText(QString::fromStdString(d.kind));
        label("1001")->setText(QString::fromStdString(d.version));
        // A negative group leaves the group label empty.
        if (options_.group >= 0) label("1011")->setText(QString::asprintf("%02d", options_.group));
    }

    QLabel* deviceText = addDeviceRow("1103");
    if (options_.bus) {
        deviceText->hide();
        // The combo still exists but is not used: makeRun never asks for a device in a network
        // upload.
        deviceCombo()->hide();
    }
    addButtons({"1066", kStart, kStop});
    // Without a port the serial upload cannot start.
    if (!options_.bus && d.devices.rows.empty()) {
        // runStopped enables the combo again only when rows exist, so this lock outlasts a run.
        deviceCombo()->setEnabled(false);
        startButton()->setEnabled(false);
    }
}

void UploadDialog::unitChosen()
{
    // Device rows matter only for a serial upload; the texts are refreshed in either case when
    // unitTexts is given.
    if (options_.unitDevices && !options_.bus) setDevices(options_.unitDevices(station_->currentIndex(), card_->currentIndex()));
    if (!options_.unitTexts) return;
    const auto [kind, version] = options_.unitTexts(station_->currentIndex(), card_->currentIndex());
    label("1000")->setText(QString::fromStdString(kind));
    label("1001")->setText(QString::fromStdString(version));
}

std::unique_ptr<TransferRun> UploadDialog::makeRun()
{
    const TransferDialogSetup& d = setup();
    const DeviceChoice* device = options_.bus ? nullptr : chosenDevice();
    // A serial upload with no chosen row is refused with a warning; a network upload goes without
    // a link.
    if (!options_.bus && !device) return refuse(kSelectComPort);
    SerialLink* link = device ? takePort(device->port) : nullptr;
    // takePort has already shown why the port could not be had.
    if (device && !link) return nullptr;
    const int station = options_.mode == 1 ? station_->currentIndex() : d.station;
    // The card is passed in combo index form, with 0 meaning U-Bus, matching the prepare
    // callback's range 0..16.
    const int card = options_.mode == 1 ? card_->currentIndex() : d.libraryCard + 1;
    std::optional<UploadSetup> s = options_.prepare ? options_.prepare(station, card) : std::nullopt;
    // A null result leaves a port taken above; startStop drops it when no run comes back.
    if (!s || !d.questions) return nullptr;
    s->bus = options_.bus;
    s->mode = options_.mode;
    if (device) {
        s->portName = device->port;
        s->baudIndex = device->baudIndex;
        // Only a new unit gets the device's list of bauds to probe.
        if (s->newUnit) s->probeBauds = device->kindBauds;
    }
    s->programmingUnitId = d.programmingUnitId;
    // Kept for started() and for the caller's uploadSetup().
    started_ = s;
    // Cleared so an earlier run's result is not reported after this run fails.
    stagedUnits_.clear();
    stagedCount_.reset();
    return std::make_unique<UploadRun>(link, options_.busApi, *s, *d.questions, d.timing);
}

void UploadDialog::started()
{
    // A new unit's model and version are not known yet; showProgress fills them when the run
    // reports them.
    label("1000")->setText(QString::fromStdString(started_->newUnit ? std::string() : started_->model));
    label("1001")->setText(QString::fromStdString(started_->newUnit ? std::string() : started_->version));
    station_->setEnabled(false);
    card_->setEnabled(false);
}

void UploadDialog::showProgress(const TransferProgress& p)
{
    // A negative group keeps the shown group, while a negative card clears the card label.
    if (p.group >= 0) label("1011")->setText(QString::asprintf("%02d", p.group));
    label("1009")->setText(QString::fromStdString(p.sent));
    label("1010")->setText(QString::fromStdString(p.received));
    label("1012")->setText(p.card >= 0 ? QString::asprintf("%X", p.card) : QString());
    if (!p.unitName.empty()) label("1000")->setText(QString::fromStdString(p.unitName));
    if (!p.unitVersion.empty()) label("1001")->setText(QString::fromStdString(p.unitVersion));
}

void UploadDialog::leaving()
{
    // Runs for both Cancel and a finished run, but only for a network upload, and without writing
    // the mode off.
    if (options_.bus) leaveBus(options_.busApi, false);
}

void UploadDialog::ended(TransferRun* run)
{
    station_->setEnabled(true);
    card_->setEnabled(true);
    auto* upload = dynamic_cast<UploadRun*>(run);
    // Staged results are kept only from a finished UploadRun, so a stopped or failed run leaves
    // them empty.
    if (lastOutcome() != TransferOutcome::Finished || !upload) return;
    stagedUnits_ = upload->units();
    stagedCount_ = upload->cardCount();
    label("1000")->setText(QString::fromStdString(upload->staging().model));
    label("1001")->setText(QString::fromStdString(upload->staging().version));
}

}  // namespace kravin::online

/*
 * Collects a date and time, takes the link and writes the date into a station's clock through a
 * ClockSetter running on a QThread. On serial the port comes from TakePort; on the bus the owner
 * is asked for it directly. The worker posts each step back to the GUI thread. runEnded joins the
 * thread, drops the port, releases the bus and reports any failure. The destructor waits a bounded
 * time for a run still going and releases a bus still held.
 */
#include "date_setting_dialog.h"

#include "dialog_checks.h"
#include "serial_link.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace kravin::online {

namespace {

// Longest wait for a worker at destruction: every step at one reply time-out is far below.
constexpr unsigned long kClockWorkerBoundMs = 120000;

// The six fields, year to second, each checked by the range validation.
struct DateField {
    // id is the field's object name; lo and hi bound both the spin box and the typed entry.
    int id, lo, hi;
    const char *en, *ja;
};
// The order, year to second, must match fields_ and the values in setDateTime, which are indexed
// alike.
constexpr DateField kDateFields[] = {{1000, 2004, 2099, "Year", "年"}, {1001, 1, 12, "Month", "月"},
                                     {1009, 1, 31, "Day", "日"},      {1010, 0, 23, "Hour", "時"},
                                     {1011, 0, 59, "Minute", "分"},   {1012, 0, 59, "Second", "秒"}};

}  // namespace

DateSettingDialog::DateSettingDialog(const DateSettingRequest& request, ClockTiming timing, model::Prompt& prompt,
                                     res::Language l, QWidget* parent)
    : RunDialog(parent), request_(request), prompt_(prompt), timing_(std::move(timing)),
      setter_(std::make_unique<ClockSetter>(nullptr, BusApi{}, timing_))
{
    setObjectName(QStringLiteral("IDD_166"));
    setWindowTitle(res::qtext(l, "V8RTU Date and Time Setting", "V8RTU日時設定"));
    auto* layout = new QVBoxLayout(this);
    station_ = new QLabel(QString::fromStdString(ClockStationLabel(request.station)), this);
    station_->setObjectName(QStringLiteral("1064"));
    layout->addWidget(station_);

    auto* modeRow = new QHBoxLayout;
    mode_ = new QButtonGroup(this);
    auto* network = new QRadioButton(res::qtext(l, "Network", "ネットワーク"), this);
    // The serial link runs at the allocated port's speed (57600 for a V8RTU(JOV-US) row):
    // that speed is shown, "Serial 9600" at 9600.
    const int baud = request.link == OnlineLink::Serial ? BaudRateOfIndex(request.port.baudIndex) : 9600;
    auto* serialButton = new QRadioButton(res::qtext(l, "Serial", "シリアル") + QStringLiteral(" %1").arg(baud), this);
    network->setObjectName(QStringLiteral("1005"));
    serialButton->setObjectName(QStringLiteral("1006"));
    mode_->addButton(network, 0);
    mode_->addButton(serialButton, 1);
    // The link in use, by the "ONLINE" setting: shown, not chosen here.
    (request.link == OnlineLink::Bus ? network : serialButton)->setChecked(true);
    network->setEnabled(false);
    serialButton->setEnabled(false);
    modeRow->addWidget(network);
    modeRow->addWidget(serialButton);
    layout->addLayout(modeRow);

    auto* grid = new QGridLayout;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const DateField& f = kDateFields[i];
        auto* box = new editors::IntegerUpDown(f.lo, f.hi, this);
        box->setObjectName(QString::number(f.id));
        grid->addWidget(new QLabel(res::qtext(l, f.en, f.ja), this), 0, static_cast<int>(i));
        grid->addWidget(box, 1, static_cast<int>(i));
        fields_[i] = box;
    }
    layout->addLayout(grid);
    const QDateTime now = QDateTime::currentDateTime();
    // The year is clamped into 2004..2099 so the first value fits the year field, e.g. 2100 shows
    // 2099; the other parts already fall within their ranges.
    setDateTime({std::clamp(now.date().year(), 2004, 2099), now.date().month(), now.date().day(), now.time().hour(),
                 now.time().minute(), now.time().second()});

    progress_ = new QProgressBar(this);
    // The bar counts from 0 to kLastStep, the setter's last step.
    progress_->setRange(0, ClockSetter::kLastStep);
    progress_->setValue(0);
    layout->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    start_ = new QPushButton(res::qtext(l, "Start", "開始"), this);
    start_->setObjectName(QStringLiteral("1066"));
    end_ = new QPushButton(res::qtext(l, "End", "終了"), this);
    end_->setObjectName(QStringLiteral("IDOK"));
    connect(start_, &QPushButton::clicked, this, &DateSettingDialog::start);
    connect(end_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(end_);
    layout->addLayout(buttons);
}

DateSettingDialog::~DateSettingDialog()
{
    if (thread_) {
        // The wait is at most 120 s; the thread is deleted only once it has finished.
        thread_->wait(kClockWorkerBoundMs);
        if (thread_->isFinished()) delete thread_;
    }
    // Releases a bus held by a run that has not yet reached runEnded; runEnded resets holding_, so
    // no release happens twice.
    if (holding_ != LinkUser::None && request_.links) request_.links->owner().Release(holding_);
}

void DateSettingDialog::setDateTime(const ClockDateTime& t)
{
    const int values[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->setValue(values[i]);
}

void DateSettingDialog::setControlsEnabled(bool enabled)
{
    for (editors::IntegerUpDown* f : fields_) f->setEnabled(enabled);
    start_->setEnabled(enabled);
    end_->setEnabled(enabled);
}

void DateSettingDialog::start()
{
    // A second Start while a thread exists does nothing, which also keeps setter_ from being
    // replaced under a running worker.
    if (running()) return;
    ClockSetter::Setup setup;
    setup.station = request_.station;
    // Each field as typed, in the range of its kind, else its message and the field to type again.
    std::array<int, 6> typed{};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const std::optional<int> v =
            editors::takeIntegerEntry(prompt_, fields_[i]->text().toStdString(), kDateFields[i].lo, kDateFields[i].hi);
        // A refused entry focuses and selects its field; no link has been taken yet, so nothing
        // needs releasing.
        if (!v) {
            fields_[i]->setFocus();
            fields_[i]->selectAll();
            return;
        }
        typed[i] = *v;
    }
    setup.time = {typed[0], typed[1], typed[2], typed[3], typed[4], typed[5]};
    setup.link = request_.link;
    // Per-field ranges alone let day 31 through for any month; the whole date goes to
    // ValidClockDate before any link is taken.
    if (!ValidClockDate(setup.time)) {
        prompt_.message(kMsgInvalidDate, {}, model::Buttons::Ok, model::Icon::Warning);
        return;
    }
    setup.portName = request_.port.port;
    setup.baudIndex = request_.port.baudIndex;
    std::shared_ptr<PortHold> port;
    if (setup.link == OnlineLink::Serial) {
        // Beside an HT-9 on the same port the clock takes turns with it; another function
        // that has the port alone refuses.
        port = request_.links ? request_.links->TakePort(LinkUser::Clock, setup.portName) : nullptr;
        if (!port) {
            prompt_.message(kMsgLinkInUse, {}, model::Buttons::Ok, model::Icon::Warning);
            return;
        }
    } else if (request_.links) {
        if (!request_.links->owner().Acquire(LinkUser::Clock, LinkId::Bus())) {
            prompt_.message(kMsgLinkInUse, {}, model::Buttons::Ok, model::Icon::Warning);
            return;
        }
        holding_ = LinkUser::Clock;
    }
    // The bus's calls only once the clock holds it.
    const BusApi bus = holding_ == LinkUser::Clock ? request_.links->Bus(LinkUser::Clock) : BusApi{};
    setter_ = std::make_unique<ClockSetter>(port ? &port->link() : nullptr, bus, timing_);
    // On a refused Start the bus is released, and the local port is dropped when this function
    // returns.
    if (setter_->Start(setup) != 0) {
        if (request_.links && holding_ != LinkUser::None) request_.links->owner().Release(holding_);
        holding_ = LinkUser::None;
        return;
    }
    // port_ keeps the PortHold until runEnded, alongside the copy the worker captures.
    port_ = port;
    portLost_ = false;
    setControlsEnabled(false);
    progress_->setValue(0);
    // The dialog outlives the thread: its destructor waits for it.
    ClockSetter* setter = setter_.get();
    // The worker holds a raw pointer to the setter, which stays valid because setter_ is replaced
    // only while no thread exists.
    thread_ = QThread::create([setter, this, port] {
        // Beside another user of the port the clock waits for that one's exchange ahead.
        if (port && !port->Begin(kPortTurnBound)) {
            portLost_ = true;
            return;
        }
        setter->Run([this](int step) {
            // Each step is queued to the dialog's thread, so the widgets are touched only there.
            QMetaObject::invokeMethod(this, [this, step] { stepReached(step); }, Qt::QueuedConnection);
        });
        if (port) port->End();
    });
    // Queued so runEnded runs on the GUI thread after the worker has finished.
    connect(thread_, &QThread::finished, this, &DateSettingDialog::runEnded, Qt::QueuedConnection);
    thread_->start();
}

void DateSettingDialog::stepReached(int step)
{
    // The bar shows completed steps: while step 3 runs it shows 2. Out-of-range steps are ignored.
    if (step >= 1 && step <= ClockSetter::kLastStep) progress_->setValue(step - 1);
}

void DateSettingDialog::runEnded()
{
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    port_.reset();
    if (request_.links && holding_ != LinkUser::None) request_.links->owner().Release(holding_);
    holding_ = LinkUser::None;
    const bool failed = setter_->failed() || portLost_.load();
    // A failure leaves the bar at the last completed step; success fills it to kLastStep.
    progress_->setValue(failed ? progress_->value() : ClockSetter::kLastStep);
    setControlsEnabled(true);
    // A serial failure at step 1, for a port where PortOpenMessage gives kMsgPortNotChosen, gets
    // that message naming the port; any other failure gets the communication error.
    if (failed && request_.link == OnlineLink::Serial && setter_->failedStep() == 1 &&
        PortOpenMessage(request_.port.port) == kMsgPortNotChosen)
        prompt_.message(kMsgPortNotChosen, {request_.port.port}, model::Buttons::Ok, model::Icon::Error);
    else if (failed)
        prompt_.message(kMsgCommunicationError, {}, model::Buttons::Ok, model::Icon::Error);
    Q_EMIT finished(failed);
}

}  // namespace kravin::online

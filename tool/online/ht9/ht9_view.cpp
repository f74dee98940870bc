/*
 * Shows the simulated HT-9 face and drives its exchanges without blocking the window. Button
 * clicks and keyboard keys become inputs that run at once or wait in order in pending_ while the
 * unit is busy. Each request the unit hands out is either a pause, finished by a single-shot
 * timer, or a job posted to the worker thread, where the exchanger performs it and posts the reply
 * back to performed(). A sequence number and the time-out timer make sure each request is
 * completed exactly once. When an exchange ends, settle() takes the waiting inputs and refreshes
 * the keys. finish() stops everything and hands the link back.
 */
#include "ht9_view.h"

#include "font_faces.h"
#include "serial_link.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace kravin::online::ht9 {

namespace {

constexpr int kKeySize = 40;
// The room a push button keeps free beside its caption.
constexpr int kKeyPadding = 8;
constexpr int kPitch = 64;
// Columns are kPitch apart (49, 49+64 = 113, ...); rows likewise (145, 209, ...).
constexpr int kColumns[] = {49, 113, 177, 241, 305};
constexpr int kRows[] = {145, 209, 273, 337};
constexpr int kFaceWidth = 700;
constexpr int kFaceHeight = 450;
// How long finish() waits for the worker thread before leaving it to end on its own.
constexpr auto kCloseBound = std::chrono::milliseconds(8000);
// Keys typed ahead of the exchanges that wait.
constexpr std::size_t kPendingInputs = 256;
// paintFace splits its width into 17 cells of 400/17 = 23 pixels each.
const QRect kDisplay(49, 40, 400, 80);

// Square key on the grid, e.g. keyAt(1, 3) is (113, 337, 40, 40).
QRect keyAt(int column, int row) { return {kColumns[column], kRows[row], kKeySize, kKeySize}; }

}  // namespace

// unit_ and unitId_ read the member context_, which is declared first and so already holds the
// moved context.
Ht9View::Ht9View(Ht9ViewContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), unit_(context_.mode, context_.portKind), unitId_(context_.unitId)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kFaceWidth, kFaceHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Shared so that jobs on the worker keep the exchanger alive even if the view is gone first;
    // the sleep blocks only the worker thread.
    exchanger_ = std::make_shared<Ht9Exchanger>(
        context_.serial.get(), context_.bus, context_.target,
        [](std::chrono::milliseconds d) { QThread::msleep(static_cast<unsigned long>(d.count())); },
        context_.exchanges);
    exchanger_->SetTurnBound(context_.requestBound);
    thread_ = new QThread(this);
    toWorker_ = std::make_shared<JobQueue>();
    toView_ = std::make_shared<JobQueue>();
    // Created without a parent so it can be moved to the thread; it is deleted when the thread
    // finishes.
    worker_ = new JobRunner(toWorker_);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    // Parented to the view, so it lives on the view's thread and runs the replies posted to
    // toView_ there.
    new JobRunner(toView_, this);
    thread_->start(QThread::TimeCriticalPriority);
    timeout_ = new QTimer(this);
    timeout_->setSingleShot(true);
    connect(timeout_, &QTimer::timeout, this, &Ht9View::timedOut);
    makeButtons();
    refreshKeys();
    // The bus link is taken when the view comes; the serial port when it is shown.
    if (context_.mode == Ht9Mode::Bus && context_.bus.cycle) {
        const BusApi bus = context_.bus;
        // The bus is copied into the job so the worker never touches context_.
        toWorker_->post([bus] { bus.cycle(); });
    }
}

Ht9View::~Ht9View() { finish(); }

void Ht9View::finish()
{
    // Makes the destructor's call a no-op after an explicit finish().
    if (finished_) return;
    finished_ = true;
    timeout_->stop();
    // No input and no further request may start once the view is ending.
    pending_.clear();
    unit_.Cancel();
    // A request still waiting for its turn gives up.
    exchanger_->Cancel();
    toView_->close();
    // The worker finishes what it holds, puts the unit back to reading (bus) or closes the
    // port (serial), and ends; the wait is bounded. A link the monitor uses stays open.
    const bool shared = context_.linkShared && context_.linkShared();
    const std::shared_ptr<Ht9Exchanger> exchanger = exchanger_;
    std::shared_ptr<SerialLink> serial = context_.mode == Ht9Mode::Serial && !shared ? context_.serial : nullptr;
    const bool bus = context_.mode == Ht9Mode::Bus;
    // Posted behind any jobs already queued, so it runs after them; quit() then ends the thread's
    // event loop.
    toWorker_->post([exchanger, serial, bus, shared] {
        if (bus) exchanger->LeaveBus(!shared);
        if (serial) serial->CloseComPort();
        QThread::currentThread()->quit();
    });
    // Bounded at kCloseBound, 8000 ms.
    if (!thread_->wait(static_cast<unsigned long>(kCloseBound.count()))) {
        // A request still blocks: the thread ends on its own and goes then.
        thread_->setParent(nullptr);
        connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    }
    // Closing is reported only when this view had reported the port open.
    if (opened_ && context_.portOpenChanged) context_.portOpenChanged(false);
    opened_ = false;
    if (context_.closed) context_.closed();
}

QAbstractButton* Ht9View::addKey(int id, const QString& caption, const QRect& rect, bool checkable)
{
    auto* b = new QPushButton(caption, this);
    b->setGeometry(rect);
    // The caption is drawn whole: a smaller font where the key face is too narrow.
    QFont font = b->font();
    int pixels = QFontInfo(font).pixelSize();
    // Shrinks the font one pixel at a time, down to 7 pixels; a 40-pixel key leaves 32 pixels for
    // the caption.
    while (pixels > 7 && QFontMetrics(font).horizontalAdvance(caption) > rect.width() - kKeyPadding)
        font.setPixelSize(--pixels);
    b->setFont(font);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(checkable);
    b->setProperty("ht9Key", id);
    connect(b, &QPushButton::clicked, this, [this, id] { press(id); });
    // button() and refreshKeys find the keys through this map.
    keys_[id] = b;
    return b;
}

void Ht9View::makeButtons()
{
    addKey(key::Group, QStringLiteral("GROUP"), keyAt(0, 0));
    addKey(key::Item, QStringLiteral("ITEM"), keyAt(0, 1));
    addKey(key::Data, QStringLiteral("DATA"), keyAt(0, 2));
    addKey(key::Shift, QStringLiteral("#"), keyAt(0, 3));
    // {column, row} of each digit: 7 8 9 on the top row, 4 5 6 and 1 2 3 below, 0 at the bottom
    // left beside "." and "-".
    const int digitRows[10][2] = {{1, 3}, {1, 2}, {2, 2}, {3, 2}, {1, 1}, {2, 1}, {3, 1}, {1, 0}, {2, 0}, {3, 0}};
    for (int d = 0; d < 10; ++d) addKey(key::Digit0 + d, QString::number(d), keyAt(digitRows[d][0], digitRows[d][1]));
    addKey(key::Dot, QStringLiteral("."), keyAt(2, 3));
    addKey(key::Minus, QStringLiteral("-"), keyAt(3, 3));
    addKey(key::Clr, QStringLiteral("CLR"), keyAt(4, 0));
    addKey(key::Up, QStringLiteral("UP"), keyAt(4, 1));
    addKey(key::Down, QStringLiteral("DOWN"), keyAt(4, 2));
    addKey(key::Enter, QStringLiteral("ENT"), keyAt(4, 3));
    addKey(key::GroupDown, QStringLiteral("G<"), QRect(369, kRows[0], kKeySize, kKeySize));
    addKey(key::GroupUp, QStringLiteral("G>"), QRect(369, kRows[1], kKeySize, kKeySize));
    addKey(key::End, QStringLiteral("END"), QRect(25, 403, 100, 30));
    addKey(key::Bs, QStringLiteral("BS"), QRect(516, 40, kKeySize, kKeySize));
    for (int l = 0; l < 26; ++l) {
        // Six letters per row at a 44-pixel pitch; Z (l = 25) lands in column 1, row 4, at (474,
        // 321).
        const int column = l % 6, row = l / 6;
        addKey(key::LetterA + l, QString(QChar('A' + l)), QRect(430 + column * 44, 145 + row * 44, 36, 36));
    }
    // Bus mode gets the WRITE/READ pair, serial mode one checkable button per port kind;
    // refreshKeys relies on this split.
    if (context_.mode == Ht9Mode::Bus) {
        addKey(key::Write, QStringLiteral("WRITE"), QRect(580, 40, 52, kKeySize), true);
        addKey(key::Read, QStringLiteral("READ"), QRect(636, 40, 52, kKeySize), true);
    } else {
        for (int kind = 0; kind < kPortKinds; ++kind)
            addKey(PortKindKey(kind), QString::fromLatin1(PortKindCaption(kind)), QRect(140 + kind * 78, 403, 74, 30), true);
    }
}

QAbstractButton* Ht9View::button(int id) const
{
    const auto it = keys_.find(id);
    return it == keys_.end() ? nullptr : it->second;
}

void Ht9View::refreshKeys()
{
    // The checked states mirror the unit, which also undoes a click that toggled a checkable
    // button the unit did not follow.
    if (QAbstractButton* data = button(key::Data)) data->setEnabled(unit_.dataUsable());
    if (context_.mode == Ht9Mode::Bus) {
        button(key::Write)->setChecked(unit_.writeMode());
        button(key::Read)->setChecked(!unit_.writeMode());
    } else {
        for (int kind = 0; kind < kPortKinds; ++kind) button(PortKindKey(kind))->setChecked(kind == unit_.portKind());
    }
}

bool Ht9View::portOpen() const { return context_.serial && context_.serial->isOpen(); }

void Ht9View::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The port is opened on the first show only.
    if (context_.mode == Ht9Mode::Serial && !opened_) openPort();
    setFocus();
}

bool Ht9View::prepareKind(int kind)
{
    // Non-framed kinds, or an ID already 4 characters long, need no question; with no askUnitId or
    // a cancelled prompt the kind is refused.
    if (!PortKindFramed(kind) || unitId_.size() == 4) return true;
    const std::optional<std::string> id = context_.askUnitId ? context_.askUnitId() : std::nullopt;
    if (!id) return false;
    unitId_ = *id;
    if (context_.unitIdTyped) context_.unitIdTyped(unitId_);
    return true;
}

void Ht9View::openPort()
{
    // With no port chosen, message 8303 is shown and nothing opens.
    if (context_.portName.empty()) {
        if (context_.message) context_.message(8303, {});
        return;
    }
    if (!prepareKind(unit_.portKind())) return;
    // The monitor runs over the port already: the HT-9 takes part in it as it is.
    const bool shared = context_.linkShared && context_.linkShared() && portOpen();
    if (!shared) {
        // Taken between two exchanges of a monitor that shares the port.
        ExchangeQueue::Turn turn;
        // The open waits up to requestBound for a gap between the monitor's exchanges.
        if (context_.exchanges) turn = context_.exchanges->Take(this, context_.requestBound);
        if (!context_.serial ||
            context_.serial->OpenComPort(PortKindBaudIndex(unit_.portKind()), context_.portName) != 0) {
            // On failure the turn is given back before the message is shown.
            turn.Release();
            if (context_.message) context_.message(PortOpenMessage(context_.portName), {context_.portName});
            return;
        }
    }
    opened_ = true;
    if (context_.portOpenChanged) context_.portOpenChanged(true);
    // CLR starts the unit's first exchange on the open port.
    press(key::Clr);
}

void Ht9View::closePort()
{
    if (context_.serial && !(context_.linkShared && context_.linkShared())) context_.serial->CloseComPort();
    if (opened_ && context_.portOpenChanged) context_.portOpenChanged(false);
    opened_ = false;
}

void Ht9View::changeKind(int kind)
{
    // Same kind, a running exchange or a cancelled ID prompt: nothing changes, and refreshKeys
    // restores the check on the current kind.
    if (kind == unit_.portKind() || unit_.busy() || !prepareKind(kind)) {
        refreshKeys();
        return;
    }
    unit_.setPortKind(kind);
    if (context_.kindChosen) context_.kindChosen(kind);
    refreshKeys();
    // Reopened at the kind's rate; a monitor that shares the port goes on at it too.
    if (context_.serial && context_.serial->isOpen() && context_.linkShared && context_.linkShared()) {
        ExchangeQueue::Turn turn;
        if (context_.exchanges) turn = context_.exchanges->Take(this, context_.requestBound);
        if (context_.serial->OpenComPort(PortKindBaudIndex(kind), context_.portName) != 0 && context_.message)
            context_.message(PortOpenMessage(context_.portName), {context_.portName});
        press(key::Clr);
        return;
    }
    closePort();
    openPort();
}

bool Ht9View::runCommand(int id)
{
    // Ids with no button are refused, except END.
    if (!button(id) && id != key::End) return false;
    press(id);
    return true;
}

void Ht9View::press(int id)
{
    // END skips the queue: waiting inputs are dropped and it is pressed even while an exchange
    // runs.
    if (id == key::End) {
        pending_.clear();
        run(unit_.Press(id));
    } else {
        take({id, 0});
    }
    setFocus();
}

void Ht9View::take(const Input& input)
{
    if (finished_) return;
    // Waits while other inputs wait too, so a key never overtakes an earlier one.
    if (unit_.busy() || !pending_.empty()) {
        // A hand types only so much ahead; beyond that the key is refused audibly.
        if (pending_.size() >= kPendingInputs)
            QApplication::beep();
        else
            pending_.push_back(input);
        return;
    }
    perform(input);
}

void Ht9View::perform(const Input& input)
{
    if (input.key == 0) {
        run(unit_.Type(input.typed));
        return;
    }
    // Port-kind keys never reach the unit; in bus mode they do nothing.
    const int kind = PortKindOfKey(input.key);
    if (kind >= 0) {
        if (context_.mode == Ht9Mode::Serial) changeKind(kind);
        return;
    }
    run(unit_.Press(input.key));
}

void Ht9View::takePending()
{
    // perform() can end in settle(), which calls back here; the flag makes that inner call return
    // so the outer loop keeps the order.
    if (takingPending_) return;
    takingPending_ = true;
    // Stops as soon as an input starts an exchange; the rest wait for that exchange's settle().
    while (!finished_ && !unit_.busy() && !pending_.empty()) {
        const Input next = pending_.front();
        pending_.pop_front();
        perform(next);
    }
    takingPending_ = false;
}

void Ht9View::run(std::optional<Ht9Request> request)
{
    // A pause never reaches the worker: after pauseMs the unit is completed with an ok, empty
    // reply.
    if (request && request->kind == Ht9Request::Kind::Pause) {
        QTimer::singleShot(request->pauseMs, this, [this] { run(unit_.Complete(Ht9Reply{true, {}})); });
        update();
        return;
    }
    if (request) {
        // Each posted request gets a new number so performed() can ignore a reply that arrives
        // after its time-out.
        const int sequence = ++sequence_;
        waiting_ = true;
        timeout_->start(static_cast<int>(context_.requestBound.count()));
        // The worker gets its own copy of the request, and the view its own copy of the reply.
        const std::shared_ptr<Ht9Exchanger> exchanger = exchanger_;
        const std::shared_ptr<JobQueue> toView = toView_;
        Ht9View* view = this;
        // A framed request carries the unit ID in use now.
        if (request->framed) request->address = unitId_;
        toWorker_->post([exchanger, toView, view, sequence, r = *request] {
            const Ht9Reply reply = exchanger->Perform(r);
            toView->post([view, sequence, reply] { view->performed(sequence, reply); });
        });
        update();
        return;
    }
    // No request: the exchange is over, or the key started none.
    settle();
}

void Ht9View::settle()
{
    takePending();
    refreshKeys();
    update();
    if (unit_.endRequested() && context_.endPressed) {
        const auto end = context_.endPressed;
        // Posted so the frame is told after this call has returned.
        QTimer::singleShot(0, this, [end] { end(); });
    }
}

void Ht9View::performed(int sequence, const Ht9Reply& reply)
{
    // timedOut() advances sequence_, so a late reply no longer matches.
    if (!waiting_ || sequence != sequence_) return;  // answered after its time-out
    waiting_ = false;
    timeout_->stop();
    run(unit_.Complete(reply));
}

void Ht9View::timedOut()
{
    if (!waiting_) return;
    waiting_ = false;
    ++sequence_;
    // An empty reply has ok false, so the unit treats the request as failed.
    run(unit_.Complete(Ht9Reply{}));
}

void Ht9View::keyPressEvent(QKeyEvent* event)
{
    // Shift is tracked here as well as in the modifiers and passed to typedChar.
    if (event->key() == Qt::Key_Shift) {
        shiftPressed_ = true;
        return;
    }
    int id = 0;
    switch (event->key()) {
    case Qt::Key_Backspace: id = key::Bs; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: id = key::Enter; break;
    case Qt::Key_Delete: id = key::Clr; break;
    case Qt::Key_Up: id = key::Up; break;
    case Qt::Key_Down: id = key::Down; break;
    case Qt::Key_Right: id = key::GroupUp; break;
    case Qt::Key_Left: id = key::GroupDown; break;
    default: break;
    }
    if (id != 0) {
        press(id);
        return;
    }
    if (const char c = typedChar(*event, shiftPressed_)) {
        take({0, c});
        return;
    }
    QWidget::keyPressEvent(event);
}

char Ht9View::typedChar(const QKeyEvent& event, bool shiftHeld)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    // Combinations with Ctrl, Alt or Meta type nothing.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
    const int k = event.key();
    // The keypad's digits and operators are the same on every layout.
    if (mods & Qt::KeypadModifier) {
        const bool digit = k >= Qt::Key_0 && k <= Qt::Key_9;
        const bool sign = k == Qt::Key_Asterisk || k == Qt::Key_Plus || k == Qt::Key_Comma || k == Qt::Key_Minus ||
                          k == Qt::Key_Period || k == Qt::Key_Slash;
        // Qt's codes for these keys equal their ASCII characters, e.g. Qt::Key_5 is '5'.
        return digit || sign ? static_cast<char>(k) : 0;
    }
    // Letters as the layout names them.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<char>(k);
    const bool shift = shiftHeld || (mods & Qt::ShiftModifier);
    // Other keys by their place on the keyboard, as a JIS keyboard types them.
#ifdef Q_OS_LINUX
    // X11 and Wayland report the kernel's key code + 8.
    if (event.nativeScanCode() > 8) return JisKeyChar(static_cast<int>(event.nativeScanCode()) - 8, shift);
#endif
    // A key without its place (made by a program): its unshifted character names it.
    if (k > 0x20 && k < 0x7f)
        if (const int code = JisKeyCodeOf(static_cast<char>(k))) return JisKeyChar(code, shift);
    const QString text = event.text();
    // Last resort: the single printable character the event's text carries.
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7f)
        return static_cast<char>(text[0].unicode());
    return 0;
}

void Ht9View::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift) shiftPressed_ = false;
    QWidget::keyReleaseEvent(event);
}

void Ht9View::paintFace(QPainter& p)
{
    p.fillRect(rect(), QColor(192, 192, 192));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 72, 88));
    p.drawRoundedRect(QRect(10, 10, kFaceWidth - 20, kFaceHeight - 20), 12, 12);

    QFont title = font();
    title.setPixelSize(11);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(49, 16, 400, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("P R O G R A M M I N G    U N I T"));
    if (context_.mode == Ht9Mode::Bus) {
        char target[32];
        if (context_.target.card >= 1)
            std::snprintf(target, sizeof target, "ST:%02X CD:%X", context_.target.station & 0xff, context_.target.card - 1);
        else
            std::snprintf(target, sizeof target, "ST:%02X CD:-", context_.target.station & 0xff);
        p.drawText(QRect(460, 100, 220, 20), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(target));
    }

    // The two-line display.
    p.setBrush(QColor(168, 196, 120));
    p.setPen(QColor(32, 40, 24));
    p.drawRect(kDisplay);
    QFont lcd(res::monospaceFontFamily());
    lcd.setStyleHint(QFont::TypeWriter);
    lcd.setPixelSize(24);
    p.setFont(lcd);
    // 23 pixels, so 16 cells per line fit in the display.
    const int cell = kDisplay.width() / 17;
    auto put = [&](int line, int place, char c) {
        const QRect r(kDisplay.left() + 8 + place * cell, kDisplay.top() + 6 + line * 34, cell, 30);
        p.drawText(r, Qt::AlignCenter, QString(QChar::fromLatin1(c)));
    };
    // First line: G gg I ii (tt) #s
    const std::string& g = unit_.groupText();
    const std::string& i = unit_.itemText();
    const std::string& t = unit_.typeText();
    const std::string first = "G" + g + " I" + i + " (" + t + ") #" + std::to_string(unit_.shift());
    // E.g. "G01 I02 (AB) #0" is 15 characters; anything past 16 is not drawn.
    for (std::size_t k = 0; k < first.size() && k < 16; ++k) put(0, static_cast<int>(k), first[k]);
    const std::string& data = unit_.dataLine();
    for (std::size_t k = 0; k < data.size() && k < 16; ++k) put(1, static_cast<int>(k), data[k]);
    // A red dot marks an exchange that is running.
    if (unit_.busy()) {
        p.setBrush(QColor(200, 40, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(kDisplay.right() - 14, kDisplay.top() + 6, 8, 8));
    }
}

void Ht9View::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFace(p);
}

QImage Ht9View::render()
{
    // Fills white first, then paints the same face as paintEvent.
    QImage image(size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintFace(p);
    return image;
}

}  // namespace kravin::online::ht9

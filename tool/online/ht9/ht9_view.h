// The HT-9 simulation view: the unit's face with its two-line display and keys. Key
// presses (buttons or keyboard) go to the unit's logic; its requests run one at a time on
// a worker thread with a time-out, pauses on a timer, so the window never blocks.
#pragma once

#include "ht9_exchanger.h"
#include "ht9_unit.h"
#include "job_queue.h"
#include "string_table.h"

#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QThread;
class QTimer;

namespace kravin::online::ht9 {

struct Ht9ViewContext {
    Ht9Mode mode = Ht9Mode::Serial;
    int portKind = 0;          // "HT9_BAU"
    std::string portName;      // serial: the chosen row's port; empty: none
    Ht9Target target;
    std::shared_ptr<SerialLink> serial;  // serial: the port's link
    BusApi bus;
    // The link's queue of whole exchanges, shared with the monitor (null: the HT-9 alone).
    std::shared_ptr<ExchangeQueue> exchanges;
    // Another user (the monitor) uses the link now: the view neither opens a port that is
    // open already nor closes the link when it goes; that user does.
    std::function<bool()> linkShared;
    // How long a request may take before it counts as failed.
    std::chrono::milliseconds requestBound{12000};
    res::Language language = res::Language::English;
    // The address framed kinds (2 and 6) use: an IR card's own unit ID, else the
    // programming-unit ID. Asked (ID INPUT) before such a kind is used while it is not 4
    // characters; nothing: Cancel.
    std::string unitId;
    std::function<std::optional<std::string>()> askUnitId;
    // An ID was typed in ID INPUT.
    std::function<void(const std::string& id)> unitIdTyped;
    // The kind was changed ("HT9_BAU").
    std::function<void(int kind)> kindChosen;
    std::function<void(int id, const std::vector<std::string>& args)> message;
    // The serial port was opened or closed.
    std::function<void(bool open)> portOpenChanged;
    // END: the frame goes.
    std::function<void()> endPressed;
    // The view is gone and its link closed.
    std::function<void()> closed;
};

class Ht9View : public QWidget {
    Q_OBJECT
public:
    explicit Ht9View(Ht9ViewContext context, QWidget* parent = nullptr);
    ~Ht9View() override;

    const Ht9Unit& unit() const { return unit_; }
    // The button of a key (null for none).
    QAbstractButton* button(int id) const;
    // A command sent to the view's frame: a key id (READ from the network download).
    Q_INVOKABLE bool runCommand(int id);
    // A key as its button gives it. A key pressed while an exchange runs waits for it, as
    // do the keys before it: they are taken in the order they came (END alone at once).
    void press(int id);
    // An exchange is running, or keys wait for one.
    bool busy() const { return unit_.busy() || !pending_.empty(); }
    bool portOpen() const;
    // The address framed kinds use now.
    const std::string& unitId() const { return unitId_; }
    // The view's end: the worker finishes what it holds, puts the unit back to reading
    // (bus) or closes the port (serial) unless the link is shared, and ends (a bounded
    // wait); the link is given back. Once; the destructor calls it too.
    void finish();
    // Draws the face into an image (tests).
    QImage render();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The character a key types on the unit (0 for none): the keypad as it is, letters
    // as the layout names them, other keys as a JIS keyboard types them.
    static char typedChar(const QKeyEvent& event, bool shiftHeld);
    void makeButtons();
    QAbstractButton* addKey(int id, const QString& caption, const QRect& rect, bool checkable = false);
    // A key (key != 0) or a character typed on the keyboard.
    struct Input {
        int key = 0;
        char typed = 0;
    };
    // Takes the input now, or after the inputs that wait.
    void take(const Input& input);
    void perform(const Input& input);
    // The waiting inputs, in order, while no exchange runs.
    void takePending();
    void run(std::optional<Ht9Request> request);
    void performed(int sequence, const Ht9Reply& reply);
    void timedOut();
    void settle();
    void refreshKeys();
    void openPort();
    void closePort();
    void changeKind(int kind);
    // The unit ID is there for a framed kind (asked when it is not); false: Cancel.
    bool prepareKind(int kind);
    void paintFace(QPainter& p);

    Ht9ViewContext context_;
    Ht9Unit unit_;
    std::shared_ptr<Ht9Exchanger> exchanger_;
    // Requests to the worker and replies back, handed over under a lock.
    std::shared_ptr<JobQueue> toWorker_, toView_;
    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr;  // lives in thread_
    QTimer* timeout_ = nullptr;
    int sequence_ = 0;
    bool waiting_ = false;
    bool opened_ = false;
    bool finished_ = false;
    bool shiftPressed_ = false;
    std::string unitId_;
    std::map<int, QAbstractButton*> keys_;
    std::deque<Input> pending_;
    bool takingPending_ = false;
};

}  // namespace kravin::online::ht9

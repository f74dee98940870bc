/*
 * Serves a Controller on the master side of a pseudo-terminal. start opens the pair at 9600 baud
 * and an eventfd, then runs run on a thread that cuts the incoming bytes into CR-ended lines and
 * passes each one to handleLine. handleLine, under mutex_, records the line, chooses a fault
 * (queued one-shot faults first, else the standing one, overridden by a matching item fault), gets
 * the controller's answer and distorts it, waits while replies are held, then unlocks and writes.
 * The setters and queries share mutex_ with that thread, and handled_ tells waitForHandled about
 * each finished line. stop wakes and joins the thread.
 */
#include "pty_server.h"

#include "serial_device.h"

#include "pty_pair.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace qvsim {

namespace {

// Bytes with no CR beyond this are dropped, so a stream that never sends a CR cannot grow pending
// without bound.
constexpr std::size_t kMaxPendingLine = 4096;

// Any speed not listed gives 0, which handleLine treats as unknown and never garbles for.
int rateOf(speed_t s)
{
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

struct FaultNameEntry {
    Fault fault;
    const char* name;
};
// FaultName and ParseFault both read this one table, so names and kinds cannot drift apart.
constexpr FaultNameEntry kFaultNames[] = {
    {Fault::None, "none"},           {Fault::NoReply, "no-reply"}, {Fault::Cng, "cng"},
    {Fault::BadChecksum, "bad-checksum"}, {Fault::WrongAddress, "wrong-address"},
    {Fault::Split, "split"},         {Fault::Noise, "noise"},      {Fault::Slow, "slow"},
    {Fault::WrongBaud, "wrong-baud"},
};

}  // namespace

const char* FaultName(Fault f)
{
    for (const auto& e : kFaultNames)
        if (e.fault == f) return e.name;
    return "?";
}

// Exact, case-sensitive match; out is left untouched when nothing matches.
bool ParseFault(std::string_view name, Fault& out)
{
    for (const auto& e : kFaultNames) {
        if (name == e.name) {
            out = e.fault;
            return true;
        }
    }
    return false;
}

PtyServer::PtyServer(std::vector<SimCard> cards) : controller_(std::move(cards)) {}

PtyServer::~PtyServer() { stop(); }

bool PtyServer::start(std::string& error)
{
    // Builds the message from errno and undoes any partial setup through stop, which closes
    // whatever descriptors were opened.
    auto fail = [&](const char* what) {
        error = std::string(what) + ": " + std::strerror(errno);
        stop();
        return false;
    };
    const char* what = nullptr;
    if (!simpty::OpenPtyPair(B9600, master_, slave_, path_, what)) return fail(what);
    // A terminal this process made is its own: a client in the same process may open it by
    // its number.
    kravin::platform::NoteChosenTerminal(path_);
    // stop writes to this to cut short both run's poll and any pause.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return fail("eventfd");
    // Cleared before the thread starts, because an earlier stop leaves it set.
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Can run more than once, as after a failed start and again from the destructor: each descriptor
// is set to -1 once closed, and join runs only while the thread is joinable.
void PtyServer::stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // Wakes a handleLine waiting on held replies, whose wait condition also checks stop_.
    released_.notify_all();
    if (wake_ >= 0) {
        std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&master_, &slave_, &wake_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// Appends count copies of f; a count of zero or less queues nothing.
void PtyServer::injectFault(Fault f, int count)
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i) queued_.push_back(f);
}

void PtyServer::setStandingFault(Fault f)
{
    std::lock_guard lock(mutex_);
    standing_ = f;
}

void PtyServer::setFaultSettings(FaultSettings s)
{
    std::lock_guard lock(mutex_);
    settings_ = std::move(s);
}

// While held, handleLine computes each reply but waits before writing it until releaseReplies or
// stop.
void PtyServer::holdReplies()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

void PtyServer::releaseReplies()
{
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

void PtyServer::setExtraAddresses(std::vector<std::string> addresses)
{
    std::lock_guard lock(mutex_);
    controller_.setExtraAddresses(std::move(addresses));
}

void PtyServer::setLogger(std::function<void(const std::string&, const std::string&)> log)
{
    std::lock_guard lock(mutex_);
    log_ = std::move(log);
}

std::vector<std::string> PtyServer::receivedLines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t PtyServer::handledCount() const
{
    std::lock_guard lock(mutex_);
    return handledCount_;
}

// True once handledCount_ reaches count, false when the timeout passes first; a line dropped by
// stop is never counted.
bool PtyServer::waitForHandled(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return handled_.wait_for(lock, timeout, [&] { return handledCount_ >= count; });
}

// fn runs while mutex_ is held, so it never overlaps the handling of a line.
void PtyServer::withController(const std::function<void(Controller&)>& fn)
{
    std::lock_guard lock(mutex_);
    fn(controller_);
}

// Reads the output speed the client set on the slave side; 0 when the slave is closed, tcgetattr
// fails or rateOf does not know the speed.
int PtyServer::lineBaudRate() const
{
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) return 0;
    return rateOf(::cfgetospeed(&tio));
}

// Writes straight from the caller's thread without taking mutex_.
bool PtyServer::sendUnsolicited(const std::string& bytes) { return writeAll(bytes); }

// Loops over partial writes: on EAGAIN it waits up to 100 ms for room and tries again, on EINTR it
// retries, and on any other result or once stop_ is set it returns false.
bool PtyServer::writeAll(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (stop_) return false;
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

bool PtyServer::pause(std::chrono::milliseconds d)
{
    // Interruptible by stop().
    pollfd p{wake_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(d.count()));
    // The eventfd stays readable after stop writes to it, so every later pause returns at once
    // with false and the caller drops the rest of the reply.
    return !stop_;
}

// count is kept as given; handleLine decrements only positive counts, so a negative count applies
// forever and zero never applies.
void PtyServer::setItemFault(int group, int item, Fault f, int count)
{
    std::lock_guard lock(mutex_);
    itemFault_ = {group, item, f, count};
}

// Exactly DD.DD: "07.95" gives group 7, item 95, while "7.95" is refused.
bool ParseItemFault(std::string_view text, int& group, int& item)
{
    if (text.size() != 5 || text[2] != '.') return false;
    for (std::size_t i : {0u, 1u, 3u, 4u})
        if (text[i] < '0' || text[i] > '9') return false;
    group = (text[0] - '0') * 10 + (text[1] - '0');
    item = (text[3] - '0') * 10 + (text[4] - '0');
    return true;
}

// Called with mutex_ held; every line uses up one queued fault, even a line that ends up getting
// no reply.
Fault PtyServer::nextFault()
{
    if (!queued_.empty()) {
        Fault f = queued_.front();
        queued_.pop_front();
        return f;
    }
    return standing_;
}

void PtyServer::handleLine(const std::string& line)
{
    std::unique_lock lock(mutex_);
    lines_.push_back(line);
    Fault fault = nextFault();
    // target runs before handle, so the match uses the group and item selected before this line.
    if (itemFault_.kind != Fault::None && itemFault_.count != 0 &&
        controller_.target(line) == std::pair<int, int>{itemFault_.group, itemFault_.item}) {
        fault = itemFault_.kind;
        if (itemFault_.count > 0) --itemFault_.count;
    }
    // Copied under the lock so that the unlocked part below uses stable values.
    FaultSettings settings = settings_;
    const int lineRate = lineBaudRate();

    std::string out;
    std::optional<Answer> answer;
    bool garbled = fault == Fault::WrongBaud;
    if (!garbled) {
        // A card at another rate than the line hears garbage and answers garbage.
        int expected = BaudRateOfIndex(controller_.cards()[static_cast<std::size_t>(controller_.activeCard())].baudIndex);
        // The active card is read before handle runs, so a framed command that switches cards is
        // judged by the previous card's rate.
        garbled = lineRate != 0 && lineRate != expected;
    }
    // The garbled reply has the line's length and the controller never sees the line, so its state
    // stays unchanged; 'G' (0x47) becomes 0x92.
    if (garbled) {
        // High bit set: never a CR or an STX.
        for (unsigned char c : line) out.push_back(static_cast<char>(0x80 | (c ^ 0x55)));
    } else if (fault != Fault::NoReply) {
        // cng, wrong-address and bad-checksum change only the answer, so the command has already
        // run and a write still takes effect.
        answer = controller_.handle(line);
        if (answer) {
            if (fault == Fault::Cng) answer->text = "CNG";
            // Swaps between two fixed addresses, so the reply never carries the address that was
            // sent.
            if (fault == Fault::WrongAddress && answer->framed)
                answer->address = answer->address == "ZZZZ" ? "YYYY" : "ZZZZ";
            out = answer->bytes();
            if (fault == Fault::BadChecksum && answer->framed) {
                // The last sum digit sits just before the closing CR; it becomes 1 if it was 0 and
                // 0 otherwise, so the sum no longer matches.
                char& digit = out[out.size() - 2];
                digit = digit == '0' ? '1' : '0';
            }
        }
    }
    // Copied under the lock so it can be called after unlocking.
    auto log = log_;
    // The reply is already computed and waits here while held_; a stop during the wait drops it,
    // and the line is not counted.
    released_.wait(lock, [&] { return !held_ || stop_; });
    if (stop_) return;
    // Unlocked for the writes and pauses, so setters and queries are not blocked behind a slow
    // reply.
    lock.unlock();

    if (!out.empty()) {
        // The whole delay comes before the first byte is written.
        if (fault == Fault::Slow && !pause(settings.slowDelay)) return;
        if (fault == Fault::Noise) out = settings.noise + out;
        // A 10-byte reply goes as 5 bytes, a pause of splitPause, then 5; a 1-byte reply goes
        // whole.
        if (fault == Fault::Split && out.size() > 1) {
            std::size_t half = out.size() / 2;
            writeAll(out.substr(0, half));
            if (!pause(settings.splitPause)) return;
            writeAll(out.substr(half));
        } else {
            writeAll(out);
        }
    }
    // out is empty when nothing was sent, from no-reply or from a line the controller does not
    // answer.
    if (log) log(line, out);
    lock.lock();
    ++handledCount_;
    handled_.notify_all();
}

// poll returns within 500 ms at most to recheck stop_, and at once when stop writes to the
// eventfd.
void PtyServer::run()
{
    std::string pending;
    char buf[512];
    while (!stop_) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int r = ::poll(fds, 2, 500);
        if (stop_) break;
        if (r <= 0) continue;
        if (!(fds[0].revents & POLLIN)) continue;
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        pending.append(buf, static_cast<std::size_t>(n));
        // Each CR ends one line, CR included, so several commands from one read run in order,
        // while a partial one waits in pending for more bytes.
        for (;;) {
            auto cr = pending.find(kCr);
            if (cr == std::string::npos) break;
            std::string line = pending.substr(0, cr + 1);
            pending.erase(0, cr + 1);
            handleLine(line);
            if (stop_) return;
        }
        if (pending.size() > kMaxPendingLine) pending.clear();
    }
}

}  // namespace qvsim

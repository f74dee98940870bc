/*
 * Opens and drives a POSIX serial device for the link. A port name becomes a /dev path, and the
 * platform checks decide whether that path may be used at all; only then is it opened
 * non-blocking, locked for exclusive advisory use, set to raw 8N1 at the chosen speed and purged.
 * Pseudo-terminal paths that were refused go into one set per process, guarded by its own mutex,
 * so PortOpenMessage can pick its message after a failed open; each open first erases its own path
 * from that set. Reads and writes loop on the non-blocking descriptor with poll, bounded by a
 * deadline, and leave the failure text in error_.
 */
#include "serial_port.h"

#include "serial_device.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kravin::online {

namespace {

// Maps a baud rate to its termios constant. Only the three rates that BaudRateOfIndex gives are
// known; any other rate falls back to B1200.
speed_t speedOf(int baudRate)
{
    switch (baudRate) {
    case 9600: return B9600;
    case 57600: return B57600;
    default: return B1200;
    }
}

// Reads errno, so it must be called straight after the failing system call, before anything else
// can change errno.
std::string systemError(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The device paths whose last open was refused as a pseudo-terminal not chosen.
struct RefusedPorts {
    std::mutex mutex;
    std::set<std::string> paths;
};

// A function-local static: one set per process, made on first use and shared by every SerialPort.
RefusedPorts& refusedPorts()
{
    static RefusedPorts refused;
    return refused;
}

// The lasting links that may name a simulator's pseudo-terminal: the one ./run.sh and
// qvsim --link make, and the links among the extra ports of the environment.
std::vector<std::string> simulatorLinks()
{
    // The qvsim link comes first. Paths from KRAVIN_EXTRA_PORTS are added only when they are
    // links, so a plain device name listed there is never taken for a simulator link.
    std::vector<std::string> links{platform::SimulatorLinkPath("qvsim")};
    if (const char* extra = std::getenv("KRAVIN_EXTRA_PORTS"))
        for (const std::string& path : platform::SplitPortPaths(extra))
            if (platform::IsLink(path)) links.push_back(path);
    return links;
}

}  // namespace

void NotePortChosen(const std::string& portName)
{
    // An empty name notes nothing. Any other name is turned into its device path first, so "ttyS0"
    // and "/dev/ttyS0" note the same terminal.
    if (!portName.empty()) platform::NoteChosenTerminal(PortDevicePath(portName));
}

bool IsPseudoTerminalNumber(const std::string& portName)
{
    const std::string path = PortDevicePath(portName);
    // An empty name or a link is never a number. Otherwise the name counts when the platform finds
    // a pseudo-terminal at the path, or when the path begins with "/dev/pts/". The prefix test
    // also covers a terminal that has ended.
    if (portName.empty() || platform::IsLink(path)) return false;
    return platform::PseudoTerminalOf(path).valid() || path.rfind("/dev/pts/", 0) == 0;
}

std::string LastingPortName(const std::string& portName)
{
    if (!IsPseudoTerminalNumber(portName)) return portName;
    // When no simulator link leads to the terminal, the number is returned as it was given.
    const std::string link = platform::LinkToTerminal(PortDevicePath(portName), simulatorLinks());
    return link.empty() ? portName : link;
}

std::string KeptPortName(const std::string& portName)
{
    const std::string kept = LastingPortName(portName);
    // A name that is still a pseudo-terminal number after the link lookup yields an empty string,
    // so the setting keeps no port.
    return IsPseudoTerminalNumber(kept) ? std::string() : kept;
}

int PortOpenMessage(const std::string& portName)
{
    RefusedPorts& r = refusedPorts();
    std::lock_guard lock(r.mutex);
    // Gives 9298 only when the latest open of this same device path was refused as an unpicked
    // pseudo-terminal. The set is keyed by device path, so "ttyS0" and "/dev/ttyS0" share one
    // entry.
    return r.paths.count(PortDevicePath(portName)) ? kMsgPortNotChosen : kMsgPortOpenFailure;
}

int BaudRateOfIndex(int baudIndex)
{
    static constexpr int kTable[] = {1200, 9600, 57600};
    // An index outside 0..2, for example 5 or -1, falls back to index 0, that is 1200.
    if (baudIndex < 0 || baudIndex > 2) return kTable[0];
    return kTable[baudIndex];
}

std::string PortDevicePath(std::string_view portName)
{
    // Any slash makes the name a path, kept exactly as given; "ttyS0" becomes "/dev/ttyS0".
    if (portName.find('/') != std::string_view::npos) return std::string(portName);
    return "/dev/" + std::string(portName);
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const std::string& devicePath, int baudRate)
{
    // The previous descriptor is closed and the error and refusal flag are reset first. A failed
    // open therefore leaves the port closed, with only this attempt's reason in error_.
    close();
    error_.clear();
    refusedTerminal_ = false;
    // Sets the refusal flag and records the path for PortOpenMessage. It returns false so that
    // callers can return its result directly.
    const auto refuseTerminal = [&] {
        refusedTerminal_ = true;
        error_ = "cannot open " + devicePath + ": a pseudo-terminal not picked in this run";
        RefusedPorts& r = refusedPorts();
        std::lock_guard lock(r.mutex);
        r.paths.insert(devicePath);
        return false;
    };
    {
        RefusedPorts& r = refusedPorts();
        std::lock_guard lock(r.mutex);
        // A refusal from an earlier attempt is forgotten here, so the set only reflects each
        // path's latest open.
        r.paths.erase(devicePath);
    }
    // Nothing is written to a device that is no serial port, through a link left from a
    // simulator that has ended, nor to a pseudo-terminal named by a number nobody picked in
    // this run (the number may be another program's now).
    switch (platform::CheckChosenPort(devicePath, platform::ChosenTerminal(devicePath), simulatorLinks())) {
    case platform::PortRefusal::None: break;
    case platform::PortRefusal::UnnamedTerminal: return refuseTerminal();
    case platform::PortRefusal::Missing: error_ = "cannot open " + devicePath + ": the port does not exist"; return false;
    case platform::PortRefusal::NotSerial: error_ = "cannot open " + devicePath + ": not a serial port"; return false;
    case platform::PortRefusal::StaleLink:
        error_ = "cannot open " + devicePath + ": a link left from a simulator that has ended";
        return false;
    }
    // The terminal's identity is taken before the open so it can be compared with the opened
    // descriptor below. Between the check and the open, another terminal may take the same number.
    const platform::TerminalIdentity checked = platform::PseudoTerminalOf(devicePath);
    // O_NONBLOCK keeps the open and every read and write from blocking. O_NOCTTY keeps the device
    // from becoming the controlling terminal. O_CLOEXEC keeps the descriptor out of child
    // processes.
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = systemError("cannot open", devicePath);
        return false;
    }
    // The terminal checked is the one opened, not one made under its number since.
    if (!(platform::PseudoTerminalOfDescriptor(fd) == checked)) {
        ::close(fd);
        return refuseTerminal();
    }
    // From here on the descriptor is open, so every failure must close it; fail does that and
    // returns false.
    auto fail = [&](const char* what) {
        error_ = systemError(what, devicePath);
        ::close(fd);
        return false;
    };
    // The lock is non-blocking: when another process holds it, the open fails at once instead of
    // waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail("port in use:");
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail("cannot read the settings of");
    ::cfmakeraw(&tio);
    // On top of cfmakeraw this gives 8 data bits, no parity, one stop bit and no hardware flow
    // control. CLOCAL ignores the modem status lines and CREAD enables the receiver.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // Software flow control is off, so XON and XOFF bytes pass through as data.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // With VMIN and VTIME both 0, read returns at once with whatever is queued. The time-outs come
    // from poll in readSome instead.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    speed_t speed = speedOf(baudRate);
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return fail("cannot set the baud rate of");
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail("cannot set up");
    // The settings must have taken.
    termios check{};
    // Only the output speed and the character size are read back and checked.
    if (::tcgetattr(fd, &check) != 0 || ::cfgetospeed(&check) != speed || (check.c_cflag & CSIZE) != CS8)
        return fail("settings not accepted by");
    // Pseudo-terminals have no modem lines; a refusal there is not an error.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIC, &lines);
    ::tcflush(fd, TCIOFLUSH);
    // fd_ is set only after every step has passed, so isOpen stays false on any failure.
    fd_ = fd;
    return true;
}

void SerialPort::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void SerialPort::drainInput()
{
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
    char scratch[256];
    // Whatever slipped in after the flush.
    for (;;) {
        ssize_t n = ::read(fd_, scratch, sizeof scratch);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

bool SerialPort::write(std::string_view bytes)
{
    if (fd_ < 0) {
        error_ = "port not open";
        return false;
    }
    std::size_t done = 0;
    // One 5-second deadline covers the whole write, not each chunk.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the output queue is full, so the code goes on to wait for room.
        if (n < 0 && errno != EAGAIN) {
            error_ = std::string("write failed: ") + std::strerror(errno);
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            error_ = "write timed out";
            return false;
        }
        // The result of poll is not checked. The loop tries the write again and checks the
        // deadline again.
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

long SerialPort::readSome(char* buffer, std::size_t maxBytes, Clock::time_point deadline)
{
    if (fd_ < 0) return -1;
    if (maxBytes == 0) return 0;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, maxBytes);
        if (n > 0) return n;
        // With VMIN and VTIME 0 an empty queue reads 0 bytes; a hang-up shows in poll.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            error_ = std::string("read failed: ") + std::strerror(errno);
            return -1;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The deadline passed with nothing read, which gives 0, not an error.
        if (left <= 0) return 0;
        pollfd p{fd_, POLLIN, 0};
        // Each poll waits at most one second, so a 2500 ms time-out takes up to three rounds
        // before 0 is returned.
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (r < 0 && errno != EINTR) {
            error_ = std::string("poll failed: ") + std::strerror(errno);
            return -1;
        }
        // An error or hang-up counts only when no data is readable, so bytes still queued are
        // returned before a hang-up is reported.
        if (r > 0 && !(p.revents & POLLIN) && (p.revents & (POLLERR | POLLNVAL | POLLHUP))) {
            error_ = "device error or hang-up";
            return -1;
        }
    }
}

int SerialPort::bytesWaiting() const
{
    if (fd_ < 0) return 0;
    int n = 0;
    // A failed ioctl reads as 0 waiting bytes.
    if (::ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n;
}

}  // namespace kravin::online

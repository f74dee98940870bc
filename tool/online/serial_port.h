// A serial device over POSIX termios: raw 8N1, no flow control, millisecond time-outs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace kravin::online {

// Baud rate of a baud index: 0 = 1200, 1 = 9600, 2 = 57600; any other index 1200.
int BaudRateOfIndex(int baudIndex);

// Device path of a port name: a name with a slash is a path, any other lives in /dev.
std::string PortDevicePath(std::string_view portName);

// The user picked this port in this run (Operation > Option). A pseudo-terminal named by
// its own number is opened only when it is the one picked then (not one made under its
// number since), or a lasting link of a simulator leads to it: a number saved in an
// earlier run may name another program's terminal now.
void NotePortChosen(const std::string& portName);

// The name to keep for a port: the lasting link that leads to a pseudo-terminal named by
// its number, when there is one; the name itself otherwise.
std::string LastingPortName(const std::string& portName);

// True when the name is a pseudo-terminal's own number (no link, no serial port), also one
// whose terminal has ended.
bool IsPseudoTerminalNumber(const std::string& portName);

// The port a setting keeps from run to run (the HT-9's HT9_COM): its lasting name, and
// nothing for a pseudo-terminal's number no lasting link leads to.
std::string KeptPortName(const std::string& portName);

// The message of a port that did not open: 9298 when it was refused as a pseudo-terminal
// not picked in this run, else 9291; both take the port name.
constexpr int kMsgPortOpenFailure = 9291;    // "Cannot open the communication port %s."
constexpr int kMsgPortNotChosen = 9298;      // "The pseudo-terminal %s may now be another program's: ..."
int PortOpenMessage(const std::string& portName);

class SerialLink;

// Made by a serial link alone: no road opens a device past the link hub.
class SerialPort {
    friend class SerialLink;
    SerialPort() = default;

public:
    using Clock = std::chrono::steady_clock;

    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device exclusively for this process (advisory lock), sets raw 8N1 at the
    // baud rate, lines DTR/RTS off where the device allows it, and purges both directions.
    // False with lastError() set when the device can't be opened or set up.
    bool open(const std::string& devicePath, int baudRate);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& lastError() const { return error_; }
    // The last open refused a pseudo-terminal not picked in this run.
    bool refusedTerminal() const { return refusedTerminal_; }

    // Reads and drops everything waiting in the input queue.
    void drainInput();
    // Writes all bytes; false on a failed or incomplete write.
    bool write(std::string_view bytes);
    // Reads up to maxBytes that arrive before the deadline. Returns the count (0 when the
    // deadline passed first) or -1 on a device error.
    long readSome(char* buffer, std::size_t maxBytes, Clock::time_point deadline);
    // Bytes waiting in the input queue.
    int bytesWaiting() const;

private:
    int fd_ = -1;
    std::string error_;
    bool refusedTerminal_ = false;
};

}  // namespace kravin::online

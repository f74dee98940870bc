// The serial port as the block protocol sees it: open by device path, the count of
// received bytes waiting, reads of bytes already received, writes, purges.
#pragma once

#include "serial_device.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvcfg {

// Why a port was not opened.
enum class PortFault {
    None,
    Missing,          // nothing at the path
    NotSerial,        // no serial port: a file, a console, another kind of device
    StaleLink,        // a link left from a simulator that has ended
    UnnamedTerminal,  // a pseudo-terminal named by its number that is not the one chosen
    InUse,
    Denied,
    Failed,
};

// What a port path was chosen as: the pseudo-terminal the user picked by its own path,
// and the links that may name a pseudo-terminal.
struct PortChoice {
    kravin::platform::TerminalIdentity terminal;
    std::vector<std::string> links;
};

class SerialLine {
public:
    virtual ~SerialLine() = default;
    // Opens and configures the port (8 data bits, no parity, one stop bit, no flow
    // control, raw). False when the port cannot be opened or configured; nothing is kept open.
    virtual bool Open(const std::string& device, int baud) = 0;
    // What the next Open takes the device for; why the last Open failed.
    void SetChoice(PortChoice choice) { choice_ = std::move(choice); }
    PortFault LastFault() const { return fault_; }
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Bytes waiting in the receive queue; -1 on an error.
    virtual long Queued() = 0;
    // Reads exactly n bytes that are already queued.
    virtual bool Read(std::uint8_t* dst, std::size_t n) = 0;
    // Writes all bytes and waits until they have left the transmit buffer.
    virtual bool Write(const std::uint8_t* src, std::size_t n) = 0;
    // Discards received bytes not read yet, and with `transmit` bytes not sent yet.
    virtual void Purge(bool transmit) = 0;

protected:
    PortChoice choice_;
    PortFault fault_ = PortFault::None;
};

// A POSIX terminal device (serial port or pseudo-terminal), locked while open. Before a
// byte is written the device must pass CheckChosenPort with the choice: it exists, is a
// serial port or a pseudo-terminal, and a pseudo-terminal is the one chosen.
class PosixSerialLine : public SerialLine {
public:
    ~PosixSerialLine() override;
    bool Open(const std::string& device, int baud) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    long Queued() override;
    bool Read(std::uint8_t* dst, std::size_t n) override;
    bool Write(const std::uint8_t* src, std::size_t n) override;
    void Purge(bool transmit) override;

private:
    int fd_ = -1;
};

}  // namespace qvcfg

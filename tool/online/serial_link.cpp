/*
 * Drives request-reply exchanges over a serial port with a device that answers commands in order.
 * The public calls take the mutex and hand off to *Locked helpers. Before each write, replies
 * still owed for earlier commands that were never read or that timed out are settled. The link
 * reads and discards lines that can answer them, or waits out their deadlines, so a late reply
 * isn't taken as the new command's answer. Reads return the next line that can answer the last
 * command, and the frame calls wrap BuildFrame and ParseFrame around those same paths.
 */
#include "serial_link.h"

#include <algorithm>
#include <cstring>

namespace kravin::online {

namespace {
constexpr std::size_t kReadChunk = 128;
}

SerialLinkSettings SerialLinkSettings::fromProfile(int comTimeSeconds, std::string ht9Id)
{
    SerialLinkSettings s;
    // Zero or a negative value keeps the default reply time-out.
    if (comTimeSeconds > 0) s.replyTimeout = std::chrono::seconds(comTimeSeconds);
    s.programmingUnitId = std::move(ht9Id);
    return s;
}

SerialLink::SerialLink(LinkKey, SerialLinkSettings settings, UnitIdSource unitId)
    : settings_(std::move(settings)), unitId_(std::move(unitId))
{
}

void SerialLink::setSettings(SerialLinkSettings settings)
{
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

void SerialLink::setUnitIdSource(UnitIdSource unitId)
{
    std::lock_guard lock(mutex_);
    unitId_ = std::move(unitId);
}

void SerialLink::resetExchangeLocked()
{
    // Clears buffered input and all owed-reply bookkeeping, so nothing from an earlier session is
    // matched to the next command.
    input_.clear();
    owed_.clear();
    lastCommand_.clear();
    awaiting_ = false;
    unsettled_ = false;
    dropToCr_ = false;
}

int SerialLink::OpenComPort(int baudIndex, const std::string& portName)
{
    std::lock_guard lock(mutex_);
    // Any open port is closed and the state is reset even if the new open then fails; the baud and
    // name are recorded either way.
    port_.close();
    resetExchangeLocked();
    baudRate_ = BaudRateOfIndex(baudIndex);
    baudIndex_ = baudIndex;
    portName_ = portName;
    if (portName.empty()) {
        error_ = "no port name";
        return -1;
    }
    if (!port_.open(PortDevicePath(portName), baudRate_)) {
        error_ = port_.lastError();
        return -1;
    }
    error_.clear();
    return 0;
}

int SerialLink::CloseComPort()
{
    std::lock_guard lock(mutex_);
    port_.close();
    resetExchangeLocked();
    return 0;
}

void SerialLink::oweReplyLocked(std::chrono::milliseconds allowed)
{
    // Only a command still waiting for its reply becomes owed, and only once, since awaiting_ is
    // cleared here.
    if (!awaiting_) return;
    awaiting_ = false;
    // The deadline counts from when the command was sent, not from now.
    owed_.push_back({lastCommand_, lastSent_, allowed, lastSent_ + allowed});
}

void SerialLink::oweReplyLocked()
{
    // With a 2 s time-out and lateReplyTimeouts 3, a late reply is awaited until 6 s after
    // sending; a lateReplyTimeouts value below 1 counts as 1.
    oweReplyLocked(settings_.replyTimeout * std::max(settings_.lateReplyTimeouts, 1));
}

void SerialLink::popAnsweredLocked(SerialPort::Clock::time_point now)
{
    owed_.pop_front();
    // A device answers in order: it starts on the next reply only now.
    if (!owed_.empty()) owed_.front().until = std::max(owed_.front().until, now + owed_.front().allowed);
}

void SerialLink::dropOwedLineLocked(const std::string& line)
{
    // The device answers in order: an owed reply that this line can't be was lost.
    while (!owed_.empty() && !ReplyCanAnswer(line, owed_.front().command)) owed_.pop_front();
    // The matching front entry is the one this line answered.
    if (!owed_.empty()) popAnsweredLocked(SerialPort::Clock::now());
}

void SerialLink::collectOwedRepliesLocked(std::string_view next)
{
    char chunk[kReadChunk];
    // What has come in already.
    for (;;) {
        // A deadline of now takes only bytes already available, without waiting.
        const long n = port_.readSome(chunk, sizeof chunk, SerialPort::Clock::now());
        if (n <= 0) break;
        input_.append({chunk, static_cast<std::size_t>(n)});
    }
    while (auto line = input_.take(kMaxFrameLength)) dropOwedLineLocked(*line);
    // A repeat of the command that timed out needs no wait: a late reply answers it too.
    auto otherCommandOwed = [&] {
        // Owed replies to exactly the next bytes don't hold up the write; only replies to other
        // commands are waited for.
        return std::any_of(owed_.begin(), owed_.end(), [&](const OwedReply& o) { return o.command != next; });
    };
    while (otherCommandOwed()) {
        const OwedReply& oldest = owed_.front();
        // Past its deadline the reply is given up and the link marked unsettled, so the next plain
        // read also waits for stragglers.
        if (SerialPort::Clock::now() >= oldest.until) {
            owed_.pop_front();
            unsettled_ = true;
            continue;
        }
        const long n = port_.readSome(chunk, sizeof chunk, oldest.until);
        // A read error stops the wait; a zero read loops, and the expired front is then popped.
        if (n < 0) break;
        input_.append({chunk, static_cast<std::size_t>(n)});
        while (auto line = input_.take(kMaxFrameLength)) dropOwedLineLocked(*line);
    }
}

bool SerialLink::writeLocked(std::string_view bytes)
{
    if (!port_.isOpen()) {
        error_ = "port not open";
        return false;
    }
    // A command that was never answered nor timed out (nobody read its reply) owes one.
    oweReplyLocked();
    const bool lateRepliesExpected = !owed_.empty();
    collectOwedRepliesLocked(bytes);
    // A late reply may be arriving right now: the part of it not here yet is not an answer.
    if (lateRepliesExpected) dropToCr_ = input_.pendingSize() > 0 || port_.bytesWaiting() > 0;
    input_.clear();
    // Anything else buffered is discarded so the new command's reply starts clean.
    port_.drainInput();
    lastCommand_.assign(bytes);
    // The send time anchors the owed-reply deadlines.
    lastSent_ = SerialPort::Clock::now();
    awaiting_ = true;
    if (!port_.write(bytes)) {
        error_ = port_.lastError();
        return false;
    }
    return true;
}

bool SerialLink::ComWrite(const char* data, int length)
{
    std::lock_guard lock(mutex_);
    if (!data || length < 0) {
        error_ = "no data";
        return false;
    }
    return writeLocked({data, static_cast<std::size_t>(length)});
}

bool SerialLink::SendPuFrame(const char* command, int length, int useUnitId)
{
    std::lock_guard lock(mutex_);
    // With useUnitId the address comes from the unit-id source, empty when none is set; otherwise
    // it is the configured programming-unit id.
    const std::string id = useUnitId ? (unitId_ ? unitId_() : std::string()) : settings_.programmingUnitId;
    return sendFrameLocked(id, command, length);
}

bool SerialLink::SendFrameTo(const std::string& address, const char* command, int length)
{
    std::lock_guard lock(mutex_);
    // An empty address falls back to the programming-unit id.
    return sendFrameLocked(address.empty() ? settings_.programmingUnitId : address, command, length);
}

bool SerialLink::sendFrameLocked(const std::string& id, const char* command, int length)
{
    if (!command || length <= 0) {
        error_ = "no command";
        return false;
    }
    std::string frame = BuildFrame(id, {command, static_cast<std::size_t>(length)});
    if (frame.empty()) {
        error_ = "command can't be framed (no final CR, or longer than " +
                 std::to_string(kMaxFramedCommand) + " bytes)";
        return false;
    }
    return writeLocked(frame);
}

std::string SerialLink::settleLocked(std::string line, std::size_t maxLength)
{
    // The settle period never exceeds the reply time-out.
    const auto settle = std::min(settings_.lateReplySettle, settings_.replyTimeout);
    const auto giveUp = SerialPort::Clock::now() + settings_.replyTimeout;
    char chunk[kReadChunk];
    for (;;) {
        while (auto next = input_.take(maxLength)) {
            // The last line that can answer the command wins, so a fresher reply replaces a stale
            // one.
            if (ReplyCanAnswer(*next, lastCommand_)) line = std::move(*next);
        }
        const auto now = SerialPort::Clock::now();
        if (now >= giveUp) break;
        // Waits at most one settle period for more bytes, never past giveUp.
        const long n = port_.readSome(chunk, sizeof chunk, std::min(now + settle, giveUp));
        if (n <= 0) {
            // Quiet after the line: the link is in step with the device again.
            if (n == 0 && input_.pendingSize() == 0) unsettled_ = false;
            break;
        }
        input_.append({chunk, static_cast<std::size_t>(n)});
    }
    return line;
}

int SerialLink::readLineLocked(char* buffer, int maxLength)
{
    if (!buffer || maxLength <= 0) return 0;
    if (!port_.isOpen()) {
        error_ = "port not open";
        return -1;
    }
    const auto max = static_cast<std::size_t>(maxLength);
    const auto deadline = SerialPort::Clock::now() + settings_.replyTimeout;
    for (;;) {
        // Still inside a late reply's tail: bytes are discarded through its CR, and the flag stays
        // set until a CR is seen.
        if (dropToCr_) dropToCr_ = !input_.dropThroughCr();
        // A complete line that can't answer the last command is dropped whole, e.g. "COK\r" after
        // "I10\r".
        if (auto whole = input_.peekLine(); whole && !lastCommand_.empty() && !ReplyCanAnswer(*whole, lastCommand_)) {
            input_.drop(whole->size());  // a stray reply
            continue;
        }
        if (auto line = input_.take(max)) {
            if (!owed_.empty()) {
                // Only replies of earlier tries of this same command are owed now (see
                // writeLocked): the oldest is this line, and this try's reply is owed
                // instead. The device takes about as long over it as it took over that
                // one (allowed twice that, the excess at most a time-out).
                const auto now = SerialPort::Clock::now();
                // E.g. with a 2 s time-out, an owed reply that comes 3 s after its send gives took
                // = 3 s, so this try is allowed 3 + 2 = 5 s.
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(now - owed_.front().sent);
                popAnsweredLocked(now);
                oweReplyLocked(took + std::min(took, settings_.replyTimeout));
                // When it is the only reply owed, its deadline runs from now rather than from its
                // send time.
                if (owed_.size() == 1) owed_.front().until = now + owed_.front().allowed;
            } else {
                awaiting_ = false;
                if (unsettled_) *line = settleLocked(std::move(*line), max);
            }
            // take returns at most max bytes, so the copy fits the caller's buffer; no NUL is
            // appended.
            std::memcpy(buffer, line->data(), line->size());
            return static_cast<int>(line->size());
        }
        char chunk[kReadChunk];
        // The deadline counts from the start of this call, not from each read.
        long n = port_.readSome(chunk, sizeof chunk, deadline);
        if (n < 0) {
            error_ = port_.lastError();
            return -1;
        }
        if (n == 0) {
            // A time-out makes the command's reply owed, so the next write waits for it or
            // discards it.
            oweReplyLocked();
            error_ = "no reply within the reply time-out";
            return -1;
        }
        input_.append({chunk, static_cast<std::size_t>(n)});
    }
}

int SerialLink::ComReadLine(char* buffer, int maxLength)
{
    std::lock_guard lock(mutex_);
    return readLineLocked(buffer, maxLength);
}

int SerialLink::ReceivePuFrame(char* payload, int length)
{
    std::lock_guard lock(mutex_);
    const std::string unitId = unitId_ ? unitId_() : std::string();
    // Frames addressed to either the unit id or the programming-unit id are accepted.
    return receiveFrameLocked(unitId, settings_.programmingUnitId, payload, length);
}

int SerialLink::ReceiveFrameFrom(const std::string& address, char* payload, int length)
{
    std::lock_guard lock(mutex_);
    const std::string& id = address.empty() ? settings_.programmingUnitId : address;
    return receiveFrameLocked(id, id, payload, length);
}

int SerialLink::receiveFrameLocked(const std::string& unitId, const std::string& puId, char* payload, int length)
{
    if (!payload || length <= 0) return 0;
    // Adds the 7 frame overhead bytes to the payload size, capped at kMaxFrameLength: a payload of
    // 32 reads up to 39 bytes.
    const int maxLine = std::min(length + static_cast<int>(kFrameOverhead), static_cast<int>(kMaxFrameLength));
    char line[kMaxFrameLength] = {};
    int n = readLineLocked(line, maxLine);
    if (n < 0) return -1;
    ParsedFrame frame = ParseFrame({line, static_cast<std::size_t>(n)}, unitId, puId);
    frameStatus_ = frame.status;
    if (frame.status != FrameStatus::Ok) {
        error_ = FrameStatusText(frame.status);
        // A bad frame returns 0, apart from -1 for read errors; lastFrameStatus tells which check
        // failed.
        return 0;
    }
    // The CR is restored so the payload reads like a plain reply line.
    std::string text = frame.text + kCr;
    std::memset(payload, 0, static_cast<std::size_t>(length));
    std::memcpy(payload, text.data(), std::min(text.size(), static_cast<std::size_t>(length)));
    // The return value is the text length, which can exceed length when the copy was cut.
    return static_cast<int>(text.size());
}

bool SerialLink::isOpen() const
{
    std::lock_guard lock(mutex_);
    return port_.isOpen();
}

int SerialLink::baudRate() const
{
    std::lock_guard lock(mutex_);
    return baudRate_;
}

int SerialLink::baudIndex() const
{
    std::lock_guard lock(mutex_);
    return baudIndex_;
}

std::string SerialLink::portName() const
{
    std::lock_guard lock(mutex_);
    return portName_;
}

int SerialLink::pendingInput() const
{
    std::lock_guard lock(mutex_);
    // Counts bytes buffered here plus bytes the port still holds.
    return static_cast<int>(input_.pendingSize()) + port_.bytesWaiting();
}

std::string SerialLink::lastError() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

FrameStatus SerialLink::lastFrameStatus() const
{
    std::lock_guard lock(mutex_);
    return frameStatus_;
}

}  // namespace kravin::online

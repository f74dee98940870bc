/*
 * Turns the monitor targets into a fixed-size byte image and back, writes that image to disk
 * through a temporary file that then replaces the target, and reads it again. Reading falls back
 * to writing fresh defaults when the file is missing or its content fails the checks. The image
 * passed in is changed only when a load or that write succeeds.
 */
#include "monitor_file.h"

#include "own_temp.h"
#include "save_target.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace kravin::online {

namespace {

// Little-endian: -1 becomes the bytes 0xFF 0xFF, and getInt16 turns them back into -1.
void putInt16(std::uint8_t* p, std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<std::uint8_t>(u & 0xFF);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}

std::int16_t getInt16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// A row number is either -1 (none) or a value from 0 to 9999.
bool validNumber(std::int16_t v) { return v == -1 || (v >= 0 && v <= 9999); }

std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

}  // namespace

// Station and card are set to 0 because decoding accepts only station 0..63 and card 0..15, so a
// freshly written file loads again.
MonitorTargets FreshMonitorTargets()
{
    MonitorTargets t;  // the defaults are the 0xFF bytes
    t.station = 0;
    t.card = 0;
    return t;
}

// Layout: station at byte 0, card at 2, the spare bytes from 4, then one record of kMonitorRowSize
// bytes per row from kMonitorRowsOffset, holding ggnn, resolvedItem, ggii, on and spare at offsets
// 0, 2, 4, 6 and 7. Bytes no field covers stay 0.
MonitorFileBytes EncodeMonitorTargets(const MonitorTargets& targets)
{
    MonitorFileBytes b{};
    putInt16(&b[0], targets.station);
    putInt16(&b[2], targets.card);
    for (std::size_t i = 0; i < targets.spare.size(); ++i) b[4 + i] = targets.spare[i];
    for (int r = 0; r < kMonitorRows; ++r) {
        std::uint8_t* p = &b[kMonitorRowsOffset + static_cast<std::size_t>(r) * kMonitorRowSize];
        const MonitorTargetRow& row = targets.rows[static_cast<std::size_t>(r)];
        putInt16(p, row.ggnn);
        putInt16(p + 2, row.resolvedItem);
        putInt16(p + 4, row.ggii);
        p[6] = row.on;
        p[7] = row.spare;
    }
    return b;
}

// The size must match exactly. resolvedItem and the spare bytes are taken unchecked, and the first
// bad row stops decoding, reported 1-based (row index 0 gives "row 1").
std::optional<MonitorTargets> DecodeMonitorTargets(std::span<const std::uint8_t> bytes, std::string* why)
{
    auto fail = [&](std::string reason) -> std::optional<MonitorTargets> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (bytes.size() != kMonitorFileSize)
        return fail("size " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(kMonitorFileSize));
    MonitorTargets t;
    t.station = getInt16(&bytes[0]);
    t.card = getInt16(&bytes[2]);
    if (t.station < 0 || t.station > 63 || t.card < 0 || t.card > 15)
        return fail("unit " + std::to_string(t.station) + "/" + std::to_string(t.card) + " out of range");
    for (std::size_t i = 0; i < t.spare.size(); ++i) t.spare[i] = bytes[4 + i];
    for (int r = 0; r < kMonitorRows; ++r) {
        const std::uint8_t* p = &bytes[kMonitorRowsOffset + static_cast<std::size_t>(r) * kMonitorRowSize];
        MonitorTargetRow& row = t.rows[static_cast<std::size_t>(r)];
        row.ggnn = getInt16(p);
        row.resolvedItem = getInt16(p + 2);
        row.ggii = getInt16(p + 4);
        row.on = p[6];
        row.spare = p[7];
        if (!validNumber(row.ggnn) || !validNumber(row.ggii) || (row.on != kRowOn && row.on != kRowOff))
            return fail("row " + std::to_string(r + 1) + " is not valid");
    }
    return t;
}

bool WriteMonitorFile(const std::filesystem::path& path, const MonitorTargets& image, std::string* error)
{
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    const MonitorFileBytes bytes = EncodeMonitorTargets(image);
    // A link at path keeps pointing where it did: its file is replaced.
    int linkError = 0;
    const std::filesystem::path target = platform::ResolveSaveTarget(path.string(), &linkError);
    // An empty result means the save target could not be resolved; linkError then holds the errno
    // value.
    if (target.empty()) return fail("can't replace " + path.string() + ": " + std::strerror(linkError));
    // A temporary of our own, made anew beside it (never through a link planted there).
    const std::string leaf = target.filename().string();
    // Leftover temporaries for this file name, from an earlier interrupted save, are removed
    // before a new one is made.
    platform::OwnTemp::sweep(target.parent_path().string(), platform::kTempMark,
                             [&](std::string_view name) { return name == leaf; });
    platform::OwnTemp temp;
    if (!temp.create(target.string(), platform::SaveMode(target.string())))
        return fail(errnoText("can't create a temporary file beside " + target.string()));
    std::size_t done = 0;
    // Short writes continue from where they stopped, and EINTR retries; a return of 0 or any other
    // error gives up.
    while (done < bytes.size()) {
        const ssize_t n = ::write(temp.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(errnoText("can't write " + temp.path()));
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the temporary replaces the target, so the target never names an
    // unflushed file.
    if (::fsync(temp.fd()) != 0) return fail(errnoText("can't write " + temp.path()));
    // commitAs returns an errno value (0 on success), copied into errno so errnoText can describe
    // it.
    if (const int e = temp.commitAs(target.string()); e != 0) {
        errno = e;
        return fail(errnoText("can't replace " + path.string()));
    }
    return true;
}

MonitorFileOutcome ReadMonitorFile(const std::filesystem::path& path, MonitorTargets& image)
{
    MonitorFileOutcome out;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (ec) {
        out.message = "can't look for " + path.string() + ": " + ec.message();
        return out;
    }
    MonitorFileResult fresh = MonitorFileResult::Created;
    if (exists && !std::filesystem::is_regular_file(path, ec)) {
        out.message = path.string() + " is not a file";
        return out;
    }
    if (exists) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            out.message = "can't read " + path.string();
            return out;
        }
        // One byte more than the file size, so an oversized file reads kMonitorFileSize + 1 bytes
        // and fails the size check instead of passing as the right size.
        std::array<std::uint8_t, kMonitorFileSize + 1> buffer{};
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        // A short file only sets eof and fail, not bad, so it reaches decoding with its real byte
        // count.
        if (in.bad()) {
            out.message = "can't read " + path.string();
            return out;
        }
        const auto got = static_cast<std::size_t>(in.gcount());
        std::string why;
        if (auto decoded = DecodeMonitorTargets({buffer.data(), got}, &why)) {
            image = *decoded;
            out.result = MonitorFileResult::Loaded;
            return out;
        }
        // Invalid content is overwritten with defaults; the reason is kept and joined with any
        // write error below.
        fresh = MonitorFileResult::Replaced;
        out.message = path.string() + ": " + why;
    } else if (path.has_parent_path()) {
        // Missing parent folders are created only when the file itself does not exist yet.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            out.message = "can't create " + path.parent_path().string() + ": " + ec.message();
            return out;
        }
    }
    const MonitorTargets created = FreshMonitorTargets();
    std::string error;
    if (!WriteMonitorFile(path, created, &error)) {
        out.message = out.message.empty() ? error : out.message + "; " + error;
        return out;
    }
    image = created;
    out.result = fresh;
    return out;
}

}  // namespace kravin::online

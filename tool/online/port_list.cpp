/*
 * Builds the list of serial ports offered to the user. The ports QSerialPortInfo reports come
 * first. Then come device paths from a ';'-separated setting and an environment variable, kept
 * only if they are character devices not already listed under another path. PortList keeps entries
 * in insertion order and refuses duplicate open names and anything past kMaxPorts.
 * EnumerateSerialPorts rebuilds that list and then copies each entry's description and open name
 * into caller-supplied 64-byte C slots.
 */
#include "port_list.h"

#include "serial_device.h"
#include "serial_port.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace kravin::online {

namespace {

void copyText(char* dst, const std::string& src)
{
    // Leaves room for the terminating NUL: a 70-byte name copies 63 bytes, and the 64th byte is
    // zeroed.
    std::size_t n = std::min(src.size(), static_cast<std::size_t>(PortList::kTextSize - 1));
    std::memcpy(dst, src.data(), n);
    // Zeroes the rest of the slot, so the text is always NUL-terminated and no old bytes remain;
    // kTextSize - n is at least 1.
    std::memset(dst + n, 0, PortList::kTextSize - n);
}

bool isCharacterDevice(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a character device passes; a missing path fails the call
    // and is rejected.
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool isLink(const std::string& path)
{
    std::error_code ec;
    // The error_code overload makes a missing path give false instead of throwing.
    return std::filesystem::is_symlink(path, ec);
}

std::string canonical(const std::string& path)
{
    std::error_code ec;
    auto p = std::filesystem::canonical(path, ec);
    // A path that can't be resolved, such as one that doesn't exist, is compared as given.
    return ec ? path : p.string();
}

void addSystemPorts(PortList& list)
{
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        std::string name = info.portName().toStdString();
        if (name.empty()) continue;
        std::string description = name;
        // Shows the system description with the name in parentheses, e.g. "USB Serial (ttyUSB0)";
        // with no description only the name is shown.
        if (QString text = info.description(); !text.isEmpty())
            description = text.toStdString() + " (" + name + ")";
        list.add({name, description});
    }
}

}  // namespace

bool PortList::add(PortEntry entry)
{
    // The cap matches the kMaxPorts slots callers of EnumerateSerialPorts reserve in their arrays.
    if (GetPortCount() >= kMaxPorts) return false;
    auto same = [&](const PortEntry& e) { return e.openName == entry.openName; };
    // Duplicates are judged by open name only; the description plays no part.
    if (std::any_of(entries_.begin(), entries_.end(), same)) return false;
    entries_.push_back(std::move(entry));
    return true;
}

std::string PortList::GetPortName(int index) const
{
    // Out-of-range indexes give an empty string rather than failing.
    if (index < 0 || index >= GetPortCount()) return {};
    return entries_[static_cast<std::size_t>(index)].openName;
}

std::string PortList::GetPortDescription(int index) const
{
    if (index < 0 || index >= GetPortCount()) return {};
    return entries_[static_cast<std::size_t>(index)].description;
}

int EnumerateSerialPorts(PortList& list, const PortSources& sources, char (*descriptions)[64], char (*names)[64])
{
    // The list is rebuilt from scratch on every call; setting paths come before environment paths.
    list.clear();
    if (sources.systemPorts) addSystemPorts(list);

    std::vector<std::string> extra = platform::SplitPortPaths(sources.extraPortsSetting);
    if (sources.useEnvironment) {
        if (const char* env = std::getenv(kExtraPortsEnvironment)) {
            auto more = platform::SplitPortPaths(env);
            extra.insert(extra.end(), more.begin(), more.end());
        }
    }
    // Remembered so the check below compares extras against system ports only; extras are
    // deduplicated among themselves in extraEntries.
    const std::size_t systemCount = list.entries().size();
    std::vector<PortEntry> extraEntries;
    for (const std::string& path : extra) {
        if (!isCharacterDevice(path)) continue;
        // A port the system lists already under its /dev name is not added twice.
        std::string real = canonical(path);
        // Each entry's open name is mapped to its device path and resolved, so a link and its
        // target compare equal.
        auto sameDevice = [&](const PortEntry& e) { return canonical(PortDevicePath(e.openName)) == real; };
        if (std::any_of(list.entries().begin(), list.entries().begin() + static_cast<std::ptrdiff_t>(systemCount),
                        sameDevice))
            continue;
        // Two extra paths of one device: a link keeps its name from run to run (a
        // simulator's pseudo-terminal changes), so it stands for the device.
        auto listed = std::find_if(extraEntries.begin(), extraEntries.end(), sameDevice);
        if (listed == extraEntries.end()) {
            // The path serves as both open name and description.
            extraEntries.push_back({path, path});
        } else if (isLink(path) && !isLink(listed->openName)) {
            *listed = {path, path};
        }
    }
    // Extras go after all system ports; add still drops any past kMaxPorts.
    for (PortEntry& e : extraEntries) list.add(std::move(e));

    const int count = list.GetPortCount();
    // Fills slot i for entry i; each array given must hold count slots.
    for (int i = 0; i < count; ++i) {
        const PortEntry& e = list.entries()[static_cast<std::size_t>(i)];
        if (descriptions) copyText(descriptions[i], e.description);
        if (names) copyText(names[i], e.openName);
    }
    return count;
}

bool IsDigitText(const char* text, int allowColon)
{
    // Null or empty text is never digit text.
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') continue;
        // A non-zero allowColon accepts ':' anywhere: "12:30" passes, while "1a" fails either way.
        if (allowColon && *p == ':') continue;
        return false;
    }
    return true;
}

}  // namespace kravin::online

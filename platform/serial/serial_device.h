// Whether a port path leads to a serial device that may be written to, checked before the
// port is opened, and the lasting link a simulator gives its pseudo-terminal.
//
// A pseudo-terminal number is reused as soon as its terminal is closed: a path such as
// /dev/pts/8 that named a simulator yesterday may name another program's terminal today. A
// link made for a pseudo-terminal keeps naming it only as long as that terminal lives: a
// link older than the terminal it leads to was made for an earlier one of that number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kravin::platform {

enum class PortRefusal {
    None,
    Missing,          // nothing at the path (or a link that leads nowhere)
    NotSerial,        // no character device of a serial port or pseudo-terminal (a file,
                      // a console, the process's own terminal, another kind of device)
    StaleLink,        // a link older than the pseudo-terminal it leads to
    UnnamedTerminal,  // a pseudo-terminal named by its number, not the one chosen
};

// One pseudo-terminal as it was made: its device number and the time it was made. A
// terminal that takes a number again is made again, later.
struct TerminalIdentity {
    unsigned long long device = 0;
    long long madeSeconds = 0;
    long madeNanoseconds = 0;
    bool valid() const { return device != 0; }
    bool operator==(const TerminalIdentity&) const = default;
};

// The pseudo-terminal a path leads to (itself or through links); invalid for any other path.
TerminalIdentity PseudoTerminalOf(const std::string& path);
// The same for an open descriptor.
TerminalIdentity PseudoTerminalOfDescriptor(int fd);

// The device at path: it must exist and be the character device of a serial port or of a
// pseudo-terminal, not a console or a terminal of the system's own; a link that leads to a
// pseudo-terminal must not be older than that terminal.
PortRefusal CheckSerialDevice(const std::string& path);

// CheckSerialDevice, and a pseudo-terminal named by its own path (not through a link) is
// taken only when it is `chosen` (the terminal the user picked, not made again since), or
// when one of `links` that passes the check leads to it.
PortRefusal CheckChosenPort(const std::string& path, const TerminalIdentity& chosen,
                            const std::vector<std::string>& links);

// The pseudo-terminals chosen in this run, for this process: one the user picked, or one a
// simulator in this process made. A note is kept while its terminal lives; ChosenTerminal
// gives the terminal noted for a path (invalid when none), for CheckChosenPort.
void NoteChosenTerminal(const std::string& path);
TerminalIdentity ChosenTerminal(const std::string& path);

// The first of links that passes CheckSerialDevice and leads to the same pseudo-terminal as
// path; empty when none does (or path leads to none).
std::string LinkToTerminal(const std::string& path, const std::vector<std::string>& links);

// The paths of an extra-ports list: separated by ';' alone, so a path keeps its blanks and
// commas; blanks and line ends around a path are dropped, and so are empty entries.
std::vector<std::string> SplitPortPaths(std::string_view text);

// True when path itself is a symbolic link.
bool IsLink(const std::string& path);

// Where a simulator named `name` keeps the lasting link to its pseudo-terminal:
// $XDG_RUNTIME_DIR/kravin/<name> when that folder is a writable folder, else
// ${XDG_CACHE_HOME:-$HOME/.cache}/kravin/<name>; /tmp/kravin-<uid>/<name> when that name
// would be longer than 63 characters or hold ';', ':', ',' or a blank.
std::string SimulatorLinkPath(const std::string& name);

// Points the link at target: its folder made (private) when missing, a new link moved into
// place (a reader never finds the name missing). False, with error, when something other
// than a link stands there or the link cannot be made.
bool PointLink(const std::string& link, const std::string& target, std::string& error);

// Removes the link when it still leads to target (a later simulator may have taken it over).
void RemoveLinkTo(const std::string& link, const std::string& target);

}  // namespace kravin::platform

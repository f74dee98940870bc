// qvcfgsim: a QV controller for QVCFG on a pseudo-terminal, for trying the tool without hardware.
#include "qv_com.h"
#include "qvcfg_sim.h"
#include "serial_device.h"

#include <charconv>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

const char* const kUsage =
    "Usage: qvcfgsim [options]\n"
    "Plays a QV controller for QVCFG on a pseudo-terminal. Prints the device path on the\n"
    "first line of standard output. Run it with --link and give QVCFG the link as its\n"
    "port: the pseudo-terminal's own number may name another program's terminal once\n"
    "the simulator has ended. Ends on SIGINT or SIGTERM.\n"
    "\n"
    "Options:\n"
    "  --link                name the pseudo-terminal by a link that stays the same from\n"
    "                        run to run ($XDG_RUNTIME_DIR/kravin/qvcfgsim, else\n"
    "                        ~/.cache/kravin/qvcfgsim) and print the link instead; the\n"
    "                        link goes when the simulator ends\n"
    "  --model NAME          QV100, QV110, QV200 (default), QV210, QV200B, QV200C,\n"
    "                        QV200D, QV200E, QV200W or QV210W\n"
    "  --fault KIND[=N]      inject KIND on its next N occasions (default 1; N=-1: always)\n"
    "  --device-error N      report error N after each download\n"
    "  --device-code N       answer the status with device code N\n"
    "  --trend-samples N     samples in the short trend (default 400)\n"
    "  --trend-newest N      ring index of the newest sample (default 10)\n"
    "  --reply-timeout-ms N  resend an unanswered block after N ms (default 3500)\n"
    "  --slow-ms N           delay of the slow fault (default 300)\n"
    "  --no-pace             answer at once instead of at the line's rate\n"
    "  --verbose             log commands and faults on standard error\n"
    "  --help                show this text\n"
    "\n"
    "Fault kinds: nak, bad-crc, no-reply, slow, noise, bad-complement, oversize,\n"
    "wrong-number, wrong-type, no-eot, short-status.\n";

// Only the signal handler sets it; volatile sig_atomic_t lets main's loop see the change.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// The whole string must be a decimal int: "12" gives 12, while "12x", "" and values beyond int
// fail.
bool ToInt(const std::string& s, int& out)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Prints the message and the usage text and returns exit status 2, which main passes on for every
// option error.
int UsageError(const std::string& what)
{
    std::cerr << "qvcfgsim: " << what << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    qvcfgsim::SimSettings settings;
    // Pacing is on unless --no-pace turns it off.
    settings.pace = true;
    std::vector<std::pair<qvcfgsim::Fault, int>> faults;
    bool link = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and converts it; false when none is left or it is not a whole
        // number, and the caller then exits with a usage error.
        auto value = [&](int& out) {
            return i + 1 < argc && ToInt(argv[++i], out);
        };
        if (arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--model" && i + 1 < argc) {
            settings.model = argv[++i];
            // A model counts as known when DeviceCodeOf gives a code of 0 or more.
            if (qvcfgsim::DeviceCodeOf(settings.model) < 0) return UsageError("unknown model " + settings.model);
        } else if (arg == "--fault" && i + 1 < argc) {
            std::string kind = argv[++i];
            int count = 1;
            // An "=N" suffix sets the count: "nak=3" gives kind nak with count 3, and "nak" alone
            // gives 1; the count is passed to InjectFault unchecked.
            if (const auto eq = kind.find('='); eq != std::string::npos) {
                if (!ToInt(kind.substr(eq + 1), count)) return UsageError("bad count in " + kind);
                kind.resize(eq);
            }
            qvcfgsim::Fault f;
            if (!qvcfgsim::ParseFault(kind, f)) return UsageError("unknown fault " + kind);
            faults.emplace_back(f, count);
        } else if (arg == "--device-error") {
            // Any int is taken here, negative numbers included.
            if (!value(settings.deviceError)) return UsageError("--device-error needs a number");
        } else if (arg == "--device-code") {
            if (!value(settings.deviceCode)) return UsageError("--device-code needs a number");
        } else if (arg == "--trend-samples") {
            if (!value(settings.trendSamples)) return UsageError("--trend-samples needs a number");
        } else if (arg == "--trend-newest") {
            if (!value(settings.trendNewest)) return UsageError("--trend-newest needs a number");
        } else if (arg == "--reply-timeout-ms") {
            int ms = 0;
            // Zero is refused here, while --slow-ms below allows it.
            if (!value(ms) || ms <= 0) return UsageError("--reply-timeout-ms needs a positive number");
            settings.replyTimeout = std::chrono::milliseconds(ms);
        } else if (arg == "--slow-ms") {
            int ms = 0;
            if (!value(ms) || ms < 0) return UsageError("--slow-ms needs a number");
            settings.slowDelay = std::chrono::milliseconds(ms);
        } else if (arg == "--link") {
            link = true;
        } else if (arg == "--no-pace") {
            settings.pace = false;
        } else if (arg == "--verbose") {
            settings.verbose = true;
        } else {
            return UsageError("unknown option " + arg);
        }
    }

    qvcfgsim::Server server(settings);
    // Faults are queued before Start, in command-line order.
    for (const auto& [f, n] : faults) server.InjectFault(f, n);
    std::string error;
    if (!server.Start(error)) {
        std::cerr << "qvcfgsim: " << error << "\n";
        return 1;
    }
    // The handlers are installed only after Start succeeds; a signal that comes earlier ends the
    // process with its default action.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The link is made after the pseudo-terminal: QVCFG takes a link older than the
    // terminal it leads to for one left from an earlier run.
    const std::string linkPath = link ? kravin::platform::SimulatorLinkPath(qvcfg::kSimulatorLinkName) : std::string();
    // On failure the server is stopped before exiting, so no pseudo-terminal is left running.
    if (link && !kravin::platform::PointLink(linkPath, server.DevicePath(), error)) {
        std::cerr << "qvcfgsim: " << error << "\n";
        server.Stop();
        return 1;
    }
    // Standard output carries only this path line; the status line goes to standard error.
    std::cout << (link ? linkPath : server.DevicePath()) << std::endl;
    std::cerr << "qvcfgsim: " << settings.model << " on " << server.DevicePath();
    if (link) std::cerr << " (" << linkPath << ")";
    std::cerr << "\n";
    // Checks the flag every 100 ms, and nanosleep returns early on a signal, so shutdown starts
    // within 100 ms.
    while (!g_stop) {
        timespec ts{0, 100'000'000};
        ::nanosleep(&ts, nullptr);
    }
    // Left alone when a later simulator points it at its own terminal.
    if (link) kravin::platform::RemoveLinkTo(linkPath, server.DevicePath());
    // Stopped only after the link is removed.
    server.Stop();
    return 0;
}

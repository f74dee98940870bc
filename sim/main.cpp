// qvsim: a QV controller on a pseudo-terminal, for trying the tool without hardware.
#include "pty_server.h"
#include "serial_device.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Printed whole on --help and after every usage error.
const char* const kUsage =
    "Usage: qvsim [options]\n"
    "Answers the programming-unit commands of one or more controller cards on a\n"
    "pseudo-terminal. Prints the device path on the first line of standard output;\n"
    "give the tool the path --link prints as a serial port. Ends on SIGINT or SIGTERM.\n"
    "\n"
    "Options:\n"
    "  --config FILE      cards and item values (format in sim/README.md);\n"
    "                     without it one QV200 card with ID 0001 at 9600 baud\n"
    "  --pu-id ID         also answer framed commands addressed to ID\n"
    "  --fault KIND       apply KIND to every reply\n"
    "  --fault-once KIND  apply KIND to the next reply (repeatable, in order)\n"
    "  --item-fault GG.II KIND  apply KIND to the item and data commands of one item\n"
    "  --blank MODEL ID   serve a blank device (groups 0..99, items made by writing)\n"
    "  --strict           refuse writes to groups 1 and up while write mode is \"0\"\n"
    "  --state FILE       load the cards from FILE when it exists; save them there at exit\n"
    "  --slow-ms N        delay of the slow fault (default 300)\n"
    "  --link             name the pseudo-terminal by a link that stays the same from\n"
    "                     run to run ($XDG_RUNTIME_DIR/kravin/qvsim, else\n"
    "                     ~/.cache/kravin/qvsim) and print the link instead; the link\n"
    "                     goes when the simulator ends\n"
    "  --link-as NAME     the same under the name NAME (a second simulator beside the first)\n"
    "  --verbose          log each command and reply on standard error\n"
    "  --help             show this text\n"
    "\n"
    "Fault kinds: none, no-reply, cng, bad-checksum, wrong-address, split, noise,\n"
    "slow, wrong-baud.\n";

// Makes bytes readable for the log: STX and CR by name, other control bytes and bytes from 0x7F up
// as two hex digits, so byte 0x85 becomes <85>.
std::string visible(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x02) out += "<STX>";
        else if (c == 0x0D) out += "<CR>";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        } else out.push_back(static_cast<char>(c));
    }
    return out;
}

// Prints the message and the usage text and returns exit status 2, which main passes on for every
// option error.
int usageError(const std::string& what)
{
    std::cerr << "qvsim: " << what << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<qvsim::SimCard> cards;
    std::vector<std::string> puIds;
    std::vector<qvsim::Fault> once;
    qvsim::Fault standing = qvsim::Fault::None;
    qvsim::FaultSettings settings;
    bool verbose = false;
    bool strict = false;
    std::string statePath;
    std::string linkName;
    // -1 means no item fault was given; both are set together by ParseItemFault.
    int faultGroup = -1, faultItem = -1;
    qvsim::Fault itemFault = qvsim::Fault::None;

    // Options are taken in order: --config replaces every card gathered so far, while --blank
    // appends to them, so "--blank ... --config f" drops the blank card.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it; false when none is
        // left, so a value-taking option at the end of the line is an error.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--link") {
            linkName = "qvsim";
        } else if (arg == "--link-as") {
            // The name becomes part of a path, so an empty name or one with '/' or ';' is refused.
            if (!value(linkName) || linkName.empty() || linkName.find_first_of("/;") != std::string::npos)
                return usageError("--link-as needs a name without '/' or ';'");
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--config") {
            if (!value(v)) return usageError("--config needs a file");
            auto loaded = qvsim::LoadCardConfig(v);
            if (!loaded.ok()) return usageError(v + ": " + loaded.error);
            cards = std::move(loaded.cards);
        } else if (arg == "--item-fault") {
            std::string kind;
            // Takes two arguments, GG.II then the kind; "--item-fault 03.12 slow" targets group 3,
            // item 12.
            if (!value(v) || !qvsim::ParseItemFault(v, faultGroup, faultItem) || !value(kind) ||
                !qvsim::ParseFault(kind, itemFault))
                return usageError("--item-fault needs GG.II and a fault kind");
        } else if (arg == "--blank") {
            std::string id;
            // The ID must be exactly four characters, as a framed command's address field is.
            if (!value(v) || !value(id) || v.size() > 8 || id.size() != 4)
                return usageError("--blank needs a model (up to 8 characters) and a 4-character ID");
            cards.push_back(qvsim::BlankCard(v, id));
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--state") {
            if (!value(statePath)) return usageError("--state needs a file");
        } else if (arg == "--pu-id") {
            if (!value(v) || v.size() != 4) return usageError("--pu-id needs a 4-character ID");
            puIds.push_back(v);
        } else if (arg == "--fault" || arg == "--fault-once") {
            qvsim::Fault f;
            if (!value(v) || !qvsim::ParseFault(v, f)) return usageError("unknown fault kind");
            // --fault replaces the standing fault each time it appears; each --fault-once queues
            // one more, used in command-line order.
            if (arg == "--fault") standing = f;
            else once.push_back(f);
        } else if (arg == "--slow-ms") {
            int ms = 0;
            if (!value(v)) return usageError("--slow-ms needs a number");
            // The whole value must be a decimal number; "300ms" leaves p short of the end and is
            // refused.
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
            if (ec != std::errc() || p != v.data() + v.size() || ms < 0 || ms > 600000)
                return usageError("--slow-ms needs a number 0..600000");
            settings.slowDelay = std::chrono::milliseconds(ms);
        } else {
            return usageError("unknown option " + arg);
        }
    }
    // An existing state file overrides both --config and --blank; when it does not exist yet, the
    // cards from the options are used and the file is written at exit.
    if (!statePath.empty() && std::ifstream(statePath).good()) {
        auto loaded = qvsim::LoadCardConfig(statePath);
        if (!loaded.ok()) return usageError(statePath + ": " + loaded.error);
        cards = std::move(loaded.cards);
    }
    // Cards are only defaulted when neither the options nor the state file gave any.
    if (cards.empty()) cards.push_back(qvsim::DefaultCard());
    // Applied after loading, so cards from a state file become strict too.
    if (strict)
        for (qvsim::SimCard& c : cards) c.strict = true;

    // Signals are taken by sigwait below, not by the serving thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This must happen before the server thread starts: threads inherit the mask, so SIGINT and
    // SIGTERM stay pending until sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // The server gets its own copy of the cards; the local list stays as loaded and only feeds the
    // startup listing below.
    qvsim::PtyServer server(cards);
    server.setExtraAddresses(puIds);
    server.setStandingFault(standing);
    // An item fault is set only when a kind other than none was given.
    if (itemFault != qvsim::Fault::None) server.setItemFault(faultGroup, faultItem, itemFault);
    // Queued in command-line order, so the first --fault-once applies to the first reply.
    for (qvsim::Fault f : once) server.injectFault(f);
    server.setFaultSettings(settings);
    if (verbose) {
        server.setLogger([](const std::string& in, const std::string& out) {
            std::cerr << "qvsim: " << visible(in) << " -> " << (out.empty() ? "(nothing)" : visible(out)) << std::endl;
        });
    }
    std::string error;
    if (!server.start(error)) {
        std::cerr << "qvsim: " << error << "\n";
        return 1;
    }
    // The link is made after the pseudo-terminal: the tool takes a link older than the
    // terminal it leads to for one left from an earlier run.
    const std::string linkPath = linkName.empty() ? std::string() : kravin::platform::SimulatorLinkPath(linkName);
    // On failure the server is stopped before exiting, so no pseudo-terminal is left running.
    if (!linkPath.empty() && !kravin::platform::PointLink(linkPath, server.devicePath(), error)) {
        std::cerr << "qvsim: " << error << "\n";
        server.stop();
        return 1;
    }
    // Standard output carries only this path line, so a script can read it; everything else goes
    // to standard error.
    std::cout << (linkPath.empty() ? server.devicePath() : linkPath) << std::endl;
    if (!linkPath.empty()) std::cerr << "qvsim: " << linkPath << " -> " << server.devicePath() << "\n";
    for (std::size_t i = 0; i < cards.size(); ++i) {
        std::cerr << "qvsim: card " << i << " " << cards[i].model << " ID " << cards[i].unitId() << " at "
                  << qvsim::BaudRateOfIndex(cards[i].baudIndex) << " baud, selector " << cards[i].selector << "\n";
    }
    int sig = 0;
    // Blocks until SIGINT or SIGTERM; which one arrived is not used.
    sigwait(&signals, &sig);
    // Left alone when a later simulator points it at its own terminal.
    if (!linkPath.empty()) kravin::platform::RemoveLinkTo(linkPath, server.devicePath());
    // The serving thread is gone after stop, so no command changes the cards while they are read
    // for saving.
    server.stop();
    if (!statePath.empty()) {
        std::vector<qvsim::SimCard> state;
        server.withController([&](qvsim::Controller& c) { state = c.cards(); });
        // Written in the config format, so the next run's --state reads it back through
        // LoadCardConfig.
        std::ofstream(statePath) << qvsim::FormatCardConfig(state);
    }
    return 0;
}

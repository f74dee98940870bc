/*
 * Sends device commands by one confirmation rule and builds the group 0 selections on it.
 * ConfirmCommand repeats a command through Exchange until a reply confirms it, a refusal is final
 * or the tries run out. SelectThroughGroup0 chains three such commands and stops at the first one
 * not confirmed.
 */
#include "device_steps.h"

#include "serial_frame.h"

namespace kravin::online {

// Example: a framed link gives 6 tries, but a command forced plain on it gets 4.
int CommandTries(const SerialTransport& io, bool plain) { return io.framed() && !plain ? 6 : 4; }

StepAnswer ConfirmCommand(SerialTransport& io, const std::string& command, int maxLength, std::string& reply,
                          const CommandWaits& waits)
{
    // Only a leading 'G' makes a group command; an empty command counts as an item or data
    // command.
    const bool group = !command.empty() && command[0] == 'G';
    StepAnswer answer = StepAnswer::Unanswered;
    for (int t = 0; t < CommandTries(io, waits.plain); ++t) {
        if (!io.Exchange(command, maxLength, reply, waits.before, waits.stepWaits, waits.plain)) {
            answer = StepAnswer::Unanswered;
            if (waits.stoppable && io.stopRequested()) break;
            continue;
        }
        if (group ? BeginsWith(reply, "COK") : !BeginsWith(reply, "CNG")) return StepAnswer::Confirmed;
        // The answer returned is that of the last try, so a refusal followed by silence ends as
        // Unanswered.
        answer = StepAnswer::Refused;
        if (!waits.repeatRefused) break;
        if (waits.stoppable && io.stopRequested()) break;
    }
    return answer;
}

std::optional<StepFailure> SelectThroughGroup0(SerialTransport& io, int item, const std::string& value,
                                               const SelectionWaits& waits)
{
    const std::string commands[] = {"G00\r", NumberedCommand('I', item), "D" + value + "\r"};
    const milliseconds before[] = {waits.group, waits.item, waits.data};
    for (int i = 0; i < 3; ++i) {
        std::string reply;
        const StepAnswer a = ConfirmCommand(io, commands[i], i == 0 ? kGroupReply : kItemReply, reply,
                                            {before[i], waits.stepWaits, waits.plain});
        // The failure names the command without its last character, the CR.
        if (a != StepAnswer::Confirmed) return StepFailure{commands[i].substr(0, commands[i].size() - 1), a};
    }
    return std::nullopt;
}

std::optional<StepFailure> WriteModeOff(SerialTransport& io) { return SelectThroughGroup0(io, 1, "0"); }

}  // namespace kravin::online

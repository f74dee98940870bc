// The one rule every transfer checks the device's steps by: a command is sent again while
// it gets no reply or a refusal, up to the link's tries (4 plain, 6 framed); then a group
// command is confirmed by "COK", an item or data command by any reply but "CNG". The
// selections through group 0 (bank, card, sub-unit) and the write mode go as three such
// commands, "G00", "Inn" and "D<value>", and stop at the first one not confirmed.
#pragma once

#include "serial_transport.h"

#include <optional>
#include <string>

namespace kravin::online {

// A step the device did not confirm ends the run with one of these ("Communication error: ..."),
// never as finished.
constexpr int kMsgWriteModeOffUnconfirmed = 9280;  // %s: the command not confirmed
constexpr int kMsgBankSelectUnconfirmed = 9281;    // %s: the bank (0, 2)
constexpr int kMsgCardSelectUnconfirmed = 9282;    // %s: the card digit
constexpr int kMsgSubUnitSelectUnconfirmed = 9283; // %s: the sub-unit (0, 1)
// The network download ended early after the card took some of it: mode off not confirmed,
// or the bus lost (mode off confirmed).
constexpr int kMsgNetDownloadPartialModeOn = 9284;
constexpr int kMsgRemoteCardUnconfirmed = 9285;    // %s: the station's card count
constexpr int kMsgNetDownloadPartial = 9286;

enum class StepAnswer { Confirmed, Refused, Unanswered };

// Tries of one command on this link.
int CommandTries(const SerialTransport& io, bool plain);

struct CommandWaits {
    milliseconds before{0};  // before the reply is read
    bool stepWaits = true;   // the run's step waits around the command
    bool plain = false;      // plain even on a framed link
    bool stoppable = false;  // the user's Stop ends the tries
    bool repeatRefused = true;  // false: a refusal is final at once (an item the device lacks)
};

// One command by the rule; the last reply in reply.
StepAnswer ConfirmCommand(SerialTransport& io, const std::string& command, int maxLength, std::string& reply,
                          const CommandWaits& waits = {});

struct SelectionWaits {
    bool plain = false;
    bool stepWaits = true;
    milliseconds group{0}, item{0}, data{0};  // before each reply is read
};

// The step of a selection the device did not confirm.
struct StepFailure {
    std::string command;  // "G00", "I01", "D2" (without CR)
    StepAnswer answer = StepAnswer::Unanswered;
};

// "G00", "I%02d" with item, "D" + value: nothing when the device confirmed all three.
std::optional<StepFailure> SelectThroughGroup0(SerialTransport& io, int item, const std::string& value,
                                               const SelectionWaits& waits = {});

// Write mode off ("G00", "I01", "D0") by the same rule.
std::optional<StepFailure> WriteModeOff(SerialTransport& io);

}  // namespace kravin::online

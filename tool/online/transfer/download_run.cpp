/*
 * Runs the serial download of a whole unit card by card and turns how it ended into one result.
 * Run opens the port and selects a W model's sub-unit once, then calls RunCard for each card until
 * one ends other than Done. RunCard reads the card type, switches write mode on through group 0
 * and sends the groups of bank 0, then those of bank 2. EndCard then sends the station's item 51
 * and write mode off. skipAll_, unwritten_, failMessage_ and modeOff_ span all cards and are reset
 * when Run starts.
 */
#include "download_run.h"

#include "serial_frame.h"
#include "serial_link.h"
#include "current_unit.h"
#include "services.h"
#include "transfer_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kravin::online {

namespace {


// Formats a letter and a number of at least two digits with a trailing CR: ('G', 5) gives "G05\r".
std::string twoDigit(char letter, int n)
{
    char t[16];
    std::snprintf(t, sizeof t, "%c%02d\r", letter, n);
    return t;
}

}  // namespace

bool ValidDownloadBounds(const DownloadSetup& s)
{
    // Each of the four bounds must lie in 0..99; a last bound is not checked against its first.
    for (int b : {s.bank0First, s.bank0Last, s.bank2First, s.bank2Last})
        if (b < 0 || b > 99) return false;
    return true;
}

DownloadRun::DownloadRun(SerialLink& link, TransferUnit unit, DownloadSetup setup, TransferQuestions& questions,
                         TransferTiming timing)
    : link_(link), unit_(std::move(unit)), setup_(std::move(setup)), context_(questions, std::move(timing)),
      io_(link, context_)
{
    // A clear widens both banks to 0..99, so every group of the project is sent after it, whatever
    // bounds were asked for.
    if (setup_.clearEeprom) {
        setup_.bank0First = setup_.bank2First = 0;
        setup_.bank0Last = setup_.bank2Last = 99;
    }
}

void DownloadRun::Run()
{
    skipAll_ = false;
    unwritten_ = 0;
    failMessage_ = 0;
    failDetail_.clear();
    modeOff_.reset();
    if (unit_.cards.empty()) {
        context_.result().Set(TransferOutcome::Failed, kMsgDownloadCommError);
        return;
    }
    if (link_.OpenComPort(setup_.baudIndex, setup_.portName) != 0) {
        context_.result().Set(TransferOutcome::Failed, PortOpenMessage(setup_.portName), setup_.portName);
        return;
    }
    CardEnd end = CardEnd::Done;
    // Only the first card's model decides whether the sub-unit selection comes before all cards.
    if (IsWModel(unit_.cards.front().model) && !Preamble(unit_.cards.front())) end = CardEnd::Fail;
    for (std::size_t i = 0; end == CardEnd::Done && i < unit_.cards.size(); ++i) {
        cardIndex_ = static_cast<int>(i);
        end = RunCard(unit_.cards[i], i > 0);
    }
    link_.CloseComPort();
    // A device that may still be in write mode is told before anything else.
    if (modeOff_) {
        context_.result().Set(TransferOutcome::Failed, kMsgWriteModeOffUnconfirmed, modeOff_->command);
        return;
    }
    switch (end) {
    case CardEnd::Done:
        // Refused or skipped writes leave the device short of the project: no normal end.
        if (unwritten_ > 0)
            context_.result().Set(TransferOutcome::Failed, kMsgDownloadIncomplete, std::to_string(unwritten_));
        else
            context_.result().Set(TransferOutcome::Finished);
        break;
    case CardEnd::Abort: context_.result().Set(TransferOutcome::Aborted); break;
    case CardEnd::Stop: context_.result().Set(TransferOutcome::Stopped); break;
    case CardEnd::Fail:
        context_.result().Set(TransferOutcome::Failed, failMessage_ ? failMessage_ : kMsgDownloadCommError, failDetail_);
        break;
    }
}

void DownloadRun::StepFailed(int message, std::string detail)
{
    // Only the first failure is kept, so a later bank 0 reselection failure does not replace it.
    if (failMessage_ != 0) return;
    failMessage_ = message;
    failDetail_ = std::move(detail);
}

bool DownloadRun::Preamble(const TransferCard& card)
{
    const TransferTiming& t = context_.timing();
    const std::string unit = IsSecondSubUnit(card) ? "1" : "0";
    // Plain commands without the run's step waits: afterCommand before the group and data replies,
    // selectWait before the item reply.
    if (SelectThroughGroup0(io_, 0, unit, {true, false, t.afterCommand, t.selectWait, t.afterCommand})) {
        StepFailed(kMsgSubUnitSelectUnconfirmed, unit);
        return false;
    }
    return true;
}

bool DownloadRun::SelectCard(const TransferCard& card)
{
    const std::string digit(1, model::hexDigitChar(card.card));
    if (SelectThroughGroup0(io_, 0, digit, {true, true, {}, {}, {}})) {
        StepFailed(kMsgCardSelectUnconfirmed, digit);
        return false;
    }
    return true;
}

bool DownloadRun::SelectBank(int bank)
{
    SelectionWaits w;
    w.item = context_.timing().selectWait;
    if (SelectThroughGroup0(io_, 0, std::to_string(bank), w)) {
        StepFailed(kMsgBankSelectUnconfirmed, std::to_string(bank));
        return false;
    }
    return true;
}

bool DownloadRun::Group(int group)
{
    std::string reply;
    CommandWaits w;
    w.stoppable = true;
    return ConfirmCommand(io_, twoDigit('G', group), kGroupReply, reply, w) == StepAnswer::Confirmed;
}

DownloadRun::Step DownloadRun::Item(int group, const TransferItem& item, const std::string& text, CardEnd& end)
{
    const bool closesGroup = item.item == 10 || text == "-";
    const Step skip = closesGroup ? Step::NextGroup : Step::Next;
    // A missing or refused item. After Skip All no question is asked; Abort sets end, and any
    // other answer counts the item as unwritten. Only item 10 moves on to the next group here, not
    // a "-" text.
    auto missing = [&] {
        int answer = model::AnswerSkip;
        if (!skipAll_) answer = context_.questions().itemMissing(group, item.item);
        if (answer == model::AnswerSkipAll) skipAll_ = true;
        if (answer == model::AnswerAbort) end = CardEnd::Abort;
        else ++unwritten_;
        return item.item == 10 ? Step::NextGroup : Step::Next;
    };
    // An unanswered item: any answer but Skip aborts the card.
    auto commError = [&] {
        if (context_.questions().communicationError({}) != model::AnswerSkip) end = CardEnd::Abort;
        else ++unwritten_;
        return skip;
    };
    std::string reply;
    // The item command goes once through Exchange, not by the confirmation rule; a "CNG" reply
    // means the device lacks the item.
    if (!io_.Exchange(twoDigit('I', item.item), kItemReply, reply)) return commError();
    if (BeginsWith(reply, "CNG")) return missing();
    CommandWaits w;
    w.stoppable = true;
    // A refused data command is final at once and is handled as a missing item.
    w.repeatRefused = false;
    switch (ConfirmCommand(io_, "D" + text + "\r", kItemReply, reply, w)) {
    case StepAnswer::Confirmed: return Step::Next;
    case StepAnswer::Refused: return missing();
    case StepAnswer::Unanswered: break;
    }
    // Unanswered data after Stop asks nothing and counts nothing; Groups picks up the stop at its
    // next check.
    if (context_.stopRequested()) return Step::Next;
    return commError();
}

DownloadRun::CardEnd DownloadRun::CardType(const TransferCard& card)
{
    std::string reply;
    // Reading the type needs group 0 and item 96. When either fails, Skip carries on with the card
    // unchecked and any other answer aborts.
    if (!Group(0) || !io_.Exchange("I96\r", kItemReply, reply)) {
        return context_.questions().communicationError({}) == model::AnswerSkip ? CardEnd::Done : CardEnd::Abort;
    }
    if (BeginsWith(reply, "CNG") || reply.size() < 2) return CardEnd::Done;
    // The code is the last two characters: a reply ending in "07" gives 7.
    const int code = std::atoi(reply.substr(reply.size() - 2).c_str());
    if (code != 0) {
        // The code must be listed for the model; a QV200X of version 1.6 and a QV200BX of
        // version 1.3 report the codes of the QV200 and the QV200B.
        const bool table = std::any_of(setup_.cardTypes.begin(), setup_.cardTypes.end(),
                                       [](const std::vector<std::string>& v) { return !v.empty(); });
        // There is no check without a filled table or with a code beyond its end.
        if (!table || code < 0 || code >= static_cast<int>(setup_.cardTypes.size())) return CardEnd::Done;
        std::string name = card.model;
        // resize pads with spaces and cuts longer names, so only the first eight characters are
        // compared, on both sides.
        name.resize(8, ' ');
        if (name == "QV200X  " && card.version.rfind("1.6", 0) == 0) name = "QV200   ";
        if (name == "QV200BX " && card.version.rfind("1.3", 0) == 0) name = "QV200B  ";
        for (std::string listed : setup_.cardTypes[static_cast<std::size_t>(code)]) {
            listed.resize(8, ' ');
            if (listed == name) return CardEnd::Done;
        }
        return context_.questions().confirm(kMsgCardTypeMismatch, {}, true) ? CardEnd::Done : CardEnd::Abort;
    }
    // Code 0: the type is told by item 10 of group 1, compared without its first character; a
    // failed read leaves the card unchecked. Group 1 is left selected, and RunCard selects group 0
    // before write mode on.
    if (!Group(1) || !io_.Exchange("I10\r", kItemReply, reply)) return CardEnd::Done;
    const std::string value = reply.empty() ? reply : reply.substr(1);
    // A reply of "**" must come from a TQRW card and "31" from a 63WH card; any other value
    // passes.
    const bool mismatch = (value == "**" && !ModelBeginsWith(card.model, "TQRW ")) ||
                          (value == "31" && !ModelBeginsWith(card.model, "63WH "));
    if (!mismatch) return CardEnd::Done;
    return context_.questions().confirm(kMsgCardTypeMismatch, {}, true) ? CardEnd::Done : CardEnd::Abort;
}

DownloadRun::CardEnd DownloadRun::Groups(const TransferCard& card, int bank, int first, int last, int start)
{
    const bool bank2Model = HasBank2(card.model);
    for (const TransferGroup& g : card.groups) {
        if (!g.hasBlock || g.items.empty()) continue;
        const int real = g.group;
        int sent = real;
        if (bank == 0) {
            // Bank 0 sends groups under their own numbers, from start and within first..last; on a
            // bank 2 model, groups with a bank 2 number are left to bank 2.
            if (real < start || real < first || real > last || (bank2Model && Bank2Number(real) != 0)) continue;
        } else {
            // Bank 2 sends each group under its bank 2 number and applies the bounds to that
            // number; number 0 means the group is not in bank 2.
            sent = Bank2Number(real);
            if (sent == 0 || sent < first || sent > last) continue;
        }
        if (context_.stopRequested()) return CardEnd::Stop;
        io_.progress().group = sent;
        if (!Group(sent)) {
            if (context_.stopRequested()) return CardEnd::Stop;
            // For a group the device does not confirm, Skip counts the whole group once as
            // unwritten and goes on; any other answer aborts.
            if (context_.questions().communicationError({}) != model::AnswerSkip) return CardEnd::Abort;
            ++unwritten_;
            continue;
        }
        for (const TransferItem& item : g.items) {
            if (context_.stopRequested()) return CardEnd::Stop;
            std::string text = DownloadText(unit_, real, item);
            bool closes = false;
            // In a sequence group, an item past 9 starting with '*' is sent as "-" and ends the
            // group; an item past 10 reading "000000" is sent and ends it.
            if (IsSequenceGroup(real)) {
                if (item.item > 9 && !text.empty() && text[0] == '*') {
                    text = "-";
                    closes = true;
                } else if (item.item > 10 && text == "000000") {
                    closes = true;
                }
            }
            if (item.item == 10 && real >= 81 && real <= 98) context_.Wait(context_.timing().itemTen);
            io_.progress().item = item.item;
            CardEnd end = CardEnd::Done;
            const Step step = Item(sent, item, text, end);
            if (end != CardEnd::Done) return end;
            if (step == Step::NextGroup || closes) break;
        }
    }
    return CardEnd::Done;
}

DownloadRun::CardEnd DownloadRun::RunCard(const TransferCard& card, bool laterCard)
{
    io_.setFramed(card.irCard, card.unitId, setup_.programmingUnitId);
    io_.progress() = {};
    io_.progress().card = card.card;
    io_.Report();
    if (unit_.v8rtu && !SelectCard(card)) return CardEnd::Fail;
    CardEnd end = CardType(card);
    if (end == CardEnd::Done && context_.stopRequested()) end = CardEnd::Stop;
    if (end == CardEnd::Done) {
        // Write mode on, then the optional clear, with group 0 selected.
        if (!Group(0)) {
            if (context_.questions().communicationError({}) != model::AnswerSkip) end = CardEnd::Abort;
        } else {
            Item(0, {1, "1"}, "1", end);
            if (end == CardEnd::Done && setup_.clearEeprom) Item(0, {95, "1"}, "1", end);
        }
    }
    const bool bank2 = HasBank2(card.model);
    if (end == CardEnd::Done && bank2 && !SelectBank(0)) end = CardEnd::Fail;
    if (end == CardEnd::Done) {
        int start = 0;
        // Later cards of a V8RTU station skip groups 0 and 1; the second sub-unit starts at group
        // 11 whatever the card.
        if (laterCard && unit_.v8rtuStation) start = 2;
        if (IsSecondSubUnit(card)) start = 11;
        end = Groups(card, 0, setup_.bank0First, setup_.bank0Last, start);
    }
    if (end == CardEnd::Done && bank2) {
        // A device that does not take bank 2 gets none of its groups (they would land in
        // bank 0); bank 0 is selected again whatever ended bank 2.
        end = SelectBank(2) ? Groups(card, 2, setup_.bank2First, setup_.bank2Last, 0) : CardEnd::Fail;
        // A failure here turns any end into Fail, an abort or a stop included.
        if (!SelectBank(0)) end = CardEnd::Fail;
    }
    // Reached by every card that got past the V8RTU card selection, so write mode off is tried
    // even after Abort, Stop or Fail.
    EndCard(card);
    // An unconfirmed write mode off fails the card, which ends Run's loop, so modeOff_ holds that
    // card's failure.
    return modeOff_ ? CardEnd::Fail : end;
}

void DownloadRun::EndCard(const TransferCard& card)
{
    const std::optional<std::string> item51 = StationItem51Command(card);
    if (item51) {
        SelectionWaits w;
        w.item = io_.framed() ? milliseconds(0) : context_.timing().selectWait;
        // The value is the command less its first and last characters; a refusal counts one
        // unwritten item rather than failing the card.
        if (SelectThroughGroup0(io_, 51, item51->substr(1, item51->size() - 2), w)) ++unwritten_;
    }
    // Write mode off on the same link, whatever ended the card.
    modeOff_ = WriteModeOff(io_);
}

}  // namespace kravin::online

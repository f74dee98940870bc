/*
 * Downloads one group of one card over the serial port under the number the block list shows. Run
 * opens the port and frames the link. It then selects the V8RTU card, the W model's sub-unit and
 * the bank in that order, each only while the earlier ones were confirmed. Items sends the group,
 * and the station's item 51 follows when Items ended Done or Missing. The port is closed before
 * the result is set from End.
 */
#include "group_download_run.h"

#include "download_run.h"
#include "serial_frame.h"
#include "serial_link.h"
#include "current_unit.h"
#include "services.h"
#include "transfer_texts.h"

#include <cstdio>

namespace kravin::online {

namespace {


}  // namespace

GroupDownloadRun::GroupDownloadRun(SerialLink& link, TransferCard card, GroupDownloadSetup setup,
                                   TransferQuestions& questions, TransferTiming timing)
    : link_(link), card_(std::move(card)), setup_(std::move(setup)), context_(questions, std::move(timing)),
      io_(link, context_)
{
}

bool GroupDownloadRun::Group(int group, bool plain)
{
    std::string reply;
    CommandWaits w;
    w.plain = plain;
    // Stop ends the tries; refusals are tried again.
    w.stoppable = true;
    return ConfirmCommand(io_, NumberedCommand('G', group), kGroupReply, reply, w) == StepAnswer::Confirmed;
}

bool GroupDownloadRun::Select(const std::string& value, const SelectionWaits& waits, int message)
{
    // Each Select runs only while end is still Done, so at most one failure message is recorded.
    if (!SelectThroughGroup0(io_, 0, value, waits)) return true;
    failMessage_ = message;
    failDetail_ = value;
    return false;
}

void GroupDownloadRun::Run()
{
    skipAll_ = false;
    unwritten_ = 0;
    failMessage_ = 0;
    failDetail_.clear();
    if (card_.groups.empty()) {
        context_.result().Set(TransferOutcome::Failed, kMsgDownloadCommError);
        return;
    }
    if (link_.OpenComPort(setup_.baudIndex, setup_.portName) != 0) {
        context_.result().Set(TransferOutcome::Failed, PortOpenMessage(setup_.portName), setup_.portName);
        return;
    }
    io_.setFramed(card_.irCard, card_.unitId, setup_.programmingUnitId);
    io_.progress().card = card_.card;
    End end = End::Done;
    const bool v8rtu = ModelBeginsWith(card_.model, "V8RTU");
    // A card number below 0 skips the card selection.
    if (v8rtu && card_.card >= 0 &&
        !Select(std::string(1, model::hexDigitChar(card_.card)), {true, true, {}, {}, {}},
                kMsgCardSelectUnconfirmed))
        end = End::Fail;
    if (end == End::Done && IsWModel(card_.model)) {
        const TransferTiming& t = context_.timing();
        if (!Select(IsSecondSubUnit(card_) ? "1" : "0", {true, false, t.afterCommand, t.selectWait, t.afterCommand},
                    kMsgSubUnitSelectUnconfirmed))
            end = End::Fail;
    }
    // The bank of the shown group: a device that does not take it gets nothing, as its
    // items would land in the other bank.
    if (end == End::Done && HasBank2(card_.model) && !Select(setup_.bank2 ? "2" : "0", {}, kMsgBankSelectUnconfirmed))
        end = End::Fail;
    if (end == End::Done) end = Items();
    if (end == End::Done || end == End::Missing) {
        const std::optional<std::string> item51 = StationItem51Command(card_);
        SelectionWaits w;
        w.item = io_.framed() ? milliseconds(0) : context_.timing().selectWait;
        // A refused item 51 counts as unwritten only when the group went through; a Missing run
        // already fails.
        if (item51 && SelectThroughGroup0(io_, 51, item51->substr(1, item51->size() - 2), w)) {
            if (end == End::Done) ++unwritten_;
        }
    }
    link_.CloseComPort();
    switch (end) {
    case End::Done:
        if (unwritten_ > 0)
            context_.result().Set(TransferOutcome::Failed, kMsgDownloadIncomplete, std::to_string(unwritten_));
        else
            context_.result().Set(TransferOutcome::Finished);
        break;
    case End::Missing: context_.result().Set(TransferOutcome::Failed, kMsgItemDoesNotExist); break;
    case End::Abort: context_.result().Set(TransferOutcome::Aborted); break;
    case End::Stop: context_.result().Set(TransferOutcome::Stopped); break;
    case End::Fail:
        context_.result().Set(TransferOutcome::Failed, failMessage_ ? failMessage_ : kMsgDownloadCommError, failDetail_);
        break;
    }
}

GroupDownloadRun::End GroupDownloadRun::Items()
{
    // Only the card's first group is sent, and its group command carries shownGroup, not the
    // group's real number.
    const TransferGroup& g = card_.groups.front();
    const int sent = setup_.shownGroup;
    io_.progress().group = sent;
    if (context_.stopRequested()) return End::Stop;
    // A group the device does not confirm asks nothing. The run ends Stop on a stop request,
    // otherwise Fail with the general communication error.
    if (!Group(sent)) return context_.stopRequested() ? End::Stop : End::Fail;
    const bool v8rtu = ModelBeginsWith(card_.model, "V8RTU");
    for (const TransferItem& item : g.items) {
        if (context_.stopRequested()) return End::Stop;
        std::string text = item.text;
        if (v8rtu && g.group == 0 && (item.item == 51 || item.item == 52)) {
            char t[16];
            // The station goes as two hex digits of its low byte: station 300 gives 300 & 0xFF =
            // 44, sent as "2C".
            if (item.item == 51)
                std::snprintf(t, sizeof t, "%02X", static_cast<unsigned>(setup_.station) & 0xFFu);
            else
                std::snprintf(t, sizeof t, "%d", setup_.cardCount);
            text = t;
        }
        if (IsSequenceGroup(g.group)) {
            // In a sequence group, an item past 10 reading "000000" is not sent at all. An item
            // past 9 starting with '*' is sent as "-", which ends the loop below.
            if (item.item > 10 && text == "000000") continue;
            if (item.item > 9 && !text.empty() && text[0] == '*') text = "-";
        }
        // Item 10 waits itemTen in groups up to 98, judged by the real group number.
        if (item.item == 10 && g.group <= 98) context_.Wait(context_.timing().itemTen);
        io_.progress().item = item.item;
        std::string reply;
        if (!io_.Exchange(NumberedCommand('I', item.item), kItemReply, reply)) {
            // An item 10 the device does not answer ends the group as Done, with nothing counted.
            if (item.item == 10) return End::Done;
            if (context_.questions().communicationError({}) != model::AnswerSkip) return End::Abort;
            ++unwritten_;
            continue;
        }
        if (BeginsWith(reply, "CNG")) {
            // A refused item 10 fails the run as a missing item; a refused item 0 aborts without a
            // question.
            if (item.item == 10) return End::Missing;
            if (item.item == 0) return End::Abort;
            int answer = model::AnswerSkip;
            if (!skipAll_) answer = context_.questions().itemMissing(sent, item.item);
            if (answer == model::AnswerSkipAll) skipAll_ = true;
            if (answer == model::AnswerAbort) return End::Abort;
            ++unwritten_;
            continue;
        }
        CommandWaits w;
        w.stoppable = true;
        w.repeatRefused = false;
        const StepAnswer data = ConfirmCommand(io_, "D" + text + "\r", kItemReply, reply, w);
        if (data == StepAnswer::Unanswered) {
            // Unanswered data after Stop ends the run as stopped; otherwise Skip counts the item
            // and any other answer aborts.
            if (context_.stopRequested()) return End::Stop;
            if (context_.questions().communicationError({}) != model::AnswerSkip) return End::Abort;
            ++unwritten_;
            continue;
        }
        // A refused data command is handled like a missing item, and the "-" check below still
        // runs after it.
        if (data == StepAnswer::Refused) {
            int answer = model::AnswerSkip;
            if (!skipAll_) answer = context_.questions().itemMissing(sent, item.item);
            if (answer == model::AnswerSkipAll) skipAll_ = true;
            if (answer == model::AnswerAbort) return End::Abort;
            ++unwritten_;
        }
        if (text == "-") break;
    }
    return End::Done;
}

}  // namespace kravin::online

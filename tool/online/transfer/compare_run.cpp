/*
 * Compares a unit's items on the device with the project, over the serial link or the bus. Run
 * opens the port unless the compare uses the bus, walks CompareCard over the cards, then closes
 * the port or the bus and maps how the walk ended to the result. CompareCard selects banks and
 * chooses the groups to read, CompareGroup reads and compares the items of one group, and Read
 * retries through ReadSerial or ReadBus until a value comes, the user aborts or a stop is
 * requested. failMessage_ and failDetail_ carry the message of the step that failed to Run's final
 * result; each run clears them first.
 */
#include "compare_run.h"

#include "serial_frame.h"
#include "serial_link.h"
#include "current_unit.h"
#include "services.h"
#include "transfer_texts.h"
#include "validation.h"

#include <cstdio>

namespace kravin::online {

namespace {

// Passed to Exchange as the expected reply for an item read, as kGroupReply is for a group
// selection.
constexpr int kCompareItemReply = 21;
// The number of bus read failures retried before the user is asked.
constexpr int kBusRetries = 3;

}  // namespace

std::string BusReplyValue(const char* reply)
{
    std::string text = reply ? reply : "";
    // Only the first colon splits the text. With no colon the whole text is returned, and a null
    // reply gives an empty string. For example, "A: 12.5" gives "12.5".
    if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
        std::size_t from = colon + 1;
        while (from < text.size() && text[from] == ' ') ++from;
        text = text.substr(from);
    }
    return text;
}

CompareRun::CompareRun(SerialLink* link, BusApi bus, TransferUnit unit, CompareSetup setup,
                       TransferQuestions& questions, TransferTiming timing)
    : link_(link), bus_(bus), unit_(std::move(unit)), setup_(std::move(setup)), context_(questions, std::move(timing))
{
    // io_ exists only when there is a link. Without one, only a bus compare can run, and Run fails
    // at once otherwise.
    if (link_) io_.emplace(*link_, context_);
    // A V8RTU station always compares every group from 0 to 99, whatever range was set.
    if (unit_.v8rtuStation) {
        setup_.firstGroup = 0;
        setup_.lastGroup = 99;
    }
}

void CompareRun::Run()
{
    differences_ = 0;
    firstTick_ = true;
    failMessage_ = 0;
    failDetail_.clear();
    if (unit_.cards.empty() || (!setup_.bus && !io_)) {
        context_.result().Set(TransferOutcome::Failed, kMsgCompareCommError);
        return;
    }
    End end = End::Done;
    if (!setup_.bus) {
        if (link_->OpenComPort(setup_.baudIndex, setup_.portName) != 0) {
            context_.result().Set(TransferOutcome::Failed, PortOpenMessage(setup_.portName), setup_.portName);
            return;
        }
        // For a W model the first card's sub-unit is selected once, before any card. If that
        // fails, no card is compared, but the port is still closed.
        if (IsWModel(unit_.cards.front().model) && !Preamble(unit_.cards.front())) end = End::Fail;
    }
    // The walk stops at the first card that ends other than Done.
    for (std::size_t i = 0; end == End::Done && i < unit_.cards.size(); ++i) end = CompareCard(unit_.cards[i]);
    if (setup_.bus) {
        if (bus_.close) bus_.close();
    } else {
        link_->CloseComPort();
    }
    switch (end) {
    case End::Done: context_.result().Set(TransferOutcome::Finished); break;
    case End::Abort: context_.result().Set(TransferOutcome::Aborted); break;
    case End::Stop: context_.result().Set(TransferOutcome::Stopped); break;
    case End::Fail:
        // The message of the step that failed wins. Without one, the general message for the bus
        // or for serial is used.
        if (failMessage_)
            context_.result().Set(TransferOutcome::Failed, failMessage_, failDetail_);
        else
            context_.result().Set(TransferOutcome::Failed, setup_.bus ? kMsgBusNotReadyTransfer : kMsgCompareCommError);
        break;
    }
}

bool CompareRun::Preamble(const TransferCard& card)
{
    const TransferTiming& t = context_.timing();
    const std::string unit = IsSecondSubUnit(card) ? "1" : "0";
    // A false result from SelectThroughGroup0 counts as the selection taking. The second sub-unit
    // selects "1" and any other card selects "0".
    if (!SelectThroughGroup0(*io_, 0, unit, {true, false, t.afterCommand, t.selectWait, t.afterCommand})) return true;
    failMessage_ = kMsgSubUnitSelectUnconfirmed;
    failDetail_ = unit;
    return false;
}

bool CompareRun::SelectSerialBank(int bank)
{
    const milliseconds w = context_.timing().compareCommand;
    if (!SelectThroughGroup0(*io_, 0, std::to_string(bank), {false, false, w, w, w})) return true;
    // The first failure's message is kept, so a bank 0 reselect that fails after bank 2 has failed
    // does not overwrite it.
    if (!failMessage_) {
        failMessage_ = kMsgBankSelectUnconfirmed;
        failDetail_ = std::to_string(bank);
    }
    return false;
}

std::optional<std::string> CompareRun::ReadSerial(int group, int item, bool selectGroup)
{
    std::string reply;
    const milliseconds w = context_.timing().compareCommand;
    // The group is selected only when asked for, and its reply must begin with COK. The item reply
    // must then begin with D or C, and that letter is stripped; for example, "D123" gives "123".
    if (selectGroup && (!io_->Exchange(NumberedCommand('G', group), kGroupReply, reply, w, false) || !BeginsWith(reply, "COK")))
        return std::nullopt;
    if (!io_->Exchange(NumberedCommand('I', item), kCompareItemReply, reply, w, false) || reply.empty() ||
        (reply[0] != 'D' && reply[0] != 'C'))
        return std::nullopt;
    return reply.substr(1);
}

std::optional<std::string> CompareRun::ReadBus(const TransferCard& card, int group, int item)
{
    if (!bus_.items) return std::nullopt;
    BusItemRequest request{group, item, nullptr};
    char* reply = nullptr;
    // The card number (a negative one counts as 0) is ORed with the station shifted left by 5. For
    // example, card 3 at station 2 gives 3 | 64 = 67.
    const int address = (card.card < 0 ? 0 : card.card) | unit_.station << 5;
    const int r = bus_.items(VUKEN_OP_READ, address, &request, &reply);
    // The bus read pause is waited after every read, whether it failed or not.
    context_.Wait(context_.timing().busRead);
    if (r != 0) return std::nullopt;
    return BusReplyValue(reply);
}

std::optional<std::string> CompareRun::Read(const TransferCard& card, int group, int item, bool selectGroup, End& end)
{
    int retries = 0;
    int notReady = 0;
    for (;;) {
        if (context_.stopRequested()) {
            end = End::Stop;
            return std::nullopt;
        }
        std::optional<std::string> value;
        if (setup_.bus) {
            // Each bus attempt first waits one tick, longer on the first of the run, and then
            // cycles the bus.
            context_.Wait(firstTick_ ? context_.timing().busFirstTick : context_.timing().busTick);
            firstTick_ = false;
            if (bus_.cycle) bus_.cycle();
            if (!bus_.status || bus_.status() != VUKEN_STATUS_READY) {
                // A bus that does not come up ends the compare with a message.
                if (++notReady >= setup_.busNotReadyTicks) {
                    end = End::Fail;
                    return std::nullopt;
                }
                continue;
            }
            value = ReadBus(card, group, item);
            if (value) return value;
            // Four bus reads are made before the user is asked: the first try plus kBusRetries
            // retries. After a Skip the count starts again.
            if (++retries <= kBusRetries) continue;
        } else {
            value = ReadSerial(group, item, selectGroup);
            if (value) return value;
            // After a failed serial read, the next try starts by selecting the group again.
            selectGroup = true;
        }
        // Skip here means try the same item again. Any other answer aborts the compare.
        if (context_.questions().communicationError(CompareErrorDetail(group, item)) != model::AnswerSkip) {
            end = End::Abort;
            return std::nullopt;
        }
        retries = 0;
    }
}

CompareRun::End CompareRun::CompareGroup(const TransferCard& card, const TransferGroup& g, int sentGroup)
{
    // Item 11 of group 0 is compared only for a V8RTU unit, a model with a nonzero model code, or
    // a model beginning with "TJK5 ".
    const bool keepItem11 = unit_.v8rtu || model::GetModelCode(card.model) != 0 || ModelBeginsWith(card.model, "TJK5 ");
    std::vector<TransferItem> items;
    if (g.hasBlock) {
        for (const TransferItem& i : g.items)
            if (!(g.group == 0 && i.item == 11 && !keepItem11)) items.push_back(i);
    } else {
        // A group without a block compares only item 10, taken from g.item10.
        items.push_back({10, g.item10});
    }
    const bool typeOnly = !g.hasBlock;
    bool selectGroup = true;
    bool skipRest = false;
    for (const TransferItem& item : items) {
        End end = End::Done;
        const std::optional<std::string> value = Read(card, sentGroup, item.item, selectGroup, end);
        if (end != End::Done) return end;
        // Only the first item selects the group. Later items are read in the group already
        // selected, unless a read fails.
        selectGroup = false;
        const std::string device = DeviceCompareForm(g.group, item.item, *value, &skipRest);
        const std::string project = ProjectCompareForm(unit_, card, g, item);
        TransferProgress p;
        p.card = card.card;
        p.group = sentGroup;
        p.item = item.item;
        p.deviceValue = device;
        p.projectValue = project;
        if (io_) {
            p.sent = io_->progress().sent;
            p.received = io_->progress().received;
        }
        if (context_.progress) context_.progress(p);
        // In a type-only group, a device value beginning with '*' ends the group before any
        // compare.
        if (typeOnly && !device.empty() && device[0] == '*') break;
        // A serial compare of group 97 or 98 passes limit to CompareEqual.
        const bool limit = !setup_.bus && (g.group == 97 || g.group == 98);
        // Equal numbers of a FLOAT item are equal however many digits either side shows.
        if (!CompareEqual(model::FormatItemValue(item.type, device), model::FormatItemValue(item.type, project), limit)) {
            ++differences_;
            const CompareDifference d{card.card < 0 ? 0 : card.card, sentGroup, item.item, device, project};
            if (context_.questions().compareError(d) != model::AnswerSkip) return End::Abort;
            if (typeOnly) break;
        }
        // DeviceCompareForm can set skipRest, which ends the group after this item's compare.
        if (skipRest) break;
    }
    return End::Done;
}

CompareRun::End CompareRun::CompareCard(const TransferCard& card)
{
    if (io_) io_->setFramed(card.irCard, card.unitId, setup_.programmingUnitId);
    if (!setup_.bus && unit_.v8rtu) {
        for (;;) {
            const milliseconds w = context_.timing().compareCommand;
            // A V8RTU unit over serial selects each card through group 0 by the card's hex digit.
            // A failed selection asks the user, and Skip tries the selection again.
            if (!SelectThroughGroup0(*io_, 0, std::string(1, model::hexDigitChar(card.card)), {true, false, w, w, w}))
                break;
            if (context_.stopRequested()) return End::Stop;
            if (context_.questions().communicationError(CompareErrorDetail(0, 0)) != model::AnswerSkip) return End::Abort;
        }
    }
    // A V8RTU station holds groups 0 and 1 once, on its first card: the later cards pass them.
    int start = unit_.v8rtu && card.card >= 1 ? 2 : 0;
    // Over serial, a second sub-unit starts at group 11, which overrides the V8RTU start.
    if (!setup_.bus && IsSecondSubUnit(card)) start = 11;
    const bool bank2 = !setup_.bus && HasBank2(card.model);
    const auto inRange = [&](int group) { return group >= setup_.firstGroup && group <= setup_.lastGroup; };
    // Each bank is selected only when the groups asked for take some of its groups.
    bool bank0Asked = !bank2, bank2Asked = false;
    // This scan runs only for a card with bank 2. Without bank 2, bank0Asked starts true and bank
    // 2 is never selected.
    for (int group = start; bank2 && group < 100; ++group) {
        if (!inRange(group)) continue;
        (Bank2Number(group) != 0 ? bank2Asked : bank0Asked) = true;
    }
    // Bank 0 is selected first, and only when some asked-for group lies in it.
    if (bank2 && bank0Asked && !SelectSerialBank(0)) return End::Fail;
    for (const TransferGroup& g : card.groups) {
        if (!bank0Asked) break;
        if (g.group < start || !inRange(g.group)) continue;
        // Groups that have a bank 2 number are left for the second pass.
        if (bank2 && Bank2Number(g.group) != 0) continue;
        if (const End end = CompareGroup(card, g, g.group); end != End::Done) return end;
    }
    if (bank2Asked) {
        // Bank 0 is selected again whatever ended bank 2.
        End end = SelectSerialBank(2) ? End::Done : End::Fail;
        for (const TransferGroup& g : card.groups) {
            const int n = Bank2Number(g.group);
            if (end != End::Done) break;
            if (n == 0 || !inRange(g.group)) continue;
            end = CompareGroup(card, g, n);
        }
        // This runs after any end of bank 2, and a failed reselect turns even Abort or Stop into
        // Fail.
        if (!SelectSerialBank(0)) end = End::Fail;
        return end;
    }
    return End::Done;
}

}  // namespace kravin::online

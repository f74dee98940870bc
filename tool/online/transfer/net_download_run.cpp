/*
 * Downloads a unit item by item over a bus reached through function pointers, to addresses built
 * from the station and the card. Write sends one item once the bus is ready and handles retries
 * and the user's question. Mode keeps the download mode per card in mode_ and writes it only when
 * it changes. Run cycles the bus, checks a V8RTU station's remote card and calls RunCard per card.
 * When a run ended early after a write was taken, ModeOff tries once more to switch the mode off.
 */
#include "net_download_run.h"

#include "monitor_engine.h"
#include "compare_run.h"
#include "device_steps.h"
#include "transfer_texts.h"

#include <cstdio>
#include <cstdlib>

namespace kravin::online {

namespace {

std::string sentText(int group, int item, const std::string& data)
{
    char t[64];
    std::snprintf(t, sizeof t, "Gr:%02d It:%02d Dt:", group, item);
    return t + data;
}

}  // namespace

// Returns the download mode an item needs (1 on, 0 off), or -1 when the item is not sent.
int NetItemMode(int group, int blockType, int item)
{
    if (group == 1) return item == 10 ? 1 : 0;
    // Block type 95 needs mode on for all items, and other typed blocks only for item 10. With
    // type 0, items 8 and 11 need mode on, 97 goes with mode off, and any other item, e.g. item 3,
    // is left out.
    if (blockType != 0) return blockType == 95 || item == 10 ? 1 : 0;
    if (item == 8 || item == 11) return 1;
    if (item == 97) return 0;
    return -1;
}

NetDownloadRun::NetDownloadRun(BusApi bus, TransferUnit unit, NetDownloadSetup setup, TransferQuestions& questions,
                               TransferTiming timing)
    : bus_(bus), unit_(std::move(unit)), setup_(setup), context_(questions, std::move(timing))
{
}

NetDownloadRun::End NetDownloadRun::Write(int address, int group, int item, const std::string& data)
{
    int failures = 0;
    for (;;) {
        // One write a tick, on a ready bus.
        context_.Wait(context_.timing().busTick);
        // If the bus is not ready after busNotReadyTicks further ticks, the write fails without
        // asking.
        for (int tick = 0; bus_.status() != VUKEN_STATUS_READY; ++tick) {
            if (tick >= setup_.busNotReadyTicks) return End::Fail;
            context_.Wait(context_.timing().busTick);
        }
        // Stop ends the write as Abort; Run still reports a stop unless mode off failed.
        if (context_.stopRequested()) return End::Abort;
        progress_.group = group;
        progress_.item = item;
        progress_.sent = sentText(group, item, data);
        if (context_.progress) context_.progress(progress_);
        std::string text = data;
        BusItemRequest request{group, item, text.data()};
        const bool ok = bus_.items(VUKEN_OP_WRITE, address, &request, nullptr) == 0;
        context_.countBytes(text.size(), 0);
        context_.Wait(context_.timing().busUploadRead);
        if (ok) {
            wrote_ = true;
            return End::Done;
        }
        // With retries 2, the third failed try asks the user. Skip resets the count and tries the
        // same write again; any other answer aborts.
        if (++failures <= setup_.retries) continue;
        if (context_.questions().communicationError(CompareErrorDetail(group, item)) != model::AnswerSkip) return End::Abort;
        failures = 0;  // Skip: the same write again
    }
}

NetDownloadRun::End NetDownloadRun::Mode(int address, int mode)
{
    // mode_ is -1 at the start of each card, so the card's first Mode call always writes.
    if (mode == mode_) return End::Done;
    const End e = Write(address, 0, 1, mode == 1 ? "1" : "0");
    if (e == End::Done) mode_ = mode;
    return e;
}

std::optional<std::string> NetDownloadRun::Read(int address, int group, int item)
{
    BusItemRequest request{group, item, nullptr};
    char* reply = nullptr;
    // No ready wait and no retries: a failed read returns nothing.
    const int r = bus_.items(VUKEN_OP_READ, address, &request, &reply);
    context_.Wait(context_.timing().busUploadRead);
    if (r != 0) return std::nullopt;
    return BusReplyValue(reply);
}

bool NetDownloadRun::WaitReady()
{
    for (int tick = 0; bus_.status() != VUKEN_STATUS_READY; ++tick) {
        if (tick >= setup_.busNotReadyTicks || context_.stopRequested()) return false;
        context_.Wait(context_.timing().busTick);
    }
    return true;
}

NetDownloadRun::End NetDownloadRun::CheckRemoteCard()
{
    // The station's remote card must hold as many cards as the project gives the station:
    // its mode off first, then its card count raised when it holds fewer. A step it does
    // not take ends the download before any card is written.
    const int station = BusItemAddress(unit_.station, -1);
    progress_.sent = kRemoteCardCheckText;
    if (context_.progress) context_.progress(progress_);
    if (!WaitReady()) return context_.stopRequested() ? End::Abort : End::Fail;
    auto write = [&](int item, const std::string& data) {
        std::string text = data;
        BusItemRequest request{0, item, text.data()};
        const bool ok = bus_.items(VUKEN_OP_WRITE, station, &request, nullptr) == 0;
        context_.countBytes(text.size(), 0);
        if (ok) wrote_ = true;
        return ok;
    };
    auto refused = [&] {
        failMessage_ = kMsgRemoteCardUnconfirmed;
        failDetail_ = std::to_string(unit_.cardCount);
        return End::Fail;
    };
    // Each failing step fails the run with kMsgRemoteCardUnconfirmed and the project's card count.
    const std::optional<std::string> mode = Read(station, 0, 1);
    if (!mode) return refused();
    if (*mode != "0") {
        if (!write(1, "0")) return refused();
        context_.Wait(context_.timing().remoteCardWait);
    }
    const std::optional<std::string> held = Read(station, 0, 52);
    if (!held) return refused();
    // Example: a station holding 2 cards while the project gives 3 gets mode on, then 3 written to
    // item 52.
    if (LeadingInteger(*held) >= unit_.cardCount) return End::Done;
    if (!write(1, "1")) return refused();
    context_.Wait(context_.timing().busUploadRead);
    if (!write(52, std::to_string(unit_.cardCount))) return refused();
    return End::Done;
}

bool NetDownloadRun::ModeOff(int address)
{
    // The unit never stays in download mode unsaid: one write once the bus is ready (a
    // bus that went away is cycled once), whatever ended the run.
    if (bus_.status() != VUKEN_STATUS_READY) {
        bus_.cycle();
        context_.Wait(context_.timing().busSettle);
        if (bus_.status() != VUKEN_STATUS_READY) return false;
    }
    std::string off = "0";
    BusItemRequest request{0, 1, off.data()};
    // A refused write is not retried; Run then reports the mode as possibly still on.
    const bool ok = bus_.items(VUKEN_OP_WRITE, address, &request, nullptr) == 0;
    context_.Wait(context_.timing().busUploadRead);
    return ok;
}

NetDownloadRun::End NetDownloadRun::RunCard(const TransferCard& card, bool lastCard)
{
    const int address = BusItemAddress(unit_.station, card.card);
    progress_.card = card.card;
    mode_ = -1;
    End e = End::Done;
    // A clear goes in download mode as item 95 of group 0, and only in a full download.
    if (setup_.clearEeprom && !setup_.groupMode) {
        e = Mode(address, 1);
        if (e == End::Done) e = Write(address, 0, 95, "1");
    }
    if (setup_.groupMode) {
        // One group: a V8RTU card is selected first, and its items go in download mode.
        if (unit_.v8rtu && card.card >= 0) e = Write(address, 0, 0, std::to_string(card.card));
        if (e == End::Done) e = Mode(address, 1);
    }
    // A group download or a clear sends groups 0 to 99; otherwise the setup's bounds apply.
    const int first = setup_.groupMode ? 0 : (setup_.clearEeprom ? 0 : setup_.firstGroup);
    const int last = setup_.groupMode ? 99 : (setup_.clearEeprom ? 99 : setup_.lastGroup);
    const bool laterV8rtuCard = unit_.v8rtu && card.card > 0;
    for (const TransferGroup& g : card.groups) {
        if (e != End::Done) break;
        if (!g.hasBlock || g.group < first || g.group > last || (laterV8rtuCard && g.group < 2)) continue;
        // Group 1 counts as type 100; other groups take the number in the first two characters of
        // their block code.
        const int blockType = g.group == 1 ? 100 : std::atoi(setup_.blockCodes[static_cast<std::size_t>(g.group)].substr(0, 2).c_str());
        for (const TransferItem& item : g.items) {
            std::string text = DownloadText(unit_, g.group, item);
            bool closeGroup = false;
            if (IsSequenceGroup(g.group)) {
                // In a sequence group, '*' past item 9 is sent as "-" and ends the group, and
                // "000000" past item 10 is sent and ends it.
                if (item.item > 9 && !text.empty() && text[0] == '*') {
                    text = "-";
                    closeGroup = true;
                } else if (item.item > 10 && text == "000000") {
                    closeGroup = true;
                }
            }
            if (!unit_.v8rtu) {
                const int mode = NetItemMode(g.group, blockType, item.item);
                if (mode < 0) continue;
                e = Mode(address, mode);
                if (e != End::Done) break;
            }
            e = Write(address, g.group, item.item, text);
            if (e != End::Done || closeGroup) break;
        }
    }
    if (e != End::Done) return e;
    // End of the card: download mode off; on a V8RTU station once, after its last card, at
    // the station's own address.
    if (unit_.v8rtu && !setup_.groupMode) {
        // Example: with cardCount 3, card 2 is last since 2 + 1 >= 3; a V8RTU station goes by
        // lastCard instead.
        const bool last = unit_.v8rtuStation ? lastCard : card.card + 1 >= unit_.cardCount;
        if (!last) return End::Done;
        return Write(BusItemAddress(unit_.station, -1), 0, 1, "0");
    }
    return Write(address, 0, 1, "0");
}

void NetDownloadRun::Run()
{
    wrote_ = false;
    failMessage_ = 0;
    failDetail_.clear();
    // All three bus functions and at least one card are needed; close may be missing.
    if (!bus_.cycle || !bus_.status || !bus_.items || unit_.cards.empty()) {
        context_.result().Set(TransferOutcome::Failed, kMsgBusNotReadyTransfer);
        return;
    }
    bus_.cycle();
    context_.Wait(context_.timing().busFirstTick);
    End end = End::Done;
    if (unit_.v8rtu && unit_.cardCount > 0) end = CheckRemoteCard();
    // A V8RTU full download starts at the station address. The loop moves address to each card
    // before it runs, so ModeOff otherwise targets the card that ended the run.
    int address = unit_.v8rtu && !setup_.groupMode ? BusItemAddress(unit_.station, -1)
                                                   : BusItemAddress(unit_.station, unit_.cards.front().card);
    for (std::size_t i = 0; end == End::Done && i < unit_.cards.size(); ++i) {
        address = BusItemAddress(unit_.station, unit_.cards[i].card);
        end = RunCard(unit_.cards[i], i + 1 == unit_.cards.size());
    }
    // A run that ended early after the device took a write leaves a partial download.
    bool modeOff = true;
    // Mode off is tried again only when something was written and the run did not end Done.
    if (end != End::Done && wrote_)
        modeOff = ModeOff(unit_.v8rtu && !setup_.groupMode ? BusItemAddress(unit_.station, -1) : address);
    if (bus_.close) bus_.close();
    // The result follows this order: mode off not taken, then Stop, then the end itself. A failure
    // without a message reports a partial download when a write was taken, else a bus not ready.
    if (!modeOff)
        context_.result().Set(TransferOutcome::Failed, kMsgNetDownloadPartialModeOn);
    else if (context_.stopRequested())
        context_.result().Set(TransferOutcome::Stopped);
    else if (end == End::Done)
        context_.result().Set(TransferOutcome::Finished);
    else if (end == End::Abort)
        context_.result().Set(TransferOutcome::Aborted);
    else if (failMessage_)
        context_.result().Set(TransferOutcome::Failed, failMessage_, failDetail_);
    else
        context_.result().Set(TransferOutcome::Failed, wrote_ ? kMsgNetDownloadPartial : kMsgBusNotReadyTransfer);
}

}  // namespace kravin::online

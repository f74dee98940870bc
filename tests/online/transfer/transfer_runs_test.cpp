// The download, compare and group download runs against the controller simulator and the
// simulated bus, with no waits.
#include "compare_run.h"
#include "link_test_access.h"
#include "KRAVinA.h"
#include "download_run.h"
#include "group_download_run.h"
#include "monitor_engine.h"
#include "net_download_run.h"
#include "transfer_texts.h"
#include "scripted_questions.h"
#include "served_qvsim.h"

#include "serial_link.h"
#include "vuken_sim.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <tuple>

namespace kravin::online {
namespace {

using namespace std::chrono_literals;
using test::ScriptedQuestions;

// Resizes to exactly eight characters: a short name is padded with spaces ("QV200" becomes "QV200"
// plus three spaces) and a longer one is cut to its first eight. Every model name in these tests
// goes through it, so the runs always see a fixed-width model field.
std::string padded(std::string m)
{
    m.resize(8, ' ');
    return m;
}

// Builds the project card that most tests start from: groups 0, 1, 2 and 81 with their items as
// text. In each group except 0, item 10 equals the group's last field. Group 81 ends in item 14
// "*", which the first test shows is never written because item 13 "000000" closes the group
// first.
TransferCard qv200Card()
{
    TransferCard c;
    c.card = 0;
    c.model = padded("QV200");
    c.version = "1.00";
    // Eight NUL bytes. The QV200W tests set the first byte to 1 to reach the device's second
    // sub-unit, so a zero first byte keeps the run on the first.
    c.unitText = std::string(8, '\0');
    c.unitId = "0001";
    // The station's item 51. The end-of-card tests show it is written back only when it holds a
    // station value, so "00" here is sent at the end of the card.
    c.item51 = "00";
    c.groups = {
        {0, true, {{51, "00"}}, {}},
        {1, true, {{10, "01"}, {11, "100.0"}, {12, "0.0"}}, "01"},
        {2, true, {{10, "21"}, {11, "50.00"}, {12, "-5"}, {13, "1"}}, "21"},
        {81, true, {{10, "81"}, {11, "130001"}, {12, "030000"}, {13, "000000"}, {14, "*"}}, "81"},
    };
    return c;
}

// Builds a unit of one card, index 0, on station 0. Tests copy it and then edit cards[0], so each
// test starts from the same project.
TransferUnit qv200Unit()
{
    TransferUnit u;
    u.station = 0;
    u.startCard = 1;
    u.cards.push_back(qv200Card());
    return u;
}

// Every run in this file is built with a default-constructed timing, so retries and bus waits cost
// no time.
TransferTiming noWaits() { return {}; }

// Test fixture for runs over the serial link to the controller simulator. ServedQvsim supplies
// server, link and serve(). Each serve() call stands up a fresh simulator with the given cards, so
// the loops call it again for each case to start from a blank device.
class SerialRuns : public ::testing::Test, protected test::ServedQvsim {
protected:

    // Points the download at the simulator's device path. Baud index 1 matches the baudIndex 1 the
    // V8RTU simulator cards are given ("the run's 9600").
    DownloadSetup downloadSetup() const
    {
        DownloadSetup s;
        s.portName = server->devicePath();
        s.baudIndex = 1;
        return s;
    }

    // Built the same way as downloadSetup so that a compare reaches the same simulated device as
    // the download before it.
    CompareSetup compareSetup() const
    {
        CompareSetup s;
        s.portName = server->devicePath();
        s.baudIndex = 1;
        return s;
    }

    // Reads one stored value while holding the controller through withController, capturing v by
    // reference. A value the device never got comes back as "?", which is how the tests assert
    // that nothing was written. Bank is 0 or 2.
    std::string value(int card, int bank, int group, int item)
    {
        std::string v;
        server->withController([&](qvsim::Controller& c) { v = c.value(card, bank, group, item).value_or("?"); });
        return v;
    }

    // Every line the simulator received, each ending in "\r". The list keeps growing across runs
    // until the next serve(), which is why the bank-selection test slices it from a saved size.
    std::vector<std::string> lines() const { return server->receivedLines(); }

    // Runs a download to its end on the calling thread and then expects the serial link closed
    // again. It copies the result's message id and detail into the fixture so assertions can read
    // them after the run object is gone. Unit and setup are moved into the run.
    TransferOutcome download(TransferUnit unit, ScriptedQuestions& q, DownloadSetup s)
    {
        DownloadRun run(link, std::move(unit), std::move(s), q, noWaits());
        run.Run();
        EXPECT_FALSE(link.isOpen());
        lastMessage = run.context().result().messageId();
        lastDetail = run.context().result().detail();
        return run.context().result().outcome();
    }

    // Overwritten by every download() call and left as is by the other runs, so it holds only the
    // last download's message.
    int lastMessage = 0;
    std::string lastDetail;

};

// The download has to write every project value, and then a compare of the same project must find
// nothing. A single edited item must then produce exactly one compare question naming that group
// and item.
TEST_F(SerialRuns, DownloadToABlankDeviceThenCompareFindsNoDifferenceThenOneEditGivesOne)
{
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::BlankCard("QV200", "0001")}));
    ScriptedQuestions q;
    ASSERT_EQ(download(qv200Unit(), q, downloadSetup()), TransferOutcome::Finished);
    EXPECT_TRUE(q.asked().empty());
    EXPECT_EQ(value(0, 0, 1, 11), "100.0");
    EXPECT_EQ(value(0, 0, 2, 12), "-5");
    EXPECT_EQ(value(0, 0, 81, 13), "000000");
    // Item 14 stays unwritten, which shows the download stops a group at its closing text and does
    // not send the items after it.
    EXPECT_EQ(value(0, 0, 81, 14), "?");  // "000000" closed the group
    EXPECT_EQ(value(0, 0, 0, 1), "0");    // write mode off at the end
    const std::vector<std::string> l = lines();
    ASSERT_GE(l.size(), 3u);
    // The last three lines sent are group 00, item 01, data 0, which switches write mode off as
    // the run's final step.
    EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()), (std::vector<std::string>{"G00\r", "I01\r", "D0\r"}));

    // The compare reuses the same link that the download closed. It passes an empty bus, so it
    // reads over serial only.
    CompareRun compare(&link, {}, qv200Unit(), compareSetup(), q, noWaits());
    compare.Run();
    EXPECT_EQ(compare.context().result().outcome(), TransferOutcome::Finished);
    EXPECT_EQ(compare.differences(), 0);
    EXPECT_TRUE(q.asked().empty());

    TransferUnit edited = qv200Unit();
    // groups[2] is group 2 and items[1] is its item 11. This changes "50.00" to "51.00", so the
    // question must carry a = 2, b = 11, the device's old text and the project's new text.
    edited.cards[0].groups[2].items[1].text = "51.00";
    CompareRun again(&link, {}, edited, compareSetup(), q, noWaits());
    again.Run();
    EXPECT_EQ(again.context().result().outcome(), TransferOutcome::Finished);
    ASSERT_EQ(q.asked().size(), 1u);
    const ScriptedQuestions::Asked a = q.asked()[0];
    EXPECT_EQ(a.kind, "compare");
    EXPECT_EQ(a.a, 2);
    EXPECT_EQ(a.b, 11);
    EXPECT_EQ(a.device, "50.00");
    EXPECT_EQ(a.project, "51.00");
    EXPECT_FALSE(link.isOpen());
}

// Even with the simulator card set strict, the download finishes with no question and item 11 of
// group 2 holds its value. Finishing therefore means the strict device accepted every write in the
// order the run sends them.
TEST_F(SerialRuns, StrictDeviceTakesTheDownloadBecauseWriteModeComesFirst)
{
    qvsim::SimCard card = qvsim::BlankCard("QV200", "0001");
    card.strict = true;
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    ScriptedQuestions q;
    EXPECT_EQ(download(qv200Unit(), q, downloadSetup()), TransferOutcome::Finished);
    EXPECT_TRUE(q.asked().empty());
    EXPECT_EQ(value(0, 0, 2, 11), "50.00");
    EXPECT_EQ(value(0, 0, 0, 1), "0");
}

TEST_F(SerialRuns, RejectedItemWithSkipAllAsksOnceAndEndsAsFailedWithTheCount)
{
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::BlankCard("QV200", "0001")}));
    // The device answers CNG to group 2 item 11 every time. Skip-all is scripted, so one "missing"
    // question covers it and the remaining items still go.
    server->setItemFault(2, 11, qvsim::Fault::Cng);
    ScriptedQuestions q;
    q.answer(model::AnswerSkipAll);
    // The device holds less than the project: never a normal end.
    EXPECT_EQ(download(qv200Unit(), q, downloadSetup()), TransferOutcome::Failed);
    // The detail is the count of items the device did not take: one here, for group 2 item 11.
    EXPECT_EQ(lastMessage, kMsgDownloadIncomplete);
    EXPECT_EQ(lastDetail, "1");
    EXPECT_EQ(q.kinds(), std::vector<std::string>{"missing"});
    EXPECT_EQ(q.asked()[0].a, 2);
    EXPECT_EQ(q.asked()[0].b, 11);
    EXPECT_EQ(value(0, 0, 2, 11), "?");
    EXPECT_EQ(value(0, 0, 2, 12), "-5");  // the items after it still went
    EXPECT_EQ(value(0, 0, 0, 1), "0");
}

// The card type the device reports must be one the masters' card type table lists for the
// unit's model; otherwise the user is asked (OK goes on, Cancel ends the card).
TEST_F(SerialRuns, CardTypeNotListedForTheModelAsksBeforeTheWrites)
{
    // Builds the card type table from the sample master tables for codes 0 to 99. Each code yields
    // a block of names, eight characters each. strnlen keeps the read inside the 1024-byte buffer
    // even if the text fills it without a NUL. A trailing piece shorter than eight is dropped by
    // the at + 8 check, so 20 characters give two names.
    CardTypeTable types;
    for (int code = 0; code < 100; ++code) {
        char names[1024] = {};
        KRAVinA_Mast_FiledName_Get(code, names, KRAVIN_SAMPLE_TABLES "/");
        const std::string text(names, ::strnlen(names, sizeof names));
        for (std::size_t at = 0; at + 8 <= text.size(); at += 8) types[static_cast<std::size_t>(code)].push_back(text.substr(at, 8));
    }
    // One project model and version against the type code the device reports, with the answer to
    // script and the outcome expected.
    struct Case {
        const char* code;
        const char* model;
        const char* version;
        // With -1 nothing is scripted and no question may be asked. Otherwise exactly one
        // "confirm" question is expected.
        int answer;  // -1: no question
        TransferOutcome outcome;
    };
    // The first three cases report a code listed for their model and run straight through. The
    // last two report a code that is not listed: Skip lets the card be written, Abort ends the run
    // before any write.
    const Case cases[] = {
        {"03", "QV200", "1.00", -1, TransferOutcome::Finished},
        {"10", "QV200X", "1.00", -1, TransferOutcome::Finished},
        {"03", "QV200X", "1.60", -1, TransferOutcome::Finished},  // reports the QV200's code
        {"16", "QV200", "1.00", model::AnswerSkip, TransferOutcome::Finished},
        {"16", "QV200", "1.00", model::AnswerAbort, TransferOutcome::Aborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.version + " reporting " + c.code);
        qvsim::SimCard device = qvsim::BlankCard("QV200", "0001");
        // The device reports its card type as item 96 of bank 0 group 0, which is where this
        // case's code is placed.
        device.bank0[0][96] = c.code;
        ASSERT_NO_FATAL_FAILURE(serve({device}));
        TransferUnit unit = qv200Unit();
        unit.cards[0].model = padded(c.model);
        unit.cards[0].version = c.version;
        DownloadSetup setup = downloadSetup();
        setup.cardTypes = types;
        ScriptedQuestions q;
        if (c.answer >= 0) q.answer(c.answer);
        EXPECT_EQ(download(unit, q, setup), c.outcome);
        EXPECT_EQ(q.kinds(), c.answer >= 0 ? std::vector<std::string>{"confirm"} : std::vector<std::string>{});
        if (c.answer >= 0) {
            EXPECT_EQ(q.asked()[0].a, kMsgCardTypeMismatch);
        }
        // An aborted card left group 1 unwritten, which proves the question came before the
        // writes. Write mode still ends off in every case.
        EXPECT_EQ(value(0, 0, 1, 11), c.outcome == TransferOutcome::Finished ? "100.0" : "?");
        EXPECT_EQ(value(0, 0, 0, 1), "0");
    }
}

TEST_F(SerialRuns, NoReplyThenAbortSendsWriteModeOffAndEndsAborted)
{
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::BlankCard("QV200", "0001")}));
    // Group 2 item 11 gets no reply once. The run's single "comm" question is answered Abort, so
    // group 81 is never reached and the last line sent is still D0, switching write mode off.
    server->setItemFault(2, 11, qvsim::Fault::NoReply, 1);
    ScriptedQuestions q;
    q.answer(model::AnswerAbort);
    EXPECT_EQ(download(qv200Unit(), q, downloadSetup()), TransferOutcome::Aborted);
    EXPECT_EQ(q.kinds(), std::vector<std::string>{"comm"});
    EXPECT_EQ(value(0, 0, 0, 1), "0");
    EXPECT_EQ(value(0, 0, 81, 10), "?");  // nothing after the abort
    const std::vector<std::string> l = lines();
    EXPECT_EQ(l.back(), "D0\r");
}

TEST_F(SerialRuns, StopEndsAfterTheStepWithWriteModeOff)
{
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::BlankCard("QV200", "0001")}));
    ScriptedQuestions q;
    DownloadRun run(link, qv200Unit(), downloadSetup(), q, noWaits());
    TransferContext& c = run.context();
    // The progress callback captures the context by reference and asks for a stop as soon as group
    // 2 is reported. The run must then end Stopped, before group 81, with write mode switched off.
    c.progress = [&c](const TransferProgress& p) {
        if (p.group == 2) c.RequestStop();
    };
    run.Run();
    EXPECT_EQ(run.context().result().outcome(), TransferOutcome::Stopped);
    EXPECT_EQ(value(0, 0, 81, 10), "?");
    EXPECT_EQ(value(0, 0, 0, 1), "0");
}

TEST_F(SerialRuns, V8rtuStationIsDownloadedCardByCard)
{
    // Three simulator cards behind selectors 0, 1 and 2, all at the run's baud index, stand for
    // one V8RTU station.
    std::vector<qvsim::SimCard> cards;
    for (const char* sel : {"0", "1", "2"}) {
        qvsim::SimCard c = qvsim::BlankCard("V8RTU", "0009");
        c.selector = sel;
        c.baudIndex = 1;  // the run's 9600
        cards.push_back(c);
    }
    ASSERT_NO_FATAL_FAILURE(serve(cards));
    TransferUnit u;
    u.station = 5;
    u.startCard = 0;
    u.v8rtu = u.v8rtuStation = true;
    u.cardCount = 3;
    for (int i = 0; i < 3; ++i) {
        TransferCard c;
        c.card = i;
        c.model = padded("V8RTU");
        c.unitText = std::string(8, '\0');
        // Items 51 and 52 of group 0 hold "xx", yet the device ends with the station and card
        // count. The run therefore writes values it derives from the unit, not the card's text.
        c.groups = {{0, true, {{51, "xx"}, {52, "xx"}}, {}},
                    {30, true, {{10, "51"}, {11, "1" + std::to_string(i)}}, "51"}};
        u.cards.push_back(c);
    }
    ScriptedQuestions q;
    ASSERT_EQ(download(u, q, downloadSetup()), TransferOutcome::Finished);
    EXPECT_TRUE(q.asked().empty());
    const std::vector<std::string> l = lines();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(value(i, 0, 30, 11), "1" + std::to_string(i)) << i;
        EXPECT_EQ(value(i, 0, 0, 1), "0") << i;
    }
    // Station 5 formatted as "%02X" gives "05". A station of 10 would give "0A".
    EXPECT_EQ(value(0, 0, 0, 51), "05");  // the station, "%02X"
    EXPECT_EQ(value(0, 0, 0, 52), "3");   // the card count
    // Later cards begin at group 2: the station holds groups 0 and 1 once for its cards.
    EXPECT_EQ(std::count(l.begin(), l.end(), std::string("I51\r")), 1);
    // The last card also reads a card count of 3, even though I51 went out only once.
    EXPECT_EQ(value(2, 0, 0, 52), "3");
}

TEST_F(SerialRuns, GroupDownloadWritesOnlyItsGroupAndBank2SendsTheShownNumber)
{
    qvsim::SimCard card = qvsim::BlankCard("KMQ", "0001");
    // Creates an empty bank 2 group 3 on the simulator so the group download has somewhere to
    // land.
    card.bank2[3] = {};
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    TransferCard g;
    g.card = 0;
    g.model = padded("KMQ");
    g.unitText = std::string(8, '\0');
    g.groups = {{6, true, {{10, "41"}, {11, "7.5"}}, "41"}};
    GroupDownloadSetup s;
    s.portName = server->devicePath();
    // Group 6 is written under its bank 2 number, 3. The device must then hold it in bank 2 group
    // 3, with G03 sent and G06 never sent.
    s.shownGroup = 3;
    s.bank2 = true;
    ScriptedQuestions q;
    GroupDownloadRun run(link, g, s, q, noWaits());
    run.Run();
    EXPECT_EQ(run.context().result().outcome(), TransferOutcome::Finished);
    EXPECT_EQ(value(0, 2, 3, 11), "7.5");
    EXPECT_EQ(value(0, 2, 3, 10), "41");
    EXPECT_EQ(value(0, 0, 6, 11), "?");
    const std::vector<std::string> l = lines();
    EXPECT_NE(std::find(l.begin(), l.end(), "G03\r"), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "G06\r"), l.end());
}

TEST_F(SerialRuns, GroupDownloadEndsFailedAfterRepeatedGroupFailures)
{
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::BlankCard("QV200", "0001")}));
    // Every line goes unanswered. The group download of group 2 alone sends G02 four times and
    // nothing else, then ends Failed with the communication error.
    server->setStandingFault(qvsim::Fault::NoReply);
    GroupDownloadSetup s;
    s.portName = server->devicePath();
    s.shownGroup = 2;
    TransferCard g = qv200Card();
    // Keeps only group 2, so the group download has exactly one group to send.
    g.groups = {g.groups[2]};
    ScriptedQuestions q;
    GroupDownloadRun run(link, g, s, q, noWaits());
    run.Run();
    EXPECT_EQ(run.context().result().outcome(), TransferOutcome::Failed);
    EXPECT_EQ(run.context().result().messageId(), kMsgDownloadCommError);
    EXPECT_EQ(server->receivedLines(), std::vector<std::string>(4, "G02\r"));
}

TEST_F(SerialRuns, IrCardGoesFramedAndWritesTheStationItemAtTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(serve({qvsim::BlankCard("QV200", "0001")}));
    TransferUnit u = qv200Unit();
    u.cards[0].irCard = true;
    // The unit's item 51 is "0a". The device ends with "0A", so the run upper-cases it before the
    // end-of-card write.
    u.cards[0].item51 = "0a";                // the station's item 51
    u.cards[0].groups[0].items[0].text = "0A";
    ScriptedQuestions q;
    ASSERT_EQ(download(u, q, downloadSetup()), TransferOutcome::Finished);
    EXPECT_TRUE(q.asked().empty());
    EXPECT_EQ(value(0, 0, 2, 11), "50.00");
    EXPECT_EQ(value(0, 0, 0, 51), "0A");  // its second character in upper case
    EXPECT_EQ(value(0, 0, 0, 1), "0");
    // Every line on an IR card starts with STX (0x02). The compare that follows must still read
    // the values back with no difference.
    for (const std::string& line : lines()) EXPECT_EQ(line[0], '\x02') << line;

    CompareRun compare(&link, {}, u, compareSetup(), q, noWaits());
    compare.Run();
    EXPECT_EQ(compare.context().result().outcome(), TransferOutcome::Finished);
    EXPECT_TRUE(q.asked().empty());
}

// The end of a card writes the station's item 51 only when the station holds one: a card
// whose station has no record keeps the item 51 it was just given, download and group
// download alike.
TEST_F(SerialRuns, EndOfCardNeverBlanksItem51)
{
    // One case per run type and station value. The device must keep the "0" just written to item
    // 51 unless the station holds a value.
    struct Case {
        bool group;             // the group download of group 0
        const char* station51;  // the station's item 51 ("" no station record)
        const char* device51;   // the device's item 51 afterwards
    };
    // An empty station value and a two-space one both leave the "0" the card wrote. "0a"
    // overwrites it with "0A" in both a full download and a group download.
    for (const Case& c : {Case{false, "", "0"}, Case{true, "", "0"}, Case{false, "  ", "0"}, Case{false, "0a", "0A"},
                          Case{true, "0a", "0A"}}) {
        SCOPED_TRACE(std::string(c.group ? "group download, station " : "download, station ") + "\"" + c.station51 +
                     "\"");
        ASSERT_NO_FATAL_FAILURE(serve({qvsim::BlankCard("QV200", "0001")}));
        TransferUnit u = qv200Unit();
        TransferCard& card = u.cards[0];
        card.item51 = c.station51;
        card.groups[0].items[0].text = "0";
        ScriptedQuestions q;
        if (c.group) {
            GroupDownloadSetup s;
            s.portName = server->devicePath();
            s.shownGroup = 0;
            // The group download gets a copy of the card cut down to group 0 alone.
            TransferCard g = card;
            g.groups = {card.groups[0]};
            GroupDownloadRun run(link, g, s, q, noWaits());
            run.Run();
            EXPECT_EQ(run.context().result().outcome(), TransferOutcome::Finished);
        } else {
            EXPECT_EQ(download(u, q, downloadSetup()), TransferOutcome::Finished);
        }
        EXPECT_TRUE(q.asked().empty());
        EXPECT_EQ(value(0, 0, 0, 51), c.device51) << ::testing::PrintToString(lines());
        const std::vector<std::string> l = lines();
        // A "D" line with no data would blank item 51, and none is ever sent.
        EXPECT_EQ(std::find(l.begin(), l.end(), "D\r"), l.end());
    }
}

// Groups 0 and 1 of a V8RTU station live on its first card: a compare started at a later
// card passes them, over the serial link and over the bus.
TEST_F(SerialRuns, CompareFromALaterV8rtuCardPassesGroups0And1)
{
    // The compare starts at card 2 of a two-card V8RTU station, and the unit holds only that card
    // (index 1). Groups 0 and 1 in it have values the device lacks, so any read of them would
    // raise a question. The Abort default would then end the run.
    TransferUnit u;
    u.station = 3;
    u.startCard = 2;
    u.v8rtu = true;
    u.cardCount = 2;
    TransferCard c;
    c.card = 1;
    c.model = padded("V8RTU");
    c.unitText = std::string(8, '\0');
    c.groups = {{0, true, {{11, "7"}, {51, "03"}, {52, "2"}}, {}},
                {1, true, {{10, "01"}, {11, "5"}}, "01"},
                {2, true, {{10, "21"}, {11, "12"}}, "21"}};
    u.cards.push_back(c);

    // Serial: the card behind selector 1 holds group 2 only.
    std::vector<qvsim::SimCard> device;
    // Both simulator cards run at the run's baud index. Only selector 1 gets the group 2 values
    // the project expects.
    for (const char* sel : {"0", "1"}) {
        qvsim::SimCard k = qvsim::BlankCard("V8RTU", "0009");
        k.selector = sel;
        k.baudIndex = 1;  // the run's 9600
        device.push_back(k);
    }
    device[1].bank0[2] = {{10, "21"}, {11, "12"}};
    ASSERT_NO_FATAL_FAILURE(serve(device));
    {
        ScriptedQuestions q;
        q.defaultAnswer = model::AnswerAbort;
        CompareRun compare(&link, {}, u, compareSetup(), q, noWaits());
        compare.Run();
        EXPECT_EQ(compare.context().result().outcome(), TransferOutcome::Finished);
        EXPECT_TRUE(q.asked().empty()) << ::testing::PrintToString(q.kinds());
        EXPECT_EQ(compare.differences(), 0);
        const std::vector<std::string> l = lines();
        // G01 is never sent, so group 1 was passed rather than read.
        EXPECT_EQ(std::find(l.begin(), l.end(), "G01\r"), l.end()) << ::testing::PrintToString(l);
    }

    // Bus: card 2's address (station << 5 | 1) holds group 2 only.
    vuken_sim_reset();
    vuken_sim_add_card(3, 1);
    vuken_sim_set_item(3, 1, 2, 10, "21");
    vuken_sim_set_item(3, 1, 2, 11, "12");
    {
        ScriptedQuestions q;
        q.defaultAnswer = model::AnswerAbort;
        CompareSetup s;
        s.bus = true;
        CompareRun compare(nullptr, LinkTestAccess::Bus(), u, s, q, noWaits());
        compare.Run();
        EXPECT_EQ(compare.context().result().outcome(), TransferOutcome::Finished);
        EXPECT_TRUE(q.asked().empty()) << ::testing::PrintToString(q.kinds());
        // Every journal entry must be for group 2. The count of two is items 10 and 11, so groups
        // 0 and 1 were never touched on the bus either.
        for (long i = 0; i < vuken_sim_journal_size(); ++i) {
            VukenJournalEntry e{};
            vuken_sim_journal_entry(i, &e);
            EXPECT_EQ(e.group, 2) << e.address << ":" << e.group << "." << e.item;
        }
        EXPECT_EQ(vuken_sim_journal_size(), 2);
    }
    vuken_sim_reset();
}

TEST_F(SerialRuns, SecondSubUnitOfAQv200wStartsAtGroup11AfterItsPreamble)
{
    qvsim::SimCard first = qvsim::BlankCard("QV200W", "0001");
    qvsim::SimCard second = qvsim::BlankCard("QV200W", "0002");
    second.selector = "1";
    ASSERT_NO_FATAL_FAILURE(serve({first, second}));
    TransferUnit u = qv200Unit();
    TransferCard& c = u.cards[0];
    c.model = padded("QV200W");
    // A first byte of 1 picks the second sub-unit. The run then opens with G00, I00, D1 and writes
    // only group 11 to the card behind selector 1.
    c.unitText[0] = 1;
    c.groups.push_back({11, true, {{10, "31"}, {11, "7"}}, "31"});
    ScriptedQuestions q;
    ASSERT_EQ(download(u, q, downloadSetup()), TransferOutcome::Finished);
    const std::vector<std::string> l = lines();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 3), (std::vector<std::string>{"G00\r", "I00\r", "D1\r"}));
    EXPECT_EQ(value(1, 0, 11, 11), "7");  // the second sub-unit got group 11
    // Groups 0 to 2 of the project are not written to the second sub-unit, and the first sub-unit
    // gets nothing of group 11.
    EXPECT_EQ(value(1, 0, 2, 11), "?");   // and nothing below it
    EXPECT_EQ(value(0, 0, 11, 11), "?");
}

TEST_F(SerialRuns, Bank2GroupsFollowBank0UnderTheirNumbers)
{
    qvsim::SimCard card = qvsim::BlankCard("KMQ", "0001");
    card.bank2[3] = {};
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    TransferUnit u = qv200Unit();
    TransferCard& c = u.cards[0];
    c.model = padded("KMQ");
    // Inserted after group 2 and before group 81. The download still writes it into bank 2 as
    // group 3 and then reselects bank 0 for the rest.
    c.groups.insert(c.groups.begin() + 3, {6, true, {{10, "41"}, {11, "6.5"}}, "41"});
    ScriptedQuestions q;
    ASSERT_EQ(download(u, q, downloadSetup()), TransferOutcome::Finished);
    EXPECT_TRUE(q.asked().empty());
    EXPECT_EQ(value(0, 2, 3, 11), "6.5");  // group 6 is bank 2 group 3
    EXPECT_EQ(value(0, 0, 6, 11), "?");
    EXPECT_EQ(value(0, 0, 2, 11), "50.00");
    // Item 0 of group 0 reads "0" at the end, so bank 0 is selected again before the run ends.
    EXPECT_EQ(value(0, 0, 0, 0), "0");     // bank 0 selected again at the end
}

// A compare of one group reads that group alone, in the bank it lives in: the other bank
// is not even selected. The whole card still selects both banks.
TEST_F(SerialRuns, CompareOfOneGroupReadsItInItsBankAlone)
{
    // The device matches the project exactly, so any question would be an error. Groups 4 and 6
    // live in bank 2 as groups 1 and 3.
    qvsim::SimCard card = qvsim::BlankCard("KMQ", "0001");
    card.bank0[2] = {{10, "21"}, {11, "50.00"}};
    card.bank2[1] = {{10, "51"}, {11, "1.5"}};  // group 4
    card.bank2[3] = {{10, "41"}, {11, "6.5"}};  // group 6
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    TransferUnit u;
    u.station = 0;
    u.startCard = 1;
    TransferCard c;
    c.card = 0;
    c.model = padded("KMQ");
    c.unitText = std::string(8, '\0');
    c.groups = {{2, true, {{10, "21"}, {11, "50.00"}}, "21"},
                {4, true, {{10, "51"}, {11, "1.5"}}, "51"},
                {6, true, {{10, "41"}, {11, "6.5"}}, "41"}};
    u.cards.push_back(c);
    // The three lines that select bank 0 or bank 2 through group 0 item 0.
    const std::vector<std::string> select0{"G00\r", "I00\r", "D0\r"}, select2{"G00\r", "I00\r", "D2\r"};
    // Appends b to a copy of a, used to build each case's expected line sequence.
    auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        int first, last;
        std::vector<std::string> lines;
    };
    // The lines a compare sends to read one group of items 10 and 11.
    const std::vector<std::string> g02{"G02\r", "I10\r", "I11\r"}, g01{"G01\r", "I10\r", "I11\r"},
        g03{"G03\r", "I10\r", "I11\r"};
    // Group 2 alone never selects bank 2. Group 6 alone selects bank 2, reads it as G03 and
    // reselects bank 0. The whole card (0 to 99) reads bank 0, then bank 2 groups 1 and 3, then
    // returns to bank 0.
    const Case cases[] = {
        {"bank 0 group 2", 2, 2, plus(select0, g02)},
        {"bank 2 group 6 (sent as 3)", 6, 6, plus(plus(select2, g03), select0)},
        {"the whole card", 0, 99, plus(plus(plus(plus(plus(select0, g02), select2), g01), g03), select0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The simulator's lines accumulate across the cases, so only the lines sent after this
        // point are compared, and they must match exactly.
        const std::size_t before = lines().size();
        CompareSetup s = compareSetup();
        s.firstGroup = k.first;
        s.lastGroup = k.last;
        ScriptedQuestions q;
        q.defaultAnswer = model::AnswerAbort;
        CompareRun compare(&link, {}, u, s, q, noWaits());
        compare.Run();
        EXPECT_EQ(compare.context().result().outcome(), TransferOutcome::Finished);
        EXPECT_TRUE(q.asked().empty()) << ::testing::PrintToString(q.kinds());
        const std::vector<std::string> all = lines();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), k.lines);
    }
}

// ---- Device steps the device does not confirm ----

// A KMQ unit with a bank 0 group (2) and a bank 2 group (6, bank 2 number 3).
TransferUnit kmqUnit()
{
    TransferUnit u = qv200Unit();
    TransferCard& c = u.cards[0];
    c.model = padded("KMQ");
    c.groups.insert(c.groups.begin() + 3, {6, true, {{10, "41"}, {11, "6.5"}}, "41"});
    return u;
}

// The empty bank 2 group 3 lets the clean run write group 6.
qvsim::SimCard kmqDevice()
{
    qvsim::SimCard card = qvsim::BlankCard("KMQ", "0001");
    card.bank2[3] = {};
    return card;
}

// A QV200W device's two sub-units; the unit is the second.
std::vector<qvsim::SimCard> qv200wDevice()
{
    qvsim::SimCard first = qvsim::BlankCard("QV200W", "0001");
    qvsim::SimCard second = qvsim::BlankCard("QV200W", "0002");
    second.selector = "1";
    return {first, second};
}

TransferUnit qv200wUnit()
{
    TransferUnit u = qv200Unit();
    TransferCard& c = u.cards[0];
    c.model = padded("QV200W");
    c.unitText[0] = 1;
    c.groups.push_back({11, true, {{10, "31"}, {11, "7"}}, "31"});
    return u;
}

// Two V8RTU cards, selectors 0 and 1, for the two-card unit below.
std::vector<qvsim::SimCard> v8rtuDevice()
{
    std::vector<qvsim::SimCard> cards;
    for (const char* sel : {"0", "1"}) {
        qvsim::SimCard c = qvsim::BlankCard("V8RTU", "0009");
        c.selector = sel;
        c.baudIndex = 1;  // the runs' 9600
        cards.push_back(c);
    }
    return cards;
}

// Station 5 with two V8RTU cards. Each card's group 30 item 11 holds "1" plus its index, so the
// cards can be told apart on the device.
TransferUnit v8rtuUnit()
{
    TransferUnit u;
    u.station = 5;
    u.startCard = 0;
    u.v8rtu = u.v8rtuStation = true;
    u.cardCount = 2;
    for (int i = 0; i < 2; ++i) {
        TransferCard c;
        c.card = i;
        c.model = padded("V8RTU");
        c.unitText = std::string(8, '\0');
        c.groups = {{0, true, {{51, "xx"}, {52, "xx"}}, {}}, {30, true, {{10, "51"}, {11, "1" + std::to_string(i)}}, "51"}};
        u.cards.push_back(c);
    }
    return u;
}

// Which run a case drives.
enum class StepRoad { Download, GroupDownload, Compare };

// One device step to make fail, with the way to find its command in a clean run and what the
// failed run must leave.
struct UnconfirmedStep {
    const char* name;
    StepRoad road;
    // Plain function pointers, so each case rebuilds a fresh device and unit and one case's edits
    // never reach the next.
    std::vector<qvsim::SimCard> (*device)();
    TransferUnit (*unit)();
    int group;            // group download: the real group sent
    const char* after;    // the line before the step's command ("" any)
    const char* command;  // the step's command line
    // True takes the step's last matching line in the clean run, false its first. For example,
    // bank 0 after bank 2 is the last I00 following a G00.
    bool last;            // its last occurrence in a clean run, else its first
    qvsim::Fault fault;   // given to it on every try
    int message;
    const char* detail;
    // The device afterwards: (card, bank, group, item) -> value ("?" none).
    std::vector<std::pair<std::array<int, 4>, const char*>> device_after;
};

// Each selection and write mode off, refused or unanswered on every try, ends the run with
// the message naming it, never as finished; the device keeps what that step guards.
TEST_F(SerialRuns, UnconfirmedDeviceStepEndsTheRunWithItsMessage)
{
    // Captureless lambdas convert to the function pointers the case table needs.
    auto kmq = [] { return std::vector<qvsim::SimCard>{kmqDevice()}; };
    auto qv200 = [] { return std::vector<qvsim::SimCard>{qvsim::BlankCard("QV200", "0001")}; };
    using F = qvsim::Fault;
    // For example, "download: bank 2 refused": the device answers CNG to the first D2 after I00 on
    // all four tries. The run fails with the bank message and detail "2". Bank 0 group 2 is
    // already "50.00", bank 2 group 3 is unwritten, and write mode and bank 0 are back to "0".
    const UnconfirmedStep cases[] = {
        {"download: write mode off unanswered (I01)", StepRoad::Download, qv200, qv200Unit, 0, "G00\r", "I01\r", true, F::NoReply,
         kMsgWriteModeOffUnconfirmed, "I01", {{{0, 0, 0, 1}, "1"}, {{0, 0, 1, 11}, "100.0"}}},
        // The simulator takes a write it answers CNG: only the message tells here.
        {"download: write mode off refused (D0)", StepRoad::Download, qv200, qv200Unit, 0, "I01\r", "D0\r", true, F::Cng,
         kMsgWriteModeOffUnconfirmed, "D0", {}},
        {"download: write mode off group unanswered (G00)", StepRoad::Download, qv200, qv200Unit, 0, "", "G00\r", true, F::NoReply,
         kMsgWriteModeOffUnconfirmed, "G00", {{{0, 0, 0, 1}, "1"}}},
        {"download: bank 0 refused (D0)", StepRoad::Download, kmq, kmqUnit, 0, "I00\r", "D0\r", false, F::Cng, kMsgBankSelectUnconfirmed,
         "0", {{{0, 0, 2, 11}, "?"}, {{0, 0, 0, 1}, "0"}}},
        {"download: bank 2 refused (D2)", StepRoad::Download, kmq, kmqUnit, 0, "I00\r", "D2\r", false, F::Cng, kMsgBankSelectUnconfirmed,
         "2", {{{0, 0, 2, 11}, "50.00"}, {{0, 0, 3, 11}, "?"}, {{0, 2, 3, 11}, "?"}, {{0, 0, 0, 1}, "0"}, {{0, 0, 0, 0}, "0"}}},
        {"download: bank 0 after bank 2 unanswered (I00)", StepRoad::Download, kmq, kmqUnit, 0, "G00\r", "I00\r", true, F::NoReply,
         kMsgBankSelectUnconfirmed, "0", {{{0, 2, 3, 11}, "6.5"}, {{0, 0, 0, 1}, "0"}}},
        {"download: V8RTU card 1 refused", StepRoad::Download, v8rtuDevice, v8rtuUnit, 0, "I00\r", "D1\r", false, F::Cng,
         kMsgCardSelectUnconfirmed, "1", {{{0, 0, 30, 11}, "10"}, {{1, 0, 30, 11}, "?"}, {{0, 0, 0, 1}, "0"}}},
        {"download: QV200W sub-unit 1 unanswered", StepRoad::Download, qv200wDevice, qv200wUnit, 0, "I00\r", "D1\r", false, F::NoReply,
         kMsgSubUnitSelectUnconfirmed, "1", {{{1, 0, 11, 11}, "?"}, {{0, 0, 11, 11}, "?"}}},
        {"group download: bank 2 refused", StepRoad::GroupDownload, kmq, kmqUnit, 6, "I00\r", "D2\r", false, F::Cng,
         kMsgBankSelectUnconfirmed, "2", {{{0, 0, 3, 11}, "?"}, {{0, 2, 3, 11}, "?"}}},
        {"group download: V8RTU card 1 unanswered", StepRoad::GroupDownload, v8rtuDevice, v8rtuUnit, 30, "I00\r", "D1\r", false,
         F::NoReply, kMsgCardSelectUnconfirmed, "1", {{{1, 0, 30, 11}, "?"}, {{0, 0, 30, 11}, "?"}}},
        {"group download: QV200W sub-unit 1 refused", StepRoad::GroupDownload, qv200wDevice, qv200wUnit, 11, "I00\r", "D1\r", false,
         F::Cng, kMsgSubUnitSelectUnconfirmed, "1", {{{1, 0, 11, 11}, "?"}, {{0, 0, 11, 11}, "?"}}},
        {"compare: bank 2 refused", StepRoad::Compare, kmq, kmqUnit, 0, "I00\r", "D2\r", false, F::Cng, kMsgBankSelectUnconfirmed, "2",
         {{{0, 0, 0, 0}, "0"}}},
        {"compare: bank 0 unanswered", StepRoad::Compare, kmq, kmqUnit, 0, "I00\r", "D0\r", false, F::NoReply, kMsgBankSelectUnconfirmed,
         "0", {}},
        {"compare: QV200W sub-unit 1 refused", StepRoad::Compare, qv200wDevice, qv200wUnit, 0, "I00\r", "D1\r", false, F::Cng,
         kMsgSubUnitSelectUnconfirmed, "1", {}},
    };
    for (const UnconfirmedStep& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a fresh unit and run each time so the clean run and the faulted run send the same
        // lines up to the step. It returns the run's outcome, message and detail, and expects the
        // link closed.
        auto runOnce = [&](ScriptedQuestions& q) {
            TransferUnit unit = c.unit();
            std::unique_ptr<TransferRun> run;
            if (c.road == StepRoad::Download) {
                run = std::make_unique<DownloadRun>(link, unit, downloadSetup(), q, noWaits());
            } else if (c.road == StepRoad::Compare) {
                // An empty bus API, so the compare goes over serial only.
                run = std::make_unique<CompareRun>(&link, BusApi{}, unit, compareSetup(), q, noWaits());
            } else {
                // The group of the last card (the V8RTU's second).
                TransferCard card = unit.cards.back();
                GroupDownloadSetup s;
                s.portName = server->devicePath();
                // A nonzero Bank2Number marks a bank 2 group, which is sent under that number:
                // group 6 gives bank2 true and shown group 3.
                s.bank2 = Bank2Number(c.group) != 0;
                s.shownGroup = s.bank2 ? Bank2Number(c.group) : c.group;
                s.station = unit.station;
                s.cardCount = unit.cardCount;
                // A missing group is reported without stopping the loop, and the card is left as
                // it was.
                const TransferGroup* g = card.find(c.group);
                EXPECT_NE(g, nullptr);
                if (g) card.groups = {*g};
                run = std::make_unique<GroupDownloadRun>(link, card, s, q, noWaits());
            }
            run->Run();
            EXPECT_FALSE(link.isOpen());
            return std::make_tuple(run->context().result().outcome(), run->context().result().messageId(),
                                   run->context().result().detail());
        };
        // A clean run tells where the step's command goes.
        ASSERT_NO_FATAL_FAILURE(serve(c.device()));
        {
            ScriptedQuestions q;
            q.defaultAnswer = model::AnswerSkip;
            const auto [outcome, message, detail] = runOnce(q);
            ASSERT_EQ(outcome, TransferOutcome::Finished) << message << " " << detail;
        }
        const std::vector<std::string> clean = lines();
        // Walks the clean lines for the command, keeping only matches whose previous line equals
        // after when after is set. It stops at the first match unless last is set, in which case
        // it keeps the final one.
        int before = -1;
        for (int i = 0; i < static_cast<int>(clean.size()); ++i) {
            if (clean[static_cast<std::size_t>(i)] != c.command) continue;
            if (*c.after && (i == 0 || clean[static_cast<std::size_t>(i - 1)] != c.after)) continue;
            before = i;
            if (!c.last) break;
        }
        ASSERT_GE(before, 0) << ::testing::PrintToString(clean);

        // A fresh simulator lets the faulted run start from the same blank device.
        ASSERT_NO_FATAL_FAILURE(serve(c.device()));
        // The clean run's index tells how many lines to let through unfaulted, so the case's fault
        // falls on the next four lines. With the step first (index 0) nothing needs letting
        // through.
        if (before > 0) server->injectFault(qvsim::Fault::None, before);
        server->injectFault(c.fault, 4);
        ScriptedQuestions q;
        const auto [outcome, message, detail] = runOnce(q);
        EXPECT_EQ(outcome, TransferOutcome::Failed);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(detail, c.detail);
        // No question stands for the step (the compare still shows its differences).
        std::vector<std::string> kinds = q.kinds();
        kinds.erase(std::remove(kinds.begin(), kinds.end(), "compare"), kinds.end());
        EXPECT_TRUE(kinds.empty()) << ::testing::PrintToString(kinds);
        // The step was sent on each of its tries.
        const std::vector<std::string> l = lines();
        // Asserted first so the four-line slice below stays inside the list.
        ASSERT_GE(l.size(), static_cast<std::size_t>(before + 4));
        EXPECT_EQ(std::vector<std::string>(l.begin() + before, l.begin() + before + 4),
                  std::vector<std::string>(4, c.command));
        // Each listed location must hold its value after the failure, "?" meaning never written.
        for (const auto& [where, expected] : c.device_after)
            EXPECT_EQ(value(where[0], where[1], where[2], where[3]), expected)
                << where[0] << " " << where[1] << " " << where[2] << "." << where[3];
    }
}

TEST(DownloadBounds, AboveNinetyNineDoesNotStart)
{
    struct Case {
        int b[4];
        bool ok;
    };
    // Each bound must lie in 0 to 99. 99 in all four passes, while 100 anywhere or -1 anywhere
    // refuses to start.
    for (const Case& c : {Case{{0, 99, 0, 99}, true}, Case{{0, 100, 0, 99}, false}, Case{{5, 7, 0, 100}, false},
                          Case{{-1, 9, 0, 9}, false}, Case{{99, 99, 99, 99}, true}}) {
        DownloadSetup s;
        s.bank0First = c.b[0];
        s.bank0Last = c.b[1];
        s.bank2First = c.b[2];
        s.bank2Last = c.b[3];
        EXPECT_EQ(ValidDownloadBounds(s), c.ok) << c.b[0] << " " << c.b[1] << " " << c.b[2] << " " << c.b[3];
    }
}

TEST(TransferResultValue, TheFirstEndStays)
{
    TransferResult r;
    EXPECT_FALSE(r.ended());
    // The first Set ends the result and returns true. A later Set returns false and changes
    // neither outcome nor message.
    EXPECT_TRUE(r.Set(TransferOutcome::Failed, 8300));
    EXPECT_FALSE(r.Set(TransferOutcome::Finished));
    EXPECT_EQ(r.outcome(), TransferOutcome::Failed);
    EXPECT_EQ(r.messageId(), 8300);
}

// ---- Over the simulated bus ----

class BusCompare : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh bus simulator with one card, station 1 card 0, holding group 1 items 10 and 11
        // with the project's values.
        vuken_sim_reset();
        vuken_sim_add_card(1, 0);
        vuken_sim_set_item(1, 0, 1, 10, "01");
        vuken_sim_set_item(1, 0, 1, 11, "100.0");
        unit.station = 1;
        unit.startCard = 1;
        TransferCard c = qv200Card();
        c.groups = {c.groups[1]};
        // Drops item 12 so the compare reads items 10 and 11 only, both present on the device.
        c.groups[0].items.pop_back();
        unit.cards.push_back(c);
        setup.bus = true;
        // A bus not ready for a thousand cycles outlasts these five ticks and ends the run.
        setup.busNotReadyTicks = 5;
    }
    void TearDown() override { vuken_sim_reset(); }

    TransferOutcome run(ScriptedQuestions& q)
    {
        // No serial link is given, so the compare goes over the bus API alone.
        CompareRun r(nullptr, LinkTestAccess::Bus(), unit, setup, q, noWaits());
        r.Run();
        messageId = r.context().result().messageId();
        return r.context().result().outcome();
    }

    // Counts reads of one group 1 item in the bus journal. Each matching entry adds 1 through the
    // bool-to-long conversion.
    long readsOf(int item) const
    {
        long n = 0;
        for (long i = 0; i < vuken_sim_journal_size(); ++i) {
            VukenJournalEntry e{};
            vuken_sim_journal_entry(i, &e);
            n += e.operation == VUKEN_OP_READ && e.group == 1 && e.item == item;
        }
        return n;
    }

    TransferUnit unit;
    CompareSetup setup;
    int messageId = 0;
};

TEST_F(BusCompare, ThreeFailedReadsRetrySilentlyTheFourthAsks)
{
    // Three failures and a fourth read that succeeds: four reads and no question.
    vuken_sim_fail_item_times(1, 0, 1, 11, VUKEN_ERR_NO_ITEM, 3);
    ScriptedQuestions q;
    EXPECT_EQ(run(q), TransferOutcome::Finished);
    EXPECT_TRUE(q.asked().empty());
    EXPECT_EQ(readsOf(11), 4);

    // The journal is not reset between runs, so this run's five reads of item 11 add to the
    // earlier four. Four failing reads come before the one "comm" question, then one more read
    // follows it.
    vuken_sim_fail_item_times(1, 0, 1, 11, VUKEN_ERR_NO_ITEM, 4);
    EXPECT_EQ(run(q), TransferOutcome::Finished);
    ASSERT_EQ(q.kinds(), std::vector<std::string>{"comm"});
    EXPECT_EQ(q.asked()[0].device, "(((((  Group:01 Item:11  )))))");
    EXPECT_EQ(readsOf(11), 4 + 5);
    // The bus is closed again once the run has ended.
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
}

TEST_F(BusCompare, ABusThatNeverComesUpIsShown)
{
    // The bus stays not ready far past busNotReadyTicks, so the run fails with the bus message and
    // never touches an item.
    vuken_sim_not_ready_cycles(1000);
    ScriptedQuestions q;
    EXPECT_EQ(run(q), TransferOutcome::Failed);
    EXPECT_EQ(messageId, kMsgBusNotReadyTransfer);
    EXPECT_EQ(vuken_sim_journal_size(), 0);
}

TEST_F(BusCompare, DifferenceShowsBothValues)
{
    // The device holds "99.0" against the project's "100.0", so exactly one compare question shows
    // both values.
    vuken_sim_set_item(1, 0, 1, 11, "99.0");
    ScriptedQuestions q;
    EXPECT_EQ(run(q), TransferOutcome::Finished);
    ASSERT_EQ(q.kinds(), std::vector<std::string>{"compare"});
    EXPECT_EQ(q.asked()[0].device, "99.0");
    EXPECT_EQ(q.asked()[0].project, "100.0");
}

// ---- The network download cut short ----

class BusDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh bus simulator with one card, and a block code for each of the card's groups 0,
        // 1, 2 and 81.
        vuken_sim_reset();
        vuken_sim_add_card(1, 0);
        unit.station = 1;
        unit.startCard = 1;
        unit.cards.push_back(qv200Card());
        setup.busNotReadyTicks = 5;
        setup.blockCodes[0] = "00SYS";
        setup.blockCodes[1] = "01CTL";
        setup.blockCodes[2] = "21ABC";
        setup.blockCodes[81] = "81SEQ";
    }
    void TearDown() override { vuken_sim_reset(); }

    TransferOutcome run(ScriptedQuestions& q, std::function<void(const TransferProgress&)> progress = {})
    {
        NetDownloadRun r(bus, unit, setup, q, noWaits());
        // The optional progress callback is moved into the run's context before Run, so it sees
        // every group the run reports.
        r.context().progress = std::move(progress);
        r.Run();
        messageId = r.context().result().messageId();
        detail = r.context().result().detail();
        return r.context().result().outcome();
    }

    static std::string item(int station, int card, int group, int item)
    {
        char text[32] = {};
        // Returns "?" when the simulator reports no such item, to match value() in the serial
        // tests.
        return vuken_sim_get_item(station, card, group, item, text, sizeof text) < 0 ? "?" : text;
    }

    // Counts every write in the bus journal, whatever its address.
    static long writes()
    {
        long n = 0;
        for (long i = 0; i < vuken_sim_journal_size(); ++i) {
            VukenJournalEntry e{};
            vuken_sim_journal_entry(i, &e);
            n += e.operation == VUKEN_OP_WRITE;
        }
        return n;
    }

    TransferUnit unit;
    NetDownloadSetup setup;
    BusApi bus = LinkTestAccess::Bus();
    int messageId = 0;
    std::string detail;
};

// A bus lost in the middle leaves the card holding part of the download: the user is told
// so, and whether its download mode could still be switched off.
TEST_F(BusDownload, BusLostMidwayTellsOfThePartialDownload)
{
    struct Case {
        const char* name;
        long notReadyCycles;  // after the loss: cycles the bus stays down
        int message;
        const char* mode;     // the card's download mode afterwards
    };
    // The bus is lost as group 2 starts. If it stays down, the download mode cannot be switched
    // off and stays "1". If it comes back on the next cycle, the mode goes to "0" and only the
    // partial download is told.
    for (const Case& c : {Case{"the bus stays down", 1000, kMsgNetDownloadPartialModeOn, "1"},
                          Case{"a cycle brings it back", 0, kMsgNetDownloadPartial, "0"}}) {
        SCOPED_TRACE(c.name);
        vuken_sim_reset();
        vuken_sim_add_card(1, 0);
        ScriptedQuestions q;
        bool lost = false;
        const TransferOutcome outcome = run(q, [&](const TransferProgress& p) {
            // The lost flag makes the loss happen once, at the first report of group 2.
            if (p.group != 2 || lost) return;
            lost = true;
            vuken_sim_not_ready_cycles(c.notReadyCycles);
            kilnbus_close();
        });
        EXPECT_TRUE(lost);
        EXPECT_EQ(outcome, TransferOutcome::Failed);
        EXPECT_EQ(messageId, c.message);
        EXPECT_TRUE(q.asked().empty()) << ::testing::PrintToString(q.kinds());
        EXPECT_EQ(item(1, 0, 1, 11), "100.0");  // written before the loss
        EXPECT_EQ(item(1, 0, 2, 11), "?");
        EXPECT_EQ(item(1, 0, 0, 1), c.mode);
    }
    // A bus that never came up wrote nothing: it says so, and no more.
    vuken_sim_reset();
    vuken_sim_add_card(1, 0);
    vuken_sim_not_ready_cycles(1000);
    ScriptedQuestions q;
    EXPECT_EQ(run(q), TransferOutcome::Failed);
    EXPECT_EQ(messageId, kMsgBusNotReadyTransfer);
    EXPECT_EQ(writes(), 0);
}

// A write the unit refuses four times asks the user (Skip tries again, Abort ends); after an
// Abort the download mode is switched off when the unit took anything, and a mode off it
// refuses too is told as a partial download still in download mode.
TEST_F(BusDownload, RefusedStepsAskThenEndWithTheModeOffTold)
{
    struct Case {
        const char* name;
        bool groupMode;
        int group, item;          // the write refused
        const char* data;         // only with this text ("" any)
        TransferOutcome outcome;
        int message;
        const char* mode;         // the unit's download mode afterwards ("?" none)
    };
    // Refusing the mode-on write means nothing was taken, so the run just aborts and the mode is
    // never written ("?"). Refusing mode off leaves the mode on and fails as a partial download.
    // Refusing a card item aborts and still switches the mode off.
    const Case cases[] = {
        {"download mode on", false, 0, 1, "1", TransferOutcome::Aborted, 0, "?"},
        {"download mode off", false, 0, 1, "0", TransferOutcome::Failed, kMsgNetDownloadPartialModeOn, "1"},
        {"an item of the card", false, 1, 11, "", TransferOutcome::Aborted, 0, "0"},
        {"group download: the V8RTU card selection", true, 0, 0, "", TransferOutcome::Aborted, 0, "0"},
        {"group download: download mode off", true, 0, 1, "0", TransferOutcome::Failed, kMsgNetDownloadPartialModeOn, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vuken_sim_reset();
        vuken_sim_add_card(1, 0);
        // The unit is rebuilt for each case because the group-mode cases changed it.
        unit = {};
        unit.station = 1;
        unit.startCard = 1;
        unit.cards.push_back(qv200Card());
        if (c.groupMode) {
            unit.v8rtu = true;
            unit.cardCount = 1;
            unit.cards[0].model = padded("V8RTU");
            unit.cards[0].groups = {unit.cards[0].groups[1]};
            // The station's remote card already holds the card and is out of download mode.
            vuken_sim_set_item(1, 0, 0, 1, "0");
            vuken_sim_set_item(1, 0, 0, 52, "1");
        }
        setup.groupMode = c.groupMode;
        const Case* now = &c;
        bus = LinkTestAccess::Bus();
        // Refuses the write this case names, matching its text only when data is set, and passes
        // everything else to rw_dcs_items. It captures a pointer to the current case because the
        // function is kept in the fixture's bus.
        bus.items = [now](int operation, int address, BusItemRequest* request, char** reply) {
            if (operation == VUKEN_OP_WRITE && request && request->group == now->group && request->item == now->item &&
                (!*now->data || std::strcmp(request->data, now->data) == 0))
                return static_cast<int>(VUKEN_ERR_NO_ITEM);
            return rw_dcs_items(operation, address, request, reply);
        };
        ScriptedQuestions q;
        // Every question is answered Abort, and exactly one "comm" question is expected.
        q.defaultAnswer = model::AnswerAbort;
        EXPECT_EQ(run(q), c.outcome);
        EXPECT_EQ(messageId, c.message);
        ASSERT_EQ(q.kinds(), std::vector<std::string>{"comm"});
        char where[40];
        // The expected device text names the refused step: group 1 item 11 gives "(((((  Group:01
        // Item:11  )))))".
        std::snprintf(where, sizeof where, "(((((  Group:%02d Item:%02d  )))))", c.group, c.item);
        EXPECT_EQ(q.asked()[0].device, where);
        EXPECT_EQ(item(1, 0, 0, 1), c.mode);
    }
}

// The check of a V8RTU station's remote card ends the download when a step of it fails,
// before any card is written, and leaves the remote card out of download mode.
TEST_F(BusDownload, RemoteCardCheckThatFailsEndsTheDownload)
{
    struct Case {
        const char* name;
        const char* held;  // the remote card's card count ("" none: its read fails)
        bool countWriteFails;
    };
    // The remote card's card count is missing, so its read fails, or it is present and its write
    // is refused. Both must end before any card is written.
    for (const Case& c : {Case{"card count not readable", "", false}, Case{"card count not written", "1", true}}) {
        SCOPED_TRACE(c.name);
        vuken_sim_reset();
        // Station 1 is an RTU station with two cards. Card 0 is out of download mode.
        vuken_sim_set_rtu_station(1);
        vuken_sim_add_card(1, 0);
        vuken_sim_add_card(1, 1);
        vuken_sim_set_item(1, 0, 0, 1, "0");
        if (*c.held) vuken_sim_set_item(1, 0, 0, 52, c.held);
        bus = LinkTestAccess::Bus();
        if (c.countWriteFails)
            bus.items = [](int operation, int address, BusItemRequest* request, char** reply) {
                if (operation == VUKEN_OP_WRITE && request && request->group == 0 && request->item == 52)
                    return static_cast<int>(VUKEN_ERR_NO_ITEM);
                return rw_dcs_items(operation, address, request, reply);
            };
        unit = {};
        unit.station = 1;
        unit.startCard = 0;
        unit.v8rtu = unit.v8rtuStation = true;
        unit.cardCount = 2;
        for (int i = 0; i < 2; ++i) {
            TransferCard card;
            card.card = i;
            card.model = padded("V8RTU");
            card.groups = {{30, true, {{10, "51"}, {11, "1" + std::to_string(i)}}, "51"}};
            unit.cards.push_back(card);
        }
        // Group 30 is the only group of either card, so it needs a block code.
        setup.blockCodes[30] = "51ABC";
        ScriptedQuestions q;
        EXPECT_EQ(run(q), TransferOutcome::Failed);
        EXPECT_EQ(messageId, kMsgRemoteCardUnconfirmed);
        // The detail is "2" in both cases, the same as the unit's card count.
        EXPECT_EQ(detail, "2");
        EXPECT_EQ(item(1, 0, 30, 11), "?");
        EXPECT_EQ(item(1, 1, 30, 11), "?");
        // Neither card got group 30, and the remote card's download mode is left at "0".
        EXPECT_EQ(item(1, 0, 0, 1), "0");
    }
}

}  // namespace
}  // namespace kravin::online

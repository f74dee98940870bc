// The upload and the network download runs against the controller simulator and the
// simulated bus, with no waits; the value conversion on its own.
#include "KRAVinA.h"
#include "link_test_access.h"
#include "net_download_run.h"
#include "scripted_questions.h"
#include "served_qvsim.h"
#include "shipped_upload.h"
#include "upload_model.h"
#include "upload_run.h"
#include "upload_devices.h"

#include "serial_link.h"
#include "settings.h"
#include "vuken_sim.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include <memory>

namespace kravin::online {
namespace {

using namespace std::chrono_literals;
using test::ScriptedQuestions;

// Pads or cuts a model name to eight characters with blanks, the form in which models are stored
// and compared, so "QV200" becomes "QV200   " (five letters and three blanks).
std::string blankPadded(std::string m)
{
    m.resize(8, ' ');
    return m;
}

// Builds an item definition from its type and, if given, its name and range text; both default to
// empty so a case states only what its conversion depends on.
UploadItemDef def(const char* type, const char* name = "", const char* range = "") { return {type, name, range}; }

// Each case gives a raw reply, the group and item it came from, and the item's definition. The
// expected texts show the marker before the value dropped: "D0042" as INT4 is kept as "42", and
// "AB:7.5" as FLOAT2 is kept as "7.50".
TEST(UploadConversion, ValuesTakeTheProjectsForm)
{
    struct Case {
        const char* reply;
        int group, item;
        UploadItemDef def;
        // A null entry means the conversion must refuse the reply.
        const char* stored;  // nullptr: refused
    };
    // Floats are rounded to the digits their type names: "12.3456" is kept as "12.35" under FLOAT2
    // and as "12.3456" under FLOAT4. A FLAG with quoted choices takes the number of the matching
    // choice, so "ON" gives "1". A STEP must be six characters: "*" and "0001" are refused.
    const Case cases[] = {
        {"D12.3456", 1, 11, def("FLOAT2"), "12.35"},
        {"D12.3456", 1, 11, def("FLOAT4"), "12.3456"},
        {"D-0.05", 1, 11, def("FLOAT1"), "-0.1"},
        {"AB:7.5", 1, 11, def("FLOAT2"), "7.50"},
        {"D0042", 1, 11, def("INT4"), "42"},
        {"D-7", 1, 11, def("INT2"), "-7"},
        {"D16", 1, 11, def("FACTORIAL"), "16"},
        {"D4x", 1, 11, def("INT4"), nullptr},
        {"DON", 1, 2, def("FLAG", "\"0:OFF,1:ON\"Operation"), "1"},
        {"D0", 1, 2, def("FLAG", "\"0:OFF,1:ON\"Operation"), "0"},
        {"DMAYBE", 1, 2, def("FLAG", "\"0:OFF,1:ON\"Operation"), nullptr},
        // A FLAG without choices (a CDI's inputs) holds a character of its range.
        {"D1", 11, 20, def("FLAG", "Input 1", "0;1"), "1"},
        {"D0", 11, 20, def("FLAG", "Input 1", "0;1"), "0"},
        {"D2", 11, 20, def("FLAG", "Input 1", "0;1"), nullptr},
        {"D01", 11, 20, def("FLAG", "Input 1", "0;1"), nullptr},
        {"DX", 11, 20, def("FLAG", "Input 1"), "X"},  // no range: as it is
        {"D123456789012", 1, 11, def("FLOAT4"), nullptr},  // "%.4f" wider than 16
        {"DABC", 1, 11, def("FLOAT2"), nullptr},
        {"D", 1, 11, def("FLOAT2"), ""},                    // empty stays empty
        {"D130001", 85, 11, def("STEP"), "130001"},
        {"D*", 85, 12, def("STEP"), nullptr},               // a step shorter than six
        {"D*****9", 85, 12, def("STEP"), "******"},
        {"D0001", 85, 12, def("STEP"), nullptr},
        {"D  QV200", 0, 97, def("CHAR08"), "QV200"},
        {"DTAG-1", 1, 0, def("CHAR08"), "TAG-1"},
    };
    // Each case is checked on its own; `why` is read only in failure messages and in the refusal
    // check.
    for (const Case& c : cases) {
        std::string why;
        // The last argument receives the reason when the reply is refused.
        const std::optional<std::string> v = ConvertUploadValue(c.reply, c.group, c.item, c.def, &why);
        // A case that expects a stored text must convert, and the result must be exactly that
        // text.
        if (c.stored) {
            ASSERT_TRUE(v) << c.reply << " " << c.def.type << ": " << why;
            EXPECT_EQ(*v, c.stored) << c.reply << " " << c.def.type;
        } else {
            // A refusal must give no value and a non-empty reason, so every refused reply can be
            // explained to the user.
            EXPECT_FALSE(v) << c.reply << " " << c.def.type << " gave " << v.value_or("");
            EXPECT_FALSE(why.empty());
        }
    }
}

// Display names come back padded to eight characters. The expectations show a "TQ" prefix added to
// "NK-1" and a hyphen put into "TQNH2". SpecialCardName gives an empty text for a code and flag
// pair with no special card, such as 14 without the flag or 16 with it.
TEST(UploadConversion, CardNames)
{
    EXPECT_EQ(UploadDisplayName("TQNH2"), "TQN-H2  ");
    EXPECT_EQ(UploadDisplayName("NK-1    "), "TQNK-1  ");
    EXPECT_EQ(UploadDisplayName("QV200   "), "QV200   ");
    EXPECT_EQ(SpecialCardName(24, false), "TQNH2   ");
    EXPECT_EQ(SpecialCardName(24, true), "TQGH2   ");
    EXPECT_EQ(SpecialCardName(14, true), "TQGV2   ");
    EXPECT_EQ(SpecialCardName(14, false), "");
    EXPECT_EQ(SpecialCardName(16, true), "");
}

// A fixture for upload runs against the served controller simulator. SetUp loads the card-kind
// masters from the sample tables so that setups and expected versions draw on the same data.
class UploadRuns : public ::testing::Test, protected test::ServedQvsim {
protected:
    // The path is given with a trailing slash, as the loader is called with a folder followed by
    // "/".
    void SetUp() override { model::LoadCardKindMasters(masters, KRAVIN_SAMPLE_TABLES "/"); }


    // Builds a setup for station 2, card 1, at baud index 1, over the serial link unless `bus` is
    // set. The port is filled only after `serve` has started a server. The shipped tables and
    // masters are taken from the fixture's masters.
    UploadSetup setup(bool bus = false)
    {
        UploadSetup s;
        s.bus = bus;
        if (server) s.portName = server->devicePath();
        s.baudIndex = 1;
        s.station = 2;
        s.card = 1;
        test::UseShippedTables(s, masters);
        return s;
    }

    // Creates the run on the fixture's link and scripted questions, runs it to its end in the
    // calling thread, and returns it so the test can read its result and staging. An empty BusApi
    // means the serial path.
    std::unique_ptr<UploadRun> run(UploadSetup s, BusApi bus = {})
    {
        auto r = std::make_unique<UploadRun>(&link, bus, std::move(s), questions, TransferTiming{});
        r->Run();
        return r;
    }

    // Loaded once per test in SetUp; setups copy them, so a test may change its setup's copy
    // freely.
    model::CardKindMasters masters;
    // Answers are taken in the order queued with `answer`; `defaultAnswer` covers any question
    // beyond the queue.
    ScriptedQuestions questions;
};

// An empty slot with a default card: the run must create the unit and stage its model, version,
// block codes and item values as read from the device.
TEST_F(UploadRuns, AnEmptySlotCreatesTheUnitFromTheDevice)
{
    qvsim::SimCard card = qvsim::DefaultCard();
    card.sampleBlocks = false;  // a group holds only the items it lists
    card.bank0[1].erase(2);  // two items the card lacks
    card.bank0[1].erase(3);
    // A float value stored on the device, expected back unchanged as "12.5" in the staging.
    card.bank0[1][7] = "12.5";
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    // One Skip All covers every missing item, so exactly one "missing" question is expected at the
    // end of the test.
    questions.answer(model::AnswerSkipAll);
    auto r = run(setup());
    // The message id is printed if the run did not finish, to show why.
    ASSERT_EQ(r->context().result().outcome(), TransferOutcome::Finished) << r->context().result().messageId();
    const UploadStaging& s = r->staging();
    EXPECT_TRUE(s.created);
    EXPECT_EQ(s.model, "QV200   ");
    EXPECT_EQ(s.version, "1.00");
    EXPECT_EQ(s.blockCodes[0], "00SYS");
    EXPECT_EQ(s.blockCodes[1], "01CTL");
    EXPECT_EQ(s.blockCodes[2], "21BCA");
    EXPECT_EQ(s.items.at({1, 7}), "12.5");
    EXPECT_EQ(s.items.at({1, 10}), "01");   // the block number
    EXPECT_EQ(s.items.at({2, 11}), "0000");
    EXPECT_EQ(s.blockCodes[3], "");         // item 10 "**": no block
    // Item 1.2 was erased from the device's group 1, so the run skipped it rather than staging an
    // empty value.
    EXPECT_EQ(s.items.count({1, 2}), 0u);  // missing on the device: not staged
    const std::vector<std::string> kinds = questions.kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "missing"), 1);  // Skip All asks once
    // The serial port must be closed once the run ends, whatever the outcome.
    EXPECT_FALSE(link.isOpen());
}

// An existing unit whose model, version and block codes come from the setup. The test checks
// number forms and where the sequence group's steps end.
TEST_F(UploadRuns, SequenceEndAndIntegersAndFloats)
{
    // A blank card holds only the groups it is given.
    qvsim::SimCard card = qvsim::BlankCard("QV200", "0001");
    card.bank0[1] = {{10, "01"}, {3, "F"}, {5, "0016"}, {6, "0042"}, {7, "12.3456"}};
    // Group 85 is a sequence: step 15 is "000000", and the expectations below show the reading
    // stop there, with step 16's "130002" never fetched.
    card.bank0[85] = {{10, "95"}, {11, "130001"}, {12, "030000"}, {13, "050000"}, {14, "130003"}, {15, "000000"}, {16, "130002"}};
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    UploadSetup s = setup();
    // With newUnit false the run uses the given model, version and block codes instead of creating
    // a unit.
    s.newUnit = false;
    s.model = blankPadded("QV200");
    s.version = "1.00";
    s.blockCodes[0] = "00SYS";
    s.blockCodes[1] = "01CTL";
    // Every question, such as one for an item the device lacks, is answered Skip.
    questions.defaultAnswer = model::AnswerSkip;
    auto r = run(s);
    ASSERT_EQ(r->context().result().outcome(), TransferOutcome::Finished) << r->context().result().messageId()
                                                                          << r->context().result().detail();
    const UploadStaging& st = r->staging();
    EXPECT_EQ(st.items.at({1, 6}), "42");     // INT2 0042
    EXPECT_EQ(st.items.at({1, 7}), "12.3");   // FLOAT1
    EXPECT_EQ(st.items.at({1, 5}), "16");     // FACTORIAL
    EXPECT_EQ(st.items.at({1, 3}), "F");      // HEX_FLAG kept
    EXPECT_EQ(st.blockCodes[85], "95SEQ");
    EXPECT_EQ(st.items.at({85, 15}), "000000");
    // Every step after the end of the sequence is staged as "******", up to item 99.
    for (int i = 16; i < 100; ++i) EXPECT_EQ(st.items.at({85, i}), "******") << i;
    // The device's later step was never asked.
    bool in85 = false;
    // Tracks whether the last group selection was G85. Any I16 request inside that group would
    // mean the step after the end was asked for.
    for (const std::string& line : server->receivedLines()) {
        if (line[0] == 'G') in85 = line == "G85\r";
        EXPECT_FALSE(in85 && line == "I16\r");
    }
}

// Runs twice with card type code 24: once without group 98 on the device and once with it. This
// matches SpecialCardName(24, false) giving "TQNH2" and SpecialCardName(24, true) giving "TQGH2".
TEST_F(UploadRuns, SpecialCodeAskedByGroup98)
{
    for (bool present : {false, true}) {
        qvsim::SimCard card = qvsim::BlankCard("QV200", "0001");
        card.bank0[0][96] = "24";
        card.bank0[0][99] = "1.00";
        // With blank off, the card answers only the groups it lists, so erasing 98 makes the group
        // absent.
        if (!present) card.blank = false;  // only the groups it lists
        if (!present) card.bank0.erase(98);
        ASSERT_NO_FATAL_FAILURE(serve({card}));
        UploadSetup s = setup();
        // The sample masters know no TQ cards: give this run's copy the two kinds.
        for (const char* name : {"TQNH2", "TQGH2"}) {
            // Finds the first empty name slot from index 1, so the two names take free slots in
            // this setup's copy without touching the fixture's masters.
            int k = 1;
            while (!s.masters.card.name[static_cast<std::size_t>(k)].empty()) ++k;
            s.masters.card.name[static_cast<std::size_t>(k)] = blankPadded(name);
            // Each added kind gets "1.00" as its first listed version.
            s.masters.card.versions[static_cast<std::size_t>(k)][0] = "1.00";
        }
        std::string described;
        // Records the model the run asks to describe and returns a one-block model info, so the
        // run needs no table files for these kinds. The recorded name has no padding blanks.
        s.describe = [&described](const std::string& model, const std::string&) {
            described = model;
            UploadModelInfo info;
            info.validCodes[0] = {"00SYS"};
            info.blocks["00SYS"][11] = def("INT4", "Scan counter");
            return std::optional<UploadModelInfo>(info);
        };
        auto r = run(s);
        ASSERT_EQ(r->context().result().outcome(), TransferOutcome::Finished) << r->context().result().messageId();
        EXPECT_EQ(r->staging().model, present ? "TQGH2   " : "TQNH2   ");
        EXPECT_EQ(described, present ? "TQGH2" : "TQNH2");
        const auto lines = server->receivedLines();
        // G98 is sent in both runs, so the run asks for group 98 whether or not the device has it.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "G98\r"), lines.end());
        // Closes the port before the next pass serves a new simulator.
        link.CloseComPort();
    }
}

// Version 9.99 is in no list, so the first question is of kind "version". Skip forces the run on,
// and the staged version becomes the first version the masters list for QV200.
TEST_F(UploadRuns, UnlistedVersionForcedOrCancelled)
{
    qvsim::SimCard card = qvsim::DefaultCard();
    card.bank0[0][99] = "9.99";
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    // Queued answers are used in order: the version question first, then the first missing item.
    questions.answer(model::AnswerSkip);     // Forced Execute
    questions.answer(model::AnswerSkipAll);  // the missing items
    auto forced = run(setup());
    ASSERT_EQ(forced->context().result().outcome(), TransferOutcome::Finished);
    EXPECT_EQ(forced->staging().version, masters.card.versions[static_cast<std::size_t>(masters.card.find("QV200"))][0]);
    EXPECT_EQ(questions.kinds().front(), "version");

    // The second run answers the version question with Abort, which cancels the run with no
    // message.
    questions.answer(model::AnswerAbort);  // Cancel
    auto cancelled = run(setup());
    EXPECT_EQ(cancelled->context().result().outcome(), TransferOutcome::Aborted);
    EXPECT_EQ(cancelled->context().result().messageId(), 0);  // no message
}

// Three failures by type code: "77" is unknown, "7" is refused as a device value, and "16" meets a
// controller that never replies. Each run must fail with its message and close the link.
TEST_F(UploadRuns, UnknownCodeBadTypeAndNoReplyFail)
{
    struct Case {
        const char* type;
        bool silent;
        int message;
    };
    // In the third case the code itself is valid; the failure comes from the standing no-reply
    // fault.
    const Case cases[] = {{"77", false, kMsgUnknownCardType}, {"7", false, kMsgBadDeviceValue},
                          {"16", true, kMsgUploadCommError}};
    for (const Case& c : cases) {
        qvsim::SimCard card = qvsim::DefaultCard();
        card.bank0[0][96] = c.type;
        ASSERT_NO_FATAL_FAILURE(serve({card}));
        // The fault stays for the whole run, so the first request already gets no answer.
        if (c.silent) server->setStandingFault(qvsim::Fault::NoReply);
        auto r = run(setup());
        EXPECT_EQ(r->context().result().outcome(), TransferOutcome::Failed) << c.type;
        EXPECT_EQ(r->context().result().messageId(), c.message) << c.type;
        EXPECT_FALSE(link.isOpen());
    }
}

// Abort at a question and a stop request from the progress callback both end the run before it
// finishes. Abort reports kMsgUploadStopped; Stop reports no message.
TEST_F(UploadRuns, StopAndAbortEndWithoutAFinishedStaging)
{
    qvsim::SimCard card = qvsim::DefaultCard();
    card.sampleBlocks = false;  // a group holds only the items it lists
    card.bank0[1].erase(2);
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    // Item 1.2 is missing, so the first question is about it, and Abort ends the run there.
    questions.answer(model::AnswerAbort);  // the first missing item
    auto aborted = run(setup());
    EXPECT_EQ(aborted->context().result().outcome(), TransferOutcome::Aborted);
    EXPECT_EQ(aborted->context().result().messageId(), kMsgUploadStopped);

    // Built directly instead of through `run`, because the progress callback has to be set before
    // Run starts.
    UploadRun stopped(&link, {}, setup(), questions, TransferTiming{});
    stopped.context().progress = [&stopped](const TransferProgress& p) {
        // The stop is requested once progress reports group 1, so the run stops in the middle of
        // reading.
        if (p.group == 1) stopped.context().RequestStop();
    };
    // The queued Abort was used by the first run; from here every question is answered Skip, so
    // only the stop can end the second run early.
    questions.defaultAnswer = model::AnswerSkip;
    stopped.Run();
    EXPECT_EQ(stopped.context().result().outcome(), TransferOutcome::Stopped);
    EXPECT_EQ(stopped.context().result().messageId(), 0);  // Stop shows no message
}

// Bank 2 groups are read and staged under bank 0 group numbers. The expectations show bank 2 group
// 1 at group 4 and bank 2 group 14 at group 94, the first and fourteenth entries of the list at
// 415.
TEST_F(UploadRuns, Bank2GroupsLandInTheirBank0Groups)
{
    qvsim::SimCard card = qvsim::BlankCard("KMQ", "0001");
    card.bank0[1] = {{10, "01"}, {11, "0005"}};
    card.bank2[1] = {{10, "41"}, {11, "0007"}};
    card.bank2[14] = {{10, "41"}, {11, "0009"}};
    ASSERT_NO_FATAL_FAILURE(serve({card}));
    UploadSetup s = setup();
    s.newUnit = false;
    s.model = blankPadded("KMQ");
    s.version = "1.00";
    s.describe = [](const std::string&, const std::string&) {
        UploadModelInfo info;
        info.validCodes[0] = {"00SYS"};
        info.validCodes[1] = {"01CTL"};
        info.blocks["01CTL"][11] = def("INT4");
        // Fourteen groups take the "41ADD" block. Group 5, the second, stays empty because bank 2
        // group 2 has no block.
        for (int g : {4, 5, 6, 7, 8, 9, 10, 27, 28, 29, 70, 71, 93, 94}) info.validCodes[static_cast<std::size_t>(g)] = {"41ADD"};
        info.blocks["41ADD"][11] = def("INT4");
        return std::optional<UploadModelInfo>(info);
    };
    auto r = run(s);
    ASSERT_EQ(r->context().result().outcome(), TransferOutcome::Finished) << r->context().result().messageId();
    const UploadStaging& st = r->staging();
    EXPECT_EQ(st.items.at({1, 11}), "5");
    EXPECT_EQ(st.blockCodes[4], "41ADD");
    EXPECT_EQ(st.items.at({4, 11}), "7");
    EXPECT_EQ(st.items.at({94, 11}), "9");
    EXPECT_EQ(st.blockCodes[5], "");  // bank 2 group 2 has no block
    int bank = -1;
    // Reads the simulated controller's current bank under the server's control.
    server->withController([&bank](qvsim::Controller& c) { bank = c.bank(); });
    EXPECT_EQ(bank, 0);  // the run ends in bank 0

    // A bank selection the device refuses or leaves unanswered ends the upload naming the bank.
    const std::vector<std::string> clean = server->receivedLines();
    struct Case {
        const char* command;
        qvsim::Fault fault;
        const char* bank;
    };
    // D0 with no reply must give detail "0", and D2 answered with a refusal must give detail "2".
    for (const Case& c : {Case{"D0\r", qvsim::Fault::NoReply, "0"}, Case{"D2\r", qvsim::Fault::Cng, "2"}}) {
        SCOPED_TRACE(c.command);
        // The bank command must appear in the clean run; its index there is what is handed to the
        // new server below.
        const auto at = std::find(clean.begin(), clean.end(), std::string(c.command));
        ASSERT_NE(at, clean.end());
        ASSERT_NO_FATAL_FAILURE(serve({card}));
        server->injectFault(qvsim::Fault::None, static_cast<int>(at - clean.begin()));
        server->injectFault(c.fault, 4);
        // A copy of the setup with the new server's port, since serve has started a new device.
        UploadSetup again = s;
        again.portName = server->devicePath();
        auto failed = run(again);
        EXPECT_EQ(failed->context().result().outcome(), TransferOutcome::Failed);
        EXPECT_EQ(failed->context().result().messageId(), kMsgBankSelectUnconfirmed);
        EXPECT_EQ(failed->context().result().detail(), c.bank);
        EXPECT_FALSE(link.isOpen());
    }
}

// Fixture for transfers over the simulated bus. The simulator is reset before and after each test,
// so its cards and request journal never carry over between tests.
class BusTransfers : public ::testing::Test {
protected:
    void SetUp() override
    {
        vuken_sim_reset();
        model::LoadCardKindMasters(masters, KRAVIN_SAMPLE_TABLES "/");
    }
    void TearDown() override { vuken_sim_reset(); }
    // Copies the simulator's journal of requests in the order they were made.
    std::vector<VukenJournalEntry> journal()
    {
        std::vector<VukenJournalEntry> out;
        for (long i = 0; i < vuken_sim_journal_size(); ++i) {
            VukenJournalEntry e{};
            vuken_sim_journal_entry(i, &e);
            out.push_back(e);
        }
        return out;
    }
    // Reads an item straight from the simulator; a negative return gives "?", which no written
    // value equals.
    std::string item(int station, int card, int g, int i)
    {
        char b[32] = {};
        return vuken_sim_get_item(station, card, g, i, b, sizeof b) < 0 ? "?" : b;
    }
    model::CardKindMasters masters;
    ScriptedQuestions questions;
};

// Downloads three groups to station 4, card 2, checks each bus write in order, then uploads the
// same card and expects the written values back.
TEST_F(BusTransfers, NetworkDownloadOrderThenUploadGivesTheSameValues)
{
    vuken_sim_add_card(4, 2);
    TransferUnit unit;
    unit.station = 4;
    // The start card is one above the card index, as in v8rtuNetUnit, so card index 2 goes with
    // start card 3.
    unit.startCard = 3;
    TransferCard card;
    card.card = 2;
    card.model = blankPadded("QV200");
    card.version = "1.00";
    card.groups = {
        {0, true, {{11, "1000"}, {97, "QV200"}}, {}},
        {1, true, {{10, "01"}, {11, "0000000"}, {12, "0000"}}, "01"},
        {2, true, {{10, "21"}, {11, "0105"}}, "21"},
    };
    unit.cards.push_back(card);
    NetDownloadSetup setup;
    setup.blockCodes[0] = "00SYS";
    setup.blockCodes[1] = "01CTL";
    setup.blockCodes[2] = "21BCA";
    NetDownloadRun download(LinkTestAccess::Bus(), unit, setup, questions, TransferTiming{});
    download.Run();
    ASSERT_EQ(download.context().result().outcome(), TransferOutcome::Finished);
    std::vector<std::string> writes;
    for (const VukenJournalEntry& e : journal()) {
        // A bus address holds the station above the low five bits and the card index in them: 4 <<
        // 5 | 2 is 130.
        EXPECT_EQ(e.address, 4 << 5 | 2);
        EXPECT_EQ(e.operation, VUKEN_OP_WRITE);
        writes.push_back(std::to_string(e.group) + "." + std::to_string(e.item) + "=" + e.data);
    }
    // Item 0.1 is written 1 before each group's block number in item 10 and 0 after it, and the
    // group's other items follow with it at 0. Group 0 begins with 0.95=1 and 0.11. The download
    // ends with 0.1=0.
    const std::vector<std::string> expected{"0.1=1",  "0.95=1",        "0.11=1000", "0.1=0",  "0.97=QV200",
                                            "0.1=1",  "1.10=01",       "0.1=0",   "1.11=0000000", "1.12=0000",
                                            "0.1=1",  "2.10=21",       "0.1=0",   "2.11=0105", "0.1=0"};
    EXPECT_EQ(writes, expected);

    // The upload over the bus reads it back.
    UploadSetup s;
    s.bus = true;
    s.station = 4;
    s.card = 3;
    s.newUnit = false;
    s.model = blankPadded("QV200");
    s.version = "1.00";
    s.blockCodes[0] = "00SYS";
    s.masters = masters;
    // A pointer to the fixture's masters, so the callback reads them without copying them.
    const model::CardKindMasters* m = &masters;
    s.describe = [m](const std::string& model, const std::string& version) {
        return DescribeUploadModel(*m, KRAVIN_SAMPLE_TABLES "/", model, version);
    };
    questions.defaultAnswer = model::AnswerSkipAll;
    // No serial link is given; the run uses only the bus.
    UploadRun upload(nullptr, LinkTestAccess::Bus(), s, questions, TransferTiming{});
    upload.Run();
    ASSERT_EQ(upload.context().result().outcome(), TransferOutcome::Finished) << upload.context().result().messageId();
    EXPECT_EQ(upload.staging().blockCodes[1], "01CTL");
    EXPECT_EQ(upload.staging().blockCodes[2], "21BCA");
    EXPECT_EQ(upload.staging().items.at({1, 11}), "0000000");
    EXPECT_EQ(upload.staging().items.at({2, 11}), "0105");
    // The bus must be closed once the upload has ended.
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
}

// Item 2.11 is made to fail a set number of times. The run asks one question naming the group and
// item; after Skip the same write is tried again and the value ends up written.
TEST_F(BusTransfers, FourFailedWritesAskAndSkipRetriesTheSameWrite)
{
    vuken_sim_add_card(0, 0);
    TransferUnit unit;
    unit.station = 0;
    unit.startCard = 1;
    TransferCard card;
    card.card = 0;
    card.model = blankPadded("QV200");
    card.groups = {{2, true, {{10, "21"}, {11, "0105"}}, "21"}};
    unit.cards.push_back(card);
    NetDownloadSetup setup;
    // With clearEeprom off, the unit's memory is not cleared before the writes.
    setup.clearEeprom = false;
    setup.blockCodes[2] = "21BCA";
    vuken_sim_fail_item_times(0, 0, 2, 11, VUKEN_ERR_NO_ITEM, 5);
    questions.answer(model::AnswerSkip);
    NetDownloadRun run(LinkTestAccess::Bus(), unit, setup, questions, TransferTiming{});
    run.Run();
    ASSERT_EQ(run.context().result().outcome(), TransferOutcome::Finished);
    ASSERT_EQ(questions.asked().size(), 1u);
    EXPECT_EQ(questions.asked()[0].device, "(((((  Group:02 Item:11  )))))");
    EXPECT_EQ(item(0, 0, 2, 11), "0105");

    // Abort: the unit's download mode is switched off before the bus goes.
    vuken_sim_fail_item_times(0, 0, 2, 11, VUKEN_ERR_NO_ITEM, 4);
    questions.answer(model::AnswerAbort);
    NetDownloadRun aborted(LinkTestAccess::Bus(), unit, setup, questions, TransferTiming{});
    aborted.Run();
    EXPECT_EQ(aborted.context().result().outcome(), TransferOutcome::Aborted);
    const auto j = journal();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.back().group, 0);
    EXPECT_EQ(j.back().item, 1);
    EXPECT_STREQ(j.back().data, "0");
    EXPECT_EQ(item(0, 0, 0, 1), "0");
}

// A V8RTU unit of station 5 for the network download: the given library cards, each with
// one function block in group 30.
TransferUnit v8rtuNetUnit(std::vector<int> cards, int cardCount, bool fromStation)
{
    // Station 5 with the given card indexes. A run from the station starts at card 0, otherwise at
    // one above the first card given.
    TransferUnit unit;
    unit.station = 5;
    unit.v8rtu = true;
    unit.v8rtuStation = fromStation;
    unit.cardCount = cardCount;
    unit.startCard = fromStation ? 0 : cards.front() + 1;
    for (int lib : cards) {
        TransferCard card;
        card.card = lib;
        card.model = blankPadded("V8RTU");
        card.version = "1.00";
        // Item 11 carries the card index: card 1 gives "0101", which the journal expectations
        // below look for.
        card.groups = {{30, true, {{10, "51"}, {11, "010" + std::to_string(lib)}}, "51"}};
        unit.cards.push_back(card);
    }
    return unit;
}

// Formats a journal entry as "W card:group.item=data" or "R card:group.item". The card is the
// address's low five bits, so station 5, card 1 shows as "1".
std::string describe(const VukenJournalEntry& e)
{
    return std::string(e.operation == VUKEN_OP_WRITE ? "W " : "R ") + std::to_string(e.address & 31) + ":" +
           std::to_string(e.group) + "." + std::to_string(e.item) + (e.operation == VUKEN_OP_WRITE ? "=" + std::string(e.data) : "");
}

// Before the first write the station's remote card is checked: its mode switched off
// (then a long wait), and its card count raised when it holds fewer cards than the project.
TEST_F(BusTransfers, V8rtuNetworkDownloadChecksTheRemoteCardFirst)
{
    // The device's mode and held card count, the requests expected before the first write to a
    // card, and whether a long wait follows.
    struct Case {
        const char* mode;
        const char* held;
        std::vector<std::string> check;  // the requests before the first card's write
        bool longWait;
    };
    // A mode of "1" is first switched off and then waited for. A held count below the project's
    // two cards is raised by writing 0.1=1 and then 0.52=2. A held count of 2 or 3 leaves the
    // count alone.
    const Case cases[] = {
        {"1", "1", {"R 0:0.1", "W 0:0.1=0", "R 0:0.52", "W 0:0.1=1", "W 0:0.52=2"}, true},
        {"0", "1", {"R 0:0.1", "R 0:0.52", "W 0:0.1=1", "W 0:0.52=2"}, false},
        {"0", "2", {"R 0:0.1", "R 0:0.52"}, false},
        {"1", "3", {"R 0:0.1", "W 0:0.1=0", "R 0:0.52"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + ", cards held " + c.held);
        vuken_sim_reset();
        for (int lib : {0, 1}) vuken_sim_add_card(5, lib);
        vuken_sim_set_item(5, 0, 0, 1, c.mode);
        vuken_sim_set_item(5, 0, 0, 52, c.held);
        NetDownloadSetup setup;
        setup.clearEeprom = false;
        setup.blockCodes[30] = "51ADS";
        std::vector<std::string> sent;
        NetDownloadRun run(LinkTestAccess::Bus(), v8rtuNetUnit({0, 1}, 2, true), setup, questions, TransferTiming{});
        run.context().progress = [&sent](const TransferProgress& p) {
            // Keeps each distinct progress text once, in order; the first must be the remote card
            // check.
            if (sent.empty() || sent.back() != p.sent) sent.push_back(p.sent);
        };
        run.Run();
        ASSERT_EQ(run.context().result().outcome(), TransferOutcome::Finished);
        std::vector<std::string> requests;
        for (const VukenJournalEntry& e : journal()) requests.push_back(describe(e));
        ASSERT_GT(requests.size(), c.check.size());
        EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + static_cast<long>(c.check.size())), c.check);
        // The first write after the check is card 0's block number in group 30.
        EXPECT_EQ(requests[c.check.size()], "W 0:30.10=51");
        // The mode goes off once, at the station's address, after the last card.
        EXPECT_EQ(requests.back(), "W 0:0.1=0");
        // After the check, no mode-off write is sent at card 1's address; the only one goes to the
        // station's address at the end.
        EXPECT_EQ(std::count(requests.begin() + static_cast<long>(c.check.size()), requests.end(), "W 1:0.1=0"), 0);
        // The run's total wait reaches 5000 ms only in the cases where the mode had to be switched
        // off.
        EXPECT_EQ(run.context().waited() >= std::chrono::milliseconds(5000), c.longWait);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), kRemoteCardCheckText);
    }
}

// Started from a card of a V8RTU station, the download writes the mode off at the
// station's address only when that card is the station's last.
TEST_F(BusTransfers, V8rtuCardDownloadEndsTheModeAtTheStationOnlyFromTheLastCard)
{
    // One card downloaded on its own from a two-card station, with the requests that must end the
    // journal.
    struct Case {
        int lib;
        std::vector<std::string> tail;
    };
    // Card 1 is the last of two, so the run ends with the mode off at the station's address. Card
    // 0 ends after its own items, with the mode left as it was.
    const Case cases[] = {
        {1, {"W 1:30.10=51", "W 1:30.11=0101", "W 0:0.1=0"}},  // the last of two cards
        {0, {"R 0:0.52", "W 0:30.10=51", "W 0:30.11=0100"}},   // the first: the mode stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lib);
        vuken_sim_reset();
        for (int lib : {0, 1}) vuken_sim_add_card(5, lib);
        vuken_sim_set_item(5, 0, 0, 1, "0");
        vuken_sim_set_item(5, 0, 0, 52, "2");
        NetDownloadSetup setup;
        setup.clearEeprom = false;
        setup.blockCodes[30] = "51ADS";
        NetDownloadRun run(LinkTestAccess::Bus(), v8rtuNetUnit({c.lib}, 2, false), setup, questions, TransferTiming{});
        run.Run();
        ASSERT_EQ(run.context().result().outcome(), TransferOutcome::Finished);
        std::vector<std::string> requests;
        for (const VukenJournalEntry& e : journal()) requests.push_back(describe(e));
        ASSERT_GE(requests.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(requests.end() - static_cast<long>(c.tail.size()), requests.end()), c.tail);
    }
}

// The network group download of a V8RTU card selects the card, then writes the mode on
// before the group's items and off after them, all at the card's address.
TEST_F(BusTransfers, V8rtuNetworkGroupDownloadSelectsTheCardAndWritesTheModeAround)
{
    // The station holds two cards, with its mode off and count 2, so the check only reads.
    for (int lib : {0, 1}) vuken_sim_add_card(5, lib);
    vuken_sim_set_item(5, 0, 0, 1, "0");
    vuken_sim_set_item(5, 0, 0, 52, "2");
    NetDownloadSetup setup;
    setup.groupMode = true;
    setup.blockCodes[30] = "51ADS";
    NetDownloadRun run(LinkTestAccess::Bus(), v8rtuNetUnit({1}, 2, false), setup, questions, TransferTiming{});
    run.Run();
    ASSERT_EQ(run.context().result().outcome(), TransferOutcome::Finished);
    std::vector<std::string> requests;
    for (const VukenJournalEntry& e : journal()) requests.push_back(describe(e));
    // After the two check reads, card 1 is selected by writing 1 to its item 0.0, then its mode
    // goes on, its items follow, and its mode goes off, all at card 1's address.
    const std::vector<std::string> expected{"R 0:0.1",      "R 0:0.52",       "W 1:0.0=1", "W 1:0.1=1",
                                            "W 1:30.10=51", "W 1:30.11=0101", "W 1:0.1=0"};
    EXPECT_EQ(requests, expected);
}

// A setup for an existing V8RTU unit. A start card above 1 lists only that card; otherwise cards 1
// through the project count are listed. Start 0 with a project of 3 lists cards 1, 2 and 3; start
// 2 lists card 2 only.
UploadSetup v8rtuSetup(UploadSetup s, int startCard, int projectCount)
{
    s.newUnit = false;
    s.card = startCard;
    s.model = blankPadded("V8RTU");
    s.version = "1.00";
    s.stationIsV8rtu = true;
    s.v8rtu = true;
    s.cardCount = projectCount;
    for (int c = startCard > 1 ? startCard : 1; c <= (startCard > 1 ? startCard : projectCount); ++c) {
        UploadCardSetup card;
        card.card = c;
        card.model = blankPadded("V8RTU");
        card.version = "1.00";
        card.blockCodes[0] = "00SYS";
        s.v8rtuCards.push_back(card);
    }
    return s;
}

// Each card of a V8RTU station is read after its selection; card 1's count decides which
// cards there are: cards past it go, missing ones are made and read as well.
TEST_F(UploadRuns, V8rtuStationIsReadCardByCardAsCard1CountsThem)
{
    // The count the device reports, the start card, the project's card count, which cards are
    // read, the new count if it changed, and which cards are created.
    struct Case {
        const char* count;  // on the device
        int start, project;
        std::vector<int> read;
        std::optional<int> newCount;
        std::vector<int> created;
    };
    // Count 2 for a project of 3 reads cards 1 and 2 and sets the count to 2. Count 3 for a
    // project of 2 reads three cards, creates card 3 and sets the count to 3.
    const Case cases[] = {
        {"3", 0, 3, {1, 2, 3}, std::nullopt, {}},
        {"2", 1, 3, {1, 2}, 2, {}},
        {"3", 0, 2, {1, 2, 3}, 3, {3}},
        {"9", 2, 2, {2}, std::nullopt, {}},  // one later card: the count is not its business
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device count " << c.count << ", start " << c.start);
        // A simulated V8RTU device of three cards reporting the case's count.
        ASSERT_NO_FATAL_FAILURE(serve(kravin::test::V8rtuDevice(3, c.count)));
        questions.defaultAnswer = model::AnswerSkip;
        auto r = run(v8rtuSetup(setup(), c.start, c.project));
        ASSERT_EQ(r->context().result().outcome(), TransferOutcome::Finished)
            << r->context().result().messageId() << r->context().result().detail();
        std::vector<int> read, created;
        for (const UploadStaging& u : r->units()) {
            read.push_back(u.card);
            if (u.created) created.push_back(u.card);
            EXPECT_EQ(u.model, "V8RTU   ");
            // Each card's item 11.0 comes from its own card (100 + card − 1, so card 2 gives
            // "101"), while group 0 comes from the station for every card.
            EXPECT_EQ(u.items.at({11, 0}), std::to_string(100 + u.card - 1)) << "card " << u.card << " read from its own card";
            EXPECT_EQ(u.items.at({0, 11}), "100") << "the station's group 0 for card " << u.card;
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(created, c.created);
        // An empty optional means the project's count stays as it was.
        EXPECT_EQ(r->cardCount(), c.newCount);
        // Every card is selected by G00, I00 and its digit before it is read.
        const std::vector<std::string> lines = server->receivedLines();
        for (int card : c.read) {
            // The selection digit is the card's index in hex: card 1 sends "D0\r" and card 11
            // sends "DA\r".
            const std::string digit = "D" + std::string(1, "0123456789ABCDEF"[card - 1]) + "\r";
            bool selected = false;
            // Looks for G00, I00 and the digit as three requests in a row anywhere in the run.
            for (std::size_t i = 2; i < lines.size(); ++i)
                selected = selected || (lines[i - 2] == "G00\r" && lines[i - 1] == "I00\r" && lines[i] == digit);
            EXPECT_TRUE(selected) << "card " << card;
        }
    }
}

TEST_F(UploadRuns, V8rtuCardCountOutsideOneToSixteenIsRefused)
{
    // A count above 16, a zero, a non-digit and a three-digit count are all refused as a device
    // value, and the link is closed.
    for (const char* count : {"17", "0", "x", "123"}) {
        SCOPED_TRACE(count);
        ASSERT_NO_FATAL_FAILURE(serve(kravin::test::V8rtuDevice(2, count)));
        auto r = run(v8rtuSetup(setup(), 0, 2));
        EXPECT_EQ(r->context().result().outcome(), TransferOutcome::Failed);
        EXPECT_EQ(r->context().result().messageId(), kMsgBadDeviceValue);
        EXPECT_FALSE(link.isOpen());
    }
}

// Into an empty slot a QV200W device comes as two units, the second into the next slot;
// the first unit is selected again at the end.
TEST_F(UploadRuns, NewQv200wDeviceFillsTwoSlotsOneUnitEach)
{
    // A QV200W device uploaded into empty slot 3 must give two created units, in slots 3 and 4.
    ASSERT_NO_FATAL_FAILURE(serve(kravin::test::Qv200wDevice()));
    questions.defaultAnswer = model::AnswerSkip;
    UploadSetup s = setup();
    s.card = 3;
    auto r = run(s);
    ASSERT_EQ(r->context().result().outcome(), TransferOutcome::Finished)
        << r->context().result().messageId() << r->context().result().detail();
    ASSERT_EQ(r->units().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const UploadStaging& u = r->units()[static_cast<std::size_t>(i)];
        EXPECT_EQ(u.card, 3 + i);
        EXPECT_TRUE(u.created);
        EXPECT_EQ(u.model, "QV200W  ");
        // The unit texts are the single bytes 0 and 1, not the digit characters.
        EXPECT_EQ(u.unitText, std::string(1, static_cast<char>(i)));
        EXPECT_EQ(u.items.at({0, 11}), std::to_string(200 + i));
    }
    const std::vector<std::string> lines = server->receivedLines();
    ASSERT_GE(lines.size(), 3u);
    // The last three requests select sub-unit 0 again, so the device is left on the first unit.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), (std::vector<std::string>{"G00\r", "I00\r", "D0\r"}));

    // No room for the second unit: refused before anything is read.
    struct Refused {
        int card;
        bool nextEmpty;
    };
    // Slot 16 has no slot after it, and slot 3 is refused when the next slot is taken. Both fail
    // with kMsgCannotUpload and stage no unit.
    for (const Refused& c : {Refused{16, true}, Refused{3, false}}) {
        SCOPED_TRACE(c.card);
        ASSERT_NO_FATAL_FAILURE(serve(kravin::test::Qv200wDevice()));
        UploadSetup refused = setup();
        refused.card = c.card;
        refused.nextSlotEmpty = c.nextEmpty;
        auto f = run(refused);
        EXPECT_EQ(f->context().result().outcome(), TransferOutcome::Failed);
        EXPECT_EQ(f->context().result().messageId(), kMsgCannotUpload);
        EXPECT_TRUE(f->units().empty());
    }
}

TEST_F(UploadRuns, ExistingQv200wUnitIsReadFromItsOwnSubUnit)
{
    // An existing QV200W unit whose text names sub-unit 0 or 1 must read that sub-unit's values
    // only.
    for (int sub : {0, 1}) {
        SCOPED_TRACE(sub);
        ASSERT_NO_FATAL_FAILURE(serve(kravin::test::Qv200wDevice()));
        questions.defaultAnswer = model::AnswerSkip;
        UploadSetup s = setup();
        s.newUnit = false;
        s.model = blankPadded("QV200W");
        s.version = "1.00";
        s.blockCodes[0] = "00SYS";
        s.unitText = std::string(1, static_cast<char>(sub));
        auto r = run(s);
        ASSERT_EQ(r->context().result().outcome(), TransferOutcome::Finished) << r->context().result().messageId();
        ASSERT_EQ(r->units().size(), 1u);
        EXPECT_EQ(r->staging().items.at({0, 11}), std::to_string(200 + sub));
        // The staging carries no unit text, so the unit's own text is left in place.
        EXPECT_FALSE(r->staging().unitText) << "an existing unit keeps its text";
    }
}

// A TQRC card's used ports each take a slot above it: counted from port 1 while read and
// not "0..."; a card whose ports would run past slot 16 is refused before anything is kept.
TEST_F(UploadRuns, TqrcPortsTakeTheSlotsAboveAndNeverRunPastTheLast)
{
    using Items = std::map<std::pair<int, int>, std::string>;
    // Ports sit at items 11, 28, 45 and on, in steps of 17. Counting stops at the first port that
    // is missing, empty or starts with "0": "33", "34", "00" counts 2. The six-port case, running
    // up to item 96, still counts 5.
    const struct {
        Items items;
        int ports;
    } counted[] = {
        {{}, 0},
        {{{{1, 11}, "33"}}, 1},
        {{{{1, 11}, "33"}, {{1, 28}, "34"}, {{1, 45}, "00"}, {{1, 62}, "33"}}, 2},
        {{{{1, 11}, "33"}, {{1, 45}, "33"}}, 1},  // port 2 not read: the count ends there
        {{{{1, 11}, "3"}, {{1, 28}, "3"}, {{1, 45}, "3"}, {{1, 62}, "3"}, {{1, 79}, "3"}, {{1, 96}, "3"}}, 5},
        {{{{1, 11}, ""}}, 0},
    };
    for (const auto& c : counted) {
        UploadStaging st;
        st.items = c.items;
        EXPECT_EQ(UploadTqrcPorts(st), c.ports) << ::testing::PrintToString(c.items);
    }

    // The device has three used ports. From slot 13 they take slots 14 to 16 and fit; from slot 14
    // they would need slot 17 and are refused.
    for (const auto& [card, fits] : {std::pair{13, true}, std::pair{14, false}}) {
        SCOPED_TRACE(card);
        qvsim::SimCard device = qvsim::BlankCard("TQRC", "0001");
        device.bank0[1] = {{10, "01"}, {11, "33"}, {28, "33"}, {45, "34"}};
        ASSERT_NO_FATAL_FAILURE(serve({device}));
        questions.defaultAnswer = model::AnswerSkip;
        UploadSetup s = setup();
        s.card = card;
        s.newUnit = false;
        s.model = blankPadded("TQRC");
        s.version = "1.00";
        s.blockCodes[1] = "01TQC";
        s.describe = [](const std::string&, const std::string&) {
            UploadModelInfo info;
            info.validCodes[1] = {"01TQC"};
            // Defines items 11, 28, 45, 62 and 79, the five port items.
            for (int i = 11; i <= 79; i += 17) info.blocks["01TQC"][static_cast<std::size_t>(i)] = def("CHAR02");
            return std::optional<UploadModelInfo>(info);
        };
        auto r = run(s);
        EXPECT_EQ(r->context().result().outcome(), fits ? TransferOutcome::Finished : TransferOutcome::Failed);
        if (fits) {
            EXPECT_EQ(UploadTqrcPorts(r->staging()), 3);
        } else {
            EXPECT_EQ(r->context().result().messageId(), kMsgCannotUpload);
            EXPECT_TRUE(r->units().empty());
        }
    }
}

// Over the bus each V8RTU card is selected by a write of its digit to its own address
// before its items are read there.
TEST_F(BusTransfers, V8rtuCardsAreSelectedByAWriteBeforeTheirReads)
{
    // Station 5 has two cards. Item 0.11 of each holds 100 plus its index, so the values show
    // which card each read came from.
    for (int lib = 0; lib < 2; ++lib) {
        vuken_sim_add_card(5, lib);
        vuken_sim_set_item(5, lib, 0, 11, std::to_string(100 + lib).c_str());
    }
    // Card 0 reports two cards, matching the project's two, so no count change is expected.
    vuken_sim_set_item(5, 0, 0, 52, "2");
    UploadSetup s;
    s.bus = true;
    s.station = 5;
    s.masters = masters;
    const model::CardKindMasters* m = &masters;
    s.describe = [m](const std::string& model, const std::string& version) {
        return DescribeUploadModel(*m, KRAVIN_SAMPLE_TABLES "/", model, version);
    };
    // Start card 0 with a project of two lists cards 1 and 2.
    s = v8rtuSetup(s, 0, 2);
    questions.defaultAnswer = model::AnswerSkipAll;
    UploadRun r(nullptr, LinkTestAccess::Bus(), s, questions, TransferTiming{});
    r.Run();
    ASSERT_EQ(r.context().result().outcome(), TransferOutcome::Finished) << r.context().result().messageId();
    ASSERT_EQ(r.units().size(), 2u);
    EXPECT_EQ(r.units()[0].items.at({0, 11}), "100");
    EXPECT_EQ(r.units()[1].items.at({0, 11}), "101");
    // Device and project agree on two cards, so no new count is reported.
    EXPECT_FALSE(r.cardCount());

    // Every write must be a selection: item 0.0 at a card's address, holding that card's index.
    // Every read must be at station 5 and the card last selected.
    int selected = -1;  // the card last selected
    for (const VukenJournalEntry& e : journal()) {
        if (e.operation == VUKEN_OP_WRITE) {
            EXPECT_EQ(std::string(e.data), std::to_string(e.address & 31));
            EXPECT_EQ(e.group, 0);
            EXPECT_EQ(e.item, 0);
            selected = e.address & 31;
        } else {
            EXPECT_EQ(e.address, 5 << 5 | selected) << "a read of a card not selected";
        }
    }
    // The last selection is card 1, the second card read.
    EXPECT_EQ(selected, 1);
}

}  // namespace
}  // namespace kravin::online

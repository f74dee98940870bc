/*
 * Exercises the simulated bus library through its item call rw_dcs_items, its bus status and
 * cyclic reads, and the simulator's own controls: request journal, forced failures, shared groups
 * of V8RTU stations, and description files loaded directly or named by the environment. The
 * BusTest fixture resets the simulator and adds card 2 of station 1 before each test, so every
 * test starts with a closed bus. Item requests only succeed after kilnbus_cycle has made it ready.
 * The read and write helpers pack station and card into an item address and wrap one
 * BusItemRequest per call.
 */
#include "vuken_sim.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Station sits above the 5 bits of the card number: station 63, card 15 gives 63 * 32 + 15 = 2031.
int itemAddress(int station, int card) { return station << 5 | card; }
// Packs station, card, point and sub at bit 14, 9, 5 and 0: (1, 2, 3, 1) gives 16384 + 1024 + 96 +
// 1 = 17505.
int cyclicAddress(int station, int card, int point, int sub)
{
    return station << 14 | card << 9 | point << 5 | sub;
}

class BusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first also empties the journal and stops following any description file, so
        // nothing from an earlier test leaks in.
        vuken_sim_reset();
        vuken_sim_add_card(1, 2);
    }

    // Returns the library's result code unchanged; value is only touched on success, so after a
    // failed read it keeps whatever it held before.
    int read(int op, int station, int card, int group, int item, std::string& value)
    {
        BusItemRequest r{group, item, nullptr};
        char* reply = nullptr;
        const int rc = rw_dcs_items(op, itemAddress(station, card), &r, &reply);
        // The reply stays valid only until this thread's next call, so it is copied out at once.
        if (rc == 0) value = reply;
        return rc;
    }

    int write(int station, int card, int group, int item, const char* value)
    {
        // The request takes a non-const char pointer, so the literal is copied into a string whose
        // buffer can be handed over; writes pass no reply pointer.
        std::string text = value;
        BusItemRequest r{group, item, text.data()};
        return rw_dcs_items(VUKEN_OP_WRITE, itemAddress(station, card), &r, nullptr);
    }
};

TEST_F(BusTest, RequestsNeedAReadyBus)
{
    std::string v;
    // Status is CLOSED right after the reset, and a request then fails; kilnbus_cycle is what
    // makes the bus READY.
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
    EXPECT_NE(write(1, 2, 0, 1, "1"), 0);
    kilnbus_cycle();
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_READY);
    EXPECT_EQ(write(1, 2, 0, 1, "1"), 0);
    kilnbus_close();
    EXPECT_NE(read(VUKEN_OP_READ, 1, 2, 0, 1, v), 0);

    // The status set here is the one the next cycle reports, and requests are refused while the
    // bus reports it instead of READY.
    vuken_sim_set_cycle_status(5);
    kilnbus_cycle();
    EXPECT_EQ(get_kilnbus_status(), 5);
    EXPECT_NE(read(VUKEN_OP_READ, 1, 2, 0, 1, v), 0);
}

TEST_F(BusTest, WrittenItemsReadBackWithBothReadOperations)
{
    kilnbus_cycle();
    ASSERT_EQ(write(1, 2, 12, 34, "12.5"), 0);
    std::string v;
    ASSERT_EQ(read(VUKEN_OP_READ, 1, 2, 12, 34, v), 0);
    EXPECT_EQ(v, "12.5");
    ASSERT_EQ(read(VUKEN_OP_MONITOR_READ, 1, 2, 12, 34, v), 0);
    EXPECT_EQ(v, "12.5");
    char buffer[8];
    ASSERT_EQ(vuken_sim_get_item(1, 2, 12, 34, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "12.5");
}

// Every item request is journaled in call order, failed ones included with their result code.
TEST_F(BusTest, JournalKeepsEveryItemRequestInOrder)
{
    std::string v;
    EXPECT_NE(write(1, 2, 0, 1, "1"), 0);  // bus not ready
    kilnbus_cycle();
    ASSERT_EQ(write(1, 2, 0, 54, "31"), 0);
    ASSERT_EQ(read(VUKEN_OP_MONITOR_READ, 1, 2, 0, 54, v), 0);
    EXPECT_EQ(read(VUKEN_OP_READ, 3, 4, 1, 2, v), VUKEN_ERR_NO_CARD);
    // A null request is still journaled, with group and item recorded as -1 and an argument error.
    EXPECT_EQ(rw_dcs_items(VUKEN_OP_READ, itemAddress(1, 2), nullptr, nullptr), VUKEN_ERR_ARGUMENT);

    struct Expected {
        int operation, address, group, item;
        const char* data;
        int result;
    };
    const Expected expected[] = {
        {VUKEN_OP_WRITE, itemAddress(1, 2), 0, 1, "1", VUKEN_ERR_NOT_READY},
        {VUKEN_OP_WRITE, itemAddress(1, 2), 0, 54, "31", 0},
        {VUKEN_OP_MONITOR_READ, itemAddress(1, 2), 0, 54, "", 0},
        {VUKEN_OP_READ, itemAddress(3, 4), 1, 2, "", VUKEN_ERR_NO_CARD},
        {VUKEN_OP_READ, itemAddress(1, 2), -1, -1, "", VUKEN_ERR_ARGUMENT},
    };
    // Five entries: the refused write before the cycle counts too.
    ASSERT_EQ(vuken_sim_journal_size(), 5);
    for (long i = 0; i < 5; ++i) {
        VukenJournalEntry e{};
        ASSERT_EQ(vuken_sim_journal_entry(i, &e), 0);
        const Expected& x = expected[i];
        EXPECT_EQ(e.operation, x.operation) << i;
        EXPECT_EQ(e.address, x.address) << i;
        EXPECT_EQ(e.group, x.group) << i;
        EXPECT_EQ(e.item, x.item) << i;
        EXPECT_STREQ(e.data, x.data) << i;
        EXPECT_EQ(e.result, x.result) << i;
    }
    VukenJournalEntry e{};
    // Indices past the end, negative indices and a null out pointer all return -1 rather than an
    // entry.
    EXPECT_EQ(vuken_sim_journal_entry(5, &e), -1);
    EXPECT_EQ(vuken_sim_journal_entry(-1, &e), -1);
    EXPECT_EQ(vuken_sim_journal_entry(0, nullptr), -1);
    vuken_sim_reset();
    EXPECT_EQ(vuken_sim_journal_size(), 0);
}

TEST_F(BusTest, AddressesReachTheLastStationAndCard)
{
    EXPECT_EQ(itemAddress(0x3F, 15), 2031);
    EXPECT_EQ(cyclicAddress(1, 2, 3, 1), 17505);
    // 63 and 15 are the largest station and card the address packing holds.
    vuken_sim_set_item(63, 15, 0, 52, "AB12");
    vuken_sim_set_analog(63, 15, 15, 1, -321);
    vuken_sim_set_digital(63, 15, 15, 0x00020001u);
    kilnbus_cycle();
    std::string v;
    ASSERT_EQ(read(VUKEN_OP_READ, 63, 15, 0, 52, v), 0);
    EXPECT_EQ(v, "AB12");
    EXPECT_EQ(get_ax_cycdata(cyclicAddress(63, 15, 15, 1)), -321);
    // Only sub 1 of the point was set, so sub 0 of the same point reads 0.
    EXPECT_EQ(get_ax_cycdata(cyclicAddress(63, 15, 15, 0)), 0);
    EXPECT_EQ(get_dx_cycdata(cyclicAddress(63, 15, 15, 0), 32), 0x00020001u);
}

// Every case must yield a non-zero code; "item never set" works because the fixture's reset leaves
// item 1 of group 0 unwritten.
TEST_F(BusTest, FailuresAreNonZero)
{
    kilnbus_cycle();
    std::string v;
    char* reply = nullptr;
    BusItemRequest r{0, 1, nullptr};
    const struct {
        const char* what;
        int op, address;
        BusItemRequest* request;
        char** reply;
    } cases[] = {
        {"no card", VUKEN_OP_READ, itemAddress(5, 5), &r, &reply},
        {"card out of range", VUKEN_OP_READ, itemAddress(1, 16), &r, &reply},
        {"negative address", VUKEN_OP_READ, -1, &r, &reply},
        {"unknown operation", 0x99, itemAddress(1, 2), &r, &reply},
        {"no request", VUKEN_OP_READ, itemAddress(1, 2), nullptr, &reply},
        {"no reply pointer", VUKEN_OP_READ, itemAddress(1, 2), &r, nullptr},
        {"write without data", VUKEN_OP_WRITE, itemAddress(1, 2), &r, nullptr},
        {"item never set", VUKEN_OP_READ, itemAddress(1, 2), &r, &reply},
    };
    for (const auto& c : cases) EXPECT_NE(rw_dcs_items(c.op, c.address, c.request, c.reply), 0) << c.what;
    // Group 100 is refused even though card 2 of station 1 exists.
    EXPECT_NE(read(VUKEN_OP_READ, 1, 2, 100, 0, v), 0);

    ASSERT_EQ(write(1, 2, 3, 4, "7"), 0);
    // A forced code is returned by both reads and writes of that item; the refused write of "8"
    // stores nothing, so after clearing the code with 0 the item still reads "7".
    vuken_sim_fail_item(1, 2, 3, 4, 77);
    EXPECT_EQ(read(VUKEN_OP_READ, 1, 2, 3, 4, v), 77);
    EXPECT_EQ(write(1, 2, 3, 4, "8"), 77);
    vuken_sim_fail_item(1, 2, 3, 4, 0);
    ASSERT_EQ(read(VUKEN_OP_READ, 1, 2, 3, 4, v), 0);
    EXPECT_EQ(v, "7");
}

TEST_F(BusTest, ClearingTheMemoryKeepsGroupZero)
{
    kilnbus_cycle();
    write(1, 2, 0, 52, "ID01");
    write(1, 2, 7, 1, "123");
    // Writing "1" to item 95 of group 0 clears the card's memory: items of other groups read "0"
    // afterwards while group 0 keeps its values.
    ASSERT_EQ(write(1, 2, 0, 95, "1"), 0);
    std::string v;
    read(VUKEN_OP_READ, 1, 2, 7, 1, v);
    EXPECT_EQ(v, "0");
    read(VUKEN_OP_READ, 1, 2, 0, 52, v);
    EXPECT_EQ(v, "ID01");
    // Every group reads no block, also one nobody wrote, as a cleared card answers.
    for (int group : {1, 7, 42, 99}) {
        v.clear();
        EXPECT_EQ(read(VUKEN_OP_READ, 1, 2, group, 10, v), 0) << group;
        EXPECT_EQ(v, "**") << group;
    }
    // Item 10 answers "**" in any group after a clear, but item 11 of an unwritten group still
    // fails.
    EXPECT_NE(read(VUKEN_OP_READ, 1, 2, 42, 11, v), 0);
}

// A reply stays valid for its thread until that thread's next call.
TEST_F(BusTest, RepliesBelongToTheCallingThread)
{
    vuken_sim_set_item(1, 2, 1, 1, "first");
    vuken_sim_set_item(1, 2, 1, 2, "second");
    kilnbus_cycle();
    BusItemRequest r{1, 1, nullptr};
    char* mine = nullptr;
    ASSERT_EQ(rw_dcs_items(VUKEN_OP_READ, itemAddress(1, 2), &r, &mine), 0);
    std::thread other([] {
        BusItemRequest r2{1, 2, nullptr};
        char* theirs = nullptr;
        // A thousand reads of another item on a second thread must not overwrite this thread's
        // reply buffer.
        for (int i = 0; i < 1000; ++i) rw_dcs_items(VUKEN_OP_READ, itemAddress(1, 2), &r2, &theirs);
    });
    other.join();
    EXPECT_STREQ(mine, "first");
}

// Filled by onFatal; the test resets the count before installing the callback.
std::atomic<int> g_fatalCalls{0};
std::string g_fatalText;
void onFatal(const char* message)
{
    g_fatalText = message;
    ++g_fatalCalls;
}

TEST_F(BusTest, FatalErrorsReachTheCallback)
{
    g_fatalCalls = 0;
    set_dcsfatalerr_callbk(onFatal);
    // The callback runs during the call with the exact message.
    vuken_sim_raise_fatal("bus error 10049");
    EXPECT_EQ(g_fatalCalls, 1);
    EXPECT_EQ(g_fatalText, "bus error 10049");
    kilnbus_cycle();
    // panic also reports through the callback and leaves the bus closed.
    panic();
    EXPECT_EQ(g_fatalCalls, 2);
    EXPECT_EQ(get_kilnbus_status(), VUKEN_STATUS_CLOSED);
    // Removing the callback keeps later tests from reaching onFatal.
    set_dcsfatalerr_callbk(nullptr);
}

// A V8RTU station holds groups 0 and 1 once for its cards: any card's request reaches card
// 0's; the other groups stay each card's own, and other stations keep theirs per card.
TEST_F(BusTest, RtuStationCardsShareGroups0And1)
{
    for (int c = 0; c < 3; ++c) vuken_sim_add_card(5, c);
    ASSERT_EQ(vuken_sim_set_rtu_station(5), 0);
    // Station 64 lies beyond the largest station, 63, and is refused with -1.
    EXPECT_EQ(vuken_sim_set_rtu_station(64), -1);
    kilnbus_cycle();
    ASSERT_EQ(write(5, 0, 1, 11, "7"), 0);
    ASSERT_EQ(write(5, 2, 0, 52, "3"), 0);
    ASSERT_EQ(write(5, 1, 11, 10, "31"), 0);
    std::string v;
    ASSERT_EQ(read(VUKEN_OP_READ, 5, 2, 1, 11, v), 0);
    EXPECT_EQ(v, "7");
    ASSERT_EQ(read(VUKEN_OP_READ, 5, 0, 0, 52, v), 0);
    EXPECT_EQ(v, "3");
    // Groups other than 0 and 1 stay per card, so card 1's group 11 is not seen from card 2.
    EXPECT_NE(read(VUKEN_OP_READ, 5, 2, 11, 10, v), 0);
    EXPECT_NE(read(VUKEN_OP_READ, 5, 3, 1, 11, v), 0) << "no card 3";
    char value[16];
    ASSERT_EQ(vuken_sim_get_item(5, 1, 1, 11, value, sizeof value), 0);
    EXPECT_STREQ(value, "7");

    // Station 1 is no V8RTU station, so its new card 3 does not see card 2's group 1.
    ASSERT_EQ(write(1, 2, 1, 11, "8"), 0);
    vuken_sim_add_card(1, 3);
    EXPECT_NE(read(VUKEN_OP_READ, 1, 3, 1, 11, v), 0);

    kravin::test::TempDir dir;
    // An "rtu" line in a description does what vuken_sim_set_rtu_station does, so card 1's write
    // of group 0 is read back through card 0.
    std::ofstream(dir / "bus.txt") << "card 6 0\ncard 6 1\nrtu 6\nitem 6 1 0 11 x\n";
    ASSERT_EQ(vuken_sim_load((dir / "bus.txt").c_str()), 0);
    ASSERT_EQ(vuken_sim_get_item(6, 0, 0, 11, value, sizeof value), 0);
    EXPECT_STREQ(value, "x");
}

// Clearing the memory of a V8RTU station's card empties that card's own groups; the shared
// groups 0 and 1 are its first card's, which a later card's clear leaves alone.
TEST_F(BusTest, ClearingAnRtuCardKeepsTheOtherCards)
{
    for (int c = 0; c < 3; ++c) vuken_sim_add_card(5, c);
    ASSERT_EQ(vuken_sim_set_rtu_station(5), 0);
    kilnbus_cycle();
    // Each card writes its own group, 11, 12 and 13, so a clear of one card can be told apart from
    // the others.
    for (int c = 0; c < 3; ++c) ASSERT_EQ(write(5, c, 11 + c, 10, "31"), 0);
    ASSERT_EQ(write(5, 0, 1, 10, "01"), 0);
    ASSERT_EQ(write(5, 1, 12, 11, "5"), 0);
    const struct {
        int card, group, item;
        const char* after;
    } rows[] = {
        {1, 12, 10, "**"}, {1, 12, 11, "0"},  // the cleared card's own: no block, values 0
        {0, 11, 10, "31"}, {2, 13, 10, "31"}, {0, 1, 10, "01"}, {2, 1, 10, "01"},
    };
    // Clearing card 1 touches only its own groups; the shared groups belong to card 0.
    ASSERT_EQ(write(5, 1, 0, 95, "1"), 0);
    for (const auto& r : rows) {
        std::string v;
        ASSERT_EQ(read(VUKEN_OP_READ, 5, r.card, r.group, r.item, v), 0);
        EXPECT_EQ(v, r.after) << "card " << r.card << " group " << r.group << " item " << r.item;
    }
    // Clearing card 0 empties the shared group 1 for all cards but leaves card 2's own group 13.
    ASSERT_EQ(write(5, 0, 0, 95, "1"), 0);
    std::string v;
    ASSERT_EQ(read(VUKEN_OP_READ, 5, 2, 1, 10, v), 0);
    EXPECT_EQ(v, "**") << "the first card's clear empties the shared group 1";
    ASSERT_EQ(read(VUKEN_OP_READ, 5, 2, 13, 10, v), 0);
    EXPECT_EQ(v, "31");
}

// A card line that names a V8RTU card makes its station a V8RTU station, as the kind does
// on the serial line: a network download writes groups 0 and 1 through the first card only,
// and every card reads them back.
TEST_F(BusTest, V8rtuCardsOfADescriptionShareGroups0And1)
{
    kravin::test::TempDir dir;
    // Station 8 mixes a QV200 card with one of no kind, and neither makes the station share its
    // groups.
    std::ofstream(dir / "bus.txt") << "card 7 0 V8RTU\ncard 7 1 V8RTU\ncard 7 2 V8RTU\ncard 8 0 QV200\ncard 8 1\n";
    ASSERT_EQ(vuken_sim_load((dir / "bus.txt").c_str()), 0);
    kilnbus_cycle();
    ASSERT_EQ(write(7, 0, 1, 10, "01"), 0);
    ASSERT_EQ(write(8, 0, 1, 10, "01"), 0);
    std::string v;
    ASSERT_EQ(read(VUKEN_OP_READ, 7, 2, 1, 10, v), 0);
    EXPECT_EQ(v, "01");
    EXPECT_NE(read(VUKEN_OP_READ, 8, 1, 1, 10, v), 0) << "the cards of another kind keep their own";
    std::ofstream(dir / "bad.txt") << "card 7 0 V8RTU extra\n";
    // An extra word on a card line fails the load with the number of the refused line, here 1.
    EXPECT_EQ(vuken_sim_load((dir / "bad.txt").c_str()), 1);
}

// The bus follows its description file: a value changed there is served from the next
// call on, over what the tool wrote meanwhile; after a reset the file is no longer followed.
TEST_F(BusTest, AChangedDescriptionIsFollowed)
{
    kravin::test::TempDir dir;
    const std::string path = dir / "bus.txt";
    std::ofstream(path) << "card 2 0\nitem 2 0 81 3 1\n";
    ASSERT_EQ(vuken_sim_load(path.c_str()), 0);
    kilnbus_cycle();
    ASSERT_EQ(write(2, 0, 1, 11, "7.5"), 0);
    std::string v;
    ASSERT_EQ(read(VUKEN_OP_READ, 2, 0, 81, 3, v), 0);
    EXPECT_EQ(v, "1");
    // Rewriting the loaded file is enough: the next read serves 12 without a new load call.
    std::ofstream(path) << "card 2 0\nitem 2 0 81 3 12\n";
    ASSERT_EQ(read(VUKEN_OP_READ, 2, 0, 81, 3, v), 0);
    EXPECT_EQ(v, "12");
    ASSERT_EQ(read(VUKEN_OP_READ, 2, 0, 1, 11, v), 0);
    EXPECT_EQ(v, "7.5") << "what the file doesn't set stays";

    // After the reset the file is no longer followed and card 2 is gone, so even the rewritten
    // value cannot be read.
    vuken_sim_reset();
    std::ofstream(path) << "card 2 0\nitem 2 0 81 3 123\n";
    kilnbus_cycle();
    EXPECT_NE(read(VUKEN_OP_READ, 2, 0, 81, 3, v), 0);
}

TEST(BusDescription, LoadsCardsItemsAndCyclicValues)
{
    vuken_sim_reset();
    kravin::test::TempDir dir;
    // The loader accepts comment lines, CRLF endings, trailing blanks after a value, hexadecimal
    // cyclic values and a status line.
    std::ofstream(dir / "bus.txt") << "# two cards\r\n"
                                      "card 4 0\n"
                                      "item 4 0 0 52 ST04\n"
                                      "item 4 1 10 3 -12.50 \r\n"
                                      "analog 4 1 2 0 0x7fff\n"
                                      "digital 4 1 2 65537\n"
                                      "status 2\n";
    ASSERT_EQ(vuken_sim_load((dir / "bus.txt").c_str()), 0);
    kilnbus_cycle();
    char value[16];
    ASSERT_EQ(vuken_sim_get_item(4, 1, 10, 3, value, sizeof value), 0);
    EXPECT_STREQ(value, "-12.50");
    EXPECT_EQ(get_ax_cycdata(cyclicAddress(4, 1, 2, 0)), 0x7fff);
    EXPECT_EQ(get_dx_cycdata(cyclicAddress(4, 1, 2, 0), 32), 65537u);

    std::ofstream(dir / "bad.txt") << "card 1 1\nitem 1 1 0 200 x\n";
    EXPECT_EQ(vuken_sim_load((dir / "bad.txt").c_str()), 2);
    std::ofstream(dir / "bad2.txt") << "card 64 0\n";
    EXPECT_EQ(vuken_sim_load((dir / "bad2.txt").c_str()), 1);
    EXPECT_EQ(vuken_sim_load((dir / "missing.txt").c_str()), -1);
}

// The environment names a bus read before the first call: checked in a fresh run of this
// program that runs only the probe below.
TEST(BusDescription, EnvironmentNamesTheBus)
{
    kravin::test::TempDir dir;
    std::ofstream(dir / "bus.txt") << "item 9 3 5 6 4711\n";
    // The child sets the variable and then replaces itself with this same test program, so the
    // library first sees the variable in a process that has made no bus call yet.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("KRAVIN_BUS_SIM", (dir / "bus.txt").c_str(), 1);
        execl("/proc/self/exe", "vuken_test", "--gtest_filter=BusDescription.DISABLED_EnvironmentProbe",
              "--gtest_also_run_disabled_tests", nullptr);
        // Reached only if execl fails; 127 makes the parent's exit check fail.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Run only in the child above.
TEST(BusDescription, DISABLED_EnvironmentProbe)
{
    kilnbus_cycle();
    BusItemRequest r{5, 6, nullptr};
    char* reply = nullptr;
    // 9 << 5 | 3 equals itemAddress(9, 3) = 291; the item line alone, with no card line, is enough
    // for the read to succeed.
    ASSERT_EQ(rw_dcs_items(VUKEN_OP_READ, 9 << 5 | 3, &r, &reply), 0);
    EXPECT_STREQ(reply, "4711");
}

}  // namespace

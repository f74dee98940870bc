// The simulated field bus behind the eight bus functions.
#include "vuken_sim.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

// Size at which rw_dcs_items drops the oldest half of the journal, so it then holds 50001 entries.
constexpr std::size_t kJournalLimit = 100000;

// One simulated card; a missing map key means the card has no such item or point.
struct Card {
    std::map<std::pair<int, int>, std::string> items;      // (group, item) -> value text
    std::map<std::pair<int, int>, short> analog;            // (point, sub)
    std::map<int, unsigned int> digital;                    // point
};

// All state of the one simulated bus; every field is read and written only with mutex held.
struct Bus {
    std::mutex mutex;
    std::map<std::pair<int, int>, Card> cards;              // (station, card)
    std::set<int> rtuStations;                              // stations whose cards share groups 0 and 1
    std::map<std::tuple<int, int, int, int>, int> faults;   // (station, card, group, item) -> result
    std::map<std::tuple<int, int, int, int>, std::pair<int, long>> countedFaults;  // -> (result, requests left)
    long notReadyCycles = 0;                                // cycles that still leave the bus not ready
    // The status callers see, which kilnbus_cycle sets from cycleStatus and which closing or panic
    // resets.
    int status = VUKEN_STATUS_CLOSED;
    int cycleStatus = VUKEN_STATUS_READY;
    long requests = 0;
    std::vector<VukenJournalEntry> journal;                 // every rw_dcs_items call
    vuken_fatal_callback fatal = nullptr;
    std::string described;                                  // the description file the bus follows
    // Compared with fileStamp on each call to tell when the followed file has changed.
    std::string describedStamp;                             // its size and modification time when read
};

Bus& bus()
{
    // A function-local static, so the bus is built on first use, whichever thread calls first.
    static Bus b;
    return b;
}

// Stations are 0..63 and cards 0..15.
bool validUnit(int station, int card) { return station >= 0 && station < 64 && card >= 0 && card < 16; }
bool validItem(int group, int item) { return group >= 0 && group <= 99 && item >= 0 && item <= 99; }

bool parseNumber(const std::string& text, long long& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    int base = 10;
    bool negative = false;
    if (first != last && *first == '-') {
        negative = true;
        ++first;
    }
    // Needs a digit after "0x": a bare "0x" stays base 10 and fails at the 'x'.
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        base = 16;
    }
    // The whole text must be consumed, so "12abc" or a leading '+' is refused.
    const auto r = std::from_chars(first, last, value, base);
    if (r.ec != std::errc() || r.ptr != last) return false;
    if (negative) value = -value;
    return true;
}

// The card that holds an item: a V8RTU station holds groups 0 and 1 once for its cards,
// with its first card.
int holderCard(const Bus& b, int station, int card, int group)
{
    // For example, with station 5 a V8RTU station, card 3 group 1 is held by card 0, while card 3
    // group 2 stays on card 3.
    return group <= 1 && b.rtuStations.count(station) ? 0 : card;
}

// Applies one line of a bus description; false when it is malformed.
bool applyLine(Bus& b, const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    // Blank lines and lines whose first word starts with '#' are accepted and change nothing.
    if (!(in >> word) || word[0] == '#') return true;
    auto numbers = [&](int count, long long* out) {
        for (int i = 0; i < count; ++i) {
            std::string t;
            if (!(in >> t) || !parseNumber(t, out[i])) return false;
        }
        return true;
    };
    // Holds station and card first; the numbers after the kind are read into n[2] onward.
    long long n[5];
    if (word == "status") {
        if (!numbers(1, n)) return false;
        b.cycleStatus = static_cast<int>(n[0]);
        return true;
    }
    if (word == "rtu") {
        // Only the station is checked here: card 0 is always in range.
        if (!numbers(1, n) || !validUnit(int(n[0]), 0)) return false;
        b.rtuStations.insert(int(n[0]));
        return true;
    }
    if (!numbers(2, n) || !validUnit(int(n[0]), int(n[1]))) return false;
    // Every remaining kind starts with station and card, and operator[] places that card, so an
    // item, analog or digital line also makes the card answer requests.
    Card& card = b.cards[{int(n[0]), int(n[1])}];
    if (word == "card") {
        // A V8RTU card makes its station a V8RTU station, as its kind does on the serial line.
        std::string model;
        if (in >> model && model.rfind("V8RTU", 0) == 0) b.rtuStations.insert(int(n[0]));
        // Without a kind the first read already failed; a second word after the kind makes the
        // line bad.
        return !(in >> model);
    }
    if (word == "item") {
        if (!numbers(2, n + 2) || !validItem(int(n[2]), int(n[3]))) return false;
        std::string value;
        // Skips the spaces before the value; the value text itself may hold spaces.
        std::getline(in >> std::ws, value);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        // The holder is chosen from the V8RTU stations known at this line, so a group 0 or 1 item
        // read before its station's rtu or V8RTU card line stays on its own card.
        b.cards[{int(n[0]), holderCard(b, int(n[0]), int(n[1]), int(n[2]))}].items[{int(n[2]), int(n[3])}] = value;
        return true;
    }
    if (word == "analog") {
        // Points are 0..15 and subs 0..1, as the cyclic address decodes them.
        if (!numbers(3, n + 2) || n[2] < 0 || n[2] > 15 || n[3] < 0 || n[3] > 1) return false;
        card.analog[{int(n[2]), int(n[3])}] = static_cast<short>(n[4]);
        return true;
    }
    if (word == "digital") {
        if (!numbers(2, n + 2) || n[2] < 0 || n[2] > 15) return false;
        card.digital[int(n[2])] = static_cast<unsigned int>(n[3]);
        return true;
    }
    return false;
}

// The size and modification time of a file; empty when it can't be read.
std::string fileStamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

int loadFile(Bus& b, const char* path)
{
    // Taken before reading, so a change made while the file is read gives a new stamp and a later
    // reread.
    const std::string stamp = fileStamp(path);
    std::ifstream in(path);
    // An unreadable file leaves the bus and the file it follows as they were.
    if (!in) return -1;
    b.described = path;
    b.describedStamp = stamp;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Lines before a bad one stay applied, and the file is still followed, so it is not read
        // again until it changes.
        if (!applyLine(b, line)) return number;
    }
    return 0;
}

// The bus named by KRAVIN_BUS_SIM is read before the first call does anything, and again
// whenever the file has changed: its lines apply over the bus as it stands.
Bus& startedBus()
{
    static std::once_flag once;
    Bus& b = bus();
    std::call_once(once, [&b] {
        // Done once per process; vuken_sim_reset does not bring this read back.
        if (const char* path = std::getenv("KRAVIN_BUS_SIM"); path && *path) {
            std::lock_guard<std::mutex> lock(b.mutex);
            loadFile(b, path);
        }
    });
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!b.described.empty()) {
        const std::string stamp = fileStamp(b.described);
        // A vanished file (empty stamp) leaves the bus as it is; the copy keeps the path valid
        // while loadFile reassigns b.described.
        if (!stamp.empty() && stamp != b.describedStamp) loadFile(b, std::string(b.described).c_str());
    }
    return b;
}

Card* findCard(Bus& b, int station, int card)
{
    const auto it = b.cards.find({station, card});
    return it == b.cards.end() ? nullptr : &it->second;
}

// Decodes station << 14 | card << 9 | point << 5 | sub.
struct CyclicAddress {
    int station, card, point, sub;
};

CyclicAddress decodeCyclic(int address)
{
    const auto a = static_cast<unsigned>(address);
    // For example address 50305 = 3<<14 | 2<<9 | 4<<5 | 1 decodes to station 3, card 2, point 4,
    // sub 1.
    return {int((a >> 14) & 0x3FF), int((a >> 9) & 0x1F), int((a >> 5) & 0xF), int(a & 0x1F)};
}

// The card a cyclic read addresses on a ready bus, if any.
const Card* cyclicCard(Bus& b, const CyclicAddress& a)
{
    // Out-of-range units and a bus not ready both read as 0 in the callers.
    if (b.status != VUKEN_STATUS_READY || !validUnit(a.station, a.card)) return nullptr;
    return findCard(b, a.station, a.card);
}

// A cleared card holds no block: item 10 of every group reads "**" (no block), every other
// item it held 0.
void clearMemory(Card& card)
{
    // Group 0 items keep their values; in other groups item 10 becomes "**" and the rest "0", so
    // (3,10) "A1" turns "**" and (3,4) "7" turns "0".
    for (auto& [key, value] : card.items)
        if (key.first != 0) value = key.second == 10 ? "**" : "0";
    // Also creates item 10 of groups 1..99, so each of them reads "**" afterwards.
    for (int group = 1; group < 100; ++group) card.items[{group, 10}] = "**";
}

int serveItems(Bus& b, int operation, int address, BusItemRequest* request, char** reply, std::string& replyText)
{
    if (b.status != VUKEN_STATUS_READY) return VUKEN_ERR_NOT_READY;
    if (!request || address < 0) return VUKEN_ERR_ARGUMENT;
    // Item requests address a card as station << 5 | card: address 101 is station 3, card 5.
    const int station = address >> 5, cardNo = address & 31;
    if (!validUnit(station, cardNo) || !validItem(request->group, request->item)) return VUKEN_ERR_ARGUMENT;
    Card* const addressed = findCard(b, station, cardNo);
    if (!addressed) return VUKEN_ERR_NO_CARD;
    // The addressed card must exist, but operator[] creates the V8RTU holder card 0 when it was
    // never placed.
    Card* const card = &b.cards[{station, holderCard(b, station, cardNo, request->group)}];
    // Faults are keyed on the addressed card, not the holder, and are checked only after the
    // request is valid and the card exists, so a fault never hides VUKEN_ERR_NO_CARD.
    if (const auto f = b.faults.find({station, cardNo, request->group, request->item}); f != b.faults.end())
        return f->second;
    if (const auto f = b.countedFaults.find({station, cardNo, request->group, request->item}); f != b.countedFaults.end()) {
        const int result = f->second.first;
        // With a count of 3 the third request erases the entry and the fourth is served; a
        // permanent fault on the same item is checked first and leaves the count untouched.
        if (--f->second.second <= 0) b.countedFaults.erase(f);
        return result;
    }

    const std::pair<int, int> key{request->group, request->item};
    switch (operation) {
    case VUKEN_OP_MONITOR_READ:
    case VUKEN_OP_READ: {
        if (!reply) return VUKEN_ERR_ARGUMENT;
        const auto it = card->items.find(key);
        if (it == card->items.end()) return VUKEN_ERR_NO_ITEM;
        replyText = it->second;
        *reply = replyText.data();
        return 0;
    }
    case VUKEN_OP_WRITE:
        if (!request->data) return VUKEN_ERR_ARGUMENT;
        // The whole text is stored, even where the journal keeps only its first 31 bytes.
        card->items[key] = request->data;
        // The clear empties the addressed card's own memory; on a V8RTU station groups 0 and 1
        // are its first card's.
        if (key == std::pair<int, int>{0, 95} && std::strcmp(request->data, "1") == 0) clearMemory(*addressed);
        return 0;
    default:
        return VUKEN_ERR_OPERATION;
    }
}

}  // namespace

extern "C" {

void kilnbus_cycle(void)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // While cycles are owed the bus reads closed, whatever cycleStatus is.
    if (b.notReadyCycles > 0) {
        --b.notReadyCycles;
        b.status = VUKEN_STATUS_CLOSED;
        return;
    }
    b.status = b.cycleStatus;
}

void kilnbus_close(void)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.status = VUKEN_STATUS_CLOSED;
}

int get_kilnbus_status(void)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.status;
}

int rw_dcs_items(int operation, int address, BusItemRequest* request, char** reply)
{
    thread_local std::string replyText;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Counts every call, failed ones and argument errors included.
    ++b.requests;
    const int result = serveItems(b, operation, address, request, reply, replyText);
    VukenJournalEntry entry{};
    entry.operation = operation;
    entry.address = address;
    entry.group = request ? request->group : -1;
    entry.item = request ? request->item : -1;
    if (request && request->data && operation == VUKEN_OP_WRITE)
        std::strncpy(entry.data, request->data, sizeof entry.data - 1);
    entry.result = result;
    // A long-running bus keeps its latest calls only.
    if (b.journal.size() >= kJournalLimit)
        b.journal.erase(b.journal.begin(), b.journal.begin() + static_cast<long>(kJournalLimit / 2));
    b.journal.push_back(entry);
    return result;
}

short get_ax_cycdata(int address)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    const CyclicAddress a = decodeCyclic(address);
    const Card* card = cyclicCard(b, a);
    if (!card) return 0;
    const auto it = card->analog.find({a.point, a.sub});
    return it == card->analog.end() ? 0 : it->second;
}

unsigned int get_dx_cycdata(int address, int width)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    const CyclicAddress a = decodeCyclic(address);
    const Card* card = cyclicCard(b, a);
    if (!card) return 0;
    const auto it = card->digital.find(a.point);
    const unsigned int value = it == card->digital.end() ? 0u : it->second;
    // width 8 keeps the low 8 bits, so 0x1234 reads 0x34; a width of 0, below 0 or 32 and above
    // returns the whole value.
    return width > 0 && width < 32 ? value & ((1u << width) - 1u) : value;
}

void set_dcsfatalerr_callbk(vuken_fatal_callback callback)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.fatal = callback;
}

void panic(void)
{
    vuken_fatal_callback callback;
    {
        Bus& b = startedBus();
        std::lock_guard<std::mutex> lock(b.mutex);
        b.status = VUKEN_STATUS_CLOSED;
        callback = b.fatal;
    }
    // Called after the lock is released, so the callback may call back into the library without
    // blocking on the mutex.
    if (callback) callback("panic");
}

// Leaves the fatal-error callback registered.
void vuken_sim_reset(void)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.cards.clear();
    b.rtuStations.clear();
    b.faults.clear();
    b.countedFaults.clear();
    b.notReadyCycles = 0;
    b.status = VUKEN_STATUS_CLOSED;
    b.cycleStatus = VUKEN_STATUS_READY;
    b.requests = 0;
    b.journal.clear();
    // Clearing this stops startedBus from rereading the description file.
    b.described.clear();
    b.describedStamp.clear();
}

int vuken_sim_load(const char* path)
{
    // -1 also comes back when the file can't be opened; a number above 0 is the first bad line.
    if (!path) return -1;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return loadFile(b, path);
}

int vuken_sim_add_card(int station, int card)
{
    if (!validUnit(station, card)) return -1;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // operator[] places an empty card, and leaves one already placed as it is.
    b.cards[{station, card}];
    return 0;
}

int vuken_sim_set_item(int station, int card, int group, int item, const char* value)
{
    if (!validUnit(station, card) || !validItem(group, item) || !value) return -1;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Places the addressed card even when the item goes to the V8RTU holder, as reads check the
    // addressed card first.
    b.cards[{station, card}];
    b.cards[{station, holderCard(b, station, card, group)}].items[{group, item}] = value;
    return 0;
}

int vuken_sim_get_item(int station, int card, int group, int item, char* buffer, int size)
{
    if (!buffer || size <= 0) return -1;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Both the addressed card and, on a V8RTU station, its holder must exist.
    if (!findCard(b, station, card)) return -1;
    const Card* c = findCard(b, station, holderCard(b, station, card, group));
    if (!c) return -1;
    const auto it = c->items.find({group, item});
    if (it == c->items.end()) return -1;
    // Copies at most size - 1 bytes and still returns 0: with size 4, "12345" gives "123".
    const std::size_t n = std::min(it->second.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return 0;
}

int vuken_sim_set_analog(int station, int card, int point, int sub, short value)
{
    if (!validUnit(station, card) || point < 0 || point > 15 || sub < 0 || sub > 1) return -1;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.cards[{station, card}].analog[{point, sub}] = value;
    return 0;
}

int vuken_sim_set_digital(int station, int card, int point, unsigned int value)
{
    if (!validUnit(station, card) || point < 0 || point > 15) return -1;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.cards[{station, card}].digital[point] = value;
    return 0;
}

int vuken_sim_set_rtu_station(int station)
{
    if (!validUnit(station, 0)) return -1;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.rtuStations.insert(station);
    return 0;
}

void vuken_sim_set_cycle_status(int status)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.cycleStatus = status;
}

int vuken_sim_fail_item(int station, int card, int group, int item, int result)
{
    if (!validUnit(station, card) || !validItem(group, item)) return -1;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (result == 0)
        b.faults.erase({station, card, group, item});
    else
        b.faults[{station, card, group, item}] = result;
    return 0;
}

int vuken_sim_fail_item_times(int station, int card, int group, int item, int result, long count)
{
    if (!validUnit(station, card) || !validItem(group, item) || result == 0 || count <= 0) return -1;
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Replaces any count left from an earlier call for the same item.
    b.countedFaults[{station, card, group, item}] = {result, count};
    return 0;
}

void vuken_sim_not_ready_cycles(long count)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // A negative count is taken as 0.
    b.notReadyCycles = count < 0 ? 0 : count;
}

void vuken_sim_raise_fatal(const char* message)
{
    vuken_fatal_callback callback;
    {
        Bus& b = startedBus();
        std::lock_guard<std::mutex> lock(b.mutex);
        callback = b.fatal;
    }
    // A null message reaches the callback as empty text; as in panic, it runs outside the lock.
    if (callback) callback(message ? message : "");
}

long vuken_sim_request_count(void)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.requests;
}

long vuken_sim_journal_size(void)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return static_cast<long>(b.journal.size());
}

int vuken_sim_journal_entry(long index, VukenJournalEntry* entry)
{
    Bus& b = startedBus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!entry || index < 0 || index >= static_cast<long>(b.journal.size())) return -1;
    *entry = b.journal[static_cast<std::size_t>(index)];
    return 0;
}

}  // extern "C"

/*
 * Turns each KRAVinA read of a work folder's entries into Whole, Missing or Damaged. Every damaged
 * read goes through reportDamage, which raises a process-wide counter and records the entry in one
 * mutex-guarded log that passes each entry to the report callback only once. EntryDamageWatch
 * compares that counter with the value it saw at construction. CheckProjectEntries walks the
 * folder before anything is read, matching each upper-cased file name to the size the library
 * expects and returning the first mismatch.
 */
#include "entry_reader.h"

#include "KRAVinA.h"
#include "unit_files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace kravin::model {
namespace {

constexpr const char* kHeaderEntryName = "KRAVin.KRAB";

// Shared by every reader: reported enforces the once-per-entry rule, while told and lastTold let a
// caller ask whether its own entry was the last one said.
struct EntryDamageLog {
    std::mutex mutex;
    std::function<void(const std::string&)> report;
    std::set<std::string> reported;
    unsigned long told = 0;  // reports said
    std::string lastTold;
    std::string lastDamaged;  // the entry of the last damaged read, said or not
};

EntryDamageLog& entryDamageLog()
{
    static EntryDamageLog log;
    return log;
}

// Kept outside the log's mutex so EntryDamageWatch::seen can read it without locking; it rises on
// every damaged read, repeats included.
std::atomic<unsigned long>& entryDamageCount()
{
    static std::atomic<unsigned long> count{0};
    return count;
}

// Counts the damage and says it once per entry.
EntryRead reportDamage(const std::string& entry)
{
    // The callback is copied under the lock and called after it is released, so a report that
    // calls EntryDamageToldCount or NoteDamageTold does not block on the same non-recursive mutex.
    std::function<void(const std::string&)> report;
    {
        EntryDamageLog& log = entryDamageLog();
        std::lock_guard lock(log.mutex);
        log.lastDamaged = entry;
        ++entryDamageCount();
        // A repeat still updates lastDamaged and the counter, but it is not said again.
        if (!log.reported.insert(entry).second) return EntryRead::Damaged;
        report = log.report;
        // With no callback set, the entry still lands in reported, so a callback set later stays
        // silent about it until ForgetReportedDamage.
        if (report) {
            ++log.told;
            log.lastTold = entry;
        }
    }
    if (report) report(entry);
    return EntryRead::Damaged;
}

// Stations 0..63 and library cards -1 (the station) to 15; anything else reads as Missing without
// calling the library.
bool readableUnit(int station, int libCard) { return station >= 0 && station < 64 && libCard >= -1 && libCard < 16; }

// The library answers -1 for damage only once the arguments are in range. What little
// of a damaged file was read is not the layer: the block reads as empty.
EntryRead readLayerEntry(int (*read)(void*, const char*, const char*), std::size_t size, void* block,
                         const std::string& folder, const std::string& name)
{
    // Only plain names at the top of the folder are read; a name with a slash is treated as
    // Missing.
    if (!block || name.empty() || name.find('/') != std::string::npos) return EntryRead::Missing;
    if (read(block, folder.c_str(), name.c_str()) == 0) return EntryRead::Whole;
    // The whole block is zeroed so the partly read bytes are never shown as the layer.
    std::memset(block, 0, size);
    return reportDamage(name);
}

// Names are compared in upper case, so "card3.krab" matches the same rules as "CARD3.KRAB".
std::string entryKey(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Upper-case digits only, because the names tested here have already been through entryKey.
bool isEntryHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool allEntryDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The size a file of a station folder holds, by its name in entryKey case; 0 for names
// the tool does not read.
std::uint64_t unitEntrySize(const std::string& name)
{
    if (name == "STNINF.KRAB") return KRAVINA_UNIT_FILE_SIZE;
    const auto ends = [&](std::size_t at) { return name.size() == at + 5 && name.compare(at, 5, ".KRAB") == 0; };
    // "CARDA.KRAB" is 10 characters, ends(5) holds, and 'A' is a hex digit, so it gets the unit
    // size.
    if (ends(5) && name.compare(0, 4, "CARD") == 0 && isEntryHexDigit(name[4])) return KRAVINA_UNIT_FILE_SIZE;
    // "AC1.KRAB" and "ACX.KRAB" pass ends(3) with 'X' or a hex digit in the third character.
    if (ends(3) && (name[2] == 'X' || isEntryHexDigit(name[2]))) {
        if (name.compare(0, 2, "AC") == 0) return KRAVINA_ACON_FILE_SIZE;
        if (name.compare(0, 2, "DC") == 0) return KRAVINA_DCON_FILE_SIZE;
    }
    return 0;
}

// The same for a layer file at the top of the work folder.
std::uint64_t layerEntrySize(const std::string& name)
{
    if (name == "DC_COM.KRAB") return KRAVINA_COMMENT_BLOCK_SIZE;
    if (name == "DC_TENBYOU.KRAB") return KRAVINA_FIGURE_BLOCK_SIZE;
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".KRAB") != 0) return 0;
    const std::string stem = name.substr(0, name.size() - 5);
    // "AC_COM0012.KRAB" has the stem "AC_COM0012": the prefix plus exactly four digits.
    // "AC_COM12.KRAB" fails this test, gets 0 and is not checked.
    const auto numbered = [&](const std::string& prefix) {
        return stem.size() == prefix.size() + 4 && stem.compare(0, prefix.size(), prefix) == 0 &&
               allEntryDigits(stem.substr(prefix.size()));
    };
    if (numbered("AC_COM")) return KRAVINA_COMMENT_BLOCK_SIZE;
    if (numbered("AC_TENBYOU")) return KRAVINA_FIGURE_BLOCK_SIZE;
    return 0;
}

// A regular file of the size its name asks for. A folder, a link or anything else standing
// where such a file goes is damage too: the library would read it as missing, and the
// project would show and save the unit as empty.
std::optional<EntryDamage> checkEntrySize(const fs::directory_entry& e, const std::string& entry, std::uint64_t expected)
{
    std::error_code ec;
    // A size of 0 means the tool does not read the name, so it is never damage.
    if (expected == 0) return std::nullopt;
    // symlink_status does not follow a link, so a link in a file's place fails the regular-file
    // test below.
    const fs::file_status st = e.symlink_status(ec);
    // An entry whose status cannot be read, or that is gone, is left to the later read.
    if (ec || !fs::exists(st)) return std::nullopt;
    if (!fs::is_regular_file(st)) return EntryDamage{entry, 7041, {entry}};
    const std::uintmax_t size = e.file_size(ec);
    if (ec) return EntryDamage{entry, 7042, {entry, std::int64_t{ec.value()}}};
    if (size == expected) return std::nullopt;
    return EntryDamage{entry, 7086, {entry, static_cast<std::int64_t>(size), static_cast<std::int64_t>(expected)}};
}

}  // namespace

EntryRead SelectHeaderEntry(const std::string& folder)
{
    // The library answers 1 when the header is selected; any other answer counts as damage of the
    // header entry.
    return KRAVinA_Proj_Select(folder.c_str()) == 1 ? EntryRead::Whole : reportDamage(kHeaderEntryName);
}

EntryRead ReadUnitEntry(int station, int libCard, char* head, const std::string& folder)
{
    if (!readableUnit(station, libCard)) return EntryRead::Missing;
    // 0 means read whole and -2 means no file; every other answer is damage.
    switch (KRAVinA_Data_Get(station, libCard, head, folder.c_str())) {
    case 0: return EntryRead::Whole;
    case -2: return EntryRead::Missing;
    default:
        // What little was read is not the unit: no view shows its blocks as if they were all.
        if (head) std::memset(head, 0, KRAVINA_UNIT_HEAD_SIZE);
        // The entry is named by card number libCard + 1, where 0 is the station.
        return reportDamage(unitDataPath(station, libCard + 1));
    }
}

EntryRead ReadAconEntry(int station, int libCard, int c, int d, int* kind, int* value, int* colour, char* text,
                        const std::string& folder)
{
    // Record indices c and d are each limited to 0..99 before the library is asked.
    if (!readableUnit(station, libCard) || c < 0 || c >= 100 || d < 0 || d >= 100) return EntryRead::Missing;
    if (KRAVinA_Acon_Get(station, libCard, c, d, kind, value, colour, text, folder.c_str()) == 0)
        return EntryRead::Whole;
    return reportDamage(aconPath(station, libCard + 1));
}

EntryRead ReadDconEntry(int station, int libCard, int terminal, int* points, int* value, int* colour, int* lineKind,
                        char* text, const std::string& folder)
{
    if (!readableUnit(station, libCard) || terminal < KRAVINA_DCON_FIRST_TERMINAL ||
        terminal > KRAVINA_DCON_LAST_TERMINAL)
        return EntryRead::Missing;
    if (KRAVinA_Dcon_Get(station, libCard, terminal, points, value, colour, lineKind, text, folder.c_str()) == 0)
        return EntryRead::Whole;
    return reportDamage(dconPath(station, libCard + 1));
}

EntryRead ReadAconImageEntry(int station, int libCard, void* data, const std::string& folder)
{
    if (!readableUnit(station, libCard) || !data) return EntryRead::Missing;
    if (KRAVinA_Acon_Image_Get(station, libCard, data, KRAVINA_ACON_FILE_SIZE, folder.c_str()) == 0)
        return EntryRead::Whole;
    return reportDamage(aconPath(station, libCard + 1));
}

EntryRead ReadDconImageEntry(int station, int libCard, void* data, const std::string& folder)
{
    if (!readableUnit(station, libCard) || !data) return EntryRead::Missing;
    if (KRAVinA_Dcon_Image_Get(station, libCard, data, KRAVINA_DCON_FILE_SIZE, folder.c_str()) == 0)
        return EntryRead::Whole;
    return reportDamage(dconPath(station, libCard + 1));
}

EntryRead ReadCommentEntry(void* block, const std::string& folder, const std::string& name)
{
    return readLayerEntry(KRAVinA_Comment_Read, KRAVINA_COMMENT_BLOCK_SIZE, block, folder, name);
}

EntryRead ReadFigureEntry(void* block, const std::string& folder, const std::string& name)
{
    return readLayerEntry(KRAVinA_Tenbyou_Read, KRAVINA_FIGURE_BLOCK_SIZE, block, folder, name);
}

// Snapshot of the damage counter; later reads are measured against it.
EntryDamageWatch::EntryDamageWatch() : start_(entryDamageCount().load()) {}

// True after any damaged read since construction, including repeats that were not said again.
bool EntryDamageWatch::seen() const { return entryDamageCount().load() != start_; }

std::string EntryDamageWatch::entry() const
{
    // lastDamaged changes together with the counter, so once seen() holds it names the last damage
    // since the watch began.
    if (!seen()) return {};
    EntryDamageLog& log = entryDamageLog();
    std::lock_guard lock(log.mutex);
    return log.lastDamaged;
}

std::optional<EntryDamage> CheckProjectEntries(const std::string& folder)
{
    // The header is checked first; if it fails, nothing else in the folder is examined.
    if (KRAVinA_Proj_Select(folder.c_str()) != 1) return EntryDamage{kHeaderEntryName, 7087, {std::string(kHeaderEntryName)}};
    std::error_code ec;
    // The error_code overloads end the loop on an iteration error instead of throwing; the error
    // is then returned as 7042.
    for (fs::directory_iterator top(folder, ec), end; top != end; top.increment(ec)) {
        const std::string name = top->path().filename().string();
        const std::string key = entryKey(name);
        // A station folder is "STN" plus two digits in any case, for example "stn07".
        const bool stationFolder = key.size() == 5 && key.compare(0, 3, "STN") == 0 && allEntryDigits(key.substr(3));
        // A link with a station folder's name is not entered; its name gets size 0 from
        // layerEntrySize, so it is skipped.
        if (top->is_directory(ec) && !top->is_symlink(ec) && stationFolder) {
            for (fs::directory_iterator inner(top->path(), ec); inner != end; inner.increment(ec)) {
                const std::string leaf = inner->path().filename().string();
                // The reported path keeps the names as found, while the expected size is chosen
                // from the upper-cased leaf.
                if (auto bad = checkEntrySize(*inner, name + "/" + leaf, unitEntrySize(entryKey(leaf)))) return bad;
            }
            if (ec) return EntryDamage{name, 7042, {name, std::int64_t{ec.value()}}};
            continue;
        }
        if (auto bad = checkEntrySize(*top, name, layerEntrySize(key))) return bad;
    }
    if (ec) return EntryDamage{folder, 7042, {folder, std::int64_t{ec.value()}}};
    return std::nullopt;
}

std::optional<EntryDamage> CheckUnitEntry(int station, int libCard, const std::string& folder)
{
    if (!readableUnit(station, libCard)) return std::nullopt;
    const std::string entry = unitDataPath(station, libCard + 1);
    std::error_code ec;
    const fs::directory_entry e(fs::path(folder) / entry, ec);
    // If the entry cannot be built, nothing is reported; a later read decides.
    if (ec) return std::nullopt;
    return checkEntrySize(e, entry, KRAVINA_UNIT_FILE_SIZE);
}

void SetEntryDamageReport(std::function<void(const std::string& entry)> report)
{
    EntryDamageLog& log = entryDamageLog();
    std::lock_guard lock(log.mutex);
    log.report = std::move(report);
}

unsigned long EntryDamageToldCount()
{
    EntryDamageLog& log = entryDamageLog();
    std::lock_guard lock(log.mutex);
    return log.told;
}

bool EntryDamageToldSince(unsigned long count, const std::string& entry)
{
    EntryDamageLog& log = entryDamageLog();
    std::lock_guard lock(log.mutex);
    // For example, with count 3 this holds when told is now 4 or more and the last entry said is
    // this one.
    return log.told > count && log.lastTold == entry;
}

void NoteDamageTold(const std::string& entry)
{
    EntryDamageLog& log = entryDamageLog();
    std::lock_guard lock(log.mutex);
    // Marks the entry as said without counting or calling the callback, so later reads of it stay
    // quiet.
    log.reported.insert(entry);
}

void ForgetReportedDamage()
{
    EntryDamageLog& log = entryDamageLog();
    std::lock_guard lock(log.mutex);
    // Only the once-per-entry set is cleared; told and the damage counter keep counting.
    log.reported.clear();
}

}  // namespace kravin::model

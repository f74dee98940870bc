/*
 * Keeps the project's station and card layout as indexes into two kind masters read through the
 * KRAVinA library, and moves that layout between the library's header records and
 * SystemConfigTables. LoadCardKindMasters must run before LoadSystemTables, because each record's
 * kind and version text is resolved with CardKindMaster::find and findVersion. Records that do not
 * resolve are kept as read in the unresolved table, so SaveProjectSystem writes them back
 * unchanged. Kind names are compared through kindKey throughout. CheckKindPlacement tests a
 * proposed kind against the current tables by name prefix, and MoveStackedDefaultBoxes uses
 * WiringGrid to move boxes still at the old shared default place.
 */
#include "system_config.h"

#include "KRAVinA.h"
#include "text_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace kravin::model {
namespace {

// A kind whose first four characters are one of these codes is family 1; any other kind is family
// 2 (see familyOf).
constexpr std::array<std::string_view, 5> kFamilyCodes = {"63NW", "TQNW", "RNZ6", "RNH6", "RNJ6"};
constexpr std::array<std::string_view, 3> kBusStations = {"RNH6", "RNZ6", "RNJ6"};
constexpr std::string_view kRemotePrefix = "V8RTU";

bool isBusStation(std::string_view kind)
{
    // This is a prefix match, so a longer kind name that begins with a bus code still counts as a
    // bus station.
    return std::any_of(kBusStations.begin(), kBusStations.end(),
                       [&](std::string_view b) { return startsWith(kind, b); });
}

bool isRemote(std::string_view kind) { return startsWith(kind, kRemotePrefix); }

int familyOf(std::string_view kind)
{
    const std::string_view code = kind.substr(0, 4);
    // When the kind is shorter than four characters, substr takes the whole text. That text
    // matches no four-character code, so the kind is family 2.
    return std::find(kFamilyCodes.begin(), kFamilyCodes.end(), code) != kFamilyCodes.end() ? 1 : 2;
}

// The kind name as the masters keep it: up to the line break, blank padded to 8.
std::string masterName(const char* raw)
{
    // strnlen stops at kKindWidth because the library may fill all 8 bytes without a NUL. kindKey
    // then trims at a line break and drops trailing blanks, and resize pads the result back to 8.
    std::string name = kindKey(std::string_view(raw, strnlen(raw, kKindWidth)));
    name.resize(kKindWidth, ' ');
    return name;
}

void loadMaster(CardKindMaster& master, int table, const std::string& folder)
{
    // Resetting first leaves every entry past the library's count empty, and find stops at the
    // first empty name.
    master = CardKindMaster{};
    const int n = KRAVinA_Card_Kind_Get_Num(table, folder.c_str());
    // Library entry i goes into master entry i + 1, so index 0 stays free to mean "none". The
    // bound keeps at most 127 entries: i = 126 writes entry 127, and i = 127 is stopped.
    for (int i = 0; i < n && i + 1 < kKindEntries; ++i) {
        char name[kKindWidth + 1] = {};
        // The buffer is flat, holding kKindVersions fields of kVersionWidth bytes each. Version v
        // starts at byte v * 4.
        char versions[kKindVersions * kVersionWidth] = {};
        int bus = 0, speed = 0, value = 0;
        const int count = KRAVinA_Card_K_V_Get(table, i, name, &bus, &speed, &value, versions, folder.c_str());
        const int e = i + 1;
        master.name[e] = masterName(name);
        master.busFlag[e] = bus;
        master.speedCode[e] = speed;
        master.value[e] = value;
        // The count the library returns is clamped to 0..32. A negative count reads no versions,
        // and a larger one reads only the 32 slots there are.
        for (int v = 0; v < std::clamp(count, 0, kKindVersions); ++v)
            master.versions[e][v] = fieldText(versions + v * kVersionWidth, kVersionWidth);
    }
}

// The kind name of a placed station / card slot, empty when none.
std::string stationKindName(const CardKindMasters& m, const SystemConfigTables& t, int station)
{
    // Index 0 means no kind is placed. Indexes outside 1..127 also give an empty name instead of
    // reading past the master.
    const int k = t.stationKind[station];
    return k > 0 && k < kKindEntries ? m.station.name[k] : std::string();
}

std::string cardKindName(const CardKindMasters& m, const SystemConfigTables& t, int station, int card)
{
    const int k = t.cardKind[station][card];
    return k > 0 && k < kKindEntries ? m.card.name[k] : std::string();
}

}  // namespace

std::string kindKey(std::string_view kind)
{
    // The scan ends at the first NUL, CR or LF, then backs off trailing blanks. For example, "AB
    // \r\n" gives "AB", and text of only blanks gives an empty key.
    std::size_t end = 0;
    while (end < kind.size() && kind[end] != '\0' && kind[end] != '\r' && kind[end] != '\n') ++end;
    while (end > 0 && kind[end - 1] == ' ') --end;
    return std::string(kind.substr(0, end));
}

int CardKindMaster::find(std::string_view kind) const
{
    const std::string key = kindKey(kind);
    // An empty key never matches, so a blank kind resolves to 0.
    if (key.empty()) return 0;
    // Stored names are blank padded, so both sides go through kindKey before comparing.
    for (int i = 1; i < kKindEntries && !name[i].empty(); ++i)
        if (kindKey(name[i]) == key) return i;
    return 0;
}

int CardKindMaster::findVersion(int kind, std::string_view version) const
{
    // Index 0 and out-of-range kinds have no versions. A failed find therefore also gives -1 here.
    if (kind <= 0 || kind >= kKindEntries) return -1;
    // Versions compare exactly, without trimming, against the text fieldText produced.
    for (int v = 0; v < kKindVersions && !versions[kind][v].empty(); ++v)
        if (versions[kind][v] == version) return v;
    return -1;
}

std::vector<MessageDetail> UnreadableStartTables(const std::string& tableFolder)
{
    namespace fs = std::filesystem;
    // The library finds a table's name whatever its case.
    const auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    // A file matches when its upper-cased name equals name. If the folder cannot be listed, or
    // iteration fails, the result is nullopt and the table is reported as not there (7040).
    const auto find = [&](const std::string& name) -> std::optional<fs::path> {
        std::error_code ec;
        for (fs::directory_iterator it(tableFolder, ec), end; !ec && it != end; it.increment(ec))
            if (upper(it->path().filename().string()) == name) return it->path();
        return std::nullopt;
    };
    // Opened as the library opens it: never waiting on a pipe or a device.
    const auto unreadable = [](const fs::path& path) -> std::optional<MessageDetail> {
        // O_NONBLOCK keeps open from waiting on a FIFO or a device. errno is read straight into
        // message 7042 before any other call can change it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return MessageDetail{7042, {path.string(), std::int64_t{errno}}};
        struct stat st {};
        // A failing fstat is treated like a non-regular file (7041).
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        if (!regular) return MessageDetail{7041, {path.string()}};
        return std::nullopt;
    };
    struct Table {
        std::vector<std::string> names;  // the first one there is read
    };
    // For the card table the large file is tried first, and the plain one is the fallback.
    const Table tables[] = {{{"COMCARD.KRAT"}}, {{"KBSCARD_LARGE.KRAT", "KBSCARD.KRAT"}}, {{"FIELDNAME.KRAT"}}};
    std::vector<MessageDetail> out;
    for (const Table& t : tables) {
        std::optional<MessageDetail> why;
        for (const std::string& name : t.names) {
            const std::optional<fs::path> path = find(name);
            // Each name tried replaces why, so when no name works the reason reported belongs to
            // the last name. A missing file is named by its expected path in the folder.
            why = path ? unreadable(*path) : MessageDetail{7040, {(fs::path(tableFolder) / name).string()}};
            // The first readable name settles the table with no message.
            if (!why) break;
        }
        if (why) out.push_back(*why);
    }
    return out;
}

int LoadCardKindMasters(CardKindMasters& masters, const std::string& tableFolder)
{
    // Table 0 of the library holds the station kinds and table 1 the card kinds. The function
    // returns 0 because loadMaster reports nothing.
    loadMaster(masters.station, 0, tableFolder);
    loadMaster(masters.card, 1, tableFolder);
    return 0;
}

int LoadSystemTables(const CardKindMasters& masters, SystemConfigTables& t)
{
    // Clearing first means no kind, position or unresolved record survives from an earlier
    // project.
    t.clear();
    int unresolved = 0;
    for (int s = 0; s < kStations; ++s) {
        // c = -1 reads the station's own record and c = 0..15 its cards. Each station therefore
        // yields 17 records, 1088 in all.
        for (int c = -1; c < kCardSlots; ++c) {
            char kind[256] = {}, unitText[256] = {}, version[256] = {}, comment[256] = {};
            int x = 0, y = 0;
            KRAVinA_Proj_Get_Sys(s, c, kind, unitText, version, comment, &x, &y);
            const std::string kindText = fieldText(kind, kKindWidth);
            const std::string unit = fieldText(unitText, kUnitTextWidth);
            const std::string ver = fieldText(version, kVersionWidth);
            // Station records resolve against the station master, and card records against the
            // card master.
            const CardKindMaster& master = c < 0 ? masters.station : masters.card;
            const int k = master.find(kindText);
            const int v = master.findVersion(k, ver);
            const bool found = k > 0 && v >= 0;
            // A blank kind text is an empty slot. Only a non-blank kind that fails to resolve
            // (unknown kind, or a version not listed) is kept, under index c + 1.
            if (!found && !kindKey(kindText).empty()) {
                t.unresolved[s][c + 1] = {kindText, unit, ver};
                ++unresolved;
            }
            const std::string commentText = fieldText(comment, kUnitCommentWidth);
            if (c < 0) {
                // Kind, version and unit text are stored only when resolved; otherwise the kind
                // stays 0. Position and comment are stored in either case.
                if (found) t.stationKind[s] = k, t.stationVersion[s] = v, t.stationUnitText[s] = unit;
                t.stationX[s] = x;
                t.stationY[s] = y;
                t.stationComment[s] = commentText;
            } else {
                if (found) t.cardKind[s][c] = k, t.cardVersion[s][c] = v, t.cardUnitText[s][c] = unit;
                t.cardX[s][c] = x;
                t.cardY[s][c] = y;
                t.cardComment[s][c] = commentText;
            }
        }
    }
    return unresolved;
}

int SaveProjectSystem(const CardKindMasters& masters, const SystemConfigTables& t, const std::string& workFolder)
{
    int failed = 0;
    for (int s = 0; s < kStations; ++s) {
        for (int c = -1; c < kCardSlots; ++c) {
            const bool station = c < 0;
            const CardKindMaster& master = station ? masters.station : masters.card;
            const int k = station ? t.stationKind[s] : t.cardKind[s][c];
            const int v = station ? t.stationVersion[s] : t.cardVersion[s][c];
            std::string kind, unit, version;
            // A resolved kind writes the master's padded name and its version text. A version
            // index outside 0..31 writes an empty version.
            if (k > 0 && k < kKindEntries) {
                kind = master.name[k];
                unit = station ? t.stationUnitText[s] : t.cardUnitText[s][c];
                version = v >= 0 && v < kKindVersions ? master.versions[k][v] : std::string();
            } else if (const UnresolvedRecord& kept = t.unresolved[s][c + 1]; kept.present()) {
                kind = kept.kind;
                unit = kept.unitText;
                version = kept.version;
            }
            const std::string& comment = station ? t.stationComment[s] : t.cardComment[s][c];
            const int x = station ? t.stationX[s] : t.cardX[s][c];
            const int y = station ? t.stationY[s] : t.cardY[s][c];
            // Every record is tried even after a failure, so one failed record does not stop the
            // rest.
            if (KRAVinA_Proj_Update_Sys(0, s, c, kind.c_str(), unit.c_str(), version.c_str(), comment.c_str(), x, y,
                                        workFolder.c_str()) != 0)
                ++failed;
        }
    }
    // The header file is written even when some records failed. Any record failure still makes the
    // result -1, whatever the write returned.
    const int written = KRAVinA_Proj_Write(workFolder.c_str());
    return failed ? -1 : written;
}

int FindCardKind(const CardKindMasters& m, std::string_view kind, int* busFlag, int* speedCode, int* value)
{
    const std::string key = kindKey(kind);
    // Entries are scanned by index, trying the station master before the card master at each
    // index. The lowest matching index in either master wins, and on a tie the station master
    // wins. Null output pointers are skipped.
    for (int i = 1; i < kKindEntries; ++i) {
        for (const CardKindMaster* master : {&m.station, &m.card}) {
            if (master->name[i].empty() || kindKey(master->name[i]) != key) continue;
            if (busFlag) *busFlag = master->busFlag[i];
            if (speedCode) *speedCode = master->speedCode[i];
            if (value) *value = master->value[i];
            return 1;
        }
    }
    return 0;
}

int CheckKindPlacement(const CardKindMasters& m, const SystemConfigTables& t, int station, int slot,
                       std::string_view kind, bool paste)
{
    // Slot 0 is the station itself and slots 1..16 are its cards, so slot may equal kCardSlots.
    // Card arrays are indexed by slot - 1.
    if (station < 0 || station >= kStations || slot < 0 || slot > kCardSlots) return -1;
    const std::string stationKind = stationKindName(m, t, station);

    if (slot > 0) {
        if (!stationKind.empty()) {
            // No card goes under a bus station, and a remote station takes only remote cards.
            if (isBusStation(stationKind)) return -1;
            if (isRemote(stationKind) && !isRemote(kind)) return -1;
        }
        if (isRemote(kind)) {
            if (stationKind.empty() || !isRemote(stationKind)) return -1;
            // Beyond slot 1, a remote card needs a remote card in the slot before it (card index
            // slot - 2). Remote cards therefore fill from slot 1 without gaps.
            if (slot > 1 && !isRemote(cardKindName(m, t, station, slot - 2))) return -1;
        }
        if (paste) {
            // When pasting over a card that starts with one of these prefixes, only a kind with
            // the same prefix may replace it.
            const std::string here = cardKindName(m, t, station, slot - 1);
            for (std::string_view wide : {"QV200W", "QV210W"}) {
                if (startsWith(here, wide) && !startsWith(kind, wide)) return -1;
            }
        }
    } else {
        if (isBusStation(kind)) {
            // A bus station can be placed only on a station that holds no cards.
            for (int c = 0; c < kCardSlots; ++c)
                if (t.cardKind[station][c] != 0) return -1;
        }
        // Only the first other placed station is compared, and the new kind must share its family.
        // This keeps every station of a project in one family.
        for (int s = 0; s < kStations; ++s) {
            if (s == station || t.stationKind[s] == 0) continue;
            if (familyOf(stationKindName(m, t, s)) != familyOf(kind)) return -1;
            break;
        }
    }

    // This applies to both station and card slots: a remote kind is refused while the station
    // holds any non-remote card.
    if (isRemote(kind)) {
        for (int c = 0; c < kCardSlots; ++c) {
            if (t.cardKind[station][c] != 0 && !isRemote(cardKindName(m, t, station, c))) return -1;
        }
    }
    return 0;
}

void WiringGrid::GridCellToPixel(int station, int slot, int* x, int* y) const
{
    *x = station * dx + 4;
    *y = slot * dy + 6;
}

void WiringGrid::ClampToGrid(int* x, int* y) const
{
    *x = std::min(*x, 64 * dx - 4);
    *y = std::min(*y + dy, 17 * dy - 6);
}

int MoveStackedDefaultBoxes(SystemConfigTables& tables, const WiringGrid& grid)
{
    int moved = 0;
    auto move = [&](int station, int slot, int kind, int& x, int& y) {
        // Where the earlier versions put slot's box: column 1 + 3 * slot of row 2.
        int ox = 0, oy = 0;
        // At default sizes, the old box of slot 1 is at cell (4, 2), which is pixel (100, 32), for
        // every station.
        grid.GridCellToPixel(1 + 3 * slot, 2, &ox, &oy);
        // Empty slots are skipped, and so are boxes anywhere else. A box moved by hand therefore
        // stays where it is.
        if (kind == 0 || x != ox || y != oy) return;
        int nx = 0, ny = 0;
        grid.GridCellToPixel(station, slot, &nx, &ny);
        // A box already in its own cell is not counted. An example is station 7, slot 2, whose old
        // default cell (7, 2) is also its own.
        if (nx == x && ny == y) return;
        x = nx;
        y = ny;
        ++moved;
    };
    for (int s = 0; s < kStations; ++s) {
        // The station box is slot 0, and card c is slot c + 1.
        move(s, 0, tables.stationKind[s], tables.stationX[s], tables.stationY[s]);
        for (int c = 0; c < kCardSlots; ++c)
            move(s, c + 1, tables.cardKind[s][c], tables.cardX[s][c], tables.cardY[s][c]);
    }
    return moved;
}

}  // namespace kravin::model

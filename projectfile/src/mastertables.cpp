// The master definition tables: kind tables, valid-block tables, block definitions,
// master lists, field names, infrared cards, backup information and table upkeep.
#include "mastertables.h"

#include "KRAVinA.h"
#include "fileio.h"
#include "library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kravina {
namespace {

using namespace tables;

// Filled only by KRAVinA_Valid_Block_Get with reload 1 and kept between calls, so other reload
// values read the last parse.
GroupTable& groupTable()
{
    static GroupTable table;
    return table;
}

// A block definition as parsed from its file's bytes, with its lines as split, each when
// first asked for.
struct Definition {
    // The file's bytes as read, compared on each later load to tell whether the cached parse still
    // holds.
    std::string raw;
    std::optional<std::string> name;
    DefinitionTables tables;
    // One slot per line of the item lines followed by the terminal lines, filled when
    // KRAVinA_Block_Inf_Get first asks for that line.
    std::array<std::optional<SplitFields>, kDefinitionLines> split;
};

// The definitions read lately, newest first, by path: a file read again and found as it was
// is not parsed again. The selected one is the image the line look-ups read.
struct DefinitionCache {
    // At most 64 files stay parsed; loading one more drops the least recently used.
    static constexpr std::size_t kKept = 64;
    std::list<std::pair<std::string, std::shared_ptr<Definition>>> recent;
    // An empty definition that selected falls back to, so selected is never null and line look-ups
    // after a failed selection read empty lines.
    std::shared_ptr<Definition> none = std::make_shared<Definition>();
    std::shared_ptr<Definition> selected = none;
};

DefinitionCache& definitions()
{
    static DefinitionCache cache;
    return cache;
}

// The bytes of an existing regular file, none when it cannot be opened or is none (a
// pipe or a device is never waited for).
std::optional<std::string> readWhole(const std::string& path)
{
    const int fd = openRegular(path);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buffer[4096];
    bool failed = false;
    // Reading stops at kMaxTableSize bytes without error, so a larger file is cut short; an empty
    // file gives an empty string, not none.
    while (data.size() < kMaxTableSize) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, kMaxTableSize - data.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return data;
}

// A table of the folder (name found whatever its case), as text.
std::optional<std::string> loadTable(const char* folder, const std::string& relative)
{
    if (!folder) return std::nullopt;
    auto raw = readWhole(findPath(folder, relative));
    if (!raw) return std::nullopt;
    return textMode(*raw);
}

// The definition in the folder's file, none when it cannot be read.
std::shared_ptr<Definition> loadDefinition(const char* folder, const std::string& relative)
{
    // The file is read again on every call: identical bytes move the cached entry to the front and
    // return it, and changed bytes drop it and parse afresh, while a selected older definition
    // stays alive through its shared pointer.
    if (!folder) return nullptr;
    const std::string path = findPath(folder, relative);
    auto raw = readWhole(path);
    if (!raw) return nullptr;
    auto& recent = definitions().recent;
    for (auto it = recent.begin(); it != recent.end(); ++it) {
        if (it->first != path) continue;
        if (it->second->raw != *raw) {
            recent.erase(it);
            break;
        }
        // splice keeps the iterator valid, so it->second can be returned after the move to the
        // front.
        recent.splice(recent.begin(), recent, it);
        return it->second;
    }
    auto d = std::make_shared<Definition>();
    const std::string text = textMode(*raw);
    d->name = blockName(text);
    parseDefinition(text, d->tables);
    d->raw = std::move(*raw);
    recent.emplace_front(path, d);
    if (recent.size() > DefinitionCache::kKept) recent.pop_back();
    return d;
}

std::optional<std::string> loadKindTable(int table, const char* folder)
{
    // Table 0 is its own file; any other value tries the large variant first and falls back to the
    // plain one.
    if (table == 0) return loadTable(folder, "COMCARD.KRAT");
    if (auto large = loadTable(folder, "KBSCARD_LARGE.KRAT")) return large;
    return loadTable(folder, "KBSCARD.KRAT");
}

// A path given whole by the caller, its components found whatever their case.
std::string resolvePath(const char* path)
{
    // Trailing slashes and backslashes are trimmed down to a lone "/"; an absolute path is walked
    // from the root and a relative one from ".", so "/Data/" becomes "/Data" and "x" becomes
    // "./x".
    std::string p = path ? path : "";
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    if (p.empty() || p == "/") return p;
    return p[0] == '/' ? findPath("", p) : findPath(".", p);
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Names of dir's entries of three characters and the extension ext (any case), sorted.
std::vector<std::string> threeLetterFiles(const std::string& dir, const char* ext)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // ext includes its point, so ".KRAT" accepts names of eight characters such as
            // "ABC.krat"; only regular files count, links followed, and the names sort bytewise.
            if (name.size() == 3 + std::strlen(ext) && ::strcasecmp(name.c_str() + 3, ext) == 0 &&
                isFile(dir + "/" + name))
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Modification time, and with created the creation time where the file system keeps it.
bool fileTimes(const std::string& path, long long* created, long long* modified)
{
    struct statx stx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0) return false;
    if (modified) *modified = stx.stx_mtime.tv_sec;
    if (created)
        *created = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime.tv_sec : stx.stx_mtime.tv_sec;
    return true;
}

// Copies a field into a buffer of width bytes: cut to width - 1 bytes, never inside a
// double-byte character, and terminated.
void putText(char* dst, const std::string& text, std::size_t width)
{
    // Example: "abcdef" at width 4 gives "abc"; "a" followed by a double-byte character at width 3
    // gives only "a", since the pair would need bytes 1 and 2 with one byte left for the
    // terminator.
    if (!dst || width == 0) return;
    std::size_t n = 0;
    while (n < text.size()) {
        const auto c = static_cast<unsigned char>(text[n]);
        const std::size_t w = isCp932Lead(c) && n + 1 < text.size() ? 2 : 1;
        if (n + w > width - 1) break;
        n += w;
    }
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// The buffer widths of the seven fields of an item line; terminal lines use their own widths for
// the first three.
constexpr std::size_t kItemWidths[7] = {KRAVINA_DEF_TYPE_SIZE,    KRAVINA_DEF_NAME_SIZE,
                                        KRAVINA_DEF_ABBR_SIZE,    KRAVINA_DEF_UNIT_SIZE,
                                        KRAVINA_DEF_DEFAULT_SIZE, KRAVINA_DEF_RANGE_SIZE,
                                        KRAVINA_DEF_EXTRA_SIZE};
constexpr std::size_t kTerminalWidths[7] = {KRAVINA_TERM_TYPE_SIZE,   KRAVINA_TERM_NAME_SIZE,
                                            KRAVINA_TERM_ABBR_SIZE,   KRAVINA_DEF_UNIT_SIZE,
                                            KRAVINA_DEF_DEFAULT_SIZE, KRAVINA_DEF_RANGE_SIZE,
                                            KRAVINA_DEF_EXTRA_SIZE};

// Indexed by the type of KRAVinA_Mast_Num_Get, 0 to 3.
const char* const kMasterLists[4] = {"BLOCKMAST.KRAT", "ITEMMAST.KRAT", "TERMMAST.KRAT",
                                     "FIELDNAME.KRAT"};

}  // namespace
}  // namespace kravina

using namespace kravina;
using namespace kravina::tables;

extern "C" {

int KRAVinA_Card_Kind_Get_Num(int table, const char* folder)
{
    return guarded([&] {
        const auto text = loadKindTable(table, folder);
        // An unreadable table counts as 0 kinds rather than an error.
        return text ? countKindSections(*text) : 0;
    });
}

int KRAVinA_Card_K_V_Get(int table, int index, char* name, int* busFlag, int* speedCode, int* value,
                         char* versions, const char* folder)
{
    return guarded([&] {
        if (index < 0) return -1;
        const auto text = loadKindTable(table, folder);
        if (!text) return 0;
        const auto section = kindSection(*text, index);
        if (!section) return 0;
        getField(name, section->name.data(), KRAVINA_KIND_NAME_SIZE);
        // Each output is written only when the section holds that value, so the caller's value
        // stays for a missing one.
        if (busFlag && section->busFlag) *busFlag = *section->busFlag;
        if (speedCode && section->speedCode) *speedCode = *section->speedCode;
        if (value && section->value) *value = *section->value;
        // Versions go out in fixed slots of KRAVINA_VERSION_SIZE bytes without separators, capped
        // at KRAVINA_KIND_VERSIONS_MAX, and their count is returned.
        const std::size_t n = std::min<std::size_t>(section->versions.size(), KRAVINA_KIND_VERSIONS_MAX);
        for (std::size_t i = 0; versions && i < n; ++i)
            std::memcpy(versions + KRAVINA_VERSION_SIZE * i, section->versions[i].data(), KRAVINA_VERSION_SIZE);
        return static_cast<int>(n);
    });
}

int KRAVinA_Valid_Block_Get(int reload, const char* model, const char* version, int group,
                            char* codes, const char* folder)
{
    return guarded([&] {
        // The group is checked before any reload; reload 1 clears the table first, so a failed
        // load leaves it empty and returns -1.
        if (group < 0 || group >= kGroups) return -1;
        GroupTable& table = groupTable();
        if (reload == 1) {
            table.clear();
            const auto file = validBlockFile(model, version);
            const auto text = file ? loadTable(folder, *file) : std::nullopt;
            if (!text) return -1;
            parseValidBlocks(*text, table);
        }
        const int n = table.count[group];
        // The group's codes are passed as one field of count times kCodeSize bytes.
        getField(codes, table.codes[group].data(), std::size_t(kCodeSize) * n);
        return n;
    });
}

int KRAVinA_Block_Name_Get(const char* model, const char* version, const char* code, char* name,
                           const char* folder)
{
    return guarded([&] {
        const auto file = definitionFile(model, version, code);
        const auto d = file ? loadDefinition(folder, *file) : nullptr;
        if (!d || !d->name) return -1;
        putText(name, *d->name, KRAVINA_BLOCK_NAME_SIZE);
        return 0;
    });
}

int KRAVinA_Block_Inf_Select(const char* model, const char* version, const char* code,
                             const char* folder)
{
    return guarded([&] {
        DefinitionCache& cache = definitions();
        const auto file = definitionFile(model, version, code);
        const auto d = file ? loadDefinition(folder, *file) : nullptr;
        // A failed selection points at the empty definition rather than keeping the last good one.
        cache.selected = d ? d : cache.none;
        return d ? 0 : -1;
    });
}

int KRAVinA_Block_Inf_Get(int table, int line, char* field1, char* field2, char* field3,
                          char* field4, char* field5, char* field6, char* field7)
{
    return guarded([&] {
        // Any nonzero table selects the terminal lines, which sit after the item lines in the same
        // arrays.
        if (line < 0 || line >= KRAVINA_DEF_LINES) return -1;
        const bool terminal = table != 0;
        Definition& d = *definitions().selected;
        const std::size_t index = std::size_t(line) + (terminal ? KRAVINA_DEF_LINES : 0);
        std::optional<SplitFields>& split = d.split[index];
        // The split is stored in the definition, so it serves every later selection of the same
        // unchanged file.
        if (!split) split = splitDefinitionLine(d.tables.lines[index], terminal);
        const SplitFields& fields = *split;
        char* const buffers[7] = {field1, field2, field3, field4, field5, field6, field7};
        const auto& widths = terminal ? kTerminalWidths : kItemWidths;
        for (std::size_t k = 0; k < 7; ++k) {
            // Fields marked Untouched leave the caller's buffer as it was; the others are cut to
            // their widths by putText, which also skips null buffers.
            if (fields.action[k] != SplitFields::Action::Untouched)
                putText(buffers[k], fields.text[k], widths[k]);
        }
        return 0;
    });
}

int KRAVinA_Mast_Num_Get(int type, const char* folder)
{
    return guarded([&] {
        if (type < 0 || type > 3) return -1;
        const auto text = loadTable(folder, kMasterLists[type]);
        // An unreadable list gives -1, unlike the kind count, which gives 0.
        return text ? countMasterLines(*text) : -1;
    });
}

int KRAVinA_Mast_FiledName_Get(int id, char* entries, const char* folder)
{
    return guarded([&] {
        if (id < 0 || id >= KRAVINA_FIELDNAME_IDS) return -1;
        const auto text = loadTable(folder, "FIELDNAME.KRAT");
        if (!text) return -1;
        std::vector<std::string> names;
        const int result = fieldNames(*text, id, KRAVINA_FIELDNAME_MAX, names);
        if (entries) {
            // Names go out in fixed slots with one NUL after the last slot, so the buffer needs
            // room for that byte beyond the slots; fieldNames's result is returned as it is.
            for (std::size_t i = 0; i < names.size(); ++i)
                std::memcpy(entries + KRAVINA_FIELDNAME_SIZE * i, names[i].data(), KRAVINA_FIELDNAME_SIZE);
            if (!names.empty()) entries[KRAVINA_FIELDNAME_SIZE * names.size()] = '\0';
        }
        return result;
    });
}

int KRAVinA_Dup_Block(const char* sourceModel, const char* sourceVersion, const char* code,
                      const char* targetModel, const char* targetVersion, const char* folder)
{
    return guarded([&] {
        const auto source = definitionFile(sourceModel, sourceVersion, code);
        const auto target = definitionFile(targetModel, targetVersion, code);
        if (!folder || !source || !target) return -1;
        // The bytes are copied as read, with no text conversion, and only up to kMaxTableSize of
        // them.
        const auto bytes = readWhole(findPath(folder, *source));
        if (!bytes) return -1;
        return writeFile(folder, *target, bytes->data(), bytes->size()) ? 0 : -1;
    });
}

int KRAVinA_Card_K_VDate_Get(const char* model, const char* version, int* created, int* latest,
                             const char* folder)
{
    return guarded([&] {
        const auto relative = definitionFolder(model, version);
        if (!folder || !relative) return -1;
        const std::string dir = findPath(folder, *relative);
        long long made = 0, last = 0;
        // created comes from the definition folder; latest is the newest modification time among
        // the folder, the valid-block table and each three-letter ".KRAT" file in it, both cut to
        // int.
        if (!isDirectory(dir) || !fileTimes(dir, &made, &last)) return -1;
        auto later = [&](const std::string& path) {
            long long t;
            if (fileTimes(path, nullptr, &t) && t > last) last = t;
        };
        if (const auto table = validBlockFile(model, version)) later(findPath(folder, *table));
        for (const auto& name : threeLetterFiles(dir, ".KRAT")) later(dir + "/" + name);
        if (created) *created = static_cast<int>(made);
        if (latest) *latest = static_cast<int>(last);
        return 0;
    });
}

int KRAVinA_Backup_Block_Info(char* name, char* code, int* number, int* count, char* list,
                              const char* folder)
{
    return guarded([&] {
        const auto text = loadTable(folder, "BACKINFO.KRAT");
        const auto info = text ? backupInfo(*text) : std::nullopt;
        if (!info) return -1;
        getField(name, info->name.data(), 8);
        getField(code, info->code.data(), 4);
        if (number) *number = info->number;
        // Backups are looked for in the folder itself, and each name is copied as its first three
        // bytes without a terminator.
        const auto backups = threeLetterFiles(findPath(folder, ""), ".BAK");
        const std::size_t n = std::min<std::size_t>(backups.size(), KRAVINA_BACKUP_LIST_MAX);
        for (std::size_t i = 0; list && i < n; ++i) std::memcpy(list + 3 * i, backups[i].data(), 3);
        if (count) *count = static_cast<int>(n);
        return 0;
    });
}

int KRAVinA_Backup_Block_Clear(const char* folder, const char* second)
{
    return guarded([&] {
        if (!folder) return -1;
        const std::string dir = resolvePath(folder);
        bool ok = true;
        const std::string info = findPath(dir, "BACKINFO.KRAT");
        if (isFile(info) && ::unlink(info.c_str()) != 0) ok = false;
        for (const auto& name : threeLetterFiles(dir, ".BAK")) {
            if (::unlink((dir + "/" + name).c_str()) != 0) ok = false;
        }
        ::rmdir(dir.c_str());  // only when empty
        if (second) ::rmdir(resolvePath(second).c_str());
        return ok ? 0 : -1;
    });
}

int KRAVinA_Env_ChkSet(int create, const char* a, const char* b, const char* c)
{
    return guarded([&] {
        if (!a || !b || !c) return -1;
        // The folders are checked or made in the order b, a, c, and every one is tried even after
        // a failure.
        const char* const order[3] = {b, a, c};
        bool ok = true;
        for (const char* p : order) {
            const std::string path = resolvePath(p);
            if (create) {
                // The mode is reduced by the process mask, and an existing directory counts as
                // success.
                if (::mkdir(path.c_str(), 0777) != 0 && !isDirectory(path)) ok = false;
            } else if (!isDirectory(path)) {
                ok = false;
            }
        }
        return ok ? 0 : -1;
    });
}

int KRAVinA_IRCardName_Comp(const char* name, const char* folder)
{
    return guarded([&] {
        if (!name) return 0;
        // The name is read up to KRAVINA_KIND_NAME_SIZE bytes even without a terminator; an empty
        // name returns 0 without loading the table.
        const std::string card(name, strnlen(name, KRAVINA_KIND_NAME_SIZE));
        if (card.empty()) return 0;
        const auto text = loadTable(folder, "IRCARD.KRAT");
        return text && irCardListed(*text, card) ? 1 : 0;
    });
}

}  // extern "C"

// The project header file "KRAVin.KRAB": head texts and one record per station and card slot.
#include "header.h"

#include "KRAVinA.h"
#include "fileio.h"
#include "library.h"
#include "mastertables.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kravina {
namespace {

constexpr const char* kVersionTextStart = "ORVANTEK KRAV3 Version ";
constexpr std::size_t kVersionPrefix = 23;  // the length of kVersionTextStart

// The program's version text, set by KRAVinA_Proj_Set_Version and terminated at its last byte;
// writeHeader stamps it into every saved header, and programVersion reads it for the newer-version
// comparison.
char g_versionText[KRAVINA_VERSION_TEXT_MAX + 1];
// Set by KRAVinA_Proj_Select and returned by KRAVinA_Prj_Newer_Version until the next select.
unsigned char g_newerVersion = 0;
// The result of the last selection: 1 for a header that is sound or absent, -1 for one judged
// damaged.
int g_selectResult = 0;

struct VersionNumber {
    int major = 0, minor = 0, rest = 0;
    // The defaulted comparison orders major, then minor, then rest, so 2.0.0 is above 1.99.99.
    auto operator<=>(const VersionNumber&) const = default;
};

// Splits "major.minor.rest" (at most 40 characters); a part without a following
// point is the whole remaining text. Parts keep at most 7 characters.
VersionNumber splitVersion(const char* text, std::size_t available)
{
    // Example: "1.19.5" cuts "1" for major, leaving "19.5", then "19" for minor, leaving "5" for
    // rest.
    std::string s(text, std::min<std::size_t>(40, strnlen(text, available)));
    auto cut = [](std::string& remaining) {
        const auto dot = remaining.find('.');
        std::string part = remaining.substr(0, dot);
        if (dot != std::string::npos) remaining.erase(0, dot + 1);
        if (part.size() > 7) part.resize(7);
        return part;
    };
    VersionNumber v;
    v.major = tables::leadingInt(cut(s));
    v.minor = tables::leadingInt(cut(s));
    v.rest = tables::leadingInt(s.size() > 7 ? s.substr(0, 7) : s);
    return v;
}

VersionNumber programVersion()
{
    const std::size_t len = strnlen(g_versionText, sizeof g_versionText);
    // An unset or too short version text compares as 0.0.0, so any file whose version parses above
    // zero then counts as newer.
    if (len <= kVersionPrefix) return {};
    return splitVersion(g_versionText + kVersionPrefix, len - kVersionPrefix);
}

// The source offsets differ between layouts, while the widths and target offsets are those of the
// current layout.
void copyHeadTexts(unsigned char* dst, const unsigned char* src, std::size_t nameAt,
                   std::size_t text2At, std::size_t commentAt)
{
    std::memcpy(dst + head::name, src + nameAt, head::nameWidth);
    std::memcpy(dst + head::text2, src + text2At, head::text2Width);
    std::memcpy(dst + head::comment, src + commentAt, head::commentWidth);
}

// A copy of an old-format header while it is converted; kept between calls, so a
// selection does not map and free a fresh image each time.
std::vector<unsigned char>& oldHeaderScratch()
{
    // One buffer per thread, reused by both old-layout conversion paths.
    thread_local std::vector<unsigned char> old;
    return old;
}

// Which layout the header holds. Only the two layouts' sizes are ever written, so the
// size decides; the version text only where the size does not tell (a header that is
// missing or damaged).
bool olderLayout(const FileRead& read, const VersionNumber& file)
{
    if (read.whole(kHeaderSize)) return false;
    if (read.status == FileRead::read && read.size == kOldHeaderSize && read.bytes == kOldHeaderSize) return true;
    // When the size does not decide, as for a missing header whose image is all zeros, the version
    // parses as 0.0.0 and takes this older path, so the records are rebuilt with kind fields of
    // spaces.
    return file.major <= 1 && file.minor < 20;
}

// A header file read whole whose head is one this library writes: a version text
// that is empty or names the program, NUL-padded, and a project that has a name or
// a version (an image of zeros is no project); every kind name is text.
bool soundHeader(const FileRead& read, const unsigned char* data)
{
    const bool current = read.whole(kHeaderSize);
    if (!current && !(read.status == FileRead::read && read.size == kOldHeaderSize && read.bytes == kOldHeaderSize))
        return false;
    const char* text = reinterpret_cast<const char*>(data);
    // Every byte after the version text up to the field's width must be NUL, so text trailing a
    // terminator marks the header as damaged.
    const std::size_t versionLength = strnlen(text, KRAVINA_VERSION_TEXT_MAX);
    if (std::any_of(data + versionLength, data + KRAVINA_VERSION_TEXT_MAX, [](unsigned char c) { return c != 0; }))
        return false;
    if (versionLength > 0 && std::strncmp(text, kVersionTextStart, kVersionPrefix) != 0) return false;
    // With no version text, a zero first byte of the name leaves nothing that marks a project.
    if (versionLength == 0 && data[head::name] == 0) return false;
    const std::size_t recordSize = current ? kRecordSize : kOldRecordSize;
    // Only the current layout records kind fields at rec::kindWidth; the older one holds five
    // bytes at the start of each record.
    const std::size_t kindWidth = current ? rec::kindWidth : 5;
    for (std::size_t r = 0; r < kRecordCount; ++r) {
        const unsigned char* kind = data + kRecordBase + r * recordSize;
        if (!std::all_of(kind, kind + kindWidth, [](unsigned char c) { return c == 0 || (c >= ' ' && c < 0x7F); }))
            return false;
    }
    return true;
}

}  // namespace

HeaderImage& headerImage()
{
    // A single image shared by every entry point; Create and Select clear it, and the Update calls
    // change it in place until it is written.
    static HeaderImage image{};
    return image;
}

bool writeHeader(const char* folder)
{
    if (!folder) return false;
    auto& image = headerImage();
    // The leading field is refreshed from the running program's version on each write, so a saved
    // header carries the writer's version.
    setField(reinterpret_cast<char*>(image.data()), g_versionText, KRAVINA_VERSION_TEXT_MAX);
    return writeFile(folder, kHeaderFile, image.data(), image.size());
}

void convertOldHeader(const unsigned char* old, std::size_t nameAt, std::size_t text2At,
                      std::size_t commentAt)
{
    auto& image = headerImage();
    // Cleared before reading old, so old must not point into this image; KRAVinA_Proj_Select
    // copies into the scratch buffer first for this reason.
    image.fill(0);
    copyHeadTexts(image.data(), old, nameAt, text2At, commentAt);
    for (std::size_t r = 0; r < kRecordCount; ++r) {
        const unsigned char* o = old + kRecordBase + r * kOldRecordSize;
        unsigned char* n = image.data() + kRecordBase + r * kRecordSize;
        // The kind field is filled with spaces and then overlaid by the old five bytes, so any
        // wider remainder reads as spaces rather than NULs.
        std::memset(n + rec::kind, ' ', rec::kindWidth);
        // The old record keeps kind at 0, unit text at 5, version at 10, comment at 14 and the
        // coordinates at 48 and 52.
        std::memcpy(n + rec::kind, o, 5);
        std::memcpy(n + rec::unitText, o + 5, rec::unitTextWidth);
        std::memcpy(n + rec::version, o + 10, rec::versionWidth);
        std::memcpy(n + rec::comment, o + 14, rec::commentWidth);
        std::memcpy(n + rec::x, o + 48, 4);
        std::memcpy(n + rec::y, o + 52, 4);
    }
}

void setHead(const char* name, const char* text2, const char* comment)
{
    char* base = reinterpret_cast<char*>(headerImage().data());
    setField(base + head::name, name, head::nameWidth);
    setField(base + head::text2, text2, head::text2Width);
    setField(base + head::comment, comment, head::commentWidth);
}

int selectOldestHeader(const char* folder)
{
    forgetConnectionCaches();
    g_selectResult = 1;
    auto& old = oldHeaderScratch();
    old.assign(kOldHeaderSize, 0);
    // The read outcome is ignored: a missing or short file leaves zeros, which convert into an
    // empty head with blank kinds, and the result stays 1.
    if (folder) (void)readFile(folder, kHeaderFile, old.data(), old.size());
    convertOldHeader(old.data(), 0, 32, 64);
    return g_selectResult;
}

}  // namespace kravina

using namespace kravina;

extern "C" {

int KRAVinA_Proj_Set_Version(const char* version)
{
    return guarded([&] {
        setField(g_versionText, version, KRAVINA_VERSION_TEXT_MAX);
        // The last byte is set explicitly so later strnlen and prefix checks stay inside the
        // buffer.
        g_versionText[KRAVINA_VERSION_TEXT_MAX] = '\0';
        return 0;
    });
}

int KRAVinA_Proj_Create(const char* name, const char* text2, const char* comment, const char* folder)
{
    return guarded([&] {
        if (!folder) return -1;
        forgetConnectionCaches();
        auto& image = headerImage();
        image.fill(0);
        setHead(name, text2, comment);
        // The image already holds the new head, so it stays in memory even when creating the
        // folder or writing fails and -1 is returned; success returns 1.
        if (!makeFolder(folder, "")) return -1;
        return writeHeader(folder) ? 1 : -1;
    });
}

int KRAVinA_Proj_Select(const char* folder)
{
    return guarded([&] {
        g_selectResult = 1;
        forgetConnectionCaches();
        auto& image = headerImage();
        // Cleared first so that a missing or short header reads as zeros instead of the previous
        // project's bytes.
        image.fill(0);
        FileRead read;
        if (folder) read = readFile(folder, kHeaderFile, image.data(), image.size());
        // A header there but not whole, or not a header at all, is damage.
        if (read.status != FileRead::missing && !soundHeader(read, image.data())) g_selectResult = -1;

        // The version is parsed from the bytes past the prefix length whether or not the prefix
        // matched.
        const VersionNumber file = splitVersion(reinterpret_cast<const char*>(image.data()) +
                                                    kVersionPrefix,
                                                KRAVINA_VERSION_TEXT_MAX - kVersionPrefix);
        if (olderLayout(read, file)) {
            auto& old = oldHeaderScratch();
            // convertOldHeader clears the image before reading its source, so the old bytes are
            // copied out first.
            old.assign(image.begin(), image.begin() + kOldHeaderSize);
            convertOldHeader(old.data(), head::name, head::text2, head::comment);
        }
        g_newerVersion = programVersion() < file ? 1 : 0;
        return g_selectResult;
    });
}

int KRAVinA_Prj_Newer_Version(void)
{
    return guarded([] { return int(g_newerVersion); });
}

int KRAVinA_Proj_Select_KRAV2(const char* folder)
{
    return guarded([&] { return selectOldestHeader(folder); });
}

int KRAVinA_Proj_Get_Head(char* name, char* text2, char* comment)
{
    return guarded([&] {
        const char* base = reinterpret_cast<const char*>(headerImage().data());
        getField(name, base + head::name, head::nameWidth);
        getField(text2, base + head::text2, head::text2Width);
        getField(comment, base + head::comment, head::commentWidth);
        return 0;
    });
}

int KRAVinA_Proj_Update_Head(int write, const char* name, const char* text2, const char* comment,
                             const char* folder)
{
    return guarded([&] {
        setHead(name, text2, comment);
        // With write 0 only the image changes; a nonzero write also saves the whole header to
        // folder, returning -1 when that fails.
        if (write && !writeHeader(folder)) return -1;
        return 0;
    });
}

int KRAVinA_Proj_Get_Sys(int station, int card, char* kind, char* unitText, char* version,
                         char* commentText, int* x, int* y)
{
    return guarded([&] {
        if (!validUnit(station, card)) return -1;
        const unsigned char* r = headerImage().data() + recordOffset(station, card);
        const char* c = reinterpret_cast<const char*>(r);
        getField(kind, c + rec::kind, rec::kindWidth);
        getField(unitText, c + rec::unitText, rec::unitTextWidth);
        getField(version, c + rec::version, rec::versionWidth);
        getField(commentText, c + rec::comment, rec::commentWidth);
        // Null coordinate pointers are skipped, while the text pointers go to getField as given.
        if (x) *x = loadInt32(r + rec::x);
        if (y) *y = loadInt32(r + rec::y);
        return 0;
    });
}

int KRAVinA_Proj_Update_Sys(int write, int station, int card, const char* kind, const char* unitText,
                            const char* version, const char* commentText, int x, int y,
                            const char* folder)
{
    return guarded([&] {
        if (!validUnit(station, card)) return -1;
        unsigned char* r = headerImage().data() + recordOffset(station, card);
        char* c = reinterpret_cast<char*>(r);
        setField(c + rec::kind, kind, rec::kindWidth);
        setField(c + rec::unitText, unitText, rec::unitTextWidth);
        setField(c + rec::version, version, rec::versionWidth);
        setField(c + rec::comment, commentText, rec::commentWidth);
        storeInt32(r + rec::x, x);
        storeInt32(r + rec::y, y);
        // The record is changed in memory even when the write that follows fails and -1 is
        // returned.
        if (write && !writeHeader(folder)) return -1;
        return 0;
    });
}

int KRAVinA_Proj_Write(const char* folder)
{
    return guarded([&] { return writeHeader(folder) ? 0 : -1; });
}

}  // extern "C"

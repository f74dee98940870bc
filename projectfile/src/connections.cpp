// Analog and communication connection files, each cached for one (station, card),
// and the comment and figure layer blocks read and written whole.
#include "connections.h"

#include "KRAVinA.h"
#include "fileio.h"
#include "library.h"
#include "unitdata.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kravina {

namespace {

// Builds the relative path of a connection file from the station's folder, a slash, the two-letter
// prefix, the unit's card letter and ".KRAB". aconFile and dconFile differ only in the prefix they
// pass.
std::string connectionFile(const char* prefix, int station, int card)
{
    std::string name = stationFolder(station);
    name += '/';
    name += prefix;
    name += cardLetter(card);
    name += ".KRAB";
    return name;
}

}  // namespace

std::string aconFile(int station, int card) { return connectionFile("AC", station, card); }
std::string dconFile(int station, int card) { return connectionFile("DC", station, card); }

namespace {

// One connection file image and the unit it belongs to (station -1: nothing cached).
template <std::size_t Size>
struct ConnectionCache {
    // Holds the file's bytes exactly as stored. It starts zeroed, so a cache that was never loaded
    // reads as empty wiring.
    std::array<unsigned char, Size> image{};
    // A station of -1 means no unit is cached. Every failure path resets station and card to -1
    // together, so loaded and holds never see half a unit.
    int station = -1;
    int card = -1;

    bool loaded() const { return station >= 0; }
    // Set, image set and write all require holds, so changes only reach the unit whose file was
    // loaded. The point calls check only loaded, so they act on whichever unit is cached.
    bool holds(int s, int c) const { return loaded() && station == s && card == c; }

    // Reads the unit's file unless it is the one cached. A missing file is an empty
    // image. A damaged one (short, long, no regular file, unreadable) keeps what was
    // read, the rest zero, and gives -1; it is not kept as the cached unit, so it is
    // read again (and refused again) next time and never written back.
    int load(int s, int c, const char* folder, const std::string& name)
    {
        // Returning early keeps unsaved edits. A second get of the same unit does not reread the
        // file over changes made by set or point calls.
        if (holds(s, c)) return 0;
        // Reading straight into the image replaces whatever unit was cached. Any changes to the
        // previous unit that were not written are lost from here on.
        const FileRead r = readFile(folder, name, image.data(), image.size());
        // For a missing or unopenable file, the zeroed image becomes the cached unit, so a later
        // set and write creates the file.
        if (r.status == FileRead::missing || r.status == FileRead::unopenable) {
            image.fill(0);
        } else if (!r.whole(image.size())) {
            // Only the tail past what was read is zeroed. For example, a 1000-byte analog file
            // keeps bytes 0..999 as read, and the other 1479000 bytes become zero.
            std::memset(image.data() + r.bytes, 0, image.size() - r.bytes);
            // The image now holds neither the earlier unit nor a whole file, so the cache is
            // forgotten. The caller still gets the partial data, but holds refuses it, so it is
            // never written back.
            station = card = -1;
            return -1;
        }
        station = s;
        card = c;
        return 0;
    }

    // Copies the unit's whole image out, loading it as a get does.
    int copyOut(int s, int c, const char* folder, const std::string& name, void* data, int size)
    {
        // The size must match the file size exactly. Negative sizes are rejected before the cast,
        // so they cannot wrap to a large unsigned value.
        if (!data || size < 0 || static_cast<std::size_t>(size) != Size) return -1;
        if (load(s, c, folder, name) != 0) return -1;
        std::memcpy(data, image.data(), Size);
        return 0;
    }

    // Replaces the image of the cached unit byte for byte.
    int copyIn(int s, int c, const void* data, int size)
    {
        // copyIn never loads. The unit must already be cached by an earlier get or image get.
        if (!data || size < 0 || static_cast<std::size_t>(size) != Size || !holds(s, c)) return -1;
        std::memcpy(image.data(), data, Size);
        return 0;
    }

    // Writes the image as the file of its own unit, creating the station folder.
    // A failed write forgets the image, so the next get reads what the file holds
    // instead of the change it could not take.
    int write(const char* folder, const std::string& name)
    {
        // The folder comes from the cached station while the name comes from the caller. Callers
        // check holds first, so the two always describe the same unit.
        if (makeFolder(folder, stationFolder(station)) && writeFile(folder, name, image.data(), image.size()))
            return 0;
        // Forgetting the image after a failed write makes the next get reread the file on disk,
        // and the unsaved image is discarded.
        station = card = -1;
        return -1;
    }
};

// This function-local static gives one analog cache for the whole process, created on first use.
// The exports below reach it only inside guarded.
ConnectionCache<acon::fileSize>& aconCache()
{
    static ConnectionCache<acon::fileSize> cache;
    return cache;
}

ConnectionCache<dcon::fileSize>& dconCache()
{
    static ConnectionCache<dcon::fileSize> cache;
    return cache;
}

// This keeps one byte of the field for the terminating NUL.
constexpr std::size_t kTextMax = kConnectionTextWidth - 1;

// Bytes of text kept in a field of max characters: up to the NUL, never half a
// double-byte character.
std::size_t fittedLength(const char* text, std::size_t max)
{
    // The walk moves one character at a time, and a CP932 lead byte counts together with its trail
    // byte. A lead byte in the last allowed position, or one followed by a NUL, ends the text.
    // With max 16 and a lead byte at index 15, the result is 15.
    std::size_t i = 0;
    while (i < max && text[i] != '\0') {
        if (!isCp932Lead(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else if (i + 1 < max && text[i + 1] != '\0') {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

// Stores at most 16 characters and a NUL-padded tail in the 17-byte field.
void putText(unsigned char* field, const char* text)
{
    // A null text stores an empty field. The tail is zeroed from n onward, so the stored field is
    // always padded and has at least one NUL.
    const std::size_t n = text ? fittedLength(text, kTextMax) : 0;
    if (n) std::memcpy(field, text, n);
    std::memset(field + n, 0, kConnectionTextWidth - n);
}

// Copies the text and its NUL (17 bytes at most) to a caller buffer.
void getText(char* out, const unsigned char* field)
{
    if (!out) return;
    const char* text = reinterpret_cast<const char*>(field);
    // Fitting again on read means a field holding 17 non-NUL bytes or a split double-byte
    // character still yields at most 16 bytes and a NUL. The out buffer must hold 17 bytes.
    const std::size_t n = fittedLength(text, kTextMax);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

bool validPair(int c, int d) { return validIndex(c, acon::side) && validIndex(d, acon::side); }
bool validTerminal(int j) { return j >= dcon::firstTerminal && j <= dcon::lastTerminal; }
bool validPoint(int p) { return validIndex(p, kConnectionPoints); }
// Coordinates are stored as int16, so point set rejects a value such as 40000 instead of letting
// it wrap.
bool fitsInt16(int v)
{
    return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
}

void getPoint(const unsigned char* record, std::size_t xAt, std::size_t yAt, int point, int* x, int* y)
{
    // The x and y values sit in two separate int16 arrays of the record, 2 bytes per point. Point
    // 3, for example, is read at xAt+6 and yAt+6.
    if (x) *x = loadInt16(record + xAt + 2 * static_cast<std::size_t>(point));
    if (y) *y = loadInt16(record + yAt + 2 * static_cast<std::size_t>(point));
}

void setPoint(unsigned char* record, std::size_t xAt, std::size_t yAt, int point, int x, int y)
{
    storeInt16(record + xAt + 2 * static_cast<std::size_t>(point), static_cast<std::int16_t>(x));
    storeInt16(record + yAt + 2 * static_cast<std::size_t>(point), static_cast<std::int16_t>(y));
}

// A layer file is named by the caller: a plain name inside the work folder.
bool validLayerName(const char* name)
{
    // Empty names, "." and "..", and any slash or backslash are refused, so the layer file always
    // lies directly inside folder.
    if (!name || !*name) return false;
    const std::string s(name);
    return s != "." && s != ".." && s.find_first_of("/\\") == std::string::npos;
}

int readLayer(void* block, std::size_t size, const char* folder, const char* name)
{
    if (!block || !folder || !validLayerName(name)) return -1;
    // Clearing first means a missing file yields an all-zero block and a result of 0.
    std::memset(block, 0, size);
    const FileRead r = readFile(folder, name, block, size);
    // A missing or unopenable file counts as success. Only a file of another size or one that
    // cannot be read whole gives -1.
    if (r.status == FileRead::missing || r.status == FileRead::unopenable || r.whole(size)) return 0;
    // Damaged: what was read is kept, the rest stays zero.
    if (r.bytes < size) std::memset(static_cast<unsigned char*>(block) + r.bytes, 0, size - r.bytes);
    return -1;
}

int writeLayer(const void* block, std::size_t size, const char* folder, const char* name)
{
    if (!block || !folder || !validLayerName(name)) return -1;
    // Unlike the connection writes, this creates no folder. Exactly size bytes are taken from the
    // caller's block.
    return writeFile(folder, name, block, size) ? 0 : -1;
}

}  // namespace

// Both cached units are dropped without being written, so the next get of any unit rereads its
// file.
void forgetConnectionCaches()
{
    aconCache().station = aconCache().card = -1;
    dconCache().station = dconCache().card = -1;
}

}  // namespace kravina

using namespace kravina;

extern "C" {

int KRAVinA_Acon_Get(int station, int card, int c, int d, int* kind, int* value, int* colour, char* text,
                     const char* folder)
{
    return guarded([&] {
        // Everything is checked before load, so an out-of-range call leaves the cache untouched.
        if (!validUnit(station, card) || !validPair(c, d) || !folder) return -1;
        auto& cache = aconCache();
        // The record is copied out even when load returns -1, so the caller receives the damaged
        // data along with the -1.
        const int result = cache.load(station, card, folder, aconFile(station, card));
        const unsigned char* r = cache.image.data() + acon::recordOffset(c, d);
        // Kind is one byte read as signed, so 0xFF comes back as -1. Set stores only the low byte
        // of kind.
        if (kind) *kind = static_cast<signed char>(r[acon::kind]);
        if (value) *value = loadInt32(r + acon::value);
        if (colour) *colour = loadInt32(r + acon::colour);
        getText(text, r + acon::text);
        return result;
    });
}

int KRAVinA_Acon_Check(const void* data, long size)
{
    // Only the pointer and size are checked. The contents are never inspected.
    return data && size >= 0 && static_cast<std::size_t>(size) == acon::fileSize ? 0 : -1;
}

int KRAVinA_Acon_Set(int station, int card, int c, int d, int kind, int value, int colour, const char* text)
{
    return guarded([&] {
        if (!validUnit(station, card) || !validPair(c, d)) return -1;
        auto& cache = aconCache();
        if (!cache.holds(station, card)) return -1;
        unsigned char* r = cache.image.data() + acon::recordOffset(c, d);
        r[acon::kind] = static_cast<unsigned char>(kind);
        storeInt32(r + acon::value, value);
        storeInt32(r + acon::colour, colour);
        putText(r + acon::text, text);
        return 0;
    });
}

int KRAVinA_Acon_Write(int station, int card, const char* folder)
{
    return guarded([&] {
        if (!validUnit(station, card) || !folder) return -1;
        auto& cache = aconCache();
        // Requiring the cached unit means one unit's image can never be written under another
        // unit's file name.
        if (!cache.holds(station, card)) return -1;
        return cache.write(folder, aconFile(station, card));
    });
}

int KRAVinA_Acon_Image_Get(int station, int card, void* data, int size, const char* folder)
{
    return guarded([&] {
        if (!validUnit(station, card) || !folder) return -1;
        return aconCache().copyOut(station, card, folder, aconFile(station, card), data, size);
    });
}

int KRAVinA_Acon_Image_Set(int station, int card, const void* data, int size)
{
    return guarded([&] { return validUnit(station, card) ? aconCache().copyIn(station, card, data, size) : -1; });
}

int KRAVinA_Acon_Pnt_Get(int c, int d, int point, int* x, int* y)
{
    return guarded([&] {
        // The point calls take no station or card. They address whatever unit the last successful
        // load left cached.
        if (!validPair(c, d) || !validPoint(point) || !aconCache().loaded()) return -1;
        getPoint(aconCache().image.data() + acon::recordOffset(c, d), acon::pointsX, acon::pointsY, point, x, y);
        return 0;
    });
}

int KRAVinA_Acon_Pnt_Set(int c, int d, int point, int x, int y)
{
    return guarded([&] {
        // All ranges are checked before anything is stored, so a refused call leaves the record
        // unchanged.
        if (!validPair(c, d) || !validPoint(point) || !fitsInt16(x) || !fitsInt16(y) || !aconCache().loaded())
            return -1;
        setPoint(aconCache().image.data() + acon::recordOffset(c, d), acon::pointsX, acon::pointsY, point, x, y);
        return 0;
    });
}

int KRAVinA_Dcon_Get(int station, int card, int terminal, int* pointCount, int* value, int* colour,
                     int* lineKind, char* text, const char* folder)
{
    return guarded([&] {
        if (!validUnit(station, card) || !validTerminal(terminal) || !folder) return -1;
        auto& cache = dconCache();
        const int result = cache.load(station, card, folder, dconFile(station, card));
        const unsigned char* r = cache.image.data() + dcon::recordOffset(terminal);
        // pointCount and lineKind are single bytes read as signed, as kind is in the analog get.
        if (pointCount) *pointCount = static_cast<signed char>(r[dcon::pointCount]);
        if (value) *value = loadInt32(r + dcon::value);
        if (colour) *colour = loadInt32(r + dcon::colour);
        if (lineKind) *lineKind = static_cast<signed char>(r[dcon::lineKind]);
        getText(text, r + dcon::text);
        return result;
    });
}

int KRAVinA_Dcon_Write(int station, int card, int terminal, int pointCount, int value, int colour, int lineKind,
                       const char* text, const char* folder)
{
    return guarded([&] {
        if (!validUnit(station, card) || !validTerminal(terminal) || !folder) return -1;
        auto& cache = dconCache();
        // A Dcon_Get of the same unit must come first. Unlike the analog set, the record is stored
        // and then written at once.
        if (!cache.holds(station, card)) return -1;
        unsigned char* r = cache.image.data() + dcon::recordOffset(terminal);
        r[dcon::pointCount] = static_cast<unsigned char>(pointCount);
        storeInt32(r + dcon::value, value);
        storeInt32(r + dcon::colour, colour);
        r[dcon::lineKind] = static_cast<unsigned char>(lineKind);
        putText(r + dcon::text, text);
        // If this write fails, the cache is forgotten, so the record just stored is lost along
        // with the rest of the image.
        return cache.write(folder, dconFile(station, card));
    });
}

int KRAVinA_Dcon_Image_Get(int station, int card, void* data, int size, const char* folder)
{
    return guarded([&] {
        if (!validUnit(station, card) || !folder) return -1;
        return dconCache().copyOut(station, card, folder, dconFile(station, card), data, size);
    });
}

int KRAVinA_Dcon_Image_Write(int station, int card, const void* data, int size, const char* folder)
{
    return guarded([&] {
        if (!validUnit(station, card) || !folder) return -1;
        auto& cache = dconCache();
        // When copyIn refuses, because the unit is not cached or the size or pointer is bad,
        // nothing is written.
        if (cache.copyIn(station, card, data, size) != 0) return -1;
        return cache.write(folder, dconFile(station, card));
    });
}

int KRAVinA_Dcon_Pnt_Get(int terminal, int point, int* x, int* y)
{
    return guarded([&] {
        // The terminal number 11..26 is passed directly to recordOffset, which maps it to one of
        // the image's records.
        if (!validTerminal(terminal) || !validPoint(point) || !dconCache().loaded()) return -1;
        getPoint(dconCache().image.data() + dcon::recordOffset(terminal), dcon::pointsX, dcon::pointsY, point, x, y);
        return 0;
    });
}

int KRAVinA_Dcon_Pnt_Set(int terminal, int point, int x, int y)
{
    return guarded([&] {
        if (!validTerminal(terminal) || !validPoint(point) || !fitsInt16(x) || !fitsInt16(y) ||
            !dconCache().loaded())
            return -1;
        setPoint(dconCache().image.data() + dcon::recordOffset(terminal), dcon::pointsX, dcon::pointsY, point, x, y);
        return 0;
    });
}

int KRAVinA_Comment_Write(const void* block, const char* folder, const char* fileName)
{
    // Layer blocks use no cache. Each call reads or writes the whole block at once.
    return guarded([&] { return writeLayer(block, kCommentBlockSize, folder, fileName); });
}

int KRAVinA_Comment_Read(void* block, const char* folder, const char* fileName)
{
    return guarded([&] { return readLayer(block, kCommentBlockSize, folder, fileName); });
}

int KRAVinA_Tenbyou_Write(const void* block, const char* folder, const char* fileName)
{
    // Figure blocks go through the same helpers as comment blocks, only with kFigureBlockSize.
    return guarded([&] { return writeLayer(block, kFigureBlockSize, folder, fileName); });
}

int KRAVinA_Tenbyou_Read(void* block, const char* folder, const char* fileName)
{
    return guarded([&] { return readLayer(block, kFigureBlockSize, folder, fileName); });
}

}  // extern "C"

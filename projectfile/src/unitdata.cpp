// Unit data files: the unit head and 100 function blocks (position, items, terminals)
// of one station or card slot, held one unit at a time in the unit image.
#include "unitdata.h"

#include "KRAVinA.h"
#include "fileio.h"
#include "library.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kravina {

// Folder of a station: "STN" and two digits, e.g. station 7 gives "STN07".
std::string stationFolder(int station)
{
    return {'S', 'T', 'N', char('0' + station / 10), char('0' + station % 10)};
}

// Card number as one hex digit from its low four bits, e.g. 11 gives 'B'; a negative card, which
// stands for the station itself, gives 'X'.
char cardLetter(int card)
{
    return card < 0 ? 'X' : "0123456789ABCDEF"[card & 15];
}

// Path of a unit's file inside its station folder; a negative card names the station's own file,
// e.g. (3, -1) gives "STN03/STNINF.KRAB" and (3, 11) gives "STN03/CARDB.KRAB".
std::string unitDataFile(int station, int card)
{
    std::string name = stationFolder(station);
    if (card < 0) {
        name += "/STNINF.KRAB";
    } else {
        name += "/CARD";
        name += cardLetter(card);
        name += ".KRAB";
    }
    return name;
}

namespace {

using UnitImage = std::array<unsigned char, unit::fileSize>;

// The one image shared by every function here: KRAVinA_Data_Get loads a unit into it, the XY,
// Item, Term and Blocks calls read and edit it in place, and KRAVinA_Data_Write saves it, so edits
// apply to whichever unit was loaded last.
UnitImage& unitImage()
{
    static UnitImage image{};
    return image;
}

// The unit whose damaged file the image holds now (-1, -1: none): it is not written
// over with what little of it was read.
std::pair<int, int>& damagedUnit()
{
    static std::pair<int, int> unit{-1, -1};
    return unit;
}

// Start of a block in the image; callers check the index with validBlock first.
unsigned char* blockAt(int block) { return unitImage().data() + unit::blockOffset(block); }

bool validBlock(int block) { return validIndex(block, unit::blockCount); }

// The items or the terminals of a block: count entries of size bytes from offset at.
struct Entries {
    std::size_t at, count, size;
};
// Entry i of a block starts at the block start + at + size * i, e.g. item 2 at unit::items + 2 *
// unit::itemSize.
constexpr Entries kItems{unit::items, unit::itemCount, unit::itemSize};
constexpr Entries kTerms{unit::terms, unit::termCount, unit::termSize};

// Copies one item or terminal out of the loaded image: -1 for a block or index out of range, else
// 0.
int copyOut(Entries e, int block, int index, char* data)
{
    return guarded([&] {
        if (!validBlock(block) || !validIndex(index, e.count)) return -1;
        getField(data, reinterpret_cast<const char*>(blockAt(block) + e.at + e.size * index), e.size);
        return 0;
    });
}

// Overwrites one item or terminal with exactly size bytes from data, in the image only; nothing
// reaches the file until KRAVinA_Data_Write.
int copyIn(Entries e, int block, int index, const char* data)
{
    return guarded([&] {
        if (!validBlock(block) || !validIndex(index, e.count) || !data) return -1;
        std::memcpy(blockAt(block) + e.at + e.size * index, data, e.size);
        return 0;
    });
}

}  // namespace
}  // namespace kravina

using namespace kravina;

extern "C" {

// Loads a unit's file into the image and hands back its head: 0 for a whole file, -2 when the
// default unit stands in for a missing one, -1 for a damaged file; bad arguments also give -1 and
// leave the image as it was.
int KRAVinA_Data_Get(int station, int card, char* head, const char* folder)
{
    return guarded([&] {
        if (!validUnit(station, card) || !folder) return -1;
        auto& image = unitImage();
        const FileRead r = readFile(folder, unitDataFile(station, card), image.data(), image.size());
        int result = 0;
        // Cleared on each load, so a later whole read of the same unit lets it be written again.
        damagedUnit() = {-1, -1};
        if (r.status == FileRead::missing || r.status == FileRead::notRegular || r.status == FileRead::unopenable) {
            // Not there, no file at all (a folder of its name), or not to be opened: the default unit.
            image.fill(0);
            // Only the default head's characters are copied; the rest of the head and every block
            // stay zero.
            std::memcpy(image.data(), unit::defaultHead, std::strlen(unit::defaultHead));
            result = -2;
        } else if (!r.whole(image.size())) {
            // A damaged file: keep what it holds, never the tail of the unit read before,
            // and never write it back as if it were whole.
            std::memset(image.data() + r.bytes, 0, image.size() - r.bytes);
            damagedUnit() = {station, card};
            result = -1;
        }
        // The head is handed back in every case: from the file, from the default, or from the part
        // of a damaged file that was read.
        getField(head, reinterpret_cast<const char*>(image.data()), unit::headSize);
        return result;
    });
}

// Puts head into the image and writes the whole image to the unit's file: 0 on success, -1
// otherwise.
int KRAVinA_Data_Write(int station, int card, const char* head, const char* folder)
{
    return guarded([&] {
        if (!validUnit(station, card) || !head || !folder) return -1;
        // Refused while the image holds the damaged file of this very unit, which would otherwise
        // be saved with its zeroed tail.
        if (damagedUnit() == std::pair{station, card}) return -1;
        auto& image = unitImage();
        // The head goes into the image before the folder and file steps, so it stays there even
        // when they fail.
        std::memcpy(image.data(), head, unit::headSize);
        // The station folder is made first because the file lies inside it.
        if (!makeFolder(folder, stationFolder(station))) return -1;
        return writeFile(folder, unitDataFile(station, card), image.data(), image.size()) ? 0 : -1;
    });
}

// A null x or y is skipped, so one coordinate can be read alone.
int KRAVinA_Data_XY_Get(int block, int* x, int* y)
{
    return guarded([&] {
        if (!validBlock(block)) return -1;
        const unsigned char* b = blockAt(block);
        if (x) *x = loadInt32(b + unit::x);
        if (y) *y = loadInt32(b + unit::y);
        return 0;
    });
}

int KRAVinA_Data_XY_Set(int block, int x, int y)
{
    return guarded([&] {
        if (!validBlock(block)) return -1;
        unsigned char* b = blockAt(block);
        storeInt32(b + unit::x, x);
        storeInt32(b + unit::y, y);
        return 0;
    });
}

int KRAVinA_Data_Item_Get(int block, int item, char* data) { return copyOut(kItems, block, item, data); }

int KRAVinA_Data_Item_Set(int block, int item, const char* data) { return copyIn(kItems, block, item, data); }

int KRAVinA_Data_Term_Get(int block, int terminal, char* data) { return copyOut(kTerms, block, terminal, data); }

int KRAVinA_Data_Term_Set(int block, int terminal, const char* data) { return copyIn(kTerms, block, terminal, data); }

// All blocks in one copy: size must be exactly the image less its head, else -1 and nothing is
// copied.
int KRAVinA_Data_Blocks_Get(void* data, int size)
{
    return guarded([&] {
        constexpr std::size_t n = unit::fileSize - unit::headSize;
        if (!data || size < 0 || static_cast<std::size_t>(size) != n) return -1;
        std::memcpy(data, unitImage().data() + unit::headSize, n);
        return 0;
    });
}

int KRAVinA_Data_Blocks_Set(const void* data, int size)
{
    return guarded([&] {
        constexpr std::size_t n = unit::fileSize - unit::headSize;
        if (!data || size < 0 || static_cast<std::size_t>(size) != n) return -1;
        std::memcpy(unitImage().data() + unit::headSize, data, n);
        return 0;
    });
}

// Checks a whole unit file held in memory without touching the image: its size must be the unit
// file size and its first code must equal the default head's; 0 when it passes, -1 otherwise.
int KRAVinA_Data_Check(const void* data, long size)
{
    if (!data || size < 0 || static_cast<std::size_t>(size) != unit::fileSize) return -1;
    const auto* head = static_cast<const unsigned char*>(data);
    if (std::memcmp(head, unit::defaultHead, unit::codeSize) != 0) return -1;
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    const auto printable = [](unsigned char c) { return c > ' ' && c < 0x7F; };
    // Code 0 was compared above; every later code of the head must be all zero bytes or two digits
    // followed by printable characters other than blank.
    for (std::size_t g = 1; g < unit::headSize / unit::codeSize; ++g) {
        const unsigned char* code = head + g * unit::codeSize;
        const bool empty = std::all_of(code, code + unit::codeSize, [](unsigned char c) { return c == 0; });
        const bool named = digit(code[0]) && digit(code[1]) && std::all_of(code + 2, code + unit::codeSize, printable);
        if (!empty && !named) return -1;
    }
    return 0;
}

int KRAVinA_Proj_Search(const char* /*unused*/)
{
    return 0;
}

int KRAVinA_Proj_NewSearch(void)
{
    return 0;
}

int KRAVinA_CD_Delete(void)
{
    return 0;
}

int KRAVinA_Proj_Get_Head_Num(void)
{
    return KRAVinA_CD_Delete();
}

}  // extern "C"

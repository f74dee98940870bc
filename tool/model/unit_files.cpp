/*
 * Moves a unit's data between the KRAVinA library's in-memory image and plain value images
 * (function blocks, the head, analog and communication records, whole connection files) that can
 * be compared and written back later. Reads go through the entry reader, which reports damage. The
 * record and connection-file writes first re-read the entry and go on only when that read came
 * back whole, so a damaged file is left as it is. Whole connection files are held as a SparseImage
 * that keeps only runs of non-zero bytes and is expanded back to full size on the way out. Card
 * numbers are the tool's, turned into the library's by libraryCard before every library call.
 */
#include "unit_files.h"

#include "KRAVinA.h"
#include "entry_reader.h"
#include "prompt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kravin::model {

namespace {

// True also for an empty array, since all_of over an empty range holds.
template <class Array>
bool allZero(const Array& a)
{
    return std::all_of(a.begin(), a.end(), [](auto v) { return v == 0; });
}

// Builds "STNss/<prefix><card>.KRAB" with the station in two decimal digits and the library card
// in upper-case hex, or "X" for the station itself (library card -1); e.g. station 3, tool card 11
// (library 10), prefix "AC" gives "STN03/ACA.KRAB".
std::string unitFile(int station, int card, const char* prefix)
{
    char name[32];
    const int lib = libraryCard(card);
    if (lib < 0)
        std::snprintf(name, sizeof name, "STN%02d/%sX.KRAB", station, prefix);
    else
        std::snprintf(name, sizeof name, "STN%02d/%s%X.KRAB", station, prefix, static_cast<unsigned>(lib));
    return name;
}

}  // namespace

// True only when the position and every item and terminal byte are zero, which is the state of a
// default-constructed BlockImage.
bool BlockImage::empty() const
{
    if (x != 0 || y != 0) return false;
    for (const auto& i : items)
        if (!allZero(i)) return false;
    for (const auto& t : terms)
        if (!allZero(t)) return false;
    return true;
}

// Zero kind, value and colour, with all text and point bytes zero, as in a default-constructed
// record.
bool AconImage::empty() const
{
    return kind == 0 && value == 0 && colour == 0 && allZero(text) && allZero(px) && allZero(py);
}

// Takes the block from whatever unit the library holds at the moment and reads no file, so the
// unit must be loaded first (loadUnit).
BlockImage readBlock(int block)
{
    BlockImage b;
    KRAVinA_Data_XY_Get(block, &b.x, &b.y);
    for (int i = 0; i < kBlockItems; ++i) KRAVinA_Data_Item_Get(block, i, b.items[static_cast<std::size_t>(i)].data());
    for (int t = 0; t < kBlockTerms; ++t) KRAVinA_Data_Term_Get(block, t, b.terms[static_cast<std::size_t>(t)].data());
    return b;
}

// Changes only the library's image; nothing reaches the disk until writeUnit.
void putBlock(int block, const BlockImage& b)
{
    KRAVinA_Data_XY_Set(block, b.x, b.y);
    for (int i = 0; i < kBlockItems; ++i) KRAVinA_Data_Item_Set(block, i, b.items[static_cast<std::size_t>(i)].data());
    for (int t = 0; t < kBlockTerms; ++t) KRAVinA_Data_Term_Set(block, t, b.terms[static_cast<std::size_t>(t)].data());
}

// Code g lands at bytes 5g..5g+4 of the head, and its NUL is dropped; 100 codes of 5 bytes fill
// the 500-byte head exactly, e.g. code 2 goes to bytes 10..14.
UnitHead HeadOfCodes(const std::array<BlockCode, kUnitBlocks>& codes)
{
    UnitHead head{};
    for (std::size_t g = 0; g < codes.size(); ++g) std::memcpy(head.data() + kCodeBytes * g, codes[g].data(), kCodeBytes);
    return head;
}

bool loadUnit(int station, int card, const std::string& folder, UnitHead& head)
{
    // Cleared first so no bytes from an earlier head survive where the reader writes nothing.
    head.fill(0);
    return ReadUnitEntry(station, libraryCard(card), head.data(), folder) == EntryRead::Whole;
}

bool writeUnit(int station, int card, const UnitHead& head, const std::string& folder)
{
    // The library returns 0 on success.
    return KRAVinA_Data_Write(station, libraryCard(card), head.data(), folder.c_str()) == 0;
}

void tellUnitWriteFailure(Prompt& prompt, int station, int card, const std::string& folder,
                          std::optional<unsigned long> toldBefore)
{
    // A damage record from CheckUnitEntry names the entry in the damage box; with none, the
    // generic write failure 7018 is shown.
    if (const auto damage = CheckUnitEntry(station, libraryCard(card), folder))
        tellDamagedEntry(prompt, damage->entry, toldBefore);
    else
        prompt.message(7018, {}, Buttons::Ok, Icon::Error);
}

void tellDamagedEntry(Prompt& prompt, const std::string& entry, std::optional<unsigned long> toldBefore)
{
    // One box a step: the step's own read of the file has said so already, or a read
    // after this refusal (the view showing what the file holds) says it no more.
    if (toldBefore && EntryDamageToldSince(*toldBefore, entry)) return;
    // Recorded before the box so a later check against an earlier count finds this entry already
    // told.
    NoteDamageTold(entry);
    prompt.message(7085, {entry}, Buttons::Ok, Icon::Error);
}

// The told count at construction marks where the step begins; damage told after it belongs to this
// step.
StepDamage::StepDamage() : toldBefore_(EntryDamageToldCount()) {}

bool StepDamage::refuse(Prompt& prompt) const
{
    // No damage met since the step began: the step goes on and nothing is shown.
    if (!damage_.seen()) return false;
    tellDamagedEntry(prompt, damage_.entry(), toldBefore_);
    return true;
}

AconImage readAcon(int station, int card, int c, int d, const std::string& folder)
{
    AconImage a;
    // The read fills kind, value, colour and text and loads the unit's file into the cache; only
    // Damaged gives up, so a missing file still yields the cached points.
    if (ReadAconEntry(station, libraryCard(card), c, d, &a.kind, &a.value, &a.colour, a.text.data(), folder) ==
        EntryRead::Damaged)
        return {};
    for (int p = 0; p < kLinePoints; ++p)
        KRAVinA_Acon_Pnt_Get(c, d, p, &a.px[static_cast<std::size_t>(p)], &a.py[static_cast<std::size_t>(p)]);
    return a;
}

bool putAcon(int station, int card, int c, int d, const AconImage& a, const std::string& folder)
{
    AconImage scratch;
    // Loads the unit's file into the cache unless it is there already; a damaged one is
    // not written over.
    if (ReadAconEntry(station, libraryCard(card), c, d, &scratch.kind, &scratch.value, &scratch.colour,
                      scratch.text.data(), folder) != EntryRead::Whole)
        return false;
    // The points go into the cache before KRAVinA_Acon_Set stores the rest of the record.
    for (int p = 0; p < kLinePoints; ++p)
        KRAVinA_Acon_Pnt_Set(c, d, p, a.px[static_cast<std::size_t>(p)], a.py[static_cast<std::size_t>(p)]);
    return KRAVinA_Acon_Set(station, libraryCard(card), c, d, a.kind, a.value, a.colour, a.text.data()) == 0;
}

DconImage readDcon(int station, int card, int terminal, const std::string& folder)
{
    DconImage r;
    // As in readAcon, only a Damaged read returns the empty record.
    if (ReadDconEntry(station, libraryCard(card), terminal, &r.pointCount, &r.value, &r.colour, &r.lineKind,
                      r.text.data(), folder) == EntryRead::Damaged)
        return {};
    for (int p = 0; p < kLinePoints; ++p)
        KRAVinA_Dcon_Pnt_Get(terminal, p, &r.px[static_cast<std::size_t>(p)], &r.py[static_cast<std::size_t>(p)]);
    return r;
}

bool writeDcon(int station, int card, int terminal, const DconImage& r, const std::string& folder)
{
    DconImage scratch;
    // A damaged file is not written over.
    if (ReadDconEntry(station, libraryCard(card), terminal, &scratch.pointCount, &scratch.value, &scratch.colour,
                      &scratch.lineKind, scratch.text.data(), folder) != EntryRead::Whole)
        return false;
    for (int p = 0; p < kLinePoints; ++p)
        KRAVinA_Dcon_Pnt_Set(terminal, p, r.px[static_cast<std::size_t>(p)], r.py[static_cast<std::size_t>(p)]);
    return KRAVinA_Dcon_Write(station, libraryCard(card), terminal, r.pointCount, r.value, r.colour, r.lineKind,
                              r.text.data(), folder.c_str()) == 0;
}

// Example with kGap 16: bytes 5, then 10 zeros, then 7, then 16 zeros, give one run of 12 bytes at
// offset 0, since the 10-zero gap is under 16; trailing zeros are never stored and size_ restores
// them.
SparseImage::SparseImage(const unsigned char* data, std::size_t size) : size_(size)
{
    // Runs apart by fewer zeros than a run's own cost are kept as one.
    constexpr std::size_t kGap = 16;
    std::size_t i = 0;
    while (i < size) {
        while (i < size && data[i] == 0) ++i;
        if (i == size) break;
        std::size_t end = i, zeros = 0;
        // Scanning stops after kGap zeros in a row or at the end; end stays just past the last
        // non-zero byte seen.
        for (std::size_t j = i; j < size && zeros < kGap; ++j) {
            if (data[j] != 0) {
                end = j + 1;
                zeros = 0;
            } else {
                ++zeros;
            }
        }
        runs_.emplace_back(static_cast<std::uint32_t>(i), std::vector<unsigned char>(data + i, data + end));
        i = end;
    }
}

std::vector<unsigned char> SparseImage::bytes() const
{
    // Starts from size_ zeros and copies each run back to its offset, giving the original bytes.
    std::vector<unsigned char> out(size_, 0);
    for (const auto& [at, run] : runs_) std::copy(run.begin(), run.end(), out.begin() + at);
    return out;
}

namespace {

// The image of a unit's connection file through its reader; nothing when damaged.
std::optional<SparseImage> readConnectionImage(EntryRead (*read)(int, int, void*, const std::string&), int station,
                                               int card, std::size_t size, const std::string& folder)
{
    std::vector<unsigned char> bytes(size);
    // Any result but Whole, the missing file included, gives nothing here.
    if (read(station, libraryCard(card), bytes.data(), folder) != EntryRead::Whole) return std::nullopt;
    return SparseImage(bytes.data(), size);
}

bool removeUnitFile(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    // The error_code overload does not throw; removing a file that is not there is no error, so
    // that case returns true.
    std::filesystem::remove(std::filesystem::path(folder) / name, ec);
    return !ec;
}

}  // namespace

std::optional<SparseImage> readAconImage(int station, int card, const std::string& folder)
{
    return readConnectionImage(ReadAconImageEntry, station, card, KRAVINA_ACON_FILE_SIZE, folder);
}

std::optional<SparseImage> readDconImage(int station, int card, const std::string& folder)
{
    return readConnectionImage(ReadDconImageEntry, station, card, KRAVINA_DCON_FILE_SIZE, folder);
}

bool writeAconImage(int station, int card, const std::optional<SparseImage>& image, const std::string& folder)
{
    // Makes the unit the cached one; a damaged file is not written over.
    AconImage scratch;
    // Record (0, 0) is read only to make this unit the cached one and to refuse a damaged file.
    if (ReadAconEntry(station, libraryCard(card), 0, 0, &scratch.kind, &scratch.value, &scratch.colour,
                      scratch.text.data(), folder) != EntryRead::Whole)
        return false;
    // Without an image an all-zero buffer of the file size empties the cache.
    const std::vector<unsigned char> bytes = image ? image->bytes() : std::vector<unsigned char>(KRAVINA_ACON_FILE_SIZE);
    if (KRAVinA_Acon_Image_Set(station, libraryCard(card), bytes.data(), static_cast<int>(bytes.size())) != 0)
        return false;
    // No file: the emptied image matches the missing one.
    if (!image) return removeUnitFile(folder, aconPath(station, card));
    // Writes the cached image, now set, as the unit's file.
    return KRAVinA_Acon_Write(station, libraryCard(card), folder.c_str()) == 0;
}

bool writeDconImage(int station, int card, const std::optional<SparseImage>& image, const std::string& folder)
{
    DconImage scratch;
    // The first terminal stands in for the whole file: it loads the unit and checks for damage.
    if (ReadDconEntry(station, libraryCard(card), KRAVINA_DCON_FIRST_TERMINAL, &scratch.pointCount, &scratch.value,
                      &scratch.colour, &scratch.lineKind, scratch.text.data(), folder) != EntryRead::Whole)
        return false;
    const std::vector<unsigned char> bytes = image ? image->bytes() : std::vector<unsigned char>(KRAVINA_DCON_FILE_SIZE);
    // The library writes a communication image as it takes it; one that goes is written empty first.
    const bool written = KRAVinA_Dcon_Image_Write(station, libraryCard(card), bytes.data(),
                                                  static_cast<int>(bytes.size()), folder.c_str()) == 0;
    // With no image the result is the removal's alone; the earlier write result is not used.
    if (!image) return removeUnitFile(folder, dconPath(station, card));
    return written;
}

std::string unitDataPath(int station, int card)
{
    char name[32];
    const int lib = libraryCard(card);
    // The station itself has "STNINF.KRAB", a card "CARD<hex>.KRAB", e.g. station 3, tool card 1
    // gives "STN03/CARD0.KRAB".
    if (lib < 0)
        std::snprintf(name, sizeof name, "STN%02d/STNINF.KRAB", station);
    else
        std::snprintf(name, sizeof name, "STN%02d/CARD%X.KRAB", station, static_cast<unsigned>(lib));
    return name;
}

// Analog file "AC...", communication file "DC..." below, both named by unitFile.
std::string aconPath(int station, int card) { return unitFile(station, card, "AC"); }
std::string dconPath(int station, int card) { return unitFile(station, card, "DC"); }

}  // namespace kravin::model

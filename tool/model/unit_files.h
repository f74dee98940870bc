// Images of unit data the undo stores keep, read from and written back
// through KRAVinA. Cards use the tool's numbering (0 = the station itself,
// 1..16 = card slots); the library's card is one less.
#pragma once

#include "entry_reader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kravin::model {

class Prompt;

constexpr int kUnitBlocks = 100;
constexpr int kBlockItems = 100;
constexpr int kBlockTerms = 100;
constexpr int kItemBytes = 16;
constexpr int kTermBytes = 20;
constexpr int kHeadBytes = 500;
constexpr int kCodeBytes = 5;
constexpr int kLinePoints = 30;

using UnitHead = std::array<char, kHeadBytes>;
using BlockCode = std::array<char, 6>;  // 5 characters and a NUL

inline int libraryCard(int card) { return card - 1; }

// One function block of the unit image: position, items and terminals.
struct BlockImage {
    std::int32_t x = 0, y = 0;
    std::array<std::array<char, kItemBytes>, kBlockItems> items{};
    std::array<std::array<char, kTermBytes>, kBlockTerms> terms{};
    bool empty() const;
    friend bool operator==(const BlockImage&, const BlockImage&) = default;
};

// Reads block b of the unit image the library holds now.
BlockImage readBlock(int block);
// Writes block b into the unit image (the file is written by writeUnit).
void putBlock(int block, const BlockImage& image);

// A unit's head: its block codes, 5 characters each.
UnitHead HeadOfCodes(const std::array<BlockCode, kUnitBlocks>& codes);

// Reads a unit into the library's image; its head comes out (the default head when
// the unit has no file). True when its file was read whole; false when it has none,
// or when it is damaged (reported, and the library will not write over it).
bool loadUnit(int station, int card, const std::string& folder, UnitHead& head);
// KRAVinA_Data_Write of the image with head; false when it could not be written.
bool writeUnit(int station, int card, const UnitHead& head, const std::string& folder);
// Why a unit's data file was not written, said each time an edit is refused: a damaged
// file (never written over) named as its read names it (7085), else 7018. toldBefore: the
// damage count (EntryDamageToldCount) when the step began; a read of the step that said the
// damage already leaves nothing more to say.
void tellUnitWriteFailure(Prompt& prompt, int station, int card, const std::string& folder,
                          std::optional<unsigned long> toldBefore = std::nullopt);
// An edit refused because an entry it read is damaged: 7085 naming the entry, once a step
// (as above).
void tellDamagedEntry(Prompt& prompt, const std::string& entry, std::optional<unsigned long> toldBefore);

// The reads of one step: damage they meet refuses the step, in one box naming the entry
// (none when a read of the step said it already).
class StepDamage {
public:
    StepDamage();
    // Whether the reads since it began met damage; the box is shown then.
    bool refuse(Prompt& prompt) const;

private:
    unsigned long toldBefore_;
    EntryDamageWatch damage_;
};

// One analog connection record (c, d) with all its points.
struct AconImage {
    std::int32_t kind = 0, value = 0, colour = 0;
    std::array<char, 17> text{};
    std::array<std::int32_t, kLinePoints> px{}, py{};
    bool empty() const;
    friend bool operator==(const AconImage&, const AconImage&) = default;
};

// Records of the unit's analog connection file (loads it into the library's cache);
// an empty record from a damaged file (reported).
AconImage readAcon(int station, int card, int c, int d, const std::string& folder);
// Stores a record into the cached image of the unit; false when refused (a damaged
// file is never written over).
bool putAcon(int station, int card, int c, int d, const AconImage& image, const std::string& folder);

// One communication connection record of terminal 11..26.
struct DconImage {
    std::int32_t pointCount = 0, value = 0, colour = 0, lineKind = 0;
    std::array<char, 17> text{};
    std::array<std::int32_t, kLinePoints> px{}, py{};
    friend bool operator==(const DconImage&, const DconImage&) = default;
};

DconImage readDcon(int station, int card, int terminal, const std::string& folder);
// Stores the record and writes the unit's communication file; false when refused (a
// damaged file is never written over) or not written.
bool writeDcon(int station, int card, int terminal, const DconImage& image, const std::string& folder);

// A file image kept as its runs of non-zero bytes: a connection file is mostly zero.
class SparseImage {
public:
    SparseImage() = default;
    SparseImage(const unsigned char* data, std::size_t size);
    std::vector<unsigned char> bytes() const;
    friend bool operator==(const SparseImage&, const SparseImage&) = default;

private:
    std::size_t size_ = 0;
    std::vector<std::pair<std::uint32_t, std::vector<unsigned char>>> runs_;
};

// A unit's whole analog or communication file, byte for byte as the library caches it
// (zeros when there is none); nothing when it is damaged (reported).
std::optional<SparseImage> readAconImage(int station, int card, const std::string& folder);
std::optional<SparseImage> readDconImage(int station, int card, const std::string& folder);
// Puts such an image back as the unit's file, byte for byte. Empty: the cached image is
// emptied and the file removed. False when refused (a damaged file is never written
// over) or not written.
bool writeAconImage(int station, int card, const std::optional<SparseImage>& image, const std::string& folder);
bool writeDconImage(int station, int card, const std::optional<SparseImage>& image, const std::string& folder);

// Relative paths of a unit's files in the work folder.
std::string unitDataPath(int station, int card);
std::string aconPath(int station, int card);
std::string dconPath(int station, int card);

}  // namespace kravin::model

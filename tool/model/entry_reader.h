// The one way the tool reads the entries of a project's work folder through KRAVinA:
// the header, the unit data files (which hold the sequence tables too), the
// connection files and the layer files. An entry that is not read whole is damage:
// the caller learns it, never uses what little was read as the entry, and the entry
// is reported once while the project is open.
#pragma once

#include "string_table.h"

#include <functional>
#include <optional>
#include <string>

namespace kravin::model {

enum class EntryRead {
    Whole,    // read whole (a connection or layer file that is not there reads as empty)
    Missing,  // no such entry: the defaults are in its place
    Damaged,  // there, but not read whole: reported, and not to be used or written over
};

// The project header (KRAVinA_Proj_Select): its layout decided by its size.
EntryRead SelectHeaderEntry(const std::string& folder);

// A unit data file into the library's unit image (KRAVinA_Data_Get, library card
// -1..15); head gets its 500-byte head (the default head when Missing, zeros when
// Damaged).
EntryRead ReadUnitEntry(int station, int libCard, char* head, const std::string& folder);

// Record (c, d) of a unit's analog connection file (KRAVinA_Acon_Get); the file is
// cached by the library and read again only for another unit.
EntryRead ReadAconEntry(int station, int libCard, int c, int d, int* kind, int* value, int* colour, char* text,
                        const std::string& folder);

// The record of communication terminal 11..26 of a unit (KRAVinA_Dcon_Get).
EntryRead ReadDconEntry(int station, int libCard, int terminal, int* points, int* value, int* colour, int* lineKind,
                        char* text, const std::string& folder);

// A unit's whole analog (1480000 bytes) or communication (2496 bytes) connection
// image, byte for byte as the library caches it; a missing file reads as zeros.
EntryRead ReadAconImageEntry(int station, int libCard, void* data, const std::string& folder);
EntryRead ReadDconImageEntry(int station, int libCard, void* data, const std::string& folder);

// A comment layer block (28400 bytes) or figure layer block (2400 bytes) from the file
// of the given plain name in the folder; a missing file reads as an empty block, and so
// does a damaged one.
EntryRead ReadCommentEntry(void* block, const std::string& folder, const std::string& name);
EntryRead ReadFigureEntry(void* block, const std::string& folder, const std::string& name);

// Tells whether any entry read while it lives was damaged: an image built from
// several reads (an undo snapshot, a clipboard copy) is sound only when none was.
class EntryDamageWatch {
public:
    EntryDamageWatch();
    bool seen() const;
    // The entry of the last damaged read since it began; empty when none was.
    std::string entry() const;

private:
    unsigned long start_;
};

// The first damaged entry of a project, as a reason beneath the open failure box.
struct EntryDamage {
    std::string entry;  // its path in the work folder
    int reason = 0;     // string-table id
    res::MessageArgs args;
};

// Checks every entry of an extracted project before anything of it is shown: the
// header read whole and sound, and each unit data, connection and layer file of its
// full size. Reports nothing itself.
std::optional<EntryDamage> CheckProjectEntries(const std::string& folder);

// A unit's data file (library card -1..15) that is there but not of its full size, as
// a read finds it damaged; nothing when it is whole or missing.
std::optional<EntryDamage> CheckUnitEntry(int station, int libCard, const std::string& folder);

// Where damage met while the project is open is said: once per entry, until
// ForgetReportedDamage (a project opened). Empty: said nowhere.
void SetEntryDamageReport(std::function<void(const std::string& entry)> report);
void ForgetReportedDamage();
// How many times damage was said; whether the last said, after the count was `count`,
// was the entry's.
unsigned long EntryDamageToldCount();
bool EntryDamageToldSince(unsigned long count, const std::string& entry);
// The entry's damage was said another way (a refused write naming it): a read says it no more.
void NoteDamageTold(const std::string& entry);

}  // namespace kravin::model

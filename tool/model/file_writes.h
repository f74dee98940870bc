// The one way an edit writes a unit, connection or layer file and reports the
// result: a write that fails stops the writes of the edit after it, is told
// once (8141) when the edit ends, and the project is marked modified only when
// a file took a change. Cards are the library's (-1 = the station itself).
#pragma once

#include "prompt.h"

#include <array>
#include <functional>
#include <string>

namespace kravin::model {

constexpr int kMsgUnitNotWritten = 8141;  // "The data of the unit could not be written. ..."

// Where the results of an edit's writes go.
struct WriteReport {
    WriteReport() = default;
    WriteReport(Prompt* tell, std::function<void()> modified = {}, int id = kMsgUnitNotWritten)
        : prompt(tell), setModified(std::move(modified)), messageId(id)
    {
    }

    Prompt* prompt = nullptr;           // none: a failure is not told (printing, scratch copies)
    std::function<void()> setModified;  // the project's modified flag := 1
    int messageId = kMsgUnitNotWritten;

    // The end of every edit's writes: wrote marks the project modified, failed
    // tells the user. Returns !failed.
    bool settle(bool wrote, bool failed) const;
    bool operator()(bool written) const { return settle(written, !written); }
};

// The writes of one edit. Each write returns whether it held; once one has
// failed the later ones are not made (they return false). The destructor
// settles the report unless settle() was called before.
class EditWrites {
public:
    explicit EditWrites(WriteReport report);
    ~EditWrites();
    EditWrites(const EditWrites&) = delete;
    EditWrites& operator=(const EditWrites&) = delete;

    bool Data_Write(int station, int card, const char* head, const std::string& folder);
    bool Acon_Write(int station, int card, const std::string& folder);
    bool Dcon_Write(int station, int card, int terminal, int pointCount, int value, int colour, int lineKind,
                    const char* text, const std::string& folder);
    // The result of a write made another way (0 or true = held).
    bool take(bool written);
    bool take(int rc) { return take(rc == 0); }

    bool ok() const { return !failed_; }
    bool wrote() const { return wrote_; }
    // Reports now; true when every write held. Later writes start a new report.
    bool settle();

private:
    WriteReport report_;
    bool wrote_ = false;
    bool failed_ = false;
    bool settled_ = false;
};

}  // namespace kravin::model

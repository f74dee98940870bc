/*
 * Gathers the results of one edit's file writes and settles them once. EditWrites tracks whether
 * any write held and whether one failed, and it skips later library writes after a failure. Both
 * flags go to WriteReport::settle, either through settle() or from the destructor.
 */
#include "file_writes.h"

#include "KRAVinA.h"

namespace kravin::model {

bool WriteReport::settle(bool wrote, bool failed) const
{
    if (wrote && setModified) setModified();
    if (failed && prompt) prompt->message(messageId, {}, Buttons::Ok, Icon::Error);
    return !failed;
}

EditWrites::EditWrites(WriteReport report) : report_(std::move(report)) {}

EditWrites::~EditWrites()
{
    // settled_ starts false, so an EditWrites that made no writes settles too, with nothing to
    // report.
    if (!settled_) report_.settle(wrote_, failed_);
}

bool EditWrites::take(bool written)
{
    // After a failure a later result is ignored, so wrote_ and failed_ stay as they were.
    if (failed_) return false;
    settled_ = false;
    if (written)
        wrote_ = true;
    else
        failed_ = true;
    return written;
}

bool EditWrites::Data_Write(int station, int card, const char* head, const std::string& folder)
{
    if (failed_) return false;
    return take(KRAVinA_Data_Write(station, card, head, folder.c_str()));
}

bool EditWrites::Acon_Write(int station, int card, const std::string& folder)
{
    if (failed_) return false;
    return take(KRAVinA_Acon_Write(station, card, folder.c_str()));
}

bool EditWrites::Dcon_Write(int station, int card, int terminal, int pointCount, int value, int colour, int lineKind,
                            const char* text, const std::string& folder)
{
    if (failed_) return false;
    return take(KRAVinA_Dcon_Write(station, card, terminal, pointCount, value, colour, lineKind, text, folder.c_str()));
}

bool EditWrites::settle()
{
    const bool ok = report_.settle(wrote_, failed_);
    settled_ = true;
    wrote_ = failed_ = false;
    return ok;
}

}  // namespace kravin::model

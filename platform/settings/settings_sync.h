// QSettings replaces its file through QSaveFile, whose commit() (Qt 6.4) renames the new
// file into place even when its last write came up short: on a full disk or past the
// file-size limit, the settings file would be left cut off after its first blocks and
// every setting behind them lost. These write it so that it is either whole or as it was.
#pragma once

#include "own_temp.h"

#include <string>

class QSettings;

namespace kravin::platform {

// A write of the settings file target at work: a marked note beside it, held while the
// write lasts, naming the files of QSaveFile's form ("NAME.XXXXXX") that were there before.
// When the write is killed, the sweep takes the temporary it left and nothing a user named so.
class SettingsWriteNote {
public:
    explicit SettingsWriteNote(const std::string& target);
    ~SettingsWriteNote();
    SettingsWriteNote(const SettingsWriteNote&) = delete;
    SettingsWriteNote& operator=(const SettingsWriteNote&) = delete;

private:
    OwnTemp note_;
};

// Writes what s holds to its file, as QSettings::sync() does. The file as it was stays
// under a second name (a hard link, nothing is copied) while QSettings writes; when the
// new file does not read back as what s holds, the old one is put back in its place.
// false when the file is not whole, or QSettings reports an error.
bool SyncSettings(QSettings& s);

// Every write QSettings makes of itself from now on (the one it posts after a change)
// goes through SyncSettings as well; what killed writes of its file left is swept now.
void SyncSettingsAlways(QSettings& s);

// Removes what writes of s's file that were killed left beside it (our second names, and
// QSettings' temporary files of that file that a write note vouches for), unless a write of
// ours is at work there.
void SweepSettingsLeftovers(const QSettings& s);

}  // namespace kravin::platform

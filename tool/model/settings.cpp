/*
 * Reads and writes the tool's per-user settings through a QSettings store, all keys inside the
 * "KRAVin" group. One table of integer keys, each with its member pointer, fallback and range,
 * drives both the load loop and the save loop, so a value out of range reads and is saved as its
 * fallback. Window placements are keyed by prefix and suffix, and port rows and port-list entries
 * by an index put into a key pattern. LoadSettings builds a fresh UserSettings and moves it into
 * the caller's only at the end. SaveSettings ends with SyncSettings, whose result it returns, and
 * WriteSettingsFile reports a failed sync with message 7060.
 */
#include "settings.h"

#include "prompt.h"
#include "settings_line.h"
#include "settings_sync.h"
#include "string_table.h"

#include <QFile>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <limits>
#include <string_view>

namespace kravin::model {

// Order follows PlacementView, and each prefix is joined to the five suffixes below, e.g. "DENTAN"
// + "_TOP" gives key "DENTAN_TOP".
const std::array<const char*, kPlacementViews> kPlacementPrefixes = {
    "SYSSET", "DENTAN", "BLIST", "CONANA", "SEQBLK", "SEQSET", "HT9"};

namespace {

// Group that every key is read and written under, so "HT9_BAU" sits at "KRAVin/HT9_BAU" in the
// store.
constexpr const char* kSection = "KRAVin";

// One integer setting: its key, the UserSettings member it fills through a member pointer, and the
// bounds applied on both load and save.
struct IntKey {
    const char* key;
    int UserSettings::*field;
    int fallback;
    int min, max;  // a value outside reads, and is written, as the fallback
};

// With -kAny..kAny as bounds, MON_SPEED accepts every int except the lowest one.
constexpr int kAny = std::numeric_limits<int>::max();
constexpr int kColour = 0xFFFFFF;  // COLORREF
// Highest packed value: width 3 plus 4 x style 1 gives 7; width 2 with style 1 gives 6.
constexpr int kLineKind = 7;       // width 0..3 + 4 x style 0..1

// Integer settings in the order they are read.
const IntKey kIntKeys[] = {
    {"HT9_BAU", &UserSettings::HT9_BAU, 0, 0, 6},
    {"AC_UNIT", &UserSettings::AC_UNIT, 16, 4, 32},
    {"AC_LKIND", &UserSettings::AC_LKIND, 0, 0, kLineKind},
    {"AC_LCOL", &UserSettings::AC_LCOL, 0, 0, kColour},
    {"DT_DX", &UserSettings::DT_DX, 24, 1, 64},
    {"DT_DY", &UserSettings::DT_DY, 13, 1, 64},
    {"DT_UNIT", &UserSettings::DT_UNIT, 16, 4, 32},
    {"DT_LKIND", &UserSettings::DT_LKIND, 0, 0, kLineKind},
    {"DT_LCOL", &UserSettings::DT_LCOL, 0, 0, kColour},
    {"SEQ_DSP", &UserSettings::SEQ_DSP, 1, 0, 1},
    {"ONLINE", &UserSettings::ONLINE, 0, 0, 1},
    {"MON_SPEED", &UserSettings::MON_SPEED, 0, -kAny, kAny},
    {"MAXIMUM_SIZE", &UserSettings::MAXIMUM_SIZE, 0, 0, 1},
    {"BACK_COLOR", &UserSettings::BACK_COLOR, 0xFFFFFF, 0, kColour},
    {"ENABLE_GRID", &UserSettings::ENABLE_GRID, 1, 0, 1},
    {"COM_TIME", &UserSettings::COM_TIME, 10, 1, 99},
};

// Bounds are inclusive; e.g. AC_UNIT read as 40 against 4..32 yields its fallback 16.
int inRange(const IntKey& k, int v) { return v >= k.min && v <= k.max ? v : k.fallback; }

// Suffix f pairs with field f of kPlacementFields, so the two arrays must keep the same order:
// index 2 is "_RIGHT" and right.
const char* const kPlacementSuffixes[] = {"_LEFT", "_TOP", "_RIGHT", "_BOTTOM", "_LENGTH"};
int WindowPlacement::*const kPlacementFields[] = {&WindowPlacement::left, &WindowPlacement::top,
                                                   &WindowPlacement::right, &WindowPlacement::bottom,
                                                   &WindowPlacement::length};

// Replaces every "%d" with n, e.g. ("PORT%d_SPEED", 3) gives "PORT3_SPEED".
QString indexed(const char* pattern, int n)
{
    QString key = QString::fromLatin1(pattern);
    return key.replace(QStringLiteral("%d"), QString::number(n));
}

// An absent key yields the fallback as the default, and a stored text that does not parse as an
// int (toInt sets ok false) also yields it.
int readInt(QSettings& s, const QString& key, int fallback)
{
    bool ok = false;
    const int v = s.value(key, fallback).toInt(&ok);
    return ok ? v : fallback;
}

// Absent key gives an empty string; the text is converted to UTF-8.
std::string readText(QSettings& s, const QString& key)
{
    return s.value(key, QString()).toString().toStdString();
}

// Keeps at most kPortFieldWidth - 1 bytes, so a 70-byte text is cut to 63.
std::string fitField(std::string text)
{
    if (text.size() > kPortFieldWidth - 1) text.resize(kPortFieldWidth - 1);
    return text;
}

// The extra serial devices, ";"-separated as the README gives them. QSettings takes an
// unquoted ";" for the start of a comment (and "," for a list separator) and would keep
// the first path alone, and write that back: the whole line as written is put back.
void keepHandWrittenExtraPorts(QSettings& s)
{
    const std::optional<QString> whole = platform::UnquotedIniValue(s, kSection, "EXTRA_PORTS");
    if (!whole) return;
    const QString key = QString::fromLatin1(kSection) + QStringLiteral("/EXTRA_PORTS");
    // Writes only when what QSettings parsed differs from the whole hand-written line.
    if (s.value(key).toString() != *whole) s.setValue(key, *whole);
}

// Always the English text, so a stored device does not depend on the display language.
std::string deviceString(int id)
{
    return res::lookup(id, res::Language::English);
}

}  // namespace

// Tries each id in turn, English then Japanese; the first match wins.
int DeviceStringId(std::string_view text)
{
    for (int id : {9300, 9303, 9304, 9305, 9306, 9308, 9309, 9401}) {
        for (auto lang : {res::Language::English, res::Language::Japanese})
            if (text == res::lookup(id, lang)) return id;
    }
    return 0;
}

// Empty stays empty, three fixed padded spellings map to their ids' texts, id 9308 maps to 9300's
// text, any unmatched text becomes 9303's text, and a Japanese match comes back in English.
std::string NormaliseDevice(const std::string& stored)
{
    if (stored.empty()) return stored;
    if (stored == "TJK5    ") return deviceString(9305);
    if (stored == "TJW     ") return deviceString(9309);
    if (stored == "V8RTU   ") return deviceString(9306);
    const int id = DeviceStringId(stored);
    if (id == 9308) return deviceString(9300);
    if (id == 0) return deviceString(9303);
    return deviceString(id);
}

void LoadSettings(QSettings& s, UserSettings& out)
{
    // Runs before beginGroup because it names the section itself and builds the full
    // "KRAVin/EXTRA_PORTS" key.
    keepHandWrittenExtraPorts(s);
    // Members not read here keep their defaults, and the caller's object is untouched until the
    // final move.
    UserSettings st;
    s.beginGroup(QString::fromLatin1(kSection));
    for (const IntKey& k : kIntKeys) st.*k.field = inRange(k, readInt(s, QString::fromLatin1(k.key), k.fallback));
    int portCount = readInt(s, QStringLiteral("COM_PORT_NUM"), 0);
    // A count outside 0..kPortListSize, e.g. -1 or 300, loads no list entries at all.
    if (portCount < 0 || portCount > kPortListSize) portCount = 0;
    for (int v = 0; v < kPlacementViews; ++v) {
        for (int f = 0; f < 5; ++f) {
            const QString key = QString::fromLatin1(kPlacementPrefixes[v]) + QString::fromLatin1(kPlacementSuffixes[f]);
            // Placement values get no range check; an absent key reads 0, meaning nothing stored.
            st.placements[v].*kPlacementFields[f] = readInt(s, key, 0);
        }
    }
    for (int n = 0; n < kPortRows; ++n) {
        PortAllocationRow& row = st.PortAllocation[n];
        row.speed = readInt(s, indexed("PORT%d_SPEED", n), 0);
        row.port = readText(s, indexed("PORT%d_COM", n));
        row.portText = readText(s, indexed("PORT%d_COM_STR", n));
        // Device texts are normalised as they are read, so legacy or Japanese texts enter memory
        // in their English form.
        row.device = NormaliseDevice(readText(s, indexed("PORT%d_KIKI", n)));
    }
    // Entries past the stored count are never read, even if their keys exist.
    for (int n = 0; n < portCount; ++n) {
        st.portList.push_back({fitField(readText(s, indexed("COM%d_PORT_STR", n))),
                               fitField(readText(s, indexed("COM%d_PORT_NUM", n)))});
    }
    st.HT9_COM = readText(s, QStringLiteral("HT9_COM"));
    st.HT9_ID = readText(s, QStringLiteral("HT9_ID"));
    s.endGroup();
    out = std::move(st);
}

bool SaveSettings(QSettings& s, const UserSettings& st)
{
    s.beginGroup(QString::fromLatin1(kSection));
    for (const IntKey& k : kIntKeys) {
        // MON_SPEED is never written, so the value already in the file stays.
        if (k.field == &UserSettings::MON_SPEED) continue;
        // A value out of range is saved as its fallback, matching what the next load would make of
        // it.
        s.setValue(QString::fromLatin1(k.key), inRange(k, st.*k.field));
    }
    for (int v = 0; v < kPlacementViews; ++v) {
        for (int f = 0; f < 5; ++f) {
            const QString key = QString::fromLatin1(kPlacementPrefixes[v]) + QString::fromLatin1(kPlacementSuffixes[f]);
            s.setValue(key, st.placements[v].*kPlacementFields[f]);
        }
    }
    for (int n = 0; n < kPortRows; ++n) {
        const PortAllocationRow& row = st.PortAllocation[n];
        s.setValue(indexed("PORT%d_COM", n), QString::fromStdString(row.port));
        s.setValue(indexed("PORT%d_COM_STR", n), QString::fromStdString(row.portText));
        // Normalised again on save, so a device set in memory as a Japanese or legacy text is
        // stored in English.
        s.setValue(indexed("PORT%d_KIKI", n), QString::fromStdString(NormaliseDevice(row.device)));
        s.setValue(indexed("PORT%d_SPEED", n), row.speed);
    }
    // Ports beyond the list's size are not kept.
    const std::size_t ports = std::min<std::size_t>(st.portList.size(), kPortListSize);
    // Count matches the entries written below; keys of an earlier, longer list remain in the file
    // but load ignores them.
    s.setValue(QStringLiteral("COM_PORT_NUM"), static_cast<int>(ports));
    for (std::size_t n = 0; n < ports; ++n) {
        s.setValue(indexed("COM%d_PORT_STR", static_cast<int>(n)), QString::fromStdString(fitField(st.portList[n].text)));
        s.setValue(indexed("COM%d_PORT_NUM", static_cast<int>(n)), QString::fromStdString(fitField(st.portList[n].number)));
    }
    s.setValue(QStringLiteral("HT9_COM"), QString::fromStdString(st.HT9_COM));
    s.setValue(QStringLiteral("HT9_ID"), QString::fromStdString(st.HT9_ID));
    s.endGroup();
    return platform::SyncSettings(s);
}

bool WriteSettingsFile(QSettings& store, Prompt* prompt, bool whole)
{
    // SyncSettings is the left operand, so it runs even when a caller's earlier write already
    // failed.
    whole = platform::SyncSettings(store) && whole;
    if (!whole && prompt)
        prompt->message(7060, {QFile::encodeName(store.fileName()).toStdString()}, Buttons::Ok, Icon::Error);
    return whole;
}

std::unique_ptr<QSettings> openUserProfile()
{
    // Each call gives the caller its own store object, identified by organisation "KRAVin" and
    // application "KRAVin3".
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KRAVin"),
                         QStringLiteral("KRAVin3"));
}

}  // namespace kravin::model

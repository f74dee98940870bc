#include "card_backup_commands.h"

#include "KRAVinA.h"
#include "KRAVinB.h"
#include "archive.h"
#include "file_writes.h"
#include "own_temp.h"
#include "entry_reader.h"
#include "system_config.h"
#include "unit_files.h"

#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string_view>
#include <cstdint>
#include <strings.h>
#include <filesystem>

namespace kravin::shell {

namespace fs = std::filesystem;

namespace {

const model::CardKindMaster& masterOf(const model::CardKindMasters& m, int card)
{
    return card == 0 ? m.station : m.card;
}

std::string padded(std::string_view text, std::size_t width)
{
    std::string s(text.substr(0, std::min(text.size(), width)));
    s.resize(width, ' ');
    return s;
}

std::string field(const char* text, std::size_t width) { return std::string(text, ::strnlen(text, width)); }

int acceptThunk(void* context, const char* model, const char* version)
{
    auto* self = static_cast<CardBackupCommands*>(context);
    return self->acceptRestored(field(model, 8), field(version, 4));
}

// The library keeps one analog image: a unit's file changed behind it is read again.
void forgetAnalogImage(int station, int libraryCard, const std::string& folder)
{
    int kind = 0, value = 0, colour = 0;
    char text[17] = {};
    const int other = libraryCard == 0 ? 1 : 0;
    model::ReadAconEntry(station, other, 0, 0, &kind, &value, &colour, text, folder);
}

// Whether the library's image of a unit's analog file holds a change the file lacks.
// The get loads the file when another unit (or none) is cached; a file that does not
// read whole is left for the backup to meet.
bool analogImageChanged(int station, int libraryCard, const std::string& folder, const fs::path& file)
{
    std::vector<unsigned char> bytes(KRAVINA_ACON_FILE_SIZE);
    {
        // Never waiting on a pipe or a device of the file's name.
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        std::size_t n = 0;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            while (n < bytes.size()) {
                const ssize_t got = ::read(fd, bytes.data() + n, bytes.size() - n);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                n += static_cast<std::size_t>(got);
            }
        }
        ::close(fd);
        if (n != bytes.size()) return false;
    }
    const auto int32At = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
        return static_cast<std::int32_t>(v);
    };
    const auto int16At = [&](std::size_t at) {
        return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
    };
    for (int c = 0; c < 100; ++c)
        for (int d = 0; d < 100; ++d) {
            const std::size_t r = 148 * static_cast<std::size_t>(100 * c + d);
            int kind = 0, value = 0, colour = 0;
            char text[17] = {};
            if (model::ReadAconEntry(station, libraryCard, c, d, &kind, &value, &colour, text, folder) !=
                model::EntryRead::Whole)
                return false;
            const char* stored = reinterpret_cast<const char*>(bytes.data() + r + 9);
            if (kind != static_cast<signed char>(bytes[r + 8]) || value != int32At(r) || colour != int32At(r + 4) ||
                std::string_view(text) != std::string_view(stored, ::strnlen(stored, 16)))
                return true;
            for (int p = 0; p < 30; ++p) {
                int x = 0, y = 0;
                KRAVinA_Acon_Pnt_Get(c, d, p, &x, &y);
                if (x != int16At(r + 26 + 2 * static_cast<std::size_t>(p)) ||
                    y != int16At(r + 86 + 2 * static_cast<std::size_t>(p)))
                    return true;
            }
        }
    return false;
}

// The library's dialogs have no owner: once one closes, the window manager need not
// hand the keyboard back to the frame, so the tool takes it back itself.
void activateOwner(QWidget* parent)
{
    if (parent) parent->window()->activateWindow();
}

}  // namespace

int CardBackupCommands::backup()
{
    const editors::CurrentUnit u = c_.selection->current();
    if (u.station < 0 || u.card < 0 || u.model.empty()) return 0;
    const std::string& folder = c_.session->projectRecord.workFolder;
    // The library writes what it caches of the unit's analog file first, so the
    // backup holds the unit as the tool shows it.
    if (u.card > 0) {
        char station[16], analog[16];
        std::snprintf(station, sizeof station, "STN%02d", u.station);
        std::snprintf(analog, sizeof analog, "AC%X.KRAB", static_cast<unsigned>(u.card - 1) & 15);
        std::error_code ec;
        bool present = false;
        fs::path file;
        for (const auto& e : fs::directory_iterator(fs::path(folder) / station, ec))
            if (!present && ::strcasecmp(e.path().filename().c_str(), analog) == 0) {
                present = true;
                file = e.path();
            }
        // Only an existing file, and only a change it lacks: an image equal to it needs
        // no write (which a full disk would refuse for nothing). A flush that fails ends
        // here: the backup would hold an older analog file than the tool shows.
        if (present && analogImageChanged(u.station, u.card - 1, folder, file)) {
            model::EditWrites flush(model::WriteReport(c_.prompt));
            if (!flush.Acon_Write(u.station, u.card - 1, folder)) return 0;
        }
    }
    const std::string model = padded(u.model, 8);
    const std::string version = u.version.substr(0, 4);
    const std::string text = u.unitText.substr(0, std::min<std::size_t>(u.unitText.size(), 8));
    QWidget* parent = c_.parent ? c_.parent() : nullptr;
    const int result = KRAVinB_CD_Backup(c_.session->g_projectName.c_str(), c_.session->g_projectHandle, u.station,
                                         u.card - 1, model.c_str(), version.c_str(), text.c_str(), parent,
                                         folder.c_str());
    activateOwner(parent);
    return result;
}

int CardBackupCommands::acceptRestored(std::string_view model, std::string_view version)
{
    model::UnitContext& unit = *c_.unit;
    const int station = unit.g_curStation, card = unit.g_curCard;
    if (model::CheckKindPlacement(unit.masters, unit.tables, station, card, padded(model, 8), false) != 0) {
        c_.prompt->message(7101, {}, model::Buttons::Ok, model::Icon::Error);
        return 0;
    }
    const model::CardKindMaster& master = masterOf(unit.masters, card);
    const int kind = master.find(model);
    if (kind <= 0) {
        c_.prompt->message(7102, {}, model::Buttons::Ok, model::Icon::Error);
        return 0;
    }
    if (master.findVersion(kind, version) < 0) {
        c_.prompt->message(7103, {}, model::Buttons::Ok, model::Icon::Error);
        return 0;
    }
    return kind == slotKind_ ? KRAVINB_ACCEPT : KRAVINB_ACCEPT_REPLACING;
}

int CardBackupCommands::restore()
{
    model::UnitContext& unit = *c_.unit;
    const int station = unit.g_curStation, card = unit.g_curCard;
    if (station < 0 || station >= model::kStations || card < 0 || card > model::kCardSlots) return 0;
    if (model::CheckKindPlacement(unit.masters, unit.tables, station, card, card == 0 ? "RNH6    " : "63WH    ",
                                  false) != 0) {
        c_.prompt->message(7100, {}, model::Buttons::Ok, model::Icon::Error);
        return 0;
    }
    const std::string folder = c_.session->projectRecord.workFolder;
    // The library's copies of what it replaces go into a marked folder of our own.
    const std::string temp = model::TempFolder();
    platform::OwnTemp::sweepFolders(temp, "kravin-keep");
    platform::OwnTemp keep;
    if (!keep.createFolder(temp, "kravin-keep")) {
        c_.prompt->message(7100, {}, model::Buttons::Ok, model::Icon::Error);
        return 0;
    }

    model::SystemConfigTables& t = unit.tables;
    const auto s = static_cast<std::size_t>(station);
    slotKind_ = card == 0 ? t.stationKind[s] : t.cardKind[s][static_cast<std::size_t>(card - 1)];
    // A damaged unit file is not written over, nor could Undo give it back.
    if (!c_.undo->RecordBefore(model::kStationUnit + 1, *c_.prompt)) return 0;
    char model[9] = {}, version[5] = {}, text[6] = {};
    QWidget* parent = c_.parent ? c_.parent() : nullptr;
    const int result = KRAVinB_CD_RestoreChecked(c_.session->g_projectName.c_str(), c_.session->g_projectHandle,
                                                 station, card - 1, model, version, text, parent, folder.c_str(),
                                                 (keep.path() + "/").c_str(), &acceptThunk, this);
    activateOwner(parent);
    keep.remove();
    if (result != 1) return 0;

    c_.session->projectRecord.modified = 1;
    const model::CardKindMaster& master = masterOf(unit.masters, card);
    const int kind = master.find(field(model, 8));
    const int versionIndex = kind > 0 ? master.findVersion(kind, field(version, 4)) : -1;
    // A unit of another kind replaces the old one: that one goes as a removed device
    // goes (the library has already dropped its analog file), its box staying in place.
    if (slotKind_ > 0 && kind != slotKind_) {
        int& boxX = card == 0 ? t.stationX[s] : t.cardX[s][static_cast<std::size_t>(card - 1)];
        int& boxY = card == 0 ? t.stationY[s] : t.cardY[s][static_cast<std::size_t>(card - 1)];
        const int keptX = boxX, keptY = boxY;
        c_.selection->select(station, card);
        // The restore is in place; old wiring its files kept is told.
        model::EditWrites cleared(model::WriteReport(c_.prompt));
        cleared.take(unit.ClearUnit(0));
        boxX = keptX;
        boxY = keptY;
    }
    if (card == 0) {
        t.stationKind[s] = std::max(kind, 0);
        t.stationVersion[s] = std::max(versionIndex, 0);
        t.stationUnitText[s] = field(text, 5);
    } else {
        const auto ci = static_cast<std::size_t>(card - 1);
        t.cardKind[s][ci] = std::max(kind, 0);
        t.cardVersion[s][ci] = std::max(versionIndex, 0);
        t.cardUnitText[s][ci] = field(text, 5);
        // A remote I/O card tells its station how many cards it counts.
        if (model::startsWith(field(model, 8), "V8RTU")) t.stationUnitText[s] = std::string(1, "0123456789ABCDEF"[card & 15]);
    }
    t.forgetUnresolved(station, card - 1);
    // A slot without a position yet gets its default place on the grid.
    int& x = card == 0 ? t.stationX[s] : t.cardX[s][static_cast<std::size_t>(card - 1)];
    int& y = card == 0 ? t.stationY[s] : t.cardY[s][static_cast<std::size_t>(card - 1)];
    if (x == 0 && y == 0 && c_.defaultPosition) c_.defaultPosition(station, card, &x, &y);

    forgetAnalogImage(station, card - 1, folder);
    c_.selection->select(station, card);
    c_.selection->loadUnitBlocks();
    c_.undo->Record(model::kStationUnit);
    if (c_.changed) c_.changed();
    return 1;
}

}  // namespace kravin::shell

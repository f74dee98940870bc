/*
 * Turns model names into codes, decides which connection device may serve a model, finds the
 * allocation row and port that reach the current model, makes the per-user data folder, and reads
 * pending ladder and wiring-view edits through hooks. FindAllocatedRow relies on
 * IsDeviceUsableForModel, which relies on GetModelCode. GetAllocatedPort wraps FindAllocatedRow
 * and also writes the monitor speed into the settings. The ladder functions ask the hook nothing
 * until the view is open and edited.
 */
#include "services.h"

#include "current_unit.h"
#include "string_table.h"

#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kravin::model {
namespace {

// Names are exactly 8 bytes, blank-padded; codes from 16 upward have bits in 0xF0, which
// HoldsCardNumber tests.
constexpr std::array<std::pair<std::string_view, int>, 12> kModelCodes = {{
    {"QV100   ", 1},   {"QV110   ", 2},   {"QV200   ", 16},  {"QV210   ", 32},
    {"QV200B  ", 64},  {"QV200C  ", 80},  {"QV200D  ", 96},  {"QV200X  ", 112},
    {"QV200BX ", 128}, {"QV200E  ", 144}, {"QV200W  ", 160}, {"QV210W  ", 176},
}};

bool isAny(int id, std::initializer_list<int> ids)
{
    for (int i : ids)
        if (i == id) return true;
    return false;
}

}  // namespace

int GetModelCode(std::string_view model)
{
    // A name shorter than 8 bytes gives 0; a longer one is compared by its first 8 bytes only.
    if (model.size() < 8) return 0;
    model = model.substr(0, 8);
    for (const auto& [name, code] : kModelCodes)
        if (name == model) return code;
    return 0;
}

bool HoldsCardNumber(bool irCard, std::string_view model, std::string_view version)
{
    // Padding lets "QV200" match: unpadded it is 5 bytes and GetModelCode would give 0.
    std::string padded(model.substr(0, std::min<std::size_t>(model.size(), 8)));
    padded.resize(8, ' ');
    // The TJW test looks at the unpadded name, so "TJW" of version "1.01" holds a number even
    // without a model code.
    return irCard || (GetModelCode(padded) & 0xF0) != 0 || (model.substr(0, 3) == "TJW" && version != "1.00");
}

bool IsDeviceUsableForModel(std::string_view model, std::string_view device)
{
    // An empty name, or one starting with NUL or a blank, has no device.
    if (model.empty() || model[0] == '\0' || model[0] == ' ') return false;
    const std::string m(model.substr(0, std::min<std::size_t>(model.size(), 8)));
    const int id = DeviceStringId(device);
    const bool qv = GetModelCode(m) != 0;
    if (qv) return isAny(id, {9303, 9304});
    if (m == "TJK5    ") return isAny(id, {9305, 9401});
    if (m == "TJW     ") return id == 9309;
    if (m == "V8RTU   ") return id == 9306;
    return id == 9300;
}

std::optional<AllocatedRow> FindAllocatedRow(const CardKindMasters& masters, const UserSettings& settings,
                                             std::string_view name)
{
    if (name.empty() || name[0] == '\0' || name[0] == ' ') return std::nullopt;
    std::string model(name.substr(0, std::min<std::size_t>(name.size(), 8)));
    // Cutting at the first NUL and re-padding makes a NUL-terminated name compare like a
    // blank-padded one.
    if (const auto nul = model.find('\0'); nul != std::string::npos) model.resize(nul);
    model.resize(8, ' ');
    int bus = 0, speed = 0, value = 0;
    bool known = false, looked = false;
    for (std::size_t r = 0; r < settings.PortAllocation.size(); ++r) {
        const PortAllocationRow& row = settings.PortAllocation[r];
        if (!IsDeviceUsableForModel(model, row.device)) continue;
        // The card kind is looked up once, at the first row serving the model; an unknown kind
        // ends the search with nothing.
        if (!looked) {
            known = FindCardKind(masters, model, &bus, &speed, &value) != 0;
            looked = true;
        }
        if (!known) return std::nullopt;
        // A row serving the model without a port gives way to the next one that has one.
        if (row.port.empty()) continue;
        return AllocatedRow{static_cast<int>(r), row.port, speed, row.speed};
    }
    return std::nullopt;
}

int GetAllocatedPort(const UnitContext& unit, UserSettings& settings, std::string& port, int* speedCode)
{
    const std::optional<AllocatedRow> row = FindAllocatedRow(unit.masters, settings, unit.model());
    if (!row) return 0;
    port = row->port;
    if (speedCode) *speedCode = row->speedCode;
    // The monitor speed is changed only when a row was found.
    settings.MON_SPEED = row->monitorSpeed;
    return 1;
}

int GetAppDataDir(std::string& path)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return 0;
    path = (std::filesystem::path(base.toStdString()) / "KRAV3").string();
    std::error_code ec;
    // create_directory is true only when it makes the folder, so an existing folder gives 0 with
    // the path still set.
    std::filesystem::create_directories(base.toStdString(), ec);
    return std::filesystem::create_directory(path, ec) ? 1 : 0;
}

int IsLadderEditPending(LadderEditHook* hook)
{
    if (!hook || !hook->LadderEdited() || !hook->LadderViewOpen()) return 0;
    return hook->TranslationObjects() ? 1 : 0;
}

int CommitLadderEdit(LadderEditHook* hook, UnitContext& unit, const SeqSteps& steps, int& modified)
{
    if (!hook || !hook->LadderEdited() || !hook->LadderViewOpen()) return 0;
    switch (hook->SettleEdit()) {
    case LadderEditHook::Settle::Nothing:
        return 0;
    case LadderEditHook::Settle::Refused:
        return -1;
    case LadderEditHook::Settle::Committed:
        break;
    }
    // Only a committed edit is stored; a failed store returns -1 and leaves modified as it was.
    if (SaveSeqSteps(unit, steps) != 0) return -1;
    modified = 1;
    return 0;
}

int IsViewWindowBusy(const WiringViewProbe* probe)
{
    // A closed view reports -1, which counts as not busy.
    return probe && probe->CommViewPendingOperations() > 0 ? 1 : 0;
}

int IsViewWindowBusy2(const WiringViewProbe* probe)
{
    return probe && probe->AnalogViewPendingOperations() > 0 ? 1 : 0;
}

}  // namespace kravin::model

/*
 * Turns string ids and operation codes into the tool's user-facing texts. Every lookup goes
 * through Text, a linear search of the fixed table. The error-text functions map each operation's
 * negative codes to ids, and two of them fill a number into a printf-style entry through
 * Formatted. PortFailureText and the default file names build on the same table and on ModelName.
 */
#include "messages.h"

#include "config_db.h"

#include <cstdio>

namespace qvcfg {

namespace {

struct Entry {
    int id;
    const char* text;
};

// Ids are unique but not contiguous; an entry holding %02d or %s is filled in by Formatted or
// PortFailureText.
constexpr Entry kStrings[] = {
    {129, "Parameter Files(*.cfg)|*.cfg||"},
    {130, "No data"},
    {131, "Uploaded from device"},
    {133, "Failed to read"},
    {134, "Failed to write"},
    {135, "Failed to open file"},
    {136, "Failed to read file"},
    {137, "Illegal data (Error code: %02d)"},
    {138, "Internal error"},
    {139, "Failed to initialize COM port"},
    {140, "Failed to communicate"},
    {141, "Failed to write file"},
    {142, "Incompatible data"},
    {143, "Device error (Error code: %02d)"},
    {144, "Illegal data"},
    {145, "Unsupported device"},
    {146, "Reading completed"},
    {147, "Writing completed"},
    {148, "Overwrite?"},
    {150, "Device Model : "},
    {151, "LCD Ver. : "},
    {152, "Port: %s"},
    {153, "The port does not exist."},
    {154, "The port is not a serial port."},
    {155, "The port's link is left from a simulator that has ended."},
    {156, "The pseudo-terminal may now be another program's: choose the port again in Port setting."},
    {157, "The port is in use."},
    {158, "Access to the port is denied."},
};

std::string Formatted(int id, int value)
{
    // snprintf cuts the result to 127 characters; Formatted(137, 1) gives "Illegal data (Error
    // code: 01)".
    char buf[128];
    std::snprintf(buf, sizeof buf, Text(id).c_str(), value);
    return buf;
}

}  // namespace

std::string Text(int id)
{
    for (const auto& e : kStrings)
        if (e.id == id) return e.text;
    return {};
}

std::string GetReadErrorText(int code)
{
    switch (code) {
    case -1: return Text(135);
    case -2: return Text(136);
    // The two illegal-data cases share one text and are told apart only by the code 01 or 02.
    case -3: return Formatted(137, 1);
    case -4: return Formatted(137, 2);
    case -5: return Text(138);
    case -6: return Text(139);
    case -7: return Text(140);
    default: return {};
    }
}

std::string GetWriteErrorText(int code, int deviceError)
{
    switch (code) {
    case -1: return Text(135);
    case -2: return Text(141);
    case -3: return Text(138);
    case -4: return Text(139);
    case -5: return Text(140);
    // Only this case carries the controller's own error number, printed with two digits.
    case -7: return Formatted(143, deviceError);
    case -8: return Formatted(137, 1);
    case -9: return Formatted(137, 2);
    default: return {};
    }
}

std::string TrendReadErrorText(int code)
{
    switch (code) {
    case -1: return Text(139);
    case -2: return Text(140);
    case -3: return Text(145);
    case -4: return Text(144);
    default: return {};
    }
}

std::string TrendWriteErrorText(int code)
{
    switch (code) {
    case -1: return Text(135);
    case -2: return Text(141);
    case -3: return Text(144);
    default: return {};
    }
}

std::string PortFailureText(const std::string& port, PortFault fault)
{
    std::string text = Text(152);
    // The port replaces the %s of id 152, giving "Port: /dev/ttyUSB0".
    text.replace(text.find("%s"), 2, port);
    int cause = 0;
    switch (fault) {
    case PortFault::Missing: cause = 153; break;
    case PortFault::NotSerial: cause = 154; break;
    case PortFault::StaleLink: cause = 155; break;
    case PortFault::UnnamedTerminal: cause = 156; break;
    case PortFault::InUse: cause = 157; break;
    case PortFault::Denied: cause = 158; break;
    case PortFault::None:
    case PortFault::Failed: break;
    }
    // None and Failed leave cause at 0, so the box shows only the port line; any other fault adds
    // its reason on a line of its own.
    return cause ? text + "\n" + Text(cause) : text;
}

std::string DefaultCfgName(int model)
{
    const std::string name = ModelName(model);
    // A model without a name gives an empty string rather than a bare ".cfg".
    return name.empty() ? name : name + ".cfg";
}

std::string DefaultCsvName(int model)
{
    const std::string name = ModelName(model);
    return name.empty() ? name : name + ".csv";
}

}  // namespace qvcfg

/*
 * Builds the texts the transfers send and show: dialog labels, the download text of an item, the
 * station item 51 data command, and the two compare forms. ProjectCompareForm and
 * DeviceCompareForm both finish with leadingZero(trimLeft(...)), so a project value and a device
 * value reach CompareEqual in the same shape. CompareEqual then also cuts trailing blanks and lets
 * the zero forms match. Bank 2 numbers are one-based positions in model::SpecialGroupTable, and
 * Bank2Number and GroupOfBank2Number convert in both directions.
 */
#include "transfer_texts.h"

#include "current_unit.h"
#include "services.h"

#include <cctype>
#include <cstdio>

namespace kravin::online {

std::string CompareErrorDetail(int group, int item)
{
    char t[64];
    std::snprintf(t, sizeof t, "(((((  Group:%02d Item:%02d  )))))", group, item);
    return t;
}

std::string StationLabel(int station)
{
    char t[32];
    // Only the low byte is shown, as two upper-case hex digits: station 42 gives "STATION  2A",
    // and station 0x12A gives "2A" as well.
    std::snprintf(t, sizeof t, "STATION  %02X", static_cast<unsigned>(station) & 0xFFu);
    return t;
}

std::string CardLabel(int libraryCard)
{
    if (libraryCard < 0) return {};
    char t[32];
    // Only the low four bits are shown: card 3 gives "CARD  3", and card 19 also gives "CARD  3".
    std::snprintf(t, sizeof t, "CARD  %X", static_cast<unsigned>(libraryCard) & 0xFu);
    return t;
}

// With rfind from position 0, only a match at the very start counts.
bool ModelBeginsWith(const std::string& model, const char* prefix) { return model.rfind(prefix, 0) == 0; }

bool IsSequenceGroup(int group) { return group >= 81 && group <= 92; }

bool HasBank2(const std::string& model) { return ModelBeginsWith(model, "KMQ"); }

int Bank2Number(int group)
{
    // The search is linear. Position i gives number i + 1, so the table's first entry is bank 2
    // number 1. A group listed twice gets its first position.
    for (std::size_t i = 0; i < model::SpecialGroupTable.size(); ++i)
        if (model::SpecialGroupTable[i] == group) return static_cast<int>(i) + 1;
    return 0;
}

int GroupOfBank2Number(int n)
{
    // Numbers outside 1..table size give -1 and never index the table.
    if (n < 1 || n > static_cast<int>(model::SpecialGroupTable.size())) return -1;
    return model::SpecialGroupTable[static_cast<std::size_t>(n - 1)];
}

bool IsWModel(const std::string& model) { return ModelBeginsWith(model, "QV200W") || ModelBeginsWith(model, "QV210W"); }

bool IsSecondSubUnit(const TransferCard& card)
{
    // The sub-unit byte is compared with the raw value 1, not with the character '1'.
    return IsWModel(card.model) && !card.unitText.empty() && card.unitText[0] == 1;
}

std::string DownloadText(const TransferUnit& unit, int group, const TransferItem& item)
{
    // Only a V8RTU unit's group 0 items 51 and 52 come from the unit rather than the project text.
    // Item 51 becomes the station in two hex digits (station 10 gives "0A"), and item 52 becomes
    // the card count in decimal.
    if (unit.v8rtu && group == 0) {
        char t[16];
        if (item.item == 51) {
            std::snprintf(t, sizeof t, "%02X", static_cast<unsigned>(unit.station) & 0xFFu);
            return t;
        }
        if (item.item == 52) {
            std::snprintf(t, sizeof t, "%d", unit.cardCount);
            return t;
        }
    }
    return item.text;
}

std::optional<std::string> StationItem51Command(const TransferCard& card)
{
    // The second unit of a QV200W/QV210W is no card of its own.
    const bool writes = model::HoldsCardNumber(card.irCard, card.model, card.version) && !IsSecondSubUnit(card);
    std::string value = card.item51;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (!writes || value.empty()) return std::nullopt;
    // Only the second character is upper-cased: item51 "ab  " becomes "DaB\r".
    if (value.size() > 1) value[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[1])));
    return "D" + value + "\r";
}

namespace {

std::string trimLeft(std::string s)
{
    const std::size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

std::string trimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

std::string leadingZero(std::string s)
{
    // ".5" becomes "0.5" and "-.5" becomes "-0.5", so both sides of a compare agree on the leading
    // zero.
    if (!s.empty() && s[0] == '.') return "0" + s;
    if (s.size() >= 2 && s[0] == '-' && s[1] == '.') return "-0" + s.substr(1);
    return s;
}

}  // namespace

std::string ProjectCompareForm(const TransferUnit& unit, const TransferCard& card, const TransferGroup& group,
                               const TransferItem& item)
{
    std::string text = item.text;
    // In sequence groups 81..92, a step past item 10 that begins with '*' is compared as "**0000",
    // whatever follows the '*'.
    if (IsSequenceGroup(group.group) && item.item > 10 && !text.empty() && text[0] == '*') text = "**0000";
    text = leadingZero(trimLeft(text));
    // For a V8RTU whose group item 10 reads "46", item 14 loses its last character when it is
    // longer than two characters: "1234" is compared as "123".
    if (unit.v8rtu && item.item == 14 && trimRight(trimLeft(group.item10)) == "46" && text.size() > 2) text.pop_back();
    (void)card;
    // The V8RTU station's items 51 and 52 are compared exactly as the download sends them. This
    // replaces the earlier steps, including the trimming.
    if (unit.v8rtu && group.group == 0 && (item.item == 51 || item.item == 52)) text = DownloadText(unit, 0, item);
    return text;
}

std::string DeviceCompareForm(int group, int item, std::string value, bool* skipRest)
{
    value = trimRight(value);
    // The device's group 0 items 48..50 lose their first character before the compare.
    if (group == 0 && item >= 48 && item <= 50 && !value.empty()) value.erase(0, 1);
    if (IsSequenceGroup(group) && item > 10) {
        // The device's separated step form "TT GGII" becomes the 6-character code.
        if (value.size() == 7) value = value.substr(0, 2) + value.substr(3);
        // skipRest is written only when the caller passed a pointer.
        if (value == "000000" && skipRest) *skipRest = true;
    }
    return leadingZero(trimLeft(value));
}

bool CompareEqual(const std::string& device, const std::string& project, bool limitToProject)
{
    std::string d = trimRight(device);
    const std::string p = trimRight(project);
    // With limitToProject, device "ABCDEF" against project "ABC" is cut to "ABC" and counts as
    // equal.
    if (limitToProject && d.size() > p.size()) d.resize(p.size());
    if (d == p) return true;
    // "0" against an empty value, and "0." forms, count as equal.
    const auto zero = [](const std::string& s) { return s.empty() || s == "0" || s == "0." || s == "0.0"; };
    // The zero forms are "", "0", "0." and "0.0" only, so "0.00" against "0" does not match.
    return zero(d) && zero(p);
}

}  // namespace kravin::online

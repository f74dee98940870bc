/*
 * Holds the simulated controller cards: lookups over the sample tables (card type codes,
 * blank-card groups and block numbers, baud indices), builders for the default and blank cards,
 * and a line-based text format for a list of cards. FormatCardConfig writes cards so that
 * ParseCardConfig reads them back as the same cards, and quotes any value the plain form would
 * change. ParseCardConfig attaches every item line to the card line last seen. After the last line
 * it adds the clock items and sets blank cards' type codes, so a version line anywhere in a card's
 * section counts.
 */
#include "card.h"

#include <cstdio>

#include <charconv>
#include <fstream>
#include <sstream>

namespace qvsim {

namespace {

// Strips blanks, tabs and CR at both ends, so lines ending in CRLF parse like lines ending in LF.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The whole of s must be a decimal number within [lo, hi]: "07" gives 7, but "7x", "+7" and "100"
// for hi 99 fail. out is left untouched on failure.
bool parseNumber(std::string_view s, int lo, int hi, int& out)
{
    if (s.empty()) return false;
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Splits on runs of blanks and tabs and drops empty fields; the views point into s, which must
// outlive them.
std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

struct SampleItem {
    int group;
    int item;
    const char* value;
};

struct SampleGroupItems {
    int group;
    const char* items;  // 100 characters, '1' for each item the group takes
};

struct SampleTypeCode {
    const char* model;
    int code;
};

struct SampleKindGroups {
    const char* model;
    const char* groups;  // 100 characters, '1' for each group a blank card of the kind holds
};

struct SampleBlockNumber {
    const char* model;
    int group;
    const char* number;
};

struct SampleKindBaud {
    const char* model;
    int baudIndex;
};

struct SampleReportedModel {
    const char* model;
    const char* version;  // the first three characters of the ROM version
    const char* reports;  // the kind whose card type code it reports
};

#include "sample_tables.inc"

}  // namespace

// The first table entry for the group decides; an item outside 0..99 or a group the table lacks
// gives false, and the range check comes before the 100-character string is indexed.
bool SampleBlockTakesItem(int group, int item)
{
    if (item < 0 || item > 99) return false;
    for (const SampleGroupItems& g : kDefaultCardGroupItems)
        if (g.group == group) return g.items[item] == '1';
    return false;
}

namespace {

// Drops trailing blanks only, e.g. "QV200   " gives "QV200".
std::string_view trimmedModel(std::string_view model)
{
    while (!model.empty() && model.back() == ' ') model.remove_suffix(1);
    return model;
}

}  // namespace

// A kind missing from the table holds every group in 0..99.
bool BlankCardHoldsGroup(std::string_view model, int group)
{
    if (group < 0 || group > 99) return false;
    model = trimmedModel(model);
    for (const SampleKindGroups& k : kBlankCardGroups)
        if (model == k.model) return k.groups[group] == '1';
    return true;
}

// The first entry matching both kind and group gives the number; otherwise "**".
std::string BlankBlockNumber(std::string_view model, int group)
{
    model = trimmedModel(model);
    for (const SampleBlockNumber& b : kBlankBlockNumbers)
        if (model == b.model && group == b.group) return b.number;
    return "**";
}

// The name is not trimmed; only its first three characters matter.
bool ModelHasBank2(std::string_view model) { return model.starts_with("KMQ"); }

// The loop does not stop at a match, so the last matching entry wins. An unknown name keeps 0, and
// every code is padded to two digits, e.g. 5 gives "05".
std::string TypeCodeOfModel(std::string_view model)
{
    model = trimmedModel(model);
    int code = 0;
    for (const SampleTypeCode& t : kTypeCodes)
        if (model == t.model) code = t.code;
    char text[8];
    std::snprintf(text, sizeof text, "%02d", code);
    return text;
}

// Only the first three characters of the version are compared, e.g. "1.35" as "1.3"; the kind it
// reports is then looked up like any model.
std::string TypeCodeOfCard(std::string_view model, std::string_view version)
{
    model = trimmedModel(model);
    for (const SampleReportedModel& r : kReportedModels)
        if (model == r.model && version.substr(0, 3) == r.version) return TypeCodeOfModel(r.reports);
    return TypeCodeOfModel(model);
}

// An index outside 0..2 falls back to 1200.
int BaudRateOfIndex(int baudIndex)
{
    static constexpr int kTable[] = {1200, 9600, 57600};
    return baudIndex >= 0 && baudIndex <= 2 ? kTable[baudIndex] : 1200;
}

// Uses find rather than operator[] so a const card gains no group; empty when group 0 or item 52
// is absent.
std::string SimCard::unitId() const
{
    auto g = bank0.find(0);
    if (g == bank0.end()) return {};
    auto i = g->second.find(52);
    return i == g->second.end() ? std::string() : i->second;
}

// try_emplace leaves any value the card already holds, so values from a card file or set earlier
// stay.
void AddClockItems(SimCard& card)
{
    auto& g0 = card.bank0[0];
    g0.try_emplace(1, "0");      // download (write) mode
    g0.try_emplace(54, "26");    // clock: year, month and day, hour and minute, second
    g0.try_emplace(55, "0101");
    g0.try_emplace(56, "0000");
    g0.try_emplace(57, "00");
}

// Sample items go in first, so the clock items only fill gaps.
SimCard DefaultCard()
{
    SimCard card;
    for (const SampleItem& i : kDefaultCardItems) card.bank0[i.group][i.item] = i.value;
    AddClockItems(card);
    card.sampleBlocks = true;
    return card;
}

// A kind missing from the table gets index 1.
int KindBaudIndex(std::string_view model)
{
    model = trimmedModel(model);
    for (const SampleKindBaud& k : kKindBauds)
        if (model == k.model) return k.baudIndex;
    return 1;
}

// Overwrites any version and type code already in group 0. operator[] on bank2 creates empty
// groups 1..14, which makes hasBank2 true and keeps them listed when saved.
void MakeBlank(SimCard& card)
{
    card.blank = true;
    card.baudIndex = KindBaudIndex(card.model);
    card.bank0[0][99] = "1.00";
    card.bank0[0][96] = TypeCodeOfCard(card.model, card.bank0[0][99]);
    if (ModelHasBank2(card.model))
        for (int g = 1; g <= 14; ++g) card.bank2[g];
}

// Items 0 and 1 are set before AddClockItems so its "0" does not override them. MakeBlank forces
// version "1.00", so the given version is put back afterwards and the type code worked out again
// for it.
SimCard BlankCard(std::string model, std::string unitId, std::string version)
{
    SimCard card;
    card.model = std::move(model);
    auto& g0 = card.bank0[0];
    g0[0] = "0";
    g0[1] = "0";
    g0[52] = std::move(unitId);
    AddClockItems(card);
    MakeBlank(card);
    g0[99] = std::move(version);
    g0[96] = TypeCodeOfCard(card.model, g0[99]);
    return card;
}

namespace {

// True when the plain form "GG.II = value" keeps the value exactly: no blank at either end
// (the reader trims them), no leading quote, no control character.
bool plainValue(std::string_view v)
{
    // An empty value counts as plain: "GG.II = " reads back as empty.
    if (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t' || v.front() == '"'))
        return false;
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// "..." with \\, \" and \xHH for the bytes that need it.
std::string quoted(std::string_view v)
{
    // Backslash and quote get a backslash; bytes below 0x20 and from 0x7F up become \x and two
    // uppercase hex digits, e.g. a tab becomes \x09.
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char c : v) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The text of a quoted value; false when it isn't well formed.
bool unquoted(std::string_view q, std::string& out)
{
    // Reverses quoted: a bare quote inside, a trailing lone backslash, or an unknown escape makes
    // it ill formed.
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
    q = q.substr(1, q.size() - 2);
    out.clear();
    for (std::size_t i = 0; i < q.size(); ++i) {
        if (q[i] == '"') return false;
        if (q[i] != '\\') {
            out += q[i];
            continue;
        }
        if (++i == q.size()) return false;
        if (q[i] == '\\' || q[i] == '"') {
            out += q[i];
        } else if (q[i] == 'x' && i + 2 < q.size()) {
            auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
            const int hi = digit(q[i + 1]), lo = digit(q[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// A unit ID the card line can carry: 4 characters, none a blank or a control character.
bool cardLineId(std::string_view id)
{
    // Exactly four characters, none of which splits or ends the card line when it is read back.
    if (id.size() != 4) return false;
    for (unsigned char c : id)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

std::string FormatCardConfig(const std::vector<SimCard>& cards)
{
    std::string out;
    for (const SimCard& c : cards) {
        // A unit ID the card line cannot carry is given by the item line of 00.52 below it.
        const std::string id = c.unitId();
        // When the ID cannot sit on the card line, "----" stands in, and the 00.52 item line
        // written below replaces it on reading.
        out += "card " + c.model + " " + (cardLineId(id) ? id : std::string("----")) + " baud=" + std::to_string(c.baudIndex) + " select=" + c.selector;
        if (c.blank) out += " blank";
        if (c.strict) out += " strict";
        if (c.sampleBlocks) out += " sample-blocks";
        out += "\n";
        // bank0 first, then bank2 with the "b2:" prefix; the maps are ordered, so groups and items
        // come out in ascending order.
        for (const auto* table : {&c.bank0, &c.bank2}) {
            const std::string prefix = table == &c.bank2 ? "b2:" : "";
            for (const auto& [g, items] : *table) {
                char head[16];
                // A group with no items is written as a group line so that it is still present
                // after reloading.
                if (items.empty()) {
                    out += prefix + "group " + std::to_string(g) + "\n";
                    continue;
                }
                for (const auto& [i, v] : items) {
                    std::snprintf(head, sizeof head, "%02d.%02d = ", g, i);
                    const bool unitId = table == &c.bank0 && g == 0 && i == 52;
                    // A unit ID other than four characters is always quoted, since the parser
                    // accepts another length only in quoted form, e.g. "AB" becomes 00.52 = "AB".
                    out += prefix + head + (plainValue(v) && (!unitId || v.size() == 4) ? v : quoted(v)) + "\n";
                }
            }
        }
    }
    return out;
}

ConfigResult ParseCardConfig(std::string_view text)
{
    ConfigResult result;
    std::vector<bool> typeCodeGiven;  // per card: a 00.96 line gave its card type code
    std::size_t lineNo = 0;
    // Any error drops every card parsed so far; a line number of 0 leaves the prefix out.
    auto fail = [&](const std::string& what) {
        result.cards.clear();
        result.error = lineNo ? "line " + std::to_string(lineNo) + ": " + what : what;
        return result;
    };
    while (!text.empty()) {
        ++lineNo;
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline is handled too: text ends up empty.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;

        // A bare "card" reaches the word count check, so it gets the usage message.
        if (line.starts_with("card ") || line == "card") {
            auto w = words(line);
            if (w.size() < 3) return fail("expected: card MODEL ID [baud=N] [select=TEXT] [blank] [strict] [sample-blocks]");
            if (w[1].size() > 8) return fail("model name longer than 8 characters");
            if (w[2].size() != 4) return fail("unit ID must have 4 characters");
            SimCard card;
            card.model = std::string(w[1]);
            card.bank0[0][0] = "0";
            // The card line's ID goes straight into 00.52; a later 00.52 item line replaces it,
            // which is how the "----" written for an ID that does not fit reads back.
            card.bank0[0][52] = std::string(w[2]);
            int baud = -1;  // given: it stands over the kind's speed of a blank card
            for (std::size_t i = 3; i < w.size(); ++i) {
                if (w[i].starts_with("baud=")) {
                    if (!parseNumber(w[i].substr(5), 0, 2, baud)) return fail("baud index must be 0, 1 or 2");
                } else if (w[i] == "blank") {
                    // MakeBlank sets the kind's baud index; an explicit baud option is applied
                    // only after all options, so it wins in any order.
                    MakeBlank(card);
                } else if (w[i] == "strict") {
                    card.strict = true;
                } else if (w[i] == "sample-blocks") {
                    card.sampleBlocks = true;
                } else if (w[i].starts_with("select=")) {
                    card.selector = std::string(w[i].substr(7));
                    if (card.selector.empty()) return fail("empty selector");
                } else {
                    return fail("unknown card option '" + std::string(w[i]) + "'");
                }
            }
            if (baud >= 0) card.baudIndex = baud;
            result.cards.push_back(std::move(card));
            // Kept in step with result.cards, one flag per card.
            typeCodeGiven.push_back(false);
            continue;
        }
        if (result.cards.empty()) return fail("item before the first card line");
        SimCard& card = result.cards.back();

        ItemTable* table = &card.bank0;
        if (line.starts_with("b2:")) {
            table = &card.bank2;
            line.remove_prefix(3);
        }
        if (line.starts_with("group ")) {
            int g = 0;
            if (!parseNumber(trim(line.substr(6)), 0, 99, g)) return fail("group must be 0..99");
            if (table == &card.bank2 && (g < 1 || g > 14)) return fail("bank 2 groups are 1..14");
            (*table)[g];
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected GG.II = value");
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        // A quoted value is taken exactly as written.
        std::string text;
        const bool isQuoted = !value.empty() && value.front() == '"';
        if (isQuoted && !unquoted(value, text)) return fail("quoted value not well formed");
        if (isQuoted) value = text;
        std::size_t dot = key.find('.');
        int g = 0, i = 0;
        if (dot == std::string_view::npos || !parseNumber(key.substr(0, dot), 0, 99, g) ||
            !parseNumber(key.substr(dot + 1), 0, 99, i))
            return fail("item key must be GG.II with group and item 0..99");
        if (table == &card.bank2 && (g < 1 || g > 14)) return fail("bank 2 groups are 1..14");
        // The limit applies to the value after unquoting.
        if (value.size() > 19) return fail("value longer than 19 characters");
        // CR is refused in every value, byte 0x02 only in unquoted ones; a quoted value may hold
        // it as \x02.
        if (value.find('\r') != std::string_view::npos || (!isQuoted && value.find('\x02') != std::string_view::npos))
            return fail("value holds a control character");
        (*table)[g][i] = std::string(value);
        // A quoted 00.52 may have any length, which is the form FormatCardConfig writes for such
        // IDs.
        if (table == &card.bank0 && g == 0 && i == 52 && value.size() != 4 && !isQuoted)
            return fail("unit ID must have 4 characters");
        if (table == &card.bank0 && g == 0 && i == 96) typeCodeGiven.back() = true;
    }
    if (result.cards.empty()) {
        // Set to 0 so the message carries no line number.
        lineNo = 0;
        return fail("no card defined");
    }
    // Every card keeps a clock; values the file gives stay. A blank card reports the card
    // type code of its kind at the version the file gives it, unless the file gives a code.
    for (std::size_t c = 0; c < result.cards.size(); ++c) {
        SimCard& card = result.cards[c];
        AddClockItems(card);
        // Done here so a 00.99 line anywhere in the card's section sets the version the code is
        // worked out for, unless a 00.96 line set the code itself.
        if (card.blank && !typeCodeGiven[c]) card.bank0[0][96] = TypeCodeOfCard(card.model, card.bank0[0][99]);
    }
    return result;
}

ConfigResult LoadCardConfig(const std::string& path)
{
    // Read in binary mode, so CRs reach the parser, whose trim removes them.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ConfigResult r;
        r.error = "cannot read " + path;
        return r;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseCardConfig(text.str());
}

}  // namespace qvsim

// What the model reads of the wiring editors: the edit state of the analog line
// being stored, the state of the communication link being made or deleted, and
// the link records handed between the wiring views and the undo stores.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "unit_files.h"   // kLinePoints

namespace kravin::model {

// The analog editor's current line, read by SaveAconLine.
struct AnalogLineEditState {
    int sourceGroup = 0, sourceItem = 0;
    int destGroup = 0, destItem = 0;
    // The second list gives X and the first Y of each stored point.
    std::array<double, kLinePoints> firstList{};
    std::array<double, kLinePoints> secondList{};
    int pointCount = 0;
    int direction = 1;        // 1: points in drawing order, else reversed
    int value = 0;
    std::uint32_t colour = 0; // 0x00BBGGRR
    std::string text;         // CP932, at most 16 bytes are stored
};

// One end of a communication link.
struct CommLinkEnd {
    int station = 0;
    int card = -1;      // -1 the station itself, 0..15 a card slot
    int terminal = 11;  // 11..26
};

// The communication editor's state read by MakeCommConnection and DeleteCommConnection.
// Each pattern sets the ends it joins and no other: built by the makers below, an
// end a pattern does not use stays empty and is never read.
struct CommLinkEditState {
    int pattern = 0;    // 1..9
    std::optional<CommLinkEnd> a;   // sending end (patterns 1..4)
    std::optional<CommLinkEnd> b;   // receiving terminal being set (the selected terminal on delete)
    std::optional<CommLinkEnd> c;   // terminal B re-transmits to (patterns 8, 9)
    std::array<int, kLinePoints> pointX{};
    std::array<int, kLinePoints> pointY{};
    int pointCount = 0;
    int value = 0;
    std::uint32_t colour = 0;
    std::string text;
    std::uint32_t defaultColour = 0;   // given to a cleared link
    int defaultValue = 0;

    // Patterns 1..4: the receiver takes the sender's value.
    static CommLinkEditState Direct(int pattern, const CommLinkEnd& sender, const CommLinkEnd& receiver)
    {
        CommLinkEditState e;
        e.pattern = pattern;
        e.a = sender;
        e.b = receiver;
        return e;
    }
    // Patterns 6, 7: the receiver takes its value from the PC; no other terminal is joined.
    static CommLinkEditState ToPc(int pattern, const CommLinkEnd& receiver)
    {
        CommLinkEditState e;
        e.pattern = pattern;
        e.b = receiver;
        return e;
    }
    // Patterns 8, 9: a terminal that receives passes its value on to another receiver.
    static CommLinkEditState Retransmit(int pattern, const CommLinkEnd& from, const CommLinkEnd& to)
    {
        CommLinkEditState e;
        e.pattern = pattern;
        e.b = from;
        e.c = to;
        return e;
    }
    // The terminal whose link is deleted.
    static CommLinkEditState Selected(const CommLinkEnd& terminal)
    {
        CommLinkEditState e;
        e.b = terminal;
        return e;
    }
};

// A jump label of the analog view: a name and six integers.
struct JumpRecord {
    std::string name;
    std::array<std::int32_t, 6> values{};
    // The names and the first two integers agree.
    static bool IsEqual(const JumpRecord& a, const JumpRecord& b)
    {
        return a.values[0] == b.values[0] && a.values[1] == b.values[1] && a.name == b.name;
    }
};

// A terminal link of the communication view: a name and six integers.
struct TermLinkRecord {
    std::string name;
    std::array<std::int32_t, 6> values{};
    // The names and the first three integers agree.
    static bool IsEqual(const TermLinkRecord& a, const TermLinkRecord& b)
    {
        return a.values[0] == b.values[0] && a.values[1] == b.values[1] && a.values[2] == b.values[2] &&
               a.name == b.name;
    }
};
using TermLinkList = std::list<TermLinkRecord>;
using JumpList = std::list<JumpRecord>;

// The link record between a view and the undo stores.
struct UndoLinkRecord {
    std::array<char, 16> name{};
    std::array<std::int32_t, 6> values{};
    std::int32_t inUse = 0;   // 1 = present
};

}  // namespace kravin::model

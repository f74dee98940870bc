// The undo stores of the editors keep images of the same unit data: the
// block store one block, the sequential store the twelve sequence groups, the
// station store whole units, the ladder store terminal comments. A store
// writes its images back whole, so a change it did not record, made after an
// image was taken, would be wiped by its Undo or Redo. Every store and every
// writer that bypasses them tells this registry what it changed; each other
// store that holds an image of it empties its history.
#pragma once

#include "unit_files.h"

#include <bitset>
#include <vector>

namespace kravin::model {

// What an image holds, or a change touched, of one unit's data.
struct UnitScope {
    int station = -1, card = -1;       // card 0 = the station itself
    std::bitset<kUnitBlocks> blocks;   // code, items, terminals, position and analog lines of these blocks
    bool layers = false;               // the unit's comment and figure layers
    bool whole = false;                // everything of the unit: its slot, kind and files

    static UnitScope Whole(int station, int card);
    static UnitScope Block(int station, int card, int block);
    static UnitScope Blocks(int station, int card, int first, int last);
    static UnitScope Layers(int station, int card);
    bool Overlaps(const UnitScope& other) const;
    // True when this holds all of other.
    bool Covers(const UnitScope& other) const;
};

using UnitScopes = std::vector<UnitScope>;

// Every slot of a station: the station itself and its 16 cards.
UnitScopes WholeStation(int station);

// A history that keeps images of unit data.
class UnitHistory {
public:
    virtual ~UnitHistory() = default;
    // These scopes changed outside this history: it empties itself when an
    // image it can still restore holds any of them.
    virtual void UnitsChanged(const UnitScopes& scopes) = 0;
    // The registry goes before the history (a view deleted later).
    virtual void RegistryGone() = 0;
};

class UndoHistories {
public:
    UndoHistories() = default;
    ~UndoHistories();
    UndoHistories(const UndoHistories&) = delete;
    UndoHistories& operator=(const UndoHistories&) = delete;

    void Join(UnitHistory& history);
    void Leave(UnitHistory& history);
    // These scopes changed outside every history but by (null: outside all);
    // each other history is told.
    void Changed(const UnitScopes& scopes, const UnitHistory* by = nullptr);

private:
    std::vector<UnitHistory*> histories_;
};

}  // namespace kravin::model

/*
 * Builds the scopes that describe which part of a unit an undo image holds or a change touched. It
 * also keeps the registry that passes each change to the other joined histories. Overlaps decides
 * whether a change reaches an image, and Covers whether an image already holds a change. Changed
 * calls UnitsChanged on every joined history except the one that made the change.
 */
#include "undo_histories.h"

#include "system_config.h"

#include <algorithm>

namespace kravin::model {

UnitScope UnitScope::Whole(int station, int card)
{
    UnitScope s;
    s.station = station;
    s.card = card;
    s.whole = true;
    return s;
}

UnitScope UnitScope::Block(int station, int card, int block) { return Blocks(station, card, block, block); }

UnitScope UnitScope::Blocks(int station, int card, int first, int last)
{
    UnitScope s;
    s.station = station;
    s.card = card;
    // Block numbers are clipped to 0..kUnitBlocks - 1. A range with first > last, or wholly
    // outside, gives an empty block set.
    for (int b = std::max(first, 0); b <= last && b < kUnitBlocks; ++b) s.blocks.set(static_cast<std::size_t>(b));
    return s;
}

UnitScope UnitScope::Layers(int station, int card)
{
    UnitScope s;
    s.station = station;
    s.card = card;
    s.layers = true;
    return s;
}

bool UnitScope::Overlaps(const UnitScope& o) const
{
    if (station != o.station || card != o.card) return false;
    const bool anything = blocks.any() || layers || whole;
    const bool otherAnything = o.blocks.any() || o.layers || o.whole;
    // A whole scope overlaps any non-empty scope of the same unit. An empty scope overlaps
    // nothing.
    if (whole || o.whole) return anything && otherAnything;
    return (blocks & o.blocks).any() || (layers && o.layers);
}

bool UnitScope::Covers(const UnitScope& o) const
{
    if (station != o.station || card != o.card) return false;
    if (whole) return true;
    if (o.whole) return false;
    // other may hold no block and no layers that this lacks. A whole other is covered only by a
    // whole scope.
    return (o.blocks & ~blocks).none() && (!o.layers || layers);
}

UnitScopes WholeStation(int station)
{
    UnitScopes scopes;
    for (int card = 0; card <= kCardSlots; ++card) scopes.push_back(UnitScope::Whole(station, card));
    return scopes;
}

UndoHistories::~UndoHistories()
{
    // Each joined history clears its registry pointer here, so its later destructor does not call
    // Leave on a destroyed registry.
    for (UnitHistory* h : histories_) h->RegistryGone();
}

void UndoHistories::Join(UnitHistory& history)
{
    // Joining twice keeps a single entry, so a history is told once per change.
    if (std::find(histories_.begin(), histories_.end(), &history) == histories_.end())
        histories_.push_back(&history);
}

void UndoHistories::Leave(UnitHistory& history) { std::erase(histories_, &history); }

void UndoHistories::Changed(const UnitScopes& scopes, const UnitHistory* by)
{
    if (scopes.empty()) return;
    // A history may leave while another is emptied: walk a copy.
    const std::vector<UnitHistory*> histories = histories_;
    for (UnitHistory* h : histories)
        if (h != by && std::find(histories_.begin(), histories_.end(), h) != histories_.end()) h->UnitsChanged(scopes);
}

}  // namespace kravin::model

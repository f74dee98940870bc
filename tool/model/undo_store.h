// The common machinery of the undo stores: snapshots that hold what an edit
// changed (one entry, or several for an operation on many objects), made in
// two halves around the edit and pushed into the ring only when complete.
#pragma once

#include "undo_histories.h"
#include "undo_ring.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace kravin::model {

// The odd kind of a record pair: a snapshot's before half is recorded under the even kind
// below it.
inline int PairKind(int kind) { return kind % 2 ? kind : kind - 1; }

// Outcome of Undo and Redo.
enum class StepResult {
    Nothing,   // no snapshot to step to
    Restored,  // the snapshot was restored
    Failed,    // stepped, but a restore could not be written or applied
};

template <class Entry>
class SnapshotStore : public CUndoRing, public UnitHistory {
public:
    SnapshotStore() = default;
    ~SnapshotStore() override
    {
        if (histories_) histories_->Leave(*this);
    }

    // Takes part in the registry: the changes this store records, undoes and
    // redoes empty the other histories that hold images of them, and theirs
    // empty this one.
    void JoinHistories(UndoHistories& histories)
    {
        if (histories_) histories_->Leave(*this);
        histories_ = &histories;
        histories.Join(*this);
    }

    // True when an image that Undo or Redo can still restore holds any of scopes.
    bool HoldsAny(const UnitScopes& scopes) const
    {
        for (int pos : ReachablePositions()) {
            const auto& s = owned_[static_cast<std::size_t>(pos)];
            if (s && (covers(s->before, scopes) || covers(s->after, scopes))) return true;
        }
        return false;
    }

    void UnitsChanged(const UnitScopes& scopes) override
    {
        // During an edit of this store the change is part of it: its after
        // images take it, and what they do not hold is settled when it ends.
        if (pending_) {
            seenInEdit_.insert(seenInEdit_.end(), scopes.begin(), scopes.end());
            return;
        }
        if (HoldsAny(scopes)) Forget();
    }

    void RegistryGone() override { histories_ = nullptr; }

    // Empties the history.
    virtual void Forget() { clearHistory(); }

    // Brackets an operation on several objects: the halves recorded between
    // them become one snapshot, pushed by the outermost EndStep.
    void BeginStep()
    {
        if (stepDepth_++ == 0) stepPending_ = false;
    }
    void EndStep()
    {
        if (stepDepth_ > 0 && --stepDepth_ == 0 && stepPending_) commitPending();
    }

    StepResult Undo()
    {
        abandonPending();
        auto* s = static_cast<Snapshot*>(Step(-1));
        if (!s) return StepResult::Nothing;
        bool ok = true;
        for (auto it = s->before.rbegin(); it != s->before.rend(); ++it) ok = restoreEntry(*it, true) && ok;
        tellHistories(*s);
        return ok ? StepResult::Restored : StepResult::Failed;
    }

    StepResult Redo()
    {
        abandonPending();
        auto* s = static_cast<Snapshot*>(Step(+1));
        if (!s) return StepResult::Nothing;
        bool ok = true;
        for (const auto& e : s->after) ok = restoreEntry(e, false) && ok;
        tellHistories(*s);
        return ok ? StepResult::Restored : StepResult::Failed;
    }

    // True while the first half of an edit waits for its second.
    bool hasPending() const { return pending_ != nullptr; }

protected:
    struct Snapshot {
        int kind = 0;
        std::vector<Entry> before, after;
    };

    // Restores one entry: its before image on undo, its after image on redo.
    virtual bool restoreEntry(const Entry& entry, bool undo) = 0;

    // The unit data an entry holds an image of (none: it holds view state only).
    virtual UnitScopes scopesOf(const Entry&) const { return {}; }
    // What a snapshot changes when it is recorded, undone or redone.
    virtual UnitScopes changedBy(const Snapshot& s) const
    {
        UnitScopes scopes;
        for (const auto* entries : {&s.before, &s.after})
            for (const Entry& e : *entries)
                for (UnitScope& scope : scopesOf(e)) scopes.push_back(std::move(scope));
        return scopes;
    }
    // A snapshot whose after images equal its before images is no step.
    virtual bool unchanged(const Snapshot&) const { return false; }

    // First half (even kind). Outside a step it starts a fresh snapshot, so a
    // first half whose edit was abandoned is simply replaced and never
    // reaches the ring.
    void saveBefore(int kind, Entry entry)
    {
        openPending(kind);
        pending_->before.push_back(std::move(entry));
    }

    // Second half (odd kind); false when no first half is waiting.
    bool saveAfter(int kind, Entry entry)
    {
        if (!pending_ || (stepDepth_ > 0 && !stepPending_)) return false;
        pending_->kind = kind;
        pending_->after.push_back(std::move(entry));
        if (stepDepth_ == 0) commitPending();
        return true;
    }

    // A snapshot made in one go (both halves the same image).
    void saveSingle(int kind, Entry entry)
    {
        openPending(kind);
        pending_->before.push_back(entry);
        pending_->after.push_back(std::move(entry));
        if (stepDepth_ == 0) commitPending();
    }

    // Joins a change made beside the recorded edits to the newest step still
    // applied: Undo takes it back before that step's own images, Redo applies
    // it after them. The steps beyond can no longer be redone; with no step to
    // join, nothing is kept of the change.
    void joinToNewest(Entry before, Entry after)
    {
        abandonPending();
        DropRedo();
        if (!CanUndo()) return;
        Snapshot& s = *owned_[static_cast<std::size_t>((cursor() + Depth - 1) % Depth)];
        s.before.push_back(std::move(before));
        s.after.push_back(std::move(after));
    }

    // Empties the history and forgets any waiting half.
    void clearHistory()
    {
        pending_.reset();
        seenInEdit_.clear();
        stepDepth_ = 0;
        stepPending_ = false;
        Reset();
        for (auto& s : owned_) s.reset();
    }

private:
    // The snapshot the coming half goes into: a fresh one, except inside a
    // step that has already started one.
    void openPending(int kind)
    {
        if (pending_ && stepDepth_ > 0 && stepPending_) return;
        abandonPending();
        pending_ = std::make_unique<Snapshot>();
        pending_->kind = kind;
        stepPending_ = stepDepth_ > 0;
    }

    void commitPending()
    {
        if (!pending_ || pending_->after.empty() || unchanged(*pending_)) {
            abandonPending();
            return;
        }
        // Changes made during the edit that its images do not hold: the
        // older steps that hold them go.
        UnitScopes outside;
        for (const UnitScope& seen : std::exchange(seenInEdit_, {}))
            if (!imaged(*pending_, seen)) outside.push_back(seen);
        if (!outside.empty() && HoldsAny(outside)) {
            auto edit = std::move(pending_);
            clearHistory();
            pending_ = std::move(edit);
        }
        const int pos = cursor();
        owned_[static_cast<std::size_t>(pos)] = std::move(pending_);
        Push(owned_[static_cast<std::size_t>(pos)].get());
        tellHistories(*owned_[static_cast<std::size_t>(pos)]);
    }

    // An edit that ends without a step: the changes seen during it were made
    // beside this history.
    void abandonPending()
    {
        pending_.reset();
        const UnitScopes seen = std::exchange(seenInEdit_, {});
        if (!seen.empty() && HoldsAny(seen)) clearHistory();
    }

    bool covers(const std::vector<Entry>& entries, const UnitScopes& scopes) const
    {
        for (const Entry& e : entries)
            for (const UnitScope& held : scopesOf(e))
                for (const UnitScope& changed : scopes)
                    if (held.Overlaps(changed)) return true;
        return false;
    }

    bool imaged(const Snapshot& s, const UnitScope& scope) const
    {
        for (const Entry& e : s.before)
            for (const UnitScope& held : scopesOf(e))
                if (held.Covers(scope)) return true;
        return false;
    }

    void tellHistories(const Snapshot& s)
    {
        if (histories_) histories_->Changed(changedBy(s), this);
    }

    UndoHistories* histories_ = nullptr;
    UnitScopes seenInEdit_;
    std::array<std::unique_ptr<Snapshot>, Depth> owned_;
    std::unique_ptr<Snapshot> pending_;
    int stepDepth_ = 0;
    bool stepPending_ = false;  // pending_ belongs to the step under way
};

// The unit a history is kept for: a history of another unit is emptied.
struct UnitKey {
    int station = -1, card = -1;
    // Takes the unit now current; true when it differs from the one kept.
    bool update(int s, int c)
    {
        const bool other = s != station || c != card;
        station = s;
        card = c;
        return other;
    }
};

// RAII bracket around an operation on several objects.
template <class Store>
class UndoStep {
public:
    explicit UndoStep(Store& store) : store_(store) { store_.BeginStep(); }
    ~UndoStep() { store_.EndStep(); }
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;

private:
    Store& store_;
};

}  // namespace kravin::model

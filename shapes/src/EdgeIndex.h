#pragma once
// Lists of corner edges that only shrink, indexed so that a pass over them
// need not compare every edge with every other.
//
// An edge keeps its position in the list as it first stood (its slot); a
// removal marks the slot dead instead of moving the later entries, so slots
// keep the list order. The index i of an entry in the list as it stands is
// its rank among the live slots, which a Fenwick tree gives in O(log n).
// Edges are also grouped by their first and by their second point, each
// group in slot order, so "the first live edge that starts (or ends) at P"
// is found without a scan.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "shapetrace/Records.h"

namespace shapetrace::detail {

struct EdgePoint {
    int32_t X, Y;
    friend bool operator==(const EdgePoint&, const EdgePoint&) = default;
};

inline EdgePoint FirstOf(const TSegment& s) { return {s.X1, s.Y1}; }
inline EdgePoint SecondOf(const TSegment& s) { return {s.X2, s.Y2}; }

// Live slots in list order: rank (list index) to slot and back, removal.
class LiveSlots {
public:
    explicit LiveSlots(int32_t count) : tree_(static_cast<size_t>(count) + 1, 0), live_(count) {
        for (int32_t k = 1; k <= count; ++k) {
            tree_[static_cast<size_t>(k)] += 1;
            const int32_t parent = k + (k & -k);
            if (parent <= count) tree_[static_cast<size_t>(parent)] += tree_[static_cast<size_t>(k)];
        }
        for (step_ = 1; step_ * 2 <= count;) step_ *= 2;
    }

    int32_t Count() const { return live_; }

    // The slot of the entry at list index rank (0 <= rank < Count()).
    int32_t SlotAt(int32_t rank) const {
        int32_t slot = 0;  // 1-based position of the last slot with fewer live entries
        int32_t left = rank;
        for (int32_t step = step_; step > 0; step /= 2) {
            const int32_t next = slot + step;
            if (next < static_cast<int32_t>(tree_.size()) && tree_[static_cast<size_t>(next)] <= left) {
                slot = next;
                left -= tree_[static_cast<size_t>(next)];
            }
        }
        return slot;  // 0-based slot = 1-based position + 1 - 1
    }

    // The list index of a live slot.
    int32_t RankOf(int32_t slot) const {
        int32_t rank = 0;
        for (int32_t k = slot; k > 0; k -= k & -k) rank += tree_[static_cast<size_t>(k)];
        return rank;
    }

    void Remove(int32_t slot) {
        for (int32_t k = slot + 1; k < static_cast<int32_t>(tree_.size()); k += k & -k) --tree_[static_cast<size_t>(k)];
        --live_;
    }

private:
    std::vector<int32_t> tree_;
    int32_t live_;
    int32_t step_ = 0;
};

// The slots of the edges whose chosen end point equals a given point, each
// group in slot order. A removed slot is passed over by a link to the next
// entry that may be live, shortened as it is followed, so a group's dead
// entries cost nothing after their first visit.
class EndPointGroups {
public:
    template <typename End>
    EndPointGroups(const std::vector<TSegment>& edges, End end) {
        entries_.reserve(edges.size());
        for (size_t k = 0; k < edges.size(); ++k)
            entries_.push_back({end(edges[k]), static_cast<int32_t>(k)});
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            if (a.Point.X != b.Point.X) return a.Point.X < b.Point.X;
            if (a.Point.Y != b.Point.Y) return a.Point.Y < b.Point.Y;
            return a.Slot < b.Slot;
        });
        // Where each point's group starts, by an open-addressing table.
        size_t slots = 16;
        while (slots < 2 * entries_.size()) slots *= 2;
        groupOf_.assign(slots, kNoGroup);
        for (size_t e = 0; e < entries_.size(); ++e) {
            if (e > 0 && entries_[e].Point == entries_[e - 1].Point) continue;
            size_t h = Hash(entries_[e].Point) & (slots - 1);
            while (groupOf_[h] != kNoGroup) h = (h + 1) & (slots - 1);
            groupOf_[h] = static_cast<int32_t>(e);
        }
        entryOf_.resize(entries_.size());
        next_.resize(entries_.size() + 1);
        for (size_t e = 0; e < entries_.size(); ++e) {
            entryOf_[static_cast<size_t>(entries_[e].Slot)] = static_cast<int32_t>(e);
            next_[e] = static_cast<int32_t>(e);
        }
        next_[entries_.size()] = static_cast<int32_t>(entries_.size());
    }

    void Remove(int32_t slot) {
        const auto e = static_cast<size_t>(entryOf_[static_cast<size_t>(slot)]);
        next_[e] = static_cast<int32_t>(e) + 1;
    }

    // Calls visit(slot) for the live slots of the group of p in slot order
    // until it returns true; returns that slot, or nullopt.
    template <typename Visit>
    std::optional<int32_t> FirstWhere(EdgePoint p, Visit visit) {
        const int32_t first = GroupOf(p);
        if (first == kNoGroup) return std::nullopt;
        for (int32_t e = Live(first);
             e < static_cast<int32_t>(entries_.size()) && entries_[static_cast<size_t>(e)].Point == p;
             e = Live(e + 1)) {
            if (visit(entries_[static_cast<size_t>(e)].Slot)) return entries_[static_cast<size_t>(e)].Slot;
        }
        return std::nullopt;
    }

private:
    struct Entry {
        EdgePoint Point;
        int32_t Slot;
    };

    static constexpr int32_t kNoGroup = -1;

    static size_t Hash(EdgePoint p) {
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(p.X)) << 32) | static_cast<uint32_t>(p.Y);
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20);
    }
    // The first entry of p's group, or kNoGroup.
    int32_t GroupOf(EdgePoint p) const {
        const size_t mask = groupOf_.size() - 1;
        for (size_t h = Hash(p) & mask; groupOf_[h] != kNoGroup; h = (h + 1) & mask)
            if (entries_[static_cast<size_t>(groupOf_[h])].Point == p) return groupOf_[h];
        return kNoGroup;
    }

    // The first live entry at or after e (the end when there is none).
    int32_t Live(int32_t e) {
        int32_t root = e;
        while (next_[static_cast<size_t>(root)] != root) root = next_[static_cast<size_t>(root)];
        while (next_[static_cast<size_t>(e)] != root) {
            const int32_t after = next_[static_cast<size_t>(e)];
            next_[static_cast<size_t>(e)] = root;
            e = after;
        }
        return root;
    }

    std::vector<Entry> entries_;
    std::vector<int32_t> groupOf_;  // hash slot -> first entry of a point's group, or kNoGroup
    std::vector<int32_t> entryOf_;  // slot -> entry
    std::vector<int32_t> next_;     // entry -> itself when live, else a later entry
};

}  // namespace shapetrace::detail

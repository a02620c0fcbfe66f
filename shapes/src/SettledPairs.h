#pragma once
// What the earlier turns of a pair search showed.
//
// Terms:
// - A pair search walks a list of points; each point in turn (in list
//   order) tests itself against the other points of the list. That is the
//   point's turn, and the point is the turn's point.
// - A point moves when its coordinates change during a search (an end point
//   shifted one column); it keeps its identity. Points leave the list when
//   they are used up, and the later points shift up one place in the list.
// - A pair is settled when a turn showed it has too few region cells in
//   both directions (Verdict::TooFew, PairGeometry.h). Erasures only remove
//   cells, so a settled pair fails again in the partner's own turn unless
//   either point has moved since. Every other verdict leaves the pair
//   unsettled, and it is tested again.
//
// A point still in the list after its turn tested every other point in it,
// so a turn remembers only the partners it left unsettled, in list order,
// one after the other in a shared store. The store holds at most a given
// number of entries: a turn that would need more is not remembered (its
// partners are then tested again in their own turns), so memory stays
// bounded however many points a region has. Points are known by ids, their
// positions at the start of the search; the ids of the points still in the
// list are kept in step with its deletions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shapetrace::detail {

class SettledPairs {
public:
    SettledPairs(int32_t points, int64_t mostEntries);

    // The store for a picture: two bytes per pixel, and never less than a
    // small picture's whole search needs.
    static int64_t EntriesFor(int32_t width, int32_t height);

    // The point at index starts its turn.
    void BeginTurn(int32_t index) {
        current_ = Id(index);
        turnOf_[current_] = ++turn_;
        first_[current_] = last_[current_] = open_.size();
    }
    // The point at index moved in this turn.
    void Moved(int32_t index) { movedAt_[Id(index)] = turn_; }
    // The test of the turn's point with the point at index left the pair
    // unsettled. Calls come in list order.
    void Unsettled(int32_t index) {
        if (turnOf_[current_] < 0) return;  // this turn is not remembered
        if (open_.size() >= mostEntries_) return Forget();
        open_.push_back(static_cast<int32_t>(Id(index)));
        last_[current_] = open_.size();
    }
    // The point at index leaves the list. When it is the turn's point, what
    // its turn showed is no longer needed.
    void Delete(int32_t index);

    // True when the pair (turnIndex, index) is known to be settled.
    bool KnownTooFew(int32_t turnIndex, int32_t index) const {
        const size_t a = Id(turnIndex), b = Id(index);
        const int64_t tested = turnOf_[b];
        if (tested < 0 || movedAt_[a] > tested || movedAt_[b] > tested) return false;
        // Ids grow in list order, so a turn's entries are sorted.
        const auto begin = open_.begin() + static_cast<std::ptrdiff_t>(first_[b]);
        const auto end = open_.begin() + static_cast<std::ptrdiff_t>(last_[b]);
        return !std::binary_search(begin, end, static_cast<int32_t>(a));
    }

private:
    size_t Id(int32_t index) const { return static_cast<size_t>(ids_[static_cast<size_t>(index)]); }
    // The store is full: the current turn is not remembered.
    void Forget();

    std::vector<int32_t> ids_;
    std::vector<int64_t> turnOf_, movedAt_;  // per id: the turn's number, the last move's turn (-1: none)
    std::vector<size_t> first_, last_;       // each point's entries in open_
    std::vector<int32_t> open_;
    size_t mostEntries_;
    size_t current_ = 0;
    int64_t turn_ = 0;
};

}  // namespace shapetrace::detail

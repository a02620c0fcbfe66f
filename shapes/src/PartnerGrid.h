#pragma once
// The points of a pair search's list by square of the partner screen's grid
// (PartnerScreen.h), kept for the whole search: a turn asks the screen about
// each square once and visits only the points of the squares it keeps, in
// list order, instead of every point of the list. For points at
// non-negative coordinates that move, if at all, to larger ones.
//
// Points are known by ids, their positions in the list at the start of the
// search; a point that leaves the list leaves its square. A point's list
// index is the number of points still in the list with a smaller id.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "PartnerScreen.h"
#include "shapetrace/Records.h"

namespace shapetrace::detail {

class PartnerGrid {
public:
    explicit PartnerGrid(const std::vector<TFeaturePoint>& points);

    // True when every point lies at non-negative coordinates.
    static bool Fits(const std::vector<TFeaturePoint>& points);

    const std::vector<PartnerScreen::Square>& Squares() const { return squares_; }

    // True while the points crowd into few squares, so that asking about
    // each square costs far less than asking about each point.
    bool Crowded() const { return static_cast<int64_t>(ids_.size()) >= kCrowding * occupied_; }

    // The point at index leaves the list.
    void Delete(int32_t index);
    // The point at index moved to p.
    void Moved(int32_t index, const TFeaturePoint& p);

    // Calls visit(index) for every point of each square n with tooFew[n]
    // == 0 (PartnerScreen::ScreenSquares), in list order.
    template <typename Visit>
    void ForEachKept(const std::vector<uint8_t>& tooFew, Visit&& visit) {
        std::fill(marked_.begin(), marked_.end(), 0);
        for (size_t n = 0; n < squares_.size(); ++n) {
            if (tooFew[n]) continue;
            for (const int32_t id : members_[n])
                marked_[static_cast<size_t>(id) >> 6] |= uint64_t{1} << (id & 63);
        }
        int32_t before = 0;  // points still in the list in the words before
        for (size_t w = 0; w < marked_.size(); ++w) {
            for (uint64_t bits = marked_[w]; bits != 0; bits &= bits - 1) {
                const uint64_t below = (bits & (~bits + 1)) - 1;
                visit(before + std::popcount(alive_[w] & below));
            }
            before += std::popcount(alive_[w]);
        }
    }

private:
    // The square of the point p, added when new.
    int32_t SquareFor(const TFeaturePoint& p);

    // Some points per occupied square on average.
    static constexpr int64_t kCrowding = 8;
    // A point joins or leaves square n.
    void Join(size_t n, int32_t id);
    void Leave(size_t n, int32_t id);

    std::unordered_map<int64_t, int32_t> squareAt_;  // by row and column
    int64_t occupied_ = 0;                           // squares that hold points
    std::vector<int32_t> ids_;                  // per list index
    std::vector<int32_t> squareOf_;             // per id
    std::vector<PartnerScreen::Square> squares_;
    std::vector<std::vector<int32_t>> members_;  // per square: the ids of its points
    std::vector<uint64_t> alive_, marked_;       // per id, a bit: in the list; in a kept square
};

}  // namespace shapetrace::detail

/*
 * Keeps a list's points sorted into squares while they move or leave. An id never changes, so a
 * deletion shifts only ids_, while squareOf_, members_ and alive_ stay addressed by id. Squares
 * are added but never removed, so a square's number stays valid after it empties.
 */
#include "PartnerGrid.h"

#include <algorithm>

namespace shapetrace::detail {

bool PartnerGrid::Fits(const std::vector<TFeaturePoint>& points) {
    return std::all_of(points.begin(), points.end(), [](const TFeaturePoint& p) { return p.X >= 0 && p.Y >= 0; });
}

PartnerGrid::PartnerGrid(const std::vector<TFeaturePoint>& points)
    : ids_(points.size()), squareOf_(points.size()), alive_((points.size() + 63) / 64, 0),
      marked_(alive_.size(), 0) {
    for (size_t id = 0; id < points.size(); ++id) {
        const int32_t n = SquareFor(points[id]);
        Join(static_cast<size_t>(n), static_cast<int32_t>(id));
        squareOf_[id] = n;
        ids_[id] = static_cast<int32_t>(id);
        alive_[id >> 6] |= uint64_t{1} << (id & 63);
    }
}

int32_t PartnerGrid::SquareFor(const TFeaturePoint& p) {
    constexpr int32_t shift = PartnerScreen::kSquareShift;
    const int64_t column = p.X >> shift, row = p.Y >> shift;
    // Row 2, column 5 gives the key (2 << 32) | 5; a negative column would overwrite the row's
    // bits, hence the need for Fits.
    const auto [at, added] = squareAt_.try_emplace((row << 32) | column, static_cast<int32_t>(squares_.size()));
    if (added) {
        squares_.push_back({column, row, 0});
        members_.emplace_back();
    }
    return at->second;
}

void PartnerGrid::Moved(int32_t index, const TFeaturePoint& p) {
    constexpr int32_t shift = PartnerScreen::kSquareShift;
    const int32_t id = ids_[static_cast<size_t>(index)];
    const int32_t from = squareOf_[static_cast<size_t>(id)];
    const PartnerScreen::Square& square = squares_[static_cast<size_t>(from)];
    if (square.Column == p.X >> shift && square.Row == p.Y >> shift) return;
    // This may grow squares_ and invalidate the reference square, so the comparison comes first.
    const int32_t to = SquareFor(p);
    Leave(static_cast<size_t>(from), id);
    Join(static_cast<size_t>(to), id);
    squareOf_[static_cast<size_t>(id)] = to;
}

void PartnerGrid::Delete(int32_t index) {
    const int32_t id = ids_[static_cast<size_t>(index)];
    ids_.erase(ids_.begin() + index);
    // Clearing the bit lowers by one the index ForEachKept computes for each later id, matching
    // the erase above.
    alive_[static_cast<size_t>(id) >> 6] &= ~(uint64_t{1} << (id & 63));
    Leave(static_cast<size_t>(squareOf_[static_cast<size_t>(id)]), id);
}

void PartnerGrid::Join(size_t n, int32_t id) {
    // Moves leave members unordered by id; ForEachKept restores list order through its bits.
    members_[n].push_back(id);
    if (squares_[n].Points++ == 0) ++occupied_;
}

void PartnerGrid::Leave(size_t n, int32_t id) {
    std::vector<int32_t>& members = members_[n];
    members.erase(std::find(members.begin(), members.end(), id));
    if (--squares_[n].Points == 0) --occupied_;
}

}  // namespace shapetrace::detail

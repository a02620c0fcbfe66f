#include "PartnerGrid.h"

#include <algorithm>
#include <unordered_map>

namespace shapetrace::detail {

bool PartnerGrid::Fits(const std::vector<TFeaturePoint>& points) {
    return std::all_of(points.begin(), points.end(), [](const TFeaturePoint& p) { return p.X >= 0 && p.Y >= 0; });
}

PartnerGrid::PartnerGrid(const std::vector<TFeaturePoint>& points)
    : ids_(points.size()), squareOf_(points.size()), alive_((points.size() + 63) / 64, 0),
      marked_(alive_.size(), 0) {
    constexpr int32_t shift = PartnerScreen::kSquareShift;
    std::unordered_map<int64_t, int32_t> squareAt;
    for (size_t id = 0; id < points.size(); ++id) {
        const int64_t column = points[id].X >> shift, row = points[id].Y >> shift;
        const auto [at, added] = squareAt.try_emplace((row << 32) | column, static_cast<int32_t>(squares_.size()));
        if (added) {
            squares_.push_back({column, row, 0});
            members_.emplace_back();
        }
        const auto n = static_cast<size_t>(at->second);
        ++squares_[n].Points;
        members_[n].push_back(static_cast<int32_t>(id));
        squareOf_[id] = at->second;
        ids_[id] = static_cast<int32_t>(id);
        alive_[id >> 6] |= uint64_t{1} << (id & 63);
    }
}

void PartnerGrid::Delete(int32_t index) {
    const int32_t id = ids_[static_cast<size_t>(index)];
    ids_.erase(ids_.begin() + index);
    alive_[static_cast<size_t>(id) >> 6] &= ~(uint64_t{1} << (id & 63));
    const auto n = static_cast<size_t>(squareOf_[static_cast<size_t>(id)]);
    std::vector<int32_t>& members = members_[n];
    members.erase(std::find(members.begin(), members.end(), id));
    --squares_[n].Points;
}

}  // namespace shapetrace::detail

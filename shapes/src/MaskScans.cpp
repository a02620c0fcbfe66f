/*
 * Checks that the mask covers the picture, and folds every region cell's column and row into one
 * bounding box.
 */
#include "MaskScans.h"

#include <algorithm>
#include <stdexcept>

namespace shapetrace::detail {

void RequireMaskCells(const RegionMask& mask, int32_t width, int32_t height) {
    // The product is formed in 64 bits, so a large picture cannot overflow it.
    if (width < 0 || height < 0 || static_cast<int64_t>(mask.size()) < int64_t{width} * height)
        throw std::invalid_argument("region mask smaller than the picture");
}

Box RegionWindow(const RegionMask& mask, int32_t width, int32_t height, const std::vector<int32_t>* regionPixels) {
    // Starts inverted: the first cell sets all four bounds, and without one X0 = width stays above
    // X1 = -1.
    Box window{int64_t{width}, -1, int64_t{height}, -1};
    ForEachRegionCell(mask, width, height, regionPixels, [&](int64_t index) {
        const int64_t y = index / width, x = index % width;
        window.X0 = std::min(window.X0, x);
        window.X1 = std::max(window.X1, x);
        window.Y0 = std::min(window.Y0, y);
        window.Y1 = std::max(window.Y1, y);
    });
    return window;
}

}  // namespace shapetrace::detail

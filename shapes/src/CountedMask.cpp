/*
 * Fills the table once at construction, then erases rectangles cell by cell, letting zero counts
 * skip work without refreshing the table.
 */
#include "CountedMask.h"

#include "MaskScans.h"

namespace shapetrace::detail {

CountedMask::CountedMask(RegionMask& mask, int32_t width, int32_t height, const std::vector<int32_t>* regionPixels)
    : mask_(mask), width_(width), height_(height), limit_(int64_t{width} * height),
      window_(RegionWindow(mask, width, height, regionPixels)),
      windowWidth_(std::max<int64_t>(window_.Columns(), 0)), windowHeight_(std::max<int64_t>(window_.Rows(), 0)),
      sums_(static_cast<size_t>((windowWidth_ + 1) * (windowHeight_ + 1)), 0u), bits_(mask, width, window_),
      staleFrom_(0) {
    // Staleness starts at row and column 0, so this fills everything except the leading zero
    // border.
    Refresh();
}

void CountedMask::EraseRect(int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    // Rect clips columns rather than wrapping them, so its zero proves nothing once columns pass a
    // side edge.
    const bool inside = x0 >= 0 && x1 < width_;
    if (inside && y0 >= 0 && y1 < height_ && Rect(x0, x1, y0, y1) == 0) return;
    for (int64_t y = y0; y <= y1; ++y) {
        if (inside && y >= 0 && y < height_ && Rect(x0, x1, y, y) == 0) continue;
        for (int64_t x = x0; x <= x1; ++x) Erase(x, y);
    }
}

}  // namespace shapetrace::detail

#pragma once
// Masks drawn from pixel runs, and the region pixels a mask still holds.
#include <cstdint>
#include <ostream>
#include <vector>

#include "Fixtures.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::testing {

struct Pixel {
    int32_t X, Y;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// steps + 1 region pixels from (x, y), each one (dx, dy) from the last.
inline void DrawRun(RegionMask& mask, int32_t width, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t steps) {
    for (int32_t k = 0; k <= steps; ++k) SetRegionPixel(mask, width, x + k * dx, y + k * dy);
}

// One-pixel outline of the rectangle with corners (x0, y0) and (x1, y1).
inline void DrawOutline(RegionMask& mask, int32_t width, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DrawRun(mask, width, x0, y0, 1, 0, x1 - x0);
    DrawRun(mask, width, x0, y1, 1, 0, x1 - x0);
    DrawRun(mask, width, x0, y0, 0, 1, y1 - y0);
    DrawRun(mask, width, x1, y0, 0, 1, y1 - y0);
}

inline void FillRect(RegionMask& mask, int32_t width, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) DrawRun(mask, width, x0, y, 1, 0, x1 - x0);
}

// The region pixels of the mask in raster order.
inline std::vector<Pixel> RegionPixels(const RegionMask& mask, int32_t width) {
    std::vector<Pixel> pixels;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] == 0)
            pixels.push_back({static_cast<int32_t>(i % static_cast<size_t>(width)),
                              static_cast<int32_t>(i / static_cast<size_t>(width))});
    return pixels;
}

inline std::vector<TFeaturePoint> Points(const TList<TFeaturePoint>& list) { return list.Items(); }
inline std::vector<TSegment> Segments(const TList<TSegment>& list) { return list.Items(); }
inline std::vector<TQuad> Quads(const TList<TQuad>& list) { return list.Items(); }

}  // namespace shapetrace::testing

namespace shapetrace {

// Readable values in test failure messages.
inline void PrintTo(const TFeaturePoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
inline void PrintTo(const TSegment& s, std::ostream* os) {
    *os << "(" << s.X1 << ", " << s.Y1 << ")-(" << s.X2 << ", " << s.Y2 << ")";
}
inline void PrintTo(const TQuad& q, std::ostream* os) {
    *os << "(" << q.X1 << ", " << q.Y1 << ") (" << q.X2 << ", " << q.Y2 << ") (" << q.X3 << ", " << q.Y3 << ") ("
        << q.X4 << ", " << q.Y4 << ")";
}
namespace testing {
inline void PrintTo(const Pixel& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
}  // namespace testing

}  // namespace shapetrace

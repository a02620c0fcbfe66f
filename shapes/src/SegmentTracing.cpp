// Tracing a region's remaining pixels into very short segments, and dropping
// short segments from a list.
#include <cstddef>
#include <cstdint>

#include "shapetrace/Detectors.h"
#include "shapetrace/Errors.h"

namespace shapetrace {

void TraceSegments(TAnalysisContext& ctx, RegionMask& mask) {
    const int32_t width = ctx.ImgWidth;
    const int32_t height = ctx.ImgHeight;
    const size_t cells =
        width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    if (mask.size() != cells) throw Exception("Region mask does not match the picture size");

    const auto cell = [&](int32_t x, int32_t y) -> int32_t& {
        return mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };

    // Traces from the region pixel (x, y); a four-pixel margin is never
    // scanned, so every neighbour (x-1..x+3, y..y+3) lies inside the picture.
    const auto traceFrom = [&](int32_t x, int32_t y) {
        if (cell(x, y) != 0) return;
        for (int32_t dx = -1; dx <= 3; ++dx) {
            for (int32_t dy = 0; dy <= 3; ++dy) {
                if (dx == 0 && dy == 0) continue;
                int32_t& neighbour = cell(x + dx, y + dy);
                if (neighbour != 0) continue;
                // The neighbour is claimed: it ends this segment and starts none.
                neighbour = 1;
                ctx.Segments.Add(TSegment{x, y, x + dx, y + dy});
            }
        }
        cell(x, y) = 1;
    };

    if (ctx.RegionPixels != nullptr) {
        // Only the region's own cells can be 0: visit them in raster order.
        for (const int32_t index : *ctx.RegionPixels) {
            const int32_t y = index / width, x = index % width;
            if (y >= 4 && y <= height - 5 && x >= 4 && x <= width - 5) traceFrom(x, y);
        }
        return;
    }
    for (int32_t y = 4; y <= height - 5; ++y)
        for (int32_t x = 4; x <= width - 5; ++x) traceFrom(x, y);
}

void RemoveShortSegments(TList<TSegment>& list, int32_t limit) {
    // The squared length is an int32 computed with two's-complement
    // wrap-around; unsigned arithmetic gives those bits without overflow.
    const auto squaredLength = [](const TSegment& s) {
        const uint32_t dx = static_cast<uint32_t>(s.X1) - static_cast<uint32_t>(s.X2);
        const uint32_t dy = static_cast<uint32_t>(s.Y1) - static_cast<uint32_t>(s.Y2);
        return static_cast<int32_t>(dx * dx + dy * dy);
    };

    // Same result as removing in place and re-examining the index, in one pass.
    auto& items = list.Items();
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (squaredLength(items[i]) >= limit) items[kept++] = items[i];
    items.resize(kept);
}

}  // namespace shapetrace

// Tracing a region's remaining pixels into very short segments, and dropping
// short segments from a list.
#include <cstddef>
#include <cstdint>

#include "MaskScans.h"
#include "shapetrace/AnalysisConstants.h"
#include "shapetrace/Detectors.h"
#include "shapetrace/Errors.h"

namespace shapetrace {

void TraceSegments(TAnalysisContext& ctx, RegionMask& mask) {
    using constants::kTraceBelow, constants::kTraceLeft, constants::kTraceMargin, constants::kTraceRight;
    const int32_t width = ctx.ImgWidth;
    const int32_t height = ctx.ImgHeight;
    const size_t cells =
        width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    if (mask.size() != cells) throw Exception("Region mask does not match the picture size");

    const auto cell = [&](int32_t x, int32_t y) -> int32_t& {
        return mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };

    // Traces from the region pixel (x, y); the picture's margin is never
    // scanned, so every neighbour the pixel claims lies inside the picture.
    static_assert(kTraceMargin > kTraceLeft && kTraceMargin > kTraceRight && kTraceMargin > kTraceBelow);
    const auto traceFrom = [&](int32_t x, int32_t y) {
        if (cell(x, y) != 0) return;
        for (int32_t dx = -kTraceLeft; dx <= kTraceRight; ++dx) {
            for (int32_t dy = 0; dy <= kTraceBelow; ++dy) {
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

    // In raster order; a pixel claimed by an earlier one is no longer a
    // region pixel when the scan reaches it.
    detail::ForEachInnerRegionCell(ctx, mask, kTraceMargin, traceFrom);
}

void RemoveShortSegments(TList<TSegment>& list, int32_t limit) {
    // The squared length in 64 bits: a segment 46,341 px or more long keeps
    // its true length instead of wrapping below the limit.
    const auto squaredLength = [](const TSegment& s) {
        const int64_t dx = static_cast<int64_t>(s.X1) - s.X2;
        const int64_t dy = static_cast<int64_t>(s.Y1) - s.Y2;
        return dx * dx + dy * dy;
    };

    // Same result as removing in place and re-examining the index, in one pass.
    auto& items = list.Items();
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (squaredLength(items[i]) >= limit) items[kept++] = items[i];
    items.resize(kept);
}

}  // namespace shapetrace

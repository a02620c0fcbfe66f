#pragma once
// Scans over a region mask, shared by the detectors and the tracer.
//
// Terms: the mask holds one cell per pixel, at y * width + x; a region cell
// is a cell holding 0 (every other cell holds 1, and erasing a cell sets it
// to 1, so cells only ever leave the region). The context's pixel list of
// the region, when it has one, lists the region's cells in increasing order;
// cells it lists may have been erased since, cells it does not list are
// never region cells. Scans visit region cells in raster order (increasing
// index) and read each cell as they reach it, so a visit may erase cells
// the scan has not reached yet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CellBox.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::detail {

// The detectors expect one cell per pixel; a shorter mask is a caller's
// fault (std::invalid_argument).
void RequireMaskCells(const RegionMask& mask, int32_t width, int32_t height);

// Calls visit(index) for every region cell of the mask in raster order: from
// the region's pixel list when there is one, otherwise from a scan of every
// cell.
template <typename Visit>
void ForEachRegionCell(const RegionMask& mask, int32_t width, int32_t height,
                       const std::vector<int32_t>* regionPixels, Visit&& visit) {
    const int64_t cells = int64_t{width} * height;
    if (regionPixels != nullptr) {
        for (const int32_t index : *regionPixels)
            if (index >= 0 && index < cells && mask[static_cast<size_t>(index)] == 0) visit(int64_t{index});
        return;
    }
    for (int64_t index = 0; index < cells; ++index)
        if (mask[static_cast<size_t>(index)] == 0) visit(index);
}

// Calls visit(x, y) for every region cell (x, y) at least `margin` cells
// from each edge of the picture (margin <= x <= width - 1 - margin, the same
// for y), in raster order: from the context's pixel list of the region when
// it has one, otherwise from a scan of those rows and columns.
template <typename Visit>
void ForEachInnerRegionCell(const TAnalysisContext& ctx, const RegionMask& mask, int32_t margin, Visit&& visit) {
    const int32_t w = ctx.ImgWidth, h = ctx.ImgHeight;
    if (ctx.RegionPixels != nullptr) {
        const int64_t cells = int64_t{w} * h;
        for (const int32_t index : *ctx.RegionPixels) {
            if (index < 0 || index >= cells) continue;
            const int32_t y = index / w, x = index % w;
            if (y < margin || y > h - 1 - margin || x < margin || x > w - 1 - margin ||
                mask[static_cast<size_t>(index)] != 0)
                continue;
            visit(x, y);
        }
        return;
    }
    for (int32_t y = margin; y <= h - 1 - margin; ++y)
        for (int32_t x = margin; x <= w - 1 - margin; ++x)
            if (mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == 0) visit(x, y);
}

// The region's window: the smallest box that holds every region cell of the
// mask. No cell outside it is a region cell, now or after any erasure.
// Empty (X0 > X1) when the mask holds no region cell.
Box RegionWindow(const RegionMask& mask, int32_t width, int32_t height, const std::vector<int32_t>* regionPixels);

}  // namespace shapetrace::detail

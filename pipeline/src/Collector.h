#pragma once
// The fourth stage of a run: builds its result. The regions come in as the
// source hands them out, and each analysed region's lists in region order;
// the collector turns the lists into records in drawing order (the
// region's stroke segments, lines, triangles, quadrilaterals, circles) and
// has the renderer draw them on the result drawing.
#include <cstdint>

#include "shapetrace/Analysis.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace {

// Appends the lists' shapes to `shapes` in drawing order, each stamped with
// the region.
void AppendRecords(TList<TDrawnShape>& shapes, const TRegionLists& lists, int32_t region);

class TCollector {
public:
    // A white drawing of the picture's size, no regions, no shapes.
    TCollector(int32_t width, int32_t height, TPairingMode pairing, TAnalysisMode mode);
    // The next region the source handed out.
    void AddRegion(const TRegionInfo& info);
    int32_t Regions() const { return static_cast<int32_t>(result_.Regions.size()); }
    // The shapes of the region (the regions' lists come in region order):
    // recorded and drawn.
    void AddShapes(int32_t region, const TRegionLists& lists);
    // The result, moved out.
    TAnalysis Take() { return std::move(result_); }

private:
    TAnalysis result_;
};

}  // namespace shapetrace

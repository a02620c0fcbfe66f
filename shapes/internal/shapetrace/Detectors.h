#pragma once
// Detectors and merge passes that run on one region's mask. All act on the
// analysis context; the mask is the run's RegionMask (ctx.ImgWidth wide).
#include <cstdint>

#include "shapetrace/AnalysisContext.h"

namespace shapetrace {

// --- End-point lines ---------------------------------------------------------
// Region pixels with exactly one region neighbour, in raster order.
void FindEndPoints(TAnalysisContext& ctx, const RegionMask& mask);
// Joins end points whose straight run passes; erases a band around each line.
void PairEndPointsIntoLines(TAnalysisContext& ctx, RegionMask& mask);

// --- Corner edges and quadrilaterals -----------------------------------------
enum class CornerPattern { Side, Diagonal };
void FindCornerPoints(TAnalysisContext& ctx, const RegionMask& mask, CornerPattern pattern);
void PairCornersIntoEdges(TAnalysisContext& ctx, RegionMask& mask);
void RemoveDuplicateEdges(TAnalysisContext& ctx);
void AssembleQuads(TAnalysisContext& ctx);
void RunCornerPass(TAnalysisContext& ctx, RegionMask& mask, CornerPattern pattern);
// End-point lines, then the side and the diagonal corner passes.
void DetectLinesAndQuads(TAnalysisContext& ctx, RegionMask& mask);

// --- Strokes -------------------------------------------------------------------
// Traces the region's unconsumed pixels into very short segments (ctx.Segments).
void TraceSegments(TAnalysisContext& ctx, RegionMask& mask);
// Removes, in place, every segment whose squared length is below limit.
void RemoveShortSegments(TList<TSegment>& list, int32_t limit);
// Chains segments end to start while the accumulated turn stays below
// maxAngle degrees. Consumes list (left empty); returns the chains.
TList<TSegment> ChainSegmentsByAngle(TList<TSegment>& list, int32_t tolerance, double maxAngle);
// Fuses segments along one straight line. Consumes list (left empty).
TList<TSegment> FuseCollinearSegments(TList<TSegment>& list, int32_t tolerance);

// --- Driver ----------------------------------------------------------------------
// Fresh per-region lists, the detectors and the fixed merge sequence; leaves
// the region's lists in ctx. The run over a picture analyses regions in
// parallel this way and draws them in region order.
void AnalyseRegionShapes(TAnalysisContext& ctx, RegionMask& mask);

}  // namespace shapetrace

#include "shapetrace/Detectors.h"
namespace shapetrace {
void FindCornerPoints(TAnalysisContext&, const RegionMask&, CornerPattern) {}
void PairCornersIntoEdges(TAnalysisContext&, RegionMask&) {}
void RemoveDuplicateEdges(TAnalysisContext&) {}
}  // namespace shapetrace

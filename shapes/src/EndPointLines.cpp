#include "shapetrace/Detectors.h"
namespace shapetrace {
void FindEndPoints(TAnalysisContext&, const RegionMask&) {}
void PairEndPointsIntoLines(TAnalysisContext&, RegionMask&) {}
}  // namespace shapetrace

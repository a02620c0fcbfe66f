#include "shapetrace/Detectors.h"
namespace shapetrace {
void TraceSegments(TAnalysisContext&, RegionMask&) {}
void RemoveShortSegments(TList<TSegment>&, int32_t) {}
}  // namespace shapetrace

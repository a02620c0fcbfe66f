#include "shapetrace/Detectors.h"
namespace shapetrace {
void AssembleQuads(TAnalysisContext&) {}
void RunCornerPass(TAnalysisContext&, RegionMask&, CornerPattern) {}
void DetectLinesAndQuads(TAnalysisContext&, RegionMask&) {}
}  // namespace shapetrace

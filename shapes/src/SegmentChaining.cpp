#include "shapetrace/Detectors.h"
namespace shapetrace {
TList<TSegment> ChainSegmentsByAngle(TList<TSegment>& list, int32_t, double) { TList<TSegment> out = list; list.Clear(); return out; }
}  // namespace shapetrace

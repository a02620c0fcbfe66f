#include "shapetrace/Detectors.h"
namespace shapetrace {
TList<TSegment> FuseCollinearSegments(TList<TSegment>& list, int32_t) { TList<TSegment> out = list; list.Clear(); return out; }
}  // namespace shapetrace

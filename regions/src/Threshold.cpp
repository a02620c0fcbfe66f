#include "shapetrace/Regions.h"
namespace shapetrace {
double SelectThreshold(const TDistanceHistogram&, int32_t, double, double, int32_t) { return 0; }
}  // namespace shapetrace

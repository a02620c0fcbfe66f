#include "shapetrace/Regions.h"
namespace shapetrace {
int32_t ColorDistance(TColor, TColor) { return 0; }
}  // namespace shapetrace

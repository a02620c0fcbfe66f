#include "shapetrace/Regions.h"
namespace shapetrace {
const TBitmap* ExtractNextRegion(TDistanceFunc, const std::string&, double, double) { return nullptr; }
void SetExtractorBitmapLoader(TBitmapLoader) {}
TRegionInfo LastExtractedRegion() { return {}; }
const std::vector<int32_t>& LastRegionPixels() { static std::vector<int32_t> v; return v; }
int32_t ExtractorWidth() { return 0; }
int32_t ExtractorHeight() { return 0; }
}  // namespace shapetrace

#pragma once
// The first stage of a run: a picture's regions, handed out one at a time
// in drawing order. Region 0 (the colour class of the top-left pixel, or
// the clean analysis' background class) is handed out but not analysed.
// Two sources: the colour extractor of the standard analysis, and the
// colour classes of the clean analysis.
#include <cstdint>
#include <memory>
#include <vector>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Regions.h"

namespace shapetrace {

namespace clean {
class TClassRegions;
}

// One region as a source hands it out.
struct TSourcedRegion {
    TRegionInfo Info;
    // The region's cells (y * width + x), increasing: what the standard
    // analysis marks on its mask. Empty for the first region, which is not
    // analysed, and for the clean analysis' classes.
    std::vector<int32_t> Cells;
};

class TRegionSource {
public:
    virtual ~TRegionSource() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // The next region into `region`; false once every pixel is taken.
    virtual bool Next(TSourcedRegion& region) = 0;
};

// The colour extractor's regions, with the thresholds of the parameters
// (Params in Shapetrace.h). The extractor keeps its own copy of the
// picture's colours. Raises EInvalidGraphic for a picture whose pixels do
// not match its size, EOutOfMemory when the colours cannot be kept.
std::unique_ptr<TRegionSource> ExtractedRegions(const TBitmap& picture, double limitPercent, double minDropPercent);

// The clean analysis' colour classes, in their order.
std::unique_ptr<TRegionSource> ClassRegions(std::shared_ptr<const clean::TClassRegions> classes);

}  // namespace shapetrace

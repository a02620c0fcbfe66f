#pragma once
// The straightforward region iterator: full-picture loops over a claim map, a
// distance map and a mask, one object per picture. The production extractor
// must hand out exactly the same regions.
#include <cstdint>
#include <vector>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Regions.h"

namespace shapetrace::testing {

class PlainExtractor {
public:
    PlainExtractor(TBitmap source, TDistanceFunc distance);

    // Computes the next region; false when every pixel has been taken.
    bool Next(double limitPercent, double minDropPercent);

    const TBitmap& Mask() const { return mask_; }
    const TRegionInfo& Info() const { return info_; }
    // Pixels the last region took, as y * width + x, increasing.
    const std::vector<int32_t>& Pixels() const { return pixels_; }

private:
    TBitmap source_;
    TDistanceFunc distance_;
    std::vector<uint8_t> claim_;
    std::vector<int32_t> distanceMap_;
    TBitmap mask_;
    int32_t scanX_ = 0;
    int32_t scanY_ = 0;
    TDistanceHistogram histogram_{};
    TRegionInfo info_;
    std::vector<int32_t> pixels_;
};

}  // namespace shapetrace::testing

#pragma once
// Colour regions: the colour distance, the histogram threshold selection and
// the region extractor, an iterator that hands out one colour class per call.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shapetrace/Bitmap.h"

namespace shapetrace {

// Distance function: seed colour first, pixel colour second; 0 .. 799.
using TDistanceFunc = int32_t (*)(TColor seed, TColor pixel);

// Sum of the absolute red, green and blue differences (0 .. 765); the top
// byte is ignored.
int32_t ColorDistance(TColor a, TColor b);

// --- Threshold selection -------------------------------------------------------
constexpr int kHistogramBins = 800;
using TDistanceHistogram = std::array<int32_t, kHistogramBins>;

// The lowest histogram valley at least MinDrop below some earlier peak, or
// Limit = maxDistance * limitPercent / 100 when none qualifies.
double SelectThreshold(const TDistanceHistogram& histogram, int32_t maxDistance,
                       double limitPercent, double minDropPercent, int32_t pixelCount);

// Ceiling of the threshold: maxDistance * limitPercent / 100 (formed in
// extended precision, stored as a double: 10 % of 765 is exactly 76.5).
double ThresholdLimit(int32_t maxDistance, double limitPercent);
// Least valley depth in pixels: pixelCount * minDropPercent / 100.
double ThresholdMinDrop(int32_t pixelCount, double minDropPercent);

// A histogram peak (+1) or valley (-1) below the limit.
struct TExtremum {
    int32_t Position = 0;
    int16_t Kind = 0;
    friend bool operator==(const TExtremum&, const TExtremum&) = default;
};
// The peaks and valleys SelectThreshold chooses from, in increasing position.
std::vector<TExtremum> ListExtrema(const TDistanceHistogram& histogram, double limit);
// The highest bin SelectThreshold reads for this limit; bins above it never
// change the threshold.
int32_t HighestBinRead(double limit);

// --- Region extractor ----------------------------------------------------------
// Loads the picture for a first call. Defaults to the BMP reader.
using TBitmapLoader = std::function<TBitmap(const std::string& path)>;

// What the last region-yielding call took.
struct TRegionInfo {
    int32_t SeedX = 0, SeedY = 0;
    TColor SeedColor = 0;
    double Threshold = 0;
    int64_t Pixels = 0;  // pixels the region took
};

// The process-wide iterator.
//  - release call: limitPercent and minDropPercent both 0.0 -> frees everything, null;
//  - a non-null distanceFunc replaces the stored one;
//  - first call: fileName not empty -> starts afresh on that file;
//  - then the next region's mask (white 0xFFFFFF = region pixel, black
//    elsewhere), or nullptr when every pixel has been taken.
// The returned bitmap belongs to the extractor and is rewritten by every call.
const TBitmap* ExtractNextRegion(TDistanceFunc distanceFunc, const std::string& fileName,
                                 double limitPercent, double minDropPercent);

// Replaces the loader the first call uses (nullptr restores the BMP reader).
void SetExtractorBitmapLoader(TBitmapLoader loader);
// Seed, seed colour, threshold and pixel count of the last region handed out.
TRegionInfo LastExtractedRegion();
// Pixels the last region-yielding call took, as indices y * width + x in
// increasing order: exactly the white pixels of the returned mask.
const std::vector<int32_t>& LastRegionPixels();
// Width and height of the picture the extractor holds (0, 0 when none).
int32_t ExtractorWidth();
int32_t ExtractorHeight();

}  // namespace shapetrace

#pragma once
// Colour regions: the colour distance, the histogram threshold selection and
// the region extractor, which hands out one colour class per call.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
// How the extractor may use a distance function. ChannelSum promises that
// the function is the sum of the absolute red, green and blue differences
// (ColorDistance or one equal to it): a region then visits only the colours
// near its seed. Any makes no promise: every colour is measured.
enum class DistanceKind { ChannelSum, Any };

struct TColourDistance {
    TDistanceFunc Func = &ColorDistance;
    DistanceKind Kind = DistanceKind::ChannelSum;
};

// What a region took.
struct TRegionInfo {
    int32_t SeedX = 0, SeedY = 0;
    TColor SeedColor = 0;
    double Threshold = 0;
    int64_t Pixels = 0;  // pixels the region took
};

// Hands out the colour classes of one picture, one region per call: the
// first free pixel in row-major order is the seed, the histogram of the
// distances from the seed's colour to every pixel's gives the threshold,
// and every free pixel within it (distance <= threshold) joins the region.
// Each pixel lands in exactly one region. The extractor keeps its own copy
// of the picture's colours; extractors share nothing.
class TRegionExtractor {
public:
    // Raises EInvalidGraphic when the bitmap's pixels do not match its size,
    // EOutOfMemory when the colour table cannot be had.
    explicit TRegionExtractor(const TBitmap& picture, TColourDistance distance = {});
    ~TRegionExtractor();
    TRegionExtractor(TRegionExtractor&&) noexcept;
    TRegionExtractor& operator=(TRegionExtractor&&) noexcept;

    // Replaces the distance function for the regions still to come.
    void SetDistance(TColourDistance distance);

    // Takes the next region; false when every pixel has been taken.
    bool Next(double limitPercent, double minDropPercent);

    // The last region taken and its pixels, as indices y * width + x in
    // increasing order.
    const TRegionInfo& Region() const;
    const std::vector<int32_t>& RegionPixels() const;

    int32_t Width() const;
    int32_t Height() const;

    struct TState;  // the picture's colour table and the scan (RegionExtractor.cpp)

private:
    std::unique_ptr<TState> state_;
};

// Loads the picture for an iterator's first call.
using TBitmapLoader = std::function<TBitmap(const std::string& path)>;

// The extractor as an iterator over picture files, one call per region:
//  - release call: limitPercent and minDropPercent both 0.0 -> frees the
//    picture, null;
//  - a non-null distanceFunc replaces the stored one;
//  - first call: fileName not empty -> starts afresh on that file;
//  - then the next region's mask (white 0xFFFFFF = region pixel, black
//    elsewhere), or nullptr when every pixel has been taken or no distance
//    function was ever given.
// The returned bitmap belongs to the iterator and is rewritten by every
// call. The iterator measures every colour with the function it is given
// (DistanceKind::Any).
class TRegionIterator {
public:
    // The loader reads the files of first calls; empty = the BMP reader.
    explicit TRegionIterator(TBitmapLoader loader = {});

    const TBitmap* ExtractNextRegion(TDistanceFunc distanceFunc, const std::string& fileName,
                                     double limitPercent, double minDropPercent);

    // Seed, seed colour, threshold and pixel count of the last region handed
    // out, and its pixels: exactly the white pixels of the returned mask.
    TRegionInfo LastExtractedRegion() const;
    const std::vector<int32_t>& LastRegionPixels() const;
    // Width and height of the picture held (0, 0 when none).
    int32_t Width() const;
    int32_t Height() const;

private:
    TBitmapLoader loader_;
    TDistanceFunc distance_ = nullptr;
    std::optional<TRegionExtractor> extractor_;
    TBitmap mask_;
    std::vector<int32_t> shown_;  // the white pixels of mask_
};

}  // namespace shapetrace

/*
 * Splits a picture into regions by colour distance, one region per successful call of Next. A call
 * finds the first unclaimed pixel in row-major order, measures the whole picture against that
 * seed, chooses a threshold from the histogram and claims every free pixel within it, whether or
 * not it touches the seed. The claim map and the scan position carry over between calls, while the
 * mask, pixel list and info are overwritten by the next region.
 */
#include "PlainExtractor.h"

#include <utility>

namespace shapetrace::testing {

PlainExtractor::PlainExtractor(TBitmap source, TDistanceFunc distance)
    : source_(std::move(source)), distance_(distance) {
    const size_t n = static_cast<size_t>(source_.Width()) * static_cast<size_t>(source_.Height());
    claim_.assign(n, 0);
    distanceMap_.assign(n, 0);
    mask_.SetSize(source_.Width(), source_.Height());
}

bool PlainExtractor::Next(double limitPercent, double minDropPercent) {
    const int32_t w = source_.Width(), h = source_.Height();
    if (w == 0 || h == 0) return false;
    const auto cell = [w](int32_t x, int32_t y) {
        return static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
    };

    // Claims are never taken back, so the search can resume where it stopped.
    while (scanY_ < h && claim_[cell(scanX_, scanY_)] != 0) {
        ++scanX_;
        if (scanX_ == w) {
            scanX_ = 0;
            ++scanY_;
        }
    }
    if (scanY_ == h) return false;

    const int32_t maxDistance = distance_(0x000000, 0xFFFFFF);
    histogram_.fill(0);
    const TColor seed = source_.Pixel(scanX_, scanY_);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t d = distance_(seed, source_.Pixel(x, y));
            distanceMap_[cell(x, y)] = d;
            // Pixels claimed earlier count too, so the threshold reflects the whole picture.
            if (d >= 0 && d < kHistogramBins) ++histogram_[static_cast<size_t>(d)];
        }
    }
    const double threshold = SelectThreshold(histogram_, maxDistance, limitPercent, minDropPercent, w * h);

    pixels_.clear();
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (claim_[cell(x, y)] == 1) {
                mask_.SetPixel(x, y, 0);
            } else if (distanceMap_[cell(x, y)] > threshold) {
                mask_.SetPixel(x, y, 0);
            } else {
                mask_.SetPixel(x, y, 0xFFFFFF);
                claim_[cell(x, y)] = 1;
                pixels_.push_back(static_cast<int32_t>(cell(x, y)));
            }
        }
    }
    info_ = {scanX_, scanY_, seed, threshold, static_cast<int64_t>(pixels_.size())};
    return true;
}

}  // namespace shapetrace::testing

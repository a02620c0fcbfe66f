#include <vector>

#include "shapetrace/Numeric.h"
#include "shapetrace/Regions.h"

namespace shapetrace {

namespace {

// The extremum search visits d = 1, 2, ... while d < limit - 1. It also
// stops before d + 1 leaves the histogram, which only a limit above the
// largest distance (a percentage over 100) could reach.
bool SearchContinues(int32_t d, double limit) {
    return static_cast<extended>(d) < static_cast<extended>(limit) - 1 && d + 1 < kHistogramBins;
}

}  // namespace

double ThresholdLimit(int32_t maxDistance, double limitPercent) {
    return static_cast<double>(static_cast<extended>(maxDistance) * limitPercent / 100);
}

double ThresholdMinDrop(int32_t pixelCount, double minDropPercent) {
    return static_cast<double>(static_cast<extended>(pixelCount) * minDropPercent / 100);
}

int32_t HighestBinRead(double limit) {
    int32_t highest = 1;  // bins 0 and 1 decide the entry at distance 0
    for (int32_t d = 1; SearchContinues(d, limit); ++d) highest = d + 1;
    return highest;
}

std::vector<TExtremum> ListExtrema(const TDistanceHistogram& h, double limit) {
    std::vector<TExtremum> extrema;
    extrema.reserve(kHistogramBins);
    if (h[0] > h[1])
        extrema.push_back({0, +1});
    else if (h[0] < h[1])
        extrema.push_back({0, -1});
    for (int32_t d = 1; SearchContinues(d, limit); ++d) {
        const size_t i = static_cast<size_t>(d);
        if (h[i] > h[i - 1] && h[i] > h[i + 1])
            extrema.push_back({d, +1});
        else if (h[i] < h[i - 1] && h[i] < h[i + 1])
            extrema.push_back({d, -1});
    }
    return extrema;
}

double SelectThreshold(const TDistanceHistogram& histogram, int32_t maxDistance,
                       double limitPercent, double minDropPercent, int32_t pixelCount) {
    const double limit = ThresholdLimit(maxDistance, limitPercent);
    const double minDrop = ThresholdMinDrop(pixelCount, minDropPercent);
    const std::vector<TExtremum> extrema = ListExtrema(histogram, limit);
    const auto count = [&](const TExtremum& e) { return histogram[static_cast<size_t>(e.Position)]; };

    // The bounds are re-read against the current threshold: once a valley
    // qualifies, only peaks and valleys below it are looked at any more.
    double threshold = limit;
    for (size_t a = 0; a < extrema.size() && extrema[a].Position < threshold; ++a) {
        if (extrema[a].Kind != +1) continue;
        for (size_t b = a + 1; b < extrema.size() && extrema[b].Position < threshold; ++b) {
            if (extrema[b].Kind != -1) continue;
            const int64_t drop = int64_t{count(extrema[a])} - int64_t{count(extrema[b])};
            if (static_cast<double>(drop) >= minDrop) threshold = extrema[b].Position;
        }
    }
    return threshold;
}

}  // namespace shapetrace

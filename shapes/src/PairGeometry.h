#pragma once
// The arithmetic of a pair test, shared by the end-point lines and the
// corner edges: the pair's extent and length, its line, the band around the
// line, and the limits a count of region cells in the band must meet.
//
// Terms: a pair is two points of a list (two end points, two corners); its
// test is made from one of them, p, towards the other, c. The pair's line
// has a slope and an intercept stored as 32-bit floats; extended values are
// formed in extended precision (long double). The band of column x is the
// open range of rows lo < y < hi around the line's value t there (lo and hi
// are t minus and plus a half-width). A count is the number of region cells
// of a box in the bands of its columns; the scaled count is that number
// times constants::kCountFactor, and it must lie between a lower and an
// upper limit proportional to the pair's length. The two directions of a
// pair (p to c, and c to p) share the slope but round the intercept apart.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "CellBox.h"
#include "shapetrace/AnalysisConstants.h"
#include "shapetrace/Numeric.h"

namespace shapetrace::detail {

// The pair's bounding values and its length: the sum of squares is formed
// in extended precision, exact for the points of any picture (from 46341
// pixels apart on it passes the range of a 32-bit integer), and its root is
// taken there and stored as a float.
struct PairExtent {
    int32_t MinX, MaxX, MinY, MaxY;
    float Length;
};
inline PairExtent ExtentOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    PairExtent e{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2), 0.0f};
    const int64_t dx = int64_t{e.MaxX} - e.MinX;
    const int64_t dy = int64_t{e.MaxY} - e.MinY;
    const auto ext = [](int64_t v) { return static_cast<extended>(v); };
    e.Length = static_cast<float>(std::sqrt(ext(dx) * ext(dx) + ext(dy) * ext(dy)));
    return e;
}

// Slope and intercept of the line through (px, py) with the given integer
// differences (dx != 0): quotient and intercept formed in extended precision,
// each stored as a float.
struct LineParams {
    float Slope, Intercept;
};
inline LineParams LineThrough(int32_t px, int32_t py, int32_t dx, int32_t dy) {
    const float s = static_cast<float>(static_cast<extended>(dy) / static_cast<extended>(dx));
    const float b = static_cast<float>(static_cast<extended>(py) - static_cast<extended>(px) * s);
    return {s, b};
}

// The line of the pair from p to c, and the intercept the same pair gets
// the other way round (from c to p: the same slope, another rounding).
struct PairLine {
    LineParams Line;
    float ReverseIntercept;
};
inline PairLine PairLineOf(int32_t px, int32_t py, int32_t cx, int32_t cy) {
    const LineParams line = LineThrough(px, py, cx - px, cy - py);
    return {line, LineThrough(cx, cy, px - cx, py - cy).Intercept};
}

// How a pair test ended. Passes: the count lies within both limits. TooFew:
// fewer region cells than the lower limit asks, shown for both directions of
// the pair, so it stays so for the rest of the search (erasures only remove
// cells). Fails: any other count outside the limits.
enum class Verdict : uint8_t { Passes, TooFew, Fails };

// The band of column x: rows y with lo < y < hi, t = x * s + b in extended
// precision. The product of an integer and a float is exact there, so lo and
// hi are monotonic in x.
struct Band {
    extended Lo, Hi;
};
inline Band BandAt(int64_t x, LineParams line, float halfWidth) {
    const extended t = static_cast<extended>(x) * line.Slope + line.Intercept;
    return {t - halfWidth, t + halfWidth};
}

// The smallest integer above v and the largest below it, for v well inside
// the int64 range. A truncated double guess is corrected by exact
// comparisons (a plain floor of an extended value switches the FPU's
// rounding mode each time, which is slow).
inline int64_t FirstAbove(extended v) {
    auto k = static_cast<int64_t>(static_cast<double>(v));
    while (static_cast<extended>(k) > v) --k;
    while (!(static_cast<extended>(k) > v)) ++k;
    return k;
}
inline int64_t LastBelow(extended v) {
    auto k = static_cast<int64_t>(static_cast<double>(v));
    while (!(static_cast<extended>(k) < v)) --k;
    while (static_cast<extended>(k + 1) < v) ++k;
    return k;
}

// Rows y of y0 .. y1 with lo < y < hi; empty when First > Last.
struct RowRange {
    int64_t First, Last;
};
inline RowRange RowsBetween(extended lo, extended hi, int64_t y0, int64_t y1) {
    const extended below = static_cast<extended>(y0 - 1), above = static_cast<extended>(y1 + 1);
    return {std::max(FirstAbove(std::clamp(lo, below, above)), y0),
            std::min(LastBelow(std::clamp(hi, below, above)), y1)};
}

// Calls visit(x, y) for every cell of the box inside the band of its column.
template <typename Visit>
void ForEachBandCell(const Box& box, LineParams line, float halfWidth, Visit&& visit) {
    for (int64_t x = box.X0; x <= box.X1; ++x) {
        const Band band = BandAt(x, line, halfWidth);
        const RowRange rows = RowsBetween(band.Lo, band.Hi, box.Y0, box.Y1);
        for (int64_t y = rows.First; y <= rows.Last; ++y) visit(x, y);
    }
}

// A count held as the 32-bit float counter that adds 1 per cell holds it:
// exact up to 2^24, where adding 1 no longer changes it.
inline float AsFloatCount(int64_t n) { return static_cast<float>(std::min<int64_t>(n, int64_t{1} << 24)); }

// n' = n * kCountFactor, the product formed in extended precision and stored
// as a float.
inline float ScaledCount(float n) {
    return static_cast<float>(static_cast<extended>(n) * static_cast<extended>(constants::kCountFactor));
}

// lowerRatio * L <= n' <= kUpperRatio * L, the limits formed in extended precision.
inline bool LowerLimitHolds(float count, float length, double lowerRatio) {
    return static_cast<extended>(count) >= static_cast<extended>(lowerRatio) * static_cast<extended>(length);
}
inline bool UpperLimitHolds(float count, float length) {
    return static_cast<extended>(count) <=
           static_cast<extended>(constants::kUpperRatio) * static_cast<extended>(length);
}

// The counts n that pass, Min <= n <= Max, found from the two limits (both
// monotonic in n) by correcting an estimate with the exact tests. A bound
// that no count reaches is kNoCount.
struct CountLimits {
    static constexpr int64_t kNoCount = std::numeric_limits<int64_t>::max();
    static constexpr int64_t kSaturated = int64_t{1} << 24;  // every larger count holds as this one
    int64_t Min, Max;

    static CountLimits For(float length, double lowerRatio) {
        const auto lowerHolds = [&](int64_t n) {
            return LowerLimitHolds(ScaledCount(AsFloatCount(n)), length, lowerRatio);
        };
        const auto upperHolds = [&](int64_t n) { return UpperLimitHolds(ScaledCount(AsFloatCount(n)), length); };
        const auto estimate = [](double value) {
            return value >= 0 && value < static_cast<double>(kSaturated) ? static_cast<int64_t>(value) : kSaturated;
        };
        CountLimits limits{};
        int64_t n = estimate(lowerRatio * static_cast<double>(length) / constants::kCountFactor);
        while (n > 0 && lowerHolds(n - 1)) --n;
        while (n <= kSaturated && !lowerHolds(n)) ++n;
        limits.Min = n > kSaturated ? kNoCount : n;
        n = estimate(constants::kUpperRatio * static_cast<double>(length) / constants::kCountFactor);
        while (n >= 0 && !upperHolds(n)) --n;
        while (n < kSaturated && upperHolds(n + 1)) ++n;
        limits.Max = n >= kSaturated ? kNoCount : n;
        return limits;
    }
    bool Passes(int64_t n) const { return n >= Min && n <= Max; }
};

// A count that lies at or below CountLimits::For(length, lowerRatio).Min, from
// double arithmetic alone: below it the scaled count, rounded up by less than
// one part in 2^22, stays under the lower limit. Zero for a length that is
// not a finite number.
inline int64_t LeastMinimum(float length, double lowerRatio) {
    if (!(length >= 0.0f) || !std::isfinite(length)) return 0;
    const double estimate = lowerRatio * static_cast<double>(length) / constants::kCountFactor * (1.0 - 1.0e-6);
    return std::max<int64_t>(0, static_cast<int64_t>(estimate) - 1);
}

}  // namespace shapetrace::detail

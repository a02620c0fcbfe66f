/*
 * Turns a pair's length into the range of passing cell counts, stepping a double estimate until
 * the exact float tests agree.
 */
#include "PairGeometry.h"

namespace shapetrace::detail {

CountLimits CountLimits::For(float length, double lowerRatio) {
    const auto lowerHolds = [&](int64_t n) { return LowerLimitHolds(ScaledCount(AsFloatCount(n)), length, lowerRatio); };
    const auto upperHolds = [&](int64_t n) { return UpperLimitHolds(ScaledCount(AsFloatCount(n)), length); };
    // Out-of-range values become kSaturated, which keeps the cast defined and the walks below
    // bounded.
    const auto estimate = [](double value) {
        return value >= 0 && value < static_cast<double>(kSaturated) ? static_cast<int64_t>(value) : kSaturated;
    };
    // Min above Max makes Passes refuse every count.
    if (std::isnan(length)) return {kNoCount, -1};  // a length whose squares overflowed
    CountLimits limits{};
    int64_t n = estimate(lowerRatio * static_cast<double>(length) / constants::kCountFactor);
    while (n > 0 && lowerHolds(n - 1)) --n;
    while (n <= kSaturated && !lowerHolds(n)) ++n;
    limits.Min = n > kSaturated ? kNoCount : n;
    n = estimate(constants::kUpperRatio * static_cast<double>(length) / constants::kCountFactor);
    while (n >= 0 && !upperHolds(n)) --n;
    while (n < kSaturated && upperHolds(n + 1)) ++n;
    // Larger counts hold as kSaturated, so once that one passes, no count is too many.
    limits.Max = n >= kSaturated ? kNoCount : n;
    return limits;
}

}  // namespace shapetrace::detail

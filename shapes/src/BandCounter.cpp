#include "BandCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace shapetrace::detail {

namespace {

using constants::kBandHalfWidth;

// The most rows the band may drift by over a done run. The verdicts do not
// depend on it; it only sets how far runs are cut.
constexpr int kMostRunDrift = 4;

// FirstAbove, LastBelow and RowsBetween (PairGeometry.h) for doubles.
int64_t FirstAboveD(double v) {
    auto k = static_cast<int64_t>(v);
    if (static_cast<double>(k) > v) --k;
    return k + 1;
}
int64_t LastBelowD(double v) {
    auto k = static_cast<int64_t>(v);
    if (static_cast<double>(k) < v) ++k;
    return k - 1;
}
RowRange RowsBetweenD(double lo, double hi, const Box& box) {
    const double below = static_cast<double>(box.Y0 - 1), above = static_cast<double>(box.Y1 + 1);
    return {std::max(FirstAboveD(std::clamp(lo, below, above)), box.Y0),
            std::min(LastBelowD(std::clamp(hi, below, above)), box.Y1)};
}

}  // namespace

// Defined inline: they sit in the innermost loops of the verdict.
inline int64_t BandCounter::RectCount(int64_t x0, int64_t x1, RowRange rows, bool exact) {
    if (rows.First > rows.Last) return 0;
    ++reads_;
    const Box box{x0, x1, rows.First, rows.Last};
    if (shared_) return inside_ ? cells_.RectAsIs(x0, x1, rows.First, rows.Last) : cells_.CountAsIs(box).value_or(0);
    if (inside_)
        return exact ? cells_.RectExact(x0, x1, rows.First, rows.Last)
                     : cells_.RectAtMost(x0, x1, rows.First, rows.Last);
    return (exact ? cells_.Count(box) : cells_.CountAtMost(box)).value_or(0);
}

inline BandCounter::Run BandCounter::MakeRun(const Box& box, const FastBand& band, int64_t x0, int64_t x1) {
    const double a = static_cast<double>(x0) * band.Slope, b = static_cast<double>(x1) * band.Slope;
    // The lowest and the highest lower edge of the bands over the run.
    const double lo = std::min(a, b) + band.LowIntercept - kBandHalfWidth;
    const double hi = std::max(a, b) + band.HighIntercept - kBandHalfWidth;
    const double width = 2.0 * kBandHalfWidth;
    const RowRange outer = RowsBetweenD(lo - band.Margin, hi + width + band.Margin, box);
    return Run{x0, x1, RowsBetweenD(hi + band.Margin, lo + width - band.Margin, box), RectCount(x0, x1, outer, false), 0};
}

Verdict BandCounter::BandVerdict(const Box& box, const PairLine& pair, const CountLimits& limits) {
    const LineParams line = pair.Line;
    if (!cells_.Reachable(box)) {
        // Cell by cell: the band of this direction, and the rows of both
        // directions' bands, whose count shows too few cells for both.
        const LineParams low{line.Slope, std::min(line.Intercept, pair.ReverseIntercept)};
        const LineParams high{line.Slope, std::max(line.Intercept, pair.ReverseIntercept)};
        int64_t n = 0, both = 0;
        for (int64_t x = box.X0; x <= box.X1; ++x) {
            const Band band = BandAt(x, line, kBandHalfWidth);
            const RowRange rows = RowsBetween(band.Lo, band.Hi, box.Y0, box.Y1);
            const RowRange wide = RowsBetween(BandAt(x, low, kBandHalfWidth).Lo, BandAt(x, high, kBandHalfWidth).Hi,
                                              box.Y0, box.Y1);
            for (int64_t y = wide.First; y <= wide.Last; ++y) {
                if (!cells_.IsRegion(x, y)) continue;
                ++both;
                if (y >= rows.First && y <= rows.Last) ++n;
            }
        }
        if (both < limits.Min) return Verdict::TooFew;
        return limits.Passes(n) ? Verdict::Passes : Verdict::Fails;
    }
    const extended drift = std::fabs(static_cast<extended>(line.Slope));
    const int64_t columns = box.Columns();
    const int64_t runWidth = drift * static_cast<extended>(columns) <= kMostRunDrift
                                 ? columns
                                 : std::max<int64_t>(1, static_cast<int64_t>(kMostRunDrift / drift));
    // Rounding of x * s + b in double stays below (|x * s| + |b|) * 2^-52.
    const double lowIntercept = std::min(line.Intercept, pair.ReverseIntercept);
    const double highIntercept = std::max(line.Intercept, pair.ReverseIntercept);
    const double magnitude = static_cast<double>(std::max(std::abs(box.X0), std::abs(box.X1))) *
                                 std::fabs(static_cast<double>(line.Slope)) +
                             std::max(std::fabs(lowIntercept), std::fabs(highIntercept)) + 2 * kBandHalfWidth;
    const FastBand fast{line.Slope, lowIntercept, highIntercept, std::ldexp(magnitude, -46)};

    // Upper bound: cut every open run in two, level by level, while the
    // sum of the runs' counts still reaches the lower limit.
    inside_ = cells_.Inside(box);
    open_.clear();
    done_.clear();
    int64_t high = 0;
    const auto add = [&](std::vector<Run>& into, const Run& r) {
        high += r.High;
        if (r.High > 0 && r.X1 - r.X0 + 1 > runWidth)
            into.push_back(r);
        else
            done_.push_back(r);
    };
    // The box's own count already reached the lower limit, so the first
    // counts are taken two cuts down: the box in up to four runs.
    const auto addHalves = [&](int64_t x0, int64_t x1) {
        if (x1 - x0 + 1 <= runWidth) return add(open_, MakeRun(box, fast, x0, x1));
        const int64_t mid = x0 + (x1 - x0) / 2;
        add(open_, MakeRun(box, fast, x0, mid));
        add(open_, MakeRun(box, fast, mid + 1, x1));
    };
    if (box.Columns() <= runWidth) {
        add(open_, MakeRun(box, fast, box.X0, box.X1));
    } else {
        const int64_t mid = box.X0 + (box.Columns() - 1) / 2;
        addHalves(box.X0, mid);
        addHalves(mid + 1, box.X1);
    }
    // The sum bounds the count after every cut, so the pair is rejected
    // as soon as it falls below the lower limit.
    while (high >= limits.Min && !open_.empty()) {
        next_.clear();
        for (const Run& r : open_) {
            high -= r.High;
            const int64_t mid = r.X0 + (r.X1 - r.X0) / 2;
            add(next_, MakeRun(box, fast, r.X0, mid));
            add(next_, MakeRun(box, fast, mid + 1, r.X1));
            if (high < limits.Min) return Verdict::TooFew;
        }
        open_.swap(next_);
    }
    if (high < limits.Min) return Verdict::TooFew;

    // Lower bound from the inner rows; runs without region cells in
    // their outer rows hold none in the band either. A stale table
    // bounds only from above: its runs get no inner rows (every row of
    // the band is then counted cell by cell below, since no row y has
    // 1 <= y <= 0) and a lower bound of 0.
    const bool current = cells_.Current();
    int64_t low = 0;
    for (Run& r : done_) {
        if (!current) r.Inner = RowRange{1, 0};
        r.Low = r.High > 0 ? RectCount(r.X0, r.X1, r.Inner, true) : 0;
        low += r.Low;
    }
    if (low > limits.Max) return Verdict::Fails;
    if (low >= limits.Min && high <= limits.Max) return Verdict::Passes;

    // Exact: each run's inner rectangle plus the band cells outside it.
    int64_t n = 0;
    for (const Run& r : done_) {
        if (r.High == 0) continue;
        n += r.Low;
        for (int64_t x = r.X0; x <= r.X1; ++x) {
            const Band band = BandAt(x, line, kBandHalfWidth);
            const RowRange rows = RowsBetween(band.Lo, band.Hi, box.Y0, box.Y1);
            for (int64_t y = rows.First; y <= rows.Last; ++y)
                if ((y < r.Inner.First || y > r.Inner.Last) && cells_.IsRegion(x, y)) ++n;
        }
        if (n > limits.Max) return Verdict::Fails;
    }
    return limits.Passes(n) ? Verdict::Passes : Verdict::Fails;
}

}  // namespace shapetrace::detail

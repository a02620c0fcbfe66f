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
// Boxes of at most kDirectColumns columns are counted column by column at
// once: cutting them into runs would cost more.
constexpr int64_t kDirectColumns = 4;
// Far more cells than any band holds.
constexpr int64_t kUnbounded = int64_t{1} << 40;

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

// Rows a band of one column holds below and above the integer part of its
// line's value: the half-width is a whole number of rows.
constexpr auto kHalfRows = static_cast<int64_t>(kBandHalfWidth);
static_assert(static_cast<float>(kHalfRows) == kBandHalfWidth);

// The rows of the box in the band of column x, as RowsBetween(BandAt(...))
// gives them, found in double precision where its rounding cannot matter.
// With t = x * s + b not an integer, the band t - h < y < t + h holds the
// rows floor(t) - h + 1 .. floor(t) + h. In double precision x * s is exact
// for |x| < 2^29, and the sum lies within |t| * 2^-52 of the extended one
// (whose own roundings, also of t - h and t + h, are smaller still): when t
// lies further than that from every integer, both give the same rows; so
// they do when the double sum is exact and an integer. Other columns are
// found in extended precision.
class BandRows {
public:
    BandRows(LineParams line, const Box& box) : line_(line), y0_(box.Y0), y1_(box.Y1) {
        const double farthest = static_cast<double>(std::max(std::abs(box.X0), std::abs(box.X1)));
        const double magnitude = farthest * std::fabs(static_cast<double>(line.Slope)) +
                                 std::fabs(static_cast<double>(line.Intercept)) + 4.0 * kBandHalfWidth;
        fast_ = farthest < 0x1p29 && magnitude < 0x1p40;
        slack_ = magnitude * 0x1p-48;
    }
    RowRange At(int64_t x) const {
        if (fast_) {
            const double t = static_cast<double>(x) * static_cast<double>(line_.Slope) +
                             static_cast<double>(line_.Intercept);
            auto k = static_cast<int64_t>(t);
            if (static_cast<double>(k) > t) --k;
            const double fraction = t - static_cast<double>(k);
            if (fraction > slack_ && fraction < 1.0 - slack_)
                return {std::max(k - kHalfRows + 1, y0_), std::min(k + kHalfRows, y1_)};
            if (fraction == 0.0 && ExactSum(x, t)) {
                // t is the integer k: the rows k - h + 1 .. k + h - 1.
                return {std::max(k - kHalfRows + 1, y0_), std::min(k + kHalfRows - 1, y1_)};
            }
        }
        const Band band = BandAt(x, line_, kBandHalfWidth);
        return RowsBetween(band.Lo, band.Hi, y0_, y1_);
    }

private:
    // True when t, the double sum of x * s (exact) and b, is their exact
    // sum: the rounding error of the sum (Knuth's two-sum) is zero.
    bool ExactSum(int64_t x, double t) const {
        const double a = static_cast<double>(x) * static_cast<double>(line_.Slope);
        const double b = static_cast<double>(line_.Intercept);
        const double bb = t - a;
        return (a - (t - bb)) + (b - bb) == 0.0;
    }

    LineParams line_;
    int64_t y0_, y1_;
    bool fast_;
    double slack_;
};

// The counts of BandCounter::CountColumns; compiled once for every
// processor and, where the compiler can, once more for those that count a
// word's bits in one instruction.
struct ColumnCounts {
    int64_t This, Both;
};
#if defined(__GNUC__) || defined(__clang__)
#define SHAPETRACE_ALWAYS_INLINE [[gnu::always_inline]]
#else
#define SHAPETRACE_ALWAYS_INLINE
#endif
SHAPETRACE_ALWAYS_INLINE inline ColumnCounts CountBandColumns(const CountedMask& cells, const Box& box, const PairLine& pair, int64_t x0,
                                     int64_t x1, int64_t most, bool both) {
    const BandRows rows(pair.Line, box);
    const BandRows reverse(LineParams{pair.Line.Slope, pair.ReverseIntercept}, box);
    both = both && pair.ReverseIntercept != pair.Line.Intercept;
    const ColumnBits& bits = cells.Bits();
    const int64_t width = cells.Width();
    ColumnCounts n{0, 0};
    // The columns of one wrap at a time: column x reads column x - k * width
    // of the picture, k rows down.
    for (int64_t x = x0; x <= x1 && n.This <= most;) {
        const int64_t k = cells.WrapOf(x);
        const int64_t last = width > 0 ? std::min(x1, (k + 1) * width - 1) : x1;
        const int64_t shift = k * width;
        for (; x <= last; ++x) {
            const RowRange r = rows.At(x);
            const int64_t here = bits.Count(x - shift, r.First + k, r.Last + k);
            n.This += here;
            if (both) {
                // The two bands differ by a rounding of the intercept: their
                // rows are nearly always the same.
                const RowRange other = reverse.At(x);
                n.Both += other.First == r.First && other.Last == r.Last
                              ? here
                              : bits.Count(x - shift, std::min(r.First, other.First) + k,
                                           std::max(r.Last, other.Last) + k);
            }
            if (n.This > most) break;
        }
    }
    if (!both) n.Both = n.This;
    return n;
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SHAPETRACE_POPCNT_VARIANT 1
__attribute__((target("popcnt"))) ColumnCounts CountBandColumnsPopcnt(const CountedMask& cells, const Box& box,
                                                                      const PairLine& pair, int64_t x0, int64_t x1,
                                                                      int64_t most, bool both) {
    return CountBandColumns(cells, box, pair, x0, x1, most, both);
}
#endif

bool HasPopcount() {
#ifdef SHAPETRACE_POPCNT_VARIANT
    return __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

}  // namespace

BandCounter::BandCounter(CountedMask& cells, Reads reads, BitCounting bits)
    : cells_(cells), shared_(reads == Reads::Shared), popcount_(bits == BitCounting::Fastest && HasPopcount()) {}

BandCounter::BandCounts BandCounter::CountColumns(const Box& box, const PairLine& pair, int64_t x0, int64_t x1,
                                                  int64_t most, bool both) const {
#ifdef SHAPETRACE_POPCNT_VARIANT
    const ColumnCounts n = popcount_ ? CountBandColumnsPopcnt(cells_, box, pair, x0, x1, most, both)
                                     : CountBandColumns(cells_, box, pair, x0, x1, most, both);
#else
    const ColumnCounts n = CountBandColumns(cells_, box, pair, x0, x1, most, both);
#endif
    return {n.This, n.Both};
}

// Defined inline: they sit in the innermost loops of the verdict.
inline int64_t BandCounter::RectCount(int64_t x0, int64_t x1, RowRange rows, bool exact) {
    if (rows.First > rows.Last) return 0;
    ++reads_;
    const Box box{x0, x1, rows.First, rows.Last};
    if (shared_ && inside_) return cells_.RectAsIs(x0, x1, rows.First, rows.Last);
    if (inside_)
        return exact ? cells_.RectExact(x0, x1, rows.First, rows.Last)
                     : cells_.RectAtMost(x0, x1, rows.First, rows.Last);
    // A run whose columns wrap across too many rows has no count of the
    // table: no bound from above, and none but zero from below.
    const std::optional<int64_t> n = shared_ ? cells_.CountAsIs(box) : exact ? cells_.Count(box) : cells_.CountAtMost(box);
    return n ? *n : exact ? 0 : kUnbounded;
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
    if (box.Columns() <= kDirectColumns) {
        // Column by column, the band of this direction and the rows of both
        // directions' bands, whose count shows too few cells for both.
        const BandCounts n = CountColumns(box, pair, box.X0, box.X1, limits.Max, true);
        if (n.This > limits.Max) return Verdict::Fails;
        if (n.Both < limits.Min) return Verdict::TooFew;
        return limits.Passes(n.This) ? Verdict::Passes : Verdict::Fails;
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

    // Exact: the band of each run that holds region cells, column by column.
    int64_t n = 0;
    for (const Run& r : done_) {
        if (r.High == 0) continue;
        n += CountColumns(box, pair, r.X0, r.X1, limits.Max - n, false).This;
        if (n > limits.Max) return Verdict::Fails;
    }
    return limits.Passes(n) ? Verdict::Passes : Verdict::Fails;
}

}  // namespace shapetrace::detail

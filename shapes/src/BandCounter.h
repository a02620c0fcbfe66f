#pragma once
// The band counter: decides a pair test from counts of the counting table
// (CountedMask.h), with the verdict that counting every cell gives.
//
// Terms (see PairGeometry.h for pair, band, count and limits):
// - The box of a pair test is cut into runs: sets of adjacent columns. A
//   run's outer rows are those inside the band of any of its columns, its
//   inner rows those inside the band of every one of them. The region cells
//   of the outer rows bound the run's count from above (its high bound),
//   those of the inner rows from below (its low bound).
// - The drift of the band is the absolute slope of the line: how many rows
//   the band moves per column. Runs are cut in halves, level by level, until
//   the band drifts by at most a few rows over each; a run still to be cut
//   is open, a run cut far enough is done.
// - The capacity of a box is the most cells any band can count in it.
// - A lazy counter reads the table as CountedMask's counting reads do, and
//   so may refresh it; a shared counter reads it as it stands and changes
//   nothing, so several shared counters may read one table on several
//   threads at once.
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "CellBox.h"
#include "CountedMask.h"
#include "PairGeometry.h"
#include "shapetrace/AnalysisConstants.h"
#include "shapetrace/Records.h"

namespace shapetrace::detail {

// The most rows the band of one column holds: an open range of rows
// 2 * kBandHalfWidth wide holds at most that many.
inline constexpr int64_t kMostBandRows = 10;
static_assert(kMostBandRows == 2 * constants::kBandHalfWidth);

// Decides whether the count n of region cells of a box inside the band of
// their column lies within the limits, with the verdict of counting every
// cell.
//
// Narrow boxes and steep lines, whose bands would be cut into many runs, are
// counted exactly at once, column by column from the mask's bits. Otherwise
// the columns are cut in halves, level by level, down to runs over which the
// band drifts by a few rows. The high bounds of the runs bound the count
// from above, their low bounds from below; rectangle counts of both settle
// most pairs, usually after a few cuts. The bands are counted column by
// column only when the bounds leave the verdict open. While the table is
// stale its counts are upper bounds only, and the bits give the exact count.
class BandCounter {
public:
    enum class Reads { Lazy, Shared };
    // How the bits of a word are counted: with the processor's instruction
    // where it has one, or portably everywhere (the same counts).
    enum class BitCounting { Fastest, Portable };
    explicit BandCounter(CountedMask& cells, Reads reads = Reads::Lazy, BitCounting bits = BitCounting::Fastest);

    // The rectangle reads a shared counter made since last asked.
    int64_t TakeReads() { return std::exchange(reads_, 0); }

    CountedMask& Cells() { return cells_; }

    // The capacity of the box: every region cell of the box, at most
    // kMostBandRows per column; unbounded where the box is not reachable. A
    // capacity below the lower limit rejects the pair before any slope.
    int64_t BoxCapacity(const Box& box) {
        ++reads_;
        const std::optional<int64_t> total = shared_ ? cells_.CountAsIs(box) : cells_.CountAtMost(box);
        return total ? std::min(*total, box.Columns() * kMostBandRows) : std::numeric_limits<int64_t>::max();
    }

    // The region cells the box addresses, exactly; empty where the box is
    // not reachable.
    std::optional<int64_t> Count(const Box& box) {
        if (!cells_.Reachable(box)) return std::nullopt;
        if (cells_.Current()) return cells_.CountAsIs(box);
        int64_t n = 0;
        for (int64_t x = box.X0; x <= box.X1; ++x) n += cells_.ColumnCount(x, box.Y0, box.Y1);
        return n;
    }

    // The region cells of the box's columns x0 .. x1 inside the band of their
    // column: of pair.Line (This) and, with both, of the rows of the bands of
    // both directions (Both; This otherwise). Exact, whether the table is
    // current or not; the count stops once This exceeds most.
    struct BandCounts {
        int64_t This, Both;
    };
    BandCounts CountColumns(const Box& box, const PairLine& pair, int64_t x0, int64_t x1,
                            int64_t most = std::numeric_limits<int64_t>::max(), bool both = true) const;

    // The verdict of the pair in the direction of pair.Line, over the box.
    // TooFew only where the count of the bands of both directions is below
    // the lower limit.
    Verdict BandVerdict(const Box& box, const PairLine& pair, const CountLimits& limits);

    // The band test of the pair from p to c, of the given length, over the
    // box: its count against the limits of the length and the lower ratio.
    // The box's capacity settles most pairs before any slope is formed.
    Verdict BandTest(const Box& box, const TFeaturePoint& p, const TFeaturePoint& c, float length, double lowerRatio) {
        const int64_t capacity = BoxCapacity(box);
        if (capacity < LeastMinimum(length, lowerRatio)) return Verdict::TooFew;
        const auto limits = CountLimits::For(length, lowerRatio);
        if (capacity < limits.Min) return Verdict::TooFew;
        return BandVerdict(box, PairLineOf(p.X, p.Y, c.X, c.Y), limits);
    }

private:
    struct Run {
        int64_t X0, X1;
        RowRange Inner;
        int64_t High, Low;
    };

    // A run's rows from the bands of both directions in double precision,
    // widened (outer) or narrowed (inner) by a margin far above the
    // difference to the extended band: the bounds stay bounds for either
    // direction, and are cheap. The band bounds are monotonic in x, so a
    // run's extremes are at its ends.
    struct FastBand {
        double Slope, LowIntercept, HighIntercept, Margin;
    };

    Run MakeRun(const Box& box, const FastBand& band, int64_t x0, int64_t x1);
    // A rectangle's region cells: exact, or at least that many (upper bounds
    // may read a stale table).
    int64_t RectCount(int64_t x0, int64_t x1, RowRange rows, bool exact);

    CountedMask& cells_;
    bool shared_;
    bool popcount_;  // the processor counts a word's bits in one instruction
    bool inside_ = false;
    int64_t reads_ = 0;
    std::vector<Run> open_, next_, done_;
};

}  // namespace shapetrace::detail

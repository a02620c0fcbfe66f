#pragma once
// Shared arithmetic of the two pair tests (end-point lines and corner edges):
// slope, intercept and length as 32-bit floats, the band around the line
// evaluated in extended precision, the scaled pixel count and the ratio
// limits. The band count is decided from rectangle counts of a summed-area
// table wherever they settle the limits, and counted cell by cell only where
// they do not; the verdict is the same as counting every cell of the box.
// The table covers only the region's cells; upper bounds may read it before
// it is brought up to date after erasures, lower bounds and exact counts never.
//
// A pair is tested in both directions over a search (once in each point's
// turn). The two directions differ only in the intercept's rounding, so
// upper bounds are taken over the bands of both: a pair shown to have too
// few region cells that way has too few for good, since erasures only
// remove cells. SettledPairs remembers those verdicts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Numeric.h"

namespace shapetrace::detail {

// The factor that scales a band count: formed as a double product.
inline const double kCountFactor = std::sqrt(2.0) * 0.9;
inline constexpr float kUpperRatio = 1.5f;
inline constexpr float kBandHalfWidth = 5.0f;

// The detectors expect one cell per pixel; a shorter mask is a caller's fault.
inline void RequireMaskCells(const RegionMask& mask, int32_t width, int32_t height) {
    if (width < 0 || height < 0 || static_cast<int64_t>(mask.size()) < int64_t{width} * height)
        throw std::invalid_argument("region mask smaller than the picture");
}

// Calls visit(x, y) for every region cell (x, y) with 1 <= x <= width - 2 and
// 1 <= y <= height - 2, in raster order: from the context's pixel list of the
// region (increasing indices, every other cell 1) when it has one, otherwise
// from a scan of those rows and columns.
template <typename Visit>
void ForEachInnerRegionCell(const TAnalysisContext& ctx, const RegionMask& mask, Visit&& visit) {
    const int32_t w = ctx.ImgWidth, h = ctx.ImgHeight;
    if (ctx.RegionPixels != nullptr) {
        const int64_t cells = int64_t{w} * h;
        for (const int32_t index : *ctx.RegionPixels) {
            if (index < 0 || index >= cells) continue;
            const int32_t y = index / w, x = index % w;
            if (y < 1 || y > h - 2 || x < 1 || x > w - 2 || mask[static_cast<size_t>(index)] != 0) continue;
            visit(x, y);
        }
        return;
    }
    for (int32_t y = 1; y <= h - 2; ++y)
        for (int32_t x = 1; x <= w - 2; ++x)
            if (mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == 0) visit(x, y);
}

// Inclusive box of cells.
struct Box {
    int64_t X0, X1, Y0, Y1;
    int64_t Columns() const { return X1 - X0 + 1; }
};

// The pair's bounding values and its length: the sum of squares is a 32-bit
// integer (wrapping like one), the root is taken in extended precision and
// stored as a float. A sum that wraps below zero has no root: that invalid
// operation ends the run, as any floating-point fault does.
struct PairExtent {
    int32_t MinX, MaxX, MinY, MaxY;
    float Length;
};
inline PairExtent ExtentOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    PairExtent e{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2), 0.0f};
    const int64_t dx = int64_t{e.MaxX} - e.MinX;
    const int64_t dy = int64_t{e.MaxY} - e.MinY;
    const auto sumOfSquares = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(dx * dx + dy * dy)));
    if (sumOfSquares < 0) throw Exception("Invalid floating point operation");
    e.Length = static_cast<float>(std::sqrt(static_cast<extended>(sumOfSquares)));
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

// How a pair test ended. TooFew: fewer region cells than the lower limit
// asks, shown for both directions of the pair; it stays so for the rest of
// the search.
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

// n' = n * factor, the product formed in extended precision and stored as a float.
inline float ScaledCount(float n) {
    return static_cast<float>(static_cast<extended>(n) * static_cast<extended>(kCountFactor));
}

// lowerRatio * L <= n' <= 1.5 * L, the limits formed in extended precision.
inline bool LowerLimitHolds(float count, float length, double lowerRatio) {
    return static_cast<extended>(count) >= static_cast<extended>(lowerRatio) * static_cast<extended>(length);
}
inline bool UpperLimitHolds(float count, float length) {
    return static_cast<extended>(count) <= static_cast<extended>(kUpperRatio) * static_cast<extended>(length);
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
        if (std::isnan(length)) return {kNoCount, -1};  // a length whose squares overflowed
        CountLimits limits{};
        int64_t n = estimate(lowerRatio * static_cast<double>(length) / kCountFactor);
        while (n > 0 && lowerHolds(n - 1)) --n;
        while (n <= kSaturated && !lowerHolds(n)) ++n;
        limits.Min = n > kSaturated ? kNoCount : n;
        n = estimate(kUpperRatio * static_cast<double>(length) / kCountFactor);
        while (n >= 0 && !upperHolds(n)) --n;
        while (n < kSaturated && upperHolds(n + 1)) ++n;
        limits.Max = n >= kSaturated ? kNoCount : n;
        return limits;
    }
    bool Passes(int64_t n) const { return n >= Min && n <= Max; }
};

// The columns and rows that hold every region cell of the mask: from the
// region's pixel list when the context has one (every other cell is 1, and
// erasures only add 1s), otherwise from a scan of the mask. Empty (X0 > X1)
// when the mask holds no region cell.
struct Window {
    int64_t X0, X1, Y0, Y1;
};
inline Window RegionWindow(const RegionMask& mask, int32_t width, int32_t height,
                           const std::vector<int32_t>* regionPixels) {
    Window window{int64_t{width}, -1, int64_t{height}, -1};
    const auto include = [&](int64_t index) {
        const int64_t y = index / width, x = index % width;
        window.X0 = std::min(window.X0, x);
        window.X1 = std::max(window.X1, x);
        window.Y0 = std::min(window.Y0, y);
        window.Y1 = std::max(window.Y1, y);
    };
    const int64_t cells = int64_t{width} * height;
    if (regionPixels != nullptr) {
        for (const int32_t index : *regionPixels)
            if (index >= 0 && index < cells && mask[static_cast<size_t>(index)] == 0) include(index);
    } else {
        for (int64_t index = 0; index < cells; ++index)
            if (mask[static_cast<size_t>(index)] == 0) include(index);
    }
    return window;
}

// A count that lies at or below CountLimits::For(length, lowerRatio).Min, from
// double arithmetic alone: below it the scaled count, rounded up by less than
// one part in 2^22, stays under the lower limit. Zero for a length that is
// not a finite number.
inline int64_t LeastMinimum(float length, double lowerRatio) {
    if (!(length >= 0.0f) || !std::isfinite(length)) return 0;
    const double estimate = lowerRatio * static_cast<double>(length) / kCountFactor * (1.0 - 1.0e-6);
    return std::max<int64_t>(0, static_cast<int64_t>(estimate) - 1);
}

// The mask under the detectors' addressing, with a summed-area table of its
// region cells brought up to date after erasures. Cells are addressed as
// y * width + x, also for columns outside the picture (which then reach a
// cell of the neighbouring row); a position whose index falls outside the
// picture's cells holds no region pixel and is never written. The table
// covers only the window of the region's cells: no cell outside it is ever a
// region cell.
class CountedMask {
public:
    CountedMask(RegionMask& mask, int32_t width, int32_t height, const std::vector<int32_t>* regionPixels = nullptr)
        : mask_(mask), width_(width), height_(height), limit_(int64_t{width} * height),
          window_(RegionWindow(mask, width, height, regionPixels)),
          windowWidth_(std::max<int64_t>(window_.X1 - window_.X0 + 1, 0)),
          windowHeight_(std::max<int64_t>(window_.Y1 - window_.Y0 + 1, 0)),
          sums_(static_cast<size_t>((windowWidth_ + 1) * (windowHeight_ + 1)), 0u), staleFrom_(0) {
        Refresh();
    }

    bool IsRegion(int64_t x, int64_t y) const {
        const int64_t index = Index(x, y);
        return index >= 0 && mask_[static_cast<size_t>(index)] == 0;
    }

    void Erase(int64_t x, int64_t y) {
        const int64_t index = Index(x, y);
        if (index < 0 || mask_[static_cast<size_t>(index)] != 0) return;
        mask_[static_cast<size_t>(index)] = 1;
        staleFrom_ = std::clamp<int64_t>(index / width_ - window_.Y0, 0, staleFrom_);
        staleFromX_ = std::clamp<int64_t>(index % width_ - window_.X0, 0, staleFromX_);
    }

    // Erases every cell of columns x0..x1 and rows y0..y1 (addressed as
    // Erase addresses them). A row of the picture that the table counts no
    // region cell in (a stale table counts too many, never too few) has
    // nothing to erase and is passed over.
    void EraseRect(int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
        const bool inside = x0 >= 0 && x1 < width_;
        if (inside && y0 >= 0 && y1 < height_ && Rect(x0, x1, y0, y1) == 0) return;
        for (int64_t y = y0; y <= y1; ++y) {
            if (inside && y >= 0 && y < height_ && Rect(x0, x1, y, y) == 0) continue;
            for (int64_t x = x0; x <= x1; ++x) Erase(x, y);
        }
    }

    // False when the box's columns reach across more than a few rows' widths
    // (stacked end points can move far to the right of a narrow picture): its
    // cells are then not a few rectangles of the table.
    bool Reachable(const Box& box) const {
        if (box.X0 >= -int64_t{width_} && box.X1 < 2 * int64_t{width_}) return true;
        return width_ > 0 && Wrap(box.X1) - Wrap(box.X0) <= kMostWraps;
    }

    // True when the table holds no cell erased since it was last brought up
    // to date: its counts are then exact.
    bool Current() const { return staleFrom_ >= windowHeight_; }

    // Brings the table up to date once the reads made while it was stale
    // have cost about as much as doing so: until then counts read from it are
    // upper bounds, and exact counts are taken cell by cell.
    void RefreshIfDue() {
        if (!Current() && staleReads_ >= (windowHeight_ - staleFrom_) * (windowWidth_ - staleFromX_)) Refresh();
    }
    // Rectangle reads made by shared counters while the table was stale.
    void NoteStaleReads(int64_t reads) {
        if (!Current()) staleReads_ += kStaleReadCost * reads;
    }

    // Region cells the box addresses: column x reaches the cell in column
    // x - k * width of the row k below (k = floor(x / width), so columns left
    // of the picture reach the rows above). Empty when the box is not
    // reachable.
    std::optional<int64_t> Count(const Box& box) {
        if (!Reachable(box)) return std::nullopt;
        Refresh();
        return Pieces(box);
    }

    // At least as many cells as Count: the table may still hold cells erased
    // since it was last brought up to date (erasures only lower counts). It
    // is brought up to date once the stale reads have cost about as much as
    // doing so.
    std::optional<int64_t> CountAtMost(const Box& box) {
        if (!Reachable(box)) return std::nullopt;
        NoteStaleRead();
        return Pieces(box);
    }

    // True when the box's columns lie within the picture, so that its cells
    // are plain rectangles of the picture.
    bool Inside(const Box& box) const { return box.X0 >= 0 && box.X1 < width_; }

    // Region cells of the picture in columns x0..x1, rows y0..y1: exact, or
    // at least that many.
    int64_t RectExact(int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
        Refresh();
        return Rect(x0, x1, y0, y1);
    }
    int64_t RectAtMost(int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
        NoteStaleRead();
        return Rect(x0, x1, y0, y1);
    }

    // Recomputes the table from the first row and the first column an
    // erasure changed (the entries left of that column count only cells left
    // of it, so they still hold).
    void Refresh() {
        staleReads_ = 0;
        const int64_t x0 = staleFromX_;
        for (int64_t y = staleFrom_; y < windowHeight_; ++y) {
            // The row's cells left of x0, from the entries that still hold.
            uint32_t rowSum = At(x0, y + 1) - At(x0, y);
            const int32_t* row = mask_.data() + (window_.Y0 + y) * width_ + window_.X0;
            for (int64_t x = x0; x < windowWidth_; ++x) {
                rowSum += row[x] == 0 ? 1u : 0u;
                At(x + 1, y + 1) = At(x + 1, y) + rowSum;
            }
        }
        staleFrom_ = windowHeight_;
        staleFromX_ = windowWidth_;
    }
    // Reads of the table as it stands: exact while it is current, upper
    // bounds otherwise. They change nothing, so several threads may make them
    // at once.
    std::optional<int64_t> CountAsIs(const Box& box) const {
        if (!Reachable(box)) return std::nullopt;
        return Pieces(box);
    }
    int64_t RectAsIs(int64_t x0, int64_t x1, int64_t y0, int64_t y1) const { return Rect(x0, x1, y0, y1); }

private:
    int64_t Index(int64_t x, int64_t y) const {
        const int64_t index = y * width_ + x;
        return (index >= 0 && index < limit_) ? index : -1;
    }

    uint32_t& At(int64_t x, int64_t y) { return sums_[static_cast<size_t>(y * (windowWidth_ + 1) + x)]; }
    uint32_t At(int64_t x, int64_t y) const { return sums_[static_cast<size_t>(y * (windowWidth_ + 1) + x)]; }

    static constexpr int64_t kMostWraps = 8;
    // A stale read loosens the bounds near erased cells; it is weighed as
    // this many cells of bringing the table up to date.
    static constexpr int64_t kStaleReadCost = 8;

    int64_t Wrap(int64_t x) const { return x >= 0 ? x / width_ : -((-x + width_ - 1) / width_); }

    // The box as one rectangle of the picture per row width its columns
    // cross.
    int64_t Pieces(const Box& box) const {
        if (box.X0 >= 0 && box.X1 < width_) return Rect(box.X0, box.X1, box.Y0, box.Y1);
        int64_t total = 0;
        for (int64_t k = Wrap(box.X0); k <= Wrap(box.X1); ++k) {
            const int64_t left = k * width_;
            total += Rect(std::max(box.X0, left) - left, std::min(box.X1, left + width_ - 1) - left, box.Y0 + k,
                          box.Y1 + k);
        }
        return total;
    }

    void NoteStaleRead() {
        NoteStaleReads(1);
        RefreshIfDue();
    }

    // Region cells of the picture in columns x0..x1, rows y0..y1, clipped to
    // the window. Unsigned sums wrap, but their differences are exact counts.
    int64_t Rect(int64_t x0, int64_t x1, int64_t y0, int64_t y1) const {
        x0 = std::max(x0, window_.X0) - window_.X0;
        x1 = std::min(x1, window_.X1) - window_.X0;
        y0 = std::max(y0, window_.Y0) - window_.Y0;
        y1 = std::min(y1, window_.Y1) - window_.Y0;
        if (x0 > x1 || y0 > y1) return 0;
        return At(x1 + 1, y1 + 1) - At(x0, y1 + 1) - At(x1 + 1, y0) + At(x0, y0);
    }

    RegionMask& mask_;
    int32_t width_, height_;
    int64_t limit_;
    Window window_;
    int64_t windowWidth_, windowHeight_;
    std::vector<uint32_t> sums_;
    int64_t staleFrom_, staleFromX_ = 0;  // the first row and column erasures changed
    int64_t staleReads_ = 0;
};

// Decides whether the count n of region cells of a box inside the band
// (half-width 5) of their column lies within the limits, with the verdict of
// counting every cell.
//
// The columns are cut in halves, level by level, down to runs over which the
// band drifts by a few rows. The rows inside the band of any column of a run
// bound its count from above, the rows inside the band of every column from
// below; rectangle counts of both settle most pairs, usually after a few
// cuts. Cells are read one by one only between the two bounds, and only when
// the bounds leave the verdict open.
//
// A counter either reads the table lazily (bringing it up to date once stale
// reads have cost as much) or, made with Reads::Shared, reads the table as
// it stands and changes nothing: several such counters may then share one
// table on several threads. While the table is stale its counts are upper
// bounds only, and exact counts are taken cell by cell from the mask.
class BandCounter {
public:
    enum class Reads { Lazy, Shared };
    explicit BandCounter(CountedMask& cells, Reads reads = Reads::Lazy)
        : cells_(cells), shared_(reads == Reads::Shared) {}

    // The rectangle reads a shared counter made since last asked.
    int64_t TakeReads() { return std::exchange(reads_, 0); }

    CountedMask& Cells() { return cells_; }

    // The most cells any band can count in the box: every region cell of the
    // box, at most ten per column (an open band ten rows wide holds no more);
    // unbounded where the box reaches too far outside the picture. A band
    // count below the lower limit rejects the pair before any slope.
    int64_t BoxCapacity(const Box& box) {
        ++reads_;
        const std::optional<int64_t> total = shared_ ? cells_.CountAsIs(box) : cells_.CountAtMost(box);
        return total ? std::min(*total, box.Columns() * 10) : std::numeric_limits<int64_t>::max();
    }

    // The region cells the box addresses, exactly; empty where the box
    // reaches too far outside the picture.
    std::optional<int64_t> Count(const Box& box) {
        if (!cells_.Reachable(box)) return std::nullopt;
        if (cells_.Current()) return cells_.CountAsIs(box);
        int64_t n = 0;
        for (int64_t y = box.Y0; y <= box.Y1; ++y)
            for (int64_t x = box.X0; x <= box.X1; ++x) n += cells_.IsRegion(x, y) ? 1 : 0;
        return n;
    }

    Verdict BandVerdict(const Box& box, const PairLine& pair, const CountLimits& limits) {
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
        const int64_t runWidth = drift * static_cast<extended>(columns) <= 4
                                     ? columns
                                     : std::max<int64_t>(1, static_cast<int64_t>(4 / drift));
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

private:
    // Columns x0..x1 with the rows inside the band of every one of them
    // (Inner) and the region cells in the rows inside the band of any (High).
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
    static int64_t FirstAboveD(double v) {
        auto k = static_cast<int64_t>(v);
        if (static_cast<double>(k) > v) --k;
        return k + 1;
    }
    static int64_t LastBelowD(double v) {
        auto k = static_cast<int64_t>(v);
        if (static_cast<double>(k) < v) ++k;
        return k - 1;
    }
    static RowRange RowsBetweenD(double lo, double hi, const Box& box) {
        const double below = static_cast<double>(box.Y0 - 1), above = static_cast<double>(box.Y1 + 1);
        return {std::max(FirstAboveD(std::clamp(lo, below, above)), box.Y0),
                std::min(LastBelowD(std::clamp(hi, below, above)), box.Y1)};
    }
    Run MakeRun(const Box& box, const FastBand& band, int64_t x0, int64_t x1) {
        const double a = static_cast<double>(x0) * band.Slope, b = static_cast<double>(x1) * band.Slope;
        // The lowest and the highest lower edge of the bands over the run.
        const double lo = std::min(a, b) + band.LowIntercept - kBandHalfWidth;
        const double hi = std::max(a, b) + band.HighIntercept - kBandHalfWidth;
        const double width = 2.0 * kBandHalfWidth;
        const RowRange outer = RowsBetweenD(lo - band.Margin, hi + width + band.Margin, box);
        return Run{x0, x1, RowsBetweenD(hi + band.Margin, lo + width - band.Margin, box), RectCount(x0, x1, outer, false), 0};
    }

    // A rectangle's region cells: exact, or at least that many (upper bounds
    // may read a table that still holds erased cells).
    int64_t RectCount(int64_t x0, int64_t x1, RowRange rows, bool exact) {
        if (rows.First > rows.Last) return 0;
        ++reads_;
        const Box box{x0, x1, rows.First, rows.Last};
        if (shared_) return inside_ ? cells_.RectAsIs(x0, x1, rows.First, rows.Last) : cells_.CountAsIs(box).value_or(0);
        if (inside_)
            return exact ? cells_.RectExact(x0, x1, rows.First, rows.Last)
                         : cells_.RectAtMost(x0, x1, rows.First, rows.Last);
        return (exact ? cells_.Count(box) : cells_.CountAtMost(box)).value_or(0);
    }

    CountedMask& cells_;
    bool shared_;
    bool inside_ = false;
    int64_t reads_ = 0;
    std::vector<Run> open_, next_, done_;
};

// What the earlier turns of a pair search showed. Points take their turns
// in list order, and a point still in the list after its turn tested every
// other point in it. A pair it found to have too few region cells (in both
// directions) fails in the partner's own turn too, unless either point has
// moved since. Points are known by their position in the list, kept in step
// with the list's deletions.
//
// A turn remembers the partners it did not settle, in list order, one after
// the other in a shared store. The store holds at most a given number of
// entries: a turn that would need more is not remembered (its partners are
// then tested again in their own turns), so memory stays bounded however
// many points a region has.
class SettledPairs {
public:
    SettledPairs(int32_t points, int64_t mostEntries)
        : ids_(static_cast<size_t>(points)), turnOf_(static_cast<size_t>(points), -1),
          movedAt_(static_cast<size_t>(points), -1), first_(static_cast<size_t>(points), 0),
          last_(static_cast<size_t>(points), 0), mostEntries_(static_cast<size_t>(std::max<int64_t>(mostEntries, 0))) {
        for (int32_t k = 0; k < points; ++k) ids_[static_cast<size_t>(k)] = k;
    }

    // The store for a picture: two bytes per pixel, and never less than a
    // small picture's whole search needs.
    static int64_t EntriesFor(int32_t width, int32_t height) {
        return std::max<int64_t>(int64_t{1} << 16, int64_t{width} * height / 2);
    }

    // The point at index starts its turn.
    void BeginTurn(int32_t index) {
        current_ = Id(index);
        turnOf_[current_] = ++turn_;
        first_[current_] = last_[current_] = open_.size();
    }
    // The point at index moved in this turn.
    void Moved(int32_t index) { movedAt_[Id(index)] = turn_; }
    // The test of the turn's point with the point at index ended otherwise
    // than with too few cells. Calls come in list order.
    void Unsettled(int32_t index) {
        if (turnOf_[current_] < 0) return;  // this turn is not remembered
        if (open_.size() >= mostEntries_) {
            turnOf_[current_] = -1;
            open_.resize(first_[current_]);
            last_[current_] = first_[current_];
            return;
        }
        open_.push_back(static_cast<int32_t>(Id(index)));
        last_[current_] = open_.size();
    }
    // The point at index leaves the list. When it is the turn's point, what
    // its turn showed is no longer needed.
    void Delete(int32_t index) {
        const size_t id = Id(index);
        if (id == current_ && last_[id] == open_.size()) {
            open_.resize(first_[id]);
            last_[id] = first_[id];
        }
        ids_.erase(ids_.begin() + index);
    }

    // True when the pair (turnIndex, index) is known to have too few cells.
    bool KnownTooFew(int32_t turnIndex, int32_t index) const {
        const size_t a = Id(turnIndex), b = Id(index);
        const int64_t tested = turnOf_[b];
        if (tested < 0 || movedAt_[a] > tested || movedAt_[b] > tested) return false;
        // Ids grow in list order, so a turn's entries are sorted.
        const auto begin = open_.begin() + static_cast<std::ptrdiff_t>(first_[b]);
        const auto end = open_.begin() + static_cast<std::ptrdiff_t>(last_[b]);
        return !std::binary_search(begin, end, static_cast<int32_t>(a));
    }

private:
    size_t Id(int32_t index) const { return static_cast<size_t>(ids_[static_cast<size_t>(index)]); }

    std::vector<int32_t> ids_;
    std::vector<int64_t> turnOf_, movedAt_;
    std::vector<size_t> first_, last_;  // each point's entries in open_
    std::vector<int32_t> open_;
    size_t mostEntries_;
    size_t current_ = 0;
    int64_t turn_ = 0;
};

}  // namespace shapetrace::detail

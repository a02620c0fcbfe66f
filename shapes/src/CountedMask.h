#pragma once
// The mask under the pair tests' addressing, with a summed-area table of its
// region cells that is brought up to date lazily after erasures.
//
// Terms:
// - Addressing: cell (x, y) is the mask cell at index y * width + x, also for
//   columns outside the picture. A column x past the right edge wraps: it
//   reaches column x - k * width of the row k below, where k = floor(x /
//   width) is its wrap (negative for columns left of the picture, which reach
//   the rows above). An index outside the picture's cells holds no region
//   cell and is never written.
// - Erasing a cell takes it out of the region (sets it to 1).
// - The table counts the region cells of every rectangle of the region's
//   window (MaskScans.h); no cell outside the window is ever a region cell.
// - The table is current while no cell has been erased since it was last
//   brought up to date (refreshed), and stale otherwise. A stale table still
//   counts the erased cells, so its counts are upper bounds: erasures only
//   lower counts. Reads made while the table is stale are tallied, and the
//   table is refreshed once they have cost about as much as a refresh.
// - The cells of each column are also held as bits (ColumnBits.h), kept
//   exact through every erasure, for counts of a few rows of one column.
// - A box is reachable when its columns wrap across at most a few rows'
//   widths: its cells are then one rectangle of the picture per wrap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "CellBox.h"
#include "ColumnBits.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::detail {

class CountedMask {
public:
    CountedMask(RegionMask& mask, int32_t width, int32_t height, const std::vector<int32_t>* regionPixels = nullptr);

    bool IsRegion(int64_t x, int64_t y) const {
        const int64_t index = Index(x, y);
        return index >= 0 && mask_[static_cast<size_t>(index)] == 0;
    }

    void Erase(int64_t x, int64_t y) {
        const int64_t index = Index(x, y);
        if (index < 0 || mask_[static_cast<size_t>(index)] != 0) return;
        mask_[static_cast<size_t>(index)] = 1;
        const int64_t row = index / width_, column = index % width_;
        bits_.Clear(column, row);  // a region cell lies inside the window
        staleFrom_ = std::clamp<int64_t>(row - window_.Y0, 0, staleFrom_);
        staleFromX_ = std::clamp<int64_t>(column - window_.X0, 0, staleFromX_);
    }

    // Erases every cell of columns x0..x1 and rows y0..y1 (addressed as
    // Erase addresses them). A row of the picture that the table counts no
    // region cell in (a stale table counts too many, never too few) has
    // nothing to erase and is passed over.
    void EraseRect(int64_t x0, int64_t x1, int64_t y0, int64_t y1);

    // False when the box's columns wrap across more than a few rows' widths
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

    // Region cells the box addresses. Empty when the box is not reachable.
    std::optional<int64_t> Count(const Box& box) {
        if (!Reachable(box)) return std::nullopt;
        Refresh();
        return Pieces(box);
    }

    // At least as many cells as Count: the table may be stale. It is
    // refreshed once the stale reads have cost about as much as doing so.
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

    // Region cells of column x in rows y0 .. y1, addressed as IsRegion
    // addresses them: exact, whether the table is current or not, and
    // changing nothing. A column of the picture (0 <= x < width) is read
    // directly; another column wraps to the rows its cells reach.
    int64_t ColumnCount(int64_t x, int64_t y0, int64_t y1) const {
        if (x >= 0 && x < width_) return bits_.Count(x, y0, y1);
        const int64_t k = WrapOf(x);
        return bits_.Count(x - k * width_, y0 + k, y1 + k);
    }
    // The wrap of column x: its cells are those of column x - k * width of
    // the picture, k rows further down.
    int64_t WrapOf(int64_t x) const { return width_ > 0 ? Wrap(x) : 0; }
    int64_t Width() const { return width_; }
    // The bits of the picture's columns, for callers that find the wraps
    // themselves.
    const ColumnBits& Bits() const { return bits_; }

private:
    int64_t Index(int64_t x, int64_t y) const {
        const int64_t index = y * width_ + x;
        return (index >= 0 && index < limit_) ? index : -1;
    }

    uint32_t& At(int64_t x, int64_t y) { return sums_[static_cast<size_t>(y * (windowWidth_ + 1) + x)]; }
    uint32_t At(int64_t x, int64_t y) const { return sums_[static_cast<size_t>(y * (windowWidth_ + 1) + x)]; }

    // The most wraps a reachable box's columns may differ by.
    static constexpr int64_t kMostWraps = 8;
    // A stale read loosens the bounds near erased cells; it is weighed as
    // this many cells of bringing the table up to date.
    static constexpr int64_t kStaleReadCost = 8;

    int64_t Wrap(int64_t x) const { return x >= 0 ? x / width_ : -((-x + width_ - 1) / width_); }

    // The box as one rectangle of the picture per wrap its columns cross.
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
    Box window_;
    int64_t windowWidth_, windowHeight_;
    std::vector<uint32_t> sums_;
    ColumnBits bits_;
    int64_t staleFrom_, staleFromX_ = 0;  // the first row and column erasures changed
    int64_t staleReads_ = 0;
};

}  // namespace shapetrace::detail

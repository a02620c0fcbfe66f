#pragma once
// The region cells of a window of the mask as bits, column by column, so that
// the cells of a run of rows in one column are counted a word (64 cells) at a
// time, with one population count.
//
// Terms: the window is a box of the picture that holds every region cell
// (MaskScans.h); bit k of column x is set while cell (x, Y0 + k) is a region
// cell. Each column starts on a word of its own, and a word of zeros ends the
// store, so a run of up to 64 rows is read from two adjacent words. The bits are kept in step with the mask by clearing a cell's
// bit when it is erased; they are always exact.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CellBox.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::detail {

class ColumnBits {
public:
    ColumnBits(const RegionMask& mask, int32_t width, const Box& window)
        : window_(window), columns_(window.X0 <= window.X1 ? window.Columns() : 0),
          stride_(window.Y0 <= window.Y1 ? window.Rows() / 64 + 1 : 1),
          words_(static_cast<size_t>(columns_ * stride_ + 1), 0) {
        for (int64_t y = window_.Y0; y <= window_.Y1 && columns_ > 0; ++y) {
            const int32_t* row = mask.data() + y * width + window_.X0;
            const int64_t k = y - window_.Y0;
            uint64_t* column = words_.data() + (k >> 6);
            const uint64_t bit = uint64_t{1} << (k & 63);
            for (int64_t x = 0; x < columns_; ++x, column += stride_)
                if (row[x] == 0) *column |= bit;
        }
    }

    // Cell (x, y) of the picture, inside the window, leaves the region.
    void Clear(int64_t x, int64_t y) {
        const int64_t k = y - window_.Y0;
        words_[static_cast<size_t>((x - window_.X0) * stride_ + (k >> 6))] &= ~(uint64_t{1} << (k & 63));
    }

    // Region cells of column x of the picture in rows y0 .. y1 (none outside
    // the window).
    int64_t Count(int64_t x, int64_t y0, int64_t y1) const {
        if (x < window_.X0 || x > window_.X1) return 0;
        y0 = std::max(y0, window_.Y0) - window_.Y0;
        y1 = std::min(y1, window_.Y1) - window_.Y0;
        if (y0 > y1) return 0;
        const uint64_t* column = words_.data() + (x - window_.X0) * stride_;
        if (y1 - y0 < 64) return std::popcount(Bits(column, y0) & LowBits(y1 - y0 + 1));
        int64_t n = 0;
        int64_t k = y0;
        for (; k + 63 <= y1; k += 64) n += std::popcount(Bits(column, k));
        if (k <= y1) n += std::popcount(Bits(column, k) & LowBits(y1 - k + 1));
        return n;
    }

private:
    // The 64 bits of the column from bit k on; past the column's last row
    // they are the next column's first bits or zeros, which callers mask off.
    static uint64_t Bits(const uint64_t* column, int64_t k) {
        const uint64_t* word = column + (k >> 6);
        const int shift = static_cast<int>(k & 63);
        return shift == 0 ? word[0] : (word[0] >> shift) | (word[1] << (64 - shift));
    }
    static uint64_t LowBits(int64_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

    Box window_;
    int64_t columns_, stride_;  // stride_: words per column
    std::vector<uint64_t> words_;
};

}  // namespace shapetrace::detail

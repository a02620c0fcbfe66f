#include "shapetrace/Canvas.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace shapetrace {

namespace {

// Minor-axis offset of step i of a line with |major delta| = len and
// |minor delta| = rise (rise <= len, i < len): the integer nearest to
// i * rise / len. A tie goes to the smaller offset when roundHalfUp is false
// and to the larger one otherwise. i * rise < 2^64 because both are below 2^32.
struct MinorStepper {
    uint64_t len;
    uint64_t rise;
    bool roundHalfUp;

    int64_t OffsetAt(uint64_t i) const {
        const uint64_t prod = i * rise;
        return static_cast<int64_t>(prod / len + Rounds(prod % len));
    }
    uint64_t Rounds(uint64_t rem) const {
        return roundHalfUp ? (2 * rem >= len) : (2 * rem > len);
    }
};

// First i in [lo, hi] with pred(i) true for a predicate that is false then
// true along i; hi + 1 when there is none.
template <typename Pred>
uint64_t FirstTrue(uint64_t lo, uint64_t hi, Pred pred) {
    uint64_t end = hi + 1;
    while (lo < end) {
        const uint64_t mid = lo + (end - lo) / 2;
        if (pred(mid))
            end = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

void TCanvas::Plot(int64_t x, int64_t y, TColor c) {
    if (x >= 0 && y >= 0 && x < bitmap_->Width() && y < bitmap_->Height())
        bitmap_->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), c);
}

void TCanvas::LineTo(int32_t x, int32_t y) {
    const int64_t x0 = penX_, y0 = penY_;
    penX_ = x;
    penY_ = y;
    const int64_t dx = int64_t{x} - x0, dy = int64_t{y} - y0;
    if (dx == 0 && dy == 0) return;
    const int64_t width = bitmap_->Width(), height = bitmap_->Height();
    if (width <= 0 || height <= 0) return;

    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    // Work in (major, minor) coordinates.
    const int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    const int64_t da = xMajor ? dx : dy, db = xMajor ? dy : dx;
    const int64_t extentA = xMajor ? width : height, extentB = xMajor ? height : width;
    const int64_t sa = da > 0 ? 1 : -1;
    const int64_t sb = db > 0 ? 1 : (db < 0 ? -1 : 0);
    const uint64_t len = static_cast<uint64_t>(da < 0 ? -da : da);
    const uint64_t rise = static_cast<uint64_t>(db < 0 ? -db : db);
    // Ties go to the smaller absolute minor coordinate: rounding the offset
    // half down when the minor coordinate grows, half up when it shrinks.
    const MinorStepper step{len, rise, sb < 0};

    // Steps whose major coordinate lies inside the bitmap.
    int64_t lo = 0, hi = static_cast<int64_t>(len) - 1;
    if (sa > 0) {
        lo = std::max(lo, -a0);
        hi = std::min(hi, extentA - 1 - a0);
    } else {
        lo = std::max(lo, a0 - (extentA - 1));
        hi = std::min(hi, a0);
    }
    if (lo > hi) return;

    // Offsets whose minor coordinate lies inside the bitmap; the offset grows
    // with the step, so the steps that qualify form one range.
    uint64_t first = static_cast<uint64_t>(lo), last = static_cast<uint64_t>(hi);
    if (sb == 0) {
        if (b0 < 0 || b0 >= extentB) return;
    } else {
        const int64_t mLo = sb > 0 ? -b0 : b0 - (extentB - 1);
        const int64_t mHi = sb > 0 ? extentB - 1 - b0 : b0;
        if (mHi < 0) return;
        first = FirstTrue(first, last, [&](uint64_t i) { return step.OffsetAt(i) >= mLo; });
        if (first > last) return;
        const uint64_t beyond = FirstTrue(first, last, [&](uint64_t i) { return step.OffsetAt(i) > mHi; });
        if (beyond == first) return;
        last = beyond - 1;
    }

    // Walk the remaining steps with the classic error term.
    uint64_t q = first * rise / len, r = first * rise % len;
    for (uint64_t i = first;; ++i) {
        const int64_t a = a0 + sa * static_cast<int64_t>(i);
        const int64_t b = b0 + sb * static_cast<int64_t>(q + step.Rounds(r));
        const int32_t px = static_cast<int32_t>(xMajor ? a : b), py = static_cast<int32_t>(xMajor ? b : a);
        bitmap_->SetPixel(px, py, PenColor);
        if (i == last) break;
        r += rise;
        if (r >= len) {
            r -= len;
            ++q;
        }
    }
}

void TCanvas::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int64_t l = left, t = top, r = right, b = bottom;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const int64_t w = r - l, h = b - t;
    const int64_t width = bitmap_->Width(), height = bitmap_->Height();
    if (w == 0 || h == 0 || width <= 0 || height <= 0) return;

    using u128 = unsigned __int128;
    const u128 w2 = static_cast<u128>(w) * static_cast<u128>(w);
    const u128 h2 = static_cast<u128>(h) * static_cast<u128>(h);
    const u128 total = w2 * h2;  // below 2^128: w, h < 2^32
    // Pixel (k, j) of the rectangle lies in the ellipse when
    // (2k+1-w)^2 h^2 + (2j+1-h)^2 w^2 <= w^2 h^2.
    auto inside = [&](int64_t k, int64_t j) {
        const int64_t u = 2 * k + 1 - w, v = 2 * j + 1 - h;
        const uint64_t au = static_cast<uint64_t>(u < 0 ? -u : u), av = static_cast<uint64_t>(v < 0 ? -v : v);
        const u128 tu = static_cast<u128>(au) * au * h2;
        const u128 tv = static_cast<u128>(av) * av * w2;
        return tu <= total && tv <= total - tu;
    };
    // Row j of the ellipse is the symmetric run [s, w-1-s]; s = w marks an
    // empty row, rows outside the rectangle are empty too.
    const int64_t centre = (w - 1) / 2;
    auto rowStart = [&](int64_t j) -> int64_t {
        if (j < 0 || j >= h || !inside(centre, j)) return w;
        int64_t lo = 0, hi = centre;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (inside(mid, j))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };

    const int64_t jFirst = std::max<int64_t>(0, -t), jLast = std::min<int64_t>(h - 1, height - 1 - t);
    if (jFirst > jLast) return;
    const int64_t kVisibleLo = std::max<int64_t>(0, -l), kVisibleHi = std::min<int64_t>(w - 1, width - 1 - l);
    if (kVisibleLo > kVisibleHi) return;

    auto paint = [&](int64_t y, int64_t k1, int64_t k2, TColor colour) {
        k1 = std::max(k1, kVisibleLo);
        k2 = std::min(k2, kVisibleHi);
        if (k1 > k2) return;
        TColor* row = bitmap_->Row(static_cast<int32_t>(y));
        std::fill(row + (l + k1), row + (l + k2) + 1, colour);
    };

    int64_t above = rowStart(jFirst - 1), here = rowStart(jFirst);
    for (int64_t j = jFirst; j <= jLast; ++j) {
        const int64_t below = rowStart(j + 1);
        if (here < w) {
            const int64_t s = here, e = w - 1 - here;
            // Interior: both vertical neighbours inside and not at the run's ends.
            const int64_t inner = std::max({above, below, s + 1});
            const int64_t innerEnd = w - 1 - inner;
            const int64_t y = t + j;
            if (inner <= innerEnd) {
                paint(y, s, inner - 1, PenColor);
                paint(y, inner, innerEnd, BrushColor);
                paint(y, innerEnd + 1, e, PenColor);
            } else {
                paint(y, s, e, PenColor);
            }
        }
        above = here;
        here = below;
    }
}

}  // namespace shapetrace

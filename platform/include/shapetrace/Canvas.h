#pragma once
// TCanvas: pen-and-brush drawing onto a TBitmap with the window system's
// rules the result drawing relies on:
//  - LineTo paints from the current position up to, but not including, the
//    end point; a zero-length line paints nothing.
//  - Ellipse fills with the brush and outlines with the pen inside its
//    bounding rectangle (right and bottom edges exclusive).
//  - Everything outside the bitmap is clipped.
//
// Lines. The major axis is x when |dx| >= |dy|, else y. The line paints one
// pixel per step along the major axis, |major delta| pixels in all, the
// start pixel first and the end pixel left out. At step i the minor
// coordinate is the one nearest to the exact line, start + i * dminor /
// dmajor; when the exact value lies halfway between two pixels the pixel
// with the SMALLER minor coordinate is taken, whichever way the line runs.
// So a line and its reverse paint the same pixels apart from their first
// and last one: (0,0)->(4,2) paints (0,0) (1,0) (2,1) (3,1), and
// (4,2)->(0,0) paints (4,2) (3,1) (2,1) (1,0).
// Coordinates may lie anywhere in the 32-bit range; clipping is exact (the
// pixels inside the bitmap are those the unclipped line would paint) and
// the work is bounded by the bitmap's size, not the line's length.
//
// Pen width: every pen draws one pixel wide; PenWidth is kept for callers
// but wider pens are not widened.
//
// Ellipse(left, top, right, bottom). An inverted rectangle is normalised
// (left/right and top/bottom swapped); an empty one (zero width or height)
// paints nothing. With w = right - left and h = bottom - top, pixel
// (left + k, top + j), 0 <= k < w, 0 <= j < h, belongs to the ellipse when
// its centre lies inside the ellipse inscribed in the rectangle:
//     (2k + 1 - w)^2 * h^2 + (2j + 1 - h)^2 * w^2 <= w^2 * h^2
// in exact integer arithmetic (by parity no pixel centre ever lies exactly
// on the ellipse, so no tie rule is needed). A pixel of the ellipse with one
// of its four neighbours outside the ellipse is outline and takes the pen
// colour; the other pixels are interior and take the brush colour. A 7 x 7
// circle (O pen, . brush, - untouched):
//     --OOO--
//     -O...O-
//     O.....O
//     O.....O
//     O.....O
//     -O...O-
//     --OOO--
#include <cstdint>

#include "shapetrace/Bitmap.h"

namespace shapetrace {

class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : bitmap_(&bitmap) {}

    TColor PenColor = clBlack;
    int32_t PenWidth = 1;
    TColor BrushColor = clWhite;

    void MoveTo(int32_t x, int32_t y) { penX_ = x; penY_ = y; }
    void LineTo(int32_t x, int32_t y);
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);

    int32_t PenX() const { return penX_; }
    int32_t PenY() const { return penY_; }

private:
    void Plot(int64_t x, int64_t y, TColor c);
    TBitmap* bitmap_;
    int32_t penX_ = 0;
    int32_t penY_ = 0;
};

}  // namespace shapetrace

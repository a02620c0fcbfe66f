#pragma once
// TCanvas: pen-and-brush drawing onto a TBitmap with the window system's
// rules the result drawing relies on:
//  - LineTo paints from the current position up to, but not including, the
//    end point; a zero-length line paints nothing.
//  - Ellipse fills with the brush and outlines with the pen inside its
//    bounding rectangle (right and bottom edges exclusive).
//  - Everything outside the bitmap is clipped.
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

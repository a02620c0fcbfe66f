#pragma once
// The colour of each kind of shape, in one table: the result bitmap, the SVG
// drawing and the DXF layers all take their colours from here.
#include "shapetrace/Bitmap.h"
#include "shapetrace/Records.h"

namespace shapetrace {

struct TShapeColors {
    TColor Pen;    // on the result bitmap and in the SVG drawing
    int DxfIndex;  // the AutoCAD colour index of the kind's DXF layer
};

constexpr TShapeColors ShapeColors(TShapeKind kind) {
    switch (kind) {
        case TShapeKind::Segment: return {clBlack, 7};  // index 7: black on white, white on black
        case TShapeKind::Line: return {clBlue, 5};
        case TShapeKind::Triangle: return {clGreen, 3};
        case TShapeKind::Quad: return {clRed, 1};
        case TShapeKind::Circle: return {clYellow, 2};
    }
    return {clBlack, 7};
}

}  // namespace shapetrace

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

constexpr TShapeColors ShapeColors(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::Segment: return {clBlack, 7};  // index 7: black on white, white on black
        case ShapeKind::Line: return {clBlue, 5};
        case ShapeKind::Triangle: return {clGreen, 3};
        case ShapeKind::Quad: return {clRed, 1};
        case ShapeKind::Circle: return {clYellow, 2};
    }
    return {clBlack, 7};
}

}  // namespace shapetrace

#pragma once
// Every kind of shape in one table: its name in the JSON data and in the
// summaries, its DXF layer, its colour on the result bitmap, in the SVG
// drawing and on its DXF layer, and its line in the window's legend. The
// writers, the renderer, the front ends and the Python module all take
// what they say of a kind from here.
#include <array>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Records.h"

namespace shapetrace {

struct TShapeKindInfo {
    TShapeKind Kind;
    const char* Name;      // in the JSON data and Python's Shape.kind: "segment"
    const char* Plural;    // in the summaries: "3 segments"
    const char* DxfLayer;  // the DXF layer of the kind's entities
    TColor Pen;            // on the result bitmap and in the SVG drawing
    int DxfIndex;          // the AutoCAD colour index of the kind's DXF layer
    const char* Legend;    // the window's legend
};

// In the order of TShapeKind.
inline constexpr std::array<TShapeKindInfo, 10> kShapeKinds = {{
    {TShapeKind::Segment, "segment", "segments", "SEGMENTS", clBlack, 7,  // index 7: black on white, white on black
     "Black: strokes (traced segments)"},
    {TShapeKind::Line, "line", "lines", "LINES", clBlue, 5, "Blue: straight lines"},
    {TShapeKind::Triangle, "triangle", "triangles", "TRIANGLES", clGreen, 3, "Green: triangles (clean shapes only)"},
    {TShapeKind::Quad, "quad", "quads", "QUADS", clRed, 1, "Red: quadrilaterals"},
    {TShapeKind::Circle, "circle", "circles", "CIRCLES", clYellow, 2, "Yellow: circles (clean shapes only)"},
    {TShapeKind::Ellipse, "ellipse", "ellipses", "ELLIPSES", RGBColor(0xC0, 0x00, 0xC0), 6,
     "Magenta: ellipses (clean shapes only)"},
    {TShapeKind::Arc, "arc", "arcs", "ARCS", RGBColor(0xFF, 0x80, 0x00), 30, "Orange: circular arcs (clean shapes only)"},
    {TShapeKind::Curve, "curve", "curves", "CURVES", RGBColor(0x00, 0x80, 0x80), 4,
     "Teal: smooth curves (clean shapes only)"},
    {TShapeKind::Polyline, "polyline", "polylines", "POLYLINES", RGBColor(0x60, 0x60, 0x60), 8,
     "Grey: joined strokes (clean shapes only)"},
    {TShapeKind::Text, "text", "text blocks", "TEXT", RGBColor(0x8B, 0x45, 0x13), 32,
     "Brown: text blocks (clean shapes only)"},
}};

// Every DXF drawing declares the layers of the first kFixedDxfLayers kinds;
// the layers of the later kinds are declared when the drawing uses them.
inline constexpr size_t kFixedDxfLayers = 5;

constexpr const TShapeKindInfo& KindInfo(TShapeKind kind) {
    for (const TShapeKindInfo& info : kShapeKinds)
        if (info.Kind == kind) return info;
    return kShapeKinds[0];
}

static_assert([] {
    for (size_t i = 0; i < kShapeKinds.size(); ++i)
        if (static_cast<size_t>(kShapeKinds[i].Kind) != i) return false;
    return true;
}(), "kShapeKinds lists the kinds in the order of TShapeKind");

}  // namespace shapetrace

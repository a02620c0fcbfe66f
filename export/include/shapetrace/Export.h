#pragma once
// Writers of an analysed picture: the regions and shapes as JSON data, the
// result drawing as an SVG picture, the shapes as DXF geometry and the
// result bitmap as PNG or BMP. The command-line tool and the window write
// their files with these, so the same run gives the same bytes in both.
#include <optional>
#include <string>
#include <vector>

#include "shapetrace/Analysis.h"

namespace shapetrace {

enum class TOutputFormat { Json, Svg, Dxf, Png, Bmp };

// "json", "svg", "dxf", "png", "bmp": the format's name and file extension.
const char* FormatName(TOutputFormat format);
// The format of a name, in any letter case.
std::optional<TOutputFormat> FormatFromName(const std::string& name);
// The format of a path, picked by its extension in any letter case.
std::optional<TOutputFormat> FormatFromPath(const std::string& path);

// The whole file of the format for the analysed picture: ExportJson,
// ExportSvg, ExportDxf, or the result bitmap as PNG / 24-bit BMP. Raises
// Exception when the bitmap cannot be encoded.
std::string ExportResult(TOutputFormat format, const TAnalysis& analysis);


// "#rrggbb" of a 0x00BBGGRR colour value (the top byte is ignored).
std::string HexColor(TColor color);

// The shortest decimal text that reads back as exactly this value ("76.5",
// "3", "0.1"); "null" for NaN and infinities, which JSON cannot hold.
std::string JsonNumber(double value);
std::string JsonNumber(float value);

// A JSON string of the text: quotes, backslashes and control characters
// escaped, other bytes (UTF-8 included) as they are.
std::string JsonString(const std::string& text);

// The name a shape kind has in the JSON data ("segment", "line", ...).
const char* KindName(TShapeKind kind);

// {"width", "height", "regions", "shapes"} in this order, one region and one
// shape per line, with "pairing": "local" after the height when the run
// paired points within blobs only. Each shape has "region", "kind" and its
// geometry: "points" ([x, y] corners or ends; an ellipse's, arc's and
// circle's "center"), "radius" (circles, arcs, rounded quads), "axes" and
// "angle" (ellipses: semi-axes, the first along the angle), "angles" (an
// arc's start and end), "closed" (polylines). A curve's points are its start
// and then two control points and the end of each cubic piece.
std::string ExportJson(const TAnalysis& analysis);

// An SVG 1.1 picture of the picture's size: white background, every shape in drawing order, one group per run of shapes of one region
// (data-region, data-seed-color when regions knows the region). Drawn on
// pixel centres with crisp edges so that it renders like ResultBitmap.
// Ellipses are <ellipse> (rotated by a transform), arcs and curves <path>
// (A and C commands), rounded boxes <rect> with rx, polylines <polyline>
// or, closed, <polygon>.
std::string ExportSvg(const TAnalysis& analysis);

// A DXF (R2000) drawing of the shapes in drawing order: LINE for segments and
// lines, closed LWPOLYLINE for quadrilaterals and triangles (with bulged
// corners for rounded boxes), CIRCLE for circles, ELLIPSE, ARC, SPLINE for
// curves and LWPOLYLINE for polylines, on one layer per kind; y is flipped
// (Height - y) so the drawing stands upright. With picture colours each
// entity carries its region's colour (true colour, code 420).
std::string ExportDxf(const TAnalysis& analysis);

// The DXF layer of each kind (ShapeKinds.h holds its name and colour).
const char* DxfLayerName(TShapeKind kind);

// The colour a writer draws the shape in: its kind's, or with picture
// colours its region's (its kind's when the regions do not describe it).
TColor ShapePen(const TAnalysis& analysis, const TDrawnShape& shape);

// The result drawing the writers save: the analysis' drawing, or with picture
// colours the shapes drawn again on white in their regions' colours.
TBitmap ResultDrawing(const TAnalysis& analysis);

}  // namespace shapetrace

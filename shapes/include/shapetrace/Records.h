#pragma once
// The shape records every detector, merge pass and the renderer share.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace shapetrace {

// A single pixel of interest: a stroke end point or a corner point.
struct TFeaturePoint {
    int32_t X = 0, Y = 0;
    friend bool operator==(const TFeaturePoint&, const TFeaturePoint&) = default;
};

// A directed straight segment from (X1, Y1) to (X2, Y2): traced segments,
// working segments, lines and corner edges alike.
struct TSegment {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    friend bool operator==(const TSegment&, const TSegment&) = default;
};

// Quadrilateral with corners 1..4 in outline order (sides 1-2, 2-3, 3-4, 4-1).
struct TQuad {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0, X4 = 0, Y4 = 0;
    friend bool operator==(const TQuad&, const TQuad&) = default;
};

// Triangle with corners 1..3 (sides 1-2, 1-3, 2-3).
struct TTriangle {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
    friend bool operator==(const TTriangle&, const TTriangle&) = default;
};

// Circle with centre (X, Y) and radius R.
struct TCircle {
    float X = 0, Y = 0, R = 0;
    friend bool operator==(const TCircle&, const TCircle&) = default;
};

// The records below hold sub-pixel geometry in picture coordinates: x to
// the right, y downward, the centre of pixel (x, y) at (x, y). Angles are in
// degrees from the +x axis toward +y (clockwise as the picture is seen).
struct TPointF {
    float X = 0, Y = 0;
    friend bool operator==(const TPointF&, const TPointF&) = default;
};

// Ellipse with centre (X, Y), semi-axis A along the direction Angle and
// semi-axis B across it.
struct TEllipse {
    float X = 0, Y = 0, A = 0, B = 0, Angle = 0;
    friend bool operator==(const TEllipse&, const TEllipse&) = default;
};

// Circular arc with centre (X, Y) and radius R, running from Start to End
// in the direction of growing angle (End > Start; End - Start <= 360).
struct TArc {
    float X = 0, Y = 0, R = 0, Start = 0, End = 0;
    friend bool operator==(const TArc&, const TArc&) = default;
};

// A quadrilateral box whose corners are rounded with Radius: the corners
// are those of the sharp box the rounded sides lie on.
struct TRoundedQuad {
    TQuad Corners;
    float Radius = 0;
    friend bool operator==(const TRoundedQuad&, const TRoundedQuad&) = default;
};

// A chain of cubic Bezier pieces: the start point, then for each piece its
// two control points and its end point (3n + 1 points for n pieces). A chain
// whose last point equals its first is closed.
struct TCurve {
    std::vector<TPointF> Points;
    friend bool operator==(const TCurve&, const TCurve&) = default;
};

// Straight pieces joined end to end: each piece ends exactly where the next
// one starts. A closed polyline also joins its last point to its first.
struct TPolyline {
    std::vector<TPointF> Points;
    bool Closed = false;
    friend bool operator==(const TPolyline&, const TPolyline&) = default;
};

// A block of text: the box around a word or a line of words (its corners in
// order around it, as a quad's), and the words read in it in reading order,
// none where they were not read.
struct TText {
    TQuad Box;
    std::vector<std::string> Words;
    friend bool operator==(const TText&, const TText&) = default;
};

// What a drawn record was drawn as. Segment .. Circle hold the records of
// both analyses; the kinds after them only come from the clean one.
// A rounded box is a Quad drawn from a TRoundedQuad.
enum class TShapeKind { Segment, Line, Triangle, Quad, Circle, Ellipse, Arc, Curve, Polyline, Text };

// One entry of the picture-wide list of drawn shapes: the record, what it
// was drawn as, and the index of the region whose analysis drew it. A
// dashed shape was drawn in dashes or dots (a line, polyline or outline).
struct TDrawnShape {
    TShapeKind Kind = TShapeKind::Segment;
    int32_t Region = 0;
    std::variant<TSegment, TTriangle, TQuad, TCircle, TEllipse, TArc, TRoundedQuad, TCurve, TPolyline, TText> Record;
    bool Dashed = false;
    friend bool operator==(const TDrawnShape&, const TDrawnShape&) = default;
};

}  // namespace shapetrace

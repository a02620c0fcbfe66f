#pragma once
// The shape records every detector, merge pass and the renderer share.
#include <cstdint>
#include <variant>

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

// What a drawn record was drawn as.
enum class TShapeKind { Segment, Line, Triangle, Quad, Circle };

// One entry of the picture-wide list of drawn shapes: the record, what it
// was drawn as, and the index of the region whose analysis drew it.
struct TDrawnShape {
    TShapeKind Kind = TShapeKind::Segment;
    int32_t Region = 0;
    std::variant<TSegment, TTriangle, TQuad, TCircle> Record;
    friend bool operator==(const TDrawnShape&, const TDrawnShape&) = default;
};

}  // namespace shapetrace

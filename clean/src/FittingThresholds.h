#pragma once
// The thresholds of the fitting stage (Fitting.cpp), each with its reason;
// a section of CleanThresholds.h kept in a file of its own. Lengths in
// pixels, angles in degrees, shares between 0 and 1.
#include <array>
#include <cstddef>

namespace shapetrace::clean {

// Lengths below this are taken as zero where one is divided by.
inline constexpr double kNoLength = 1e-9;
// Lines whose directions' cross product is below this are parallel.
inline constexpr double kParallel = 1e-6;
// Accuracy of OpenCV's least-squares line fit (distance and angle).
inline constexpr double kLineFitAccuracy = 0.01;
// A circle is tried on a contour of at least kMinCirclePoints points whose
// roundness (4 pi area / perimeter^2, 1 for a circle) is at least
// kMinRoundness; it holds when its radius exceeds kMinCircleRadius and
// every contour point lies within kCircleSlack or kCircleSlackShare of the
// radius of the circle.
inline constexpr size_t kMinCirclePoints = 12;
inline constexpr double kMinRoundness = 0.75;
inline constexpr double kMinCircleRadius = 4.0;
inline constexpr double kCircleSlack = 1.5;
inline constexpr double kCircleSlackShare = 0.08;
// An ellipse is tried where no circle or polygon fits, on a contour of at least
// kMinEllipsePoints points; it holds when both semi-axes exceed
// kMinEllipseAxis, its area is the contour's within kEllipseAreaSlack and
// every contour point lies within kEllipseSlack or kEllipseSlackShare of the
// minor semi-axis of the ellipse.
inline constexpr size_t kMinEllipsePoints = 16;
inline constexpr double kMinEllipseAxis = 4.0;
inline constexpr double kEllipseAreaSlack = 0.12;
inline constexpr double kEllipseSlack = 2.0;
inline constexpr double kEllipseSlackShare = 0.06;
// A rounded box is tried where no polygon fits or a quad does: its corner
// radius is at least kMinCornerRadius (a hole's: the outline's centre line
// lies half a stroke further out, and a sharp corner's anti-aliasing
// rounds it by less) and leaves straight sides of at least
// kMinStraightSide; every contour point lies within kOutlineSlack or
// kOutlineSlackShare (as for polygons) of its outline.
inline constexpr double kMinCornerRadius = 3.0;
inline constexpr double kMinStraightSide = 4.0;
// The corner radius is searched for to within kCornerRadiusStep pixels.
// A side's straight part, whose points place it, ends kCornerRadiusMargin
// short of the corner's arc; a side moves in by at most kMaxSideInset
// (the steps of a turned side).
inline constexpr double kCornerRadiusStep = 0.05;
inline constexpr double kCornerRadiusMargin = 2.0;
inline constexpr double kMaxSideInset = 1.5;
// Smaller contours give no shape.
inline constexpr double kMinShapeArea = 30;
// Polygons are approximated at these shares of the perimeter, finest first.
inline constexpr std::array<double, 3> kPolygonShares{0.015, 0.03, 0.05};
// Triangles and quads only.
inline constexpr size_t kMaxCorners = 4;
// A side's line is fitted to its contour points less kSideTrimDivisor-th of
// them at each end (at least kMinSideTrim), where the corners round it off.
inline constexpr size_t kMinSideTrim = 2;
inline constexpr size_t kSideTrimDivisor = 6;
// A corner moves to where its sides' lines meet when that is within
// kCornerReachShare of the shorter side (at least kCornerReach): a blunt
// tip leaves the vertex short of the meeting point, nearly parallel sides
// put it far away.
inline constexpr double kCornerReach = 4.0;
inline constexpr double kCornerReachShare = 0.2;
// Every contour point within kOutlineSlack or kOutlineSlackShare of the
// square root of the area of the polygon's outline, and the polygon's area
// within kAreaSlack of the contour's.
inline constexpr double kOutlineSlack = 2.0;
inline constexpr double kOutlineSlackShare = 0.04;
inline constexpr double kAreaSlack = 0.1;

}  // namespace shapetrace::clean

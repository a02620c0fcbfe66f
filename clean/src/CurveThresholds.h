#pragma once
// The thresholds of the curves stage (StrokeChains.cpp, Curves.cpp), each
// with its reason; a section of CleanThresholds.h kept in a file of its
// own. Lengths in pixels, angles in degrees, shares between 0 and 1.
#include <cstddef>

namespace shapetrace::clean {

// Joined strokes are drawn as lines, arcs, curves or polylines that follow
// their centre line within this distance (the pixel staircase of a thinned
// line lies within about half a pixel of it).
inline constexpr double kCurveTolerance = 1.0;
// Chains no larger than this (width and height) are glyphs' strokes: they
// stay polylines through their pieces' ends.
inline constexpr int kMinCurveExtent = 20;
// A centre line bends at a corner where its directions over kBendReach
// points before and after differ by at least kCurveCornerTurn (a round
// bend of radius r turns by about kBendReach / r radians over them).
inline constexpr size_t kBendReach = 4;
inline constexpr double kCurveCornerTurn = 55.0;
// Of turns closer than this many points, the sharpest is the corner (the
// two corners of an arrow head's short base are two).
inline constexpr size_t kCornerApart = 2;
// Runs between corners shorter than this at an open line's end are
// something else the stroke ran into (an arrow head's outline): a record
// of their own.
inline constexpr double kShortTail = 16.0;
// Chains join across a gap of at most kCurveJoinGap on ink (kGapOnInk of
// it) where their ends, with directions over kGapDirectionReach points,
// continue one another within kGapAlongDegrees and each points at the
// other within kGapFacingDegrees (not asked of gaps below
// kGapDirectionFree). Pairs are taken by gap plus kGapTurnCost per radian
// of turn.
inline constexpr double kCurveJoinGap = 24.0;
inline constexpr double kGapOnInk = 0.9;
inline constexpr size_t kGapDirectionReach = 8;
inline constexpr double kGapAlongDegrees = 35.0;
inline constexpr double kGapFacingDegrees = 30.0;
inline constexpr double kGapDirectionFree = 3.0;
inline constexpr double kGapTurnCost = 10.0;
// A line whose end lies within kLineJoinReach of a bending chain's end,
// turning by at most kLineJoinTurn degrees, is a piece of that stroke.
inline constexpr double kLineJoinReach = 8.0;
inline constexpr double kLineJoinTurn = 40.0;
// Chains are cut where they run more than kInsideShape inside a triangle,
// quad or circle of at most kSmallShapeArea (arrow heads, markers).
inline constexpr double kSmallShapeArea = 600.0;
inline constexpr double kInsideShape = 0.5;
// Strokes whose ends lie within kMarkerReach of a small shape's outline
// run into it (their thinned centre lines stop short of it).
inline constexpr double kMarkerReach = 8.0;
// A curve's end tangents are taken over this many points.
inline constexpr size_t kTangentReach = 5;
// An arc sweeps at least this many degrees (a flatter one is a curve), its
// radius at most kMaxArcRadius.
inline constexpr double kMinArcSweep = 60.0;
inline constexpr double kMaxArcRadius = 2000.0;
// A Bezier piece is re-parametrised (Newton steps, at most kCurveNewtonSteps)
// while its error is below kCurveRefit tolerances, and split otherwise.
inline constexpr int kCurveNewtonSteps = 4;
inline constexpr double kCurveRefit = 3.0;
// A free end of a stroke ends on the outline of a shape it runs into within
// this distance (its thinned centre line stops short of the outline), looked
// for in steps of kCurveReachStep.
inline constexpr double kCurveReach = 8.0;
inline constexpr double kCurveReachStep = 0.25;
// A free end that runs into no outline runs on over its class's ink to
// half a width before the ink's end, looked for this far (thinning
// shortens a stroke by about half its width at each end; ink that runs on
// farther, or wider, is something else's).
inline constexpr double kInkEndReach = 8.0;
// The ink's last pixel along the end may be only partly covered (smoothed
// edges, a stroke clipped at a plot's frame): the end stays this much
// before its edge.
inline constexpr double kInkEndMargin = 0.5;

}  // namespace shapetrace::clean

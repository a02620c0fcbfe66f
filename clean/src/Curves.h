#pragma once
// The curves stage, run on a class's strokes once every class is analysed
// (CleanRun.cpp): its stroke chains joined and cut where they meet lines,
// markers, gaps and small shapes (StrokeChains.cpp), then each shaped as
// the arcs, curves and polylines that follow it (Curves.cpp).
#include <stop_token>
#include <variant>
#include <vector>

#include <opencv2/core.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

// Open chains (no glyph's) whose ends face one another across a gap of at
// most kCurveJoinGap that lies on ink (`ink` nonzero: any class's; where a
// stroke of another colour crosses, or a marker sits on a plot's line)
// become one chain, the nearest and straightest pairs first.
void JoinAcrossGaps(std::vector<TStrokeChain>& chains, const cv::Mat& ink, const std::stop_token& stop = {});

// Lines whose ends meet an open, bending chain's end (within
// kLineJoinReach, turning by at most kLineJoinTurn), directly or through
// other such lines, are pieces of that stroke (a plotted line's straight
// pieces between its curved ones): taken from `lines` into one chain with
// it. Lines that meet only lines stay lines.
// Dashed lines (`dashed[i]`, one flag a line or none at all) are never
// taken, and the flags of the lines kept stay in step with them.
void AbsorbLines(std::vector<TStrokeChain>& chains, std::vector<TSegment>& lines, std::vector<bool>& dashed,
                 const std::stop_token& stop = {});

// The outline of a class's triangle, quad, circle or ellipse (A and B
// its semi-axes, a circle's radius both), and its box widened by kCurveReach.
struct TOutline {
    enum Kind { Polygon, Circle, Ellipse } Kind = Polygon;
    std::vector<cv::Point2f> Corners;
    cv::Point2d Centre;
    double A = 0, B = 0, Angle = 0;
    cv::Rect2d Box;
};
// The outlines of the class's shapes.
std::vector<TOutline> Outlines(const TClassShapes& shapes);

// Two open chains whose ends run into the same small shape (within
// kMarkerReach of its outline, a triangle, quad or circle of at most
// kSmallShapeArea: a marker on a plot's line), and no other chain's, join
// through its centre.
void JoinThroughMarkers(std::vector<TStrokeChain>& chains, const std::vector<TOutline>& outlines,
                        const std::stop_token& stop = {});

// What a stroke chain is drawn as: an arc, a smooth curve (a chain of
// cubic Bezier pieces) or a polyline.
using TStrokeRecord = std::variant<TArc, TCurve, TPolyline>;

// The chains cut where they run inside a small shape (a triangle, quad
// or circle of at most kSmallShapeArea: an arrow's head, a plot's marker)
// by more than kInsideShape: the strokes that end on it, not one stroke
// through it.
void CutInsideSmallShapes(std::vector<TStrokeChain>& chains, const std::vector<TOutline>& outlines, const std::stop_token& stop = {});

// The records that follow the chain's centre line within about
// kCurveTolerance: a polyline from end to end where it is straight (it
// gave no line: too short, or off the ink), an arc where an open one is
// round, a polyline through its corners
// where it is straight between them, and otherwise a curve (cubic pieces
// that meet with one tangent between corners, each straight run one
// piece). Runs shorter than kShortTail behind a corner at an open chain's
// end (an arrow head's outline the stroke ran into) are a record of their
// own. Records meet with the same coordinates; a free end of the chain that
// runs into an outline of `outlines` (within kCurveReach) ends on it,
// others run on along their end direction over `ink` (the class's pixels,
// nonzero; none when empty) to where it ends, within kInkEndReach. Chains
// smaller than kMinCurveExtent (glyphs) stay polylines through their
// pieces' ends.
std::vector<TStrokeRecord> ShapeStroke(const TStrokeChain& chain, const std::vector<TOutline>& outlines = {},
                                       const cv::Mat& ink = {});

}  // namespace shapetrace::clean

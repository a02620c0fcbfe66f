#pragma once
// The thresholds of the dashes stage (Dashes.cpp, DashPieces.cpp,
// DashedShapes.cpp), each with its reason; a section of CleanThresholds.h
// kept in a file of its own. Lengths in pixels, angles in degrees, shares
// between 0 and 1.
#include <cstddef>
#include <cstdint>

namespace shapetrace::clean {

// Rows are looked for within kDashAround of the class's ink (what their
// ends reach lies within).
inline constexpr int kDashAround = 24;
// A dash or dot is a part of at least kDashLeastPixels pixels whose box is
// at most kDashLongest on its longer side (dashes of 2 to 15 px with their
// caps, dots of strokes up to kDashWidest wide).
inline constexpr int32_t kDashLeastPixels = 2;
inline constexpr int kDashLongest = 24;
inline constexpr double kDashWidest = 13.0;
// A part shorter along its axis than kDotElongation times its width is a
// dot (a square dot of a thick dotted line may be a little longer across
// the line than along it). A dot fills at least kDotFill of its extents, a dash kDashFill of
// them less a pixel of width (a diagonal dash's staircase): a glyph's ring
// or hook does not.
inline constexpr double kDotElongation = 1.8;
inline constexpr double kDotFill = 0.5;
inline constexpr double kDashFill = 0.6;
// Neighbours in a row: widths within kDashWidthSlack or kDashWidthShare of
// the wider; the longer at most kDashLengthRatio times the shorter plus
// kDashLengthSlack; a dash's neighbour within kDashTurn degrees of its
// direction and kDashOffRow (or half its width) of its axis (a dot's
// neighbours on opposite sides within as many degrees); the gap at least
// kDashLeastGap and at most kDashGapMost or kDashGapLengths times the longer
// piece (less than nothing where the measured ends of diagonal pieces
// overlap), beside a dot up to kDotGapMost (a thin dotted line's dots lie
// far apart for their size), between dots at least kDotGapShare of their
// size (a word's letters lie closer).
inline constexpr double kDashWidthSlack = 1.5;
inline constexpr double kDashWidthShare = 0.4;
inline constexpr double kDashLengthRatio = 2.0;
inline constexpr double kDashLengthSlack = 2.0;
inline constexpr double kDashTurn = 12.0;
// A dot's neighbours lie on opposite sides within kDotTurn degrees: small
// dots' centres, a pixel's rounding apart, turn more than dashes' along a
// curve.
inline constexpr double kDotTurn = 20.0;
// Two dots' lengths differ by at most kDotAlike (a dotted line's dots are
// all alike; specks and glyphs' dots are not).
inline constexpr double kDotAlike = 1.5;
inline constexpr double kDashOffRow = 1.5;
inline constexpr double kDashLeastGap = -1.0;
inline constexpr double kDashGapMost = 8.0;
inline constexpr double kDashGapLengths = 1.5;
inline constexpr double kDotGapMost = 10.0;
inline constexpr double kDotGapShare = 0.5;
// Across the middle of a gap the mask's ink is at most kDashNeckShare of
// the pieces' width (the neck where anti-aliased ends touch), never a
// solid stroke's full width.
inline constexpr double kDashNeckShare = 0.5;
// More pieces than this in one cell of the search (about 60 px square) are
// noise or text, not a row.
inline constexpr long kDashCrowd = 96;
// A row is cut where a gap differs from the row's median by more than
// kDashGapSlack or kDashGapShare of it, or an inner piece's length from the
// median length by more than kDashLengthSlack or kDashLengthShare of it (an
// end piece may be shorter: the pattern cut it).
inline constexpr double kDashGapSlack = 1.5;
inline constexpr double kDashGapShare = 0.35;
inline constexpr double kDashLengthShare = 0.25;
// Beside a row, kDashBesideNear and kDashBesideFar beyond half its pieces'
// width on either side, at most kDashBesideInk of the points are the
// class's ink (the rest of the glyphs lies beside a row of glyphs' pieces)...
inline constexpr double kDashBesideNear = 1.5;
inline constexpr double kDashBesideFar = 3.0;
inline constexpr double kDashBesideInk = 0.1;
// ... and other classes' ink lies within kDashBesideTouch, kDashBesideNear
// or kDashBesideFar of more than kDashOneSide of the places along both
// sides or of neither (along one side only, the row is a stroke's
// anti-aliased edge or halo).
inline constexpr double kDashBesideTouch = 0.5;
// Other ink on both sides goes on to kDashBesideFill beyond half the width
// along both (a fill the row is drawn over), not only near (a stroke whose
// shades fell into two classes, the row its patches).
inline constexpr double kDashBesideFill = 6.0;
inline constexpr double kDashOneSide = 0.5;
// A row of pieces narrower than kDashThinWidth has gaps of kDashThinGap or
// more: a thin solid line whose anti-aliased shades fell below the ink's
// share comes apart into pieces a pixel apart.
inline constexpr double kDashThinWidth = 2.5;
inline constexpr double kDashThinGap = 1.5;
// Least pieces of a dashed line, of a dotted one (three dots in a row are
// often letters' dots).
inline constexpr size_t kDashLeast = 3;
inline constexpr size_t kDotLeast = 4;
// Fewer, down to kDashBridgedLeast, where the run bridges two things the
// class draws, the ink coming back beyond either end (within
// kDashBridgeBeside of the run's line: a curved edge's end bends away)
// after a gap like its own (of kDashBridgeGap or more: a word's letters
// lie closer): a short edge's dots between a node and an arrow's head.
inline constexpr size_t kDashBridgedLeast = 2;
inline constexpr double kDashBridgeGap = 2.0;
inline constexpr double kDashBridgeBeside = 2.0;
// What a short run bridges is kDashBridgeBigger times its pieces or more.
inline constexpr double kDashBridgeBigger = 3.0;
// A row is straight when its centres lie within kDashStraight or
// kDashStraightWidths of the pieces' width of a line.
inline constexpr double kDashStraight = 1.5;
inline constexpr double kDashStraightWidths = 0.5;
// A dashed line's end moves on over gaps up to kDashEndGaps of its gaps
// plus kDashEndSlack and ink runs up to a dash plus kDashEndSlack, ink
// being on the line or kDashEndBeside beside it; never into a run wider
// across the line than a dash plus kDashEndWider, unless another dashed
// line passes within kDashEndCrossing.
inline constexpr double kDashEndGaps = 1.5;
inline constexpr double kDashEndSlack = 2.0;
inline constexpr double kDashEndBeside = 1.0;
inline constexpr double kDashEndWider = 3.0;
inline constexpr double kDashEndCrossing = 2.0;
// A row that is not straight is a line per straight part when it has at
// most kDashMostParts parts of kDashLeast pieces or more each (an edge
// routed as a polyline), else a polyline (a curved one).
inline constexpr size_t kDashMostParts = 3;
// A row (or a straight part of one) bends when its centres lie on one side
// of its chord, those farther than kDashBendLeast, one kDashBend or more
// (a curved edge; the centres of a straight row scatter on both sides),
// looked at in runs of kDashBendPieces pieces or more.
// A row's straight parts bow only where they turn into one another by less
// than kDashBendTurn degrees (a routed edge's or an outline's corners turn
// more). A bending row's polyline follows its centres within kDashBendFollow.
inline constexpr double kDashBend = 1.0;
inline constexpr double kDashBendLeast = 0.4;
inline constexpr double kDashBendFollow = 0.5;
inline constexpr double kDashBendTurn = 25.0;
inline constexpr size_t kDashBendPieces = 4;
// Dashed lines on one line join across a gap up to kDashJoinGap long (a
// few dashes hidden where strokes cross them), or a longer one of which
// kDashJoinOnInk lies on ink (a bar drawn over a grid line) or whose ends
// lie kDashJoinEdge before other classes' ink, and none, kDashJoinMargin
// from its ends on, on a stroke of the class's own across the line (wider
// than the widest dash plus kDashEndWider).
inline constexpr double kDashJoinGap = 40.0;
inline constexpr double kDashJoinOnInk = 0.8;
inline constexpr double kDashJoinMargin = 3.0;
inline constexpr double kDashJoinEdge = 1.0;
// Two dashed lines turn into one another where an end of each lies within
// kDashCornerReach of the other's, they turn by at least kDashCornerTurn
// degrees and meet within kDashCornerReach of both ends.
inline constexpr double kDashCornerReach = 16.0;
inline constexpr double kDashCornerTurn = 20.0;

}  // namespace shapetrace::clean

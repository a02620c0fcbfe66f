#pragma once
// Every threshold of the clean analysis, by stage, each with its reason
// (the dashes, fitting, curves and text stages' in files of their own,
// included at the end).
// Lengths and radii are in pixels, angles in degrees, shares between 0 and 1.
// "Width" is the median stroke width of the part being analysed.
#include <cstddef>
#include <cstdint>

namespace shapetrace::clean {

// --- Palette ---------------------------------------------------------------

// Colours are counted in bins of this many bits per channel: shades of one
// ink that noise or compression spread share a bin, and 32 levels a channel
// keep distinct inks apart.
inline constexpr int kBinBits = 5;
// A picture is a photo when its most common bins, this many, hold less than
// kPhotoTopShare of its pixels, and so do its pixels whose eight neighbours
// share their bin: drawings are made of flat colours, however many.
inline constexpr int kPhotoTopBins = 8;
inline constexpr double kPhotoTopShare = 0.5;
// A photo's colours are median-filtered over this square (odd side) first,
// so that texture and sensor noise do not become classes of their own.
inline constexpr int kPhotoMedian = 5;
// Most classes kept (the background included): every class is a label of
// one byte. Short of that, a picture has as many classes as it has colours
// that stand out.
inline constexpr size_t kMaxClasses = 255;
// Distance (sum of the three channels' differences) from which two class
// colours are surely distinct inks: closer colours are shades of one ink
// unless the closer one is a peak of the colour counts of its own (below).
// A photo's smoothed shades lie closer together.
inline constexpr double kClassDistance = 120.0;
inline constexpr double kPhotoClassDistance = 90.0;
// Least distance between two class colours: a light grey line or a pale
// fill differs from the paper by about 24 in some channel, as little as a
// person still sees; a colour this close to a class is that class's shade.
// A colour between this and the class distance from the nearest class is a
// class when its bin holds at least as many pixels as each of its 26
// neighbouring bins (a peak, where noise spreads an ink into falling counts
// around its own) and the counts fall, on the way to that class colour,
// below kValleyShare of the peak's.
inline constexpr double kLightClassDistance = 36.0;
inline constexpr double kPhotoLightClassDistance = 54.0;
inline constexpr double kValleyShare = 0.5;
// A colour within a third of the class distance of a class colour belongs
// to it outright, before any blend is considered (within less when another
// class colour is near: never past half way to it).
inline constexpr double kClassCloseParts = 3;
// A class colour's bin holds at least kMinClassPixels and one pixel in
// kClassOneIn of the picture (kPhotoClassOneIn for a photo, whose stray
// shades are many): rarer colours are specks, not inks.
inline constexpr int64_t kMinClassPixels = 20;
inline constexpr int64_t kClassOneIn = 2000;
inline constexpr int64_t kPhotoClassOneIn = 200;
// Rounds of weighted means that move each class colour from its bin's
// centre to the mean of the bins nearest it.
inline constexpr int kMeanRounds = 4;
// Bins farther than this share of the class distance from every class
// colour (edges, blends) do not pull a class colour in those rounds.
inline constexpr double kMeanReach = 0.5;
// Farthest (RGB distance) a colour may lie from the straight blend of the
// background and an ink colour and still be taken as that blend (an
// anti-aliased edge).
inline constexpr double kBlendResidual = 24.0;
// Squared RGB distance below which an ink colour is the background's own
// and spans no blend.
inline constexpr double kMinBlendLength2 = 1.0;
// A blend of at least this much ink counts as ink: thin strokes of text and
// scans stay whole, and a stroke grows evenly on both sides.
inline constexpr double kInkShare = 0.35;
// A candidate class colour lies inside a blend (and is dropped as an
// anti-aliased edge) when more than this share of the way from either end.
inline constexpr double kBlendEnd = 0.05;

// A class colour on the blend of the background and a darker ink, with few
// pixels of its own (few solid ones), is that ink's anti-aliased edge when
// at least kInkShare of the way to the ink; a lighter one when at least
// kEdgeShare of its pixels touch (8-connected) a pixel standing out from the
// background by kEdgeStep more than they do (a light grey grid line touches
// only paper and itself). The edge's pixels go to the ink or the paper.
inline constexpr double kEdgeShare = 0.5;
inline constexpr double kEdgeStep = 24.0;
// A fill enclosed all round by one other ink class (a box's outline, text
// inside it included) goes to the background when it has kFoldLeast pixels
// or more, at most kFoldOtherShare of its border is another class (grid
// lines drawn across a bar) and at most kFoldBackgroundShare the background
// (where such a line crosses the outline) or the picture's edge.
inline constexpr int64_t kFoldLeast = 64;
inline constexpr double kFoldOtherShare = 0.35;
inline constexpr double kFoldBackgroundShare = 0.02;
// A stroke of one class drawn across a fill or a stroke of another (a grid
// line across a bar, a connector across a box's side) would cut that
// class's part in two: the pixels of a run across it (along a row or a
// column) at most this long, with the other class at both of its ends,
// count for the other class too, so that its shape stays whole and the
// stroke stays a stroke of its own.
inline constexpr int kCrossGap = 10;

// Uneven lighting: the paper's colour is measured in square blocks, about
// kShadeBlocks along the picture's longer side and at least kShadeLeastBlock
// pixels wide, as the median of its pixels within kShadeReach (in every
// channel) of the most common colour; a block needs kShadeBlockShare of
// such pixels to count. Every kShadeStep-th pixel of every kShadeStep-th row
// is enough for a median.
inline constexpr int kShadeBlocks = 40;
inline constexpr int kShadeStep = 2;
inline constexpr int kShadeLeastBlock = 12;
inline constexpr double kShadeReach = 80.0;
inline constexpr double kShadeBlockShare = 0.3;
// A smooth field (a quadratic in x and y, each channel) is fitted to those
// blocks: first to the blocks within kShadeTolerance of their median colour,
// then, kShadeRounds times, to every block within kShadeTolerance of the
// field fitted before (a plane for the first kShadePlaneRounds, which a
// narrow band of blocks determines well); light fills and panels are no
// paper, a step in the paper's colour is no field. It is used when it
// explains at least kShadeKeptShare of the blocks and varies by kShadeLeast
// or more; each pixel is then divided by it (light falls on ink and paper
// alike).
inline constexpr double kShadeTolerance = 6.0;
inline constexpr int kShadeRounds = 8;
inline constexpr int kShadePlaneRounds = 3;
inline constexpr double kShadeKeptShare = 0.5;
inline constexpr double kShadeLeast = 4.0;
// Fewer blocks of paper than this give no field.
inline constexpr size_t kShadeLeastBlocks = 12;

// --- Dashes -------------------------------------------------------------------

// In DashThresholds.h (included at the end of this file).

// --- Speckle removal and parts ------------------------------------------------

// A photo's specks and pinholes are larger than a drawing's: this many
// times its speck size, or one pixel in kPhotoSpeckOneIn on a large photo.
inline constexpr int64_t kPhotoSpeckFactor = 4;
inline constexpr int64_t kPhotoSpeckOneIn = 10000;

// Ink parts are 8-connected and background holes 4-connected, the usual pair
// that keeps a diagonal stroke whole without letting a hole leak through it.
inline constexpr int kPartConnectivity = 8;
inline constexpr int kHoleConnectivity = 4;
// Background margin around each part's own picture, so that its distances,
// contours and centre lines see background beyond every edge (the thinning
// and the ridge search skip the outermost row and column).
inline constexpr int kPartPadding = 2;
// Rows closed at a time by CloseNear (a cost, not a result: any height
// gives the same closing).
inline constexpr int kCloseBand = 16;
// ... where the set pixels are fewer than one in this many (else at once).
inline constexpr size_t kCloseSparse = 16;
// Parts no larger than this (width and height, padding left out) are
// text-like: they give no lines, only short strokes.
inline constexpr int kTextSize = 36;
// Closed outlines are looked for only in parts larger than this (padding
// left out): smaller ones are glyphs.
inline constexpr int kOutlineSize = 16;
// A part whose widest inscribed circle has at least this radius is a filled
// area; thinner parts are strokes (up to about 10 px wide).
inline constexpr double kFilledRadius = 6.0;

// --- Arrow heads ---------------------------------------------------------------

// Holes smaller than this in a part are noise inside an arrow's head and
// are filled before the head is measured.
inline constexpr int kHeadPinhole = 30;
// A head is at least this thick (inscribed radius) ...
inline constexpr double kHeadMinRadius = 3.0;
// ... and at least this many times as thick as the part's strokes, whose
// radius (the median ridge) is at most kHeadMaxStroke (strokes up to about
// 6 px wide). The head's core is what is thicker than the strokes by the
// same factor.
inline constexpr double kHeadThickness = 1.8;
inline constexpr double kHeadMaxStroke = 3.5;
// The core's radius is at least kHeadMinCore, so that the strokes stay out
// of it, and kHeadCoreBelowTop below the head's thickest point, so that it
// is never empty.
inline constexpr double kHeadMinCore = 2.5;
inline constexpr double kHeadCoreBelowTop = 0.5;
// Least area of an arrow's head (its core's contour).
inline constexpr double kMinHeadArea = 40;
// A core of at least kMinDotArea, thinner than a filled area, that fills
// kLineDotFill of its least circle (a square fills 0.64), or kDotSquareFill of
// its least rectangle (a square one; a small disc's pixels fill 0.85), is
// a marker on a line: a dot or a square, no head.
inline constexpr double kMinDotArea = 20;
inline constexpr double kLineDotFill = 0.75;
inline constexpr double kDotSquareFill = 0.9;
// ... and at most kDotRim of the ring a pixel wide from kDotRimFrom beyond
// its edge is ink (an arrow's head has its tips there).
inline constexpr double kDotRimFrom = 1.0;
inline constexpr double kDotRim = 0.25;
// Such markers count only kMarkerRepeat or more on a part, their sizes
// (radius, half a square's side) within kDotSizeSlack of one another.
inline constexpr double kDotSizeSlack = 1.0;
// The least triangle around a core is a head when at least kHeadInkShare
// of it is ink and the core fills at least kHeadCoreShare of it (an elongated
// blob's triangle is mostly empty).
inline constexpr double kHeadInkShare = 0.7;
inline constexpr double kHeadCoreShare = 0.4;
// A blurred head's tips are faint: its sides need to lie on ink for only
// this share of their length.
inline constexpr double kHeadSidesOnInk = 0.75;
// Crumbs of a part smaller than this, left once its heads are cleared, are
// no strokes.
inline constexpr int kHeadCrumb = 12;

// --- Filled areas ------------------------------------------------------------

// Strokes of other classes up to kCutGap * 2 wide that cut a class's ink
// are bridged: across a filled area (a grid line over a bar) where the
// area is at least kCutDeep thick beside the cut (the bridge's deepest
// pixel that far from the edge; a stroke the cut crosses is thinner) ...
inline constexpr int kCutGap = 2;
inline constexpr double kCutDeep = 4.0;
// ... and across a stroke (a grid line across a bar's thin edge) where at
// least kCutInkShare of the gap is the other class's ink (a glyph beside
// an axis leaves a gap of paper and blends).
inline constexpr double kCutInkShare = 0.25;

// A filled area's core is what a disc of this radius reaches while inside
// the ink: strokes thinner than the disc fall away from it.
inline constexpr double kCoreRadius = 5.0;
// The core grown by this much is cleared from what the strokes see, so that
// its edge leaves no strokes.
inline constexpr int kCoreMargin = 1;
// Crumbs smaller than this, left beside filled areas, are no areas or strokes.
inline constexpr int kAreaCrumb = 24;
// A filled part is fitted as a whole when its holes are low (no more than
// kTextSize across, as glyphs are) and cover at most kAreaHoleShare of it.
inline constexpr double kAreaHoleShare = 0.3;
// Unless it is enclosed: at least kEnclosedShare of what lies around it
// (up to kEnclosedReach away) is another class's ink (its outline, which
// gives the shape).
inline constexpr int kEnclosedReach = 3;
inline constexpr double kEnclosedShare = 0.5;
// Smaller filled areas (a bold glyph) give no fitted shape.
inline constexpr double kMinFilledArea = 200;
// A filled area with holes (a label inside, in another colour) is fitted
// when they make at most this share of its area.
inline constexpr double kLabelHoleShare = 0.5;
// Such an area is a fill inside another class's outline when at least
// kFillOutlineShare of its contour lies within kFillOutlineReach of that ink.
inline constexpr double kFillOutlineShare = 0.5;
inline constexpr int kFillOutlineReach = 2;
// A fitted area's outline is cleared this wide as well: its sharp tips are
// thinner than its core.
inline constexpr int kAreaTipWidth = 5;
// The outlines in a part with filled areas get back the thin pixels those
// took within this many steps of what they left (where a head touches).
inline constexpr int kOutlineRepair = 12;

// The markers' thresholds are in MarkerThresholds.h.

// --- Closed outlines ------------------------------------------------------------

// Holes at least this wide and high, and of this area, give outlines
// (smaller ones are glyphs' holes).
inline constexpr int kMinHole = 14;
inline constexpr double kMinHoleArea = 160;
// In a part larger than a glyph, a smaller round hole at least this wide
// and high gives a circle (an arrow's hollow dot on its connector).
inline constexpr int kMinCircleHole = 7;
// A hole whose contour no shape follows is the shape of its convex hull
// when what the hull adds (notches that something touching the outline
// cuts into the hole) is at most kNotchShare of the hull's area and at
// least kNotchInk of it is the part's ink.
inline constexpr double kNotchShare = 0.1;
inline constexpr double kNotchInk = 0.9;
// Widest ring taken for an outline; a wider one is a filled area with a hole.
inline constexpr double kMaxRing = 19.5;
// The ring's width is measured outward from the hole in steps of
// kWidthStep up to kWidthReach (beyond the widest ring taken), at
// kWidthCircleSamples points around a circle and along each side from
// kWidthSideFrom to kWidthSideTo of its length in steps of kWidthSideStep
// (away from the corners, where the ring is wider).
inline constexpr double kWidthReach = 20;
inline constexpr double kWidthStep = 0.5;
inline constexpr int kWidthCircleSamples = 32;
inline constexpr double kWidthSideFrom = 0.2;
inline constexpr double kWidthSideTo = 0.81;  // 0.8 taken despite the steps' rounding
inline constexpr double kWidthSideStep = 0.1;
// An outline's pixels are cleared this much wider than the ring, so that
// its anti-aliased edges leave no strokes.
inline constexpr int kRingClearMargin = 3;
// Two compartments' corners meet when within the ring's width plus
// kCompartmentMargin (at least kCompartmentNear), and their sides continue
// one another when the corners lie within half the width plus
// kCompartmentMargin (at least kCompartmentStraight) of a straight line.
inline constexpr double kCompartmentNear = 3.0;
inline constexpr double kCompartmentStraight = 2.0;
inline constexpr double kCompartmentMargin = 1.0;
// Beyond an outline's corner, the ink along a side's centre line is looked
// at from kRunOnMargin past the other side's stroke on, over the ring's
// width (at least kRunOnLength; kRunOnFrameLength, longer than a plot's
// tick mark on a frame's corner, for outlines larger than glyphs both
// ways): the side's stroke goes on when at least kRunOnShare of it is ink.
// A corner sharper than kRunOnLeast (the cosine of the way past it) is
// never passed.
inline constexpr double kRunOnMargin = 1.5;
inline constexpr double kRunOnLength = 4.0;
inline constexpr double kRunOnFrameLength = 12.0;
inline constexpr double kRunOnShare = 0.75;
inline constexpr double kRunOnLeast = 0.2;
// Holes that strokes up to kSplitGap * 2 wide split apart (closed over
// with a disc of that radius, where the gap is ink) are tried as one hole
// when the outlines recorded around them cover at most kSplitExplained of it.
inline constexpr int kSplitGap = 5;
inline constexpr double kSplitExplained = 0.5;

// --- Skeleton -------------------------------------------------------------------

// A branch's direction at a node is taken over its first this many pixels:
// fewer follow the pixel staircase, more follow the branch's curve.
inline constexpr size_t kDirectionReach = 10;
// Two directions within this many degrees of a straight continuation go on
// straight: branches join through a crossing, and a polygon's corner is no
// corner.
inline constexpr double kNearlyStraight = 25.0;
// Branches from a free end to a junction shorter than kSpurWidths stroke
// widths (at least kMinSpur) are spurs of the stroke's edge, removed.
inline constexpr double kMinSpur = 3.0;
inline constexpr double kSpurWidths = 1.5;
// A junction is where at least this many centre lines meet.
inline constexpr int kJunctionBranches = 3;

// --- Centre lines ---------------------------------------------------------------

// Fewer pixels left of a part than this give no strokes.
inline constexpr int kMinRestPixels = 3;
// A low part with more centre lines than this is a row of touching glyphs.
inline constexpr size_t kTextPieces = 4;
// Least turn between a line and the stroke piece it continues.
inline constexpr double kCornerTurn = 35.0;
// A free end of a centre line counts as a full turn: a piece may end a line there.
inline constexpr double kFreeEndTurn = 180.0;
// A centre line is simplified to straight pieces within kPathWidths stroke
// widths (at least kMinApprox, below which a pixel staircase becomes corners).
inline constexpr double kMinApprox = 1.5;
inline constexpr double kPathWidths = 0.25;
// Shortest straight piece of a stroke drawn as a line: kMinLine, or
// kLineWidths stroke widths (shorter pieces of thick strokes are blobs).
inline constexpr double kMinLine = 12.0;
inline constexpr double kLineWidths = 2.0;
// Pieces that bend slightly near a junction (within kJunctionWidths widths
// plus kJunctionMargin, where a crossing stroke makes the centre line waver)
// make one line when together they are at least kMinJoinedLine or
// kJoinedLineWidths widths long and stay within kStraightWidths widths (at
// least kStraightSlack) of their fitted line.
inline constexpr double kJunctionWidths = 2.0;
inline constexpr size_t kJunctionMargin = 3;
inline constexpr double kMinJoinedLine = 40.0;
inline constexpr double kJoinedLineWidths = 4.0;
inline constexpr double kStraightSlack = 2.0;
inline constexpr double kStraightWidths = 0.5;
// The thinned centre line stops short of a stroke's free end: the end is
// looked for in steps of kEndStep up to kEndWidths widths plus kEndMargin.
inline constexpr double kEndStep = 0.5;
inline constexpr double kEndWidths = 2.0;
inline constexpr double kEndMargin = 4.0;
// A part is one straight thick stroke when its widest inscribed circle's
// radius (the distance of its middle to the background, about half the
// width plus a pixel) is kStrokeLeastRadius to kStrokeMostRadius (strokes
// 4 to 13 px wide; thinner ones have centre lines that follow them well), its
// smallest bounding rectangle is at most kStrokeMostWidth wide and
// kStrokeLengthWidths widths (at least the shortest line) long, and its pixels fill
// kStrokeFill of that rectangle (a bent stroke does not). An end is round
// when the rectangle's two corners there, kStrokeCornerInset inside, are
// no ink; a square end lies kStrokeSquareInset inside the rectangle (its
// pixel extent).
inline constexpr double kStrokeLeastRadius = 3.0;
inline constexpr double kStrokeMostRadius = 7.5;
inline constexpr double kStrokeMostWidth = 15.0;
inline constexpr double kStrokeLengthWidths = 4.0;
inline constexpr double kStrokeFill = 0.85;
inline constexpr double kStrokeCornerInset = 1.0;
inline constexpr double kStrokeSquareInset = 0.5;
// Strokes that are no lines are cut into pieces of about this length.
inline constexpr double kStrokePiece = 8.0;

// --- Fitting ----------------------------------------------------------------------

// In FittingThresholds.h (included at the end of this file).

// --- Assembly ---------------------------------------------------------------------

// "On ink" is within this distance of the class's ink.
inline constexpr int kNearInk = 2;
// Strokes of other classes close the gaps they cut into a part's outlines
// where those are narrower than a disc of this radius (the part closed).
inline constexpr int kBridge = 2;
// Share of a shape's outline that must lie on ink.
inline constexpr double kOnInk = 0.9;
// Share of a line (a stroke's line, a divider, the gap of a joint) that must
// lie on ink: a line off its stroke is worse than a few short strokes.
inline constexpr double kLineOnInk = 0.97;
// Points tested around a circle.
inline constexpr int kCircleSamples = 64;
// A polygon whose rounded corners enclose less area is no shape.
inline constexpr double kMinRecordedArea = 4;
// Lines shorter than this have no direction.
inline constexpr double kMinDirectionLength = 1;
// Farthest a line's end may lie from the side of a shape it is taken to
// end on (its stroke's end, thinned, stops short of the side); the meeting
// point lies within kOnSide of the side, within kReachSide plus
// kReachSideMargin of the end, and moves the end by less than
// kReachLengthShare of the line.
inline constexpr double kReachSide = 8.0;
inline constexpr double kReachSideMargin = 2.0;
inline constexpr double kOnSide = 1.0;
inline constexpr double kReachLengthShare = 0.5;
// Lines join across what cut them when their directions differ by less
// than kJoinDegrees, every end lies within kJoinOffLine of the other's line
// and the gap between them is shorter than kJoinGap.
inline constexpr double kJoinDegrees = 4.0;
inline constexpr double kJoinOffLine = 2.0;
inline constexpr double kJoinGap = 40.0;

// --- Curves -----------------------------------------------------------------------

// In CurveThresholds.h (included at the end of this file).

// --- Text ------------------------------------------------------------------------

// In TextThresholds.h (included at the end of this file).

// --- Stop requests ------------------------------------------------------------------

// Long loops look for a stop request every this many steps (rows of pixels,
// contours, paths, lines): often enough to stop within a few milliseconds,
// rarely enough to cost nothing.
inline constexpr size_t kStopEvery = 64;

}  // namespace shapetrace::clean

#include "DashThresholds.h"
#include "FittingThresholds.h"
#include "CurveThresholds.h"
#include "TextThresholds.h"
#include "MarkerThresholds.h"

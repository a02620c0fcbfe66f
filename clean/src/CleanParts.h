#pragma once
// The stages of the clean analysis, shared by their files and their tests.
// They run in this order (the driver reduces the palette, ClassShapes.cpp
// calls the rest for each class); below, the fitting and the assembly come
// first, since every other stage uses their types. A stage with a header
// named below is declared there, for the files that use it:
//   palette        Palette.cpp,    the picture's colours reduced to classes
//                  Shading.cpp,    (uneven lighting evened out first), fills
//                  EnclosedFills.cpp inside another class's outline dropped
//   dashes         Dashes.cpp,     rows of dashes or dots made dashed lines,
//   (Dashes.h)     DashPieces.cpp, joined, and closed into outlines
//                  DashedShapes.cpp
//   specks         Specks.cpp      specks dropped and pinholes filled
//   text (Text.h)  Text.cpp,       rows of glyphs made text blocks, their
//                  TextReading.cpp words read where asked
//   markers        Markers.cpp     small parts alike and apart (a plot's
//                                  markers) recorded as their shapes
//   parts          Parts.cpp       a class's connected parts, one at a time
//   arrow heads,   Areas.cpp       small filled triangles on strokes; filled
//   filled areas                   areas fitted as a whole or on their core
//   outlines       Outlines.cpp    strokes around holes of a shape's outline
//   skeleton       Thinning.cpp,   centre lines of the strokes that remain,
//   (Skeleton.h)   Skeleton.cpp,   traced into polylines, and straight
//                  CentreLines.cpp pieces of them made lines
//   fitting        Fitting.cpp     lines, circles and polygons fitted to
//                                  points (used by the stages above)
//   assembly       Assembly.cpp    shapes recorded when on ink; line ends
//                                  moved onto the shapes they touch, lines
//                                  joined across what cut them
//   curves         StrokeChains.cpp, after the classes: joined strokes cut
//   (Curves.h)     Curves.cpp      inside small shapes and joined across
//                                  gaps, then drawn as lines, arcs, smooth
//                                  curves or polylines
// Thresholds are in CleanThresholds.h and the headers it includes.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include <opencv2/core.hpp>

#include "CleanThresholds.h"
#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Bitmap.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Modes.h"
#include "shapetrace/Records.h"

namespace shapetrace::clean {

// Raises ECancelled when a stop is requested. Long loops call it every
// kStopEvery steps or so: it is one atomic load.
inline void StopPoint(const std::stop_token& stop) {
    if (stop.stop_requested()) throw ECancelled();
}

// --- Palette (Palette.cpp) ---------------------------------------------------

// The picture's colours reduced to a few classes.
struct TPalette {
    std::vector<TColor> Colors;  // class colours; 0 is the background
    std::vector<int64_t> Pixels;  // pixels of each class
    cv::Mat Labels;  // CV_8U class of every pixel
    // CV_8U, empty or the class a thin stroke is drawn across at each of its
    // pixels (0: none); those pixels belong to that class too.
    cv::Mat Under;
    bool Photo = false;  // many colours: smoothed first, larger speckles dropped
};

// Builds the classes: the most common colours that stand out from one
// another (a light one too when it is a peak of the colour counts), after
// uneven lighting is evened out, refined as weighted means; a pixel between
// the background and an ink colour (an anti-aliased edge) goes to the
// nearer end of that blend.
// Two class colours lie at least `classDistance` apart, or a light class
// colour kLightClassDistance scaled alike (a photo's, whose smoothed shades
// lie closer, less in proportion).
TPalette ReducePalette(const TBitmap& picture, double classDistance = kClassDistance);

// The parts (4-connected, one class, the background's left out) whose
// border is another ink class all round: a fill inside a shape's outline,
// which the outline already gives. Those of at least kFoldLeast pixels go
// to the background, so that the outline gives the shape once.
// (EnclosedFills.cpp; `labels` as TPalette::Labels.)
void FoldEnclosedFills(cv::Mat& labels);

// The picture with its uneven lighting evened out (Shading.cpp): a smooth
// field fitted to the colour of the paper (`paper`, roughly) block by block
// divides every pixel. False, `out` untouched, when the lighting is even or
// the paper is no smooth field.
bool EvenOutLighting(const TBitmap& picture, TColor paper, TBitmap& out);

// --- One class --------------------------------------------------------------------

// What one class's analysis found.
struct TClassShapes {
    std::vector<TSegment> Strokes;
    // The centre line points of each stroke piece, from its start to its
    // end (none: the piece is straight).
    std::vector<std::vector<cv::Point>> StrokeTrails;
    std::vector<TSegment> Lines;
    std::vector<TTriangle> Triangles;
    std::vector<TQuad> Quads;
    std::vector<TCircle> Circles;
    std::vector<TEllipse> Ellipses;
    std::vector<float> QuadRadii;  // each quad's corner radius (0: sharp)
    std::vector<TText> Texts;
    std::vector<bool> LineDashed;  // whether each line was drawn dashed (none: no line was)
    std::vector<TPolyline> DashedPaths;  // dashed lines that bend
    std::vector<TTriangle> DashedTriangles;  // outlines of dashed sides
    std::vector<TQuad> DashedQuads;
};

// The sizes below which a part of a class counts as noise.
struct TNoise {
    int32_t MinPixels = 10;  // smaller connected parts are dropped
    int32_t MinHole = 4;     // smaller holes are filled
};

// What makes a straight piece of a stroke a line.
struct TLineRule {
    double MinLength = kMinLine;   // shortest line (thick strokes: kLineWidths widths)
    double Tolerance = kMinApprox;  // least simplification tolerance of a centre line
};

// How far a class's analysis has got: the pixels of the parts analysed so
// far, of all its parts' pixels.
using TPartsProgress = std::function<void(int64_t donePixels, int64_t totalPixels)>;

// Finds the shapes of one class given its mask (CV_8U, 255 = ink). The mask
// is cleaned in place. `ink` (CV_8U, nonzero = any class's ink, or empty)
// lets a line continue across a stroke of another colour. Raises ECancelled
// through stop; `progress` hears how far the parts have got; `lines` says
// which straight pieces become lines.
// Text (rows of glyphs) is found first and given as boxes, with its words
// where `text` says so, or left to the other stages with Strokes.
TClassShapes AnalyseClass(cv::Mat& mask, const cv::Mat& ink, const TNoise& noise, const std::stop_token& stop,
                          const TPartsProgress& progress = {}, const TLineRule& lines = {},
                          TTextMode text = TTextMode::Strokes);

// --- Text (Text.cpp, TextReading.cpp) ------------------------------------------------

// In Text.h.

// --- Fitting (Fitting.cpp) ----------------------------------------------------------

// A fitted triangle, quad, circle or ellipse. An ellipse has the semi-axis
// Radius along Angle (degrees from +x toward +y) and Minor across it.
struct TFit {
    enum Kind { Polygon, Circle, Ellipse } Kind = Polygon;
    std::vector<cv::Point2d> Corners;
    cv::Point2d Centre;
    double Radius = 0;
    double Minor = 0;
    double Angle = 0;
    // A quad's corners rounded with this radius (0: sharp).
    double CornerRadius = 0;
};

// A straight line: a point and a unit direction.
struct TLine2 {
    cv::Point2d P, D;
};

// Where two lines meet; none when they are parallel.
std::optional<cv::Point2d> Intersect(const TLine2& a, const TLine2& b);
// The total least-squares line of the points (OpenCV's L2 line fit).
TLine2 FitLine(const std::vector<cv::Point>& points);
double SegmentDistance(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& b);
double PolygonArea(const std::vector<cv::Point2d>& corners);
// The polygon moved outward (away from its centre) by d on every side.
std::vector<cv::Point2d> OffsetPolygon(const std::vector<cv::Point2d>& corners, double d);
// The fit moved by offset.
TFit Moved(TFit fit, cv::Point offset);

// A circle fitted to points.
struct TCircleFit {
    cv::Point2d Centre;
    double Radius = 0;
};
// Kåsa's algebraic circle fit: the least-squares solution of
// x^2 + y^2 + D x + E y + F = 0 over the points; none when they are fewer
// than three or on one line.
std::optional<TCircleFit> KasaCircle(const std::vector<cv::Point2d>& points);
// Kåsa's algebraic circle fit: the least-squares solution of
// x^2 + y^2 + D x + E y + F = 0 over the contour's points, kept when the
// contour is round and every point lies near the circle.
std::optional<TFit> FitCircle(const std::vector<cv::Point>& contour, double area, double perimeter);
// A rectangle with round corners: the contour's smallest bounding
// rectangle, its sides moved in onto the contour's straight parts, with the
// corner radius whose outline lies nearest the contour; kept when every
// point lies near that outline.
std::optional<TFit> FitRoundedBox(const std::vector<cv::Point>& contour, double area);
// Points along a rounded box's outline (a quad fit with a corner radius),
// about a pixel apart.
std::vector<cv::Point2d> RoundedOutline(const TFit& box);
// A direct least-squares ellipse fit of the contour, kept when its area is
// the contour's and every point lies near the ellipse.
std::optional<TFit> FitEllipse(const std::vector<cv::Point>& contour, double area);
// The point of an ellipse fit at parameter t (radians), and the outward
// unit normal there.
cv::Point2d EllipsePoint(const TFit& ellipse, double t);
cv::Point2d EllipseNormal(const TFit& ellipse, double t);
// A circle, triangle, quad, rounded box or ellipse that follows the closed
// contour closely, tried in this order (of the polygons, the one with the
// fewest corners that does).
std::optional<TFit> FitShape(const std::vector<cv::Point>& contour);

// Clears a shape (picture coordinates less offset) from a part's pixels:
// its outline drawn `thickness` wide, or its inside for cv::FILLED.
void EraseShape(cv::Mat& bits, const TFit& fit, cv::Point offset, int thickness);

// --- Assembly (Assembly.cpp) ----------------------------------------------------------

// The counts of a class's shapes at some moment: where a part's begin.
struct TShapeMark {
    size_t Lines = 0, Triangles = 0, Quads = 0;
};

// What every stage of one class reads and writes: the class's ink, the
// shapes found so far, and the stop request.
class TClassWork {
public:
    TClassWork(const cv::Mat& mask, const cv::Mat& ink, const std::stop_token& stop);

    // Whether `share` of the points from a to b lie within kNearInk of the
    // class's ink (or on any class's ink, with `anyInk`).
    bool OnInk(cv::Point2d a, cv::Point2d b, double share = kOnInk, bool anyInk = false) const;
    bool Inside(const cv::Point2d& p) const;
    // The nearest pixel of the picture.
    cv::Point Pixel(const cv::Point2d& p) const;
    // Whether the pixel is the class's (cleaned) ink.
    bool IsInk(cv::Point p) const { return mask_.at<uint8_t>(p.y, p.x) != 0; }
    // Whether the pixel is any class's ink (false without that ink).
    bool IsAnyInk(cv::Point p) const { return !ink_.empty() && ink_.at<uint8_t>(p.y, p.x) != 0; }
    // Whether another class's ink lies within `reach` pixels of the pixel.
    bool NearOtherInk(cv::Point p, int reach) const;
    // Whether the pixel is another class's ink.
    bool IsOtherInk(cv::Point p) const { return !ink_.empty() && ink_.at<uint8_t>(p.y, p.x) != 0 && !IsInk(p); }

    // A part's pixels (at `offset` in the picture) with the gaps that
    // strokes of other classes cut into them closed: their ink where a
    // disc of radius kBridge cannot pass between the part's pixels.
    cv::Mat Bridged(const cv::Mat& bits, cv::Point offset) const;

    // Records a fitted shape (picture coordinates) when it lies on ink.
    bool Record(const TFit& fit, double share = kOnInk);
    // Records a line from a to b unless both are one pixel.
    void RecordLine(cv::Point a, cv::Point b);
    // Records short stroke pieces (about kStrokePiece long) along the points.
    void RecordStroke(const std::vector<cv::Point>& points);

    TShapeMark Mark() const { return {Shapes.Lines.size(), Shapes.Triangles.size(), Shapes.Quads.size()}; }
    const std::stop_token& Stop() const { return stop_; }

    TClassShapes Shapes;
    TLineRule Lines;

private:
    cv::Mat mask_;  // the class's ink
    cv::Mat near_;  // within kNearInk of it
    cv::Mat ink_;   // every class's ink, or empty
    std::stop_token stop_;
};

// The centre line of stroke pieces joined end to end.
struct TStrokeChain {
    std::vector<cv::Point> Ends;    // the pieces' ends, in order
    std::vector<cv::Point> Points;  // every centre line point, in order
    bool Closed = false;            // the last piece ends where the first starts
};

// Stroke pieces in a row that each start where the one before ends (the
// pieces of one stroke) become one chain through their ends and their
// trails (`trails`, one per piece; those of pieces past its end and
// pieces recorded without one have none), closed where the last
// ends where the first starts (the first point is not repeated); the
// pieces left in `strokes` are those that join no other.
std::vector<TStrokeChain> JoinStrokes(std::vector<TSegment>& strokes, const std::vector<std::vector<cv::Point>>& trails = {});

// A line ends on the shape it touches: an end within kReachSide of a side
// of one of the triangles or quads recorded since `from` moves to where the
// line meets that side. Only lines recorded since `from` move. Each end is
// tried against the shapes whose boxes lie near it, or with `everyShape`
// against every shape (the straightforward search, the same ends).
void ReachSides(TClassWork& work, const TShapeMark& from, bool everyShape = false);
// Joins lines that continue one another across what cut them (a crossing
// outline or stroke): same direction, on one line, the gap on ink.
void JoinLines(TClassWork& work);
// The one line that two lines make when they continue one another (the pair
// JoinLines would join), if they do.
std::optional<TSegment> JoinedLine(const TClassWork& work, const TSegment& a, const TSegment& b);

// --- Curves (StrokeChains.cpp, Curves.cpp) ----------------------------------------

// In Curves.h.

// --- Dashes (Dashes.cpp) ------------------------------------------------------------

// In Dashes.h.

// --- Specks (Specks.cpp) -----------------------------------------------------------

// Fills the holes of `bits` (CV_8U, 0/255; 4-connected background parts that
// do not touch the border) smaller than `least` pixels.
void FillSmallHoles(cv::Mat& bits, int least, const std::stop_token& stop = {});
// Clears the 8-connected ink parts of `bits` smaller than `least` pixels.
void DropSmallParts(cv::Mat& bits, int least, const std::stop_token& stop = {});
// A class's mask without its noise: holes below noise.MinHole filled, then
// parts below noise.MinPixels dropped.
void RemoveSpeckles(cv::Mat& mask, const TNoise& noise, const std::stop_token& stop = {});

// --- Parts (Parts.cpp) ---------------------------------------------------------------

// One connected part of a class on a picture of its own.
struct TPart {
    cv::Mat Bits;       // CV_8U, 255 = the part, with kPartPadding of background around
    cv::Point Offset;   // picture position of Bits' top left pixel
    cv::Mat Dist;       // CV_32F distance of each pixel to the background
    double Thickness = 0;  // the largest distance: radius of the widest inscribed circle
    cv::Size Inner;     // the part's own size (padding left out)
    int32_t Holes = 0;  // the background's 4-connected parts it encloses
    int64_t SmallestHole = 0;  // pixels of the smallest of them (0: none)

    // Whether a hole has fewer than `pixels` pixels (filling such holes
    // changes the part).
    bool HasHoleBelow(int64_t pixels) const { return Holes > 0 && SmallestHole < pixels; }

    bool TextLike() const { return Inner.width <= kTextSize && Inner.height <= kTextSize; }
    bool Low() const { return std::min(Inner.width, Inner.height) <= kTextSize; }
    bool Filled() const { return Thickness >= kFilledRadius; }
    bool MayHaveOutlines() const { return std::max(Inner.width, Inner.height) > kOutlineSize; }
};

// A connected part's size and box.
struct TPartBox {
    cv::Rect Box;
    int32_t Pixels = 0;
};

// The connected parts of `bits` (CV_8U, nonzero pixels; connectivity 4 or
// 8): `labels` (CV_32S) gets each pixel's part, 0 for none, and the result
// each part's size and box (entry 0 is empty). The parts are numbered as
// OpenCV's connectedComponents numbers them, but found from runs of pixels
// on the calling thread: OpenCV's statistics cost about a kilobyte per part
// (a gigabyte for the million pinholes of a checkerboard), and its parallel
// labelling of many small pictures costs more in starting threads than in
// labelling.
std::vector<TPartBox> LabelParts(const cv::Mat& bits, int connectivity, cv::Mat& labels);
// The closing of `bits` (CV_8U) by a disc of the radius (OpenCV's ellipse),
// as cv::morphologyEx gives it, worked out in bands of rows around the
// set pixels only, so that a thin diagonal stroke costs its length.
cv::Mat CloseNear(const cv::Mat& bits, int radius);
// The contours of the holes of `bits` (CV_8U), as cv::findContours's
// two-level search (RETR_CCOMP, every point) gives them and in its order,
// but from its list search (RETR_LIST): the two-level one's cost grows
// with the square of the contours, the list's with the pixels.
std::vector<std::vector<cv::Point>> HoleContours(const cv::Mat& bits);
// Whether `bits` (CV_8U) has holes: 4-connected parts of its background
// that do not reach its border. Costs its runs, not its labels.
bool HasHoles(const cv::Mat& bits);
// The part with its distances (OpenCV's 5x5 chamfer approximation of the
// Euclidean distance) and holes.
TPart MeasurePart(cv::Mat bits, cv::Point offset);
// Calls `analyse` with each 8-connected part of the mask in label order,
// and `progress` (if any) after each. Raises ECancelled through stop before
// each part.
void ForEachPart(const cv::Mat& mask, const std::stop_token& stop, const std::function<void(const TPart&)>& analyse,
                 const TPartsProgress& progress = {});

// --- Arrow heads and filled areas (Areas.cpp) ---------------------------------------------

// Joins the pieces of a class's ink that strokes of other classes cut
// apart or notch (grid lines drawn over bars or across their edges, ticks
// drawn into them): the other classes' ink (`ink`, nonzero) in gaps up to
// kCutGap * 2 wide within the class's ink becomes the class's too, where
// the gap reaches kCutDeep into a filled area or, across a stroke, joins
// two of the class's parts beside the paper (a crossing line keeps its
// cut; BridgeStrokes in Areas.cpp says when). The other class keeps its ink.
void BridgeCutAreas(cv::Mat& mask, const cv::Mat& ink, const std::stop_token& stop = {});

// The median radius of the ridge pixels of a distance map (no neighbour
// farther from the edge): about half the width of most strokes of a part.
double RidgeRadius(const cv::Mat& dist);
// Small filled triangles on a part of thin strokes, recorded as arrows'
// heads and cleared from `rest`; false when there are none.
bool FindArrowHeads(const TPart& part, cv::Mat& rest, TClassWork& work);
// A filled part without holes (or with only small ones, kAreaHoleShare)
// recorded as one triangle, quad or circle
// (its corners sharp, unlike those of its core); false when it is none.
bool FitWholeArea(const TPart& part, TClassWork& work);
// The filled areas of a part: thick closed outlines on their centre line,
// shapes fitted to the boundaries of the rest or strokes around them, then
// thin outlines joined to them. Their pixels are cleared from `rest`.
void FindFilledAreas(const TPart& part, cv::Mat& rest, TClassWork& work);
// The class's markers (Markers.cpp: small parts alike and apart, as a
// plot's markers are, kMarkerRepeat or more) recorded as their shapes; the
// class's ink without them (`mask` itself when there are none).
cv::Mat FindMarkers(const cv::Mat& mask, TClassWork& work);

// --- Outlines (Outlines.cpp) ----------------------------------------------------------

// Stroke width across the outline around a hole: the median run of ink
// outward from the hole's sides.
double RingWidth(const cv::Mat& bits, const TFit& hole);
// Closed outlines: a hole of `bits` of a triangle's, quad's or circle's
// shape gives that shape on the centre line of the stroke around it (boxes
// split by dividers as one box and lines); the outline's pixels are cleared
// from `rest`. Offset: the picture position of the bits' top left pixel.
void FindOutlines(const cv::Mat& bits, cv::Mat& rest, cv::Point offset, TClassWork& work);
// Which outlines FindOutlines looks for besides.
struct TOutlineSearch {
    double Widest = kMaxRing;  // the widest ring taken
    bool Cut = true;  // also the outlines that strokes cut or split
};
// The same for the outlines `search` names, skipping the holes mostly
// inside `explained` (CV_8U, bits' size: the insides of outlines recorded
// before), to which the insides of the outlines it records are added.
void FindOutlines(const cv::Mat& bits, cv::Mat& rest, cv::Point offset, TClassWork& work, cv::Mat& explained,
                  const TOutlineSearch& search);

// --- Skeleton (Thinning.cpp, Skeleton.cpp, CentreLines.cpp) -----------------------------

// In Skeleton.h.

}  // namespace shapetrace::clean

/*
 * Builds synthetic pictures together with the exact list of shapes drawn in them, from a family
 * and a seed. MakeScene seeds one Random, picks size and paper, and hands the picture to the
 * family's Place function, which mostly proposes random candidates, drops those that leave the
 * picture or come too near others, and draws and records the rest. Layout holds the footprints
 * that keep items apart. The ink mask is taken from the clean picture, before Damaged adds blur,
 * uneven light, noise or JPEG loss. All draws come from one generator, so adding, dropping or
 * reordering a draw changes what follows for the same seed.
 */
#include "Scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace groundtruth {

namespace {

// Draws from the generator's raw output only, so a seed gives the same
// scene whichever standard library built the program.
class Random {
public:
    // The engine takes 32 bits of seed, so the high half is folded into the low one and both
    // halves count.
    explicit Random(uint64_t seed) : engine_(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32))) {}
    // The remainder of the raw output: Int(3, 6) is 3 plus the output modulo 4. `lo` must not
    // exceed `hi`, since a count of 0 would divide by zero.
    int Int(int lo, int hi) {  // lo..hi inclusive
        return lo + static_cast<int>(engine_() % static_cast<uint32_t>(hi - lo + 1));
    }
    // The divisor is 2 to the 32nd, one more than the largest output, so the fraction stays below
    // 1.
    double Real(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }
    // Takes one draw whatever `p` is, so changing a probability does not by itself shift the draws
    // that follow.
    bool Chance(double p) { return Real(0, 1) < p; }
    size_t Index(size_t count) { return static_cast<size_t>(Int(0, static_cast<int>(count) - 1)); }  // count > 0
    uint32_t Raw() { return engine_(); }

private:
    std::mt19937 engine_;
};

// How shapes are drawn: crisp or anti-aliased.
struct Style {
    // LINE_8 leaves pixels of the full colour or none; LINE_AA blends the edges with the paper.
    int LineType = cv::LINE_8;
    double Dash = 8;  // the length of a dashed shape's dashes (0: dotted)
};

std::vector<cv::Point> Rounded(const std::vector<cv::Point2d>& points) {
    std::vector<cv::Point> out;
    for (const cv::Point2d& p : points) out.emplace_back(cvRound(p.x), cvRound(p.y));
    return out;
}

// A dashed stroke from `a` to `b`: dashes of `dash` px (dots for a dash of
// 0) with a dash at either end, the gaps evened out between them.
void DrawDashed(cv::Mat& image, cv::Point2d a, cv::Point2d b, int width, double dash, const cv::Scalar& colour,
                const Style& style) {
    // The gap is first guessed from the dash, then the count is fixed and the spacing stretched so
    // that the last dash ends at `b`.
    const double length = cv::norm(b - a);
    // For a dash of 8 the gap is 4.8 and the period 12.8; dots of a stroke 2 px wide repeat every
    // 7 px.
    const double period = dash > 0 ? dash + std::max(3.0, dash * 0.6) : 2.0 * width + 3;
    // At least two, which also keeps the division below from being by zero. A length of 100 with
    // dashes of 8 gives floor(92 / 12.8) + 1 = 8 dashes.
    const int count = std::max(2, static_cast<int>(std::floor((length - dash) / period)) + 1);
    // With those 8 dashes the step is 92 / 7, so the last one starts at 92 and ends at 100.
    const double step = (length - dash) / (count - 1);
    // The floor on the length keeps a stroke whose ends coincide from dividing by zero.
    const cv::Point2d along = (b - a) / std::max(length, 1e-9);
    for (int k = 0; k < count; ++k) {
        const cv::Point2d from = a + along * (k * step);
        if (dash > 0)
            cv::line(image, Rounded({from})[0], Rounded({from + along * dash})[0], colour, width, style.LineType);
        else
            cv::circle(image, Rounded({from})[0], std::max(1, (width + 1) / 2), colour, cv::FILLED, style.LineType);
    }
}

// Draws the shape; `grow` widens every stroke by that many pixels on each
// side (the footprint that keeps other shapes apart). A dashed shape's
// strokes are dashes of `style.Dash` px (0: dots).
void DrawShape(cv::Mat& image, const TrueShape& shape, const cv::Scalar& colour, const Style& style, int grow = 0) {
    // Growing adds to both sides of the centre line, hence twice `grow`.
    const int thickness = shape.Width + 2 * grow;
    // A footprint (grow > 0) is drawn solid even for a dashed shape, so that nothing gets placed
    // in the gaps. Circles have no corner points to dash between and filled shapes have no stroke.
    if (shape.Dashed && grow == 0 && shape.Kind != TrueKind::Circle && !shape.Filled) {
        // A line has one side; another kind is closed back to its first point by the modulo below.
        const size_t n = shape.Points.size(), sides = shape.Kind == TrueKind::Line ? 1 : n;
        for (size_t k = 0; k < sides; ++k)
            DrawDashed(image, shape.Points[k], shape.Points[(k + 1) % n], std::max(1, thickness), style.Dash, colour,
                       style);
        return;
    }
    switch (shape.Kind) {
        case TrueKind::Line:
            cv::line(image, Rounded(shape.Points)[0], Rounded(shape.Points)[1], colour, std::max(1, thickness),
                     style.LineType);
            break;
        case TrueKind::Quad:
        case TrueKind::Triangle: {
            const std::vector<cv::Point> corners = Rounded(shape.Points);
            // In a footprint both steps run: the fill covers the inside and the thick stroke adds
            // the margin around it.
            if (shape.Filled || grow > 0)
                cv::fillConvexPoly(image, corners, colour, style.LineType);
            if (!shape.Filled || grow > 0)
                cv::polylines(image, corners, true, colour, std::max(1, thickness), style.LineType);
            break;
        }
        case TrueKind::Circle: {
            const cv::Point centre(cvRound(shape.Center.x), cvRound(shape.Center.y));
            const int radius = cvRound(shape.Radius);
            // A filled circle has no stroke to widen, so its radius grows instead; an outlined one
            // is filled to its centre line and the ring below adds the margin.
            if (shape.Filled || grow > 0)
                cv::circle(image, centre, radius + (shape.Filled ? grow : 0), colour, cv::FILLED, style.LineType);
            if (!shape.Filled)
                cv::circle(image, centre, radius, colour, std::max(1, thickness), style.LineType);
            break;
        }
        case TrueKind::Ellipse: {
            const cv::Point centre(cvRound(shape.Center.x), cvRound(shape.Center.y));
            const cv::Size axes(cvRound(shape.Radius), cvRound(shape.MinorRadius));
            // As for the circle: both half axes grow when the ellipse is filled, and the stroke
            // grows when it is not.
            if (shape.Filled || grow > 0)
                cv::ellipse(image, centre, axes + cv::Size(shape.Filled ? grow : 0, shape.Filled ? grow : 0),
                            shape.Angle, 0, 360, colour, cv::FILLED, style.LineType);
            if (!shape.Filled)
                cv::ellipse(image, centre, axes, shape.Angle, 0, 360, colour, std::max(1, thickness), style.LineType);
            break;
        }
        case TrueKind::Arc: {
            // An arc is not filled even in a footprint, so other shapes may be placed in its bend.
            const int radius = cvRound(shape.Radius);
            cv::ellipse(image, cv::Point(cvRound(shape.Center.x), cvRound(shape.Center.y)), cv::Size(radius, radius), 0,
                        shape.Start, shape.End, colour, std::max(1, thickness), style.LineType);
            break;
        }
        case TrueKind::Rounded:
        case TrueKind::Curve: {
            const std::vector<cv::Point> points = Rounded(OutlineOf(shape));
            // A rounded box is a closed outline that can be filled; a curve is an open stroke.
            const bool closed = shape.Kind == TrueKind::Rounded;
            if (closed && (shape.Filled || grow > 0))
                cv::fillPoly(image, std::vector<std::vector<cv::Point>>{points}, colour, style.LineType);
            if (!shape.Filled || grow > 0)
                cv::polylines(image, points, closed, colour, std::max(1, thickness), style.LineType);
            break;
        }
        case TrueKind::Text:  // drawn as a label; its footprint is its box
            if (grow > 0) cv::fillConvexPoly(image, Rounded(shape.Points), colour);
            break;
    }
}

// Twice the signed area of the triangle o, a, b. With y pointing down, a positive value means a
// clockwise turn on the screen: (0,0), (1,0), (0,1) gives 1.
double Cross(const cv::Point2d& o, const cv::Point2d& a, const cv::Point2d& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// A convex polygon whose corners a person (and a detector) can tell apart:
// every side at least `minSide` long and every inner angle between 35 and
// 150 degrees.
bool WellShaped(const std::vector<cv::Point2d>& corners, double minSide) {
    // Walks the corners once, testing the side that leaves the corner, the direction of the turn
    // and the inner angle.
    const size_t n = corners.size();
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const cv::Point2d& prev = corners[(i + n - 1) % n];
        const cv::Point2d& here = corners[i];
        const cv::Point2d& next = corners[(i + 1) % n];
        if (cv::norm(next - here) < minSide) return false;
        const double turn = Cross(prev, here, next);
        // Convex means that all turns go the same way. A straight corner has a turn of 0 and
        // counts as -1 here, but its angle of 180 degrees is refused below.
        const int s = turn > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
        const cv::Point2d a = prev - here, b = next - here;
        // The clamp matters because rounding can push the cosine slightly past 1, where acos has
        // no value.
        const double angle = std::acos(std::clamp(a.dot(b) / (cv::norm(a) * cv::norm(b)), -1.0, 1.0)) * 180 /
                             std::numbers::pi;
        if (angle < 35 || angle > 150) return false;
    }
    return true;
}

// Corners around a centre at evenly spread angles with some jitter.
std::vector<cv::Point2d> PolygonAround(Random& random, cv::Point2d centre, double radius, int corners,
                                       double jitterDegrees) {
    // The corners come in order around the centre, four of them 90 degrees apart give or take
    // twice the jitter. This does not make the polygon convex, so callers test the result with
    // WellShaped.
    const double start = random.Real(0, 360);
    std::vector<cv::Point2d> out;
    for (int k = 0; k < corners; ++k) {
        const double angle = (start + 360.0 * k / corners + random.Real(-jitterDegrees, jitterDegrees)) *
                             std::numbers::pi / 180;
        const double r = radius * random.Real(0.7, 1.0);
        // Whole pixels, so that the recorded corners are the ones drawn.
        out.emplace_back(std::round(centre.x + r * std::cos(angle)), std::round(centre.y + r * std::sin(angle)));
    }
    return out;
}

// Rounding the corners moves a turned rectangle slightly off its right angles; the rounded corners
// are what is drawn and recorded.
std::vector<cv::Point2d> RectangleCorners(cv::Point2d centre, double w, double h, double degrees) {
    cv::Point2f corners[4];
    cv::RotatedRect(cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)),
                    cv::Size2f(static_cast<float>(w), static_cast<float>(h)), static_cast<float>(degrees))
        .points(corners);
    std::vector<cv::Point2d> out;
    for (const cv::Point2f& p : corners) out.emplace_back(std::round(p.x), std::round(p.y));
    return out;
}

// A mask of part of the picture: `Mask` covers `Area`.
struct Patch {
    // In picture coordinates, clipped to the picture.
    cv::Rect Area;
    // As large as the area, with its pixel (0, 0) at the area's top left corner; non-zero where
    // the item claims room.
    cv::Mat Mask;
};

// The near limits are inclusive and the far ones exclusive, as for pixel indices. An empty list of
// points passes.
bool Inside(cv::Size size, const std::vector<cv::Point2d>& points, double margin) {
    return std::all_of(points.begin(), points.end(), [&](const cv::Point2d& p) {
        return p.x >= margin && p.y >= margin && p.x < size.width - margin && p.y < size.height - margin;
    });
}

// The shape with every stroke grown by `gap` pixels on each side (filled
// shapes and outlines alike cover their inside), over the part of the
// picture it can reach.
Patch Footprint(cv::Size size, const TrueShape& shape, int gap) {
    // Half the stroke, rounded up, is added to the gap, and DrawShape then widens by this on both
    // sides. As two footprints may not overlap, both gaps count: with 8 each, strokes stay at
    // least 16 px apart.
    const int grow = gap + (shape.Width + 1) / 2;
    // These kinds are described by a centre and radii; the others are bounded by their points.
    const bool round = shape.Kind == TrueKind::Circle || shape.Kind == TrueKind::Ellipse || shape.Kind == TrueKind::Arc;
    // Covers an ellipse turned by any angle, whichever of its half axes is the longer.
    const double r = std::max(shape.Radius, shape.MinorRadius);
    cv::Rect2d bounds = round ? cv::Rect2d(shape.Center - cv::Point2d(r, r), cv::Size2d(2 * r, 2 * r))
                              : cv::Rect2d(shape.Points[0], shape.Points[0]);
    // The size of 1 px is needed, since OpenCV leaves an empty rectangle out of a union.
    for (const cv::Point2d& p : shape.Points) bounds |= cv::Rect2d(p, cv::Size2d(1, 1));
    // Room for the grown stroke on all sides of the bounds, plus a little for rounding.
    const int reach = grow + shape.Width + 2;
    const cv::Rect area = cv::Rect(cvFloor(bounds.x) - reach, cvFloor(bounds.y) - reach,
                                   cvCeil(bounds.width) + 2 * reach + 1, cvCeil(bounds.height) + 2 * reach + 1) &
                          cv::Rect(cv::Point(0, 0), size);
    // A copy moved into the area's own coordinates, so the mask needs no more memory than the part
    // of the picture that matters.
    TrueShape moved = shape;
    const cv::Point2d offset(area.x, area.y);
    for (cv::Point2d& p : moved.Points) p -= offset;
    moved.Center -= offset;
    Patch patch{area, cv::Mat(area.size(), CV_8U, cv::Scalar(0))};
    DrawShape(patch.Mask, moved, cv::Scalar(255), Style{}, grow);
    return patch;
}

// Compares pixels only where the two areas meet, each mask read in its own coordinates.
bool Overlap(const Patch& a, const Patch& b) {
    const cv::Rect common = a.Area & b.Area;
    // Areas that do not meet are settled here, before a mask is cut to an empty part.
    if (common.empty()) return false;
    cv::Mat both;
    cv::bitwise_and(a.Mask(common - a.Area.tl()), b.Mask(common - b.Area.tl()), both);
    return cv::countNonZero(both) != 0;
}

// Both footprints over the area that holds both.
Patch Joined(const Patch& a, const Patch& b) {
    // The joined area may include ground that neither item covers; it stays zero in the mask.
    const cv::Rect area = a.Area | b.Area;
    Patch out{area, cv::Mat(area.size(), CV_8U, cv::Scalar(0))};
    for (const Patch* p : {&a, &b}) {
        // A view into `out`, so the OR below writes through to the joined mask.
        cv::Mat part = out.Mask(p->Area - area.tl());
        part |= p->Mask;
    }
    return out;
}

// The footprints of what is placed, one per item in placing order, so a
// new item may be allowed to meet chosen earlier ones and no other.
class Layout {
public:
    // `except` holds indices as Take returned them. The patches are tested one after another,
    // which suits the few dozen items of a scene.
    bool Fits(const Patch& footprint, std::initializer_list<size_t> except = {}) const {
        for (size_t i = 0; i < taken_.size(); ++i)
            if (std::find(except.begin(), except.end(), i) == except.end() && Overlap(footprint, taken_[i]))
                return false;
        return true;
    }
    // Nothing is removed later, so the returned index stays good for the life of the layout.
    size_t Take(Patch footprint) {
        taken_.push_back(std::move(footprint));
        return taken_.size() - 1;
    }

private:
    std::vector<Patch> taken_;
};

// A solid rectangle with `gap` added on all four sides: first moved up and left by the gap, then
// enlarged by twice as much.
Patch Box(cv::Size size, cv::Rect rect, int gap) {
    rect -= cv::Point(gap, gap);
    rect += cv::Size(2 * gap, 2 * gap);
    rect &= cv::Rect(cv::Point(0, 0), size);
    return Patch{rect, cv::Mat(rect.size(), CV_8U, cv::Scalar(255))};
}

// Projects the point onto the line and clamps to the ends, so beyond an end the distance is to
// that end. A segment of no length is treated as the point `a`.
double SegmentDistance(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& b) {
    const cv::Point2d d = b - a;
    const double length2 = d.dot(d);
    const double t = length2 > 0 ? std::clamp((p - a).dot(d) / length2, 0.0, 1.0) : 0.0;
    return cv::norm(p - (a + t * d));
}

// The straight pieces of a line or polygon outline.
std::vector<std::pair<cv::Point2d, cv::Point2d>> Sides(const TrueShape& shape) {
    // A circle has no sides. All kinds other than lines and circles are read as closed polygons,
    // so a curve or an arc does not belong here.
    std::vector<std::pair<cv::Point2d, cv::Point2d>> out;
    const size_t n = shape.Points.size();
    if (shape.Kind == TrueKind::Line) out.emplace_back(shape.Points[0], shape.Points[1]);
    else if (shape.Kind != TrueKind::Circle)
        for (size_t k = 0; k < n; ++k) out.emplace_back(shape.Points[k], shape.Points[(k + 1) % n]);
    return out;
}

// Distance from a point to the shape's centre line.
double OutlineDistance(const TrueShape& shape, const cv::Point2d& p) {
    if (shape.Kind == TrueKind::Circle) return std::abs(cv::norm(p - shape.Center) - shape.Radius);
    // Stays infinite for a shape without sides, which then counts as far from everything.
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [a, b] : Sides(shape)) best = std::min(best, SegmentDistance(p, a, b));
    return best;
}

// The ends of each segment must lie on different sides of the other. Parallel segments, and
// segments lying on one line, do not count as crossing.
bool SegmentsCross(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c, const cv::Point2d& d) {
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// The sign of the dot product is dropped, so the result runs from 0 to 90 and the direction in
// which a side is listed does not matter.
double DegreesBetween(const cv::Point2d& u, const cv::Point2d& v) {
    const double c = std::abs(u.dot(v)) / (cv::norm(u) * cv::norm(v));
    return std::acos(std::clamp(c, 0.0, 1.0)) * 180 / std::numbers::pi;
}

// Whether two outlines (or lines) cross cleanly, so that each keeps its
// corners and ends to itself: they meet, each crossing is at 40 degrees or
// steeper, and no corner or end of one comes within `margin` of the other.
// With `touching`, `a` is a line whose first end rests on `b`'s stroke.
bool CrossCleanly(const TrueShape& a, const TrueShape& b, double margin, bool touching = false) {
    // Two rings are refused outright: neither has sides for the angle test below.
    if (a.Kind == TrueKind::Circle && b.Kind == TrueKind::Circle) return false;
    // The resting end lies on the other's stroke by design and would fail the distance test, so it
    // is skipped.
    for (size_t k = touching ? 1 : 0; k < a.Points.size(); ++k)
        if (OutlineDistance(b, a.Points[k]) < margin) return false;
    // Holds for a touching line too: it may not rest near a corner of the other shape.
    for (const cv::Point2d& p : b.Points)
        if (OutlineDistance(a, p) < margin) return false;
    if (a.Kind == TrueKind::Circle || b.Kind == TrueKind::Circle) {
        // From here on it does not matter which of the two is the ring.
        const TrueShape& circle = a.Kind == TrueKind::Circle ? a : b;
        const TrueShape& other = a.Kind == TrueKind::Circle ? b : a;
        bool meets = touching;
        for (const auto& [p, q] : Sides(other)) {
            const double nearest = SegmentDistance(circle.Center, p, q);
            if (std::abs(nearest - circle.Radius) < margin) return false;  // grazes the ring
            const double farthest = std::max(cv::norm(p - circle.Center), cv::norm(q - circle.Center));
            // The side passes within the radius and has an end beyond it, so it cuts the ring once
            // or twice. A side wholly inside or wholly outside is no crossing.
            if (nearest < circle.Radius && farthest > circle.Radius) {
                // The crossing's angle with the ring's tangent.
                const double lineDistance = std::abs(Cross(p, q, circle.Center)) / cv::norm(q - p);
                // A line at distance d from the centre meets the ring's tangent at an angle whose
                // cosine is d over the radius. For 40 degrees and a radius of 100 it may pass no
                // more than 76.6 px from the centre.
                if (lineDistance > circle.Radius * std::cos(40 * std::numbers::pi / 180)) return false;
                meets = true;
            }
        }
        return meets;
    }
    // A line resting on the stroke already meets it; otherwise at least one proper crossing is
    // required.
    bool meets = touching;
    for (const auto& [p, q] : Sides(a))
        for (const auto& [r, s] : Sides(b))
            if (SegmentsCross(p, q, r, s)) {
                if (DegreesBetween(q - p, s - r) < 40) return false;
                meets = true;
            }
    return meets;
}

// Black in six of ten draws, else a random mix with no channel above 120, which keeps it well
// apart from light paper.
cv::Scalar DarkColour(Random& random) {
    if (random.Chance(0.6)) return cv::Scalar(0, 0, 0);
    return cv::Scalar(random.Int(0, 120), random.Int(0, 120), random.Int(0, 120));
}

// A saturated colour far from white and from the paper.
cv::Scalar FillColour(Random& random) {
    // Listed as red, green, blue. The range 0 to 7 of the draw below has to follow the number of
    // entries.
    static constexpr int kPalette[][3] = {{200, 40, 40},  {40, 160, 40}, {40, 60, 200}, {220, 180, 20},
                                          {160, 40, 160}, {20, 150, 170}, {90, 90, 90}, {230, 110, 20}};
    const auto& c = kPalette[random.Int(0, 7)];
    return cv::Scalar(c[2], c[1], c[0]);  // BGR
}

// One shape per 40000 pixels, within 4 and 24: a picture of 800 by 600 gets 12, the smallest of
// 300 by 300 gets 4 and the largest of 1200 by 1200 gets 24.
int ShapeBudget(cv::Size size) { return std::clamp(size.area() / 40000, 4, 24); }

// One candidate outline or filled shape of the drawing family's kinds
// around `centre`.
// Strokes from 1 to 6 px wide unless `widths` says otherwise.
struct Widths {
    // Both inclusive; Least must not exceed Most.
    int Least = 1, Most = 6;
};

// Proposes a candidate without looking at the picture's edges or at other shapes; the caller must
// test it with Acceptable.
TrueShape RandomShape(Random& random, cv::Size size, bool filled, cv::Point2d centre, Widths widths = {}) {
    const int lo = std::min(size.width, size.height);
    TrueShape shape;
    shape.Filled = filled;
    // Filled shapes carry a width of 0, which later code relies on for margins and footprints.
    shape.Width = filled ? 0 : random.Int(widths.Least, widths.Most);
    // An outline draws from eight numbers, three of which (5 to 7) are lines. A filled shape draws
    // from six, and both 4 and 5 end in the default case as circles.
    const int pick = random.Int(0, filled ? 5 : 7);
    if (!filled && pick >= 5) {  // lines: a third of them axis-aligned
        const double length = random.Real(30, lo * 0.7);
        double angle = random.Real(0, std::numbers::pi);
        if (random.Chance(0.35)) angle = random.Chance(0.5) ? 0 : std::numbers::pi / 2;
        // Half the line, rounded and then laid off both ways, so the ends are whole pixels when
        // the centre is.
        const cv::Point2d d(std::round(length / 2 * std::cos(angle)), std::round(length / 2 * std::sin(angle)));
        shape.Kind = TrueKind::Line;
        shape.Points = {centre - d, centre + d};
        return shape;
    }
    // A quarter of the shorter side, but no more than 150. Pictures are at least 300 px each way,
    // so the upper limit is 75 or more.
    const double reach = random.Real(25, std::min(150.0, lo / 4.0));
    switch (pick) {
        case 0:  // axis-aligned rectangle
            shape.Kind = TrueKind::Quad;
            shape.Points = RectangleCorners(centre, random.Real(30, 2 * reach), random.Real(30, 2 * reach), 0);
            break;
        case 1:  // rotated rectangle
            shape.Kind = TrueKind::Quad;
            shape.Points = RectangleCorners(centre, random.Real(30, 2 * reach), random.Real(30, 2 * reach),
                                            random.Real(10, 80));
            break;
        case 2:  // general convex quad
            shape.Kind = TrueKind::Quad;
            // May come out not convex or with short sides; WellShaped sorts those out later.
            shape.Points = PolygonAround(random, centre, reach, 4, 25);
            break;
        case 3:
            shape.Kind = TrueKind::Triangle;
            shape.Points = PolygonAround(random, centre, reach, 3, 25);
            break;
        default:
            shape.Kind = TrueKind::Circle;
            shape.Center = centre;
            shape.Radius = std::round(random.Real(12, std::min(120.0, reach)));
            // Keeps a hole in a small ring: with a radius of 12 a stroke of 6 is cut to 4.
            shape.Width = filled ? 0 : std::min(shape.Width, static_cast<int>(shape.Radius / 3));
            break;
    }
    return shape;
}

// Whole pixels at least 20 px from the edges, so the picture must be larger than 40 px each way.
cv::Point2d RandomCentre(Random& random, cv::Size size) {
    return cv::Point2d(random.Int(20, size.width - 20), random.Int(20, size.height - 20));
}

// Inside the picture, well shaped, and clear of everything placed but the
// shapes in `except`.
bool Acceptable(const TrueShape& shape, cv::Size size, const Layout& layout, int gap,
                std::initializer_list<size_t> except = {}) {
    // The cheap tests come first; drawing a footprint and comparing it with those already placed
    // is the costly part.
    if (shape.Kind == TrueKind::Circle) {
        if (!Inside(size, {shape.Center}, shape.Radius + shape.Width + 3)) return false;
    } else {
        if (!Inside(size, shape.Points, shape.Width + 3)) return false;
        // A line has no corners to judge, so it is left out of this test.
        if (shape.Kind != TrueKind::Line && !WellShaped(shape.Points, 25)) return false;
    }
    return layout.Fits(Footprint(size, shape, gap), except);
}

cv::Point2d Snapped(const cv::Point2d& p) { return {std::round(p.x), std::round(p.y)}; }
// The vector must not be zero.
cv::Point2d Unit(const cv::Point2d& v) { return v / cv::norm(v); }
// A quarter turn that keeps the length: (1, 0) becomes (0, 1), which points down on the screen.
cv::Point2d Perpendicular(const cv::Point2d& v) { return {-v.y, v.x}; }

// A point on the shape's centre line with the direction of the outline
// there.
std::pair<cv::Point2d, cv::Point2d> PointOn(Random& random, const TrueShape& shape) {
    if (shape.Kind == TrueKind::Circle) {
        const double angle = random.Real(0, 2 * std::numbers::pi);
        const cv::Point2d radial(std::cos(angle), std::sin(angle));
        // The tangent of a ring is its radius turned by a quarter.
        return {shape.Center + radial * shape.Radius, Perpendicular(radial)};
    }
    const auto sides = Sides(shape);
    const auto& [a, b] = sides[random.Index(sides.size())];
    // From the middle part of a side, so that what crosses here stays away from the corners.
    return {a + (b - a) * random.Real(0.3, 0.7), Unit(b - a)};
}

// A line or outline that crosses `other`, or a line that ends on its
// stroke (then its first end is the one resting there).
struct Crossing {
    TrueShape Shape;
    bool Touches = false;
};

Crossing CrossingShape(Random& random, cv::Size size, const TrueShape& other, Widths widths = {}) {
    // Starts from a point on the other's outline and builds the new shape through it. The result
    // is a proposal: CrossCleanly and Acceptable decide whether it may stay.
    const auto [at, along] = PointOn(random, other);
    if (random.Chance(0.3)) {  // another outline (or line) over this one
        // The centre is near the outline, but nothing here makes the new shape actually cross it.
        const cv::Point2d centre = Snapped(at + cv::Point2d(random.Real(-60, 60), random.Real(-60, 60)));
        return {RandomShape(random, size, false, centre, widths), false};
    }
    const double sideways = random.Chance(0.5) ? 1 : -1;
    // Begins at 45 degrees, a little above the 40 that CrossCleanly asks for, which leaves room
    // for rounding the ends to whole pixels.
    const double angle = random.Real(45, 90) * std::numbers::pi / 180;
    const cv::Point2d normal = Perpendicular(along) * sideways;
    // Both parts are unit vectors at right angles, so this is a unit vector too, and lengths along
    // it are in pixels.
    const cv::Point2d direction = along * std::cos(angle) + normal * std::sin(angle);
    const double length = random.Real(40, std::min(size.width, size.height) * 0.6);
    Crossing out;
    out.Shape.Kind = TrueKind::Line;
    out.Shape.Width = random.Int(widths.Least, widths.Most);
    if (random.Chance(0.3)) {  // a T: the line starts where it meets the other's stroke
        // Moves from the centre line to the outer side of the stroke. Slanting takes longer: for a
        // stroke of 4 px at 45 degrees it is 2 / 0.707 = 2.8 px. The divisor is the sine of the
        // angle, at least 0.7.
        const cv::Point2d end = at + direction * (other.Width / 2.0 / direction.dot(normal));
        out.Shape.Points = {Snapped(end), Snapped(end + direction * length)};
        out.Touches = true;
    } else {
        // The crossing falls between a quarter and three quarters of the line, so both ends stick
        // out.
        const double before = random.Real(0.25, 0.75) * length;
        out.Shape.Points = {Snapped(at - direction * before), Snapped(at + direction * (length - before))};
    }
    return out;
}

// The stroke drawn for a line whose true first or last end is where its
// ink ends (a round cap reaches half the width past the centre line's end);
// its other ends are ends of the centre line.
TrueShape Inset(TrueShape line, bool first, bool last) {
    // A stroke 5 px wide is pulled back by 2 px and one of 1 px not at all. The line is a copy:
    // callers draw it and record the one they passed in.
    const cv::Point2d d = Unit(line.Points[1] - line.Points[0]) * (std::max(0, line.Width - 1) / 2.0);
    if (first) line.Points[0] += d;
    if (last) line.Points[1] -= d;
    return line;
}

// Outlines and lines: most apart from the rest, some crossing an earlier
// shape (an X, a line through a side, overlapping outlines) or ending on it.
std::vector<TrueShape> PlaceDrawing(Random& random, cv::Mat& picture, const Style& style, Widths widths = {}) {
    constexpr int kGap = 8;
    const cv::Size size = picture.size();
    // A footprint is taken for each recorded shape, in the same order, so one index serves both
    // `layout` and `shapes`.
    Layout layout;
    std::vector<TrueShape> shapes;
    const int budget = ShapeBudget(size);
    // The cap on attempts ends the loop when the picture is too full; the result may then hold
    // fewer shapes than the budget.
    for (int attempt = 0; attempt < 100 * budget && static_cast<int>(shapes.size()) < budget; ++attempt) {
        if (!shapes.empty() && random.Chance(0.2)) {
            const size_t crossed = random.Index(shapes.size());
            // Refers into `shapes`, so it must not be used once a new shape has been appended.
            const TrueShape& other = shapes[crossed];
            Crossing candidate = CrossingShape(random, size, other, widths);
            // Room beyond both strokes: for widths of 3 and 4 a corner or end stays 17 px from the
            // other shape.
            const double margin = 10 + candidate.Shape.Width + other.Width;
            // The crossed shape alone is exempt from the overlap test, so a third shape near the
            // crossing still refuses the candidate.
            if (!Acceptable(candidate.Shape, size, layout, kGap, {crossed})) continue;
            if (!CrossCleanly(candidate.Shape, other, margin, candidate.Touches)) continue;
            layout.Take(Footprint(size, candidate.Shape, kGap));
            // Only the ink is pulled back, so that its round cap ends at the true end; the shape
            // recorded below keeps the end where it was.
            DrawShape(picture, candidate.Touches ? Inset(candidate.Shape, true, false) : candidate.Shape, DarkColour(random), style);
            shapes.push_back(std::move(candidate.Shape));
            continue;
        }
        TrueShape shape = RandomShape(random, size, false, RandomCentre(random, size), widths);
        if (!Acceptable(shape, size, layout, kGap)) continue;
        layout.Take(Footprint(size, shape, kGap));
        DrawShape(picture, shape, DarkColour(random), style);
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// A filled quad or triangle built on the outer side of one of `other`'s
// sides, along all of it or part of it: the two touch along that edge and
// do not overlap (both are convex).
std::optional<TrueShape> NeighbourShape(Random& random, const TrueShape& other) {
    // Other kinds have no straight side to build on; the caller then tries again.
    if (other.Kind != TrueKind::Quad && other.Kind != TrueKind::Triangle) return std::nullopt;
    const auto sides = Sides(other);
    const auto& [a, b] = sides[random.Index(sides.size())];
    const double length = cv::norm(b - a);
    // A shorter side would leave too little common edge.
    if (length < 40) return std::nullopt;
    // The mean of the corners, which lies inside a convex shape and so tells the outer side from
    // the inner one.
    cv::Point2d centroid(0, 0);
    for (const cv::Point2d& p : other.Points) centroid += p / static_cast<double>(other.Points.size());
    cv::Point2d out = Perpendicular(Unit(b - a));
    // Whichever way the corners run, the normal must point away from the centroid, or the
    // neighbour would cover `other`.
    if (out.dot(a - centroid) < 0) out = -out;
    const bool part = length >= 60 && random.Chance(0.5);
    // Either end may be moved in, each by its own draw, so the part can still turn out to be the
    // whole side. At 60 px the shortest part is about 12 px (0.4 to 0.6).
    const cv::Point2d from = Snapped(a + (b - a) * (part && random.Chance(0.5) ? random.Real(0.2, 0.4) : 0.0));
    const cv::Point2d to = Snapped(a + (b - a) * (part && random.Chance(0.5) ? random.Real(0.6, 0.8) : 1.0));
    const double height = random.Real(30, 120);
    TrueShape shape;
    shape.Filled = true;
    if (random.Chance(0.5)) {
        shape.Kind = TrueKind::Quad;
        shape.Points = {to, from, Snapped(from + out * height), Snapped(to + out * height)};
    } else {
        shape.Kind = TrueKind::Triangle;
        // The apex may lean by up to 30 percent of the edge from the edge's middle, so it stays
        // above the edge itself.
        const cv::Point2d apex = (from + to) / 2 + out * height + (to - from) * random.Real(-0.3, 0.3);
        shape.Points = {to, from, Snapped(apex)};
    }
    return shape;
}

// Flat-colour shapes: most apart, some touching an earlier one of another
// colour along an edge, none overlapping.
std::vector<TrueShape> PlaceFills(Random& random, cv::Mat& picture, const Style& style) {
    constexpr int kGap = 8;
    const cv::Size size = picture.size();
    Layout layout;
    std::vector<TrueShape> shapes;
    // One colour per shape, under the same index.
    std::vector<cv::Scalar> colours;
    const int budget = ShapeBudget(size);
    for (int attempt = 0; attempt < 100 * budget && static_cast<int>(shapes.size()) < budget; ++attempt) {
        std::optional<size_t> touched;
        TrueShape shape;
        if (!shapes.empty() && random.Chance(0.4)) {
            touched = random.Index(shapes.size());
            std::optional<TrueShape> neighbour = NeighbourShape(random, shapes[*touched]);
            // Still counts as an attempt, so a run of unsuitable neighbours cannot loop for ever.
            if (!neighbour) continue;
            shape = std::move(*neighbour);
        } else {
            shape = RandomShape(random, size, true, RandomCentre(random, size));
        }
        // The shape built against is exempt, since the two share an edge; the test still applies
        // to all others.
        if (!(touched ? Acceptable(shape, size, layout, kGap, {*touched}) : Acceptable(shape, size, layout, kGap)))
            continue;
        // Drawn again below while it equals the touched shape's colour: two shapes of one colour
        // sharing an edge would merge into a single region.
        cv::Scalar colour = FillColour(random);
        while (touched && colour == colours[*touched]) colour = FillColour(random);
        layout.Take(Footprint(size, shape, kGap));
        DrawShape(picture, shape, colour, style);
        shapes.push_back(std::move(shape));
        colours.push_back(colour);
    }
    return shapes;
}

std::string RandomLabel(Random& random, int length) {
    static constexpr char kLetters[] = "ABCDEFGHKMNPRSTWXYZabcdefghkmnoprstuwxyz0123456789";
    std::string out;
    // sizeof counts the closing null as well, so the last letter is at sizeof minus 2.
    for (int i = 0; i < length; ++i) out += kLetters[random.Int(0, sizeof kLetters - 2)];
    return out;
}

struct Label {
    std::string Text;
    int Font = cv::FONT_HERSHEY_SIMPLEX;
    double Scale = 0.5;
    int Thickness = 1;
    cv::Size Extent;  // with the part below the base line
    // How far the glyphs may reach below the base line; already part of the extent's height.
    int Baseline = 0;
};

Label RandomLabelStyle(Random& random, int maxLength) {
    static constexpr int kFonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_PLAIN, cv::FONT_HERSHEY_DUPLEX,
                                     cv::FONT_HERSHEY_COMPLEX, cv::FONT_HERSHEY_TRIPLEX};
    Label label;
    label.Font = kFonts[random.Int(0, 4)];
    // The plain font is smaller at the same scale, so it gets larger scales.
    label.Scale = label.Font == cv::FONT_HERSHEY_PLAIN ? random.Real(0.9, 1.8) : random.Real(0.4, 1.0);
    label.Thickness = random.Int(1, 2);
    label.Text = RandomLabel(random, random.Int(2, maxLength));
    label.Extent = cv::getTextSize(label.Text, label.Font, label.Scale, label.Thickness, &label.Baseline);
    // getTextSize reports the height above the base line only; with this added the extent covers
    // the tails of letters such as g and p.
    label.Extent.height += label.Baseline;
    return label;
}

void DrawLabel(cv::Mat& picture, const Label& label, cv::Point topLeft, const cv::Scalar& colour, const Style& style) {
    // putText wants the left end of the base line. With an extent 20 px high and a base line part
    // of 5, that is 15 px below the top.
    cv::putText(picture, label.Text, topLeft + cv::Point(0, label.Extent.height - label.Baseline), label.Font,
                label.Scale, colour, label.Thickness, style.LineType);
}

// An upright box by its outline's centre line, and its stroke width.
struct BoxFrame {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width = 1;
    // Swaps x and y, so a layout worked out for boxes side by side also serves boxes one above the
    // other.
    BoxFrame Transposed() const { return {Top, Left, Bottom, Right, Width}; }
};

cv::Point2d Transposed(const cv::Point2d& p) { return {p.y, p.x}; }

// The centre line of a connector from box `from` to box `to`, each end on
// the outer side of its box's stroke, with a right turn or two or none;
// nothing when the boxes do not sit to the side of each other.
std::optional<std::vector<cv::Point2d>> ConnectorPath(Random& random, BoxFrame from, BoxFrame to) {
    // The boxes must be 50 px apart, and ends stay 16 px from a box's corners.
    constexpr double kRoom = 50, kCorner = 16;
    // Turned so that `to` lies right of `from` (and swapped back at the end).
    bool transposed = false, reversed = false;
    // Tries the boxes as given, then transposed, transposed and swapped, and swapped, which covers
    // `to` being right of, below, above and left of `from`. When the fourth also fails, the swap
    // restores the first arrangement, already refused, and the function gives up.
    for (int turn = 0; turn < 4; ++turn) {
        if (to.Left - from.Right >= kRoom) break;
        if (turn == 1 || turn == 3) {
            std::swap(from, to);
            reversed = !reversed;
        } else {
            from = from.Transposed();
            to = to.Transposed();
            transposed = !transposed;
        }
        if (turn == 3 && to.Left - from.Right < kRoom) return std::nullopt;
    }
    const auto along = [&](const BoxFrame& box) { return random.Real(box.Top + kCorner, box.Bottom - kCorner); };
    // A side under 32 px has no stretch left between the two corner margins.
    if (from.Bottom - from.Top < 2 * kCorner || to.Bottom - to.Top < 2 * kCorner) return std::nullopt;
    // Half a stroke outside the centre lines: the connector touches the ink of both boxes without
    // running into it.
    const double x0 = from.Right + from.Width / 2.0, x1 = to.Left - to.Width / 2.0;
    std::vector<cv::Point2d> path;
    const int pick = random.Int(0, 3);
    // Vertical clearance in the turned frame; at most one of the two can be positive.
    const double below = to.Top - from.Bottom, above = from.Top - to.Bottom;
    // Without 40 px of clearance this pick falls through to the slanting connector, as does a
    // straight one between boxes that share no height.
    if (pick == 0 && (below >= 40 || above >= 40)) {  // one turn, into the top or bottom of `to`
        const double y0 = along(from), x = random.Real(to.Left + kCorner, to.Right - kCorner);
        path = {{x0, y0}, {x, y0}, {x, below >= 40 ? to.Top - to.Width / 2.0 : to.Bottom + to.Width / 2.0}};
    } else if (pick == 1) {  // two turns
        const double y0 = std::round(along(from)), y1 = std::round(along(to));
        // A smaller step would leave a middle piece too short to tell apart.
        if (std::abs(y1 - y0) < 20) return std::nullopt;
        // With 50 px between the boxes and strokes of up to 3 px, at least 47 px remain, so the
        // range between the two margins is not empty.
        const double x = std::round(random.Real(x0 + 20, x1 - 20));
        path = {{x0, y0}, {x, y0}, {x, y1}, {x1, y1}};
    } else {
        // The stretch of height that both boxes have in common, less the corner margins; empty
        // when lo exceeds hi.
        const double lo = std::max(from.Top, to.Top) + kCorner, hi = std::min(from.Bottom, to.Bottom) - kCorner;
        if (pick == 2 && lo <= hi) {  // straight across
            const double y = std::round(random.Real(lo, hi));
            path = {{x0, y}, {x1, y}};
        } else {  // slanting
            path = {{x0, std::round(along(from))}, {x1, std::round(along(to))}};
            // A steeper line would run close along the sides of the boxes.
            if (DegreesBetween(path[1] - path[0], {1, 0}) > 50) return std::nullopt;
        }
    }
    // Turned back to the picture's axes and then rounded, so the recorded points are whole pixels.
    for (cv::Point2d& p : path) p = Snapped(transposed ? Transposed(p) : p);
    // After swapping, the path was built from `to` to `from`; callers count on it starting at the
    // box they named first.
    if (reversed) std::reverse(path.begin(), path.end());
    return path;
}

// Boxes with labels inside, some with compartments, joined by connectors (straight or with right
// turns, most with a filled arrowhead at the box they point to) whose
// strokes touch the boxes' strokes, and free labels.
// With `dashes`, most connectors are dashed or dotted, in colours light
// and dark.
std::vector<TrueShape> PlaceDiagram(Random& random, cv::Mat& picture, const Style& style, bool dashes = false) {
    // Boxes claim more room than connectors, which may run closer to one another and to labels.
    constexpr int kBoxGap = 16, kLinkGap = 5;
    const cv::Size size = picture.size();
    Layout layout;
    std::vector<TrueShape> shapes;
    std::vector<BoxFrame> boxes;
    // Where each box sits in the layout. Box number and shape number differ, because dividers go
    // into `shapes` but not into the layout.
    std::vector<size_t> boxPatches;
    std::vector<cv::Scalar> boxColours;
    const int budget = ShapeBudget(size) + 4;
    const auto colourOf = [&] { return random.Chance(0.7) ? cv::Scalar(0, 0, 0) : cv::Scalar(120, 40, 0); };
    // Stops once the boxes make up half the budget: 16 gives 8 boxes.
    for (int attempt = 0; attempt < 60 * budget && 2 * static_cast<int>(boxes.size()) < budget; ++attempt) {
        TrueShape box;
        box.Kind = TrueKind::Quad;
        box.Width = random.Int(1, 3);
        const int w = random.Int(60, 220), h = random.Int(30, 120);
        // The lower bound of 11 keeps the range valid when a box nearly fills the picture;
        // Acceptable then refuses what sticks out.
        const cv::Point2d corner(random.Int(10, std::max(11, size.width - w - 10)),
                                 random.Int(10, std::max(11, size.height - h - 10)));
        box.Points = {corner, corner + cv::Point2d(w, 0), corner + cv::Point2d(w, h), corner + cv::Point2d(0, h)};
        if (!Acceptable(box, size, layout, kBoxGap)) continue;
        const cv::Scalar colour = colourOf();
        boxPatches.push_back(layout.Take(Footprint(size, box, kBoxGap)));
        boxes.push_back({corner.x, corner.y, corner.x + w, corner.y + h, box.Width});
        boxColours.push_back(colour);
        DrawShape(picture, box, colour, style);
        shapes.push_back(box);
        // Some boxes have compartments (as a class in a class diagram):
        // dividers across the box, each a line from the inner side of the
        // box's stroke to the other; the label goes in the top one.
        int labelHeight = h;
        if (h >= 60 && random.Chance(0.35)) {
            // The first divider sits at 30 to 45 percent of the height. A tall box may get a
            // second one, at 40 to 60 percent of what is left below.
            std::vector<double> rows{std::round(corner.y + h * random.Real(0.3, 0.45))};
            if (h >= 90 && random.Chance(0.5))
                rows.push_back(std::round(rows[0] + (corner.y + h - rows[0]) * random.Real(0.4, 0.6)));
            labelHeight = static_cast<int>(rows[0] - corner.y);
            for (double y : rows) {
                // Runs between the inner sides of the stroke. It needs no footprint of its own,
                // since it lies inside the one the box has taken.
                TrueShape divider{TrueKind::Line,
                                  {{corner.x + box.Width / 2.0, y}, {corner.x + w - box.Width / 2.0, y}},
                                  {},
                                  0,
                                  box.Width,
                                  false};
                DrawShape(picture, Inset(divider, true, true), colour, style);
                shapes.push_back(std::move(divider));
            }
        }
        Label label = RandomLabelStyle(random, 10);
        // Drops letters from the end until the text leaves 6 px free on either side within the
        // stroke, measuring anew each time.
        while (label.Text.size() > 1 && (label.Extent.width > w - 2 * box.Width - 12)) {
            label.Text.pop_back();
            label.Extent = cv::getTextSize(label.Text, label.Font, label.Scale, label.Thickness, &label.Baseline);
            label.Extent.height += label.Baseline;
        }
        // A label that is still too wide or too tall is left out. Labels are ink in the picture
        // but are not recorded as shapes here.
        if (label.Extent.width <= w - 2 * box.Width - 12 && label.Extent.height <= labelHeight - 2 * box.Width - 12)
            DrawLabel(picture, label,
                      cv::Point(static_cast<int>(corner.x) + (w - label.Extent.width) / 2,
                                static_cast<int>(corner.y) + (labelHeight - label.Extent.height) / 2),
                      colour, style);
    }
    // Pairs already connected, smaller index first, so the direction of the arrow does not matter.
    std::vector<std::pair<size_t, size_t>> joined;
    // A third more connectors than boxes, as a goal: 7 boxes aim for 9. The cap on attempts may
    // end it sooner.
    const int links = static_cast<int>(boxes.size()) + static_cast<int>(boxes.size()) / 3;
    for (int attempt = 0, placed = 0; boxes.size() >= 2 && attempt < 60 * links && placed < links; ++attempt) {
        size_t from = random.Index(boxes.size());
        // Drawn from one box fewer and moved past `from`, which gives two different boxes without
        // trying again: of 5 boxes, with `from` 2, a draw of 2 becomes 3.
        size_t to = random.Index(boxes.size() - 1);
        if (to >= from) ++to;
        const std::pair<size_t, size_t> pair{std::min(from, to), std::max(from, to)};
        if (std::find(joined.begin(), joined.end(), pair) != joined.end()) continue;
        std::optional<std::vector<cv::Point2d>> path = ConnectorPath(random, boxes[from], boxes[to]);
        if (!path) continue;
        if (random.Chance(0.5)) {  // which way the arrow points
            // Path and box numbers are turned together, so the path still ends at boxes[to], where
            // the arrowhead goes.
            std::reverse(path->begin(), path->end());
            std::swap(from, to);
        }
        const int width = random.Int(1, 3);
        // A connector of one piece gets a head every time, one with turns in six of ten cases.
        const bool head = path->size() == 2 || random.Chance(0.6);
        const double headLength = random.Int(12, 20), headHalf = random.Int(6, 10);
        // The pieces, the last one ending where the head begins.
        std::vector<TrueShape> pieces;
        for (size_t k = 0; k + 1 < path->size(); ++k) {
            TrueShape piece;
            piece.Kind = TrueKind::Line;
            piece.Width = width;
            piece.Points = {(*path)[k], (*path)[k + 1]};
            pieces.push_back(std::move(piece));
        }
        const cv::Point2d tip = path->back();
        // The direction of the last piece, which the head follows.
        const cv::Point2d direction = Unit(tip - (*path)[path->size() - 2]);
        TrueShape arrowhead;
        arrowhead.Kind = TrueKind::Triangle;
        arrowhead.Filled = true;
        const cv::Point2d base = tip - direction * headLength;
        arrowhead.Points = {tip, Snapped(base + Perpendicular(direction) * headHalf),
                            Snapped(base - Perpendicular(direction) * headHalf)};
        // The recorded line stops at the base of the head, so the two do not overlap. This comes
        // before the length test below, which must see the shortened piece.
        if (head) pieces.back().Points[1] = Snapped(base);
        if (!std::all_of(pieces.begin(), pieces.end(),
                         [](const TrueShape& p) { return cv::norm(p.Points[1] - p.Points[0]) >= 20; }))
            continue;
        // Clear of everything but the two boxes, and clear of those too
        // once a stub at each end is left out.
        const auto stub = [&](const TrueShape& piece, size_t end, const BoxFrame& box) {
            // Measures from the end inwards along the piece.
            const cv::Point2d d = Unit(piece.Points[1 - end] - piece.Points[end]);
            // On a slant, clearing the box takes a longer way. At 45 degrees this is 0.707 and the
            // stub grows by 1.4.
            const double out = std::max(std::abs(d.x), std::abs(d.y));  // the sides are upright
            return piece.Points[end] + d * ((kBoxGap + kLinkGap + box.Width + width + 4) / out);
        };
        TrueShape first = pieces.front(), last = pieces.back();
        first.Points[0] = stub(pieces.front(), 0, boxes[from]);
        // With a head, the stub is measured from the tip: 37 px for a box stroke of 2.
        last.Points[1] = head ? tip - direction * ((kBoxGap + kLinkGap + boxes[to].Width + 10 + 4))
                              : stub(pieces.back(), 1, boxes[to]);
        // With a single piece, first and last are the same line, so it has to lose a stub at both
        // ends.
        if (pieces.size() == 1) first.Points[1] = last.Points[1];
        // Too little left after trimming means no useful test. The dot product catches a last
        // piece trimmed past its own start, which would then point backwards.
        if (cv::norm(first.Points[1] - first.Points[0]) < 10 || cv::norm(last.Points[1] - last.Points[0]) < 10 ||
            (last.Points[1] - last.Points[0]).dot(pieces.back().Points[1] - pieces.back().Points[0]) <= 0)
            continue;
        // `whole` is what the connector will occupy; `inner` is the same without the stubs and the
        // head.
        Patch whole = Footprint(size, pieces.front(), kLinkGap), inner = Footprint(size, first, kLinkGap);
        for (size_t k = 1; k < pieces.size(); ++k) {
            whole = Joined(whole, Footprint(size, pieces[k], kLinkGap));
            // Middle pieces touch neither box and are taken in full.
            if (k + 1 < pieces.size()) inner = Joined(inner, Footprint(size, pieces[k], kLinkGap));
        }
        if (pieces.size() > 1) inner = Joined(inner, Footprint(size, last, kLinkGap));
        if (head) whole = Joined(whole, Footprint(size, arrowhead, kLinkGap));
        // The whole may overlap its two boxes but nothing else, and the inner part may overlap
        // nothing at all. Without the second test a connector could run along or back across a box
        // it joins.
        if (!layout.Fits(whole, {boxPatches[from], boxPatches[to]}) || !layout.Fits(inner)) continue;
        layout.Take(std::move(whole));
        joined.push_back(pair);
        ++placed;
        // After the swap above, this is the box that the arrow leaves.
        cv::Scalar colour = boxColours[from];
        Style pieceStyle = style;
        if (dashes && random.Chance(0.75)) {
            static constexpr int kInks[][3] = {{0, 0, 0}, {90, 90, 90}, {120, 180, 230}, {60, 120, 220},
                                               {230, 120, 40}, {170, 170, 170}, {200, 60, 160}};  // RGB
            const auto& c = kInks[random.Int(0, 6)];
            colour = cv::Scalar(c[2], c[1], c[0]);
            // Three in ten are dotted, the rest have dashes of 4 to 12 px.
            pieceStyle.Dash = random.Chance(0.3) ? 0 : random.Int(4, 12);
            // Set on the pieces themselves, so it steers the drawing and is recorded with the
            // shape.
            for (TrueShape& piece : pieces) piece.Dashed = true;
        }
        // Ends at a box are pulled back so that the round cap stops there. Ends at a turn are not,
        // so the pieces meet in a closed corner, nor is the end under the arrowhead.
        for (size_t k = 0; k < pieces.size(); ++k)
            DrawShape(picture, Inset(pieces[k], k == 0, k + 1 == pieces.size() && !head), colour, pieceStyle);
        // The head keeps the plain style: it is solid even on a dashed connector.
        if (head) DrawShape(picture, arrowhead, colour, style);
        for (TrueShape& piece : pieces) shapes.push_back(std::move(piece));
        if (head) shapes.push_back(std::move(arrowhead));
    }
    for (int attempt = 0, placed = 0; attempt < 40 * budget && placed < budget / 5; ++attempt) {
        // a free label: ink, but no shape
        const Label label = RandomLabelStyle(random, 14);
        const cv::Point corner(random.Int(10, std::max(11, size.width - label.Extent.width - 10)),
                               random.Int(10, std::max(11, size.height - label.Extent.height - 10)));
        const cv::Rect rect(corner, label.Extent);
        // Clipping to the picture must change nothing, otherwise part of the label would be cut
        // off.
        if ((rect & cv::Rect(cv::Point(0, 0), size)) != rect) continue;
        // The label takes 10 px around it, so two labels stay at least 20 px apart.
        Patch footprint = Box(size, rect, 10);
        if (!layout.Fits(footprint)) continue;
        layout.Take(std::move(footprint));
        DrawLabel(picture, label, corner, colourOf(), style);
        ++placed;
    }
    return shapes;
}

// Whether `line` and `other` (a line or a polygon's outline) keep apart or
// cross cleanly: no end or corner of either within `margin` of the other,
// and every crossing at 40 degrees or steeper.
bool ApartOrCrossing(const TrueShape& line, const TrueShape& other, double margin) {
    // Unlike CrossCleanly this accepts shapes that do not meet, and it has no case for circles.
    for (const cv::Point2d& p : line.Points)
        if (OutlineDistance(other, p) < margin) return false;
    for (const cv::Point2d& p : other.Points)
        if (OutlineDistance(line, p) < margin) return false;
    for (const auto& [p, q] : Sides(line))
        for (const auto& [r, s] : Sides(other))
            if (SegmentsCross(p, q, r, s) && DegreesBetween(q - p, s - r) < 40) return false;
    return true;
}

TrueShape UprightBox(cv::Point2d corner, double w, double h, int width) {
    // The corners run from the top left clockwise on the screen; PlaceBoxes relies on 0 being the
    // top left, 2 the bottom right and 1 to 2 the right side.
    return TrueShape{TrueKind::Quad,
                     {corner, corner + cv::Point2d(w, 0), corner + cv::Point2d(w, h), corner + cv::Point2d(0, h)},
                     {},
                     0,
                     width,
                     false};
}

// A few boxes, then long connectors (straight, or with one or two right
// turns) that cross each other and the boxes' sides cleanly: the holes
// they enclose between them are no shapes.
std::vector<TrueShape> PlaceCrossings(Random& random, cv::Mat& picture, const Style& style) {
    const cv::Size size = picture.size();
    // Keeps the boxes apart from one another; the connectors, which are meant to cross, are tested
    // by distance and angle instead.
    Layout layout;
    std::vector<TrueShape> shapes;
    for (int attempt = 0, boxes = random.Int(0, 4); attempt < 200 && static_cast<int>(shapes.size()) < boxes;
         ++attempt) {
        // The random point is used as the top left corner, so larger boxes near the far edges fail
        // the test below.
        const TrueShape box = UprightBox(RandomCentre(random, size), random.Int(50, 200), random.Int(40, 140),
                                         random.Int(1, 3));
        if (!Acceptable(box, size, layout, 20)) continue;
        layout.Take(Footprint(size, box, 20));
        DrawShape(picture, box, DarkColour(random), style);
        shapes.push_back(box);
    }
    const int lo = std::min(size.width, size.height);
    for (int attempt = 0, placed = 0, wanted = random.Int(6, 14); attempt < 1000 && placed < wanted; ++attempt) {
        std::vector<cv::Point2d> path{RandomCentre(random, size)};
        const int turns = random.Chance(0.5) ? 0 : random.Int(1, 2);
        // A path with turns starts along an axis, and quarter turns keep it there.
        const bool upright = turns > 0 || random.Chance(0.3);
        double angle = upright ? random.Int(0, 3) * std::numbers::pi / 2 : random.Real(0, 2 * std::numbers::pi);
        for (int k = 0; k <= turns; ++k) {
            const double length = random.Real(lo * 0.25, lo * 0.8);
            // Sine and cosine of a quarter turn are not exactly 0 and 1; rounding puts an upright
            // piece back on its axis.
            path.push_back(Snapped(path.back() + length * cv::Point2d(std::cos(angle), std::sin(angle))));
            angle += (random.Chance(0.5) ? 1 : -1) * std::numbers::pi / 2;
        }
        const int width = random.Int(1, 3);
        std::vector<TrueShape> pieces;
        for (size_t k = 0; k + 1 < path.size(); ++k)
            pieces.push_back(TrueShape{TrueKind::Line, {path[k], path[k + 1]}, {}, 0, width, false});
        // All pieces must pass, or the whole connector is dropped. They are tested against what
        // was placed earlier, not against each other, since neighbours share a corner.
        const bool fits = std::all_of(pieces.begin(), pieces.end(), [&](const TrueShape& piece) {
            if (!Inside(size, piece.Points, width + 4)) return false;
            return std::all_of(shapes.begin(), shapes.end(), [&](const TrueShape& other) {
                return ApartOrCrossing(piece, other, 10 + width + other.Width);
            });
        });
        // Most connectors cross something drawn before them.
        const bool crosses = std::any_of(pieces.begin(), pieces.end(), [&](const TrueShape& piece) {
            return std::any_of(shapes.begin(), shapes.end(), [&](const TrueShape& other) {
                for (const auto& [p, q] : Sides(piece))
                    for (const auto& [r, t] : Sides(other))
                        if (SegmentsCross(p, q, r, t)) return true;
                return false;
            });
        });
        // Eight in ten of those that cross nothing are dropped. The first item of an empty picture
        // has nothing to cross and is exempt.
        if (!fits || (!shapes.empty() && !crosses && random.Chance(0.8))) continue;
        ++placed;
        const cv::Scalar colour = DarkColour(random);
        // Drawn without pulling the ends back, so the round caps reach half a stroke past the
        // recorded ends.
        for (TrueShape& piece : pieces) {
            DrawShape(picture, piece, colour, style);
            shapes.push_back(std::move(piece));
        }
    }
    return shapes;
}

// Groups of boxes side by side sharing part of a side (each box a quad of
// its own), some filled in a light colour, most with a label inside, and short
// connectors ending on a box's side.
std::vector<TrueShape> PlaceBoxes(Random& random, cv::Mat& picture, const Style& style) {
    constexpr int kGap = 14;
    const cv::Size size = picture.size();
    Layout layout;
    std::vector<TrueShape> shapes;
    static constexpr int kFills[][3] = {{255, 243, 176}, {204, 229, 255}, {255, 204, 229}, {220, 220, 220},
                                        {204, 255, 204}, {255, 229, 204}, {0, 0, 0}};  // RGB; black: none
    // `groups` counts down as groups are placed, and the cap of 400 attempts ends the search in a
    // crowded picture.
    for (int attempt = 0, groups = random.Int(2, 6); attempt < 400 && groups > 0; ++attempt) {
        const int width = random.Int(1, 3), count = random.Int(1, 4);
        const bool across = random.Chance(0.5);  // side by side or stacked
        const int h = random.Int(40, 110), w = random.Int(80, 200);
        std::vector<TrueShape> group;
        // Scaled towards the top left, because the group grows to the right or downwards from
        // here.
        cv::Point2d corner = Snapped(RandomCentre(random, size) * 0.6);
        // Each box is shifted against the one before by 12 px or more, so
        // that the group is no box divided into compartments.
        for (int k = 0; k < count; ++k) {
            // The box's size in the direction of growth; the other size is common to the whole
            // group.
            const int step = across ? random.Int(60, 170) : random.Int(30, 70);
            // At most 30 px against a common side of 40 px or more, so neighbours share at least
            // 10 px of it. Later shifts add up along the group.
            const double shift = k == 0 ? 0 : (random.Chance(0.5) ? 1 : -1) * random.Int(12, 30);
            corner += across ? cv::Point2d(0, shift) : cv::Point2d(shift, 0);
            group.push_back(across ? UprightBox(corner, step, h, width) : UprightBox(corner, w, step, width));
            // Goes on by exactly one box, so the next one's near side lies on this one's far side.
            corner += across ? cv::Point2d(step, 0) : cv::Point2d(0, step);
        }
        // Collected first and taken only when the whole group fits; taken one by one, each box
        // would refuse its neighbour.
        std::vector<Patch> footprints;
        bool fits = true;
        for (const TrueShape& box : group) {
            fits = fits && Inside(size, box.Points, width + 4);
            // A box that leaves the picture ends the loop before its footprint is drawn.
            if (!fits) break;
            footprints.push_back(Footprint(size, box, kGap));
            fits = layout.Fits(footprints.back());
        }
        if (!fits) continue;
        --groups;
        for (Patch& footprint : footprints) layout.Take(std::move(footprint));
        const cv::Scalar ink = DarkColour(random);
        for (TrueShape& box : group) {
            const auto& fill = kFills[random.Int(0, 6)];
            if (fill[0] + fill[1] + fill[2] > 0) {
                // The fill is painted by a filled copy and the outline goes over it. What gets
                // recorded is the outlined box.
                TrueShape inside = box;
                inside.Filled = true;
                DrawShape(picture, inside, cv::Scalar(fill[2], fill[1], fill[0]), style);
            }
            DrawShape(picture, box, ink, style);
            const cv::Point2d tl = box.Points[0], br = box.Points[2];
            const Label label = RandomLabelStyle(random, 8);
            // The space inside the stroke, with 5 px left at the sides and 4 px above and below.
            const cv::Size room(static_cast<int>(br.x - tl.x) - 2 * width - 10,
                                static_cast<int>(br.y - tl.y) - 2 * width - 8);
            if (random.Chance(0.8) && label.Extent.width <= room.width && label.Extent.height <= room.height)
                DrawLabel(picture, label,
                          cv::Point(static_cast<int>(tl.x + (br.x - tl.x - label.Extent.width) / 2),
                                    static_cast<int>(tl.y + (br.y - tl.y - label.Extent.height) / 2)),
                          ink, style);
            shapes.push_back(box);
        }
        // A connector leaving the group's last box from its far side: it
        // starts on the outer side of the box's stroke.
        const TrueShape& last = group.back();
        const cv::Point2d direction = across ? cv::Point2d(1, 0) : cv::Point2d(0, 1);
        // The middle of the right side, or of the bottom when the boxes are stacked, moved out by
        // half the stroke.
        const cv::Point2d from = Snapped(across ? cv::Point2d(last.Points[1].x + width / 2.0,
                                                              (last.Points[1].y + last.Points[2].y) / 2)
                                                : cv::Point2d((last.Points[2].x + last.Points[3].x) / 2,
                                                              last.Points[2].y + width / 2.0));
        TrueShape connector{TrueKind::Line, {from, from + direction * random.Int(40, 100)}, {}, 0, random.Int(1, 3), false};
        TrueShape outer = connector;
        // Tested from beyond the group's own footprint, which the connector's start must lie in:
        // for a stroke of 2 px the test begins 24 px out.
        outer.Points[0] = from + direction * (kGap + width + 8);
        // When the connector does not fit, the group simply stays without one.
        if (Inside(size, connector.Points, connector.Width + 4) && layout.Fits(Footprint(size, outer, 6))) {
            layout.Take(Footprint(size, connector, 6));
            DrawShape(picture, Inset(connector, true, false), ink, style);
            shapes.push_back(std::move(connector));
        }
    }
    return shapes;
}

// A chart: a frame, light grid lines across it (some dashed) from one
// inner side of its stroke to the other, tick marks outside it, and bars
// standing on its bottom or a stepped line.
std::vector<TrueShape> PlaceChart(Random& random, cv::Mat& picture, const Style& style) {
    const cv::Size size = picture.size();
    // Nothing is tested for overlap here: the positions follow from the frame, and grid, bars and
    // line are meant to lie over one another.
    std::vector<TrueShape> shapes;
    const int frameWidth = random.Int(1, 2);
    const double left = random.Int(40, 70), top = random.Int(30, 60);
    const double right = size.width - random.Int(30, 50), bottom = size.height - random.Int(40, 70);
    const TrueShape frame = UprightBox({left, top}, right - left, bottom - top, frameWidth);
    const cv::Scalar ink = DarkColour(random);
    const int grey = random.Int(170, 225);
    const cv::Scalar gridColour = random.Chance(0.7) ? cv::Scalar(grey, grey, grey) : cv::Scalar(240, 200, 150);
    // A copy, so dashes and dots stay with the grid lines.
    Style gridStyle = style;
    gridStyle.Dash = random.Chance(0.3) ? 0 : random.Int(3, 8);
    const bool dashed = random.Chance(0.3);
    const double inner = frameWidth / 2.0;
    const double step = random.Int(30, 80), tick = random.Int(5, 10);
    for (bool upright : {true, false}) {
        // Upright lines are spread along x and level ones along y.
        const double from = upright ? left : top, to = upright ? right : bottom;
        // Stays more than 12 px clear of the far side. From 50 to 260 with a step of 50 this gives
        // 100, 150 and 200; 250 is too close.
        for (double at = from + step; at < to - 12; at += step) {
            TrueShape grid{TrueKind::Line,
                           upright ? std::vector<cv::Point2d>{{at, top + inner}, {at, bottom - inner}}
                                   : std::vector<cv::Point2d>{{left + inner, at}, {right - inner, at}},
                           {}, 0, 1, false};
            grid.Dashed = dashed;
            // Both ends are pulled back, so the caps end at the frame's inner sides.
            DrawShape(picture, Inset(grid, true, true), gridColour, gridStyle);
            shapes.push_back(grid);
            TrueShape mark{TrueKind::Line,
                           upright ? std::vector<cv::Point2d>{{at, bottom + inner}, {at, bottom + inner + tick}}
                                   : std::vector<cv::Point2d>{{left - inner, at}, {left - inner - tick, at}},
                           {}, 0, 1, false};
            // Only the end at the frame is pulled back; the outer end keeps its cap.
            DrawShape(picture, Inset(mark, true, false), ink, style);
            shapes.push_back(mark);
        }
    }
    if (random.Chance(0.5)) {  // bars on the frame's bottom
        const cv::Scalar fill = FillColour(random);
        const int bars = random.Int(3, 8);
        const double slot = (right - left) / bars, barWidth = std::round(slot * random.Real(0.4, 0.7));
        for (int k = 0; k < bars; ++k) {
            // Centres the bar in its slot.
            const double x = std::round(left + slot * k + (slot - barWidth) / 2);
            const double height = std::round(random.Real(0.15, 0.9) * (bottom - top));
            // The bar's foot is at the inner side of the frame's bottom stroke, and the height
            // goes up from there.
            TrueShape bar = UprightBox({x, bottom - inner - height}, barWidth, height, 0);
            bar.Filled = true;
            DrawShape(picture, bar, fill, style);
            shapes.push_back(bar);
        }
    } else {  // a stepped line
        const int width = random.Int(1, 3);
        const cv::Scalar colour = FillColour(random);
        double x = left + 20, y = std::round(random.Real(top + 20, bottom - 20));
        // Alternates level and upright pieces, each starting where the last one ended, until the
        // right side is near.
        while (x < right - 60) {
            const double next = std::min(right - 20, x + random.Int(40, 120));
            const TrueShape flat{TrueKind::Line, {{x, y}, {next, y}}, {}, 0, width, false};
            DrawShape(picture, flat, colour, style);
            shapes.push_back(flat);
            // Too little width is left for another level piece, so the line ends here without a
            // rise that leads nowhere.
            if (next >= right - 40) break;
            double y2 = std::round(random.Real(top + 20, bottom - 20));
            // Too small a step is replaced by one of 25 px, down from the upper half and up from
            // the lower one, which keeps the line inside the frame.
            if (std::abs(y2 - y) < 20) y2 = y + (y < (top + bottom) / 2 ? 25 : -25);
            const TrueShape rise{TrueKind::Line, {{next, y}, {next, y2}}, {}, 0, width, false};
            DrawShape(picture, rise, colour, style);
            shapes.push_back(rise);
            x = next;
            y = y2;
        }
    }
    // Drawn last, so the frame covers the ends of the grid lines and the feet of the bars.
    DrawShape(picture, frame, ink, style);
    shapes.push_back(frame);
    return shapes;
}

// A 4 x 4 grid of squares in 16 flat colours (yellow, pink and light ones
// among them), each row's squares touching, the rows touching or apart.
std::vector<TrueShape> PlaceColours(Random& random, cv::Mat& picture, const Style& style) {
    static constexpr int kColours[16][3] = {
        {220, 30, 30},  {30, 160, 50},  {30, 60, 200},   {255, 230, 0},   {255, 170, 200}, {255, 140, 0},
        {130, 50, 160}, {0, 190, 210},  {140, 80, 30},   {128, 128, 128}, {200, 200, 200}, {20, 30, 100},
        {128, 128, 0},  {170, 230, 60}, {230, 0, 180},   {0, 90, 40}};  // RGB
    std::vector<int> order(16);
    for (int k = 0; k < 16; ++k) order[static_cast<size_t>(k)] = k;
    // Swaps each place with a random one at or before it, which shuffles the list, so each of the
    // 16 colours is used once.
    for (int k = 15; k > 0; --k) std::swap(order[static_cast<size_t>(k)], order[static_cast<size_t>(random.Int(0, k))]);
    const cv::Size size = picture.size();
    // Lies between rows only; squares within a row always touch.
    const int gap = random.Chance(0.5) ? 0 : random.Int(6, 20);
    // The grid has to fit the shorter side with 40 px to spare: a side of 300 with gaps of 20
    // allows (300 - 40 - 60) / 4 = 50 px.
    const int cell = std::min((std::min(size.width, size.height) - 40 - 3 * gap) / 4, random.Int(40, 150));
    const double left = random.Int(10, std::max(10, size.width - 4 * cell - 10)),
                 top = random.Int(10, std::max(10, size.height - 4 * cell - 3 * gap - 10));
    std::vector<TrueShape> shapes;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            // Both border pixels are painted, so corners 49 px apart cover 50 px. A square at 10
            // covers 10 to 59, and the next starts at 60.
            TrueShape square = UprightBox({left + column * cell, top + row * (cell + gap)}, cell - 1, cell - 1, 0);
            square.Filled = true;
            const auto& c = kColours[order[static_cast<size_t>(row * 4 + column)]];
            // Filled squares cover their last row and column too: the next
            // square starts one pixel on, so the two share their edge.
            DrawShape(picture, square, cv::Scalar(c[2], c[1], c[0]), style);
            shapes.push_back(square);
        }
    return shapes;
}

// A label's text shape: the box around the pixels its glyphs cover.
std::optional<TrueShape> LabelShape(const Label& label, cv::Point topLeft, cv::Size size) {
    // Draws the label alone on an empty mask and measures it, since the extent from getTextSize is
    // larger than the ink.
    cv::Mat glyphs(size, CV_8U, cv::Scalar(0));
    DrawLabel(glyphs, label, topLeft, cv::Scalar(255), Style{});
    const cv::Rect box = cv::boundingRect(glyphs);
    // No glyph pixel fell inside the picture.
    if (box.empty()) return std::nullopt;
    // Pixel centres are at whole numbers, so the box edges lie half a pixel out: columns 10 to 14
    // give 9.5 to 14.5.
    const double x0 = box.x - 0.5, y0 = box.y - 0.5, x1 = box.br().x - 0.5, y1 = box.br().y - 0.5;
    TrueShape text;
    text.Kind = TrueKind::Text;
    text.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    text.Words = {label.Text};
    return text;
}

// A gentle curve of one or two cubic pieces from `start`, heading along
// `angle` (radians) at first.
TrueShape RandomCurve(Random& random, cv::Point2d start, double angle, int width, double lo) {
    std::vector<cv::Point2d> controls{start};
    for (int piece = 0, pieces = random.Int(1, 2); piece < pieces; ++piece) {
        const double length = random.Real(lo * 0.15, lo * 0.4);
        // Taken before the turn, so a second piece leaves in the direction in which the first
        // arrived and the join has no corner.
        const cv::Point2d heading(std::cos(angle), std::sin(angle));
        const double turn = random.Real(-1.6, 1.6);
        angle += turn;
        // `angle` is the final heading by now. The end lies along the direction halfway between
        // the two headings, as the chord of a circular bend does.
        const cv::Point2d end = controls.back() + length * cv::Point2d(std::cos(angle - turn / 2), std::sin(angle - turn / 2));
        controls.push_back(controls.back() + heading * (length / 3));
        // The last control point lies straight behind the end, which makes the piece arrive along
        // the new heading.
        controls.push_back(end - cv::Point2d(std::cos(angle), std::sin(angle)) * (length / 3));
        controls.push_back(end);
    }
    TrueShape curve;
    curve.Kind = TrueKind::Curve;
    // The shape keeps points along the curve, no more than about half a pixel apart, and not the
    // control points.
    curve.Points = SampledBezier(controls, 0.5);
    curve.Width = width;
    return curve;
}

// Ellipses (upright or turned), rounded boxes, arcs and curves, outlined or
// filled, kept apart; some of the ellipses and boxes with a label inside,
// and a few curves that start on a shape's outline.
std::vector<TrueShape> PlaceCurves(Random& random, cv::Mat& picture, const Style& style) {
    constexpr int kGap = 10;
    const cv::Size size = picture.size();
    const double lo = std::min(size.width, size.height);
    Layout layout;
    // Label texts are kept aside, so that they do not use up the budget and shape numbers still
    // match the layout's.
    std::vector<TrueShape> shapes, labels;
    const auto fits = [&](const TrueShape& shape, std::initializer_list<size_t> except) {
        // OutlineOf gives real points for all kinds here, so ellipses and arcs are tested by their
        // edge and not by a bounding box.
        return Inside(size, OutlineOf(shape), shape.Width + 4) && layout.Fits(Footprint(size, shape, kGap), except);
    };
    const int budget = ShapeBudget(size);
    for (int attempt = 0; attempt < 100 * budget && static_cast<int>(shapes.size()) < budget; ++attempt) {
        const cv::Point2d centre = RandomCentre(random, size);
        const double reach = random.Real(25, std::min(150.0, lo / 4));
        const int pick = random.Int(0, 4);
        TrueShape shape;
        // Ellipses and rounded boxes may be filled; arcs and curves are strokes.
        shape.Filled = pick <= 2 && random.Chance(0.3);
        shape.Width = shape.Filled ? 0 : random.Int(1, 5);
        bool upright = random.Chance(0.6);
        if (pick <= 1) {
            shape.Kind = TrueKind::Ellipse;
            shape.Center = centre;
            shape.Radius = std::round(random.Real(20, reach));
            shape.MinorRadius = std::round(shape.Radius * random.Real(0.35, 0.8));
            shape.Angle = upright ? 0 : std::round(random.Real(0, 180));
        } else if (pick == 2) {
            shape.Kind = TrueKind::Rounded;
            const double w = std::round(random.Real(40, 2 * reach)), h = std::round(random.Real(30, 2 * reach));
            shape.Points = RectangleCorners(Snapped(centre), w, h, upright ? 0 : random.Real(10, 80));
            // At most a third of the shorter side, which leaves straight pieces between the
            // rounded corners.
            shape.Radius = std::round(random.Real(5, std::min(w, h) / 3));
        } else if (pick == 3) {
            shape.Kind = TrueKind::Arc;
            shape.Center = centre;
            shape.Radius = std::round(random.Real(15, reach));
            shape.Start = random.Int(0, 359);
            // May pass 360; the sweep is at least 60 degrees and at most 300, so it does not close
            // into a ring.
            shape.End = shape.Start + random.Int(60, 300);
        } else {
            // Replaces the whole shape, including the width drawn above.
            shape = RandomCurve(random, centre, random.Real(0, 2 * std::numbers::pi), random.Int(1, 5), lo);
            upright = false;
        }
        if (!fits(shape, {})) continue;
        layout.Take(Footprint(size, shape, kGap));
        DrawShape(picture, shape, shape.Filled ? FillColour(random) : DarkColour(random), style);
        // A label inside an upright box or ellipse, clear of its outline.
        if (upright && (shape.Kind == TrueKind::Ellipse || shape.Kind == TrueKind::Rounded) && random.Chance(0.6)) {
            const Label label = RandomLabelStyle(random, 6);
            // For an ellipse a box of 0.65 times its half axes: the corners give 0.65 squared
            // twice, about 0.85, which is below 1 and so inside the ellipse.
            const cv::Rect2d inner = shape.Kind == TrueKind::Ellipse
                                         ? cv::Rect2d(shape.Center.x - shape.Radius * 0.65, shape.Center.y - shape.MinorRadius * 0.65,
                                                      shape.Radius * 1.3, shape.MinorRadius * 1.3)
                                         : cv::Rect2d(shape.Points[0], shape.Points[2]);
            // Space on each side for the stroke and 6 px more; a rounded box also needs some for
            // its corners.
            const double room = shape.Width + 6 + (shape.Kind == TrueKind::Rounded ? shape.Radius / 2 : 0);
            const cv::Point2d middle = (inner.tl() + inner.br()) / 2;
            if (label.Extent.width + 2 * room < inner.width && label.Extent.height + 2 * room < inner.height) {
                const cv::Point topLeft(cvRound(middle.x - label.Extent.width / 2.0),
                                        cvRound(middle.y - label.Extent.height / 2.0));
                DrawLabel(picture, label, topLeft, shape.Filled ? cv::Scalar(0, 0, 0) : DarkColour(random), style);
                if (auto text = LabelShape(label, topLeft, size)) labels.push_back(std::move(*text));
            }
        }
        shapes.push_back(std::move(shape));
    }
    // Curves that start on an outline and head away from it.
    for (int attempt = 0, placed = 0, wanted = random.Int(1, 3); attempt < 60 && placed < wanted && !shapes.empty();
         ++attempt) {
        const size_t from = random.Index(shapes.size());
        const TrueShape& other = shapes[from];
        if (other.Filled || other.Kind == TrueKind::Curve) continue;
        const std::vector<cv::Point2d> outline = OutlineOf(other);
        // The last point is left out, because on a closed outline it repeats the first.
        const cv::Point2d start = outline[random.Index(outline.size() - 1)];
        // Opposite corners give the middle of a rounded box; the other kinds carry their centre.
        const cv::Point2d middle = other.Kind == TrueKind::Rounded ? (other.Points[0] + other.Points[2]) / 2 : other.Center;
        const cv::Point2d away = start - middle;
        TrueShape curve = RandomCurve(random, start, std::atan2(away.y, away.x), random.Int(1, 3), lo);
        // The shape it starts on is exempt from the overlap test, so the check below has to keep
        // the rest of the curve away from it.
        if (!fits(curve, {from})) continue;
        // Only the start may come near the outline it leaves.
        const auto near = [&](const cv::Point2d& p) {
            for (const cv::Point2d& q : outline)
                if (cv::norm(p - q) < other.Width + curve.Width + 8) return true;
            return false;
        };
        // The first quarter of the points is exempt, as the curve cannot leave the outline without
        // being near it. A later point that comes close means it bends back.
        if (std::any_of(curve.Points.begin() + static_cast<std::ptrdiff_t>(curve.Points.size() / 4), curve.Points.end(), near))
            continue;
        layout.Take(Footprint(size, curve, kGap));
        DrawShape(picture, curve, DarkColour(random), style);
        shapes.push_back(std::move(curve));
        ++placed;
    }
    // Texts follow all other shapes in the list, away from the shape that holds them.
    shapes.insert(shapes.end(), labels.begin(), labels.end());
    return shapes;
}

}  // namespace

cv::Mat InkOf(const cv::Mat& picture, const cv::Scalar& paper, int threshold) {
    cv::Mat difference;
    // A pixel is ink when one of its channels differs enough from the paper, so coloured strokes
    // count as well as dark ones.
    cv::absdiff(picture, paper, difference);
    std::vector<cv::Mat> channels;
    cv::split(difference, channels);
    cv::Mat most = cv::max(cv::max(channels[0], channels[1]), channels[2]);
    cv::Mat ink;
    // Strictly above: on white paper with a threshold of 48, a grey of 207 is paper and 206 is
    // ink.
    cv::threshold(most, ink, threshold, 255, cv::THRESH_BINARY);
    return ink;
}

cv::Mat Damaged(const cv::Mat& picture, const Damage& damage, uint32_t seed) {
    // The caller's picture stays as it is. The steps follow in a fixed order: blur, light, noise,
    // then JPEG.
    cv::Mat out = picture.clone();
    // With a size of 0 OpenCV picks the kernel from the sigma.
    if (damage.BlurSigma > 0) cv::GaussianBlur(out, out, cv::Size(0, 0), damage.BlurSigma);
    cv::Mat wide;
    // In floating point the light factors and the noise add up without rounding or clipping in
    // between.
    out.convertTo(wide, CV_32FC3);
    if (damage.Vignette > 0) {
        // The bright spot lies left of and above the middle, so the corners darken unevenly.
        const double cx = out.cols * 0.3, cy = out.rows * 0.4;
        // The distance to the farthest corner, so r stays within 0 and 1 and that corner loses the
        // full share.
        const double far = std::hypot(std::max(cx, out.cols - cx), std::max(cy, out.rows - cy));
        for (int y = 0; y < wide.rows; ++y) {
            auto* row = wide.ptr<cv::Vec3f>(y);
            for (int x = 0; x < wide.cols; ++x) {
                const double r = std::hypot(x - cx, y - cy) / far;
                // The loss grows with the square of the distance: halfway out, a vignette of 0.16
                // takes 4 percent.
                row[x] *= static_cast<float>(1 - damage.Vignette * r * r);
            }
        }
    }
    if (damage.Gradient > 0) {
        const double angle = damage.GradientDegrees * std::numbers::pi / 180;
        const double dx = std::cos(angle), dy = std::sin(angle);
        // The page's extent along the light's direction.
        const double lo = std::min(0.0, dx * (wide.cols - 1)) + std::min(0.0, dy * (wide.rows - 1));
        const double hi = std::max(0.0, dx * (wide.cols - 1)) + std::max(0.0, dy * (wide.rows - 1));
        for (int y = 0; y < wide.rows; ++y) {
            auto* row = wide.ptr<cv::Vec3f>(y);
            for (int x = 0; x < wide.cols; ++x) {
                // Runs from 0 at the lit edge to 1 at the opposite one; at 0 degrees it is x over
                // the last column. A picture of a single pixel has no extent and stays unchanged.
                const double t = hi > lo ? (dx * x + dy * y - lo) / (hi - lo) : 0;
                row[x] *= static_cast<float>(1 - damage.Gradient * t);
            }
        }
    }
    if (damage.NoiseSigma > 0) {
        cv::Mat noise(wide.size(), wide.type());
        // A generator of its own, so the noise depends on the seed passed in and not on OpenCV's
        // shared state.
        cv::RNG rng(seed);
        rng.fill(noise, cv::RNG::NORMAL, 0, damage.NoiseSigma);
        wide += noise;
    }
    wide.convertTo(out, CV_8UC3);  // saturates
    // A quality of 100 skips the round trip through JPEG altogether.
    if (damage.JpegQuality < 100) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", out, bytes, {cv::IMWRITE_JPEG_QUALITY, damage.JpegQuality});
        out = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    return out;
}

std::vector<cv::Point2d> SampledBezier(const std::vector<cv::Point2d>& points, double step) {
    // Too few points for one cubic piece; they are handed back unsampled.
    if (points.size() < 4) return points;
    std::vector<cv::Point2d> out{points[0]};
    // Each piece starts at the last point of the one before, so m pieces take 3m + 1 points.
    // Points left over at the end are ignored.
    for (size_t i = 0; i + 3 < points.size(); i += 3) {
        const cv::Point2d p0 = points[i], p1 = points[i + 1], p2 = points[i + 2], p3 = points[i + 3];
        // The control polygon is at least as long as the piece.
        const double reach = cv::norm(p1 - p0) + cv::norm(p2 - p1) + cv::norm(p3 - p2);
        // Enough steps that their average length does not exceed `step`; where the curve runs
        // faster, single steps may be longer.
        const int n = std::max(1, static_cast<int>(std::ceil(reach / step)));
        // Starts at 1, because the piece's first point is already in the list.
        for (int k = 1; k <= n; ++k) {
            const double t = double(k) / n, u = 1 - t;
            out.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
        }
    }
    return out;
}

namespace {
// The polyline with points added so that none is more than `step` from
// the next.
std::vector<cv::Point2d> Densified(const std::vector<cv::Point2d>& points, bool closed, double step) {
    std::vector<cv::Point2d> out;
    // With no points, n - 1 wraps round, but the test below returns before `pieces` is used.
    const size_t n = points.size(), pieces = closed ? n : n - 1;
    if (n == 0) return out;
    for (size_t k = 0; k < pieces; ++k) {
        const cv::Point2d a = points[k], b = points[(k + 1) % n];
        // A piece of 10 px with a step of 4 is cut into 3 parts of 3.3 px. Coinciding points still
        // give one.
        const int steps = std::max(1, static_cast<int>(std::ceil(cv::norm(b - a) / step)));
        // Leaves out the end of the piece, which the next piece adds as its start.
        for (int i = 0; i < steps; ++i) out.push_back(a + (b - a) * (double(i) / steps));
    }
    // The closing point: the first one again for a closed outline, else the last.
    out.push_back(closed ? points[0] : points[n - 1]);
    return out;
}

// Points on the ellipse (or circle) from `from` to `to` degrees.
std::vector<cv::Point2d> EllipsePoints(cv::Point2d centre, double a, double b, double degrees, double from, double to,
                                       double step) {
    const double turn = degrees * std::numbers::pi / 180;
    // The ellipse's own axes in picture coordinates; `v` is `u` after a quarter turn.
    const cv::Point2d u(std::cos(turn), std::sin(turn)), v(-u.y, u.x);
    const double span = (to - from) * std::numbers::pi / 180;
    // Measured with the longer half axis, so no gap exceeds `step`; at least 8 parts keep a tiny
    // shape round. `to` may be below `from`, and the points then run the other way.
    const int n = std::max(8, static_cast<int>(std::ceil(std::abs(span) * std::max(a, b) / step)));
    std::vector<cv::Point2d> out;
    // Both ends are included, so a full turn repeats its first point.
    for (int k = 0; k <= n; ++k) {
        const double t = from * std::numbers::pi / 180 + span * k / n;
        out.push_back(centre + a * std::cos(t) * u + b * std::sin(t) * v);
    }
    return out;
}

// A rounded box's outline: each corner cut by an arc of the radius that
// touches both of its sides.
std::vector<cv::Point2d> RoundedOutline(const TrueShape& shape, double step) {
    std::vector<cv::Point2d> out;
    const size_t n = shape.Points.size();
    for (size_t k = 0; k < n; ++k) {
        const cv::Point2d p = shape.Points[k];
        // Towards the neighbouring corners before and after this one.
        const cv::Point2d u = shape.Points[(k + n - 1) % n] - p, v = shape.Points[(k + 1) % n] - p;
        const cv::Point2d du = u / cv::norm(u), dv = v / cv::norm(v);
        // Half the inner angle: 45 degrees at a right angle.
        const double half = std::acos(std::clamp(du.dot(dv), -1.0, 1.0)) / 2;
        // Cut down so that the arc ends no later than halfway along either side, or arcs of
        // neighbouring corners would overlap. At a right angle with sides of 40 px the limit is
        // 20.
        const double r = std::min({shape.Radius, cv::norm(u) / 2 * std::tan(half), cv::norm(v) / 2 * std::tan(half)});
        const double reach = r / std::tan(half);
        // The arc's centre lies on the line that halves the corner. For a radius of 10 at a right
        // angle it is 14.1 px from the corner, and the arc touches the sides 10 px from it.
        const cv::Point2d centre = p + (du + dv) / cv::norm(du + dv) * (r / std::sin(half));
        const cv::Point2d from = p + du * reach - centre, to = p + dv * reach - centre;
        double a0 = std::atan2(from.y, from.x), a1 = std::atan2(to.y, to.x);
        // The short way round, less than half a turn.
        if (a1 - a0 > std::numbers::pi) a1 -= 2 * std::numbers::pi;
        if (a0 - a1 > std::numbers::pi) a1 += 2 * std::numbers::pi;
        // Runs from the side before the corner to the side after it, so the arcs follow the order
        // of the corners.
        const std::vector<cv::Point2d> arc =
            EllipsePoints(centre, r, r, 0, a0 * 180 / std::numbers::pi, a1 * 180 / std::numbers::pi, step);
        out.insert(out.end(), arc.begin(), arc.end());
    }
    // The straight sides appear here: the end of one arc is joined to the start of the next, and
    // the gap is filled with points.
    return Densified(out, true, step);
}
}  // namespace

std::vector<cv::Point2d> OutlineOf(const TrueShape& shape, double step) {
    // Closed kinds end with their first point again, while lines, curves and arcs stop at their
    // far end. A curve's points are already samples, so joining them by straight pieces is enough.
    switch (shape.Kind) {
        case TrueKind::Line:
        case TrueKind::Curve: return Densified(shape.Points, false, step);
        case TrueKind::Quad:
        case TrueKind::Triangle:
        case TrueKind::Text: return Densified(shape.Points, true, step);
        case TrueKind::Circle: return EllipsePoints(shape.Center, shape.Radius, shape.Radius, 0, 0, 360, step);
        case TrueKind::Ellipse:
            return EllipsePoints(shape.Center, shape.Radius, shape.MinorRadius, shape.Angle, 0, 360, step);
        case TrueKind::Arc: return EllipsePoints(shape.Center, shape.Radius, shape.Radius, 0, shape.Start, shape.End, step);
        case TrueKind::Rounded: return RoundedOutline(shape, step);
    }
    return {};
}

std::string SceneName(const Scene& scene) {
    // A name set on the scene wins; otherwise family and seed name it, as in "boxes-7".
    return scene.Name.empty() ? std::string(FamilyName(scene.SceneFamily)) + "-" + std::to_string(scene.Seed)
                              : scene.Name;
}

std::string_view FamilyName(Family family) {
    switch (family) {
        case Family::Drawing: return "drawing";
        case Family::Diagram: return "diagram";
        case Family::Fills: return "fills";
        case Family::Degraded: return "degraded";
        case Family::Scanned: return "scanned";
        case Family::Crossings: return "crossings";
        case Family::Boxes: return "boxes";
        case Family::Chart: return "chart";
        case Family::Colours: return "colours";
        case Family::Lighting: return "lighting";
        case Family::Thick: return "thick";
        case Family::Dashes: return "dashes";
        case Family::Curves: return "curves";
    }
    return "?";
}

// Compares with the names FamilyName gives, so they are spelled in one place. A family missing
// from kAllFamilies cannot be found.
std::optional<Family> ParseFamily(std::string_view name) {
    for (Family f : kAllFamilies)
        if (FamilyName(f) == name) return f;
    return std::nullopt;
}

std::string_view TrueKindName(TrueKind kind) {
    switch (kind) {
        case TrueKind::Line: return "line";
        case TrueKind::Quad: return "quad";
        case TrueKind::Triangle: return "triangle";
        case TrueKind::Circle: return "circle";
        case TrueKind::Ellipse: return "ellipse";
        case TrueKind::Rounded: return "rounded";
        case TrueKind::Arc: return "arc";
        case TrueKind::Curve: return "curve";
        case TrueKind::Text: return "text";
    }
    return "?";
}

Scene MakeScene(Family family, uint32_t seed) {
    // Family and seed both go into the mix, so one seed gives unrelated scenes in different
    // families. The product is meant to wrap in 64 bits.
    Random random((static_cast<uint64_t>(seed) << 8) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(family) + 1);
    Scene scene;
    scene.SceneFamily = family;
    scene.Seed = seed;
    const cv::Size size(random.Int(300, 1200), random.Int(300, 1200));
    cv::Scalar paper(255, 255, 255);
    if (family == Family::Fills && random.Chance(0.3))
        paper = cv::Scalar(random.Int(225, 250), random.Int(225, 250), random.Int(225, 250));
    if (family == Family::Scanned)
        paper = cv::Scalar(random.Int(215, 235), random.Int(232, 245), random.Int(238, 250));  // yellowish BGR
    cv::Mat picture(size, CV_8UC3, paper);
    const bool damaged = family == Family::Degraded || family == Family::Scanned;
    // The damaged families start from smooth edges; the others stay crisp, so a flat colour
    // remains a single value up to the edge.
    const Style style{damaged ? cv::LINE_AA : cv::LINE_8};
    // The placers draw on `picture` and return what they drew; a family without a case here would
    // yield an empty page.
    switch (family) {
        case Family::Drawing:
        case Family::Degraded: scene.Shapes = PlaceDrawing(random, picture, style); break;
        case Family::Fills: scene.Shapes = PlaceFills(random, picture, style); break;
        case Family::Diagram:
        case Family::Scanned: scene.Shapes = PlaceDiagram(random, picture, style); break;
        case Family::Crossings: scene.Shapes = PlaceCrossings(random, picture, style); break;
        case Family::Boxes: scene.Shapes = PlaceBoxes(random, picture, style); break;
        case Family::Chart: scene.Shapes = PlaceChart(random, picture, style); break;
        case Family::Colours: scene.Shapes = PlaceColours(random, picture, style); break;
        case Family::Lighting:
            scene.Shapes = random.Chance(0.5) ? PlaceDiagram(random, picture, style) : PlaceDrawing(random, picture, style);
            break;
        case Family::Thick: scene.Shapes = PlaceDrawing(random, picture, style, Widths{5, 12}); break;
        case Family::Dashes: scene.Shapes = PlaceDiagram(random, picture, style, true); break;
        case Family::Curves: scene.Shapes = PlaceCurves(random, picture, style); break;
    }
    // The first five families count ink that stands out clearly; the others
    // also the light grid lines, fills and connectors they draw.
    scene.Ink = InkOf(picture, paper, family <= Family::Scanned ? 48 : 24);
    // Chosen after the ink mask is made, so Ink describes the clean picture even when the final
    // one is blurred or noisy.
    Damage damage;
    if (family == Family::Degraded) {
        damage.BlurSigma = random.Chance(0.6) ? random.Real(0.5, 1.2) : 0;
        damage.NoiseSigma = random.Real(3, 12);
        damage.JpegQuality = random.Int(35, 85);
    } else if (family == Family::Scanned) {
        damage.BlurSigma = random.Real(0.6, 1.1);
        damage.Vignette = random.Real(0.05, 0.18);
        damage.NoiseSigma = random.Real(2, 7);
        damage.JpegQuality = random.Int(50, 85);
    } else if (family == Family::Lighting) {
        // The side away from the light loses 8 to 25 percent, with no noise and no JPEG loss
        // unless Damage sets them by default.
        damage.Gradient = random.Real(0.08, 0.25);
        damage.GradientDegrees = random.Real(0, 360);
    }
    // The noise seed comes from the scene's own generator. Lighting asks for no noise and passes
    // 0.
    scene.Picture = damaged ? Damaged(picture, damage, random.Raw())
                    : family == Family::Lighting ? Damaged(picture, damage, 0)
                                                 : picture;
    return scene;
}

namespace {
std::string Number(double v) {
    char buffer[32];
    // Six significant digits, without trailing zeros: 1234.567 becomes 1234.57 and 12.0 becomes
    // 12.
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}
std::string PointJson(const cv::Point2d& p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "[%.6g,%.6g]", p.x, p.y);
    return buffer;
}
// The text with JSON's escapes.
std::string JsonText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // Control characters are dropped, not escaped. The cast matters where char is signed:
        // bytes of 0x80 and up would be negative and vanish too.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out;
}
}  // namespace

std::string SceneJson(const Scene& scene) {
    // Both variants leave the last string open; the quote at the start of the next piece closes
    // it.
    const std::string origin = scene.Name.empty() ? "{\"family\":\"" + std::string(FamilyName(scene.SceneFamily))
                                                  : "{\"name\":\"" + scene.Name;
    std::string out = origin + "\",\"seed\":" + std::to_string(scene.Seed) + ",\"width\":" +
                      std::to_string(scene.Picture.cols) + ",\"height\":" + std::to_string(scene.Picture.rows) +
                      ",\"shapes\":[";
    for (size_t i = 0; i < scene.Shapes.size(); ++i) {
        const TrueShape& s = scene.Shapes[i];
        // The comma goes before every shape but the first, so none trails at the end.
        out += i ? ",\n  " : "\n  ";
        out += "{\"kind\":\"" + std::string(TrueKindName(s.Kind)) + "\"";
        // The round kinds are written by centre and radius, the ellipse by centre and half axes,
        // and the remaining kinds by their points.
        if (s.Kind == TrueKind::Circle || s.Kind == TrueKind::Arc) {
            out += ",\"center\":" + PointJson(s.Center) + ",\"radius\":" + Number(s.Radius);
            if (s.Kind == TrueKind::Arc) out += ",\"start\":" + Number(s.Start) + ",\"end\":" + Number(s.End);
        } else if (s.Kind == TrueKind::Ellipse) {
            out += ",\"center\":" + PointJson(s.Center) + ",\"axes\":" + PointJson({s.Radius, s.MinorRadius}) +
                   ",\"angle\":" + Number(s.Angle);
        } else {
            out += ",\"points\":[";
            for (size_t k = 0; k < s.Points.size(); ++k) {
                if (k) out += ',';
                out += PointJson(s.Points[k]);
            }
            out += "]";
            // The points are those of the box before its corners are cut; the radius tells how
            // much to cut.
            if (s.Kind == TrueKind::Rounded) out += ",\"radius\":" + Number(s.Radius);
        }
        if (s.Kind == TrueKind::Text) {
            out += ",\"words\":[";
            // The opening quote comes with the comma, and the word's own quotes and backslashes
            // are escaped.
            for (size_t k = 0; k < s.Words.size(); ++k) out += (k ? ",\"" : "\"") + JsonText(s.Words[k]) + "\"";
            out += "]";
        }
        out += ",\"width\":" + std::to_string(s.Width);
        // A line has no inside, so the field is left out for it.
        if (s.Kind != TrueKind::Line) out += std::string(",\"filled\":") + (s.Filled ? "true" : "false");
        out += "}";
    }
    out += "]}\n";
    return out;
}

// Expects three 8-bit channels. OpenCV stores blue first, so the channels are handed over in
// reverse order.
shapetrace::TBitmap ToBitmap(const cv::Mat& bgr) {
    shapetrace::TBitmap bitmap(bgr.cols, bgr.rows);
    for (int y = 0; y < bgr.rows; ++y) {
        const auto* in = bgr.ptr<cv::Vec3b>(y);
        shapetrace::TColor* out = bitmap.Row(y);
        for (int x = 0; x < bgr.cols; ++x) out[x] = shapetrace::RGBColor(in[x][2], in[x][1], in[x][0]);
    }
    return bitmap;
}

}  // namespace groundtruth

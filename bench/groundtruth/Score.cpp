/*
 * Scores a detector's found shapes against the shapes truly drawn in a scene. ScoreScene runs
 * MatchPairs kind by kind, which measures each eligible pair with Distance and pairs the nearest
 * first; a shared list of used found shapes keeps one found shape from answering for two true
 * ones. The counts, the words read in text blocks and the lines lying off the ink are gathered in
 * one SceneScore, which can be added to others. A second, pixel-based measure compares drawn
 * pixels with ink and asks, through ExplainedInk, how much of the ink the found shapes account
 * for.
 */
#include "Score.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <variant>

#include <opencv2/imgproc.hpp>

#include "shapetrace/Render.h"

namespace groundtruth {

using shapetrace::TShapeKind;
using shapetrace::TDrawnShape;

namespace {

// Stands for a ratio with nothing to measure, as opposed to a true 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity loses every std::min and exceeds every tolerance, and unlike NaN it can be tested with
// == and !=, which MatchPairs and Hausdorff rely on.
constexpr double kNoMatch = std::numeric_limits<double>::infinity();

// Whether a found shape is a candidate for a true shape of this kind.
bool Eligible(TrueKind kind, const TDrawnShape& shape) {
    // Kinds overlap here: a found rounded box is a candidate for both Rounded and Quad, so the
    // caller has to keep it from being used twice.
    switch (kind) {
        case TrueKind::Line: return shape.Kind == TShapeKind::Line;
        case TrueKind::Quad: return shape.Kind == TShapeKind::Quad;
        case TrueKind::Rounded:
            // The Quad test makes the Rounded candidates a subset of the Quad ones; ScoreScene
            // depends on that when it moves extras from one count to the other.
            return shape.Kind == TShapeKind::Quad && std::holds_alternative<shapetrace::TRoundedQuad>(shape.Record);
        case TrueKind::Triangle: return shape.Kind == TShapeKind::Triangle;
        case TrueKind::Circle: return shape.Kind == TShapeKind::Circle;
        case TrueKind::Ellipse: return std::holds_alternative<shapetrace::TEllipse>(shape.Record);
        case TrueKind::Arc: return std::holds_alternative<shapetrace::TArc>(shape.Record);
        case TrueKind::Curve:
            return std::holds_alternative<shapetrace::TCurve>(shape.Record) ||
                   std::holds_alternative<shapetrace::TPolyline>(shape.Record);
        case TrueKind::Text: return std::holds_alternative<shapetrace::TText>(shape.Record);
    }
    return false;
}

// Whether an unmatched candidate counts as an extra: a polyline claims no
// kind.
bool Claims(const TDrawnShape& shape) { return !std::holds_alternative<shapetrace::TPolyline>(shape.Record); }

// The difference of two directions in degrees, modulo `period`.
double AngleGap(double a, double b, double period) {
    // With period 180, directions 179 and 1 differ by 178 one way round and 2 the other, so the
    // result is 2.
    const double d = std::fmod(std::abs(a - b), period);
    return std::min(d, period - d);
}

cv::Point2d At(const shapetrace::TPointF& p) { return {double(p.X), double(p.Y)}; }

// A found curve's or polyline's centre line, at most half a pixel apart.
std::vector<cv::Point2d> CentreLine(const TDrawnShape& shape) {
    std::vector<cv::Point2d> points;
    if (const auto* curve = std::get_if<shapetrace::TCurve>(&shape.Record)) {
        for (const shapetrace::TPointF& p : curve->Points) points.push_back(At(p));
        // Curve points are taken as a Bezier chain: a start, then two control points and an end
        // per piece.
        return SampledBezier(points, 0.5);
    }
    // A polyline's vertices are returned without points in between; Directed samples the sides
    // itself. Records of other types leave the list empty, which DrawnMask uses to tell them
    // apart.
    if (const auto* line = std::get_if<shapetrace::TPolyline>(&shape.Record)) {
        for (const shapetrace::TPointF& p : line->Points) points.push_back(At(p));
        // Repeating the first point makes the closing side part of the measured line.
        if (line->Closed && !points.empty()) points.push_back(points.front());
    }
    return points;
}

double Area(const std::vector<cv::Point2f>& polygon) { return std::abs(cv::contourArea(polygon)); }

// OpenCV's boundingRect and intersectConvexConvex take float or integer points, not doubles.
std::vector<cv::Point2f> Floats(const std::vector<cv::Point2d>& points) {
    return std::vector<cv::Point2f>(points.begin(), points.end());
}

// The number of corners follows the record: two for a segment, three for a triangle, four for the
// box types, none for the rest. CornerDistance turns a wrong number into no match.
std::vector<cv::Point2d> Corners(const TDrawnShape& shape) {
    if (const auto* s = std::get_if<shapetrace::TSegment>(&shape.Record))
        return {{double(s->X1), double(s->Y1)}, {double(s->X2), double(s->Y2)}};
    if (const auto* t = std::get_if<shapetrace::TTriangle>(&shape.Record))
        return {{double(t->X1), double(t->Y1)}, {double(t->X2), double(t->Y2)}, {double(t->X3), double(t->Y3)}};
    const shapetrace::TQuad* q = std::get_if<shapetrace::TQuad>(&shape.Record);
    // A rounded box is scored by the corners of the box its sides lie on.
    if (const auto* rounded = std::get_if<shapetrace::TRoundedQuad>(&shape.Record)) q = &rounded->Corners;
    // A text block's box, for drawing it.
    if (const auto* text = std::get_if<shapetrace::TText>(&shape.Record)) q = &text->Box;
    if (q)
        return {{double(q->X1), double(q->Y1)},
                {double(q->X2), double(q->Y2)},
                {double(q->X3), double(q->Y3)},
                {double(q->X4), double(q->Y4)}};
    return {};
}

// The largest corner distance of the best alignment of two corner lists of
// the same length: for lines either orientation; for polygons any start in
// either direction (a triangle's sides 1-2, 1-3, 2-3 close the same cycle
// in either order, so its corners are taken as a cycle too).
double CornerDistance(const std::vector<cv::Point2d>& found, const std::vector<cv::Point2d>& truth) {
    const size_t n = truth.size();
    if (found.size() != n || n == 0) return kNoMatch;
    double best = kNoMatch;
    for (int direction : {1, -1})
        for (size_t start = 0; start < n; ++start) {
            // Each alignment is judged by its worst corner, and the best alignment wins, so one
            // misplaced corner cannot be averaged away by good ones.
            double worst = 0;
            for (size_t k = 0; k < n; ++k) {
                // Adding n first keeps the index from dropping below zero when walking backwards:
                // with n = 4, start = 1 and direction -1, k = 0..3 gives truth corners 1, 0, 3, 2.
                const size_t j = (start + n + direction * static_cast<std::ptrdiff_t>(k)) % n;
                worst = std::max(worst, cv::norm(found[k] - truth[j]));
            }
            best = std::min(best, worst);
        }
    return best;
}

double EllipseDistance(const shapetrace::TEllipse& e, const TrueShape& truth) {
    // Both as (major, minor, direction of the major axis).
    const bool swapped = e.B > e.A;
    // Swapping the axes turns the direction by 90 degrees: A = 10, B = 30, Angle = 0 becomes major
    // 30, minor 10, direction 90. Without this, two descriptions of the same ellipse would not
    // match.
    const double a = swapped ? e.B : e.A, b = swapped ? e.A : e.B, angle = e.Angle + (swapped ? 90 : 0);
    const bool trueSwapped = truth.MinorRadius > truth.Radius;
    const double ta = trueSwapped ? truth.MinorRadius : truth.Radius, tb = trueSwapped ? truth.Radius : truth.MinorRadius;
    const double tAngle = truth.Angle + (trueSwapped ? 90 : 0);
    const double d = std::max({std::hypot(e.X - truth.Center.x, e.Y - truth.Center.y), std::abs(a - ta), std::abs(b - tb)});
    if (d > 3) return kNoMatch;
    // The direction counts only when the true axes differ by more than 3 px, since a nearly round
    // ellipse has no clear major axis. The period is 180 because an axis points both ways.
    if (ta - tb > 3 && AngleGap(angle, tAngle, 180) > 5) return kNoMatch;
    return d;
}

double ArcDistance(const shapetrace::TArc& arc, const TrueShape& truth) {
    const double d = std::max(std::hypot(arc.X - truth.Center.x, arc.Y - truth.Center.y), std::abs(arc.R - truth.Radius));
    // Start is compared with Start and End with End, so an arc covering the rest of the same
    // circle does not match. Period 360 makes -10 and 350 the same direction.
    if (d > 3 || AngleGap(arc.Start, truth.Start, 360) > 5 || AngleGap(arc.End, truth.End, 360) > 5) return kNoMatch;
    return d;
}

// Compares boxes by overlap, so the result is a share from 0 to 0.5 and not pixels. That is enough
// because MatchPairs only ranks text against text.
double TextDistance(const shapetrace::TText& text, const TrueShape& truth) {
    const std::vector<cv::Point2f> box{{float(text.Box.X1), float(text.Box.Y1)}, {float(text.Box.X2), float(text.Box.Y2)},
                                       {float(text.Box.X3), float(text.Box.Y3)}, {float(text.Box.X4), float(text.Box.Y4)}};
    const std::vector<cv::Point2f> trueBox = Floats(truth.Points);
    // intersectConvexConvex is defined for convex polygons only, so a self-crossing or dented box
    // is turned away first.
    if (!cv::isContourConvex(box) || !cv::isContourConvex(trueBox)) return kNoMatch;
    std::vector<cv::Point2f> common;
    const double both = cv::intersectConvexConvex(box, trueBox, common, true);
    const double either = Area(box) + Area(trueBox) - both;
    // Two 100 x 20 boxes shifted by 20 px along their length share 1600 of 2400 px, an overlap of
    // 0.67 and so a distance of 0.33. The test avoids dividing by zero for boxes without area.
    const double iou = either > 0 ? both / either : 0;
    return iou >= 0.5 ? 1 - iou : kNoMatch;
}

// How far the found shape is from the true one, or kNoMatch when beyond
// the kind's tolerance.
double Distance(const TDrawnShape& found, const TrueShape& truth) {
    switch (truth.Kind) {
        case TrueKind::Circle: {
            const auto* c = std::get_if<shapetrace::TCircle>(&found.Record);
            if (c == nullptr) return kNoMatch;
            const double d = std::max(std::hypot(c->X - truth.Center.x, c->Y - truth.Center.y),
                                      std::abs(c->R - truth.Radius));
            // The larger of centre offset and radius error must stay within 3 px, whatever the
            // circle's size or stroke width.
            return d <= 3 ? d : kNoMatch;
        }
        case TrueKind::Ellipse: {
            const auto* e = std::get_if<shapetrace::TEllipse>(&found.Record);
            return e ? EllipseDistance(*e, truth) : kNoMatch;
        }
        case TrueKind::Arc: {
            const auto* a = std::get_if<shapetrace::TArc>(&found.Record);
            return a ? ArcDistance(*a, truth) : kNoMatch;
        }
        case TrueKind::Curve: return Hausdorff(CentreLine(found), truth.Points, 2);
        case TrueKind::Text: {
            const auto* t = std::get_if<shapetrace::TText>(&found.Record);
            return t ? TextDistance(*t, truth) : kNoMatch;
        }
        case TrueKind::Rounded: {
            const auto* r = std::get_if<shapetrace::TRoundedQuad>(&found.Record);
            // The radius is only a gate: once it is within 3 px, the corners of the sharp box
            // decide the distance in the shared test below the switch.
            if (r == nullptr || std::abs(r->Radius - truth.Radius) > 3) return kNoMatch;
            break;
        }
        default: break;
    }
    const double tolerance = std::max(truth.Kind == TrueKind::Line ? 3.0 : 4.0, double(truth.Width));
    const double d = CornerDistance(Corners(found), truth.Points);
    return d <= tolerance ? d : kNoMatch;
}

// Projects p onto the line through a and b and clamps the foot to the segment, so beyond an end
// the distance is to that end. A segment of zero length is treated as the point a.
double SegmentDistance(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& b) {
    const cv::Point2d ab = b - a;
    const double length2 = ab.dot(ab);
    const double t = length2 > 0 ? std::clamp((p - a).dot(ab) / length2, 0.0, 1.0) : 0.0;
    return cv::norm(p - (a + t * ab));
}

// The largest distance from a point of `from` (sampled every half pixel
// along it) to the polyline `to`; infinity once beyond `limit`.
double Directed(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to, double limit) {
    double worst = 0;
    const auto nearest = [&](const cv::Point2d& p) {
        // A single point has no segments for the loop to visit, so it is measured directly.
        double best = to.size() == 1 ? cv::norm(p - to[0]) : kNoMatch;
        for (size_t k = 1; k < to.size(); ++k) best = std::min(best, SegmentDistance(p, to[k - 1], to[k]));
        return best;
    };
    for (size_t k = 0; k < from.size(); ++k) {
        const cv::Point2d a = from[k], b = k + 1 < from.size() ? from[k + 1] : from[k];
        // A side 3.2 px long is cut into 7 steps, which keeps samples no more than half a pixel
        // apart. At least one step avoids dividing by zero for repeated points.
        const int steps = std::max(1, static_cast<int>(std::ceil(cv::norm(b - a) / 0.5)));
        // Each side leaves out its end point, which the next side starts with; the last point has
        // no next side and is sampled once by itself.
        for (int i = 0; i < (k + 1 < from.size() ? steps : 1); ++i) {
            worst = std::max(worst, nearest(a + (b - a) * (double(i) / steps)));
            // Stopping early saves the rest of a quadratic search, as the maximum can only grow.
            if (worst > limit) return kNoMatch;
        }
    }
    return worst;
}

}  // namespace

double KindCounts::Precision() const {
    const int64_t found = TruePositives + FalsePositives;
    // Nothing found is NaN when nothing was missed either, but 0 when true shapes were missed.
    return found == 0 ? (FalseNegatives == 0 ? kNaN : 0.0) : double(TruePositives) / double(found);
}

double KindCounts::Recall() const {
    const int64_t truth = TruePositives + FalseNegatives;
    // Mirrors Precision: with no true shapes the result is NaN, unless something was found in
    // their place, which gives 0.
    return truth == 0 ? (FalsePositives == 0 ? kNaN : 0.0) : double(TruePositives) / double(truth);
}

double KindCounts::F1() const {
    const int64_t denominator = 2 * TruePositives + FalsePositives + FalseNegatives;
    // With 8 hits, 2 extras and 4 misses this is 16 / 22, about 0.73. It is NaN only when all
    // three counts are zero.
    return denominator == 0 ? kNaN : 2.0 * double(TruePositives) / double(denominator);
}

// Adds raw counts rather than ratios, so precision and recall over many scenes weigh each shape
// equally and not each scene.
KindCounts& KindCounts::operator+=(const KindCounts& o) {
    TruePositives += o.TruePositives;
    FalsePositives += o.FalsePositives;
    FalseNegatives += o.FalseNegatives;
    return *this;
}

SceneScore& SceneScore::operator+=(const SceneScore& o) {
    for (size_t k = 0; k < Kinds.size(); ++k) Kinds[k] += o.Kinds[k];
    for (const auto& [tag, counts] : o.ByTag) {
        // A tag not seen before is created with zero counts by operator[]; first holds the matched
        // shapes and second all of them.
        ByTag[tag].first += counts.first;
        ByTag[tag].second += counts.second;
    }
    Lines += o.Lines;
    LinesOffInk += o.LinesOffInk;
    WordsTrue += o.WordsTrue;
    WordsRead += o.WordsRead;
    FoundObjects += o.FoundObjects;
    TrueObjects += o.TrueObjects;
    ScenesWithin += o.ScenesWithin;
    Scenes += o.Scenes;
    Pixels += o.Pixels;
    return *this;
}

// The symmetric distance between two lines, or kNoMatch when either is empty or the distance
// exceeds limit.
double Hausdorff(const std::vector<cv::Point2d>& a, const std::vector<cv::Point2d>& b, double limit) {
    if (a.empty() || b.empty()) return kNoMatch;
    // Bounding boxes further apart than the limit in either direction
    // cannot match.
    const cv::Rect2d boxA = cv::boundingRect(Floats(a)), boxB = cv::boundingRect(Floats(b));
    // boundingRect snaps to whole pixels, which can add up to one pixel to the gap between two
    // edges; the extra 1 keeps this shortcut from rejecting a pair that is within the limit.
    if (std::abs(boxA.x - boxB.x) > limit + 1 || std::abs(boxA.br().x - boxB.br().x) > limit + 1 ||
        std::abs(boxA.y - boxB.y) > limit + 1 || std::abs(boxA.br().y - boxB.br().y) > limit + 1)
        return kNoMatch;
    const double there = Directed(a, b, limit);
    // Both directions are needed: a found 20 px piece of a 100 px curve lies wholly on it, and
    // only the way back shows that the rest is missing.
    return there == kNoMatch ? kNoMatch : std::max(there, Directed(b, a, limit));
}

// Counts exact matches regardless of order, each found word being used once: truth "a a" against
// found "a" gives 1.
int64_t WordsReadExactly(const std::vector<std::string>& truth, const std::vector<std::string>& found) {
    std::multiset<std::string> left(found.begin(), found.end());
    int64_t read = 0;
    for (const std::string& word : truth)
        if (const auto at = left.find(word); at != left.end()) {
            // Erasing by iterator removes one copy; erasing by value would drop every equal word.
            left.erase(at);
            ++read;
        }
    return read;
}

// Pairs true and found shapes of one kind, nearest first. The returned pairs hold indices into the
// full found and truth lists, in that order. If given, unavailable needs an entry for each found
// shape.
KindMatch MatchPairs(TrueKind kind, const std::vector<TrueShape>& truth, const std::vector<TDrawnShape>& found,
                     const std::vector<bool>* unavailable) {
    std::vector<size_t> truths, founds;
    for (size_t i = 0; i < truth.size(); ++i)
        if (truth[i].Kind == kind) truths.push_back(i);
    for (size_t i = 0; i < found.size(); ++i)
        if (Eligible(kind, found[i]) && (unavailable == nullptr || !(*unavailable)[i])) founds.push_back(i);
    std::vector<std::tuple<double, size_t, size_t>> candidates;
    for (size_t f = 0; f < founds.size(); ++f)
        for (size_t t = 0; t < truths.size(); ++t)
            if (const double d = Distance(found[founds[f]], truth[truths[t]]); d != kNoMatch)
                candidates.emplace_back(d, f, t);
    // Tuples sort by distance and then by index, so equal distances give the same pairing on each
    // run.
    std::sort(candidates.begin(), candidates.end());
    std::vector<bool> foundTaken(founds.size()), truthTaken(truths.size());
    KindMatch match;
    // With f0-t0 at 1, f1-t0 at 1.5 and f1-t1 at 2, the first pair takes t0, the second is
    // skipped, and f1 goes to t1.
    for (const auto& [d, f, t] : candidates)
        if (!foundTaken[f] && !truthTaken[t]) {
            foundTaken[f] = truthTaken[t] = true;
            match.Pairs.emplace_back(founds[f], truths[t]);
        }
    match.Counts.TruePositives = int64_t(match.Pairs.size());
    // An unmatched polyline is left out, so it does not lower the precision of curves.
    for (size_t f = 0; f < founds.size(); ++f) match.Counts.FalsePositives += !foundTaken[f] && Claims(found[founds[f]]);
    match.Counts.FalseNegatives = int64_t(truths.size()) - match.Counts.TruePositives;
    return match;
}

// Matches one kind with every found shape available. Entries of matched are only set and never
// cleared, so one list, sized to truth, can collect the results of several kinds.
KindCounts MatchKind(TrueKind kind, const std::vector<TrueShape>& truth, const std::vector<TDrawnShape>& found,
                     std::vector<bool>* matched) {
    const KindMatch match = MatchPairs(kind, truth, found);
    if (matched != nullptr)
        for (const auto& [f, t] : match.Pairs) (*matched)[t] = true;
    return match.Counts;
}

// Tells whether more than 30% of a line's samples lie over 3 px from ink. inkDistance must hold,
// as floats, each pixel's distance to the nearest ink.
bool OffInk(const shapetrace::TSegment& line, const cv::Mat& inkDistance) {
    const double length = std::hypot(line.X2 - line.X1, line.Y2 - line.Y1);
    // Samples lie at most a pixel apart with both ends included: a 10 px line gets 11, and 4 of
    // them far from ink make it off ink.
    const int samples = std::max(1, static_cast<int>(std::ceil(length))) + 1;
    int far = 0;
    for (int i = 0; i < samples; ++i) {
        const double t = samples == 1 ? 0 : double(i) / (samples - 1);
        const int x = cvRound(line.X1 + t * (line.X2 - line.X1)), y = cvRound(line.Y1 + t * (line.Y2 - line.Y1));
        // Outside the picture counts as far from ink.
        const bool inside = x >= 0 && y >= 0 && x < inkDistance.cols && y < inkDistance.rows;
        // The inside test must come first, as it guards the pixel access.
        far += !inside || inkDistance.at<float>(y, x) > 3.0f;
    }
    return far > 0.3 * samples;
}

namespace {

// A found shape's outline (closed) or centre line (open), in picture
// coordinates; none for a record that cannot be drawn.
struct ShapePath {
    std::vector<cv::Point2d> Points;
    bool Closed = false;
};

ShapePath PathOf(const TDrawnShape& shape) {
    ShapePath path;
    if (const auto* c = std::get_if<shapetrace::TCircle>(&shape.Record)) {
        // Written as a negation so that a NaN radius is rejected along with zero and negative
        // ones.
        if (!(c->R > 0) || !std::isfinite(c->R)) return path;
        // About one point per pixel of circumference: radius 10 gives 63 points. Small circles
        // still get 16, and the upper bound limits the work for huge ones.
        const int n = std::clamp(static_cast<int>(std::ceil(2 * CV_PI * c->R)), 16, 1 << 16);
        for (int k = 0; k < n; ++k)
            path.Points.emplace_back(c->X + c->R * std::cos(2 * CV_PI * k / n), c->Y + c->R * std::sin(2 * CV_PI * k / n));
        path.Closed = true;
        return path;
    }
    if (std::holds_alternative<shapetrace::TSegment>(shape.Record) ||
        std::holds_alternative<shapetrace::TTriangle>(shape.Record) ||
        std::holds_alternative<shapetrace::TQuad>(shape.Record) || std::holds_alternative<shapetrace::TText>(shape.Record)) {
        path.Points = Corners(shape);
        // A segment's two points stay an open line; triangles and boxes close.
        path.Closed = path.Points.size() > 2;
        return path;
    }
    for (const shapetrace::TPointF& p : shapetrace::OutlinePoints(shape)) path.Points.push_back(At(p));
    // The renderer ends a closed outline where it began.
    path.Closed = path.Points.size() > 2 && cv::norm(path.Points.front() - path.Points.back()) < 1e-3;
    return path;
}

// The half width of the stroke a path runs along, from the ink: the median,
// over the points every pixel along it that lie on ink, of their distance
// to the paper (`toPaper`), less half a pixel; half a pixel where none lies
// on ink; at most kMaxHalfWidth.
constexpr double kMaxHalfWidth = 6;

// The path must have at least one point, or the count of pieces of an open path would wrap around;
// ExplainedInk skips empty paths before calling.
double StrokeHalfWidth(const ShapePath& path, const cv::Mat& toPaper) {
    std::vector<float> widths;
    // A closed path has one more piece, from its last point back to the first, which the modulo
    // below supplies.
    const size_t pieces = path.Points.size() - (path.Closed ? 0 : 1);
    for (size_t k = 0; k < pieces && widths.size() < (1u << 16); ++k) {
        const cv::Point2d a = path.Points[k], b = path.Points[(k + 1) % path.Points.size()];
        const int steps = std::clamp(static_cast<int>(std::ceil(cv::norm(b - a))), 1, 1 << 16);
        for (int i = 0; i < steps; ++i) {
            const cv::Point2d p = a + (b - a) * (double(i) / steps);
            const int x = cvRound(p.x), y = cvRound(p.y);
            if (x < 0 || y < 0 || x >= toPaper.cols || y >= toPaper.rows) continue;
            // The distance is 0 on paper, so gaps in dashed strokes and stretches beside the ink
            // do not pull the median down.
            if (const float d = toPaper.at<float>(y, x); d > 0) widths.push_back(d);
        }
    }
    if (widths.empty()) return 0.5;
    std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
    // On the centre of a stroke 5 px wide the distance to paper is 3, giving a half width of 2.5.
    // The cap keeps a line that crosses a large filled area from claiming a wide band of it.
    return std::clamp(double(widths[widths.size() / 2]) - 0.5, 0.5, kMaxHalfWidth);
}

// The share of a closed outline's inside (off its stroke) that must be ink
// for the shape to claim its inside: a filled shape found as its outline.
constexpr double kFilledShare = 0.5;

}  // namespace

// Returns the ink pixels that the found shapes account for. Each shape claims a band along its
// path as wide as the stroke there, and its inside too if that is mostly ink or the shape is text.
cv::Mat ExplainedInk(const cv::Mat& ink, const std::vector<TDrawnShape>& found) {
    cv::Mat toPaper;
    // Ink is non-zero, so this gives each ink pixel its distance to the nearest paper pixel.
    cv::distanceTransform(ink, toPaper, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    cv::Mat explained(ink.size(), CV_8U, cv::Scalar(0));
    const cv::Rect picture(0, 0, ink.cols, ink.rows);
    for (const TDrawnShape& shape : found) {
        const ShapePath path = PathOf(shape);
        if (path.Points.empty()) continue;
        const bool text = std::holds_alternative<shapetrace::TText>(shape.Record);
        // The extra pixel allows for a slightly misplaced path: a 5 px stroke gives a reach of 3.5
        // and a band 7 px wide. Text claims its box and needs no band.
        const double reach = text ? 0 : StrokeHalfWidth(path, toPaper) + 1;
        const cv::Rect2d bounds = cv::boundingRect(Floats(path.Points));
        // Leaves room around the path so that the crop does not cut off its band.
        const int margin = static_cast<int>(std::ceil(reach)) + 2;
        // Far outside the picture, or absurdly large: what lies in the
        // picture is clipped, the rest cannot be ink.
        const cv::Rect box = cv::Rect(cvFloor(std::max(bounds.x, -1e6)) - margin, cvFloor(std::max(bounds.y, -1e6)) - margin,
                                      cvCeil(std::min(bounds.width, 2e6)) + 2 * margin + 1,
                                      cvCeil(std::min(bounds.height, 2e6)) + 2 * margin + 1) &
                             picture;
        if (box.empty()) continue;
        std::vector<cv::Point> points;
        for (const cv::Point2d& p : path.Points)
            points.emplace_back(cvRound(std::clamp(p.x, -1e6, 1e6)) - box.x, cvRound(std::clamp(p.y, -1e6, 1e6)) - box.y);
        cv::Mat claimed(box.size(), CV_8U, cv::Scalar(0));
        if (!text)
            cv::polylines(claimed, points, path.Closed, cv::Scalar(255), std::max(1, cvRound(2 * reach)), cv::LINE_8);
        if (path.Closed) {
            cv::Mat inside(box.size(), CV_8U, cv::Scalar(0));
            cv::fillPoly(inside, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(255), cv::LINE_8);
            // Only the inside beyond the band is judged, since the outline's own ink would
            // otherwise make a small empty box look filled.
            cv::Mat off = inside & ~claimed;
            const int offStroke = cv::countNonZero(off);
            const int offStrokeInk = offStroke == 0 ? 0 : cv::countNonZero(off & ink(box));
            // An empty box with a short label does not claim the label, while a filled one claims
            // its whole inside. When the band already covers the inside there is nothing left to
            // judge, and it is claimed.
            if (text || offStroke == 0 || offStrokeInk >= kFilledShare * offStroke) claimed |= inside;
        }
        explained(box) |= claimed;
    }
    // Paper covered by a band or an inside is dropped here, so generous claims add no pixels that
    // are not ink.
    return explained & ink;
}

// Removes the outlines of found text boxes from the drawn mask, as these frames are not ink in the
// picture and would count against precision.
cv::Mat WithoutTextBoxes(const cv::Mat& drawn, const std::vector<TDrawnShape>& found) {
    std::vector<TDrawnShape> texts, others;
    for (const TDrawnShape& shape : found)
        (std::holds_alternative<shapetrace::TText>(shape.Record) ? texts : others).push_back(shape);
    // Hands back the same pixel data without a copy; callers must not write to the result
    // expecting a separate image.
    if (texts.empty()) return drawn;
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    cv::Mat boxes, rest;
    // Widening both masks by a pixel allows for small differences between DrawnMask's strokes and
    // those in drawn.
    cv::dilate(DrawnMask(drawn.size(), texts), boxes, square);
    cv::dilate(DrawnMask(drawn.size(), others), rest, square);
    cv::Mat kept;
    // A cv::Mat shares its pixels when copied by assignment, so a real copy is needed to leave the
    // caller's image unchanged.
    drawn.copyTo(kept);
    // Pixels that another found shape also draws are kept, so a line running along a text box
    // still counts.
    kept.setTo(0, boxes & ~rest);
    return kept;
}

namespace {
// Flattens an 8-bit mask row by row into 0 and 1. Going through row pointers also handles matrices
// whose rows are not contiguous in memory.
std::vector<uint8_t> Cells(const cv::Mat& mask) {
    std::vector<uint8_t> out;
    out.reserve(mask.total());
    for (int y = 0; y < mask.rows; ++y) {
        const uchar* row = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x) out.push_back(row[x] != 0);
    }
    return out;
}
}  // namespace

// Scores one scene. The found shapes and drawn must belong to the same picture, with drawn the
// same size as scene.Ink.
SceneScore ScoreScene(const Scene& scene, const std::vector<TDrawnShape>& found, const cv::Mat& drawn) {
    SceneScore score;
    std::vector<bool> matched(scene.Shapes.size()), used(found.size());
    // Rounded boxes before quads: a found rounded box that matched one is
    // no quad.
    for (TrueKind kind : {TrueKind::Line, TrueKind::Rounded, TrueKind::Quad, TrueKind::Triangle, TrueKind::Circle,
                          TrueKind::Ellipse, TrueKind::Arc, TrueKind::Curve, TrueKind::Text}) {
        // Passing used hides shapes matched in earlier passes; both flag lists are updated before
        // the next kind is tried.
        const KindMatch match = MatchPairs(kind, scene.Shapes, found, &used);
        score.Kinds[static_cast<size_t>(kind)] = match.Counts;
        for (const auto& [f, t] : match.Pairs) {
            matched[t] = used[f] = true;
            const auto* text = std::get_if<shapetrace::TText>(&found[f].Record);
            // Words are scored only for matched blocks that carry words, so a detector that finds
            // text boxes without reading them is not charged for unread words.
            if (kind == TrueKind::Text && text != nullptr && !text->Words.empty()) {
                score.WordsTrue += int64_t(scene.Shapes[t].Words.size());
                score.WordsRead += WordsReadExactly(scene.Shapes[t].Words, text->Words);
            }
        }
    }
    // A found rounded box that matched nothing is an extra rounded box, not
    // also an extra quad; one that matched a true quad is no extra at all.
    int64_t roundedLeft = 0;
    // An unmatched rounded box was counted as an extra in both passes; this leaves one Rounded
    // extra and no Quad extra. One that matched a true quad is in used by now, so its extra from
    // the Rounded pass disappears.
    for (size_t f = 0; f < found.size(); ++f) roundedLeft += !used[f] && Eligible(TrueKind::Rounded, found[f]);
    score.Kinds[static_cast<size_t>(TrueKind::Rounded)].FalsePositives = roundedLeft;
    score.Kinds[static_cast<size_t>(TrueKind::Quad)].FalsePositives -= roundedLeft;
    score.FoundObjects = int64_t(found.size());
    score.TrueObjects = int64_t(scene.Shapes.size());
    // Shapes of unscored kinds still count as objects, so finding them does not make the total
    // look too high.
    for (const auto& [kind, count] : scene.Future) score.TrueObjects += count;
    score.Scenes = 1;
    // With 10 true objects, 7 to 15 found ones are within the factor of 1.5 both ways; 6 are too
    // few, as 1.5 x 6 is 9.
    score.ScenesWithin = score.FoundObjects <= 1.5 * double(score.TrueObjects) &&
                         score.TrueObjects <= 1.5 * double(score.FoundObjects);
    for (size_t i = 0; i < scene.Shapes.size(); ++i) {
        const TrueShape& shape = scene.Shapes[i];
        // Shapes without a tag are grouped by kind name, and dashed ones are kept apart from solid
        // ones.
        auto& counts = score.ByTag[(shape.Tag.empty() ? std::string(TrueKindName(shape.Kind)) : shape.Tag) +
                                   (shape.Dashed ? " dashed" : "")];
        counts.first += matched[i];
        ++counts.second;
    }
    cv::Mat paper, inkDistance;
    // distanceTransform measures to the nearest zero pixel, so the ink has to be inverted to get
    // distances to ink.
    cv::bitwise_not(scene.Ink, paper);
    cv::distanceTransform(paper, inkDistance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    for (const TDrawnShape& shape : found)
        if (shape.Kind == TShapeKind::Line) {
            ++score.Lines;
            // std::get throws if the record is of another type, so a shape of kind Line must hold
            // a TSegment.
            score.LinesOffInk += OffInk(std::get<shapetrace::TSegment>(shape.Record), inkDistance);
        }
    // Precision: the drawing but text boxes against the ink. Recall: the
    // ink the found shapes explain.
    score.Pixels = shapetrace::bench::InkCoverage(Cells(scene.Ink), Cells(WithoutTextBoxes(drawn, found)),
                                                  scene.Ink.cols, scene.Ink.rows);
    // These two assignments have to follow InkCoverage, whose result replaces the whole of Pixels.
    score.Pixels.Ink = cv::countNonZero(scene.Ink);
    score.Pixels.InkNearDrawn = cv::countNonZero(ExplainedInk(scene.Ink, found));
    return score;
}

// Draws each shape as a thin outline, whatever its stroke width or fill. The record types with
// their own drawing call come first, then curves and polylines, then anything with corners; a
// shape with none of these leaves no mark.
cv::Mat DrawnMask(cv::Size size, const std::vector<TDrawnShape>& shapes) {
    cv::Mat mask(size, CV_8U, cv::Scalar(0));
    for (const TDrawnShape& shape : shapes) {
        if (const auto* c = std::get_if<shapetrace::TCircle>(&shape.Record)) {
            cv::circle(mask, cv::Point(cvRound(c->X), cvRound(c->Y)), std::max(0, cvRound(c->R)), cv::Scalar(255));
            continue;
        }
        if (const auto* e = std::get_if<shapetrace::TEllipse>(&shape.Record)) {
            cv::ellipse(mask, cv::Point(cvRound(e->X), cvRound(e->Y)),
                        cv::Size(std::max(0, cvRound(e->A)), std::max(0, cvRound(e->B))), e->Angle, 0, 360,
                        cv::Scalar(255));
            continue;
        }
        if (const auto* a = std::get_if<shapetrace::TArc>(&shape.Record)) {
            const int r = std::max(0, cvRound(a->R));
            cv::ellipse(mask, cv::Point(cvRound(a->X), cvRound(a->Y)), cv::Size(r, r), 0, a->Start, a->End,
                        cv::Scalar(255));
            continue;
        }
        if (const std::vector<cv::Point2d> line = CentreLine(shape); !line.empty()) {
            std::vector<cv::Point> points;
            for (const cv::Point2d& p : line) points.emplace_back(cvRound(p.x), cvRound(p.y));
            // Drawn as open because CentreLine has already repeated the first point of a closed
            // polyline.
            cv::polylines(mask, points, false, cv::Scalar(255));
            continue;
        }
        std::vector<cv::Point> corners;
        for (const cv::Point2d& p : Corners(shape)) corners.emplace_back(cvRound(p.x), cvRound(p.y));
        if (corners.size() == 2)
            cv::line(mask, corners[0], corners[1], cv::Scalar(255));
        else if (!corners.empty())
            cv::polylines(mask, corners, true, cv::Scalar(255));
    }
    return mask;
}

}  // namespace groundtruth

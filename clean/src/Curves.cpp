// Curves: the centre line of joined stroke pieces as the one record that
// follows it, a line, an arc, a circle, a smooth curve or a polyline.
#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CurveGeometry.h"
#include "Curves.h"

namespace shapetrace::clean {

namespace {

// Unit, Dense, Smoothed, Deviation, Corners and Outside (CurveGeometry.h).
using namespace curves;

// One cubic Bezier piece.
struct TBezier {
    cv::Point2d A, B, C, D;

    cv::Point2d At(double t) const {
        const double u = 1 - t;
        return u * u * u * A + 3 * u * u * t * B + 3 * u * t * t * C + t * t * t * D;
    }
    cv::Point2d Slope(double t) const {
        const double u = 1 - t;
        return 3 * u * u * (B - A) + 6 * u * t * (C - B) + 3 * t * t * (D - C);
    }
    cv::Point2d Bend(double t) const { return 6 * (1 - t) * (C - 2 * B + A) + 6 * t * (D - 2 * C + B); }
};

TPointF Float(const cv::Point2d& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// The direction along the points from `from` toward `toward`, over at most
// kTangentReach points.
cv::Point2d Tangent(const TPoints& p, size_t from, size_t toward) {
    const size_t reach = std::min<size_t>(kTangentReach, from < toward ? toward - from : from - toward);
    const size_t to = from < toward ? from + reach : from - reach;
    return Unit(p[to] - p[from]);
}

// Chord-length parameters of the points first..last.
std::vector<double> Parameters(const TPoints& p, size_t first, size_t last) {
    std::vector<double> u(last - first + 1, 0);
    for (size_t i = first + 1; i <= last; ++i) u[i - first] = u[i - first - 1] + cv::norm(p[i] - p[i - 1]);
    const double total = u.back();
    for (double& t : u) t = total > 0 ? t / total : 0;
    return u;
}

// The least-squares cubic through p[first] and p[last] leaving them along
// the unit tangents `start` (forward) and `end` (backward): only the
// distances of the control points along them are free.
TBezier LeastSquares(const TPoints& p, size_t first, size_t last, const std::vector<double>& u, cv::Point2d start,
                     cv::Point2d end) {
    const cv::Point2d a = p[first], d = p[last];
    double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    for (size_t i = first; i <= last; ++i) {
        const double t = u[i - first], s = 1 - t;
        const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
        const cv::Point2d v0 = start * b1, v1 = end * b2;
        const cv::Point2d rest = p[i] - (a * (b0 + b1) + d * (b2 + b3));
        c00 += v0.dot(v0);
        c01 += v0.dot(v1);
        c11 += v1.dot(v1);
        x0 += v0.dot(rest);
        x1 += v1.dot(rest);
    }
    const double chord = cv::norm(d - a);
    const double det = c00 * c11 - c01 * c01;
    double left = chord / 3, right = chord / 3;
    if (std::abs(det) > kNoLength) {
        const double l = (x0 * c11 - x1 * c01) / det, r = (c00 * x1 - c01 * x0) / det;
        // Control points behind their end or far beyond the chord make
        // loops: the plain thirds of the chord instead.
        if (l > kNoLength * chord && r > kNoLength * chord && l < 2 * chord && r < 2 * chord) left = l, right = r;
    }
    return {a, a + start * left, d + end * right, d};
}

// The largest distance of the points from the piece at their parameters,
// and where it is.
std::pair<double, size_t> Error(const TPoints& p, size_t first, size_t last, const std::vector<double>& u, const TBezier& b) {
    double most = 0;
    size_t at = (first + last) / 2;
    for (size_t i = first + 1; i < last; ++i) {
        const double e = cv::norm(b.At(u[i - first]) - p[i]);
        if (e > most) most = e, at = i;
    }
    return {most, at};
}

// One Newton step toward each point's nearest parameter on the piece.
void Reparametrise(const TPoints& p, size_t first, const TBezier& b, std::vector<double>& u) {
    for (size_t i = 1; i + 1 < u.size(); ++i) {
        const double t = u[i];
        const cv::Point2d off = b.At(t) - p[first + i], slope = b.Slope(t), bend = b.Bend(t);
        const double den = slope.dot(slope) + off.dot(bend);
        if (std::abs(den) > kNoLength) u[i] = std::clamp(t - off.dot(slope) / den, 0.0, 1.0);
    }
}

// Cubic pieces within kCurveTolerance of the points first..last, leaving
// p[first] along `start` and p[last] along `end` (Schneider's scheme: a
// least-squares piece, improved by Newton steps on the parameters when
// nearly good, split at its worst point with one tangent there otherwise).
void FitPieces(const TPoints& p, size_t first, size_t last, cv::Point2d start, cv::Point2d end, std::vector<TBezier>& out) {
    const cv::Point2d a = p[first], d = p[last];
    const double third = cv::norm(d - a) / 3;
    if (last - first < 3) {
        out.push_back({a, a + start * third, d + end * third, d});
        return;
    }
    std::vector<double> u = Parameters(p, first, last);
    TBezier piece = LeastSquares(p, first, last, u, start, end);
    auto [error, worst] = Error(p, first, last, u, piece);
    for (int step = 0; step < kCurveNewtonSteps && error > kCurveTolerance && error < kCurveRefit * kCurveTolerance; ++step) {
        Reparametrise(p, first, piece, u);
        piece = LeastSquares(p, first, last, u, start, end);
        std::tie(error, worst) = Error(p, first, last, u, piece);
    }
    if (error <= kCurveTolerance) {
        out.push_back(piece);
        return;
    }
    const size_t split = std::clamp(worst, first + 1, last - 1);
    const size_t reach = std::min({kTangentReach, split - first, last - split});
    const cv::Point2d across = Unit(p[split + reach] - p[split - reach]);
    FitPieces(p, first, split, start, -across, out);
    FitPieces(p, split, last, across, end, out);
}

// An arc through the points of an open line within the tolerance,
// sweeping at least kMinArcSweep.
std::optional<TArc> FitArc(const TPoints& p) {
    // Fitted about the points' mean, which keeps the system well conditioned.
    cv::Point2d mean(0, 0);
    for (const cv::Point2d& q : p) mean += q;
    mean *= 1.0 / static_cast<double>(p.size());
    TPoints moved;
    moved.reserve(p.size());
    for (const cv::Point2d& q : p) moved.push_back(q - mean);
    const auto circle = KasaCircle(moved);
    if (!circle || circle->Radius > kMaxArcRadius) return std::nullopt;
    for (const cv::Point2d& q : moved)
        if (std::abs(cv::norm(q - circle->Centre) - circle->Radius) > kCurveTolerance) return std::nullopt;
    const cv::Point2d centre = circle->Centre + mean;
    const auto angle = [&](const cv::Point2d& q) { return std::atan2(q.y - centre.y, q.x - centre.x) * 180.0 / CV_PI; };
    // The angle swept along the points, which must not turn back.
    double sweep = 0;
    double forward = 0, backward = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        double step = angle(p[i]) - angle(p[i - 1]);
        if (step > 180) step -= 360;
        if (step < -180) step += 360;
        sweep += step;
        (step > 0 ? forward : backward) += std::abs(step);
    }
    const double r = circle->Radius;
    // Backward steps of the staircase, but no turning back.
    if (std::min(forward, backward) > kCurveTolerance / r * 180.0 / CV_PI * 2) return std::nullopt;
    if (std::abs(sweep) < kMinArcSweep || std::abs(sweep) > 360) return std::nullopt;
    double from = angle(sweep > 0 ? p.front() : p.back());
    if (from < 0) from += 360;
    return TArc{static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(r), static_cast<float>(from),
                static_cast<float>(from + std::abs(sweep))};
}

TPolyline ThroughEnds(const std::vector<cv::Point>& ends, bool closed) {
    TPolyline line;
    for (const cv::Point& e : ends) line.Points.push_back(Float(e));
    line.Closed = closed;
    return line;
}

// The pieces as a curve: each starts exactly where the one before ends.
TCurve Chain(const std::vector<TBezier>& pieces) {
    TCurve curve;
    curve.Points.push_back(Float(pieces.front().A));
    for (const TBezier& b : pieces) {
        curve.Points.push_back(Float(b.B));
        curve.Points.push_back(Float(b.C));
        curve.Points.push_back(Float(b.D));
    }
    return curve;
}

// The points a..b of a line that bends there: an arc, or cubic pieces.
TStrokeRecord CurvedRun(const TPoints& q, size_t a, size_t b) {
    const TPoints run(q.begin() + static_cast<long>(a), q.begin() + static_cast<long>(b) + 1);
    if (auto arc = FitArc(run)) return *arc;
    std::vector<TBezier> pieces;
    FitPieces(q, a, b, Tangent(q, a, b), Tangent(q, b, a), pieces);
    return Chain(pieces);
}

// A closed line without corners: cubic pieces meeting with one tangent
// everywhere (split halfway, so that no piece ends where it starts). A
// round one is no circle: the outlines stage gives the circles that pass
// its tests of a drawn circle.
TCurve ClosedCurve(const TPoints& p) {
    const size_t n = p.size(), half = n / 2;
    TPoints q = p;
    q.push_back(p.front());
    const auto across = [&](size_t at) { return Unit(p[(at + kTangentReach) % n] - p[(at + n - kTangentReach) % n]); };
    std::vector<TBezier> pieces;
    FitPieces(q, 0, half, across(0), -across(half), pieces);
    FitPieces(q, half, n, across(half), -across(0), pieces);
    TCurve curve = Chain(pieces);
    curve.Points.back() = curve.Points.front();
    return curve;
}

// Where a free end of a stroke going `outward` reaches the nearest outline
// within kCurveReach; none when it reaches none.
std::optional<cv::Point2d> Reach(const cv::Point2d& end, const cv::Point2d& outward, const std::vector<TOutline>& outlines) {
    std::optional<cv::Point2d> best;
    double nearest = kCurveReach;
    for (const TOutline& o : outlines) {
        if (!o.Box.contains(end)) continue;
        double before = Outside(o, end);
        if (before <= 0) continue;
        for (double t = kCurveReachStep; t <= nearest; t += kCurveReachStep) {
            const double now = Outside(o, end + t * outward);
            if (now <= 0) {
                // Between the two steps, where the distance crosses zero.
                const double at = t - kCurveReachStep * now / (now - before);
                nearest = at;
                best = end + at * outward;
                break;
            }
            before = now;
        }
    }
    return best;
}

// Where a free end of a stroke going `outward` should end on the ink it
// lies on (`ink` nonzero): its thinned centre line stops about half the
// stroke's width short of where the ink ends, and a cap drawn round or
// square runs on half a width beyond the stroke's end, so the end moves
// to half the stroke's width (measured across the end) and kInkEndMargin
// before the ink's end, looked for within kInkEndReach. None when that is
// no farther on, when the ink runs on farther (into something else drawn
// in the class's colour) or when the picture has no ink.
std::optional<cv::Point2d> InkEnd(const cv::Point2d& end, const cv::Point2d& outward, const cv::Mat& ink) {
    if (ink.empty()) return std::nullopt;
    const auto inked = [&](const cv::Point2d& p) {
        const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
        return x >= 0 && y >= 0 && x < ink.cols && y < ink.rows && ink.at<uint8_t>(y, x) != 0;
    };
    // How far the ink runs from `from` along `way`, within `reach`; none
    // when it runs on beyond.
    const auto run = [&](const cv::Point2d& from, const cv::Point2d& way, double reach) -> std::optional<double> {
        for (double t = kCurveReachStep; t <= reach + kNoLength; t += kCurveReachStep)
            if (!inked(from + t * way)) return t - kCurveReachStep / 2;
        return std::nullopt;
    };
    const auto ahead = run(end, outward, kInkEndReach);
    if (!ahead) return std::nullopt;
    const cv::Point2d across(-outward.y, outward.x);
    const auto left = run(end, across, kInkEndReach), right = run(end, -across, kInkEndReach);
    if (!left || !right) return std::nullopt;
    const double move = *ahead - (*left + *right) / 2 - kInkEndMargin;
    if (move <= kCurveReachStep) return std::nullopt;
    return end + move * outward;
}

// Where the free end going `outward` belongs: on the outline it runs
// into, or else where its ink ends.
std::optional<cv::Point2d> FreeEnd(const cv::Point2d& end, const cv::Point2d& outward, const std::vector<TOutline>& outlines,
                                   const cv::Mat& ink) {
    if (auto to = Reach(end, outward, outlines)) return to;
    return InkEnd(end, outward, ink);
}

// The record's end nearest the chain's free end `free` moved onto the
// outline its stroke runs into, or along its ink to where that ends,
// keeping its direction there.
void ReachEnd(TStrokeRecord& record, bool last, const cv::Point2d& free, const std::vector<TOutline>& outlines,
              const cv::Mat& ink) {
    if (auto* curve = std::get_if<TCurve>(&record)) {
        auto& q = curve->Points;
        const size_t e = last ? q.size() - 1 : 0, c = last ? q.size() - 2 : 1;
        const cv::Point2d end(q[e].X, q[e].Y), control(q[c].X, q[c].Y);
        if (const auto to = FreeEnd(end, Unit(end - control), outlines, ink)) {
            const cv::Point2d move = *to - end;
            q[e] = Float(*to);
            q[c] = Float(control + move);
        }
    } else if (auto* line = std::get_if<TPolyline>(&record); line && !line->Closed) {
        auto& q = line->Points;
        const size_t e = last ? q.size() - 1 : 0, c = last ? q.size() - 2 : 1;
        const cv::Point2d end(q[e].X, q[e].Y), before(q[c].X, q[c].Y);
        if (const auto to = FreeEnd(end, Unit(end - before), outlines, ink)) q[e] = Float(*to);
    } else if (auto* arc = std::get_if<TArc>(&record)) {
        // The arc runs with the angle from Start to End; the end nearest
        // the chain's is the free one, and its sweep grows by the angle
        // the move along the circle takes.
        const cv::Point2d centre(arc->X, arc->Y);
        const auto point = [&](double degrees) { return centre + arc->R * cv::Point2d(std::cos(degrees * CV_PI / 180), std::sin(degrees * CV_PI / 180)); };
        const cv::Point2d from = point(arc->Start), to = point(arc->End);
        const bool atEnd = cv::norm(to - free) <= cv::norm(from - free);
        const double degrees = atEnd ? arc->End : arc->Start;
        const double c = std::cos(degrees * CV_PI / 180), s = std::sin(degrees * CV_PI / 180);
        const cv::Point2d outward = atEnd ? cv::Point2d(-s, c) : cv::Point2d(s, -c);
        const cv::Point2d end = atEnd ? to : from;
        if (const auto target = FreeEnd(end, outward, outlines, ink); target && arc->R > 0) {
            const double turn = cv::norm(*target - end) / arc->R * 180 / CV_PI;
            if (atEnd && arc->End - arc->Start + turn <= 360) arc->End = static_cast<float>(arc->End + turn);
            if (!atEnd && arc->End - arc->Start + turn <= 360) arc->Start = static_cast<float>(arc->Start - turn);
        }
    }
}

// The runs first..last of the line between its cuts (corners and ends) as
// one record: a polyline through the cuts where every run is straight, an
// arc where one run is round, a curve otherwise (each straight run one
// straight piece). A closed line's polyline or curve is closed.
TStrokeRecord Runs(const TPoints& q, const std::vector<size_t>& cuts, size_t first, size_t last, bool closed) {
    bool straight = true;
    for (size_t k = first; k < last && straight; ++k) straight = Deviation(q, cuts[k], cuts[k + 1]) <= kCurveTolerance;
    if (straight) {
        TPolyline line;
        for (size_t k = first; k <= last; ++k) line.Points.push_back(Float(q[cuts[k]]));
        if (closed && line.Points.size() > 3) {
            line.Points.pop_back();
            line.Closed = true;
        }
        return line;
    }
    if (last == first + 1 && !closed) return CurvedRun(q, cuts[first], cuts[last]);
    std::vector<TBezier> pieces;
    for (size_t k = first; k < last; ++k) {
        const size_t a = cuts[k], b = cuts[k + 1];
        if (Deviation(q, a, b) <= kCurveTolerance) {
            const double third = cv::norm(q[b] - q[a]) / 3;
            const cv::Point2d along = Unit(q[b] - q[a]);
            pieces.push_back({q[a], q[a] + along * third, q[b] - along * third, q[b]});
        } else {
            FitPieces(q, a, b, Tangent(q, a, b), Tangent(q, b, a), pieces);
        }
    }
    TCurve curve = Chain(pieces);
    if (closed) curve.Points.back() = curve.Points.front();
    return curve;
}

// The records of the chain's centre line (ShapeStroke), its ends where
// the chain's are.
std::vector<TStrokeRecord> ShapeCentreLine(const TStrokeChain& chain) {
    const cv::Rect box = cv::boundingRect(chain.Points);
    const bool closed = chain.Closed;
    if (std::max(box.width, box.height) < kMinCurveExtent) return {ThroughEnds(chain.Ends, closed)};
    const TPoints p = Smoothed(Dense(chain.Points, closed), closed);
    const size_t n = p.size();
    if (n < 2 * kBendReach + 1) return {ThroughEnds(chain.Ends, closed)};
    // A straight chain is no line of its own (the centre lines said why not:
    // too short, or off the ink): a polyline from end to end.
    if (!closed && Deviation(p, 0, n - 1) <= kCurveTolerance) return {ThroughEnds({chain.Points.front(), chain.Points.back()}, false)};
    std::vector<size_t> corners = Corners(p, closed);
    if (corners.empty()) {
        if (closed) return {ClosedCurve(p)};
        return {CurvedRun(p, 0, n - 1)};
    }
    // The runs between corners (and the ends of an open line; a closed
    // line starts at its first corner).
    TPoints q = p;
    if (closed) {
        const size_t shift = corners.front();
        std::rotate(q.begin(), q.begin() + static_cast<long>(shift), q.end());
        for (size_t& c : corners) c = (c + n - shift) % n;
        q.push_back(q.front());
    }
    std::vector<size_t> cuts{0};
    for (size_t c : corners)
        if (c > cuts.back()) cuts.push_back(c);
    if (cuts.back() != q.size() - 1) cuts.push_back(q.size() - 1);
    const size_t runs = cuts.size() - 1;
    // An open line's short runs at an end, behind a corner, are something
    // else the stroke ran into (the outline of an arrow's head): a record
    // of their own.
    size_t from = 0, to = runs;
    if (!closed) {
        const auto shortRun = [&](size_t k) {
            double length = 0;
            for (size_t i = cuts[k] + 1; i <= cuts[k + 1]; ++i) length += cv::norm(q[i] - q[i - 1]);
            return length < kShortTail;
        };
        while (to > 1 && shortRun(to - 1)) --to;
        while (from + 1 < to && shortRun(from)) ++from;
        // Short runs alone are one line of short runs; one short run at an
        // end (a plotted line's last piece) is no outline.
        if (to == 1 && shortRun(0)) to = runs;
        if (to + 1 == runs) to = runs;
        if (from == 1) from = 0;
    }
    std::vector<TStrokeRecord> records;
    if (from > 0) records.push_back(Runs(q, cuts, 0, from, false));
    records.push_back(Runs(q, cuts, from, to, closed));
    if (to < runs) records.push_back(Runs(q, cuts, to, runs, false));
    return records;
}

}  // namespace

std::vector<TStrokeRecord> ShapeStroke(const TStrokeChain& chain, const std::vector<TOutline>& outlines, const cv::Mat& ink) {
    std::vector<TStrokeRecord> records = ShapeCentreLine(chain);
    if (!chain.Closed && !records.empty() && !chain.Points.empty()) {
        ReachEnd(records.front(), false, cv::Point2d(chain.Points.front()), outlines, ink);
        ReachEnd(records.back(), true, cv::Point2d(chain.Points.back()), outlines, ink);
    }
    return records;
}

}  // namespace shapetrace::clean

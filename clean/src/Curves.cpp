// Curves: the centre line of joined stroke pieces as the one record that
// follows it, a line, an arc, a circle, a smooth curve or a polyline.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

namespace {

using TPoints = std::vector<cv::Point2d>;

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

cv::Point2d Unit(const cv::Point2d& v) { return v * (1 / std::max(kNoLength, cv::norm(v))); }

TPointF Float(const cv::Point2d& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// The points at most about a pixel apart: straight pieces given by their
// ends only get points between.
TPoints Dense(const std::vector<cv::Point>& points, bool closed) {
    TPoints out;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const cv::Point2d a(points[i]);
        out.push_back(a);
        if (i + 1 == n && !closed) break;
        const cv::Point2d b(points[(i + 1) % n]);
        const int steps = static_cast<int>(std::ceil(cv::norm(b - a)));
        for (int k = 1; k < steps; ++k) out.push_back(a + (b - a) * (static_cast<double>(k) / steps));
    }
    return out;
}

// The points smoothed once with weights 1, 2, 1 (an open line keeps its
// ends): the staircase of a thinned line evened out.
TPoints Smoothed(const TPoints& p, bool closed) {
    const size_t n = p.size();
    if (n < 3) return p;
    TPoints out(p);
    for (size_t i = 0; i < n; ++i) {
        if (!closed && (i == 0 || i + 1 == n)) continue;
        out[i] = (p[(i + n - 1) % n] + 2 * p[i] + p[(i + 1) % n]) * 0.25;
    }
    return out;
}

// Farthest of the points first..last from the segment between them.
double Deviation(const TPoints& p, size_t first, size_t last) {
    double most = 0;
    for (size_t i = first; i <= last; ++i) most = std::max(most, SegmentDistance(p[i], p[first], p[last]));
    return most;
}

// The corners of the line: points where it turns by at least
// kCurveCornerTurn over kBendReach points each side, the sharpest within
// kCornerApart points (an open line has none near its ends).
std::vector<size_t> Corners(const TPoints& p, bool closed) {
    const size_t n = p.size(), k = kBendReach;
    std::vector<size_t> corners;
    if (n < 2 * k + 1) return corners;
    std::vector<double> turn(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (!closed && (i < k || i + k >= n)) continue;
        const cv::Point2d in = p[i] - p[(i + n - k) % n], out = p[(i + k) % n] - p[i];
        turn[i] = std::acos(std::clamp(Unit(in).dot(Unit(out)), -1.0, 1.0)) * 180.0 / CV_PI;
    }
    for (size_t i = 0; i < n; ++i) {
        if (turn[i] < kCurveCornerTurn) continue;
        bool sharpest = true;
        for (size_t d = 1; d <= kCornerApart && sharpest; ++d) {
            const size_t before = (i + n - d) % n, after = (i + d) % n;
            if ((closed || i >= d) && turn[before] >= turn[i]) sharpest = false;
            if ((closed || i + d < n) && turn[after] > turn[i]) sharpest = false;
        }
        if (sharpest) corners.push_back(i);
    }
    return corners;
}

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

// How far outside the outline the point lies: positive outside, zero on
// it, negative inside (in pixels for polygons and circles; for ellipses
// only the sign and zero are so).
double Outside(const TOutline& o, const cv::Point2d& p) {
    switch (o.Kind) {
        case TOutline::Polygon:
            return -cv::pointPolygonTest(o.Corners, cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)), true);
        case TOutline::Circle:
            return cv::norm(p - o.Centre) - o.A;
        case TOutline::Ellipse: {
            const double c = std::cos(o.Angle * CV_PI / 180), s = std::sin(o.Angle * CV_PI / 180);
            const cv::Point2d v = p - o.Centre;
            const double u = (v.x * c + v.y * s) / o.A, w = (-v.x * s + v.y * c) / o.B;
            return (std::sqrt(u * u + w * w) - 1) * std::min(o.A, o.B);
        }
    }
    return 0;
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

// The record's first (or last) point moved onto the outline its stroke
// runs into, keeping its direction there.
void ReachEnd(TStrokeRecord& record, bool last, const std::vector<TOutline>& outlines) {
    if (auto* curve = std::get_if<TCurve>(&record)) {
        auto& q = curve->Points;
        const size_t e = last ? q.size() - 1 : 0, c = last ? q.size() - 2 : 1;
        const cv::Point2d end(q[e].X, q[e].Y), control(q[c].X, q[c].Y);
        if (const auto to = Reach(end, Unit(end - control), outlines)) {
            const cv::Point2d move = *to - end;
            q[e] = Float(*to);
            q[c] = Float(control + move);
        }
    } else if (auto* line = std::get_if<TPolyline>(&record); line && !line->Closed) {
        auto& q = line->Points;
        const size_t e = last ? q.size() - 1 : 0, c = last ? q.size() - 2 : 1;
        const cv::Point2d end(q[e].X, q[e].Y), before(q[c].X, q[c].Y);
        if (const auto to = Reach(end, Unit(end - before), outlines)) q[e] = Float(*to);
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

namespace {

// An open end of a chain, with the direction it leaves in.
struct TEnd {
    size_t Chain;
    bool Last;
    cv::Point2d At, Out;
};

// The two ends of an open chain, their directions over kGapDirectionReach
// points (all of a shorter chain's); none for a closed chain.
void AddEnds(const std::vector<TStrokeChain>& chains, size_t c, std::vector<TEnd>& ends) {
    const TStrokeChain& chain = chains[c];
    if (chain.Closed || chain.Points.size() < 2) return;
    const TPoints p = Dense(chain.Points, false);
    const size_t n = p.size(), reach = std::min(kGapDirectionReach, n - 1);
    ends.push_back({c, false, p.front(), Unit(p.front() - p[reach])});
    ends.push_back({c, true, p.back(), Unit(p.back() - p[n - 1 - reach])});
}

// A possible joint of two ends (indices into the ends), the cheaper first.
struct TJoint {
    double Cost;
    size_t A, B;
};

// The pairs of ends of different chains within `reach` of each other that
// `cost` accepts (a cost, or none), by cost.
std::vector<TJoint> Joints(const std::vector<TEnd>& ends, double reach, const std::stop_token& stop,
                           const std::function<std::optional<double>(const TEnd&, const TEnd&)>& cost) {
    std::vector<size_t> order(ends.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return ends[a].At.x < ends[b].At.x || (ends[a].At.x == ends[b].At.x && a < b); });
    std::vector<TJoint> joints;
    for (size_t oi = 0; oi < order.size(); ++oi) {
        if (oi % kStopEvery == 0) StopPoint(stop);
        const TEnd& a = ends[order[oi]];
        for (size_t oj = oi + 1; oj < order.size() && ends[order[oj]].At.x - a.At.x <= reach; ++oj) {
            const TEnd& b = ends[order[oj]];
            if (a.Chain == b.Chain || cv::norm(b.At - a.At) > reach) continue;
            if (const auto c = cost(a, b)) joints.push_back({*c, std::min(order[oi], order[oj]), std::max(order[oi], order[oj])});
        }
    }
    std::sort(joints.begin(), joints.end(), [](const TJoint& x, const TJoint& y) {
        return x.Cost < y.Cost || (x.Cost == y.Cost && (x.A < y.A || (x.A == y.A && x.B < y.B)));
    });
    return joints;
}

// The chains joined at the joints, cheapest first, each end at most once
// and no chain round onto itself; each row of joined chains is one chain,
// in the order of its first chain. `from[i]`: the chains row i is made of.
std::vector<TStrokeChain> Link(const std::vector<TStrokeChain>& chains, const std::vector<TEnd>& ends,
                               const std::vector<TJoint>& joints, std::vector<std::vector<size_t>>* from = nullptr) {
    std::vector<size_t> group(chains.size());
    for (size_t i = 0; i < group.size(); ++i) group[i] = i;
    const auto root = [&group](size_t i) {
        while (group[i] != i) i = group[i] = group[group[i]];
        return i;
    };
    std::vector<long> partner(ends.size(), -1);
    for (const TJoint& joint : joints) {
        if (partner[joint.A] >= 0 || partner[joint.B] >= 0) continue;
        const size_t ra = root(ends[joint.A].Chain), rb = root(ends[joint.B].Chain);
        if (ra == rb) continue;
        group[std::max(ra, rb)] = std::min(ra, rb);
        partner[joint.A] = static_cast<long>(joint.B);
        partner[joint.B] = static_cast<long>(joint.A);
    }
    std::vector<std::array<long, 2>> endOf(chains.size(), {-1, -1});
    for (size_t e = 0; e < ends.size(); ++e) endOf[ends[e].Chain][ends[e].Last ? 1 : 0] = static_cast<long>(e);
    const auto linked = [&](size_t chain, int side) {
        return endOf[chain][side] >= 0 && partner[static_cast<size_t>(endOf[chain][side])] >= 0;
    };
    std::vector<bool> done(chains.size(), false);
    std::vector<TStrokeChain> out;
    for (size_t c = 0; c < chains.size(); ++c) {
        // A chain inside a row waits for the row's first chain.
        if (done[c] || (linked(c, 0) && linked(c, 1))) continue;
        TStrokeChain joined;
        std::vector<size_t> parts;
        size_t at = c;
        bool forward = !linked(c, 0);  // leaves through its end
        for (;;) {
            done[at] = true;
            parts.push_back(at);
            TStrokeChain piece = chains[at];
            if (!forward) {
                std::reverse(piece.Points.begin(), piece.Points.end());
                std::reverse(piece.Ends.begin(), piece.Ends.end());
            }
            joined.Points.insert(joined.Points.end(), piece.Points.begin(), piece.Points.end());
            joined.Ends.insert(joined.Ends.end(), piece.Ends.begin(), piece.Ends.end());
            joined.Closed = piece.Closed;
            const int side = forward ? 1 : 0;
            if (!linked(at, side)) break;
            const TEnd& next = ends[static_cast<size_t>(partner[static_cast<size_t>(endOf[at][side])])];
            at = next.Chain;
            forward = !next.Last;
        }
        out.push_back(std::move(joined));
        if (from) from->push_back(std::move(parts));
    }
    return out;
}

// Whether the chain is an open stroke, no glyph's, whose centre line bends
// somewhere between its corners, with its ends apart (not round a loop).
bool Bends(const TStrokeChain& chain) {
    if (chain.Closed || chain.Points.size() < 2) return false;
    const cv::Rect box = cv::boundingRect(chain.Points);
    if (std::max(box.width, box.height) < kMinCurveExtent) return false;
    if (cv::norm(chain.Points.front() - chain.Points.back()) <= 2 * kLineJoinReach) return false;
    const TPoints p = Smoothed(Dense(chain.Points, false), false);
    std::vector<size_t> cuts{0};
    for (size_t c : Corners(p, false)) cuts.push_back(c);
    cuts.push_back(p.size() - 1);
    for (size_t k = 0; k + 1 < cuts.size(); ++k)
        if (Deviation(p, cuts[k], cuts[k + 1]) > kCurveTolerance) return true;
    return false;
}

}  // namespace

void JoinAcrossGaps(std::vector<TStrokeChain>& chains, const cv::Mat& ink, const std::stop_token& stop) {
    // The open ends of chains large enough to be no glyph's strokes.
    std::vector<TEnd> ends;
    for (size_t c = 0; c < chains.size(); ++c) {
        const cv::Rect box = cv::boundingRect(chains[c].Points);
        if (std::max(box.width, box.height) >= kMinCurveExtent && chains[c].Points.size() > kGapDirectionReach)
            AddEnds(chains, c, ends);
    }
    // Pairs of ends that face one another across a gap on ink.
    const double cosFacing = std::cos(kGapFacingDegrees * CV_PI / 180), cosAlong = std::cos(kGapAlongDegrees * CV_PI / 180);
    const auto onInk = [&ink](const cv::Point2d& a, const cv::Point2d& b) {
        if (ink.empty()) return true;
        const int steps = std::max(1, static_cast<int>(std::ceil(cv::norm(b - a))));
        int on = 0;
        for (int i = 0; i <= steps; ++i) {
            const cv::Point2d q = a + (b - a) * (static_cast<double>(i) / steps);
            const int x = static_cast<int>(std::lround(q.x)), y = static_cast<int>(std::lround(q.y));
            on += x >= 0 && y >= 0 && x < ink.cols && y < ink.rows && ink.at<uint8_t>(y, x) != 0;
        }
        return on >= kGapOnInk * (steps + 1);
    };
    const auto joints = Joints(ends, kCurveJoinGap, stop, [&](const TEnd& a, const TEnd& b) -> std::optional<double> {
        const cv::Point2d gap = b.At - a.At;
        const double length = cv::norm(gap);
        if (a.Out.dot(-b.Out) < cosAlong) return std::nullopt;
        if (length > kGapDirectionFree && (a.Out.dot(gap) < cosFacing * length || -b.Out.dot(gap) < cosFacing * length))
            return std::nullopt;
        if (!onInk(a.At, b.At)) return std::nullopt;
        return length + kGapTurnCost * std::acos(std::clamp(a.Out.dot(-b.Out), -1.0, 1.0));
    });
    if (!joints.empty()) chains = Link(chains, ends, joints);
}

void AbsorbLines(std::vector<TStrokeChain>& chains, std::vector<TSegment>& lines, std::vector<bool>& dashed,
                 const std::stop_token& stop) {
    // The lines as chains after the strokes' chains, and the ends of both
    // that may join: a line's and a bending chain's.
    std::vector<TStrokeChain> all = chains;
    std::vector<bool> line(chains.size(), false), bends(chains.size(), false);
    std::vector<TEnd> ends;
    for (size_t c = 0; c < chains.size(); ++c)
        if ((bends[c] = Bends(chains[c]))) AddEnds(all, c, ends);
    if (ends.empty()) return;
    // Dashed lines stay lines of their own (a stroke is drawn one way).
    std::vector<size_t> lineOf(chains.size(), 0);
    for (size_t l = 0; l < lines.size(); ++l) {
        if (l < dashed.size() && dashed[l]) continue;
        const TSegment& s = lines[l];
        TStrokeChain chain;
        chain.Ends = {cv::Point(s.X1, s.Y1), cv::Point(s.X2, s.Y2)};
        chain.Points = chain.Ends;
        all.push_back(std::move(chain));
        line.push_back(true);
        bends.push_back(false);
        lineOf.push_back(l);
        AddEnds(all, all.size() - 1, ends);
    }
    const double cosTurn = std::cos(kLineJoinTurn * CV_PI / 180);
    const auto joints = Joints(ends, kLineJoinReach, stop, [&](const TEnd& a, const TEnd& b) -> std::optional<double> {
        if (!line[a.Chain] && !line[b.Chain]) return std::nullopt;
        if (a.Out.dot(-b.Out) < cosTurn) return std::nullopt;
        return cv::norm(b.At - a.At);
    });
    if (joints.empty()) return;
    std::vector<std::vector<size_t>> from;
    std::vector<TStrokeChain> joined = Link(all, ends, joints, &from);
    // Rows of lines alone stay lines (in their order); a row with a bending
    // chain is a chain.
    std::vector<TStrokeChain> kept;
    std::vector<bool> taken(lines.size(), false);
    for (size_t r = 0; r < joined.size(); ++r) {
        if (std::none_of(from[r].begin(), from[r].end(), [&](size_t c) { return bends[c]; })) {
            for (size_t c : from[r])
                if (!line[c]) kept.push_back(chains[c]);
            continue;
        }
        for (size_t c : from[r])
            if (line[c]) taken[lineOf[c]] = true;
        kept.push_back(std::move(joined[r]));
    }
    std::vector<TSegment> keptLines;
    std::vector<bool> keptDashed;
    for (size_t l = 0; l < lines.size(); ++l)
        if (!taken[l]) {
            keptLines.push_back(lines[l]);
            if (!dashed.empty()) keptDashed.push_back(l < dashed.size() && dashed[l]);
        }
    chains = std::move(kept);
    lines = std::move(keptLines);
    dashed = std::move(keptDashed);
}

void CutInsideSmallShapes(std::vector<TStrokeChain>& chains, const std::vector<TOutline>& outlines, const std::stop_token& stop) {
    std::vector<const TOutline*> small;
    for (const TOutline& o : outlines)
        if ((o.Kind == TOutline::Polygon && cv::contourArea(o.Corners) <= kSmallShapeArea) ||
            (o.Kind == TOutline::Circle && CV_PI * o.A * o.A <= kSmallShapeArea))
            small.push_back(&o);
    if (small.empty()) return;
    std::vector<TStrokeChain> out;
    for (size_t c = 0; c < chains.size(); ++c) {
        if (c % kStopEvery == 0) StopPoint(stop);
        const TStrokeChain& chain = chains[c];
        const auto inside = [&](const cv::Point& p) {
            for (const TOutline* o : small)
                if (o->Box.contains(cv::Point2d(p)) && Outside(*o, cv::Point2d(p)) < -kInsideShape) return true;
            return false;
        };
        std::vector<bool> cut(chain.Points.size());
        bool any = false;
        for (size_t i = 0; i < cut.size(); ++i) any = (cut[i] = inside(chain.Points[i])) || any;
        if (!any) {
            out.push_back(chain);
            continue;
        }
        // The runs of points outside, a closed chain's from its first cut
        // point round; each a chain through them with ends every
        // kStrokePiece points.
        const size_t n = chain.Points.size();
        size_t first = 0;
        if (chain.Closed)
            while (!cut[first]) ++first;
        std::vector<cv::Point> run;
        const auto flush = [&] {
            if (run.size() >= 2) {
                TStrokeChain piece;
                for (size_t i = 0; i < run.size(); i += static_cast<size_t>(kStrokePiece)) piece.Ends.push_back(run[i]);
                if (piece.Ends.back() != run.back()) piece.Ends.push_back(run.back());
                piece.Points = std::move(run);
                out.push_back(std::move(piece));
            }
            run.clear();
        };
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (first + k) % n;
            if (cut[i])
                flush();
            else
                run.push_back(chain.Points[i]);
        }
        flush();
    }
    chains = std::move(out);
}

void JoinThroughMarkers(std::vector<TStrokeChain>& chains, const std::vector<TOutline>& outlines, const std::stop_token& stop) {
    std::vector<TEnd> ends;
    for (size_t c = 0; c < chains.size(); ++c) AddEnds(chains, c, ends);
    if (ends.empty()) return;
    // The ends that run into each small shape.
    std::vector<std::pair<size_t, size_t>> through;  // a pair of ends, by index
    std::vector<cv::Point2d> centres;
    std::vector<bool> used(ends.size(), false);
    for (size_t k = 0; k < outlines.size(); ++k) {
        if (k % kStopEvery == 0) StopPoint(stop);
        const TOutline& o = outlines[k];
        if (!((o.Kind == TOutline::Polygon && cv::contourArea(o.Corners) <= kSmallShapeArea) ||
              (o.Kind == TOutline::Circle && CV_PI * o.A * o.A <= kSmallShapeArea)))
            continue;
        cv::Point2d centre = o.Centre;
        if (o.Kind == TOutline::Polygon) {
            centre = {0, 0};
            for (const cv::Point2f& q : o.Corners) centre += cv::Point2d(q);
            centre *= 1.0 / static_cast<double>(o.Corners.size());
        }
        std::vector<size_t> near;
        for (size_t e = 0; e < ends.size(); ++e)
            if (!used[e] && o.Box.contains(ends[e].At) && std::abs(Outside(o, ends[e].At)) <= kMarkerReach &&
                ends[e].Out.dot(centre - ends[e].At) > 0)
                near.push_back(e);
        if (near.size() != 2 || ends[near[0]].Chain == ends[near[1]].Chain) continue;
        used[near[0]] = used[near[1]] = true;
        through.emplace_back(near[0], near[1]);
        centres.push_back(centre);
    }
    if (through.empty()) return;
    // The first end of each pair goes on to the shape's centre (a plotted
    // point), then the two ends join.
    for (size_t k = 0; k < through.size(); ++k) {
        TEnd& e = ends[through[k].first];
        TStrokeChain& chain = chains[e.Chain];
        const cv::Point centre(static_cast<int>(std::lround(centres[k].x)), static_cast<int>(std::lround(centres[k].y)));
        if (e.Last) {
            chain.Points.push_back(centre);
            chain.Ends.push_back(centre);
        } else {
            chain.Points.insert(chain.Points.begin(), centre);
            chain.Ends.insert(chain.Ends.begin(), centre);
        }
        e.At = centres[k];
    }
    std::vector<TJoint> joints;
    for (const auto& [a, b] : through) joints.push_back({0, std::min(a, b), std::max(a, b)});
    chains = Link(chains, ends, joints);
}

std::vector<TOutline> Outlines(const TClassShapes& shapes) {
    std::vector<TOutline> out;
    const auto polygon = [&out](std::vector<cv::Point2f> corners) {
        TOutline o;
        o.Kind = TOutline::Polygon;
        o.Box = cv::boundingRect(corners);
        o.Corners = std::move(corners);
        out.push_back(std::move(o));
    };
    for (const TTriangle& t : shapes.Triangles)
        polygon({cv::Point2f(float(t.X1), float(t.Y1)), cv::Point2f(float(t.X2), float(t.Y2)), cv::Point2f(float(t.X3), float(t.Y3))});
    for (const TQuad& q : shapes.Quads)
        polygon({cv::Point2f(float(q.X1), float(q.Y1)), cv::Point2f(float(q.X2), float(q.Y2)), cv::Point2f(float(q.X3), float(q.Y3)),
                 cv::Point2f(float(q.X4), float(q.Y4))});
    for (const TCircle& c : shapes.Circles) {
        TOutline o;
        o.Kind = TOutline::Circle;
        o.Centre = {c.X, c.Y};
        o.A = o.B = c.R;
        o.Box = cv::Rect2d(c.X - c.R, c.Y - c.R, 2 * c.R, 2 * c.R);
        out.push_back(o);
    }
    for (const TEllipse& e : shapes.Ellipses) {
        TOutline o;
        o.Kind = TOutline::Ellipse;
        o.Centre = {e.X, e.Y};
        o.A = e.A;
        o.B = e.B;
        o.Angle = e.Angle;
        const double r = std::max(e.A, e.B);
        o.Box = cv::Rect2d(e.X - r, e.Y - r, 2 * r, 2 * r);
        out.push_back(o);
    }
    // A stroke's end is looked for that far around.
    for (TOutline& o : out) o.Box = cv::Rect2d(o.Box.x - kCurveReach, o.Box.y - kCurveReach, o.Box.width + 2 * kCurveReach, o.Box.height + 2 * kCurveReach);
    return out;
}

std::vector<TStrokeRecord> ShapeStroke(const TStrokeChain& chain, const std::vector<TOutline>& outlines) {
    std::vector<TStrokeRecord> records = ShapeCentreLine(chain);
    if (!chain.Closed && !records.empty()) {
        ReachEnd(records.front(), false, outlines);
        ReachEnd(records.back(), true, outlines);
    }
    return records;
}

}  // namespace shapetrace::clean

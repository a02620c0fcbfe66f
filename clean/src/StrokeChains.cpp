// Stroke chains: the chains of a class's strokes cut where they run inside
// small shapes, joined through the markers and across the gaps between
// them, and the lines that continue them taken in, before each is shaped
// (Curves.cpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CurveGeometry.h"
#include "Curves.h"

namespace shapetrace::clean {

namespace {

// Unit, Dense, Smoothed, Deviation, Corners and Outside (CurveGeometry.h).
using namespace curves;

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
    // The small shapes listed in the cells of a grid that their boxes
    // cover, so that a point is tried only against those of its cell.
    constexpr double cell = 32;
    cv::Rect2d all = small.front()->Box;
    for (const TOutline* o : small) all |= o->Box;
    const auto column = [&](double x) { return static_cast<int>(std::floor((x - all.x) / cell)); };
    const auto row = [&](double y) { return static_cast<int>(std::floor((y - all.y) / cell)); };
    // (A spare cell past the far sides for the rounding of the union's.)
    const int cols = column(all.br().x) + 2, rows = row(all.br().y) + 2;
    std::vector<std::vector<const TOutline*>> cells(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    for (const TOutline* o : small)
        for (int y = std::max(0, row(o->Box.y)); y <= std::min(rows - 1, row(o->Box.br().y)); ++y)
            for (int x = std::max(0, column(o->Box.x)); x <= std::min(cols - 1, column(o->Box.br().x)); ++x)
                cells[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)].push_back(o);
    std::vector<TStrokeChain> out;
    for (size_t c = 0; c < chains.size(); ++c) {
        if (c % kStopEvery == 0) StopPoint(stop);
        const TStrokeChain& chain = chains[c];
        const auto inside = [&](const cv::Point& p) {
            const int x = column(p.x), y = row(p.y);
            if (x < 0 || y < 0 || x >= cols || y >= rows) return false;
            for (const TOutline* o : cells[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)])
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

}  // namespace shapetrace::clean

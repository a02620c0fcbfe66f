// Dashed lines assembled: rows joined across what cut or hid them, corners
// closed, closed rings of dashed sides made dashed triangles and quads.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "Dashes.h"

namespace shapetrace::clean {

namespace {

// The one line two dashed lines make when one continues or overlaps the
// other, across a gap of a few missing dashes (where a stroke crossed
// them) or one that `covered` says other ink hides (a bar drawn over a
// grid line): both ends of the shorter near the longer's line.
std::optional<TSegment> DashJoint(const TSegment& a, const TSegment& b,
                                  const std::function<bool(cv::Point2d, cv::Point2d)>& covered) {
    cv::Point2d a1(a.X1, a.Y1), a2(a.X2, a.Y2), b1(b.X1, b.Y1), b2(b.X2, b.Y2);
    double la = cv::norm(a2 - a1), lb = cv::norm(b2 - b1);
    if (la < lb) std::swap(a1, b1), std::swap(a2, b2), std::swap(la, lb);
    if (lb < kMinDirectionLength) return std::nullopt;
    const cv::Point2d da = (a2 - a1) * (1 / la), db = (b2 - b1) * (1 / lb);
    if (std::abs(da.dot(db)) < std::cos(kJoinDegrees * CV_PI / 180.0)) return std::nullopt;
    auto off = [&](const cv::Point2d& p) {
        const cv::Point2d v = p - a1;
        return std::abs(v.x * da.y - v.y * da.x);
    };
    if (off(b1) > kJoinOffLine || off(b2) > kJoinOffLine) return std::nullopt;
    // Along the longer line, the span of both and the gap between them.
    const double s1 = (b1 - a1).dot(da), s2 = (b2 - a1).dot(da);
    const double from = std::min({0.0, s1, s2}), to = std::max({la, s1, s2});
    if (to - from > la + lb + kDashJoinGap) {
        const double near = std::min(s1, s2), far = std::max(s1, s2);
        const double g0 = far < 0 ? far : la, g1 = far < 0 ? 0 : near;
        if (g1 <= g0 || !covered(a1 + g0 * da, a1 + g1 * da)) return std::nullopt;
    }
    // The farthest ends themselves (projected, the rounding of a short
    // line's ends would tilt the long line made).
    const cv::Point2d ends[4] = {a1, a2, b1, b2};
    const double at[4] = {0.0, la, s1, s2};
    const auto first = std::min_element(at, at + 4) - at, last = std::max_element(at, at + 4) - at;
    const cv::Point2d f = ends[first], t = ends[last];
    return TSegment{static_cast<int32_t>(std::lround(f.x)), static_cast<int32_t>(std::lround(f.y)),
                    static_cast<int32_t>(std::lround(t.x)), static_cast<int32_t>(std::lround(t.y))};
}

// Where two dashed lines turn into one another: an end of each within
// kDashCornerReach of the other's, the lines turning by kDashCornerTurn or
// more and meeting within kDashCornerReach of both ends.
struct TCorner {
    size_t Line[2];
    int End[2];  // 0: the line's first point, 1: its second
    cv::Point2d At;
};

cv::Point2d EndOf(const TSegment& s, int end) { return end ? cv::Point2d(s.X2, s.Y2) : cv::Point2d(s.X1, s.Y1); }

std::vector<TCorner> Corners(const std::vector<TSegment>& lines) {
    std::vector<TCorner> corners;
    std::vector<std::array<bool, 2>> taken(lines.size(), {false, false});
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = i + 1; j < lines.size(); ++j)
            for (int ei = 0; ei < 2; ++ei)
                for (int ej = 0; ej < 2; ++ej) {
                    if (taken[i][static_cast<size_t>(ei)] || taken[j][static_cast<size_t>(ej)]) continue;
                    const cv::Point2d p = EndOf(lines[i], ei), q = EndOf(lines[j], ej);
                    if (cv::norm(p - q) > kDashCornerReach) continue;
                    const cv::Point2d pi = EndOf(lines[i], 1 - ei), qj = EndOf(lines[j], 1 - ej);
                    const double li = cv::norm(p - pi), lj = cv::norm(q - qj);
                    if (li < kMinDirectionLength || lj < kMinDirectionLength) continue;
                    const cv::Point2d di = (p - pi) * (1 / li), dj = (q - qj) * (1 / lj);
                    if (std::abs(di.dot(dj)) > std::cos(kDashCornerTurn * CV_PI / 180)) continue;
                    const auto at = Intersect({p, di}, {q, dj});
                    if (!at || cv::norm(*at - p) > kDashCornerReach || cv::norm(*at - q) > kDashCornerReach) continue;
                    corners.push_back({{i, j}, {ei, ej}, *at});
                    taken[i][static_cast<size_t>(ei)] = taken[j][static_cast<size_t>(ej)] = true;
                }
    return corners;
}

}  // namespace

void AddDashes(TClassWork& work, const TDashes& dashes) {
    TClassShapes& shapes = work.Shapes;
    const size_t first = shapes.Lines.size();
    // Lines cut where a stroke crossed them or other ink hides them, joined
    // again.
    std::vector<TSegment> lines = dashes.Lines;
    // Hidden: mostly on ink, or between two ends on other ink (the edges of
    // a bar whose fill went to the background, drawn over a grid); the
    // class's own ink only in dashes (in the gaps between bars), never
    // across the line (a node's outline where two edges meet it).
    double widest = 0;
    for (const TDashes::TPattern& pattern : dashes.Patterns) widest = std::max(widest, pattern.Width);
    const double across = widest + kDashEndWider;
    const auto covered = [&work, across](cv::Point2d a, cv::Point2d b) {
        const double length = cv::norm(b - a);
        if (length <= 2 * kDashJoinMargin) return false;
        const cv::Point2d u = (b - a) * (1 / length), n(-u.y, u.x);
        const auto other = [&work](cv::Point2d p) { return work.Inside(p) && work.IsOtherInk(work.Pixel(p)); };
        if (!work.OnInk(a, b, kDashJoinOnInk, true) && !(other(a + kDashJoinEdge * u) && other(b - kDashJoinEdge * u)))
            return false;
        for (double t = kDashJoinMargin; t <= length - kDashJoinMargin; t += 1) {
            const cv::Point2d p = a + t * u;
            if (!work.IsInk(work.Pixel(p))) continue;
            double ink = 0;
            for (double s = -across; s <= across; s += kEndStep)
                if (work.Inside(p + s * n) && work.IsInk(work.Pixel(p + s * n))) ink += kEndStep;
            if (ink > across) return false;
        }
        return true;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        StopPoint(work.Stop());
        for (size_t j = i + 1; j < lines.size(); ++j)
            if (const auto joint = DashJoint(lines[i], lines[j], covered)) {
                lines[i] = *joint;
                lines.erase(lines.begin() + static_cast<long>(j));
                j = i;
            }
    }
    // Corners closed; rings of three or four sides are dashed outlines.
    const std::vector<TCorner> corners = Corners(lines);
    std::vector<std::array<int, 2>> next(lines.size(), {-1, -1});  // the corner at each end
    for (size_t c = 0; c < corners.size(); ++c)
        for (int k = 0; k < 2; ++k) {
            TSegment& line = lines[corners[c].Line[k]];
            const cv::Point at = work.Pixel(corners[c].At);
            (corners[c].End[k] ? line.X2 : line.X1) = at.x;
            (corners[c].End[k] ? line.Y2 : line.Y1) = at.y;
            next[corners[c].Line[k]][static_cast<size_t>(corners[c].End[k])] = static_cast<int>(c);
        }
    std::vector<bool> outline(lines.size(), false);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (outline[i]) continue;
        // Around the ring from line i's second end.
        std::vector<size_t> ring{i};
        std::vector<cv::Point> points;
        size_t line = i;
        int end = 1;
        while (ring.size() <= 4) {
            const int c = next[line][static_cast<size_t>(end)];
            if (c < 0) break;
            const TCorner& corner = corners[static_cast<size_t>(c)];
            points.push_back(work.Pixel(corner.At));
            const int k = corner.Line[0] == line && corner.End[0] == end ? 1 : 0;
            line = corner.Line[k];
            end = 1 - corner.End[k];
            if (line == i) break;
            ring.push_back(line);
        }
        if (line != i || (ring.size() != 3 && ring.size() != 4)) continue;
        for (size_t r : ring) outline[r] = true;
        if (ring.size() == 3)
            shapes.DashedTriangles.push_back({points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y});
        else
            shapes.DashedQuads.push_back({points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y,
                                          points[3].x, points[3].y});
    }
    for (size_t i = lines.size(); i-- > 0;)
        if (outline[i]) lines.erase(lines.begin() + static_cast<long>(i));
    shapes.Lines.insert(shapes.Lines.end(), lines.begin(), lines.end());
    shapes.LineDashed.resize(first, false);
    shapes.LineDashed.resize(shapes.Lines.size(), true);
    shapes.DashedPaths.insert(shapes.DashedPaths.end(), dashes.Paths.begin(), dashes.Paths.end());
    ReachSides(work, {first, 0, 0});
}


}  // namespace shapetrace::clean

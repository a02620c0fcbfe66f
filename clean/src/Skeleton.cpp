// Skeleton tracing: a thinned mask read as a graph, its nodes the groups of
// pixels where strokes end or meet and its branches the runs of pixels with
// two neighbours between them; spurs are pruned and branches that go on
// straight through a node are joined.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "CleanParts.h"
#include "Skeleton.h"

namespace shapetrace::clean {

namespace {

// The 8 neighbours clockwise from north.
constexpr std::array<int, 8> kDx{0, 1, 1, 1, 0, -1, -1, -1};
// Even positions are the 4-neighbours and odd ones the diagonals; RingParts and the corner test in
// Thin depend on that order.
constexpr std::array<int, 8> kDy{-1, -1, 0, 1, 1, 1, 0, -1};

// One end of a traced branch: the branch and which end (0 its first
// point, 1 its last).
struct TEnd {
    int Branch = -1, Side = 0;
};

struct TBranch {
    std::vector<cv::Point> Points;  // as traced
    int From = -1, To = -1;  // end nodes; -1 = free end of a closed loop
    bool Alive = true;
    // Branches joined at a node stay where they are, linked end to end, so
    // that no join copies or reverses points. Per end: the end it is linked
    // to, and whether its point is left out (the second of two joined
    // branches starts past the node's first pixel).
    std::array<TEnd, 2> Link;
    std::array<bool, 2> Dropped{false, false};
    // For a live branch, the ends of the chain it heads: its first and last
    // point. They start as the branch's own ends.
    std::array<TEnd, 2> Ends;
};

// The points of a chain from one of its ends, at most `limit` of them.
void Walk(const std::vector<TBranch>& branches, TEnd from, size_t limit, std::vector<cv::Point>& out) {
    out.clear();
    while (from.Branch >= 0 && out.size() < limit) {
        const TBranch& b = branches[static_cast<size_t>(from.Branch)];
        const int other = 1 - from.Side;
        const auto n = static_cast<ptrdiff_t>(b.Points.size());
        const ptrdiff_t first = b.Dropped[static_cast<size_t>(from.Side)] ? 1 : 0;
        const ptrdiff_t last = n - (b.Dropped[static_cast<size_t>(other)] ? 1 : 0);
        for (ptrdiff_t i = first; i < last && out.size() < limit; ++i)
            out.push_back(b.Points[static_cast<size_t>(from.Side == 0 ? i : n - 1 - i)]);
        from = b.Link[static_cast<size_t>(other)];
    }
}

// Outgoing direction of a branch at its start, as a unit vector, from its
// first kDirectionReach + 1 points.
cv::Point2d StartDirection(const std::vector<cv::Point>& points) {
    if (points.empty()) return {0, 0};
    const size_t reach = std::min<size_t>(points.size() - 1, kDirectionReach);
    const cv::Point2d d(points[reach].x - points[0].x, points[reach].y - points[0].y);
    const double n = std::hypot(d.x, d.y);
    return n > 0 ? d * (1.0 / n) : cv::Point2d(0, 0);
}

// A skeleton with a pixel in this many of its box or more keeps its
// pixels' indices in a picture of its box.
constexpr size_t kSparseSkeleton = 16;
// Nodes with up to this many branch ends compare every pair of ends.
constexpr size_t kPairsByEnd = 32;

double PathLength(const std::vector<cv::Point>& points) {
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return length;
}

// The branch ends at a node (branch, whether it starts there) that go on
// straightest through it: of the pairs (i < j, two branches) whose
// directions' dot product is below `below`, the one with the least, the
// first in order (i, then j) among equals; (-1, -1) when there is none.
// Pairs are compared by direction, not by end: a node where a thinned
// checkerboard's branches meet has thousands of ends, but they take a few
// directions (from pixel steps), so that the search costs the directions'
// pairs and the ends once, not the ends' pairs.
std::pair<int, int> StraightestPair(const std::vector<std::pair<int, bool>>& at, const std::vector<cv::Point2d>& directions,
                                    double below) {
    const size_t n = at.size();
    int bestI = -1, bestJ = -1;
    if (n <= kPairsByEnd) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                if (at[i].first == at[j].first) continue;
                const double dot = directions[i].dot(directions[j]);
                if (dot < below) below = dot, bestI = static_cast<int>(i), bestJ = static_cast<int>(j);
            }
        return {bestI, bestJ};
    }
    // The ends by direction (equal directions give equal products), each
    // direction's ends in order.
    std::map<std::pair<double, double>, size_t> index;
    std::vector<cv::Point2d> kinds;
    std::vector<std::vector<int>> ends;
    for (size_t i = 0; i < n; ++i) {
        const auto [it, added] = index.try_emplace({directions[i].x, directions[i].y}, kinds.size());
        if (added) {
            kinds.push_back(directions[i]);
            ends.emplace_back();
        }
        ends[it->second].push_back(static_cast<int>(i));
    }
    // Whether two directions' ends (the same direction twice allowed) hold
    // ends of two branches; a branch has at most two ends at a node.
    auto pairs = [&](size_t g, size_t h) {
        const std::vector<int>& a = ends[g];
        const std::vector<int>& b = ends[h];
        if (g == h) return a.size() > 2 || (a.size() == 2 && at[static_cast<size_t>(a[0])].first != at[static_cast<size_t>(a[1])].first);
        return a.size() > 1 || b.size() > 1 || at[static_cast<size_t>(a[0])].first != at[static_cast<size_t>(b[0])].first;
    };
    double least = below;
    bool any = false;
    for (size_t g = 0; g < kinds.size(); ++g)
        for (size_t h = g; h < kinds.size(); ++h) {
            const double dot = kinds[g].dot(kinds[h]);
            if (dot < least && pairs(g, h)) least = dot, any = true;
        }
    if (!any) return {-1, -1};
    // The first pair in order among those of the least product: for each
    // end i of one direction, the first end j > i of the other of
    // another branch.
    auto offer = [&](const std::vector<int>& from, const std::vector<int>& to) {
        for (const int i : from) {
            if (bestI >= 0 && i > bestI) return;
            for (auto j = std::upper_bound(to.begin(), to.end(), i); j != to.end(); ++j) {
                if (at[static_cast<size_t>(*j)].first == at[static_cast<size_t>(i)].first) continue;
                if (bestI < 0 || i < bestI || (i == bestI && *j < bestJ)) bestI = i, bestJ = *j;
                break;
            }
        }
    };
    for (size_t g = 0; g < kinds.size(); ++g)
        for (size_t h = g; h < kinds.size(); ++h) {
            if (kinds[g].dot(kinds[h]) != least || !pairs(g, h)) continue;
            offer(ends[g], ends[h]);
            if (h != g) offer(ends[h], ends[g]);
        }
    return {bestI, bestJ};
}

}  // namespace

std::vector<cv::Point> SetPixels(const cv::Mat& bits) {
    std::vector<cv::Point> pixels;
    ForSetPixels(bits, [&](int x, int y) { pixels.emplace_back(x, y); });
    return pixels;
}

std::vector<std::vector<cv::Point>> TraceSkeleton(const cv::Mat& bits, double spur, const std::stop_token& stop) {
    StopPoint(stop);
    const int w = bits.cols, h = bits.rows;
    auto on = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && bits.at<uint8_t>(y, x) != 0; };
    auto degree = [&](int x, int y) {
        int n = 0;
        for (int k = 0; k < 8; ++k) n += on(x + kDx[k], y + kDy[k]);
        return n;
    };
    // The set pixels in reading order: every pass below visits these only,
    // and what it notes of a pixel is kept by its index here, so that a
    // long thin stroke costs its length, not its box. A pixel's index is
    // found by its row's first pixel and a search along the row, or where
    // the pixels are many for their box, in a picture of indices.
    const std::vector<cv::Point> pixels = SetPixels(bits);
    const bool dense = pixels.size() * kSparseSkeleton >= static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<int32_t> rowStart;
    cv::Mat indices;
    if (dense) {
        indices.create(h, w, CV_32S);
        for (size_t i = 0; i < pixels.size(); ++i) indices.at<int32_t>(pixels[i]) = static_cast<int32_t>(i);
    } else {
        rowStart.assign(static_cast<size_t>(h) + 1, 0);
        for (const cv::Point& p : pixels) ++rowStart[static_cast<size_t>(p.y) + 1];
        for (size_t y = 0; y < static_cast<size_t>(h); ++y) rowStart[y + 1] += rowStart[y];
    }
    auto index = [&](int x, int y) {
        if (dense) return static_cast<size_t>(indices.at<int32_t>(y, x));
        const auto first = pixels.begin() + rowStart[static_cast<size_t>(y)], last = pixels.begin() + rowStart[static_cast<size_t>(y) + 1];
        return static_cast<size_t>(std::lower_bound(first, last, x, [](const cv::Point& p, int at) { return p.x < at; }) - pixels.begin());
    };
    // Per pixel: its node (-1: none), and whether a walk passed it.
    std::vector<int32_t> nodeOf(pixels.size(), -1);
    std::vector<uint8_t> seenAt(pixels.size(), 0);
    auto node = [&](int x, int y) -> int32_t& { return nodeOf[index(x, y)]; };
    auto seen = [&](int x, int y) -> uint8_t& { return seenAt[index(x, y)]; };
    // Nodes: connected groups of pixels with other than two neighbours.
    int nodes = 0;
    std::vector<cv::Point> stack;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        const int x = pixels[i].x, y = pixels[i].y;
        if (degree(x, y) == 2 || nodeOf[i] >= 0) continue;
        stack.assign(1, cv::Point(x, y));
        nodeOf[i] = nodes;
        while (!stack.empty()) {
            const cv::Point p = stack.back();
            stack.pop_back();
            for (int k = 0; k < 8; ++k) {
                const int nx = p.x + kDx[k], ny = p.y + kDy[k];
                if (on(nx, ny) && degree(nx, ny) != 2 && node(nx, ny) < 0) {
                    node(nx, ny) = nodes;
                    stack.emplace_back(nx, ny);
                }
            }
        }
        ++nodes;
    }

    // Branches: walks from a node along two-neighbour pixels to the next node.
    std::vector<TBranch> branches;
    auto walk = [&](cv::Point start, cv::Point first, int from) {
        TBranch branch;
        branch.From = from;
        branch.Points = {start};
        cv::Point previous = start, current = first;
        for (;;) {
            branch.Points.push_back(current);
            const int id = node(current.x, current.y);
            if (id >= 0) {
                branch.To = id;
                break;
            }
            seen(current.x, current.y) = 1;
            cv::Point next(-1, -1);
            for (int k = 0; k < 8 && next.x < 0; ++k) {
                const cv::Point q(current.x + kDx[k], current.y + kDy[k]);
                if (q != previous && on(q.x, q.y) && !seen(q.x, q.y) &&
                    (node(q.x, q.y) < 0 || q != start || branch.Points.size() > 2))
                    next = q;
            }
            if (next.x < 0) break;  // closed on itself
            previous = current;
            current = next;
        }
        branches.push_back(std::move(branch));
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        const int x = pixels[i].x, y = pixels[i].y;
        const int id = nodeOf[i];
        if (id < 0) continue;
        for (int k = 0; k < 8; ++k) {
            const int nx = x + kDx[k], ny = y + kDy[k];
            if (on(nx, ny) && node(nx, ny) < 0 && !seen(nx, ny))
                walk(cv::Point(x, y), cv::Point(nx, ny), id);
        }
    }
    // Loops without nodes.
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        const int x = pixels[i].x, y = pixels[i].y;
        if (seenAt[i] || nodeOf[i] >= 0) continue;
        TBranch loop;
        cv::Point current(x, y), previous(-1, -1);
        for (;;) {
            loop.Points.push_back(current);
            seen(current.x, current.y) = 1;
            cv::Point next(-1, -1);
            for (int k = 0; k < 8 && next.x < 0; ++k) {
                const cv::Point q(current.x + kDx[k], current.y + kDy[k]);
                if (q != previous && on(q.x, q.y) && !seen(q.x, q.y)) next = q;
            }
            if (next.x < 0) break;
            previous = current;
            current = next;
        }
        loop.Points.push_back(loop.Points.front());
        // A loop of at least three pixels (the first repeated at the end).
        if (loop.Points.size() > 3) branches.push_back(std::move(loop));
    }

    // Branches at each node.
    std::vector<std::vector<int>> byNode(static_cast<size_t>(nodes));
    for (int b = 0; b < static_cast<int>(branches.size()); ++b) {
        if (branches[b].From >= 0) byNode[static_cast<size_t>(branches[b].From)].push_back(b);
        if (branches[b].To >= 0 && branches[b].To != branches[b].From) byNode[static_cast<size_t>(branches[b].To)].push_back(b);
    }
    auto incident = [&](int id) {
        std::vector<std::pair<int, bool>> at;  // branch, true = starts at the node
        std::vector<int>& listed = byNode[static_cast<size_t>(id)];
        std::sort(listed.begin(), listed.end());
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        for (const int b : listed) {
            if (!branches[static_cast<size_t>(b)].Alive) continue;
            if (branches[b].From == id) at.emplace_back(b, true);
            if (branches[b].To == id) at.emplace_back(b, false);
        }
        return at;
    };
    std::vector<int> nodeDegree(static_cast<size_t>(nodes), 0);
    for (const TBranch& b : branches) {
        if (b.From >= 0) ++nodeDegree[static_cast<size_t>(b.From)];
        if (b.To >= 0) ++nodeDegree[static_cast<size_t>(b.To)];
    }
    // Spurs: short branches from a free end to a node where others meet.
    for (TBranch& b : branches) {
        if (b.From < 0 || b.To < 0 || b.From == b.To) continue;
        const bool fromEnd = nodeDegree[static_cast<size_t>(b.From)] == 1, toEnd = nodeDegree[static_cast<size_t>(b.To)] == 1;
        if (fromEnd == toEnd) continue;
        const int junction = fromEnd ? b.To : b.From;
        if (nodeDegree[static_cast<size_t>(junction)] >= kJunctionBranches && PathLength(b.Points) < spur) {
            b.Alive = false;
            --nodeDegree[static_cast<size_t>(junction)];
        }
    }
    // Joins: at every node, the two branches that continue one another best.
    for (size_t b = 0; b < branches.size(); ++b) branches[b].Ends = {TEnd{static_cast<int>(b), 0}, TEnd{static_cast<int>(b), 1}};
    std::vector<cv::Point> start;
    std::vector<cv::Point2d> directions;
    for (int id = 0; id < nodes; ++id) {
        for (;;) {
            StopPoint(stop);
            const auto at = incident(id);
            if (at.size() < 2) break;
            // Each branch's direction away from the node.
            directions.clear();
            for (const auto& [index, starts] : at) {
                Walk(branches, branches[static_cast<size_t>(index)].Ends[starts ? 0 : 1], kDirectionReach + 1, start);
                directions.push_back(StartDirection(start));
            }
            // Two branches always join (a dot product of unit vectors is
            // below 2); of more, only two that go on nearly straight.
            const double below = at.size() == 2 ? 2.0 : -std::cos(kNearlyStraight * CV_PI / 180.0);
            const auto [bestI, bestJ] = StraightestPair(at, directions, below);
            if (bestI < 0) break;
            TBranch& a = branches[static_cast<size_t>(at[static_cast<size_t>(bestI)].first)];
            TBranch& b = branches[static_cast<size_t>(at[static_cast<size_t>(bestJ)].first)];
            // a ends at the node, b starts there.
            if (at[static_cast<size_t>(bestI)].second) {
                std::swap(a.Ends[0], a.Ends[1]);
                std::swap(a.From, a.To);
            }
            if (!at[static_cast<size_t>(bestJ)].second) {
                std::swap(b.Ends[0], b.Ends[1]);
                std::swap(b.From, b.To);
            }
            // b continues a without its first point.
            const TEnd tail = a.Ends[1], head = b.Ends[0];
            branches[static_cast<size_t>(tail.Branch)].Link[static_cast<size_t>(tail.Side)] = head;
            TBranch& first = branches[static_cast<size_t>(head.Branch)];
            first.Link[static_cast<size_t>(head.Side)] = tail;
            first.Dropped[static_cast<size_t>(head.Side)] = true;
            a.Ends[1] = b.Ends[1];
            a.To = b.To;
            b.Alive = false;
            if (a.To >= 0 && a.To != id) byNode[static_cast<size_t>(a.To)].push_back(at[static_cast<size_t>(bestI)].first);
            if (a.From == id && a.To == id) {
                a.From = a.To = -1;  // a closed loop through this node
            }
        }
    }
    std::vector<std::vector<cv::Point>> result;
    for (const TBranch& b : branches) {
        if (!b.Alive) continue;
        std::vector<cv::Point> points;
        Walk(branches, b.Ends[0], SIZE_MAX, points);
        if (points.size() >= 2) result.push_back(std::move(points));
    }
    return result;
}

}  // namespace shapetrace::clean

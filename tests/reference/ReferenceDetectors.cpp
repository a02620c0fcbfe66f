/*
 * Turns the region cells of one mask into lines and quads by brute force. End points are paired
 * first, and each accepted pair adds a line and erases its band from the mask. Corner points are
 * then paired into edges, duplicate edges are dropped, and the edges left are assembled into
 * quads, once for each corner pattern. All the pairing steps share the mask, where 0 marks a
 * region cell and erasing writes 1, so the order of the steps and of the points in the lists
 * affects the result.
 */
#include "ReferenceDetectors.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "shapetrace/Detectors.h"
#include "shapetrace/Numeric.h"

namespace shapetrace::reference {

namespace {

// Cell of (x, y) at index y * width + x; positions outside the picture's
// cells are no region pixels and are left alone.
bool Region(const TAnalysisContext& ctx, const RegionMask& mask, int64_t x, int64_t y) {
    // The range check is on the index alone, so an x past a side lands in a neighbouring row: with
    // width 100, (-1, 5) gives 499, the last cell of row 4. The boxes searched below can reach
    // past the sides, so this wrap affects the counts.
    const int64_t index = y * ctx.ImgWidth + x;
    return index >= 0 && index < int64_t{ctx.ImgWidth} * ctx.ImgHeight && mask[static_cast<size_t>(index)] == 0;
}
void Erase(const TAnalysisContext& ctx, RegionMask& mask, int64_t x, int64_t y) {
    const int64_t index = y * ctx.ImgWidth + x;
    if (index >= 0 && index < int64_t{ctx.ImgWidth} * ctx.ImgHeight) mask[static_cast<size_t>(index)] = 1;
}

// The band is measured along y, not across the line, and both limits are exclusive: with
// half-width 5 and a whole t, the rows t - 4 to t + 4 pass, nine in all.
bool InBand(int64_t x, int64_t y, float s, float b, float halfWidth) {
    const extended t = static_cast<extended>(x) * s + b;
    return t - halfWidth < static_cast<extended>(y) && static_cast<extended>(y) < t + halfWidth;
}

// Scales the count by about 1.273 and rounds it to float before comparing, so the rounding can
// decide borderline pairs. For length 100 and lower 0.8 the scaled count must lie in 80 to 150,
// which admits n from 63 to 117.
bool RatioHolds(float n, float length, double lower) {
    const double factor = std::sqrt(2.0) * 0.9;
    const float scaled = static_cast<float>(static_cast<extended>(n) * factor);
    return scaled >= static_cast<extended>(lower) * length && scaled <= static_cast<extended>(1.5f) * length;
}

// The sum of squares in 64 bits: points 46341 or more pixels apart square
// past the range of a 32-bit integer.
float Length(int32_t dx, int32_t dy) {
    return static_cast<float>(std::sqrt(static_cast<extended>(int64_t{dx} * dx + int64_t{dy} * dy)));
}

// The blob of each point in local pairing: the 8-connected component of
// region cells (no wrap across the picture's edges) its cell lies in, found
// by flood fill; a point on no region cell is alone. Every pair may be tried
// when pairing is not local.
std::vector<int32_t> BlobLabels(const TAnalysisContext& ctx, const RegionMask& mask,
                                const TList<TFeaturePoint>& points) {
    // Equal labels let a pair be tried, so all zeros switch the blob test off.
    std::vector<int32_t> labels(static_cast<size_t>(points.Count()), 0);
    if (ctx.Pairing != TPairingMode::Local) return labels;
    const int32_t w = ctx.ImgWidth, h = ctx.ImgHeight;
    std::vector<int32_t> cellLabel(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    int32_t next = 1;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t start = static_cast<size_t>(y) * w + x;
            if (mask[start] != 0 || cellLabel[start] != 0) continue;
            std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
            // A cell is labelled when it is pushed, not when it is popped, so it enters the stack
            // once.
            cellLabel[start] = next;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const int32_t nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
                        const size_t cell = static_cast<size_t>(ny) * w + nx;
                        if (mask[cell] != 0 || cellLabel[cell] != 0) continue;
                        cellLabel[cell] = next;
                        stack.push_back({nx, ny});
                    }
                }
            }
            ++next;
        }
    }
    for (int32_t k = 0; k < points.Count(); ++k) {
        const TFeaturePoint& p = points[k];
        const bool on = p.X >= 0 && p.X < w && p.Y >= 0 && p.Y < h &&
                        cellLabel[static_cast<size_t>(p.Y) * w + p.X] != 0;
        // Blob labels start at 1, so -1 - k is negative and different for each point, and such a
        // point matches no other.
        labels[static_cast<size_t>(k)] = on ? cellLabel[static_cast<size_t>(p.Y) * w + p.X] : -1 - k;
    }
    return labels;
}

}  // namespace

void PairEndPointsIntoLines(TAnalysisContext& ctx, RegionMask& mask) {
    // Labels are taken once, before any erasing, so a blob cut apart by an erased band still
    // counts as one. The vector runs parallel to EndPoints, and both must lose the same entries.
    std::vector<int32_t> blob = BlobLabels(ctx, mask, ctx.EndPoints);
    int32_t i = 0;
    while (i < ctx.EndPoints.Count()) {
        bool paired = false;
        for (int32_t j = 0; j < ctx.EndPoints.Count(); ++j) {
            if (j == i || blob[static_cast<size_t>(i)] != blob[static_cast<size_t>(j)]) continue;
            TFeaturePoint& p = ctx.EndPoints[i];
            TFeaturePoint& c = ctx.EndPoints[j];
            // Avoids a zero divisor in the slope. c refers to the list entry, so the shifted X
            // stays for later pairs even when this one is rejected.
            if (c.X == p.X) c.X = p.X + 1;
            const float s = static_cast<float>(static_cast<extended>(c.Y - p.Y) / (c.X - p.X));
            const float b = static_cast<float>(p.Y - p.X * static_cast<extended>(s));
            const int32_t minX = std::min(p.X, c.X), maxX = std::max(p.X, c.X);
            const int32_t minY = std::min(p.Y, c.Y), maxY = std::max(p.Y, c.Y);
            const float length = Length(maxX - minX, maxY - minY);
            float n = 0;
            for (int32_t y = minY - 1; y <= maxY; ++y)
                for (int32_t x = minX - 1; x <= maxX; ++x)
                    if (Region(ctx, mask, x, y) && InBand(x, y, s, b, 5.0f)) n = n + 1;
            if (!RatioHolds(n, length, 0.8)) continue;

            // Erases twice the half-width that was counted, but inside the same box, so later
            // pairs no longer count the cells of this line.
            for (int32_t y = minY - 1; y <= maxY; ++y)
                for (int32_t x = minX - 1; x <= maxX; ++x)
                    if (InBand(x, y, s, b, 10.0f)) Erase(ctx, mask, x, y);
            // Copied before the deletions, because p and c refer to entries of the list being
            // changed.
            const TSegment line{p.X, p.Y, c.X, c.Y};
            // The larger index goes first, since deleting the smaller one would shift it.
            ctx.EndPoints.Delete(std::max(i, j));
            ctx.EndPoints.Delete(std::min(i, j));
            blob.erase(blob.begin() + std::max(i, j));
            blob.erase(blob.begin() + std::min(i, j));
            ctx.Lines.Add(line);
            paired = true;
            break;
        }
        // After a pair, i stays, because the deletions move a later point, if there is one, into
        // its place.
        if (!paired) ++i;
    }
}

// Unlike an end point, a corner may take part in several edges, so the inner loop goes on after a
// match. A pair can be accepted from either of its corners, which is how the same edge may be
// added twice.
void PairCornersIntoEdges(TAnalysisContext& ctx, RegionMask& mask) {
    std::vector<int32_t> blob = BlobLabels(ctx, mask, ctx.CornerPoints);
    int32_t i = 0;
    while (i < ctx.CornerPoints.Count()) {
        int edges = 0;
        for (int32_t j = 0; j < ctx.CornerPoints.Count(); ++j) {
            if (j == i || blob[static_cast<size_t>(i)] != blob[static_cast<size_t>(j)]) continue;
            const TFeaturePoint p = ctx.CornerPoints[i];
            const TFeaturePoint c = ctx.CornerPoints[j];
            const int32_t minX = std::min(p.X, c.X), maxX = std::max(p.X, c.X);
            const int32_t minY = std::min(p.Y, c.Y), maxY = std::max(p.Y, c.Y);
            const float length = Length(maxX - minX, maxY - minY);
            bool passes = false;
            if (c.X == p.X) {
                float n = 0;
                // A vertical pair has no slope, so six columns around it are counted and compared
                // unscaled: for length 51, n must be 46 to 76.
                for (int32_t y = minY - 1; y <= maxY + 1; ++y)
                    for (int32_t x = p.X - 3; x <= p.X + 2; ++x)
                        if (Region(ctx, mask, x, y)) n = n + 1;
                passes = n >= static_cast<extended>(0.9) * length && n <= static_cast<extended>(1.5f) * length;
            } else {
                const float s = static_cast<float>(static_cast<extended>(c.Y - p.Y) / (c.X - p.X));
                const float b = static_cast<float>(p.Y - p.X * static_cast<extended>(s));
                float n = 0;
                for (int32_t y = minY - 2; y <= maxY + 1; ++y)
                    for (int32_t x = minX - 3; x <= maxX + 2; ++x)
                        if (Region(ctx, mask, x, y) && InBand(x, y, s, b, 5.0f)) n = n + 1;
                passes = RatioHolds(n, length, 0.9);
            }
            if (!passes) continue;
            // Clears the whole box rather than a band. An edge from (10, 10) to (60, 10) clears
            // rows 9 and 10 over columns 9 to 60; a slanted edge clears everything in its
            // rectangle.
            for (int32_t y = minY - 1; y <= maxY; ++y)
                for (int32_t x = minX - 1; x <= maxX; ++x) Erase(ctx, mask, x, y);
            ctx.Edges.Add(TSegment{p.X, p.Y, c.X, c.Y});
            ++edges;
        }
        // Counts the edges found in this corner's own turn. With one or none, the corner stays
        // available as a partner for later corners.
        if (edges > 1) {
            ctx.CornerPoints.Delete(i);
            blob.erase(blob.begin() + i);
        } else {
            ++i;
        }
    }
}

// Treats a segment and its reverse as equal and deletes the earlier one, so the last copy
// survives: A, B, reversed A becomes B, reversed A.
void RemoveDuplicateEdges(TAnalysisContext& ctx) {
    const auto duplicates = [](const TSegment& a, const TSegment& b) {
        return a == b || (a.X1 == b.X2 && a.Y1 == b.Y2 && a.X2 == b.X1 && a.Y2 == b.Y1);
    };
    int32_t i = 0;
    while (i < ctx.Edges.Count()) {
        const TSegment d = ctx.Edges[i];
        bool removed = false;
        for (int32_t j = 0; j < ctx.Edges.Count(); ++j) {
            if (j == i || !duplicates(d, ctx.Edges[j])) continue;
            ctx.Edges.Delete(i);
            removed = true;
            break;
        }
        if (!removed) ++i;
    }
}

namespace {

struct Point {
    int32_t X, Y;
    friend bool operator==(const Point&, const Point&) = default;
};
Point First(const TSegment& s) { return {s.X1, s.Y1}; }
Point Second(const TSegment& s) { return {s.X2, s.Y2}; }

}  // namespace

// Two edges are enough for a quad, if they share their first ends or their second ends; one's
// first end meeting the other's second does not start one. Edges that start no quad are left in
// the list.
void AssembleQuads(TAnalysisContext& ctx) {
    TList<TSegment>& edges = ctx.Edges;
    int32_t i = 0;
    while (i < edges.Count()) {
        bool started = false;
        for (int32_t j = 0; j < edges.Count(); ++j) {
            if (j == i) continue;
            const TSegment d = edges[i];
            const TSegment e = edges[j];
            Point s{}, p{}, q{};
            if (First(d) == First(e)) {
                s = First(d), p = Second(d), q = Second(e);
            } else if (Second(d) == Second(e)) {
                s = Second(d), p = First(d), q = First(e);
            } else {
                continue;
            }
            edges.Delete(std::max(i, j));
            edges.Delete(std::min(i, j));

            // Without a matching third side, the parallelogram gives the corner: s (0, 0), p (10,
            // 0) and q (0, 8) yield (10, 8). A side found at p replaces this with its other end
            // and is used up.
            Point corner3{p.X + q.X - s.X, p.Y + q.Y - s.Y};
            for (int32_t k = 0; k < edges.Count(); ++k) {
                const TSegment f = edges[k];
                if (First(f) == p && f.X2 != q.X && f.Y2 != p.Y) {
                    corner3 = Second(f);
                } else if (Second(f) == p && f.X1 != p.X && f.Y1 != p.Y) {
                    corner3 = First(f);
                } else {
                    continue;
                }
                edges.Delete(k);
                break;
            }
            ctx.Quads.Add(TQuad{s.X, s.Y, p.X, p.Y, corner3.X, corner3.Y, q.X, q.Y});
            // One remaining edge touching q is used up as the fourth side; its other end is not
            // compared with corner3.
            for (int32_t k = 0; k < edges.Count(); ++k) {
                if (First(edges[k]) == q || Second(edges[k]) == q) {
                    edges.Delete(k);
                    break;
                }
            }
            started = true;
            break;
        }
        if (!started) ++i;
    }
}

void DetectLinesAndQuads(TAnalysisContext& ctx, RegionMask& mask) {
    FindEndPoints(ctx, mask);
    reference::PairEndPointsIntoLines(ctx, mask);
    for (CornerPattern pattern : {CornerPattern::Side, CornerPattern::Diagonal}) {
        FindCornerPoints(ctx, mask, pattern);
        reference::PairCornersIntoEdges(ctx, mask);
        reference::RemoveDuplicateEdges(ctx);
        reference::AssembleQuads(ctx);
        // Quads are kept, but leftover edges and corners must not mix with those of the next
        // pattern. Cells erased for the first pattern stay erased for the second.
        ctx.Edges.Clear();
        ctx.CornerPoints.Clear();
    }
}

}  // namespace shapetrace::reference

#pragma once
// The geometry both files of the curves stage use (Curves.cpp shapes a
// chain, StrokeChains.cpp joins and cuts chains): a centre line's points
// made dense and smooth, its corners, and how far a point lies outside an
// outline.
#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Curves.h"

namespace shapetrace::clean::curves {

using TPoints = std::vector<cv::Point2d>;

inline cv::Point2d Unit(const cv::Point2d& v) { return v * (1 / std::max(kNoLength, cv::norm(v))); }

// The points at most about a pixel apart: straight pieces given by their
// ends only get points between.
inline TPoints Dense(const std::vector<cv::Point>& points, bool closed) {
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
inline TPoints Smoothed(const TPoints& p, bool closed) {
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
inline double Deviation(const TPoints& p, size_t first, size_t last) {
    double most = 0;
    for (size_t i = first; i <= last; ++i) most = std::max(most, SegmentDistance(p[i], p[first], p[last]));
    return most;
}

// The corners of the line: points where it turns by at least
// kCurveCornerTurn over kBendReach points each side, the sharpest within
// kCornerApart points (an open line has none near its ends).
inline std::vector<size_t> Corners(const TPoints& p, bool closed) {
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

// How far outside the outline the point lies: positive outside, zero on
// it, negative inside (in pixels for polygons and circles; for ellipses
// only the sign and zero are so).
inline double Outside(const TOutline& o, const cv::Point2d& p) {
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

}  // namespace shapetrace::clean::curves

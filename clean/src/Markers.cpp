// Markers: the small parts of a class that are alike and stand apart, as a
// plot's markers are, recorded as their shapes although smaller than a
// filled area.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

namespace {

// A small part that may be a marker: its box in the picture, its label,
// the shape of its outline (its stroke's centre line when hollow), and what
// makes markers alike.
struct TMarker {
    int Label = 0;
    cv::Rect Box;
    TFit Fit;
    int Kind = 0;  // corners: 3, 4; 0 for a circle
    bool Hollow = false;
    double Area = 0;  // of the solid shape (holes filled)
};

// The shape of a small part (`bits`: CV_8U, 0/255, the part alone with a
// margin of background; `at` its top left in the picture): none unless its
// solid shape fills its least rectangle, circle or triangle, and has at
// most one hole.
std::optional<TMarker> MarkerShape(const cv::Mat& bits, cv::Point at) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(bits.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    int outer = -1, holes = 0, hole = -1;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] >= 0) {
            ++holes, hole = static_cast<int>(i);
        } else if (outer >= 0) {
            return std::nullopt;
        } else {
            outer = static_cast<int>(i);
        }
    }
    if (outer < 0 || holes > 1) return std::nullopt;
    cv::Mat solid(bits.size(), CV_8U, cv::Scalar(0));
    cv::drawContours(solid, contours, outer, cv::Scalar(255), cv::FILLED);
    const double area = cv::countNonZero(solid), ink = cv::countNonZero(bits);
    TMarker marker;
    marker.Area = area;
    marker.Hollow = holes == 1;
    // The outline on the middles of the pixels' outer edges (their corners
    // would make a small disc's least circle too wide).
    std::vector<cv::Point2f> edges, hull;
    for (const cv::Point& p : contours[static_cast<size_t>(outer)]) {
        const auto x = static_cast<float>(p.x), y = static_cast<float>(p.y);
        edges.insert(edges.end(), {{x - 0.5f, y}, {x + 0.5f, y}, {x, y - 0.5f}, {x, y + 0.5f}});
    }
    cv::convexHull(edges, hull);
    // A hollow marker's stroke is as wide as its ink is over its middle
    // perimeter; its shape lies half that inside the outer edge.
    double inset = 0;
    if (marker.Hollow) {
        const double middle = (cv::arcLength(hull, true) + cv::arcLength(contours[static_cast<size_t>(hole)], true)) / 2;
        inset = middle > 0 ? ink / middle / 2 : 0;
    }
    const cv::Point2d o(at.x, at.y);
    const cv::RotatedRect rect = cv::minAreaRect(hull);
    cv::Point2f circleCentre;
    float radius = 0;
    cv::minEnclosingCircle(hull, circleCentre, radius);
    std::vector<cv::Point2f> triangle;
    const double triangleArea = cv::minEnclosingTriangle(hull, triangle);
    const double rectArea = static_cast<double>(rect.size.area());
    auto polygon = [&](const std::vector<cv::Point2f>& corners, int kind) {
        std::vector<cv::Point2d> c;
        for (const auto& q : corners) c.emplace_back(q.x + o.x, q.y + o.y);
        marker.Fit.Kind = TFit::Polygon;
        marker.Fit.Corners = inset > 0 ? OffsetPolygon(c, -inset) : c;
        marker.Kind = kind;
        return marker;
    };
    if (radius > 0 && area >= kMarkerCircleFill * CV_PI * radius * radius) {
        marker.Fit.Kind = TFit::Circle;
        marker.Fit.Centre = cv::Point2d(circleCentre.x + o.x, circleCentre.y + o.y);
        marker.Fit.Radius = radius - inset;
        return marker;
    }
    const double longSide = std::max(rect.size.width, rect.size.height), shortSide = std::min(rect.size.width, rect.size.height);
    if (rectArea > 0 && area >= kMarkerQuadFill * rectArea && longSide <= kMarkerRegular * shortSide) {
        std::vector<cv::Point2f> corners(4);
        rect.points(corners.data());
        return polygon(corners, 4);
    }
    if (triangle.size() != 3 || !(triangleArea > 0) || area < kMarkerTriangleFill * triangleArea) return std::nullopt;
    std::vector<double> sides;
    for (size_t k = 0; k < 3; ++k) sides.push_back(cv::norm(triangle[k] - triangle[(k + 1) % 3]));
    if (*std::max_element(sides.begin(), sides.end()) <= kMarkerRegular * *std::min_element(sides.begin(), sides.end()))
        return polygon(triangle, 3);
    return std::nullopt;
}

// Whether two markers are alike: one kind, hollow or not, of one size.
bool Alike(const TMarker& a, const TMarker& b) {
    auto near = [](double x, double y) { return std::abs(x - y) <= std::max(kMarkerSizeSlack, kMarkerSizeShare * std::max(x, y)); };
    return a.Kind == b.Kind && a.Hollow == b.Hollow && near(a.Box.width, b.Box.width) && near(a.Box.height, b.Box.height) &&
           std::abs(a.Area - b.Area) <= kMarkerAreaShare * std::max(a.Area, b.Area);
}

// Whether another part of `labels` than `own` lies in the rectangle.
bool OtherPartIn(const cv::Mat& labels, cv::Rect r, int own) {
    r &= cv::Rect(0, 0, labels.cols, labels.rows);
    for (int y = r.y; y < r.br().y; ++y) {
        const int* row = labels.ptr<int>(y);
        for (int x = r.x; x < r.br().x; ++x)
            if (row[x] != 0 && row[x] != own) return true;
    }
    return false;
}

// Whether the part's box is mostly surrounded by another class's ink (a
// marker's face inside its edge), one or two pixels out.
bool FaceOfAnother(const cv::Rect& box, const TClassWork& work) {
    for (const int out : {1, 2}) {
        const cv::Rect around(box.x - out, box.y - out, box.width + 2 * out, box.height + 2 * out);
        int all = 0, other = 0;
        auto look = [&](int x, int y) {
            if (!work.Inside(cv::Point2d(x, y))) return;
            ++all;
            other += work.IsAnyInk({x, y}) && !work.IsInk({x, y});
        };
        for (int x = around.x; x < around.br().x; ++x) look(x, around.y), look(x, around.br().y - 1);
        for (int y = around.y + 1; y + 1 < around.br().y; ++y) look(around.x, y), look(around.br().x - 1, y);
        if (all > 0 && other >= kEnclosedShare * all) return true;
    }
    return false;
}

}  // namespace

cv::Mat FindMarkers(const cv::Mat& mask, TClassWork& work) {
    StopPoint(work.Stop());
    // The parts grown by a pixel, so that a thin hollow marker broken by
    // its anti-aliased edges is one part again.
    cv::Mat grown, labels;
    cv::dilate(mask, grown, cv::Mat());
    const std::vector<TPartBox> parts = LabelParts(grown, kPartConnectivity, labels);
    const cv::Rect picture(0, 0, mask.cols, mask.rows);
    std::vector<TMarker> candidates;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(work.Stop());
        const cv::Rect box = (parts[i].Box + cv::Point(1, 1) - cv::Size(2, 2)) & picture;
        const int w = box.width, h = box.height;
        if (std::min(w, h) < kMarkerLeast || std::max(w, h) > kMarkerMost || std::max(w, h) > kMarkerAspect * std::min(w, h))
            continue;
        const int own = static_cast<int>(i);
        // Apart from the rest of the class: around it, and along its row.
        const int clear = static_cast<int>(std::ceil(kMarkerClear * std::max(w, h)));
        const int row = static_cast<int>(std::ceil(kMarkerRowGap * h));
        if (OtherPartIn(labels, box - cv::Point(clear, clear) + cv::Size(2 * clear, 2 * clear), own) ||
            OtherPartIn(labels, box - cv::Point(row, 0) + cv::Size(2 * row, 0), own) || FaceOfAnother(box, work))
            continue;
        // Its own pixels, the gaps between its pieces closed.
        const cv::Rect padded = box - cv::Point(2, 2) + cv::Size(4, 4);
        cv::Mat bits(padded.size(), CV_8U, cv::Scalar(0));
        const cv::Rect inside = padded & picture;
        bits(inside - padded.tl()).setTo(255, (labels(inside) == own) & mask(inside));
        cv::morphologyEx(bits, bits, cv::MORPH_CLOSE, cv::Mat());
        if (auto marker = MarkerShape(bits, padded.tl())) {
            marker->Label = own;
            marker->Box = box;
            candidates.push_back(std::move(*marker));
        }
    }
    // Parts alike spaced evenly along a line (the dashes of a thick dashed
    // stroke, the letters of a row) are no markers: a part with one alike
    // neighbour on each side, as far and straight across, and those two;
    // then the alike neighbours of those (where the line turns).
    std::vector<uint8_t> chained(candidates.size(), 0);
    auto centre = [](const cv::Rect& r) { return cv::Point2d(r.x + r.width / 2.0, r.y + r.height / 2.0); };
    // The candidates by square cells as wide as the farthest reach, so that
    // each looks at those of its own and the eight cells around only.
    constexpr int cell = static_cast<int>(kMarkerChainReach * kMarkerMost) + 1;
    const int across = mask.cols / cell + 1, down = mask.rows / cell + 1;
    std::vector<std::vector<size_t>> cells(static_cast<size_t>(across) * static_cast<size_t>(down));
    auto cellOf = [&](const cv::Point2d& p) {
        return cv::Point(std::clamp(static_cast<int>(p.x) / cell, 0, across - 1), std::clamp(static_cast<int>(p.y) / cell, 0, down - 1));
    };
    for (size_t i = 0; i < candidates.size(); ++i) {
        const cv::Point at = cellOf(centre(candidates[i].Box));
        cells[static_cast<size_t>(at.y) * static_cast<size_t>(across) + static_cast<size_t>(at.x)].push_back(i);
    }
    std::vector<std::vector<size_t>> neighbours(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(work.Stop());
        const cv::Point2d c = centre(candidates[i].Box);
        const double reach = kMarkerChainReach * std::max(candidates[i].Box.width, candidates[i].Box.height);
        std::vector<size_t>& near = neighbours[i];
        const cv::Point at = cellOf(c);
        for (int y = std::max(0, at.y - 1); y <= std::min(down - 1, at.y + 1); ++y)
            for (int x = std::max(0, at.x - 1); x <= std::min(across - 1, at.x + 1); ++x)
                for (const size_t j : cells[static_cast<size_t>(y) * static_cast<size_t>(across) + static_cast<size_t>(x)])
                    if (j != i && cv::norm(centre(candidates[j].Box) - c) <= reach && Alike(candidates[i], candidates[j]))
                        near.push_back(j);
        for (size_t a = 0; a < near.size(); ++a)
            for (size_t b = a + 1; b < near.size(); ++b) {
                const cv::Point2d u = centre(candidates[near[a]].Box) - c, v = c - centre(candidates[near[b]].Box);
                const double nu = cv::norm(u), nv = cv::norm(v);
                if (std::abs(nu - nv) > kMarkerChainEven * std::max(nu, nv) || u.dot(v) < kMarkerChainStraight * nu * nv) continue;
                chained[i] = chained[near[a]] = chained[near[b]] = 1;
            }
    }
    std::vector<uint8_t> nearChain = chained;
    for (size_t i = 0; i < candidates.size(); ++i)
        for (const size_t j : neighbours[i]) nearChain[i] = nearChain[i] || chained[j];
    // Those alike have areas within kMarkerAreaShare: the candidates by
    // area, each counting those near it in that order (enough once there
    // are kMarkerRepeat).
    std::vector<size_t> byArea(candidates.size());
    for (size_t i = 0; i < byArea.size(); ++i) byArea[i] = i;
    std::stable_sort(byArea.begin(), byArea.end(), [&](size_t a, size_t b) { return candidates[a].Area < candidates[b].Area; });
    std::vector<uint8_t> repeated(candidates.size(), 0);
    for (size_t k = 0; k < byArea.size(); ++k) {
        if (k % kStopEvery == 0) StopPoint(work.Stop());
        const TMarker& marker = candidates[byArea[k]];
        size_t alike = 1;
        for (size_t m = k + 1; m < byArea.size() && alike < kMarkerRepeat; ++m) {
            const TMarker& other = candidates[byArea[m]];
            if (other.Area - marker.Area > kMarkerAreaShare * other.Area) break;
            alike += Alike(marker, other) ? 1 : 0;
        }
        for (size_t m = k; m-- > 0 && alike < kMarkerRepeat;) {
            const TMarker& other = candidates[byArea[m]];
            if (marker.Area - other.Area > kMarkerAreaShare * marker.Area) break;
            alike += Alike(marker, other) ? 1 : 0;
        }
        repeated[byArea[k]] = alike >= kMarkerRepeat;
    }
    cv::Mat rest = mask;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const TMarker& marker = candidates[i];
        if (nearChain[i] || !repeated[i] || !work.Record(marker.Fit, kMarkerSidesOnInk)) continue;
        if (rest.data == mask.data) rest = mask.clone();
        const cv::Rect around = (marker.Box - cv::Point(1, 1) + cv::Size(2, 2)) & picture;
        rest(around).setTo(0, labels(around) == marker.Label);
    }
    return rest;
}

}  // namespace shapetrace::clean

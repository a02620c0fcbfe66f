// Closed outlines: a stroke around a hole of a triangle's, quad's or
// circle's shape gives that shape on the stroke's centre line.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

namespace {

// A closed outline found around one or more holes, on its stroke's centre.
struct TRing {
    TFit Shape;
    double Width = 0;
    std::vector<TFit> Parts;  // the outlines of its holes
    std::vector<std::pair<cv::Point2d, cv::Point2d>> Dividers;
};

// Two quad outlines that share a side and whose other sides continue one
// another straight across it: the box they make together, the shared side
// becoming a divider.
std::optional<TRing> Compartments(const TRing& a, const TRing& b) {
    if (a.Shape.Kind != TFit::Polygon || b.Shape.Kind != TFit::Polygon || a.Shape.Corners.size() != 4 ||
        b.Shape.Corners.size() != 4)
        return std::nullopt;
    const auto& c = a.Shape.Corners;
    const auto& d = b.Shape.Corners;
    const double near = std::max(kCompartmentNear, std::max(a.Width, b.Width) + kCompartmentMargin);
    const double straight = std::max(kCompartmentStraight, std::max(a.Width, b.Width) / 2 + kCompartmentMargin);
    auto off = [](const cv::Point2d& p, const cv::Point2d& s, const cv::Point2d& e) {
        const cv::Point2d v = e - s;
        const double n = cv::norm(v);
        return n < kNoLength ? cv::norm(p - s) : std::abs((p - s).x * v.y - (p - s).y * v.x) / n;
    };
    for (size_t k = 0; k < 4; ++k)
        for (size_t m = 0; m < 4; ++m) {
            // Side k of a runs from c[k] to c[k+1]; side m of b the other way.
            const bool flipped = cv::norm(c[k] - d[(m + 1) % 4]) <= near && cv::norm(c[(k + 1) % 4] - d[m]) <= near;
            const bool same = cv::norm(c[k] - d[m]) <= near && cv::norm(c[(k + 1) % 4] - d[(m + 1) % 4]) <= near;
            if (!flipped && !same) continue;
            // The corners of a beside the shared side, then b's.
            const cv::Point2d a2 = c[(k + 2) % 4], a3 = c[(k + 3) % 4];
            const cv::Point2d shared0 = c[k], shared1 = c[(k + 1) % 4];
            const cv::Point2d bk0 = flipped ? d[(m + 1) % 4] : d[m], bk1 = flipped ? d[m] : d[(m + 1) % 4];
            // b's corners away from the shared side, the one next to bk0 first.
            const cv::Point2d b0 = flipped ? d[(m + 2) % 4] : d[(m + 3) % 4], b1 = flipped ? d[(m + 3) % 4] : d[(m + 2) % 4];
            // Sides a3 - shared0 - bk0 - b0 and b1 - bk1 - shared1 - a2 straight.
            if (off(shared0, a3, b0) > straight || off(bk0, a3, b0) > straight || off(shared1, a2, b1) > straight ||
                off(bk1, a2, b1) > straight)
                continue;
            // The union lies beyond the shared side on both sides.
            if ((a3 - shared0).dot(b0 - bk0) >= 0) continue;
            TRing ring;
            ring.Shape.Corners = {a2, a3, b0, b1};
            ring.Width = std::max(a.Width, b.Width);
            ring.Parts = a.Parts;
            ring.Parts.insert(ring.Parts.end(), b.Parts.begin(), b.Parts.end());
            ring.Dividers = a.Dividers;
            ring.Dividers.insert(ring.Dividers.end(), b.Dividers.begin(), b.Dividers.end());
            ring.Dividers.emplace_back((shared0 + bk0) * 0.5, (shared1 + bk1) * 0.5);
            return ring;
        }
    return std::nullopt;
}

// Whether some hole of `bits` (a 4-connected part of the background away
// from the border) is large enough for an outline. A hole's contour runs
// on the ink pixels next to it, at most one pixel beyond the hole's box.
// Tracing the contours of a part with very many small holes (a fine
// checkerboard) is the slowest step there is and cannot be stopped, and
// none of them would give an outline.
bool AnyLargeHole(const cv::Mat& bits) {
    cv::Mat labels;
    const std::vector<TPartBox> holes = LabelParts(bits == 0, kHoleConnectivity, labels);
    for (size_t i = 1; i < holes.size(); ++i) {
        const int x = holes[i].Box.x, y = holes[i].Box.y, w = holes[i].Box.width, h = holes[i].Box.height;
        const bool border = x == 0 || y == 0 || x + w == bits.cols || y + h == bits.rows;
        if (!border && w + 2 >= kMinHole && h + 2 >= kMinHole) return true;
    }
    return false;
}

// The rings around the holes of `bits` (coordinates of bits).
std::vector<TRing> Rings(const cv::Mat& bits, const std::stop_token& stop) {
    StopPoint(stop);
    if (!AnyLargeHole(bits)) return {};
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(bits.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    std::vector<TRing> rings;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        if (hierarchy[i][3] < 0) continue;
        const cv::Rect box = cv::boundingRect(contours[i]);
        if (box.width < kMinHole || box.height < kMinHole || cv::contourArea(contours[i]) < kMinHoleArea) continue;
        const auto hole = FitShape(contours[i]);
        if (!hole) continue;
        const double width = RingWidth(bits, *hole);
        if (width >= kMaxRing) continue;
        // The stroke's centre line lies (width - 1) / 2 beyond the hole's edge.
        const double d = std::max(0.0, (width - 1) / 2);
        TFit centre = *hole;
        if (centre.Kind == TFit::Circle)
            centre.Radius += d;
        else
            centre.Corners = OffsetPolygon(hole->Corners, d);
        rings.push_back({centre, width, {centre}, {}});
    }
    return rings;
}

}  // namespace

double RingWidth(const cv::Mat& bits, const TFit& hole) {
    std::vector<double> runs;
    auto measure = [&](cv::Point2d p, cv::Point2d normal) {
        double t = 0;
        for (; t < kWidthReach; t += kWidthStep) {
            const cv::Point2d q = p + t * normal;
            const int x = static_cast<int>(std::lround(q.x)), y = static_cast<int>(std::lround(q.y));
            if (x < 0 || y < 0 || x >= bits.cols || y >= bits.rows || !bits.at<uint8_t>(y, x)) break;
        }
        runs.push_back(t);
    };
    if (hole.Kind == TFit::Circle) {
        for (int i = 0; i < kWidthCircleSamples; ++i) {
            const cv::Point2d n(std::cos(2 * CV_PI * i / kWidthCircleSamples), std::sin(2 * CV_PI * i / kWidthCircleSamples));
            measure(hole.Centre + hole.Radius * n, n);
        }
    } else {
        const auto& c = hole.Corners;
        cv::Point2d centre(0, 0);
        for (const auto& q : c) centre += q;
        centre *= 1.0 / static_cast<double>(c.size());
        for (size_t k = 0; k < c.size(); ++k) {
            const cv::Point2d a = c[k], b = c[(k + 1) % c.size()];
            cv::Point2d n(-(b - a).y, (b - a).x);
            n *= 1.0 / std::max(kNoLength, cv::norm(n));
            if (n.dot(a - centre) < 0) n = -n;
            for (double s = kWidthSideFrom; s < kWidthSideTo; s += kWidthSideStep) measure(a + s * (b - a), n);
        }
    }
    std::nth_element(runs.begin(), runs.begin() + static_cast<long>(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

void FindOutlines(const cv::Mat& bits, cv::Mat& rest, cv::Point offset, TClassWork& work) {
    std::vector<TRing> rings = Rings(bits, work.Stop());
    // A box split by dividers has a hole per compartment: neighbouring
    // compartments make one box, their shared side a divider.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rings.size() && !merged; ++i) {
            StopPoint(work.Stop());
            for (size_t j = i + 1; j < rings.size() && !merged; ++j)
                if (auto joined = Compartments(rings[i], rings[j])) {
                    rings[i] = std::move(*joined);
                    rings.erase(rings.begin() + static_cast<long>(j));
                    merged = true;
                }
        }
    }
    const cv::Point2d o(offset.x, offset.y);
    for (const TRing& ring : rings) {
        std::vector<TFit> recorded;
        if (work.Record(Moved(ring.Shape, offset))) {
            recorded = ring.Parts;
            for (const auto& [a, b] : ring.Dividers)
                if (work.OnInk(a + o, b + o, kLineOnInk)) work.RecordLine(work.Pixel(a + o), work.Pixel(b + o));
        } else if (ring.Parts.size() > 1) {
            for (const TFit& part : ring.Parts)
                if (work.Record(Moved(part, offset))) recorded.push_back(part);
        }
        // The outline's pixels are explained.
        for (const TFit& part : recorded) EraseShape(rest, part, {0, 0}, static_cast<int>(std::ceil(ring.Width)) + kRingClearMargin);
    }
}

}  // namespace shapetrace::clean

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

// Whether a ring's outline is no shape of its own but a hole between
// strokes that run on past its corners (connectors that cross, grid lines
// that meet a frame): beyond each corner, along each side's centre line and
// outside the stroke of the other side, the ink goes on or stops. A corner
// where both strokes go on is a crossing; the outline is one when it has a
// crossing or more corners where one stroke goes on (a T) than corners
// where both stop. Circles and ellipses have no corners and are kept. On a
// frame (larger than glyphs) a stroke going on must go on farther than a
// tick mark on its corner does.
bool RunsOnPastCorners(const cv::Mat& bits, const TRing& ring) {
    if (ring.Shape.Kind != TFit::Polygon) return false;
    const auto& c = ring.Shape.Corners;
    const size_t n = c.size();
    cv::Point2d centre(0, 0);
    for (const auto& q : c) centre += q;
    centre *= 1.0 / static_cast<double>(n);
    auto unit = [](cv::Point2d v) { return v * (1.0 / std::max(kNoLength, cv::norm(v))); };
    auto outward = [&](const cv::Point2d& a, const cv::Point2d& dir) {
        cv::Point2d normal(-dir.y, dir.x);
        return normal.dot(a - centre) < 0 ? -normal : normal;
    };
    // Whether the stroke along `dir` goes on past corner p, beyond the
    // stroke whose outward normal is `across`.
    const double half = ring.Width / 2;
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(c.begin(), c.end()));
    const bool frame = std::min(box.width, box.height) > kTextSize;
    const double length = std::max(frame ? kRunOnFrameLength : kRunOnLength, ring.Width);
    auto goesOn = [&](const cv::Point2d& p, const cv::Point2d& dir, const cv::Point2d& across) {
        const double rate = dir.dot(across);
        if (rate < kRunOnLeast) return false;  // the corner turns back: no way past it
        const double from = (half + kRunOnMargin) / rate;
        int on = 0, all = 0;
        for (double t = from; t <= from + length; t += kWidthStep, ++all) {
            const cv::Point2d q = p + t * dir;
            const int x = static_cast<int>(std::lround(q.x)), y = static_cast<int>(std::lround(q.y));
            if (x >= 0 && y >= 0 && x < bits.cols && y < bits.rows && bits.at<uint8_t>(y, x)) ++on;
        }
        return on >= kRunOnShare * all;
    };
    size_t tees = 0, stops = 0;
    for (size_t k = 0; k < n; ++k) {
        const cv::Point2d prev = c[(k + n - 1) % n], p = c[k], next = c[(k + 1) % n];
        const cv::Point2d in = unit(p - prev), back = unit(p - next);
        const bool first = goesOn(p, in, outward(p, -back)), second = goesOn(p, back, outward(p, in));
        if (first && second) return true;
        if (first || second)
            ++tees;
        else
            ++stops;
    }
    return tees > stops;
}

// Whether the part is larger than a glyph, and than a row of glyphs, both
// ways (its bits padded): its holes may be small circles (an arrow's
// hollow dot) as well.
bool LargerThanGlyphs(const cv::Mat& bits) {
    return std::min(bits.cols, bits.rows) > kTextSize + 2 * kPartPadding;
}

// The holes of a part, and whether one is large enough for an outline of
// any shape (not only a small circle's).
struct THoles {
    cv::Mat Mask;
    bool Large = false;
};

// The holes of `bits` (4-connected parts of the background away from the
// border; CV_8U, 255 = hole), or nothing when none is large enough for an
// outline (`least` wide and high). A hole's contour runs on the ink pixels
// next to it, at most one pixel beyond the hole's box. Tracing the contours
// of a part with very many small holes (a fine checkerboard) is the slowest
// step there is and cannot be stopped, and none of them would give an
// outline.
THoles LargeHoles(const cv::Mat& bits, int least) {
    if (!HasHoles(bits)) return {};
    cv::Mat labels;
    const std::vector<TPartBox> parts = LabelParts(bits == 0, kHoleConnectivity, labels);
    std::vector<uint8_t> hole(parts.size(), 0);
    bool any = false, large = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const int x = parts[i].Box.x, y = parts[i].Box.y, w = parts[i].Box.width, h = parts[i].Box.height;
        const bool border = x == 0 || y == 0 || x + w == bits.cols || y + h == bits.rows;
        if (border) continue;
        hole[i] = 255;
        any = any || (w + 2 >= least && h + 2 >= least);
        large = large || (w + 2 >= kMinHole && h + 2 >= kMinHole);
    }
    if (!any) return {};
    cv::Mat holes(bits.size(), CV_8U);
    for (int y = 0; y < bits.rows; ++y) {
        const int* from = labels.ptr<int>(y);
        uint8_t* to = holes.ptr<uint8_t>(y);
        for (int x = 0; x < bits.cols; ++x) to[x] = hole[static_cast<size_t>(from[x])];
    }
    return {holes, large};
}

// The shape of a hole that something touching its outline notches (an
// arrow's head or a connector's end poking in): the hole's convex hull,
// when the notches are small and ink.
std::optional<TFit> FitNotched(const cv::Mat& bits, const std::vector<cv::Point>& contour, double area) {
    std::vector<cv::Point> hull;
    cv::convexHull(contour, hull);
    const double hullArea = cv::contourArea(hull);
    if (hullArea <= area || hullArea - area > kNotchShare * hullArea) return std::nullopt;
    // The hull and the hole drawn on the hull's box, one pixel around it.
    const cv::Rect box = cv::boundingRect(hull) + cv::Size(2, 2) - cv::Point(1, 1);
    cv::Mat inHull(box.size(), CV_8U, cv::Scalar(0)), inHole = inHull.clone();
    std::vector<cv::Point> shifted;
    for (const cv::Point& p : hull) shifted.push_back(p - box.tl());
    cv::fillConvexPoly(inHull, shifted, cv::Scalar(255));
    std::vector<cv::Point> local;
    for (const cv::Point& p : contour) local.push_back(p - box.tl());
    cv::fillPoly(inHole, std::vector<std::vector<cv::Point>>{local}, cv::Scalar(255));
    cv::polylines(inHole, std::vector<std::vector<cv::Point>>{local}, true, cv::Scalar(255));
    // The notches: in the hull, off the hole; on the part's ink.
    const cv::Mat notches = inHull & ~inHole;
    const cv::Rect inside = box & cv::Rect(0, 0, bits.cols, bits.rows);
    cv::Mat ink(box.size(), CV_8U, cv::Scalar(0));
    bits(inside).copyTo(ink(cv::Rect(inside.tl() - box.tl(), inside.size())));
    const int all = cv::countNonZero(notches);
    if (all == 0 || cv::countNonZero(notches & ink) < kNotchInk * all) return std::nullopt;
    std::vector<std::vector<cv::Point>> outline;
    cv::findContours(inHull, outline, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, box.tl());
    if (outline.size() != 1) return std::nullopt;
    return FitShape(outline[0]);
}

// The ring of ink around a hole's contour (on the ink pixels next to it),
// on its stroke's centre line; none when the hole has no shape, is small
// or the ring is too wide.
std::optional<TRing> RingAround(const cv::Mat& bits, const std::vector<cv::Point>& contour) {
    const cv::Rect box = cv::boundingRect(contour);
    const double area = cv::contourArea(contour);
    const bool small = box.width < kMinHole || box.height < kMinHole || area < kMinHoleArea;
    if (small && (!LargerThanGlyphs(bits) || box.width < kMinCircleHole || box.height < kMinCircleHole)) return std::nullopt;
    auto hole = FitShape(contour);
    if (!hole && !small) hole = FitNotched(bits, contour, area);
    if (!hole || (small && hole->Kind != TFit::Circle)) return std::nullopt;
    const double width = RingWidth(bits, *hole);
    if (width >= kMaxRing) return std::nullopt;
    // The stroke's centre line lies (width - 1) / 2 beyond the hole's edge.
    const double d = std::max(0.0, (width - 1) / 2);
    TFit centre = *hole;
    if (centre.Kind == TFit::Circle) {
        centre.Radius += d;
    } else if (centre.Kind == TFit::Ellipse) {
        centre.Radius += d;
        centre.Minor += d;
    } else {
        centre.Corners = OffsetPolygon(hole->Corners, d);
        if (centre.CornerRadius > 0) centre.CornerRadius += d;
    }
    return TRing{centre, width, {centre}, {}};
}

// The rings around the holes of `bits` (coordinates of bits).
std::vector<TRing> Rings(const cv::Mat& bits, const std::stop_token& stop) {
    const std::vector<std::vector<cv::Point>> holes = HoleContours(bits);
    std::vector<TRing> rings;
    for (size_t i = 0; i < holes.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        if (auto ring = RingAround(bits, holes[i])) rings.push_back(std::move(*ring));
    }
    return rings;
}

// The rings around holes that strokes crossing the outline split apart or
// reach into (a connector through a box or ending inside it, a line across
// a circle): the holes closed over gaps up to kSplitGap * 2 wide, where
// the gap is ink, are one hole. Only holes the closing changed.
// Background kept around a group's box: one pixel for its growth, two
// beyond for its contour.
constexpr int kGrowMargin = 3;

std::vector<TRing> SplitRings(const cv::Mat& bits, const cv::Mat& holes, const std::stop_token& stop) {
    StopPoint(stop);
    cv::Mat closed;
    const int side = 2 * kSplitGap + 1;
    cv::morphologyEx(holes, closed, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(side, side)));
    // What the closing added off the ink (paper outside the outline) shows
    // where a group would leak out.
    const cv::Mat leak = closed & ~holes & ~bits;
    cv::Mat groups, stats, centroids;
    const int n = cv::connectedComponentsWithStats(closed, groups, stats, centroids, kHoleConnectivity, CV_32S);
    std::vector<TRing> rings;
    for (int g = 1; g < n; ++g) {
        if (g % static_cast<int>(kStopEvery) == 0) StopPoint(stop);
        const cv::Rect box(stats.at<int>(g, cv::CC_STAT_LEFT), stats.at<int>(g, cv::CC_STAT_TOP), stats.at<int>(g, cv::CC_STAT_WIDTH),
                           stats.at<int>(g, cv::CC_STAT_HEIGHT));
        if (box.width < kMinHole || box.height < kMinHole) continue;
        const cv::Mat group = groups(box) == g;
        if (cv::countNonZero(leak(box) & group) > 0) continue;
        // Ink inside: strokes that split the hole apart or reach into it
        // (a hole the closing left as it was has been tried on its own).
        if (cv::countNonZero(group & bits(box)) == 0) continue;
        // The contour on the ink next to the group, as a hole's contour
        // runs, on the group's box with a margin (not the whole part's).
        const cv::Rect around = cv::Rect(box.x - kGrowMargin, box.y - kGrowMargin, box.width + 2 * kGrowMargin,
                                         box.height + 2 * kGrowMargin) & cv::Rect(0, 0, bits.cols, bits.rows);
        cv::Mat grown(around.size(), CV_8U, cv::Scalar(0));
        group.copyTo(grown(box - around.tl()));
        cv::dilate(grown, grown, cv::Mat());
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(grown, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, around.tl());
        if (contours.size() != 1) continue;
        if (auto ring = RingAround(bits, contours[0])) rings.push_back(std::move(*ring));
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
    } else if (hole.Kind == TFit::Ellipse) {
        for (int i = 0; i < kWidthCircleSamples; ++i) {
            const double t = 2 * CV_PI * i / kWidthCircleSamples;
            measure(EllipsePoint(hole, t), EllipseNormal(hole, t));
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
    cv::Mat explained(bits.size(), CV_8U, cv::Scalar(0));
    FindOutlines(bits, rest, offset, work, explained, {});
}

void FindOutlines(const cv::Mat& bits, cv::Mat& rest, cv::Point offset, TClassWork& work, cv::Mat& explained,
                  const TOutlineSearch& search) {
    StopPoint(work.Stop());
    const THoles holes = LargeHoles(bits, LargerThanGlyphs(bits) ? kMinCircleHole : kMinHole);
    if (holes.Mask.empty() && !search.Cut) return;
    std::vector<TRing> rings;
    if (!holes.Mask.empty()) rings = Rings(bits, work.Stop());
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
    // The insides of the outlines recorded (before too), so that holes
    // whose own outlines were recorded give no outline again.
    const bool before = cv::countNonZero(explained) > 0;
    auto unexplained = [&](const TRing& ring) {
        cv::Mat inside(bits.size(), CV_8U, cv::Scalar(255));
        EraseShape(inside, ring.Shape, {0, 0}, cv::FILLED);
        inside = ~inside;
        const int all = cv::countNonZero(inside);
        return all > 0 && cv::countNonZero(inside & explained) <= kSplitExplained * all;
    };
    auto record = [&](const TRing& ring) {
        if (ring.Width > search.Widest || RunsOnPastCorners(bits, ring)) return;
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
        for (const TFit& part : recorded) {
            EraseShape(rest, part, {0, 0}, static_cast<int>(std::ceil(ring.Width)) + kRingClearMargin);
            cv::Mat inside(bits.size(), CV_8U, cv::Scalar(255));
            EraseShape(inside, part, {0, 0}, cv::FILLED);
            explained |= ~inside;
        }
    };
    for (const TRing& ring : rings)
        if (!before || unexplained(ring)) record(ring);
    if (!search.Cut) return;
    // Then the outlines that strokes cut: across the gaps that strokes of
    // other colours cut into them, and around holes that strokes crossing
    // them split apart or reach into; each when the outlines recorded so
    // far explain little of it.
    std::vector<TRing> more;
    const cv::Mat bridged = work.Bridged(bits, offset);
    if (cv::countNonZero(bridged != bits) > 0) {
        const THoles closedHoles = LargeHoles(bridged, kMinHole);
        if (closedHoles.Large) {
            more = Rings(bridged, work.Stop());
            for (TRing& ring : SplitRings(bridged, closedHoles.Mask, work.Stop())) more.push_back(std::move(ring));
        }
    } else if (holes.Large) {
        more = SplitRings(bits, holes.Mask, work.Stop());
    }
    for (const TRing& ring : more)
        if (unexplained(ring)) record(ring);
}

}  // namespace shapetrace::clean

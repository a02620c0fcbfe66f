// Arrow heads and filled areas: the parts of a class, or of its parts, that
// are thicker than strokes.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

namespace {

cv::Mat Disc(int radius) {
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
}

// Whether little of the ring just outside a dot's circle (a pixel wide,
// from kDotRimFrom beyond its edge) is ink: the lines it sits on cross it,
// where an arrow's head has its tips.
bool ThinRim(const cv::Mat& solid, cv::Point2f centre, float radius) {
    int all = 0, ink = 0;
    const double from = radius + 0.5 + kDotRimFrom, to = from + 1;
    const int reach = static_cast<int>(std::ceil(to));
    for (int y = static_cast<int>(centre.y) - reach; y <= static_cast<int>(centre.y) + reach + 1; ++y)
        for (int x = static_cast<int>(centre.x) - reach; x <= static_cast<int>(centre.x) + reach + 1; ++x) {
            const double d = std::hypot(x - centre.x, y - centre.y);
            if (d < from || d >= to) continue;
            ++all;
            ink += x >= 0 && y >= 0 && x < solid.cols && y < solid.rows && solid.at<uint8_t>(y, x) != 0;
        }
    return all > 0 && ink <= kDotRim * all;
}

// The marker a core is when round or square (a line plot's marker on its
// line; the core's contour runs on the pixels' centres, half a pixel
// inside), with its size (a radius); none for any other core.
std::optional<std::pair<TFit, double>> Dot(const cv::Mat& solid, const std::vector<cv::Point>& contour, cv::Point offset) {
    const double area = cv::contourArea(contour);
    if (area < kMinDotArea) return std::nullopt;
    // A circle around the contour is at least half its longer extent
    // across: a core that wide is a filled area, told before the circle is
    // looked for (a long contour costs that search dearly), with a pixel to
    // spare for rounding.
    const cv::Rect extent = cv::boundingRect(contour);
    if ((std::max(extent.width, extent.height) - 1) / 2.0 - 1 + 0.5 >= kFilledRadius) return std::nullopt;
    cv::Point2f centre;
    float radius = 0;
    cv::minEnclosingCircle(contour, centre, radius);
    // Larger ones are filled areas.
    if (radius + 0.5 >= kFilledRadius) return std::nullopt;
    const cv::RotatedRect box = cv::minAreaRect(contour);
    const double longSide = std::max(box.size.width, box.size.height), shortSide = std::min(box.size.width, box.size.height);
    TFit fit;
    if (area >= kLineDotFill * CV_PI * radius * radius && ThinRim(solid, centre, radius)) {
        fit.Kind = TFit::Circle;
        fit.Centre = cv::Point2d(centre.x + offset.x, centre.y + offset.y);
        fit.Radius = radius + 0.5;
        return std::pair{fit, fit.Radius};
    }
    if (area >= kDotSquareFill * box.size.area() && longSide <= kMarkerRegular * shortSide &&
        ThinRim(solid, box.center, static_cast<float>(longSide / std::sqrt(2.0)))) {
        std::vector<cv::Point2f> corners(4);
        box.points(corners.data());
        std::vector<cv::Point2d> moved;
        for (const auto& q : corners) moved.emplace_back(q.x + offset.x, q.y + offset.y);
        fit.Corners = OffsetPolygon(moved, 0.5);
        return std::pair{fit, longSide / 2 + 0.5};
    }
    return std::nullopt;
}

// Small filled parts of `solid` (a part with its pinholes filled) around
// the thick `core`: a triangle is an arrow's head, its pixels cleared from
// `rest`; a round or square core that the part repeats a marker on a line;
// anything else stays for the strokes.
bool Heads(const cv::Mat& solid, const cv::Mat& core, cv::Mat& rest, cv::Point offset, TClassWork& work) {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(core.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    bool any = false;
    // Markers on a line come several alike (of one kind and size) along it;
    // a lone round core is a bold glyph's bowl or a blunt head.
    std::vector<std::optional<std::pair<TFit, double>>> dots;
    for (const auto& contour : contours) dots.push_back(Dot(solid, contour, offset));
    auto repeated = [&](const std::pair<TFit, double>& dot) {
        size_t alike = 0;
        for (const auto& other : dots)
            alike += other && other->first.Kind == dot.first.Kind && other->first.Corners.size() == dot.first.Corners.size() &&
                     std::abs(other->second - dot.second) <= kDotSizeSlack;
        return alike >= kMarkerRepeat;
    };
    for (size_t i = 0; i < contours.size(); ++i) {
        StopPoint(work.Stop());
        const auto& contour = contours[i];
        const double area = cv::contourArea(contour);
        // Its pixels stay for the line's centre line, which runs on
        // through it.
        if (dots[i] && repeated(*dots[i])) {
            work.Record(dots[i]->first);
            continue;
        }
        if (area < kMinHeadArea) continue;
        // The core is the head with its tips rounded off, and its sides
        // are the head's: the least triangle around it is the head.
        std::vector<cv::Point2f> triangle;
        cv::minEnclosingTriangle(contour, triangle);
        if (triangle.size() != 3) continue;
        std::vector<cv::Point> corners;
        for (const auto& p : triangle) corners.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
        cv::Mat inside(solid.size(), CV_8U, cv::Scalar(0));
        cv::fillConvexPoly(inside, corners, cv::Scalar(255));
        const int all = cv::countNonZero(inside);
        inside &= solid;
        if (all == 0 || cv::countNonZero(inside) < kHeadInkShare * all || area < kHeadCoreShare * all) continue;
        TFit fit;
        for (const auto& p : triangle) fit.Corners.emplace_back(p.x + offset.x, p.y + offset.y);
        if (!work.Record(fit, kHeadSidesOnInk)) continue;
        EraseShape(rest, fit, offset, cv::FILLED);
        any = true;
    }
    if (any) DropSmallParts(rest, kHeadCrumb, work.Stop());
    return any;
}

// The shapes fitted to the boundaries of filled areas (CV_8U, 0/255), or
// strokes around them; the fitted shapes' pixels are cleared from `rest`.
void AreaShapes(const cv::Mat& areas, cv::Mat& rest, cv::Point offset, TClassWork& work) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(areas.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE, offset);
    // The areas fitted: their holes (a label inside) are explained too.
    std::vector<uint8_t> fitted(contours.size(), 0);
    for (size_t i = 0; i < contours.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(work.Stop());
        const bool outer = hierarchy[i][3] < 0;
        if (!outer && fitted[static_cast<size_t>(hierarchy[i][3])]) continue;
        const double area = cv::contourArea(contours[i]);
        double holes = 0;
        for (int h = hierarchy[i][2]; h >= 0; h = hierarchy[static_cast<size_t>(h)][0])
            holes += cv::contourArea(contours[static_cast<size_t>(h)]);
        // A fill with a label, inside another class's outline (which gives
        // the shape), is no shape of its own.
        const auto enclosed = [&] {
            const auto near = std::ranges::count_if(contours[i], [&](const cv::Point& p) {
                return work.NearOtherInk(p, kFillOutlineReach);
            });
            return static_cast<double>(near) >= kFillOutlineShare * static_cast<double>(contours[i].size());
        };
        if (outer && holes <= kLabelHoleShare * area && area >= kMinFilledArea && (holes == 0 || !enclosed()))
            if (auto fit = FitShape(contours[i]); fit && work.Record(*fit)) {
                // Its sharp tips, thinner than the core, are explained too.
                EraseShape(rest, *fit, offset, cv::FILLED);
                EraseShape(rest, *fit, offset, kAreaTipWidth);
                fitted[i] = 1;
                continue;
            }
        std::vector<cv::Point> path;
        cv::approxPolyDP(contours[i], path, kMinApprox, true);
        if (path.size() < 2) continue;
        path.push_back(path.front());
        for (size_t k = 1; k < path.size(); ++k)
            if (path[k] != path[k - 1]) work.Shapes.Strokes.push_back({path[k - 1].x, path[k - 1].y, path[k].x, path[k].y});
    }
}

// Whether most of what lies around a part is another class's ink: a fill
// inside an outline of its own, which gives the shape.
bool Enclosed(const TPart& part, const TClassWork& work) {
    // The pixels from two to kEnclosedReach pixels away from it: those next
    // to it may be the blend of fill and outline, which no class holds.
    cv::Mat around, next;
    cv::dilate(part.Bits, around, cv::Mat(), cv::Point(-1, -1), kEnclosedReach);
    cv::dilate(part.Bits, next, cv::Mat());
    around &= ~next;
    int all = 0, other = 0;
    for (int y = 0; y < around.rows; ++y)
        for (int x = 0; x < around.cols; ++x) {
            if (!around.at<uint8_t>(y, x)) continue;
            const cv::Point2d p(x + part.Offset.x, y + part.Offset.y);
            if (!work.Inside(p)) continue;
            ++all;
            const cv::Point q = work.Pixel(p);
            other += work.IsAnyInk(q) && !work.IsInk(q);
        }
    return all > 0 && other >= kEnclosedShare * all;
}

// The gaps that strokes of other classes cut across the class's filled
// areas (closed with a square), where they reach deep into the area.
void BridgeAreas(cv::Mat& mask, const cv::Mat& ink, const std::stop_token& stop) {
    StopPoint(stop);
    constexpr int side = 2 * kCutGap + 1;
    cv::Mat closed;
    cv::morphologyEx(mask, closed, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)));
    // Where the closing added another class's ink: the strokes across the
    // class's areas, and those that cross its thin strokes.
    cv::Mat gaps = closed & ~mask & (ink != 0);
    if (cv::countNonZero(gaps) == 0) return;
    closed = mask | gaps;
    // A gap is bridged when it reaches deep into what it joins: a filled
    // area, not a stroke. Its depth is measured on its own box, grown so
    // that the distances up to kCutDeep are those of the whole picture.
    cv::Mat labels;
    const std::vector<TPartBox> parts = LabelParts(gaps, kPartConnectivity, labels);
    const cv::Rect picture(0, 0, mask.cols, mask.rows);
    constexpr int reach = static_cast<int>(kCutDeep) + 1;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        const cv::Rect box = parts[i].Box;
        const cv::Rect around = (box - cv::Point(reach, reach) + cv::Size(2 * reach, 2 * reach)) & picture;
        cv::Mat padded, dist;
        cv::copyMakeBorder(closed(around), padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::distanceTransform(padded, dist, cv::DIST_L2, cv::DIST_MASK_5);
        const int own = static_cast<int>(i);
        bool deep = false;
        for (int y = box.y; y < box.br().y && !deep; ++y)
            for (int x = box.x; x < box.br().x; ++x)
                if (labels.at<int>(y, x) == own && dist.at<float>(y - around.y + 1, x - around.x + 1) >= kCutDeep) {
                    deep = true;
                    break;
                }
        if (!deep) continue;
        for (int y = box.y; y < box.br().y; ++y)
            for (int x = box.x; x < box.br().x; ++x)
                if (labels.at<int>(y, x) == own) mask.at<uint8_t>(y, x) = 255;
    }
}

// The gaps that strokes of other classes cut across the class's strokes,
// which a square leaves open (a grid line across a bar's thin edge):
// closed with a row and with a column of pixels, where the gap is another
// class's ink (kCutInkShare of it; the rest the blend at its edges, which
// no class holds), joins two parts of the class that are no glyphs (not a
// part to itself: a sharp corner of an outline around another class's
// fill), and has paper near it.
void BridgeStrokes(cv::Mat& mask, const cv::Mat& ink, const std::stop_token& stop) {
    constexpr int side = 2 * kCutGap + 1;
    const cv::Mat across = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, 1));
    const cv::Mat down = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, side));
    cv::Mat closed = mask.clone(), one;
    for (const cv::Mat& element : {across, down}) {
        StopPoint(stop);
        cv::morphologyEx(mask, one, cv::MORPH_CLOSE, element);
        closed |= one;
    }
    const cv::Mat gaps = closed & ~mask;
    if (cv::countNonZero(gaps & (ink != 0)) == 0) return;
    cv::Mat labels, parts;
    const std::vector<TPartBox> cuts = LabelParts(gaps, kPartConnectivity, labels);
    std::vector<TPartBox> partBoxes;
    const cv::Rect picture(0, 0, mask.cols, mask.rows);
    for (size_t i = 1; i < cuts.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        const cv::Rect box = cuts[i].Box;
        const int own = static_cast<int>(i);
        int cut = 0;
        for (int y = box.y; y < box.br().y; ++y)
            for (int x = box.x; x < box.br().x; ++x) cut += labels.at<int>(y, x) == own && ink.at<uint8_t>(y, x) != 0;
        if (cut < kCutInkShare * cuts[i].Pixels) continue;
        // The other stroke runs on into the paper beside the cut (no ink on
        // a pixel or beside it: the blend at an ink's edge is none); around
        // a glyph inside another class's fill there is none.
        const cv::Rect near = (box - cv::Point(kCutGap, kCutGap) + cv::Size(2 * kCutGap, 2 * kCutGap)) & picture;
        cv::Mat paper;
        cv::erode(ink((near - cv::Point(1, 1) + cv::Size(2, 2)) & picture) == 0, paper, cv::Mat());
        if (cv::countNonZero(paper) == 0) continue;
        // The gap joins two of the class's parts, neither a glyph (the
        // parts labelled once, when first needed).
        if (partBoxes.empty()) partBoxes = LabelParts(mask, kPartConnectivity, parts);
        int first = 0, second = 0;
        for (int y = box.y; y < box.br().y && second == 0; ++y)
            for (int x = box.x; x < box.br().x; ++x) {
                if (labels.at<int>(y, x) != own) continue;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const cv::Point q(x + dx, y + dy);
                        if (!picture.contains(q)) continue;
                        const int part = parts.at<int>(q);
                        const cv::Rect& of = partBoxes[static_cast<size_t>(part)].Box;
                        if (part == 0 || part == first || (of.width <= kTextSize && of.height <= kTextSize)) continue;
                        if (first == 0)
                            first = part;
                        else
                            second = part;
                    }
            }
        if (second == 0) continue;
        for (int y = box.y; y < box.br().y; ++y)
            for (int x = box.x; x < box.br().x; ++x)
                if (labels.at<int>(y, x) == own) mask.at<uint8_t>(y, x) = 255;
    }
}

}  // namespace

double RidgeRadius(const cv::Mat& dist) {
    std::vector<float> radii;
    for (int y = 1; y + 1 < dist.rows; ++y)
        for (int x = 1; x + 1 < dist.cols; ++x) {
            const float d = dist.at<float>(y, x);
            if (d <= 0) continue;
            bool top = true;
            for (int dy = -1; dy <= 1 && top; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dist.at<float>(y + dy, x + dx) > d) {
                        top = false;
                        break;
                    }
            if (top) radii.push_back(d);
        }
    if (radii.empty()) return 0;
    std::nth_element(radii.begin(), radii.begin() + static_cast<long>(radii.size() / 2), radii.end());
    return radii[radii.size() / 2];
}

bool FindArrowHeads(const TPart& part, cv::Mat& rest, TClassWork& work) {
    // The part with its pinholes (noise in a head) filled (the part itself
    // when it has none).
    cv::Mat solid, solidDist;
    double thickest = part.Thickness;
    if (part.HasHoleBelow(kHeadPinhole)) {
        solid = part.Bits.clone();
        FillSmallHoles(solid, kHeadPinhole, work.Stop());
        cv::distanceTransform(solid, solidDist, cv::DIST_L2, cv::DIST_MASK_5);
        cv::minMaxLoc(solidDist, nullptr, &thickest);
    } else {
        solid = part.Bits;
        solidDist = part.Dist;
    }
    // Heads are much thicker than the part's strokes, which are thin.
    if (!(thickest >= kHeadMinRadius)) return false;
    const double ridge = RidgeRadius(solidDist);
    if (!(thickest >= kHeadThickness * ridge && ridge <= kHeadMaxStroke)) return false;
    // The core: what a disc of the core's radius reaches while inside.
    const double radius = std::max(kHeadMinCore, std::min(kHeadThickness * ridge, thickest - kHeadCoreBelowTop));
    cv::Mat core = solidDist >= radius;
    cv::dilate(core, core, Disc(static_cast<int>(std::ceil(radius))));
    core &= solid;
    return Heads(solid, core, rest, part.Offset, work);
}

void BridgeCutAreas(cv::Mat& mask, const cv::Mat& ink, const std::stop_token& stop) {
    if (ink.empty()) return;
    StopPoint(stop);
    // Only the class's box (and a margin for the closings) is looked at,
    // and nothing when no other class's ink lies next to the class's.
    const cv::Rect picture(0, 0, mask.cols, mask.rows);
    const cv::Rect box = cv::boundingRect(mask);
    if (box.empty()) return;
    constexpr int margin = 2 * kCutGap + 2;
    const cv::Rect around = (box - cv::Point(margin, margin) + cv::Size(2 * margin, 2 * margin)) & picture;
    cv::Mat part = mask(around), others = ink(around) & ~part, near;
    cv::dilate(part, near, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kCutGap + 1, 2 * kCutGap + 1)));
    if (cv::countNonZero(near & others) == 0) return;
    const cv::Mat inkAround = ink(around);
    BridgeAreas(part, inkAround, stop);
    BridgeStrokes(part, inkAround, stop);
}

bool FitWholeArea(const TPart& part, TClassWork& work) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(part.Bits.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE, part.Offset);
    // One outer contour; its holes, if any, are small and low (the glyphs
    // of a label or the rows of a list on a panel), not shapes.
    const std::vector<cv::Point>* outer = nullptr;
    double holes = 0;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] < 0) {
            if (outer) return false;
            outer = &contours[i];
            continue;
        }
        const cv::Rect box = cv::boundingRect(contours[i]);
        if (std::min(box.width, box.height) > kTextSize) return false;
        holes += cv::contourArea(contours[i]);
    }
    if (!outer) return false;
    const double area = cv::contourArea(*outer);
    if (area < kMinFilledArea || holes > kAreaHoleShare * area) return false;
    if (Enclosed(part, work)) return false;
    const auto fit = FitShape(*outer);
    return fit && work.Record(*fit);
}

void FindFilledAreas(const TPart& part, cv::Mat& rest, TClassWork& work) {
    // The filled core: what a disc of kCoreRadius reaches while inside. It
    // and a margin around it are no strokes.
    cv::Mat core = part.Dist >= kCoreRadius;
    cv::dilate(core, core, Disc(static_cast<int>(kCoreRadius)));
    core &= part.Bits;
    cv::Mat grown;
    cv::dilate(core, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kCoreMargin + 1, 2 * kCoreMargin + 1)));
    rest.setTo(0, grown);
    // Thick closed outlines first (on their centre line), then the filled
    // areas that remain.
    cv::Mat areas = core.clone();
    cv::Mat explained(part.Bits.size(), CV_8U, cv::Scalar(0));
    FindOutlines(core, areas, part.Offset, work, explained, {});
    DropSmallParts(areas, kAreaCrumb, work.Stop());
    AreaShapes(areas, rest, part.Offset, work);
    // Thin outlines that the filled areas touch (an arrow's head on a box)
    // around the holes of the whole part, where the areas still close
    // them: those thinner than the core's disc, which the core has lost (a
    // glyph's hole in a filled area lies deeper in ink). The outlines that
    // strokes cut are looked for on what the areas leave.
    if (part.MayHaveOutlines()) FindOutlines(part.Bits, rest, part.Offset, work, explained, {2 * kCoreRadius, false});
    // Crumbs along the filled areas' edges are no strokes.
    DropSmallParts(rest, kAreaCrumb, work.Stop());
}

}  // namespace shapetrace::clean

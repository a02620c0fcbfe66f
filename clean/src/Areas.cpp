// Arrow heads and filled areas: the parts of a class, or of its parts, that
// are thicker than strokes.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

namespace {

cv::Mat Disc(int radius) {
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
}

// Small filled parts of `solid` (a part with its pinholes filled) around
// the thick `core`: a triangle is an arrow's head and its pixels are
// cleared from `rest`; anything else stays for the strokes.
bool Heads(const cv::Mat& solid, const cv::Mat& core, cv::Mat& rest, cv::Point offset, TClassWork& work) {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(core.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    bool any = false;
    for (const auto& contour : contours) {
        StopPoint(work.Stop());
        const double area = cv::contourArea(contour);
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
                return work.NearOtherInk(p, kEnclosedReach);
            });
            return static_cast<double>(near) >= kEnclosedShare * static_cast<double>(contours[i].size());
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
    // The part with its pinholes (noise in a head) filled.
    cv::Mat solid = part.Bits.clone(), solidDist;
    FillSmallHoles(solid, kHeadPinhole, work.Stop());
    cv::distanceTransform(solid, solidDist, cv::DIST_L2, cv::DIST_MASK_5);
    double thickest = 0;
    cv::minMaxLoc(solidDist, nullptr, &thickest);
    const double ridge = RidgeRadius(solidDist);
    // Heads are much thicker than the part's strokes, which are thin.
    if (!(thickest >= kHeadMinRadius && thickest >= kHeadThickness * ridge && ridge <= kHeadMaxStroke)) return false;
    // The core: what a disc of the core's radius reaches while inside.
    const double radius = std::max(kHeadMinCore, std::min(kHeadThickness * ridge, thickest - kHeadCoreBelowTop));
    cv::Mat core = solidDist >= radius;
    cv::dilate(core, core, Disc(static_cast<int>(std::ceil(radius))));
    core &= solid;
    return Heads(solid, core, rest, part.Offset, work);
}

bool FitWholeArea(const TPart& part, TClassWork& work) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(part.Bits.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE, part.Offset);
    if (contours.size() != 1 || cv::contourArea(contours[0]) < kMinFilledArea) return false;
    const auto fit = FitShape(contours[0]);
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
    FindOutlines(core, areas, part.Offset, work);
    DropSmallParts(areas, kAreaCrumb, work.Stop());
    AreaShapes(areas, rest, part.Offset, work);
    // Crumbs along the filled areas' edges are no strokes.
    DropSmallParts(rest, kAreaCrumb, work.Stop());
}

}  // namespace shapetrace::clean

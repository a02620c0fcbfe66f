// Centre lines: what is left of a part thinned and traced; straight pieces
// of the traced polylines become lines, the rest short strokes.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "Skeleton.h"

namespace shapetrace::clean {

namespace {

// Every point within `tolerance` of the points' fitted line.
bool Straight(const std::vector<cv::Point>& points, double tolerance) {
    const TLine2 fit = FitLine(points);
    for (const cv::Point& p : points) {
        const cv::Point2d v = cv::Point2d(p) - fit.P;
        if (std::abs(v.x * fit.D.y - v.y * fit.D.x) > tolerance) return false;
    }
    return true;
}

// A straight piece of a stroke (picture coordinates) as a line along its
// fitted line, or as strokes when the line would leave the ink.
void Line(const std::vector<cv::Point>& piece, double width, TClassWork& work) {
    const TLine2 fit = FitLine(piece);
    auto project = [&](cv::Point p) { return fit.P + (cv::Point2d(p) - fit.P).dot(fit.D) * fit.D; };
    cv::Point2d a = project(piece.front()), b = project(piece.back());
    // The thinned centre line stops short of a stroke's free end: such
    // an end moves out to half the width before the last ink along the
    // line. Ink that goes on (another shape the line runs into) or the
    // picture's edge leave the end where it is.
    auto extend = [&](cv::Point2d end, cv::Point2d outward) {
        const double most = kEndWidths * width + kEndMargin;
        for (double t = kEndStep; t <= most; t += kEndStep) {
            const cv::Point2d p = end + t * outward;
            if (!work.Inside(p)) return end;
            if (!work.IsInk(work.Pixel(p))) return end + std::max(0.0, t - kEndStep - width / 2) * outward;
        }
        return end;
    };
    const cv::Point2d along = (b - a) * (1 / std::max(kNoLength, cv::norm(b - a)));
    a = extend(a, -along);
    b = extend(b, along);
    if (!work.Inside(a) || !work.Inside(b) || !work.OnInk(a, b, kLineOnInk)) {
        work.RecordStroke(piece);
        return;
    }
    work.RecordLine(work.Pixel(a), work.Pixel(b));
}

// One traced polyline (picture coordinates) as lines and strokes.
// junctions[i]: how many of its first i points are where three or more
// centre lines meet.
void Path(const std::vector<cv::Point>& path, const std::vector<int>& junctions, double width, bool text, TClassWork& work) {
    std::vector<cv::Point> simple;
    cv::approxPolyDP(path, simple, std::max(work.Lines.Tolerance, kPathWidths * width), false);
    // Indices of the simplified vertices on the path.
    std::vector<size_t> at;
    size_t search = 0;
    for (const cv::Point& v : simple) {
        while (search < path.size() && path[search] != v) ++search;
        at.push_back(std::min(search, path.size() - 1));
    }
    const bool closed = path.size() > 2 && path.front() == path.back();
    const size_t pieces = at.size() - 1;
    auto direction = [&](size_t k) {
        const cv::Point2d d = cv::Point2d(path[at[k + 1]] - path[at[k]]);
        return d * (1.0 / std::max(kNoLength, cv::norm(d)));
    };
    auto turn = [&](size_t k, size_t next) {
        const double c = std::clamp(direction(k).dot(direction(next)), -1.0, 1.0);
        return std::acos(c) * 180.0 / CV_PI;
    };
    std::vector<cv::Point> curve;
    auto flush = [&] {
        if (curve.size() >= 2) work.RecordStroke(curve);
        curve.clear();
    };
    for (size_t k = 0; k < pieces; ++k) {
        const double before = k > 0 ? turn(k - 1, k) : (closed && pieces > 1 ? turn(pieces - 1, 0) : kFreeEndTurn);
        // Pieces that continue one another with a slight bend (where a
        // stroke crosses, the centre line wavers) are one line when
        // together they stay close to a straight line.
        if (!text && !closed && before >= kCornerTurn) {
            size_t last = k;
            // Only bends next to a junction.
            const size_t reach = static_cast<size_t>(std::ceil(kJunctionWidths * width)) + kJunctionMargin;
            auto nearJunction = [&](size_t i) {
                const size_t from = i > reach ? i - reach : 0, to = std::min(path.size(), i + reach + 1);
                return junctions[to] > junctions[from];
            };
            while (last + 1 < pieces && turn(last, last + 1) < kCornerTurn && nearJunction(at[last + 1])) ++last;
            if (last > k) {
                const std::vector<cv::Point> run(path.begin() + static_cast<long>(at[k]), path.begin() + static_cast<long>(at[last + 1]) + 1);
                if (cv::norm(run.back() - run.front()) >= std::max(kMinJoinedLine, kJoinedLineWidths * width) &&
                    Straight(run, std::max(kStraightSlack, kStraightWidths * width))) {
                    flush();
                    Line(run, width, work);
                    k = last;
                    continue;
                }
            }
        }
        const double after = k + 1 < pieces ? turn(k, k + 1) : (closed && pieces > 1 ? turn(pieces - 1, 0) : kFreeEndTurn);
        const std::vector<cv::Point> piece(path.begin() + static_cast<long>(at[k]), path.begin() + static_cast<long>(at[k + 1]) + 1);
        const double length = cv::norm(path[at[k + 1]] - path[at[k]]);
        if (!text && length >= std::max(work.Lines.MinLength, kLineWidths * width) && before >= kCornerTurn && after >= kCornerTurn) {
            flush();
            Line(piece, width, work);
            continue;
        }
        if (!curve.empty()) curve.pop_back();
        curve.insert(curve.end(), piece.begin(), piece.end());
    }
    flush();
}

}  // namespace

bool FitStraightStroke(const TPart& part, TClassWork& work) {
    if (part.Thickness < kStrokeLeastRadius || part.Thickness > kStrokeMostRadius || part.TextLike()) return false;
    std::vector<cv::Point> points;
    cv::findNonZero(part.Bits, points);
    const cv::RotatedRect box = cv::minAreaRect(points);
    const bool upright = box.size.width >= box.size.height;
    const double length = std::max(box.size.width, box.size.height) + 1, width = std::min(box.size.width, box.size.height) + 1;
    if (width > kStrokeMostWidth || length < std::max(work.Lines.MinLength, kStrokeLengthWidths * width) ||
        static_cast<double>(points.size()) < kStrokeFill * length * width)
        return false;
    const double angle = box.angle * CV_PI / 180;
    cv::Point2d along(std::cos(angle), std::sin(angle));
    if (!upright) along = {-along.y, along.x};
    const cv::Point2d across(-along.y, along.x), centre(box.center);
    // Round ends leave the box's corners empty; square ones fill them (a
    // filled bar, when as wide as a filled area; or where another stroke
    // cut the stroke).
    bool round[2];
    for (int end = 0; end < 2; ++end) {
        int corners = 0;
        for (double t : {-1.0, 1.0}) {
            const cv::Point2d p = centre + (end ? 1 : -1) * (length / 2 - kStrokeCornerInset) * along +
                                  t * (width / 2 - kStrokeCornerInset) * across;
            const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
            corners += x >= 0 && y >= 0 && x < part.Bits.cols && y < part.Bits.rows && part.Bits.at<uint8_t>(y, x);
        }
        round[end] = corners == 0;
    }
    if (!round[0] && !round[1] && part.Filled()) return false;
    const cv::Point2d offset(part.Offset);
    const cv::Point2d a = centre + offset - (length / 2 - (round[0] ? width / 2 : kStrokeSquareInset)) * along;
    const cv::Point2d b = centre + offset + (length / 2 - (round[1] ? width / 2 : kStrokeSquareInset)) * along;
    if (!work.Inside(a) || !work.Inside(b) || !work.OnInk(a, b, kLineOnInk)) return false;
    work.RecordLine(work.Pixel(a), work.Pixel(b));
    return true;
}

void FindCentreLines(const cv::Mat& rest, const TPart& part, TClassWork& work) {
    if (cv::countNonZero(rest) < kMinRestPixels) return;
    cv::Mat bits = rest / 255;
    Thin(bits, work.Stop());
    // The stroke width: twice the median distance to the edge along the
    // centre lines, less the centre pixel counted twice.
    const std::vector<cv::Point> centre = SetPixels(bits);
    if (centre.empty()) return;
    std::vector<float> radii;
    radii.reserve(centre.size());
    for (const cv::Point& p : centre) radii.push_back(part.Dist.at<float>(p.y, p.x));
    std::nth_element(radii.begin(), radii.begin() + static_cast<long>(radii.size() / 2), radii.end());
    const double width = std::max(1.0, 2.0 * radii[radii.size() / 2] - 1.0);
    const double spur = std::max(kMinSpur, kSpurWidths * width);
    auto paths = TraceSkeleton(bits, spur, work.Stop());
    // Bumps and crumbs left of a stroke's edge are no strokes.
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [&](const std::vector<cv::Point>& path) { return cv::arcLength(path, false) < spur; }),
                paths.end());
    // A row of touching glyphs (a word of a blurred scan): many short
    // pieces in a low part.
    const bool text = part.TextLike() || (paths.size() > kTextPieces && part.Low());
    auto neighbours = [&](cv::Point p) {
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = p.x + dx, y = p.y + dy;
                n += (dx || dy) && x >= 0 && y >= 0 && x < bits.cols && y < bits.rows && bits.at<uint8_t>(y, x);
            }
        return n;
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(work.Stop());
        auto& path = paths[i];
        // Junctions passed: the number of points so far where three or
        // more centre lines meet.
        std::vector<int> junctions(path.size() + 1, 0);
        for (size_t j = 0; j < path.size(); ++j) junctions[j + 1] = junctions[j] + (neighbours(path[j]) >= kJunctionBranches);
        for (auto& p : path) p += part.Offset;
        Path(path, junctions, width, text, work);
    }
}

}  // namespace shapetrace::clean

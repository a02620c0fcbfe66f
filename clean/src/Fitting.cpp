// Fitting: lines, circles and polygons fitted to pixels, and the plane
// geometry the stages share.
#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

std::optional<cv::Point2d> Intersect(const TLine2& a, const TLine2& b) {
    const double det = a.D.x * b.D.y - a.D.y * b.D.x;
    if (std::abs(det) < kParallel) return std::nullopt;
    const cv::Point2d w = b.P - a.P;
    const double t = (w.x * b.D.y - w.y * b.D.x) / det;
    return a.P + t * a.D;
}

TLine2 FitLine(const std::vector<cv::Point>& points) {
    cv::Vec4f f;
    cv::fitLine(points, f, cv::DIST_L2, 0, kLineFitAccuracy, kLineFitAccuracy);
    return {cv::Point2d(f[2], f[3]), cv::Point2d(f[0], f[1])};
}

double SegmentDistance(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& b) {
    const cv::Point2d ab = b - a;
    const double len2 = ab.dot(ab);
    const double t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
    const cv::Point2d q = a + t * ab;
    return std::hypot(p.x - q.x, p.y - q.y);
}

double PolygonArea(const std::vector<cv::Point2d>& c) {
    double a = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const cv::Point2d& p = c[i];
        const cv::Point2d& q = c[(i + 1) % c.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::abs(a) / 2;
}

std::vector<cv::Point2d> OffsetPolygon(const std::vector<cv::Point2d>& corners, double d) {
    cv::Point2d centre(0, 0);
    for (const auto& c : corners) centre += c;
    centre *= 1.0 / static_cast<double>(corners.size());
    const size_t n = corners.size();
    std::vector<TLine2> sides;
    for (size_t k = 0; k < n; ++k) {
        const cv::Point2d a = corners[k], b = corners[(k + 1) % n];
        cv::Point2d dir = b - a;
        dir *= 1.0 / std::max(kNoLength, cv::norm(dir));
        cv::Point2d normal(-dir.y, dir.x);
        if (normal.dot(a - centre) < 0) normal = -normal;
        sides.push_back({a + d * normal, dir});
    }
    std::vector<cv::Point2d> out;
    for (size_t k = 0; k < n; ++k) {
        const auto meet = Intersect(sides[(k + n - 1) % n], sides[k]);
        out.push_back(meet ? *meet : corners[k]);
    }
    return out;
}

TFit Moved(TFit fit, cv::Point offset) {
    const cv::Point2d o(offset.x, offset.y);
    for (auto& c : fit.Corners) c += o;
    fit.Centre += o;
    return fit;
}

std::optional<TCircleFit> KasaCircle(const std::vector<cv::Point2d>& points) {
    if (points.size() < 3) return std::nullopt;
    // The linear system a (D, E, F) = b, one row per point, solved in the
    // least-squares sense.
    cv::Mat a(static_cast<int>(points.size()), 3, CV_64F), b(static_cast<int>(points.size()), 1, CV_64F);
    for (size_t i = 0; i < points.size(); ++i) {
        const double x = points[i].x, y = points[i].y;
        a.at<double>(static_cast<int>(i), 0) = x;
        a.at<double>(static_cast<int>(i), 1) = y;
        a.at<double>(static_cast<int>(i), 2) = 1;
        b.at<double>(static_cast<int>(i), 0) = -(x * x + y * y);
    }
    cv::Mat s;
    if (!cv::solve(a, b, s, cv::DECOMP_SVD)) return std::nullopt;
    const cv::Point2d centre(-s.at<double>(0) / 2, -s.at<double>(1) / 2);
    const double r2 = centre.dot(centre) - s.at<double>(2);
    if (!(r2 > 0)) return std::nullopt;
    return TCircleFit{centre, std::sqrt(r2)};
}

std::optional<TFit> FitCircle(const std::vector<cv::Point>& contour, double area, double perimeter) {
    if (contour.size() < kMinCirclePoints || 4 * CV_PI * area / (perimeter * perimeter) < kMinRoundness)
        return std::nullopt;
    const auto circle = KasaCircle(std::vector<cv::Point2d>(contour.begin(), contour.end()));
    if (!circle || circle->Radius <= kMinCircleRadius) return std::nullopt;
    const cv::Point2d centre = circle->Centre;
    const double r = circle->Radius;
    for (const cv::Point& p : contour)
        if (std::abs(std::hypot(p.x - centre.x, p.y - centre.y) - r) > std::max(kCircleSlack, kCircleSlackShare * r))
            return std::nullopt;
    TFit fit;
    fit.Kind = TFit::Circle;
    fit.Centre = centre;
    fit.Radius = r;
    return fit;
}

namespace {

// A point's signed distance from the outline of a box with half sides a
// and b and corners rounded with r, the point folded into the box's first
// quadrant (its own frame).
double RoundedDistance(const cv::Point2d& p, double a, double b, double r) {
    const double qx = p.x - (a - r), qy = p.y - (b - r);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

}  // namespace

std::optional<TFit> FitRoundedBox(const std::vector<cv::Point>& contour, double area) {
    if (contour.size() < kMinEllipsePoints) return std::nullopt;
    const cv::RotatedRect box = cv::minAreaRect(contour);
    double a = box.size.width / 2.0, b = box.size.height / 2.0;
    const double c = std::cos(box.angle * CV_PI / 180), s = std::sin(box.angle * CV_PI / 180);
    std::vector<cv::Point2d> folded;
    folded.reserve(contour.size());
    for (const cv::Point& p : contour) {
        const double dx = p.x - box.center.x, dy = p.y - box.center.y;
        folded.emplace_back(std::abs(dx * c + dy * s), std::abs(-dx * s + dy * c));
    }
    // The radius whose outline lies nearest the contour (least squares), by
    // a golden-section search between a sharp box and round ends.
    auto radius = [&] {
        auto cost = [&](double r) {
            double sum = 0;
            for (const cv::Point2d& p : folded) {
                const double d = RoundedDistance(p, a, b, r);
                sum += d * d;
            }
            return sum;
        };
        const double golden = (std::sqrt(5.0) - 1) / 2;
        double lo = 0, hi = std::min(a, b);
        double x1 = hi - golden * (hi - lo), x2 = lo + golden * (hi - lo);
        double f1 = cost(x1), f2 = cost(x2);
        while (hi - lo > kCornerRadiusStep) {
            if (f1 <= f2) {
                hi = x2;
                x2 = x1;
                f2 = f1;
                x1 = hi - golden * (hi - lo);
                f1 = cost(x1);
            } else {
                lo = x1;
                x1 = x2;
                f1 = f2;
                x2 = lo + golden * (hi - lo);
                f2 = cost(x2);
            }
        }
        return (lo + hi) / 2;
    };
    double r = radius();
    // The least rectangle touches the outermost pixels of a turned box's
    // stepped sides: each pair of sides moves in to the median of their
    // straight parts' points, and the radius is fitted again.
    auto inset = [&](double half, double otherHalf, bool first) {
        std::vector<double> in;
        for (const cv::Point2d& p : folded)
            if ((first ? p.y : p.x) < otherHalf - r - kCornerRadiusMargin) in.push_back(half - (first ? p.x : p.y));
        if (in.empty()) return 0.0;
        std::nth_element(in.begin(), in.begin() + static_cast<long>(in.size() / 2), in.end());
        return std::clamp(in[in.size() / 2], 0.0, kMaxSideInset);
    };
    const double da = inset(a, b, true), db = inset(b, a, false);
    a -= da;
    b -= db;
    r = radius();
    if (r < kMinCornerRadius || 2 * (std::min(a, b) - r) < kMinStraightSide) return std::nullopt;
    const double tolerance = std::max(kOutlineSlack, kOutlineSlackShare * std::sqrt(area));
    for (const cv::Point2d& p : folded)
        if (std::abs(RoundedDistance(p, a, b, r)) > tolerance) return std::nullopt;
    cv::Point2f corners[4];
    cv::RotatedRect(box.center, cv::Size2f(static_cast<float>(2 * a), static_cast<float>(2 * b)), box.angle).points(corners);
    TFit fit;
    for (const cv::Point2f& p : corners) fit.Corners.emplace_back(p.x, p.y);
    fit.CornerRadius = r;
    return fit;
}

std::vector<cv::Point2d> RoundedOutline(const TFit& box) {
    std::vector<cv::Point2d> out;
    const auto& q = box.Corners;
    const size_t n = q.size();
    for (size_t k = 0; k < n; ++k) {
        const cv::Point2d in = q[k] - q[(k + n - 1) % n], on = q[(k + 1) % n] - q[k];
        const double a = cv::norm(in), b = cv::norm(on);
        if (a < kNoLength || b < kNoLength) continue;
        const double r = std::min({box.CornerRadius, a / 2, b / 2});
        const cv::Point2d from = q[k] - in * (r / a), to = q[k] + on * (r / b);
        // The quadratic curve from `from` to `to` with the corner as its
        // control point follows a quarter circle closely enough to erase.
        const int steps = std::max(2, static_cast<int>(std::ceil(r)));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            out.push_back((1 - t) * (1 - t) * from + 2 * t * (1 - t) * q[k] + t * t * to);
        }
    }
    return out;
}

cv::Point2d EllipsePoint(const TFit& e, double t) {
    const double c = std::cos(e.Angle * CV_PI / 180), s = std::sin(e.Angle * CV_PI / 180);
    const double u = e.Radius * std::cos(t), v = e.Minor * std::sin(t);
    return e.Centre + cv::Point2d(u * c - v * s, u * s + v * c);
}

cv::Point2d EllipseNormal(const TFit& e, double t) {
    const double c = std::cos(e.Angle * CV_PI / 180), s = std::sin(e.Angle * CV_PI / 180);
    const double u = e.Minor * std::cos(t), v = e.Radius * std::sin(t);
    const cv::Point2d n(u * c - v * s, u * s + v * c);
    return n * (1.0 / std::max(kNoLength, cv::norm(n)));
}

std::optional<TFit> FitEllipse(const std::vector<cv::Point>& contour, double area) {
    if (contour.size() < kMinEllipsePoints) return std::nullopt;
    const cv::RotatedRect box = cv::fitEllipseDirect(contour);
    TFit fit;
    fit.Kind = TFit::Ellipse;
    fit.Centre = cv::Point2d(box.center.x, box.center.y);
    fit.Radius = box.size.width / 2.0;
    fit.Minor = box.size.height / 2.0;
    fit.Angle = box.angle;
    if (!(std::isfinite(fit.Radius) && std::isfinite(fit.Minor) && std::isfinite(fit.Centre.x) &&
          std::isfinite(fit.Centre.y)))
        return std::nullopt;
    if (fit.Minor > fit.Radius) {
        std::swap(fit.Radius, fit.Minor);
        fit.Angle += 90;
    }
    fit.Angle = std::fmod(fit.Angle, 180.0);
    if (fit.Angle < 0) fit.Angle += 180;
    if (!(fit.Minor > kMinEllipseAxis)) return std::nullopt;
    if (std::abs(CV_PI * fit.Radius * fit.Minor - area) > kEllipseAreaSlack * area) return std::nullopt;
    // Each point's distance from the ellipse along the ray from the centre.
    const double c = std::cos(fit.Angle * CV_PI / 180), s = std::sin(fit.Angle * CV_PI / 180);
    const double tolerance = std::max(kEllipseSlack, kEllipseSlackShare * fit.Minor);
    for (const cv::Point& p : contour) {
        const double dx = p.x - fit.Centre.x, dy = p.y - fit.Centre.y;
        const double u = dx * c + dy * s, v = -dx * s + dy * c;
        const double r = std::hypot(u / fit.Radius, v / fit.Minor);
        if (r < kNoLength) return std::nullopt;
        if (std::abs(r - 1) * std::hypot(u, v) / r > tolerance) return std::nullopt;
    }
    return fit;
}

namespace {

// A vertex where the outline goes on within kNearlyStraight of straight
// (where a stroke joins) is no corner: the first such of a quad is dropped.
void DropStraightCorner(std::vector<cv::Point>& approx) {
    if (approx.size() != 4) return;
    for (size_t k = 0; k < 4; ++k) {
        const cv::Point2d a = approx[(k + 3) % 4] - approx[k], b = approx[(k + 1) % 4] - approx[k];
        if (a.dot(b) / std::max(kNoLength, cv::norm(a) * cv::norm(b)) < -std::cos(kNearlyStraight * CV_PI / 180.0)) {
            approx.erase(approx.begin() + static_cast<long>(k));
            return;
        }
    }
}

// The polygon whose sides are the lines fitted to the contour between the
// approximation's vertices (their ends left out, where the corners round
// the contour off); none when a side has no length.
std::optional<std::vector<cv::Point2d>> CornersOfSides(const std::vector<cv::Point>& contour,
                                                       const std::vector<cv::Point>& approx) {
    std::vector<size_t> at;
    for (const cv::Point& v : approx)
        at.push_back(static_cast<size_t>(std::find(contour.begin(), contour.end(), v) - contour.begin()));
    const size_t n = approx.size(), m = contour.size();
    std::vector<TLine2> sides;
    for (size_t k = 0; k < n; ++k) {
        const size_t from = at[k], to = at[(k + 1) % n];
        const size_t count = (to + m - from) % m;
        const size_t trim = std::max<size_t>(kMinSideTrim, count / kSideTrimDivisor);
        std::vector<cv::Point> side;
        for (size_t i = trim; i + trim <= count; ++i) side.push_back(contour[(from + i) % m]);
        if (side.size() < 2) {
            side = {contour[from], contour[to]};
            if (side[0] == side[1]) return std::nullopt;
        }
        sides.push_back(FitLine(side));
    }
    std::vector<cv::Point2d> corners;
    for (size_t k = 0; k < n; ++k) {
        const cv::Point2d dp(approx[k].x, approx[k].y);
        const auto meet = Intersect(sides[(k + n - 1) % n], sides[k]);
        // A blunt tip (anti-aliasing) leaves the vertex short of where the
        // sides meet; a far meeting point means nearly parallel sides.
        const double reach = std::max(kCornerReach, kCornerReachShare * std::min(cv::norm(approx[(k + n - 1) % n] - approx[k]),
                                                                                 cv::norm(approx[(k + 1) % n] - approx[k])));
        corners.push_back(meet && cv::norm(*meet - dp) < reach ? *meet : dp);
    }
    return corners;
}

// Every contour point near the polygon's outline, and the same area.
bool Follows(const std::vector<cv::Point>& contour, double area, const std::vector<cv::Point2d>& corners) {
    const double tolerance = std::max(kOutlineSlack, kOutlineSlackShare * std::sqrt(area));
    const size_t n = corners.size();
    double worst = 0;
    for (const cv::Point& p : contour) {
        double d = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < n; ++k) d = std::min(d, SegmentDistance(cv::Point2d(p.x, p.y), corners[k], corners[(k + 1) % n]));
        worst = std::max(worst, d);
    }
    return !(worst > tolerance || std::abs(PolygonArea(corners) - area) > kAreaSlack * area);
}

}  // namespace

std::optional<TFit> FitShape(const std::vector<cv::Point>& contour) {
    const double area = cv::contourArea(contour);
    const double perimeter = cv::arcLength(contour, true);
    if (area < kMinShapeArea || perimeter <= 0) return std::nullopt;
    if (auto circle = FitCircle(contour, area, perimeter)) return circle;
    // Of the polygons that fit (Douglas-Peucker approximations, finest
    // first), the one with the fewest corners: a blunt tip cut off by the
    // finest approximation is still a triangle's corner.
    std::optional<TFit> best;
    for (const double share : kPolygonShares) {
        std::vector<cv::Point> approx;
        cv::approxPolyDP(contour, approx, std::max(kMinApprox, share * perimeter), true);
        if (approx.size() < 3) break;
        if (approx.size() > kMaxCorners) continue;
        DropStraightCorner(approx);
        auto corners = CornersOfSides(contour, approx);
        if (!corners || !Follows(contour, area, *corners)) continue;
        if (!best || corners->size() < best->Corners.size()) {
            best.emplace();
            best->Corners = std::move(*corners);
        }
    }
    // A rounded box or an ellipse where no polygon fits: a small box's
    // outline is near an ellipse too, and stays a box.
    // A quad that is a box with round corners (its polygon cuts them off
    // or passes them) is that box.
    if (!best || best->Corners.size() == 4)
        if (auto rounded = FitRoundedBox(contour, area)) return rounded;
    if (!best) return FitEllipse(contour, area);
    return best;
}

void EraseShape(cv::Mat& bits, const TFit& fit, cv::Point offset, int thickness) {
    const cv::Point2d o(offset.x, offset.y);
    auto pixel = [&](const cv::Point2d& p) {
        return cv::Point(static_cast<int>(std::lround(p.x - o.x)), static_cast<int>(std::lround(p.y - o.y)));
    };
    if (fit.Kind == TFit::Circle) {
        cv::circle(bits, pixel(fit.Centre), static_cast<int>(std::lround(fit.Radius)), cv::Scalar(0), thickness);
        return;
    }
    if (fit.Kind == TFit::Ellipse) {
        const cv::Point2d c = fit.Centre - o;
        cv::ellipse(bits, cv::RotatedRect(cv::Point2f(static_cast<float>(c.x), static_cast<float>(c.y)),
                                          cv::Size2f(static_cast<float>(2 * fit.Radius), static_cast<float>(2 * fit.Minor)),
                                          static_cast<float>(fit.Angle)),
                    cv::Scalar(0), thickness);
        return;
    }
    std::vector<cv::Point> poly;
    if (fit.CornerRadius > 0)
        for (const auto& q : RoundedOutline(fit)) poly.push_back(pixel(q));
    else
        for (const auto& q : fit.Corners) poly.push_back(pixel(q));
    if (thickness == cv::FILLED)
        cv::fillPoly(bits, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(0));
    else
        cv::polylines(bits, poly, true, cv::Scalar(0), thickness);
}

}  // namespace shapetrace::clean

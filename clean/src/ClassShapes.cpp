#include <algorithm>
#include <cmath>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "shapetrace/Errors.h"

namespace shapetrace::clean {

namespace {

// A part whose widest inscribed circle has at least this radius is a filled
// area; thinner parts are strokes (up to about 8 px wide).
constexpr double kFilledRadius = 6.0;
// Parts no larger than this (width and height) are text-like: they give
// no lines, only short strokes.
constexpr int kTextSize = 36;
// Closed outlines are looked for in parts larger than this, around holes
// at least kMinHole wide and high (smaller ones are glyphs' holes).
constexpr int kOutlineSize = 16;
constexpr int kMinHole = 14;
constexpr double kMinHoleArea = 160;
// Smaller filled areas (a bold glyph) give no fitted shape.
constexpr double kMinFilledArea = 200;
// Least area of an arrow's head.
constexpr double kMinHeadArea = 40;
// Farthest a line's end may lie from the side of a shape it is taken to
// end on (its stroke's end, thinned, stops short of the side).
constexpr double kReachSide = 8.0;
// Widest ring taken for an outline; a wider one is a filled area with a hole.
constexpr double kMaxRing = 19.5;
// Shortest straight piece of a stroke that is drawn as a line.
constexpr double kMinLine = 12.0;
// Shortest line made of pieces that bend slightly where other strokes cross.
constexpr double kMinJoinedLine = 40.0;
// Least turn, in degrees, between a line and the stroke piece it continues.
constexpr double kCornerTurn = 35.0;
// Strokes that are no lines are cut into pieces of about this length.
constexpr double kStrokePiece = 8.0;
// Share of a shape's outline that must lie within 2 px of ink.
constexpr double kOnInk = 0.9;

struct TFit {
    enum Kind { Polygon, Circle } Kind = Polygon;
    std::vector<cv::Point2d> Corners;
    cv::Point2d Centre;
    double Radius = 0;
};

struct TLine2 {
    cv::Point2d P, D;  // a point and a unit direction
};

std::optional<cv::Point2d> Intersect(const TLine2& a, const TLine2& b) {
    const double det = a.D.x * b.D.y - a.D.y * b.D.x;
    if (std::abs(det) < 1e-6) return std::nullopt;
    const cv::Point2d w = b.P - a.P;
    const double t = (w.x * b.D.y - w.y * b.D.x) / det;
    return a.P + t * a.D;
}

TLine2 FitLine(const std::vector<cv::Point>& points) {
    cv::Vec4f f;
    cv::fitLine(points, f, cv::DIST_L2, 0, 0.01, 0.01);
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

std::optional<TFit> FitCircle(const std::vector<cv::Point>& contour, double area, double perimeter) {
    if (contour.size() < 12 || 4 * CV_PI * area / (perimeter * perimeter) < 0.75) return std::nullopt;
    // Least squares of x^2 + y^2 + D x + E y + F = 0.
    cv::Mat a(static_cast<int>(contour.size()), 3, CV_64F), b(static_cast<int>(contour.size()), 1, CV_64F);
    for (size_t i = 0; i < contour.size(); ++i) {
        const double x = contour[i].x, y = contour[i].y;
        a.at<double>(static_cast<int>(i), 0) = x;
        a.at<double>(static_cast<int>(i), 1) = y;
        a.at<double>(static_cast<int>(i), 2) = 1;
        b.at<double>(static_cast<int>(i), 0) = -(x * x + y * y);
    }
    cv::Mat s;
    if (!cv::solve(a, b, s, cv::DECOMP_SVD)) return std::nullopt;
    const cv::Point2d centre(-s.at<double>(0) / 2, -s.at<double>(1) / 2);
    const double r2 = centre.dot(centre) - s.at<double>(2);
    if (r2 <= 16) return std::nullopt;
    const double r = std::sqrt(r2);
    for (const cv::Point& p : contour)
        if (std::abs(std::hypot(p.x - centre.x, p.y - centre.y) - r) > std::max(1.5, 0.08 * r)) return std::nullopt;
    TFit fit;
    fit.Kind = TFit::Circle;
    fit.Centre = centre;
    fit.Radius = r;
    return fit;
}

// How closely a polygon must follow a contour.
struct TSlack {
    double Area = 0.1;    // share of the contour's area the polygon may differ by
    double Outline = 0;   // farthest a contour point may lie from the outline (0: by the size)
    double Reach = 0.2;   // share of a side by which a corner may move to where the sides meet
};

// A triangle, quad or circle that follows the closed contour closely.
std::optional<TFit> FitShape(const std::vector<cv::Point>& contour, const TSlack& slack = {}) {
    const double area = cv::contourArea(contour);
    const double perimeter = cv::arcLength(contour, true);
    if (area < 30 || perimeter <= 0) return std::nullopt;
    if (auto circle = FitCircle(contour, area, perimeter)) return circle;
    const double tolerance = slack.Outline > 0 ? slack.Outline : std::max(2.0, 0.04 * std::sqrt(area));
    // Of the polygons that fit, the one with the fewest corners (a blunt
    // tip cut off by the finest approximation is still a triangle's corner).
    std::optional<TFit> best;
    for (const double share : {0.015, 0.03, 0.05}) {
        std::vector<cv::Point> approx;
        cv::approxPolyDP(contour, approx, std::max(1.5, share * perimeter), true);
        if (approx.size() < 3) break;
        if (approx.size() > 4) continue;
        // A corner of nearly 180 degrees (where a stroke joins) is no corner.
        if (approx.size() == 4)
            for (size_t k = 0; k < 4; ++k) {
                const cv::Point2d a = approx[(k + 3) % 4] - approx[k], b = approx[(k + 1) % 4] - approx[k];
                if (a.dot(b) / std::max(1e-9, cv::norm(a) * cv::norm(b)) < -std::cos(25.0 * CV_PI / 180.0)) {
                    approx.erase(approx.begin() + static_cast<long>(k));
                    break;
                }
            }
        // Corners: the sides' fitted lines meet there.
        std::vector<size_t> at;
        for (const cv::Point& v : approx)
            at.push_back(static_cast<size_t>(std::find(contour.begin(), contour.end(), v) - contour.begin()));
        const size_t n = approx.size(), m = contour.size();
        std::vector<TLine2> sides;
        bool ok = true;
        for (size_t k = 0; k < n && ok; ++k) {
            const size_t from = at[k], to = at[(k + 1) % n];
            const size_t count = (to + m - from) % m;
            const size_t trim = std::max<size_t>(2, count / 6);
            std::vector<cv::Point> side;
            for (size_t i = trim; i + trim <= count; ++i) side.push_back(contour[(from + i) % m]);
            if (side.size() < 2) {
                side = {contour[from], contour[to]};
                if (side[0] == side[1]) ok = false;
            }
            if (ok) sides.push_back(FitLine(side));
        }
        if (!ok) continue;
        std::vector<cv::Point2d> corners;
        for (size_t k = 0; k < n; ++k) {
            const cv::Point2d dp(approx[k].x, approx[k].y);
            const auto meet = Intersect(sides[(k + n - 1) % n], sides[k]);
            // A blunt tip (anti-aliasing) leaves the vertex short of where the
            // sides meet; a far meeting point means nearly parallel sides.
            const double reach = std::max(4.0, slack.Reach * std::min(cv::norm(approx[(k + n - 1) % n] - approx[k]),
                                                              cv::norm(approx[(k + 1) % n] - approx[k])));
            corners.push_back(meet && cv::norm(*meet - dp) < reach ? *meet : dp);
        }
        // Every contour point near the polygon's outline, and the same area.
        double worst = 0;
        for (const cv::Point& p : contour) {
            double d = 1e300;
            for (size_t k = 0; k < n; ++k) d = std::min(d, SegmentDistance(cv::Point2d(p.x, p.y), corners[k], corners[(k + 1) % n]));
            worst = std::max(worst, d);
        }
        if (worst > tolerance || std::abs(PolygonArea(corners) - area) > slack.Area * area) continue;
        if (!best || corners.size() < best->Corners.size()) {
            best.emplace();
            best->Corners = std::move(corners);
        }
    }
    return best;
}

// The polygon moved outward (away from its centre) by d on every side.
std::vector<cv::Point2d> Offset(const std::vector<cv::Point2d>& corners, double d) {
    cv::Point2d centre(0, 0);
    for (const auto& c : corners) centre += c;
    centre *= 1.0 / static_cast<double>(corners.size());
    const size_t n = corners.size();
    std::vector<TLine2> sides;
    for (size_t k = 0; k < n; ++k) {
        const cv::Point2d a = corners[k], b = corners[(k + 1) % n];
        cv::Point2d dir = b - a;
        dir *= 1.0 / std::max(1e-9, cv::norm(dir));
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

// Sets to `value` the parts of `bits` (CV_8U, 0/255) that are 8-connected
// groups of `of` pixels smaller than `least`, away from the border when
// `inner` holds.
void DropSmall(cv::Mat& bits, uint8_t of, uint8_t value, int least, bool inner) {
    cv::Mat labels, stats, centroids;
    cv::Mat select = bits == of;
    const int n = cv::connectedComponentsWithStats(select, labels, stats, centroids, inner ? 4 : 8, CV_32S);
    std::vector<uint8_t> drop(static_cast<size_t>(n), 0);
    bool any = false;
    for (int i = 1; i < n; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const bool border = x == 0 || y == 0 || x + w == bits.cols || y + h == bits.rows;
        if (stats.at<int>(i, cv::CC_STAT_AREA) < least && !(inner && border)) drop[static_cast<size_t>(i)] = 1, any = true;
    }
    if (!any) return;
    for (int y = 0; y < bits.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uint8_t* b = bits.ptr<uint8_t>(y);
        for (int x = 0; x < bits.cols; ++x)
            if (drop[static_cast<size_t>(l[x])]) b[x] = value;
    }
}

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
    const double near = std::max(3.0, std::max(a.Width, b.Width) + 1);
    const double straight = std::max(2.0, std::max(a.Width, b.Width) / 2 + 1);
    auto off = [](const cv::Point2d& p, const cv::Point2d& s, const cv::Point2d& e) {
        const cv::Point2d v = e - s;
        const double n = cv::norm(v);
        return n < 1e-9 ? cv::norm(p - s) : std::abs((p - s).x * v.y - (p - s).y * v.x) / n;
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

// The analysis of one class: its ink and what has been found on it.
class TClassAnalysis {
public:
    TClassAnalysis(cv::Mat& mask, const cv::Mat& ink, const std::stop_token& stop) : mask_(mask), ink_(ink), stop_(stop) {
        cv::dilate(mask_, near_, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
    }

    void Component(const cv::Mat& comp, cv::Point offset) {
        cv::Mat dist;
        cv::distanceTransform(comp, dist, cv::DIST_L2, cv::DIST_MASK_5);
        double maxDist = 0;
        cv::minMaxLoc(dist, nullptr, &maxDist);
        const bool text = comp.cols - 4 <= kTextSize && comp.rows - 4 <= kTextSize;
        cv::Mat rest = comp.clone();
        bool heads = false;
        const size_t firstTriangle = Shapes.Triangles.size(), firstQuad = Shapes.Quads.size();
        if (!text) {
            // A small filled part on a thin stroke: an arrow's head (whose
            // pinholes, from noise, are filled first).
            cv::Mat solid = comp.clone(), solidDist;
            DropSmall(solid, 0, 255, 30, true);
            cv::distanceTransform(solid, solidDist, cv::DIST_L2, cv::DIST_MASK_5);
            double solidMax = 0;
            cv::minMaxLoc(solidDist, nullptr, &solidMax);
            const double ridge = RidgeRadius(solidDist);
            // Most of the part is a stroke at most about 6 px wide.
            if (solidMax >= 3.0 && solidMax >= 1.8 * ridge && ridge <= 3.5) {
                const double radius = std::max(2.5, std::min(1.8 * ridge, solidMax - 0.5));
                cv::Mat core = solidDist >= radius;
                const int reach = 2 * static_cast<int>(std::ceil(radius)) + 1;
                cv::dilate(core, core, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(reach, reach)));
                core &= solid;
                heads = Heads(solid, core, rest, offset);
            }
        }
        const size_t lastHead = Shapes.Triangles.size(), linesBefore = Shapes.Lines.size();
        if (heads) {
            // The heads' strokes may be a box's outline they touch.
            if (std::max(comp.cols, comp.rows) - 4 > kOutlineSize) Outlines(comp, rest, offset);
        } else if (maxDist >= kFilledRadius && WholeShape(comp, offset)) {
            return;
        } else if (maxDist >= kFilledRadius) {
            // The filled core: what a disc of radius 5 reaches while inside.
            cv::Mat core = dist >= 5.0;
            cv::dilate(core, core, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(11, 11)));
            core &= comp;
            cv::Mat grown;
            cv::dilate(core, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
            rest.setTo(0, grown);
            // Thick closed outlines first (on their centre line), then the
            // filled areas that remain.
            cv::Mat filled = core.clone();
            Outlines(core, filled, offset);
            DropSmall(filled, 255, 0, 24, false);
            Filled(filled, rest, offset);
            // Crumbs along the filled areas' edges are no strokes.
            DropSmall(rest, 255, 0, 24, false);
            // Thin outlines joined to the filled areas (a box an arrow's
            // head touches).
            if (std::max(comp.cols, comp.rows) - 4 > kOutlineSize) Outlines(rest.clone(), rest, offset);
        } else if (std::max(comp.cols, comp.rows) - 4 > kOutlineSize) {
            Outlines(comp, rest, offset);
        }
        const size_t firstLine = Shapes.Lines.size();
        Strokes(rest, dist, offset, text);
        // A head belongs to an arrow's shaft: without any line in a low part
        // (a word in bold type) the "heads" were none.
        if (heads && Shapes.Lines.size() == linesBefore && std::min(comp.cols, comp.rows) - 4 <= kTextSize)
            Shapes.Triangles.erase(Shapes.Triangles.begin() + static_cast<long>(firstTriangle),
                                   Shapes.Triangles.begin() + static_cast<long>(lastHead));
        ReachSides(firstLine, firstTriangle, firstQuad);
    }

    // Joins lines that continue one another across what cut them (a crossing
    // outline or stroke): same direction, on one line, the gap on ink.
    void JoinLines() {
        auto& lines = Shapes.Lines;
        bool joined = true;
        while (joined) {
            joined = false;
            for (size_t i = 0; i < lines.size() && !joined; ++i)
                for (size_t j = i + 1; j < lines.size() && !joined; ++j) {
                    const auto joint = Joint(lines[i], lines[j]);
                    if (!joint) continue;
                    lines[i] = *joint;
                    lines.erase(lines.begin() + static_cast<long>(j));
                    joined = true;
                }
        }
    }

    TClassShapes Shapes;

private:
    // A line ends on the shape it touches: a shaft where its arrow's head
    // begins, a connector or divider on the box's outline. An end within a
    // few pixels of a side of one of the part's triangles or quads moves to
    // where the line meets that side.
    void ReachSides(size_t firstLine, size_t firstTriangle, size_t firstQuad) {
        std::vector<std::vector<cv::Point2d>> polygons;
        for (size_t t = firstTriangle; t < Shapes.Triangles.size(); ++t) {
            const TTriangle& h = Shapes.Triangles[t];
            polygons.push_back({{double(h.X1), double(h.Y1)}, {double(h.X2), double(h.Y2)}, {double(h.X3), double(h.Y3)}});
        }
        for (size_t q = firstQuad; q < Shapes.Quads.size(); ++q) {
            const TQuad& h = Shapes.Quads[q];
            polygons.push_back({{double(h.X1), double(h.Y1)}, {double(h.X2), double(h.Y2)}, {double(h.X3), double(h.Y3)}, {double(h.X4), double(h.Y4)}});
        }
        if (polygons.empty()) return;
        for (size_t l = firstLine; l < Shapes.Lines.size(); ++l) {
            TSegment& line = Shapes.Lines[l];
            const cv::Point2d a(line.X1, line.Y1), b(line.X2, line.Y2);
            const double length = cv::norm(b - a);
            if (length < 1) continue;
            const TLine2 axis{a, (b - a) * (1 / length)};
            for (int end = 0; end < 2; ++end) {
                const cv::Point2d p = end ? b : a, other = end ? a : b;
                std::optional<cv::Point2d> best;
                for (const auto& c : polygons)
                    for (size_t k = 0; k < c.size(); ++k) {
                        const cv::Point2d s = c[k], e = c[(k + 1) % c.size()];
                        if (SegmentDistance(p, s, e) > kReachSide) continue;
                        const auto meet = Intersect(axis, {s, (e - s) * (1 / std::max(1e-9, cv::norm(e - s)))});
                        // On the side, near the end and not back across the line.
                        if (!meet || SegmentDistance(*meet, s, e) > 1 || cv::norm(*meet - p) > kReachSide + 2 ||
                            cv::norm(*meet - other) < 0.5 * length)
                            continue;
                        if (!best || cv::norm(*meet - p) < cv::norm(*best - p)) best = *meet;
                    }
                if (!best) continue;
                const cv::Point q = Pixel(*best);
                (end ? line.X2 : line.X1) = q.x;
                (end ? line.Y2 : line.Y1) = q.y;
            }
        }
    }

    std::optional<TSegment> Joint(const TSegment& a, const TSegment& b) const {
        const cv::Point2d a1(a.X1, a.Y1), a2(a.X2, a.Y2), b1(b.X1, b.Y1), b2(b.X2, b.Y2);
        const double la = cv::norm(a2 - a1), lb = cv::norm(b2 - b1);
        if (la < 1 || lb < 1) return std::nullopt;
        const cv::Point2d da = (a2 - a1) * (1 / la), db = (b2 - b1) * (1 / lb);
        if (std::abs(da.dot(db)) < std::cos(4.0 * CV_PI / 180.0)) return std::nullopt;
        // Both ends of each within 2 px of the other's line.
        auto off = [](const cv::Point2d& p, const cv::Point2d& o, const cv::Point2d& d) {
            const cv::Point2d v = p - o;
            return std::abs(v.x * d.y - v.y * d.x);
        };
        if (off(b1, a1, da) > 2 || off(b2, a1, da) > 2 || off(a1, b1, db) > 2 || off(a2, b1, db) > 2) return std::nullopt;
        // The farthest two ends span the joint; the gap between must be ink.
        const cv::Point2d ends[4] = {a1, a2, b1, b2};
        double reach = -1;
        cv::Point2d from, to;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q)
                if (cv::norm(ends[q] - ends[p]) > reach) reach = cv::norm(ends[q] - ends[p]), from = ends[p], to = ends[q];
        // The gap may be where a stroke of another colour crosses.
        if (reach > la + lb + 40 || !OnInk(from, to, 0.97, true)) return std::nullopt;
        const cv::Point f = Pixel(from), t = Pixel(to);
        return TSegment{f.x, f.y, t.x, t.y};
    }

    // Whether the share of points from a to b lies within 2 px of the
    // class's ink (or on any ink, with `anyInk`).
    bool OnInk(cv::Point2d a, cv::Point2d b, double share = kOnInk, bool anyInk = false) const {
        const double length = cv::norm(b - a);
        const int steps = std::max(1, static_cast<int>(std::ceil(length)));
        int on = 0;
        for (int i = 0; i <= steps; ++i) {
            const cv::Point2d p = a + (b - a) * (static_cast<double>(i) / steps);
            const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
            if (x >= 0 && y >= 0 && x < near_.cols && y < near_.rows &&
                (near_.at<uint8_t>(y, x) || (anyInk && !ink_.empty() && ink_.at<uint8_t>(y, x))))
                ++on;
        }
        return on >= share * (steps + 1);
    }
    bool Inside(const cv::Point2d& p) const {
        return p.x >= -0.5 && p.y >= -0.5 && p.x <= near_.cols - 0.5 && p.y <= near_.rows - 0.5;
    }
    cv::Point Pixel(const cv::Point2d& p) const {
        return {std::clamp(static_cast<int>(std::lround(p.x)), 0, near_.cols - 1),
                std::clamp(static_cast<int>(std::lround(p.y)), 0, near_.rows - 1)};
    }

    // Records a fitted shape (picture coordinates) when it lies on ink.
    bool Emit(const TFit& fit, double share = kOnInk) {
        if (fit.Kind == TFit::Circle) {
            const double r = fit.Radius;
            int on = 0;
            const int samples = 64;
            for (int i = 0; i < samples; ++i) {
                const double a = 2 * CV_PI * i / samples;
                const cv::Point2d p = fit.Centre + r * cv::Point2d(std::cos(a), std::sin(a));
                const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
                if (x >= 0 && y >= 0 && x < near_.cols && y < near_.rows && near_.at<uint8_t>(y, x)) ++on;
            }
            if (on < kOnInk * samples || !Inside(fit.Centre)) return false;
            Shapes.Circles.push_back({static_cast<float>(fit.Centre.x), static_cast<float>(fit.Centre.y), static_cast<float>(r)});
            return true;
        }
        const auto& c = fit.Corners;
        for (size_t k = 0; k < c.size(); ++k)
            if (!Inside(c[k]) || !OnInk(c[k], c[(k + 1) % c.size()], share)) return false;
        std::vector<cv::Point> p;
        for (const auto& q : c) p.push_back(Pixel(q));
        std::vector<cv::Point2d> rounded(p.begin(), p.end());
        if (PolygonArea(rounded) < 4) return false;
        if (p.size() == 3)
            Shapes.Triangles.push_back({p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y});
        else
            Shapes.Quads.push_back({p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y});
        return true;
    }

    static TFit Moved(TFit fit, cv::Point offset) {
        const cv::Point2d o(offset.x, offset.y);
        for (auto& c : fit.Corners) c += o;
        fit.Centre += o;
        return fit;
    }

    void StrokeOf(const std::vector<cv::Point>& points) {
        // Short pieces along the path.
        double run = 0;
        size_t from = 0;
        for (size_t i = 1; i < points.size(); ++i) {
            run += cv::norm(points[i] - points[i - 1]);
            if (run >= kStrokePiece || i + 1 == points.size()) {
                if (points[from] != points[i])
                    Shapes.Strokes.push_back({points[from].x, points[from].y, points[i].x, points[i].y});
                from = i;
                run = 0;
            }
        }
    }

    // A filled part without holes that is a triangle, quad or circle as a
    // whole (its corners sharp, unlike those of its core).
    bool WholeShape(const cv::Mat& comp, cv::Point offset) {
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(comp.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE, offset);
        if (contours.size() != 1 || cv::contourArea(contours[0]) < kMinFilledArea) return false;
        const auto fit = FitShape(contours[0]);
        return fit && Emit(*fit);
    }

    // Clears a shape (picture coordinates less offset) from a part's pixels:
    // its outline drawn `thickness` wide, or its inside for cv::FILLED.
    static void Erase(cv::Mat& bits, const TFit& fit, cv::Point offset, int thickness) {
        const cv::Point2d o(offset.x, offset.y);
        auto pixel = [&](const cv::Point2d& p) {
            return cv::Point(static_cast<int>(std::lround(p.x - o.x)), static_cast<int>(std::lround(p.y - o.y)));
        };
        if (fit.Kind == TFit::Circle) {
            cv::circle(bits, pixel(fit.Centre), static_cast<int>(std::lround(fit.Radius)), cv::Scalar(0), thickness);
            return;
        }
        std::vector<cv::Point> poly;
        for (const auto& q : fit.Corners) poly.push_back(pixel(q));
        if (thickness == cv::FILLED)
            cv::fillPoly(bits, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(0));
        else
            cv::polylines(bits, poly, true, cv::Scalar(0), thickness);
    }

    // The median radius of the ridge pixels (no neighbour farther from the
    // edge): about half the width of most strokes of a part.
    static double RidgeRadius(const cv::Mat& dist) {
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

    // Small filled parts on strokes: a triangle is an arrow's head and its
    // pixels are explained; anything else stays for the strokes.
    bool Heads(const cv::Mat& comp, const cv::Mat& core, cv::Mat& rest, cv::Point offset) {
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(core.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        bool any = false;
        for (const auto& contour : contours) {
            const double area = cv::contourArea(contour);
            if (area < kMinHeadArea) continue;
            // The core is the head with its tips rounded off, and its sides
            // are the head's: the least triangle around it is the head.
            std::vector<cv::Point2f> triangle;
            cv::minEnclosingTriangle(contour, triangle);
            if (triangle.size() != 3) continue;
            std::vector<cv::Point> corners;
            for (const auto& p : triangle) corners.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
            cv::Mat inside(comp.size(), CV_8U, cv::Scalar(0));
            cv::fillConvexPoly(inside, corners, cv::Scalar(255));
            const int all = cv::countNonZero(inside);
            inside &= comp;
            if (all == 0 || cv::countNonZero(inside) < 0.7 * all || area < 0.4 * all) continue;
            TFit fit;
            for (const auto& p : triangle) fit.Corners.emplace_back(p.x + offset.x, p.y + offset.y);
            // A blurred head's tips are faint: its sides are found on ink
            // for most of their length.
            if (!Emit(fit, 0.75)) continue;
            Erase(rest, fit, offset, cv::FILLED);
            any = true;
        }
        if (any) DropSmall(rest, 255, 0, 12, false);
        return any;
    }

    // Filled areas: fitted shapes on their boundary, or strokes around them.
    void Filled(const cv::Mat& core, cv::Mat& rest, cv::Point offset) {
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(core.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE, offset);
        for (size_t i = 0; i < contours.size(); ++i) {
            const bool outer = hierarchy[i][3] < 0;
            if (outer && hierarchy[i][2] < 0 && cv::contourArea(contours[i]) >= kMinFilledArea)
                if (auto fit = FitShape(contours[i]); fit && Emit(*fit)) {
                    // Its sharp tips, thinner than the core, are explained too.
                    Erase(rest, *fit, offset, cv::FILLED);
                    Erase(rest, *fit, offset, 5);
                    continue;
                }
            std::vector<cv::Point> path;
            cv::approxPolyDP(contours[i], path, 1.5, true);
            if (path.size() < 2) continue;
            path.push_back(path.front());
            for (size_t k = 1; k < path.size(); ++k)
                if (path[k] != path[k - 1]) Shapes.Strokes.push_back({path[k - 1].x, path[k - 1].y, path[k].x, path[k].y});
        }
    }

    // Stroke width across the outline of a hole: the median run of ink
    // outward from the hole's sides.
    static double Width(const cv::Mat& comp, const TFit& hole) {
        std::vector<double> runs;
        auto measure = [&](cv::Point2d p, cv::Point2d normal) {
            double t = 0;
            for (; t < 20; t += 0.5) {
                const cv::Point2d q = p + t * normal;
                const int x = static_cast<int>(std::lround(q.x)), y = static_cast<int>(std::lround(q.y));
                if (x < 0 || y < 0 || x >= comp.cols || y >= comp.rows || !comp.at<uint8_t>(y, x)) break;
            }
            runs.push_back(t);
        };
        if (hole.Kind == TFit::Circle) {
            for (int i = 0; i < 32; ++i) {
                const cv::Point2d n(std::cos(2 * CV_PI * i / 32), std::sin(2 * CV_PI * i / 32));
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
                n *= 1.0 / std::max(1e-9, cv::norm(n));
                if (n.dot(a - centre) < 0) n = -n;
                for (double s = 0.2; s < 0.81; s += 0.1) measure(a + s * (b - a), n);
            }
        }
        std::nth_element(runs.begin(), runs.begin() + static_cast<long>(runs.size() / 2), runs.end());
        return runs[runs.size() / 2];
    }

    // Closed outlines: a hole of a triangle's, quad's or circle's shape gives
    // that shape on the centre line of the stroke around it.
    void Outlines(const cv::Mat& comp, cv::Mat& rest, cv::Point offset) {
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(comp.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        std::vector<TRing> rings;
        for (size_t i = 0; i < contours.size(); ++i) {
            if (hierarchy[i][3] < 0) continue;
            const cv::Rect box = cv::boundingRect(contours[i]);
            if (box.width < kMinHole || box.height < kMinHole || cv::contourArea(contours[i]) < kMinHoleArea) continue;
            const auto hole = FitShape(contours[i]);
            if (!hole) continue;
            const double width = Width(comp, *hole);
            if (width >= kMaxRing) continue;
            const double d = std::max(0.0, (width - 1) / 2);
            TFit centre = *hole;
            if (centre.Kind == TFit::Circle)
                centre.Radius += d;
            else
                centre.Corners = Offset(hole->Corners, d);
            rings.push_back({centre, width, {centre}, {}});
        }
        // A box split by dividers has a hole per compartment: neighbouring
        // compartments make one box, their shared side a divider.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < rings.size() && !merged; ++i)
                for (size_t j = i + 1; j < rings.size() && !merged; ++j)
                    if (auto joined = Compartments(rings[i], rings[j])) {
                        rings[i] = std::move(*joined);
                        rings.erase(rings.begin() + static_cast<long>(j));
                        merged = true;
                    }
        }
        for (const TRing& ring : rings) {
            std::vector<TFit> emitted;
            if (Emit(Moved(ring.Shape, offset))) {
                emitted = ring.Parts;
                for (const auto& [a, b] : ring.Dividers) {
                    const cv::Point2d o(offset.x, offset.y);
                    if (!OnInk(a + o, b + o, 0.97)) continue;
                    const cv::Point pa = Pixel(a + o), pb = Pixel(b + o);
                    if (pa != pb) Shapes.Lines.push_back({pa.x, pa.y, pb.x, pb.y});
                }
            } else if (ring.Parts.size() > 1) {
                for (const TFit& part : ring.Parts)
                    if (Emit(Moved(part, offset))) emitted.push_back(part);
            }
            // The outline's pixels are explained.
            for (const TFit& part : emitted) Erase(rest, part, {0, 0}, static_cast<int>(std::ceil(ring.Width)) + 3);
        }
    }

    // Strokes: centre lines; straight pieces are lines, the rest short strokes.
    void Strokes(cv::Mat& rest, const cv::Mat& dist, cv::Point offset, bool text) {
        if (cv::countNonZero(rest) < 3) return;
        cv::Mat bits = rest / 255;
        Thin(bits);
        std::vector<float> radii;
        for (int y = 0; y < bits.rows; ++y)
            for (int x = 0; x < bits.cols; ++x)
                if (bits.at<uint8_t>(y, x)) radii.push_back(dist.at<float>(y, x));
        if (radii.empty()) return;
        std::nth_element(radii.begin(), radii.begin() + static_cast<long>(radii.size() / 2), radii.end());
        const double width = std::max(1.0, 2.0 * radii[radii.size() / 2] - 1.0);
        const double spur = std::max(3.0, 1.5 * width);
        auto paths = TraceSkeleton(bits, spur);
        // Bumps and crumbs left of a stroke's edge are no strokes.
        paths.erase(std::remove_if(paths.begin(), paths.end(),
                                   [&](const std::vector<cv::Point>& path) {
                                       return cv::arcLength(path, false) < spur;
                                   }),
                    paths.end());
        // A row of touching glyphs (a word of a blurred scan): many short
        // pieces in a low part.
        if (paths.size() > 4 && std::min(rest.cols, rest.rows) - 4 <= kTextSize) text = true;
        for (auto& path : paths) {
            auto neighbours = [&](cv::Point p) {
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x + dx, y = p.y + dy;
                        n += (dx || dy) && x >= 0 && y >= 0 && x < bits.cols && y < bits.rows && bits.at<uint8_t>(y, x);
                    }
                return n;
            };
            // Junctions passed: the number of points so far where three or
            // more centre lines meet.
            std::vector<int> junctions(path.size() + 1, 0);
            for (size_t i = 0; i < path.size(); ++i) junctions[i + 1] = junctions[i] + (neighbours(path[i]) >= 3);
            for (auto& p : path) p += offset;
            Path(path, junctions, width, text);
        }
    }

    void Path(const std::vector<cv::Point>& path, const std::vector<int>& junctions, double width, bool text) {
        std::vector<cv::Point> simple;
        cv::approxPolyDP(path, simple, std::max(1.5, 0.25 * width), false);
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
            return d * (1.0 / std::max(1e-9, cv::norm(d)));
        };
        auto turn = [&](size_t k, size_t next) {
            const double c = std::clamp(direction(k).dot(direction(next)), -1.0, 1.0);
            return std::acos(c) * 180.0 / CV_PI;
        };
        std::vector<cv::Point> curve;
        auto flush = [&] {
            if (curve.size() >= 2) StrokeOf(curve);
            curve.clear();
        };
        for (size_t k = 0; k < pieces; ++k) {
            const double before = k > 0 ? turn(k - 1, k) : (closed && pieces > 1 ? turn(pieces - 1, 0) : 180.0);
            // Pieces that continue one another with a slight bend (where a
            // stroke crosses, the centre line wavers) are one line when
            // together they stay close to a straight line.
            if (!text && !closed && before >= kCornerTurn) {
                size_t last = k;
                // Only bends next to a junction.
                const size_t reach = static_cast<size_t>(std::ceil(2 * width)) + 3;
                auto nearJunction = [&](size_t i) {
                    const size_t from = i > reach ? i - reach : 0, to = std::min(path.size(), i + reach + 1);
                    return junctions[to] > junctions[from];
                };
                while (last + 1 < pieces && turn(last, last + 1) < kCornerTurn && nearJunction(at[last + 1])) ++last;
                if (last > k) {
                    const std::vector<cv::Point> run(path.begin() + static_cast<long>(at[k]), path.begin() + static_cast<long>(at[last + 1]) + 1);
                    if (cv::norm(run.back() - run.front()) >= std::max(kMinJoinedLine, 4 * width) &&
                        Straight(run, std::max(2.0, 0.5 * width))) {
                        flush();
                        Line(run, width);
                        k = last;
                        continue;
                    }
                }
            }
            const double after = k + 1 < pieces ? turn(k, k + 1) : (closed && pieces > 1 ? turn(pieces - 1, 0) : 180.0);
            const std::vector<cv::Point> piece(path.begin() + static_cast<long>(at[k]), path.begin() + static_cast<long>(at[k + 1]) + 1);
            const double length = cv::norm(path[at[k + 1]] - path[at[k]]);
            if (!text && length >= std::max(kMinLine, 2 * width) && before >= kCornerTurn && after >= kCornerTurn) {
                flush();
                Line(piece, width);
                continue;
            }
            if (!curve.empty()) curve.pop_back();
            curve.insert(curve.end(), piece.begin(), piece.end());
        }
        flush();
    }

    // Every point within `tolerance` of the points' fitted line.
    static bool Straight(const std::vector<cv::Point>& points, double tolerance) {
        const TLine2 fit = FitLine(points);
        for (const cv::Point& p : points) {
            const cv::Point2d v = cv::Point2d(p) - fit.P;
            if (std::abs(v.x * fit.D.y - v.y * fit.D.x) > tolerance) return false;
        }
        return true;
    }

    void Line(const std::vector<cv::Point>& piece, double width) {
        const TLine2 fit = FitLine(piece);
        auto project = [&](cv::Point p) { return fit.P + (cv::Point2d(p) - fit.P).dot(fit.D) * fit.D; };
        cv::Point2d a = project(piece.front()), b = project(piece.back());
        // The thinned centre line stops short of a stroke's free end: such
        // an end moves out to half the width before the last ink along the
        // line. Ink that goes on (another shape the line runs into) or the
        // picture's edge leave the end where it is.
        auto extend = [&](cv::Point2d end, cv::Point2d outward) {
            const double most = 2 * width + 4;
            for (double t = 0.5; t <= most; t += 0.5) {
                const cv::Point2d p = end + t * outward;
                if (!Inside(p)) return end;
                const cv::Point q = Pixel(p);
                if (!mask_.at<uint8_t>(q.y, q.x)) return end + std::max(0.0, t - 0.5 - width / 2) * outward;
            }
            return end;
        };
        const cv::Point2d along = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
        a = extend(a, -along);
        b = extend(b, along);
        if (!Inside(a) || !Inside(b) || !OnInk(a, b, 0.97)) {
            StrokeOf(piece);
            return;
        }
        const cv::Point pa = Pixel(a), pb = Pixel(b);
        if (pa != pb) Shapes.Lines.push_back({pa.x, pa.y, pb.x, pb.y});
    }

    cv::Mat& mask_;
    const cv::Mat& ink_;  // every class's ink, or empty
    cv::Mat near_;
    const std::stop_token& stop_;
};

}  // namespace

TClassShapes AnalyseClass(cv::Mat& mask, const cv::Mat& ink, const TNoise& noise, const std::stop_token& stop) {
    DropSmall(mask, 0, 255, noise.MinHole, true);
    DropSmall(mask, 255, 0, noise.MinPixels, false);
    TClassAnalysis analysis(mask, ink, stop);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < n; ++i) {
        if (stop.stop_requested()) throw ECancelled();
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        constexpr int pad = 2;
        cv::Mat comp(box.height + 2 * pad, box.width + 2 * pad, CV_8U, cv::Scalar(0));
        cv::Mat inner = comp(cv::Rect(pad, pad, box.width, box.height));
        inner.setTo(255, labels(box) == i);
        analysis.Component(comp, box.tl() - cv::Point(pad, pad));
    }
    analysis.JoinLines();
    return std::move(analysis.Shapes);
}

}  // namespace shapetrace::clean

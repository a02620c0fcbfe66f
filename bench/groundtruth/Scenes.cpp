#include "Scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace groundtruth {

namespace {

// Draws from the generator's raw output only, so a seed gives the same
// scene whichever standard library built the program.
class Random {
public:
    explicit Random(uint64_t seed) : engine_(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32))) {}
    int Int(int lo, int hi) {  // lo..hi inclusive
        return lo + static_cast<int>(engine_() % static_cast<uint32_t>(hi - lo + 1));
    }
    double Real(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }
    bool Chance(double p) { return Real(0, 1) < p; }
    uint32_t Raw() { return engine_(); }

private:
    std::mt19937 engine_;
};

// How shapes are drawn: crisp or anti-aliased.
struct Style {
    int LineType = cv::LINE_8;
};

std::vector<cv::Point> Rounded(const std::vector<cv::Point2d>& points) {
    std::vector<cv::Point> out;
    for (const cv::Point2d& p : points) out.emplace_back(cvRound(p.x), cvRound(p.y));
    return out;
}

// Draws the shape; `grow` widens every stroke by that many pixels on each
// side (the footprint that keeps other shapes apart).
void DrawShape(cv::Mat& image, const TrueShape& shape, const cv::Scalar& colour, const Style& style, int grow = 0) {
    const int thickness = shape.Width + 2 * grow;
    switch (shape.Kind) {
        case TrueKind::Line:
            cv::line(image, Rounded(shape.Points)[0], Rounded(shape.Points)[1], colour, std::max(1, thickness),
                     style.LineType);
            break;
        case TrueKind::Quad:
        case TrueKind::Triangle: {
            const std::vector<cv::Point> corners = Rounded(shape.Points);
            if (shape.Filled || grow > 0)
                cv::fillConvexPoly(image, corners, colour, style.LineType);
            if (!shape.Filled || grow > 0)
                cv::polylines(image, corners, true, colour, std::max(1, thickness), style.LineType);
            break;
        }
        case TrueKind::Circle: {
            const cv::Point centre(cvRound(shape.Center.x), cvRound(shape.Center.y));
            const int radius = cvRound(shape.Radius);
            if (shape.Filled || grow > 0)
                cv::circle(image, centre, radius + (shape.Filled ? grow : 0), colour, cv::FILLED, style.LineType);
            if (!shape.Filled)
                cv::circle(image, centre, radius, colour, std::max(1, thickness), style.LineType);
            break;
        }
    }
}

double Cross(const cv::Point2d& o, const cv::Point2d& a, const cv::Point2d& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// A convex polygon whose corners a person (and a detector) can tell apart:
// every side at least `minSide` long and every inner angle between 35 and
// 150 degrees.
bool WellShaped(const std::vector<cv::Point2d>& corners, double minSide) {
    const size_t n = corners.size();
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const cv::Point2d& prev = corners[(i + n - 1) % n];
        const cv::Point2d& here = corners[i];
        const cv::Point2d& next = corners[(i + 1) % n];
        if (cv::norm(next - here) < minSide) return false;
        const double turn = Cross(prev, here, next);
        const int s = turn > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
        const cv::Point2d a = prev - here, b = next - here;
        const double angle = std::acos(std::clamp(a.dot(b) / (cv::norm(a) * cv::norm(b)), -1.0, 1.0)) * 180 /
                             std::numbers::pi;
        if (angle < 35 || angle > 150) return false;
    }
    return true;
}

// Corners around a centre at evenly spread angles with some jitter.
std::vector<cv::Point2d> PolygonAround(Random& random, cv::Point2d centre, double radius, int corners,
                                       double jitterDegrees) {
    const double start = random.Real(0, 360);
    std::vector<cv::Point2d> out;
    for (int k = 0; k < corners; ++k) {
        const double angle = (start + 360.0 * k / corners + random.Real(-jitterDegrees, jitterDegrees)) *
                             std::numbers::pi / 180;
        const double r = radius * random.Real(0.7, 1.0);
        out.emplace_back(std::round(centre.x + r * std::cos(angle)), std::round(centre.y + r * std::sin(angle)));
    }
    return out;
}

std::vector<cv::Point2d> RectangleCorners(cv::Point2d centre, double w, double h, double degrees) {
    cv::Point2f corners[4];
    cv::RotatedRect(cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)),
                    cv::Size2f(static_cast<float>(w), static_cast<float>(h)), static_cast<float>(degrees))
        .points(corners);
    std::vector<cv::Point2d> out;
    for (const cv::Point2f& p : corners) out.emplace_back(std::round(p.x), std::round(p.y));
    return out;
}

// A mask of part of the picture: `Mask` covers `Area`.
struct Patch {
    cv::Rect Area;
    cv::Mat Mask;
};

// Places shapes so that none comes within `gap` pixels of another: a
// candidate whose grown footprint meets an earlier one is refused.
class Layout {
public:
    Layout(cv::Size size, int gap) : occupied_(size, CV_8U, cv::Scalar(0)), gap_(gap) {}

    bool Fits(const TrueShape& shape) const { return Fits(Footprint(shape)); }
    bool Fits(const Patch& footprint) const {
        cv::Mat both;
        cv::bitwise_and(footprint.Mask, occupied_(footprint.Area), both);
        return cv::countNonZero(both) == 0;
    }
    bool Inside(const std::vector<cv::Point2d>& points, double margin) const {
        return std::all_of(points.begin(), points.end(), [&](const cv::Point2d& p) {
            return p.x >= margin && p.y >= margin && p.x < occupied_.cols - margin && p.y < occupied_.rows - margin;
        });
    }
    void Take(const Patch& footprint) {
        cv::Mat area = occupied_(footprint.Area);
        area |= footprint.Mask;
    }
    void Take(const TrueShape& shape) { Take(Footprint(shape)); }
    // The shape grown by the gap, over the part of the picture it can reach.
    Patch Footprint(const TrueShape& shape) const {
        const int grow = gap_ + (shape.Width + 1) / 2;
        cv::Rect2d bounds = shape.Kind == TrueKind::Circle
                                ? cv::Rect2d(shape.Center - cv::Point2d(shape.Radius, shape.Radius),
                                             cv::Size2d(2 * shape.Radius, 2 * shape.Radius))
                                : cv::Rect2d(shape.Points[0], shape.Points[0]);
        for (const cv::Point2d& p : shape.Points) bounds |= cv::Rect2d(p, cv::Size2d(1, 1));
        const int reach = grow + shape.Width + 2;
        const cv::Rect area = cv::Rect(cvFloor(bounds.x) - reach, cvFloor(bounds.y) - reach,
                                       cvCeil(bounds.width) + 2 * reach + 1, cvCeil(bounds.height) + 2 * reach + 1) &
                              cv::Rect(cv::Point(0, 0), occupied_.size());
        TrueShape moved = shape;
        const cv::Point2d offset(area.x, area.y);
        for (cv::Point2d& p : moved.Points) p -= offset;
        moved.Center -= offset;
        Patch patch{area, cv::Mat(area.size(), CV_8U, cv::Scalar(0))};
        DrawShape(patch.Mask, moved, cv::Scalar(255), Style{}, grow);
        return patch;
    }
    Patch Box(cv::Rect rect) const {
        rect -= cv::Point(gap_, gap_);
        rect += cv::Size(2 * gap_, 2 * gap_);
        rect &= cv::Rect(cv::Point(0, 0), occupied_.size());
        return Patch{rect, cv::Mat(rect.size(), CV_8U, cv::Scalar(255))};
    }

private:
    cv::Mat occupied_;
    int gap_;
};

// Both footprints over the area that holds both.
Patch Joined(const Patch& a, const Patch& b) {
    const cv::Rect area = a.Area | b.Area;
    Patch out{area, cv::Mat(area.size(), CV_8U, cv::Scalar(0))};
    for (const Patch* p : {&a, &b}) {
        cv::Mat part = out.Mask(p->Area - area.tl());
        part |= p->Mask;
    }
    return out;
}

cv::Scalar DarkColour(Random& random) {
    if (random.Chance(0.6)) return cv::Scalar(0, 0, 0);
    return cv::Scalar(random.Int(0, 120), random.Int(0, 120), random.Int(0, 120));
}

// A saturated colour far from white and from the paper.
cv::Scalar FillColour(Random& random) {
    static constexpr int kPalette[][3] = {{200, 40, 40},  {40, 160, 40}, {40, 60, 200}, {220, 180, 20},
                                          {160, 40, 160}, {20, 150, 170}, {90, 90, 90}, {230, 110, 20}};
    const auto& c = kPalette[random.Int(0, 7)];
    return cv::Scalar(c[2], c[1], c[0]);  // BGR
}

int ShapeBudget(cv::Size size) { return std::clamp(size.area() / 40000, 4, 24); }

// One candidate outline or filled shape of the drawing family's kinds.
TrueShape RandomShape(Random& random, cv::Size size, bool filled) {
    const int lo = std::min(size.width, size.height);
    const cv::Point2d centre(random.Int(20, size.width - 20), random.Int(20, size.height - 20));
    TrueShape shape;
    shape.Filled = filled;
    shape.Width = filled ? 0 : random.Int(1, 6);
    const int pick = random.Int(0, filled ? 5 : 7);
    if (!filled && pick >= 5) {  // lines: a third of them axis-aligned
        const double length = random.Real(30, lo * 0.7);
        double angle = random.Real(0, std::numbers::pi);
        if (random.Chance(0.35)) angle = random.Chance(0.5) ? 0 : std::numbers::pi / 2;
        const cv::Point2d d(std::round(length / 2 * std::cos(angle)), std::round(length / 2 * std::sin(angle)));
        shape.Kind = TrueKind::Line;
        shape.Points = {centre - d, centre + d};
        return shape;
    }
    const double reach = random.Real(25, std::min(150.0, lo / 4.0));
    switch (pick) {
        case 0:  // axis-aligned rectangle
            shape.Kind = TrueKind::Quad;
            shape.Points = RectangleCorners(centre, random.Real(30, 2 * reach), random.Real(30, 2 * reach), 0);
            break;
        case 1:  // rotated rectangle
            shape.Kind = TrueKind::Quad;
            shape.Points = RectangleCorners(centre, random.Real(30, 2 * reach), random.Real(30, 2 * reach),
                                            random.Real(10, 80));
            break;
        case 2:  // general convex quad
            shape.Kind = TrueKind::Quad;
            shape.Points = PolygonAround(random, centre, reach, 4, 25);
            break;
        case 3:
            shape.Kind = TrueKind::Triangle;
            shape.Points = PolygonAround(random, centre, reach, 3, 25);
            break;
        default:
            shape.Kind = TrueKind::Circle;
            shape.Center = centre;
            shape.Radius = std::round(random.Real(12, std::min(120.0, reach)));
            shape.Width = filled ? 0 : std::min(shape.Width, static_cast<int>(shape.Radius / 3));
            break;
    }
    return shape;
}

bool Acceptable(const TrueShape& shape, const Layout& layout) {
    if (shape.Kind == TrueKind::Circle)
        return layout.Inside({shape.Center}, shape.Radius + shape.Width + 3) && layout.Fits(shape);
    if (!layout.Inside(shape.Points, shape.Width + 3)) return false;
    if (shape.Kind != TrueKind::Line && !WellShaped(shape.Points, 25)) return false;
    return layout.Fits(shape);
}

// Random shapes of the drawing or fills family, drawn onto `picture`.
std::vector<TrueShape> PlaceShapes(Random& random, cv::Mat& picture, bool filled, const Style& style) {
    Layout layout(picture.size(), 8);
    std::vector<TrueShape> shapes;
    const int budget = ShapeBudget(picture.size());
    for (int attempt = 0; attempt < 80 * budget && static_cast<int>(shapes.size()) < budget; ++attempt) {
        TrueShape shape = RandomShape(random, picture.size(), filled);
        if (!Acceptable(shape, layout)) continue;
        layout.Take(shape);
        DrawShape(picture, shape, filled ? FillColour(random) : DarkColour(random), style);
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

std::string RandomLabel(Random& random, int length) {
    static constexpr char kLetters[] = "ABCDEFGHKMNPRSTWXYZabcdefghkmnoprstuwxyz0123456789";
    std::string out;
    for (int i = 0; i < length; ++i) out += kLetters[random.Int(0, sizeof kLetters - 2)];
    return out;
}

struct Label {
    std::string Text;
    int Font = cv::FONT_HERSHEY_SIMPLEX;
    double Scale = 0.5;
    int Thickness = 1;
    cv::Size Extent;  // with the part below the base line
    int Baseline = 0;
};

Label RandomLabelStyle(Random& random, int maxLength) {
    static constexpr int kFonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_PLAIN, cv::FONT_HERSHEY_DUPLEX,
                                     cv::FONT_HERSHEY_COMPLEX, cv::FONT_HERSHEY_TRIPLEX};
    Label label;
    label.Font = kFonts[random.Int(0, 4)];
    label.Scale = label.Font == cv::FONT_HERSHEY_PLAIN ? random.Real(0.9, 1.8) : random.Real(0.4, 1.0);
    label.Thickness = random.Int(1, 2);
    label.Text = RandomLabel(random, random.Int(2, maxLength));
    label.Extent = cv::getTextSize(label.Text, label.Font, label.Scale, label.Thickness, &label.Baseline);
    label.Extent.height += label.Baseline;
    return label;
}

void DrawLabel(cv::Mat& picture, const Label& label, cv::Point topLeft, const cv::Scalar& colour, const Style& style) {
    cv::putText(picture, label.Text, topLeft + cv::Point(0, label.Extent.height - label.Baseline), label.Font,
                label.Scale, colour, label.Thickness, style.LineType);
}

// Boxes with labels, arrows with filled heads, and free labels.
std::vector<TrueShape> PlaceDiagram(Random& random, cv::Mat& picture, const Style& style) {
    const cv::Size size = picture.size();
    Layout layout(size, 10);
    std::vector<TrueShape> shapes;
    const int budget = ShapeBudget(size) + 4;
    for (int attempt = 0, placed = 0; attempt < 80 * budget && placed < budget; ++attempt) {
        const cv::Scalar colour = random.Chance(0.7) ? cv::Scalar(0, 0, 0) : cv::Scalar(120, 40, 0);
        const int pick = random.Int(0, 9);
        if (pick < 5) {  // a box, usually with a label inside
            TrueShape box;
            box.Kind = TrueKind::Quad;
            box.Width = random.Int(1, 3);
            const int w = random.Int(60, 220), h = random.Int(30, 120);
            const cv::Point2d corner(random.Int(10, std::max(11, size.width - w - 10)),
                                     random.Int(10, std::max(11, size.height - h - 10)));
            box.Points = {corner, corner + cv::Point2d(w, 0), corner + cv::Point2d(w, h), corner + cv::Point2d(0, h)};
            if (!layout.Inside(box.Points, box.Width + 3) || !layout.Fits(box)) continue;
            layout.Take(box);
            DrawShape(picture, box, colour, style);
            shapes.push_back(box);
            ++placed;
            Label label = RandomLabelStyle(random, 10);
            while (label.Text.size() > 1 && (label.Extent.width > w - 2 * box.Width - 12)) {
                label.Text.pop_back();
                label.Extent = cv::getTextSize(label.Text, label.Font, label.Scale, label.Thickness, &label.Baseline);
                label.Extent.height += label.Baseline;
            }
            if (label.Extent.width <= w - 2 * box.Width - 12 && label.Extent.height <= h - 2 * box.Width - 12)
                DrawLabel(picture, label,
                          cv::Point(static_cast<int>(corner.x) + (w - label.Extent.width) / 2,
                                    static_cast<int>(corner.y) + (h - label.Extent.height) / 2),
                          colour, style);
        } else if (pick < 8) {  // an arrow: a shaft and a filled head
            const double length = random.Real(40, std::min(size.width, size.height) * 0.5);
            double angle = random.Real(0, 2 * std::numbers::pi);
            if (random.Chance(0.6)) angle = random.Int(0, 3) * std::numbers::pi / 2;
            const cv::Point2d dir(std::cos(angle), std::sin(angle)), side(-dir.y, dir.x);
            const cv::Point2d tail(random.Int(10, size.width - 10), random.Int(10, size.height - 10));
            const double headLength = random.Int(12, 20), headHalf = random.Int(6, 10);
            const auto snap = [](cv::Point2d p) { return cv::Point2d(std::round(p.x), std::round(p.y)); };
            const cv::Point2d tip = snap(tail + dir * length), base = tail + dir * (length - headLength);
            TrueShape shaft;
            shaft.Kind = TrueKind::Line;
            shaft.Width = random.Int(1, 3);
            shaft.Points = {tail, snap(base)};
            TrueShape head;
            head.Kind = TrueKind::Triangle;
            head.Filled = true;
            head.Points = {tip, snap(base + side * headHalf), snap(base - side * headHalf)};
            if (!layout.Inside(shaft.Points, 6) || !layout.Inside(head.Points, 4)) continue;
            const Patch footprint = Joined(layout.Footprint(shaft), layout.Footprint(head));
            if (!layout.Fits(footprint)) continue;
            layout.Take(footprint);
            DrawShape(picture, shaft, colour, style);
            DrawShape(picture, head, colour, style);
            shapes.push_back(std::move(shaft));
            shapes.push_back(std::move(head));
            ++placed;
        } else {  // a free label: ink, but no shape
            const Label label = RandomLabelStyle(random, 14);
            const cv::Point corner(random.Int(10, std::max(11, size.width - label.Extent.width - 10)),
                                   random.Int(10, std::max(11, size.height - label.Extent.height - 10)));
            const cv::Rect rect(corner, label.Extent);
            if ((rect & cv::Rect(cv::Point(0, 0), size)) != rect) continue;
            const Patch footprint = layout.Box(rect);
            if (!layout.Fits(footprint)) continue;
            layout.Take(footprint);
            DrawLabel(picture, label, corner, colour, style);
            ++placed;
        }
    }
    return shapes;
}

cv::Mat InkOf(const cv::Mat& picture, const cv::Scalar& paper) {
    cv::Mat difference;
    cv::absdiff(picture, paper, difference);
    std::vector<cv::Mat> channels;
    cv::split(difference, channels);
    cv::Mat most = cv::max(cv::max(channels[0], channels[1]), channels[2]);
    cv::Mat ink;
    cv::threshold(most, ink, 48, 255, cv::THRESH_BINARY);
    return ink;
}

// Blur, uneven light, sensor noise and JPEG damage.
struct Damage {
    double BlurSigma = 0;
    double Vignette = 0;  // darkening at the far corner, 0..1
    double NoiseSigma = 0;
    int JpegQuality = 100;
};

cv::Mat Damaged(const cv::Mat& picture, const Damage& damage, uint32_t seed) {
    cv::Mat out = picture.clone();
    if (damage.BlurSigma > 0) cv::GaussianBlur(out, out, cv::Size(0, 0), damage.BlurSigma);
    cv::Mat wide;
    out.convertTo(wide, CV_32FC3);
    if (damage.Vignette > 0) {
        const double cx = out.cols * 0.3, cy = out.rows * 0.4;
        const double far = std::hypot(std::max(cx, out.cols - cx), std::max(cy, out.rows - cy));
        for (int y = 0; y < wide.rows; ++y) {
            auto* row = wide.ptr<cv::Vec3f>(y);
            for (int x = 0; x < wide.cols; ++x) {
                const double r = std::hypot(x - cx, y - cy) / far;
                row[x] *= static_cast<float>(1 - damage.Vignette * r * r);
            }
        }
    }
    if (damage.NoiseSigma > 0) {
        cv::Mat noise(wide.size(), wide.type());
        cv::RNG rng(seed);
        rng.fill(noise, cv::RNG::NORMAL, 0, damage.NoiseSigma);
        wide += noise;
    }
    wide.convertTo(out, CV_8UC3);  // saturates
    if (damage.JpegQuality < 100) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", out, bytes, {cv::IMWRITE_JPEG_QUALITY, damage.JpegQuality});
        out = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    return out;
}

}  // namespace

std::string_view FamilyName(Family family) {
    switch (family) {
        case Family::Drawing: return "drawing";
        case Family::Diagram: return "diagram";
        case Family::Fills: return "fills";
        case Family::Degraded: return "degraded";
        case Family::Scanned: return "scanned";
    }
    return "?";
}

std::optional<Family> ParseFamily(std::string_view name) {
    for (Family f : kAllFamilies)
        if (FamilyName(f) == name) return f;
    return std::nullopt;
}

std::string_view TrueKindName(TrueKind kind) {
    switch (kind) {
        case TrueKind::Line: return "line";
        case TrueKind::Quad: return "quad";
        case TrueKind::Triangle: return "triangle";
        case TrueKind::Circle: return "circle";
    }
    return "?";
}

Scene MakeScene(Family family, uint32_t seed) {
    Random random((static_cast<uint64_t>(seed) << 8) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(family) + 1);
    Scene scene;
    scene.SceneFamily = family;
    scene.Seed = seed;
    const cv::Size size(random.Int(300, 1200), random.Int(300, 1200));
    cv::Scalar paper(255, 255, 255);
    if (family == Family::Fills && random.Chance(0.3))
        paper = cv::Scalar(random.Int(225, 250), random.Int(225, 250), random.Int(225, 250));
    if (family == Family::Scanned)
        paper = cv::Scalar(random.Int(215, 235), random.Int(232, 245), random.Int(238, 250));  // yellowish BGR
    cv::Mat picture(size, CV_8UC3, paper);
    const bool damaged = family == Family::Degraded || family == Family::Scanned;
    const Style style{damaged ? cv::LINE_AA : cv::LINE_8};
    switch (family) {
        case Family::Drawing:
        case Family::Degraded: scene.Shapes = PlaceShapes(random, picture, false, style); break;
        case Family::Fills: scene.Shapes = PlaceShapes(random, picture, true, style); break;
        case Family::Diagram:
        case Family::Scanned: scene.Shapes = PlaceDiagram(random, picture, style); break;
    }
    scene.Ink = InkOf(picture, paper);
    Damage damage;
    if (family == Family::Degraded) {
        damage.BlurSigma = random.Chance(0.6) ? random.Real(0.5, 1.2) : 0;
        damage.NoiseSigma = random.Real(3, 12);
        damage.JpegQuality = random.Int(35, 85);
    } else if (family == Family::Scanned) {
        damage.BlurSigma = random.Real(0.6, 1.1);
        damage.Vignette = random.Real(0.05, 0.18);
        damage.NoiseSigma = random.Real(2, 7);
        damage.JpegQuality = random.Int(50, 85);
    }
    scene.Picture = damaged ? Damaged(picture, damage, random.Raw()) : picture;
    return scene;
}

namespace {
std::string Number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}
std::string PointJson(const cv::Point2d& p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "[%.6g,%.6g]", p.x, p.y);
    return buffer;
}
}  // namespace

std::string SceneJson(const Scene& scene) {
    std::string out = "{\"family\":\"" + std::string(FamilyName(scene.SceneFamily)) +
                      "\",\"seed\":" + std::to_string(scene.Seed) + ",\"width\":" +
                      std::to_string(scene.Picture.cols) + ",\"height\":" + std::to_string(scene.Picture.rows) +
                      ",\"shapes\":[";
    for (size_t i = 0; i < scene.Shapes.size(); ++i) {
        const TrueShape& s = scene.Shapes[i];
        out += i ? ",\n  " : "\n  ";
        out += "{\"kind\":\"" + std::string(TrueKindName(s.Kind)) + "\"";
        if (s.Kind == TrueKind::Circle) {
            out += ",\"center\":" + PointJson(s.Center) + ",\"radius\":" + Number(s.Radius);
        } else {
            out += ",\"points\":[";
            for (size_t k = 0; k < s.Points.size(); ++k) {
                if (k) out += ',';
                out += PointJson(s.Points[k]);
            }
            out += "]";
        }
        out += ",\"width\":" + std::to_string(s.Width);
        if (s.Kind != TrueKind::Line) out += std::string(",\"filled\":") + (s.Filled ? "true" : "false");
        out += "}";
    }
    out += "]}\n";
    return out;
}

shapetrace::TBitmap ToBitmap(const cv::Mat& bgr) {
    shapetrace::TBitmap bitmap(bgr.cols, bgr.rows);
    for (int y = 0; y < bgr.rows; ++y) {
        const auto* in = bgr.ptr<cv::Vec3b>(y);
        shapetrace::TColor* out = bitmap.Row(y);
        for (int x = 0; x < bgr.cols; ++x) out[x] = shapetrace::RGBColor(in[x][2], in[x][1], in[x][0]);
    }
    return bitmap;
}

}  // namespace groundtruth

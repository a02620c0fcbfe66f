// The clean analysis on small drawn scenes: what is drawn comes back as one
// shape of its kind, on the ink, and noise comes back as nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "shapetrace/Shapetrace.h"

namespace shapetrace {
namespace {

using Painter = std::function<void(cv::Mat&)>;

// A white picture with the painter's drawing (BGR), as a bitmap.
TBitmap Picture(int width, int height, const Painter& paint) {
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    paint(image);
    TBitmap picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
            picture.SetPixel(x, y, RGBColor(p[2], p[1], p[0]));
        }
    return picture;
}

Analysis Clean(const TBitmap& picture, int32_t threads = 1) {
    Params params;
    params.Mode = AnalysisMode::Clean;
    params.Threads = threads;
    return Analyse(picture, params);
}

std::vector<TDrawnShape> OfKind(const Analysis& a, ShapeKind kind) {
    std::vector<TDrawnShape> out;
    for (int32_t i = 0; i < a.Shapes.Count(); ++i)
        if (a.Shapes[i].Kind == kind) out.push_back(a.Shapes[i]);
    return out;
}

std::string Describe(const Analysis& a) {
    static const char* names[] = {"segment", "line", "triangle", "quad", "circle"};
    std::string s;
    for (int32_t i = 0; i < a.Shapes.Count(); ++i) {
        const TDrawnShape& d = a.Shapes[i];
        s += names[static_cast<int>(d.Kind)];
        std::visit(
            [&s](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, TCircle>)
                    s += " c(" + std::to_string(r.X) + "," + std::to_string(r.Y) + ") r" + std::to_string(r.R);
                else if constexpr (std::is_same_v<R, TSegment>)
                    s += " " + std::to_string(r.X1) + "," + std::to_string(r.Y1) + " " + std::to_string(r.X2) + "," +
                         std::to_string(r.Y2);
                else if constexpr (std::is_same_v<R, TTriangle>)
                    s += " " + std::to_string(r.X1) + "," + std::to_string(r.Y1) + " " + std::to_string(r.X2) + "," +
                         std::to_string(r.Y2) + " " + std::to_string(r.X3) + "," + std::to_string(r.Y3);
                else
                    s += " " + std::to_string(r.X1) + "," + std::to_string(r.Y1) + " " + std::to_string(r.X2) + "," +
                         std::to_string(r.Y2) + " " + std::to_string(r.X3) + "," + std::to_string(r.Y3) + " " +
                         std::to_string(r.X4) + "," + std::to_string(r.Y4);
            },
            d.Record);
        s += "\n";
    }
    return s;
}

double Distance(double x1, double y1, double x2, double y2) { return std::hypot(x1 - x2, y1 - y2); }

// The corners of a triangle or quad record.
std::vector<cv::Point2d> Corners(const TDrawnShape& d) {
    if (const auto* t = std::get_if<TTriangle>(&d.Record)) return {{double(t->X1), double(t->Y1)}, {double(t->X2), double(t->Y2)}, {double(t->X3), double(t->Y3)}};
    const auto& q = std::get<TQuad>(d.Record);
    return {{double(q.X1), double(q.Y1)}, {double(q.X2), double(q.Y2)}, {double(q.X3), double(q.Y3)}, {double(q.X4), double(q.Y4)}};
}

// Every true corner has a found corner within `tolerance` (one to one).
void ExpectCorners(const TDrawnShape& d, std::vector<cv::Point2d> truth, double tolerance, const std::string& what) {
    auto found = Corners(d);
    ASSERT_EQ(found.size(), truth.size()) << what;
    for (const auto& t : truth) {
        size_t best = 0;
        for (size_t i = 1; i < found.size(); ++i)
            if (cv::norm(found[i] - t) < cv::norm(found[best] - t)) best = i;
        EXPECT_LE(cv::norm(found[best] - t), tolerance) << what << ": corner " << t;
        found.erase(found.begin() + static_cast<long>(best));
    }
}

// --- Straight strokes ------------------------------------------------------

struct StrokeCase {
    const char* Name;
    cv::Point A, B;
    int Width;
    int LineType;
};

class StraightStroke : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StraightStroke, GivesOneLineAlongItsCentre) {
    const StrokeCase& c = GetParam();
    const Analysis a = Clean(Picture(240, 180, [&](cv::Mat& m) { cv::line(m, c.A, c.B, cv::Scalar(0, 0, 0), c.Width, c.LineType); }));
    const auto lines = OfKind(a, ShapeKind::Line);
    ASSERT_EQ(lines.size(), 1u) << Describe(a);
    EXPECT_EQ(a.Shapes.Count(), 1) << Describe(a);
    const auto& s = std::get<TSegment>(lines[0].Record);
    const double tolerance = std::max(3.0, double(c.Width));
    const double direct = Distance(s.X1, s.Y1, c.A.x, c.A.y) + Distance(s.X2, s.Y2, c.B.x, c.B.y);
    const double swapped = Distance(s.X1, s.Y1, c.B.x, c.B.y) + Distance(s.X2, s.Y2, c.A.x, c.A.y);
    const bool forward = direct <= swapped;
    EXPECT_LE(Distance(s.X1, s.Y1, forward ? c.A.x : c.B.x, forward ? c.A.y : c.B.y), tolerance) << Describe(a);
    EXPECT_LE(Distance(s.X2, s.Y2, forward ? c.B.x : c.A.x, forward ? c.B.y : c.A.y), tolerance) << Describe(a);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, StraightStroke,
    ::testing::Values(StrokeCase{"Hairline", {20, 30}, {220, 30}, 1, cv::LINE_8},
                      StrokeCase{"ThreePixelsRising", {20, 160}, {200, 40}, 3, cv::LINE_AA},
                      StrokeCase{"FivePixelsSteep", {100, 10}, {130, 170}, 5, cv::LINE_AA},
                      StrokeCase{"EightPixelsVertical", {120, 20}, {120, 160}, 8, cv::LINE_8},
                      StrokeCase{"SixPixelsDiagonal", {30, 30}, {190, 150}, 6, cv::LINE_AA},
                      StrokeCase{"TouchesTheEdges", {0, 90}, {239, 90}, 4, cv::LINE_8}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- Closed outlines and filled shapes -------------------------------------

enum class Kind { Quad, Triangle, Circle };

struct ShapeCase {
    const char* Name;
    Kind Expected;
    std::vector<cv::Point> Corners;  // for a circle: centre, then (radius, 0)
    int Width;                       // stroke width; cv::FILLED for a filled shape
};

class FittedShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FittedShape, GivesOneShapeOnTheStrokeCentreOrBoundary) {
    const ShapeCase& c = GetParam();
    const Analysis a = Clean(Picture(240, 200, [&](cv::Mat& m) {
        if (c.Expected == Kind::Circle)
            cv::circle(m, c.Corners[0], c.Corners[1].x, cv::Scalar(0, 0, 0), c.Width, cv::LINE_AA);
        else if (c.Width == cv::FILLED)
            cv::fillPoly(m, std::vector<std::vector<cv::Point>>{c.Corners}, cv::Scalar(0, 0, 0), cv::LINE_AA);
        else
            cv::polylines(m, c.Corners, true, cv::Scalar(0, 0, 0), c.Width, cv::LINE_AA);
    }));
    const ShapeKind kind = c.Expected == Kind::Quad ? ShapeKind::Quad : c.Expected == Kind::Triangle ? ShapeKind::Triangle : ShapeKind::Circle;
    const auto found = OfKind(a, kind);
    ASSERT_EQ(found.size(), 1u) << Describe(a);
    EXPECT_EQ(a.Shapes.Count(), 1) << Describe(a);
    if (c.Expected == Kind::Circle) {
        const auto& circle = std::get<TCircle>(found[0].Record);
        EXPECT_LE(Distance(circle.X, circle.Y, c.Corners[0].x, c.Corners[0].y), 2.0) << Describe(a);
        EXPECT_NEAR(circle.R, c.Corners[1].x, 2.0) << Describe(a);
    } else {
        std::vector<cv::Point2d> truth(c.Corners.begin(), c.Corners.end());
        ExpectCorners(found[0], truth, 2.5, Describe(a));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FittedShape,
    ::testing::Values(
        ShapeCase{"OutlinedRectangle", Kind::Quad, {{40, 30}, {200, 30}, {200, 150}, {40, 150}}, 3},
        ShapeCase{"ThickOutlinedRectangle", Kind::Quad, {{40, 30}, {200, 30}, {200, 150}, {40, 150}}, 7},
        ShapeCase{"RotatedOutlinedRectangle", Kind::Quad, {{120, 20}, {210, 100}, {130, 180}, {40, 100}}, 2},
        ShapeCase{"GeneralQuadOutline", Kind::Quad, {{30, 40}, {190, 20}, {220, 170}, {60, 150}}, 4},
        ShapeCase{"OutlinedTriangle", Kind::Triangle, {{40, 170}, {120, 20}, {210, 160}}, 3},
        ShapeCase{"FilledTriangle", Kind::Triangle, {{40, 170}, {120, 20}, {210, 160}}, cv::FILLED},
        ShapeCase{"FilledRectangle", Kind::Quad, {{50, 40}, {190, 40}, {190, 140}, {50, 140}}, cv::FILLED},
        ShapeCase{"FilledRotatedQuad", Kind::Quad, {{120, 20}, {210, 100}, {130, 180}, {40, 100}}, cv::FILLED},
        ShapeCase{"CircleOutline", Kind::Circle, {{120, 100}, {60, 0}}, 3},
        ShapeCase{"HairlineCircle", Kind::Circle, {{120, 100}, {45, 0}}, 1},
        ShapeCase{"Disc", Kind::Circle, {{120, 100}, {50, 0}}, cv::FILLED}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace shapetrace

// The fitting stage and the outlines that use it: circles, triangles and
// quads fitted to contours of drawn shapes.
#include <gtest/gtest.h>

#include "CleanParts.h"
#include "Fixtures.h"

namespace shapetrace::clean {
namespace {

using fixtures::Mask;

// Kasa's fit is exact for points exactly on a circle: the twelve integer
// points of radius 5 around (20, 30).
TEST(FitCircleTest, ExactOnPointsOfACircle) {
    std::vector<cv::Point> points;
    for (const auto& [x, y] : {std::pair{5, 0}, {4, 3}, {3, 4}, {0, 5}, {-3, 4}, {-4, 3}, {-5, 0}, {-4, -3}, {-3, -4},
                               {0, -5}, {3, -4}, {4, -3}})
        points.emplace_back(20 + x, 30 + y);
    const auto fit = FitCircle(points, CV_PI * 25, 2 * CV_PI * 5);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->Kind, TFit::Circle);
    EXPECT_NEAR(fit->Centre.x, 20, 1e-9);
    EXPECT_NEAR(fit->Centre.y, 30, 1e-9);
    EXPECT_NEAR(fit->Radius, 5, 1e-9);
}

TEST(FitCircleTest, RefusesWhatIsNoCircle) {
    std::vector<cv::Point> few{{0, 5}, {5, 0}, {0, -5}, {-5, 0}};
    EXPECT_FALSE(FitCircle(few, CV_PI * 25, 2 * CV_PI * 5)) << "too few points";
    const auto ellipse = fixtures::OuterContour(Mask(100, 100, [](cv::Mat& m) { cv::ellipse(m, {50, 50}, {40, 25}, 0, 0, 360, 255, cv::FILLED); }));
    EXPECT_FALSE(FitCircle(ellipse, cv::contourArea(ellipse), cv::arcLength(ellipse, true))) << "an ellipse";
}

struct ShapeCase {
    const char* Name;
    std::function<void(cv::Mat&)> Paint;
    int Corners;  // 0: a circle, -1: no shape, -2: an ellipse
    // The corners; a circle's centre and (x) radius; an ellipse's centre,
    // semi-axes and (x) angle.
    std::vector<cv::Point2d> Truth;
};

class FitShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(FitShapeTest, FindsTheDrawnShape) {
    const ShapeCase& c = GetParam();
    const auto fit = FitShape(fixtures::OuterContour(Mask(120, 120, c.Paint)));
    if (c.Corners == -1) {
        EXPECT_FALSE(fit);
        return;
    }
    ASSERT_TRUE(fit);
    if (c.Corners == -2) {
        ASSERT_EQ(fit->Kind, TFit::Ellipse);
        EXPECT_LE(cv::norm(fit->Centre - c.Truth[0]), 1.0);
        EXPECT_NEAR(fit->Radius, c.Truth[1].x, 1.0);
        EXPECT_NEAR(fit->Minor, c.Truth[1].y, 1.0);
        EXPECT_NEAR(fit->Angle, c.Truth[2].x, 2.0);
        return;
    }
    if (c.Corners == 0) {
        ASSERT_EQ(fit->Kind, TFit::Circle);
        EXPECT_LE(cv::norm(fit->Centre - c.Truth[0]), 1.0);
        EXPECT_NEAR(fit->Radius, c.Truth[1].x, 1.0);
        return;
    }
    ASSERT_EQ(fit->Kind, TFit::Polygon);
    ASSERT_EQ(fit->Corners.size(), size_t(c.Corners));
    for (const cv::Point2d& t : c.Truth) {
        double nearest = 1e9;
        for (const cv::Point2d& f : fit->Corners) nearest = std::min(nearest, cv::norm(f - t));
        EXPECT_LE(nearest, 1.5) << "corner " << t;
    }
}

void Polygon(cv::Mat& m, std::vector<cv::Point> corners) {
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{corners}, 255, cv::LINE_8);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FitShapeTest,
    testing::Values(
        ShapeCase{"disc", [](cv::Mat& m) { cv::circle(m, {60, 55}, 30, 255, cv::FILLED); }, 0, {{60, 55}, {30, 0}}},
        ShapeCase{"square", [](cv::Mat& m) { cv::rectangle(m, {20, 20, 60, 60}, 255, cv::FILLED); }, 4,
                  {{20, 20}, {79, 20}, {79, 79}, {20, 79}}},
        ShapeCase{"rotated_quad", [](cv::Mat& m) { Polygon(m, {{60, 10}, {105, 55}, {60, 100}, {15, 55}}); }, 4,
                  {{60, 10}, {105, 55}, {60, 100}, {15, 55}}},
        ShapeCase{"triangle", [](cv::Mat& m) { Polygon(m, {{20, 100}, {100, 100}, {60, 20}}); }, 3,
                  {{20, 100}, {100, 100}, {60, 20}}},
        ShapeCase{"l_shape", [](cv::Mat& m) { Polygon(m, {{20, 20}, {50, 20}, {50, 70}, {100, 70}, {100, 100}, {20, 100}}); }, -1, {}},
        ShapeCase{"ellipse", [](cv::Mat& m) { cv::ellipse(m, {60, 60}, {50, 20}, 0, 0, 360, 255, cv::FILLED); }, -2,
                  {{60, 60}, {50, 20}, {0, 0}}},
        ShapeCase{"turned_ellipse", [](cv::Mat& m) { cv::ellipse(m, {60, 60}, {45, 25}, 30, 0, 360, 255, cv::FILLED); }, -2,
                  {{60, 60}, {45, 25}, {30, 0}}},
        // Nearly round is still a circle.
        ShapeCase{"round_ellipse", [](cv::Mat& m) { cv::ellipse(m, {60, 60}, {31, 30}, 0, 0, 360, 255, cv::FILLED); }, 0,
                  {{60, 60}, {30.5, 0}}},
        // A box with round ends is no ellipse.
        ShapeCase{"stadium", [](cv::Mat& m) {
                      cv::rectangle(m, {35, 40, 50, 40}, 255, cv::FILLED);
                      for (const int x : {35, 85}) cv::circle(m, {x, 60}, 20, 255, cv::FILLED);
                  }, -1, {}},
        ShapeCase{"speck", [](cv::Mat& m) { cv::rectangle(m, {20, 20, 4, 4}, 255, cv::FILLED); }, -1, {}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.Name); });

void RoundedBox(cv::Mat& m, cv::Rect box, int radius, int thickness) {
    const int l = box.x + radius, t = box.y + radius, r = box.br().x - 1 - radius, b = box.br().y - 1 - radius;
    for (auto [from, to] : {std::pair{cv::Point(l, box.y), cv::Point(r, box.y)}, {cv::Point(box.br().x - 1, t), cv::Point(box.br().x - 1, b)},
                            {cv::Point(r, box.br().y - 1), cv::Point(l, box.br().y - 1)}, {cv::Point(box.x, b), cv::Point(box.x, t)}})
        if (thickness > 0) cv::line(m, from, to, 255, thickness);
    const cv::Point centres[] = {{l, t}, {r, t}, {r, b}, {l, b}};
    for (int k = 0; k < 4; ++k)
        if (thickness > 0) cv::ellipse(m, centres[k], {radius, radius}, 180 + 90 * k, 0, 90, 255, thickness);
    if (thickness < 0) {
        cv::rectangle(m, {l, box.y, r - l + 1, box.height}, 255, cv::FILLED);
        cv::rectangle(m, {box.x, t, box.width, b - t + 1}, 255, cv::FILLED);
        for (const cv::Point& c : centres) cv::circle(m, c, radius, 255, cv::FILLED);
    }
}

// A box with round corners is a quad on its sides' lines with the corners'
// radius, filled or outlined (on the stroke's centre line); a sharp box has none.
TEST(FitShapeTest, RoundedBoxesKeepTheirCornerRadius) {
    for (const int radius : {0, 6, 12, 20}) {
        SCOPED_TRACE(radius);
        const auto fit = FitShape(fixtures::OuterContour(Mask(140, 120, [&](cv::Mat& m) { RoundedBox(m, {20, 20, 100, 70}, radius, -1); })));
        ASSERT_TRUE(fit);
        ASSERT_EQ(fit->Kind, TFit::Polygon);
        ASSERT_EQ(fit->Corners.size(), 4u);
        // The contour's pixel steps lie inside the arc: the radius comes out a little large.
        EXPECT_NEAR(fit->CornerRadius, radius, radius == 0 ? 0.0 : 2.5);
    }
    const cv::Mat outlined = Mask(160, 120, [](cv::Mat& m) { RoundedBox(m, {20, 20, 120, 80}, 14, 3); });
    TClassWork work(outlined, {}, {});
    ForEachPart(outlined, {}, [&](const TPart& part) {
        cv::Mat rest = part.Bits.clone();
        FindOutlines(part.Bits, rest, part.Offset, work);
        EXPECT_LT(cv::countNonZero(rest), cv::countNonZero(part.Bits) / 10) << "the outline's pixels are cleared";
    });
    ASSERT_EQ(work.Shapes.Quads.size(), 1u);
    ASSERT_EQ(work.Shapes.QuadRadii.size(), 1u);
    EXPECT_NEAR(work.Shapes.QuadRadii[0], 14, 2.5);
    const TQuad& q = work.Shapes.Quads[0];
    EXPECT_NEAR(q.X1 + q.X2 + q.X3 + q.X4, 4 * 79.5, 4);
}

TEST(GeometryTest, LinesMeetAndPolygonsGrow) {
    EXPECT_FALSE(Intersect({{0, 0}, {1, 0}}, {{0, 5}, {1, 0}})) << "parallel";
    const auto meet = Intersect({{0, 0}, {1, 0}}, {{7, -3}, {0, 1}});
    ASSERT_TRUE(meet);
    EXPECT_NEAR(meet->x, 7, 1e-12);
    EXPECT_NEAR(meet->y, 0, 1e-12);
    const std::vector<cv::Point2d> square{{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    EXPECT_DOUBLE_EQ(PolygonArea(square), 400);
    EXPECT_DOUBLE_EQ(PolygonArea({square.rbegin(), square.rend()}), 400);
    const auto grown = OffsetPolygon(square, 2);
    const std::vector<cv::Point2d> expected{{8, 8}, {32, 8}, {32, 32}, {8, 32}};
    ASSERT_EQ(grown.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_LE(cv::norm(grown[k] - expected[k]), 1e-9) << k;
    EXPECT_DOUBLE_EQ(SegmentDistance({5, 5}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(SegmentDistance({13, 4}, {0, 0}, {10, 0}), 5) << "beyond the end";
}

// Closed outlines found on the centre line of the stroke around a hole.
struct OutlineCase {
    const char* Name;
    std::function<void(cv::Mat&)> Paint;
    size_t Quads, Circles, Lines;
    size_t Ellipses = 0;
};

class OutlineTest : public testing::TestWithParam<OutlineCase> {};

TEST_P(OutlineTest, HolesGiveOutlines) {
    const OutlineCase& c = GetParam();
    const cv::Mat mask = Mask(160, 120, c.Paint);
    TClassWork work(mask, {}, {});
    ForEachPart(mask, {}, [&](const TPart& part) {
        cv::Mat rest = part.Bits.clone();
        FindOutlines(part.Bits, rest, part.Offset, work);
        // Recorded outlines' pixels are cleared.
        if (!work.Shapes.Quads.empty() || !work.Shapes.Circles.empty()) {
            EXPECT_LT(cv::countNonZero(rest), cv::countNonZero(part.Bits) / 10);
        }
    });
    EXPECT_EQ(work.Shapes.Quads.size(), c.Quads);
    EXPECT_EQ(work.Shapes.Circles.size(), c.Circles);
    EXPECT_EQ(work.Shapes.Lines.size(), c.Lines);
    EXPECT_EQ(work.Shapes.Ellipses.size(), c.Ellipses);
    // A quad lies on the stroke's centre line: the box drawn at 20..140 x 20..100.
    for (const TQuad& q : work.Shapes.Quads)
        for (const cv::Point p : {cv::Point(q.X1, q.Y1), cv::Point(q.X2, q.Y2), cv::Point(q.X3, q.Y3), cv::Point(q.X4, q.Y4)})
            EXPECT_TRUE((std::abs(p.x - 20) <= 1 || std::abs(p.x - 140) <= 1) && (std::abs(p.y - 20) <= 1 || std::abs(p.y - 100) <= 1)) << p;
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, OutlineTest,
    testing::Values(
        OutlineCase{"box", [](cv::Mat& m) { cv::rectangle(m, {20, 20}, {140, 100}, 255, 5); }, 1, 0, 0},
        OutlineCase{"ring", [](cv::Mat& m) { cv::circle(m, {80, 60}, 40, 255, 4); }, 0, 1, 0},
        OutlineCase{"elliptic_ring", [](cv::Mat& m) { cv::ellipse(m, {80, 60}, {60, 30}, 10, 0, 360, 255, 3, cv::LINE_AA); },
                    0, 0, 0, 1},
        // Connectors that end on an ellipse leave it an ellipse.
        OutlineCase{"ellipse_touched_by_strokes", [](cv::Mat& m) {
                        cv::ellipse(m, {80, 60}, {50, 30}, 0, 0, 360, 255, 2);
                        cv::line(m, {2, 60}, {30, 60}, 255, 1);
                        cv::line(m, {80, 2}, {80, 30}, 255, 2);
                    }, 0, 0, 0, 1},
        // A box split in two is one box and its divider.
        OutlineCase{"box_with_divider", [](cv::Mat& m) {
                        cv::rectangle(m, {20, 20}, {140, 100}, 255, 3);
                        cv::line(m, {80, 20}, {80, 100}, 255, 3);
                    }, 1, 0, 1},
        // A ring wider than an outline is a filled area with a hole.
        OutlineCase{"too_wide", [](cv::Mat& m) { cv::rectangle(m, {20, 20}, {140, 100}, 255, 26); }, 0, 0, 0},
        OutlineCase{"glyph_sized_hole", [](cv::Mat& m) { cv::rectangle(m, {20, 20}, {30, 30}, 255, 3); }, 0, 0, 0},
        // Strokes that cross enclose holes, but they run on past the
        // holes' corners: no outline.
        OutlineCase{"crossing_strokes", [](cv::Mat& m) {
                        for (const int x : {50, 110}) cv::line(m, {x, 5}, {x, 115}, 255, 2);
                        for (const int y : {40, 80}) cv::line(m, {5, y}, {155, y}, 255, 2);
                    }, 0, 0, 0},
        // A box stays a box when a stroke crosses its side and ends inside
        // it (its hole split or reached into).
        OutlineCase{"box_crossed_by_a_stroke", [](cv::Mat& m) {
                        cv::rectangle(m, {20, 20}, {140, 100}, 255, 3);
                        cv::line(m, {2, 60}, {100, 60}, 255, 1);
                    }, 1, 0, 0},
        // Cut in two, it is a box and the stroke's piece inside it a line.
        OutlineCase{"box_cut_in_two_by_a_stroke", [](cv::Mat& m) {
                        cv::rectangle(m, {20, 20}, {140, 100}, 255, 3);
                        cv::line(m, {70, 5}, {90, 115}, 255, 1);
                    }, 1, 0, 1}),
    [](const testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.Name); });

TEST(OutlineTest, RingWidthIsTheStrokeWidth) {
    for (const int width : {3, 6, 10}) {
        const cv::Mat mask = Mask(160, 120, [&](cv::Mat& m) {
            cv::rectangle(m, {40, 30, 80, 60}, 255, cv::FILLED);
            cv::rectangle(m, {40 + width, 30 + width, 80 - 2 * width, 60 - 2 * width}, 0, cv::FILLED);
        });
        TFit hole;
        hole.Corners = {{40.0 + width, 30.0 + width}, {119.0 - width, 30.0 + width}, {119.0 - width, 89.0 - width}, {40.0 + width, 89.0 - width}};
        // Measured from the hole's edge pixels outward.
        hole.Corners = OffsetPolygon(hole.Corners, 1);
        EXPECT_NEAR(RingWidth(mask, hole), width, 1.0) << width;
    }
}

}  // namespace
}  // namespace shapetrace::clean

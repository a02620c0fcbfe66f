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
    // OpenCV keeps the channels in the order blue, green, red, here and in the cv::Scalar colours
    // of the scenes below. So {0, 0, 200} is a red and {200, 60, 0} a blue.
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    paint(image);
    TBitmap picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
            // RGBColor takes red first, which is channel 2 of the OpenCV pixel.
            picture.SetPixel(x, y, RGBColor(p[2], p[1], p[0]));
        }
    return picture;
}

// The way into the analysis for nearly all tests here. One thread is the default, and only the
// test of thread counts asks for others. A default TCleanParams leaves the tuning as it is, so a
// test names only the parameter it changes.
TAnalysis Clean(const TBitmap& picture, int32_t threads = 1, const TCleanParams& tuned = {}) {
    TParams params;
    params.Mode = TAnalysisMode::Clean;
    params.Threads = threads;
    params.Clean = tuned;
    return Analyse(picture, params);
}

// The shapes are copied, so the result stays valid when the analysis it came from is gone. They
// keep the order they have in the analysis.
std::vector<TDrawnShape> OfKind(const TAnalysis& a, TShapeKind kind) {
    std::vector<TDrawnShape> out;
    for (int32_t i = 0; i < a.Shapes.Count(); ++i)
        if (a.Shapes[i].Kind == kind) out.push_back(a.Shapes[i]);
    return out;
}

// Text for failure messages, one line per shape. Kinds without a branch below, such as polylines,
// texts, arcs and curves, show their name alone, and a rounded box shows only its radius.
std::string Describe(const TAnalysis& a) {
    std::string s;
    for (int32_t i = 0; i < a.Shapes.Count(); ++i) {
        const TDrawnShape& d = a.Shapes[i];
        s += KindName(d.Kind);
        std::visit(
            [&s](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                // The lambda is compiled once for each record type, and the types have different
                // fields. With if constexpr the branches for other types are dropped; a plain if
                // would not compile.
                if constexpr (std::is_same_v<R, TCircle>)
                    s += " c(" + std::to_string(r.X) + "," + std::to_string(r.Y) + ") r" + std::to_string(r.R);
                else if constexpr (std::is_same_v<R, TSegment>)
                    s += " " + std::to_string(r.X1) + "," + std::to_string(r.Y1) + " " + std::to_string(r.X2) + "," +
                         std::to_string(r.Y2);
                else if constexpr (std::is_same_v<R, TTriangle>)
                    s += " " + std::to_string(r.X1) + "," + std::to_string(r.Y1) + " " + std::to_string(r.X2) + "," +
                         std::to_string(r.Y2) + " " + std::to_string(r.X3) + "," + std::to_string(r.Y3);
                else if constexpr (std::is_same_v<R, TQuad>)
                    s += " " + std::to_string(r.X1) + "," + std::to_string(r.Y1) + " " + std::to_string(r.X2) + "," +
                         std::to_string(r.Y2) + " " + std::to_string(r.X3) + "," + std::to_string(r.Y3) + " " +
                         std::to_string(r.X4) + "," + std::to_string(r.Y4);
                else if constexpr (std::is_same_v<R, TRoundedQuad>)
                    s += " rounded r" + std::to_string(r.Radius);
                else if constexpr (std::is_same_v<R, TEllipse>)
                    s += " c(" + std::to_string(r.X) + "," + std::to_string(r.Y) + ") a" + std::to_string(r.A) + " b" +
                         std::to_string(r.B) + " @" + std::to_string(r.Angle);
            },
            d.Record);
        s += "\n";
    }
    return s;
}

// Takes plain numbers, so integer record fields and drawn points can be mixed without conversions.
double Distance(double x1, double y1, double x2, double y2) { return std::hypot(x1 - x2, y1 - y2); }

// The corners of a triangle or quad record.
std::vector<cv::Point2d> Corners(const TDrawnShape& d) {
    // Gives 3 points for a triangle and 4 for a quad. A rounded box gives the corners of the box
    // before rounding. Any other record ends in std::bad_variant_access, so callers first select
    // the kind.
    if (const auto* t = std::get_if<TTriangle>(&d.Record)) return {{double(t->X1), double(t->Y1)}, {double(t->X2), double(t->Y2)}, {double(t->X3), double(t->Y3)}};
    const auto* rounded = std::get_if<TRoundedQuad>(&d.Record);
    const auto& q = rounded ? rounded->Corners : std::get<TQuad>(d.Record);
    return {{double(q.X1), double(q.Y1)}, {double(q.X2), double(q.Y2)}, {double(q.X3), double(q.Y3)}, {double(q.X4), double(q.Y4)}};
}

// Every true corner has a found corner within `tolerance` (one to one).
void ExpectCorners(const TDrawnShape& d, std::vector<cv::Point2d> truth, double tolerance, const std::string& what) {
    // A copy to take corners out of. As the order of corners in a record is left open, each true
    // corner picks the nearest one still there.
    auto found = Corners(d);
    // Equal counts keep the loop below from running out of corners. In a helper, ASSERT leaves
    // only the helper, and the calling test goes on.
    ASSERT_EQ(found.size(), truth.size()) << what;
    for (const auto& t : truth) {
        size_t best = 0;
        for (size_t i = 1; i < found.size(); ++i)
            if (cv::norm(found[i] - t) < cv::norm(found[best] - t)) best = i;
        EXPECT_LE(cv::norm(found[best] - t), tolerance) << what << ": corner " << t;
        // Removing the match keeps two true corners from sharing one found corner, so a box
        // collapsed to a triangle or a line cannot pass.
        found.erase(found.begin() + static_cast<long>(best));
    }
}

// --- Straight strokes ------------------------------------------------------

struct StrokeCase {
    // The name becomes part of the test's name, so GoogleTest allows only letters, digits and
    // underscores in it, and it must be unique within the suite.
    const char* Name;
    cv::Point A, B;
    int Width;
    int LineType;
};

class StraightStroke : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StraightStroke, GivesOneLineAlongItsCentre) {
    const StrokeCase& c = GetParam();
    const TAnalysis a = Clean(Picture(240, 180, [&](cv::Mat& m) { cv::line(m, c.A, c.B, cv::Scalar(0, 0, 0), c.Width, c.LineType); }));
    const auto lines = OfKind(a, TShapeKind::Line);
    ASSERT_EQ(lines.size(), 1u) << Describe(a);
    // Counting all kinds as well makes sure that the stroke gave nothing besides its line, for
    // example no thin quad along its outline.
    EXPECT_EQ(a.Shapes.Count(), 1) << Describe(a);
    const auto& s = std::get<TSegment>(lines[0].Record);
    // A thick stroke has no exact end point, as its end reaches beyond the drawn one by about half
    // the width. So the margin grows with the stroke: 3 px for the hairline, 8 px for the widest.
    const double tolerance = std::max(3.0, double(c.Width));
    // A line may come back with its ends in either order. The order with the smaller sum is chosen
    // once and used for both ends, so both cannot be matched to the same drawn end.
    const double direct = Distance(s.X1, s.Y1, c.A.x, c.A.y) + Distance(s.X2, s.Y2, c.B.x, c.B.y);
    const double swapped = Distance(s.X1, s.Y1, c.B.x, c.B.y) + Distance(s.X2, s.Y2, c.A.x, c.A.y);
    const bool forward = direct <= swapped;
    EXPECT_LE(Distance(s.X1, s.Y1, forward ? c.A.x : c.B.x, forward ? c.A.y : c.B.y), tolerance) << Describe(a);
    EXPECT_LE(Distance(s.X2, s.Y2, forward ? c.B.x : c.A.x, forward ? c.B.y : c.A.y), tolerance) << Describe(a);
}

// The last case runs from column 0 to column 239 of a picture 240 wide, so neither end has
// background beyond it.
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

// What is drawn is also the truth that is expected, so a case gives its geometry only once.
struct ShapeCase {
    const char* Name;
    Kind Expected;
    std::vector<cv::Point> Corners;  // for a circle: centre, then (radius, 0)
    int Width;                       // stroke width; cv::FILLED for a filled shape
};

class FittedShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FittedShape, GivesOneShapeOnTheStrokeCentreOrBoundary) {
    const ShapeCase& c = GetParam();
    const TAnalysis a = Clean(Picture(240, 200, [&](cv::Mat& m) {
        // Outlines are drawn around their path, so the path is the stroke's centre line. Filled
        // shapes have the path as their boundary. The same corners serve as truth for both.
        if (c.Expected == Kind::Circle)
            cv::circle(m, c.Corners[0], c.Corners[1].x, cv::Scalar(0, 0, 0), c.Width, cv::LINE_AA);
        else if (c.Width == cv::FILLED)
            cv::fillPoly(m, std::vector<std::vector<cv::Point>>{c.Corners}, cv::Scalar(0, 0, 0), cv::LINE_AA);
        else
            cv::polylines(m, c.Corners, true, cv::Scalar(0, 0, 0), c.Width, cv::LINE_AA);
    }));
    // The local Kind has only the three shapes that these tests draw, and this turns it into the
    // kind of the analysis.
    const TShapeKind kind = c.Expected == Kind::Quad ? TShapeKind::Quad : c.Expected == Kind::Triangle ? TShapeKind::Triangle : TShapeKind::Circle;
    const auto found = OfKind(a, kind);
    // First the right kind, exactly once, then nothing else at all: an outline must not give both
    // its outer and its inner edge, nor four lines.
    ASSERT_EQ(found.size(), 1u) << Describe(a);
    EXPECT_EQ(a.Shapes.Count(), 1) << Describe(a);
    if (c.Expected == Kind::Circle) {
        const auto& circle = std::get<TCircle>(found[0].Record);
        EXPECT_LE(Distance(circle.X, circle.Y, c.Corners[0].x, c.Corners[0].y), 2.0) << Describe(a);
        // For a circle the second point carries the radius in x, so {{120, 100}, {60, 0}} is a
        // circle of radius 60 around (120, 100).
        EXPECT_NEAR(circle.R, c.Corners[1].x, 2.0) << Describe(a);
    } else {
        std::vector<cv::Point2d> truth(c.Corners.begin(), c.Corners.end());
        ExpectCorners(found[0], truth, 2.5, Describe(a));
    }
}

// The rectangle with a stroke of 7 px has the same truth as the one with 3 px. Its outer edge lies
// 3.5 px out on both axes, almost 5 px from the true corner, so with a tolerance of 2.5 a fit to
// the outer edge fails.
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

// --- Touched shapes ------------------------------------------------------------

// A shape that other strokes touch, cross or split, or that has a label
// inside: the shape still comes back as one shape of its kind, and each
// stroke as a line of its own (ending on the shape's outline).
struct TouchedCase {
    const char* Name;
    Painter Paint;
    Kind Expected;
    std::vector<cv::Point> Shape;  // corners; for a circle: centre, then (radius, 0)
    // Strokes expected as lines, in either direction. The count must match exactly, so strokes
    // that should give no line are left out here and noted by the case.
    std::vector<std::pair<cv::Point, cv::Point>> Lines;
    // The number of filled arrow heads in the scene, each expected as a triangle.
    size_t Triangles;
};

class TouchedShape : public ::testing::TestWithParam<TouchedCase> {};

TEST_P(TouchedShape, StaysOneShapeAndItsStrokesLines) {
    const TouchedCase& c = GetParam();
    const TAnalysis a = Clean(Picture(300, 220, c.Paint));
    if (c.Expected == Kind::Circle) {
        const auto circles = OfKind(a, TShapeKind::Circle);
        ASSERT_EQ(circles.size(), 1u) << Describe(a);
        const auto& circle = std::get<TCircle>(circles[0].Record);
        EXPECT_LE(Distance(circle.X, circle.Y, c.Shape[0].x, c.Shape[0].y), 2.0) << Describe(a);
        EXPECT_NEAR(circle.R, c.Shape[1].x, 2.0) << Describe(a);
        // Circle and quad exclude each other here: a round shape must not also come back as a
        // quad, nor a box as a circle.
        EXPECT_EQ(OfKind(a, TShapeKind::Quad).size(), 0u) << Describe(a);
    } else {
        const auto quads = OfKind(a, TShapeKind::Quad);
        ASSERT_EQ(quads.size(), 1u) << Describe(a);
        ExpectCorners(quads[0], std::vector<cv::Point2d>(c.Shape.begin(), c.Shape.end()), 2.5, Describe(a));
        EXPECT_EQ(OfKind(a, TShapeKind::Circle).size(), 0u) << Describe(a);
    }
    EXPECT_EQ(OfKind(a, TShapeKind::Triangle).size(), c.Triangles) << Describe(a);
    const auto lines = OfKind(a, TShapeKind::Line);
    // Equal counts, together with a match for each drawn line below, rule out a line broken in two
    // as well as one too many.
    ASSERT_EQ(lines.size(), c.Lines.size()) << Describe(a);
    for (const auto& [p, q] : c.Lines) {
        bool found = false;
        for (const auto& d : lines) {
            const auto& s = std::get<TSegment>(d.Record);
            // The larger of the two end distances, so both ends have to be near and a good end
            // cannot make up for a bad one.
            const double direct = std::max(Distance(s.X1, s.Y1, p.x, p.y), Distance(s.X2, s.Y2, q.x, q.y));
            const double swapped = std::max(Distance(s.X1, s.Y1, q.x, q.y), Distance(s.X2, s.Y2, p.x, p.y));
            found = found || std::min(direct, swapped) <= 4.0;
        }
        EXPECT_TRUE(found) << p << " - " << q << "\n" << Describe(a);
    }
}

// Blue, green, red: {20, 130, 250} is an orange and {120, 230, 250} a light yellow.
const cv::Scalar kBlack{0, 0, 0}, kYellow{120, 230, 250}, kOrange{20, 130, 250}, kGrey{200, 200, 200};

INSTANTIATE_TEST_SUITE_P(
    Diagrams, TouchedShape,
    ::testing::Values(
        TouchedCase{"ArrowOntoTheBox",
                    [](cv::Mat& m) {
                        cv::rectangle(m, cv::Rect(120, 60, 140, 90), kBlack, 2, cv::LINE_AA);
                        // The shaft is drawn to x = 102, 2 px into the head, whose base is at x =
                        // 100. The line is expected to end at the base, and the head's tip touches
                        // the box at x = 120, so box, head and shaft are one connected piece of
                        // ink.
                        cv::line(m, {20, 105}, {102, 105}, kBlack, 2, cv::LINE_AA);
                        cv::fillConvexPoly(m, std::vector<cv::Point>{{120, 105}, {100, 96}, {100, 114}}, kBlack, cv::LINE_AA);
                    },
                    Kind::Quad,
                    {{120, 60}, {260, 60}, {260, 150}, {120, 150}},
                    {{{20, 105}, {100, 105}}},
                    1},
        TouchedCase{"ConnectorLeavingTheBox",
                    [](cv::Mat& m) {
                        cv::rectangle(m, cv::Rect(40, 40, 120, 80), kBlack, 2, cv::LINE_AA);
                        // The connector starts on the box's right side and leaves at a slant, so
                        // the side has a thickening there that must not bend the box's corner or
                        // split the side.
                        cv::line(m, {160, 100}, {280, 190}, kBlack, 3, cv::LINE_AA);
                    },
                    Kind::Quad,
                    {{40, 40}, {160, 40}, {160, 120}, {40, 120}},
                    {{{161, 101}, {280, 190}}},
                    0},
        TouchedCase{"BoxWithTwoDividers",
                    [](cv::Mat& m) {
                        cv::rectangle(m, cv::Rect(60, 30, 180, 150), kBlack, 3, cv::LINE_AA);
                        // The dividers end on the sides, which makes three smaller boxes inside
                        // the outline. The expected result is the outer box once and two lines,
                        // not three quads.
                        cv::line(m, {61, 80}, {239, 80}, kBlack, 3, cv::LINE_AA);
                        cv::line(m, {61, 130}, {239, 130}, kBlack, 3, cv::LINE_AA);
                    },
                    Kind::Quad,
                    {{60, 30}, {240, 30}, {240, 180}, {60, 180}},
                    {{{61, 80}, {239, 80}}, {{61, 130}, {239, 130}}},
                    0},
        TouchedCase{"DividedBoxWithAnArrowIn",
                    [](cv::Mat& m) {
                        cv::rectangle(m, cv::Rect(100, 40, 160, 120), kBlack, 2, cv::LINE_AA);
                        cv::line(m, {101, 80}, {259, 80}, kBlack, 2, cv::LINE_AA);
                        // The shaft ends at y = 178, inside the head whose base is at y = 179, and
                        // the head's tip at y = 161 meets the box's lower side. So a divider and
                        // an arrow touch the same box from both sides of its outline.
                        cv::line(m, {180, 210}, {180, 178}, kBlack, 2, cv::LINE_AA);
                        cv::fillConvexPoly(m, std::vector<cv::Point>{{180, 161}, {171, 179}, {189, 179}}, kBlack, cv::LINE_AA);
                    },
                    Kind::Quad,
                    {{100, 40}, {260, 40}, {260, 160}, {100, 160}},
                    {{{101, 80}, {259, 80}}, {{180, 210}, {180, 178}}},
                    1},
        // A connector ends on the box in a filled dot that overlaps its side.
        TouchedCase{"DotOnTheBox",
                    [](cv::Mat& m) {
                        cv::rectangle(m, cv::Rect(100, 70, 120, 100), kBlack, 2, cv::LINE_AA);
                        cv::line(m, {150, 10}, {150, 62}, kBlack, 2, cv::LINE_AA);
                        // The dot spans y = 61 to 75 and covers the side at y = 70. It is expected
                        // to give no circle of its own, and the line ends at its rim, near y = 60.
                        cv::circle(m, {150, 68}, 7, kBlack, cv::FILLED, cv::LINE_AA);
                    },
                    Kind::Quad,
                    {{100, 70}, {220, 70}, {220, 170}, {100, 170}},
                    {{{150, 10}, {150, 60}}},
                    0},
        // A filled box with its outline and a label inside.
        TouchedCase{"FilledLabelledBox",
                    [](cv::Mat& m) {
                        cv::rectangle(m, cv::Rect(60, 50, 170, 100), kYellow, cv::FILLED);
                        // The fill and its outline have the same corners but different colours,
                        // and together they must give one quad, not two.
                        cv::rectangle(m, cv::Rect(60, 50, 170, 100), kBlack, 2, cv::LINE_AA);
                        // The label has straight strokes of its own, yet the case expects no
                        // lines, so its letters must not add any.
                        cv::putText(m, "node", {110, 108}, cv::FONT_HERSHEY_SIMPLEX, 0.7, kBlack, 2, cv::LINE_AA);
                    },
                    Kind::Quad,
                    {{60, 50}, {230, 50}, {230, 150}, {60, 150}},
                    {},
                    0},
        // A bar with a light grid line drawn over it.
        TouchedCase{"BarUnderAGridLine",
                    [](cv::Mat& m) {
                        // A filled cv::Rect covers x to x + width - 1, here 100 to 169 and 40 to
                        // 189, which is why the truth ends at 169 and 189.
                        cv::rectangle(m, cv::Rect(100, 40, 70, 150), kOrange, cv::FILLED);
                        // The grid line covers rows of the bar and splits its colour into two
                        // areas. They are still one quad, and the grey line is one line from end
                        // to end.
                        cv::line(m, {10, 110}, {290, 110}, kGrey, 2, cv::LINE_8);
                    },
                    Kind::Quad,
                    {{100, 40}, {169, 40}, {169, 189}, {100, 189}},
                    {{{10, 110}, {290, 110}}},
                    0},
        // A bar with a dark edge, a light grid line drawn over it that
        // cuts the edge apart.
        TouchedCase{"EdgedBarUnderAGridLine",
                    [](cv::Mat& m) {
                        cv::rectangle(m, cv::Rect(100, 40, 70, 150), kOrange, cv::FILLED);
                        // The dark edge is one pixel wide and the grid line is drawn after it, so
                        // the edge is cut on both sides of the bar while the bar's corners stay
                        // whole.
                        cv::rectangle(m, cv::Rect(100, 40, 70, 150), kBlack, 1, cv::LINE_8);
                        cv::line(m, {10, 110}, {290, 110}, kGrey, 2, cv::LINE_8);
                    },
                    Kind::Quad,
                    {{100, 40}, {169, 40}, {169, 189}, {100, 189}},
                    {{{10, 110}, {290, 110}}},
                    0},
        // A light panel, not the background, on a grey page, with rows of
        // text on it.
        TouchedCase{"LightPanelWithText",
                    [](cv::Mat& m) {
                        // The whole page is grey, so white is not the background here. A test for
                        // white as background would lose the panel.
                        m.setTo(cv::Scalar(215, 215, 215));
                        cv::rectangle(m, cv::Rect(50, 30, 200, 160), cv::Scalar(255, 255, 255), cv::FILLED);
                        // Baselines at y = 60, 88, 116, 144 and 172, all within the panel. The
                        // letters leave holes in its white area, which must not keep it from being
                        // one quad.
                        for (int row = 0; row < 5; ++row)
                            cv::putText(m, "item one", {70, 60 + 28 * row}, cv::FONT_HERSHEY_SIMPLEX, 0.5, kBlack, 1, cv::LINE_AA);
                    },
                    Kind::Quad,
                    {{50, 30}, {249, 30}, {249, 189}, {50, 189}},
                    {},
                    0},
        // A connector that ends in a small hollow dot (an arrow's head).
        TouchedCase{"ConnectorEndingInAHollowDot",
                    [](cv::Mat& m) {
                        cv::line(m, {40, 20}, {40, 110}, kBlack, 2, cv::LINE_AA);
                        // The two strokes share the corner (40, 110) and have to come back as two
                        // lines that meet there, not as one bent piece.
                        cv::line(m, {40, 110}, {200, 110}, kBlack, 2, cv::LINE_AA);
                        // The ring's left rim is at x = 207 - 6 = 201, right where the stroke
                        // ends. The line is expected to stop at the rim and not to run on to the
                        // centre.
                        cv::circle(m, {207, 110}, 6, kBlack, 2, cv::LINE_AA);
                    },
                    Kind::Circle,
                    {{207, 110}, {6, 0}},
                    {{{40, 20}, {40, 110}}, {{40, 110}, {201, 110}}},
                    0},
        // A circle that a line crosses.
        TouchedCase{"CircleCrossedByALine",
                    [](cv::Mat& m) {
                        cv::circle(m, {150, 110}, 60, kBlack, 2, cv::LINE_AA);
                        // The line passes through the circle and cuts its outline twice. The
                        // circle must survive both cuts, and the line must not be split into the
                        // parts outside and inside.
                        cv::line(m, {20, 60}, {280, 170}, kBlack, 2, cv::LINE_AA);
                    },
                    Kind::Circle,
                    {{150, 110}, {60, 0}},
                    {{{20, 60}, {280, 170}}},
                    0},
        // A light grid line of one pixel drawn across a filled bar.
        TouchedCase{"FilledBoxCrossedByALightLine",
                    [](cv::Mat& m) {
                        cv::rectangle(m, cv::Rect(100, 50, 120, 110), {14, 127, 255}, cv::FILLED);
                        // One pixel is enough to divide the box's colour into two areas, so this
                        // is the thinnest stroke that can split a shape.
                        cv::line(m, {20, 100}, {280, 100}, {190, 190, 190}, 1);
                    },
                    Kind::Quad,
                    {{100, 50}, {219, 50}, {219, 159}, {100, 159}},
                    {{{20, 100}, {280, 100}}},
                    0},
        // A plot's frame with tick marks outside it, two on its corners,
        // and light grid lines ending on its inside.
        TouchedCase{"PlotFrameWithTicks",
                    [](cv::Mat& m) {
                        // This rectangle covers x from 60 to 260 and y from 30 to 180, its last
                        // pixels included.
                        cv::rectangle(m, cv::Rect(60, 30, 201, 151), kBlack, 1);
                        // The ticks are 7 px long and start one pixel outside the frame. They are
                        // not among the expected lines, and those on the corners must not pull the
                        // frame's corners outwards.
                        for (const int x : {60, 160, 260}) cv::line(m, {x, 181}, {x, 187}, kBlack, 1);
                        for (const int y : {30, 105, 180}) cv::line(m, {53, y}, {59, y}, kBlack, 1);
                        // From y = 31 to 179 the grid lines touch the frame from inside. The
                        // middle one, at x = 160, is in line with a tick below the frame, and must
                        // still end at the frame.
                        for (const int x : {110, 160, 210}) cv::line(m, {x, 31}, {x, 179}, {200, 200, 200}, 1);
                    },
                    Kind::Quad,
                    {{60, 30}, {260, 30}, {260, 180}, {60, 180}},
                    {{{110, 31}, {110, 179}}, {{160, 31}, {160, 179}}, {{210, 31}, {210, 179}}},
                    0}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- Plot markers ---------------------------------------------------------------

// Small markers scattered as a plot draws them (alike, apart from one
// another): each gives its shape, filled, edged in black or hollow, on the
// outline's centre line, within the ground-truth scorer's tolerances
// (corners 4 px, radius 3 px): an edged marker's small face is taken for
// its edge's ink here, and the shape is its outer edge. OpenCV's
// anti-aliased fills spill a pixel beyond the path, so the fills are drawn
// sharp.
enum class Style { Filled, Edged, Hollow };

// Path is relative to the marker's centre and may hold halves of a pixel, as plotted markers
// seldom fall on whole pixels.
struct MarkerCase {
    const char* Name;
    Kind Expected;
    std::vector<cv::Point2d> Path;  // around (0, 0); for a circle: (radius, 0)
    Style Look;
};

class PlotMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(PlotMarker, GivesItsShapeWherePlotted) {
    const MarkerCase& c = GetParam();
    // Five places in no row or column. The spacing is far larger than a marker, so a found shape
    // can belong to only one of them.
    const std::vector<cv::Point2d> at = {{40, 40}, {140, 55}, {75, 130}, {190, 150}, {230, 45}};
    // OpenCV's drawing calls take coordinates with this many binary places, so 6.5 is passed as
    // 6.5 * 16 = 104. The same shift has to go to the call, or the marker lands 16 times too far
    // out.
    constexpr int shift = 4;  // sixteenths of a pixel
    const TAnalysis a = Clean(Picture(270, 200, [&](cv::Mat& m) {
        for (const cv::Point2d& p : at) {
            auto fixed = [&](const cv::Point2d& q) { return cv::Point(cv::Point2d((p + q) * (1 << shift))); };
            std::vector<cv::Point> path;
            for (const auto& q : c.Path) path.push_back(fixed(q));
            const int edge = 2;
            // A hollow marker is drawn in the fill's orange, an edged one in black around the
            // orange.
            const cv::Scalar line = c.Look == Style::Edged ? cv::Scalar(0, 0, 0) : kOrange;
            if (c.Expected == Kind::Circle) {
                // The radius is scaled like the coordinates: 3.5 px becomes 56.
                const int r = static_cast<int>(c.Path[0].x * (1 << shift));
                // The face is drawn first and the edge over it, so the edge keeps its full width
                // and covers half of it inside the path.
                if (c.Look != Style::Hollow) cv::circle(m, fixed({0, 0}), r, kOrange, cv::FILLED, cv::LINE_8, shift);
                if (c.Look != Style::Filled) cv::circle(m, fixed({0, 0}), r, line, edge, cv::LINE_AA, shift);
            } else {
                if (c.Look != Style::Hollow) cv::fillPoly(m, std::vector<std::vector<cv::Point>>{path}, kOrange, cv::LINE_8, shift);
                if (c.Look != Style::Filled) cv::polylines(m, path, true, line, edge, cv::LINE_AA, shift);
            }
        }
    }));
    const TShapeKind kind = c.Expected == Kind::Quad ? TShapeKind::Quad : c.Expected == Kind::Triangle ? TShapeKind::Triangle : TShapeKind::Circle;
    const auto found = OfKind(a, kind);
    // As many shapes of the kind as places. The loop below then only has to find one match per
    // place.
    ASSERT_EQ(found.size(), at.size()) << Describe(a);
    for (const cv::Point2d& p : at) {
        bool matched = false;
        for (const auto& d : found) {
            if (c.Expected == Kind::Circle) {
                const auto& circle = std::get<TCircle>(d.Record);
                // The centre has to be closer than the radius: 1.5 px against 3 px, since an edged
                // marker comes back as its outer edge, which is larger but has the same centre.
                matched = matched || (Distance(circle.X, circle.Y, p.x, p.y) <= 1.5 && std::abs(circle.R - c.Path[0].x) <= 3.0);
                continue;
            }
            auto corners = Corners(d);
            if (corners.size() != c.Path.size()) continue;
            bool all = true;
            for (const auto& q : c.Path) {
                double best = 1e9;
                // Distance from the true corner, moved to the marker's place, to the nearest found
                // corner. The marker counts as matched when no corner is more than 4 px off.
                for (const auto& f : corners) best = std::min(best, cv::norm(f - (p + q)));
                all = all && best <= 4.0;
            }
            matched = matched || all;
        }
        EXPECT_TRUE(matched) << p << "\n" << Describe(a);
    }
}

// Sides of 10 and 7 px, a diamond 14 px from tip to tip and a triangle 13 px wide and 12 px high.
// At these sizes a 2 px edge is a good part of the whole shape.
const std::vector<cv::Point2d> kSquare = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
const std::vector<cv::Point2d> kSmallSquare = {{-3.5, -3.5}, {3.5, -3.5}, {3.5, 3.5}, {-3.5, 3.5}};
const std::vector<cv::Point2d> kDiamond = {{0, -7}, {7, 0}, {0, 7}, {-7, 0}};
const std::vector<cv::Point2d> kTriangle = {{0, -7}, {6.5, 5}, {-6.5, 5}};

INSTANTIATE_TEST_SUITE_P(
    Plots, PlotMarker,
    ::testing::Values(MarkerCase{"FilledSquare", Kind::Quad, kSquare, Style::Filled},
                      MarkerCase{"FilledSmallSquare", Kind::Quad, kSmallSquare, Style::Filled},
                      MarkerCase{"EdgedSquare", Kind::Quad, kSquare, Style::Edged},
                      MarkerCase{"HollowSquare", Kind::Quad, kSquare, Style::Hollow},
                      MarkerCase{"FilledDiamond", Kind::Quad, kDiamond, Style::Filled},
                      MarkerCase{"EdgedDiamond", Kind::Quad, kDiamond, Style::Edged},
                      MarkerCase{"HollowDiamond", Kind::Quad, kDiamond, Style::Hollow},
                      MarkerCase{"FilledTriangle", Kind::Triangle, kTriangle, Style::Filled},
                      MarkerCase{"HollowTriangle", Kind::Triangle, kTriangle, Style::Hollow},
                      MarkerCase{"FilledCircle", Kind::Circle, {{6, 0}}, Style::Filled},
                      MarkerCase{"FilledSmallCircle", Kind::Circle, {{3.5, 0}}, Style::Filled},
                      MarkerCase{"EdgedCircle", Kind::Circle, {{6, 0}}, Style::Edged},
                      MarkerCase{"HollowCircle", Kind::Circle, {{6, 0}}, Style::Hollow}),
    [](const auto& info) { return std::string(info.param.Name); });

// Letters alike ("o" again and again, in a word or apart) are text, no
// markers; nor are the glyphs of words that hold them.
TEST(PlotMarkers, LettersGiveNoShapes) {
    // The texts hold the same letter several times, joined or with spaces, which is just what
    // makes a set of equal small shapes look like markers. Only closed kinds are checked, so the
    // letters may be reported as something else.
    for (const char* text : {"oooooo", "o o o o o", "O O O O", "eee aaa 444", "ooo ooo ooo"}) {
        const TAnalysis a = Clean(Picture(320, 120, [&](cv::Mat& m) {
            for (int row = 0; row < 3; ++row)
                cv::putText(m, text, {10, 30 + 35 * row}, cv::FONT_HERSHEY_SIMPLEX, 0.8, {0, 0, 0}, 1, cv::LINE_AA);
        }));
        EXPECT_EQ(OfKind(a, TShapeKind::Circle).size() + OfKind(a, TShapeKind::Triangle).size() + OfKind(a, TShapeKind::Quad).size(), 0u)
            << text << "\n" << Describe(a);
    }
}

// --- Crossing strokes ---------------------------------------------------------

struct DrawnLine {
    // Drawn in the order of the list, so a later line covers an earlier one where they cross.
    cv::Point A, B;
    int Width;
    cv::Scalar Colour;
};

struct CrossingCase {
    const char* Name;
    std::vector<DrawnLine> Lines;
};

class CrossingLines : public ::testing::TestWithParam<CrossingCase> {};

// Each line stays one line through the place where another crosses it or
// ends on it.
TEST_P(CrossingLines, EachStaysOneLine) {
    const CrossingCase& c = GetParam();
    const TAnalysis a = Clean(Picture(300, 220, [&](cv::Mat& m) {
        for (const DrawnLine& l : c.Lines) cv::line(m, l.A, l.B, l.Colour, l.Width, cv::LINE_AA);
    }));
    const auto found = OfKind(a, TShapeKind::Line);
    // Not an ASSERT, so that after a wrong count the loop still tells which of the drawn lines has
    // no match.
    EXPECT_EQ(found.size(), c.Lines.size()) << Describe(a);
    for (const DrawnLine& l : c.Lines) {
        // Wider strokes get a wider margin, as in the test of single strokes: 5 px for a stroke of
        // 5 px, 3 px for one of 2 px.
        const double tolerance = std::max(3.0, double(l.Width));
        bool match = false;
        for (const auto& d : found) {
            const auto& s = std::get<TSegment>(d.Record);
            const double direct = std::max(Distance(s.X1, s.Y1, l.A.x, l.A.y), Distance(s.X2, s.Y2, l.B.x, l.B.y));
            const double swapped = std::max(Distance(s.X1, s.Y1, l.B.x, l.B.y), Distance(s.X2, s.Y2, l.A.x, l.A.y));
            match = match || std::min(direct, swapped) <= tolerance;
        }
        EXPECT_TRUE(match) << l.A << " - " << l.B << "\n" << Describe(a);
    }
}

// In the first case the black line comes second and covers the other near (100, 143), so the short
// line is left in two pieces that have to be joined again. In the last case one stroke starts on
// the other's centre line, and the stroke it meets must not be cut there.
INSTANTIATE_TEST_SUITE_P(
    Junctions, CrossingLines,
    ::testing::Values(
        CrossingCase{"OtherColourCrossesAShortLine",
                     {{{100, 80}, {100, 190}, 4, {40, 110, 120}}, {{20, 200}, {190, 80}, 4, {0, 0, 0}}}},
        CrossingCase{"SameColourCross",
                     {{{30, 40}, {270, 180}, 3, {0, 0, 0}}, {{40, 190}, {260, 20}, 3, {0, 0, 0}}}},
        CrossingCase{"ThickAndThinCross",
                     {{{150, 20}, {150, 200}, 2, {0, 0, 0}}, {{80, 130}, {220, 80}, 5, {0, 0, 0}}}},
        CrossingCase{"EndsOnAStroke",
                     {{{20, 60}, {280, 60}, 4, {80, 20, 90}}, {{120, 60}, {200, 200}, 4, {80, 20, 90}}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- Noise ------------------------------------------------------------------

struct NoiseCase {
    const char* Name;
    Painter Paint;
    // Noise must neither add to these counts nor take from them. The other kinds that the test
    // checks are expected at zero.
    size_t Lines;  // what the picture really holds besides the noise
    size_t Quads;
};

// Dots of 1 to 2 px scattered by a fixed seed.
void Speckles(cv::Mat& m, int count, cv::Scalar colour, unsigned seed) {
    std::mt19937 random(seed);
    // The bounds are inclusive. The last left edge is cols - 3, so a dot of 2 px ends at cols - 2
    // and is not clipped by the picture's edge.
    std::uniform_int_distribution<int> x(0, m.cols - 3), y(0, m.rows - 3), size(1, 2);
    for (int i = 0; i < count; ++i) {
        // Size, then y, then x: separate statements, so that every compiler
        // draws the same speckles.
        const int s = size(random);
        const int top = y(random);
        const int left = x(random);
        cv::rectangle(m, cv::Rect(left, top, s, s), colour, cv::FILLED);
    }
}

// Every pixel moved by a seeded normal error of the given spread.
void Grain(cv::Mat& m, double spread, unsigned seed) {
    // The noise has negative values as well, which needs a signed type. Sixteen bits also hold the
    // sum of pixel and noise without clipping it early.
    cv::Mat noise(m.size(), CV_16SC3);
    cv::RNG random(seed);
    random.fill(noise, cv::RNG::NORMAL, 0, spread);
    cv::Mat wide;
    m.convertTo(wide, CV_16SC3);
    wide += noise;
    // Back to 8 bits with saturation: 255 + 20 becomes 255 and does not wrap round to a dark
    // value.
    wide.convertTo(m, CV_8UC3);
}

class Noise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(Noise, NeverBecomesShapes) {
    const NoiseCase& c = GetParam();
    const TAnalysis a = Clean(Picture(240, 180, c.Paint));
    EXPECT_EQ(OfKind(a, TShapeKind::Line).size(), c.Lines) << Describe(a);
    EXPECT_EQ(OfKind(a, TShapeKind::Quad).size(), c.Quads) << Describe(a);
    // Segments are the short pieces of strokes. Checking them too makes sure that dots are dropped
    // and not merely passed on as tiny strokes.
    EXPECT_EQ(OfKind(a, TShapeKind::Segment).size(), 0u) << Describe(a);
    EXPECT_EQ(OfKind(a, TShapeKind::Triangle).size() + OfKind(a, TShapeKind::Circle).size(), 0u) << Describe(a);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Noise,
    ::testing::Values(NoiseCase{"BlackSpeckles", [](cv::Mat& m) { Speckles(m, 400, {0, 0, 0}, 1); }, 0, 0},
                      NoiseCase{"ColouredSpeckles",
                                [](cv::Mat& m) {
                                    // Red dots first, then blue ones from another seed, so some
                                    // places hold both colours next to each other.
                                    Speckles(m, 200, {0, 0, 255}, 2);
                                    Speckles(m, 200, {255, 0, 0}, 3);
                                },
                                0, 0},
                      NoiseCase{"SpecklesAroundALine",
                                [](cv::Mat& m) {
                                    cv::line(m, {30, 90}, {210, 60}, {0, 0, 0}, 3, cv::LINE_AA);
                                    // The dots have the line's colour and some may touch it. The
                                    // line must still be one line, and the dots must not lengthen
                                    // it.
                                    Speckles(m, 300, {0, 0, 0}, 4);
                                },
                                1, 0},
                      NoiseCase{"GrainyFlatFills",
                                [](cv::Mat& m) {
                                    cv::rectangle(m, cv::Rect(20, 20, 90, 60), {40, 160, 40}, cv::FILLED);
                                    cv::rectangle(m, cv::Rect(130, 90, 90, 70), {200, 60, 30}, cv::FILLED);
                                    // The grain goes over the fills and the white page alike. With
                                    // a spread of 18 many pixels differ clearly from their
                                    // neighbours, and still only the two rectangles may come out.
                                    Grain(m, 18, 5);
                                },
                                0, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- Text, ink and the picture's edges --------------------------------------

// Rows of glyphs: several sizes and weights.
void TextRows(cv::Mat& m) {
    const char* rows[] = {"The quick brown fox", "jumps over 12 lazy", "dogs; HILT Mill, 1971", "wavy (curly) text!"};
    int y = 30;
    for (int i = 0; i < 4; ++i) {
        // The sizes go 0.5, 0.65, 0.8, 0.95 and the stroke widths 1, 1, 2, 2, while the two fonts
        // take turns. The baselines are at y = 30, 70, 110 and 150.
        cv::putText(m, rows[i], {10, y}, i % 2 ? cv::FONT_HERSHEY_SIMPLEX : cv::FONT_HERSHEY_DUPLEX, 0.5 + 0.15 * i,
                    {0, 0, 0}, 1 + i / 2, cv::LINE_AA);
        y += 40;
    }
}

// Text kept as strokes (--text strokes): its letters are short strokes.
TEST(CleanText, GlyphRowsGiveShortStrokesAndNoLongLines) {
    TCleanParams strokes;
    // Only in this mode do letters come back as strokes that can be measured here.
    strokes.Text = TTextMode::Strokes;
    const TAnalysis a = Clean(Picture(320, 180, TextRows), 1, strokes);
    // Pieces are counted the same way whether they stand alone or in a chain: a polyline of n
    // points counts as n - 1.
    size_t pieces = OfKind(a, TShapeKind::Segment).size();
    for (const auto& d : OfKind(a, TShapeKind::Polyline)) {
        const auto& p = std::get<TPolyline>(d.Record).Points;
        pieces += p.size() - 1;
        for (size_t k = 1; k < p.size(); ++k) EXPECT_LT(Distance(p[k - 1].X, p[k - 1].Y, p[k].X, p[k].Y), 20.0) << Describe(a);
    }
    // A lower bound, since the limits on length below and above would also hold if the text gave
    // no strokes at all.
    EXPECT_GT(pieces, 40u);
    for (const auto& d : OfKind(a, TShapeKind::Line)) {
        const auto& s = std::get<TSegment>(d.Record);
        // A letter's straight stem may become a line, but one of 30 px or more would have to run
        // through several letters.
        EXPECT_LT(Distance(s.X1, s.Y1, s.X2, s.Y2), 30.0) << Describe(a);
    }
    for (const auto& d : OfKind(a, TShapeKind::Segment)) {
        const auto& s = std::get<TSegment>(d.Record);
        EXPECT_LT(Distance(s.X1, s.Y1, s.X2, s.Y2), 20.0) << Describe(a);
    }
}

// Bold words have thick blobs on thin strokes like arrows' heads, but no
// shafts: they give no triangles.
TEST(CleanText, BoldWordsGiveNoArrowHeads) {
    const TAnalysis a = Clean(Picture(200, 80, [](cv::Mat& m) {
        // A font with serifs in a wide stroke, so that thick and thin parts meet in the same
        // letter.
        cv::putText(m, "EDw", {20, 50}, cv::FONT_HERSHEY_COMPLEX, 1.0, {0, 0, 0}, 3, cv::LINE_AA);
    }));
    EXPECT_EQ(OfKind(a, TShapeKind::Triangle).size(), 0u) << Describe(a);
}

// A diagram-like scene with a bit of everything, some of it cut by the
// picture's edges.
void Scene(cv::Mat& m) {
    cv::rectangle(m, cv::Rect(20, 20, 130, 60), {0, 0, 0}, 2, cv::LINE_AA);
    cv::putText(m, "Label 12", {40, 58}, cv::FONT_HERSHEY_SIMPLEX, 0.6, {0, 0, 0}, 1, cv::LINE_AA);
    cv::putText(m, "wavy (curly) text!", {10, 125}, cv::FONT_HERSHEY_DUPLEX, 0.7, {0, 0, 0}, 2, cv::LINE_AA);
    // The head's sides are a tenth of the arrow's length, about 13 px. The head is open, two
    // strokes and no filled triangle.
    cv::arrowedLine(m, {160, 50}, {250, 140}, {0, 0, 0}, 2, cv::LINE_AA, 0, 0.1);
    cv::circle(m, {300, 60}, 35, {0, 0, 200}, 3, cv::LINE_AA);
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{{{200, 230}, {260, 170}, {330, 235}}}, {0, 140, 0}, cv::LINE_AA);
    // Starts 20 px left of the picture and ends below it, so in a picture 250 high only 60 x 70 px
    // of it are seen.
    cv::rectangle(m, cv::Rect(-20, 180, 80, 80), {200, 40, 40}, cv::FILLED);
    // Drawn from 0 to 300 degrees only, an open curve and not a whole ellipse.
    cv::ellipse(m, {120, 200}, {50, 20}, 15, 0, 300, {0, 0, 0}, 3, cv::LINE_AA);
    // Lies in row 249 and ends in column 339, the last ones of the 340 x 250 picture that the
    // tests use for this scene.
    cv::line(m, {150, 249}, {339, 249}, {90, 90, 90}, 1, cv::LINE_8);
}

// Graph drawings' ellipse nodes (outlines with connectors ending on them)
// and a filled ellipse become ellipses; a disc stays a circle.
TEST(CleanEllipses, OutlinesAndAreasOfThatShapeAreEllipses) {
    const TBitmap picture = Picture(360, 240, [](cv::Mat& m) {
        cv::ellipse(m, {90, 60}, {54, 27}, 0, 0, 360, {0, 0, 0}, 2, cv::LINE_AA);
        cv::ellipse(m, {260, 70}, {60, 30}, 0, 0, 360, {0, 0, 0}, 2, cv::LINE_AA);
        // Starts at the lowest point of the first ellipse, 60 + 27 = 87, so the connector touches
        // the outline.
        cv::line(m, {90, 87}, {90, 150}, {0, 0, 0}, 2, cv::LINE_AA);
        cv::ellipse(m, {120, 190}, {45, 25}, 30, 0, 360, {200, 60, 0}, cv::FILLED, cv::LINE_AA);
        // The disc has the colour of the filled ellipse next to it, so only the form can tell them
        // apart.
        cv::circle(m, {290, 190}, 30, {200, 60, 0}, cv::FILLED, cv::LINE_AA);
    });
    const TAnalysis a = Clean(picture);
    struct Truth {
        double x, y, a, b, angle;
    };
    const std::vector<Truth> truth = {{90, 60, 54, 27, 0}, {260, 70, 60, 30, 0}, {120, 190, 45, 25, 30}};
    const std::vector<TDrawnShape> ellipses = OfKind(a, TShapeKind::Ellipse);
    ASSERT_EQ(ellipses.size(), truth.size()) << Describe(a);
    for (const Truth& t : truth) {
        bool found = false;
        for (const TDrawnShape& d : ellipses) {
            const TEllipse& e = std::get<TEllipse>(d.Record);
            // Ellipses are paired with the truth by their centres, and one that belongs to another
            // node is passed over.
            if (std::hypot(e.X - t.x, e.Y - t.y) > 2) continue;
            found = true;
            EXPECT_NEAR(e.A, t.a, 2) << Describe(a);
            EXPECT_NEAR(e.B, t.b, 2) << Describe(a);
            // Half a turn leaves an ellipse as it was, so -150, 30 and 210 degrees are the same
            // position. Adding 180 and taking the rest turns all three into 30.
            EXPECT_NEAR(std::fmod(e.Angle + 180, 180), t.angle, 3) << Describe(a);
        }
        EXPECT_TRUE(found) << t.x << "," << t.y << "\n" << Describe(a);
    }
    // Exactly one circle, so the disc is found and none of the ellipses is reported as a circle as
    // well.
    EXPECT_EQ(OfKind(a, TShapeKind::Circle).size(), 1u) << Describe(a);
}

// --- Nodes of flowcharts ---------------------------------------------------------

// The outline of a box centred at c with half sides a and b, corners rounded
// with r, turned by `degrees`: points a pixel or so apart.
std::vector<cv::Point> RoundedBoxOutline(cv::Point2d c, double a, double b, double r, double degrees) {
    const double t = degrees * CV_PI / 180;
    std::vector<cv::Point> out;
    // The centres of the four corner arcs, in the order in which the angle u goes round. For half
    // sides 70 and 40 with a radius of 6 they are at 64 and 34 from the middle.
    const cv::Point2d centres[] = {{a - r, b - r}, {r - a, b - r}, {r - a, r - b}, {a - r, r - b}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= 16; ++i) {
            // Corner k covers the quarter turn from k * 90 degrees, both ends included, which
            // gives 17 points. The straight sides need no points: the drawing call joins the end
            // of one arc to the start of the next.
            const double u = CV_PI / 2 * (k + i / 16.0);
            const cv::Point2d p = centres[k] + r * cv::Point2d(std::cos(u), std::sin(u));
            // Turned around the box's centre first, then moved to c. As y runs down, positive
            // degrees turn clockwise on the screen.
            out.emplace_back(static_cast<int>(std::lround(c.x + p.x * std::cos(t) - p.y * std::sin(t))),
                             static_cast<int>(std::lround(c.y + p.x * std::sin(t) + p.y * std::cos(t))));
        }
    return out;
}

struct NodeCase {
    const char* Name;
    Painter Paint;
    TShapeKind Kind;  // Quad (with a radius, or none for 0) or Ellipse
    // For an ellipse the first point is the centre and the second holds the longer semi-axis in x
    // and the shorter in y.
    std::vector<cv::Point2d> Truth;  // the box's corners; an ellipse's centre and semi-axes
    double Radius;
};

// A node's label in its outline's colour or, on a fill, in black.
void Label(cv::Mat& m, cv::Point at, const cv::Scalar& colour) {
    cv::putText(m, "n12", at, cv::FONT_HERSHEY_SIMPLEX, 0.6, colour, 1, cv::LINE_AA);
}

// An edge coming down onto a node's top at (x, y), ending in a filled box
// (an arrowhead of that shape) that touches it.
void EdgeOnto(cv::Mat& m, int x, int y, const cv::Scalar& colour) {
    cv::line(m, {x, 5}, {x, y - 14}, colour, 2, cv::LINE_AA);
    // The head covers the 14 rows just above y, and the line ends at its top, so line, head and
    // the node's outline form one connected piece in one colour.
    cv::rectangle(m, cv::Rect(x - 7, y - 14, 14, 14), colour, cv::FILLED, cv::LINE_AA);
}

class FlowchartNode : public ::testing::TestWithParam<NodeCase> {};

// Rounded boxes, outlined or filled, upright or turned, with a label inside
// or an edge's filled head ending on them, are one quad with their corners'
// radius (on the stroke's centre line); a sharp box has none; an ellipse
// node with a label is an ellipse.
TEST_P(FlowchartNode, IsOneShapeOfItsKind) {
    const NodeCase& c = GetParam();
    const TAnalysis a = Clean(Picture(260, 200, c.Paint));
    // The shapes of the kind around the node's centre (an arrowhead may be
    // a quad of its own).
    cv::Point2d centre = c.Truth[0];
    // Corners 0 and 2 lie opposite each other, also in a turned box, so halfway between them is
    // the centre.
    if (c.Kind == TShapeKind::Quad) centre = (c.Truth[0] + c.Truth[2]) * 0.5;
    std::vector<TDrawnShape> found;
    for (const TDrawnShape& d : OfKind(a, c.Kind)) {
        cv::Point2d at(0, 0);
        if (const auto* e = std::get_if<TEllipse>(&d.Record))
            at = {e->X, e->Y};
        else
            for (const cv::Point2d& p : Corners(d)) at += p * 0.25;
        // Keeps the head of an edge out of the count. It is a box too, but lies about 37 px above
        // the middle of its node.
        if (cv::norm(at - centre) <= 10) found.push_back(d);
    }
    ASSERT_EQ(found.size(), 1u) << Describe(a);
    if (c.Kind == TShapeKind::Ellipse) {
        const TEllipse& e = std::get<TEllipse>(found[0].Record);
        EXPECT_LE(Distance(e.X, e.Y, c.Truth[0].x, c.Truth[0].y), 2.0) << Describe(a);
        // Which of A and B is the longer axis is left open, so they are compared by size.
        EXPECT_NEAR(std::max(e.A, e.B), c.Truth[1].x, 2.0) << Describe(a);
        EXPECT_NEAR(std::min(e.A, e.B), c.Truth[1].y, 2.0) << Describe(a);
        return;
    }
    ExpectCorners(found[0], c.Truth, 2.5, Describe(a));
    const auto* rounded = std::get_if<TRoundedQuad>(&found[0].Record);
    // Radius 0 asks for a plain quad record. A rounded one, even with a tiny radius, means that
    // the stroke's own soft corners were taken for rounding.
    if (c.Radius == 0) {
        EXPECT_EQ(rounded, nullptr) << Describe(a);
        return;
    }
    ASSERT_NE(rounded, nullptr) << Describe(a);
    // The radius is that of the stroke's centre line. The outer edge of a 3 px stroke would have
    // 1.5 px more.
    EXPECT_NEAR(rounded->Radius, c.Radius, 2.0) << Describe(a);
}

const cv::Scalar kNavy{110, 20, 20}, kSky{235, 206, 135};

// In the turned case 0.906 and 0.423 are the cosine and sine of 25 degrees. The truth is the sharp
// box with half sides 60 and 35, turned by hand in the same way as the outline. The cases reach
// from a radius of 6 to 25 and from strokes of 1 px to 5 px.
INSTANTIATE_TEST_SUITE_P(
    Nodes, FlowchartNode,
    ::testing::Values(
        NodeCase{"OutlinedSmallRadius",
                 [](cv::Mat& m) { cv::polylines(m, RoundedBoxOutline({130, 100}, 70, 40, 6, 0), true, kNavy, 2, cv::LINE_AA); },
                 TShapeKind::Quad, {{60, 60}, {200, 60}, {200, 140}, {60, 140}}, 6},
        NodeCase{"OutlinedHairlineLargeRadius",
                 [](cv::Mat& m) { cv::polylines(m, RoundedBoxOutline({130, 100}, 70, 40, 25, 0), true, kNavy, 1, cv::LINE_AA); },
                 TShapeKind::Quad, {{60, 60}, {200, 60}, {200, 140}, {60, 140}}, 25},
        NodeCase{"OutlinedWithALabel",
                 [](cv::Mat& m) {
                     cv::polylines(m, RoundedBoxOutline({130, 100}, 60, 30, 12, 0), true, kNavy, 3, cv::LINE_AA);
                     // The label has the outline's colour, so it belongs to the same colour as the
                     // box and only its place sets it apart.
                     Label(m, {112, 106}, kNavy);
                 },
                 TShapeKind::Quad, {{70, 70}, {190, 70}, {190, 130}, {70, 130}}, 12},
        NodeCase{"OutlinedTurned",
                 [](cv::Mat& m) { cv::polylines(m, RoundedBoxOutline({130, 100}, 60, 35, 14, 25), true, kNavy, 2, cv::LINE_AA); },
                 TShapeKind::Quad,
                 {{130 + 60 * 0.906 - 35 * 0.423, 100 + 60 * 0.423 + 35 * 0.906},
                  {130 - 60 * 0.906 - 35 * 0.423, 100 - 60 * 0.423 + 35 * 0.906},
                  {130 - 60 * 0.906 + 35 * 0.423, 100 - 60 * 0.423 - 35 * 0.906},
                  {130 + 60 * 0.906 + 35 * 0.423, 100 + 60 * 0.423 - 35 * 0.906}},
                 14},
        NodeCase{"FilledWithALabel",
                 [](cv::Mat& m) {
                     // Filled in one colour, so the rounding can be read only from the area's
                     // boundary.
                     cv::fillPoly(m, std::vector<std::vector<cv::Point>>{RoundedBoxOutline({130, 100}, 60, 30, 10, 0)}, kSky, cv::LINE_AA);
                     Label(m, {112, 106}, {0, 0, 0});
                 },
                 TShapeKind::Quad, {{70, 70}, {190, 70}, {190, 130}, {70, 130}}, 10},
        NodeCase{"OutlinedWithAnEdgeOntoIt",
                 [](cv::Mat& m) {
                     cv::polylines(m, RoundedBoxOutline({130, 110}, 60, 30, 12, 0), true, kNavy, 2, cv::LINE_AA);
                     // The box's top is at 110 - 30 = 80, where the head ends. The flat head hides
                     // a piece of the top side, and the side must still be straight and the radius
                     // unchanged.
                     EdgeOnto(m, 130, 80, kNavy);
                 },
                 TShapeKind::Quad, {{70, 80}, {190, 80}, {190, 140}, {70, 140}}, 12},
        NodeCase{"EllipseWithALabelAndAnEdge",
                 [](cv::Mat& m) {
                     // The top of this ellipse is at 115 - 35 = 80, so the edge below lands on it
                     // as it does on the box in the case before.
                     cv::ellipse(m, {130, 115}, {60, 35}, 0, 0, 360, kNavy, 5, cv::LINE_AA);
                     Label(m, {112, 121}, kNavy);
                     EdgeOnto(m, 130, 80, kNavy);
                 },
                 TShapeKind::Ellipse, {{130, 115}, {60, 35}}, 0},
        NodeCase{"SharpBoxWithALabel",
                 [](cv::Mat& m) {
                     cv::rectangle(m, cv::Rect(70, 70, 120, 60), kNavy, 2, cv::LINE_AA);
                     Label(m, {112, 106}, kNavy);
                 },
                 TShapeKind::Quad, {{70, 70}, {190, 70}, {190, 130}, {70, 130}}, 0},
        NodeCase{"ThickSharpBox",
                 [](cv::Mat& m) { cv::rectangle(m, cv::Rect(70, 70, 120, 60), kNavy, 5, cv::LINE_AA); },
                 TShapeKind::Quad, {{70, 70}, {190, 70}, {190, 130}, {70, 130}}, 0},
        NodeCase{"FilledSharpBoxWithALabel",
                 [](cv::Mat& m) {
                     // Filled without an outline, it covers 70 to 189 and 70 to 129, and the truth
                     // names these last pixels.
                     cv::rectangle(m, cv::Rect(70, 70, 120, 60), kSky, cv::FILLED, cv::LINE_AA);
                     Label(m, {112, 106}, {0, 0, 0});
                 },
                 TShapeKind::Quad, {{70, 70}, {189, 70}, {189, 129}, {70, 129}}, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Share of points along a -> b within 2 px of a pixel that is not white.
double InkShare(const cv::Mat& ink, cv::Point2d a, cv::Point2d b) {
    // One sample per pixel of length and at least one step, so that equal points do not divide by
    // zero. For a == b both samples are the same pixel and the share is 0 or 1.
    const int steps = std::max(1, static_cast<int>(cv::norm(b - a)));
    int on = 0;
    for (int i = 0; i <= steps; ++i) {
        const cv::Point2d p = a + (b - a) * (double(i) / steps);
        const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
        // Samples outside the picture count as not on ink and lower the share. The range test must
        // come first, as at() does not check its position in a release build.
        if (x >= 0 && y >= 0 && x < ink.cols && y < ink.rows && ink.at<uint8_t>(y, x)) ++on;
    }
    // Both ends are sampled, which makes steps + 1 points.
    return double(on) / (steps + 1);
}

TEST(CleanScene, EveryShapeLiesOnInkInsideThePicture) {
    const TBitmap picture = Picture(340, 250, Scene);
    const TAnalysis a = Clean(picture);
    cv::Mat ink(picture.Height(), picture.Width(), CV_8U);
    // Anything that is not pure white is ink, so the soft grey edges of the drawing count as well.
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) ink.at<uint8_t>(y, x) = picture.Pixel(x, y) != clWhite ? 255 : 0;
    // Grows the ink by 2 px on each side. This is the margin that InkShare allows; the function
    // itself looks only at single pixels.
    cv::dilate(ink, ink, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
    const auto inside = [&](cv::Point2d p) { return p.x >= 0 && p.y >= 0 && p.x < picture.Width() && p.y < picture.Height(); };
    // Without a shape the loop below would pass without checking anything.
    ASSERT_GT(a.Shapes.Count(), 0);
    for (const TDrawnShape& d : a.Shapes) {
        const std::string what = Describe(a);
        if (const auto* c = std::get_if<TCircle>(&d.Record)) {
            EXPECT_TRUE(inside({c->X, c->Y})) << what;
            int on = 0;
            for (int i = 0; i < 90; ++i) {
                const double t = 2 * CV_PI * i / 90;
                // Each of the 90 points around the circle is tested by itself, by giving it as
                // both ends.
                on += InkShare(ink, {c->X + c->R * std::cos(t), c->Y + c->R * std::sin(t)},
                               {c->X + c->R * std::cos(t), c->Y + c->R * std::sin(t)}) > 0;
            }
            // Up to 10 of the 90 points may miss the ink, where something else cuts the outline.
            EXPECT_GE(on, 80) << what;
        } else if (const auto* l = std::get_if<TPolyline>(&d.Record)) {
            for (size_t k = 1; k < l->Points.size(); ++k) {
                const cv::Point2d from(l->Points[k - 1].X, l->Points[k - 1].Y), to(l->Points[k].X, l->Points[k].Y);
                EXPECT_TRUE(inside(from) && inside(to)) << what;
                // Short pieces of a curve may cut a bend, so a fifth of the samples may lie off
                // the ink.
                EXPECT_GE(InkShare(ink, from, to), 0.8) << what;
            }
        } else if (const auto* e = std::get_if<TEllipse>(&d.Record)) {
            EXPECT_TRUE(inside({e->X, e->Y})) << what;
        } else if (const auto* curve = std::get_if<TCurve>(&d.Record)) {
            // Each cubic piece's points at every tenth of its parameter.
            const auto& q = curve->Points;
            // Cubic pieces share their end points: one piece has 4 points, two have 7, so the
            // count is always one more than a multiple of 3. The loop below steps by 3 on this
            // ground.
            ASSERT_EQ(q.size() % 3, 1u) << what;
            for (size_t k = 0; k + 3 < q.size(); k += 3)
                for (int i = 0; i <= 10; ++i) {
                    const double t = i / 10.0, u = 1 - t;
                    // The cubic Bezier formula, with weights that add up to 1. At t = 0 it gives
                    // the piece's first point and at t = 1 its last.
                    const cv::Point2d p = u * u * u * cv::Point2d(q[k].X, q[k].Y) + 3 * u * u * t * cv::Point2d(q[k + 1].X, q[k + 1].Y) +
                                          3 * u * t * t * cv::Point2d(q[k + 2].X, q[k + 2].Y) + t * t * t * cv::Point2d(q[k + 3].X, q[k + 3].Y);
                    EXPECT_TRUE(inside(p)) << what;
                    EXPECT_GT(InkShare(ink, p, p), 0) << what;
                }
        } else if (const auto* arc = std::get_if<TArc>(&d.Record)) {
            for (int i = 0; i <= 10; ++i) {
                // Start and End are in degrees, and the points divide the sweep between them into
                // ten equal steps.
                const double t = (arc->Start + (arc->End - arc->Start) * i / 10.0) * CV_PI / 180;
                const cv::Point2d p(arc->X + arc->R * std::cos(t), arc->Y + arc->R * std::sin(t));
                EXPECT_TRUE(inside(p)) << what;
                EXPECT_GT(InkShare(ink, p, p), 0) << what;
            }
        } else if (const auto* t = std::get_if<TText>(&d.Record)) {
            // A text block's box holds ink (its glyphs), its corners inside.
            EXPECT_TRUE(inside({double(t->Box.X1), double(t->Box.Y1)}) && inside({double(t->Box.X3), double(t->Box.Y3)}))
                << what;
            // A cv::Rect made from two points leaves out the second, so 1 is added to keep the
            // box's last row and column.
            EXPECT_GT(cv::countNonZero(ink(cv::Rect(cv::Point(t->Box.X1, t->Box.Y1), cv::Point(t->Box.X3 + 1, t->Box.Y3 + 1)))), 0)
                << what;
        } else if (const auto* s = std::get_if<TSegment>(&d.Record)) {
            EXPECT_TRUE(inside({double(s->X1), double(s->Y1)}) && inside({double(s->X2), double(s->Y2)})) << what;
            // A line claims to be straight from end to end and has to lie on ink almost
            // throughout. Other segments are short, and for them a single pixel off is already a
            // large share.
            EXPECT_GE(InkShare(ink, {double(s->X1), double(s->Y1)}, {double(s->X2), double(s->Y2)}),
                      d.Kind == TShapeKind::Line ? 0.97 : 0.8)
                << what;
        } else {
            const auto corners = Corners(d);
            double area = 0;
            for (size_t k = 0; k < corners.size(); ++k) {
                const auto& p = corners[k];
                const auto& q = corners[(k + 1) % corners.size()];
                EXPECT_TRUE(inside(p)) << what;
                EXPECT_GE(InkShare(ink, p, q), 0.9) << what;
                // Adds up to twice the area, with a sign that depends on the direction of the
                // corners, hence the absolute value below. It shows shapes folded flat, whose
                // sides would all lie on ink.
                area += p.x * q.y - q.x * p.y;
            }
            EXPECT_GE(std::abs(area) / 2, 1.0) << what;
        }
    }
    // The scene's outlined box, triangle and circle are found as such.
    EXPECT_GE(OfKind(a, TShapeKind::Quad).size(), 1u) << Describe(a);
    // Just one, so neither the arrow's open head nor a letter is taken for a triangle.
    EXPECT_EQ(OfKind(a, TShapeKind::Triangle).size(), 1u) << Describe(a);
    EXPECT_EQ(OfKind(a, TShapeKind::Circle).size(), 1u) << Describe(a);
}

// --- The run ----------------------------------------------------------------

TEST(CleanRun, ResultIsTheSameForEveryThreadCount) {
    const TBitmap picture = Picture(340, 250, Scene);
    const TAnalysis one = Clean(picture, 1);
    EXPECT_EQ(one.Mode, TAnalysisMode::Clean);
    // The shapes are compared in their order too, so work that ends in another order on several
    // threads must not show in the result.
    for (const int32_t threads : {2, 3, 0}) {
        const TAnalysis many = Clean(picture, threads);
        EXPECT_TRUE(many.Shapes == one.Shapes) << threads;
        EXPECT_TRUE(many.Drawing == one.Drawing) << threads;
        EXPECT_EQ(many.Regions.size(), one.Regions.size()) << threads;
    }
}

// First a whole run that records its reports, then one that is asked to stop before it begins.
TEST(CleanRun, ReportsEachClassAndStopsOnRequest) {
    const TBitmap picture = Picture(340, 250, Scene);
    TParams params;
    params.Mode = TAnalysisMode::Clean;
    std::vector<TRunProgress> reports;
    TProgress progress{[&](const TRunProgress& p) { reports.push_back(p); }};
    const TAnalysis a = Analyse(picture, params, &progress);
    // Each class handed out and drawn (the background only handed out), the
    // end, and how far a long class has got now and then.
    ASSERT_GE(reports.size(), 2 * a.Regions.size());
    // Reports may repeat a value but must not go back, or a progress bar would jump.
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].Overall, reports[i - 1].Overall) << i;
    EXPECT_EQ(reports.back().PixelsDone, reports.back().PixelsTotal);
    // All pixels of the picture count, the background's included.
    EXPECT_EQ(reports.back().PixelsTotal, 340 * 250);

    std::stop_source stop;
    // Requested before the start, so the outcome does not depend on timing. The run has to end
    // with the exception and not with a partial result.
    stop.request_stop();
    EXPECT_THROW(Analyse(picture, params, nullptr, stop.get_token()), ECancelled);
}

TEST(CleanRun, PlainPicturesGiveTheBackgroundOnly) {
    // The first element is written as a pair because it gives the list its type; the others can
    // then be plain braces. One pixel and one row are sizes at which a search among neighbours has
    // nothing on some sides.
    for (const auto& [w, h] : {std::pair{1, 1}, {64, 1}, {40, 30}}) {
        const TAnalysis a = Clean(TBitmap(w, h));
        EXPECT_EQ(a.Regions.size(), 1u);
        EXPECT_EQ(a.Shapes.Count(), 0);
        EXPECT_TRUE(a.Drawing == TBitmap(w, h));
    }
    // No rows means no pixels, so there is not even a background class. The width is still
    // reported.
    const TAnalysis none = Clean(TBitmap(5, 0));
    EXPECT_EQ(none.Width, 5);
    EXPECT_TRUE(none.Regions.empty());
}

// --- Parameters -----------------------------------------------------------------

struct ParamCase {
    const char* Name;
    Painter Paint;
    TCleanParams Tuned;
    // Turns an analysis into the one number that the parameter is expected to change.
    std::function<size_t(const TAnalysis&)> Count;
    size_t AtDefaults, WhenTuned;
};

// GoogleTest finds this by the argument's type and prints the name; otherwise it would print the
// bytes of the struct for each case.
void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.Name; }

size_t Shapes(const TAnalysis& a) { return static_cast<size_t>(a.Shapes.Count()); }
size_t Lines(const TAnalysis& a) { return OfKind(a, TShapeKind::Line).size(); }
// Counts the background's class too, so a picture with two fills gives 3.
size_t Classes(const TAnalysis& a) { return a.Regions.size(); }

// A gently wavy stroke: 2.5 px either side of a straight line.
void Wave(cv::Mat& m) {
    std::vector<cv::Point> points;
    // One wave is 2 * pi * 14, about 88 px, so the stroke swings up and down twice over its 180
    // px.
    for (int x = 10; x <= 190; ++x) points.emplace_back(x, 40 + static_cast<int>(std::lround(2.5 * std::sin(x / 14.0))));
    cv::polylines(m, points, false, cv::Scalar(0, 0, 0), 3, cv::LINE_8);
}

class CleanParameter : public ::testing::TestWithParam<ParamCase> {};

TEST_P(CleanParameter, ChangesWhatItGoverns) {
    const ParamCase& c = GetParam();
    const TBitmap picture = Picture(200, 100, c.Paint);
    // Both runs use the same picture and differ in one parameter, so a change in the count can
    // come only from it.
    const TAnalysis defaults = Clean(picture), tuned = Clean(picture, 1, c.Tuned);
    EXPECT_EQ(c.Count(defaults), c.AtDefaults) << Describe(defaults);
    EXPECT_EQ(c.Count(tuned), c.WhenTuned) << Describe(tuned);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanParameter,
    ::testing::Values(
        // A 3 x 12 dash (36 px) beside a line: a stroke, dropped as a speck
        // with a speck size of 40.
        ParamCase{"SpeckSize",
                  [](cv::Mat& m) {
                      cv::line(m, {10, 20}, {180, 20}, cv::Scalar(0, 0, 0), 3);
                      // Lies 50 px below the line, too far away to be taken as a part of it.
                      cv::rectangle(m, cv::Rect(100, 70, 12, 3), cv::Scalar(0, 0, 0), cv::FILLED);
                  },
                  {.SpeckSize = 40}, Shapes, 2, 1},
        // A stroke 60 px long is a line, not with a shortest line of 80.
        ParamCase{"ShortestLine", [](cv::Mat& m) { cv::line(m, {40, 50}, {100, 50}, cv::Scalar(0, 0, 0), 3); },
                  {.ShortestLine = 80}, Lines, 1, 0},
        // A wavy stroke stays a stroke; with a wide tolerance it is one line.
        ParamCase{"Straightness", Wave, {.Straightness = 4}, Lines, 0, 1},
        // Two reds 60 apart are two classes, one when classes lie 250 apart.
        ParamCase{"ColourDistance",
                  [](cv::Mat& m) {
                      cv::rectangle(m, cv::Rect(20, 20, 60, 60), cv::Scalar(0, 0, 200), cv::FILLED);
                      // Differs from the first fill only in green, 60 against 0. With the
                      // background this makes 3 classes, and 2 when the fills are taken as one
                      // colour.
                      cv::rectangle(m, cv::Rect(120, 20, 60, 60), cv::Scalar(0, 60, 200), cv::FILLED);
                  },
                  {.ColourDistance = 250}, Classes, 3, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CleanRun, ParametersOutOfTheirRangesAreRefused) {
    const TBitmap picture(8, 8);
    // NaN is in the list because it is neither below nor above any bound, so a check that only
    // rejects smaller and larger values would let it through.
    for (const TCleanParams& wrong : {TCleanParams{.SpeckSize = 0}, TCleanParams{.ShortestLine = std::nan("")},
                                      TCleanParams{.Straightness = 0}, TCleanParams{.ColourDistance = 1000}})
        EXPECT_THROW(Clean(picture, 1, wrong), std::invalid_argument);
    try {
        // One above the upper bound, which shows that the limit itself is 1000000. The message
        // must name the parameter, its range and the value given.
        Clean(picture, 1, {.SpeckSize = 1000001});
        FAIL() << "not refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the clean parameter speck_size must be from 1 to 1000000, not 1000001");
    }
}

TEST(CleanRun, JsonNamesTheParametersGivenOtherValues) {
    const TBitmap picture = Picture(60, 40, [](cv::Mat& m) { cv::line(m, {5, 20}, {55, 20}, cv::Scalar(0, 0, 0), 3); });
    // With default values the settings are left out altogether.
    EXPECT_EQ(ExportJson(Clean(picture)).find("settings"), std::string::npos);
    // Two of the parameters are changed, and only these may appear, in a fixed order. The search
    // includes the line breaks and indents, so it also pins the layout around them.
    const std::string tuned = ExportJson(Clean(picture, 1, {.SpeckSize = 20, .Straightness = 0.25}));
    EXPECT_NE(tuned.find("\"mode\": \"clean\",\n  \"settings\": {\"speck_size\": 20, \"straightness\": 0.25},\n"),
              std::string::npos)
        << tuned;
}

TEST(CleanRun, LightDashesAreOneLineMarkedDashedInJsonAndSvg) {
    const TAnalysis a = Clean(Picture(200, 60, [](cv::Mat& m) {
        // Dashes start at x = 20, 33 and so on up to 163, which makes 12 of them, each 8 px long
        // and 13 px from the next start.
        for (int x = 20; x + 8 <= 180; x += 13) cv::line(m, {x, 30}, {x + 8, 30}, cv::Scalar(200, 200, 200), 2);
    }));
    const auto lines = OfKind(a, TShapeKind::Line);
    ASSERT_EQ(lines.size(), 1u) << Describe(a);
    // The dashes must be joined and the gaps remembered, as both exports below depend on this
    // flag.
    EXPECT_TRUE(lines[0].Dashed);
    EXPECT_NE(ExportJson(a).find("\"dashed\": true"), std::string::npos);
    EXPECT_NE(ExportSvg(a).find("stroke-dasharray"), std::string::npos);
}

TEST(CleanRun, PixelsThatDoNotMatchTheSizeAreRefused) {
    TBitmap picture(8, 8);
    // The size says 8 x 8 = 64 pixels, but only 10 are left. The mismatch must be refused before
    // any row is read by its computed position.
    picture.Pixels().resize(10);
    EXPECT_THROW(Clean(picture), EInvalidGraphic);
}

}  // namespace
}  // namespace shapetrace

/*
 * Tests the scoring of found shapes against known true ones, and then uses that scoring to hold
 * whole detection methods to minimum figures. Small builders make true and found shapes by hand,
 * and tables of cases feed them to the matcher and the pixel counters. Generated scenes are
 * checked for repeatability and for truth that lies on the ink, since the floors mean nothing if
 * the truth is wrong. Truth files are read from temporary folders, and the tests on rendered
 * pictures run when an environment variable names their folder.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "InkCoverage.h"
#include "Methods.h"
#include "Scenes.h"
#include "Score.h"
#include "Truth.h"

namespace groundtruth {
namespace {

using shapetrace::TShapeKind;
using shapetrace::TDrawnShape;

// The braces follow TrueShape's field order: kind, points, centre, radius, width, then a flag.
// Fields past these keep their defaults, and the builders further down set them by name.
TrueShape TrueLine(double x1, double y1, double x2, double y2, int width = 1) {
    return TrueShape{TrueKind::Line, {{x1, y1}, {x2, y2}}, {}, 0, width, false};
}
// Elements of a braced list are evaluated left to right, so corners.size() is read before the next
// element moves the vector away. Any count other than three becomes a quad, with no check for
// four.
TrueShape TruePolygon(std::vector<cv::Point2d> corners, int width = 1) {
    return TrueShape{corners.size() == 3 ? TrueKind::Triangle : TrueKind::Quad, std::move(corners), {}, 0, width,
                     false};
}
TrueShape TrueCircle(double x, double y, double r) { return TrueShape{TrueKind::Circle, {}, {x, y}, r, 1, false}; }

// Kind and record are set separately and must be paired by the caller. A TSegment goes with both
// Line and Segment, and a Quad holds either a TQuad or a TRoundedQuad, so neither field alone
// tells what was found.
TDrawnShape Found(TShapeKind kind, decltype(TDrawnShape::Record) record) {
    TDrawnShape shape;
    shape.Kind = kind;
    shape.Record = record;
    return shape;
}
TDrawnShape FoundLine(int x1, int y1, int x2, int y2) {
    return Found(TShapeKind::Line, shapetrace::TSegment{x1, y1, x2, y2});
}
TDrawnShape FoundQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return Found(TShapeKind::Quad, shapetrace::TQuad{x1, y1, x2, y2, x3, y3, x4, y4});
}
TDrawnShape FoundTriangle(int x1, int y1, int x2, int y2, int x3, int y3) {
    return Found(TShapeKind::Triangle, shapetrace::TTriangle{x1, y1, x2, y2, x3, y3});
}
TDrawnShape FoundCircle(float x, float y, float r) { return Found(TShapeKind::Circle, shapetrace::TCircle{x, y, r}); }

// Corners go around the square in order. The quad cases start elsewhere or turn the other way and
// still match, but swapping two corners makes a bow tie, which must not.
const std::vector<cv::Point2d> kSquare{{0, 0}, {50, 0}, {50, 50}, {0, 50}};

// One row of a matching table. The three counts are for Kind alone, so a found shape of another
// kind adds no false positive. Name becomes part of the test's name, so it must be unique in its
// table and hold just letters, digits and underscores.
struct MatchCase {
    const char* Name;
    TrueKind Kind;
    std::vector<TrueShape> Truth;
    std::vector<TDrawnShape> Found;
    int64_t TruePositives, FalsePositives, FalseNegatives;
};

class MatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, CountsMatchesOneToOne) {
    const MatchCase& c = GetParam();
    const KindCounts counts = MatchKind(c.Kind, c.Truth, c.Found);
    EXPECT_EQ(counts.TruePositives, c.TruePositives);
    EXPECT_EQ(counts.FalsePositives, c.FalsePositives);
    EXPECT_EQ(counts.FalseNegatives, c.FalseNegatives);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTest,
    testing::Values(
        MatchCase{"line_exact", TrueKind::Line, {TrueLine(10, 10, 100, 10)}, {FoundLine(10, 10, 100, 10)}, 1, 0, 0},
        MatchCase{"line_reversed", TrueKind::Line, {TrueLine(10, 10, 100, 10)}, {FoundLine(100, 10, 10, 10)}, 1, 0, 0},
        MatchCase{"line_within_3px", TrueKind::Line, {TrueLine(10, 10, 100, 10)}, {FoundLine(12, 12, 97, 10)}, 1, 0,
                  0},
        MatchCase{"line_just_outside", TrueKind::Line, {TrueLine(10, 10, 100, 10)}, {FoundLine(14, 10, 100, 10)}, 0,
                  1, 1},
        MatchCase{"wide_line_within_width", TrueKind::Line, {TrueLine(10, 10, 100, 10, 6)},
                  {FoundLine(16, 10, 100, 10)}, 1, 0, 0},
        MatchCase{"wide_line_beyond_width", TrueKind::Line, {TrueLine(10, 10, 100, 10, 6)},
                  {FoundLine(17, 10, 100, 10)}, 0, 1, 1},
        MatchCase{"one_found_per_truth", TrueKind::Line, {TrueLine(10, 10, 100, 10)},
                  {FoundLine(10, 10, 100, 10), FoundLine(11, 10, 100, 10)}, 1, 1, 0},
        // The found line at y = 13 is nearer B but also within reach of A; B
        // goes to its exact match, so both truths are found.
        MatchCase{"closest_pairs_first", TrueKind::Line, {TrueLine(10, 10, 100, 10), TrueLine(10, 14, 100, 14)},
                  {FoundLine(10, 13, 100, 13), FoundLine(10, 14, 100, 14)}, 2, 0, 0},
        MatchCase{"stroke_is_not_a_line", TrueKind::Line, {TrueLine(10, 10, 100, 10)},
                  {Found(TShapeKind::Segment, shapetrace::TSegment{10, 10, 100, 10})}, 0, 0, 1},
        MatchCase{"quad_exact", TrueKind::Quad, {TruePolygon(kSquare)}, {FoundQuad(0, 0, 50, 0, 50, 50, 0, 50)}, 1, 0,
                  0},
        MatchCase{"quad_other_start", TrueKind::Quad, {TruePolygon(kSquare)}, {FoundQuad(50, 50, 0, 50, 0, 0, 50, 0)},
                  1, 0, 0},
        MatchCase{"quad_other_direction", TrueKind::Quad, {TruePolygon(kSquare)},
                  {FoundQuad(0, 0, 0, 50, 50, 50, 50, 0)}, 1, 0, 0},
        MatchCase{"quad_wrong_cyclic_order", TrueKind::Quad, {TruePolygon(kSquare)},
                  {FoundQuad(0, 0, 50, 50, 50, 0, 0, 50)}, 0, 1, 1},
        MatchCase{"quad_corner_within_4px", TrueKind::Quad, {TruePolygon(kSquare)},
                  {FoundQuad(0, 0, 54, 0, 50, 50, 0, 50)}, 1, 0, 0},
        MatchCase{"quad_corner_just_outside", TrueKind::Quad, {TruePolygon(kSquare)},
                  {FoundQuad(0, 0, 55, 0, 50, 50, 0, 50)}, 0, 1, 1},
        MatchCase{"wide_quad_corner_within_width", TrueKind::Quad, {TruePolygon(kSquare, 6)},
                  {FoundQuad(0, 0, 55, 0, 50, 50, 0, 50)}, 1, 0, 0},
        MatchCase{"triangle_any_order", TrueKind::Triangle, {TruePolygon({{0, 0}, {60, 0}, {30, 40}})},
                  {FoundTriangle(30, 40, 0, 0, 60, 0)}, 1, 0, 0},
        MatchCase{"triangle_corner_outside", TrueKind::Triangle, {TruePolygon({{0, 0}, {60, 0}, {30, 40}})},
                  {FoundTriangle(0, 0, 60, 0, 30, 45)}, 0, 1, 1},
        MatchCase{"quad_is_not_a_triangle", TrueKind::Triangle, {TruePolygon({{0, 0}, {60, 0}, {30, 40}})},
                  {FoundQuad(0, 0, 60, 0, 30, 40, 30, 40)}, 0, 0, 1},
        MatchCase{"circle_within_3px", TrueKind::Circle, {TrueCircle(100, 100, 30)}, {FoundCircle(102, 102, 32.5f)},
                  1, 0, 0},
        MatchCase{"circle_radius_outside", TrueKind::Circle, {TrueCircle(100, 100, 30)},
                  {FoundCircle(100, 100, 33.5f)}, 0, 1, 1},
        MatchCase{"circle_centre_outside", TrueKind::Circle, {TrueCircle(100, 100, 30)}, {FoundCircle(103, 102, 30)},
                  0, 1, 1}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.Name); });

// Radius holds the half axis a and MinorRadius b, with the angle in degrees, the unit cv::ellipse
// takes when the outline test draws this shape.
TrueShape TrueEllipse(double x, double y, double a, double b, double angle) {
    TrueShape shape{TrueKind::Ellipse, {}, {x, y}, a, 1, false};
    shape.MinorRadius = b;
    shape.Angle = angle;
    return shape;
}
// Angles are in degrees and End is kept above Start, so an arc across zero runs past 360: 350 to
// 420 covers 70 degrees.
TrueShape TrueArc(double x, double y, double r, double start, double end) {
    TrueShape shape{TrueKind::Arc, {}, {x, y}, r, 1, false};
    shape.Start = start;
    shape.End = end;
    return shape;
}
// Points are the corners of the box before rounding, and Radius is that of the corner arcs. With
// kSquare and radius 10 the arcs are centred on (10, 10), (40, 10), (40, 40) and (10, 40).
TrueShape TrueRounded(std::vector<cv::Point2d> corners, double radius) {
    return TrueShape{TrueKind::Rounded, std::move(corners), {}, radius, 1, false};
}
TrueShape TrueCurve(std::vector<cv::Point2d> points) { return TrueShape{TrueKind::Curve, std::move(points), {}, 0, 1, false}; }
// Two opposite corners become four, in the same order as FoundText gives them, so true and found
// boxes can be written alike in the tables.
TrueShape TrueText(double x0, double y0, double x1, double y1, std::vector<std::string> words = {}) {
    TrueShape shape{TrueKind::Text, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {}, 0, 1, false};
    shape.Words = std::move(words);
    return shape;
}
// One ellipse can be written in several ways, and the cases ask for all of them to match. Angles
// repeat after 180 degrees, so 2 and 179 are 3 apart, and half axes 40, 20 at 30 degrees are the
// same curve as 20, 40 at 120.
TDrawnShape FoundEllipse(float x, float y, float a, float b, float angle) {
    return Found(TShapeKind::Ellipse, shapetrace::TEllipse{x, y, a, b, angle});
}
// A found arc may be given a full turn away from the true one: -8 to 58 is 352 to 418, which is 2
// degrees from each end of 350 to 420.
TDrawnShape FoundArc(float x, float y, float r, float start, float end) {
    return Found(TShapeKind::Arc, shapetrace::TArc{x, y, r, start, end});
}
// The box is kSquare and just the radius varies. Its kind is Quad, so the record type is what sets
// it apart from a sharp quad.
TDrawnShape FoundRounded(float radius) {
    return Found(TShapeKind::Quad, shapetrace::TRoundedQuad{{0, 0, 50, 0, 50, 50, 0, 50}, radius});
}
TDrawnShape FoundPolyline(std::vector<shapetrace::TPointF> points) {
    return Found(TShapeKind::Polyline, shapetrace::TPolyline{std::move(points), false});
}
// Text boxes match by overlap over union, with one half as the limit. A found box 51 wide inside a
// true one of 100, both 20 high, gives 0.51 and matches; 49 wide gives 0.49 and does not.
TDrawnShape FoundText(int x0, int y0, int x1, int y1, std::vector<std::string> words = {}) {
    return Found(TShapeKind::Text, shapetrace::TText{{x0, y0, x1, y0, x1, y1, x0, y1}, std::move(words)});
}

// A curve along y = 0, so the y of a found point is its distance: 1.9 matches and 2.1 does not. A
// curve that stops at x = 97 leaves the true end 3 px away and fails. An unmatched Curve counts as
// a false positive, but an unmatched polyline does not.
const std::vector<cv::Point2d> kStraight{{0, 0}, {100, 0}};

// Each new kind's tolerance, just inside and just outside.
INSTANTIATE_TEST_SUITE_P(
    NewKinds, MatchTest,
    testing::Values(
        MatchCase{"ellipse_within_3px", TrueKind::Ellipse, {TrueEllipse(100, 100, 40, 20, 30)},
                  {FoundEllipse(102, 102, 42.9f, 17.1f, 30)}, 1, 0, 0},
        MatchCase{"ellipse_axis_outside", TrueKind::Ellipse, {TrueEllipse(100, 100, 40, 20, 30)},
                  {FoundEllipse(100, 100, 43.5f, 20, 30)}, 0, 1, 1},
        MatchCase{"ellipse_centre_outside", TrueKind::Ellipse, {TrueEllipse(100, 100, 40, 20, 30)},
                  {FoundEllipse(103, 102, 40, 20, 30)}, 0, 1, 1},
        MatchCase{"ellipse_angle_within_5", TrueKind::Ellipse, {TrueEllipse(100, 100, 40, 20, 30)},
                  {FoundEllipse(100, 100, 40, 20, 34.5f)}, 1, 0, 0},
        MatchCase{"ellipse_angle_outside", TrueKind::Ellipse, {TrueEllipse(100, 100, 40, 20, 30)},
                  {FoundEllipse(100, 100, 40, 20, 35.5f)}, 0, 1, 1},
        MatchCase{"ellipse_half_turn_same", TrueKind::Ellipse, {TrueEllipse(100, 100, 40, 20, 2)},
                  {FoundEllipse(100, 100, 40, 20, 179)}, 1, 0, 0},
        MatchCase{"ellipse_axes_swapped", TrueKind::Ellipse, {TrueEllipse(100, 100, 40, 20, 30)},
                  {FoundEllipse(100, 100, 20, 40, 120)}, 1, 0, 0},
        MatchCase{"nearly_round_any_angle", TrueKind::Ellipse, {TrueEllipse(100, 100, 30, 28, 0)},
                  {FoundEllipse(100, 100, 30, 28, 60)}, 1, 0, 0},
        MatchCase{"circle_is_not_an_ellipse", TrueKind::Ellipse, {TrueEllipse(100, 100, 30, 28, 0)},
                  {FoundCircle(100, 100, 29)}, 0, 0, 1},
        MatchCase{"arc_within", TrueKind::Arc, {TrueArc(100, 100, 30, 10, 100)}, {FoundArc(102, 102, 32, 14, 96)}, 1,
                  0, 0},
        MatchCase{"arc_end_outside", TrueKind::Arc, {TrueArc(100, 100, 30, 10, 100)}, {FoundArc(100, 100, 30, 10, 106)},
                  0, 1, 1},
        MatchCase{"arc_radius_outside", TrueKind::Arc, {TrueArc(100, 100, 30, 10, 100)},
                  {FoundArc(100, 100, 33.5f, 10, 100)}, 0, 1, 1},
        MatchCase{"arc_across_zero", TrueKind::Arc, {TrueArc(100, 100, 30, 350, 420)}, {FoundArc(100, 100, 30, -8, 58)},
                  1, 0, 0},
        MatchCase{"rounded_radius_within", TrueKind::Rounded, {TrueRounded(kSquare, 10)}, {FoundRounded(12.5f)}, 1, 0,
                  0},
        MatchCase{"rounded_radius_outside", TrueKind::Rounded, {TrueRounded(kSquare, 10)}, {FoundRounded(13.5f)}, 0, 1,
                  1},
        MatchCase{"sharp_quad_is_not_rounded", TrueKind::Rounded, {TrueRounded(kSquare, 10)},
                  {FoundQuad(0, 0, 50, 0, 50, 50, 0, 50)}, 0, 0, 1},
        MatchCase{"curve_within_2px", TrueKind::Curve, {TrueCurve(kStraight)},
                  {Found(TShapeKind::Curve, shapetrace::TCurve{{{0, 1.9f}, {33, 1.9f}, {66, 1.9f}, {100, 1.9f}}})}, 1, 0,
                  0},
        MatchCase{"curve_beyond_2px", TrueKind::Curve, {TrueCurve(kStraight)},
                  {Found(TShapeKind::Curve, shapetrace::TCurve{{{0, 2.1f}, {33, 2.1f}, {66, 2.1f}, {100, 2.1f}}})}, 0, 1,
                  1},
        MatchCase{"curve_cut_short", TrueKind::Curve, {TrueCurve(kStraight)},
                  {Found(TShapeKind::Curve, shapetrace::TCurve{{{0, 0}, {30, 0}, {60, 0}, {97, 0}}})}, 0, 1, 1},
        // A curve's middle bulging 2.5 px away: its ends alone would match.
        MatchCase{"curve_bulging", TrueKind::Curve, {TrueCurve(kStraight)},
                  {FoundPolyline({{0, 0}, {50, 2.5f}, {100, 0}})}, 0, 0, 1},
        MatchCase{"polyline_follows_curve", TrueKind::Curve, {TrueCurve({{0, 0}, {50, 10}, {100, 0}})},
                  {FoundPolyline({{0, 1}, {50, 11}, {100, 1}}), FoundPolyline({{0, 90}, {100, 90}})}, 1, 0, 0},
        MatchCase{"text_iou_above_half", TrueKind::Text, {TrueText(0, 0, 100, 20)}, {FoundText(0, 0, 51, 20)}, 1, 0, 0},
        MatchCase{"text_iou_below_half", TrueKind::Text, {TrueText(0, 0, 100, 20)}, {FoundText(0, 0, 49, 20)}, 0, 1,
                  1}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.Name); });

// A found rounded box that matched a true quad is a quad, not an extra
// rounded box; one that matched nothing is an extra rounded box only.
TEST(ScoreSceneTest, RoundedBoxesBeforeQuads) {
    Scene scene;
    scene.Picture = cv::Mat(200, 200, CV_8UC3, cv::Scalar::all(255));
    scene.Ink = cv::Mat(200, 200, CV_8U, cv::Scalar(0));
    scene.Shapes = {TruePolygon(kSquare)};
    // The lambda holds the scene by reference, so the change of scene.Shapes further down is
    // scored without building it again. The blank ink doubles as the drawn mask, as the pixel
    // figures play no part here.
    const auto score = [&](std::vector<TDrawnShape> found) { return ScoreScene(scene, found, scene.Ink); };
    // A radius of 2 on a sharp square: the corners fit the true quad, so the box must count there
    // and leave no false positive among the rounded ones.
    const SceneScore onQuad = score({FoundRounded(2)});
    EXPECT_EQ(onQuad.Of(TrueKind::Quad).TruePositives, 1);
    EXPECT_EQ(onQuad.Of(TrueKind::Rounded).FalsePositives, 0);
    // This box lies 100 px from the true square in both directions, so it matches nothing.
    // Counting it under both kinds would punish one mistake twice.
    const SceneScore astray = score({Found(TShapeKind::Quad, shapetrace::TRoundedQuad{{100, 100, 150, 100, 150, 150, 100, 150}, 8})});
    EXPECT_EQ(astray.Of(TrueKind::Quad).FalsePositives, 0);
    EXPECT_EQ(astray.Of(TrueKind::Rounded).FalsePositives, 1);
    scene.Shapes = {TrueRounded(kSquare, 10)};
    const SceneScore rounded = score({FoundRounded(9)});
    EXPECT_EQ(rounded.Of(TrueKind::Rounded).TruePositives, 1);
    EXPECT_EQ(rounded.Of(TrueKind::Quad).FalsePositives, 0);
}

// Words count where the found box carries words: each true word read once.
TEST(ScoreSceneTest, CountsWordsReadExactly) {
    // The true list holds "node" twice but it was read once, so it scores one. "I2" with a letter
    // is not "12", as a word must be equal in full. The next line shows that order does not
    // matter.
    EXPECT_EQ(WordsReadExactly({"node", "12", "node"}, {"node", "I2", "x"}), 1);
    EXPECT_EQ(WordsReadExactly({"a", "b"}, {"b", "a"}), 2);
    Scene scene;
    scene.Picture = cv::Mat(100, 200, CV_8UC3, cv::Scalar::all(255));
    scene.Ink = cv::Mat(100, 200, CV_8U, cv::Scalar(0));
    // The first box reads "Total:" rightly and "B" for "8", giving one word out of two. "Label" is
    // left out of the true words because its found box carries none, though the box itself still
    // counts as a match.
    scene.Shapes = {TrueText(0, 0, 100, 20, {"Total:", "8"}), TrueText(0, 50, 100, 70, {"Label"})};
    const SceneScore score =
        ScoreScene(scene, {FoundText(0, 0, 100, 20, {"Total:", "B"}), FoundText(0, 50, 100, 70)}, scene.Ink);
    EXPECT_EQ(score.Of(TrueKind::Text).TruePositives, 2);
    EXPECT_EQ(score.WordsTrue, 2);  // the second box read no words
    EXPECT_EQ(score.WordsRead, 1);
    EXPECT_EQ(score.FoundObjects, 2);
    EXPECT_EQ(score.TrueObjects, 2);
    EXPECT_EQ(score.ScenesWithin, 1);
}

TEST(KindCountsTest, FiguresOfEmptyAndPartialCounts) {
    // With nothing true and nothing found there is no figure to give, so F1 is NaN and not 0. A
    // total with no shapes of a kind therefore cannot pass a floor by accident.
    EXPECT_TRUE(std::isnan(KindCounts{}.F1()));
    // The order is true positives, false positives, false negatives. Nothing was there to find, so
    // recall would be 0 / 0, yet F1 must still be 0 and not NaN.
    const KindCounts onlyFound{0, 2, 0};
    EXPECT_EQ(onlyFound.Precision(), 0.0);
    EXPECT_EQ(onlyFound.F1(), 0.0);
    const KindCounts some{2, 1, 1};
    EXPECT_DOUBLE_EQ(some.Precision(), 2.0 / 3);
    EXPECT_DOUBLE_EQ(some.Recall(), 2.0 / 3);
    EXPECT_DOUBLE_EQ(some.F1(), 2.0 / 3);
}

// Ink: one row of pixels, y = 50, x = 0..59, in a 100 x 100 picture.
struct OffInkCase {
    const char* Name;
    shapetrace::TSegment Line;
    bool Off;
};

class OffInkTest : public testing::TestWithParam<OffInkCase> {};

TEST_P(OffInkTest, FarFromInkOverMoreThanThirtyPercent) {
    cv::Mat ink(100, 100, CV_8U, cv::Scalar(0));
    cv::line(ink, {0, 50}, {59, 50}, cv::Scalar(255));
    cv::Mat paper, distance;
    // The distance transform measures to the nearest zero pixel, so the ink has to be turned into
    // zeros first. On the mask itself it would give the distance to paper.
    cv::bitwise_not(ink, paper);
    // The precise mask gives exact distances. The cases sit right at the limit, 3 px beside the
    // ink against 4, where an approximate mask could tip the answer.
    cv::distanceTransform(paper, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    EXPECT_EQ(OffInk(GetParam().Line, distance), GetParam().Off);
}

// Points up to 3 px from ink still count as on it, so past the ink's end at x = 59 the far points
// begin at x = 63. A line to 79 has 17 of 80 far, about 21 percent, and passes; one to 99 has 37
// of 100 and is off. Points outside the picture count as far.
INSTANTIATE_TEST_SUITE_P(Cases, OffInkTest,
                         testing::Values(OffInkCase{"on_ink", {0, 50, 59, 50}, false},
                                         OffInkCase{"three_px_beside", {0, 53, 59, 53}, false},
                                         OffInkCase{"four_px_beside", {0, 54, 59, 54}, true},
                                         OffInkCase{"a_fifth_beyond", {0, 50, 79, 50}, false},
                                         OffInkCase{"over_a_third_beyond", {0, 50, 99, 50}, true},
                                         OffInkCase{"outside_the_picture", {-50, 50, -10, 50}, true}),
                         [](const testing::TestParamInfo<OffInkCase>& info) { return std::string(info.param.Name); });

TEST(InkCoverageTest, CountsPixelsWithinTwoPixels) {
    // One row: ink at x = 0, drawn at x = 2 (within reach) and x = 3 (not).
    const std::vector<uint8_t> ink{1, 0, 0, 0, 0, 0, 0}, drawn{0, 0, 1, 1, 0, 0, 0};
    // The last two arguments are width and height of the flat pixel lists. The counts go both
    // ways: drawn pixels near ink give precision, 1 of 2 here, and ink pixels near a drawn one
    // give recall, 1 of 1.
    const auto counts = shapetrace::bench::InkCoverage(ink, drawn, 7, 1);
    EXPECT_EQ(counts.Drawn, 2);
    EXPECT_EQ(counts.DrawnNearInk, 1);
    EXPECT_EQ(counts.Ink, 1);
    EXPECT_EQ(counts.InkNearDrawn, 1);
}

// Which ink the found shapes explain, on a 200 x 200 page: a filled box
// (rows and columns 20..80), a hollow box (120..180, 1 px) with a blob of
// "letters" inside (140..160, 145..155), and a 7 px wide stroke along
// y = 100 (97..103) from x = 20 to 180. Every case counts the explained
// ink pixels in one of the three, of its ink.
struct ExplainedCase {
    // One row of the table: the shapes given to ExplainedInk, the window to count in, and the
    // share expected there. The window matters because the page's other ink would water the share
    // down.
    const char* Name;
    std::vector<TDrawnShape> Found;
    cv::Rect Where;
    double Share;  // of the ink in Where, explained
};

class ExplainedInkTest : public testing::TestWithParam<ExplainedCase> {};

cv::Mat ExplainedPage() {
    cv::Mat ink(200, 200, CV_8U, cv::Scalar(0));
    // A cv::Rect leaves out its far edge, so 61 wide from 20 covers columns 20 to 80, the corners
    // the found shapes use.
    cv::rectangle(ink, cv::Rect(20, 20, 61, 61), cv::Scalar(255), cv::FILLED);
    cv::rectangle(ink, cv::Rect(120, 120, 61, 61), cv::Scalar(255), 1);
    cv::rectangle(ink, cv::Rect(140, 145, 21, 11), cv::Scalar(255), cv::FILLED);
    cv::rectangle(ink, cv::Rect(20, 97, 161, 7), cv::Scalar(255), cv::FILLED);
    return ink;
}

TEST_P(ExplainedInkTest, CountsWhatTheShapesExplain) {
    const ExplainedCase& c = GetParam();
    const cv::Mat ink = ExplainedPage();
    const cv::Mat explained = ExplainedInk(ink, c.Found);
    // Both counts use the same window, which must hold some ink or the division fails. The 0.01
    // leaves room for pixels along rounded corners.
    EXPECT_NEAR(double(cv::countNonZero(explained(c.Where))) / cv::countNonZero(ink(c.Where)), c.Share, 0.01);
}

// Each window takes in one piece of ink and no other. The filled box's ends at row 85, above the
// stroke at 97, and the stroke's ends at row 109, above the hollow box at 120.
const cv::Rect kFilledBox(15, 15, 71, 71), kLetters(140, 145, 21, 11), kStroke(15, 90, 171, 20);

// The rounded box loses about 0.215 x 36 = 7.7 pixels at each corner, some 31 of the 3721 in the
// box, hence 0.99. A line on the stroke's top row claims rows 97 to 99 of its seven, hence 3 / 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExplainedInkTest,
    testing::Values(
        // A filled box found as its outline claims its fill.
        ExplainedCase{"filled_box_as_quad", {FoundQuad(20, 20, 80, 20, 80, 80, 20, 80)}, kFilledBox, 1.0},
        ExplainedCase{"filled_box_as_rounded", {Found(TShapeKind::Quad, shapetrace::TRoundedQuad{{20, 20, 80, 20, 80, 80, 20, 80}, 6})},
                      kFilledBox, 0.99},
        // A hollow box claims its outline, not the letters inside it.
        ExplainedCase{"hollow_box_leaves_letters", {FoundQuad(120, 120, 180, 120, 180, 180, 120, 180)}, kLetters, 0.0},
        ExplainedCase{"text_box_claims_letters", {FoundText(138, 143, 162, 157)}, kLetters, 1.0},
        // A stroke's line claims the ink within its half width + 1 px.
        ExplainedCase{"thick_line_whole", {FoundLine(20, 100, 180, 100)}, kStroke, 1.0},
        ExplainedCase{"line_along_the_edge", {FoundLine(20, 97, 180, 97)}, kStroke, 3.0 / 7},
        ExplainedCase{"polyline_open", {FoundPolyline({{20, 100}, {100, 100}, {180, 100}})}, kStroke, 1.0},
        ExplainedCase{"nothing_found", {}, kStroke, 0.0}),
    [](const testing::TestParamInfo<ExplainedCase>& info) { return std::string(info.param.Name); });

// Pixel precision leaves out the paper along a text box's outline, not the
// shapes drawn on it; pixel recall counts the ink inside the text box.
TEST(ScoreSceneTest, TextBoxesClaimTheirInkNotTheirOutline) {
    Scene scene;
    scene.Picture = cv::Mat(100, 200, CV_8UC3, cv::Scalar::all(255));
    scene.Ink = cv::Mat(100, 200, CV_8U, cv::Scalar(0));
    // Nothing is drawn within 10 px of these 600 pixels, so a recall of 1.0 is reached just when
    // the text box accounts for the ink inside it.
    cv::rectangle(scene.Ink, cv::Rect(20, 40, 60, 10), cv::Scalar(255), cv::FILLED);  // the "letters"
    cv::line(scene.Ink, {0, 30}, {199, 30}, cv::Scalar(255));  // a line the box's top lies on
    const std::vector<TDrawnShape> found{FoundText(10, 30, 90, 60), FoundLine(0, 30, 199, 30)};
    // The drawn mask is made from the same found list that is scored, as a method's own drawing
    // would be, and so it holds the box's outline as well as the line.
    const SceneScore score = ScoreScene(scene, found, DrawnMask(scene.Ink.size(), found));
    EXPECT_EQ(score.Pixels.Recall(), 1.0);
    // The line's pixels and the two of the box's sides beside it; the
    // box's others left out.
    EXPECT_EQ(score.Pixels.Drawn, 202);
    EXPECT_EQ(score.Pixels.DrawnNearInk, 202);
}

// Outlines found by contour tracing of a drawn shape are classified as that
// shape, close enough to match it.
struct OutlineCase {
    // A true shape that the test both draws and expects back. The polygons have width 0 because
    // they are filled and their points lie on the edge itself.
    const char* Name;
    TrueShape Truth;
};

class OutlineTest : public testing::TestWithParam<OutlineCase> {};

TEST_P(OutlineTest, ClassifiesTracedShape) {
    const TrueShape& truth = GetParam().Truth;
    cv::Mat mask(240, 240, CV_8U, cv::Scalar(0));
    if (truth.Kind == TrueKind::Circle) {
        cv::circle(mask, truth.Center, static_cast<int>(truth.Radius), cv::Scalar(255), cv::FILLED);
    } else if (truth.Kind == TrueKind::Ellipse) {
        cv::ellipse(mask, cv::Point(truth.Center), cv::Size(cvRound(truth.Radius), cvRound(truth.MinorRadius)),
                    truth.Angle, 0, 360, cv::Scalar(255), cv::FILLED);
    } else if (truth.Kind == TrueKind::Line) {
        cv::line(mask, truth.Points[0], truth.Points[1], cv::Scalar(255), truth.Width);
    } else {
        // Whatever is not a circle, ellipse or line is filled as a polygon. cv::fillConvexPoly
        // wants a convex outline, so a new case with a dent needs another way of drawing.
        std::vector<cv::Point> corners(truth.Points.begin(), truth.Points.end());
        cv::fillConvexPoly(mask, corners, cv::Scalar(255));
    }
    std::vector<std::vector<cv::Point>> contours;
    // CHAIN_APPROX_NONE keeps each border pixel, so ShapeOfOutline gets the dense outline of a
    // real trace and has to find the corners itself.
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    // The two ASSERTs stop the test before contours[0] or *shape is used on nothing, which an
    // EXPECT would let happen.
    ASSERT_EQ(contours.size(), 1u);
    const auto shape = ShapeOfOutline(std::vector<cv::Point2f>(contours[0].begin(), contours[0].end()));
    ASSERT_TRUE(shape.has_value());
    // Matching by the true kind checks class and position at once: a disc classified as an ellipse
    // gives 0 here, just like one in the wrong place.
    EXPECT_EQ(MatchKind(truth.Kind, {truth}, {*shape}).TruePositives, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineTest,
    testing::Values(OutlineCase{"rectangle", TruePolygon({{20, 20}, {120, 20}, {120, 80}, {20, 80}}, 0)},
                    OutlineCase{"triangle", TruePolygon({{30, 200}, {200, 190}, {90, 40}}, 0)},
                    OutlineCase{"disc", TrueCircle(120, 120, 60)},
                    OutlineCase{"turned_ellipse", TrueEllipse(120, 120, 80, 40, 30)},
                    OutlineCase{"thick_stroke", TrueLine(20, 100, 200, 130, 5)}),
    [](const testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.Name); });

// This is a plain TEST beside the TEST_P suite of the same name. They do not clash, as the table's
// tests are registered under the prefix Cases/. A 5 px square is too small to report, and a
// regular pentagon is neither a quad nor near enough to round.
TEST(OutlineTest, LeavesOutSpecksAndOtherPolygons) {
    const std::vector<cv::Point2f> speck{{0, 0}, {5, 0}, {5, 5}, {0, 5}};
    EXPECT_FALSE(ShapeOfOutline(speck).has_value());
    std::vector<cv::Point2f> pentagon;
    for (int k = 0; k < 5; ++k)
        pentagon.emplace_back(100 + 60 * std::cos(k * 2 * CV_PI / 5), 100 + 60 * std::sin(k * 2 * CV_PI / 5));
    EXPECT_FALSE(ShapeOfOutline(pentagon).has_value());
}

// Two outlined boxes joined by a line make one outer contour that is no
// shape; the boxes are found from its holes. An outline on its own is found
// once, not again from its hole.
TEST(ContourShapesTest, HolesOfJoinedOutlinesAreShapes) {
    cv::Mat ink(200, 400, CV_8U, cv::Scalar(0));
    cv::rectangle(ink, cv::Rect(20, 40, 100, 80), cv::Scalar(255), 3);
    cv::rectangle(ink, cv::Rect(200, 40, 100, 80), cv::Scalar(255), 3);
    // The boxes' 3 px strokes reach one pixel outside their rectangles, to x = 120 and x = 199,
    // and this line touches both. A shorter one would leave two separate boxes and lose the case.
    cv::line(ink, {121, 80}, {199, 80}, cv::Scalar(255), 2);
    const std::vector<TrueShape> truth{TruePolygon({{20, 40}, {119, 40}, {119, 119}, {20, 119}}, 3),
                                       TruePolygon({{200, 40}, {299, 40}, {299, 119}, {200, 119}}, 3),
                                       TruePolygon({{330, 150}, {380, 150}, {380, 190}, {330, 190}}, 3)};
    // This box stands alone. Its outer contour and its hole both look like a quad, and the check
    // for no false positives fails if both are reported.
    cv::rectangle(ink, cv::Rect(330, 150, 51, 41), cv::Scalar(255), 3);
    const KindCounts counts = MatchKind(TrueKind::Quad, truth, ContourShapes(ink));
    EXPECT_EQ(counts.TruePositives, 3);
    EXPECT_EQ(counts.FalsePositives, 0);
}

TEST(GeoJsonTest, ReadsRingsAndHolesUpsideDown) {
    const std::string text = R"({"features": [
        {"geometry": {"type": "Polygon", "coordinates": [
            [[1.0, 2.0], [5.0, 2.0], [5.0, 8.0], [1.0, 2.0] ], [[2.0, 3.0], [3.0, 3.0], [2.0, 3.0] ] ]}},
        {"geometry": {"type": "Polygon", "coordinates": [ [[7.5, 9.0], [8.0, 9.0], [7.5, 9.0]] ]}}]})";
    // The second argument is the height used to flip y: (5, 8) becomes (5, 10 - 8) = (5, 2). Rings
    // keep their repeated closing point, so the first has 4 points, and holes follow the outer
    // ring of their polygon.
    const auto polygons = GeoJsonPolygons(text, 10);
    ASSERT_EQ(polygons.size(), 2u);
    ASSERT_EQ(polygons[0].size(), 2u);
    ASSERT_EQ(polygons[0][0].size(), 4u);
    EXPECT_EQ(polygons[0][0][2], cv::Point2f(5, 2));
    ASSERT_EQ(polygons[0][1].size(), 3u);
    EXPECT_EQ(polygons[0][1][1], cv::Point2f(3, 7));
    ASSERT_EQ(polygons[1].size(), 1u);
    ASSERT_EQ(polygons[1][0].size(), 3u);
    EXPECT_EQ(polygons[1][0][0], cv::Point2f(7.5f, 1));
}

// The texts end inside a number, after opening brackets and before any value. The test asks that
// reading stops at the end of the text without throwing, and leaves open what comes back.
TEST(GeoJsonTest, CutShortTextGivesWhatItHolds) {
    for (const char* text : {R"({"coordinates": [[[1.0, 2.0], [3.0)", R"({"coordinates": [[)", R"({"coordinates": )"})
        EXPECT_NO_THROW(GeoJsonPolygons(text, 10)) << text;
}

TEST(SceneJsonTest, WritesTheTruthOfEveryKind) {
    Scene scene;
    scene.SceneFamily = Family::Fills;
    scene.Seed = 3;
    // The size is given as rows, then columns, so the JSON has width 30 and height 20. The pixels
    // are left unset, since just the size is written.
    scene.Picture = cv::Mat(20, 30, CV_8UC3);
    scene.Shapes = {TrueLine(1, 2, 3, 4, 2), TruePolygon({{0, 0}, {9, 0}, {5, 7.5}}, 0), TrueCircle(10, 11, 4.5)};
    scene.Shapes[1].Filled = true;
    // The text is compared to the last character because Fingerprint hashes it. A new field or
    // another number format here also changes the stored hashes of the first five families.
    EXPECT_EQ(SceneJson(scene),
              "{\"family\":\"fills\",\"seed\":3,\"width\":30,\"height\":20,\"shapes\":[\n"
              "  {\"kind\":\"line\",\"points\":[[1,2],[3,4]],\"width\":2},\n"
              "  {\"kind\":\"triangle\",\"points\":[[0,0],[9,0],[5,7.5]],\"width\":0,\"filled\":true},\n"
              "  {\"kind\":\"circle\",\"center\":[10,11],\"radius\":4.5,\"width\":1,\"filled\":false}]}\n");
}

// A rounded box's outline runs along its sides and, at each corner, at
// the radius from the point the radius away from both sides.
TEST(OutlineTest, RoundedBoxCornersAreArcs) {
    // The straight parts are 4 x 30 long and the arcs together 62.8, so about 183 px. At half a
    // pixel apart that makes some 366 points, and the check for over 200 would catch a step of a
    // whole pixel.
    const std::vector<cv::Point2d> outline = OutlineOf(TrueRounded(kSquare, 10), 0.5);
    const std::vector<cv::Point2d> centres{{10, 10}, {40, 10}, {40, 40}, {10, 40}};
    double worst = 0;
    for (const cv::Point2d& p : outline) {
        // A point counts as on a side just between 10 and 40, the straight part. One at (3, 0)
        // lies on the square's edge but past the start of the arc, so it is judged by its distance
        // from the arc and fails.
        const bool side = (std::abs(p.x) < 1e-9 || std::abs(p.x - 50) < 1e-9) ? (p.y >= 10 - 1e-9 && p.y <= 40 + 1e-9)
                          : (std::abs(p.y) < 1e-9 || std::abs(p.y - 50) < 1e-9) ? (p.x >= 10 - 1e-9 && p.x <= 40 + 1e-9)
                                                                                : false;
        double arc = std::numeric_limits<double>::infinity();
        for (const cv::Point2d& c : centres) arc = std::min(arc, std::abs(cv::norm(p - c) - 10));
        worst = std::max(worst, side ? 0.0 : arc);
    }
    EXPECT_LT(worst, 0.05);
    EXPECT_GT(outline.size(), 200u);
}

class SceneTest : public testing::TestWithParam<Family> {};

TEST_P(SceneTest, SameSeedSameScene) {
    const Scene a = MakeScene(GetParam(), 7), b = MakeScene(GetParam(), 7), other = MakeScene(GetParam(), 8);
    // cv::norm throws on matrices of different size, so a mismatch has to end the test here.
    ASSERT_EQ(a.Picture.size(), b.Picture.size());
    EXPECT_EQ(cv::norm(a.Picture, b.Picture, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(a.Ink, b.Ink, cv::NORM_INF), 0);
    EXPECT_EQ(SceneJson(a), SceneJson(b));
    EXPECT_NE(SceneJson(a), SceneJson(other));
}

// Every true shape lies inside its picture, on its ink: the truth describes
// what was drawn.
TEST_P(SceneTest, TruthLiesOnTheInk) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const Scene scene = MakeScene(GetParam(), seed);
        // Adds the whole truth to a failure message, so a bad shape can be found without making
        // the scene again.
        SCOPED_TRACE(SceneJson(scene));
        EXPECT_GE(std::min(scene.Picture.cols, scene.Picture.rows), 300);
        EXPECT_LE(std::max(scene.Picture.cols, scene.Picture.rows), 1200);
        ASSERT_FALSE(scene.Shapes.empty());
        cv::Mat paper, distance;
        cv::bitwise_not(scene.Ink, paper);
        cv::distanceTransform(paper, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        // The bounds are tested before the distance is read, which keeps at<float> inside the
        // matrix. A point outside the picture counts as off the ink, so this also checks that
        // shapes lie within it.
        const auto inkNear = [&](cv::Point2d p, double reach) {
            const cv::Point at(cvRound(p.x), cvRound(p.y));
            return cv::Rect(0, 0, distance.cols, distance.rows).contains(at) && distance.at<float>(at) <= reach;
        };
        for (const TrueShape& shape : scene.Shapes) {
            // Half the stroke's width, plus 1.5 px for rounding to pixels: 4.5 for a 6 px stroke,
            // and 1.5 for a filled shape of width 0.
            const double reach = shape.Width / 2.0 + 1.5;
            if (shape.Kind == TrueKind::Text) continue;  // a box around glyphs
            if (std::find(kNewKinds.begin(), kNewKinds.end(), shape.Kind) != kNewKinds.end()) {
                const std::vector<cv::Point2d> outline = OutlineOf(shape);
                // These kinds have no corners to test alone, so points all along the outline are
                // checked, and a single one off the ink fails the shape.
                const auto off = std::count_if(outline.begin(), outline.end(), [&](const cv::Point2d& p) { return !inkNear(p, reach); });
                EXPECT_EQ(off, 0) << TrueKindName(shape.Kind);
                continue;
            }
            if (shape.Kind == TrueKind::Circle) {
                EXPECT_TRUE(inkNear(shape.Center + cv::Point2d(shape.Radius, 0), reach));
                EXPECT_TRUE(inkNear(shape.Center - cv::Point2d(0, shape.Radius), reach));
                continue;
            }
            // The index wraps so that the last corner pairs with the first. For a line with two
            // points this tests the same middle twice, which does no harm.
            for (size_t k = 0; k < shape.Points.size(); ++k) {
                const cv::Point2d& p = shape.Points[k];
                EXPECT_TRUE(inkNear(p, reach)) << "corner " << k;
                if (!shape.Dashed) {  // a dashed side's middle may fall in a gap
                    EXPECT_TRUE(inkNear((p + shape.Points[(k + 1) % shape.Points.size()]) / 2, reach)) << "side " << k;
                }
            }
        }
    }
}

// The scenes join their shapes as real pictures do: in every family some
// true shapes share one piece of ink with another (connectors and the
// boxes they join, crossing strokes, fills sharing an edge), so a method
// cannot find them by taking the ink's pieces one at a time.
TEST_P(SceneTest, SomeShapesShareTheirInk) {
    int joined = 0, shapes = 0;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const Scene scene = MakeScene(GetParam(), seed);
        cv::Mat pieces;
        // Diagonal neighbours count as joined, so a thin slanting stroke stays one piece. Label 0
        // is the paper, which is why 0 also serves below as the answer for no ink.
        cv::connectedComponents(scene.Ink, pieces, 8, CV_32S);
        // The piece of ink under a point on the shape's centre line, or
        // next to it (a 1 px stroke may pass between pixel centres).
        const auto pieceNear = [&](cv::Point2d p) {
            const cv::Point at(cvRound(p.x), cvRound(p.y));
            // The reach grows from 0 to 2, so a pixel on the point itself wins over one beside it
            // and a shape is less likely to be given its neighbour's piece.
            for (int reach = 0; reach <= 2; ++reach)
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const cv::Point q = at + cv::Point(dx, dy);
                        if (cv::Rect(0, 0, pieces.cols, pieces.rows).contains(q) && pieces.at<int>(q) != 0)
                            return pieces.at<int>(q);
                    }
            return 0;
        };
        std::vector<int> pieceOf;
        for (const TrueShape& shape : scene.Shapes) pieceOf.push_back(pieceNear(OutlineOf(shape).front()));
        // Every member of a shared piece counts: two boxes and their connector add 3. Shapes whose
        // first outline point has no ink within reach hold 0 and are not taken as joined to one
        // another.
        for (int piece : pieceOf) joined += piece != 0 && std::count(pieceOf.begin(), pieceOf.end(), piece) > 1;
        shapes += static_cast<int>(pieceOf.size());
    }
    EXPECT_GE(joined, shapes / 10) << joined << " of " << shapes << " shapes share their ink";
}

// FNV-1a of the picture's bytes and the truth's JSON.
uint64_t Fingerprint(const Scene& scene) {
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&](const unsigned char* bytes, size_t count) {
        // The product wraps modulo 2^64, which is well defined for unsigned numbers. Each step
        // works on the result of the last, so the order of the bytes matters too.
        for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    // Going row by row leaves out any padding between the rows of a cv::Mat, whose bytes would
    // make the hash differ for equal pictures.
    for (int y = 0; y < scene.Picture.rows; ++y) mix(scene.Picture.ptr<unsigned char>(y), scene.Picture.cols * scene.Picture.elemSize());
    const std::string json = SceneJson(scene);
    mix(reinterpret_cast<const unsigned char*>(json.data()), json.size());
    return hash;
}

// The first five families draw the same scenes, byte for byte, whatever
// families and kinds are added: the clean mode was tuned on them, and
// their figures stay comparable across versions.
TEST(SceneTest, FirstFiveFamiliesUnchanged) {
    struct Expected {
        Family SceneFamily;
        uint32_t Seed;
        uint64_t Hash;
    };
    // A hash that no longer fits means that the pixels or the JSON changed. One more random draw
    // ahead of existing ones in a family is enough, as the later draws then give other values.
    const Expected expected[] = {
        {Family::Drawing, 1, 3282132735226982203ull},   {Family::Drawing, 1002, 4881709774942332700ull},
        {Family::Diagram, 1, 8268702150547596088ull},   {Family::Diagram, 1002, 6202900506428502362ull},
        {Family::Fills, 1, 1078426367729833127ull},     {Family::Fills, 1002, 5576363282416080381ull},
        {Family::Degraded, 1, 7792435648760852363ull},  {Family::Degraded, 1002, 2176485945931724890ull},
        {Family::Scanned, 1, 6634764911915404460ull},   {Family::Scanned, 1002, 11172181967239698427ull}};
    for (const Expected& e : expected)
        EXPECT_EQ(Fingerprint(MakeScene(e.SceneFamily, e.Seed)), e.Hash)
            << FamilyName(e.SceneFamily) << "-" << e.Seed;
}

// Each family in kAllFamilies gets all the SceneTest checks, so a new family is covered once it is
// in that list. Its name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Families, SceneTest, testing::ValuesIn(kAllFamilies),
                         [](const testing::TestParamInfo<Family>& info) { return std::string(FamilyName(info.param)); });

// A mistyped name has to throw. An empty result would pass for a method that found nothing and
// spoil its figures quietly.
TEST(RunMethodTest, UnknownMethodIsRefused) {
    EXPECT_THROW(RunMethod("no-such-method", cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(255)), 0),
                 std::invalid_argument);
}

// With so short a limit the analysis cannot finish. The result must then be empty in both shapes
// and drawing, with TimedOut set, so that half a run is not scored as a whole one.
TEST(RunMethodTest, AnalysisPastItsTimeFindsNothing) {
    const Scene scene = MakeScene(Family::Degraded, 1);
    const MethodResult result = RunMethod("standard", scene.Picture, 0.001);
    EXPECT_TRUE(result.TimedOut);
    EXPECT_TRUE(result.Shapes.empty());
    EXPECT_EQ(cv::countNonZero(result.Drawn), 0);
}

// F1 floors per family on a few fixed scenes: a drop below a floor is a
// regression of the method (or of the scenes). NaN: not checked.
constexpr double kUnchecked = std::numeric_limits<double>::quiet_NaN();

// Four floors are written in each row, kUnchecked where there is none. More has a default, so most
// rows can leave it out.
struct FloorCase {
    Family SceneFamily;
    const char* Method;
    double Line, Quad, Triangle, Circle;
    // Floors of the other kinds.
    std::vector<std::pair<TrueKind, double>> More = {};
};

class FloorTest : public testing::TestWithParam<FloorCase> {};

TEST_P(FloorTest, F1AtLeastTheFloor) {
    const FloorCase& c = GetParam();
    const auto methods = AvailableMethods();
    // A method may be missing on this machine, and that skips its rows and does not fail them.
    if (std::find(methods.begin(), methods.end(), c.Method) == methods.end())
        GTEST_SKIP() << c.Method << " is not available here";
    // Counts are added up over the scenes and F1 is taken once from the sums. A scene with many
    // shapes therefore weighs more than one with few, unlike in a mean of three F1 values.
    SceneScore total;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const Scene scene = MakeScene(c.SceneFamily, seed);
        const MethodResult result = RunMethod(c.Method, scene.Picture, 10);
        total += ScoreScene(scene, result.Shapes, result.Drawn);
    }
    std::vector<std::pair<TrueKind, double>> floors = {
        {TrueKind::Line, c.Line}, {TrueKind::Quad, c.Quad}, {TrueKind::Triangle, c.Triangle}, {TrueKind::Circle, c.Circle}};
    floors.insert(floors.end(), c.More.begin(), c.More.end());
    for (const auto& [kind, floor] : floors)
        if (!std::isnan(floor)) {
            // The NaN test above concerns the floor. If F1 itself is NaN, because no shape of the
            // kind was true or found, the comparison is false and the test fails, so a floor needs
            // scenes that hold the kind.
            EXPECT_GE(total.Of(kind).F1(), floor) << TrueKindName(kind);
        }
}

// Curves has four unchecked floors and is held by its More list: ellipses at 0.9 and rounded boxes
// at 0.85.
INSTANTIATE_TEST_SUITE_P(
    Floors, FloorTest,
    testing::Values(FloorCase{Family::Drawing, "contours", 0.7, 0.85, 0.65, 0.45},
                    FloorCase{Family::Diagram, "contours", kUnchecked, 0.6, kUnchecked, kUnchecked},
                    FloorCase{Family::Fills, "contours", kUnchecked, 0.6, 0.6, 0.9},
                    FloorCase{Family::Degraded, "contours", 0.6, 0.8, 0.65, 0.2},
                    FloorCase{Family::Scanned, "contours", kUnchecked, 0.4, kUnchecked, kUnchecked},
                    FloorCase{Family::Diagram, "potrace", kUnchecked, 0.35, kUnchecked, kUnchecked},
                    FloorCase{Family::Fills, "potrace", kUnchecked, 0.6, 0.6, 0.9},
                    FloorCase{Family::Drawing, "clean", 0.65, 0.9, 0.75, 0.85},
                    FloorCase{Family::Diagram, "clean", 0.8, 0.9, 0.75, kUnchecked},
                    FloorCase{Family::Fills, "clean", kUnchecked, 0.85, 0.85, 0.9},
                    FloorCase{Family::Degraded, "clean", 0.7, 0.85, 0.8, 0.9},
                    FloorCase{Family::Scanned, "clean", 0.4, 0.75, 0.2, kUnchecked},
                    // Dashed and dotted connectors as one line each, strokes
                    // of 5-12 px as one line, ellipses and rounded boxes.
                    FloorCase{Family::Dashes, "clean", 0.75, kUnchecked, kUnchecked, kUnchecked},
                    FloorCase{Family::Thick, "clean", 0.8, kUnchecked, kUnchecked, kUnchecked},
                    FloorCase{Family::Curves, "clean", kUnchecked, kUnchecked, kUnchecked, kUnchecked,
                              {{TrueKind::Ellipse, 0.9}, {TrueKind::Rounded, 0.85}}}),
    [](const testing::TestParamInfo<FloorCase>& info) {
        // Family and method together name the test, and names must be unique. Further floors for a
        // pair already in the table belong in its More list, not in a second row.
        return std::string(FamilyName(info.param.SceneFamily)) + "_" + info.param.Method;
    });

// Points along a shape's centre line (its edge for a filled one), a pixel
// apart.
std::vector<cv::Point2d> AlongShape(const TrueShape& shape) {
    if (std::find(kNewKinds.begin(), kNewKinds.end(), shape.Kind) != kNewKinds.end()) return OutlineOf(shape);
    std::vector<cv::Point2d> out;
    if (shape.Kind == TrueKind::Circle) {
        // One point per pixel of circumference: radius 10 gives 62. At least 8 keeps a tiny circle
        // from being judged by a few points.
        const int n = std::max(8, static_cast<int>(2 * CV_PI * shape.Radius));
        for (int k = 0; k < n; ++k)
            out.push_back(shape.Center + shape.Radius * cv::Point2d(std::cos(2 * CV_PI * k / n), std::sin(2 * CV_PI * k / n)));
        return out;
    }
    // A line has one side. Going around as for a polygon would walk it back again and give it
    // double weight in the share.
    const size_t sides = shape.Kind == TrueKind::Line ? 1 : shape.Points.size();
    for (size_t k = 0; k < sides; ++k) {
        const cv::Point2d a = shape.Points[k], b = shape.Points[(k + 1) % shape.Points.size()];
        // At least 1, so two corners that coincide do not lead to a division by zero. Both ends
        // are included, so polygon corners come up twice.
        const int n = std::max(1, static_cast<int>(cv::norm(b - a)));
        for (int i = 0; i <= n; ++i) out.push_back(a + (b - a) * (double(i) / n));
    }
    return out;
}

// The share of the scene's solid (not dashed) shapes' centre-line points
// within 1.5 px of ink; the worst shape's share.
std::pair<double, double> ShareOnInk(const Scene& scene) {
    cv::Mat paper, distance;
    cv::bitwise_not(scene.Ink, paper);
    cv::distanceTransform(paper, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    int64_t near = 0, all = 0;
    double worst = 1;
    for (const TrueShape& shape : scene.Shapes) {
        // Dashed shapes have gaps and a text box runs over bare paper, so points off the ink are
        // no sign of wrong truth for these.
        if (shape.Dashed || shape.Kind == TrueKind::Text) continue;
        int64_t shapeNear = 0, shapeAll = 0;
        for (const cv::Point2d& p : AlongShape(shape)) {
            const int x = cvRound(p.x), y = cvRound(p.y);
            ++shapeAll;
            // A point outside the picture adds to shapeAll but not to shapeNear, so a shape moved
            // over the border lowers the share and is not passed over.
            shapeNear += x >= 0 && y >= 0 && x < distance.cols && y < distance.rows && distance.at<float>(y, x) <= 1.5f;
        }
        near += shapeNear;
        all += shapeAll;
        worst = std::min(worst, double(shapeNear) / double(shapeAll));
    }
    // With no solid shape to judge, both figures stay 1 and the callers' limits hold.
    return {all == 0 ? 1.0 : double(near) / double(all), worst};
}

// The truth of pictures the renderers drew (GROUNDTRUTH_TRUTH_DIR, written
// by real/make_real.sh; CTest's groundtruth_real_truth sets it up when the
// renderers are installed): every solid shape lies on the ink, in the
// picture and in its photographed copy. A fault in the mapping from a
// renderer's coordinates to pixels (scale, margin, flipped axis) or in the
// photographed copy's homography moves shapes off it.
TEST(RealTruthTest, ShapesLieOnInk) {
    const char* folder = std::getenv("GROUNDTRUTH_TRUTH_DIR");
    if (folder == nullptr) GTEST_SKIP() << "GROUNDTRUTH_TRUTH_DIR is not set";
    const std::vector<TruthSource> sources = TruthSources(folder, Half::All);
    ASSERT_FALSE(sources.empty());
    for (const TruthSource& source : sources)
        for (const std::filesystem::path& file : source.Files) {
            const Scene scene = ReadTruthScene(file);
            EXPECT_FALSE(scene.Shapes.empty()) << file;
            // The scene's own seed drives the photographed copy, so a failure can be repeated.
            for (const Scene& copy : {scene, Photographed(scene, scene.Seed)}) {
                const auto [share, worst] = ShareOnInk(copy);
                // Two limits, because a small shape drowns in the total: 20 stray points among
                // 2000 still give 0.99, while the worst shape's share drops to 0.
                EXPECT_GE(share, 0.98) << SceneName(copy);
                EXPECT_GE(worst, 0.85) << SceneName(copy);
            }
        }
}

// The clean mode's text boxes on the renderers' pictures of the tuning
// half (GROUNDTRUTH_TRUTH_DIR, as above), as rendered: a drop below the
// floor is a regression.
TEST(RealTruthTest, CleanTextBoxesAtLeastTheFloor) {
    const char* folder = std::getenv("GROUNDTRUTH_TRUTH_DIR");
    if (folder == nullptr) GTEST_SKIP() << "GROUNDTRUTH_TRUTH_DIR is not set";
    SceneScore total;
    // Just the tuning half is read, which keeps the held-out pictures out of a floor that is
    // looked at while the method is being changed.
    for (const TruthSource& source : TruthSources(folder, Half::Tuning))
        if (source.Name == "flowcharts" || source.Name == "graphs" || source.Name == "plots" || source.Name == "svg")
            for (const std::filesystem::path& file : source.Files) {
                const Scene scene = ReadTruthScene(file);
                const MethodResult result = RunMethod("clean", scene.Picture, 10);
                total += ScoreScene(scene, result.Shapes, result.Drawn);
            }
    // Without this, a folder that lacks the four sources would give an F1 of NaN and fail below
    // with no hint of the cause.
    ASSERT_GT(total.Scenes, 0);
    EXPECT_GE(total.Of(TrueKind::Text).F1(), 0.8);
}

// A folder of its own under the build's temporary folder.
std::filesystem::path FreshFolder(const std::string& name) {
    // Files left by a run that stopped halfway are removed first. The name must belong to one
    // test, as a second user of it would empty the folder under the first.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("groundtruth-test-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

struct BadTruthCase {
    const char* Name;
    const char* Json;    // nullptr: no truth file
    bool Picture;        // whether a 4 x 3 picture lies beside it
    const char* Reason;  // in the error message
};

class BadTruthTest : public testing::TestWithParam<BadTruthCase> {};

TEST_P(BadTruthTest, NamesTheFileAndTheReason) {
    const BadTruthCase& c = GetParam();
    const std::filesystem::path folder = FreshFolder(c.Name), json = folder / "svg-1.json";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // ReadTruthScene opens the file.
    if (c.Json != nullptr) std::ofstream(json) << c.Json;
    if (c.Picture) cv::imwrite((folder / "svg-1.png").string(), cv::Mat(3, 4, CV_8UC3, cv::Scalar(255, 255, 255)));
    try {
        ReadTruthScene(json);
        // Reached just when nothing was thrown. An exception of another type passes the catch, and
        // the test framework reports it as a failure.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The name is cut after the dot because the fault may lie in svg-1.json or in svg-1.png,
        // and the message names the one concerned.
        EXPECT_NE(std::string(e.what()).find("svg-1."), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(folder);
}

// Each row breaks one thing and leaves the rest valid, so the message can be tied to its cause.
// The Bezier row has 3 points where 4 or 7 would do, and the ellipse row lacks its axes. The
// reasons are parts of the real messages, so rewording those means changing this table.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTruthTest,
    testing::Values(
        BadTruthCase{"missing", nullptr, true, "cannot read"},
        BadTruthCase{"not_json", "<svg/>", true, "not a truth file"},
        BadTruthCase{"no_seed", R"({"source": "svg", "width": 4, "height": 3, "shapes": []})", true, "no source or seed"},
        BadTruthCase{"no_picture", R"({"source": "svg", "seed": 1, "width": 4, "height": 3, "shapes": []})", false,
                     "missing or not a picture"},
        BadTruthCase{"size", R"({"source": "svg", "seed": 1, "width": 5, "height": 3, "shapes": []})", true,
                     "but the picture is 4 x 3"},
        BadTruthCase{"kind", R"({"source": "svg", "seed": 1, "width": 4, "height": 3, "shapes": [{"kind": "star"}]})",
                     true, "unknown shape kind 'star'"},
        BadTruthCase{"points",
                     R"({"source": "svg", "seed": 1, "width": 4, "height": 3, "shapes": [{"kind": "quad", "points": [[0, 0]]}]})",
                     true, "a quad needs 4 points"},
        BadTruthCase{"bezier",
                     R"({"source": "svg", "seed": 1, "width": 4, "height": 3, "shapes": [{"kind": "curve", "bezier": [[0, 0], [1, 1], [2, 2]]}]})",
                     true, "not 3n + 1"},
        BadTruthCase{"arc",
                     R"({"source": "svg", "seed": 1, "width": 4, "height": 3, "shapes": [{"kind": "arc", "center": [1, 1], "radius": 1, "start": 90, "end": 10}]})",
                     true, "run backwards"},
        BadTruthCase{"ellipse",
                     R"({"source": "svg", "seed": 1, "width": 4, "height": 3, "shapes": [{"kind": "ellipse", "center": [1, 1]}]})",
                     true, "a point is not [x, y]"}),
    [](const testing::TestParamInfo<BadTruthCase>& info) { return std::string(info.param.Name); });

// Matches are counted per tag, dashed shapes apart from solid ones, and a
// shape without a tag under its kind.
// A truth file's new kinds: curves from Bezier control points, text boxes
// fitted to the glyphs' ink inside them, and a text with no ink left out.
TEST(ReadTruthTest, ReadsTheNewKinds) {
    const std::filesystem::path folder = FreshFolder("new-kinds"), json = folder / "svg-3.json";
    cv::Mat picture(100, 200, CV_8UC3, cv::Scalar::all(255));
    // Together the two glyphs cover columns 22 to 35 and rows 12 to 22. The fitted box runs half a
    // pixel outside them, from (21.5, 11.5) to (35.5, 22.5), well inside the box the file gives.
    cv::rectangle(picture, cv::Rect(22, 14, 6, 9), cv::Scalar::all(0), cv::FILLED);  // two glyphs
    cv::rectangle(picture, cv::Rect(31, 12, 5, 11), cv::Scalar::all(0), cv::FILLED);
    cv::line(picture, {0, 40}, {199, 40}, cv::Scalar::all(0));  // a stroke across a text's reach
    // The label's box must close around the black pixels at 120 to 129, 70 to 77. Taking the grey
    // fill for ink would stretch it to the whole of the box in the file.
    cv::rectangle(picture, cv::Rect(100, 60, 60, 30), cv::Scalar(200, 200, 200), cv::FILLED);  // a filled node
    cv::rectangle(picture, cv::Rect(120, 70, 10, 8), cv::Scalar::all(0), cv::FILLED);  // and its label
    cv::imwrite((folder / "svg-3.png").string(), picture);
    std::ofstream(json) << R"({"source": "svg", "seed": 3, "width": 200, "height": 100, "shapes": [
        {"kind": "ellipse", "center": [50, 50], "axes": [20, 10], "angle": 30},
        {"kind": "arc", "center": [50, 50], "radius": 9, "start": 10, "end": 200},
        {"kind": "rounded", "points": [[0, 0], [10, 0], [10, 10], [0, 10]], "radius": 3},
        {"kind": "curve", "bezier": [[0, 0], [10, 0], [20, 10], [30, 10]]},
        {"kind": "text", "points": [[20, 10], [40, 10], [40, 24], [20, 24]], "words": ["A", "b"]},
        {"kind": "text", "points": [[100, 30], [140, 30], [140, 44], [100, 44]], "words": ["gone"]},
        {"kind": "text", "points": [[115, 68], [140, 68], [140, 80], [115, 80]], "words": ["n1"]}]})";
    const Scene scene = ReadTruthScene(json);
    // The scene is in memory by now, and removing the folder before the checks means that a
    // failing ASSERT leaves nothing behind.
    std::filesystem::remove_all(folder);
    // Seven shapes are in the file. The text "gone" is dropped, as the one thing inside its box is
    // the stroke at y = 40, which is no glyph.
    ASSERT_EQ(scene.Shapes.size(), 6u);
    EXPECT_EQ(scene.Shapes[0].Kind, TrueKind::Ellipse);
    EXPECT_EQ(scene.Shapes[0].MinorRadius, 10);
    EXPECT_EQ(scene.Shapes[0].Angle, 30);
    EXPECT_EQ(scene.Shapes[1].End, 200);
    EXPECT_EQ(scene.Shapes[2].Radius, 3);
    const std::vector<cv::Point2d>& curve = scene.Shapes[3].Points;
    // The ends are 31.6 px apart, so steps of at most 0.5 px need at least 64 points. The last
    // point must be the end itself, not one just short of it.
    ASSERT_GT(curve.size(), 60u);
    EXPECT_EQ(curve.back(), cv::Point2d(30, 10));
    for (size_t k = 1; k < curve.size(); ++k) EXPECT_LE(cv::norm(curve[k] - curve[k - 1]), 0.5);
    const TrueShape& text = scene.Shapes[4];
    EXPECT_EQ(text.Kind, TrueKind::Text);
    EXPECT_EQ(text.Words, (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(text.Points, (std::vector<cv::Point2d>{{21.5, 11.5}, {35.5, 11.5}, {35.5, 22.5}, {21.5, 22.5}}));
    EXPECT_EQ(scene.Shapes[5].Points, (std::vector<cv::Point2d>{{119.5, 69.5}, {129.5, 69.5}, {129.5, 77.5}, {119.5, 77.5}}));
}

TEST(ScoreSceneTest, CountsMatchesByTag) {
    Scene scene;
    scene.Picture = cv::Mat(60, 120, CV_8UC3, cv::Scalar::all(255));
    scene.Ink = cv::Mat(60, 120, CV_8U, cv::Scalar(0));
    scene.Shapes = {TrueLine(10, 10, 100, 10), TrueLine(10, 30, 100, 30), TrueLine(10, 50, 100, 50),
                    TrueCircle(60, 30, 5)};
    // Two shapes share a tag but one is dashed, so they must land in separate entries, "grid" and
    // "grid dashed". The pairs read matched, then true: the found lines fit the first and third
    // shapes, which leaves the dashed one at 0 of 1.
    scene.Shapes[0].Tag = scene.Shapes[1].Tag = "grid";
    scene.Shapes[1].Dashed = true;
    const SceneScore score =
        ScoreScene(scene, {FoundLine(10, 10, 100, 10), FoundLine(10, 50, 100, 50)}, scene.Ink);
    using Counts = std::pair<int64_t, int64_t>;
    EXPECT_EQ(score.ByTag.at("grid"), Counts(1, 1));
    EXPECT_EQ(score.ByTag.at("grid dashed"), Counts(0, 1));
    EXPECT_EQ(score.ByTag.at("line"), Counts(1, 1));
    EXPECT_EQ(score.ByTag.at("circle"), Counts(0, 1));
}

TEST(HalfTest, HeldOutSeedsAreEvenAboveAThousandAndNeverTuned) {
    for (uint32_t seed : HalfSeeds(Half::HeldOut, 20)) EXPECT_TRUE(HeldOut(seed)) << seed;
    // Half::All must leave out the held-out seeds as well, so figures over all ordinary scenes do
    // not give them away during tuning.
    for (Half half : {Half::All, Half::Tuning})
        for (uint32_t seed : HalfSeeds(half, 500)) EXPECT_FALSE(HeldOut(seed)) << seed;
}

}  // namespace
}  // namespace groundtruth

// Corner points, the edges between them and the removal of duplicate edges.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Drawing.h"
#include "Fixtures.h"
#include "shapetrace/Detectors.h"

namespace shapetrace::testing {
namespace {

constexpr int32_t kSize = 40;

void DrawRectangleOutline(RegionMask& mask) { DrawOutline(mask, kSize, 5, 5, 25, 20); }
void DrawTurnedSquare(RegionMask& mask) {
    DrawRun(mask, kSize, 20, 10, -1, 1, 10);
    DrawRun(mask, kSize, 20, 10, 1, 1, 10);
    DrawRun(mask, kSize, 10, 20, 1, 1, 10);
    DrawRun(mask, kSize, 30, 20, -1, 1, 10);
}
void DrawFilledRectangle(RegionMask& mask) { FillRect(mask, kSize, 5, 5, 25, 20); }

// Every pixel of the filled rectangle's sides except its four corners.
std::vector<TFeaturePoint> FilledRectangleSides() {
    std::vector<TFeaturePoint> points;
    for (int32_t y = 5; y <= 20; ++y)
        for (int32_t x = 5; x <= 25; ++x) {
            const bool side = x == 5 || x == 25 || y == 5 || y == 20;
            const bool corner = (x == 5 || x == 25) && (y == 5 || y == 20);
            if (side && !corner) points.push_back({x, y});
        }
    return points;
}

struct CornerCase {
    std::string name;
    friend void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(RegionMask&)> draw;
    CornerPattern pattern;
    std::vector<TFeaturePoint> expected;
};

class FindCornerPointsTest : public ::testing::TestWithParam<CornerCase> {};

TEST_P(FindCornerPointsTest, ExactlyOnePairOfThePatternHolds) {
    const CornerCase& c = GetParam();
    RegionMask mask = EmptyMask(kSize, kSize);
    c.draw(mask);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    FindCornerPoints(ctx, mask, c.pattern);
    EXPECT_EQ(Points(ctx.CornerPoints), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FindCornerPointsTest,
    ::testing::Values(
        CornerCase{"OutlineSide", DrawRectangleOutline, CornerPattern::Side, {{5, 5}, {25, 5}, {5, 20}, {25, 20}}},
        CornerCase{"OutlineDiagonal", DrawRectangleOutline, CornerPattern::Diagonal, {}},
        CornerCase{"TurnedSquareSide", DrawTurnedSquare, CornerPattern::Side, {}},
        CornerCase{"TurnedSquareDiagonal", DrawTurnedSquare, CornerPattern::Diagonal,
                   {{20, 10}, {10, 20}, {30, 20}, {20, 30}}},
        CornerCase{"FilledSide", DrawFilledRectangle, CornerPattern::Side, {{5, 5}, {25, 5}, {5, 20}, {25, 20}}},
        CornerCase{"FilledDiagonal", DrawFilledRectangle, CornerPattern::Diagonal, FilledRectangleSides()}),
    [](const auto& info) { return info.param.name; });

TEST(PairCornersIntoEdges, RectangleOutlineGivesItsFourSidesInOrder) {
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawRectangleOutline(mask);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    FindCornerPoints(ctx, mask, CornerPattern::Side);
    PairCornersIntoEdges(ctx, mask);
    EXPECT_EQ(Segments(ctx.Edges),
              (std::vector<TSegment>{{5, 5, 25, 5}, {5, 5, 5, 20}, {25, 5, 25, 20}, {5, 20, 25, 20}}));
    // (5, 5) made two edges and left; the others made at most one.
    EXPECT_EQ(Points(ctx.CornerPoints), (std::vector<TFeaturePoint>{{25, 5}, {5, 20}, {25, 20}}));
    EXPECT_TRUE(RegionPixels(mask, kSize).empty());
}

TEST(PairCornersIntoEdges, TurnedSquareLosesItsFourthSideToEarlierErasures) {
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawTurnedSquare(mask);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    FindCornerPoints(ctx, mask, CornerPattern::Diagonal);
    PairCornersIntoEdges(ctx, mask);
    EXPECT_EQ(Segments(ctx.Edges), (std::vector<TSegment>{{20, 10, 10, 20}, {20, 10, 30, 20}, {10, 20, 20, 30}}));
    std::vector<Pixel> fourthSide;
    for (int32_t k = 1; k <= 9; ++k) fourthSide.push_back({30 - k, 20 + k});
    EXPECT_EQ(RegionPixels(mask, kSize), fourthSide);
}

TEST(PairCornersIntoEdges, FilledRectangleCornersMakeNoEdge) {
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawFilledRectangle(mask);
    const RegionMask before = mask;
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    FindCornerPoints(ctx, mask, CornerPattern::Side);
    PairCornersIntoEdges(ctx, mask);
    EXPECT_TRUE(ctx.Edges.Empty());
    EXPECT_EQ(ctx.CornerPoints.Count(), 4);
    EXPECT_EQ(mask, before);
}

std::vector<Pixel> PixelRun(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t steps) {
    std::vector<Pixel> pixels;
    for (int32_t k = 0; k <= steps; ++k) pixels.push_back({x + k * dx, y + k * dy});
    return pixels;
}
std::vector<Pixel> operator+(std::vector<Pixel> a, const std::vector<Pixel>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two corners given directly, region pixels drawn around them; whether the
// first of them makes an edge to the second.
struct EdgeCase {
    std::string name;
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
    int32_t width, height;
    TFeaturePoint p, c;
    std::vector<Pixel> pixels;
    bool passes;
    int32_t padding = 0;  // region cells appended after the picture's cells
};

class EdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeTest, CountsTheBoxAgainstTheLength) {
    const EdgeCase& c = GetParam();
    RegionMask mask = EmptyMask(c.width, c.height);
    for (const Pixel& px : c.pixels) SetRegionPixel(mask, c.width, px.X, px.Y);
    mask.insert(mask.end(), static_cast<size_t>(c.padding), 0);
    TAnalysisContext ctx = ContextFor(c.width, c.height);
    ctx.CornerPoints.Add(c.p);
    ctx.CornerPoints.Add(c.c);
    PairCornersIntoEdges(ctx, mask);
    const auto expected = c.passes ? std::vector<TSegment>{{c.p.X, c.p.Y, c.c.X, c.c.Y}} : std::vector<TSegment>{};
    EXPECT_EQ(Segments(ctx.Edges), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, EdgeTest,
    ::testing::Values(
        // Vertical pair of length 10: rows 4..16 of columns 7..12 count.
        // 0.9 x 10 formed from the double 0.9 lies above 9.
        EdgeCase{"VerticalNine", 30, 30, {10, 5}, {10, 15}, PixelRun(10, 5, 0, 1, 8), false},
        EdgeCase{"VerticalTen", 30, 30, {10, 5}, {10, 15}, PixelRun(10, 5, 0, 1, 9), true},
        EdgeCase{"VerticalFifteen", 30, 30, {10, 5}, {10, 15}, PixelRun(10, 4, 0, 1, 12) + PixelRun(11, 4, 0, 1, 1), true},
        EdgeCase{"VerticalSixteen", 30, 30, {10, 5}, {10, 15}, PixelRun(10, 4, 0, 1, 12) + PixelRun(11, 4, 0, 1, 2), false},
        EdgeCase{"VerticalLeftmostColumnCounts", 30, 30, {10, 5}, {10, 15}, PixelRun(10, 5, 0, 1, 8) + PixelRun(7, 16, 0, 0, 0),
                 true},
        EdgeCase{"VerticalFirstBoxRowNotCounted", 30, 30, {10, 5}, {10, 15},
                 PixelRun(10, 5, 0, 1, 8) + PixelRun(10, 3, 0, 0, 0), false},
        EdgeCase{"VerticalRowBelowNotCounted", 30, 30, {10, 5}, {10, 15}, PixelRun(10, 5, 0, 1, 8) + PixelRun(10, 17, 0, 0, 0),
                 false},
        EdgeCase{"VerticalRightColumnNotCounted", 30, 30, {10, 5}, {10, 15},
                 PixelRun(10, 5, 0, 1, 8) + PixelRun(13, 10, 0, 0, 0), false},
        // Horizontal pair of length 10: n' = n x 1.2728 against 9 and 15.
        EdgeCase{"HorizontalSeven", 30, 30, {10, 10}, {20, 10}, PixelRun(10, 10, 1, 0, 6), false},
        EdgeCase{"HorizontalEight", 30, 30, {10, 10}, {20, 10}, PixelRun(10, 10, 1, 0, 7), true},
        EdgeCase{"HorizontalEleven", 30, 30, {10, 10}, {20, 10}, PixelRun(10, 10, 1, 0, 10), true},
        EdgeCase{"HorizontalTwelve", 30, 30, {10, 10}, {20, 10}, PixelRun(10, 10, 1, 0, 10) + PixelRun(21, 10, 0, 0, 0), false},
        EdgeCase{"HorizontalBoxReachesThreeLeftTwoRight", 30, 30, {10, 10}, {20, 10},
                 PixelRun(10, 10, 1, 0, 10) + PixelRun(7, 8, 0, 0, 0), false},
        EdgeCase{"HorizontalBeyondTheBoxNotCounted", 30, 30, {10, 10}, {20, 10},
                 PixelRun(10, 10, 1, 0, 10) + PixelRun(6, 10, 0, 0, 0) + PixelRun(23, 10, 0, 0, 0) + PixelRun(15, 7, 0, 0, 0) +
                     PixelRun(15, 12, 0, 0, 0),
                 true},
        // Columns left of the picture read the row above's last cells; a
        // position before the first cell holds nothing.
        EdgeCase{"LeftBorderAlone", 20, 20, {1, 1}, {1, 11}, PixelRun(1, 1, 0, 1, 9), true},
        EdgeCase{"LeftBorderReadsRowAbove", 20, 20, {1, 1}, {1, 11}, PixelRun(1, 1, 0, 1, 9) + PixelRun(19, 0, 0, 1, 5), false},
        EdgeCase{"LeftBorderWrapEndsWithTheBox", 20, 20, {1, 1}, {1, 11},
                 PixelRun(1, 1, 0, 1, 9) + PixelRun(19, 0, 0, 1, 4) + PixelRun(18, 12, 0, 0, 0), true},
        EdgeCase{"LeftBorderWrapStartsAtTheRowAbove", 20, 20, {1, 5}, {1, 15},
                 PixelRun(1, 5, 0, 1, 8) + PixelRun(19, 3, 0, 0, 0), true},
        EdgeCase{"TopBorderHorizontal", 20, 20, {1, 1}, {11, 1}, PixelRun(1, 1, 1, 0, 10), true},
        EdgeCase{"TopBorderHorizontalReadsRowAbove", 20, 20, {1, 1}, {11, 1},
                 PixelRun(1, 1, 1, 0, 10) + PixelRun(19, 0, 0, 0, 0), false},
        // Columns right of the picture read the row below's first cells; the
        // position after the last cell holds nothing, whatever follows it.
        EdgeCase{"RightBorderAlone", 20, 20, {18, 8}, {18, 18}, PixelRun(18, 8, 0, 1, 10), true},
        EdgeCase{"RightBorderReadsRowBelow", 20, 20, {18, 8}, {18, 18}, PixelRun(18, 8, 0, 1, 10) + PixelRun(0, 9, 0, 1, 4),
                 false},
        EdgeCase{"RightBorderWrapEndsAtTheRowBelow", 20, 20, {18, 5}, {18, 15},
                 PixelRun(18, 5, 0, 1, 8) + PixelRun(0, 17, 0, 0, 0), true},
        EdgeCase{"EndOfMaskNotRead", 20, 20, {18, 8}, {18, 18}, PixelRun(18, 7, 0, 1, 12) + PixelRun(16, 19, 1, 0, 1), true,
                 20},
        EdgeCase{"BottomBorderHorizontalEndOfMaskNotRead", 20, 20, {8, 18}, {18, 18}, PixelRun(8, 18, 1, 0, 10), true,
                 20},
        // Corners farther apart than 46340 pixels: their squared distance
        // passes 2^31, or 2^32 from 65536 pixels on.
        EdgeCase{"HorizontalAcrossAWidePicture", 46400, 3, {1, 1}, {46390, 1}, PixelRun(1, 1, 1, 0, 46389), true},
        EdgeCase{"HorizontalAcrossAWidePictureTooFew", 46400, 3, {1, 1}, {46390, 1}, PixelRun(1, 1, 1, 0, 30000), false},
        EdgeCase{"HorizontalLongerThan65535", 65600, 3, {1, 1}, {65590, 1}, PixelRun(1, 1, 1, 0, 65589), true},
        EdgeCase{"VerticalDownATallPicture", 8, 46400, {4, 1}, {4, 46390}, PixelRun(4, 1, 0, 1, 46389), true}),
    [](const auto& info) { return info.param.name; });

TEST(PairCornersIntoEdges, ErasesTheRectangleWidenedLeftAndUp) {
    constexpr int32_t kWidth = 50;
    RegionMask mask = EmptyMask(kWidth, 20);
    for (const Pixel& px : PixelRun(5, 10, 1, 0, 40) + PixelRun(4, 9, 0, 0, 0) + PixelRun(20, 9, 0, 0, 0) + PixelRun(20, 8, 0, 0, 0) +
                               PixelRun(46, 10, 0, 0, 0) + PixelRun(20, 11, 0, 0, 0))
        SetRegionPixel(mask, kWidth, px.X, px.Y);
    TAnalysisContext ctx = ContextFor(kWidth, 20);
    ctx.CornerPoints.Add({5, 10});
    ctx.CornerPoints.Add({45, 10});
    PairCornersIntoEdges(ctx, mask);
    EXPECT_EQ(Segments(ctx.Edges), (std::vector<TSegment>{{5, 10, 45, 10}}));
    EXPECT_EQ(RegionPixels(mask, kWidth), (std::vector<Pixel>{{20, 8}, {46, 10}, {20, 11}}));
}

TEST(PairCornersIntoEdges, CornerMakingOneEdgeStays) {
    // The outer corner keeps its place with one edge and leaves with two.
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawRun(mask, kSize, 5, 5, 1, 0, 20);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    ctx.CornerPoints.Add({5, 5});
    ctx.CornerPoints.Add({25, 5});
    PairCornersIntoEdges(ctx, mask);
    EXPECT_EQ(Segments(ctx.Edges), (std::vector<TSegment>{{5, 5, 25, 5}}));
    EXPECT_EQ(Points(ctx.CornerPoints), (std::vector<TFeaturePoint>{{5, 5}, {25, 5}}));
}

struct DuplicateCase {
    std::string name;
    friend void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }
    std::vector<TSegment> edges, expected;
};

class RemoveDuplicateEdgesTest : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(RemoveDuplicateEdgesTest, KeepsTheLastOfEachGroup) {
    const DuplicateCase& c = GetParam();
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    for (const TSegment& e : c.edges) ctx.Edges.Add(e);
    RemoveDuplicateEdges(ctx);
    EXPECT_EQ(Segments(ctx.Edges), c.expected);
}

constexpr TSegment kA{5, 5, 25, 5}, kAReversed{25, 5, 5, 5}, kB{5, 5, 5, 20}, kBReversed{5, 20, 5, 5};
constexpr TSegment kC{5, 5, 25, 20};

INSTANTIATE_TEST_SUITE_P(
    Lists, RemoveDuplicateEdgesTest,
    ::testing::Values(DuplicateCase{"None", {kA, kB, kC}, {kA, kB, kC}},
                      DuplicateCase{"Equal", {kA, kB, kA}, {kB, kA}},
                      DuplicateCase{"Reversed", {kAReversed, kB, kA}, {kB, kA}},
                      DuplicateCase{"ThreeAlike", {kA, kAReversed, kA}, {kA}},
                      DuplicateCase{"TwoGroupsKeepTheirOrder", {kA, kB, kBReversed, kC, kAReversed},
                                    {kBReversed, kC, kAReversed}},
                      DuplicateCase{"HalfReversedIsNoDuplicate", {kA, {25, 5, 5, 6}}, {kA, {25, 5, 5, 6}}},
                      DuplicateCase{"Empty", {}, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace shapetrace::testing

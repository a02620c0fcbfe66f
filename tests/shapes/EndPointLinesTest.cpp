// End points of thin strokes and the straight lines joining them.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "Drawing.h"
#include "Fixtures.h"
#include "shapetrace/Detectors.h"

namespace shapetrace::testing {
namespace {

struct EndPointCase {
    std::string name;
    friend void PrintTo(const EndPointCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> art;
    std::vector<TFeaturePoint> expected;
};

class FindEndPointsTest : public ::testing::TestWithParam<EndPointCase> {};

TEST_P(FindEndPointsTest, FindsPixelsWithExactlyOneRegionNeighbour) {
    const EndPointCase& c = GetParam();
    const RegionMask mask = MaskFromArt(c.art);
    TAnalysisContext ctx = ContextFor(static_cast<int32_t>(c.art[0].size()), static_cast<int32_t>(c.art.size()));
    FindEndPoints(ctx, mask);
    EXPECT_EQ(Points(ctx.EndPoints), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, FindEndPointsTest,
    ::testing::Values(
        EndPointCase{"TwoSideBySide", {".....", ".##..", "....."}, {{1, 1}, {2, 1}}},
        EndPointCase{"IsolatedPixel", {"...", ".#.", "..."}, {}},
        EndPointCase{"DiagonalNeighbour", {".....", ".#...", "..#..", "....."}, {{1, 1}, {2, 2}}},
        EndPointCase{"RasterOrderAcrossRows", {"......", "....#.", ".#.#..", ".#....", "......"},
                     {{4, 1}, {1, 2}, {3, 2}, {1, 3}}},
        EndPointCase{"BorderPixelIsNoCandidate", {".....", "...#.", "....#"}, {{3, 1}}},
        EndPointCase{"StrokeLeavingThePicture", {"......", "#####.", "......"}, {{4, 1}}},
        EndPointCase{"ArmsOfAJunction", {".......", ".#...#.", "..#.#..", "...#...", "...#...", "......."},
                     {{1, 1}, {5, 1}, {3, 4}}}),
    [](const auto& info) { return info.param.name; });

TEST(FindEndPoints, PictureTooSmallGivesNone) {
    for (auto [w, h] : {std::pair{2, 5}, std::pair{5, 2}, std::pair{0, 0}}) {
        RegionMask mask(static_cast<size_t>(w * h), 0);
        TAnalysisContext ctx = ContextFor(w, h);
        FindEndPoints(ctx, mask);
        EXPECT_TRUE(ctx.EndPoints.Empty()) << w << " x " << h;
    }
}

// One stroke of steps + 1 pixels alone in a 40 x 40 region.
struct StrokeCase {
    std::string name;
    friend void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }
    int32_t x, y, dx, dy, steps;
    std::vector<TSegment> lines;
    std::vector<TFeaturePoint> leftOver;
};

class StrokePairingTest : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokePairingTest, LineOnlyWhereTheRunIsStraightEnough) {
    const StrokeCase& c = GetParam();
    constexpr int32_t kSize = 40;
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawRun(mask, kSize, c.x, c.y, c.dx, c.dy, c.steps);
    const auto drawn = RegionPixels(mask, kSize);
    TAnalysisContext ctx = ContextFor(kSize, kSize);

    FindEndPoints(ctx, mask);
    ASSERT_EQ(ctx.EndPoints.Count(), 2);
    PairEndPointsIntoLines(ctx, mask);

    EXPECT_EQ(Segments(ctx.Lines), c.lines);
    EXPECT_EQ(Points(ctx.EndPoints), c.leftOver);
    // A line erases its whole stroke; a rejected pair erases nothing.
    EXPECT_EQ(RegionPixels(mask, kSize), c.lines.empty() ? drawn : std::vector<Pixel>{});
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, StrokePairingTest,
    ::testing::Values(
        // n = 6, n' ~ 7.64 above 1.5 x 5.
        StrokeCase{"Horizontal5", 10, 10, 1, 0, 5, {}, {{10, 10}, {15, 10}}},
        StrokeCase{"Horizontal6", 10, 10, 1, 0, 6, {{10, 10, 16, 10}}, {}},
        StrokeCase{"Horizontal20", 10, 10, 1, 0, 20, {{10, 10, 30, 10}}, {}},
        StrokeCase{"Diagonal1", 10, 10, 1, 1, 1, {}, {{10, 10}, {11, 11}}},
        StrokeCase{"Diagonal2", 10, 10, 1, 1, 2, {{10, 10, 12, 12}}, {}},
        StrokeCase{"Diagonal20", 10, 10, 1, 1, 20, {{10, 10, 30, 30}}, {}},
        StrokeCase{"AntiDiagonal5", 20, 10, -1, 1, 5, {{20, 10, 15, 15}}, {}},
        // Vertical pairs are tested one column off; the lower end point keeps its move.
        StrokeCase{"Vertical4", 10, 5, 0, 1, 4, {}, {{10, 5}, {11, 9}}},
        StrokeCase{"Vertical5", 10, 5, 0, 1, 5, {{10, 5, 11, 10}}, {}},
        StrokeCase{"Vertical7", 10, 5, 0, 1, 7, {{10, 5, 11, 12}}, {}},
        StrokeCase{"Vertical8", 10, 5, 0, 1, 8, {}, {{10, 5}, {11, 13}}}),
    [](const auto& info) { return info.param.name; });

TEST(PairEndPointsIntoLines, OuterIndexStaysAfterAPair) {
    // End points in raster order: (10,10), (20,10), (10,20), (20,20). After
    // the first pair the second stroke's ends stand at 0 and 1, and the scan
    // goes on at 0, so the second line starts at (10, 20).
    constexpr int32_t kSize = 30;
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawRun(mask, kSize, 10, 10, 1, 0, 10);
    DrawRun(mask, kSize, 10, 20, 1, 0, 10);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    FindEndPoints(ctx, mask);
    PairEndPointsIntoLines(ctx, mask);
    EXPECT_EQ(Segments(ctx.Lines), (std::vector<TSegment>{{10, 10, 20, 10}, {10, 20, 20, 20}}));
    EXPECT_TRUE(ctx.EndPoints.Empty());
}

TEST(PairEndPointsIntoLines, MovesAccumulateAndAPartnerBeforeTheOuterEntryIsTaken) {
    // c = (10,5) moves p = (10,10) to column 11 and fails with it; r in
    // column 11 then moves p on to column 12. As outer entry p finally passes
    // with c, which stands before it: the line carries p's moved X and both
    // leave the list.
    constexpr int32_t kSize = 30;
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawRun(mask, kSize, 10, 5, 0, 1, 2);
    SetRegionPixel(mask, kSize, 12, 10);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    for (TFeaturePoint p : {TFeaturePoint{10, 5}, TFeaturePoint{11, 20}, TFeaturePoint{10, 10}}) ctx.EndPoints.Add(p);

    PairEndPointsIntoLines(ctx, mask);
    EXPECT_EQ(Segments(ctx.Lines), (std::vector<TSegment>{{12, 10, 10, 5}}));
    EXPECT_EQ(Points(ctx.EndPoints), (std::vector<TFeaturePoint>{{11, 20}}));
    EXPECT_TRUE(RegionPixels(mask, kSize).empty());
}

TEST(PairEndPointsIntoLines, EachEndPointJoinsAtMostOneLine) {
    // Three strokes meeting nowhere, their ends close together: every end
    // point appears in at most one line.
    constexpr int32_t kSize = 40;
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawRun(mask, kSize, 5, 10, 1, 0, 10);
    DrawRun(mask, kSize, 17, 10, 1, 0, 10);
    DrawRun(mask, kSize, 5, 12, 1, 1, 10);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    FindEndPoints(ctx, mask);
    const auto found = Points(ctx.EndPoints);
    PairEndPointsIntoLines(ctx, mask);

    std::vector<TFeaturePoint> used;
    for (const TSegment& line : ctx.Lines) {
        used.push_back({line.X1, line.Y1});
        used.push_back({line.X2, line.Y2});
    }
    for (size_t a = 0; a < used.size(); ++a)
        for (size_t b = a + 1; b < used.size(); ++b) EXPECT_FALSE(used[a] == used[b]) << "end point used twice";
    EXPECT_EQ(used.size() + static_cast<size_t>(ctx.EndPoints.Count()), found.size());
}

TEST(PairEndPointsIntoLines, ErasesTheBandInsideTheBoxOnly) {
    // Line (10,10)-(30,30); the box spans columns 9..30 and rows 9..30.
    constexpr int32_t kSize = 40;
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawRun(mask, kSize, 10, 10, 1, 1, 20);
    SetRegionPixel(mask, kSize, 12, 21);  // 9 rows below the line: erased
    SetRegionPixel(mask, kSize, 14, 24);  // 10 rows below: stays
    SetRegionPixel(mask, kSize, 33, 30);  // right of the box: stays
    SetRegionPixel(mask, kSize, 30, 33);  // below the box: stays
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    FindEndPoints(ctx, mask);
    PairEndPointsIntoLines(ctx, mask);
    EXPECT_EQ(Segments(ctx.Lines), (std::vector<TSegment>{{10, 10, 30, 30}}));
    EXPECT_EQ(RegionPixels(mask, kSize), (std::vector<Pixel>{{14, 24}, {33, 30}, {30, 33}}));
}

TEST(PairEndPointsIntoLines, TwoSideBySidePixelsMakeNoLine) {
    RegionMask mask = MaskFromArt({".....", ".##..", "....."});
    TAnalysisContext ctx = ContextFor(5, 3);
    FindEndPoints(ctx, mask);
    PairEndPointsIntoLines(ctx, mask);
    EXPECT_TRUE(ctx.Lines.Empty());
    EXPECT_EQ(Points(ctx.EndPoints), (std::vector<TFeaturePoint>{{1, 1}, {2, 1}}));
}

TEST(PairEndPointsIntoLines, PairsWhoseSquaredDistancePasses32BitsAreJudgedLikeAnyOther) {
    // Two end points of a picture three pixels high or wide: their squared
    // distance passes 2^31 from 46341 pixels on, and 2^32 from 65536 on.
    struct Case {
        std::string name;
        int32_t width, height;
        TFeaturePoint p, c;
        bool strokeBetween;
        std::vector<TSegment> lines;
        std::vector<TFeaturePoint> leftOver;
    };
    const std::vector<Case> cases{
        {"StrokeAcrossAWidePicture", 46400, 3, {1, 1}, {46390, 1}, true, {{1, 1, 46390, 1}}, {}},
        {"NothingBetween", 46400, 3, {1, 1}, {46390, 1}, false, {}, {{1, 1}, {46390, 1}}},
        {"StrokeLongerThan65535", 65600, 3, {1, 1}, {65590, 1}, true, {{1, 1, 65590, 1}}, {}},
        // The lower end is tested one column right, where the stroke is not.
        {"StrokeDownATallPicture", 3, 46400, {1, 1}, {1, 46390}, true, {}, {{1, 1}, {2, 46390}}},
    };
    for (const Case& c : cases) {
        RegionMask mask = EmptyMask(c.width, c.height);
        if (c.strokeBetween)
            DrawRun(mask, c.width, c.p.X, c.p.Y, c.c.X > c.p.X ? 1 : 0, c.c.Y > c.p.Y ? 1 : 0,
                    std::max(c.c.X - c.p.X, c.c.Y - c.p.Y));
        TAnalysisContext ctx = ContextFor(c.width, c.height);
        ctx.EndPoints.Add(c.p);
        ctx.EndPoints.Add(c.c);
        PairEndPointsIntoLines(ctx, mask);
        EXPECT_EQ(Segments(ctx.Lines), c.lines) << c.name;
        EXPECT_EQ(Points(ctx.EndPoints), c.leftOver) << c.name;
    }
}

TEST(PairEndPointsIntoLines, LocalPairingJoinsOnlyPointsOfOneBlob) {
    // Two strokes (10..14, 10) and (16..30, 10), one region, two blobs.
    for (const auto& [pairing, lines] :
         {std::pair{TPairingMode::All, std::vector<TSegment>{{10, 10, 16, 10}, {14, 10, 30, 10}}},
          std::pair{TPairingMode::Local, std::vector<TSegment>{{16, 10, 30, 10}}}}) {
        constexpr int32_t kSize = 40;
        RegionMask mask = EmptyMask(kSize, kSize);
        DrawRun(mask, kSize, 10, 10, 1, 0, 4);
        DrawRun(mask, kSize, 16, 10, 1, 0, 14);
        TAnalysisContext ctx = ContextFor(kSize, kSize);
        ctx.Pairing = pairing;
        FindEndPoints(ctx, mask);
        PairEndPointsIntoLines(ctx, mask);
        EXPECT_EQ(Segments(ctx.Lines), lines) << (pairing == TPairingMode::Local ? "local" : "all");
    }
}

}  // namespace
}  // namespace shapetrace::testing

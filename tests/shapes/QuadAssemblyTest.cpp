// Quadrilaterals assembled from corner edges, and the whole detection stage.
#include <gtest/gtest.h>

#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "Drawing.h"
#include "Fixtures.h"
#include "shapetrace/Detectors.h"

namespace shapetrace::testing {
namespace {

// Checks how corner edges become quadrilaterals, first through AssembleQuads alone and then
// through DetectLinesAndQuads on drawn masks. Each table row is loaded into a fresh context, and
// both the quads produced and the edges left behind must match, in order. The detection tests draw
// a shape, run the stage once, then look at the context's lists and at the region cells still in
// the mask. The stage changes the mask it is given, so a mask serves for one run.
struct AssemblyCase {
    std::string name;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of a
    // dump of the whole record.
    friend void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }
    std::vector<TSegment> edges;
    std::vector<TQuad> quads;
    // Edges that no quad consumed, in list order. An edge can stay here although it lies on a
    // finished quad, as (5,20)-(25,20) does in ThirdSideToQsColumn.
    std::vector<TSegment> leftOver;
};

class AssembleQuadsTest : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(AssembleQuadsTest, BuildsQuadsFromEdgeLists) {
    const AssemblyCase& c = GetParam();
    TAnalysisContext ctx = ContextFor(120, 120);
    // List order is part of the input: where several edges could serve as a side, the earlier one
    // is taken, so reordering a row's edges can change its result.
    for (const TSegment& e : c.edges) ctx.Edges.Add(e);
    AssembleQuads(ctx);
    EXPECT_EQ(Quads(ctx.Quads), c.quads);
    EXPECT_EQ(Segments(ctx.Edges), c.leftOver);
}

// Quads are written S, P, corner 3, Q: S is the point the two starting edges share, P the far end
// of the outer edge, Q that of its partner. In SharedStart these are (5,5), (25,5) and (5,20), and
// the side leaving P supplies (25,20). With no usable third side, corner 3 is P + Q - S:
// (30+14-10, 12+30-10) = (34,32) in NoThirdSideCompletesTheParallelogram.
INSTANTIATE_TEST_SUITE_P(
    EdgeLists, AssembleQuadsTest,
    ::testing::Values(
        AssemblyCase{"SharedStart",
                     {{5, 5, 25, 5}, {5, 5, 5, 20}, {25, 5, 25, 20}, {5, 20, 25, 20}},
                     {{5, 5, 25, 5, 25, 20, 5, 20}},
                     {}},
        AssemblyCase{"SharedEnd",
                     {{5, 20, 25, 20}, {25, 5, 25, 20}, {5, 20, 5, 5}, {25, 5, 5, 5}},
                     {{25, 20, 5, 20, 5, 5, 25, 5}},
                     {}},
        // The third side arrives at P along P's column: not taken, and corner
        // 3 completes the parallelogram S, P, Q.
        AssemblyCase{"ThirdSideInPsColumnArriving",
                     {{5, 20, 25, 20}, {25, 5, 25, 20}, {5, 5, 5, 20}, {25, 5, 5, 5}},
                     {{25, 20, 5, 20, 5, 5, 25, 5}},
                     {{5, 5, 5, 20}}},
        // The side leaving P runs to Q's column: not taken.
        AssemblyCase{"ThirdSideToQsColumn",
                     {{5, 5, 5, 20}, {5, 5, 25, 5}, {5, 20, 25, 20}, {25, 5, 25, 20}},
                     {{5, 5, 5, 20, 25, 20, 25, 5}},
                     {{5, 20, 25, 20}}},
        // The first edge leaving P along P's row is skipped for a later one.
        AssemblyCase{"ThirdSideAlongPsRowSkipped",
                     {{10, 10, 30, 20}, {10, 10, 10, 30}, {30, 20, 50, 20}, {30, 20, 40, 40}},
                     {{10, 10, 30, 20, 40, 40, 10, 30}},
                     {{30, 20, 50, 20}}},
        AssemblyCase{"ThirdSideArrivingAtP",
                     {{20, 10, 10, 20}, {20, 10, 30, 20}, {20, 30, 10, 20}},
                     {{20, 10, 10, 20, 20, 30, 30, 20}},
                     {}},
        AssemblyCase{"FourthEdgeIsTheFirstTouchingQ",
                     {{5, 5, 25, 5}, {5, 5, 5, 20}, {25, 5, 25, 20}, {5, 20, 40, 40}, {5, 20, 25, 20}},
                     {{5, 5, 25, 5, 25, 20, 5, 20}},
                     {{5, 20, 25, 20}}},
        AssemblyCase{"FourthEdgeArrivingAtQ",
                     {{5, 5, 25, 5}, {5, 5, 5, 20}, {25, 5, 25, 20}, {25, 20, 5, 20}},
                     {{5, 5, 25, 5, 25, 20, 5, 20}},
                     {}},
        AssemblyCase{"HeadToTailStartsNothing", {{5, 5, 25, 5}, {25, 5, 25, 20}}, {}, {{5, 5, 25, 5}, {25, 5, 25, 20}}},
        // The first quad takes its third side from below the outer index, so
        // (40,5)-(60,5) moves below it unexamined; the outer scan stays at 2
        // and finds its partner before it.
        AssemblyCase{"PartnerBeforeTheOuterEdge",
                     {{100, 100, 110, 110}, {25, 5, 25, 20}, {5, 5, 25, 5}, {40, 5, 60, 5}, {5, 5, 5, 20},
                      {40, 5, 40, 20}},
                     {{5, 5, 25, 5, 25, 20, 5, 20}, {40, 5, 40, 20, 60, 20, 60, 5}},
                     {{100, 100, 110, 110}}},
        AssemblyCase{"NoThirdSideCompletesTheParallelogram",
                     {{10, 10, 30, 12}, {10, 10, 14, 30}},
                     {{10, 10, 30, 12, 34, 32, 14, 30}},
                     {}},
        AssemblyCase{"OneQuadPerStartingEdge",
                     {{5, 5, 25, 5}, {5, 5, 5, 20}, {5, 5, 25, 20}},
                     {{5, 5, 25, 5, 25, 20, 5, 20}},
                     {{5, 5, 25, 20}}},
        AssemblyCase{"Empty", {}, {}, {}}),
    [](const auto& info) { return info.param.name; });

// Width and height alike. Drawn coordinates run from 5 to 30, so the shapes stay clear of the
// picture's border.
constexpr int32_t kSize = 40;

TEST(DetectLinesAndQuads, RectangleOutlineIsOneQuad) {
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawOutline(mask, kSize, 5, 5, 25, 20);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    DetectLinesAndQuads(ctx, mask);
    EXPECT_EQ(Quads(ctx.Quads), (std::vector<TQuad>{{5, 5, 25, 5, 25, 20, 5, 20}}));
    EXPECT_TRUE(ctx.Lines.Empty());
    EXPECT_TRUE(ctx.EndPoints.Empty());
    EXPECT_TRUE(ctx.Edges.Empty());
    EXPECT_TRUE(ctx.CornerPoints.Empty());
    EXPECT_TRUE(RegionPixels(mask, kSize).empty());
}

TEST(DetectLinesAndQuads, TurnedSquareIsAQuadOfTheDiagonalPass) {
    RegionMask mask = EmptyMask(kSize, kSize);
    // Ten diagonal steps a side: the first two runs go from (20,10) to (10,20) and (30,20), and
    // the other two go on from there to meet at (20,30).
    DrawRun(mask, kSize, 20, 10, -1, 1, 10);
    DrawRun(mask, kSize, 20, 10, 1, 1, 10);
    DrawRun(mask, kSize, 10, 20, 1, 1, 10);
    DrawRun(mask, kSize, 30, 20, -1, 1, 10);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    DetectLinesAndQuads(ctx, mask);
    EXPECT_EQ(Quads(ctx.Quads), (std::vector<TQuad>{{20, 10, 10, 20, 20, 30, 30, 20}}));
    EXPECT_TRUE(ctx.Lines.Empty());
    EXPECT_TRUE(ctx.Edges.Empty());
    EXPECT_TRUE(ctx.CornerPoints.Empty());
    // Unlike the upright rectangle, this shape is not cleared completely: nine region cells stay
    // in the mask.
    EXPECT_EQ(RegionPixels(mask, kSize).size(), 9u);
}

TEST(DetectLinesAndQuads, StrokeIsALineAndNothingElse) {
    RegionMask mask = EmptyMask(kSize, kSize);
    DrawRun(mask, kSize, 5, 10, 1, 0, 25);
    TAnalysisContext ctx = ContextFor(kSize, kSize);
    DetectLinesAndQuads(ctx, mask);
    // 25 steps to the right of x = 5 end at 5 + 25 = 30.
    EXPECT_EQ(Segments(ctx.Lines), (std::vector<TSegment>{{5, 10, 30, 10}}));
    EXPECT_TRUE(ctx.Quads.Empty());
    EXPECT_TRUE(ctx.EndPoints.Empty());
    EXPECT_TRUE(RegionPixels(mask, kSize).empty());
}

TEST(DetectLinesAndQuads, RejectsAMaskSmallerThanThePicture) {
    // Ten cells cannot cover a 5 x 5 picture, which has 25.
    RegionMask mask(10, 0);
    TAnalysisContext ctx = ContextFor(5, 5);
    EXPECT_THROW(DetectLinesAndQuads(ctx, mask), std::invalid_argument);
}

}  // namespace
}  // namespace shapetrace::testing

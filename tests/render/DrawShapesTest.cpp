/*
 * Checks what drawing the detected shapes leaves behind: coloured pixels in the result bitmap and
 * one record per shape in the context's shape list. Each test fills the context's input lists,
 * calls DrawShapes once and then reads both outputs. Pixel checks rely on sides leaving out their
 * end pixel and on later kinds painting over earlier ones.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "Fixtures.h"
#include "shapetrace/Render.h"

namespace shapetrace {
namespace {

using testing::ContextFor;

// Collects the pixels that still show the colour at the end, so a pixel painted over by another
// kind is missing from the set.
std::set<std::pair<int, int>> PixelsOf(const TBitmap& bmp, TColor colour) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            if (bmp.Pixel(x, y) == colour) out.insert({x, y});
    return out;
}

TEST(DrawShapes, EmptyListsDrawAndRecordNothing) {
    auto ctx = ContextFor(20, 20);
    ctx.WorkSegments = {};
    DrawShapes(ctx);
    EXPECT_EQ(ctx.Shapes.Count(), 0);
    EXPECT_EQ(ctx.ResultBitmap, TBitmap(20, 20));
}

TEST(DrawShapes, RecordsEveryShapeInDrawingOrderStampedWithItsRegion) {
    auto ctx = ContextFor(40, 40);
    // The region has to be set before drawing, since the records are stamped with it during the
    // call.
    ctx.CurrentRegion = 3;
    ctx.WorkSegments.Add({1, 1, 5, 1});
    ctx.WorkSegments.Add({1, 3, 5, 3});
    ctx.WorkSegments.Add({1, 5, 5, 5});
    ctx.Lines.Add({1, 10, 9, 10});
    ctx.Lines.Add({1, 12, 9, 12});
    ctx.Quads.Add({20, 20, 30, 20, 30, 30, 20, 30});
    DrawShapes(ctx);

    // Stops the test on a wrong count, because the loop below indexes six records.
    ASSERT_EQ(ctx.Shapes.Count(), 6);
    const ShapeKind kinds[] = {ShapeKind::Segment, ShapeKind::Segment, ShapeKind::Segment,
                               ShapeKind::Line,    ShapeKind::Line,    ShapeKind::Quad};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ctx.Shapes[i].Kind, kinds[i]) << i;
        EXPECT_EQ(ctx.Shapes[i].Region, 3) << i;
    }
    // The parentheses around the braced value keep the macro from splitting it at its commas.
    EXPECT_EQ(std::get<TSegment>(ctx.Shapes[1].Record), (TSegment{1, 3, 5, 3}));
    EXPECT_EQ(std::get<TQuad>(ctx.Shapes[5].Record), (TQuad{20, 20, 30, 20, 30, 30, 20, 30}));
}

TEST(DrawShapes, LineRuleLeavesTheEndPixelAndZeroLengthPaintsNothing) {
    auto ctx = ContextFor(20, 20);
    ctx.WorkSegments.Add({10, 10, 13, 10});
    ctx.WorkSegments.Add({5, 5, 5, 5});
    DrawShapes(ctx);
    EXPECT_EQ(PixelsOf(ctx.ResultBitmap, clBlack),
              (std::set<std::pair<int, int>>{{10, 10}, {11, 10}, {12, 10}}));
    EXPECT_EQ(ctx.Shapes.Count(), 2);  // the zero-length segment is still recorded
}

TEST(DrawShapes, KindsHaveTheirColoursAndLaterKindsCoverEarlierOnes) {
    auto ctx = ContextFor(30, 30);
    ctx.WorkSegments.Add({2, 2, 12, 2});      // black, covered by the quad's top side
    ctx.WorkSegments.Add({2, 20, 12, 20});    // black, alone
    ctx.Lines.Add({2, 25, 12, 25});           // blue
    ctx.Quads.Add({2, 2, 12, 2, 12, 12, 2, 12});
    DrawShapes(ctx);
    const TBitmap& bmp = ctx.ResultBitmap;
    EXPECT_EQ(bmp.Pixel(5, 2), clRed);
    EXPECT_EQ(bmp.Pixel(5, 20), clBlack);
    EXPECT_EQ(bmp.Pixel(5, 25), clBlue);
    // Every corner is painted as the start of the side leaving it.
    for (auto [x, y] : {std::pair{2, 2}, {12, 2}, {12, 12}, {2, 12}}) EXPECT_EQ(bmp.Pixel(x, y), clRed);
    // Each side runs 10 pixels, from 2 to 11 or from 12 down to 3, and leaves its end to the next
    // side: 4 * 10 = 40 with no corner counted twice.
    EXPECT_EQ(PixelsOf(bmp, clRed).size(), 40u);
}

TEST(DrawShapes, TriangleSidesAndCircleBounds) {
    auto ctx = ContextFor(40, 40);
    ctx.Triangles.Add({2, 2, 12, 2, 2, 12});
    // The edges lie at 7.5, 17.5, 13.5 and 23.5; dropping the fractions gives the bounds checked
    // below.
    ctx.Circles.Add({10.5f, 20.5f, 3.0f});
    DrawShapes(ctx);
    const TBitmap& bmp = ctx.ResultBitmap;
    EXPECT_EQ(bmp.Pixel(5, 2), clGreen);   // side 1-2
    EXPECT_EQ(bmp.Pixel(2, 5), clGreen);   // side 1-3
    EXPECT_EQ(bmp.Pixel(2, 12), clWhite);  // corner 3 ends two sides and is painted by neither
    // The circle's bounds are (7, 17, 13, 23): everything it paints lies inside.
    auto yellow = PixelsOf(bmp, clYellow);
    // Without this an unpainted circle would pass, as the loop would have nothing to check.
    ASSERT_FALSE(yellow.empty());
    for (auto [x, y] : yellow) {
        EXPECT_GE(x, 7);
        // The right and bottom bounds are exclusive.
        EXPECT_LT(x, 13);
        EXPECT_GE(y, 17);
        EXPECT_LT(y, 23);
    }
    ASSERT_EQ(ctx.Shapes.Count(), 2);
    EXPECT_EQ(ctx.Shapes[1].Kind, ShapeKind::Circle);
}

TEST(DrawShapes, ShapesReachingOutsideTheBitmapAreClipped) {
    auto ctx = ContextFor(10, 10);
    // Row 5 has 10 pixels inside the bitmap; the blue line is drawn later and takes (5, 5), which
    // leaves 9 black ones.
    ctx.WorkSegments.Add({-5, 5, 15, 5});
    ctx.Lines.Add({5, -100000, 5, 100000});
    DrawShapes(ctx);
    EXPECT_EQ(PixelsOf(ctx.ResultBitmap, clBlack).size(), 9u);  // (5, 5) is blue
    EXPECT_EQ(PixelsOf(ctx.ResultBitmap, clBlue).size(), 10u);
}

}  // namespace
}  // namespace shapetrace

// One region's lists as a run records them: every shape in drawing order,
// stamped with its region, and drawn.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "shapetrace/Pipeline.h"

namespace shapetrace {
namespace {

using testing::ContextFor;

TEST(DrawShapes, EmptyListsDrawAndRecordNothing) {
    auto ctx = ContextFor(20, 20);
    ctx.WorkSegments = {};
    DrawShapes(ctx);
    EXPECT_EQ(ctx.Shapes.Count(), 0);
    EXPECT_EQ(ctx.ResultBitmap, TBitmap(20, 20));
}

TEST(DrawShapes, RecordsEveryShapeInDrawingOrderStampedWithItsRegion) {
    auto ctx = ContextFor(40, 40);
    ctx.CurrentRegion = 3;
    ctx.Circles.Add({30.5f, 5.5f, 2.0f});
    ctx.Quads.Add({20, 20, 30, 20, 30, 30, 20, 30});
    ctx.Triangles.Add({2, 30, 8, 30, 2, 36});
    ctx.Lines.Add({1, 10, 9, 10});
    ctx.Lines.Add({1, 12, 9, 12});
    ctx.WorkSegments.Add({1, 1, 5, 1});
    ctx.WorkSegments.Add({1, 3, 5, 3});
    ctx.Segments.Add({1, 5, 5, 5});  // the traced segments before merging are not drawn
    ctx.Edges.Add({1, 7, 5, 7});     // nor the corner edges
    DrawShapes(ctx);

    const TShapeKind kinds[] = {TShapeKind::Segment, TShapeKind::Segment, TShapeKind::Line,  TShapeKind::Line,
                               TShapeKind::Triangle, TShapeKind::Quad,    TShapeKind::Circle};
    ASSERT_EQ(ctx.Shapes.Count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ctx.Shapes[i].Kind, kinds[i]) << i;
        EXPECT_EQ(ctx.Shapes[i].Region, 3) << i;
    }
    EXPECT_EQ(std::get<TSegment>(ctx.Shapes[1].Record), (TSegment{1, 3, 5, 3}));
    EXPECT_EQ(std::get<TQuad>(ctx.Shapes[5].Record), (TQuad{20, 20, 30, 20, 30, 30, 20, 30}));
    EXPECT_EQ(ctx.ResultBitmap.Pixel(2, 1), clBlack);
    EXPECT_EQ(ctx.ResultBitmap.Pixel(2, 5), clWhite);
    EXPECT_EQ(ctx.ResultBitmap.Pixel(25, 20), clRed);

    // A second region's shapes follow the first's; both stay drawn.
    ctx.ResetRegionLists();
    ctx.WorkSegments = {};
    ctx.CurrentRegion = 4;
    ctx.Lines.Add({20, 35, 30, 35});
    DrawShapes(ctx);
    ASSERT_EQ(ctx.Shapes.Count(), 8);
    EXPECT_EQ(ctx.Shapes[7].Region, 4);
    EXPECT_EQ(ctx.ResultBitmap.Pixel(25, 35), clBlue);
    EXPECT_EQ(ctx.ResultBitmap.Pixel(25, 20), clRed);
}

}  // namespace
}  // namespace shapetrace

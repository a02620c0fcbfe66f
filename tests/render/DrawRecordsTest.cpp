// The renderer: records drawn in their order, in their kind's colour, by
// the line and ellipse rules of the canvas.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "shapetrace/Render.h"

namespace shapetrace {
namespace {

std::set<std::pair<int, int>> PixelsOf(const TBitmap& bmp, TColor colour) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            if (bmp.Pixel(x, y) == colour) out.insert({x, y});
    return out;
}

TDrawnShape Segment(TSegment s) { return {TShapeKind::Segment, 1, s}; }
TDrawnShape Line(TSegment s) { return {TShapeKind::Line, 1, s}; }

// A white width x height drawing with the records drawn on it.
TBitmap Drawn(int32_t width, int32_t height, const std::vector<TDrawnShape>& records, int32_t first = 0) {
    TList<TDrawnShape> shapes;
    for (const TDrawnShape& record : records) shapes.Add(record);
    TBitmap drawing(width, height);
    DrawRecords(drawing, shapes, first);
    return drawing;
}

TEST(DrawRecords, NoRecordsDrawNothing) { EXPECT_EQ(Drawn(20, 20, {}), TBitmap(20, 20)); }

// Only the records from `first` on are drawn: a run draws each region's as
// they come.
TEST(DrawRecords, DrawsFromTheFirstRecordGiven) {
    const TBitmap drawing = Drawn(20, 20, {Segment({1, 1, 5, 1}), Line({1, 3, 5, 3})}, 1);
    EXPECT_TRUE(PixelsOf(drawing, clBlack).empty());
    EXPECT_EQ(PixelsOf(drawing, clBlue).size(), 4u);
}

TEST(DrawRecords, LineRuleLeavesTheEndPixelAndZeroLengthPaintsNothing) {
    const TBitmap drawing = Drawn(20, 20, {Segment({10, 10, 13, 10}), Segment({5, 5, 5, 5})});
    EXPECT_EQ(PixelsOf(drawing, clBlack), (std::set<std::pair<int, int>>{{10, 10}, {11, 10}, {12, 10}}));
}

TEST(DrawRecords, KindsHaveTheirColoursAndLaterRecordsCoverEarlierOnes) {
    const TBitmap bmp = Drawn(30, 30, {
                                          Segment({2, 2, 12, 2}),   // black, covered by the quad's top side
                                          Segment({2, 20, 12, 20}),  // black, alone
                                          Line({2, 25, 12, 25}),     // blue
                                          {TShapeKind::Quad, 1, TQuad{2, 2, 12, 2, 12, 12, 2, 12}},
                                      });
    EXPECT_EQ(bmp.Pixel(5, 2), clRed);
    EXPECT_EQ(bmp.Pixel(5, 20), clBlack);
    EXPECT_EQ(bmp.Pixel(5, 25), clBlue);
    // Every corner is painted as the start of the side leaving it.
    for (auto [x, y] : {std::pair{2, 2}, {12, 2}, {12, 12}, {2, 12}}) EXPECT_EQ(bmp.Pixel(x, y), clRed);
    EXPECT_EQ(PixelsOf(bmp, clRed).size(), 40u);
}

TEST(DrawRecords, TriangleSidesAndCircleBounds) {
    const TBitmap bmp = Drawn(40, 40, {
                                          {TShapeKind::Triangle, 1, TTriangle{2, 2, 12, 2, 2, 12}},
                                          {TShapeKind::Circle, 1, TCircle{10.5f, 20.5f, 3.0f}},
                                      });
    EXPECT_EQ(bmp.Pixel(5, 2), clGreen);   // side 1-2
    EXPECT_EQ(bmp.Pixel(2, 5), clGreen);   // side 1-3
    EXPECT_EQ(bmp.Pixel(2, 12), clWhite);  // corner 3 ends two sides and is painted by neither
    // The circle's bounds are (7, 17, 13, 23): everything it paints lies inside.
    auto yellow = PixelsOf(bmp, clYellow);
    ASSERT_FALSE(yellow.empty());
    for (auto [x, y] : yellow) {
        EXPECT_GE(x, 7);
        EXPECT_LT(x, 13);
        EXPECT_GE(y, 17);
        EXPECT_LT(y, 23);
    }
}

TEST(DrawRecords, ShapesReachingOutsideTheBitmapAreClipped) {
    const TBitmap drawing = Drawn(10, 10, {Segment({-5, 5, 15, 5}), Line({5, -100000, 5, 100000})});
    EXPECT_EQ(PixelsOf(drawing, clBlack).size(), 9u);  // (5, 5) is blue
    EXPECT_EQ(PixelsOf(drawing, clBlue).size(), 10u);
}

}  // namespace
}  // namespace shapetrace

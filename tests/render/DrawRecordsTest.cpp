// The renderer: records drawn in their order, in their kind's colour, by
// the line and ellipse rules of the canvas.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shapetrace/Render.h"
#include "shapetrace/ShapeKinds.h"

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

std::vector<TPointF> Points(std::initializer_list<TPointF> points) { return points; }

std::vector<std::pair<int, int>> Pixels(const std::string& text) {
    std::vector<std::pair<int, int>> out;
    std::istringstream in(text);
    int x, y;
    char comma;
    while (in >> x >> comma >> y) out.emplace_back(x, y);
    return out;
}

// The sub-pixel kinds: outlines through their points rounded to the
// nearest pixel, in their kind's colour, never filled.
TEST(DrawRecords, SubPixelKindsPaintTheirOutlines) {
    struct Case {
        const char* name;
        TDrawnShape shape;
        const char* painted;    // "x,y x,y ..."
        const char* unpainted;
    };
    static const std::vector<Case> cases = {
        {"ellipse", {TShapeKind::Ellipse, 1, TEllipse{10, 10, 6, 3, 0}}, "16,10 4,10 10,7 10,13",
         "10,10 13,10 10,4"},
        {"turned ellipse", {TShapeKind::Ellipse, 1, TEllipse{10, 10, 6, 3, 90}}, "10,16 10,4 7,10 13,10",
         "16,10 4,10"},
        {"arc", {TShapeKind::Arc, 1, TArc{10, 10, 5, 0, 90}}, "15,10 14,14", "5,10 10,5 10,10"},
        {"rounded box", {TShapeKind::Quad, 1, TRoundedQuad{{2, 2, 12, 2, 12, 8, 2, 8}, 2}},
         "7,2 12,5 7,8 2,5", "2,2 12,2 12,8 2,8 7,5"},
        {"sharp box", {TShapeKind::Quad, 1, TRoundedQuad{{2, 2, 12, 2, 12, 8, 2, 8}, 0}}, "2,2 12,2 12,8",
         "7,5"},
        {"curve", {TShapeKind::Curve, 1, TCurve{Points({{1, 1}, {4, 1}, {7, 1}, {10, 1}, {10, 4}, {10, 7}, {10, 10}})}},
         "1,1 5,1 10,5", "5,5 10,10"},
        {"closed polyline", {TShapeKind::Polyline, 1, TPolyline{Points({{1, 1}, {8.4f, 1}, {8, 6}}), true}},
         "1,1 4,1 8,3 5,4", "1,6"},
        {"open polyline", {TShapeKind::Polyline, 1, TPolyline{Points({{1, 1}, {8, 1}, {8, 6}}), false}}, "4,1 8,3",
         "5,4 8,6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBitmap bmp = Drawn(20, 20, {c.shape});
        const TColor pen = KindInfo(c.shape.Kind).Pen;
        for (auto [x, y] : Pixels(c.painted)) EXPECT_EQ(bmp.Pixel(x, y), pen) << x << "," << y;
        for (auto [x, y] : Pixels(c.unpainted)) EXPECT_EQ(bmp.Pixel(x, y), clWhite) << x << "," << y;
        EXPECT_EQ(PixelsOf(bmp, clWhite).size() + PixelsOf(bmp, pen).size(), 400u);
    }
}

// Absurd values draw nothing rather than run away or fail.
TEST(DrawRecords, AbsurdSubPixelRecordsDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TBitmap bmp = Drawn(20, 20, {{TShapeKind::Ellipse, 1, TEllipse{nan, 1, 3, 3, 0}},
                                       {TShapeKind::Ellipse, 1, TEllipse{5, 5, 3e30f, 3, 0}},
                                       {TShapeKind::Arc, 1, TArc{5, 5, 3, 90, 10}},
                                       {TShapeKind::Curve, 1, TCurve{}},
                                       {TShapeKind::Polyline, 1, TPolyline{}}});
    EXPECT_EQ(bmp, TBitmap(20, 20));
}

// A dashed record is drawn in dashes of 6 px with gaps of 4, as the SVG
// draws it, round its outline (a quad's corners carry the pattern on).
TEST(DrawRecords, DashedRecordsAreDrawnInDashes) {
    TDrawnShape dashed = Line({2, 5, 32, 5});
    dashed.Dashed = true;
    std::set<std::pair<int, int>> dashes;
    for (int x = 2; x < 32; ++x)
        if ((x - 2) % 10 < 6) dashes.insert({x, 5});
    EXPECT_EQ(PixelsOf(Drawn(40, 20, {dashed}), clBlue), dashes);

    TDrawnShape box{TShapeKind::Quad, 1, TQuad{2, 2, 12, 2, 12, 12, 2, 12}};
    box.Dashed = true;
    const auto drawn = PixelsOf(Drawn(20, 20, {box}), clRed);
    EXPECT_EQ(drawn.size(), 24u);  // 40 px round the outline, 6 of every 10
    EXPECT_TRUE(drawn.count({2, 2}) && drawn.count({7, 2}) && !drawn.count({8, 2}) && drawn.count({12, 2}));
}

TEST(DrawRecords, RegionPensReplaceKindColours) {
    TList<TDrawnShape> shapes;
    shapes.Add(Segment({1, 1, 5, 1}));                          // region 1
    shapes.Add({TShapeKind::Line, 4, TSegment{1, 3, 5, 3}});  // region 4: no pen given
    TBitmap drawing(10, 10);
    DrawRecords(drawing, shapes, std::vector<TColor>{clWhite, RGBColor(0x12, 0x34, 0x56)});
    EXPECT_EQ(drawing.Pixel(2, 1), RGBColor(0x12, 0x34, 0x56));
    EXPECT_EQ(drawing.Pixel(2, 3), clBlue);
}

// Each rounded corner is tangent to both sides; a radius too large for the
// box is made smaller so that two corners fit on a side.
TEST(RoundedCorners, ArcsMeetTheSides) {
    const auto corners = RoundedCorners(TRoundedQuad{{0, 0, 10, 0, 10, 4, 0, 4}, 3});
    const TRoundedCorner& first = corners[0];  // at (0, 0), from side 4-1 to side 1-2
    EXPECT_FLOAT_EQ(first.In.X, 0);
    EXPECT_FLOAT_EQ(first.In.Y, 2);
    EXPECT_FLOAT_EQ(first.Out.X, 2);
    EXPECT_FLOAT_EQ(first.Out.Y, 0);
    EXPECT_FLOAT_EQ(first.Centre.X, 2);
    EXPECT_FLOAT_EQ(first.Centre.Y, 2);
    EXPECT_DOUBLE_EQ(first.Radius, 2);
    for (const TRoundedCorner& c : corners) EXPECT_NEAR(c.Turn, 90, 1e-9);
}

TEST(SampleCurve, StepsOfAtMostTheStepEndOnTheChainsPoints) {
    const TCurve curve{{{0, 0}, {10, 0}, {20, 0}, {30, 0}}};
    const std::vector<TPointF> points = SampleCurve(curve, 2.0);
    ASSERT_EQ(points.size(), 16u);
    EXPECT_EQ(points.front(), (TPointF{0, 0}));
    EXPECT_EQ(points.back(), (TPointF{30, 0}));
    for (size_t i = 1; i < points.size(); ++i) EXPECT_LE(points[i].X - points[i - 1].X, 2.0f + 1e-4f);
}

}  // namespace
}  // namespace shapetrace

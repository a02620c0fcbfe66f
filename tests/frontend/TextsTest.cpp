// The texts the front ends print: escaped names, summaries, totals, limits.
#include <gtest/gtest.h>

#include <string>

#include "shapetrace/frontend/Texts.h"

namespace shapetrace::frontend {
namespace {

TEST(Printable, EscapesControlsAndKeepsOtherText) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain name.png", "plain name.png"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"bad\x1b[2J.bmp", "bad\\x1b[2J.bmp"},
        {"del\x7f", "del\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        // C1 controls: U+009B (the control sequence introducer) in UTF-8,
        // and as a stray byte, which an 8-bit terminal reads as one.
        {"csi\xc2\x9b" "2J.png", "csi\\u009b2J.png"},
        {"nel\xc2\x85", "nel\\u0085"},
        {"stray\x9b" "2J", "stray\\x9b2J"},
        // Letters whose UTF-8 holds such bytes stay as they are.
        {"\xc3\x9b\xc3\xa9t\xc3\xa9 \xe2\x80\x9c\xf0\x9f\x98\x80", "\xc3\x9b\xc3\xa9t\xc3\xa9 \xe2\x80\x9c\xf0\x9f\x98\x80"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        // Bytes of no sequence above the C1 range are kept.
        {"p\xfe\xff.bmp", "p\xfe\xff.bmp"},
        {"cut\xc2", "cut\xc2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

TEST(Texts, LimitsSummariesAndTotals) {
    EXPECT_EQ(SecondsText(2.5), "2.5");
    EXPECT_EQ(SecondsText(30), "30");
    EXPECT_EQ(TimeLimitText(0.3), "stopped after the time limit of 0.3 s");

    TAnalysis analysis;
    analysis.Width = 40;
    analysis.Height = 30;
    analysis.Regions.resize(2);
    EXPECT_EQ(SummaryLine("a\nb.png", analysis, 0.014),
              "shapetrace: a\\nb.png: 40x30, 2 regions, 0 segments, 0 lines, 0 quads, 0.01 s\n");
    analysis.Shapes.Add(TDrawnShape{TShapeKind::Line, 1, TSegment{}});
    analysis.Shapes.Add(TDrawnShape{TShapeKind::Triangle, 1, TTriangle{}});
    analysis.Shapes.Add(TDrawnShape{TShapeKind::Circle, 1, TCircle{}});
    analysis.Shapes.Add(TDrawnShape{TShapeKind::Circle, 1, TCircle{}});
    EXPECT_EQ(ShapeCounts(analysis), "2 regions, 0 segments, 1 line, 0 quads, 1 triangle, 2 circles");
    analysis.Shapes.Add(TDrawnShape{TShapeKind::Polyline, 1, TPolyline{}});
    analysis.Shapes.Add(TDrawnShape{TShapeKind::Ellipse, 1, TEllipse{}});
    EXPECT_EQ(ShapeCounts(analysis),
              "2 regions, 0 segments, 1 line, 0 quads, 1 triangle, 2 circles, 1 ellipse, 1 polyline");

    EXPECT_EQ(BatchTotalsLine(3, 1, 0.414), "shapetrace: 3 pictures: 2 analysed, 1 failed, 0.41 s\n");
    EXPECT_EQ(BatchTotalsLine(1, 0, 2), "shapetrace: 1 picture: 1 analysed, 0 failed, 2.00 s\n");
}

}  // namespace
}  // namespace shapetrace::frontend

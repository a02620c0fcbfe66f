// Text in a class's mask: rows of glyphs become text blocks with tight
// boxes and leave no other shape, while dashes, ticks and markers in a row
// stay what they are, and a box around a label stays a box.
#include <gtest/gtest.h>

#include <string>

#include "CleanParts.h"
#include "Fixtures.h"
#include "Text.h"
#include "shapetrace/CleanAnalysis.h"

namespace shapetrace::clean {
namespace {

using fixtures::Mask;

void Write(cv::Mat& m, const std::string& text, cv::Point at, double scale, int weight = 1) {
    cv::putText(m, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, 255, weight, cv::LINE_8);
}

double BoxIoU(const TQuad& q, const cv::Rect& truth) {
    const cv::Rect box(cv::Point(q.X1, q.Y1), cv::Point(q.X3 + 1, q.Y3 + 1));
    return double((box & truth).area()) / (box | truth).area();
}

// The box around the mask's ink.
cv::Rect InkBox(const cv::Mat& m) { return cv::boundingRect(m); }

struct TTextCase {
    const char* Name;
    std::function<void(cv::Mat&)> Paint;
    size_t Texts;    // text blocks
    int Others;      // lines, strokes, triangles, quads, circles, ellipses (-1: any number)
    size_t Quads;    // of the others
    bool Tight;      // one block whose box is the ink's (IoU >= 0.5)
};

size_t Others(const TClassShapes& s) {
    return s.Strokes.size() + s.Lines.size() + s.Triangles.size() + s.Quads.size() + s.Circles.size() +
           s.Ellipses.size();
}

class CleanTextRows : public ::testing::TestWithParam<TTextCase> {};

TEST_P(CleanTextRows, TextBlocksAndNothingElseFromLetters) {
    const TTextCase& c = GetParam();
    cv::Mat mask = Mask(260, 120, c.Paint);
    const cv::Rect ink = InkBox(mask);
    const TClassShapes shapes = AnalyseClass(mask, {}, {}, {}, {}, {}, TTextMode::Boxes);
    EXPECT_EQ(shapes.Texts.size(), c.Texts);
    if (c.Others >= 0) {
        EXPECT_EQ(Others(shapes), size_t(c.Others));
    }
    EXPECT_EQ(shapes.Quads.size(), c.Quads);
    if (c.Tight) {
        ASSERT_EQ(shapes.Texts.size(), 1u);
        EXPECT_GE(BoxIoU(shapes.Texts[0].Box, ink), 0.5);
        EXPECT_TRUE(shapes.Texts[0].Words.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CleanTextRows,
    ::testing::Values(
        // A word of several letters: one block, no strokes, quads (a),
        // triangles (e, 4) or circles (o).
        TTextCase{"Word", [](cv::Mat& m) { Write(m, "area 4e", {20, 60}, 0.9, 2); }, 1, 0, 0, true},
        TTextCase{"SmallWord", [](cv::Mat& m) { Write(m, "label", {20, 60}, 0.45); }, 1, 0, 0, true},
        // An O among letters is a letter, not a circle.
        TTextCase{"OInALine", [](cv::Mat& m) { Write(m, "Top O Box", {20, 60}, 0.8, 2); }, 1, 0, 0, true},
        // A dashed line: equal short dashes in a row give a line, no text.
        TTextCase{"DashedLine",
                  [](cv::Mat& m) {
                      for (int x = 20; x < 230; x += 14) cv::rectangle(m, cv::Rect(x, 50, 8, 6), 255, cv::FILLED);
                  },
                  0, -1, 0, false},
        // Tick marks (bars alone) and a row of equal hollow markers are no text.
        TTextCase{"Ticks",
                  [](cv::Mat& m) {
                      for (int x = 20; x < 230; x += 10) cv::line(m, {x, 40}, {x, 40 + (x % 20 ? 6 : 12)}, 255, 1);
                  },
                  0, -1, 0, false},
        TTextCase{"Markers",
                  [](cv::Mat& m) {
                      for (int x = 30; x < 230; x += 20) cv::circle(m, {x, 50}, 6, 255, 2);
                  },
                  0, -1, 0, false},
        // A digit alone is text (a tick's label), a ring alone a circle and
        // a small box alone a quad.
        TTextCase{"LoneDigit", [](cv::Mat& m) { Write(m, "5", {100, 60}, 0.6, 2); }, 1, 0, 0, true},
        TTextCase{"LoneRing", [](cv::Mat& m) { cv::circle(m, {100, 50}, 9, 255, 2); }, 0, 1, 0, false},
        TTextCase{"LoneBox", [](cv::Mat& m) { cv::rectangle(m, cv::Rect(90, 40, 24, 16), 255, 2); }, 0, 1, 1, false},
        // A serif 1 alone (upright, its flag and foot spread it) and a digit
        // whose strokes a blur thickened are text.
        TTextCase{"LoneOne",
                  [](cv::Mat& m) { cv::putText(m, "1", {100, 60}, cv::FONT_HERSHEY_COMPLEX, 0.7, 255, 2, cv::LINE_8); },
                  1, 0, 0, true},
        TTextCase{"ThickDigit", [](cv::Mat& m) { Write(m, "3", {100, 60}, 0.6, 3); }, 1, 0, 0, true},
        // A box with a label inside: the box and one text block.
        TTextCase{"LabelledBox",
                  [](cv::Mat& m) {
                      cv::rectangle(m, cv::Rect(30, 20, 180, 70), 255, 2);
                      Write(m, "Start 12", {60, 65}, 0.8, 2);
                  },
                  1, 1, 1, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A lone glyph that another class's ink touches along part of its edge is
// a piece of that colour's shape; one that a fill surrounds is a label.
TEST(CleanTextRows, LoneGlyphTouchedByOtherInkIsAPiece) {
    const auto lone = [](const std::function<void(cv::Mat&)>& other) {
        cv::Mat mask = Mask(260, 120, [](cv::Mat& m) { Write(m, "5", {100, 60}, 0.6, 2); });
        const cv::Mat ink = Mask(260, 120, other) | mask;
        return AnalyseClass(mask, ink, {}, {}, {}, {}, TTextMode::Boxes).Texts.size();
    };
    const cv::Rect digit = [] {
        cv::Mat m = Mask(260, 120, [](cv::Mat& d) { Write(d, "5", {100, 60}, 0.6, 2); });
        return cv::boundingRect(m);
    }();
    EXPECT_EQ(lone([&](cv::Mat& m) { cv::line(m, digit.tl() - cv::Point(1, 1), {digit.x - 1, digit.br().y}, 255, 2); }), 0u);
    EXPECT_EQ(lone([&](cv::Mat& m) { cv::rectangle(m, cv::Rect(70, 20, 80, 60), 255, cv::FILLED); }), 1u);
    EXPECT_EQ(lone([](cv::Mat&) {}), 1u);
}

TEST(CleanTextRows, RowsLeaveTheMaskAndKeepTheirInk) {
    cv::Mat mask = Mask(260, 120, [](cv::Mat& m) {
        Write(m, "two words", {20, 40}, 0.7, 2);
        Write(m, "second line", {20, 90}, 0.7, 2);
    });
    const int ink = cv::countNonZero(mask);
    const std::vector<TTextRow> rows = FindTextRows(mask);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LT(rows[0].Box.y, rows[1].Box.y);
    EXPECT_EQ(cv::countNonZero(mask), 0);
    EXPECT_EQ(cv::countNonZero(rows[0].Glyphs) + cv::countNonZero(rows[1].Glyphs), ink);
}

// With Tesseract built in and its English data present, the words of a
// clear row are read exactly.
TEST(CleanTextReading, ReadsTheWordsOfAClearRow) {
    if (!CanReadWords()) GTEST_SKIP() << "built without Tesseract or its English data";
    cv::Mat mask = Mask(360, 80, [](cv::Mat& m) { Write(m, "Total 42 boxes", {10, 50}, 1.0, 2); });
    const TClassShapes shapes = AnalyseClass(mask, {}, {}, {}, {}, {}, TTextMode::Read);
    ASSERT_EQ(shapes.Texts.size(), 1u);
    EXPECT_EQ(shapes.Texts[0].Words, (std::vector<std::string>{"Total", "42", "boxes"}));
}

}  // namespace
}  // namespace shapetrace::clean

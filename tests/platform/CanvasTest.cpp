/*
 * Checks line and ellipse drawing by comparing whole bitmaps with expected pixels. Lines are drawn
 * by DrawLine, collected by Painted and compared both with written-out lists and with
 * ReferenceLine, an exact per-pixel formula; far-away and pseudo-random lines are then checked
 * against the formula alone. Ellipses are turned into text by Art and compared with pictures, and
 * clipped ones with a whole drawing. A canvas paints into the bitmap it was built on, so the tests
 * read the result from there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Canvas.h"

namespace shapetrace {
namespace {

using Point = std::pair<int32_t, int32_t>;
using Points = std::vector<Point>;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Pixels that are no longer white, in row-major order.
Points Painted(const TBitmap& bmp) {
    // A pixel painted white can't be told from an untouched one, so the pen must have another
    // colour. DrawLine sets none and relies on the default pen not being white.
    Points out;
    for (int32_t y = 0; y < bmp.Height(); ++y)
        for (int32_t x = 0; x < bmp.Width(); ++x)
            if (bmp.Pixel(x, y) != clWhite) out.emplace_back(x, y);
    return out;
}

Points Sorted(Points p) {
    // Compares y before x to match the order Painted produces; the default order of pairs would
    // put x first. Repeated points stay, so a pixel listed twice fails the comparison.
    std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return p;
}

Points DrawLine(int32_t w, int32_t h, Point from, Point to) {
    TBitmap bmp(w, h);
    TCanvas canvas(bmp);
    canvas.MoveTo(from.first, from.second);
    canvas.LineTo(to.first, to.second);
    // The position must become the requested end point even when clipping leaves part or all of
    // the line undrawn.
    EXPECT_EQ(canvas.PenX(), to.first);
    EXPECT_EQ(canvas.PenY(), to.second);
    return Painted(bmp);
}

// The documented line rule in closed form, evaluated pixel by pixel over the
// bitmap: step i of |major delta| paints the major coordinate start + i and
// the minor coordinate nearest the exact line, a tie taking the smaller one.
Points ReferenceLine(int32_t w, int32_t h, Point from, Point to) {
    using i128 = __int128;
    // Differences reach 2^32 - 1 for int32_t ends, and 2 * i * db below can come near 2^65, which
    // would overflow 64 bits.
    const i128 dx = i128{to.first} - from.first, dy = i128{to.second} - from.second;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const i128 a0 = xMajor ? from.first : from.second, b0 = xMajor ? from.second : from.first;
    const i128 da = xMajor ? dx : dy, db = xMajor ? dy : dx;
    const i128 len = da < 0 ? -da : da;
    Points out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const i128 a = xMajor ? x : y, b = xMajor ? y : x;
            const i128 i = da > 0 ? a - a0 : a0 - a;
            // i >= len leaves out the end point, which a following line paints as its own start. A
            // zero-length line must be skipped before the division, since den would be 0.
            if (len == 0 || i < 0 || i >= len) continue;
            // exact minor = b0 + i * db / len; nearest with ties down =
            // ceil(exact - 1/2) = ceil((2 * b0 * len + 2 * i * db - len) / (2 * len)).
            const i128 num = 2 * b0 * len + 2 * i * db - len, den = 2 * len;
            // Integer division truncates toward zero, so negative values need their own branch to
            // get the floor. With num = -5 and den = 8 it gives -((5 + 7) / 8) = -1, and the
            // remainder 3 then lifts minor to 0, the ceiling of -0.625.
            const i128 floorDiv = num >= 0 ? num / den : -((-num + den - 1) / den);
            // For (8, 8) to (12, 10), step 1 has num = 64 + 4 - 4 = 64 and den = 8, so the tie at
            // 8.5 gives 8. Step 2 has num = 68, whose floor 8 leaves a remainder and becomes 9.
            const i128 minor = floorDiv + (num - floorDiv * den != 0 ? 1 : 0);
            if (minor == b) out.emplace_back(x, y);
        }
    return out;
}

// One line on a 16 x 16 bitmap with the pixels it must paint, which stop one step short of the end
// point.
struct LineCase {
    std::string name;
    Point from, to;
    Points pixels;  // in drawing order
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRule, PaintsExactlyThesePixels) {
    const LineCase& c = GetParam();
    // The list follows the drawing direction, so it must be sorted before it can equal a row-major
    // scan.
    EXPECT_EQ(DrawLine(16, 16, c.from, c.to), Sorted(c.pixels));
    // Ties the formula to the same lists, which lets later tests use it as the expected result.
    EXPECT_EQ(ReferenceLine(16, 16, c.from, c.to), Sorted(c.pixels));
}

// In CrossesSteeply y is major, with 25 steps and an x delta of 2. Row 13 is step 18 with x = 3 +
// 36 / 25 = 4.44, nearest to 4; row 14 has 4.52 and so moves to 5. The last argument names each
// test after its case, so the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineRule,
    ::testing::Values(
        LineCase{"Right", {2, 3}, {6, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        LineCase{"Left", {6, 3}, {2, 3}, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        LineCase{"Down", {4, 1}, {4, 4}, {{4, 1}, {4, 2}, {4, 3}}},
        LineCase{"Up", {4, 4}, {4, 1}, {{4, 4}, {4, 3}, {4, 2}}},
        LineCase{"DiagonalDownRight", {1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
        LineCase{"DiagonalUpLeft", {4, 4}, {1, 1}, {{4, 4}, {3, 3}, {2, 2}}},
        LineCase{"DiagonalUpRight", {1, 4}, {4, 1}, {{1, 4}, {2, 3}, {3, 2}}},
        LineCase{"DiagonalDownLeft", {4, 1}, {1, 4}, {{4, 1}, {3, 2}, {2, 3}}},
        // The eight octants, each with two exact ties (minor half-way).
        LineCase{"ShallowDownRight", {8, 8}, {12, 10}, {{8, 8}, {9, 8}, {10, 9}, {11, 9}}},
        LineCase{"ShallowUpRight", {8, 8}, {12, 6}, {{8, 8}, {9, 7}, {10, 7}, {11, 6}}},
        LineCase{"ShallowDownLeft", {8, 8}, {4, 10}, {{8, 8}, {7, 8}, {6, 9}, {5, 9}}},
        LineCase{"ShallowUpLeft", {8, 8}, {4, 6}, {{8, 8}, {7, 7}, {6, 7}, {5, 6}}},
        LineCase{"SteepDownRight", {8, 8}, {10, 12}, {{8, 8}, {8, 9}, {9, 10}, {9, 11}}},
        LineCase{"SteepDownLeft", {8, 8}, {6, 12}, {{8, 8}, {7, 9}, {7, 10}, {6, 11}}},
        LineCase{"SteepUpRight", {8, 8}, {10, 4}, {{8, 8}, {8, 7}, {9, 6}, {9, 5}}},
        LineCase{"SteepUpLeft", {8, 8}, {6, 4}, {{8, 8}, {7, 7}, {7, 6}, {6, 5}}},
        // Reversing a tied line moves only its first and last pixel.
        LineCase{"TiesForward", {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        LineCase{"TiesBackward", {4, 2}, {0, 0}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        LineCase{"SteepNoTies", {1, 1}, {3, 8}, {{1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 7}}},
        LineCase{"ShallowNoTies", {0, 5}, {7, 3}, {{0, 5}, {1, 5}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 3}}},
        LineCase{"ZeroLength", {5, 5}, {5, 5}, {}},
        LineCase{"OneStep", {5, 5}, {6, 6}, {{5, 5}}},
        // Clipping: only the pixels the whole line would paint inside the bitmap.
        LineCase{"EntersFromLeft", {-3, 2}, {3, 2}, {{0, 2}, {1, 2}, {2, 2}}},
        LineCase{"EntersAtCorner", {-4, -2}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        LineCase{"LeavesRightEdge", {12, 3}, {20, 3}, {{12, 3}, {13, 3}, {14, 3}, {15, 3}}},
        LineCase{"EndsOnRightEdge", {12, 3}, {16, 3}, {{12, 3}, {13, 3}, {14, 3}, {15, 3}}},
        LineCase{"CrossesSteeply", {3, -5}, {5, 20}, {{3, 0}, {3, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6},
                                                      {4, 7}, {4, 8}, {4, 9}, {4, 10}, {4, 11}, {4, 12},
                                                      {4, 13}, {5, 14}, {5, 15}}},
        LineCase{"WhollyLeft", {-10, -10}, {-1, 20}, {}},
        LineCase{"WhollyBelow", {0, 16}, {15, 30}, {}},
        LineCase{"MissesTheCorner", {-5, 3}, {3, -5}, {}},
        LineCase{"AlongTheTopOutside", {-5, -1}, {30, -1}, {}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(Canvas, LineUsesPenColourAndLeavesTheRestAlone) {
    TBitmap bmp(4, 2);
    bmp.SetPixel(3, 0, clGreen);
    TCanvas canvas(bmp);
    canvas.PenColor = clBlue;
    canvas.MoveTo(0, 0);
    canvas.LineTo(3, 0);
    canvas.PenColor = clRed;
    canvas.LineTo(3, 2);  // continues from the end of the last line
    EXPECT_EQ(bmp.Pixel(0, 0), clBlue);
    EXPECT_EQ(bmp.Pixel(2, 0), clBlue);
    EXPECT_EQ(bmp.Pixel(3, 0), clRed);  // painted by the second line's start
    EXPECT_EQ(bmp.Pixel(3, 1), clRed);
    // Three blue pixels from (0, 0) to (2, 0) and two red ones; the end (3, 2) is not painted.
    EXPECT_EQ(Painted(bmp).size(), 5u);
}

TEST(Canvas, MoveToPaintsNothing) {
    TBitmap bmp(4, 4);
    TCanvas canvas(bmp);
    canvas.MoveTo(2, 2);
    EXPECT_EQ(canvas.PenX(), 2);
    EXPECT_EQ(canvas.PenY(), 2);
    EXPECT_TRUE(Painted(bmp).empty());
}

// Lines with ends anywhere in the 32-bit range must clip to exactly the
// pixels of the unclipped line and finish at once.
TEST(Canvas, FarAwayLinesClipExactly) {
    // Spans here go up to 2^32 - 1, too wide for int32_t and too long to walk step by step. The
    // last line stays at the far edge of the range and must paint nothing.
    const std::vector<std::pair<Point, Point>> lines = {
        {{kMin, kMin}, {kMax, kMax}},
        {{kMax, kMax}, {kMin, kMin}},
        {{kMin, 3}, {kMax, 9}},
        {{kMax, 9}, {kMin, 3}},
        {{5, kMin}, {7, kMax}},
        {{kMin, kMax}, {kMax, kMin}},
        {{kMin, 0}, {kMax, 1}},
        {{-1000000007, -999999989}, {1000000009, 1000000033}},
        {{2, -2000000000}, {9, 2000000000}},
        {{kMin, kMin + 1}, {kMax, kMax}},
        {{-3, 4}, {kMax, 5}},
        {{kMax, kMax}, {kMax - 1, kMin}},
    };
    for (const auto& [from, to] : lines) {
        SCOPED_TRACE(::testing::Message() << from.first << "," << from.second << " -> " << to.first << ","
                                          << to.second);
        EXPECT_EQ(DrawLine(16, 12, from, to), ReferenceLine(16, 12, from, to));
    }
}

// Many small lines in and around a bitmap agree with the closed form.
TEST(Canvas, LinesAgreeWithTheClosedForm) {
    uint32_t seed = 12345;
    auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1664525u + 1013904223u;
        // Returns lo to hi inclusive. The low 8 bits are dropped because in a generator modulo
        // 2^32 they repeat after short periods.
        return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int n = 0; n < 400; ++n) {
        // Braces evaluate their items left to right, so the four draws have a fixed order. The
        // ranges reach beyond the 13 x 11 bitmap on all sides.
        const Point from{next(-12, 24), next(-12, 22)}, to{next(-12, 24), next(-12, 22)};
        SCOPED_TRACE(::testing::Message() << from.first << "," << from.second << " -> " << to.first << ","
                                          << to.second);
        ASSERT_EQ(DrawLine(13, 11, from, to), ReferenceLine(13, 11, from, to));
    }
}

TEST(Canvas, EmptyBitmapTakesNoPaint) {
    TBitmap bmp;
    TCanvas canvas(bmp);
    canvas.MoveTo(-5, -5);
    canvas.LineTo(5, 5);
    canvas.Ellipse(-5, -5, 5, 5);
    EXPECT_EQ(canvas.PenX(), 5);
    EXPECT_TRUE(bmp.Pixels().empty());
}

// ---------------------------------------------------------------------------
// Ellipses: O pen, . brush, - untouched.

std::vector<std::string> Art(const TBitmap& bmp, TColor pen, TColor brush) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < bmp.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < bmp.Width(); ++x) {
            const TColor c = bmp.Pixel(x, y);
            // Pen is tested before brush, so the two must differ to be told apart. A colour that
            // is none of the three shows as ? and fails the comparison.
            row += c == pen ? 'O' : c == brush ? '.' : c == clWhite ? '-' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Right and bottom are exclusive: the box 1, 1, 8, 8 covers columns and rows 1 to 7. There is one
// art string per bitmap row.
struct EllipseCase {
    std::string name;
    int32_t width, height;
    int32_t left, top, right, bottom;
    std::vector<std::string> art;
};

void PrintTo(const EllipseCase& c, std::ostream* os) { *os << c.name; }

class EllipseRule : public ::testing::TestWithParam<EllipseCase> {};

TEST_P(EllipseRule, PaintsThisPicture) {
    const EllipseCase& c = GetParam();
    TBitmap bmp(c.width, c.height);
    TCanvas canvas(bmp);
    canvas.PenColor = clRed;
    canvas.BrushColor = clYellow;
    canvas.MoveTo(1, 1);
    canvas.Ellipse(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(Art(bmp, clRed, clYellow), c.art);
    EXPECT_EQ(canvas.PenX(), 1);  // the current position stays
}

// Shared by three cases, since swapping the corners of the box in x or in both directions must not
// change the picture.
const std::vector<std::string> kCircle7 = {
    "---------",
    "---OOO---",
    "--O...O--",
    "-O.....O-",
    "-O.....O-",
    "-O.....O-",
    "--O...O--",
    "---OOO---",
    "---------",
};

// ClippedTopLeft starts 3 pixels left of and above the bitmap, so bitmap row 0 is circle row 3
// from its fourth column on, giving ...O. Boxes without width or height paint nothing, while a box
// one pixel wide is all pen.
INSTANTIATE_TEST_SUITE_P(
    Ellipses, EllipseRule,
    ::testing::Values(
        EllipseCase{"Circle7", 9, 9, 1, 1, 8, 8, kCircle7},
        EllipseCase{"Inverted", 9, 9, 8, 8, 1, 1, kCircle7},
        EllipseCase{"InvertedX", 9, 9, 8, 1, 1, 8, kCircle7},
        EllipseCase{"Wide5x3", 7, 5, 1, 1, 6, 4, {"-------", "--OOO--", "-O...O-", "--OOO--", "-------"}},
        EllipseCase{"Circle4", 4, 4, 0, 0, 4, 4, {"-OO-", "O..O", "O..O", "-OO-"}},
        EllipseCase{"Square2", 4, 4, 1, 1, 3, 3, {"----", "-OO-", "-OO-", "----"}},
        EllipseCase{"OneWide", 4, 6, 2, 1, 3, 5, {"----", "--O-", "--O-", "--O-", "--O-", "----"}},
        EllipseCase{"OnePixel", 3, 3, 1, 1, 2, 2, {"---", "-O-", "---"}},
        EllipseCase{"EmptyWidth", 5, 5, 2, 0, 2, 5, {"-----", "-----", "-----", "-----", "-----"}},
        EllipseCase{"EmptyHeight", 5, 5, 0, 3, 5, 3, {"-----", "-----", "-----", "-----", "-----"}},
        EllipseCase{"ThinTall", 4, 12, 1, 0, 3, 12,
                    {"----", "-OO-", "-OO-", "-OO-", "-OO-", "-OO-", "-OO-", "-OO-", "-OO-", "-OO-", "-OO-", "----"}},
        // Clipped: the bottom-right part of the 7 x 7 circle.
        EllipseCase{"ClippedTopLeft", 4, 4, -3, -3, 4, 4, {"...O", "...O", "..O-", "OO--"}},
        EllipseCase{"WhollyOutside", 3, 3, 3, 0, 10, 7, {"---", "---", "---"}},
        // The bitmap lies deep inside a huge ellipse.
        EllipseCase{"Huge", 3, 2, kMin, kMin, kMax, kMax, {"...", "..."}},
        EllipseCase{"HugeFarAway", 3, 2, kMin, kMin, kMin + 100, kMax, {"---", "---"}}),
    [](const ::testing::TestParamInfo<EllipseCase>& info) { return info.param.name; });

// A clipped ellipse shows the same pixels as the same ellipse drawn whole.
TEST(Canvas, ClippedEllipseMatchesTheWholeOne) {
    TBitmap whole(40, 30);
    TCanvas wholeCanvas(whole);
    wholeCanvas.BrushColor = clGreen;
    wholeCanvas.Ellipse(3, 2, 37, 25);
    for (const auto& [dx, dy] : {std::pair{-10, -5}, std::pair{-20, 0}, std::pair{0, -15}, std::pair{-30, -20}}) {
        TBitmap part(12, 9);
        TCanvas canvas(part);
        canvas.BrushColor = clGreen;
        // With the shift -10, -5 the box becomes -7, -3, 27, 20 and sticks out of the 12 x 9
        // bitmap on all four sides.
        canvas.Ellipse(3 + dx, 2 + dy, 37 + dx, 25 + dy);
        for (int32_t y = 0; y < part.Height(); ++y)
            for (int32_t x = 0; x < part.Width(); ++x)
                ASSERT_EQ(part.Pixel(x, y), whole.Pixel(x - dx, y - dy)) << x << "," << y << " shift " << dx << "," << dy;
    }
}

}  // namespace
}  // namespace shapetrace

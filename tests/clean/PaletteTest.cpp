// The palette stage on small pictures: which colours become classes and
// which class every pixel goes to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "CleanParts.h"

namespace shapetrace::clean {
namespace {

struct TRect {
    int X, Y, W, H;
};

TBitmap Picture(int w, int h, TColor background, const std::vector<std::pair<TRect, TColor>>& blocks) {
    TBitmap picture(w, h);
    for (TColor& c : picture.Pixels()) c = background;
    for (const auto& [r, c] : blocks)
        for (int y = r.Y; y < r.Y + r.H; ++y)
            for (int x = r.X; x < r.X + r.W; ++x) picture.SetPixel(x, y, c);
    return picture;
}

// Class colours are bin means: within a bin's width of the drawn colour.
bool Near(TColor a, TColor b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
    return true;
}

const TColor kWhite = RGBColor(255, 255, 255), kBlack = RGBColor(0, 0, 0);

struct PaletteCase {
    const char* Name;
    TBitmap Picture;
    std::vector<TColor> Classes;  // expected class colours, background first
    std::vector<std::pair<cv::Point, int>> Labels;  // pixels and their class
};

class PaletteTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteTest, ClassesAndLabels) {
    const PaletteCase& c = GetParam();
    const TPalette palette = ReducePalette(c.Picture);
    ASSERT_EQ(palette.Colors.size(), c.Classes.size());
    for (size_t k = 0; k < c.Classes.size(); ++k) EXPECT_TRUE(Near(palette.Colors[k], c.Classes[k])) << "class " << k;
    for (const auto& [p, label] : c.Labels) EXPECT_EQ(palette.Labels.at<uint8_t>(p.y, p.x), label) << p;
    // Every pixel is counted in its class.
    int64_t total = 0;
    for (size_t k = 0; k < palette.Pixels.size(); ++k) {
        EXPECT_EQ(palette.Pixels[k], cv::countNonZero(palette.Labels == static_cast<uint8_t>(k))) << "class " << k;
        total += palette.Pixels[k];
    }
    EXPECT_EQ(total, int64_t{c.Picture.Width()} * c.Picture.Height());
    EXPECT_FALSE(palette.Photo);
}

const TColor kRed = RGBColor(200, 0, 0), kBlue = RGBColor(0, 0, 220);

INSTANTIATE_TEST_SUITE_P(
    Pictures, PaletteTest,
    testing::Values(
        PaletteCase{"two_flat_colours", Picture(40, 30, kWhite, {{{5, 5, 10, 10}, kBlack}}), {kWhite, kBlack},
                    {{{8, 8}, 1}, {{30, 20}, 0}}},
        // The most common colour is the background, whatever it is.
        PaletteCase{"dark_background", Picture(40, 30, kBlack, {{{5, 5, 12, 12}, kWhite}}), {kBlack, kWhite},
                    {{{10, 10}, 1}, {{1, 1}, 0}}},
        // Shades closer than the class distance are one ink; a distinct one
        // is kept.
        PaletteCase{"close_shades_merge",
                    Picture(60, 40, kWhite,
                            {{{2, 2, 12, 12}, kRed}, {{20, 2, 12, 12}, RGBColor(215, 10, 10)}, {{40, 2, 10, 10}, kBlue}}),
                    {kWhite, RGBColor(207, 5, 5), kBlue},
                    {{{5, 5}, 1}, {{25, 5}, 1}, {{45, 5}, 2}}},
        // A few pixels of a colour are no class: they go to the nearest.
        PaletteCase{"rare_colour_is_no_class",
                    Picture(40, 30, kWhite, {{{5, 5, 10, 10}, kBlack}, {{30, 20, 3, 1}, RGBColor(10, 10, 20)}}),
                    {kWhite, kBlack}, {{{31, 20}, 1}}},
        // Anti-aliased edges: a grey between the background and the ink
        // goes to the nearer end of that blend, ink from 35 % on.
        PaletteCase{"blends_go_to_the_nearer_end",
                    Picture(40, 30, kWhite,
                            {{{5, 5, 10, 10}, kBlack},
                             {{20, 5, 1, 8}, RGBColor(150, 150, 150)},
                             {{24, 5, 1, 8}, RGBColor(190, 190, 190)},
                             {{28, 5, 1, 8}, RGBColor(60, 60, 60)}}),
                    {kWhite, kBlack}, {{{20, 6}, 1}, {{24, 6}, 0}, {{28, 6}, 1}}},
        // Light colours that stand out from the paper are classes of their
        // own, however close to it: a pink and a pale yellow fill, a light
        // grey line apart from the black ink.
        PaletteCase{"light_colours_are_kept",
                    Picture(80, 60, kWhite,
                            {{{5, 5, 20, 24}, RGBColor(255, 192, 203)},
                             {{30, 5, 20, 22}, RGBColor(255, 250, 170)},
                             {{55, 5, 20, 20}, kBlack},
                             {{0, 40, 80, 1}, RGBColor(215, 215, 215)}}),
                    {kWhite, RGBColor(255, 192, 203), RGBColor(255, 250, 170), kBlack, RGBColor(215, 215, 215)},
                    {{{10, 10}, 1}, {{35, 10}, 2}, {{60, 10}, 3}, {{40, 40}, 4}, {{40, 45}, 0}}},
        // The same grey beside the black ink is its anti-aliased edge: the
        // ink where a long grey line runs apart from it.
        PaletteCase{"a_light_edge_beside_ink_is_that_ink",
                    Picture(80, 60, kWhite,
                            {{{0, 40, 80, 1}, RGBColor(200, 200, 200)},
                             {{10, 10, 30, 3}, kBlack},
                             {{10, 13, 30, 1}, RGBColor(200, 200, 200)}}),
                    {kWhite, RGBColor(200, 200, 200), kBlack},
                    {{{40, 40}, 1}, {{20, 13}, 0}, {{20, 12}, 2}}},
        // A fill inside one other ink's outline is the outline's shape: it
        // goes to the background, so that the shape is found once.
        PaletteCase{"a_fill_inside_an_outline_is_background",
                    Picture(60, 50, kWhite,
                            {{{5, 5, 40, 30}, kBlack}, {{7, 7, 36, 26}, RGBColor(255, 240, 150)},
                             {{50, 5, 8, 8}, RGBColor(255, 240, 150)}}),
                    {kWhite, RGBColor(255, 240, 150), kBlack},
                    {{{20, 20}, 0}, {{6, 6}, 2}, {{53, 8}, 1}}}),
    [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.Name); });

// As many classes as flat colours, with no cap on their number.
TEST(PaletteTest, EveryFlatColourIsAClass) {
    constexpr int kSide = 12, kColumns = 10, kRows = 10;
    TBitmap picture(kSide * (kColumns + 2), kSide * (kRows + 2));
    for (TColor& c : picture.Pixels()) c = kWhite;
    std::vector<TColor> drawn;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            // 100 colours 60 apart in red and green, 70 in blue.
            const int i = row * kColumns + column;
            const TColor c = RGBColor(60 * (i % 5), 60 * (i / 5 % 5), 70 * (i / 25));
            drawn.push_back(c);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) picture.SetPixel((column + 1) * kSide + x, (row + 1) * kSide + y, c);
        }
    const TPalette palette = ReducePalette(picture);
    EXPECT_FALSE(palette.Photo);
    ASSERT_EQ(palette.Colors.size(), drawn.size() + 1);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const int label = palette.Labels.at<uint8_t>((row + 1) * kSide + kSide / 2, (column + 1) * kSide + kSide / 2);
            EXPECT_TRUE(Near(palette.Colors[static_cast<size_t>(label)], drawn[static_cast<size_t>(row * kColumns + column)]))
                << "square " << column << "," << row;
        }
}

// Light falling off across the page: the paper stays one class, the ink
// another, the shading taken out before.
TEST(PaletteTest, UnevenLightingKeepsThePaper) {
    TBitmap picture(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool ink = (x >= 50 && x < 54 && y >= 20 && y < 180) || (y >= 100 && y < 102 && x >= 20 && x < 280);
            const double light = 1 - 0.25 * (x + y) / 500.0;
            const auto v = static_cast<uint32_t>(std::lround((ink ? 30 : 245) * light));
            picture.SetPixel(x, y, RGBColor(v, v, static_cast<uint32_t>(std::lround((ink ? 30 : 235) * light))));
        }
    TBitmap even;
    ASSERT_TRUE(EvenOutLighting(picture, picture.Pixel(0, 0), even));
    EXPECT_LE(std::abs(int(even.Pixel(299, 199) & 0xFF) - int(even.Pixel(0, 0) & 0xFF)), 3);
    const TPalette palette = ReducePalette(picture);
    ASSERT_EQ(palette.Colors.size(), 2u);
    EXPECT_EQ(palette.Pixels[1], 4 * 160 + 2 * 260 - 8);
    EXPECT_EQ(palette.Labels.at<uint8_t>(190, 290), 0);
    EXPECT_EQ(palette.Labels.at<uint8_t>(150, 52), 1);
}

// Even lighting, or a paper that is no smooth field (half the page a panel
// of its own), is left as it is.
TEST(PaletteTest, EvenOrSteppedPaperIsLeftAsItIs) {
    TBitmap flat(200, 200), stepped(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            flat.SetPixel(x, y, x % 40 == 0 ? kBlack : kWhite);
            stepped.SetPixel(x, y, x < 120 ? kWhite : RGBColor(225, 225, 225));
        }
    TBitmap out;
    EXPECT_FALSE(EvenOutLighting(flat, kWhite, out));
    EXPECT_FALSE(EvenOutLighting(stepped, kWhite, out));
    EXPECT_TRUE(out.Pixels().empty());
}

// A thin stroke drawn across a fill (a grid line across a bar) counts for
// the fill too where the fill lies on both sides of it; a stroke ending on
// the fill, or one wider than kCrossGap, does not.
TEST(PaletteTest, AThinStrokeAcrossAFillCountsForTheFillToo) {
    const TColor orange = RGBColor(255, 127, 14), blue = RGBColor(40, 90, 200);
    const TPalette palette = ReducePalette(Picture(120, 100, kWhite,
                                                   {{{20, 20, 60, 60}, orange},
                                                    {{0, 40, 120, 1}, blue},
                                                    {{50, 60, 70, 1}, blue},
                                                    {{0, 70, 100, kCrossGap + 2}, kBlack}}));
    ASSERT_EQ(palette.Colors.size(), 4u);
    ASSERT_FALSE(palette.Under.empty());
    const uint8_t fill = palette.Labels.at<uint8_t>(30, 30);
    const uint8_t line = palette.Labels.at<uint8_t>(40, 50);
    ASSERT_NE(fill, line);
    EXPECT_EQ(palette.Under.at<uint8_t>(40, 50), fill);  // across the fill
    EXPECT_EQ(palette.Under.at<uint8_t>(40, 10), 0);     // over the paper
    EXPECT_EQ(palette.Under.at<uint8_t>(60, 60), fill);  // ends past the fill's side
    EXPECT_EQ(palette.Under.at<uint8_t>(72, 50), 0);     // too wide
    EXPECT_EQ(palette.Under.at<uint8_t>(30, 30), 0);     // the fill itself
}

TEST(PaletteTest, ManyColoursMakeAPhoto) {
    TBitmap picture(64, 64);
    std::mt19937 random(3);
    for (TColor& c : picture.Pixels()) c = RGBColor(random() % 256, random() % 256, random() % 256);
    const TPalette palette = ReducePalette(picture);
    EXPECT_TRUE(palette.Photo);
    ASSERT_FALSE(palette.Colors.empty());
    EXPECT_LE(palette.Colors.size(), kMaxClasses);
}

TEST(PaletteTest, EmptyAndMismatchedPictures) {
    EXPECT_TRUE(ReducePalette(TBitmap(0, 0)).Colors.empty());
    EXPECT_TRUE(ReducePalette(TBitmap(7, 0)).Colors.empty());
    TBitmap broken(4, 4);
    broken.Pixels().resize(5);
    EXPECT_THROW(ReducePalette(broken), EInvalidGraphic);
}

}  // namespace
}  // namespace shapetrace::clean

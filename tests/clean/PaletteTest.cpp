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
                    {kWhite, kBlack}, {{{20, 6}, 1}, {{24, 6}, 0}, {{28, 6}, 1}}}),
    [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.Name); });

TEST(PaletteTest, ManyColoursMakeAPhoto) {
    TBitmap picture(64, 64);
    std::mt19937 random(3);
    for (TColor& c : picture.Pixels()) c = RGBColor(random() % 256, random() % 256, random() % 256);
    const TPalette palette = ReducePalette(picture);
    EXPECT_TRUE(palette.Photo);
    ASSERT_FALSE(palette.Colors.empty());
    EXPECT_LE(palette.Colors.size(), kMaxPhotoClasses);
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

// Speckle removal and the split into parts, on small masks.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "Fixtures.h"

namespace shapetrace::clean {
namespace {

using fixtures::Mask;

struct SpeckleCase {
    const char* Name;
    cv::Mat Before;
    std::vector<cv::Point> Ink, Background;  // pixels expected afterwards
};

class SpeckleTest : public testing::TestWithParam<SpeckleCase> {};

TEST_P(SpeckleTest, RemovesNoiseOnly) {
    const SpeckleCase& c = GetParam();
    cv::Mat mask = c.Before.clone();
    RemoveSpeckles(mask, TNoise{10, 4});
    for (const cv::Point& p : c.Ink) EXPECT_EQ(mask.at<uint8_t>(p), 255) << "ink at " << p;
    for (const cv::Point& p : c.Background) EXPECT_EQ(mask.at<uint8_t>(p), 0) << "background at " << p;
}

cv::Mat BlockWithHole(std::vector<cv::Point> hole) {
    return Mask(30, 30, [&](cv::Mat& m) {
        cv::rectangle(m, {5, 5, 20, 20}, 255, cv::FILLED);
        for (const cv::Point& p : hole) m.at<uint8_t>(p) = 0;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Masks, SpeckleTest,
    testing::Values(
        SpeckleCase{"speck_below_the_least_is_dropped",
                    Mask(30, 30, [](cv::Mat& m) { cv::rectangle(m, {3, 3, 3, 3}, 255, cv::FILLED); }), {}, {{4, 4}}},
        SpeckleCase{"part_of_the_least_size_stays",
                    Mask(30, 30, [](cv::Mat& m) { cv::rectangle(m, {3, 3, 5, 2}, 255, cv::FILLED); }), {{4, 4}}, {}},
        // Pixels touching at corners are one part (8-connected).
        SpeckleCase{"diagonal_run_is_one_part",
                    Mask(30, 30, [](cv::Mat& m) { for (int i = 0; i < 12; ++i) m.at<uint8_t>(5 + i, 5 + i) = 255; }),
                    {{5, 5}, {16, 16}}, {}},
        SpeckleCase{"small_hole_is_filled", BlockWithHole({{12, 12}, {13, 12}, {12, 13}}), {{12, 12}, {12, 13}}, {}},
        SpeckleCase{"hole_of_the_least_size_stays", BlockWithHole({{12, 12}, {13, 12}, {12, 13}, {13, 13}}), {},
                    {{12, 12}, {13, 13}}},
        // Holes are 4-connected: two 2-pixel holes meeting at a corner are two.
        SpeckleCase{"holes_touching_at_a_corner_are_two", BlockWithHole({{10, 10}, {11, 10}, {12, 11}, {13, 11}}),
                    {{10, 10}, {13, 11}}, {}},
        // Background reaching the border is no hole, however small.
        SpeckleCase{"notch_at_the_border_stays",
                    Mask(20, 20, [](cv::Mat& m) {
                        m.setTo(255);
                        m.at<uint8_t>(0, 8) = 0;
                    }),
                    {{8, 1}}, {{8, 0}}}),
    [](const testing::TestParamInfo<SpeckleCase>& info) { return std::string(info.param.Name); });

// Each part comes alone, padded, at its place in the picture, in the order
// of its first pixel.
TEST(PartsTest, EachPartAloneAndPadded) {
    const cv::Mat mask = Mask(80, 60, [](cv::Mat& m) {
        cv::rectangle(m, {40, 5, 30, 10}, 255, cv::FILLED);
        cv::circle(m, {15, 40}, 8, 255, cv::FILLED);
        cv::line(m, {50, 30}, {70, 55}, 255, 1, cv::LINE_8);
    });
    std::vector<TPart> parts;
    std::vector<std::pair<int64_t, int64_t>> reports;
    ForEachPart(
        mask, {}, [&](const TPart& p) { parts.push_back(p); },
        [&](int64_t done, int64_t total) { reports.emplace_back(done, total); });
    ASSERT_EQ(parts.size(), 3u);
    // A report after each part: the pixels done grow to all of the mask's.
    ASSERT_EQ(reports.size(), 3u);
    const int64_t ink = cv::countNonZero(mask);
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, ink);
        EXPECT_EQ(reports[i].first, (i + 1 < reports.size() ? reports[i + 1].first - cv::countNonZero(parts[i + 1].Bits)
                                                             : ink));
    }
    const cv::Point firsts[] = {{40, 5}, {50, 30}, {15, 32}};  // raster order of first pixels
    int pixels = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const TPart& p = parts[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Inner, cv::Size(p.Bits.cols - 2 * kPartPadding, p.Bits.rows - 2 * kPartPadding));
        // The padding is background.
        EXPECT_EQ(cv::countNonZero(p.Bits.rowRange(0, kPartPadding)), 0);
        EXPECT_EQ(cv::countNonZero(p.Bits.colRange(0, kPartPadding)), 0);
        EXPECT_EQ(cv::countNonZero(p.Bits.rowRange(p.Bits.rows - kPartPadding, p.Bits.rows)), 0);
        // Every pixel of the part is ink of the mask at its place.
        for (int y = 0; y < p.Bits.rows; ++y)
            for (int x = 0; x < p.Bits.cols; ++x)
                if (p.Bits.at<uint8_t>(y, x)) {
                    ++pixels;
                    EXPECT_EQ(mask.at<uint8_t>(y + p.Offset.y, x + p.Offset.x), 255);
                }
        EXPECT_EQ(p.Bits.at<uint8_t>(firsts[i] - p.Offset), 255);
    }
    EXPECT_EQ(pixels, cv::countNonZero(mask));
}

// The parts numbered, sized and boxed as OpenCV's own labelling and
// statistics give them, for ink parts and for holes, on masks with parts at the border, a single
// part over everything, a checkerboard (a part per pixel for holes) and
// random specks.
TEST(PartsTest, LabelsCountSizesAndBoxesAsOpenCvDoes) {
    // OpenCV numbers 8-connected parts by 2 x 2 blocks; a large picture
    // is labelled in stripes, on several threads.
    cv::Mat specks(41, 56, CV_8U), large(517, 389, CV_8U);
    cv::RNG(28).fill(specks, cv::RNG::UNIFORM, 0, 2);
    cv::RNG(29).fill(large, cv::RNG::UNIFORM, 0, 2);
    const cv::Mat checker = Mask(31, 23, [](cv::Mat& m) {
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x) m.at<uint8_t>(y, x) = (x + y) % 2 ? 255 : 0;
    });
    const cv::Mat masks[] = {specks * 255, large * 255, checker, cv::Mat(9, 7, CV_8U, cv::Scalar(255)), cv::Mat(9, 7, CV_8U, cv::Scalar(0)),
                             Mask(50, 30, [](cv::Mat& m) {
                                 cv::line(m, {0, 0}, {49, 29}, 255, 2);
                                 cv::rectangle(m, {30, 2, 15, 8}, 255, 1);
                             })};
    for (const cv::Mat& mask : masks)
        for (const int connectivity : {4, 8})
            for (const cv::Mat& bits : {mask, cv::Mat(mask == 0)}) {
                cv::Mat labels, expectedLabels, stats, centroids;
                const auto parts = LabelParts(bits, connectivity, labels);
                const int n = cv::connectedComponentsWithStats(bits, expectedLabels, stats, centroids, connectivity, CV_32S);
                ASSERT_EQ(static_cast<int>(parts.size()), n);
                EXPECT_EQ(cv::countNonZero(labels != expectedLabels), 0);
                for (int i = 1; i < n; ++i) {
                    EXPECT_EQ(parts[static_cast<size_t>(i)].Pixels, stats.at<int>(i, cv::CC_STAT_AREA));
                    EXPECT_EQ(parts[static_cast<size_t>(i)].Box,
                              cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)));
                }
            }
}

// Each part's distances are OpenCV's 5x5 chamfer distances of its
// picture, bit for bit, and its holes those that labelling its background
// gives (4-connected parts off the border), and HasHoles agrees: on random specks, a
// checkerboard (a hole per pixel), a filled block with holes of 1 to 16
// pixels, rings inside rings and long diagonal strokes; through
// ForEachPart and through MeasurePart with ink on the border.
std::vector<cv::Mat> MeasuredMasks() {
    cv::Mat specks(61, 73, CV_8U);
    cv::RNG(30).fill(specks, cv::RNG::UNIFORM, 0, 2);
    return {
        specks * 255,
        Mask(40, 44, [](cv::Mat& m) {
            for (int y = 1; y < m.rows - 1; ++y)
                for (int x = 1; x < m.cols - 1; ++x) m.at<uint8_t>(y, x) = (x / 2 + y / 2) % 2 ? 255 : 0;
        }),
        Mask(60, 60, [](cv::Mat& m) {
            cv::rectangle(m, {4, 4, 50, 50}, 255, cv::FILLED);
            for (int k = 1; k <= 16; ++k) cv::rectangle(m, {6 + (k % 4) * 12, 6 + (k / 4) * 10, k % 5 + 1, k / 5 + 1}, 0, cv::FILLED);
        }),
        Mask(70, 70, [](cv::Mat& m) {
            for (int r = 4; r < 34; r += 5) cv::circle(m, {35, 35}, r, 255, 2);
            cv::line(m, {0, 35}, {69, 35}, 255, 1);
        }),
        Mask(90, 80, [](cv::Mat& m) {
            for (int k = -80; k < 90; k += 6) cv::line(m, {k, 0}, {k + 80, 80}, 255, 2);
        })};
}

TEST(PartsTest, DistancesAndHolesAsOpenCvGivesThem) {
    auto expectMeasured = [](const TPart& part) {
        cv::Mat dist, labels;
        cv::distanceTransform(part.Bits, dist, cv::DIST_L2, cv::DIST_MASK_5);
        EXPECT_EQ(cv::countNonZero(dist != part.Dist), 0);
        double thickest = 0;
        cv::minMaxLoc(dist, nullptr, &thickest);
        EXPECT_EQ(part.Thickness, thickest);
        const auto background = LabelParts(part.Bits == 0, 4, labels);
        int32_t holes = 0;
        int64_t smallest = 0;
        for (size_t i = 1; i < background.size(); ++i) {
            const cv::Rect& box = background[i].Box;
            if (box.x == 0 || box.y == 0 || box.br().x == part.Bits.cols || box.br().y == part.Bits.rows) continue;
            smallest = holes++ == 0 ? background[i].Pixels : std::min<int64_t>(smallest, background[i].Pixels);
        }
        EXPECT_EQ(part.Holes, holes);
        EXPECT_EQ(HasHoles(part.Bits), holes > 0);
        EXPECT_EQ(part.SmallestHole, smallest);
    };
    for (const cv::Mat& mask : MeasuredMasks()) {
        ForEachPart(mask, {}, expectMeasured);
        expectMeasured(MeasurePart(mask.clone(), {0, 0}));
        expectMeasured(MeasurePart(~mask, {0, 0}));
    }
}

// The closing in bands is OpenCV's closing, on the same masks and on
// their parts (ink near the border, diagonal strokes across many bands).
TEST(PartsTest, ClosesAsOpenCvDoes) {
    for (const cv::Mat& mask : MeasuredMasks())
        for (const cv::Mat& bits : {mask, cv::Mat(~mask)})
            for (const int radius : {1, 2, 5}) {
                cv::Mat expected;
                const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
                cv::morphologyEx(bits, expected, cv::MORPH_CLOSE, disc);
                EXPECT_EQ(cv::countNonZero(CloseNear(bits, radius) != expected), 0) << "radius " << radius;
            }
}

// The holes' contours are those of OpenCV's two-level search, in its
// order: on the masks above, their inverses and their parts (one outer
// border each), and on random fields of specks, crossed hatching and
// rings (many parts, holes inside holes, parts inside holes).
TEST(PartsTest, HoleContoursAsTheTwoLevelSearchGivesThem) {
    std::vector<cv::Mat> masks;
    cv::RNG rng(31);
    for (int k = 0; k < 24; ++k) {
        cv::Mat field(rng.uniform(20, 120), rng.uniform(20, 120), CV_8U);
        rng.fill(field, cv::RNG::UNIFORM, 0, 100);
        const int share = rng.uniform(20, 80);
        masks.push_back(Mask(field.rows, field.cols, [&](cv::Mat& m) {
            switch (k % 3) {
            case 0: m = (field < share); break;
            case 1:
                for (int y = 0; y < m.rows; ++y)
                    for (int x = 0; x < m.cols; ++x)
                        m.at<uint8_t>(y, x) = ((x - y + 800) % 8 < 2 || (x + y) % (4 + k % 5) < 2) ? 255 : 0;
                break;
            default:
                for (int r = 0; r < 12; ++r)
                    cv::circle(m, {rng.uniform(0, m.cols), rng.uniform(0, m.rows)}, rng.uniform(1, 30), 255, rng.uniform(1, 3));
            }
        }));
    }
    for (const cv::Mat& mask : MeasuredMasks()) masks.push_back(mask);
    const auto expectHoles = [](const cv::Mat& bits) {
        std::vector<std::vector<cv::Point>> contours, holes;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(bits.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        for (size_t i = 0; i < contours.size(); ++i)
            if (hierarchy[i][3] >= 0) holes.push_back(contours[i]);
        EXPECT_EQ(HoleContours(bits), holes);
    };
    for (const cv::Mat& mask : masks) {
        expectHoles(mask);
        expectHoles(~mask);
        ForEachPart(mask, {}, [&](const TPart& part) { expectHoles(part.Bits); });
    }
}

struct MeasureCase {
    const char* Name;
    cv::Size Size;
    bool Fill;
    bool TextLike, Low, Filled, MayHaveOutlines;
};

class MeasureTest : public testing::TestWithParam<MeasureCase> {};

TEST_P(MeasureTest, KindsOfPartBySizeAndThickness) {
    const MeasureCase& c = GetParam();
    cv::Mat bits(c.Size.height + 2 * kPartPadding, c.Size.width + 2 * kPartPadding, CV_8U, cv::Scalar(0));
    cv::Mat inner = bits(cv::Rect({kPartPadding, kPartPadding}, c.Size));
    if (c.Fill)
        inner.setTo(255);
    else
        cv::rectangle(inner, cv::Rect({0, 0}, c.Size), 255, 2);
    const TPart part = MeasurePart(bits, {7, 9});
    EXPECT_EQ(part.Offset, cv::Point(7, 9));
    EXPECT_EQ(part.Inner, c.Size);
    EXPECT_EQ(part.TextLike(), c.TextLike);
    EXPECT_EQ(part.Low(), c.Low);
    EXPECT_EQ(part.Filled(), c.Filled);
    EXPECT_EQ(part.MayHaveOutlines(), c.MayHaveOutlines);
    // The thickness is the distance from the middle to the nearest edge.
    if (c.Fill) {
        EXPECT_NEAR(part.Thickness, (std::min(c.Size.width, c.Size.height) + 1) / 2, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MeasureTest,
    testing::Values(MeasureCase{"glyph", {12, 16}, false, true, true, false, false},
                    MeasureCase{"largest_text_like", {36, 36}, false, true, true, false, true},
                    MeasureCase{"long_and_low", {200, 30}, false, false, true, false, true},
                    MeasureCase{"small_outline", {16, 16}, false, true, true, false, false},
                    MeasureCase{"thin_bar", {100, 10}, true, false, true, false, true},
                    MeasureCase{"thick_block", {60, 50}, true, false, false, true, true}),
    [](const testing::TestParamInfo<MeasureCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace shapetrace::clean

// The skeleton stage: thinning, skeleton tracing and centre lines, each on
// small drawn masks.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "Fixtures.h"
#include "Skeleton.h"

namespace shapetrace::clean {
namespace {

using fixtures::Mask;

int Parts(const cv::Mat& bits, int connectivity) {
    cv::Mat labels;
    return cv::connectedComponents(bits, labels, connectivity) - 1;
}

struct ThinCase {
    const char* Name;
    cv::Mat Bits;  // 0/1
    // No junctions: every pixel keeps at most two neighbours, and no hole
    // opens (where four arms cross, the clean-up may leave them meeting at
    // corners around a one-pixel hole).
    bool PlainStroke;
};

class ThinTest : public testing::TestWithParam<ThinCase> {};

TEST_P(ThinTest, OnePixelWideAndNothingComesApart) {
    const ThinCase& c = GetParam();
    cv::Mat bits = c.Bits.clone();
    Thin(bits);
    ASSERT_GT(cv::countNonZero(bits), 0);
    // Only ink goes.
    EXPECT_EQ(cv::countNonZero((bits != 0) & (c.Bits == 0)), 0);
    // As many parts (and for plain strokes holes) as before.
    EXPECT_EQ(Parts(bits, 8), Parts(c.Bits, 8));
    if (c.PlainStroke) {
        EXPECT_EQ(Parts(bits == 0, 4), Parts(c.Bits == 0, 4));
    }
    for (int y = 1; y + 1 < bits.rows; ++y)
        for (int x = 1; x + 1 < bits.cols; ++x) {
            if (!bits.at<uint8_t>(y, x)) continue;
            // No 2 x 2 block is left.
            EXPECT_FALSE(bits.at<uint8_t>(y, x + 1) && bits.at<uint8_t>(y + 1, x) && bits.at<uint8_t>(y + 1, x + 1))
                << "block at " << x << "," << y;
            if (!c.PlainStroke) continue;
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && bits.at<uint8_t>(y + dy, x + dx);
            EXPECT_LE(neighbours, 2) << "at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, ThinTest,
    testing::Values(
        ThinCase{"horizontal_bar", Mask(80, 30, [](cv::Mat& m) { cv::rectangle(m, {10, 10, 60, 7}, 1, cv::FILLED); }), true},
        ThinCase{"thick_diagonal", Mask(80, 80, [](cv::Mat& m) { cv::line(m, {10, 12}, {68, 66}, 1, 6); }), true},
        ThinCase{"ring", Mask(80, 80, [](cv::Mat& m) { cv::circle(m, {40, 40}, 25, 1, 5); }), true},
        ThinCase{"box_outline", Mask(90, 70, [](cv::Mat& m) { cv::rectangle(m, {10, 10, 70, 50}, 1, 4); }), true},
        ThinCase{"cross", Mask(80, 80, [](cv::Mat& m) {
                     cv::rectangle(m, {10, 36, 60, 7}, 1, cv::FILLED);
                     cv::rectangle(m, {36, 10, 7, 60}, 1, cv::FILLED);
                 }), false},
        ThinCase{"filled_disc", Mask(70, 70, [](cv::Mat& m) { cv::circle(m, {35, 35}, 20, 1, cv::FILLED); }), false},
        ThinCase{"two_strokes", Mask(80, 40, [](cv::Mat& m) {
                     cv::line(m, {5, 5}, {70, 8}, 1, 3);
                     cv::line(m, {5, 30}, {70, 25}, 1, 4);
                 }), true}),
    [](const testing::TestParamInfo<ThinCase>& info) { return std::string(info.param.Name); });

TEST(ThinTest, BarThinsToItsCentreLineEndToEnd) {
    cv::Mat bits = Mask(80, 30, [](cv::Mat& m) { cv::rectangle(m, {10, 10, 60, 7}, 1, cv::FILLED); });
    Thin(bits);
    std::vector<cv::Point> points;
    cv::findNonZero(bits, points);
    const cv::Rect box = cv::boundingRect(points);
    EXPECT_GE(box.width, 60 - 7);
    EXPECT_LE(box.height, 2);
    EXPECT_NEAR(box.y, 13, 1);
}

// The straightforward thinning: every pixel judged on every pass and every
// clean-up sweep. Thin visits only the pixels whose neighbours changed and
// must give the same pixels.
void ThinByScanning(cv::Mat& bits) {
    const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    auto ring = [&](int x, int y, int (&r)[8]) {
        for (int k = 0; k < 8; ++k) r[k] = bits.at<uint8_t>(y + dy[k], x + dx[k]) != 0;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            cv::Mat marks(bits.size(), CV_8U, cv::Scalar(0));
            for (int y = 1; y < bits.rows - 1; ++y)
                for (int x = 1; x < bits.cols - 1; ++x) {
                    if (!bits.at<uint8_t>(y, x)) continue;
                    int r[8];
                    ring(x, y, r);
                    const int b = r[0] + r[1] + r[2] + r[3] + r[4] + r[5] + r[6] + r[7];
                    int a = 0;
                    for (int k = 0; k < 8; ++k) a += !r[k] && r[(k + 1) % 8];
                    const bool keep = pass == 0 ? ((r[0] && r[2] && r[4]) || (r[2] && r[4] && r[6]))
                                                  : ((r[0] && r[2] && r[6]) || (r[0] && r[4] && r[6]));
                    if (b >= 2 && b <= 6 && a == 1 && !keep) marks.at<uint8_t>(y, x) = 1, changed = true;
                }
            bits -= marks;
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int y = 1; y < bits.rows - 1; ++y)
            for (int x = 1; x < bits.cols - 1; ++x) {
                if (!bits.at<uint8_t>(y, x)) continue;
                int r[8];
                ring(x, y, r);
                // One run of set neighbours, 4-neighbours touching at corners.
                cv::Mat around(3, 3, CV_8U, cv::Scalar(0));
                for (int k = 0; k < 8; ++k) around.at<uint8_t>(1 + dy[k], 1 + dx[k]) = static_cast<uint8_t>(r[k]);
                cv::Mat labels;
                const int groups = cv::connectedComponents(around, labels, 8) - 1;
                const int count = r[0] + r[1] + r[2] + r[3] + r[4] + r[5] + r[6] + r[7];
                const bool corner = (r[0] && r[2]) || (r[2] && r[4]) || (r[4] && r[6]) || (r[6] && r[0]);
                if (groups == 1 && (corner || count >= 3)) bits.at<uint8_t>(y, x) = 0, changed = true;
            }
    }
}

// Random ink at several densities (specks, blobs, a near-solid field with
// holes), drawn strokes, and ink up to the border, which stays as it is.
TEST(ThinTest, SameAsJudgingEveryPixelEveryTime) {
    cv::RNG rng(28);
    for (const double density : {0.1, 0.45, 0.55, 0.9}) {
        for (int round = 0; round < 4; ++round) {
            cv::Mat noise(48, 64, CV_32F), bits;
            rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
            // Smoothed noise makes blobs and strokes of many widths.
            if (round % 2) cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.5), cv::normalize(noise, noise, 0, 1, cv::NORM_MINMAX);
            bits = noise < density;
            bits.convertTo(bits, CV_8U, 1.0 / 255);
            if (round == 3) cv::line(bits, {0, 0}, {63, 47}, 1, 5);
            cv::Mat expected = bits.clone();
            ThinByScanning(expected);
            Thin(bits);
            EXPECT_EQ(cv::countNonZero(bits != expected), 0) << "density " << density << ", round " << round;
        }
    }
}

// A 1-px drawing of segments, thinned (so that crossings are one pixel wide).
cv::Mat Drawn(const std::vector<std::pair<cv::Point, cv::Point>>& segments) {
    cv::Mat bits(100, 100, CV_8U, cv::Scalar(0));
    for (const auto& [a, b] : segments) cv::line(bits, a, b, 1, 1, cv::LINE_8);
    Thin(bits);
    return bits;
}

struct TraceCase {
    const char* Name;
    std::vector<std::pair<cv::Point, cv::Point>> Drawn;
    double Spur;
    // The polylines expected, by their ends (either way round); a closed
    // loop by one point of it twice.
    std::vector<std::pair<cv::Point, cv::Point>> Paths;
};

class TraceTest : public testing::TestWithParam<TraceCase> {};

TEST_P(TraceTest, PolylinesEndWhereTheStrokesDo) {
    const TraceCase& c = GetParam();
    const auto paths = TraceSkeleton(Drawn(c.Drawn), c.Spur);
    ASSERT_EQ(paths.size(), c.Paths.size());
    std::vector<bool> used(paths.size(), false);
    for (const auto& [a, b] : c.Paths) {
        const bool loop = a == b;
        bool found = false;
        for (size_t i = 0; i < paths.size() && !found; ++i) {
            const cv::Point f = paths[i].front(), l = paths[i].back();
            const auto near = [](cv::Point p, cv::Point q) { return cv::norm(p - q) <= 2.0; };
            found = !used[i] && (loop ? f == l : (near(f, a) && near(l, b)) || (near(f, b) && near(l, a)));
            if (found) used[i] = true;
        }
        EXPECT_TRUE(found) << "no polyline from " << a << " to " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, TraceTest,
    testing::Values(
        TraceCase{"segment", {{{10, 20}, {80, 20}}}, 3, {{{10, 20}, {80, 20}}}},
        TraceCase{"closed_loop", {{{20, 20}, {70, 20}}, {{70, 20}, {70, 60}}, {{70, 60}, {20, 60}}, {{20, 60}, {20, 20}}},
                  3, {{{20, 20}, {20, 20}}}},
        // Crossing strokes go on straight through the crossing.
        TraceCase{"crossing", {{{10, 50}, {90, 50}}, {{50, 10}, {50, 90}}}, 3, {{{10, 50}, {90, 50}}, {{50, 10}, {50, 90}}}},
        TraceCase{"tee", {{{10, 20}, {90, 20}}, {{50, 20}, {50, 80}}}, 3, {{{10, 20}, {90, 20}}, {{50, 21}, {50, 80}}}},
        // Three arms 120 degrees apart: no two go on straight.
        TraceCase{"three_arms", {{{50, 50}, {50, 10}}, {{50, 50}, {85, 70}}, {{50, 50}, {15, 70}}}, 3,
                  {{{50, 50}, {50, 10}}, {{50, 50}, {85, 70}}, {{50, 50}, {15, 70}}}},
        // A short branch is a spur and goes; a long one stays.
        TraceCase{"spur", {{{10, 50}, {90, 50}}, {{50, 50}, {50, 46}}}, 6, {{{10, 50}, {90, 50}}}},
        TraceCase{"branch_longer_than_a_spur", {{{10, 50}, {90, 50}}, {{50, 50}, {50, 40}}}, 6,
                  {{{10, 50}, {90, 50}}, {{50, 49}, {50, 40}}}}),
    [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.Name); });

TEST(TraceTest, EmptyMaskGivesNothing) { EXPECT_TRUE(TraceSkeleton(cv::Mat(20, 20, CV_8U, cv::Scalar(0)), 3).empty()); }

// Centre lines of one part: straight strokes give lines, curved ones and
// text-like parts short strokes.
enum class Strokes { None, Some, Any };

struct CentreCase {
    const char* Name;
    std::function<void(cv::Mat&)> Paint;
    size_t Lines;
    Strokes Pieces;
};

class CentreLineTest : public testing::TestWithParam<CentreCase> {};

TEST_P(CentreLineTest, StraightPiecesAreLines) {
    const CentreCase& c = GetParam();
    const cv::Mat mask = Mask(160, 120, c.Paint);
    TClassWork work(mask, {}, {});
    ForEachPart(mask, {}, [&](const TPart& part) { FindCentreLines(part.Bits, part, work); });
    EXPECT_EQ(work.Shapes.Lines.size(), c.Lines);
    if (c.Pieces != Strokes::Any) {
        EXPECT_EQ(!work.Shapes.Strokes.empty(), c.Pieces == Strokes::Some);
    }
    // Lines lie on the class's ink.
    for (const TSegment& s : work.Shapes.Lines) EXPECT_TRUE(work.OnInk({double(s.X1), double(s.Y1)}, {double(s.X2), double(s.Y2)}, 1.0));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, CentreLineTest,
    testing::Values(CentreCase{"straight_stroke", [](cv::Mat& m) { cv::line(m, {20, 30}, {140, 90}, 255, 4); }, 1, Strokes::None},
                    CentreCase{"corner", [](cv::Mat& m) {
                                   cv::line(m, {20, 20}, {140, 20}, 255, 3);
                                   cv::line(m, {140, 20}, {140, 100}, 255, 3);
                               }, 2, Strokes::Any},
                    CentreCase{"arc", [](cv::Mat& m) { cv::ellipse(m, {80, 110}, {60, 60}, 0, 200, 340, 255, 2); }, 0, Strokes::Some},
                    CentreCase{"text_sized_stroke", [](cv::Mat& m) { cv::line(m, {20, 20}, {50, 40}, 255, 2); }, 0, Strokes::Some}),
    [](const testing::TestParamInfo<CentreCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace shapetrace::clean

// The assembly stage: shapes recorded only on ink, line ends moved onto the
// sides they touch, lines joined across what cut them.
#include <gtest/gtest.h>

#include "CleanParts.h"
#include "Fixtures.h"

namespace shapetrace::clean {
namespace {

using fixtures::Mask;

TFit Quad(std::vector<cv::Point2d> corners) {
    TFit fit;
    fit.Corners = std::move(corners);
    return fit;
}

TFit Circle(cv::Point2d centre, double r) {
    TFit fit;
    fit.Kind = TFit::Circle;
    fit.Centre = centre;
    fit.Radius = r;
    return fit;
}

TEST(RecordTest, OnlyShapesOnInkInsideThePicture) {
    const cv::Mat mask = Mask(120, 100, [](cv::Mat& m) {
        cv::rectangle(m, {20, 20}, {80, 60}, 255, 1);
        cv::circle(m, {95, 80}, 12, 255, 1);
    });
    struct Case {
        const char* Name;
        TFit Fit;
        bool Recorded;
    } cases[] = {
        {"box_on_its_ink", Quad({{20, 20}, {80, 20}, {80, 60}, {20, 60}}), true},
        {"box_within_the_ink_margin", Quad({{22, 22}, {78, 22}, {78, 58}, {22, 58}}), true},
        {"box_with_a_side_off_ink", Quad({{20, 20}, {80, 20}, {80, 60}, {20, 75}}), false},
        {"box_past_the_edge", Quad({{20, 20}, {130, 20}, {130, 60}, {20, 60}}), false},
        {"sliver", Quad({{20, 20}, {80, 20}, {80, 20.4}, {20, 20.4}}), false},
        {"circle_on_its_ink", Circle({95, 80}, 12), true},
        {"circle_off_ink", Circle({50, 40}, 12), false},
    };
    for (const Case& c : cases) {
        TClassWork work(mask, {}, {});
        EXPECT_EQ(work.Record(c.Fit), c.Recorded) << c.Name;
        EXPECT_EQ(work.Shapes.Quads.size() + work.Shapes.Circles.size(), c.Recorded ? 1u : 0u) << c.Name;
    }
}

TEST(RecordTest, StrokesComeInShortPieces) {
    TClassWork work(cv::Mat(50, 50, CV_8U, cv::Scalar(0)), {}, {});
    std::vector<cv::Point> points;
    for (int x = 5; x <= 25; ++x) points.emplace_back(x, 10);
    work.RecordStroke(points);
    ASSERT_EQ(work.Shapes.Strokes.size(), 3u);
    EXPECT_EQ(work.Shapes.Strokes.front().X1, 5);
    EXPECT_EQ(work.Shapes.Strokes.back().X2, 25);
    for (size_t i = 1; i < work.Shapes.Strokes.size(); ++i)
        EXPECT_EQ(work.Shapes.Strokes[i].X1, work.Shapes.Strokes[i - 1].X2) << "pieces follow one another";
}

struct JoinCase {
    const char* Name;
    std::function<void(cv::Mat&)> Paint;  // the class's ink
    std::function<void(cv::Mat&)> Other;  // another class's ink
    std::vector<TSegment> Lines;
    std::vector<TSegment> Joined;
};

class JoinTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinTest, LinesThatContinueOneAnotherBecomeOne) {
    const JoinCase& c = GetParam();
    const cv::Mat mask = Mask(200, 100, c.Paint);
    const cv::Mat other = Mask(200, 100, c.Other);
    TClassWork work(mask, mask | other, {});
    work.Shapes.Lines = c.Lines;
    JoinLines(work);
    ASSERT_EQ(work.Shapes.Lines.size(), c.Joined.size());
    for (size_t i = 0; i < c.Joined.size(); ++i) EXPECT_EQ(work.Shapes.Lines[i], c.Joined[i]) << i;
}

// The straightforward search: the first pair (i, j) in order that joins,
// then over again from the first line, one pair at a time.
std::vector<TSegment> JoinedOneByOne(const TClassWork& work, std::vector<TSegment> all) {
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < all.size() && !joined; ++i)
            for (size_t j = i + 1; j < all.size() && !joined; ++j)
                if (const auto joint = JoinedLine(work, all[i], all[j])) {
                    all[i] = *joint;
                    all.erase(all.begin() + static_cast<long>(j));
                    joined = true;
                }
    }
    return all;
}

// The joins come in the order of a search that starts over from the first
// line after each join, and the lines too far apart to be compared are none
// that could join. Scenes: pieces of a few long lines in any direction,
// short or long, up to a pixel off and with gaps around the longest that
// joins (so that a piece may turn too far for one neighbour and not for
// what its neighbours joined into), in a shuffled order; on ink everywhere,
// or on ink in blotches (some gaps off ink); lines spread over many cells or
// crowded into a few.
TEST(JoinLines, GivesTheJoinsOfTheSearchThatStartsOver) {
    cv::RNG rng(7);
    const cv::Mat full = Mask(500, 700, [](cv::Mat& m) { m.setTo(255); });
    const cv::Mat blotches = Mask(500, 700, [&rng](cv::Mat& m) {
        for (int k = 0; k < 60; ++k) cv::circle(m, {rng.uniform(0, 700), rng.uniform(0, 500)}, rng.uniform(10, 60), 255, cv::FILLED);
    });
    for (int scene = 0; scene < 60; ++scene) {
        SCOPED_TRACE(scene);
        const bool crowded = scene % 3 == 2;
        const double span = crowded ? 120 : 650;
        std::vector<TSegment> lines;
        for (int base = 0; base < 6; ++base) {
            const cv::Point2d from(rng.uniform(0.0, span), rng.uniform(0.0, span * 0.7));
            const double angle = scene % 2 ? rng.uniform(0.0, CV_PI) : CV_PI / 2 * rng.uniform(0, 2);
            const cv::Point2d d(std::cos(angle), std::sin(angle)), n(-d.y, d.x);
            const double most = rng.uniform(0, 3) == 0 ? 300 : 40;
            for (double t = rng.uniform(0.0, 20.0); t < 700;) {
                const double length = rng.uniform(1.0, most);
                const cv::Point2d a = from + t * d + rng.uniform(-1.0, 1.0) * n, b = from + (t + length) * d + rng.uniform(-1.0, 1.0) * n;
                lines.push_back({static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y)),
                                 static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y))});
                t += length + rng.uniform(0.0, 48.0);
            }
        }
        for (size_t k = lines.size(); k > 1; --k)
            std::swap(lines[k - 1], lines[static_cast<size_t>(rng.uniform(0, static_cast<int>(k)))]);
        const cv::Mat& mask = scene % 4 < 2 ? full : blotches;
        TClassWork work(mask, mask, {});
        work.Shapes.Lines = lines;
        JoinLines(work);
        EXPECT_EQ(work.Shapes.Lines, JoinedOneByOne(work, lines));
    }
}

const auto kNothing = [](cv::Mat&) {};

INSTANTIATE_TEST_SUITE_P(
    Lines, JoinTest,
    testing::Values(
        JoinCase{"gap_on_ink", [](cv::Mat& m) { cv::line(m, {10, 50}, {190, 50}, 255, 3); }, kNothing,
                 {{10, 50, 90, 50}, {110, 50, 190, 50}}, {{10, 50, 190, 50}}},
        JoinCase{"gap_off_ink", [](cv::Mat& m) {
                     cv::line(m, {10, 50}, {90, 50}, 255, 3);
                     cv::line(m, {110, 50}, {190, 50}, 255, 3);
                 }, kNothing, {{10, 50, 90, 50}, {110, 50, 190, 50}}, {{10, 50, 90, 50}, {110, 50, 190, 50}}},
        // The gap may be where a stroke of another colour crosses.
        JoinCase{"gap_on_another_colour", [](cv::Mat& m) {
                     cv::line(m, {10, 50}, {90, 50}, 255, 3);
                     cv::line(m, {110, 50}, {190, 50}, 255, 3);
                 }, [](cv::Mat& m) { cv::rectangle(m, {88, 10}, {112, 90}, 255, cv::FILLED); },
                 {{10, 50, 90, 50}, {110, 50, 190, 50}}, {{10, 50, 190, 50}}},
        JoinCase{"different_directions", [](cv::Mat& m) { m.setTo(255); }, kNothing,
                 {{10, 50, 90, 50}, {110, 50, 190, 70}}, {{10, 50, 90, 50}, {110, 50, 190, 70}}},
        JoinCase{"parallel_but_apart", [](cv::Mat& m) { m.setTo(255); }, kNothing,
                 {{10, 50, 90, 50}, {110, 55, 190, 55}}, {{10, 50, 90, 50}, {110, 55, 190, 55}}},
        JoinCase{"gap_too_long", [](cv::Mat& m) { m.setTo(255); }, kNothing,
                 {{10, 50, 30, 50}, {100, 50, 120, 50}}, {{10, 50, 30, 50}, {100, 50, 120, 50}}},
        JoinCase{"three_in_a_row", [](cv::Mat& m) { m.setTo(255); }, kNothing,
                 {{10, 50, 50, 50}, {130, 50, 190, 50}, {60, 50, 120, 50}}, {{10, 50, 190, 50}}}),
    [](const testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.Name); });

// A line's end near a side of one of the part's shapes moves onto it.
TEST(ReachSidesTest, EndsNearASideMoveOntoIt) {
    TClassWork work(cv::Mat(100, 200, CV_8U, cv::Scalar(255)), {}, {});
    work.Shapes.Lines = {{0, 0, 5, 0}};  // before the mark: stays
    work.Shapes.Quads = {{100, 20, 160, 20, 160, 80, 100, 80}};
    const TShapeMark mark{1, 0, 0};
    work.Shapes.Lines.push_back({20, 50, 94, 50});   // 6 px short of the left side
    work.Shapes.Lines.push_back({20, 40, 85, 40});   // 15 px short: too far
    // Across the top side: the end inside stays (moving it onto the side
    // would fold the line onto its other end), the end outside moves.
    work.Shapes.Lines.push_back({130, 19, 130, 26});
    ReachSides(work, mark);
    const std::vector<TSegment> expected{{0, 0, 5, 0}, {20, 50, 100, 50}, {20, 40, 85, 40}, {130, 20, 130, 26}};
    EXPECT_EQ(work.Shapes.Lines, expected);
}

// Ends tried only against the shapes near them move as when tried against
// every shape: boxes and triangles of any size, many of them overlapping,
// and lines of any length ending near, on and inside them, some beyond the
// picture's edge.
TEST(ReachSidesTest, NearShapesGiveTheEndsOfEveryShape) {
    cv::RNG rng(11);
    for (int scene = 0; scene < 40; ++scene) {
        SCOPED_TRACE(scene);
        TClassWork work(cv::Mat(400, 600, CV_8U, cv::Scalar(255)), {}, {});
        const int shapes = rng.uniform(1, 60);
        for (int k = 0; k < shapes; ++k) {
            const int x = rng.uniform(-20, 600), y = rng.uniform(-20, 400), w = rng.uniform(3, scene % 2 ? 300 : 40),
                      h = rng.uniform(3, scene % 2 ? 200 : 40);
            if (rng.uniform(0, 3) == 0)
                work.Shapes.Triangles.push_back({x, y, x + w, y + rng.uniform(-5, 5), x + rng.uniform(0, w), y + h});
            else
                work.Shapes.Quads.push_back({x, y, x + w, y, x + w, y + h, x, y + h});
        }
        for (int k = 0; k < 300; ++k) {
            const int x = rng.uniform(-10, 610), y = rng.uniform(-10, 410);
            const double angle = rng.uniform(0.0, 2 * CV_PI), length = rng.uniform(0.0, 120.0);
            work.Shapes.Lines.push_back({x, y, x + static_cast<int>(std::lround(length * std::cos(angle))),
                                         y + static_cast<int>(std::lround(length * std::sin(angle)))});
        }
        TClassWork every = work;
        ReachSides(work, {0, 0, 0});
        ReachSides(every, {0, 0, 0}, true);
        EXPECT_EQ(work.Shapes.Lines, every.Shapes.Lines);
    }
}

// Pieces in a row that meet end to end are one chain with shared ends,
// through their trails where they have them.
TEST(JoinStrokesTest, PiecesThatMeetBecomeOneChain) {
    struct Case {
        const char* Name;
        std::vector<TSegment> Strokes;
        std::vector<std::vector<cv::Point>> Trails;
        std::vector<TSegment> Alone;
        size_t Chains;
        size_t Ends;    // of the first chain
        size_t Points;  // of the first chain
        bool Closed;
    };
    const std::vector<Case> cases = {
        {"chain", {{0, 0, 5, 0}, {5, 0, 9, 3}, {9, 3, 9, 8}}, {}, {}, 1, 4, 4, false},
        {"loop", {{0, 0, 5, 0}, {5, 0, 5, 5}, {5, 5, 0, 0}}, {}, {}, 1, 3, 3, true},
        {"two_chains", {{0, 0, 5, 0}, {5, 0, 9, 0}, {20, 0, 25, 0}, {25, 0, 25, 5}}, {}, {}, 2, 3, 3, false},
        {"apart", {{0, 0, 5, 0}, {6, 0, 9, 0}}, {}, {{0, 0, 5, 0}, {6, 0, 9, 0}}, 0, 0, 0, false},
        // Only the piece that follows is joined, not one meeting its start.
        {"reversed", {{5, 0, 9, 0}, {0, 0, 5, 0}}, {}, {{5, 0, 9, 0}, {0, 0, 5, 0}}, 0, 0, 0, false},
        // The first piece's trail adds its inner points; the second's does
        // not run between its ends and is left out; the third has none.
        {"trails",
         {{0, 0, 3, 0}, {3, 0, 3, 3}, {3, 3, 6, 3}},
         {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{9, 9}, {3, 1}, {3, 3}}},
         {},
         1,
         4,
         6,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TSegment> strokes = c.Strokes;
        const std::vector<TStrokeChain> joined = JoinStrokes(strokes, c.Trails);
        EXPECT_EQ(strokes, c.Alone);
        ASSERT_EQ(joined.size(), c.Chains);
        if (joined.empty()) continue;
        EXPECT_EQ(joined[0].Ends.size(), c.Ends);
        EXPECT_EQ(joined[0].Points.size(), c.Points);
        EXPECT_EQ(joined[0].Closed, c.Closed);
        EXPECT_EQ(joined[0].Points[0], cv::Point(c.Strokes[0].X1, c.Strokes[0].Y1));
        EXPECT_EQ(joined[0].Points.back(), joined[0].Ends.back());
    }
}

}  // namespace
}  // namespace shapetrace::clean

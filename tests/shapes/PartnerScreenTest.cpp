// The partner screen against counting every cell: a partner it rejects holds
// fewer region cells than the lower limit asks in the bands of both
// directions of its pair, on dense and sparse masks, with partners behind,
// beside and far right of the picture, on a current table and on a stale one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CountedMask.h"
#include "Fixtures.h"
#include "PairGeometry.h"
#include "PartnerScreen.h"
#include "shapetrace/AnalysisConstants.h"
#include "shapetrace/ThreadBudget.h"

namespace shapetrace::detail {
namespace {

using testing::EmptyMask;
using testing::SetRegionPixel;

// The two pair tests the screen serves: their boxes and lower limits.
struct PairKind {
    const char* Name;
    BoxReach Reach;
    double LowerRatio;
};
constexpr PairKind kEndPoints{
    "end points", {constants::kEndPointBoxMargin, 0, constants::kEndPointBoxMargin, 0}, constants::kEndPointLowerRatio};
constexpr PairKind kCorners{"corners",
                            {constants::kCornerBoxLeft, constants::kCornerBoxRight, constants::kCornerBoxAbove,
                             constants::kCornerBoxBelow},
                            constants::kCornerLowerRatio};

struct Scene {
    const char* Name;
    int32_t Width, Height;
    int32_t NoisePercent;  // region cells scattered over the picture
    int32_t TextRows;      // rows of letter-like blobs, as on a page of text
    int32_t LeastRejected; // percent of the partners the screen should reject
    int32_t Partners;      // per turn: many enough to be screened cell by cell too
};

// The scene's mask: noise, rows of letter-like blobs and a few straight
// strokes.
RegionMask DrawScene(const Scene& scene, std::mt19937& rng) {
    const int32_t w = scene.Width, h = scene.Height;
    const auto between = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
    RegionMask mask = EmptyMask(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (between(0, 99) < scene.NoisePercent) SetRegionPixel(mask, w, x, y);
    for (int32_t row = 0; row < scene.TextRows; ++row) {
        const int32_t top = 4 + row * 16;
        for (int32_t x = 2; x + 6 < w && top + 9 < h; x += between(6, 9))
            for (int32_t k = 0; k < 14; ++k) SetRegionPixel(mask, w, x + between(0, 5), top + between(0, 9));
    }
    for (int k = 0; k < 4; ++k) {  // straight strokes, whose pairs pass
        const int32_t x0 = between(0, w - 1), y0 = between(0, h - 1), x1 = between(0, w - 1), y1 = between(0, h - 1);
        const int32_t n = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
        for (int32_t i = 0; i <= n; ++i)
            SetRegionPixel(mask, w, x0 + ((x1 - x0) * 2 * i + n) / (2 * n), y0 + ((y1 - y0) * 2 * i + n) / (2 * n));
    }
    return mask;
}

// Region cells of the pair's box inside the band of their column, for one
// direction's line, addressed as the pair tests address them.
int64_t BandCells(const CountedMask& cells, const PairKind& kind, const PairExtent& e, LineParams line) {
    const Box box{int64_t{e.MinX} - kind.Reach.Left, int64_t{e.MaxX} + kind.Reach.Right,
                  int64_t{e.MinY} - kind.Reach.Above, int64_t{e.MaxY} + kind.Reach.Below};
    int64_t n = 0;
    ForEachBandCell(box, line, constants::kBandHalfWidth, [&](int64_t x, int64_t y) { n += cells.IsRegion(x, y); });
    return n;
}

// The pair of (px, py) and c holds too few cells in both directions;
// returns a description of the pair when it does not.
std::string TooFewBothWays(const CountedMask& cells, const PairKind& kind, int32_t px, int32_t py, TFeaturePoint c,
                           const std::string& state) {
    const PairExtent e = ExtentOf(px, py, c.X, c.Y);
    const PairLine pair = PairLineOf(px, py, c.X, c.Y);
    const CountLimits limits = CountLimits::For(e.Length, kind.LowerRatio);
    const int64_t forward = BandCells(cells, kind, e, pair.Line);
    const int64_t reverse = BandCells(cells, kind, e, LineParams{pair.Line.Slope, pair.ReverseIntercept});
    if (forward < limits.Min && reverse < limits.Min) return {};
    return state + ", " + kind.Name + ": (" + std::to_string(px) + ", " + std::to_string(py) + ") to (" +
           std::to_string(c.X) + ", " + std::to_string(c.Y) + "), counts " + std::to_string(forward) + " and " +
           std::to_string(reverse) + ", least " + std::to_string(limits.Min);
}

// Runs check(state) on the new table, and again after erasing small
// rectangles here and there.
template <typename Check>
void CheckBeforeAndAfterErasures(CountedMask& cells, int32_t w, int32_t h, std::mt19937& rng, Check&& check) {
    const auto between = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
    check("new table");
    for (int k = 0; k < 30; ++k) {
        const int64_t x = between(0, w - 1), y = between(0, h - 1);
        cells.EraseRect(x, std::min<int64_t>(x + between(0, 8), w - 1), y, std::min<int64_t>(y + between(0, 8), h - 1));
    }
    check(cells.Current() ? "after erasures (table current)" : "after erasures (table stale)");
}

class PartnerScreenAgainstCounting : public ::testing::TestWithParam<Scene> {};

TEST_P(PartnerScreenAgainstCounting, RejectsOnlyPairsWithTooFewCellsBothWays) {
    const Scene scene = GetParam();
    const int32_t w = scene.Width, h = scene.Height;
    std::mt19937 rng(static_cast<uint32_t>(w * 7919 + h * 31 + scene.NoisePercent));
    const auto between = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
    RegionMask mask = DrawScene(scene, rng);
    CountedMask cells(mask, w, h);

    int64_t rejected = 0, tested = 0;
    TThreadBudget threads(3, TBlockSplit{16, 16});
    const auto check = [&](const std::string& state) {
        for (const PairKind& kind : {kEndPoints, kCorners}) {
            for (int turn = 0; turn < 6; ++turn) {
                const int32_t px = between(1, w - 2), py = between(1, h - 2);
                // Partners anywhere, some in the turn's column or next to
                // it, some pushed past the right edge as stacked end points are.
                std::vector<TFeaturePoint> partners;
                for (int k = 0; k < scene.Partners; ++k) {
                    int32_t x = between(1, w - 2);
                    const int32_t y = between(1, h - 2);
                    const int32_t pick = between(0, 9);
                    if (pick == 0) x = px;
                    if (pick == 1) x = px + between(-2, 2);
                    if (pick == 2) x = w - 1 + between(0, 2 * w);
                    partners.push_back({x, y});
                }
                const auto where = [&](int32_t k, int32_t& x, int32_t& y) {
                    x = partners[static_cast<size_t>(k)].X, y = partners[static_cast<size_t>(k)].Y;
                    return true;
                };
                // A screen of its own for each turn: a screen that rejects
                // little pauses, and this test wants every turn screened.
                PartnerScreen screen(cells, kind.Reach, kind.LowerRatio);
                PartnerScreen threaded(cells, kind.Reach, kind.LowerRatio, &threads);
                const auto count = static_cast<int32_t>(partners.size());
                screen.Screen(px, py, count, where);
                threaded.Screen(px, py, count, where);
                for (size_t k = 0; k < partners.size(); ++k) {
                    const TFeaturePoint c = partners[k];
                    ASSERT_EQ(screen.TooFew(static_cast<int32_t>(k)), threaded.TooFew(static_cast<int32_t>(k)))
                        << state << ", " << kind.Name << ": partner " << k << " on several threads";
                    if (c.X == px) continue;  // never screened: no slope
                    ++tested;
                    if (!screen.TooFew(static_cast<int32_t>(k))) continue;
                    ++rejected;
                    const std::string fault = TooFewBothWays(cells, kind, px, py, c, state);
                    ASSERT_TRUE(fault.empty()) << fault;
                }
            }
        }
    };
    CheckBeforeAndAfterErasures(cells, w, h, rng, check);
    // Where most pairs hold too few cells, the screen should find most of them.
    EXPECT_GE(rejected * 100, tested * scene.LeastRejected) << rejected << " of " << tested << " partners rejected";
}

// The squares a search keeps its partners in: a square rejected for a turn's
// point holds too few cells for every point in it, corners and inside,
// also squares past the picture's right edge; on one thread or several.
TEST_P(PartnerScreenAgainstCounting, RejectsOnlySquaresWhosePointsAllHoldTooFew) {
    const Scene scene = GetParam();
    const int32_t w = scene.Width, h = scene.Height;
    std::mt19937 rng(static_cast<uint32_t>(w * 7919 + h * 31 + scene.NoisePercent + 1));
    const auto between = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
    RegionMask mask = DrawScene(scene, rng);
    CountedMask cells(mask, w, h);
    constexpr int32_t kShift = PartnerScreen::kSquareShift, kSide = 1 << kShift;

    std::vector<PartnerScreen::Square> squares;
    for (int64_t row = 0; row <= (h - 1) >> kShift; ++row)
        for (int64_t column = 0; column <= (3 * w) >> kShift; ++column)
            squares.push_back({column, row, (column + row) % 7 == 0 ? 0 : 1});
    int64_t rejected = 0;
    TThreadBudget threads(3);
    const auto check = [&](const std::string& state) {
        for (const PairKind& kind : {kEndPoints, kCorners}) {
            for (int turn = 0; turn < 4; ++turn) {
                const int32_t px = between(1, w - 2), py = between(1, h - 2);
                PartnerScreen screen(cells, kind.Reach, kind.LowerRatio);
                PartnerScreen threaded(cells, kind.Reach, kind.LowerRatio, &threads);
                std::vector<uint8_t> tooFew, tooFewThreaded;
                screen.ScreenSquares(px, py, squares, tooFew);
                threaded.ScreenSquares(px, py, squares, tooFewThreaded);
                ASSERT_EQ(tooFew, tooFewThreaded) << state << ", " << kind.Name << ": on several threads";
                for (size_t n = 0; n < squares.size(); ++n) {
                    if (!tooFew[n]) continue;
                    ASSERT_GT(squares[n].Points, 0) << "an empty square is passed over";
                    ++rejected;
                    const auto x0 = static_cast<int32_t>(squares[n].Column * kSide);
                    const auto y0 = static_cast<int32_t>(squares[n].Row * kSide);
                    std::vector<TFeaturePoint> inside{
                        {x0, y0}, {x0 + kSide - 1, y0}, {x0, y0 + kSide - 1}, {x0 + kSide - 1, y0 + kSide - 1}};
                    for (int k = 0; k < 6; ++k) inside.push_back({x0 + between(0, kSide - 1), y0 + between(0, kSide - 1)});
                    for (const TFeaturePoint c : inside) {
                        const std::string fault = TooFewBothWays(cells, kind, px, py, c, state);
                        ASSERT_TRUE(fault.empty()) << fault;
                    }
                }
            }
        }
    };
    CheckBeforeAndAfterErasures(cells, w, h, rng, check);
    // Squares far from the point on a sparse mask hold too few cells.
    if (scene.TextRows == 0 && scene.NoisePercent < 10) {
        EXPECT_GT(rejected, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, PartnerScreenAgainstCounting,
                         ::testing::Values(Scene{"SparseNoise", 160, 120, 3, 0, 25, 500}, Scene{"TextPage", 200, 170, 1, 10, 3, 600},
                                           Scene{"LargeTextPage", 420, 300, 1, 18, 10, 2600},
                                           Scene{"DenseNoise", 90, 70, 30, 0, 0, 500},
                                           Scene{"NarrowText", 23, 160, 2, 9, 0, 2200}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace shapetrace::detail

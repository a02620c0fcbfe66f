// The band counter against counting every cell: column counts over any rows
// of any column (wrapped ones included), band counts of lines whose values
// fall on, next to and between integers, and the verdicts of pairs along
// strokes, on a current table and on a stale one, lazy and shared, with the
// processor's count of a word's bits and with the portable one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BandCounter.h"
#include "CountedMask.h"
#include "Fixtures.h"
#include "PairGeometry.h"
#include "shapetrace/AnalysisConstants.h"

namespace shapetrace::detail {
namespace {

using constants::kBandHalfWidth;
using testing::EmptyMask;
using testing::SetRegionPixel;

struct Scene {
    const char* Name;
    int32_t Width, Height;
    int32_t NoisePercent;  // region cells scattered over the picture
    int32_t Strokes;       // straight strokes, whose pairs lie near the limits
};

// Region cells of column x in rows y0 .. y1, one cell at a time.
int64_t CellsOfColumn(const CountedMask& cells, int64_t x, int64_t y0, int64_t y1) {
    int64_t n = 0;
    for (int64_t y = y0; y <= y1; ++y) n += cells.IsRegion(x, y) ? 1 : 0;
    return n;
}

// The counts of BandCounter::CountColumns, one cell at a time: the band of
// the line, and the rows from the lower band's lower edge to the upper
// band's upper edge of the two directions.
BandCounter::BandCounts CellsOfBands(const CountedMask& cells, const Box& box, const PairLine& pair) {
    const LineParams low{pair.Line.Slope, std::min(pair.Line.Intercept, pair.ReverseIntercept)};
    const LineParams high{pair.Line.Slope, std::max(pair.Line.Intercept, pair.ReverseIntercept)};
    BandCounter::BandCounts n{0, 0};
    ForEachBandCell(box, pair.Line, kBandHalfWidth, [&](int64_t x, int64_t y) { n.This += cells.IsRegion(x, y); });
    for (int64_t x = box.X0; x <= box.X1; ++x) {
        const RowRange rows = RowsBetween(BandAt(x, low, kBandHalfWidth).Lo, BandAt(x, high, kBandHalfWidth).Hi,
                                          box.Y0, box.Y1);
        n.Both += CellsOfColumn(cells, x, rows.First, rows.Last);
    }
    return n;
}

class BandCountAgainstCells : public ::testing::TestWithParam<Scene> {};

TEST_P(BandCountAgainstCells, CountsAndVerdictsMatchCountingEveryCell) {
    const Scene scene = GetParam();
    const int32_t w = scene.Width, h = scene.Height;
    std::mt19937 rng(static_cast<uint32_t>(w * 7919 + h * 31 + scene.NoisePercent));
    const auto between = [&](int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    };

    RegionMask mask = EmptyMask(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (between(0, 99) < scene.NoisePercent) SetRegionPixel(mask, w, x, y);
    struct Stroke {
        int32_t X0, Y0, X1, Y1;
    };
    std::vector<Stroke> strokes;
    for (int k = 0; k < scene.Strokes; ++k) {
        const auto x0 = static_cast<int32_t>(between(1, w - 2)), y0 = static_cast<int32_t>(between(1, h - 2));
        const auto x1 = static_cast<int32_t>(between(1, w - 2)), y1 = static_cast<int32_t>(between(1, h - 2));
        const int32_t n = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
        for (int32_t i = 0; i <= n; ++i)
            SetRegionPixel(mask, w, x0 + ((x1 - x0) * 2 * i + n) / (2 * n), y0 + ((y1 - y0) * 2 * i + n) / (2 * n));
        strokes.push_back({x0, y0, x1, y1});
    }
    CountedMask cells(mask, w, h);
    BandCounter lazy(cells);
    BandCounter shared(cells, BandCounter::Reads::Shared);
    BandCounter portable(cells, BandCounter::Reads::Shared, BandCounter::BitCounting::Portable);

    const auto check = [&](const std::string& state) {
        // Columns anywhere (left of, on and far right of the picture), rows
        // from a few to several words of bits.
        for (int k = 0; k < 3000; ++k) {
            const int64_t x = between(-2 * w, 3 * w), y0 = between(-70, h + 5), y1 = y0 + between(-1, 140);
            ASSERT_EQ(cells.ColumnCount(x, y0, y1), CellsOfColumn(cells, x, y0, y1))
                << state << ": column " << x << ", rows " << y0 << " .. " << y1;
        }
        // Lines of pairs anywhere, of pairs far right (their boxes wrap
        // across many rows), and lines whose values are integers or lie a
        // rounding away from them.
        for (int k = 0; k < 1500; ++k) {
            const int64_t px = between(0, w - 1), py = between(0, h - 1);
            int64_t cx = k % 5 == 0 ? between(w, 12 * w) : between(0, w - 1);
            if (cx == px) ++cx;
            const int64_t cy = between(0, h - 1);
            PairLine pair = PairLineOf(static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(cx),
                                       static_cast<int32_t>(cy));
            switch (k % 7) {
                case 1: pair = {{0.0f, static_cast<float>(py)}, static_cast<float>(py)}; break;
                case 2: pair = {{1.0f, static_cast<float>(py - px)}, static_cast<float>(py - px)}; break;
                case 3: pair.Line.Intercept = std::nextafter(std::round(pair.Line.Intercept), 1e9f); break;
                case 4: pair.Line.Intercept = std::nextafter(std::round(pair.Line.Intercept), -1e9f); break;
                case 5: pair.Line.Slope = 0.5f, pair.ReverseIntercept = pair.Line.Intercept + 1.0f; break;
                // Integers plus a part too small for a double sum to keep.
                case 6: pair = {{1.0f, 0x1p-50f}, -0x1p-50f}; break;
                default: break;
            }
            Box box{std::min(px, cx) - between(0, 3), std::max(px, cx) + between(0, 2),
                    std::min(py, cy) - between(0, 2), std::max(py, cy) + between(0, 1)};
            if (k % 7 == 6) box.Y0 = box.X0 - 6, box.Y1 = box.X1 + 6;  // along the line y = x
            const BandCounter::BandCounts expected = CellsOfBands(cells, box, pair);
            const std::string where = state + ": slope " + std::to_string(pair.Line.Slope) + ", intercepts " +
                                      std::to_string(pair.Line.Intercept) + " and " +
                                      std::to_string(pair.ReverseIntercept) + ", columns " +
                                      std::to_string(box.X0) + " .. " + std::to_string(box.X1);
            for (const BandCounter* counter : {&lazy, &portable}) {
                const BandCounter::BandCounts counted = counter->CountColumns(box, pair, box.X0, box.X1);
                ASSERT_EQ(counted.This, expected.This) << where << (counter == &lazy ? "" : ", portable");
                ASSERT_EQ(counted.Both, expected.Both) << where << (counter == &lazy ? "" : ", portable");
            }
        }
        // Verdicts of pairs along the strokes, their ends moved a little, so
        // that the counts lie near the limits.
        for (int k = 0; k < 1500; ++k) {
            const Stroke& s = strokes[static_cast<size_t>(k) % strokes.size()];
            const auto px = static_cast<int32_t>(s.X0 + between(-1, 1)), py = static_cast<int32_t>(s.Y0 + between(-1, 1));
            auto cx = static_cast<int32_t>(k % 9 == 0 ? s.X1 + between(w, 10 * w) : s.X1 + between(-2, 2));
            const auto cy = static_cast<int32_t>(s.Y1 + between(-2, 2));
            if (cx == px) ++cx;
            const PairExtent e = ExtentOf(px, py, cx, cy);
            const Box box{int64_t{e.MinX} - 1, e.MaxX, int64_t{e.MinY} - 1, e.MaxY};
            const PairLine pair = PairLineOf(px, py, cx, cy);
            const double ratio = k % 2 == 0 ? constants::kEndPointLowerRatio : constants::kCornerLowerRatio;
            const CountLimits limits = CountLimits::For(e.Length, ratio);
            int64_t forward = 0, reverse = 0;
            ForEachBandCell(box, pair.Line, kBandHalfWidth, [&](int64_t x, int64_t y) { forward += cells.IsRegion(x, y); });
            ForEachBandCell(box, {pair.Line.Slope, pair.ReverseIntercept}, kBandHalfWidth,
                            [&](int64_t x, int64_t y) { reverse += cells.IsRegion(x, y); });
            for (BandCounter* counter : {&lazy, &shared}) {
                const Verdict v = counter->BandVerdict(box, pair, limits);
                const std::string where = state + (counter == &lazy ? ", lazy" : ", shared") + ": (" +
                                          std::to_string(px) + ", " + std::to_string(py) + ") to (" +
                                          std::to_string(cx) + ", " + std::to_string(cy) + "), count " +
                                          std::to_string(forward) + " within " + std::to_string(limits.Min) + " .. " +
                                          std::to_string(limits.Max);
                ASSERT_EQ(v == Verdict::Passes, limits.Passes(forward)) << where;
                if (v == Verdict::TooFew) {
                    ASSERT_LT(forward, limits.Min) << where;
                    ASSERT_LT(reverse, limits.Min) << where;
                }
            }
        }
    };
    check("new table");
    for (int k = 0; k < 40; ++k) {
        const int64_t x = between(0, w - 1), y = between(0, h - 1);
        if (k % 2 == 0)
            cells.EraseRect(x, std::min<int64_t>(x + between(0, 9), w - 1), y, std::min<int64_t>(y + between(0, 9), h - 1));
        else
            ForEachBandCell(Box{x, std::min<int64_t>(x + between(1, 30), w - 1), y - 10, y + 10},
                            LineParams{static_cast<float>(between(-20, 20)) / 10.0f, static_cast<float>(y)},
                            constants::kEraseHalfWidth, [&](int64_t ex, int64_t ey) { cells.Erase(ex, ey); });
    }
    ASSERT_FALSE(cells.Current());
    check("stale table");
    cells.Refresh();
    check("refreshed table");
}

INSTANTIATE_TEST_SUITE_P(Masks, BandCountAgainstCells,
                         ::testing::Values(Scene{"Sparse", 150, 110, 4, 12}, Scene{"Dense", 90, 140, 45, 8},
                                           Scene{"TallColumns", 40, 300, 20, 10}, Scene{"Narrow", 7, 90, 30, 6},
                                           Scene{"Strokes", 260, 70, 0, 30}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace shapetrace::detail

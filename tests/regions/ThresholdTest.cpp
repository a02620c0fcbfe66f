/*
 * Checks how a cut-off distance is picked from a histogram: the first valley deep enough below
 * some earlier peak, or the limit itself when no valley qualifies. A table of hand-made histograms
 * runs through the peak and valley listing, where one is given, and then through the selection.
 * Further tests pin the helpers behind it: limit, minimum drop and last bin read. Results are
 * compared as exact doubles.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shapetrace/Regions.h"

namespace shapetrace {
namespace {

TDistanceHistogram Bins(const std::vector<int32_t>& leading) {
    // Bins past the given ones stay 0, so {500, 200, 300} falls to 0 at bin 3 and bin 2 becomes a
    // peak. The list must fit in the histogram.
    TDistanceHistogram h{};
    for (size_t i = 0; i < leading.size(); ++i) h[i] = leading[i];
    return h;
}

// bins[0] = 1000, then 500 up to `valley`, 0 at `valley`, 500 after it up to 799.
TDistanceHistogram SingleValleyAt(int32_t valley) {
    TDistanceHistogram h{};
    h.fill(500);
    h[0] = 1000;
    h[static_cast<size_t>(valley)] = 0;
    return h;
}

// pixelCount sets the minimum drop and need not match the sum of the bins.
struct ThresholdCase {
    const char* name;
    TDistanceHistogram bins;
    double limitPercent;
    double minDropPercent;
    int32_t pixelCount;
    // An empty vector demands that no extremum is found; nullopt skips the comparison.
    std::optional<std::vector<TExtremum>> extrema;  // checked when given
    double expected;
};

TEST(RegionsSelectThreshold, PicksTheLowestDeepEnoughValleyOrTheLimit) {
    // In the farther-peak case the minimum drop is 1 % of 2200, or 22. The valley at 5 is 15 below
    // the 90 before it but 25 below the 100 at bin 2, so it qualifies.
    const ThresholdCase cases[] = {
        {"valley 300 below the peak after it, 300 below the one before", Bins({500, 200, 300}), 10, 3,
         1000, std::vector<TExtremum>{{0, +1}, {1, -1}, {2, +1}}, 1},
        {"drop exactly MinDrop qualifies", Bins({350, 320, 330}), 10, 3, 1000, std::nullopt, 1},
        {"drop one short of MinDrop", Bins({349, 320, 331}), 10, 3, 1000, std::nullopt, 76.5},
        {"one colour only", Bins({1000}), 10, 3, 1000, std::vector<TExtremum>{{0, +1}}, 76.5},
        {"equal first bins give no entry", Bins({10, 10}), 10, 3, 20, std::vector<TExtremum>{}, 76.5},
        {"a flat run is no valley", Bins({10, 3, 3, 10}), 10, 3, 26,
         std::vector<TExtremum>{{0, +1}, {3, +1}}, 76.5},
        {"a valley at 0 has no peak before it", Bins({5, 9}), 10, 3, 14,
         std::vector<TExtremum>{{0, -1}, {1, +1}}, 76.5},
        {"the lower of two qualifying valleys wins", Bins({100, 10, 100, 1, 100}), 10, 1, 500,
         std::vector<TExtremum>{{0, +1}, {1, -1}, {2, +1}, {3, -1}, {4, +1}}, 1},
        {"a shallow valley is passed over", Bins({100, 98, 100, 10, 100}), 10, 1, 500, std::nullopt, 3},
        {"the drop may be measured from an earlier, farther peak", Bins({50, 40, 100, 80, 90, 75, 76}), 10,
         1, 2200, std::nullopt, 5},
        {"a 640 x 480 picture needs a drop of 9216", Bins({10000, 784, 5000}), 10, 3, 640 * 480,
         std::nullopt, 1},
        {"a 640 x 480 picture: a drop of 9215 is too shallow", Bins({10000, 785, 5000}), 10, 3, 640 * 480,
         std::nullopt, 76.5},
        {"limit 0: only distance 0", Bins({500, 200, 300}), 0, 3, 1000, std::vector<TExtremum>{{0, +1}}, 0},
        {"the last bin searched under 76.5 is 75", SingleValleyAt(75), 10, 3, 1000, std::nullopt, 75},
        {"a valley at 76 is beyond the search", SingleValleyAt(76), 10, 3, 1000, std::nullopt, 76.5},
        {"limit 100 %: valleys up to 763 count", SingleValleyAt(763), 100, 3, 1000, std::nullopt, 763},
        {"limit 100 %: a valley at 764 is beyond the search", SingleValleyAt(764), 100, 3, 1000,
         std::nullopt, 765},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.extrema) {
            const auto extrema = ListExtrema(c.bins, ThresholdLimit(765, c.limitPercent));
            ASSERT_EQ(extrema.size(), c.extrema->size());
            for (size_t i = 0; i < extrema.size(); ++i) {
                EXPECT_EQ(extrema[i].Position, (*c.extrema)[i].Position) << "entry " << i;
                EXPECT_EQ(extrema[i].Kind, (*c.extrema)[i].Kind) << "entry " << i;
            }
        }
        EXPECT_EQ(SelectThreshold(c.bins, 765, c.limitPercent, c.minDropPercent, c.pixelCount), c.expected);
    }
}

TEST(RegionsSelectThreshold, LimitAndMinDropComeOutExact) {
    // A drop equal to the minimum qualifies, so a minimum rounded slightly above 30 would refuse
    // 350 - 320.
    EXPECT_EQ(ThresholdLimit(765, 10.0), 76.5);
    EXPECT_EQ(ThresholdLimit(765, 100.0), 765.0);
    EXPECT_EQ(ThresholdMinDrop(640 * 480, 3.0), 9216.0);
    EXPECT_EQ(ThresholdMinDrop(1000, 3.0), 30.0);
}

TEST(RegionsSelectThreshold, HighestBinReadFollowsTheSearch) {
    struct Case {
        double limit;
        int32_t expected;
    };
    // The result is the largest whole number below the limit, held to 1..799. A valley needs its
    // right neighbour read as well: limit 76.5 reads bin 76 and finds valleys up to 75.
    const Case cases[] = {{76.5, 76}, {77.0, 76}, {77.25, 77}, {765.0, 764}, {0.0, 1}, {2.0, 1},
                          {3.0, 2}, {-5.0, 1}, {100000.0, 799}};
    for (const auto& c : cases) EXPECT_EQ(HighestBinRead(c.limit), c.expected) << "limit " << c.limit;
}

// A limit beyond the histogram (percentages over 100) stops the search at the
// last bin instead of reading past it.
TEST(RegionsSelectThreshold, LimitBeyondTheBinsStaysInside) {
    // The limit is 1530 here. Bin 798 is the last one with a right neighbour, so the last that can
    // be a valley.
    const TDistanceHistogram h = SingleValleyAt(798);
    EXPECT_EQ(SelectThreshold(h, 765, 200, 3, 1000), 798);
}

}  // namespace
}  // namespace shapetrace

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Fixtures.h"
#include "SegmentPrinting.h"
#include "shapetrace/Detectors.h"
#include "shapetrace/Errors.h"

namespace shapetrace {
namespace {

using testing::ContextFor;
using testing::EmptyMask;
using testing::MaskFromArt;
using testing::SetRegionPixel;
using Segs = std::vector<TSegment>;
using Cells = std::vector<std::pair<int32_t, int32_t>>;

struct TraceCase {
    std::string name;
    int32_t width, height;
    Cells region;      // region pixels (cell 0) before tracing
    Segs expected;     // traced segments, in order
    Cells stillFree;   // region cells left at 0 afterwards
    friend void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }
};

class StrokesTracing : public ::testing::TestWithParam<TraceCase> {};

TEST_P(StrokesTracing, TracesInScanOrderAndClaimsCells) {
    const TraceCase& c = GetParam();
    TAnalysisContext ctx = ContextFor(c.width, c.height);
    RegionMask mask = EmptyMask(c.width, c.height);
    for (const auto& [x, y] : c.region) SetRegionPixel(mask, c.width, x, y);

    TraceSegments(ctx, mask);

    EXPECT_EQ(ctx.Segments.Items(), c.expected);
    RegionMask expectedMask = EmptyMask(c.width, c.height);
    for (const auto& [x, y] : c.stillFree) SetRegionPixel(expectedMask, c.width, x, y);
    EXPECT_EQ(mask, expectedMask);
}

// All 19 offsets of the one scanned pixel of a 9 x 9 picture, in visiting order.
Segs AllOffsetsFrom(int32_t x, int32_t y) {
    Segs s;
    for (int32_t dx = -1; dx <= 3; ++dx)
        for (int32_t dy = 0; dy <= 3; ++dy)
            if (dx != 0 || dy != 0) s.push_back({x, y, x + dx, y + dy});
    return s;
}

Cells FullPicture(int32_t w, int32_t h) {
    Cells c;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) c.emplace_back(x, y);
    return c;
}

// Cells of a full 9 x 9 region that the single scan at (4, 4) does not reach.
Cells Untouched9x9() {
    Cells c;
    for (auto [x, y] : FullPicture(9, 9))
        if (!(x >= 3 && x <= 7 && y >= 4 && y <= 7)) c.emplace_back(x, y);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrokesTracing,
    ::testing::Values(
        TraceCase{"IsolatedPixel", 20, 20, {{10, 10}}, {}, {}},
        TraceCase{"TwoPixels", 20, 20, {{10, 10}, {11, 10}}, {{10, 10, 11, 10}}, {}},
        TraceCase{"Block2x2", 20, 20, {{10, 10}, {11, 10}, {10, 11}, {11, 11}},
                  {{10, 10, 10, 11}, {10, 10, 11, 10}, {10, 10, 11, 11}}, {}},
        // The first pixel claims three to its right; the fourth starts anew.
        TraceCase{"HorizontalRun", 24, 20, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}, {15, 10}},
                  {{10, 10, 11, 10}, {10, 10, 12, 10}, {10, 10, 13, 10}, {14, 10, 15, 10}}, {}},
        TraceCase{"VerticalRun", 20, 20, {{10, 10}, {10, 11}, {10, 12}, {10, 13}, {10, 14}},
                  {{10, 10, 10, 11}, {10, 10, 10, 12}, {10, 10, 10, 13}}, {}},
        // A pixel left of the scan area is claimed straight to the left.
        TraceCase{"LeftIntoMargin", 20, 20, {{3, 7}, {4, 7}}, {{4, 7, 3, 7}}, {}},
        // Claims reach columns W-2 and rows H-2; the last column and row never.
        TraceCase{"ClaimsInFarMargin", 20, 20, {{15, 15}, {18, 18}, {19, 19}},
                  {{15, 15, 18, 18}}, {{19, 19}}},
        // Scanning stops at row H-5: a pixel below it only ever gets claimed.
        TraceCase{"BottomMarginNotScanned", 20, 20, {{10, 16}, {11, 17}}, {}, {{10, 16}, {11, 17}}},
        TraceCase{"WhollyInMargin", 20, 20, {{1, 1}, {2, 1}, {3, 3}, {16, 2}, {17, 17}},
                  {}, {{1, 1}, {2, 1}, {3, 3}, {16, 2}, {17, 17}}},
        TraceCase{"PictureOf8Lines", 8, 8, FullPicture(8, 8), {}, FullPicture(8, 8)},
        TraceCase{"PictureOf9Lines", 9, 9, FullPicture(9, 9), AllOffsetsFrom(4, 4), Untouched9x9()},
        // (12, 10) is claimed by (10, 10), so it never starts (12,10)-(13,11).
        TraceCase{"ClaimedPixelStartsNothing", 20, 20, {{10, 10}, {12, 10}, {13, 11}},
                  {{10, 10, 12, 10}, {10, 10, 13, 11}}, {}},
        // Earlier rows claim first: both pixels of row 11 end segments from
        // (10, 9), so neither starts one of its own.
        TraceCase{"EarlierRowClaimsFirst", 20, 20, {{10, 9}, {12, 11}, {11, 11}},
                  {{10, 9, 11, 11}, {10, 9, 12, 11}}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(StrokesTracingMask, ConsumedCellsAreNeitherStartsNorNeighbours) {
    // x: consumed by an earlier detector (cell 1), '#': region.
    RegionMask mask = MaskFromArt({
        "................",
        "................",
        "................",
        "................",
        "....#x#.........",
        "....x...........",
        "......#.........",
        "................",
        "................",
        "................",
    });
    TAnalysisContext ctx = ContextFor(16, 10);
    TraceSegments(ctx, mask);
    EXPECT_EQ(ctx.Segments.Items(), (Segs{{4, 4, 6, 4}, {4, 4, 6, 6}}));
}

TEST(StrokesTracingMask, AppendsToSegmentsAlreadyThere) {
    TAnalysisContext ctx = ContextFor(20, 20);
    ctx.Segments.Add({1, 2, 3, 4});
    RegionMask mask = EmptyMask(20, 20);
    SetRegionPixel(mask, 20, 10, 10);
    SetRegionPixel(mask, 20, 10, 11);
    TraceSegments(ctx, mask);
    EXPECT_EQ(ctx.Segments.Items(), (Segs{{1, 2, 3, 4}, {10, 10, 10, 11}}));
}

TEST(StrokesTracingMask, RefusesMaskOfAnotherSize) {
    TAnalysisContext ctx = ContextFor(20, 20);
    RegionMask mask = EmptyMask(20, 19);
    EXPECT_THROW(TraceSegments(ctx, mask), Exception);
    EXPECT_TRUE(ctx.Segments.Empty());
}

struct RemoveCase {
    std::string name;
    int32_t limit;
    Segs input;
    Segs expected;
    friend void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }
};

class StrokesRemoval : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(StrokesRemoval, KeepsSquaredLengthsAtLeastTheLimit) {
    const RemoveCase& c = GetParam();
    TList<TSegment> list;
    for (const auto& s : c.input) list.Add(s);
    const auto* before = &list;
    RemoveShortSegments(list, c.limit);
    EXPECT_EQ(&list, before);
    EXPECT_EQ(list.Items(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrokesRemoval,
    ::testing::Values(
        RemoveCase{"Empty", 16, {}, {}},
        RemoveCase{"Limit16", 16, {{10, 10, 14, 10}, {10, 10, 13, 12}}, {{10, 10, 14, 10}}},
        RemoveCase{"Limit49", 49, {{10, 10, 17, 10}, {10, 10, 16, 12}}, {{10, 10, 17, 10}}},
        RemoveCase{"DirectionDoesNotMatter", 16, {{14, 10, 10, 10}, {10, 14, 10, 10}, {13, 12, 10, 10}},
                   {{14, 10, 10, 10}, {10, 14, 10, 10}}},
        RemoveCase{"ZeroLength", 1, {{5, 5, 5, 5}, {5, 5, 6, 5}}, {{5, 5, 6, 5}}},
        // Consecutive short ones: the index stays put after each removal.
        RemoveCase{"RunsOfShortOnes", 16,
                   {{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 9, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}, {0, 0, 0, 3}, {0, 0, 0, 4}},
                   {{0, 0, 9, 0}, {0, 0, 0, 4}}},
        // Squares past the 32-bit range are long segments like any other.
        RemoveCase{"LongSegmentsStay", 49, {{0, 0, 50000, 0}, {0, 0, 46340, 0}, {0, 0, 3, 70000}},
                   {{0, 0, 50000, 0}, {0, 0, 46340, 0}, {0, 0, 3, 70000}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace shapetrace

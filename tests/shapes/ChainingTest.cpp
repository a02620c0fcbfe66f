#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "SegmentPrinting.h"
#include "shapetrace/Detectors.h"

namespace shapetrace {
namespace {

using Segs = std::vector<TSegment>;

TList<TSegment> ListOf(const Segs& segs) {
    TList<TSegment> list;
    for (const auto& s : segs) list.Add(s);
    return list;
}

struct ChainCase {
    std::string name;
    int32_t tolerance;
    double maxAngle;
    Segs input;
    Segs expected;
    friend void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }
};

class StrokesChaining : public ::testing::TestWithParam<ChainCase> {};

TEST_P(StrokesChaining, JoinsWhileTheTurnStaysSmall) {
    const ChainCase& c = GetParam();
    TList<TSegment> list = ListOf(c.input);
    const TList<TSegment> out = ChainSegmentsByAngle(list, c.tolerance, c.maxAngle);
    EXPECT_EQ(out.Items(), c.expected);
    EXPECT_TRUE(list.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrokesChaining,
    ::testing::Values(
        ChainCase{"Empty", 3, 50.0, {}, {}},
        ChainCase{"Single", 3, 50.0, {{10, 10, 12, 13}}, {{10, 10, 12, 13}}},
        ChainCase{"StraightOn", 3, 50.0, {{10, 10, 11, 10}, {11, 10, 12, 10}}, {{10, 10, 12, 10}}},
        ChainCase{"StartAboveTheEnd", 3, 50.0, {{10, 10, 11, 10}, {11, 9, 12, 9}},
                  {{10, 10, 11, 10}, {11, 9, 12, 9}}},
        ChainCase{"OppositeHorizontalsDoNotTurn", 3, 50.0, {{10, 10, 11, 10}, {11, 10, 10, 10}},
                  {{10, 10, 10, 10}}},
        ChainCase{"Turn45UnderLimit50", 3, 50.0, {{10, 10, 11, 10}, {11, 10, 12, 11}}, {{10, 10, 12, 11}}},
        ChainCase{"Turn45OverLimit10", 3, 10.0, {{10, 10, 11, 10}, {11, 10, 12, 11}},
                  {{10, 10, 11, 10}, {11, 10, 12, 11}}},
        // 45 degrees comes out as exactly 45 whole degrees: refused at 45.
        ChainCase{"Turn45AtLimit45", 3, 45.0, {{10, 10, 11, 10}, {11, 10, 12, 11}},
                  {{10, 10, 11, 10}, {11, 10, 12, 11}}},
        ChainCase{"Turn45UnderLimit45Point5", 3, 45.5, {{10, 10, 11, 10}, {11, 10, 12, 11}}, {{10, 10, 12, 11}}},
        ChainCase{"AtMostTwoJoins", 3, 50.0,
                  {{10, 10, 11, 10}, {11, 10, 12, 10}, {12, 10, 13, 10}, {13, 10, 14, 10}},
                  {{10, 10, 13, 10}, {13, 10, 14, 10}}},
        // A refused turn stays in the sum, so the straight one is refused too.
        ChainCase{"RefusalSticks", 3, 50.0, {{10, 10, 11, 10}, {11, 10, 11, 11}, {11, 10, 12, 10}},
                  {{10, 10, 11, 10}, {11, 10, 11, 11}, {11, 10, 12, 10}}},
        // The scan does not go back to entries the moved end now reaches.
        ChainCase{"ScanDoesNotGoBack", 3, 50.0, {{10, 10, 11, 10}, {15, 10, 16, 10}, {11, 10, 13, 10}},
                  {{10, 10, 13, 10}, {15, 10, 16, 10}}},
        // The turn is measured against the last joined segment, not the head.
        ChainCase{"TurnAgainstLastJoined", 3, 50.0, {{10, 10, 11, 10}, {11, 10, 12, 11}, {12, 11, 13, 12}},
                  {{10, 10, 13, 12}}},
        ChainCase{"TurnsAddUp", 3, 50.0, {{10, 10, 11, 10}, {11, 10, 12, 11}, {12, 11, 12, 12}},
                  {{10, 10, 12, 11}, {12, 11, 12, 12}}},
        // Window corners are inclusive: eX +- tolerance, eY .. eY + tolerance.
        ChainCase{"WindowCornersInclusive", 3, 50.0, {{10, 10, 20, 10}, {23, 13, 33, 13}}, {{10, 10, 33, 13}}},
        ChainCase{"WindowLeftCorner", 3, 50.0, {{10, 10, 20, 10}, {17, 13, 27, 13}}, {{10, 10, 27, 13}}},
        ChainCase{"OutsideWindowRight", 3, 50.0, {{10, 10, 20, 10}, {24, 13, 34, 13}},
                  {{10, 10, 20, 10}, {24, 13, 34, 13}}},
        ChainCase{"OutsideWindowBelow", 3, 50.0, {{10, 10, 20, 10}, {23, 14, 33, 14}},
                  {{10, 10, 20, 10}, {23, 14, 33, 14}}},
        // The first fitting candidate in list order is taken, not the nearest.
        ChainCase{"FirstInListOrder", 3, 50.0, {{10, 10, 11, 10}, {13, 11, 14, 11}, {11, 10, 12, 10}},
                  {{10, 10, 14, 11}, {11, 10, 12, 10}}},
        // Parallel directions must give exactly no turn even under a 1-degree
        // limit; computed in double alone their cosine exceeds 1.
        ChainCase{"ParallelIsExactlyStraight", 3, 1.0, {{10, 10, 11, 15}, {11, 15, 13, 25}}, {{10, 10, 13, 25}}},
        ChainCase{"ParallelIsExactlyStraight2", 5, 1.0, {{10, 10, 11, 16}, {11, 16, 14, 34}}, {{10, 10, 14, 34}}},
        // From the second join on a candidate adds -a - pi: a third and a
        // fourth join need a limit beyond 180 and 360 degrees.
        ChainCase{"FourJoinsUnderLimit400", 3, 400.0,
                  {{10, 10, 11, 10}, {11, 10, 12, 10}, {12, 10, 13, 10}, {13, 10, 14, 10}, {14, 10, 15, 10},
                   {15, 10, 16, 10}},
                  {{10, 10, 15, 10}, {15, 10, 16, 10}}},
        // Once the sum is negative a refusal sticks as well.
        ChainCase{"RefusedAfterSecondJoin", 3, 200.0,
                  {{10, 10, 11, 10}, {11, 10, 12, 10}, {12, 10, 13, 10}, {13, 10, 13, 11}, {13, 10, 14, 10}},
                  {{10, 10, 13, 10}, {13, 10, 13, 11}, {13, 10, 14, 10}}},
        // Zero-length segments (the fusion pass makes them) count as no turn,
        // and the turns around them still add up.
        ChainCase{"ZeroLengthHead", 3, 50.0, {{10, 10, 10, 10}, {10, 10, 10, 12}, {10, 12, 12, 12}},
                  {{10, 10, 10, 12}, {10, 12, 12, 12}}},
        ChainCase{"ZeroLengthCandidate", 3, 10.0, {{10, 10, 11, 12}, {11, 12, 11, 12}, {11, 12, 12, 14}},
                  {{10, 10, 12, 14}}},
        // A joined zero-length segment leaves a direction with no y part:
        // against a horizontal candidate that is no turn, even straight back.
        ChainCase{"AfterZeroLengthHorizontalIsStraight", 3, 50.0,
                  {{10, 10, 11, 11}, {11, 11, 11, 11}, {11, 11, 9, 11}}, {{10, 10, 9, 11}}},
        ChainCase{"NegativeLimitRefusesAll", 3, -1.0, {{10, 10, 11, 10}, {11, 10, 12, 10}},
                  {{10, 10, 11, 10}, {11, 10, 12, 10}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace shapetrace

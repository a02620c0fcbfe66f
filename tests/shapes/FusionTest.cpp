#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "SegmentPrinting.h"
#include "shapetrace/Detectors.h"

namespace shapetrace {
namespace {

using Segs = std::vector<TSegment>;

struct FuseCase {
    std::string name;
    int32_t tolerance;
    Segs input;
    Segs expected;
    friend void PrintTo(const FuseCase& c, std::ostream* os) { *os << c.name; }
};

class StrokesFusion : public ::testing::TestWithParam<FuseCase> {};

TEST_P(StrokesFusion, FusesAlongTheLineOfHeadAndPartner) {
    const FuseCase& c = GetParam();
    TList<TSegment> list;
    for (const auto& s : c.input) list.Add(s);
    const TList<TSegment> out = FuseCollinearSegments(list, c.tolerance);
    EXPECT_EQ(out.Items(), c.expected);
    EXPECT_TRUE(list.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrokesFusion,
    ::testing::Values(
        FuseCase{"Empty", 10, {}, {}},
        FuseCase{"Single", 10, {{10, 10, 12, 12}}, {{10, 10, 12, 12}}},
        FuseCase{"Pair", 10, {{10, 10, 12, 12}, {13, 13, 15, 15}}, {{10, 10, 15, 15}}},
        // The partner is the first segment in list order that starts near the end.
        FuseCase{"FirstFittingPartner", 10, {{10, 10, 12, 12}, {13, 13, 15, 15}, {12, 14, 12, 30}},
                 {{10, 10, 15, 15}, {12, 14, 12, 30}}},
        FuseCase{"FirstFittingPartnerSwapped", 10, {{10, 10, 12, 12}, {12, 14, 12, 30}, {13, 13, 15, 15}},
                 {{10, 10, 12, 30}, {13, 13, 15, 15}}},
        // Partner window corners are inclusive on both axes.
        FuseCase{"PartnerWindowCorner", 10, {{10, 10, 20, 10}, {30, 20, 40, 20}}, {{10, 10, 40, 20}}},
        FuseCase{"OutsidePartnerWindow", 10, {{10, 10, 20, 10}, {31, 20, 40, 20}},
                 {{10, 10, 20, 10}, {31, 20, 40, 20}}},
        // Swallowed far away along the row band; reaching a lower row moves the end.
        FuseCase{"FarSegmentMovesEnd", 10, {{10, 20, 14, 20}, {16, 20, 20, 20}, {40, 21, 44, 21}},
                 {{10, 20, 44, 21}}},
        FuseCase{"FarSegmentSwallowedOnly", 10, {{10, 20, 14, 20}, {16, 20, 20, 20}, {40, 20, 44, 20}},
                 {{10, 20, 20, 20}}},
        FuseCase{"VerticalPair", 10, {{30, 10, 30, 14}, {31, 16, 30, 20}}, {{30, 10, 30, 20}}},
        // The backward sweep moves the start to the swallowed segment's end.
        FuseCase{"BackwardMovesStartToEndPoint", 10, {{30, 10, 30, 14}, {30, 16, 30, 20}, {30, 2, 30, 5}},
                 {{30, 5, 30, 20}}},
        // The band of a vertical pair is horizontal: any row, columns X1 +- tolerance.
        FuseCase{"VerticalBandEdges", 3, {{30, 10, 30, 14}, {31, 16, 30, 20}, {27, 22, 33, 25}, {26, 23, 30, 26}},
                 {{30, 10, 33, 25}, {26, 23, 30, 26}}},
        FuseCase{"ZeroLengthResult", 10, {{10, 20, 12, 22}, {11, 15, 10, 20}}, {{10, 20, 10, 20}}},
        // Slope 7.5, intercept -65: the partner's start is off the line and
        // only the final removal of the partner takes it out.
        FuseCase{"SteepLineTolerance5", 5, {{10, 10, 10, 14}, {14, 41, 14, 42}, {12, 15, 14, 40}, {100, 100, 101, 101}},
                 {{10, 10, 14, 42}, {100, 100, 101, 101}}},
        // The line tolerance is vertical: y within L +- tolerance at the
        // point's own x, bounds inclusive.
        FuseCase{"LineBandInclusive", 3, {{0, 0, 2, 1}, {3, 2, 4, 2}, {4, 5, 8, 7}, {10, 9, 12, 3}},
                 {{0, 0, 8, 7}, {10, 9, 12, 3}}},
        // A falling line: the forward sweep only moves the end further down,
        // and the backward sweep moves the start up to a swallowed end.
        FuseCase{"FallingLine", 10,
                 {{10, 30, 12, 28}, {13, 27, 15, 25}, {20, 20, 22, 18}, {30, 30, 31, 31}, {3, 37, 18, 22}},
                 {{18, 22, 15, 25}, {30, 30, 31, 31}}},
        // A segment neither partner nor swallowed keeps its place as a later head.
        FuseCase{"UntouchedKeepOrder", 10, {{10, 10, 12, 12}, {50, 10, 52, 60}, {13, 13, 15, 15}, {100, 60, 101, 70}},
                 {{10, 10, 15, 15}, {50, 10, 52, 60}, {100, 60, 101, 70}}},
        // Forward: only segments starting near the end row (as it is when they
        // come up in the sweep) are swallowed.
        FuseCase{"ForwardRowWindowFollowsEnd", 2,
                 {{0, 0, 1, 1}, {2, 2, 3, 3}, {9, 9, 10, 10}, {5, 5, 7, 7}, {8, 8, 9, 9}},
                 {{0, 0, 9, 9}, {9, 9, 10, 10}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace shapetrace

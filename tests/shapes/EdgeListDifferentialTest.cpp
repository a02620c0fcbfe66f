// The indexed edge-list passes against the straightforward ones on random
// edge lists rich in duplicates, reversed edges and shared points: the same
// survivors in the same order, the same quads and the same edges left over.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Drawing.h"
#include "Fixtures.h"
#include "ReferenceDetectors.h"
#include "shapetrace/Detectors.h"

namespace shapetrace::testing {
namespace {

// Edges between points of a small grid, so that many share a point, a row
// or a column; some repeat an earlier edge, some reverse it, a few are
// single points.
std::vector<TSegment> RandomEdges(uint32_t seed, int32_t count, int32_t gridSide) {
    std::mt19937 rng(seed);
    const auto below = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    const auto point = [&] { return std::pair{5 * below(gridSide), 5 * below(gridSide)}; };
    std::vector<TSegment> edges;
    while (static_cast<int32_t>(edges.size()) < count) {
        const int32_t kind = below(10);
        if (kind < 2 && !edges.empty()) {
            edges.push_back(edges[static_cast<size_t>(below(static_cast<int32_t>(edges.size())))]);
        } else if (kind < 4 && !edges.empty()) {
            const TSegment e = edges[static_cast<size_t>(below(static_cast<int32_t>(edges.size())))];
            edges.push_back({e.X2, e.Y2, e.X1, e.Y1});
        } else if (kind == 4) {
            const auto [x, y] = point();
            edges.push_back({x, y, x, y});
        } else {
            const auto [x1, y1] = point();
            const auto [x2, y2] = point();
            edges.push_back({x1, y1, x2, y2});
        }
    }
    return edges;
}

struct ListShape {
    const char* name;
    int32_t lists, minCount, maxCount, gridSide;
    friend void PrintTo(const ListShape& shape, std::ostream* os) { *os << shape.name; }
};

class EdgeListPasses : public ::testing::TestWithParam<ListShape> {};

TEST_P(EdgeListPasses, MatchTheStraightforwardPasses) {
    const ListShape& shape = GetParam();
    for (int32_t n = 0; n < shape.lists; ++n) {
        const auto seed = static_cast<uint32_t>(n + 1);
        std::mt19937 sizes(seed * 7919u);
        const int32_t count =
            shape.minCount + static_cast<int32_t>(sizes() % static_cast<uint32_t>(shape.maxCount - shape.minCount + 1));
        const std::vector<TSegment> edges = RandomEdges(seed, count, shape.gridSide);
        TAnalysisContext fast = ContextFor(200, 200), plain = ContextFor(200, 200);
        for (const TSegment& e : edges) fast.Edges.Add(e), plain.Edges.Add(e);
        const std::string where = std::string(shape.name) + " list " + std::to_string(n);

        RemoveDuplicateEdges(fast);
        reference::RemoveDuplicateEdges(plain);
        ASSERT_EQ(Segments(fast.Edges), Segments(plain.Edges)) << where << ": duplicate removal";

        // Assembly also on the list with its duplicates, as a harder input.
        TAnalysisContext fastRaw = ContextFor(200, 200), plainRaw = ContextFor(200, 200);
        for (const TSegment& e : edges) fastRaw.Edges.Add(e), plainRaw.Edges.Add(e);
        for (auto [f, p] : {std::pair{&fast, &plain}, std::pair{&fastRaw, &plainRaw}}) {
            AssembleQuads(*f);
            reference::AssembleQuads(*p);
            ASSERT_EQ(Quads(f->Quads), Quads(p->Quads)) << where << ": quads";
            ASSERT_EQ(Segments(f->Edges), Segments(p->Edges)) << where << ": edges left over";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RandomLists, EdgeListPasses,
                         ::testing::Values(ListShape{"Tiny", 2000, 0, 12, 3},
                                           ListShape{"Crowded", 300, 20, 400, 5},
                                           ListShape{"Large", 12, 2000, 6000, 40},
                                           ListShape{"LargeFewPoints", 6, 2000, 4000, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shapetrace::testing

// The detectors against the plain pair searches on random masks: strokes,
// outlines, filled blocks, stacked dashes and noise, also against the
// picture's border and in pictures a few pixels wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Drawing.h"
#include "Fixtures.h"
#include "ReferenceDetectors.h"
#include "shapetrace/ThreadBudget.h"
#include "shapetrace/Detectors.h"

namespace shapetrace::testing {
namespace {

class RandomMask {
public:
    explicit RandomMask(uint32_t seed) : rng_(seed) {}

    int32_t Below(int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>(rng_() % static_cast<uint32_t>(n)); }
    int32_t Between(int32_t lo, int32_t hi) { return lo + Below(hi - lo + 1); }

    RegionMask Draw(int32_t w, int32_t h, int32_t maxNoisePercent = 12) {
        RegionMask mask = EmptyMask(w, h);
        const auto put = [&](int32_t x, int32_t y) {
            if (x >= 0 && x < w && y >= 0 && y < h) SetRegionPixel(mask, w, x, y);
        };
        const int32_t shapes = Between(1, 7);
        for (int32_t k = 0; k < shapes; ++k) {
            const int32_t x0 = Below(w), y0 = Below(h), x1 = Below(w), y1 = Below(h);
            switch (Below(8)) {
                case 0: {  // straight stroke between two random points
                    const int32_t n = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
                    for (int32_t i = 0; i <= n; ++i)
                        put(x0 + ((x1 - x0) * 2 * i + n) / (2 * n), y0 + ((y1 - y0) * 2 * i + n) / (2 * n));
                    break;
                }
                case 1: {  // horizontal, vertical or 45-degree run
                    static constexpr int32_t kDirs[8][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1},
                                                            {-1, 0}, {0, -1}, {-1, -1}, {-1, 1}};
                    const auto& d = kDirs[Below(8)];
                    const int32_t steps = Between(1, std::max(w, h));
                    for (int32_t i = 0; i <= steps; ++i) put(x0 + i * d[0], y0 + i * d[1]);
                    break;
                }
                case 2:  // rectangle outline
                    for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) put(x, y0), put(x, y1);
                    for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) put(x0, y), put(x1, y);
                    break;
                case 3:  // small filled block
                    for (int32_t y = y0; y <= y0 + Below(6); ++y)
                        for (int32_t x = x0; x <= x0 + Below(6); ++x) put(x, y);
                    break;
                case 4: {  // square turned by 45 degrees
                    const int32_t r = Between(1, 12);
                    for (int32_t i = 0; i <= r; ++i) {
                        put(x0 + i, y0 - r + i), put(x0 - i, y0 - r + i);
                        put(x0 + i, y0 + r - i), put(x0 - i, y0 + r - i);
                    }
                    break;
                }
                case 5: {  // short dashes stacked in one column: end points that move
                    const int32_t count = Between(2, 8);
                    for (int32_t i = 0; i < count; ++i) put(x0, y0 + 3 * i), put(x0, y0 + 3 * i + 1);
                    break;
                }
                case 6: {  // vertical run in or next to a border column
                    static constexpr int32_t kColumns[6] = {0, 1, 2, -3, -2, -1};
                    const int32_t column = kColumns[Below(6)];
                    const int32_t x = column < 0 ? w + column : column;
                    for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) put(x, y);
                    break;
                }
                default: {  // noise
                    const int32_t percent = Between(1, maxNoisePercent);
                    for (int32_t y = 0; y < h; ++y)
                        for (int32_t x = 0; x < w; ++x)
                            if (Below(100) < percent) put(x, y);
                    break;
                }
            }
        }
        return mask;
    }

private:
    std::mt19937 rng_;
};

void ExpectSameState(const TAnalysisContext& fast, const RegionMask& fastMask, const TAnalysisContext& plain,
                     const RegionMask& plainMask, const std::string& where) {
    EXPECT_EQ(Segments(fast.Lines), Segments(plain.Lines)) << where;
    EXPECT_EQ(Points(fast.EndPoints), Points(plain.EndPoints)) << where;
    EXPECT_EQ(Segments(fast.Edges), Segments(plain.Edges)) << where;
    EXPECT_EQ(Points(fast.CornerPoints), Points(plain.CornerPoints)) << where;
    EXPECT_EQ(Quads(fast.Quads), Quads(plain.Quads)) << where;
    EXPECT_TRUE(fastMask == plainMask) << where << ": masks differ";
}

// budget: the threads the detectors' pair searches may share, or null.
void Compare(int32_t w, int32_t h, const RegionMask& drawn, const std::string& name,
             TPairingMode pairing = TPairingMode::All, TThreadBudget* budget = nullptr) {
    const auto contextFor = [&](int32_t width, int32_t height) {
        TAnalysisContext ctx = ContextFor(width, height);
        ctx.Pairing = pairing;
        return ctx;
    };
    TAnalysisContext fast = contextFor(w, h), plain = contextFor(w, h);
    fast.Budget = budget;
    RegionMask fastMask = drawn, plainMask = drawn;

    FindEndPoints(fast, fastMask);
    FindEndPoints(plain, plainMask);
    PairEndPointsIntoLines(fast, fastMask);
    reference::PairEndPointsIntoLines(plain, plainMask);
    ExpectSameState(fast, fastMask, plain, plainMask, name + " end-point lines");

    for (CornerPattern pattern : {CornerPattern::Side, CornerPattern::Diagonal}) {
        const std::string pass = name + (pattern == CornerPattern::Side ? " side pass" : " diagonal pass");
        FindCornerPoints(fast, fastMask, pattern);
        FindCornerPoints(plain, plainMask, pattern);
        PairCornersIntoEdges(fast, fastMask);
        reference::PairCornersIntoEdges(plain, plainMask);
        ExpectSameState(fast, fastMask, plain, plainMask, pass + " edges");
        RemoveDuplicateEdges(fast);
        reference::RemoveDuplicateEdges(plain);
        AssembleQuads(fast);
        reference::AssembleQuads(plain);
        ExpectSameState(fast, fastMask, plain, plainMask, pass + " quads");
        for (TAnalysisContext* ctx : {&fast, &plain}) {
            ctx->Edges.Clear();
            ctx->CornerPoints.Clear();
        }
    }

    // The whole stage gives the same as the steps run one by one.
    TAnalysisContext whole = contextFor(w, h);
    RegionMask wholeMask = drawn;
    DetectLinesAndQuads(whole, wholeMask);
    ExpectSameState(whole, wholeMask, plain, plainMask, name + " whole stage");

    // Given the region's pixel list, the scans and the tables keep to the
    // region's cells and give the same.
    std::vector<int32_t> pixels;
    for (size_t index = 0; index < drawn.size(); ++index)
        if (drawn[index] == 0) pixels.push_back(static_cast<int32_t>(index));
    TAnalysisContext listed = contextFor(w, h);
    listed.RegionPixels = &pixels;
    RegionMask listedMask = drawn;
    DetectLinesAndQuads(listed, listedMask);
    ExpectSameState(listed, listedMask, plain, plainMask, name + " with the pixel list");
}

TEST(DetectorsAgainstPlainSearch, SmallRandomMasks) {
    for (uint32_t seed = 1; seed <= 800; ++seed) {
        RandomMask random(seed);
        const int32_t w = random.Between(3, 48), h = random.Between(3, 48);
        Compare(w, h, random.Draw(w, h), "seed " + std::to_string(seed));
        if (HasFailure()) return;
    }
}

TEST(DetectorsAgainstPlainSearch, NarrowPictures) {
    for (uint32_t seed = 1000; seed < 1150; ++seed) {
        RandomMask random(seed);
        const bool tall = seed % 2 == 0;
        const int32_t w = tall ? random.Between(3, 6) : random.Between(20, 60);
        const int32_t h = tall ? random.Between(20, 60) : random.Between(3, 6);
        Compare(w, h, random.Draw(w, h), "seed " + std::to_string(seed));
        if (HasFailure()) return;
    }
}

TEST(DetectorsAgainstPlainSearch, StackedEndPointsMovingFarRight) {
    // Dashes stacked in one column of a narrow picture: every test against
    // an end point of the same column moves the partner right, until boxes
    // reach more than a row's width past the picture.
    for (int32_t w = 3; w <= 6; ++w) {
        for (int32_t h : {20, 41, 60}) {
            RegionMask mask = EmptyMask(w, h);
            for (int32_t y = 1; y + 1 < h - 1; y += 3) DrawRun(mask, w, 1, y, 0, 1, 1);
            if (w > 4)
                for (int32_t y = 2; y + 1 < h - 1; y += 4) DrawRun(mask, w, w - 2, y, 0, 1, 1);
            Compare(w, h, mask, std::to_string(w) + " x " + std::to_string(h));
            if (HasFailure()) return;
        }
    }
}

TEST(DetectorsAgainstPlainSearch, LargerPictures) {
    for (uint32_t seed = 2000; seed < 2030; ++seed) {
        RandomMask random(seed);
        const int32_t w = random.Between(80, 120), h = random.Between(60, 90);
        Compare(w, h, random.Draw(w, h, 6), "seed " + std::to_string(seed));
        if (HasFailure()) return;
    }
}

TEST(DetectorsAgainstPlainSearch, LongListsKeptBySquares) {
    // Hundreds of corners of small blobs and hundreds of end points of short
    // dashes, some stacked in one column (their end points move), spread
    // over the picture with strokes and outlines among them: long lists,
    // whose turns pass over the squares of partners the screen rejects as a
    // whole. On one thread and on several.
    TThreadBudget budget(3);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        RandomMask random(seed);
        const int32_t w = random.Between(110, 160), h = random.Between(80, 120);
        RegionMask mask = random.Draw(w, h, 1);
        for (int32_t blob = 0; blob < w * h / 70; ++blob) {
            const int32_t x0 = random.Between(1, w - 6), y0 = random.Between(1, h - 6);
            const int32_t x1 = x0 + random.Between(1, 3), y1 = y0 + random.Between(1, 3);
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) SetRegionPixel(mask, w, x, y);
        }
        for (int32_t dash = 0; dash < w * h / 30; ++dash) {
            const int32_t x0 = random.Between(1, w - 6), y0 = random.Between(1, h - 6);
            const bool upright = random.Below(3) == 0;
            for (int32_t k = 0; k < 3; ++k) SetRegionPixel(mask, w, upright ? x0 : x0 + k, upright ? y0 + k : y0);
        }
        TAnalysisContext points = ContextFor(w, h);
        RegionMask scratch = mask;
        FindEndPoints(points, scratch);
        FindCornerPoints(points, scratch, CornerPattern::Side);
        ASSERT_GE(points.EndPoints.Count(), 256) << "seed " << seed << ": too few end points for the squares";
        ASSERT_GE(points.CornerPoints.Count(), 400) << "seed " << seed << ": too few corners for the squares";
        Compare(w, h, mask, "seed " + std::to_string(seed), TPairingMode::All, seed % 2 == 0 ? &budget : nullptr);
        if (HasFailure()) return;
    }
}

TEST(DetectorsAgainstPlainSearch, PicturesWiderOrTallerThan46340Pixels) {
    // Pairs whose squared distance passes 2^31: a stroke and the long sides
    // of an outline across the picture, among dashes enough for the partner
    // screen; the same drawn along a tall picture's columns.
    constexpr int32_t kLong = 46400, kShort = 16;
    for (const bool wide : {true, false}) {
        const int32_t w = wide ? kLong : kShort, h = wide ? kShort : kLong;
        RegionMask mask = EmptyMask(w, h);
        const auto put = [&](int32_t along, int32_t across) {
            SetRegionPixel(mask, w, wide ? along : across, wide ? across : along);
        };
        for (int32_t a = 20; a <= kLong - 20; ++a) put(a, 1);
        for (int32_t a = 5; a <= kLong - 6; ++a) put(a, 8), put(a, 13);
        for (int32_t b = 8; b <= 13; ++b) put(5, b), put(kLong - 6, b);
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t a = 0; a < 3; ++a) put(5800 * k + 50 + a, 4 + k % 2);
        for (const TPairingMode pairing : {TPairingMode::All, TPairingMode::Local}) {
            Compare(w, h, mask, std::string(wide ? "wide" : "tall") + (pairing == TPairingMode::Local ? ", local" : ""),
                    pairing);
            if (HasFailure()) return;
        }
    }
}

// Local pairing: the same machinery, pairs tried only within one blob.
TEST(DetectorsAgainstPlainSearch, LocalPairingOnRandomMasks) {
    for (uint32_t seed = 1; seed <= 1200; ++seed) {
        RandomMask random(seed);
        const int32_t w = random.Between(3, 48), h = random.Between(3, 48);
        Compare(w, h, random.Draw(w, h), "local, seed " + std::to_string(seed), TPairingMode::Local);
        if (HasFailure()) return;
    }
    for (uint32_t seed = 2000; seed < 2030; ++seed) {
        RandomMask random(seed);
        const int32_t w = random.Between(80, 120), h = random.Between(60, 90);
        Compare(w, h, random.Draw(w, h, 6), "local, seed " + std::to_string(seed), TPairingMode::Local);
        if (HasFailure()) return;
    }
}

TEST(DetectorsAgainstPlainSearch, TurnsSearchedInBlocksOnSeveralThreads) {
    // Every list split into blocks of three partners, tested on three
    // threads: the first partner that passes must still be the one the list
    // order gives, and the moves and erasures the same.
    TThreadBudget budget(3, {.MinimumLength = 2, .BlockLength = 3});
    ASSERT_GT(budget.Threads(), 1);
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        RandomMask random(seed);
        const int32_t w = random.Between(3, 64), h = random.Between(3, 48);
        const TPairingMode pairing = seed % 2 == 0 ? TPairingMode::Local : TPairingMode::All;
        Compare(w, h, random.Draw(w, h), "seed " + std::to_string(seed), pairing, &budget);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace shapetrace::testing

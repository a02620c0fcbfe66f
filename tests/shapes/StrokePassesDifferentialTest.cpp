// The optimised merge passes against the plain list walks, record for
// record, on many random segment lists and on traced pictures.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "PlainPasses.h"
#include "SegmentPrinting.h"
#include "Synthetic.h"
#include "shapetrace/Detectors.h"

namespace shapetrace {
namespace {

using synthetic::Rng;
using Segs = std::vector<TSegment>;

// Runs the merge passes and their plain counterparts on equal input and demands the same records
// in the same order. Three tests feed single passes with random segment lists; two more trace
// masks into segments and send them through the whole merge sequence, comparing after each step.
// Chaining and fusing return a new list and empty the one they were given, while removal edits in
// place, so the two sides need separate copies. Inputs derive from the loop's seed or from fixed
// arguments, so a failure can be repeated.
TList<TSegment> ListOf(const Segs& segs) {
    TList<TSegment> list;
    for (const auto& s : segs) list.Add(s);
    return list;
}

// Relies on Below's bound being exclusive: N values give the indices 0 to N-1. The array must not
// be empty.
template <size_t N, typename T>
T Pick(Rng& r, const std::array<T, N>& values) {
    return values[static_cast<size_t>(r.Below(static_cast<int32_t>(N)))];
}

// Small lists crowded into a small box, so that windows, lines and sweeps
// meet many segments: continuations, copies, zero-length and vertical ones.
Segs RandomSegments(Rng& r) {
    // 0 to 59 segments, so empty and one-element lists occur too.
    const int32_t count = r.Below(60);
    const int32_t box = Pick(r, std::array{6, 15, 40, 300});
    const int32_t reach = Pick(r, std::array{1, 3, 8, 30});
    // One list in four straddles zero: a box of 40 then gives coordinates from -20 to 19.
    const int32_t origin = r.Below(4) == 0 ? -box / 2 : 0;
    // Now and then the list spreads over clusters a million rows apart.
    const int32_t clusters = r.Below(5) == 0 ? 3 : 1;
    int32_t cluster = 0;
    // Reads cluster by reference, so the value chosen at the top of the loop body shifts both
    // coordinates of that segment.
    const auto coord = [&] { return origin + cluster * 1000003 + r.Below(box); };
    // Symmetric around zero: a reach of 3 gives Below(7) - 3, that is -3 to 3.
    const auto step = [&] { return r.Below(2 * reach + 1) - reach; };
    Segs segs;
    for (int32_t i = 0; i < count; ++i) {
        cluster = r.Below(clusters);
        // Braces evaluate their initialisers from left to right, so X1 is drawn before Y1 with any
        // compiler; function arguments would not promise that.
        TSegment s{coord(), coord(), 0, 0};
        s.X2 = s.X1 + step();
        s.Y2 = s.Y1 + step();
        // Null for the first segment, so the cases that use it must test it. It points into segs
        // and is picked anew on each turn, because the push_back below may move the elements.
        const TSegment* earlier = segs.empty() ? nullptr : &segs[static_cast<size_t>(r.Below(static_cast<int32_t>(segs.size())))];
        switch (r.Below(12)) {
            case 0: s.X2 = s.X1; s.Y2 = s.Y1; break;                  // zero length
            case 1: s.X2 = s.X1; break;                                // vertical
            case 2: s.Y2 = s.Y1; break;                                // horizontal
            case 3: if (earlier) s = *earlier; break;                  // a copy
            case 4: case 5:                                            // a continuation
                if (earlier) {
                    // Starts within one cell of the earlier end and keeps its direction to within
                    // one cell. After (2,3)-(5,3), with all jitter zero, this gives (5,3)-(8,3).
                    s.X1 = earlier->X2 + r.Below(3) - 1;
                    s.Y1 = earlier->Y2 + r.Below(3) - 1;
                    s.X2 = s.X1 + (earlier->X2 - earlier->X1) + r.Below(3) - 1;
                    s.Y2 = s.Y1 + (earlier->Y2 - earlier->Y1) + r.Below(3) - 1;
                }
                break;
            case 6:                                                    // back to a start
                // The earlier segment may lie in another cluster, so this can produce a segment a
                // million cells long, far beyond reach.
                if (earlier) { s.X2 = earlier->X1; s.Y2 = earlier->Y1; }
                break;
            default: break;
        }
        segs.push_back(s);
    }
    return segs;
}

int32_t RandomTolerance(Rng& r) {
    // The fixed values include the tolerances of the merge sequence below (3, 5 and 7 for
    // chaining, 10 and 20 for fusing) and the small ones 0 and 1; a third of the draws take
    // anything from 0 to 25.
    return r.Below(3) == 0 ? r.Below(26) : Pick(r, std::array{0, 1, 3, 5, 7, 10, 20});
}

TEST(StrokesDifferential, ChainingMatchesPlainWalk) {
    for (uint64_t seed = 1; seed <= 10000; ++seed) {
        Rng r(seed);
        const Segs input = RandomSegments(r);
        const int32_t tolerance = RandomTolerance(r);
        // Besides the 5, 10 and 50 degrees of the merge sequence, this covers zero, a negative
        // limit and limits beyond a half or full turn, where both versions must still agree.
        const double maxAngle =
            Pick(r, std::array{5.0, 10.0, 50.0, 0.0, 45.0, 90.0, 180.0, 200.0, 400.0, 1e9, -1.0, 33.3});
        TList<TSegment> a = ListOf(input), b = ListOf(input);
        const TList<TSegment> expected = plain::ChainSegmentsByAngle(a, tolerance, maxAngle);
        const TList<TSegment> actual = ChainSegmentsByAngle(b, tolerance, maxAngle);
        ASSERT_EQ(actual.Items(), expected.Items())
            << "seed " << seed << ", tolerance " << tolerance << ", maxAngle " << maxAngle << ", input "
            << ::testing::PrintToString(input);
        ASSERT_TRUE(b.Empty());
    }
}

TEST(StrokesDifferential, FusionMatchesPlainWalk) {
    for (uint64_t seed = 1; seed <= 10000; ++seed) {
        // The message prints the loop's seed, not the generator's: to rebuild the input of seed 2,
        // start Rng with 2 * 7919 = 15838. The removal and mask tests scale their seeds likewise.
        Rng r(seed * 7919);
        const Segs input = RandomSegments(r);
        const int32_t tolerance = RandomTolerance(r);
        TList<TSegment> a = ListOf(input), b = ListOf(input);
        const TList<TSegment> expected = plain::FuseCollinearSegments(a, tolerance);
        const TList<TSegment> actual = FuseCollinearSegments(b, tolerance);
        ASSERT_EQ(actual.Items(), expected.Items())
            << "seed " << seed << ", tolerance " << tolerance << ", input " << ::testing::PrintToString(input);
        ASSERT_TRUE(b.Empty());
    }
}

TEST(StrokesDifferential, RemovalMatchesPlainWalk) {
    for (uint64_t seed = 1; seed <= 2000; ++seed) {
        Rng r(seed * 31);
        const Segs input = RandomSegments(r);
        // From -10 to 109, so limits that no squared length can fall below are tried as well.
        const int32_t limit = r.Below(120) - 10;
        TList<TSegment> a = ListOf(input), b = ListOf(input);
        plain::RemoveShortSegments(a, limit);
        RemoveShortSegments(b, limit);
        ASSERT_EQ(b.Items(), a.Items()) << "seed " << seed << ", limit " << limit;
    }
}

// The driver's whole merge sequence, both ways, compared after every pass.
void CompareMergeSequence(const TList<TSegment>& traced, const char* what) {
    TList<TSegment> fast = traced, slow = traced;
    // ASSERT_EQ leaves only this lambda, so the remaining passes still run after a mismatch; the
    // tests that call CompareMergeSequence ask HasFatalFailure to stop.
    const auto check = [&](const char* step) {
        ASSERT_EQ(fast.Items(), slow.Items()) << what << ", after " << step;
    };
    fast = ChainSegmentsByAngle(fast, 3, 50.0);
    slow = plain::ChainSegmentsByAngle(slow, 3, 50.0);
    check("chain 3/50");
    struct Pass { int32_t tolerance; double maxAngle; int32_t fuse; };
    // Each side goes on from its own previous result, so the first step reported is the one where
    // the two versions parted.
    const auto mergePass = [&](Pass p) {
        fast = ChainSegmentsByAngle(fast, p.tolerance, p.maxAngle);
        slow = plain::ChainSegmentsByAngle(slow, p.tolerance, p.maxAngle);
        check("chain");
        fast = FuseCollinearSegments(fast, p.fuse);
        slow = plain::FuseCollinearSegments(slow, p.fuse);
        check("fuse");
    };
    mergePass({5, 10.0, 10});
    // The limit is a squared length: 16 keeps (0,0)-(4,0) and drops (0,0)-(3,2), as 9 + 4 = 13.
    // The later 49 likewise drops what is shorter than 7.
    RemoveShortSegments(fast, 16);
    plain::RemoveShortSegments(slow, 16);
    check("remove 16");
    fast = FuseCollinearSegments(fast, 10);
    slow = plain::FuseCollinearSegments(slow, 10);
    check("fuse 10");
    mergePass({7, 10.0, 20});
    mergePass({7, 5.0, 20});
    RemoveShortSegments(fast, 49);
    plain::RemoveShortSegments(slow, 49);
    check("remove 49");
}

// Takes the mask by value because tracing claims cells in it. Width and height must be those of
// the mask, or TraceSegments throws.
TList<TSegment> Traced(RegionMask mask, int32_t width, int32_t height) {
    TAnalysisContext ctx = testing::ContextFor(width, height);
    TraceSegments(ctx, mask);
    return ctx.Segments;
}

TEST(StrokesDifferential, MergeSequenceOnRandomMasks) {
    for (uint64_t seed = 1; seed <= 150; ++seed) {
        Rng r(seed * 104729);
        // Sides of 20 to 89. Tracing starts no segment in the outer four rows and columns, so even
        // the smallest picture keeps 12 x 12 possible starting cells.
        const int32_t w = 20 + r.Below(70), h = 20 + r.Below(70);
        TBitmap picture(w, h);
        const int32_t strokes = 1 + r.Below(12);
        for (int32_t i = 0; i < strokes; ++i)
            synthetic::Stroke(picture, r.Below(w), r.Below(h), r.Below(w), r.Below(h), clBlack, 1 + r.Below(3));
        // Up to 39 single pixels, which may also land on a stroke.
        for (int32_t i = r.Below(40); i > 0; --i) picture.SetPixel(r.Below(w), r.Below(h), clBlack);
        RegionMask mask = testing::EmptyMask(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (picture.Pixel(x, y) == clBlack) testing::SetRegionPixel(mask, w, x, y);
        CompareMergeSequence(Traced(mask, w, h), ("seed " + std::to_string(seed)).c_str());
        if (HasFatalFailure()) return;
    }
}

// Larger traced regions of the kinds people load: drawings and a photo.
TEST(StrokesDifferential, MergeSequenceOnSyntheticPictures) {
    // A pixel belongs to the region when its colour is within spread of colour; a spread of 0 asks
    // for an exact match. The photo is generated a second time just to read its centre pixel as
    // the reference.
    struct Picture { const char* name; TBitmap bitmap; TColor colour; int32_t spread; };
    const Picture pictures[] = {
        {"line art", synthetic::LineArt(240, 180, 5), clBlack, 0},
        {"clip art background", synthetic::ClipArt(120, 90, 9), 0xFFFFFF, 0},
        {"photo", synthetic::Photo(160, 120, 3), synthetic::Photo(160, 120, 3).Pixel(80, 60), 40},
    };
    for (const auto& p : pictures) {
        const int32_t w = p.bitmap.Width(), h = p.bitmap.Height();
        RegionMask mask = testing::EmptyMask(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const TColor c = p.bitmap.Pixel(x, y);
                int32_t distance = 0;
                // Sums the absolute differences of the three low bytes. With the photo's spread of
                // 40, differences of 10, 20 and 10 are just inside; one more is outside.
                for (int shift = 0; shift < 24; shift += 8)
                    distance += std::abs(static_cast<int32_t>((c >> shift) & 0xFF) -
                                         static_cast<int32_t>((p.colour >> shift) & 0xFF));
                if (distance <= p.spread) testing::SetRegionPixel(mask, w, x, y);
            }
        const TList<TSegment> traced = Traced(mask, w, h);
        // Keeps the comparison from passing on a nearly empty list.
        ASSERT_GT(traced.Count(), 100) << p.name;
        CompareMergeSequence(traced, p.name);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace shapetrace

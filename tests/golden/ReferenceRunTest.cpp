// The optimised run over one picture against the reference run (the
// straightforward version of every routine): same regions, same shapes in the same order, same drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Synthetic.h"
#include "ReferenceRun.h"
#include "shapetrace/Pipeline.h"

namespace shapetrace {
namespace {

namespace syn = synthetic;

using reference::ReferenceOutcome;
using reference::RunReference;

// Returns the number of shapes the run drew, so callers can see the
// comparison covered real work.
int32_t ExpectSameRun(const TBitmap& picture, const std::string& what, int32_t threads = 0,
                      TPairingMode pairing = TPairingMode::All) {
    // The thread count goes to the optimised run alone, so one reference result is the yardstick
    // for every count. The pairing mode goes to both, since the two runs must answer the same
    // question.
    const ReferenceOutcome expected = RunReference(picture, pairing);
    TAnalysisContext ctx;
    const TRunResult run = RunPicture(ctx, picture, {.Pairing = pairing, .Threads = threads});

    EXPECT_EQ(run.Regions.size(), expected.Regions.size()) << what;
    // EXPECT_EQ records a failure and carries on, so this return keeps the loop below from
    // indexing past the shorter list. The -1 also fails callers that expect more than zero shapes.
    if (run.Regions.size() != expected.Regions.size()) return -1;
    for (size_t i = 0; i < run.Regions.size(); ++i) {
        const auto& a = run.Regions[i];
        const auto& b = expected.Regions[i];
        EXPECT_TRUE(a.SeedX == b.SeedX && a.SeedY == b.SeedY && a.SeedColor == b.SeedColor &&
                    a.Threshold == b.Threshold && a.Pixels == b.Pixels)
            << what << ": region " << i;
    }
    EXPECT_EQ(ctx.Shapes.Count(), expected.Ctx.Shapes.Count()) << what;
    // The counts may still differ here, so the smaller one bounds the loop: with 5 shapes against
    // 7, the first 5 are compared and neither list is read past its end.
    for (int32_t i = 0; i < std::min(ctx.Shapes.Count(), expected.Ctx.Shapes.Count()); ++i) {
        EXPECT_TRUE(ctx.Shapes[i] == expected.Ctx.Shapes[i]) << what << ": shape " << i;
        // One missing shape shifts those after it, so going on would report a failure for nearly
        // every later index.
        if (!(ctx.Shapes[i] == expected.Ctx.Shapes[i])) break;
    }
    EXPECT_TRUE(ctx.ResultBitmap == expected.Ctx.ResultBitmap) << what << ": drawing";
    return ctx.Shapes.Count();
}

// Random pictures: strokes, outlines and filled blocks in a few colours on a
// background, with optional noise.
TBitmap RandomPicture(uint64_t seed) {
    syn::Rng r(seed);
    // Both sizes are at least 1, so the r.Below(w) and r.Below(h) calls further down get a
    // non-empty range, even for a picture one pixel wide.
    const int32_t w = 1 + r.Below(70), h = 1 + r.Below(60);
    static constexpr TColor palette[] = {clWhite, clBlack, 0x2020C0, 0x20C020, 0xC02020, 0x808080};
    // At least 2, so r.Below(colours - 1) gets at least 1, and the 1 + in front of it skips
    // palette[0]: items are not drawn in the background colour.
    const int32_t colours = 2 + r.Below(4);
    TBitmap b(w, h);
    for (auto& p : b.Pixels()) p = palette[0];
    const int32_t items = r.Below(12);
    for (int32_t i = 0; i < items; ++i) {
        const TColor c = palette[1 + r.Below(colours - 1)];
        const int32_t x = r.Below(w), y = r.Below(h);
        switch (r.Below(4)) {
            case 0: syn::Stroke(b, x, y, r.Below(w), r.Below(h), c, 1 + r.Below(2)); break;
            // The far corner is not held inside the picture: from x = 60 in a picture 70 wide, 60
            // + 3 + 20 is 83, past the right edge.
            case 1: syn::Outline(b, x, y, x + 3 + r.Below(30), y + 3 + r.Below(25), c); break;
            case 2: syn::Fill(b, x, y, x + r.Below(12), y + r.Below(12), c); break;
            default: syn::Stroke(b, x, y, x + r.Below(30), y, c); break;
        }
    }
    if (r.Below(3) == 0) {
        // The + 1 keeps the range non-empty for pictures under 8 pixels, where w * h / 8 is 0.
        // Specks may take palette[0] too, so noise can also break a stroke.
        const int32_t specks = r.Below(w * h / 8 + 1);
        for (int32_t i = 0; i < specks; ++i) b.SetPixel(r.Below(w), r.Below(h), palette[r.Below(colours)]);
    }
    return b;
}

TEST(ReferenceRun, RandomPicturesGiveTheSameRun) {
    int32_t shapes = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed)
        shapes += ExpectSameRun(RandomPicture(seed), "seed " + std::to_string(seed));
    EXPECT_GT(shapes, 300);  // the pictures really give lines, quads and strokes
}

TEST(ReferenceRun, LocalPairingGivesTheSameRun) {
    int32_t shapes = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed)
        shapes += ExpectSameRun(RandomPicture(seed), "local, seed " + std::to_string(seed), 0, TPairingMode::Local);
    EXPECT_GT(shapes, 300);
    for (const int32_t threads : {1, 2}) {
        const std::string what = std::to_string(threads) + " threads, local";
        EXPECT_GT(ExpectSameRun(syn::LineArt(120, 90, 5), "line art, " + what, threads, TPairingMode::Local), 0);
        ExpectSameRun(syn::TextScan(120, 60, 6), "text scan, " + what, threads, TPairingMode::Local);
        ExpectSameRun(syn::Photo(64, 48, 8), "photo, " + what, threads, TPairingMode::Local);
    }
}

TEST(ReferenceRun, SyntheticPicturesGiveTheSameRun) {
    EXPECT_GT(ExpectSameRun(syn::LineArt(120, 90, 5), "line art"), 0);
    ExpectSameRun(syn::TextScan(120, 60, 6), "text scan");
    ExpectSameRun(syn::ClipArt(80, 80, 7), "clip art");
    ExpectSameRun(syn::Photo(64, 48, 8), "photo");
    ExpectSameRun(syn::Gradient(40, 30), "gradient");
}

TEST(ReferenceRun, EveryThreadCountGivesTheSameRun) {
    for (const int32_t threads : {1, 2, 5}) {
        const std::string what = std::to_string(threads) + " threads";
        ExpectSameRun(syn::LineArt(150, 100, 21), "line art, " + what, threads);
        ExpectSameRun(syn::Photo(60, 50, 22), "photo, " + what, threads);
        // These seeds lie outside 1 to 300, so the thread counts are tried on other pictures than
        // the tests above use.
        for (uint64_t seed = 400; seed < 420; ++seed)
            ExpectSameRun(RandomPicture(seed), "seed " + std::to_string(seed) + ", " + what, threads);
    }
}

TEST(ReferenceRun, PicturesWiderOrTallerThan46340PixelsGiveTheSameRun) {
    // Points farther apart than 46340 pixels: their squared distance passes
    // 2^31. A stroke and an outline across the picture, and the same along
    // a tall picture's columns.
    constexpr int32_t kLong = 46400, kShort = 16;
    for (const bool wide : {true, false}) {
        TBitmap b(wide ? kLong : kShort, wide ? kShort : kLong);
        for (auto& p : b.Pixels()) p = clWhite;
        // Pixel (a, c): column a of a wide picture, row a of a tall one.
        const auto put = [&](int32_t a, int32_t c) { wide ? b.SetPixel(a, c, clBlack) : b.SetPixel(c, a, clBlack); };
        // From 20 to 46380 is 46360 pixels, whose square, 2149249600, is just past 2^31 =
        // 2147483648. Shortening the stroke by 20 pixels or more would lose the case.
        for (int32_t a = 20; a <= kLong - 20; ++a) put(a, 1);
        for (int32_t a = 5; a <= kLong - 6; ++a) put(a, 8), put(a, 13);
        for (int32_t c = 8; c <= 13; ++c) put(5, c), put(kLong - 6, c);
        for (const int32_t threads : {1, 2}) {
            for (const TPairingMode pairing : {TPairingMode::All, TPairingMode::Local}) {
                const std::string what = std::string(wide ? "wide, " : "tall, ") + std::to_string(threads) +
                                         " threads" + (pairing == TPairingMode::Local ? ", local" : "");
                const int32_t shapes = ExpectSameRun(b, what, threads, pairing);
                // Tall pictures are compared with the reference like wide ones, but no shape count
                // is asked of them.
                if (wide) {
                    EXPECT_GT(shapes, 0) << what;
                }
            }
        }
    }
}

}  // namespace
}  // namespace shapetrace

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Pipeline.h"
#include "Synthetic.h"

namespace shapetrace {
namespace {

using testing::BitmapFromArt;

TRunResult RunOn(TAnalysisContext& ctx, const TBitmap& picture) {
    TRunOptions options;
    options.Loader = [picture](const std::string&) { return picture; };
    return RunPicture(ctx, "picture.bmp", picture.Width(), picture.Height(), options);
}

// A white 24 x 16 picture with a black 1-pixel stroke of 15 pixels on row 8.
TBitmap StrokePicture() {
    TBitmap bmp(24, 16);
    for (int x = 4; x <= 18; ++x) bmp.SetPixel(x, 8, clBlack);
    return bmp;
}

TEST(RunPicture, SingleColourPictureAnalysesNoRegionAndEndsWhite) {
    TAnalysisContext ctx;
    TBitmap red(7, 5);
    for (auto& p : red.Pixels()) p = clRed;
    const auto result = RunOn(ctx, red);
    ASSERT_EQ(result.Regions.size(), 1u);
    EXPECT_EQ(result.Regions[0].Pixels, 35);
    EXPECT_EQ(ctx.Shapes.Count(), 0);
    EXPECT_EQ(ctx.ResultBitmap, TBitmap(7, 5));
    EXPECT_EQ(ctx.ImgWidth, 7);
    EXPECT_EQ(ctx.ImgHeight, 5);
}

TEST(RunPicture, FigureOnBackgroundIsTheAnalysedSecondRegion) {
    TAnalysisContext ctx;
    const auto result = RunOn(ctx, StrokePicture());
    ASSERT_EQ(result.Regions.size(), 2u);
    EXPECT_EQ(result.Regions[0].SeedColor, clWhite);
    EXPECT_EQ(result.Regions[1].SeedX, 4);
    EXPECT_EQ(result.Regions[1].SeedY, 8);
    EXPECT_EQ(result.Regions[1].Pixels, 15);
    ASSERT_GT(ctx.Shapes.Count(), 0);
    for (const auto& shape : ctx.Shapes) EXPECT_EQ(shape.Region, 1);
    // Whatever was found lies on the stroke's row.
    for (int y = 0; y < 16; ++y) {
        if (y == 8) continue;
        for (int x = 0; x < 24; ++x) EXPECT_EQ(ctx.ResultBitmap.Pixel(x, y), clWhite) << x << "," << y;
    }
}

TEST(RunPicture, RegionsAreReportedAsTheyAreHandedOut) {
    TAnalysisContext ctx;
    const TBitmap bmp = BitmapFromArt({"kkb", "gkk"}, {{'k', clBlack}, {'b', 0xFF0000}, {'g', 0x00FF00}});
    std::vector<int> seen;
    TRunOptions options;
    options.Loader = [bmp](const std::string&) { return bmp; };
    options.OnRegion = [&](int32_t index, const TRegionInfo& info, int64_t done) {
        seen.push_back(index);
        EXPECT_GE(done, info.Pixels);
    };
    const auto result = RunPicture(ctx, "p.bmp", 3, 2, options);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(result.Regions.size(), 3u);
    EXPECT_EQ(result.Regions[1].SeedX, 2);
    EXPECT_EQ(result.Regions[2].SeedY, 1);
}

TEST(RunPicture, SecondRunReplacesTheFirstRunsShapes) {
    TAnalysisContext ctx;
    RunOn(ctx, StrokePicture());
    TBitmap blank(10, 10);
    RunOn(ctx, blank);
    EXPECT_EQ(ctx.Shapes.Count(), 0);
    EXPECT_EQ(ctx.ResultBitmap, TBitmap(10, 10));
}

TEST(RunPicture, LoadFailurePropagatesAndTheNextRunWorks) {
    TAnalysisContext ctx;
    TRunOptions failing;
    failing.Loader = [](const std::string&) -> TBitmap { throw EInvalidGraphic::Bitmap(); };
    EXPECT_THROW(
        {
            try {
                RunPicture(ctx, "icon.ico", 16, 16, failing);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Bitmap image is not valid");
                throw;
            }
        },
        EInvalidGraphic);
    // The context was reset for the picture before the extractor failed.
    EXPECT_EQ(ctx.ResultBitmap, TBitmap(16, 16));
    const auto result = RunOn(ctx, StrokePicture());
    EXPECT_EQ(result.Regions.size(), 2u);
}

// Black strokes and outlines on white: end points and corners to pair.
TBitmap StrokesPicture() { return synthetic::LineArt(120, 90, 7); }

std::vector<TDrawnShape> ShapesOf(const TAnalysisContext& ctx) { return {ctx.Shapes.begin(), ctx.Shapes.end()}; }

TEST(RunPicture, ProgressReportsRegionsAndPairSearchesWithoutChangingTheResult) {
    const TBitmap picture = StrokesPicture();
    TAnalysisContext plain;
    RunOn(plain, picture);

    for (const int32_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        std::vector<TRunProgress> reports;
        TRunOptions options;
        options.Loader = [picture](const std::string&) { return picture; };
        options.Threads = threads;
        options.OnProgress = [&](const TRunProgress& p) { reports.push_back(p); };
        TAnalysisContext ctx;
        const auto result = RunPicture(ctx, "p.bmp", picture.Width(), picture.Height(), options);

        EXPECT_EQ(ShapesOf(ctx), ShapesOf(plain));
        EXPECT_EQ(ctx.ResultBitmap, plain.ResultBitmap);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().PixelsDone, int64_t{picture.Width()} * picture.Height());
        EXPECT_EQ(reports.back().Region, static_cast<int32_t>(result.Regions.size()) - 1);
        bool searched = false;
        for (const TRunProgress& p : reports) {
            EXPECT_EQ(p.PixelsTotal, int64_t{picture.Width()} * picture.Height());
            EXPECT_LE(p.PixelsDone, p.PixelsTotal);
            if (p.SearchRegion < 0) continue;
            searched = true;
            EXPECT_GE(p.SearchRegion, 1);  // the first region is never analysed
            EXPECT_GE(p.SearchShare, 0.0);
            EXPECT_LT(p.SearchShare, 1.0);
        }
        EXPECT_TRUE(searched);  // every pair search reports its first turn
    }
}

TEST(RunPicture, StopEndsTheRunAndTheNextRunIsUnaffected) {
    const TBitmap picture = StrokesPicture();
    TAnalysisContext plain;
    RunOn(plain, picture);

    // Stopped before it starts, at the first report of a region, and at the
    // first turn of a pair search.
    enum class When { Before, Region, Turn };
    for (const When when : {When::Before, When::Region, When::Turn}) {
        for (const int32_t threads : {1, 2}) {
            SCOPED_TRACE(static_cast<int>(when) * 10 + threads);
            std::stop_source stop;
            if (when == When::Before) stop.request_stop();
            TRunOptions options;
            options.Loader = [picture](const std::string&) { return picture; };
            options.Threads = threads;
            options.Stop = stop.get_token();
            options.OnProgress = [&](const TRunProgress& p) {
                if (when == When::Region || p.SearchRegion >= 0) stop.request_stop();
            };
            TAnalysisContext ctx;
            EXPECT_THROW(RunPicture(ctx, "p.bmp", picture.Width(), picture.Height(), options), ECancelled);

            // The extractor was given up: a new run starts afresh.
            TAnalysisContext next;
            RunOn(next, picture);
            EXPECT_EQ(ShapesOf(next), ShapesOf(plain));
        }
    }
}

}  // namespace
}  // namespace shapetrace

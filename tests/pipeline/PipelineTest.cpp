#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Pipeline.h"
#include "Synthetic.h"

namespace shapetrace {
namespace {

using testing::BitmapFromArt;

TRunResult RunOn(TAnalysisContext& ctx, const TBitmap& picture) { return RunPicture(ctx, picture); }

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
    const TBitmap bmp = BitmapFromArt({"kkb", "gkk"}, {{'k', clBlack}, {'b', 0xFF0000}, {'g', 0x00FF00}});
    std::vector<int> seen;
    TProgress progress{[&](const TRunProgress& p) {
        if (seen.empty() || seen.back() != p.Region) seen.push_back(p.Region);
    }};
    const TAnalysis analysis = Analyse(bmp, {}, &progress);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(analysis.Regions.size(), 3u);
    EXPECT_EQ(analysis.Regions[1].SeedX, 2);
    EXPECT_EQ(analysis.Regions[2].SeedY, 1);
}

TEST(RunPicture, SecondRunReplacesTheFirstRunsShapes) {
    TAnalysisContext ctx;
    RunOn(ctx, StrokePicture());
    TBitmap blank(10, 10);
    RunOn(ctx, blank);
    EXPECT_EQ(ctx.Shapes.Count(), 0);
    EXPECT_EQ(ctx.ResultBitmap, TBitmap(10, 10));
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
        TProgress progress{[&](const TRunProgress& p) { reports.push_back(p); }};
        TAnalysisContext ctx;
        const auto result = RunPicture(ctx, picture, {.Threads = threads}, &progress);

        EXPECT_EQ(ShapesOf(ctx), ShapesOf(plain));
        EXPECT_EQ(ctx.ResultBitmap, plain.ResultBitmap);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().PixelsDone, int64_t{picture.Width()} * picture.Height());
        EXPECT_EQ(reports.back().Region, static_cast<int32_t>(result.Regions.size()) - 1);
        EXPECT_EQ(reports.back().Overall, 1.0);
        EXPECT_EQ(reports.back().SecondsLeft, 0.0);
        EXPECT_EQ(reports.back().RegionsDrawn, static_cast<int32_t>(result.Regions.size()) - 1);
        bool searched = false;
        for (size_t i = 1; i < reports.size(); ++i) {
            const TRunProgress &before = reports[i - 1], &p = reports[i];
            // Nothing shown goes back: the whole run's share, the regions
            // drawn, a region's pair searches.
            EXPECT_GE(p.Overall, before.Overall) << i;
            EXPECT_GE(p.RegionsDrawn, before.RegionsDrawn) << i;
            if (p.SearchRegion == before.SearchRegion && p.SearchRegion >= 0) {
                EXPECT_GE(p.SearchShare, before.SearchShare) << i;
            }
            EXPECT_TRUE(p.SecondsLeft == -1.0 || p.SecondsLeft >= 0.0) << i;
            // Everything is done only once every region is drawn.
            if (p.RegionsDrawn + 1 < static_cast<int32_t>(result.Regions.size())) {
                EXPECT_LT(p.Overall, 1.0) << i;
            }
        }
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
            TProgress progress{[&](const TRunProgress& p) {
                if (when == When::Region || p.SearchRegion >= 0) stop.request_stop();
            }};
            EXPECT_THROW(Analyse(picture, {.Threads = threads}, &progress, stop.get_token()), ECancelled);

            // Nothing of the stopped run is left over.
            TAnalysisContext next;
            RunOn(next, picture);
            EXPECT_EQ(ShapesOf(next), ShapesOf(plain));
        }
    }
}

// The clean analysis reports through the same progress: each colour class
// handed out and drawn, the share of the run moving with the classes drawn
// and 1 only at the end.
TEST(RunPicture, CleanRunReportsItsClassesAsRegions) {
    const TBitmap picture = synthetic::ClipArt(200, 150, 4);
    const TParams clean{.Mode = TAnalysisMode::Clean};
    const std::string plain = ExportJson(Analyse(picture, clean));
    for (const int32_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        std::vector<TRunProgress> reports;
        TProgress progress{[&](const TRunProgress& p) { reports.push_back(p); }};
        TParams params = clean;
        params.Threads = threads;
        const TAnalysis analysis = Analyse(picture, params, &progress);
        EXPECT_EQ(ExportJson(analysis), plain);

        const int32_t classes = static_cast<int32_t>(analysis.Regions.size());
        ASSERT_GE(classes, 3);
        ASSERT_FALSE(reports.empty());
        const TRunProgress& last = reports.back();
        EXPECT_EQ(last.Overall, 1.0);
        EXPECT_EQ(last.SecondsLeft, 0.0);
        EXPECT_EQ(last.RegionsDrawn, classes - 1);
        EXPECT_EQ(last.Region, classes - 1);
        EXPECT_EQ(last.PixelsDone, int64_t{picture.Width()} * picture.Height());
        bool between = false;  // a share above 0 and below 1 was shown
        for (size_t i = 0; i < reports.size(); ++i) {
            const TRunProgress& p = reports[i];
            EXPECT_EQ(p.PixelsTotal, int64_t{picture.Width()} * picture.Height());
            EXPECT_EQ(p.SearchRegion, -1);  // no pair searches
            if (p.RegionsDrawn < classes - 1) {
                EXPECT_LT(p.Overall, 1.0) << i;
            }
            between = between || (p.Overall > 0.0 && p.Overall < 1.0);
            if (i == 0) continue;
            EXPECT_GE(p.Overall, reports[i - 1].Overall) << i;
            EXPECT_GE(p.RegionsDrawn, reports[i - 1].RegionsDrawn) << i;
        }
        EXPECT_TRUE(between);
    }
}

// The clean analysis stops as the standard one does: before it starts, as
// a class is handed out, and between the classes drawn.
TEST(RunPicture, StopEndsACleanRun) {
    const TBitmap picture = synthetic::ClipArt(200, 150, 4);
    enum class When { Before, Region, Drawn };
    for (const When when : {When::Before, When::Region, When::Drawn}) {
        for (const int32_t threads : {1, 2}) {
            SCOPED_TRACE(static_cast<int>(when) * 10 + threads);
            std::stop_source stop;
            if (when == When::Before) stop.request_stop();
            TProgress progress{[&](const TRunProgress& p) {
                if (when == When::Region || p.RegionsDrawn > 0) stop.request_stop();
            }};
            EXPECT_THROW(Analyse(picture, {.Mode = TAnalysisMode::Clean, .Threads = threads}, &progress, stop.get_token()),
                         ECancelled);
        }
    }
}

// Runs share nothing: two at once, on two threads and different pictures,
// give what each gives alone.
TEST(Analyse, RunsAtOnceGiveWhatEachGivesAlone) {
    const TBitmap pictures[2] = {synthetic::LineArt(160, 120, 3), synthetic::Photo(96, 72, 5)};
    std::vector<std::string> alone;
    for (const TBitmap& p : pictures) alone.push_back(ExportJson(Analyse(p)));
    for (const int32_t threads : {1, 0}) {
        SCOPED_TRACE(threads);
        std::string together[2];
        {
            std::jthread first([&] { together[0] = ExportJson(Analyse(pictures[0], {.Threads = threads})); });
            std::jthread second([&] { together[1] = ExportJson(Analyse(pictures[1], {.Threads = threads})); });
        }
        EXPECT_EQ(together[0], alone[0]);
        EXPECT_EQ(together[1], alone[1]);
    }
}

// A picture handed over is given up, and the run is the same.
TEST(Analyse, PictureHandedOverGivesTheSameRun) {
    TBitmap picture = StrokesPicture();
    const std::string kept = ExportJson(Analyse(picture));
    const TAnalysis handedOver = Analyse(std::move(picture));
    EXPECT_EQ(ExportJson(handedOver), kept);
    EXPECT_TRUE(picture.Pixels().empty());
}

// The threads of this process, as the kernel counts them.
int ThreadsOfThisProcess() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// One thread means no thread besides the caller, also for the blocks of
// long pair searches; more threads than that give the same result.
TEST(Analyse, OneThreadRunsEverythingOnTheCaller) {
    const TBitmap picture = StrokesPicture();
    const int before = ThreadsOfThisProcess();
    ASSERT_GT(before, 0);
    int most = 0;
    TProgress progress{[&](const TRunProgress&) { most = std::max(most, ThreadsOfThisProcess()); }};
    const TAnalysis one = Analyse(picture, {.Threads = 1}, &progress);
    EXPECT_EQ(most, before);
    const TAnalysis three = Analyse(picture, {.Threads = 3});
    EXPECT_EQ(ExportJson(three), ExportJson(one));
}

TEST(LoadPicture, NamesTheFileAndTheReason) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("load_picture_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string missing = (dir / "absent.png").string();
    try {
        LoadPicture(missing);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Path(), missing);
    }
    // A name ending in .bmp must be a Windows bitmap, whatever else the bytes hold.
    const std::string text = (dir / "text.bmp").string();
    std::ofstream(text, std::ios::binary) << "not a picture";
    EXPECT_THROW(LoadPicture(text), EInvalidGraphic);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shapetrace

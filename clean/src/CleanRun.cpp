/*
 * Runs the clean analysis of a picture: the palette is reduced first, then each class present
 * after the first becomes a job that finds its shapes, on worker threads when the budget has more
 * than one. The calling thread takes the jobs in class order, loads their shapes into the
 * context's lists, draws them and reports progress, so the output order does not depend on which
 * job ends first. A job's exception travels back in the job itself.
 */
#include "shapetrace/CleanAnalysis.h"

#include <atomic>
#include <exception>
#include <memory>
#include <new>

#include <opencv2/core.hpp>

#include "CleanParts.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Render.h"
#include "shapetrace/ThreadBudget.h"

namespace shapetrace {

namespace {

struct TClassJob {
    uint8_t Class = 0;
    clean::TClassShapes Shapes;
    std::exception_ptr Error;
    std::atomic<bool> Done{false};
};

template <typename T>
void Fill(TList<T>& list, std::vector<T>& items) {
    list.Clear();
    list.Reserve(items.size());
    for (T& item : items) list.Add(item);
}

std::vector<TRegionInfo> RunOnPalette(TAnalysisContext& ctx, clean::TPalette& palette, int32_t width, int32_t height,
                                      const TCleanRun& run) {
    try {
        ctx.ResetPicture(width, height);
        const int64_t total = int64_t{width} * height;
        clean::TNoise noise;
        // Photos raise the noise limits to one pixel in 10000, but at least 40. At 4000 by 3000
        // that is 1200 pixels; at 640 by 480 the share is 30, so 40 applies.
        if (palette.Photo) noise.MinPixels = noise.MinHole = static_cast<int32_t>(std::max<int64_t>(40, total / 10000));

        // The classes in order, each with its first pixel as the seed.
        std::vector<TRegionInfo> regions;
        std::vector<uint8_t> classes;
        {
            std::vector<int64_t> first(palette.Colors.size(), -1);
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row = palette.Labels.ptr<uint8_t>(y);
                for (int32_t x = 0; x < width; ++x)
                    if (first[row[x]] < 0) first[row[x]] = int64_t{y} * width + x;
            }
            for (size_t k = 0; k < palette.Colors.size(); ++k) {
                // Classes without pixels are left out, so a position in regions can differ from
                // the class number; classes keeps the number for each position.
                if (first[k] < 0) continue;
                TRegionInfo info;
                info.SeedX = static_cast<int32_t>(first[k] % width);
                info.SeedY = static_cast<int32_t>(first[k] / width);
                info.SeedColor = palette.Colors[k];
                info.Pixels = palette.Pixels[k];
                regions.push_back(info);
                classes.push_back(static_cast<uint8_t>(k));
            }
        }
        int64_t done = regions.empty() ? 0 : regions[0].Pixels;
        if (run.OnRegion && !regions.empty()) run.OnRegion(0, done);

        std::vector<std::unique_ptr<TClassJob>> jobs;
        for (size_t r = 1; r < classes.size(); ++r) {
            auto job = std::make_unique<TClassJob>();
            job->Class = classes[r];
            jobs.push_back(std::move(job));
        }
        const cv::Mat ink = palette.Labels.empty() ? cv::Mat() : cv::Mat(palette.Labels != 0);
        // Exceptions are stored for the calling thread instead of leaving the task. Done is set
        // last: whoever reads it as true also sees the finished Shapes and Error.
        const auto analyse = [&palette, &ink, &noise, &run](TClassJob& job) {
            try {
                if (run.Stop.stop_requested()) throw ECancelled();
                cv::Mat mask = palette.Labels == job.Class;
                job.Shapes = clean::AnalyseClass(mask, ink, noise, run.Stop);
            } catch (const std::bad_alloc&) {
                job.Error = std::make_exception_ptr(EOutOfMemory());
            } catch (const cv::Exception& e) {
                job.Error = e.code == cv::Error::StsNoMem ? std::make_exception_ptr(EOutOfMemory()) : std::current_exception();
            } catch (...) {
                job.Error = std::current_exception();
            }
            job.Done = true;
        };
        // Declared after jobs, ink and analyse, which the posted tasks refer to, so it is
        // destroyed before them, also when a rethrow leaves the loop early.
        TThreadBudget budget(run.Threads);
        if (budget.Threads() > 1)
            for (auto& job : jobs) budget.Post([&analyse, job = job.get()](int32_t) { analyse(*job); });
        for (size_t j = 0; j < jobs.size(); ++j) {
            TClassJob& job = *jobs[j];
            if (budget.Threads() > 1)
                budget.HelpUntil([&job] { return job.Done.load(); });
            else
                analyse(job);
            // Errors surface in class order: if the third job fails, the first two are already
            // drawn and reported.
            if (job.Error) std::rethrow_exception(job.Error);
            ctx.ResetRegionLists();
            Fill(ctx.WorkSegments, job.Shapes.Strokes);
            Fill(ctx.Lines, job.Shapes.Lines);
            Fill(ctx.Triangles, job.Shapes.Triangles);
            Fill(ctx.Quads, job.Shapes.Quads);
            Fill(ctx.Circles, job.Shapes.Circles);
            job.Shapes = {};
            // Region j + 1 belongs to job j because region 0 has no job. With 900, 60 and 40
            // pixels the reported totals are 900, 960 and 1000.
            ctx.CurrentRegion = static_cast<int32_t>(j + 1);
            DrawShapes(ctx);
            done += regions[j + 1].Pixels;
            if (run.OnRegion) run.OnRegion(static_cast<int32_t>(j + 1), done);
        }
        return regions;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const cv::Exception& e) {
        if (e.code == cv::Error::StsNoMem) throw EOutOfMemory();
        throw;
    }
}

clean::TPalette Palette(const TBitmap& picture) {
    try {
        return clean::ReducePalette(picture);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const cv::Exception& e) {
        if (e.code == cv::Error::StsNoMem) throw EOutOfMemory();
        throw;
    }
}

}  // namespace

std::vector<TRegionInfo> RunClean(TAnalysisContext& ctx, const TBitmap& picture, const TCleanRun& run) {
    clean::TPalette palette = Palette(picture);
    return RunOnPalette(ctx, palette, picture.Width(), picture.Height(), run);
}

std::vector<TRegionInfo> RunClean(TAnalysisContext& ctx, TBitmap&& picture, const TCleanRun& run) {
    clean::TPalette palette = Palette(picture);
    const int32_t width = picture.Width(), height = picture.Height();
    // The labels are a matrix of their own, so the bitmap's memory can go before the analysis
    // starts. The size must be read first.
    picture = TBitmap{};
    return RunOnPalette(ctx, palette, width, height, run);
}

}  // namespace shapetrace

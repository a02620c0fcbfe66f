#include "shapetrace/Pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "shapetrace/CleanAnalysis.h"
#include "shapetrace/Detectors.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Export.h"
#include "shapetrace/Render.h"
#include "shapetrace/ThreadBudget.h"

namespace shapetrace {

namespace {

RegionMask NewFilledMask(int32_t width, int32_t height) {
    try {
        return RegionMask(static_cast<size_t>(width) * static_cast<size_t>(height), 1);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

// Gathers the run's progress from the extractor and the analysing threads
// and hands it on one call at a time. Of the regions whose pair searches
// report, the earliest one not yet drawn is shown: the one the drawing waits
// for.
class ProgressReporter {
public:
    ProgressReporter(std::function<void(const TRunProgress&)> onProgress, int64_t totalPixels)
        : onProgress_(std::move(onProgress)) {
        progress_.PixelsTotal = totalPixels;
    }
    bool Wanted() const { return static_cast<bool>(onProgress_); }
    // The extractor handed out region `index` of `pixels` pixels.
    void Region(int32_t index, int64_t pixels) {
        if (!onProgress_) return;
        std::lock_guard lock(mutex_);
        progress_.Region = index;
        progress_.PixelsDone += pixels;
        if (index == 0)
            analysedPixels_ = progress_.PixelsTotal - pixels;  // the first region is not analysed
        else
            open_[index].Pixels = pixels;
        Send();
    }
    // A pair search of the region reported `done` of its `total` turns.
    void Turns(int32_t region, int32_t done, int32_t total) {
        std::lock_guard lock(mutex_);
        const auto it = open_.find(region);
        if (it == open_.end()) return;
        TOpenRegion& r = it->second;
        // Within a search the turn only grows and the total may shrink as
        // points are used up: the share done is what is no longer left of
        // the turns the search started with. The next search starts from
        // turn 0 again.
        if (!r.Reported || done < r.Done) {
            if (r.Reported) r.Pass = std::min(r.Pass + 1, kSearchesPerRegion - 1);
            r.FirstTotal = std::max(total, 1);
            r.Points = total;
        }
        r.Reported = true;
        r.Done = done;
        const double left = static_cast<double>(std::max(total - done, 0)) / r.FirstTotal;
        const double share = std::clamp(1.0 - left, 0.0, 1.0);
        r.Share = std::max(r.Share, (r.Pass + share) / kSearchesPerRegion);
        Send();
    }
    void Drawn(int32_t region) {
        if (!onProgress_) return;
        std::lock_guard lock(mutex_);
        if (const auto it = open_.find(region); it != open_.end()) {
            drawnPixels_ += it->second.Pixels;
            open_.erase(it);
        }
        ++progress_.RegionsDrawn;
        Send();
    }
    // Every region is drawn.
    void Finished() {
        if (!onProgress_) return;
        std::lock_guard lock(mutex_);
        done_ = true;
        Send();
    }

private:
    static constexpr int32_t kSearchesPerRegion = 3;
    // The share shown while anything is left to do (the drawing of the last
    // region, the run's end): 1 means done.
    static constexpr double kMostBeforeDone = 0.999;
    // Too little is done before this share and this time to tell the time left.
    static constexpr double kLeastShareForEstimate = 0.002;
    static constexpr double kLeastSecondsForEstimate = 1.0;

    struct TOpenRegion {
        int64_t Pixels = 0;
        bool Reported = false;
        int32_t Pass = 0;
        int32_t Done = 0;
        int32_t FirstTotal = 1;  // of the search under way
        int32_t Points = 0;      // the points the search under way pairs
        double Share = 0.0;  // of the region's analysis, never goes back
    };

    void Send() {
        progress_.SearchRegion = -1;
        progress_.SearchShare = 0.0;
        progress_.SearchPoints = 0;
        double analysed = static_cast<double>(drawnPixels_);
        for (const auto& [index, r] : open_) {
            analysed += static_cast<double>(r.Pixels) * r.Share;
            if (r.Reported && progress_.SearchRegion < 0) {
                progress_.SearchRegion = index;
                progress_.SearchShare = r.Share;
                progress_.SearchPoints = r.Points;
            }
        }
        double overall = 0.0;
        if (done_)
            overall = 1.0;
        else if (analysedPixels_ > 0)
            overall = std::min(kMostBeforeDone, analysed / static_cast<double>(analysedPixels_));
        progress_.Overall = std::max(progress_.Overall, overall);

        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
        if (progress_.Overall >= 1.0) {
            progress_.SecondsLeft = 0.0;
        } else if (progress_.Overall >= kLeastShareForEstimate && elapsed.count() >= kLeastSecondsForEstimate) {
            const double estimate = elapsed.count() * (1.0 - progress_.Overall) / progress_.Overall;
            progress_.SecondsLeft = progress_.SecondsLeft < 0 ? estimate : std::min(progress_.SecondsLeft, estimate);
        }
        onProgress_(progress_);
    }

    std::function<void(const TRunProgress&)> onProgress_;
    std::mutex mutex_;
    TRunProgress progress_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::map<int32_t, TOpenRegion> open_;  // regions handed out and not yet drawn, by index
    int64_t analysedPixels_ = 0;           // pixels of every region but the first
    int64_t drawnPixels_ = 0;              // of the regions drawn
    bool done_ = false;
};

// One region on its way from the extractor through an analysis to the drawing.
struct RegionJob {
    int32_t Index = 0;
    TRunControl Control;          // the run's stop flag, reports for this region
    std::vector<int32_t> Pixels;  // the region's cells, increasing
    TAnalysisContext Lists;       // the region's lists once analysed
    std::exception_ptr Error;
    std::atomic<bool> Done{false};
};

// Analyses one region on a mask that is all 1: exactly the region's cells
// are 0 during the analysis, as the Load command's marking leaves them, and
// the mask is all 1 again afterwards (nothing outside the region changes).
void AnalyseJob(RegionJob& job, RegionMask& mask, int32_t width, int32_t height, TThreadBudget* budget) {
    try {
        job.Lists.Budget = budget;
        job.Lists.ImgWidth = width;
        job.Lists.ImgHeight = height;
        job.Lists.RegionPixels = &job.Pixels;
        job.Lists.Control = &job.Control;
        for (const int32_t index : job.Pixels) mask[static_cast<size_t>(index)] = 0;
        AnalyseRegionShapes(job.Lists, mask);
        job.Lists.RegionPixels = nullptr;
        job.Lists.Control = nullptr;
        job.Lists.Budget = nullptr;
    } catch (const std::bad_alloc&) {
        job.Error = std::make_exception_ptr(EOutOfMemory());
    } catch (...) {
        job.Error = std::current_exception();
    }
    for (const int32_t index : job.Pixels) mask[static_cast<size_t>(index)] = 1;
}

// Draws an analysed region: its lists become the context's per-region lists
// (so that after the run they hold the last region's results) and are drawn.
void DrawJob(TAnalysisContext& ctx, RegionJob& job) {
    if (job.Error) std::rethrow_exception(job.Error);
    static_cast<TRegionLists&>(ctx) = std::move(static_cast<TRegionLists&>(job.Lists));
    ctx.CurrentRegion = job.Index;
    DrawShapes(ctx);
}

// The whole-picture masks the regions are analysed on, one per thread of
// the run.
class ThreadMasks {
public:
    // Each is made when its thread first analyses a region.
    ThreadMasks(int32_t threads, int32_t width, int32_t height)
        : masks_(static_cast<size_t>(threads)), width_(width), height_(height) {}
    // Only thread `thread` asks for its mask.
    RegionMask& For(int32_t thread) {
        auto& mask = masks_[static_cast<size_t>(thread)];
        if (!mask) mask = std::make_unique<RegionMask>(NewFilledMask(width_, height_));
        return *mask;
    }

private:
    std::vector<std::unique_ptr<RegionMask>> masks_;
    int32_t width_, height_;
};

// The region loop of a run: every region the extractor hands out, the first
// taken but not analysed, the others analysed and drawn in order.
void RunRegions(TAnalysisContext& ctx, TRunResult& result, TRegionExtractor& extractor, const Params& params,
                Progress* progress, const StopToken& stop) {
    const int32_t width = extractor.Width(), height = extractor.Height();
    ProgressReporter reporter(progress ? progress->Report : nullptr, int64_t{width} * height);
    auto noteRegion = [&]() {
        const TRegionInfo& info = extractor.Region();
        result.Regions.push_back(info);
        reporter.Region(static_cast<int32_t>(result.Regions.size()) - 1, info.Pixels);
    };
    const auto checkStop = [&] {
        if (stop.stop_requested()) throw ECancelled();
    };
    const auto takeRegion = [&] {
        checkStop();
        return extractor.Next(params.LimitPercent, params.MinDropPercent);
    };
    // The next region after the first, or null when every pixel is taken.
    auto nextRegion = [&]() -> std::shared_ptr<RegionJob> {
        if (!takeRegion()) return nullptr;
        noteRegion();
        auto job = std::make_shared<RegionJob>();
        job->Index = static_cast<int32_t>(result.Regions.size()) - 1;
        TRunControl::TurnReport onTurns;
        if (reporter.Wanted())
            onTurns = [&reporter, index = job->Index](int32_t done, int32_t total) {
                reporter.Turns(index, done, total);
            };
        job->Control = TRunControl(stop, std::move(onTurns));
        job->Pixels = extractor.RegionPixels();
        job->Lists.Pairing = params.Pairing;
        return job;
    };

    // The first region (the colour class of the top-left pixel) is taken but
    // not analysed.
    if (takeRegion()) noteRegion();

    // Declared before the budget, whose end waits for the regions in work.
    std::optional<ThreadMasks> masks;
    TThreadBudget budget(params.Threads);
    masks.emplace(budget.Threads(), width, height);
    const auto analyse = [masks = &*masks, budget = &budget, width, height](RegionJob& job, int32_t thread) {
        try {
            AnalyseJob(job, masks->For(thread), width, height, budget);
        } catch (...) {
            job.Error = std::current_exception();  // no mask to be had (EOutOfMemory)
        }
        job.Done = true;
    };
    if (budget.Threads() == 1) {
        while (auto job = nextRegion()) {
            analyse(*job, 0);
            DrawJob(ctx, *job);
            reporter.Drawn(job->Index);
        }
        reporter.Finished();
        return;
    }
    // The extractor runs ahead of the drawing by a few regions while the
    // budget's threads analyse them; regions are drawn strictly in order,
    // and the calling thread analyses queued regions while it waits.
    const size_t inFlightLimit = static_cast<size_t>(budget.Threads()) * 4;
    std::deque<std::shared_ptr<RegionJob>> inFlight;
    bool exhausted = false;
    for (;;) {
        while (!exhausted && inFlight.size() < inFlightLimit) {
            auto job = nextRegion();
            if (!job) {
                exhausted = true;
                break;
            }
            inFlight.push_back(job);
            budget.Post([analyse, job](int32_t thread) { analyse(*job, thread); });
        }
        if (inFlight.empty()) break;
        const auto job = std::move(inFlight.front());
        inFlight.pop_front();
        budget.HelpUntil([&job] { return job->Done.load(); });
        DrawJob(ctx, *job);
        reporter.Drawn(job->Index);
    }
    reporter.Finished();
}

}  // namespace

namespace {

// The clean analysis of the picture, reporting each colour class as a region.
template <typename Picture>
TRunResult RunCleanOn(TAnalysisContext& ctx, Picture&& picture, const Params& params, Progress* progress,
                      const StopToken& stop) {
    TCleanRun run;
    run.Threads = params.Threads;
    run.Stop = stop;
    if (progress && progress->Report) {
        const int64_t total = int64_t{picture.Width()} * picture.Height();
        run.OnRegion = [progress, total](int32_t region, int64_t pixelsDone) {
            TRunProgress report;
            report.Region = region;
            report.PixelsDone = pixelsDone;
            report.PixelsTotal = total;
            progress->Report(report);
        };
    }
    TRunResult result;
    result.Regions = RunClean(ctx, std::forward<Picture>(picture), run);
    ctx.Mode = AnalysisMode::Clean;
    return result;
}

TRunResult RunOn(TAnalysisContext& ctx, TRegionExtractor& extractor, const Params& params, Progress* progress,
                 const StopToken& stop) {
    TRunResult result;
    ctx.ResetPicture(extractor.Width(), extractor.Height());
    ctx.Pairing = params.Pairing;
    RunRegions(ctx, result, extractor, params, progress, stop);
    return result;
}

}  // namespace

TRunResult RunPicture(TAnalysisContext& ctx, const TBitmap& picture, const Params& params, Progress* progress,
                      StopToken stop) {
    if (params.Mode == AnalysisMode::Clean) return RunCleanOn(ctx, picture, params, progress, stop);
    TRegionExtractor extractor(picture);
    return RunOn(ctx, extractor, params, progress, stop);
}

Analysis Analyse(const TBitmap& picture, const Params& params, Progress* progress, StopToken stop) {
    TAnalysisContext ctx;
    if (params.Mode == AnalysisMode::Clean) {
        TRunResult run = RunCleanOn(ctx, picture, params, progress, stop);
        return TakeAnalysis(ctx, std::move(run.Regions));
    }
    TRegionExtractor extractor(picture);
    TRunResult run = RunOn(ctx, extractor, params, progress, stop);
    return TakeAnalysis(ctx, std::move(run.Regions));
}

Analysis Analyse(TBitmap&& picture, const Params& params, Progress* progress, StopToken stop) {
    TAnalysisContext ctx;
    if (params.Mode == AnalysisMode::Clean) {
        TBitmap taken = std::move(picture);
        picture = TBitmap{};
        TRunResult run = RunCleanOn(ctx, std::move(taken), params, progress, stop);
        return TakeAnalysis(ctx, std::move(run.Regions));
    }
    TRegionExtractor extractor(picture);
    picture = TBitmap{};
    TRunResult run = RunOn(ctx, extractor, params, progress, stop);
    return TakeAnalysis(ctx, std::move(run.Regions));
}

TBitmap LoadPicture(const std::string& path, const TPictureLimits& limits, std::vector<std::string>* decoderMessages) {
    return LoadPictureFile(path, limits, decoderMessages);
}

}  // namespace shapetrace

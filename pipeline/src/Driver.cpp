#include "Driver.h"

#include <utility>

#include "Collector.h"
#include "OrderedParallel.h"
#include "ProgressReporter.h"
#include "shapetrace/Errors.h"
#include "shapetrace/ThreadBudget.h"

namespace shapetrace {

namespace {

// One region on its way from the source through the analyser to the
// collector.
struct TRegionJob {
    int32_t Index = 0;
    TSourcedRegion Region;
    TRunControl Control;  // the run's stop flag, reports for this region
    TRegionLists Lists;   // the region's shapes once analysed
};

}  // namespace

TAnalysis RunStages(TStages& stages, const TParams& params, TProgress* progress, const TStopToken& stop) {
    TRegionSource& source = *stages.Source;
    TRegionAnalyser& analyser = *stages.Analyser;
    TCollector collector(source.Width(), source.Height(), stages.Pairing, stages.Mode);
    TProgressReporter reporter(progress ? progress->Report : nullptr, int64_t{source.Width()} * source.Height());
    const auto takeRegion = [&](TSourcedRegion& region) {
        if (stop.stop_requested()) throw ECancelled();
        if (!source.Next(region)) return false;
        collector.AddRegion(region.Info);
        reporter.Region(collector.Regions() - 1, region.Info.Pixels);
        return true;
    };

    // The first region is taken but not analysed.
    if (TSourcedRegion first; takeRegion(first)) {
        const auto take = [&](TRegionJob& job) {
            if (!takeRegion(job.Region)) return false;
            job.Index = collector.Regions() - 1;
            TRunControl::TurnReport onTurns;
            TRunControl::ShareReport onShare;
            if (reporter.Wanted()) {
                onTurns = [&reporter, index = job.Index](int32_t done, int32_t total) {
                    reporter.Turns(index, done, total);
                };
                onShare = [&reporter, index = job.Index](double share) { reporter.Share(index, share); };
            }
            job.Control = TRunControl(stop, std::move(onTurns), std::move(onShare));
            return true;
        };
        const auto analyse = [&analyser](TRegionJob& job, int32_t thread) {
            job.Lists = analyser.Analyse(job.Index, job.Region, thread, job.Control);
            job.Region.Cells = {};
        };
        const auto handOn = [&](TRegionJob& job) {
            if (stop.stop_requested()) throw ECancelled();
            collector.AddShapes(job.Index, job.Lists);
            reporter.Drawn(job.Index);
        };
        // Last: its end waits for the analyses still under way, which use
        // the analyser and the reporter.
        TThreadBudget budget(params.Threads);
        analyser.Start(budget);
        RunInOrder<TRegionJob>(budget, take, analyse, handOn);
    }
    reporter.Finished();
    TAnalysis analysis = collector.Take();
    analysis.Settings = std::move(stages.Settings);
    return analysis;
}

}  // namespace shapetrace

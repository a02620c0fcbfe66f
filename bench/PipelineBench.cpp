// In-process benchmarks of the run over one picture, per picture kind and
// size. Peak resident memory of the process is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "Pictures.h"
#include "shapetrace/Shapetrace.h"

namespace {

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, so 524288 gives 512 MiB. It is a high-water mark for the whole
    // process, so a small picture run after a large one still reports the larger peak.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void RunPictureBench(benchmark::State& state, const shapetrace::bench::PictureKind& kind,
                     const shapetrace::bench::PictureSize& size) {
    // Made before the timed loop, so drawing the picture does not count.
    const shapetrace::TBitmap picture = kind.Make(size.Width, size.Height);
    size_t shapes = 0;
    for (auto _ : state) {
        const shapetrace::TAnalysis analysis = shapetrace::Analyse(picture);
        shapes = static_cast<size_t>(analysis.Shapes.Count());
        benchmark::DoNotOptimize(analysis.Drawing.Pixels().data());
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["peak_MiB"] = PeakResidentMiB();
}

// Initialised before main, so the benchmarks are registered when BENCHMARK_MAIN runs them. The
// lambdas hold kind and size by reference until then, so both must outlive this initialiser.
const bool registered = [] {
    for (const auto& kind : shapetrace::bench::Kinds())
        for (const auto& size : shapetrace::bench::Sizes())
            benchmark::RegisterBenchmark(("Analyse/" + kind.Name + "/" + size.Name).c_str(),
                                         [&kind, &size](benchmark::State& s) { RunPictureBench(s, kind, size); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();

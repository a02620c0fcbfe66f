#include "Run.h"

#include <chrono>
#include <stop_token>

#include "Conversions.h"
#include "Errors.h"
#include "shapetrace/frontend/BackgroundRun.h"
#include "shapetrace/frontend/Jobs.h"
#include "shapetrace/frontend/MemoryBudget.h"

namespace shapetrace::python {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting analyse() looks at signals and hands on progress.
constexpr std::chrono::milliseconds kTick{100};

// Analyses the picture (given up once its colours are read) on a thread of
// its own while the caller, without the GIL, waits; every kTick the caller
// takes the GIL, lets Python's signal handlers run (Ctrl-C raises
// KeyboardInterrupt there) and hands the latest report to progress. A
// Python exception from either stops the run, waits for it to end and
// propagates.
TAnalysis RunAnalysis(TBitmap picture, const TParams& params, const py::object& progress, const std::string& name,
                     const std::optional<frontend::TDeadline>& deadline) {
    frontend::TBackgroundRun::TOptions options;
    options.Deadline = deadline;
    // Declared first: however this function is left, also when the
    // interpreter, shutting down, unwinds this thread without the GIL, the
    // run is stopped and waited for without touching the GIL.
    frontend::TBackgroundRun run(
        [&picture, &params](TProgress& reports, std::stop_token stop) {
            return Analyse(std::move(picture), params, &reports, std::move(stop));
        },
        std::move(options));
    bool holdsGil = true;
    try {
        for (bool done = false; !done;) {
            PyThreadState* thread = PyEval_SaveThread();
            holdsGil = false;
            done = run.WaitFor(kTick);
            PyEval_RestoreThread(thread);
            holdsGil = true;
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            const std::optional<TRunProgress> fresh = run.TakeFreshProgress();
            if (fresh && !progress.is_none()) progress(ProgressReport::Of(*fresh));
        }
    } catch (...) {
        // Without the GIL only while the interpreter unwinds this thread:
        // the run's destructor then stops it and waits.
        if (holdsGil) {
            run.RequestStop();
            PyThreadState* thread = PyEval_SaveThread();
            run.Join();
            PyEval_RestoreThread(thread);
        }
        throw;
    }
    std::exception_ptr failure;
    try {
        return run.TakeResult();
    } catch (...) {
        failure = std::current_exception();
    }
    RaiseFailure(failure, name);
}

}  // namespace

Result AnalysePicture(const py::object& picture, const py::object& threads, const py::object& progress,
                      const std::string& pairing, const py::object& maxPixels, const py::object& timeLimit,
                      const std::string& mode, const std::string& colours, const TCleanKeywords& clean) {
    const auto start = Clock::now();
    TParams params;
    if (!threads.is_none()) params.Threads = static_cast<int32_t>(WholeNumber("threads", threads, frontend::kMaxThreads));
    std::optional<long long> maxPicturePixels;
    if (!maxPixels.is_none()) maxPicturePixels = WholeNumber("max_pixels", maxPixels, kMaxPicturePixels);
    std::optional<frontend::TDeadline> deadline;
    if (!timeLimit.is_none()) deadline = frontend::TDeadline::After(start, PositiveSeconds("time_limit", timeLimit));
    if (pairing == "local")
        params.Pairing = TPairingMode::Local;
    else if (pairing != "all")
        throw py::value_error("pairing must be 'all' or 'local', not '" + pairing + "'");
    if (mode == "clean")
        params.Mode = TAnalysisMode::Clean;
    else if (mode != "standard")
        throw py::value_error("mode must be 'standard' or 'clean', not '" + mode + "'");
    TCleanParams& c = params.Clean;
    if (!clean.SpeckSize.is_none())
        c.SpeckSize = static_cast<int32_t>(WholeNumber("speck_size", clean.SpeckSize, TCleanParams::kMaxSpeckSize));
    if (!clean.ShortestLine.is_none())
        c.ShortestLine = NumberWithin("shortest_line", clean.ShortestLine, TCleanParams::kMinShortestLine,
                                      TCleanParams::kMaxShortestLine);
    if (!clean.Straightness.is_none())
        c.Straightness = NumberWithin("straightness", clean.Straightness, TCleanParams::kMinStraightness,
                                      TCleanParams::kMaxStraightness);
    if (!clean.ColourDistance.is_none())
        c.ColourDistance = NumberWithin("colour_distance", clean.ColourDistance, TCleanParams::kMinColourDistance,
                                        TCleanParams::kMaxColourDistance);
    if (!clean.Text.is_none()) {
        const std::string text = py::cast<std::string>(py::str(clean.Text));
        if (!py::isinstance<py::str>(clean.Text) || (text != "boxes" && text != "read" && text != "strokes"))
            throw py::value_error("text must be 'boxes', 'read' or 'strokes', not " +
                                  py::cast<std::string>(py::repr(clean.Text)));
        c.Text = text == "read" ? TTextMode::Read : text == "strokes" ? TTextMode::Strokes : TTextMode::Boxes;
    }
    TColourScheme scheme = TColourScheme::Kind;
    if (colours == "picture")
        scheme = TColourScheme::Picture;
    else if (colours != "kind")
        throw py::value_error("colours must be 'kind' or 'picture', not '" + colours + "'");
    if (!progress.is_none() && !PyCallable_Check(progress.ptr())) throw py::type_error("progress must be callable or None");
    // Without max_pixels: what this machine's memory holds for the mode.
    TPictureLimits limits;
    limits.MaxPixels = maxPicturePixels ? *maxPicturePixels : frontend::PlanMemory(params.Mode, params.Threads).MaxPixels;

    if (IsPath(picture)) {
        const std::string path = FsBytes(picture);
        TBitmap bitmap = LoadPathPicture(path, limits);
        TAnalysis analysis = RunAnalysis(std::move(bitmap), params, progress, path, deadline);
        analysis.Colours = scheme;
        return Result(std::move(analysis));
    }
    TAnalysis analysis = RunAnalysis(BitmapOfArray(picture, limits.MaxPixels), params, progress, {}, deadline);
    analysis.Colours = scheme;
    return Result(std::move(analysis));
}


std::vector<std::pair<py::bytes, std::vector<py::bytes>>> PlanBatch(const std::vector<std::string>& pictures,
                                                                   const std::string& outDir,
                                                                   const std::string& formats) {
    std::vector<frontend::TPictureJob> jobs;
    try {
        std::vector<TOutputFormat> list;
        frontend::AddFormats(list, formats);
        jobs = frontend::PlanBatch(pictures, outDir, list);
        frontend::CheckOutputsSpareOtherPictures(jobs);
    } catch (const frontend::EPlanError& e) {
        Raise(PyExc_ValueError, e.what());
    }
    std::vector<std::pair<py::bytes, std::vector<py::bytes>>> plan;
    for (const frontend::TPictureJob& job : jobs) {
        std::vector<py::bytes> outputs;
        for (const frontend::TOutput& o : job.Outputs) outputs.emplace_back(o.Path);
        plan.emplace_back(py::bytes(job.Picture), std::move(outputs));
    }
    return plan;
}

}  // namespace shapetrace::python

/*
 * Runs a whole batch from the argument list to the exit status. RunCli parses and plans first,
 * then creates the output folder, fills one TRunSettings for the batch, removes stale temporaries
 * and takes the pictures one after another. RunJob carries one picture through its checks,
 * decoding, analysis, encoding and writing, with AnalyseJob putting the analysis on a second
 * thread. Failures inside a job travel as exceptions up to the loop in RunCli, which turns each
 * into one message and goes on with the next picture.
 */
#include "shapetrace/cli/Cli.h"

#include <chrono>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "Help.h"
#include "OutputFiles.h"
#include "shapetrace/frontend/ErrorText.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Export.h"
#include "shapetrace/MessageCapture.h"
#include "shapetrace/Shapetrace.h"
#include "shapetrace/TemporaryFile.h"
#include "shapetrace/cli/Options.h"
#include "shapetrace/cli/ProgressLine.h"
#include "shapetrace/frontend/BackgroundRun.h"
#include "shapetrace/frontend/Jobs.h"
#include "shapetrace/frontend/MemoryBudget.h"
#include "shapetrace/frontend/Texts.h"

#ifndef SHAPETRACE_VERSION
// Has to be a string literal, because RunCli joins it to its neighbours at compile time to form
// the --version line.
#define SHAPETRACE_VERSION "unknown"
#endif

namespace shapetrace::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using frontend::Printable;

// How often the tool looks at a run's progress while it waits for it.
constexpr std::chrono::milliseconds kTick{100};

// "shapetrace: PATH: first message (and N more)", or nothing.
void ReportDecoderMessages(std::ostream& err, const std::string& picture, const std::vector<std::string>& messages) {
    // Three messages come out as the first one followed by "(and 2 more)", so a talkative decoder
    // still costs one line.
    if (messages.empty()) return;
    err << "shapetrace: " << Printable(picture) << ": the decoder says: " << Printable(messages.front());
    if (messages.size() > 1) err << " (and " << messages.size() - 1 << " more)";
    err << "\n" << std::flush;
}

// Filled once by RunCli and passed as const to each job, so one picture cannot change the settings
// of the next.
struct TRunSettings {
    bool ProgressAllowed = false;
    bool Quiet = false;
    bool Verbose = false;
    TPictureLimits Limits;
    TParams Analysis;
    std::optional<double> TimeLimit;  // seconds a picture may take
    TColourScheme Colours = TColourScheme::Kind;
};

// The analysis of the picture on a thread of its own, while this one keeps
// the progress line and the time limit.
TAnalysis AnalyseJob(TBitmap picture, const TPictureJob& job, std::ostream& err, const TRunSettings& settings,
                    Clock::time_point start) {
    // The hint about a long search is asked for only when the standard mode pairs points across a
    // whole colour class.
    TProgressLine line(err, settings.ProgressAllowed && !settings.Quiet, job.Picture,
                       settings.Analysis.Pairing == TPairingMode::All && settings.Analysis.Mode == TAnalysisMode::Standard);
    frontend::TBackgroundRun::TOptions options;
    // The deadline counts from the start of the job, not of the analysis: with a limit of 10
    // seconds and 3 spent on loading, 7 are left.
    if (settings.TimeLimit) options.Deadline = frontend::TDeadline::After(start, *settings.TimeLimit);
    const TParams& params = settings.Analysis;
    // The work refers to `picture` and `params` instead of copying them, so both must outlive
    // `run`. They do, since `run` is declared last and is therefore destroyed first, also when an
    // exception leaves this function. The other thread moves the picture away, so it must not be
    // used here any more.
    frontend::TBackgroundRun run(
        [&picture, &params](TProgress& progress, std::stop_token stop) {
            return Analyse(std::move(picture), params, &progress, std::move(stop));
        },
        std::move(options));
    for (bool done = false; !done;) {
        // Progress is looked at once more after the wait reports the end, so figures that arrived
        // during the last tick are not skipped.
        done = run.WaitFor(kTick);
        if (const auto fresh = run.TakeFreshProgress()) line.Update(*fresh);
    }
    TAnalysis analysis = run.TakeResult();
    line.Clear();
    return analysis;
}

// The order matters: what can be refused cheaply is refused before decoding, and decoding comes
// before the long analysis. `decoderMessages` belongs to the caller, so what was collected is
// still there when this throws.
void RunJob(const TPictureJob& job, std::ostream& out, std::ostream& err, const TRunSettings& settings,
            std::vector<std::string>& decoderMessages) {
    const auto start = Clock::now();
    frontend::CheckOutputsSpareThePicture(job);
    {
        // Every target is checked before the picture is read.
        TSignalDeferral deferral;
        for (const TOutput& o : job.Outputs)
            if (o.Path != frontend::kStandardOutput) TTemporaryFile::CheckReplaceable(o.Path);
    }

    // BMP files go through the BMP reader, so that a file named .bmp must
    // really be one.
    TBitmap picture = LoadPicture(job.Picture, settings.Limits, &decoderMessages);
    // This check needs the picture's size, so it cannot join the ones made before loading, but it
    // still comes before the analysis.
    frontend::CheckOutputsFitThePicture(job, picture.Width(), picture.Height());
    TAnalysis analysis = AnalyseJob(std::move(picture), job, err, settings, start);
    analysis.Colours = settings.Colours;

    // Everything is encoded before the first temporary exists.
    std::vector<std::pair<const TOutput*, std::string>> encoded;
    // Points into job.Outputs, as the pairs in `encoded` do. One pointer is enough because parsing
    // refuses a second '-o -'.
    const TOutput* toStdout = nullptr;
    for (const TOutput& o : job.Outputs) {
        if (o.Path == frontend::kStandardOutput)
            toStdout = &o;
        else
            encoded.emplace_back(&o, ExportResult(o.Format, analysis));
    }
    {
        TStagedOutputs staged;
        // Commit is reached only when Stage has returned for each file; an exception from one of
        // them skips it.
        for (const auto& [output, bytes] : encoded) staged.Stage(output->Path, bytes);
        staged.Commit();
    }
    if (toStdout) {
        out << ExportResult(toStdout->Format, analysis);
        // A buffered write may fail only when it is flushed, so the stream is tested after the
        // flush. The exception makes the picture count as failed.
        out.flush();
        if (!out) throw Exception("cannot write to standard output");
    }

    if (!settings.Quiet) {
        const std::chrono::duration<double> seconds = Clock::now() - start;
        err << frontend::SummaryLine(job.Picture, analysis, seconds.count()) << std::flush;
    }
}

// Temporaries a killed run left in the output folders.
void RemoveStaleTemporaries(const std::vector<TPictureJob>& jobs) {
    // A set, so that a folder shared by many outputs is swept once. "out/a.json" gives "out", and
    // a bare "a.json" gives the current folder.
    std::set<std::string> folders;
    for (const TPictureJob& job : jobs)
        for (const TOutput& o : job.Outputs)
            if (o.Path != frontend::kStandardOutput)
                folders.insert(fs::path(o.Path).has_parent_path() ? fs::path(o.Path).parent_path().string() : ".");
    for (const std::string& folder : folders) TTemporaryFile::RemoveStale(folder);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressAllowed) {
    TCliOptions options;
    std::vector<TPictureJob> jobs;
    try {
        options = ParseOptions(args);
        if (!options.Help && !options.Version) jobs = PlanJobs(options);
    } catch (const UsageError& e) {
        err << "shapetrace: " << Printable(e.what()) << "\n" << kUsage << "Try 'shapetrace --help' for more information.\n";
        return 2;
    }
    // No jobs were planned in this case, so nothing below may run. With both options given, help
    // wins.
    if (options.Help || options.Version) {
        out << (options.Help ? HelpText() : "shapetrace " SHAPETRACE_VERSION "\n") << std::flush;
        if (out) return 0;
        err << "shapetrace: cannot write to standard output\n";
        return 1;
    }
    if (options.OutDir) {
        std::error_code ec;
        fs::create_directories(*options.OutDir, ec);
        // A folder that already exists is no error. The second test catches a path that exists but
        // is something else.
        if (ec || !fs::is_directory(*options.OutDir)) {
            err << "shapetrace: " << Printable(*options.OutDir) << ": cannot create directory"
                << (ec ? ": " + ec.message() : std::string()) << "\n";
            return 1;
        }
    }

    TRunSettings settings;
    settings.ProgressAllowed = progressAllowed;
    settings.Quiet = options.Quiet;
    settings.Verbose = options.Verbose;
    settings.Analysis.Pairing = options.Pairing;
    settings.Analysis.Mode = options.Mode;
    settings.Analysis.Clean = options.Clean;
    settings.Colours = options.Colours;
    const frontend::TMemoryPlan memory = frontend::PlanMemory(options.Mode, options.Threads);
    settings.Analysis.Threads = memory.Threads;
    settings.TimeLimit = options.TimeLimit;
    // A --max-pixels from the user replaces the planned bound, whether it is lower or higher.
    settings.Limits.MaxPixels = options.MaxPixels.value_or(memory.MaxPixels);
    // Comes after the output folder has been created, so that the folder to sweep exists.
    RemoveStaleTemporaries(jobs);
    // Qt's messages are kept, so that each picture gets at most one line
    // of them (with --verbose).
    TMessageCapture qtMessages(TMessageCapture::Sources::Qt);
    const auto batchStart = Clock::now();
    size_t failures = 0;
    for (const TPictureJob& job : jobs) {
        std::vector<std::string> decoderMessages;
        std::string message;
        try {
            RunJob(job, out, err, settings, decoderMessages);
        } catch (const std::bad_alloc&) {
            message = ErrorLine(job.Picture, EOutOfMemory());
        } catch (const std::exception& e) {
            message = ErrorLine(job.Picture, e);
        }
        // Emptied after each picture, with or without --verbose, so that messages of one picture
        // are not reported under the next.
        std::vector<std::string> other = qtMessages.Take();
        decoderMessages.insert(decoderMessages.end(), other.begin(), other.end());
        if (settings.Verbose) ReportDecoderMessages(err, job.Picture, decoderMessages);
        // An empty message means that the job succeeded. Failures are printed even with --quiet,
        // which silences only progress, summaries and totals.
        if (message.empty()) continue;
        ++failures;
        err << "shapetrace: " << Printable(message) << "\n" << std::flush;
    }
    if (!settings.Quiet && jobs.size() > 1) {
        const std::chrono::duration<double> seconds = Clock::now() - batchStart;
        err << frontend::BatchTotalsLine(jobs.size(), failures, seconds.count()) << std::flush;
    }
    return failures > 0 ? 1 : 0;
}

}  // namespace shapetrace::cli

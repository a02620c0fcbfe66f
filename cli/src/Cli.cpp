#include "shapetrace/cli/Cli.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "OutputFiles.h"
#include "shapetrace/cli/ProgressLine.h"
#include "shapetrace/TemporaryFile.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/ErrorText.h"
#include "shapetrace/Errors.h"
#include "shapetrace/MessageCapture.h"
#include "shapetrace/Pipeline.h"
#include "shapetrace/Export.h"
#include "shapetrace/cli/Options.h"

#ifndef SHAPETRACE_VERSION
#define SHAPETRACE_VERSION "unknown"
#endif

namespace shapetrace::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "Usage: shapetrace [OPTIONS] PICTURE -o OUTPUT [-o OUTPUT]...\n"
    "       shapetrace [OPTIONS] PICTURE... --out-dir DIR [--format LIST]\n"
    "       shapetrace [OPTIONS] PICTURE -o - [--format json|svg|dxf]\n";

std::string Count(int64_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

std::string Summary(const std::string& name, const Analysis& analysis, double seconds) {
    std::map<ShapeKind, int64_t> counts;
    for (const TDrawnShape& s : analysis.Shapes) ++counts[s.Kind];
    std::string text = "shapetrace: " + Printable(name) + ": " + std::to_string(analysis.Width) + "x" +
                       std::to_string(analysis.Height) + ", " +
                       Count(static_cast<int64_t>(analysis.Regions.size()), "region", "regions") +
                       ", " + Count(counts[ShapeKind::Segment], "segment", "segments") + ", " +
                       Count(counts[ShapeKind::Line], "line", "lines") + ", " +
                       Count(counts[ShapeKind::Quad], "quad", "quads");
    // No detector finds these today; they are named only when present.
    if (counts[ShapeKind::Triangle]) text += ", " + Count(counts[ShapeKind::Triangle], "triangle", "triangles");
    if (counts[ShapeKind::Circle]) text += ", " + Count(counts[ShapeKind::Circle], "circle", "circles");
    char time[32];
    std::snprintf(time, sizeof time, ", %.2f s\n", seconds);
    return text + time;
}

// "shapetrace: 3 pictures: 2 analysed, 1 failed, 0.41 s"
std::string BatchTotals(size_t pictures, size_t failures, double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, ", %.2f s\n", seconds);
    return "shapetrace: " + Count(static_cast<int64_t>(pictures), "picture", "pictures") + ": " +
           std::to_string(pictures - failures) + " analysed, " + std::to_string(failures) + " failed" + time;
}

// Memory a run needs per picture pixel at its peak (the picture, the
// result drawing, the extractor's maps and one thread's mask), with room
// to spare, and what each further thread's mask adds.
constexpr long long kRunBytesPerPixel = 48;
constexpr long long kThreadMaskBytesPerPixel = 4;
// Address space a run maps per pixel at its peak: more than it touches, as
// the allocator keeps freed blocks mapped for reuse (about 105 measured on
// a busy 1600 x 1600 picture), with room to spare.
constexpr long long kRunAddressBytesPerPixel = 128;
// Room kept for the decoders' own buffers and the allocator's slack.
constexpr unsigned long long kHeadroom = 32ull << 20;
// Each thread beyond the first: its stack, and the 64 MiB of address space
// glibc reserves for the allocator arena a new thread may get.
constexpr unsigned long long kArenaBytes = 64ull << 20;

// The smaller of a limit in bytes and what is known so far.
void Lower(unsigned long long& budget, unsigned long long limit) { budget = std::min(budget, limit); }

// What this process has mapped so far: all of it, and its data (the
// counts the address-space and the data limits hold it to).
struct TMappedNow {
    unsigned long long All = 0, Data = 0;
};
TMappedNow MappedNow() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    statm >> size >> resident >> shared >> text >> lib >> data;
    const long page = ::sysconf(_SC_PAGESIZE);
    const unsigned long long pageSize = page > 0 ? static_cast<unsigned long long>(page) : 4096;
    return {size * pageSize, data * pageSize};
}

// What a batch's pictures may have: pixels and threads.
struct TMemoryPlan {
    long long MaxPixels = kMaxPicturePixels;
    int32_t Threads = 0;  // 0: one per processor core
};

// Sizes the pixel budget and the threads from the memory this process may
// still use: the machine's memory, what its address-space and data limits
// (ulimit -v, -d) leave beyond what is mapped already, and its control
// group's limit, whichever is least. Under a limit, the threads are capped
// so that their stacks and allocator arenas take at most half of it.
TMemoryPlan PlanMemory(int32_t threads) {
    SupportedPictureFormats();  // the decoders' libraries are mapped from here on
    const int32_t wanted = threads > 0 ? threads : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    unsigned long long room = ~0ull;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        Lower(room, static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 4 * 3);
    std::ifstream cgroup("/sys/fs/cgroup/memory.max");
    unsigned long long cgroupMax = 0;
    if (cgroup >> cgroupMax) Lower(room, cgroupMax / 4 * 3);

    rlimit stack{};
    const unsigned long long stackBytes =
        ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY ? stack.rlim_cur : 32ull << 20;
    unsigned long long threadBytes = stackBytes;
    const TMappedNow mapped = MappedNow();
    std::optional<unsigned long long> addressRoom;  // under an address-space limit
    const auto left = [](const rlimit& limit, unsigned long long used) {
        return limit.rlim_cur > used + kHeadroom ? limit.rlim_cur - used - kHeadroom : 0;
    };
    if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        addressRoom = left(limit, mapped.All);
        threadBytes += kArenaBytes;
    }
    bool limited = addressRoom.has_value();
    if (rlimit limit{}; ::getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        Lower(room, left(limit, mapped.Data));
        limited = true;
    }
    TMemoryPlan plan;
    plan.Threads = threads;
    if (limited) {
        const unsigned long long least = std::min(room, addressRoom.value_or(room));
        const auto fit = static_cast<long long>(least / 2 / threadBytes) + 1;
        plan.Threads = static_cast<int32_t>(std::clamp<long long>(fit, 1, wanted));
    }
    const auto runThreads = static_cast<unsigned long long>(plan.Threads > 0 ? plan.Threads : wanted);
    const unsigned long long threadsCost = (runThreads - 1) * threadBytes;
    const auto pixelsIn = [&](unsigned long long bytes, unsigned long long perPixel) {
        return (bytes > threadsCost ? bytes - threadsCost : 0) / (perPixel + kThreadMaskBytesPerPixel * (runThreads - 1));
    };
    unsigned long long pixels = pixelsIn(room, kRunBytesPerPixel);
    if (addressRoom) pixels = std::min(pixels, pixelsIn(*addressRoom, kRunAddressBytesPerPixel));
    plan.MaxPixels = std::clamp<long long>(
        static_cast<long long>(std::min<unsigned long long>(pixels, kMaxPicturePixels)), 1, kMaxPicturePixels);
    return plan;
}

// Refuses outputs that are the picture itself: the picture would be lost.
void CheckOutputsSpareThePicture(const TPictureJob& job) {
    for (const TOutput& o : job.Outputs) {
        std::error_code ec;
        if (o.Path != "-" && fs::equivalent(o.Path, job.Picture, ec))
            throw EFOpenError(o.Path, "it is the picture itself, which would be lost");
    }
}

// Refuses a batch in which a picture's output is another picture of the
// batch (the same file, a symbolic or a hard link to it): writing it would
// replace that picture before it is read. Checked before anything is written.
void CheckOutputsSpareOtherPictures(const std::vector<TPictureJob>& jobs) {
    if (jobs.size() < 2) return;
    struct TFileId {
        dev_t Device;
        ino_t Inode;
        auto operator<=>(const TFileId&) const = default;
    };
    const auto idOf = [](const std::string& path) -> std::optional<TFileId> {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return TFileId{st.st_dev, st.st_ino};
    };
    std::map<TFileId, const std::string*> pictures;
    for (const TPictureJob& job : jobs)
        if (const auto id = idOf(job.Picture)) pictures.emplace(*id, &job.Picture);
    for (const TPictureJob& job : jobs)
        for (const TOutput& o : job.Outputs) {
            if (o.Path == "-") continue;
            const auto id = idOf(o.Path);
            if (!id) continue;
            const auto other = pictures.find(*id);
            if (other != pictures.end() && *other->second != job.Picture)
                throw UsageError("'" + job.Picture + "' would write " + o.Path + " over the picture '" +
                                 *other->second + "'");
        }
}

// "shapetrace: PATH: first message (and N more)", or nothing.
void ReportDecoderMessages(std::ostream& err, const std::string& picture, const std::vector<std::string>& messages) {
    if (messages.empty()) return;
    err << "shapetrace: " << Printable(picture) << ": the decoder says: " << Printable(messages.front());
    if (messages.size() > 1) err << " (and " << messages.size() - 1 << " more)";
    err << "\n" << std::flush;
}

// Requests a stop of the run once its time is up: from a thread of its own,
// which ends with it, and at every progress report (the only way when no
// thread can be had).
class TTimeLimit {
public:
    TTimeLimit(std::stop_source stop, double seconds)
        : stop_(std::move(stop)),
          deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))) {
        try {
            thread_ = std::jthread([this](std::stop_token ended) {
                std::mutex mutex;
                std::condition_variable_any wake;
                std::unique_lock lock(mutex);
                wake.wait_until(lock, ended, deadline_, [] { return false; });
                if (!ended.stop_requested()) Expire();
            });
        } catch (const std::system_error&) {
        }
    }
    void Check() {
        if (Clock::now() >= deadline_) Expire();
    }
    bool Expired() const { return expired_; }

private:
    void Expire() {
        expired_ = true;
        stop_.request_stop();
    }

    std::stop_source stop_;
    Clock::time_point deadline_;
    std::atomic<bool> expired_{false};
    std::jthread thread_;  // last: ends first
};

struct TRunSettings {
    bool ProgressAllowed = false;
    bool Quiet = false;
    bool Verbose = false;
    TPictureLimits Limits;
    PairingMode Pairing = PairingMode::All;
    AnalysisMode Mode = AnalysisMode::Standard;
    int32_t Threads = 0;
    std::optional<double> TimeLimit;  // seconds a picture may take
};

// Why an output cannot hold a width x height picture, before any analysis.
void CheckOutputsFitThePicture(const TPictureJob& job, int32_t width, int32_t height) {
    for (const TOutput& o : job.Outputs) {
        if (o.Format != OutputFormat::Png && o.Format != OutputFormat::Bmp) continue;
        const std::string problem = BitmapWriteProblem(
            width, height, o.Format == OutputFormat::Png ? TBitmapFileFormat::Png : TBitmapFileFormat::Bmp);
        if (!problem.empty()) throw EFOpenError(o.Path, problem);
    }
}

void RunJob(const TPictureJob& job, std::ostream& out, std::ostream& err, const TRunSettings& settings,
            std::vector<std::string>& decoderMessages) {
    const auto start = Clock::now();
    std::stop_source stop;
    std::optional<TTimeLimit> timeLimit;
    if (settings.TimeLimit) timeLimit.emplace(stop, *settings.TimeLimit);
    CheckOutputsSpareThePicture(job);
    {
        // Every target is checked before the picture is read.
        TSignalDeferral deferral;
        for (const TOutput& o : job.Outputs)
            if (o.Path != "-") TTemporaryFile::CheckReplaceable(o.Path);
    }

    // BMP files go through the BMP reader, so that a file named .bmp must
    // really be one.
    Analysis analysis;
    {
        TBitmap picture = LoadPicture(job.Picture, settings.Limits, &decoderMessages);
        CheckOutputsFitThePicture(job, picture.Width(), picture.Height());
        TProgressLine line(err, settings.ProgressAllowed && !settings.Quiet, job.Picture,
                           settings.Pairing == PairingMode::All && settings.Mode == AnalysisMode::Standard);
        Progress progress{[&line, &timeLimit](const TRunProgress& p) {
            if (timeLimit) timeLimit->Check();
            line.Update(p);
        }};
        Params params;
        params.Pairing = settings.Pairing;
        params.Mode = settings.Mode;
        params.Threads = settings.Threads;
        try {
            analysis = Analyse(std::move(picture), params, &progress, stop.get_token());
        } catch (const ECancelled&) {
            if (timeLimit && timeLimit->Expired())
                throw Exception("stopped after the time limit of " + SecondsText(*settings.TimeLimit) + " s");
            throw;
        }
        line.Clear();
    }

    // Everything is encoded before the first temporary exists.
    std::vector<std::pair<const TOutput*, std::string>> encoded;
    const TOutput* toStdout = nullptr;
    for (const TOutput& o : job.Outputs) {
        if (o.Path == "-")
            toStdout = &o;
        else
            encoded.emplace_back(&o, ExportResult(o.Format, analysis));
    }
    {
        TStagedOutputs staged;
        for (const auto& [output, bytes] : encoded) staged.Stage(output->Path, bytes);
        staged.Commit();
    }
    if (toStdout) {
        out << ExportResult(toStdout->Format, analysis);
        out.flush();
        if (!out) throw Exception("cannot write to standard output");
    }

    if (!settings.Quiet) {
        const std::chrono::duration<double> seconds = Clock::now() - start;
        err << Summary(job.Picture, analysis, seconds.count()) << std::flush;
    }
}

}  // namespace

std::string HelpText() {
    // "Pictures: bmp, gif, ..." wrapped at 78 columns.
    std::string formats = "Pictures:";
    size_t lineStart = 0;
    const std::vector<std::string> names = SupportedPictureFormats();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string item = names[i] + (i + 1 < names.size() ? "," : ".");
        if (formats.size() - lineStart + 1 + item.size() > 78) {
            formats += "\n ";
            lineStart = formats.size() - 1;
        }
        formats += ' ' + item;
    }
    if (names.empty()) formats += " bmp.";
    std::string text = kUsage;
    text +=
        "\n"
        "Finds the strokes, lines and quadrilaterals of each colour region of a\n"
        "picture and writes them as data, as a drawing or as CAD geometry.\n"
        "\n"
        "Outputs (the extension of OUTPUT picks the format, in any letter case):\n"
        "  .json  the regions and the shapes as data\n"
        "  .svg   the result drawing as an SVG 1.1 picture\n"
        "  .dxf   the shapes as DXF (R2000) entities, one layer per kind\n"
        "  .png   the result drawing as a PNG picture\n"
        "  .bmp   the result drawing as a 24-bit BMP picture\n"
        "\n"
        "Options:\n"
        "  -o, --output FILE    write the result to FILE; repeat for more formats;\n"
        "                       '-' writes json (or svg, dxf: --format) to standard output\n"
        "  -d, --out-dir DIR    write the results of every PICTURE as DIR/NAME.EXT,\n"
        "                       NAME being the picture's file name without extension\n"
        "  -f, --format LIST    formats for --out-dir, comma-separated (default json),\n"
        "                       or the format of '-o -'\n"
        "      --max-pixels N   refuse pictures of more than N pixels (default: what\n"
        "                       fits this machine's memory, at most 100000000)\n"
        "      --pairing MODE   which pairs of points may become a line or an edge:\n"
        "                       all (default) every pair of a colour class, local\n"
        "                       only pairs within one blob (8-connected pixels)\n"
        "      --mode MODE      which analysis: standard (default) or clean (a few\n"
        "                       colour classes; lines along stroke centres, quads,\n"
        "                       triangles and circles fitted to what is drawn)\n"
        "      --time-limit S   give up a picture whose analysis takes more than S\n"
        "                       seconds (nothing is written for it)\n"
        "  -j, --threads N      use at most N threads for each picture (default: one\n"
        "                       per processor core); 1 runs everything on one thread\n"
        "  -q, --quiet          print neither the progress line, the summaries nor the\n"
        "                       totals of a batch\n"
        "  -v, --verbose        also print what the picture decoders said (one line)\n"
        "  -h, --help           print this help and exit\n"
        "  -V, --version        print the version and exit\n"
        "\n";
    text += formats;
    text +=
        "\n"
        "\n"
        "Exit status: 0 when every picture was analysed and written, 1 when any\n"
        "failed (each is named on standard error), 2 for a wrong command line.\n";
    return text;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressAllowed) {
    TCliOptions options;
    std::vector<TPictureJob> jobs;
    try {
        options = ParseOptions(args);
        if (!options.Help && !options.Version) jobs = PlanJobs(options);
        CheckOutputsSpareOtherPictures(jobs);
    } catch (const UsageError& e) {
        err << "shapetrace: " << Printable(e.what()) << "\n" << kUsage << "Try 'shapetrace --help' for more information.\n";
        return 2;
    }
    if (options.Help || options.Version) {
        out << (options.Help ? HelpText() : "shapetrace " SHAPETRACE_VERSION "\n") << std::flush;
        if (out) return 0;
        err << "shapetrace: cannot write to standard output\n";
        return 1;
    }
    if (options.OutDir) {
        std::error_code ec;
        fs::create_directories(*options.OutDir, ec);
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
    settings.Pairing = options.Pairing;
    settings.Mode = options.Mode;
    const TMemoryPlan memory = PlanMemory(options.Threads);
    settings.Threads = memory.Threads;
    settings.TimeLimit = options.TimeLimit;
    settings.Limits.MaxPixels = options.MaxPixels.value_or(memory.MaxPixels);
    // Temporaries a killed run left in the output folders go first.
    std::set<std::string> folders;
    for (const TPictureJob& job : jobs)
        for (const TOutput& o : job.Outputs)
            if (o.Path != "-") folders.insert(fs::path(o.Path).has_parent_path() ? fs::path(o.Path).parent_path().string() : ".");
    for (const std::string& folder : folders) TTemporaryFile::RemoveStale(folder);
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
        std::vector<std::string> other = qtMessages.Take();
        decoderMessages.insert(decoderMessages.end(), other.begin(), other.end());
        if (settings.Verbose) ReportDecoderMessages(err, job.Picture, decoderMessages);
        if (message.empty()) continue;
        ++failures;
        err << "shapetrace: " << Printable(message) << "\n" << std::flush;
    }
    if (!settings.Quiet && jobs.size() > 1) {
        const std::chrono::duration<double> seconds = Clock::now() - batchStart;
        err << BatchTotals(jobs.size(), failures, seconds.count()) << std::flush;
    }
    return failures > 0 ? 1 : 0;
}

}  // namespace shapetrace::cli

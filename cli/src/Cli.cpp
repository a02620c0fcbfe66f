#include "shapetrace/cli/Cli.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <map>
#include <new>
#include <ostream>
#include <system_error>
#include <vector>

#include "OutputFiles.h"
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
    "       shapetrace [OPTIONS] PICTURE -o - --format json|svg|dxf\n";

// "\r<text>" rewritten in place on a terminal, at most every 100 ms.
class TProgressLine {
public:
    TProgressLine(std::ostream& err, bool enabled, std::string name, int64_t totalPixels)
        : err_(err), enabled_(enabled), name_(std::move(name)), total_(totalPixels) {}
    ~TProgressLine() { Clear(); }

    void Update(const TRunProgress& p) {
        if (!enabled_) return;
        const auto now = Clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        const int64_t percent = total_ > 0 ? p.PixelsDone * 100 / total_ : 100;
        const int32_t regions = p.Region + 1;
        err_ << "\rshapetrace: " << name_ << ": " << regions << (regions == 1 ? " region, " : " regions, ")
             << percent << "% of pixels";
        // Within a long region: how far its pair search has got.
        if (p.SearchRegion >= 0)
            err_ << ", region " << p.SearchRegion << " pair search " << static_cast<int>(p.SearchShare * 100) << "%";
        err_ << "\033[K" << std::flush;
    }
    void Clear() {
        if (!shown_) return;
        shown_ = false;
        err_ << "\r\033[K" << std::flush;
    }

private:
    std::ostream& err_;
    bool enabled_;
    std::string name_;
    int64_t total_;
    bool shown_ = false;
    Clock::time_point last_{};
};

std::string Count(int64_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

std::string Summary(const std::string& name, const Analysis& analysis, double seconds) {
    std::map<ShapeKind, int64_t> counts;
    for (const TDrawnShape& s : analysis.Shapes) ++counts[s.Kind];
    std::string text = "shapetrace: " + name + ": " + std::to_string(analysis.Width) + "x" +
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

// Memory a run needs per picture pixel at its peak (the picture, the
// result drawing, the extractor's maps and the workers' masks), with room
// to spare.
constexpr long long kRunBytesPerPixel = 48;

// The smaller of a limit in bytes and what is known so far.
void Lower(unsigned long long& budget, unsigned long long limit) { budget = std::min(budget, limit); }

// Pixels that fit the memory this process may use: the machine's memory,
// its address-space and data limits (ulimit -v, -d) and its control
// group's limit, whichever is least; never more than kMaxPicturePixels.
long long MemoryPixelBudget() {
    unsigned long long budget = ~0ull;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        Lower(budget, static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 4 * 3);
    // Libraries, thread stacks and allocator arenas take address space too.
    constexpr unsigned long long kFixedCost = 512ull << 20;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            Lower(budget, limit.rlim_cur > kFixedCost ? limit.rlim_cur - kFixedCost : 0);
    }
    std::ifstream cgroup("/sys/fs/cgroup/memory.max");
    unsigned long long cgroupMax = 0;
    if (cgroup >> cgroupMax) Lower(budget, cgroupMax / 4 * 3);
    return std::clamp<long long>(static_cast<long long>(std::min<unsigned long long>(
                                     budget / kRunBytesPerPixel, static_cast<unsigned long long>(kMaxPicturePixels))),
                                 1, kMaxPicturePixels);
}

// Refuses outputs that are the picture itself: the picture would be lost.
void CheckOutputsSpareThePicture(const TPictureJob& job) {
    for (const TOutput& o : job.Outputs) {
        std::error_code ec;
        if (o.Path != "-" && fs::equivalent(o.Path, job.Picture, ec))
            throw EFOpenError(o.Path, "it is the picture itself, which would be lost");
    }
}


// "shapetrace: PATH: first message (and N more)", or nothing.
void ReportDecoderMessages(std::ostream& err, const std::string& picture, const std::vector<std::string>& messages) {
    if (messages.empty()) return;
    err << "shapetrace: " << picture << ": the decoder says: " << messages.front();
    if (messages.size() > 1) err << " (and " << messages.size() - 1 << " more)";
    err << "\n" << std::flush;
}

struct TRunSettings {
    bool ProgressAllowed = false;
    bool Quiet = false;
    bool Verbose = false;
    TPictureLimits Limits;
    PairingMode Pairing = PairingMode::All;
    AnalysisMode Mode = AnalysisMode::Standard;
    int32_t Threads = 0;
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
                           int64_t{picture.Width()} * picture.Height());
        Progress progress{[&line](const TRunProgress& p) { line.Update(p); }};
        Params params;
        params.Pairing = settings.Pairing;
        params.Mode = settings.Mode;
        params.Threads = settings.Threads;
        analysis = Analyse(std::move(picture), params, &progress);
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
        "                       '-' writes json, svg or dxf (--format) to standard output\n"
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
        "  -j, --threads N      use at most N threads for each picture (default: one\n"
        "                       per processor core); 1 runs everything on one thread\n"
        "  -q, --quiet          print neither the progress line nor the summary\n"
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
    } catch (const UsageError& e) {
        err << "shapetrace: " << e.what() << "\n" << kUsage << "Try 'shapetrace --help' for more information.\n";
        return 2;
    }
    if (options.Help) {
        out << HelpText() << std::flush;
        return 0;
    }
    if (options.Version) {
        out << "shapetrace " SHAPETRACE_VERSION "\n" << std::flush;
        return 0;
    }
    if (options.OutDir) {
        std::error_code ec;
        fs::create_directories(*options.OutDir, ec);
        if (ec || !fs::is_directory(*options.OutDir)) {
            err << "shapetrace: " << *options.OutDir << ": cannot create directory"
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
    settings.Threads = options.Threads;
    settings.Limits.MaxPixels = options.MaxPixels.value_or(MemoryPixelBudget());
    // Qt's messages are kept, so that each picture gets at most one line
    // of them (with --verbose).
    TMessageCapture qtMessages(TMessageCapture::Sources::Qt);
    bool failed = false;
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
        failed = true;
        err << "shapetrace: " << message << "\n" << std::flush;
    }
    return failed ? 1 : 0;
}

}  // namespace shapetrace::cli

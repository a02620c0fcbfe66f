#include "shapetrace/cli/Cli.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <ostream>
#include <system_error>
#include <vector>

#include "OutputFiles.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"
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

std::string Summary(const std::string& name, const TAnalysisContext& ctx, size_t regions, double seconds) {
    std::map<ShapeKind, int64_t> counts;
    for (const TDrawnShape& s : ctx.Shapes) ++counts[s.Kind];
    std::string text = "shapetrace: " + name + ": " + std::to_string(ctx.ImgWidth) + "x" +
                       std::to_string(ctx.ImgHeight) + ", " + Count(static_cast<int64_t>(regions), "region", "regions") +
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

bool IsBmpPath(const std::string& path) { return FormatFromPath(path) == OutputFormat::Bmp; }

// Refuses outputs that are the picture itself: the picture would be lost.
void CheckOutputsSpareThePicture(const TPictureJob& job) {
    for (const TOutput& o : job.Outputs) {
        std::error_code ec;
        if (o.Path != "-" && fs::equivalent(o.Path, job.Picture, ec))
            throw Exception("output " + o.Path + " would overwrite the picture");
    }
}

std::string TextOutput(OutputFormat format, const TAnalysisContext& ctx, const std::vector<TRegionInfo>& regions) {
    switch (format) {
        case OutputFormat::Svg: return ExportSvg(ctx, regions);
        case OutputFormat::Dxf: return ExportDxf(ctx);
        default: return ExportJson(ctx, regions);
    }
}

// The picture writers name the file they could not write: the temporary
// one here, so the error names the output instead.
void StageBitmap(TStagedOutputs& staged, const TOutput& output, const TBitmap& bitmap) {
    const std::string temp = staged.Stage(output.Path);
    try {
        if (output.Format == OutputFormat::Png)
            SaveBitmapPng(bitmap, temp);
        else
            SaveBitmapBmp24(bitmap, temp);
    } catch (const EFOpenError&) {
        throw EFOpenError(output.Path);
    }
}

void RunJob(const TPictureJob& job, std::ostream& out, std::ostream& err, bool progressAllowed, bool quiet) {
    const auto start = Clock::now();
    CheckOutputsSpareThePicture(job);

    // Decoded once: the extractor's first call gets this bitmap instead of
    // reading the file again. BMP files go through the BMP reader, so that
    // a file named .bmp must really be one.
    TBitmap picture = IsBmpPath(job.Picture) ? LoadBitmapFile(job.Picture) : LoadPictureFile(job.Picture);
    const int32_t width = picture.Width();
    const int32_t height = picture.Height();

    TProgressLine progress(err, progressAllowed && !quiet, job.Picture, int64_t{width} * height);
    TRunOptions run;
    run.Loader = [&picture](const std::string&) { return std::move(picture); };
    run.OnProgress = [&progress](const TRunProgress& p) { progress.Update(p); };
    TAnalysisContext ctx;
    const TRunResult result = RunPicture(ctx, job.Picture, width, height, run);
    progress.Clear();

    TStagedOutputs staged;
    const TOutput* toStdout = nullptr;
    for (const TOutput& o : job.Outputs) {
        switch (o.Format) {
            case OutputFormat::Json:
            case OutputFormat::Svg:
            case OutputFormat::Dxf:
                if (o.Path == "-") {
                    toStdout = &o;
                    break;
                }
                staged.StageText(o.Path, TextOutput(o.Format, ctx, result.Regions));
                break;
            case OutputFormat::Png:
            case OutputFormat::Bmp:
                StageBitmap(staged, o, ctx.ResultBitmap);
                break;
        }
    }
    staged.Commit();
    if (toStdout) {
        out << TextOutput(toStdout->Format, ctx, result.Regions);
        out.flush();
        if (!out) throw Exception("cannot write to standard output");
    }

    if (!quiet) {
        const std::chrono::duration<double> seconds = Clock::now() - start;
        err << Summary(job.Picture, ctx, result.Regions.size(), seconds.count()) << std::flush;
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
        "  -q, --quiet          print neither the progress line nor the summary\n"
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
            err << "shapetrace: cannot create directory " << *options.OutDir << "\n";
            return 1;
        }
    }

    // A single picture's errors read "shapetrace: MESSAGE"; in a batch the
    // picture is named.
    const bool named = jobs.size() > 1;
    bool failed = false;
    for (const TPictureJob& job : jobs) {
        std::string message;
        try {
            RunJob(job, out, err, progressAllowed, options.Quiet);
            continue;
        } catch (const std::bad_alloc&) {
            message = EOutOfMemory().what();
        } catch (const std::exception& e) {
            message = e.what();
        }
        failed = true;
        err << "shapetrace: " << (named ? job.Picture + ": " : "") << message << "\n" << std::flush;
    }
    return failed ? 1 : 0;
}

}  // namespace shapetrace::cli

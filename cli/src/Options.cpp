/*
 * Turns the argument list into TCliOptions and those into one job per picture. ParseOptions reads
 * from left to right and checks each value by itself; Validate then judges the combination, so the
 * order in which options are given does not matter to it. PlanJobs expects options that have
 * passed through both. Mistakes leave as UsageError, including those found by the front-end layer,
 * which AsUsage translates.
 */
#include "shapetrace/cli/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iomanip>
#include <sstream>

namespace shapetrace::cli {

namespace {

// 0.1, 12, 765: as short as it reads.
std::string FormatNumber(double value) {
    // Trailing zeros are dropped, so 765.0 reads "765". The stream's default of 6 digits would
    // show 1000000 as "1e+06"; 12 keep it plain.
    std::ostringstream out;
    out << std::setprecision(12) << value;
    return out.str();
}

// The formats that '-o -' may write to standard output; Validate refuses the others there.
bool IsTextFormat(TOutputFormat f) {
    return f == TOutputFormat::Json || f == TOutputFormat::Svg || f == TOutputFormat::Dxf;
}

// A plan the front-end layer refuses is a wrong command line.
template <typename Work>
auto AsUsage(Work&& work) {
    // RunCli catches UsageError alone around parsing and planning, so an EPlanError that was not
    // translated would pass it by. Other exceptions go through unchanged.
    try {
        return work();
    } catch (const frontend::EPlanError& e) {
        throw UsageError(e.what());
    }
}

// JSON is only provisional for standard output: a --format may still follow, so Validate sets the
// final format. Other paths get theirs from the path at once.
void AddOutput(TCliOptions& options, const std::string& path) {
    if (path == frontend::kStandardOutput) {
        options.Outputs.push_back({path, TOutputFormat::Json});
        return;
    }
    options.Outputs.push_back(AsUsage([&] { return frontend::OutputOfPath(path); }));
}

long long PositiveCount(const std::string& name, const std::string& text) {
    long long value = 0;
    // from_chars takes neither leading spaces nor a plus sign, and reports a number too large for
    // the type as an error. Comparing `end` with the end of the text refuses leftovers: "12x"
    // stops at the x, and "1e6" at the e.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0)
        throw UsageError("option " + name + " needs a positive whole number, not '" + text + "'");
    return value;
}

double PositiveSeconds(const std::string& name, const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as !(value > 0) so that "nan", which from_chars accepts, is refused as well; the
    // upper bound also stops "inf".
    if (error != std::errc() || end != text.data() + text.size() || !(value > 0) || value > 1e9)
        throw UsageError("option " + name + " needs a positive number of seconds, not '" + text + "'");
    return value;
}

// A number from `least` to `most` (a whole one when `whole`).
double NumberWithin(const std::string& name, const std::string& text, double least, double most, bool whole) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The range is tested first, so that the conversion to long long sees only values that fit;
    // "nan" fails the range test. A whole number may be written as "1e2" or "10.0", while 10.5
    // becomes 10 when converted, differs and is refused.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= least && value <= most) ||
        (whole && value != static_cast<double>(static_cast<long long>(value))))
        throw UsageError("option " + name + " needs a " + (whole ? "whole number" : "number") + " from " +
                         FormatNumber(least) + " to " + FormatNumber(most) + ", not '" + text + "'");
    return value;
}

// Changes the options as well as checking them: it fills in the default format for --out-dir and
// the final format of '-o -'.
void Validate(TCliOptions& options) {
    if (options.Help || options.Version) return;
    if (options.Pictures.empty()) throw UsageError("no picture given");

    // Zero or one once the next check has passed, which is why it can serve as a yes or no further
    // down.
    const auto toStdout = std::count_if(options.Outputs.begin(), options.Outputs.end(),
                                        [](const TOutput& o) { return o.Path == "-"; });
    if (toStdout > 1) throw UsageError("'-o -' may be given only once");

    if (options.OutDir) {
        if (!options.Outputs.empty()) throw UsageError("-o and --out-dir cannot be combined");
        if (options.OutDir->empty()) throw UsageError("empty --out-dir");
        if (options.Formats.empty()) options.Formats.push_back(TOutputFormat::Json);
        // With --out-dir the number of pictures is free and --format has its use, so the checks
        // below do not apply.
        return;
    }
    if (options.Pictures.size() > 1)
        throw UsageError("several pictures need --out-dir DIR");
    if (options.Outputs.empty()) throw UsageError("no output named (use -o FILE, -o - or --out-dir DIR)");
    if (toStdout) {
        // Without --format, standard output gets JSON (the default elsewhere too).
        if (options.Formats.size() > 1 || (!options.Formats.empty() && !IsTextFormat(options.Formats[0])))
            throw UsageError("'-o -' takes one of --format json (the default), svg or dxf");
        // Only standard output takes the --format. "-o a.dxf -o - -f svg" writes DXF to the file
        // and SVG to standard output.
        for (TOutput& o : options.Outputs)
            if (o.Path == "-") o.Format = options.Formats.empty() ? TOutputFormat::Json : options.Formats[0];
    } else if (!options.Formats.empty()) {
        throw UsageError("--format needs --out-dir DIR or '-o -'");
    }
}

}  // namespace

TCliOptions ParseOptions(const std::vector<std::string>& args) {
    TCliOptions options;
    // Set by "--"; from then on each argument is a picture, which allows names that begin with a
    // dash.
    bool onlyPictures = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" counts as a picture here, since as an output it is taken as the value of -o
        // and does not reach this test. The test for an empty argument has to precede arg[0].
        if (onlyPictures || arg == "-" || arg.empty() || arg[0] != '-') {
            options.Pictures.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPictures = true;
            continue;
        }
        // Options with a value: "-o FILE", "-oFILE", "--output FILE", "--output=FILE".
        std::string name = arg, value;
        bool hasValue = false;
        if (arg.rfind("--", 0) == 0) {
            // Split at the first '=', so "--output=a=b.svg" keeps "a=b.svg" as its value.
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                hasValue = true;
            }
        } else if (arg.size() > 2) {
            // "-j4" becomes -j with the value 4. For the same reason short switches cannot be
            // joined: "-qv" is -q with the value "v", which noValue refuses.
            name = arg.substr(0, 2);
            value = arg.substr(2);
            hasValue = true;
        }
        const auto takeValue = [&]() -> std::string {
            if (hasValue) return value;
            if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
            // Moves the loop on past the value, so it may be called only once per option. The next
            // argument is taken even if it begins with a dash, which is what makes "-o -" work.
            return args[++i];
        };
        const auto noValue = [&]() {
            if (hasValue) throw UsageError("option " + name + " takes no value");
        };

        if (name == "-o" || name == "--output") {
            AddOutput(options, takeValue());
        } else if (name == "-d" || name == "--out-dir") {
            if (options.OutDir) throw UsageError("--out-dir may be given only once");
            options.OutDir = takeValue();
        } else if (name == "-f" || name == "--format") {
            const std::string list = takeValue();
            // Repeated --format options add to one list, unlike --mode or --threads, where the
            // last one given holds.
            AsUsage([&] { frontend::AddFormats(options.Formats, list); });
        } else if (name == "--max-pixels") {
            options.MaxPixels = PositiveCount(name, takeValue());
        } else if (name == "-j" || name == "--threads") {
            const long long threads = PositiveCount(name, takeValue());
            // Tested before the value is narrowed to 32 bits, so that a huge number is refused
            // instead of wrapping round.
            if (threads > kMaxThreads) throw UsageError("option " + name + " takes at most " + std::to_string(kMaxThreads));
            options.Threads = static_cast<int32_t>(threads);
        } else if (name == "--time-limit") {
            options.TimeLimit = PositiveSeconds(name, takeValue());
        } else if (name == "--pairing") {
            const std::string mode = takeValue();
            if (mode == "all")
                options.Pairing = TPairingMode::All;
            else if (mode == "local")
                options.Pairing = TPairingMode::Local;
            else
                throw UsageError("--pairing takes all or local, not '" + mode + "'");
        } else if (name == "--mode") {
            const std::string mode = takeValue();
            if (mode == "standard")
                options.Mode = TAnalysisMode::Standard;
            else if (mode == "clean")
                options.Mode = TAnalysisMode::Clean;
            else
                throw UsageError("--mode takes standard or clean, not '" + mode + "'");
        } else if (name == "--speck-size") {
            // The range check and the demand for a whole number make the conversion to int32_t
            // exact.
            options.Clean.SpeckSize = static_cast<int32_t>(
                NumberWithin(name, takeValue(), TCleanParams::kMinSpeckSize, TCleanParams::kMaxSpeckSize, true));
        } else if (name == "--shortest-line") {
            options.Clean.ShortestLine =
                NumberWithin(name, takeValue(), TCleanParams::kMinShortestLine, TCleanParams::kMaxShortestLine, false);
        } else if (name == "--straightness") {
            options.Clean.Straightness =
                NumberWithin(name, takeValue(), TCleanParams::kMinStraightness, TCleanParams::kMaxStraightness, false);
        } else if (name == "--colour-distance") {
            options.Clean.ColourDistance =
                NumberWithin(name, takeValue(), TCleanParams::kMinColourDistance, TCleanParams::kMaxColourDistance, false);
        } else if (name == "--text") {
            const std::string text = takeValue();
            if (text == "boxes")
                options.Clean.Text = TTextMode::Boxes;
            else if (text == "read")
                options.Clean.Text = TTextMode::Read;
            else if (text == "strokes")
                options.Clean.Text = TTextMode::Strokes;
            else
                throw UsageError("--text takes boxes, read or strokes, not '" + text + "'");
        } else if (name == "--colours") {
            const std::string scheme = takeValue();
            if (scheme == "kind")
                options.Colours = TColourScheme::Kind;
            else if (scheme == "picture")
                options.Colours = TColourScheme::Picture;
            else
                throw UsageError("--colours takes kind or picture, not '" + scheme + "'");
        } else if (name == "-q" || name == "--quiet") {
            noValue();
            options.Quiet = true;
        } else if (name == "-v" || name == "--verbose") {
            noValue();
            options.Verbose = true;
        } else if (name == "-h" || name == "--help") {
            noValue();
            options.Help = true;
        } else if (name == "-V" || name == "--version") {
            noValue();
            options.Version = true;
        } else {
            throw UsageError("unknown option " + name);
        }
    }
    // Runs only after the last argument. --help lifts its checks, but an unknown option beside
    // --help has already been refused above.
    Validate(options);
    return options;
}

std::vector<TPictureJob> PlanJobs(const TCliOptions& options) {
    return AsUsage([&] {
        std::vector<TPictureJob> jobs;
        if (options.OutDir) {
            jobs = frontend::PlanBatch(options.Pictures, *options.OutDir, options.Formats);
        } else {
            // Each picture would get the same output paths; that is fine because Validate lets
            // only one picture through without --out-dir.
            for (const std::string& picture : options.Pictures) jobs.push_back({picture, options.Outputs});
        }
        // Needs the complete list, since it compares the outputs of one job with the pictures of
        // the others.
        frontend::CheckOutputsSpareOtherPictures(jobs);
        return jobs;
    });
}

}  // namespace shapetrace::cli

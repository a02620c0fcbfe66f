#pragma once
// The command line of shapetrace: parsing and the output plan of each picture.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shapetrace/Export.h"

namespace shapetrace::cli {

// The output formats are those of the writers (shapetrace/Export.h).
using shapetrace::FormatFromName;
using shapetrace::FormatFromPath;
using shapetrace::FormatName;
using shapetrace::OutputFormat;

// A wrong command line; the message says what is wrong (exit status 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most threads --threads accepts.
constexpr long long kMaxThreads = 1024;

struct TOutput {
    std::string Path;  // "-" = standard output
    OutputFormat Format = OutputFormat::Json;
    friend bool operator==(const TOutput&, const TOutput&) = default;
};

struct TCliOptions {
    std::vector<std::string> Pictures;
    std::vector<TOutput> Outputs;             // -o, in the given order
    std::optional<std::string> OutDir;        // --out-dir
    std::vector<OutputFormat> Formats;        // --format, without repeats
    std::optional<long long> MaxPixels;       // --max-pixels
    PairingMode Pairing = PairingMode::All;   // --pairing all|local
    AnalysisMode Mode = AnalysisMode::Standard;  // --mode standard|clean
    int32_t Threads = 0;                      // --threads N (0 = one per core)
    bool Quiet = false;
    bool Verbose = false;
    bool Help = false;
    bool Version = false;
    std::optional<double> TimeLimit;          // --time-limit SECONDS, per picture
};

// The text of a time limit in seconds as the tool shows it ("2.5", "30").
std::string SecondsText(double seconds);

// Parses the arguments (without the program name). Raises UsageError for
// unknown options, missing values, unknown formats and combinations that
// make no sense, and when no output is named. --help and --version need
// nothing else.
TCliOptions ParseOptions(const std::vector<std::string>& args);

struct TPictureJob {
    std::string Picture;
    std::vector<TOutput> Outputs;
    friend bool operator==(const TPictureJob&, const TPictureJob&) = default;
};

// What each picture writes: the -o outputs, or DIR/NAME.EXT for every
// --format with --out-dir (NAME = the picture's file name without its
// extension). Two pictures of the same NAME would overwrite each other's
// results: that is a UsageError naming both.
std::vector<TPictureJob> PlanJobs(const TCliOptions& options);

}  // namespace shapetrace::cli

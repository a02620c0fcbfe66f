#pragma once
// The command line of shapetrace: parsing and the output plan of each picture.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shapetrace/Export.h"
#include "shapetrace/Shapetrace.h"
#include "shapetrace/frontend/Jobs.h"

namespace shapetrace::cli {

using frontend::kMaxThreads;
using frontend::TOutput;
using frontend::TPictureJob;

// A wrong command line; the message says what is wrong (exit status 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCliOptions {
    std::vector<std::string> Pictures;
    std::vector<TOutput> Outputs;             // -o, in the given order
    std::optional<std::string> OutDir;        // --out-dir
    std::vector<TOutputFormat> Formats;        // --format, without repeats
    std::optional<long long> MaxPixels;       // --max-pixels
    TPairingMode Pairing = TPairingMode::All;   // --pairing all|local
    TAnalysisMode Mode = TAnalysisMode::Standard;  // --mode standard|clean
    // --speck-size N, --shortest-line PX, --straightness PX, --colour-distance D
    TCleanParams Clean;
    TColourScheme Colours = TColourScheme::Kind;   // --colours kind|picture
    int32_t Threads = 0;                      // --threads N (0 = one per core)
    bool Quiet = false;
    bool Verbose = false;
    bool Help = false;
    bool Version = false;
    std::optional<double> TimeLimit;          // --time-limit SECONDS, per picture
};

// Parses the arguments (without the program name). Raises UsageError for
// unknown options, missing values, unknown formats and combinations that
// make no sense, and when no output is named. --help and --version need
// nothing else.
TCliOptions ParseOptions(const std::vector<std::string>& args);

// What each picture writes: the -o outputs, or DIR/NAME.EXT for every
// --format with --out-dir (frontend::PlanBatch). Two pictures of the same
// NAME would overwrite each other's results, and a picture's output that
// is another picture of the batch would replace it before it is read:
// both are UsageErrors naming the pictures.
std::vector<TPictureJob> PlanJobs(const TCliOptions& options);

}  // namespace shapetrace::cli

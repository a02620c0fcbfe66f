#pragma once
// The plan of a run: which pictures write which outputs in which formats,
// and the outputs refused before anything is read or written.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "shapetrace/Export.h"

namespace shapetrace::frontend {

// A plan that cannot be carried out; the message says why (the tool's exit
// status 2, Python's ValueError).
class EPlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most threads a run may be asked for (the tool's --threads, Python's threads=).
constexpr long long kMaxThreads = 1024;

// The name of standard output as an output path.
inline const std::string kStandardOutput = "-";

struct TOutput {
    std::string Path;  // kStandardOutput = standard output
    TOutputFormat Format = TOutputFormat::Json;
    friend bool operator==(const TOutput&, const TOutput&) = default;
};

struct TPictureJob {
    std::string Picture;
    std::vector<TOutput> Outputs;
    friend bool operator==(const TPictureJob&, const TPictureJob&) = default;
};

// The format of a name ("json", "SVG", ...). EPlanError for another name.
TOutputFormat FormatOfName(const std::string& name);
// Adds the formats of a comma-separated list that formats does not hold yet.
void AddFormats(std::vector<TOutputFormat>& formats, const std::string& list);
// An output file in the format of its extension (any letter case).
// EPlanError for an empty name or an extension of no output format.
TOutput OutputOfPath(const std::string& path);

// The batch: for each picture DIR/NAME.EXT in every format (NAME = the
// picture's file name without its extension). EPlanError naming both
// pictures when two would write the same files, naming the picture when it
// has no file name.
std::vector<TPictureJob> PlanBatch(const std::vector<std::string>& pictures, const std::string& outDir,
                                   const std::vector<TOutputFormat>& formats);

// EFOpenError for an output that is the picture itself (it would be lost).
void CheckOutputsSpareThePicture(const TPictureJob& job);
// EPlanError when a picture's output is another picture of the batch (the
// same file, a symbolic or a hard link to it): writing it would replace
// that picture before it is read.
void CheckOutputsSpareOtherPictures(const std::vector<TPictureJob>& jobs);
// EFOpenError for a picture output whose format cannot hold a picture of
// width x height.
void CheckOutputsFitThePicture(const TPictureJob& job, int32_t width, int32_t height);

}  // namespace shapetrace::frontend

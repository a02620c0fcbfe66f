/*
 * Turns format lists and file paths into picture jobs, and refuses jobs that would clash or lose a
 * picture. Formats come from a list or from a path's ending; PlanBatch then gives every picture
 * one output per format. The checks take finished jobs: two compare files on disk, so they have to
 * run before the outputs are written, and the last one needs the picture's width and height. Each
 * problem is raised as an exception that names the file or format concerned.
 */
#include "shapetrace/frontend/Jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <compare>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"

namespace shapetrace::frontend {

namespace fs = std::filesystem;

TOutputFormat FormatOfName(const std::string& name) {
    if (const auto format = FormatFromName(name)) return *format;
    throw EPlanError("unknown format '" + name + "' (use json, svg, dxf, png or bmp)");
}

// Appends the formats of a comma-separated list, skipping those already there. "svg,png,svg" has
// commas at 3 and 7, so names start at 0, 4 and 8, and svg is added once. When a name is unknown,
// the formats before it have already been added.
void AddFormats(std::vector<TOutputFormat>& formats, const std::string& list) {
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const TOutputFormat format =
            FormatOfName(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

TOutput OutputOfPath(const std::string& path) {
    if (path.empty()) throw EPlanError("empty output file name");
    const auto format = FormatFromPath(path);
    if (!format) throw EPlanError("cannot tell the format of '" + path + "' (use .json, .svg, .dxf, .png or .bmp)");
    return {path, *format};
}

std::vector<TPictureJob> PlanBatch(const std::vector<std::string>& pictures, const std::string& outDir,
                                   const std::vector<TOutputFormat>& formats) {
    if (outDir.empty()) throw EPlanError("empty --out-dir");
    std::vector<TPictureJob> jobs;
    std::map<std::string, std::string> pictureOfName;
    for (const std::string& picture : pictures) {
        const std::string name = fs::path(picture).stem().string();
        if (name.empty()) throw EPlanError("'" + picture + "' has no file name to name its results by");
        // Results are named by the stem alone, so a/x.png and b/x.bmp clash on "x", and so does
        // one picture given twice.
        const auto [it, fresh] = pictureOfName.emplace(name, picture);
        if (!fresh)
            throw EPlanError("'" + it->second + "' and '" + picture + "' would both be written as " +
                             (fs::path(outDir) / name).string() + ".*");
        TPictureJob job{picture, {}};
        for (TOutputFormat f : formats) job.Outputs.push_back({(fs::path(outDir) / (name + "." + FormatName(f))).string(), f});
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void CheckOutputsSpareThePicture(const TPictureJob& job) {
    for (const TOutput& o : job.Outputs) {
        std::error_code ec;
        // With ec given, equivalent returns false instead of throwing when the output does not
        // exist yet. An existing link to the picture counts as the picture.
        if (o.Path != kStandardOutput && fs::equivalent(o.Path, job.Picture, ec))
            throw EFOpenError(o.Path, "it is the picture itself, which would be lost");
    }
}

// Compares device and inode rather than path text, so that another spelling of a path or a link to
// a picture is still recognised. A single job has no other picture to harm.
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
    // Every picture is recorded before any output is compared, since a job may write over a
    // picture that comes later in the list. The map points into jobs, which stays unchanged
    // meanwhile.
    for (const TPictureJob& job : jobs)
        if (const auto id = idOf(job.Picture)) pictures.emplace(*id, &job.Picture);
    for (const TPictureJob& job : jobs)
        for (const TOutput& o : job.Outputs) {
            if (o.Path == kStandardOutput) continue;
            const auto id = idOf(o.Path);
            // An output that cannot be looked up, usually because it is yet to be created, matches
            // no picture.
            if (!id) continue;
            const auto other = pictures.find(*id);
            // A job's own picture is left to CheckOutputsSpareThePicture.
            if (other != pictures.end() && *other->second != job.Picture)
                throw EPlanError("'" + job.Picture + "' would write " + o.Path + " over the picture '" +
                                 *other->second + "'");
        }
}

void CheckOutputsFitThePicture(const TPictureJob& job, int32_t width, int32_t height) {
    for (const TOutput& o : job.Outputs) {
        if (o.Format != TOutputFormat::Png && o.Format != TOutputFormat::Bmp) continue;
        const std::string problem = BitmapWriteProblem(
            width, height, o.Format == TOutputFormat::Png ? TBitmapFileFormat::Png : TBitmapFileFormat::Bmp);
        // A non-empty text from BitmapWriteProblem is the reason the format cannot hold this size.
        if (!problem.empty()) throw EFormatCannotHold(o.Path, problem);
    }
}

}  // namespace shapetrace::frontend

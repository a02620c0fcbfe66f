#pragma once
// analyse() and the plan of a batch for Python.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Results.h"
#include "shapetrace/frontend/ProgressText.h"
#include "shapetrace/Shapetrace.h"

namespace shapetrace::python {

namespace py = pybind11;

// The figures of the command-line tool's progress line.
struct ProgressReport {
    int32_t Regions = 0;        // regions taken so far
    int64_t PixelsDone = 0;     // their pixels
    int64_t PixelsTotal = 0;    // the picture's pixels
    int64_t Percent = 0;        // PixelsDone in percent of PixelsTotal, rounded down
    std::optional<int32_t> SearchRegion;  // the region whose pair search reported, if any
    std::optional<int> SearchPercent;     // how far that region's pair searches have got
    int32_t RegionsDrawn = 0;             // regions after the first analysed and drawn
    double Overall = 0.0;                 // share of the whole run done, 0 to 1
    int OverallPercent = 0;               // Overall in percent, rounded down
    std::optional<double> SecondsLeft;    // estimated time left, once it can be told
    std::string Line;                     // the tool's text

    static ProgressReport Of(const TRunProgress& p) {
        ProgressReport r;
        r.Regions = p.Region + 1;
        r.PixelsDone = p.PixelsDone;
        r.PixelsTotal = p.PixelsTotal;
        r.Percent = p.PixelsTotal > 0 ? p.PixelsDone * 100 / p.PixelsTotal : 100;
        if (p.SearchRegion >= 0) {
            r.SearchRegion = p.SearchRegion;
            r.SearchPercent = static_cast<int>(p.SearchShare * 100);
        }
        r.RegionsDrawn = p.RegionsDrawn;
        r.Overall = p.Overall;
        r.OverallPercent = shapetrace::OverallPercent(p);
        if (p.SecondsLeft >= 0) r.SecondsLeft = p.SecondsLeft;
        r.Line = ProgressText(p);
        return r;
    }
    // "37% done, 8 s left, 3 regions drawn, pair search 40%", as the tool shows it.
    const std::string& Text() const { return Line; }
};

// The clean mode's keywords of analyse(), each None or a value.
struct TCleanKeywords {
    py::object SpeckSize, ShortestLine, Straightness, ColourDistance, Text;
};

// Analyses a picture (a path or an array) with the keywords of analyse().
Result AnalysePicture(const py::object& picture, const py::object& threads, const py::object& progress,
                      const std::string& pairing, const py::object& maxPixels, const py::object& timeLimit,
                      const std::string& mode, const std::string& colours, const TCleanKeywords& clean);

// The command-line tool's plan of a batch: for each picture, its outputs
// DIR/NAME.EXT in the formats of the list. Raises ValueError with the
// tool's text for a wrong list, two pictures of one NAME, or an output that
// is another picture of the batch.
std::vector<std::pair<py::bytes, std::vector<py::bytes>>> PlanBatch(const std::vector<std::string>& pictures,
                                                                   const std::string& outDir,
                                                                   const std::string& formats);

}  // namespace shapetrace::python

// shapetrace._shapetrace: the library interface (Shapetrace.h) for Python.
// The package shapetrace (python/shapetrace/__init__.py) re-exports it.
// Conversions.h turns Python's values into the library's, Errors.h the
// library's failures into Python's, Results.h and Run.h hold what is bound here.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>

#include "Errors.h"
#include "Results.h"
#include "Run.h"
#include "shapetrace/frontend/Process.h"
#include "shapetrace/TemporaryFile.h"
#include "shapetrace/frontend/Texts.h"

namespace py = pybind11;

// Sets up the extension when Python imports it and ties Python names to the library's results and
// functions. The order matters: the process is prepared first, then the exception is made, as
// RaiseFailure raises it through the shared errorType, and the classes are registered before the
// functions, so that pybind11 can write Python names into the functions' signatures. A call of
// analyse hands its values to AnalysePicture, and the run's outcome is read through Result. No
// binding here releases the GIL by itself; code that runs long has to do so inside, as WithoutGil
// does.
PYBIND11_MODULE(_shapetrace, m) {
    using namespace shapetrace;
    using namespace shapetrace::python;
    m.doc() = "The compiled part of the shapetrace package; use the package itself (import shapetrace).";
    frontend::PrepareProcess();

    // errorType is null until this line, so nothing that may end in RaiseFailure can run earlier.
    // The base is Exception: a handler for shapetrace.Error does not catch the OSError of a
    // missing file or the ValueError of a bad argument.
    errorType = PyErr_NewExceptionWithDoc(
        "shapetrace.Error",
        "An error of the analysis itself: a picture file that cannot be decoded (damaged, truncated,\n"
        "of another format, too large), a buffer that cannot be had, a run that runs out of its lists.\n"
        "The text is the command-line tool's: 'PICTURE: MESSAGE[: REASON]'.",
        PyExc_Exception, nullptr);
    // Null means that Python has already set an exception; throwing it makes the import fail
    // instead of leaving a module without its error type.
    if (!errorType) throw py::error_already_set();
    // The handle only borrows, and the module takes a reference of its own. The one from the
    // creation stays with errorType, so the type outlives a deletion of the module's attribute.
    m.attr("Error") = py::handle(errorType);

    // Without a py::init Python code cannot make one, and the fields are read-only. The Python
    // names are the strings here, so a C++ member can be renamed without touching callers.
    // __repr__ wraps the text of __str__: "37% done" becomes "<shapetrace.Progress 37% done>".
    py::class_<ProgressReport>(m, "Progress",
                               "How far a run has got: the figures of the command-line tool's progress line.\n"
                               "str() gives the line's text, e.g. '37% done, 8 s left, 3 regions drawn, pair search 40%'.")
        .def_readonly("regions", &ProgressReport::Regions, "Regions taken so far.")
        .def_readonly("pixels_done", &ProgressReport::PixelsDone, "Pixels of the regions taken so far.")
        .def_readonly("pixels_total", &ProgressReport::PixelsTotal, "Pixels of the picture.")
        .def_readonly("percent", &ProgressReport::Percent, "pixels_done in percent of pixels_total, rounded down.")
        .def_readonly("search_region", &ProgressReport::SearchRegion,
                      "The region whose long pair search reported last, or None.")
        .def_readonly("search_percent", &ProgressReport::SearchPercent,
                      "How far that region's pair searches have got, in percent (never goes back), or None.")
        .def_readonly("regions_drawn", &ProgressReport::RegionsDrawn,
                      "Regions after the first that are analysed and drawn.")
        .def_readonly("overall", &ProgressReport::Overall,
                      "Share of the whole run done, 0 to 1: never goes back, 1 once every region is drawn.")
        .def_readonly("overall_percent", &ProgressReport::OverallPercent,
                      "overall in percent, rounded down (100 only when everything is done).")
        .def_readonly("seconds_left", &ProgressReport::SecondsLeft,
                      "Estimated seconds left (never goes up), or None while too little is done to tell.")
        .def("__str__", &ProgressReport::Text)
        .def("__repr__", [](const ProgressReport& p) { return "<shapetrace.Progress " + p.Text() + ">"; });

    // Like Progress, made only on the C++ side and read-only in Python.
    py::class_<Region>(m, "Region", "A colour class of the picture, as the JSON output lists it.")
        .def_readonly("seed", &Region::Seed, "(x, y) of the region's first pixel in row-major order.")
        .def_readonly("color", &Region::Color, "The seed's colour as '#rrggbb'.")
        .def_readonly("threshold", &Region::Threshold, "Largest colour distance from the seed colour taken in.")
        .def_readonly("pixels", &Region::Pixels, "Pixels the region took.")
        .def("__repr__", &Region::Repr);

    // One class serves every kind of shape, so a reader looks at kind first and then at the fields
    // that go with it; those that do not apply are None, or an empty list for points. The region
    // attribute is bound to RegionIndex, a number and not a Region object.
    py::class_<Shape>(m, "Shape", "A drawn shape, as the JSON output lists it.")
        .def_readonly("region", &Shape::RegionIndex, "Index of the region whose analysis drew it.")
        .def_readonly("kind", &Shape::Kind,
                      "'segment', 'line', 'quad', 'triangle', 'circle', or from the clean mode 'ellipse', 'arc',\n"
                      "'curve' or 'polyline'.")
        .def_readonly("points", &Shape::Points,
                      "[(x, y), ...]: both ends, or the corners in outline order (whole pixels); a polyline's\n"
                      "points, or a curve's start and then two control points and the end of each cubic piece\n"
                      "(floats); [] for circles, ellipses and arcs.")
        .def_readonly("center", &Shape::Center, "(x, y) of a circle's, ellipse's or arc's centre, else None.")
        .def_readonly("radius", &Shape::Radius, "The radius of a circle, an arc or a rounded quad's corners, else None.")
        .def_readonly("axes", &Shape::Axes, "An ellipse's semi-axes (along its angle, across it), else None.")
        .def_readonly("angle", &Shape::Angle, "An ellipse's turn in degrees (from +x toward +y), else None.")
        .def_readonly("angles", &Shape::Angles, "An arc's start and end angle in degrees, else None.")
        .def_readonly("closed", &Shape::Closed, "Whether a polyline is closed; None for other kinds.")
        .def_readonly("words", &Shape::Words, "The words read in a text block; None for other kinds.")
        .def_readonly("dashed", &Shape::Dashed, "Whether the shape was drawn in dashes or dots.")
        .def("__repr__", &Shape::Repr);

    // The properties are worked out at each access, so code that loops should keep the list from
    // regions or shapes in a variable. pairing and mode name one value and give the other word for
    // anything else: a new TPairingMode would read as 'all' and a new TAnalysisMode as 'standard'
    // until a case is added. The three text encoders differ only in the format given to Encode.
    // save takes its paths as a tuple, which pybind11/stl.h turns into a vector.
    py::class_<Result>(m, "Result", "What analyse() found in a picture.")
        .def_property_readonly("width", [](const Result& r) { return r.Get().Width; }, "The picture's width in pixels.")
        .def_property_readonly("height", [](const Result& r) { return r.Get().Height; }, "The picture's height in pixels.")
        .def_property_readonly(
            "pairing", [](const Result& r) { return r.Get().Pairing == TPairingMode::Local ? "local" : "all"; },
            "How the run paired points: 'all' or 'local'.")
        .def_property_readonly(
            "mode", [](const Result& r) { return r.Get().Mode == TAnalysisMode::Clean ? "clean" : "standard"; },
            "Which analysis made it: 'standard' or 'clean'.")
        .def_property_readonly("regions", &Result::Regions,
                               "Every region the run took, in order (list of Region); region 0 is never analysed.")
        .def_property_readonly("shapes", &Result::Shapes, "Every shape drawn, in drawing order (list of Shape).")
        .def("drawing", &Result::Drawing,
             "The result drawing (the shapes on white) as a new (height, width, 3) uint8 RGB array.")
        .def(
            "to_json", [](const Result& r) { return r.Encode(TOutputFormat::Json); },
            "The JSON data the command-line tool writes, byte for byte once encoded.")
        .def(
            "to_svg", [](const Result& r) { return r.Encode(TOutputFormat::Svg); },
            "The SVG picture the command-line tool writes, byte for byte once encoded.")
        .def(
            "to_dxf", [](const Result& r) { return r.Encode(TOutputFormat::Dxf); },
            "The DXF drawing the command-line tool writes, byte for byte once encoded.")
        .def(
            "to_bytes", &Result::ToBytes,
            py::arg("format"), "The file the command-line tool writes in format 'json', 'svg', 'dxf', 'png' or 'bmp'.")
        .def(
            "save", [](const Result& r, const py::args& paths) { r.Save(paths.cast<std::vector<py::object>>()); },
            "save(*paths)\n\n"
            "Writes the result to every path, in the format of its extension (.json, .svg, .dxf, .png,\n"
            ".bmp), as the command-line tool does: each file goes to a temporary file next to it and is\n"
            "renamed into place once all are written, so either every file is replaced or none.\n"
            "Raises ValueError for an unknown extension and OSError when a file cannot be written.")
        .def("__repr__", &Result::Repr);

    // py::arg entries match the lambda's parameters by position, not by name: swapping speck_size
    // and shortest_line in one list alone still compiles and gives each the other's value.
    // Parameters taken as py::object accept any Python value here, so that later checks can name
    // the keyword; pairing, mode and colours are std::string, so pybind11 itself refuses a number
    // or None with a TypeError.
    m.def(
        "analyse",
        [](const py::object& picture, const py::object& threads, const py::object& progress, const std::string& pairing,
           const py::object& maxPixels, const py::object& timeLimit, const std::string& mode, const std::string& colours,
           py::object speckSize, py::object shortestLine, py::object straightness, py::object colourDistance,
           py::object text) {
            // The braces fill the last argument by position too, and its five values share one
            // type, so the compiler does not notice a wrong order. They are moved because the
            // lambda owns them by value.
            return AnalysePicture(picture, threads, progress, pairing, maxPixels, timeLimit, mode, colours,
                                  {std::move(speckSize), std::move(shortestLine), std::move(straightness),
                                   std::move(colourDistance), std::move(text)});
        },
        py::arg("picture"), py::kw_only(), py::arg("threads") = py::none(), py::arg("progress") = py::none(),
        py::arg("pairing") = "all", py::arg("max_pixels") = py::none(), py::arg("time_limit") = py::none(),
        py::arg("mode") = "standard", py::arg("colours") = "kind", py::arg("speck_size") = py::none(),
        py::arg("shortest_line") = py::none(), py::arg("straightness") = py::none(),
        py::arg("colour_distance") = py::none(), py::arg("text") = py::none(), "Analyses a picture; see shapetrace.analyse.");
    // Asked anew at each call; the answer is not kept here.
    m.def("can_read_words", &shapetrace::CanReadWords,
          "Whether text='read' can read words: built with Tesseract and its English data found.");
    // FsBytes lets the folder be a str, bytes or os.PathLike, and raises ValueError for a null
    // byte in it.
    m.def(
        "_remove_stale_temporaries",
        [](const py::object& folder) { return TTemporaryFile::RemoveStale(FsBytes(folder)); }, py::arg("folder"),
        "Removes the temporaries a killed run left in folder; returns how many.");
    // Bound directly, so PlanBatch gets the arguments as pybind11 converts them to its parameter
    // types.
    m.def("_plan_batch", &PlanBatch, py::arg("pictures"), py::arg("out_dir"), py::arg("formats"),
          "The command-line tool's plan of a batch: [(picture, [output, ...]), ...] as bytes.");
    m.def(
        "_summary",
        [](const py::object& picture, const Result& result, double seconds) {
            std::string line = frontend::SummaryLine(FsBytes(picture), result.Get(), seconds);
            // Relies on SummaryLine ending its text with a newline; if that changed, this would
            // cut off the last real character.
            line.pop_back();  // the newline
            return FsText(line);
        },
        py::arg("picture"), py::arg("result"), py::arg("seconds"),
        "The command-line tool's summary line of an analysed picture, without its newline.");
    // A null character does not reach Printable, as FsBytes raises ValueError for it; a newline or
    // an escape character does.
    m.def(
        "_printable", [](const py::object& text) { return FsText(frontend::Printable(FsBytes(text))); },
        py::arg("text"), "The text with its control characters escaped, as the command-line tool prints names.");
}

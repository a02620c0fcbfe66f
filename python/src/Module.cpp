// shapetrace._shapetrace: the library interface (Shapetrace.h) for Python.
// The package shapetrace (python/shapetrace/__init__.py) re-exports it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "shapetrace/ErrorText.h"
#include "shapetrace/ProgressText.h"
#include "shapetrace/Shapetrace.h"
#include "shapetrace/TemporaryFile.h"
#include "shapetrace/cli/Options.h"

namespace py = pybind11;

namespace shapetrace::python {

namespace {

// shapetrace.Error, made when the module is imported; the module keeps a
// reference for as long as the interpreter lives.
PyObject* errorType = nullptr;

// How often a waiting analyse() looks at signals and hands on progress.
constexpr std::chrono::milliseconds kTick{100};

// Text from the system's bytes (file names), as os.fsdecode makes it.
py::str FsText(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// The system's bytes of a str, bytes or os.PathLike, as os.fsencode makes them.
std::string FsBytes(const py::handle& path) {
    std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
    return bytes;
}

[[noreturn]] void Raise(PyObject* type, const std::string& message) {
    PyErr_SetObject(type, FsText(message).ptr());
    throw py::error_already_set();
}

// The error number whose text is reason ("No such file or directory"), or 0.
int ErrnoOfReason(const std::string& reason) {
    for (int error = 1; error < 200; ++error)
        if (std::system_category().message(error) == reason) return error;
    return 0;
}

// An OSError of the subclass of the reason's error number (FileNotFoundError,
// PermissionError, ...) with errno set, whose text is the tool's message.
[[noreturn]] void RaiseOSError(const EFOpenError& error) {
    const py::str text = FsText(ErrorLine({}, error));
    const int number = ErrnoOfReason(error.Reason());
    if (number == 0) Raise(PyExc_OSError, ErrorLine({}, error));
    // OSError(errno, ...) picks the subclass; made from the text alone,
    // with errno set afterwards, its str() is the text.
    const py::handle type = py::type::handle_of(py::reinterpret_borrow<py::object>(PyExc_OSError)(number, text));
    py::object instance = type(text);
    instance.attr("errno") = number;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
    throw py::error_already_set();
}

// Raises the Python exception of a failure of the library: OSError for a
// file that cannot be opened or written, KeyboardInterrupt for a stopped
// run, shapetrace.Error for the rest, with the command-line tool's text
// ("PICTURE: MESSAGE[: REASON]"; without a picture, the message alone).
[[noreturn]] void RaiseFailure(std::exception_ptr failure, const std::string& picture) {
    const auto text = [&picture](const std::exception& e) {
        return picture.empty() ? ErrorText(e) : ErrorLine(picture, e);
    };
    try {
        std::rethrow_exception(failure);
    } catch (const py::error_already_set&) {
        throw;
    } catch (const ECancelled&) {
        Raise(PyExc_KeyboardInterrupt, "");
    } catch (const EFOpenError& e) {
        RaiseOSError(e);
    } catch (const std::bad_alloc&) {
        Raise(errorType, text(EOutOfMemory()));
    } catch (const std::exception& e) {
        Raise(errorType, text(e));
    }
    Raise(errorType, picture + ": unknown error");
}

// Runs work with the GIL released and turns its failures into Python's.
// The GIL is taken back by a plain call, never in a destructor: a thread
// that takes it while the interpreter shuts down is ended by unwinding its
// stack, which a destructor must not start.
template <typename Work>
auto WithoutGil(const std::string& picture, Work&& work) {
    using R = decltype(work());
    std::exception_ptr failure;
    PyThreadState* thread = PyEval_SaveThread();
    if constexpr (std::is_void_v<R>) {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        PyEval_RestoreThread(thread);
        if (failure) RaiseFailure(failure, picture);
    } else {
        std::optional<R> result;
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        PyEval_RestoreThread(thread);
        if (failure) RaiseFailure(failure, picture);
        return std::move(*result);
    }
}

// ---------------------------------------------------------------- pictures

// The picture of a uint8 array (H, W) grey, (H, W, 3) RGB or (H, W, 4) RGBA.
TBitmap BitmapOfArray(const py::handle& object, long long maxPixels) {
    // Without NumPy in this interpreter nothing can be an array.
    const auto numpy = py::reinterpret_steal<py::object>(PyImport_ImportModule("numpy"));
    if (!numpy) PyErr_Clear();
    if (!numpy || !py::isinstance(object, numpy.attr("ndarray")))
        throw py::type_error("picture must be a file path (str, bytes, os.PathLike) or a NumPy array, not " +
                             py::str(py::type::of(object).attr("__name__")).cast<std::string>());
    const auto array = py::reinterpret_borrow<py::array>(object);
    const std::string shape = py::str(object.attr("shape")).cast<std::string>();
    // By kind and size: a uint8 dtype with metadata is another dtype object.
    if (array.dtype().kind() != 'u' || array.dtype().itemsize() != 1)
        throw py::value_error("picture array must have dtype uint8, not " + py::str(array.dtype()).cast<std::string>());
    const py::ssize_t channels = array.ndim() == 3 ? array.shape(2) : 1;
    if (array.ndim() < 2 || array.ndim() > 3 || (array.ndim() == 3 && channels != 3 && channels != 4))
        throw py::value_error("picture array must have shape (H, W), (H, W, 3) or (H, W, 4), not " + shape);
    const py::ssize_t height = array.shape(0), width = array.shape(1);
    if (height > maxPixels || width > maxPixels || height * width > maxPixels)
        throw py::value_error("picture array of shape " + shape + " has more than " + std::to_string(maxPixels) +
                              " pixels");
    // A C-ordered view, copied only when the array is not C-ordered already.
    const auto pixels = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(object);
    if (!pixels) throw py::error_already_set();
    const uint8_t* data = pixels.data();
    return WithoutGil({}, [&] {
        TBitmap bitmap(static_cast<int32_t>(width), static_cast<int32_t>(height));
        std::vector<TColor>& out = bitmap.Pixels();
        for (size_t i = 0; i < out.size(); ++i) {
            const uint8_t* p = data + i * static_cast<size_t>(channels);
            out[i] = channels == 1 ? RGBColor(p[0], p[0], p[0]) : RGBColor(p[0], p[1], p[2]);
        }
        return bitmap;
    });
}

// The picture loader takes the decoders' messages (Qt's message handler and
// the C library's stderr stream) for the whole process while it reads, one
// capture at a time: loads from several Python threads take turns.
std::mutex& LoadMutex() {
    static std::mutex mutex;
    return mutex;
}

bool IsPath(const py::handle& object) {
    return py::isinstance<py::str>(object) || py::isinstance<py::bytes>(object) || py::hasattr(object, "__fspath__");
}

// ---------------------------------------------------------------- progress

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

// When a run's time is up, and the limit it came from.
struct TDeadline {
    std::chrono::steady_clock::time_point At;
    double Seconds = 0;
};

// What the analysis thread and the waiting caller share.
struct RunState {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Done = false;
    std::optional<TRunProgress> Latest;  // a report not yet handed on
    Analysis Result;
    std::exception_ptr Failure;
};

// Analyses the picture (given up once its colours are read) on a thread of
// its own while the caller, without the GIL, waits; every kTick the caller
// takes the GIL, lets Python's signal handlers run (Ctrl-C raises
// KeyboardInterrupt there) and hands the latest report to progress. A
// Python exception from either stops the run, waits for it to end and
// propagates.
Analysis RunAnalysis(TBitmap picture, const Params& params, const py::object& progress, const std::string& name,
                     const std::optional<TDeadline>& deadline) {
    RunState state;
    bool timedOut = false;
    std::stop_source stop;
    Progress reports{[&state](const TRunProgress& p) {
        const std::lock_guard lock(state.Mutex);
        state.Latest = p;
    }};
    // Ends the run however this function is left, also when the
    // interpreter, shutting down, unwinds this thread without the GIL.
    struct Joiner {
        std::thread Worker;
        std::stop_source& Stop;
        bool HoldsGil = true;
        ~Joiner() {
            if (!Worker.joinable()) return;
            Stop.request_stop();
            if (!HoldsGil) {
                Worker.join();
                return;
            }
            PyThreadState* thread = PyEval_SaveThread();
            Worker.join();
            PyEval_RestoreThread(thread);
        }
    } run{{}, stop};

    PyThreadState* thread = PyEval_SaveThread();
    run.HoldsGil = false;
    try {
        run.Worker = std::thread([&] {
            try {
                state.Result = Analyse(std::move(picture), params, &reports, stop.get_token());
            } catch (...) {
                state.Failure = std::current_exception();
            }
            {
                const std::lock_guard lock(state.Mutex);
                state.Done = true;
            }
            state.Changed.notify_all();
        });
    } catch (...) {
        PyEval_RestoreThread(thread);
        run.HoldsGil = true;
        throw;
    }
    for (bool done = false;;) {
        std::optional<TRunProgress> fresh;
        {
            std::unique_lock lock(state.Mutex);
            state.Changed.wait_for(lock, kTick, [&state] { return state.Done; });
            done = state.Done;
            fresh = std::exchange(state.Latest, std::nullopt);
        }
        PyEval_RestoreThread(thread);
        run.HoldsGil = true;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (fresh && !progress.is_none()) progress(ProgressReport::Of(*fresh));
        if (done) break;
        if (deadline && !timedOut && std::chrono::steady_clock::now() >= deadline->At) {
            timedOut = true;
            stop.request_stop();
        }
        thread = PyEval_SaveThread();
        run.HoldsGil = false;
    }
    run.Worker.join();
    if (state.Failure && timedOut) {
        try {
            std::rethrow_exception(state.Failure);
        } catch (const ECancelled&) {
            const std::string text = "stopped after the time limit of " + cli::SecondsText(deadline->Seconds) + " s";
            Raise(errorType, name.empty() ? text : name + ": " + text);
        } catch (...) {
        }
    }
    if (state.Failure) RaiseFailure(state.Failure, name);
    return std::move(state.Result);
}

// ---------------------------------------------------------------- results

struct Region {
    std::pair<int32_t, int32_t> Seed;
    std::string Color;
    double Threshold = 0;
    int64_t Pixels = 0;
};

struct Shape {
    int32_t RegionIndex = 0;
    std::string Kind;
    std::vector<std::pair<int32_t, int32_t>> Points;
    std::optional<std::pair<double, double>> Center;
    std::optional<double> Radius;
};

Shape ShapeOf(const TDrawnShape& drawn) {
    Shape shape;
    shape.RegionIndex = drawn.Region;
    shape.Kind = KindName(drawn.Kind);
    std::visit(
        [&shape](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TSegment>) {
                shape.Points = {{r.X1, r.Y1}, {r.X2, r.Y2}};
            } else if constexpr (std::is_same_v<R, TTriangle>) {
                shape.Points = {{r.X1, r.Y1}, {r.X2, r.Y2}, {r.X3, r.Y3}};
            } else if constexpr (std::is_same_v<R, TQuad>) {
                shape.Points = {{r.X1, r.Y1}, {r.X2, r.Y2}, {r.X3, r.Y3}, {r.X4, r.Y4}};
            } else {
                shape.Center = {{r.X, r.Y}};
                shape.Radius = r.R;
            }
        },
        drawn.Record);
    return shape;
}

std::string PointsText(const std::vector<std::pair<int32_t, int32_t>>& points) {
    std::string text = "[";
    for (size_t i = 0; i < points.size(); ++i)
        text += (i ? ", (" : "(") + std::to_string(points[i].first) + ", " + std::to_string(points[i].second) + ")";
    return text + "]";
}

OutputFormat FormatOfName(const std::string& name) {
    if (const auto format = FormatFromName(name)) return *format;
    throw py::value_error("unknown format '" + name + "' (use json, svg, dxf, png or bmp)");
}

class Result {
public:
    explicit Result(Analysis analysis) : analysis_(std::move(analysis)) {}

    const Analysis& Get() const { return analysis_; }

    py::list Regions() {
        if (!regions_) {
            py::list list;
            for (const TRegionInfo& r : analysis_.Regions)
                list.append(Region{{r.SeedX, r.SeedY}, HexColor(r.SeedColor), r.Threshold, r.Pixels});
            regions_ = list;
        }
        return *regions_;
    }

    py::list Shapes() {
        if (!shapes_) {
            py::list list;
            for (const TDrawnShape& s : analysis_.Shapes) list.append(ShapeOf(s));
            shapes_ = list;
        }
        return *shapes_;
    }

    py::array_t<uint8_t> Drawing() const {
        const TBitmap& drawing = analysis_.Drawing;
        py::array_t<uint8_t> array({static_cast<py::ssize_t>(drawing.Height()), static_cast<py::ssize_t>(drawing.Width()),
                                    py::ssize_t{3}});
        uint8_t* out = array.mutable_data();
        const std::vector<TColor>& pixels = drawing.Pixels();
        for (size_t i = 0; i < pixels.size(); ++i) {
            out[3 * i] = static_cast<uint8_t>(pixels[i] & 0xFF);
            out[3 * i + 1] = static_cast<uint8_t>((pixels[i] >> 8) & 0xFF);
            out[3 * i + 2] = static_cast<uint8_t>((pixels[i] >> 16) & 0xFF);
        }
        return array;
    }

    std::string Encode(OutputFormat format) const {
        return WithoutGil({}, [&] { return ExportResult(format, analysis_); });
    }

    // Writes every path in the format of its extension, all or none.
    void Save(const std::vector<py::object>& paths) const {
        if (paths.empty()) throw py::type_error("save() needs at least one path");
        std::vector<std::pair<std::string, OutputFormat>> outputs;
        for (const py::object& path : paths) {
            std::string bytes = FsBytes(path);
            const auto format = FormatFromPath(bytes);
            if (!format)
                throw py::value_error("cannot tell the format of '" + FsText(bytes).cast<std::string>() +
                                      "' (use .json, .svg, .dxf, .png or .bmp)");
            outputs.emplace_back(std::move(bytes), *format);
        }
        WithoutGil({}, [&] {
            for (const auto& [path, format] : outputs) {
                TTemporaryFile::CheckReplaceable(path);
                const std::string problem =
                    format == OutputFormat::Png   ? BitmapWriteProblem(analysis_.Width, analysis_.Height, TBitmapFileFormat::Png)
                    : format == OutputFormat::Bmp ? BitmapWriteProblem(analysis_.Width, analysis_.Height, TBitmapFileFormat::Bmp)
                                                  : std::string();
                if (!problem.empty()) throw EFOpenError(path, problem);
            }
            std::vector<TTemporaryFile> staged;
            for (const auto& [path, format] : outputs) {
                const std::string bytes = ExportResult(format, analysis_);
                staged.emplace_back(path).Write(bytes);
            }
            for (TTemporaryFile& file : staged) file.Commit();
        });
    }

    std::string Repr() const {
        return "<shapetrace.Result " + std::to_string(analysis_.Width) + "x" + std::to_string(analysis_.Height) + ", " +
               std::to_string(analysis_.Regions.size()) + " regions, " + std::to_string(analysis_.Shapes.Count()) +
               " shapes>";
    }

private:
    Analysis analysis_;
    std::optional<py::list> regions_, shapes_;
};

// ---------------------------------------------------------------- analyse

// A whole number (int, NumPy integer: anything with __index__, but not a
// bool) from 1 to most; TypeError or ValueError naming the keyword.
long long WholeNumber(const char* keyword, const py::object& value, long long most) {
    if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(keyword) + " must be a whole number or None, not " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    int overflow = 0;
    const long long count = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (count == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || count < 1 || count > most)
        throw py::value_error(std::string(keyword) + " must be from 1 to " + std::to_string(most) + ", not " +
                              py::str(number).cast<std::string>());
    return count;
}

Result AnalysePicture(const py::object& picture, const py::object& threads, const py::object& progress,
                      const std::string& pairing, const py::object& maxPixels, const py::object& timeLimit,
                      const std::string& mode) {
    const auto start = std::chrono::steady_clock::now();
    Params params;
    if (!threads.is_none()) params.Threads = static_cast<int32_t>(WholeNumber("threads", threads, cli::kMaxThreads));
    TPictureLimits limits;
    if (!maxPixels.is_none()) limits.MaxPixels = WholeNumber("max_pixels", maxPixels, kMaxPicturePixels);
    std::optional<TDeadline> deadline;
    if (!timeLimit.is_none()) {
        // A real number: int, float, or anything with __float__ (NumPy's), but not a bool.
        const double seconds = py::isinstance<py::bool_>(timeLimit) ? -1.0 : PyFloat_AsDouble(timeLimit.ptr());
        if (py::isinstance<py::bool_>(timeLimit) || (seconds == -1.0 && PyErr_Occurred())) {
            PyErr_Clear();
            throw py::type_error("time_limit must be a number of seconds or None, not " +
                                 py::str(py::type::of(timeLimit).attr("__name__")).cast<std::string>());
        }
        if (!(seconds > 0) || seconds > 1e9)
            throw py::value_error("time_limit must be a positive number of seconds, not " + py::repr(timeLimit).cast<std::string>());
        deadline = TDeadline{start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(seconds)),
                             seconds};
    }
    if (pairing == "local")
        params.Pairing = PairingMode::Local;
    else if (pairing != "all")
        throw py::value_error("pairing must be 'all' or 'local', not '" + pairing + "'");
    if (mode == "clean")
        params.Mode = AnalysisMode::Clean;
    else if (mode != "standard")
        throw py::value_error("mode must be 'standard' or 'clean', not '" + mode + "'");
    if (!progress.is_none() && !PyCallable_Check(progress.ptr())) throw py::type_error("progress must be callable or None");

    if (IsPath(picture)) {
        const std::string path = FsBytes(picture);
        TBitmap bitmap = WithoutGil(path, [&] {
            const std::lock_guard lock(LoadMutex());
            return LoadPicture(path, limits);
        });
        return Result(RunAnalysis(std::move(bitmap), params, progress, path, deadline));
    }
    return Result(RunAnalysis(BitmapOfArray(picture, limits.MaxPixels), params, progress, {}, deadline));
}

// The command-line tool's plan of a batch: for each picture, its outputs
// DIR/NAME.EXT in the formats of the list. Raises ValueError with the
// tool's text for a wrong list or two pictures of one NAME.
std::vector<std::pair<py::bytes, std::vector<py::bytes>>> PlanBatch(const std::vector<std::string>& pictures,
                                                                   const std::string& outDir,
                                                                   const std::string& formats) {
    std::vector<std::string> args{"--out-dir", outDir, "--format", formats, "--"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    std::vector<cli::TPictureJob> jobs;
    try {
        jobs = cli::PlanJobs(cli::ParseOptions(args));
    } catch (const cli::UsageError& e) {
        throw py::value_error(e.what());
    }
    std::vector<std::pair<py::bytes, std::vector<py::bytes>>> plan;
    for (const cli::TPictureJob& job : jobs) {
        std::vector<py::bytes> outputs;
        for (const cli::TOutput& o : job.Outputs) outputs.emplace_back(o.Path);
        plan.emplace_back(py::bytes(job.Picture), std::move(outputs));
    }
    return plan;
}

}  // namespace

}  // namespace shapetrace::python

PYBIND11_MODULE(_shapetrace, m) {
    using namespace shapetrace;
    using namespace shapetrace::python;
    m.doc() = "The compiled part of the shapetrace package; use the package itself (import shapetrace).";

    errorType = PyErr_NewExceptionWithDoc(
        "shapetrace.Error",
        "An error of the analysis itself: a picture file that cannot be decoded (damaged, truncated,\n"
        "of another format, too large), a buffer that cannot be had, a run that runs out of its lists.\n"
        "The text is the command-line tool's: 'PICTURE: MESSAGE[: REASON]'.",
        PyExc_Exception, nullptr);
    if (!errorType) throw py::error_already_set();
    m.attr("Error") = py::handle(errorType);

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

    py::class_<Region>(m, "Region", "A colour class of the picture, as the JSON output lists it.")
        .def_readonly("seed", &Region::Seed, "(x, y) of the region's first pixel in row-major order.")
        .def_readonly("color", &Region::Color, "The seed's colour as '#rrggbb'.")
        .def_readonly("threshold", &Region::Threshold, "Largest colour distance from the seed colour taken in.")
        .def_readonly("pixels", &Region::Pixels, "Pixels the region took.")
        .def("__repr__", [](const Region& r) {
            return "Region(seed=(" + std::to_string(r.Seed.first) + ", " + std::to_string(r.Seed.second) +
                   "), color='" + r.Color + "', threshold=" + JsonNumber(r.Threshold) +
                   ", pixels=" + std::to_string(r.Pixels) + ")";
        });

    py::class_<Shape>(m, "Shape", "A drawn shape, as the JSON output lists it.")
        .def_readonly("region", &Shape::RegionIndex, "Index of the region whose analysis drew it.")
        .def_readonly("kind", &Shape::Kind, "'segment', 'line', 'quad', 'triangle' or 'circle'.")
        .def_readonly("points", &Shape::Points,
                      "[(x, y), ...]: both ends, or the corners in outline order; [] for a circle.")
        .def_readonly("center", &Shape::Center, "(x, y) of a circle's centre, else None.")
        .def_readonly("radius", &Shape::Radius, "A circle's radius, else None.")
        .def("__repr__", [](const Shape& s) {
            std::string text = "Shape(region=" + std::to_string(s.RegionIndex) + ", kind='" + s.Kind + "', ";
            if (s.Center)
                return text + "center=(" + JsonNumber(s.Center->first) + ", " + JsonNumber(s.Center->second) +
                       "), radius=" + JsonNumber(*s.Radius) + ")";
            return text + "points=" + PointsText(s.Points) + ")";
        });

    py::class_<Result>(m, "Result", "What analyse() found in a picture.")
        .def_property_readonly("width", [](const Result& r) { return r.Get().Width; }, "The picture's width in pixels.")
        .def_property_readonly("height", [](const Result& r) { return r.Get().Height; }, "The picture's height in pixels.")
        .def_property_readonly(
            "pairing", [](const Result& r) { return r.Get().Pairing == PairingMode::Local ? "local" : "all"; },
            "How the run paired points: 'all' or 'local'.")
        .def_property_readonly(
            "mode", [](const Result& r) { return r.Get().Mode == AnalysisMode::Clean ? "clean" : "standard"; },
            "Which analysis made it: 'standard' or 'clean'.")
        .def_property_readonly("regions", &Result::Regions,
                               "Every region the run took, in order (list of Region); region 0 is never analysed.")
        .def_property_readonly("shapes", &Result::Shapes, "Every shape drawn, in drawing order (list of Shape).")
        .def("drawing", &Result::Drawing,
             "The result drawing (the shapes on white) as a new (height, width, 3) uint8 RGB array.")
        .def(
            "to_json", [](const Result& r) { return r.Encode(OutputFormat::Json); },
            "The JSON data the command-line tool writes, byte for byte once encoded.")
        .def(
            "to_svg", [](const Result& r) { return r.Encode(OutputFormat::Svg); },
            "The SVG picture the command-line tool writes, byte for byte once encoded.")
        .def(
            "to_dxf", [](const Result& r) { return r.Encode(OutputFormat::Dxf); },
            "The DXF drawing the command-line tool writes, byte for byte once encoded.")
        .def(
            "to_bytes", [](const Result& r, const std::string& format) { return py::bytes(r.Encode(FormatOfName(format))); },
            py::arg("format"), "The file the command-line tool writes in format 'json', 'svg', 'dxf', 'png' or 'bmp'.")
        .def(
            "save", [](const Result& r, const py::args& paths) { r.Save(paths.cast<std::vector<py::object>>()); },
            "save(*paths)\n\n"
            "Writes the result to every path, in the format of its extension (.json, .svg, .dxf, .png,\n"
            ".bmp), as the command-line tool does: each file goes to a temporary file next to it and is\n"
            "renamed into place once all are written, so either every file is replaced or none.\n"
            "Raises ValueError for an unknown extension and OSError when a file cannot be written.")
        .def("__repr__", &Result::Repr);

    m.def("analyse", &AnalysePicture, py::arg("picture"), py::kw_only(), py::arg("threads") = py::none(),
          py::arg("progress") = py::none(), py::arg("pairing") = "all", py::arg("max_pixels") = py::none(),
          py::arg("time_limit") = py::none(), py::arg("mode") = "standard",
          "Analyses a picture; see shapetrace.analyse.");
    m.def(
        "_remove_stale_temporaries",
        [](const py::object& folder) { return TTemporaryFile::RemoveStale(FsBytes(folder)); }, py::arg("folder"),
        "Removes the temporaries a killed run left in folder; returns how many.");
    m.def("_plan_batch", &PlanBatch, py::arg("pictures"), py::arg("out_dir"), py::arg("formats"),
          "The command-line tool's plan of a batch: [(picture, [output, ...]), ...] as bytes.");
}

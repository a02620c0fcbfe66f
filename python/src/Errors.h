#pragma once
// The Python exceptions of the library's failures, and work done without the GIL.
#include <pybind11/pybind11.h>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace shapetrace::python {

namespace py = pybind11;

// shapetrace.Error, made when the module is imported; the module keeps a
// reference for as long as the interpreter lives.
extern PyObject* errorType;

// Text from the system's bytes (file names), as os.fsdecode makes it.
py::str FsText(const std::string& bytes);
// The system's bytes of a str, bytes or os.PathLike, as os.fsencode makes them.
std::string FsBytes(const py::handle& path);

// Raises type with the message (file names in it decoded as os.fsdecode does).
[[noreturn]] void Raise(PyObject* type, const std::string& message);

// Raises the Python exception of a failure of the library: OSError for a
// file that cannot be opened or written, KeyboardInterrupt for a stopped
// run, shapetrace.Error for the rest, with the command-line tool's text
// ("PICTURE: MESSAGE[: REASON]"; without a picture, the message alone).
[[noreturn]] void RaiseFailure(std::exception_ptr failure, const std::string& picture);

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

}  // namespace shapetrace::python

#include "Errors.h"

#include <new>

#include "shapetrace/frontend/ErrorText.h"
#include "shapetrace/Errors.h"
#include "shapetrace/frontend/Jobs.h"

namespace shapetrace::python {

PyObject* errorType = nullptr;

namespace {

// An OSError of the subclass of the failed call's error number
// (FileNotFoundError, PermissionError, ...) with errno set, whose text is the
// tool's message; a plain OSError where no system call failed.
[[noreturn]] void RaiseOSError(const EFOpenError& error) {
    const py::str text = FsText(ErrorLine({}, error));
    const int number = error.ErrorCode();
    if (number == 0) Raise(PyExc_OSError, ErrorLine({}, error));
    // OSError(errno, ...) picks the subclass; made from the text alone,
    // with errno set afterwards, its str() is the text.
    const py::handle type = py::type::handle_of(py::reinterpret_borrow<py::object>(PyExc_OSError)(number, text));
    py::object instance = type(text);
    instance.attr("errno") = number;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
    throw py::error_already_set();
}

}  // namespace

py::str FsText(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

std::string FsBytes(const py::handle& path) {
    std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
    return bytes;
}

[[noreturn]] void Raise(PyObject* type, const std::string& message) {
    PyErr_SetObject(type, FsText(message).ptr());
    throw py::error_already_set();
}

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
    } catch (const frontend::EPlanError& e) {
        Raise(PyExc_ValueError, e.what());
    } catch (const std::bad_alloc&) {
        Raise(errorType, text(EOutOfMemory()));
    } catch (const std::exception& e) {
        Raise(errorType, text(e));
    }
    Raise(errorType, picture + ": unknown error");
}

}  // namespace shapetrace::python

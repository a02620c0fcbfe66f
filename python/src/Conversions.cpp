/*
 * Checks Python arguments and converts them to the library's types, raising TypeError for a wrong
 * kind of value and ValueError for one out of bounds. The checks run with the GIL held; the pixel
 * copy and the picture load then go through WithoutGil and use no Python calls. The number
 * converters refuse bool, convert by Python's own protocol and then test the range.
 */
#include "Conversions.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "Errors.h"

namespace shapetrace::python {

namespace {

std::mutex& LoadMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string TypeName(const py::handle& value) {
    return py::str(py::type::of(value).attr("__name__")).cast<std::string>();
}

}  // namespace

TBitmap BitmapOfArray(const py::handle& object, long long maxPixels) {
    // Without NumPy in this interpreter nothing can be an array.
    const auto numpy = py::reinterpret_steal<py::object>(PyImport_ImportModule("numpy"));
    // A failed import leaves its exception set, which must be gone before the TypeError below is
    // raised.
    if (!numpy) PyErr_Clear();
    if (!numpy || !py::isinstance(object, numpy.attr("ndarray")))
        throw py::type_error("picture must be a file path (str, bytes, os.PathLike) or a NumPy array, not " +
                             TypeName(object));
    const auto array = py::reinterpret_borrow<py::array>(object);
    const std::string shape = py::str(object.attr("shape")).cast<std::string>();
    // By kind and size: a uint8 dtype with metadata is another dtype object.
    if (array.dtype().kind() != 'u' || array.dtype().itemsize() != 1)
        throw py::value_error("picture array must have dtype uint8, not " + py::str(array.dtype()).cast<std::string>());
    const py::ssize_t channels = array.ndim() == 3 ? array.shape(2) : 1;
    if (array.ndim() < 2 || array.ndim() > 3 || (array.ndim() == 3 && channels != 3 && channels != 4))
        throw py::value_error("picture array must have shape (H, W), (H, W, 3) or (H, W, 4), not " + shape);
    const py::ssize_t height = array.shape(0), width = array.shape(1);
    // Each side is tested before the product: with a limit of 1000, a shape like (2**62, 4) is
    // refused without a multiplication that overflows.
    if (height > maxPixels || width > maxPixels || height * width > maxPixels)
        throw py::value_error("picture array of shape " + shape + " has more than " + std::to_string(maxPixels) +
                              " pixels");
    // A C-ordered view, copied only when the array is not C-ordered already.
    const auto pixels = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(object);
    if (!pixels) throw py::error_already_set();
    const uint8_t* data = pixels.data();
    // pixels lives in this frame, so data stays valid while the GIL is released; the empty name
    // leaves error texts without a picture prefix.
    return WithoutGil({}, [&] {
        TBitmap bitmap(static_cast<int32_t>(width), static_cast<int32_t>(height));
        std::vector<TColor>& out = bitmap.Pixels();
        for (size_t i = 0; i < out.size(); ++i) {
            // The view is packed, so pixel 5 of an RGBA array starts at byte 20; its alpha, p[3],
            // is ignored.
            const uint8_t* p = data + i * static_cast<size_t>(channels);
            out[i] = channels == 1 ? RGBColor(p[0], p[0], p[0]) : RGBColor(p[0], p[1], p[2]);
        }
        return bitmap;
    });
}

bool IsPath(const py::handle& object) {
    return py::isinstance<py::str>(object) || py::isinstance<py::bytes>(object) || py::hasattr(object, "__fspath__");
}

TBitmap LoadPathPicture(const std::string& path, const TPictureLimits& limits) {
    return WithoutGil(path, [&] {
        // Taken after the GIL is released and dropped before it is taken back, so a load waiting
        // for its turn does not stop other Python threads, and the lock's holder is not left
        // waiting for the GIL.
        const std::lock_guard lock(LoadMutex());
        return LoadPicture(path, limits);
    });
}

long long WholeNumber(const char* keyword, const py::object& value, long long most) {
    // bool is a subclass of int and would pass as 0 or 1; a float such as 3.0 has no __index__ and
    // is refused too.
    if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(keyword) + " must be a whole number or None, not " +
                             TypeName(value));
    const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    int overflow = 0;
    const long long count = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (count == -1 && PyErr_Occurred()) throw py::error_already_set();
    // For 2**70 the call above returns -1 with overflow 1 and no exception set, so the value gets
    // here and ends as a ValueError.
    if (overflow != 0 || count < 1 || count > most)
        throw py::value_error(std::string(keyword) + " must be from 1 to " + std::to_string(most) + ", not " +
                              py::str(number).cast<std::string>());
    return count;
}

double PositiveSeconds(const char* keyword, const py::object& value) {
    // A real number: int, float, or anything with __float__ (NumPy's), but not a bool.
    const bool isBool = py::isinstance<py::bool_>(value);
    const double seconds = isBool ? -1.0 : PyFloat_AsDouble(value.ptr());
    // -1.0 is also the failure value, so the pending exception tells "abc" (TypeError) from a real
    // -1 (ValueError below).
    if (isBool || (seconds == -1.0 && PyErr_Occurred())) {
        PyErr_Clear();
        throw py::type_error(std::string(keyword) + " must be a number of seconds or None, not " + TypeName(value));
    }
    // Negated so that NaN, for which every ordered comparison is false, is refused.
    if (!(seconds > 0) || seconds > 1e9)
        throw py::value_error(std::string(keyword) + " must be a positive number of seconds, not " +
                              py::repr(value).cast<std::string>());
    return seconds;
}

double NumberWithin(const char* keyword, const py::object& value, double least, double most) {
    const bool isBool = py::isinstance<py::bool_>(value);
    const double number = isBool ? -1.0 : PyFloat_AsDouble(value.ptr());
    if (isBool || (number == -1.0 && PyErr_Occurred())) {
        PyErr_Clear();
        throw py::type_error(std::string(keyword) + " must be a number or None, not " + TypeName(value));
    }
    // Both ends are allowed: from 0 to 1, 1.0 passes, but 1.5 and NaN do not.
    if (!(number >= least && number <= most))
        throw py::value_error(std::string(keyword) + " must be from " + py::repr(py::float_(least)).cast<std::string>() +
                              " to " + py::repr(py::float_(most)).cast<std::string>() + ", not " +
                              py::repr(value).cast<std::string>());
    return number;
}

}  // namespace shapetrace::python

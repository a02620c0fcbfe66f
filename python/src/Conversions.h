#pragma once
// Python's values as the library's: pictures (paths and NumPy arrays) and
// the keywords of analyse().
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "shapetrace/Shapetrace.h"

namespace shapetrace::python {

namespace py = pybind11;

// The picture of a uint8 array (H, W) grey, (H, W, 3) RGB or (H, W, 4) RGBA
// of at most maxPixels pixels; TypeError for another object, ValueError for
// another dtype or shape or a larger array.
TBitmap BitmapOfArray(const py::handle& object, long long maxPixels);

// True for a str, bytes or os.PathLike.
bool IsPath(const py::handle& object);

// The picture loader takes the decoders' messages (Qt's message handler and
// the C library's stderr stream) for the whole process while it reads, one
// capture at a time: loads from several Python threads take turns.
TBitmap LoadPathPicture(const std::string& path, const TPictureLimits& limits);

// A whole number (int, NumPy integer: anything with __index__, but not a
// bool) from 1 to most; TypeError or ValueError naming the keyword.
long long WholeNumber(const char* keyword, const py::object& value, long long most);

// A positive number of seconds (int, float, anything with __float__, but not
// a bool) of at most 1e9; TypeError or ValueError naming the keyword.
double PositiveSeconds(const char* keyword, const py::object& value);

// A real number (not a bool) from `least` to `most`; TypeError or
// ValueError naming the keyword otherwise.
double NumberWithin(const char* keyword, const py::object& value, double least, double most);

}  // namespace shapetrace::python

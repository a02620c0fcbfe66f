#pragma once
// Error types of the analysis. Every failure of a run is one of these; the
// message texts are the ones the user sees.
#include <stdexcept>
#include <string>

namespace shapetrace {

// Base of every error the system raises; carries the message shown to the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A picture file that cannot be decoded as the kind its reader expects.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
    static EInvalidGraphic Bitmap() { return EInvalidGraphic("Bitmap image is not valid"); }
    static EInvalidGraphic Icon() { return EInvalidGraphic("Icon image is not valid"); }
    static EInvalidGraphic Metafile() { return EInvalidGraphic("Metafile is not valid"); }
};

// "Cannot open file %s": the file is missing, unreadable or locked.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& path) : Exception("Cannot open file " + path) {}
};

// "Unknown picture file extension (.%s)": the picture view cannot pick a reader.
class EUnknownExtension : public Exception {
public:
    explicit EUnknownExtension(const std::string& ext)
        : Exception("Unknown picture file extension (." + ext + ")") {}
};

// "List index out of bounds (%d)": a checked list was read or changed outside its range.
class EListError : public Exception {
public:
    explicit EListError(long long index)
        : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

// The run was stopped on request (the window's Cancel). Front ends catch it
// before the other errors: it ends the run but is no failure to report.
class ECancelled : public Exception {
public:
    ECancelled() : Exception("Cancelled") {}
};

// An allocation the run needs could not be made.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

}  // namespace shapetrace

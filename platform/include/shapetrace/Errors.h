#pragma once
// Error types of the analysis. Every failure of a run is one of these; the
// message texts are the ones the user sees.
#include <stdexcept>
#include <string>
#include <utility>

namespace shapetrace {

// Base of every error the system raises; carries the message shown to the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A picture file that cannot be decoded as the kind its reader expects.
// The message is the system's text; Reason() may say more ("the data ends
// before the picture does"), for tools that show both.
class EInvalidGraphic : public Exception {
public:
    explicit EInvalidGraphic(const std::string& message, std::string reason = {})
        : Exception(message), reason_(std::move(reason)) {}
    static EInvalidGraphic Bitmap(std::string reason = {}) {
        return EInvalidGraphic("Bitmap image is not valid", std::move(reason));
    }
    static EInvalidGraphic Icon() { return EInvalidGraphic("Icon image is not valid"); }
    static EInvalidGraphic Metafile() { return EInvalidGraphic("Metafile is not valid"); }
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// "Cannot open file %s": the file is missing, unreadable or locked. Path()
// is the file as given; Reason() the system's explanation when one is
// known ("No such file or directory"), or empty; ErrorCode() the system's
// error number (errno) behind it, or 0 when no system call failed (a
// picture a format cannot hold, an output that would overwrite its input).
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& path, std::string reason = {}, int errorCode = 0)
        : Exception("Cannot open file " + path), path_(path), reason_(std::move(reason)), errorCode_(errorCode) {}
    // A failed system call's error: its number, and its text as the reason.
    static EFOpenError FromErrno(const std::string& path, int error);
    const std::string& Path() const { return path_; }
    const std::string& Reason() const { return reason_; }
    int ErrorCode() const { return errorCode_; }

private:
    std::string path_, reason_;
    int errorCode_ = 0;
};

// An output whose format cannot hold the picture (a PNG of no pixels, a
// side beyond what a format stores): no file was opened, so the front ends
// name the output and the reason alone, without "Cannot open file".
class EFormatCannotHold : public EFOpenError {
public:
    EFormatCannotHold(const std::string& path, std::string reason) : EFOpenError(path, std::move(reason)) {}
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

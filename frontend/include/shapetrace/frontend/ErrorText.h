#pragma once
// The text a front end shows for a failed picture: the command-line tool
// prints it after "shapetrace: ", the Python module raises it.
#include <exception>
#include <string>

#include "shapetrace/Errors.h"

namespace shapetrace {

// The message of an error followed by its reason when it has one
// ("Bitmap image is not valid: the data ends before the picture does").
inline std::string ErrorText(const std::exception& error) {
    if (const auto* format = dynamic_cast<const EFormatCannotHold*>(&error)) return format->Reason();
    if (const auto* open = dynamic_cast<const EFOpenError*>(&error))
        return std::string("Cannot open file") + (open->Reason().empty() ? "" : ": " + open->Reason());
    std::string text = error.what();
    if (const auto* invalid = dynamic_cast<const EInvalidGraphic*>(&error); invalid && !invalid->Reason().empty())
        text += ": " + invalid->Reason();
    return text;
}

// "PATH: MESSAGE[: REASON]": the file the error is about (the file that
// could not be opened or written, else the picture) and ErrorText.
inline std::string ErrorLine(const std::string& picture, const std::exception& error) {
    if (const auto* open = dynamic_cast<const EFOpenError*>(&error)) return open->Path() + ": " + ErrorText(error);
    return picture + ": " + ErrorText(error);
}

}  // namespace shapetrace

/*
 * Turns an errno value into an open error carrying the system's message.
 */
#include "shapetrace/Errors.h"

#include <system_error>

namespace shapetrace {

EFOpenError EFOpenError::FromErrno(const std::string& path, int error) {
    return EFOpenError(path, std::system_category().message(error), error);
}

}  // namespace shapetrace

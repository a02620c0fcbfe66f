#pragma once
// Opening a picture file for reading, with the system's reason on failure.
#include <QFile>

#include <string>

namespace shapetrace {

// Opens the file by its name as the system gives it (bytes, not
// necessarily UTF-8) into file, read-only. Raises EFOpenError("Cannot open
// file %s") with the system's error number and its text when the file
// cannot be opened or is a folder (Qt's reason, without a number, in the
// unlikely case that Qt refuses the opened file).
void OpenFileForReading(QFile& file, const std::string& path);

}  // namespace shapetrace

#pragma once
// The tool's usage lines, shown with --help and after a wrong command line.

namespace shapetrace::cli {

extern const char kUsage[];

}  // namespace shapetrace::cli

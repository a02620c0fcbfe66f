#pragma once
// The texts the front ends show: names made safe to print, the summary of
// a result, the totals of a batch, the end of a run at its time limit.
#include <cstddef>
#include <string>
#include <string_view>

#include "shapetrace/Shapetrace.h"

namespace shapetrace::frontend {

// Text as one line a terminal shows as it is: control characters (a
// newline in a file name, an escape sequence, a C1 control such as the
// control sequence introducer U+009B) become \n, \r, \t, \xHH or \u00HH,
// so that a crafted name cannot forge a line of output or steer the
// terminal.
std::string Printable(std::string_view text);

// A number of seconds as the front ends show a time limit ("2.5", "30").
std::string SecondsText(double seconds);
// "stopped after the time limit of 2.5 s"
std::string TimeLimitText(double seconds);

// "8 regions, 10 segments, 32 lines, 14 quads" and, when there are any,
// ", 2 triangles, 1 circle".
std::string ShapeCounts(const TAnalysis& analysis);
// "shapetrace: NAME: 40x30, 8 regions, ..., 0.03 s\n" (NAME made Printable).
std::string SummaryLine(const std::string& name, const TAnalysis& analysis, double seconds);
// "shapetrace: 3 pictures: 2 analysed, 1 failed, 0.41 s\n"
std::string BatchTotalsLine(size_t pictures, size_t failures, double seconds);

}  // namespace shapetrace::frontend

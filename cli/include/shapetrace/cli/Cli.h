#pragma once
// The shapetrace command: analyses pictures and writes their results.
#include <iosfwd>
#include <string>
#include <vector>

namespace shapetrace::cli {

// Runs the command on the arguments (without the program name). Results
// written to "-" go to out; messages, the progress line (only when
// progressAllowed, normally when standard error is a terminal) and the
// summaries go to err. Returns the exit status: 0 when every picture was
// analysed and written, 1 when any failed, 2 for a wrong command line.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressAllowed);

// The --help text (lists the picture formats this build decodes).
std::string HelpText();

}  // namespace shapetrace::cli

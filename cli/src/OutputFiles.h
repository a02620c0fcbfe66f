#pragma once
// All-or-nothing writing of one picture's output files.
#include <signal.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "shapetrace/TemporaryFile.h"

namespace shapetrace::cli {

// While it lives, SIGINT, SIGTERM and SIGHUP are held back (unless they are
// ignored); one that arrived meanwhile takes effect as it ends, after
// everything destroyed before it.
class TSignalDeferral {
public:
    TSignalDeferral();
    ~TSignalDeferral();
    TSignalDeferral(const TSignalDeferral&) = delete;
    TSignalDeferral& operator=(const TSignalDeferral&) = delete;

private:
    struct sigaction previous_[3] = {};
    bool caught_[3] = {};
};

// Each output is first written to a hidden temporary file next to its
// target; Commit renames them all into place. Whatever is not committed is
// removed when the object goes away, so a failed picture leaves no partial
// output file behind. Signals wait from the first temporary until every
// temporary is renamed or removed.
class TStagedOutputs {
public:
    // Writes bytes to a fresh temporary file for target. Raises EFOpenError
    // naming target and the reason when it cannot be written.
    void Stage(const std::string& target, std::string_view bytes);
    // Renames every staged file to its target. Raises EFOpenError naming the
    // first target that cannot be replaced.
    void Commit();

private:
    TSignalDeferral deferral_;  // first: ends after the temporaries are gone
    std::vector<TTemporaryFile> files_;
};

}  // namespace shapetrace::cli

#pragma once
// All-or-nothing writing of one picture's output files.
#include <string>
#include <vector>

namespace shapetrace::cli {

// Each output is first written to a hidden temporary file next to its
// target; Commit renames them all into place. Whatever is not committed is
// removed when the object goes away, so a failed picture leaves no partial
// output file behind.
class TStagedOutputs {
public:
    TStagedOutputs() = default;
    TStagedOutputs(const TStagedOutputs&) = delete;
    TStagedOutputs& operator=(const TStagedOutputs&) = delete;
    ~TStagedOutputs();

    // A fresh temporary path for target (same folder and extension).
    std::string Stage(const std::string& target);
    // Writes text to a fresh temporary file for target. Raises EFOpenError
    // naming target when it cannot be written.
    void StageText(const std::string& target, const std::string& text);
    // Renames every staged file to its target. Raises EFOpenError naming the
    // first target that cannot be replaced.
    void Commit();

private:
    struct TEntry {
        std::string Temp, Target;
    };
    std::vector<TEntry> entries_;
};

}  // namespace shapetrace::cli

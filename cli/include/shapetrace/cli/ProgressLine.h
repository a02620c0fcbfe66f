#pragma once
// The progress line of the command-line tool on a terminal: rewritten in
// place ("\r", the text, clear to the end of the line), never wider than the
// terminal, at most every 100 ms.
#include <chrono>
#include <iosfwd>
#include <string>
#include <string_view>

#include "shapetrace/Shapetrace.h"
#include "shapetrace/frontend/Texts.h"

namespace shapetrace::cli {

using frontend::Printable;

// The width of the terminal standard error writes to: its window size, else
// $COLUMNS, else 80.
int TerminalColumns();

// "shapetrace: NAME: FIGURES" in at most columns - 1 characters (the last
// column is left free: some terminals wrap on writing it). A long name
// loses its beginning ("...ong/name.png"); should even the figures not fit,
// their last items are left out, the line ending where a word does (never
// inside a number).
std::string FitProgressLine(const std::string& name, const std::string& figures, int columns);

// Once a picture, when hintLongSearch, a line of its own says that a
// region's every-pair search will be long.
class TProgressLine {
public:
    TProgressLine(std::ostream& err, bool enabled, std::string name, bool hintLongSearch = false) noexcept;
    ~TProgressLine();

    void Update(const TRunProgress& p);
    // Wipes the line (before anything else is written to err).
    void Clear();

private:
    std::ostream& err_;
    bool enabled_;
    bool hint_;
    std::string name_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace shapetrace::cli

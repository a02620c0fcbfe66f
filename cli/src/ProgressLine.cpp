#include "shapetrace/cli/ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ostream>
#include <string_view>

#include "shapetrace/frontend/ProgressText.h"

namespace shapetrace::cli {

namespace {

constexpr int kDefaultColumns = 80;
constexpr std::chrono::milliseconds kInterval{100};
constexpr std::string_view kEllipsis = "...";

// Characters of UTF-8 text (continuation bytes do not count).
size_t Characters(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first n characters of UTF-8 text.
std::string_view Head(std::string_view text, size_t n) {
    size_t bytes = 0;
    for (size_t seen = 0; bytes < text.size(); ++bytes) {
        // Stops at the first byte of character n + 1, so the continuation bytes of character n are
        // kept and no character is split.
        if ((static_cast<unsigned char>(text[bytes]) & 0xC0) != 0x80 && seen++ == n) break;
    }
    return text.substr(0, bytes);
}

// The last n characters of UTF-8 text.
std::string_view Tail(std::string_view text, size_t n) {
    const size_t all = Characters(text);
    if (n >= all) return text;
    const std::string_view head = Head(text, all - n);
    return text.substr(head.size());
}

// The text in at most width characters, cut where a word ends: after the
// last whole item of a list ("a, b, c") that fits, else after the last
// whole word, else (a single word wider than that) at the width.
std::string CutAtWord(std::string_view text, size_t width) {
    if (Characters(text) <= width) return std::string(text);
    const size_t room = Head(text, width).size();  // bytes of the first width characters
    // A mark at `room` or before leaves whole what comes before it.
    size_t at = text.rfind(", ", room);
    if (at == std::string_view::npos || at == 0) at = text.rfind(' ', room);
    if (at == std::string_view::npos || at == 0) at = room;
    std::string_view cut = text.substr(0, at);
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == ',' || cut.back() == ':')) cut.remove_suffix(1);
    return std::string(cut);
}

}  // namespace

int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        int value = 0;
        const std::string_view text(columns);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole variable has to be a positive number: "120" gives 120, while "120x" falls
        // through to the default of 80.
        if (error == std::errc() && end == text.data() + text.size() && value > 0) return value;
    }
    return kDefaultColumns;
}

std::string FitProgressLine(const std::string& name, const std::string& figures, int columns) {
    const size_t width = static_cast<size_t>(std::max(columns, 2) - 1);
    const std::string prefix = "shapetrace: ";
    const std::string line = prefix + name + ": " + figures;
    if (Characters(line) <= width) return line;
    // The name gives way first, down to a few characters of its end.
    constexpr size_t kLeastName = 10;
    const size_t fixed = Characters(prefix) + 2 + Characters(figures);
    if (fixed + kEllipsis.size() + kLeastName <= width) {
        const size_t keep = width - fixed - kEllipsis.size();
        return prefix + std::string(kEllipsis) + std::string(Tail(name, keep)) + ": " + figures;
    }
    const std::string shortName = Characters(name) <= kLeastName + kEllipsis.size()
                                      ? name
                                      : std::string(kEllipsis) + std::string(Tail(name, kLeastName));
    return CutAtWord(prefix + shortName + ": " + figures, width);
}

TProgressLine::TProgressLine(std::ostream& err, bool enabled, std::string name, bool hintLongSearch) noexcept
    : err_(err), enabled_(enabled), hint_(hintLongSearch), name_(Printable(name)) {}

TProgressLine::~TProgressLine() { Clear(); }

void TProgressLine::Update(const TRunProgress& p) {
    if (!enabled_) return;
    if (const std::string longSearch = hint_ ? LongSearchText(p) : std::string(); !longSearch.empty()) {
        hint_ = false;
        Clear();
        err_ << "shapetrace: " << name_ << ": " << longSearch
             << " (--pairing local or --mode clean is much faster)\n" << std::flush;
    }
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < kInterval) return;
    last_ = now;
    shown_ = true;
    err_ << '\r' << FitProgressLine(name_, ProgressText(p), TerminalColumns()) << "\033[K" << std::flush;
}

void TProgressLine::Clear() {
    if (!shown_) return;
    shown_ = false;
    err_ << "\r\033[K" << std::flush;
}

}  // namespace shapetrace::cli

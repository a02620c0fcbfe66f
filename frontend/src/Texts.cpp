/*
 * Formats results, times and file names as text for the user. SummaryLine and BatchTotalsLine
 * assemble whole lines and leave the final newline to TimeText. Printable walks through a name,
 * asks SequenceLength what starts at each position, and copies or escapes it. No state is kept
 * between calls.
 */
#include "shapetrace/frontend/Texts.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <map>

#include "shapetrace/ShapeKinds.h"

namespace shapetrace::frontend {

namespace {

std::string Count(int64_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// ", 0.41 s\n"
std::string TimeText(double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, ", %.2f s\n", seconds);
    return time;
}

// The length of the UTF-8 sequence that starts at text[i], or 0 when none
// does (a stray continuation byte, a cut or overlong sequence).
size_t SequenceLength(std::string_view text, size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 only code points beyond
    // U+10FFFF, so they give 0 just as continuation bytes do.
    const size_t length = byte < 0x80 ? 1 : byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                                        : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    // Checked before the loop below, which would otherwise read past the end of a cut sequence.
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return length;
}

void AppendCode(std::string& out, const char* format, unsigned value) {
    char code[8];
    std::snprintf(code, sizeof code, format, value);
    out += code;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const size_t length = SequenceLength(text, i);
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            AppendCode(out, "\\u%04x", static_cast<unsigned char>(text[i + 1]));  // U+0080 to U+009F
        } else if (length > 1 || (byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte >= 0xA0))) {
            // A length of 0 here means a stray byte of 0xA0 or above, which lies outside the C1
            // range and is copied alone.
            out.append(text.substr(i, std::max<size_t>(length, 1)));
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else {
            AppendCode(out, "\\x%02x", byte);  // other controls, and stray bytes a terminal may read as C1
        }
        // A stray byte has length 0 but must count as one, or the loop would never move on.
        i += std::max<size_t>(length, 1);
    }
    return out;
}

// %g drops trailing zeros and keeps six significant digits, so 30.0 gives "30" and 2.50 gives
// "2.5".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::string TimeLimitText(double seconds) { return "stopped after the time limit of " + SecondsText(seconds) + " s"; }

std::string ShapeCounts(const TAnalysis& analysis) {
    std::map<TShapeKind, int64_t> counts;
    for (const TDrawnShape& s : analysis.Shapes) ++counts[s.Kind];
    const auto count = [&counts](TShapeKind kind) {
        const TShapeKindInfo& info = KindInfo(kind);
        // Indexing adds a zero entry for a kind that was not drawn, so segments, lines and quads
        // are listed even when there are none.
        return Count(counts[kind], info.Name, info.Plural);
    };
    std::string text = Count(static_cast<int64_t>(analysis.Regions.size()), "region", "regions") + ", " +
                       count(TShapeKind::Segment) + ", " + count(TShapeKind::Line) + ", " + count(TShapeKind::Quad);
    // Only the clean analysis finds the others: they are named when present.
    for (const TShapeKindInfo& info : kShapeKinds)
        if (info.Kind != TShapeKind::Segment && info.Kind != TShapeKind::Line && info.Kind != TShapeKind::Quad &&
            counts[info.Kind])
            text += ", " + count(info.Kind);
    return text;
}

std::string SummaryLine(const std::string& name, const TAnalysis& analysis, double seconds) {
    return "shapetrace: " + Printable(name) + ": " + std::to_string(analysis.Width) + "x" +
           std::to_string(analysis.Height) + ", " + ShapeCounts(analysis) + TimeText(seconds);
}

// failures must not exceed pictures: the difference is unsigned and would wrap round to a huge
// number. With 3 pictures and 1 failure it gives 2 analysed.
std::string BatchTotalsLine(size_t pictures, size_t failures, double seconds) {
    return "shapetrace: " + Count(static_cast<int64_t>(pictures), "picture", "pictures") + ": " +
           std::to_string(pictures - failures) + " analysed, " + std::to_string(failures) + " failed" +
           TimeText(seconds);
}

}  // namespace shapetrace::frontend

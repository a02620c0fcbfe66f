/*
 * Writes an analysis as JSON text, built by appending to one string: size, optional mode and
 * settings, regions, then shapes. ExportJson lays out the document and its separators, and
 * AppendGeometry adds the members that depend on the record type a shape holds. Numbers go through
 * JsonNumber and recognised words through JsonString, which keep the text valid JSON. HexColor
 * produces colour text for this writer and for the SVG one.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>

#include "Numbers.h"
#include "shapetrace/Export.h"
#include "shapetrace/ShapeKinds.h"

namespace shapetrace {

namespace {

void AppendPoint(std::string& out, int32_t x, int32_t y) {
    out += '[';
    out += std::to_string(x);
    out += ", ";
    out += std::to_string(y);
    out += ']';
}

// Writes the member without a separator before it; callers add their own comma when something
// precedes or follows.
void AppendPoints(std::string& out, std::initializer_list<std::pair<int32_t, int32_t>> points) {
    out += "\"points\": [";
    bool first = true;
    for (const auto& [x, y] : points) {
        if (!first) out += ", ";
        first = false;
        AppendPoint(out, x, y);
    }
    out += ']';
}

std::string PairText(float x, float y) { return '[' + JsonNumber(x) + ", " + JsonNumber(y) + ']'; }

void AppendPointsF(std::string& out, const std::vector<TPointF>& points) {
    out += "\"points\": [";
    for (size_t i = 0; i < points.size(); ++i) {
        if (i) out += ", ";
        out += PairText(points[i].X, points[i].Y);
    }
    out += ']';
}

// Picks the members at compile time from the type the variant holds. Each branch writes at least
// one member, which ExportJson relies on because it has already written a comma before the call.
void AppendGeometry(std::string& out, const TDrawnShape& shape) {
    std::visit(
        [&out](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TSegment>) {
                AppendPoints(out, {{r.X1, r.Y1}, {r.X2, r.Y2}});
            } else if constexpr (std::is_same_v<R, TTriangle>) {
                AppendPoints(out, {{r.X1, r.Y1}, {r.X2, r.Y2}, {r.X3, r.Y3}});
            } else if constexpr (std::is_same_v<R, TQuad>) {
                AppendPoints(out, {{r.X1, r.Y1}, {r.X2, r.Y2}, {r.X3, r.Y3}, {r.X4, r.Y4}});
            } else if constexpr (std::is_same_v<R, TCircle>) {
                out += "\"center\": [" + JsonNumber(r.X) + ", " + JsonNumber(r.Y) +
                       "], \"radius\": " + JsonNumber(r.R);
            } else if constexpr (std::is_same_v<R, TEllipse>) {
                out += "\"center\": " + PairText(r.X, r.Y) + ", \"axes\": " + PairText(r.A, r.B) +
                       ", \"angle\": " + JsonNumber(r.Angle);
            } else if constexpr (std::is_same_v<R, TArc>) {
                out += "\"center\": " + PairText(r.X, r.Y) + ", \"radius\": " + JsonNumber(r.R) +
                       ", \"angles\": " + PairText(r.Start, r.End);
            } else if constexpr (std::is_same_v<R, TRoundedQuad>) {
                const TQuad& q = r.Corners;
                AppendPoints(out, {{q.X1, q.Y1}, {q.X2, q.Y2}, {q.X3, q.Y3}, {q.X4, q.Y4}});
                // A radius of 0 is left out, so such a box reads as four plain corners.
                if (r.Radius != 0) out += ", \"radius\": " + JsonNumber(r.Radius);
            } else if constexpr (std::is_same_v<R, TCurve>) {
                AppendPointsF(out, r.Points);
            } else if constexpr (std::is_same_v<R, TPolyline>) {
                AppendPointsF(out, r.Points);
                out += r.Closed ? ", \"closed\": true" : ", \"closed\": false";
            } else {
                // The last branch accepts TText alone, so a new record type added to the variant
                // fails to compile here until it gets a branch of its own.
                static_assert(std::is_same_v<R, TText>);
                const TQuad& q = r.Box;
                AppendPoints(out, {{q.X1, q.Y1}, {q.X2, q.Y2}, {q.X3, q.Y3}, {q.X4, q.Y4}});
                // The first word opens the list and the last closes it: "a" and "b" give "words":
                // ["a", "b"]. Without words the loop does not run and the member is absent.
                for (size_t i = 0; i < r.Words.size(); ++i)
                    out += (i ? ", " : ", \"words\": [") + JsonString(r.Words[i]) + (i + 1 == r.Words.size() ? "]" : "");
            }
        },
        shape.Record);
}

}  // namespace

std::string HexColor(TColor color) {
    // Room for '#', six digits and the terminating zero.
    char text[8];
    // Red sits in the lowest byte of a TColor and blue in the third, so 0x336699 becomes
    // "#996633". Bits above the third byte are ignored.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(color & 0xFF),
                  static_cast<unsigned>((color >> 8) & 0xFF), static_cast<unsigned>((color >> 16) & 0xFF));
    return text;
}

std::string JsonNumber(double value) {
    // JSON has no literal for NaN or infinity, so null stands in for them.
    if (!std::isfinite(value)) return "null";
    return detail::Shortest(value);
}

// The float overload keeps the float's own shortest digits: 0.1f gives 0.1, where widening it to
// double first would give 0.10000000149011612.
std::string JsonNumber(float value) {
    if (!std::isfinite(value)) return "null";
    return detail::Shortest(value);
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Compared as unsigned so that bytes from 0x80 up, as in UTF-8 text, are copied unchanged;
        // as negative chars they would pass the control character test below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

const char* KindName(TShapeKind kind) { return KindInfo(kind).Name; }

std::string ExportJson(const TAnalysis& analysis) {
    std::string out;
    // A size estimate that saves reallocations; a longer result still grows as needed.
    out.reserve(128 + analysis.Regions.size() * 80 + static_cast<size_t>(analysis.Shapes.Count()) * 72);
    out += "{\n  \"width\": " + std::to_string(analysis.Width) + ",\n  \"height\": " + std::to_string(analysis.Height);
    // Only the optional pairing and analysis modes are named: standard
    // every-pair runs keep the layout they always had.
    if (analysis.Pairing == TPairingMode::Local) out += ",\n  \"pairing\": \"local\"";
    if (analysis.Mode == TAnalysisMode::Clean) out += ",\n  \"mode\": \"clean\"";
    // Parameters given other values than their defaults say how the
    // result was made; a run with the defaults names none.
    for (size_t i = 0; i < analysis.Settings.size(); ++i) {
        // The first setting opens the object and the last closes it, so an empty list writes no
        // "settings" member.
        out += i ? ", " : ",\n  \"settings\": {";
        out += "\"" + analysis.Settings[i].first + "\": " + JsonNumber(analysis.Settings[i].second);
        if (i + 1 == analysis.Settings.size()) out += "}";
    }
    out += ",\n  \"regions\": [";
    for (size_t i = 0; i < analysis.Regions.size(); ++i) {
        const TRegionInfo& r = analysis.Regions[i];
        out += i ? ",\n    " : "\n    ";
        out += "{\"seed\": ";
        AppendPoint(out, r.SeedX, r.SeedY);
        out += ", \"color\": \"" + HexColor(r.SeedColor) + "\", \"threshold\": " + JsonNumber(r.Threshold) +
               ", \"pixels\": " + std::to_string(r.Pixels) + "}";
    }
    // Without regions the bracket closes on the same line, giving [].
    out += analysis.Regions.empty() ? "],\n" : "\n  ],\n";
    out += "  \"shapes\": [";
    bool first = true;
    for (const TDrawnShape& shape : analysis.Shapes) {
        out += first ? "\n    " : ",\n    ";
        first = false;
        out += "{\"region\": " + std::to_string(shape.Region) + ", \"kind\": \"" + KindName(shape.Kind) + "\", ";
        AppendGeometry(out, shape);
        if (shape.Dashed) out += ", \"dashed\": true";
        out += '}';
    }
    // first is still true when no shape was written, which gives [] here as well.
    out += first ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace shapetrace

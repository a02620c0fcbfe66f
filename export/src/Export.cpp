/*
 * Maps output formats to names and back, and sends an analysed picture to the writer of the chosen
 * format. Both lookups end in FormatFromName, which compares lowercased text with FormatName, so
 * names and extensions can't drift apart. A new format needs an entry in kAllFormats as well as in
 * the switches.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "shapetrace/BitmapIO.h"
#include "shapetrace/Export.h"

namespace shapetrace {

namespace {

constexpr OutputFormat kAllFormats[] = {OutputFormat::Json, OutputFormat::Svg, OutputFormat::Dxf,
                                        OutputFormat::Png, OutputFormat::Bmp};

std::string Lower(std::string text) {
    // The unsigned char matters: tolower is undefined for negative values, which bytes from 0x80
    // up may be as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

const char* FormatName(OutputFormat format) {
    switch (format) {
        case OutputFormat::Json: return "json";
        case OutputFormat::Svg: return "svg";
        case OutputFormat::Dxf: return "dxf";
        case OutputFormat::Png: return "png";
        case OutputFormat::Bmp: return "bmp";
    }
    return "json";
}

std::optional<OutputFormat> FormatFromName(const std::string& name) {
    const std::string lower = Lower(name);
    for (OutputFormat f : kAllFormats)
        if (lower == FormatName(f)) return f;
    return std::nullopt;
}

std::optional<OutputFormat> FormatFromPath(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    // Rejects a missing extension and a lone dot, as in "photo."; "a.SVG" goes on as "SVG".
    if (ext.size() < 2) return std::nullopt;
    return FormatFromName(ext.substr(1));
}

std::string ExportResult(OutputFormat format, const Analysis& analysis) {
    switch (format) {
        case OutputFormat::Json: return ExportJson(analysis);
        case OutputFormat::Svg: return ExportSvg(analysis);
        case OutputFormat::Dxf: return ExportDxf(analysis);
        case OutputFormat::Png: return EncodeBitmapPng(analysis.Drawing);
        case OutputFormat::Bmp: return EncodeBitmapBmp24(analysis.Drawing);
    }
    return {};
}

}  // namespace shapetrace

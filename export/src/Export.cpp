#include <algorithm>
#include <cctype>
#include <filesystem>

#include "shapetrace/BitmapIO.h"
#include "shapetrace/Export.h"

namespace shapetrace {

namespace {

constexpr TOutputFormat kAllFormats[] = {TOutputFormat::Json, TOutputFormat::Svg, TOutputFormat::Dxf,
                                        TOutputFormat::Png, TOutputFormat::Bmp};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

const char* FormatName(TOutputFormat format) {
    switch (format) {
        case TOutputFormat::Json: return "json";
        case TOutputFormat::Svg: return "svg";
        case TOutputFormat::Dxf: return "dxf";
        case TOutputFormat::Png: return "png";
        case TOutputFormat::Bmp: return "bmp";
    }
    return "json";
}

std::optional<TOutputFormat> FormatFromName(const std::string& name) {
    const std::string lower = Lower(name);
    for (TOutputFormat f : kAllFormats)
        if (lower == FormatName(f)) return f;
    return std::nullopt;
}

std::optional<TOutputFormat> FormatFromPath(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext.size() < 2) return std::nullopt;
    return FormatFromName(ext.substr(1));
}

std::string ExportResult(TOutputFormat format, const TAnalysis& analysis) {
    switch (format) {
        case TOutputFormat::Json: return ExportJson(analysis);
        case TOutputFormat::Svg: return ExportSvg(analysis);
        case TOutputFormat::Dxf: return ExportDxf(analysis);
        case TOutputFormat::Png: return EncodeBitmapPng(analysis.Drawing);
        case TOutputFormat::Bmp: return EncodeBitmapBmp24(analysis.Drawing);
    }
    return {};
}

}  // namespace shapetrace

/*
 * Translates output formats to and from their names and passes an analysis to the writer for the
 * requested format. A path is resolved through its extension and then through the same name
 * lookup, so FormatName holds the one spelling of each format. ShapePen settles one shape's colour
 * from the analysis's colour scheme, while ResultDrawing yields the bitmap that the PNG and BMP
 * branches of ExportResult encode.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "shapetrace/BitmapIO.h"
#include "shapetrace/Export.h"
#include "shapetrace/Render.h"
#include "shapetrace/ShapeKinds.h"

namespace shapetrace {

namespace {

constexpr TOutputFormat kAllFormats[] = {TOutputFormat::Json, TOutputFormat::Svg, TOutputFormat::Dxf,
                                        TOutputFormat::Png, TOutputFormat::Bmp};

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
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
    // extension() keeps its dot, so "out.SVG" gives ".SVG" and looks up "SVG", while "out" and
    // "out." stop here.
    if (ext.size() < 2) return std::nullopt;
    return FormatFromName(ext.substr(1));
}

TColor ShapePen(const TAnalysis& analysis, const TDrawnShape& shape) {
    // The sign is tested before the cast, since -1 as size_t would be huge; a shape without a
    // listed region gets its kind's pen.
    if (analysis.Colours == TColourScheme::Picture && shape.Region >= 0 &&
        static_cast<size_t>(shape.Region) < analysis.Regions.size())
        return analysis.Regions[static_cast<size_t>(shape.Region)].SeedColor;
    return KindInfo(shape.Kind).Pen;
}

TBitmap ResultDrawing(const TAnalysis& analysis) {
    if (analysis.Colours == TColourScheme::Kind) return analysis.Drawing;
    TBitmap drawing(analysis.Drawing.Width(), analysis.Drawing.Height());
    std::vector<TColor> pens;
    // Pens keep the order of Regions, so index i is region i's seed colour.
    for (const TRegionInfo& region : analysis.Regions) pens.push_back(region.SeedColor);
    DrawRecords(drawing, analysis.Shapes, pens);
    return drawing;
}

std::string ExportResult(TOutputFormat format, const TAnalysis& analysis) {
    // Kind colours write the drawing the run made, without a copy.
    TBitmap redrawn;
    const bool again = analysis.Colours != TColourScheme::Kind && (format == TOutputFormat::Png || format == TOutputFormat::Bmp);
    if (again) redrawn = ResultDrawing(analysis);
    const TBitmap& drawing = again ? redrawn : analysis.Drawing;
    switch (format) {
        case TOutputFormat::Json: return ExportJson(analysis);
        case TOutputFormat::Svg: return ExportSvg(analysis);
        case TOutputFormat::Dxf: return ExportDxf(analysis);
        case TOutputFormat::Png: return EncodeBitmapPng(drawing);
        case TOutputFormat::Bmp: return EncodeBitmapBmp24(drawing);
    }
    return {};
}

}  // namespace shapetrace

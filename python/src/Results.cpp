#include "Results.h"

#include <type_traits>
#include <variant>

#include "Errors.h"
#include "shapetrace/TemporaryFile.h"
#include "shapetrace/frontend/Jobs.h"

namespace shapetrace::python {

namespace {

std::string PointsText(const std::vector<std::pair<int32_t, int32_t>>& points) {
    std::string text = "[";
    for (size_t i = 0; i < points.size(); ++i)
        text += (i ? ", (" : "(") + std::to_string(points[i].first) + ", " + std::to_string(points[i].second) + ")";
    return text + "]";
}

}  // namespace

std::string Region::Repr() const {
    return "Region(seed=(" + std::to_string(Seed.first) + ", " + std::to_string(Seed.second) + "), color='" + Color +
           "', threshold=" + JsonNumber(Threshold) + ", pixels=" + std::to_string(Pixels) + ")";
}

Shape Shape::Of(const TDrawnShape& drawn) {
    Shape shape;
    shape.RegionIndex = drawn.Region;
    shape.Kind = KindName(drawn.Kind);
    std::visit(
        [&shape](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TSegment>) {
                shape.Points = {{r.X1, r.Y1}, {r.X2, r.Y2}};
            } else if constexpr (std::is_same_v<R, TTriangle>) {
                shape.Points = {{r.X1, r.Y1}, {r.X2, r.Y2}, {r.X3, r.Y3}};
            } else if constexpr (std::is_same_v<R, TQuad>) {
                shape.Points = {{r.X1, r.Y1}, {r.X2, r.Y2}, {r.X3, r.Y3}, {r.X4, r.Y4}};
            } else {
                shape.Center = {{r.X, r.Y}};
                shape.Radius = r.R;
            }
        },
        drawn.Record);
    return shape;
}

std::string Shape::Repr() const {
    std::string text = "Shape(region=" + std::to_string(RegionIndex) + ", kind='" + Kind + "', ";
    if (Center)
        return text + "center=(" + JsonNumber(Center->first) + ", " + JsonNumber(Center->second) +
               "), radius=" + JsonNumber(*Radius) + ")";
    return text + "points=" + PointsText(Points) + ")";
}

py::list Result::Regions() {
    if (!regions_) {
        py::list list;
        for (const TRegionInfo& r : analysis_.Regions)
            list.append(Region{{r.SeedX, r.SeedY}, HexColor(r.SeedColor), r.Threshold, r.Pixels});
        regions_ = list;
    }
    return *regions_;
}

py::list Result::Shapes() {
    if (!shapes_) {
        py::list list;
        for (const TDrawnShape& s : analysis_.Shapes) list.append(Shape::Of(s));
        shapes_ = list;
    }
    return *shapes_;
}

py::array_t<uint8_t> Result::Drawing() const {
    const TBitmap& drawing = analysis_.Drawing;
    py::array_t<uint8_t> array({static_cast<py::ssize_t>(drawing.Height()), static_cast<py::ssize_t>(drawing.Width()),
                                py::ssize_t{3}});
    uint8_t* out = array.mutable_data();
    const std::vector<TColor>& pixels = drawing.Pixels();
    for (size_t i = 0; i < pixels.size(); ++i) {
        out[3 * i] = static_cast<uint8_t>(pixels[i] & 0xFF);
        out[3 * i + 1] = static_cast<uint8_t>((pixels[i] >> 8) & 0xFF);
        out[3 * i + 2] = static_cast<uint8_t>((pixels[i] >> 16) & 0xFF);
    }
    return array;
}

std::string Result::Encode(TOutputFormat format) const {
    return WithoutGil({}, [&] { return ExportResult(format, analysis_); });
}

py::bytes Result::ToBytes(const std::string& format) const {
    TOutputFormat chosen{};
    try {
        chosen = frontend::FormatOfName(format);
    } catch (const frontend::EPlanError& e) {
        throw py::value_error(e.what());
    }
    return py::bytes(Encode(chosen));
}

void Result::Save(const std::vector<py::object>& paths) const {
    if (paths.empty()) throw py::type_error("save() needs at least one path");
    frontend::TPictureJob job;
    for (const py::object& path : paths) {
        const std::string bytes = FsBytes(path);
        const auto format = FormatFromPath(bytes);
        // The message names the path as Python shows it.
        if (!format)
            throw py::value_error("cannot tell the format of '" + py::str(FsText(bytes)).cast<std::string>() +
                                  "' (use .json, .svg, .dxf, .png or .bmp)");
        job.Outputs.push_back({bytes, *format});
    }
    WithoutGil({}, [&] {
        for (const frontend::TOutput& o : job.Outputs) TTemporaryFile::CheckReplaceable(o.Path);
        frontend::CheckOutputsFitThePicture(job, analysis_.Width, analysis_.Height);
        std::vector<TTemporaryFile> staged;
        for (const frontend::TOutput& o : job.Outputs) staged.emplace_back(o.Path).Write(ExportResult(o.Format, analysis_));
        for (TTemporaryFile& file : staged) file.Commit();
    });
}

std::string Result::Repr() const {
    return "<shapetrace.Result " + std::to_string(analysis_.Width) + "x" + std::to_string(analysis_.Height) + ", " +
           std::to_string(analysis_.Regions.size()) + " regions, " + std::to_string(analysis_.Shapes.Count()) +
           " shapes>";
}

}  // namespace shapetrace::python

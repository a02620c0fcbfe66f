/*
 * Turns a finished analysis into the objects Python sees: region and shape lists, a pixel array,
 * encoded bytes and saved files. Result owns the analysis, and its methods read from it without
 * changing it. Regions() and Shapes() convert the records on first use and keep the Python lists,
 * while drawings and encodings are made afresh on each call. Shape::Of flattens a variant of
 * drawing records into one struct of optional fields, and Shape::Repr relies on which of those it
 * filled in. Python objects are handled with the GIL held; exporting and writing run inside
 * WithoutGil on plain C++ data.
 */
#include "Results.h"

#include <type_traits>
#include <variant>

#include "Errors.h"
#include "shapetrace/TemporaryFile.h"
#include "shapetrace/frontend/Jobs.h"

namespace shapetrace::python {

namespace {

// Two overloads let PointsText serve both alternatives of Shape::Points: whole pixels print as
// integers, sub-pixel points go through JsonNumber.
std::string NumberText(int32_t v) { return std::to_string(v); }
std::string NumberText(double v) { return JsonNumber(v); }

// Points (1, 2) and (3, 4) of whole pixels give "[(1, 2), (3, 4)]"; an empty vector gives "[]".
template <typename T>
std::string PointsText(const std::vector<std::pair<T, T>>& points) {
    std::string text = "[";
    for (size_t i = 0; i < points.size(); ++i)
        text += (i ? ", (" : "(") + NumberText(points[i].first) + ", " + NumberText(points[i].second) + ")";
    return text + "]";
}

std::string PairText(const std::pair<double, double>& p) {
    return "(" + JsonNumber(p.first) + ", " + JsonNumber(p.second) + ")";
}

// The double pairs make an assignment to Shape::Points pick its sub-pixel alternative.
std::vector<std::pair<double, double>> Pairs(const std::vector<TPointF>& points) {
    std::vector<std::pair<double, double>> out;
    out.reserve(points.size());
    for (const TPointF& p : points) out.emplace_back(p.X, p.Y);
    return out;
}

}  // namespace

std::string Region::Repr() const {
    return "Region(seed=(" + std::to_string(Seed.first) + ", " + std::to_string(Seed.second) + "), color='" + Color +
           "', threshold=" + JsonNumber(Threshold) + ", pixels=" + std::to_string(Pixels) + ")";
}

// Fields that a record kind lacks stay empty optionals, which is how Repr tells what to print.
Shape Shape::Of(const TDrawnShape& drawn) {
    Shape shape;
    shape.RegionIndex = drawn.Region;
    shape.Kind = KindName(drawn.Kind);
    shape.Dashed = drawn.Dashed;
    std::visit(
        [&shape](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            using TWhole = std::vector<std::pair<int32_t, int32_t>>;
            // The branches must be if constexpr: the lambda is instantiated once per record type,
            // and a plain if would need every type to have every field.
            if constexpr (std::is_same_v<R, TSegment>) {
                shape.Points = TWhole{{r.X1, r.Y1}, {r.X2, r.Y2}};
            } else if constexpr (std::is_same_v<R, TTriangle>) {
                shape.Points = TWhole{{r.X1, r.Y1}, {r.X2, r.Y2}, {r.X3, r.Y3}};
            } else if constexpr (std::is_same_v<R, TQuad>) {
                shape.Points = TWhole{{r.X1, r.Y1}, {r.X2, r.Y2}, {r.X3, r.Y3}, {r.X4, r.Y4}};
            } else if constexpr (std::is_same_v<R, TCircle>) {
                shape.Center = {{r.X, r.Y}};
                shape.Radius = r.R;
            } else if constexpr (std::is_same_v<R, TEllipse>) {
                shape.Center = {{r.X, r.Y}};
                // Axes and Angle are set together; Repr dereferences Angle after testing Axes
                // alone.
                shape.Axes = {{r.A, r.B}};
                shape.Angle = r.Angle;
            } else if constexpr (std::is_same_v<R, TArc>) {
                shape.Center = {{r.X, r.Y}};
                shape.Radius = r.R;
                shape.Angles = {{r.Start, r.End}};
            } else if constexpr (std::is_same_v<R, TRoundedQuad>) {
                const TQuad& q = r.Corners;
                shape.Points = TWhole{{q.X1, q.Y1}, {q.X2, q.Y2}, {q.X3, q.Y3}, {q.X4, q.Y4}};
                // A zero radius stays an empty optional, so Repr leaves it out.
                if (r.Radius != 0) shape.Radius = r.Radius;
            } else if constexpr (std::is_same_v<R, TCurve>) {
                shape.Points = Pairs(r.Points);
            } else if constexpr (std::is_same_v<R, TPolyline>) {
                shape.Points = Pairs(r.Points);
                shape.Closed = r.Closed;
            } else {
                // A record type added to the variant without a branch of its own stops the build
                // here instead of being taken for text.
                static_assert(std::is_same_v<R, TText>);
                const TQuad& q = r.Box;
                shape.Points = TWhole{{q.X1, q.Y1}, {q.X2, q.Y2}, {q.X3, q.Y3}, {q.X4, q.Y4}};
                // No words leaves the optional empty rather than holding an empty list.
                if (!r.Words.empty()) shape.Words = r.Words;
            }
        },
        drawn.Record);
    return shape;
}

std::string Shape::Repr() const {
    std::string text = "Shape(region=" + std::to_string(RegionIndex) + ", kind='" + Kind + "', ";
    if (Center) {
        text += "center=" + PairText(*Center);
        if (Radius) text += ", radius=" + JsonNumber(*Radius);
        if (Axes) text += ", axes=" + PairText(*Axes) + ", angle=" + JsonNumber(*Angle);
        if (Angles) text += ", angles=" + PairText(*Angles);
        return text + ")";
    }
    text += "points=" + std::visit([](const auto& points) { return PointsText(points); }, Points);
    if (Radius) text += ", radius=" + JsonNumber(*Radius);
    // Tests presence first, then the value, so an open polyline still prints closed=False while
    // other kinds print nothing.
    if (Closed) text += *Closed ? ", closed=True" : ", closed=False";
    if (Words) {
        text += ", words=[";
        for (size_t i = 0; i < Words->size(); ++i) text += (i ? ", " : "") + JsonString((*Words)[i]);
        text += "]";
    }
    if (Dashed) text += ", dashed=True";
    return text + ")";
}

py::list Result::Regions() {
    // Later calls return the same list object, so a change Python makes to it shows up in them.
    if (!regions_) {
        py::list list;
        for (const TRegionInfo& r : analysis_.Regions)
            list.append(Region{{r.SeedX, r.SeedY}, HexColor(r.SeedColor), r.Threshold, r.Pixels});
        // Stored only once complete: if a conversion throws, the next call starts again.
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
    const TBitmap drawing = ResultDrawing(analysis_);
    py::array_t<uint8_t> array({static_cast<py::ssize_t>(drawing.Height()), static_cast<py::ssize_t>(drawing.Width()),
                                py::ssize_t{3}});
    uint8_t* out = array.mutable_data();
    const std::vector<TColor>& pixels = drawing.Pixels();
    // The array holds height * width * 3 bytes, so the loop stays in bounds only while the bitmap
    // has exactly height * width pixels.
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Red sits in the lowest byte of a TColor: 0x112233 becomes 0x33, 0x22, 0x11. The top byte
        // is dropped.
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
    // The bytes object is built after Encode returns, because creating it needs the GIL.
    return py::bytes(Encode(chosen));
}

void Result::Save(const std::vector<py::object>& paths) const {
    if (paths.empty()) throw py::type_error("save() needs at least one path");
    frontend::TPictureJob job;
    // Every path is converted and its format settled before any file is touched, and while Python
    // objects may still be used. One unknown extension therefore refuses the whole call.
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
        // Both checks cover all outputs before the first export, so a refusal costs no encoding
        // work.
        for (const frontend::TOutput& o : job.Outputs) TTemporaryFile::CheckReplaceable(o.Path);
        frontend::CheckOutputsFitThePicture(job, analysis_.Width, analysis_.Height);
        std::vector<TTemporaryFile> staged;
        // Every output is written to its temporary file before the first Commit, so an export or
        // write that throws leaves before any destination is replaced.
        for (const frontend::TOutput& o : job.Outputs) staged.emplace_back(o.Path).Write(ExportResult(o.Format, analysis_));
        for (TTemporaryFile& file : staged) file.Commit();
    });
}

// Counts come from the analysis itself, so printing a result does not build the cached lists.
std::string Result::Repr() const {
    return "<shapetrace.Result " + std::to_string(analysis_.Width) + "x" + std::to_string(analysis_.Height) + ", " +
           std::to_string(analysis_.Regions.size()) + " regions, " + std::to_string(analysis_.Shapes.Count()) +
           " shapes>";
}

}  // namespace shapetrace::python

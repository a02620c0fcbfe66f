#pragma once
// What analyse() gives Python: the result, its regions and its shapes as
// the JSON output lists them, its outputs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shapetrace/Shapetrace.h"

namespace shapetrace::python {

namespace py = pybind11;

struct Region {
    std::pair<int32_t, int32_t> Seed;
    std::string Color;
    double Threshold = 0;
    int64_t Pixels = 0;

    std::string Repr() const;
};

struct Shape {
    int32_t RegionIndex = 0;
    std::string Kind;
    // Whole pixels for the records of both analyses, sub-pixel points for
    // curves and polylines.
    std::variant<std::vector<std::pair<int32_t, int32_t>>, std::vector<std::pair<double, double>>> Points;
    std::optional<std::pair<double, double>> Center;
    std::optional<double> Radius;
    std::optional<std::pair<double, double>> Axes;    // an ellipse's semi-axes
    std::optional<double> Angle;                      // an ellipse's turn in degrees
    std::optional<std::pair<double, double>> Angles;  // an arc's start and end in degrees
    std::optional<bool> Closed;                       // a polyline's
    std::optional<std::vector<std::string>> Words;    // a text block's, where read
    bool Dashed = false;                              // drawn in dashes or dots

    static Shape Of(const TDrawnShape& drawn);
    std::string Repr() const;
};

class Result {
public:
    explicit Result(TAnalysis analysis) : analysis_(std::move(analysis)) {}

    const TAnalysis& Get() const { return analysis_; }
    // The lists, made on first use.
    py::list Regions();
    py::list Shapes();
    // The result drawing as a new (height, width, 3) uint8 RGB array.
    py::array_t<uint8_t> Drawing() const;
    // The bytes the tool writes in the format.
    std::string Encode(TOutputFormat format) const;
    // The same in the format of a name ('json', ...); ValueError for another name.
    py::bytes ToBytes(const std::string& format) const;
    // Writes every path in the format of its extension, all or none.
    void Save(const std::vector<py::object>& paths) const;
    std::string Repr() const;

private:
    TAnalysis analysis_;
    std::optional<py::list> regions_, shapes_;
};

}  // namespace shapetrace::python

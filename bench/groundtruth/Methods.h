#pragma once
// The shape finders the benchmark compares: this project's analysis in its
// modes, and peers built from OpenCV and potrace.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "Scenes.h"
#include "shapetrace/Shapetrace.h"

namespace groundtruth {

// The project's analysis modes by name: "standard", "standard-local",
// "clean" (text as boxes) and "clean-read" (the clean mode reading the
// words of its text blocks; only where CanReadWords). This is the one
// place that maps a method name to analysis parameters. nullopt: no such
// mode in this build.
std::optional<shapetrace::TParams> AnalysisParams(std::string_view method);

// Every method this build can run: the analysis modes above, then the peers
// "lsd" (OpenCV's line-segment detector), "hough" (OpenCV's probabilistic
// Hough transform on the ink), "contours" (contours with polygon
// approximation) and "potrace" (when the potrace program is on the PATH:
// its corner-only outlines read as shapes, its smooth ones as curves).
std::vector<std::string> AvailableMethods();

// The kinds of shape the method can give at all (the others are shown as
// "-" in the tables): the analysis modes all they report, the peers what
// their outlines are read as.
std::vector<TrueKind> KindsOf(std::string_view method);

struct MethodResult {
    std::vector<shapetrace::TDrawnShape> Shapes;
    cv::Mat Drawn;  // CV_8U, non-zero where the method drew
    bool TimedOut = false;
    double Seconds = 0;  // wall time of the method on the scene
};

// Runs the method on a BGR picture. An analysis mode gives up after
// `timeoutSeconds` (<= 0: never) and then counts as having found nothing.
// Raises std::invalid_argument for a method this build lacks and
// std::runtime_error when a peer program fails.
MethodResult RunMethod(std::string_view method, const cv::Mat& picture, double timeoutSeconds);

// The polygon approximation shared by the contour and potrace peers: a
// closed outline becomes a triangle, a quad, a circle (many corners at an
// even distance from the centre), an ellipse (many corners, OpenCV's
// fitted ellipse within a pixel of the outline on average) or a line (long
// and thin), or nothing.
std::optional<shapetrace::TDrawnShape> ShapeOfOutline(const std::vector<cv::Point2f>& outline);

// A closed outline that is no shape (ShapeOfOutline) and thin (twice its
// area over its perimeter, its mean thickness, at most 6 px) as a curve
// (each straight piece a cubic piece): how potrace's smooth outlines of
// strokes are scored as curves.
std::optional<shapetrace::TDrawnShape> CurveOfOutline(const std::vector<cv::Point2f>& outline);

// An outer outline followed by its holes.
using OutlinePolygon = std::vector<std::vector<cv::Point2f>>;

// The contour peer's shapes in an ink mask (CV_8U, non-zero ink): the
// shape of every outer contour, and for an outer contour that is no shape,
// the shapes of its holes (potrace's outlines are read the same way).
std::vector<shapetrace::TDrawnShape> ContourShapes(const cv::Mat& ink);

// The polygons of potrace's GeoJSON output, outer ring first, in picture
// coordinates: potrace's y axis points up from the bottom edge of a picture
// `height` pixels high.
std::vector<OutlinePolygon> GeoJsonPolygons(const std::string& text, int height);

}  // namespace groundtruth

#pragma once
// Seeded scenes drawn from known geometry: a picture and the shapes truly
// drawn in it, for scoring shape detectors against.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "shapetrace/Bitmap.h"

namespace groundtruth {

// The first five; then what they lack: connectors crossing each other
// (Crossings), boxes sharing sides, filled and labelled (Boxes), a chart's
// light grid lines and tick marks (Chart), 16 flat colours (Colours), light
// falling off across the page (Lighting), strokes 5 to 12 px wide (Thick),
// dashed and dotted connectors (Dashes), ellipses, arcs, rounded boxes,
// curves and labels (Curves).
enum class Family {
    Drawing, Diagram, Fills, Degraded, Scanned, Crossings, Boxes, Chart, Colours, Lighting, Thick, Dashes, Curves };

inline constexpr std::array<Family, 13> kAllFamilies{
    Family::Drawing,   Family::Diagram, Family::Fills, Family::Degraded, Family::Scanned,  Family::Crossings,
    Family::Boxes,     Family::Chart,   Family::Colours, Family::Lighting, Family::Thick, Family::Dashes,
    Family::Curves};

std::string_view FamilyName(Family family);
std::optional<Family> ParseFamily(std::string_view name);

enum class TrueKind { Line, Quad, Triangle, Circle, Ellipse, Rounded, Arc, Curve, Text };

inline constexpr std::array<TrueKind, 4> kFirstKinds{TrueKind::Line, TrueKind::Quad, TrueKind::Triangle,
                                                      TrueKind::Circle};
// The kinds the clean mode's shapes for drawing programs brought, in the
// order of the second table.
inline constexpr std::array<TrueKind, 5> kNewKinds{TrueKind::Ellipse, TrueKind::Rounded, TrueKind::Arc,
                                                    TrueKind::Curve, TrueKind::Text};
inline constexpr size_t kKindCount = 9;

std::string_view TrueKindName(TrueKind kind);

// One drawn shape. Lines have two points (the ends of the stroke's centre
// line), quads four and triangles three (corners in drawing order, on the
// centre line of an outline, on the boundary of a filled shape); circles
// have a centre and a radius (to the centre line of an outline, to the
// boundary of a disc). Width is the stroke width (0 for filled shapes).
// Ellipses have a centre, the semi-axis Radius along Angle and MinorRadius
// across it; arcs a centre, a radius and the angles Start to End (growing,
// End - Start <= 360); rounded boxes the four corners of the sharp box
// their sides lie on and the corners' Radius; curves their centre line as
// points at most a pixel apart; text the four corners of the box around
// its glyphs and its words. Angles are in degrees from +x towards +y (the
// picture's y axis points down).
struct TrueShape {
    TrueKind Kind = TrueKind::Line;
    std::vector<cv::Point2d> Points;
    cv::Point2d Center;
    double Radius = 0;
    int Width = 0;
    bool Filled = false;
    bool Dashed = false;  // drawn dashed or dotted
    // What the shape is in the drawing (edge, arrowhead, grid, tick, bar,
    // marker, ...), for pictures read from truth files; empty otherwise.
    std::string Tag = {};
    double MinorRadius = 0, Angle = 0, Start = 0, End = 0;
    std::vector<std::string> Words = {};
};

struct Scene {
    Family SceneFamily = Family::Drawing;
    uint32_t Seed = 0;
    // The name of a picture read from a truth file (its file name without
    // the extension); empty for a generated scene.
    std::string Name;
    // The picture (8-bit BGR) as a detector sees it, damage included.
    cv::Mat Picture;
    // Ink: the pixels (255) of the undamaged drawing whose colour differs
    // noticeably from the paper's; text labels are ink but not shapes.
    cv::Mat Ink;
    std::vector<TrueShape> Shapes;
    // What is drawn but of a kind not scored (polygons of more corners,
    // elliptic arcs), by kind: counted, never matched.
    std::map<std::string, int> Future;
};

// Points along the shape's centre line (a filled shape's edge, a text's
// box), at most `step` px apart; closed outlines end where they began.
std::vector<cv::Point2d> OutlineOf(const TrueShape& shape, double step = 1);

// The points of a chain of cubic Bezier pieces (start, then two control
// points and an end per piece) at most `step` px apart.
std::vector<cv::Point2d> SampledBezier(const std::vector<cv::Point2d>& points, double step);

// The scene of this family and seed; the same arguments give the same
// scene, pixel for pixel.
Scene MakeScene(Family family, uint32_t seed);

// The scene's truth as JSON: family, seed, size and shapes.
std::string SceneJson(const Scene& scene);

// The scene's name: its file name for a picture read from a truth file,
// else family-seed.
std::string SceneName(const Scene& scene);

// The pixels (255) whose colour differs noticeably from the paper's: the
// largest channel difference above `threshold`.
cv::Mat InkOf(const cv::Mat& picture, const cv::Scalar& paper, int threshold = 48);

// Blur, uneven light, sensor noise and JPEG damage, in that order.
struct Damage {
    double BlurSigma = 0;
    double Vignette = 0;  // darkening at the far corner, 0..1
    // Light falling off linearly across the page: 1 at the lit edge, 1 -
    // Gradient at the far one, falling off towards GradientDegrees (0:
    // towards the right edge, 90: towards the bottom).
    double Gradient = 0, GradientDegrees = 0;
    double NoiseSigma = 0;
    int JpegQuality = 100;
};

cv::Mat Damaged(const cv::Mat& picture, const Damage& damage, uint32_t seed);

// The picture as a shapetrace bitmap (0x00BBGGRR pixels).
shapetrace::TBitmap ToBitmap(const cv::Mat& bgr);

}  // namespace groundtruth

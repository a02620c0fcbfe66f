#pragma once
// Scores found shapes against a scene's true shapes.
//
// Matching is one to one and greedy: every (found, true) pair of the same
// kind within tolerance is a candidate, candidates are taken closest first
// (by their largest point distance), and a shape taken once is not taken
// again. Tolerances:
//   line      both ends within max(3 px, stroke width) of the true ends, in
//             either orientation (only records of kind Line; Segment
//             strokes count in the pixel figures only);
//   quad,     every corner within max(4 px, stroke width) of a true corner,
//   triangle  in cyclic order, either direction, any start;
//   circle    centre and radius each within 3 px.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "../InkCoverage.h"
#include "Scenes.h"
#include "shapetrace/Records.h"

namespace groundtruth {

struct KindCounts {
    int64_t TruePositives = 0, FalsePositives = 0, FalseNegatives = 0;

    // With nothing to find and nothing found, every figure is undefined
    // (NaN; the table shows "-").
    double Precision() const;
    double Recall() const;
    double F1() const;
    KindCounts& operator+=(const KindCounts& o);
};

struct SceneScore {
    std::array<KindCounts, 4> Kinds;  // indexed by TrueKind
    // Found lines, and those more than 3 px from ink over more than 30 % of
    // their length.
    int64_t Lines = 0, LinesOffInk = 0;
    shapetrace::bench::TCoverageCounts Pixels;
    // Matched and true shapes by what they are: the shape's tag (or its
    // kind when it has none), " dashed" added for dashed ones.
    std::map<std::string, std::pair<int64_t, int64_t>> ByTag;

    SceneScore& operator+=(const SceneScore& o);
    const KindCounts& Of(TrueKind kind) const { return Kinds[static_cast<size_t>(kind)]; }
};

// Matching alone: how many found shapes of one kind match true ones;
// with `matched`, also which true shapes (of any kind: their flags in
// truth order, set for those of this kind that matched).
KindCounts MatchKind(TrueKind kind, const std::vector<TrueShape>& truth, const std::vector<shapetrace::TDrawnShape>& found,
                     std::vector<bool>* matched = nullptr);

// Whether a found line lies off the ink (`inkDistance`: each pixel's
// distance to the nearest ink pixel, CV_32F, from cv::distanceTransform).
bool OffInk(const shapetrace::TSegment& line, const cv::Mat& inkDistance);

// Everything for one scene. `drawn` marks the method's drawn pixels
// (CV_8U, non-zero where drawn, the picture's size).
SceneScore ScoreScene(const Scene& scene, const std::vector<shapetrace::TDrawnShape>& found, const cv::Mat& drawn);

// Draws the shapes 1 px wide (255 on 0), for methods without a drawing of
// their own.
cv::Mat DrawnMask(cv::Size size, const std::vector<shapetrace::TDrawnShape>& shapes);

}  // namespace groundtruth

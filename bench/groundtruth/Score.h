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
//   circle    centre and radius each within 3 px;
//   ellipse   centre and both semi-axes within 3 px, the major axis'
//             direction within 5 degrees (not compared when the true
//             axes differ by 3 px or less: then any direction is within
//             the axes' reach);
//   rounded   a rounded box (a quad record drawn from a rounded box):
//             corners as a quad's, the corner radius within 3 px;
//   arc       centre and radius within 3 px, start and end angle each
//             within 5 degrees;
//   curve     a curve record, or a polyline, whose Hausdorff distance to
//             the true centre line is at most 2 px (both sampled every
//             half pixel);
//   text      the found box's intersection over union with the true box
//             at least 0.5.
// Rounded boxes are matched before quads and a found rounded box that
// matched one is no quad; a found rounded box that matched none is scored
// as a quad (by the corners of its sharp box), and when it matches none
// either it is an extra rounded box (not an extra quad). Polylines are joined strokes
// and claim no kind: one that follows a true curve counts as finding it,
// the others are neither curve matches nor extras.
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
    std::array<KindCounts, kKindCount> Kinds;  // indexed by TrueKind
    // Found lines, and those more than 3 px from ink over more than 30 % of
    // their length.
    int64_t Lines = 0, LinesOffInk = 0;
    shapetrace::bench::TCoverageCounts Pixels;
    // Matched and true shapes by what they are: the shape's tag (or its
    // kind when it has none), " dashed" added for dashed ones.
    std::map<std::string, std::pair<int64_t, int64_t>> ByTag;
    // Of the true words in text boxes matched by a found box that carries
    // words, how many it read exactly (each found word counts once).
    int64_t WordsTrue = 0, WordsRead = 0;
    // Found objects (every drawn record) and true ones (shapes and what is
    // drawn but not scored), and whether the found count lies within 1.5
    // times the true one either way; summed over scenes.
    int64_t FoundObjects = 0, TrueObjects = 0, ScenesWithin = 0, Scenes = 0;

    SceneScore& operator+=(const SceneScore& o);
    const KindCounts& Of(TrueKind kind) const { return Kinds[static_cast<size_t>(kind)]; }
};

// Matching alone: how many found shapes of one kind match true ones;
// with `matched`, also which true shapes (of any kind: their flags in
// truth order, set for those of this kind that matched).
KindCounts MatchKind(TrueKind kind, const std::vector<TrueShape>& truth, const std::vector<shapetrace::TDrawnShape>& found,
                     std::vector<bool>* matched = nullptr);

// The matching of one kind: the counts and the pairs (found index, truth
// index). Found shapes flagged in `unavailable` (found order) are left
// out, as if not found.
struct KindMatch {
    KindCounts Counts;
    std::vector<std::pair<size_t, size_t>> Pairs;
};
KindMatch MatchPairs(TrueKind kind, const std::vector<TrueShape>& truth,
                     const std::vector<shapetrace::TDrawnShape>& found, const std::vector<bool>* unavailable = nullptr);

// The largest distance from a point of either polyline to the other one,
// or infinity once it exceeds `limit`.
double Hausdorff(const std::vector<cv::Point2d>& a, const std::vector<cv::Point2d>& b, double limit);

// How many of the true words the found ones hold, each found word counted
// once.
int64_t WordsReadExactly(const std::vector<std::string>& truth, const std::vector<std::string>& found);

// Whether a found line lies off the ink (`inkDistance`: each pixel's
// distance to the nearest ink pixel, CV_32F, from cv::distanceTransform).
bool OffInk(const shapetrace::TSegment& line, const cv::Mat& inkDistance);

// The ink (CV_8U, non-zero ink) the found shapes explain, the same for
// every method: ink pixels within the stroke's half width + 1 px of an
// open shape's centre line (segments, lines, open polylines and curves,
// arcs) or of a closed shape's outline (triangles, quads, circles,
// ellipses, rounded boxes, closed polylines and curves), and those inside
// a closed outline when at least half of what lies inside it, off that
// band, is ink (a filled shape found as its outline; a hollow box does not
// claim the letters or lines inside it), and those inside a text box. The
// half width is the ink's: the median distance to the paper of the ink
// points along the line, less half a pixel, from 0.5 to 6 px.
cv::Mat ExplainedInk(const cv::Mat& ink, const std::vector<shapetrace::TDrawnShape>& found);

// The drawing (CV_8U, non-zero where drawn) without the text boxes'
// outlines: drawn pixels within a pixel of a text box's outline and not
// within a pixel of another found shape are cleared. A text box claims the
// ink inside it, not the paper along its box.
cv::Mat WithoutTextBoxes(const cv::Mat& drawn, const std::vector<shapetrace::TDrawnShape>& found);

// Everything for one scene. `drawn` marks the method's drawn pixels
// (CV_8U, non-zero where drawn, the picture's size). Pixel precision is
// the share of drawn pixels (text boxes' outlines left out,
// WithoutTextBoxes) with ink within 2 px; pixel recall the share of ink
// pixels the found shapes explain (ExplainedInk).
SceneScore ScoreScene(const Scene& scene, const std::vector<shapetrace::TDrawnShape>& found, const cv::Mat& drawn);

// Draws the shapes 1 px wide (255 on 0), for methods without a drawing of
// their own.
cv::Mat DrawnMask(cv::Size size, const std::vector<shapetrace::TDrawnShape>& shapes);

}  // namespace groundtruth

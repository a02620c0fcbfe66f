#pragma once
// The pieces rows of dashes and dots are made of, and the tests a row of
// them passes (DashPieces.cpp); the dashes stage (Dashes.cpp) uses them.
#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "CleanParts.h"

namespace shapetrace::clean::dashes {

// One small connected part: a dash or a dot.
struct TPiece {
    int32_t Label = 0;
    cv::Rect Box;
    cv::Point2d Centre, Axis;  // Axis: unit, along the piece (a dot's is arbitrary)
    double Length = 0, Width = 0;  // extents of its pixels along and across Axis
    bool Dot = false;
    int Links[2] = {-1, -1};
};

// The small parts of the mask, measured; `grow`: how much the mask was
// eroded on every side (the pieces measured as they were before).
std::vector<TPiece> Pieces(const cv::Mat& labels, const std::vector<TPartBox>& boxes, int grow);

// The gap between two pieces along the row, when they may be neighbours
// in one row of dashes or dots.
std::optional<double> Gap(const TPiece& p, const TPiece& q);

// Whether the mask narrows between two neighbours (a solid stroke that the
// search cut apart does not): across the middle of the gap, its ink is at
// most kDashNeckShare of their width.
bool Narrows(const cv::Mat& mask, const TPiece& p, const TPiece& q, double gap);

// Whether a run of pieces stands alone: little of the mask beside it (a
// row of glyphs' pieces has the rest of the glyphs beside it), and other
// ink (`other`, nonzero, or empty) not along one side only (the
// anti-aliased edge of a stroke of another colour) nor along both or in
// the gaps but not farther out (patches of a stroke whose shades fell into
// two classes; a row drawn over a fill has the fill on both sides, near
// and far). Looked at on the points either side of the path through their
// centres, just beyond their width.
bool Alone(const cv::Mat& mask, const cv::Mat& other, const std::vector<TPiece>& pieces, const std::vector<int>& run);

// Whether a run's gaps are real: a thin solid line whose anti-aliased
// shades the palette thinned falls apart into pieces a pixel apart.
bool Parted(const std::vector<TPiece>& pieces, const std::vector<int>& run);

// The median of the values (the upper one of an even count).
double Median(std::vector<double> values);

}  // namespace shapetrace::clean::dashes

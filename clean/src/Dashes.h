#pragma once
// The dashes stage (Dashes.cpp, DashPieces.cpp, DashedShapes.cpp): rows of
// dashes or dots of a class found before its specks go, and added to its
// lines and shapes once its parts are analysed.
#include <stop_token>
#include <vector>

#include <opencv2/core.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

// The dashed and dotted lines of a class.
struct TDashes {
    // The median length and width of a line's dashes (or dots) and the
    // median length of its gaps.
    struct TPattern {
        double Dash = 0, Width = 0, Gap = 0;
    };
    std::vector<TSegment> Lines;
    std::vector<TPattern> Patterns;  // each line's
    std::vector<TPolyline> Paths;    // rows that bend
};

// Rows of small solid parts of the mask (CV_8U, nonzero = ink) alike in
// width and length, each part's neighbours along its own direction (a
// dot's: on the far side from its other neighbour), with even gaps and
// little of the mask beside them (the rest of glyphs) nor other classes'
// ink (`ink`, nonzero, or empty) along one side only (the stroke whose
// anti-aliased edge a row is): one
// line through them where the row is straight, a line per straight part
// where it has a few, a polyline where it bends all along.
// Their pixels are cleared from the mask, and each line's ends move on over
// what is left of the mask beyond them within a gap and a dash (a last dash
// cut short where the line runs into something). Runs before the specks
// go, since dots may be smaller than specks.
TDashes FindDashes(cv::Mat& mask, const cv::Mat& ink, const std::stop_token& stop = {});
// Adds the dashed lines to the class's lines, marked dashed: those that
// continue one another across a short gap or one other ink hides joined,
// corners where two turn into one another closed, rings of three or four
// made dashed triangles and quads, the ends of the rest moved onto the
// sides of the shapes they run to.
void AddDashes(TClassWork& work, const TDashes& dashes);

}  // namespace shapetrace::clean

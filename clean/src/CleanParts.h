#pragma once
// The steps of the clean analysis, shared by its files and its tests.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Bitmap.h"

namespace shapetrace::clean {

// The picture's colours reduced to a few classes.
struct TPalette {
    std::vector<TColor> Colors;  // class colours; 0 is the background
    std::vector<int64_t> Pixels;  // pixels of each class
    cv::Mat Labels;  // CV_8U class of every pixel
    bool Photo = false;  // many colours: smoothed first, larger speckles dropped
};

// Builds the classes: the most common colours (at most 8, 6 for a photo),
// refined as weighted means; a pixel between the background and an ink
// colour (an anti-aliased edge) goes to the nearer end of that blend.
TPalette ReducePalette(const TBitmap& picture);

// What one class's analysis found.
struct TClassShapes {
    std::vector<TSegment> Strokes;
    std::vector<TSegment> Lines;
    std::vector<TTriangle> Triangles;
    std::vector<TQuad> Quads;
    std::vector<TCircle> Circles;
};

// The sizes below which a part of a class counts as noise.
struct TNoise {
    int32_t MinPixels = 10;  // smaller connected parts are dropped
    int32_t MinHole = 4;     // smaller holes are filled
};

// Finds the shapes of one class given its mask (CV_8U, 255 = ink). The mask
// is cleaned in place. `ink` (CV_8U, nonzero = any class's ink, or empty)
// lets a line continue across a stroke of another colour. Raises ECancelled
// through stop.
TClassShapes AnalyseClass(cv::Mat& mask, const cv::Mat& ink, const TNoise& noise, const std::stop_token& stop);

// One-pixel-wide centre lines of the mask's strokes (CV_8U, 0/1), in place.
void Thin(cv::Mat& bits);

// The centre lines of a thinned mask as polylines: split where three or
// more strokes meet, short spurs removed, and pieces that continue one
// another straight through a crossing joined again. A closed loop repeats
// its first point at the end.
std::vector<std::vector<cv::Point>> TraceSkeleton(const cv::Mat& bits, double spur);

}  // namespace shapetrace::clean

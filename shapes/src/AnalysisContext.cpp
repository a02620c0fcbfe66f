#include "shapetrace/AnalysisContext.h"

#include <algorithm>

namespace shapetrace {

void FillMask(RegionMask& mask) { std::fill(mask.begin(), mask.end(), 1); }

void TAnalysisContext::ResetPicture(int32_t width, int32_t height) {
    ImgWidth = width;
    ImgHeight = height;
    Shapes = {};
    ResultBitmap = TBitmap();
    ResultBitmap.SetSize(width, height);
    RegionPixels = nullptr;
}

void TAnalysisContext::ResetRegionLists() {
    Lines = {};
    Edges = {};
    Segments = {};
    EndPoints = {};
    CornerPoints = {};
    Quads = {};
    Triangles = {};
    Circles = {};
}

}  // namespace shapetrace

/*
 * Resets the analysis state per picture and per region, and lets long loops be stopped by an
 * exception while their progress reports are rate-limited.
 */
#include "shapetrace/AnalysisContext.h"

#include <algorithm>

#include "shapetrace/Errors.h"

namespace shapetrace {

void FillMask(RegionMask& mask) { std::fill(mask.begin(), mask.end(), 1); }

void TRunControl::CheckStop() const {
    if (stop_.stop_requested()) throw ECancelled();
}

void TRunControl::Turn(int32_t done, int32_t total) {
    // Comes before the callback test, so a run without a report callback can still be stopped
    // here.
    CheckStop();
    if (!onTurns_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextReport_) return;
    // Counted from this report, not the previous deadline: one sent at 130 ms blocks the next
    // until 230 ms. Share uses the same deadline.
    nextReport_ = now + ReportInterval;
    onTurns_(done, total);
}

void TRunControl::Share(double share) {
    CheckStop();
    if (!onShare_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextReport_) return;
    nextReport_ = now + ReportInterval;
    onShare_(share);
}

void TAnalysisContext::ResetPicture(int32_t width, int32_t height) {
    ImgWidth = width;
    ImgHeight = height;
    Shapes = {};
    ResultBitmap = TBitmap();
    ResultBitmap.SetSize(width, height);
    // The old indices were built with the previous picture's width.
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

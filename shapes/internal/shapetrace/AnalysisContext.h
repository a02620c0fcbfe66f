#pragma once
// The analysis context: picture size, result bitmap, the picture-wide list of
// drawn shapes and the per-region lists that the detectors fill, with the
// run's stop flag and threads. Internal to the libraries, their tests and
// benchmarks; a run's users see its result (Analysis.h) instead.
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

#include "shapetrace/Bitmap.h"
#include "shapetrace/List.h"
#include "shapetrace/Modes.h"
#include "shapetrace/Records.h"

namespace shapetrace {

class TThreadBudget;

// One int32 cell per picture pixel, row-major (index y * ImgWidth + x):
// 0 = pixel of the region under analysis not yet consumed, 1 = anything else.
using RegionMask = std::vector<int32_t>;

// Sets every cell of the mask to 1.
void FillMask(RegionMask& mask);

// Lets a run be stopped and tells how far a long pair search has got. The
// analysis asks it at its loop boundaries: every region, every turn of a
// pair search, every merge pass. Neither asking nor reporting changes a
// result.
class TRunControl {
public:
    // onTurns(done, total): the share of a pair search's turns done, called
    // on the analysing thread at most every ReportInterval.
    using TurnReport = std::function<void(int32_t done, int32_t total)>;
    static constexpr std::chrono::milliseconds ReportInterval{100};

    // onShare(share): the share of a region's analysis done (0 to 1), for
    // analyses that are no pair search; called like onTurns.
    using ShareReport = std::function<void(double share)>;

    TRunControl() = default;
    TRunControl(std::stop_token stop, TurnReport onTurns, ShareReport onShare = {})
        : stop_(std::move(stop)), onTurns_(std::move(onTurns)), onShare_(std::move(onShare)) {}

    // Raises ECancelled once a stop has been requested.
    void CheckStop() const;
    // The run's stop flag, for analyses that look at it themselves.
    const std::stop_token& Stop() const { return stop_; }
    // At the head of a pair search's turn: done of total turns are over.
    void Turn(int32_t done, int32_t total);
    // Within another analysis of a region: `share` of it is done.
    void Share(double share);

private:
    std::stop_token stop_;
    TurnReport onTurns_;
    ShareReport onShare_;
    std::chrono::steady_clock::time_point nextReport_{};
};

// The lists one region's analysis fills, carried as one value (from the
// thread that analyses a region to the drawing).
struct TRegionLists {
    TList<TSegment> Segments;
    TList<TSegment> WorkSegments;
    TList<TFeaturePoint> EndPoints;
    TList<TFeaturePoint> CornerPoints;
    TList<TCircle> Circles;
    TList<TSegment> Lines;
    TList<TSegment> Edges;
    TList<TQuad> Quads;
    TList<TTriangle> Triangles;
    // The clean analysis' other kinds (ellipses, ...), drawn after the rest.
    TList<TDrawnShape> Drawn;
};

// The per-region lists are the context's base: ctx.Lines, ctx.Quads, ...
struct TAnalysisContext : TRegionLists {
    // Per picture.
    TList<TDrawnShape> Shapes;
    TBitmap ResultBitmap;
    int32_t ImgWidth = 0;
    int32_t ImgHeight = 0;

    // Per region, besides the lists of TRegionLists.

    // Index of the region under analysis (0 = the extractor's first region);
    // stamped on every record DrawShapes appends to Shapes.
    int32_t CurrentRegion = 0;

    // The cells of the mask that are 0 when the region's analysis starts, as
    // indices y * ImgWidth + x in increasing order, or null when unknown.
    // Every other cell is 1, so scans for region pixels may visit just these
    // cells (in this order) instead of the whole picture.
    const std::vector<int32_t>* RegionPixels = nullptr;

    // Which pairs the end-point search and the corner passes try.
    TPairingMode Pairing = TPairingMode::All;
    // Which analysis the run makes (the JSON data names a clean run).
    TAnalysisMode Mode = TAnalysisMode::Standard;
    // Stop flag and turn reports of the run, or null for a run that can
    // neither be stopped nor report (see CheckStop and NoteTurn).
    TRunControl* Control = nullptr;
    // The run's threads, which long pair searches share, or null: every
    // search on the analysing thread alone.
    TThreadBudget* Budget = nullptr;

    // Starts a new picture: size, new empty Shapes, new white ResultBitmap.
    void ResetPicture(int32_t width, int32_t height);
    // Replaces the eight per-region lists by new empty ones (Lines, Edges,
    // Segments, EndPoints, CornerPoints, Quads, Triangles, Circles).
    void ResetRegionLists();
};

// The run control's checks, for code that holds a context: nothing without
// a control.
inline void CheckStop(const TAnalysisContext& ctx) {
    if (ctx.Control) ctx.Control->CheckStop();
}
inline void NoteTurn(const TAnalysisContext& ctx, int32_t done, int32_t total) {
    if (ctx.Control) ctx.Control->Turn(done, total);
}

}  // namespace shapetrace

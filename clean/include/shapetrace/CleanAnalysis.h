#pragma once
// The clean analysis: shapes that match what is drawn. The picture's colours
// are reduced to a few classes (the most common one is the background);
// every other class is cleaned of speckles and split into connected parts,
// which become lines along the centre of straight strokes, quads, triangles
// and circles where a filled area or a closed outline has that shape, and
// short stroke segments along the centre of everything else that is drawn.
// Every shape lies on the ink of its class and inside the picture.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Bitmap.h"
#include "shapetrace/Regions.h"

namespace shapetrace {

struct TCleanRun {
    // Threads the run may use (0 = one per core, 1 = the calling thread
    // only). The result is the same for every value.
    int32_t Threads = 0;
    // Called after each colour class is drawn with the class's index and
    // the pixels of the classes drawn so far (may be empty).
    std::function<void(int32_t region, int64_t pixelsDone)> OnRegion;
    // A stop request ends the run with ECancelled between the parts of a class.
    std::stop_token Stop;
};

// Analyses the picture on the context (which the call resets to the
// picture's size) and returns the colour classes in drawing order: class 0
// is the background and is not analysed. Raises EInvalidGraphic for a
// picture whose pixels do not match its size, EOutOfMemory when a buffer
// cannot be had, ECancelled when stopped.
std::vector<TRegionInfo> RunClean(TAnalysisContext& ctx, const TBitmap& picture, const TCleanRun& run = {});
// The same, giving the picture up (left empty) once its colours are classed.
std::vector<TRegionInfo> RunClean(TAnalysisContext& ctx, TBitmap&& picture, const TCleanRun& run = {});

}  // namespace shapetrace

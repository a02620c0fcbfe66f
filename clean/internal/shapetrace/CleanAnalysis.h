#pragma once
// The clean analysis as a run's stages see it: shapes that match what is
// drawn. The picture's colours are reduced to a few classes (the most
// common one is the background); every other class is cleaned of speckles
// and split into connected parts, which become lines along the centre of
// straight strokes, quads, triangles and circles where a filled area or a
// closed outline has that shape, and short stroke segments along the
// centre of everything else that is drawn. Every shape lies on the ink of
// its class and inside the picture.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Bitmap.h"
#include "shapetrace/Modes.h"
#include "shapetrace/Regions.h"

namespace shapetrace::clean {

// The clean analysis' few tunable parameters; the defaults are the
// thresholds the analysis was tuned with (CleanThresholds.h).
struct TSettings {
    // Ink parts with fewer pixels are specks, dropped (a photo's floor is
    // four times this, or more on a large photo).
    int32_t SpeckSize = 10;
    // Shortest straight piece of a stroke drawn as a line, in pixels (a
    // thick stroke's line is at least two widths long).
    double ShortestLine = 12.0;
    // How far, in pixels, a stroke's centre may stray from a straight
    // piece and still be part of it: larger values take wavier strokes
    // for lines, smaller ones break them into more pieces.
    double Straightness = 1.5;
    // Distance (sum of the three channels' differences) from which two
    // colours are distinct classes: larger values give fewer classes.
    double ColourDistance = 120.0;
    // What text becomes: boxes, boxes with their words, or strokes.
    TTextMode Text = TTextMode::Boxes;
};

// Whether words can be read (Tesseract built in, its English data found).
bool CanReadWords();

// A picture's colour classes, handed to a run as its regions: class 0 (the
// background) first, then the others in the order of their first pixel,
// each with that pixel as its seed.
class TClassRegions {
public:
    // Reduces the picture's colours (the picture is not kept). Raises
    // EInvalidGraphic for a picture whose pixels do not match its size,
    // EOutOfMemory when a buffer cannot be had.
    explicit TClassRegions(const TBitmap& picture, const TSettings& settings = {});
    ~TClassRegions();
    TClassRegions(const TClassRegions&) = delete;
    TClassRegions& operator=(const TClassRegions&) = delete;

    int32_t Width() const;
    int32_t Height() const;
    // The classes that have pixels, in the order above.
    const std::vector<TRegionInfo>& Regions() const;

    // The shapes of class `region` (1 .. Regions().size() - 1) in the lists
    // a region's drawing reads: stroke segments in WorkSegments, then Lines,
    // Triangles, Quads and Circles. Classes may be analysed at once on
    // several threads. Raises ECancelled through stop, EOutOfMemory when a
    // buffer cannot be had. `progress` hears the pixels of the class's
    // parts analysed so far, of all of them.
    TRegionLists Analyse(int32_t region, const std::stop_token& stop,
                         const std::function<void(int64_t done, int64_t total)>& progress = {}) const;

private:
    struct TData;
    std::unique_ptr<TData> data_;
};

}  // namespace shapetrace::clean

#pragma once
// The headless run over one picture: everything the Load command does after
// the picture is shown. Both the desktop window and the command-line tool
// call RunPicture.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Regions.h"

namespace shapetrace {

// The extractor's parameters of a run (LimitPercent, MinDropPercent).
constexpr double kLimitPercent = 10.0;
constexpr double kMinDropPercent = 3.0;

// How far a run has got.
struct TRunProgress {
    // The last region the extractor handed out (0 = the first region) and
    // the pixels of all regions handed out so far, of PixelsTotal.
    int32_t Region = 0;
    int64_t PixelsDone = 0;
    int64_t PixelsTotal = 0;
    // The earliest region not yet drawn whose pair search has reported (-1:
    // none yet), and the share of that search's turns done (0 to 1). A
    // region runs up to three pair searches (end points, then the two
    // corner patterns), each from 0.
    int32_t SearchRegion = -1;
    double SearchShare = 0.0;
};

struct TRunOptions {
    // Loads the picture for the extractor's first call; empty = BMP reader.
    TBitmapLoader Loader;
    // Called after every region the extractor hands out (index 0 = the first
    // region, which is not analysed), before that region is analysed.
    // pixelsDone counts the pixels of all regions handed out so far.
    std::function<void(int32_t index, const TRegionInfo& info, int64_t pixelsDone)> OnRegion;
    // Threads that analyse regions: 0 = one per processor core, 1 = all on
    // the calling thread. The result is the same for every value: regions
    // are drawn and recorded strictly in region order.
    int32_t Threads = 0;
    // Which pairs of points the pair searches try (every pair by default).
    PairingMode Pairing = PairingMode::All;
    // A stop request ends the run with ECancelled within a short while: the
    // analysis looks at it before each region, at each turn of a pair
    // search and before each merge pass.
    std::stop_token Stop;
    // Called after every region handed out and, at most every 100 ms a
    // region, during long pair searches. Calls come from the run's threads,
    // one at a time.
    std::function<void(const TRunProgress&)> OnProgress;
};

struct TRunResult {
    std::vector<TRegionInfo> Regions;  // every region handed out, in order
};

// Sets the context up for a width x height picture (new Shapes, white
// ResultBitmap, RegionMask), extracts the regions of the file, analyses every
// region after the first and makes the extractor's release call.
// Exceptions propagate; the regions before the failing one stay drawn, the
// release call is not made (the next run's first call starts afresh).
// A stopped run raises ECancelled after the release call.
TRunResult RunPicture(TAnalysisContext& ctx, const std::string& fileName, int32_t width,
                      int32_t height, const TRunOptions& options = {});

}  // namespace shapetrace

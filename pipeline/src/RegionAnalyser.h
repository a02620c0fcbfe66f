#pragma once
// The second stage of a run: the shapes of one region, as the lists its
// drawing reads (TRegionLists). Two analysers: the standard detectors on a
// mask of the region's cells, and the clean analysis of a colour class.
// Regions are analysed at once on the run's threads; each call gets the
// number of the thread it runs on.
#include <cstdint>
#include <memory>

#include "RegionSource.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace {

class TThreadBudget;

class TRegionAnalyser {
public:
    virtual ~TRegionAnalyser() = default;
    // Called once before the first region with the run's threads, which
    // outlive every call of Analyse.
    virtual void Start(TThreadBudget& budget) = 0;
    // The shapes of region `index` (1 or more) as the source handed it out,
    // on thread `thread` of the budget. Raises ECancelled through the
    // control's stop flag, EOutOfMemory when a buffer cannot be had.
    virtual TRegionLists Analyse(int32_t index, const TSourcedRegion& region, int32_t thread,
                                 TRunControl& control) = 0;
};

// The detectors and merge passes of Detectors.h on a picture-sized mask
// per thread, the region's cells 0 and everything else 1 (as the Load
// command's marking leaves them); long pair searches share the run's
// threads.
std::unique_ptr<TRegionAnalyser> DetectorAnalyser(int32_t width, int32_t height, TPairingMode pairing);

// The clean analysis of region `index`'s colour class.
std::unique_ptr<TRegionAnalyser> ClassAnalyser(std::shared_ptr<const clean::TClassRegions> classes);

}  // namespace shapetrace

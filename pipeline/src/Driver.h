#pragma once
// A run over one picture as a row of stages: the region source hands out
// the regions, the region analyser finds each one's shapes on the run's
// threads (OrderedParallel.h), the collector records them in region order
// and the renderer draws them. The mode of the parameters picks the source
// and the analyser, in PickStages and nowhere else; everything after that
// is the same for both analyses: progress, stop and threads.
#include <memory>

#include "RegionAnalyser.h"
#include "RegionSource.h"
#include "shapetrace/Shapetrace.h"

namespace shapetrace {

struct TStages {
    std::unique_ptr<TRegionSource> Source;
    std::unique_ptr<TRegionAnalyser> Analyser;
    // What the result says of the run.
    TPairingMode Pairing = TPairingMode::All;
    TAnalysisMode Mode = TAnalysisMode::Standard;
    std::vector<std::pair<std::string, double>> Settings;  // TAnalysis::Settings
};

// The source and analyser of the parameters' mode for the picture, which
// is not needed afterwards (the source keeps what it needs of it).
TStages PickStages(const TBitmap& picture, const TParams& params);

// Hands out every region, analyses every one after the first and draws
// them in region order. Progress reports, as Progress says: after every
// region handed out, every region drawn (and during long pair searches),
// once at the end. A stop request is looked at before each region is
// taken and drawn, and within the analysers. Exceptions propagate.
TAnalysis RunStages(TStages& stages, const TParams& params, TProgress* progress, const TStopToken& stop);

}  // namespace shapetrace

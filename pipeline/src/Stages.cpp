// The one place that looks at the analysis mode.
#include <memory>

#include "Driver.h"
#include "shapetrace/CleanAnalysis.h"

namespace shapetrace {

TStages PickStages(const TBitmap& picture, const TParams& params) {
    TStages stages;
    stages.Mode = params.Mode;
    switch (params.Mode) {
        case TAnalysisMode::Standard:
            stages.Source = ExtractedRegions(picture, params.LimitPercent, params.MinDropPercent);
            stages.Analyser = DetectorAnalyser(stages.Source->Width(), stages.Source->Height(), params.Pairing);
            stages.Pairing = params.Pairing;
            break;
        case TAnalysisMode::Clean: {
            // The colour classes are made once; the source hands them out
            // and the analyser reads them. No points are paired.
            const TCleanParams& c = params.Clean;
            const clean::TSettings settings{c.SpeckSize, c.ShortestLine, c.Straightness, c.ColourDistance};
            const auto classes = std::make_shared<const clean::TClassRegions>(picture, settings);
            stages.Source = ClassRegions(classes);
            stages.Analyser = ClassAnalyser(classes);
            break;
        }
    }
    return stages;
}

}  // namespace shapetrace

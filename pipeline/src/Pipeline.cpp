// The library's entry points: Analyse over the stages of Driver.h, the
// context-level run, and picture loading.
#include "shapetrace/Pipeline.h"

#include <utility>

#include "Driver.h"
#include "shapetrace/Export.h"

namespace shapetrace {

TAnalysis Analyse(const TBitmap& picture, const TParams& params, TProgress* progress, TStopToken stop) {
    TStages stages = PickStages(picture, params);
    return RunStages(stages, params, progress, stop);
}

TAnalysis Analyse(TBitmap&& picture, const TParams& params, TProgress* progress, TStopToken stop) {
    TStages stages = PickStages(picture, params);
    // Must follow PickStages, which reads the picture. The stages hold what they need of it, so
    // the caller's bitmap is emptied before the long part of the run begins.
    picture = TBitmap{};
    return RunStages(stages, params, progress, stop);
}

TRunResult RunPicture(TAnalysisContext& ctx, const TBitmap& picture, const TParams& params, TProgress* progress,
                      TStopToken stop) {
    // The whole run finishes before the first write to ctx, so a stop or failure in it leaves the
    // context untouched.
    TAnalysis analysis = Analyse(picture, params, progress, std::move(stop));
    ctx.ImgWidth = analysis.Width;
    ctx.ImgHeight = analysis.Height;
    ctx.Pairing = analysis.Pairing;
    ctx.Mode = analysis.Mode;
    ctx.Shapes = std::move(analysis.Shapes);
    ctx.ResultBitmap = std::move(analysis.Drawing);
    ctx.ResetRegionLists();
    ctx.WorkSegments = {};
    ctx.CurrentRegion = 0;
    // RegionPixels only borrows a region's cells; null keeps the context from pointing at those of
    // an earlier analysis.
    ctx.RegionPixels = nullptr;
    return {std::move(analysis.Regions)};
}

TBitmap LoadPicture(const std::string& path, const TPictureLimits& limits, std::vector<std::string>* decoderMessages) {
    return LoadPictureFile(path, limits, decoderMessages);
}

}  // namespace shapetrace

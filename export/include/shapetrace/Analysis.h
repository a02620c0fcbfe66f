#pragma once
// An analysed picture: what a run found, as the writers and the library's
// callers see it.
#include <cstdint>
#include <utility>
#include <vector>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Bitmap.h"
#include "shapetrace/List.h"
#include "shapetrace/Records.h"
#include "shapetrace/Regions.h"

namespace shapetrace {

struct Analysis {
    int32_t Width = 0;
    int32_t Height = 0;
    // How the run paired points (the JSON data names a local run).
    PairingMode Pairing = PairingMode::All;
    // Which analysis made it (the JSON data names a clean run).
    AnalysisMode Mode = AnalysisMode::Standard;
    // Every region the extractor handed out, in order; region 0 (the colour
    // class of the top-left pixel) is never analysed.
    std::vector<TRegionInfo> Regions;
    // Every shape drawn, in drawing order, stamped with its region's index.
    TList<TDrawnShape> Shapes;
    // The result drawing: the shapes on white, the picture's size.
    TBitmap Drawing;
};

// The picture-wide results of a context (size, pairing, shapes, drawing),
// moved out of it, with the regions of its run.
inline Analysis TakeAnalysis(TAnalysisContext& ctx, std::vector<TRegionInfo> regions) {
    Analysis analysis;
    analysis.Width = ctx.ImgWidth;
    analysis.Height = ctx.ImgHeight;
    analysis.Pairing = ctx.Pairing;
    analysis.Mode = ctx.Mode;
    analysis.Regions = std::move(regions);
    analysis.Shapes = std::move(ctx.Shapes);
    analysis.Drawing = std::move(ctx.ResultBitmap);
    return analysis;
}

}  // namespace shapetrace

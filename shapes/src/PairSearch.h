#pragma once
// What one pair search over a list of points (stroke ends or corners) works
// with: the counting table over the region's mask, the turns, the settled
// pairs and, with local pairing, the blob of every point.
#include <optional>

#include "CountedMask.h"
#include "LocalPairing.h"
#include "PairTurns.h"
#include "SettledPairs.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::detail {

struct PairSearch {
    PairSearch(const TAnalysisContext& ctx, RegionMask& mask, const TList<TFeaturePoint>& points)
        : Cells(mask, ctx.ImgWidth, ctx.ImgHeight, ctx.RegionPixels),
          Turns(Cells, ctx.Budget),
          Settled(points.Count(), SettledPairs::EntriesFor(ctx.ImgWidth, ctx.ImgHeight)) {
        if (ctx.Pairing == PairingMode::Local)
            Blobs.emplace(mask, ctx.ImgWidth, ctx.ImgHeight, ctx.RegionPixels, points.Items());
    }

    CountedMask Cells;
    PairTurns Turns;
    SettledPairs Settled;
    std::optional<BlobPartners> Blobs;  // with local pairing only
};

}  // namespace shapetrace::detail

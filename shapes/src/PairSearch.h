#pragma once
// What one pair search over a list of points (stroke ends or corners) works
// with: the counting table over the region's mask, the turns, the settled
// pairs and, with local pairing, the blob of every point.
#include <optional>

#include "CountedMask.h"
#include "LocalPairing.h"
#include "PairTurns.h"
#include "PartnerScreen.h"
#include "SettledPairs.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::detail {

struct PairSearch {
    // reach and lowerRatio: the pair test's box and lower limit.
    PairSearch(const TAnalysisContext& ctx, RegionMask& mask, const TList<TFeaturePoint>& points, BoxReach reach,
               double lowerRatio)
        : Cells(mask, ctx.ImgWidth, ctx.ImgHeight, ctx.RegionPixels),
          Turns(Cells, ctx.Budget),
          Screen(Cells, reach, lowerRatio, ctx.Budget),
          Settled(points.Count(), SettledPairs::EntriesFor(ctx.ImgWidth, ctx.ImgHeight)) {
        if (ctx.Pairing == PairingMode::Local)
            Blobs.emplace(mask, ctx.ImgWidth, ctx.ImgHeight, ctx.RegionPixels, points.Items());
    }

    CountedMask Cells;
    PairTurns Turns;
    PartnerScreen Screen;
    SettledPairs Settled;
    std::optional<BlobPartners> Blobs;  // with local pairing only
};

}  // namespace shapetrace::detail

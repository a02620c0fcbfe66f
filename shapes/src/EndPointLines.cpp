// End-point lines: the free ends of thin strokes, joined in pairs by a
// straight line where the region's pixels run straight between them.
#include <optional>
#include <vector>

#include "BandCounter.h"
#include "MaskScans.h"
#include "PairGeometry.h"
#include "PairSearch.h"
#include "shapetrace/AnalysisConstants.h"
#include "shapetrace/Detectors.h"

namespace shapetrace {

namespace {

using constants::kEndPointBoxMargin;
using constants::kEndPointLowerRatio;
using constants::kEraseHalfWidth;

// The box of a pair: from a margin left of and above the two points to the
// rightmost and the lowest of them.
detail::Box PairBox(const detail::PairExtent& e) {
    return {int64_t{e.MinX} - kEndPointBoxMargin, e.MaxX, int64_t{e.MinY} - kEndPointBoxMargin, e.MaxY};
}

}  // namespace

void FindEndPoints(TAnalysisContext& ctx, const RegionMask& mask) {
    detail::RequireMaskCells(mask, ctx.ImgWidth, ctx.ImgHeight);
    const int32_t w = ctx.ImgWidth;
    const auto region = [&](int32_t x, int32_t y) {
        return mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == 0;
    };
    // Every neighbour of a cell at least one cell from the edges is on the picture.
    detail::ForEachInnerRegionCell(ctx, mask, 1, [&](int32_t x, int32_t y) {
        int neighbours = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if ((dx != 0 || dy != 0) && region(x + dx, y + dy)) ++neighbours;
        if (neighbours == 1) ctx.EndPoints.Add(TFeaturePoint{x, y});
    });
}

void PairEndPointsIntoLines(TAnalysisContext& ctx, RegionMask& mask) {
    detail::RequireMaskCells(mask, ctx.ImgWidth, ctx.ImgHeight);
    if (ctx.EndPoints.Count() < 2) return;
    detail::PairSearch search(ctx, mask, ctx.EndPoints, {kEndPointBoxMargin, 0, kEndPointBoxMargin, 0}, kEndPointLowerRatio);
    detail::CountedMask& cells = search.Cells;
    detail::PairTurns& turns = search.Turns;
    detail::SettledPairs& settled = search.Settled;
    std::optional<detail::BlobPartners>& blobs = search.Blobs;
    detail::PartnerScreen& screen = search.Screen;

    int32_t i = 0;
    while (i < ctx.EndPoints.Count()) {
        NoteTurn(ctx, i, ctx.EndPoints.Count());
        settled.BeginTurn(i);
        const TFeaturePoint p = ctx.EndPoints[i];
        // Each partner is tested where it stands once the move below is made.
        const auto partner = [&](int32_t j) {
            TFeaturePoint c = ctx.EndPoints[j];
            if (c.X == p.X) c.X = p.X + 1;
            return c;
        };
        const auto test = [&](detail::BandCounter& counter, int32_t j) {
            if (j == i) return detail::Verdict::Fails;
            const TFeaturePoint c = partner(j);
            if (c.X == ctx.EndPoints[j].X && settled.KnownTooFew(i, j)) return detail::Verdict::TooFew;
            // Straight-run test: about as many region pixels along the path
            // as the path is long.
            const detail::PairExtent extent = detail::ExtentOf(p.X, p.Y, c.X, c.Y);
            const detail::Box box = PairBox(extent);
            const int64_t capacity = counter.BoxCapacity(box);
            if (capacity < detail::LeastMinimum(extent.Length, kEndPointLowerRatio)) return detail::Verdict::TooFew;
            const auto limits = detail::CountLimits::For(extent.Length, kEndPointLowerRatio);
            if (capacity < limits.Min) return detail::Verdict::TooFew;
            return counter.BandVerdict(box, detail::PairLineOf(p.X, p.Y, c.X, c.Y), limits);
        };
        // The partners tried, in list order: every other point, or those of
        // p's blob.
        const std::vector<int32_t>* blob = blobs ? &blobs->PartnersOf(i) : nullptr;
        const int32_t tried = blob ? static_cast<int32_t>(blob->size()) : ctx.EndPoints.Count();
        const auto partnerIndex = [&](int32_t k) { return blob ? (*blob)[static_cast<size_t>(k)] : k; };
        screen.Screen(p.X, p.Y, tried, [&](int32_t k, int32_t& x, int32_t& y) {
            const int32_t j = partnerIndex(k);
            if (j == i) return false;
            const TFeaturePoint c = partner(j);
            x = c.X, y = c.Y;
            return true;
        });
        cells.NoteStaleReads(screen.TakeReads());
        const int32_t passed = turns.Evaluate(tried, true, [&](detail::BandCounter& counter, int32_t k) {
            return screen.TooFew(k) ? detail::Verdict::TooFew : test(counter, partnerIndex(k));
        }, tried - screen.Rejected());

        // Every partner up to the one found was tested: a partner in p's
        // column moved one column right, for good (the slope never divides
        // by zero, and the move stays).
        for (int32_t k = 0; k < passed; ++k) {
            const int32_t j = partnerIndex(k);
            if (j == i) continue;
            if (ctx.EndPoints[j].X == p.X) {
                ctx.EndPoints[j].X = p.X + 1;
                settled.Moved(j);
            }
            if (turns.At(k) == detail::Verdict::Fails) settled.Unsettled(j);
        }
        if (passed == tried) {
            ++i;
            continue;
        }

        const int32_t found = partnerIndex(passed);
        const TFeaturePoint c = partner(found);
        ctx.EndPoints[found].X = c.X;
        const detail::LineParams line = detail::LineThrough(p.X, p.Y, c.X - p.X, c.Y - p.Y);
        detail::ForEachBandCell(PairBox(detail::ExtentOf(p.X, p.Y, c.X, c.Y)), line, kEraseHalfWidth,
                                [&](int64_t x, int64_t y) { cells.Erase(x, y); });
        // Remove the later entry first so the earlier index stays valid.
        for (const int32_t k : {std::max(i, found), std::min(i, found)}) {
            ctx.EndPoints.Delete(k);
            settled.Delete(k);
            if (blobs) blobs->Remove(k);
        }
        ctx.Lines.Add(TSegment{p.X, p.Y, c.X, c.Y});
    }
}

}  // namespace shapetrace

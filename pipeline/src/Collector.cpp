/*
 * Turns each region's shape lists into one flat list of records and has the new ones drawn.
 * TCollector keeps list and drawing in the result it builds, while DrawShapes works on those of a
 * context; both append first and then hand DrawRecords the index where the new records begin.
 */
#include "Collector.h"

#include "shapetrace/Pipeline.h"
#include "shapetrace/Render.h"

namespace shapetrace {

namespace {

template <typename Record>
void Append(TList<TDrawnShape>& shapes, TShapeKind kind, int32_t region, const TList<Record>& list) {
    for (int32_t i = 0; i < list.Count(); ++i) {
        // The record is added empty and filled in place. emplace picks the alternative by the
        // list's element type while Kind is set separately, so callers must pass a kind that fits
        // the list.
        shapes.Add(TDrawnShape{});
        TDrawnShape& shape = shapes[shapes.Count() - 1];
        shape.Kind = kind;
        shape.Region = region;
        shape.Record.template emplace<Record>(list[i]);
    }
}

}  // namespace

void AppendRecords(TList<TDrawnShape>& shapes, const TRegionLists& lists, int32_t region) {
    Append(shapes, TShapeKind::Segment, region, lists.WorkSegments);
    Append(shapes, TShapeKind::Line, region, lists.Lines);
    Append(shapes, TShapeKind::Triangle, region, lists.Triangles);
    Append(shapes, TShapeKind::Quad, region, lists.Quads);
    Append(shapes, TShapeKind::Circle, region, lists.Circles);
    for (const TDrawnShape& drawn : lists.Drawn) {
        shapes.Add(drawn);
        shapes[shapes.Count() - 1].Region = region;
    }
}

TCollector::TCollector(int32_t width, int32_t height, TPairingMode pairing, TAnalysisMode mode) {
    result_.Width = width;
    result_.Height = height;
    result_.Pairing = pairing;
    result_.Mode = mode;
    result_.Drawing.SetSize(width, height);
}

void TCollector::AddRegion(const TRegionInfo& info) { result_.Regions.push_back(info); }

void TCollector::AddShapes(int32_t region, const TRegionLists& lists) {
    // Taken before appending: with 10 records held and 3 added, DrawRecords gets 10, the first new
    // one.
    const int32_t first = result_.Shapes.Count();
    AppendRecords(result_.Shapes, lists, region);
    DrawRecords(result_.Drawing, result_.Shapes, first);
}

void DrawShapes(TAnalysisContext& ctx) {
    const int32_t first = ctx.Shapes.Count();
    AppendRecords(ctx.Shapes, ctx, ctx.CurrentRegion);
    DrawRecords(ctx.ResultBitmap, ctx.Shapes, first);
}

}  // namespace shapetrace

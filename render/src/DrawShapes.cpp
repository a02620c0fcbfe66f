/*
 * Paints one region's shapes into the result bitmap and, in the same pass, appends each to the
 * picture-wide list, stamped with the current region. Segments, lines, triangles, quads and
 * circles follow in that order, so later kinds are painted over earlier ones and the list keeps
 * the same sequence. ctx.CurrentRegion must be set beforehand; a second call on the same lists
 * would append their records again.
 */
#include "shapetrace/Render.h"

#include "shapetrace/Canvas.h"
#include "shapetrace/Detectors.h"

namespace shapetrace {

namespace {

void DrawSide(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

// Truncates toward zero; values beyond the int32 range (only possible for
// absurd circles) are clamped so the conversion stays defined.
int32_t TruncToInt(double v) {
    // Only NaN differs from itself. It would slip past both range tests below and make the cast
    // undefined, so it becomes 0.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

void Record(TAnalysisContext& ctx, ShapeKind kind, const auto& record) {
    ctx.Shapes.Add(TDrawnShape{kind, ctx.CurrentRegion, record});
}

}  // namespace

void DrawShapes(TAnalysisContext& ctx) {
    TCanvas canvas(ctx.ResultBitmap);
    canvas.BrushColor = clWhite;
    canvas.PenColor = clBlack;
    canvas.PenWidth = 1;

    for (int32_t i = 0; i < ctx.WorkSegments.Count(); ++i) {
        const TSegment s = ctx.WorkSegments[i];
        Record(ctx, ShapeKind::Segment, s);
        DrawSide(canvas, s.X1, s.Y1, s.X2, s.Y2);
    }

    canvas.PenColor = clBlue;
    for (int32_t i = 0; i < ctx.Lines.Count(); ++i) {
        const TSegment l = ctx.Lines[i];
        Record(ctx, ShapeKind::Line, l);
        DrawSide(canvas, l.X1, l.Y1, l.X2, l.Y2);
    }

    canvas.PenColor = clGreen;
    for (int32_t i = 0; i < ctx.Triangles.Count(); ++i) {
        const TTriangle t = ctx.Triangles[i];
        Record(ctx, ShapeKind::Triangle, t);
        DrawSide(canvas, t.X1, t.Y1, t.X2, t.Y2);
        DrawSide(canvas, t.X1, t.Y1, t.X3, t.Y3);
        DrawSide(canvas, t.X2, t.Y2, t.X3, t.Y3);
    }

    canvas.PenColor = clRed;
    for (int32_t i = 0; i < ctx.Quads.Count(); ++i) {
        const TQuad q = ctx.Quads[i];
        Record(ctx, ShapeKind::Quad, q);
        DrawSide(canvas, q.X1, q.Y1, q.X2, q.Y2);
        DrawSide(canvas, q.X2, q.Y2, q.X3, q.Y3);
        DrawSide(canvas, q.X3, q.Y3, q.X4, q.Y4);
        DrawSide(canvas, q.X4, q.Y4, q.X1, q.Y1);
    }

    canvas.PenColor = clYellow;
    for (int32_t i = 0; i < ctx.Circles.Count(); ++i) {
        const TCircle c = ctx.Circles[i];
        Record(ctx, ShapeKind::Circle, c);
        // Bounds formed in double from the float fields, truncated toward zero.
        const double x = c.X, y = c.Y, r = c.R;
        // With X = 10.5 and R = 3.25 the sides 7.25 and 13.75 become 7 and 13; a side at -0.5
        // becomes 0, not -1.
        canvas.Ellipse(TruncToInt(x - r), TruncToInt(y - r), TruncToInt(x + r), TruncToInt(y + r));
    }
}

// The detectors have to run first, as they leave in ctx the lists that DrawShapes reads.
void AnalyseRegion(TAnalysisContext& ctx, RegionMask& mask) {
    AnalyseRegionShapes(ctx, mask);
    DrawShapes(ctx);
}

}  // namespace shapetrace

#include "shapetrace/Render.h"

#include <variant>

#include "shapetrace/ShapeKinds.h"

namespace shapetrace {

namespace {

void DrawSide(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

// Truncates toward zero; values beyond the int32 range (only possible for
// absurd circles) are clamped so the conversion stays defined.
int32_t TruncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

void Draw(TCanvas& canvas, const TSegment& s) { DrawSide(canvas, s.X1, s.Y1, s.X2, s.Y2); }

void Draw(TCanvas& canvas, const TTriangle& t) {
    DrawSide(canvas, t.X1, t.Y1, t.X2, t.Y2);
    DrawSide(canvas, t.X1, t.Y1, t.X3, t.Y3);
    DrawSide(canvas, t.X2, t.Y2, t.X3, t.Y3);
}

void Draw(TCanvas& canvas, const TQuad& q) {
    DrawSide(canvas, q.X1, q.Y1, q.X2, q.Y2);
    DrawSide(canvas, q.X2, q.Y2, q.X3, q.Y3);
    DrawSide(canvas, q.X3, q.Y3, q.X4, q.Y4);
    DrawSide(canvas, q.X4, q.Y4, q.X1, q.Y1);
}

void Draw(TCanvas& canvas, const TCircle& c) {
    // Bounds formed in double from the float fields, truncated toward zero.
    const double x = c.X, y = c.Y, r = c.R;
    canvas.Ellipse(TruncToInt(x - r), TruncToInt(y - r), TruncToInt(x + r), TruncToInt(y + r));
}

}  // namespace

void DrawShape(TCanvas& canvas, const TDrawnShape& shape) {
    canvas.PenColor = KindInfo(shape.Kind).Pen;
    std::visit([&canvas](const auto& record) { Draw(canvas, record); }, shape.Record);
}

void DrawRecords(TBitmap& drawing, const TList<TDrawnShape>& shapes, int32_t first) {
    TCanvas canvas(drawing);
    canvas.BrushColor = clWhite;
    canvas.PenWidth = 1;
    for (int32_t i = first; i < shapes.Count(); ++i) DrawShape(canvas, shapes[i]);
}

}  // namespace shapetrace

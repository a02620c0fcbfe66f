#pragma once
// How the window draws shapes as vectors: the picture view's result and
// overlay, and the legend's swatches. Each kind has the colour of the
// result drawing (ShapeKinds.h); a light colour (the yellow of circles)
// gets a dark edge, so that it reads on white. The result drawing and the
// saved files keep their colours as they are.
#include <vector>

#include <QPainter>
#include <QRectF>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Records.h"

namespace shapetrace {

// The records, in picture coordinates of a width x height picture, drawn
// into target (the picture's place in the view): a pixel's record runs
// through its centre, at least one screen pixel wide and one picture pixel
// wide when enlarged. Each shape is drawn in pens[i] where given, else in
// its kind's colour; a dashed shape in dashes.
void DrawShapes(QPainter& painter, const std::vector<TDrawnShape>& shapes, const QRectF& target, int width,
                int height, const std::vector<TColor>& pens = {});

// A small picture of the kind in its colours, for the legend.
void DrawKindSwatch(QPainter& painter, TShapeKind kind, const QRectF& box);

}  // namespace shapetrace

/*
 * Strokes shape records through one painter transform that maps picture pixels onto the target
 * rectangle, so the outline code works in picture coordinates alone. DrawShapes picks colour and
 * dash for each record, and strokes a light one twice, dark and wider first. Outline prefers the
 * polyline from OutlinePoints and otherwise draws by record type. Both public functions save the
 * painter's state and restore it before returning.
 */
#include "ShapePens.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include <QPolygonF>

#include "shapetrace/BitmapImage.h"
#include "shapetrace/Render.h"
#include "shapetrace/ShapeKinds.h"

namespace shapetrace {

namespace {

// Colours lighter than this (0 to 255, by perceived brightness) get an edge.
constexpr double kLightest = 200.0;
constexpr QRgb kEdge = 0xFF404040;

// Yellow (255, 255, 0) weighs about 226 and gets an edge; pure green weighs about 150 and does
// not.
bool IsLight(QColor colour) {
    return 0.299 * colour.red() + 0.587 * colour.green() + 0.114 * colour.blue() > kLightest;
}

// Pixel 3 spans 3 to 4, so its centre lies at 3.5.
QPointF Centre(int32_t x, int32_t y) { return {x + 0.5, y + 0.5}; }

void Box(QPainter& painter, const TQuad& r) {
    const QPointF corners[] = {Centre(r.X1, r.Y1), Centre(r.X2, r.Y2), Centre(r.X3, r.Y3), Centre(r.X4, r.Y4)};
    painter.drawPolygon(corners, 4);
}

// Draws the outline of one record with the painter's pen.
void Outline(QPainter& painter, const TDrawnShape& shape) {
    if (const std::vector<TPointF> points = OutlinePoints(shape); !points.empty()) {
        QPolygonF line;
        for (const TPointF& p : points) line << QPointF(p.X + 0.5, p.Y + 0.5);
        painter.drawPolyline(line);
        return;
    }
    // Reached only when there are no outline points; a record type without a branch below draws
    // nothing.
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TSegment>) {
                painter.drawLine(Centre(r.X1, r.Y1), Centre(r.X2, r.Y2));
            } else if constexpr (std::is_same_v<R, TTriangle>) {
                const QPointF corners[] = {Centre(r.X1, r.Y1), Centre(r.X2, r.Y2), Centre(r.X3, r.Y3)};
                painter.drawPolygon(corners, 3);
            } else if constexpr (std::is_same_v<R, TQuad>) {
                Box(painter, r);
            } else if constexpr (std::is_same_v<R, TText>) {
                Box(painter, r.Box);
            } else if constexpr (std::is_same_v<R, TCircle>) {
                // The drawing fills the pixels from X - R to X + R, whose
                // middle is X itself.
                if (std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.R)) {
                    // Half a pixel in from the filled rim, along the middle of the outermost
                    // pixels: R = 3 gives 2.5. The floor keeps an R under 0.5 from going negative.
                    const double radius = std::max(0.0, static_cast<double>(r.R) - 0.5);
                    painter.drawEllipse(QPointF(r.X, r.Y), radius, radius);
                }
            }
        },
        shape.Record);
}

}  // namespace

void DrawShapes(QPainter& painter, const std::vector<TDrawnShape>& shapes, const QRectF& target, int width,
                int height, const std::vector<TColor>& pens) {
    // The scales below divide by width and height.
    if (width <= 0 || height <= 0 || target.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    const double scale = target.width() / width;
    painter.scale(scale, target.height() / height);
    painter.setBrush(Qt::NoBrush);
    // Cosmetic pens: their width is in screen pixels whatever the scale.
    const double lineWidth = std::max(1.0, scale);
    // One pen serves the whole loop, so style, colour and width must be set again for each shape.
    QPen pen;
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const TDrawnShape& shape = shapes[i];
        const QColor colour = QColor::fromRgb(ToQRgb(i < pens.size() ? pens[i] : KindInfo(shape.Kind).Pen));
        pen.setStyle(shape.Dashed ? Qt::DashLine : Qt::SolidLine);
        // Drawn first and two screen pixels wider, so one pixel of edge stays visible on either
        // side of the colour.
        if (IsLight(colour)) {
            pen.setColor(QColor::fromRgba(kEdge));
            pen.setWidthF(lineWidth + 2);
            painter.setPen(pen);
            Outline(painter, shape);
        }
        pen.setColor(colour);
        pen.setWidthF(lineWidth);
        painter.setPen(pen);
        Outline(painter, shape);
    }
    painter.restore();
}

void DrawKindSwatch(QPainter& painter, TShapeKind kind, const QRectF& box) {
    const QColor colour = QColor::fromRgb(ToQRgb(KindInfo(kind).Pen));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = box.adjusted(2, 2, -2, -2);
    // The colour is inset by one more pixel either way, so light and dark swatches match in size
    // and only the rim differs.
    if (IsLight(colour)) painter.fillRect(inner, QColor::fromRgba(kEdge));
    painter.fillRect(inner.adjusted(1, 1, -1, -1), colour);
    painter.restore();
}

}  // namespace shapetrace

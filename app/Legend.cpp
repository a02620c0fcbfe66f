// View > Legend: the colour of each kind of shape.
#include <utility>

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "Unit1.h"
#include "shapetrace/BitmapImage.h"
#include "shapetrace/ShapeColors.h"

using namespace shapetrace;

void TForm1::FillLegendMenu() {
    const std::pair<TShapeKind, const char*> entries[] = {
        {TShapeKind::Segment, "Black: strokes (traced segments)"},
        {TShapeKind::Line, "Blue: straight lines"},
        {TShapeKind::Quad, "Red: quadrilaterals"},
        {TShapeKind::Triangle, "Green: triangles (clean shapes only)"},
        {TShapeKind::Circle, "Yellow: circles (clean shapes only)"},
    };
    for (const auto& [kind, text] : entries) {
        QPixmap swatch(12, 12);
        swatch.fill(QColor(ToQRgb(ShapeColors(kind).Pen)));
        {
            QPainter frame(&swatch);
            frame.setPen(Qt::gray);
            frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        }
        Legend1->addAction(QIcon(swatch), QString::fromLatin1(text));
    }
}

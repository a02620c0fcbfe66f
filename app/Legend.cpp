// View > Legend: the colour of each kind of shape.
#include <utility>

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "Unit1.h"
#include "shapetrace/BitmapImage.h"
#include "shapetrace/ShapeKinds.h"

using namespace shapetrace;

void TForm1::FillLegendMenu() {
    // The kinds both analyses find first, then those of the clean one.
    const TShapeKind order[] = {TShapeKind::Segment, TShapeKind::Line, TShapeKind::Quad, TShapeKind::Triangle,
                                TShapeKind::Circle};
    for (const TShapeKind kind : order) {
        const TShapeKindInfo& info = KindInfo(kind);
        QPixmap swatch(12, 12);
        swatch.fill(QColor(ToQRgb(info.Pen)));
        {
            QPainter frame(&swatch);
            frame.setPen(Qt::gray);
            frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        }
        Legend1->addAction(QIcon(swatch), QString::fromLatin1(info.Legend));
    }
}

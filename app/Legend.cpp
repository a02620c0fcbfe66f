// View > Legend: the colour of each kind of shape, in a panel beside the
// view that stays open until it is closed.
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>

#include "ShapePens.h"
#include "Unit1.h"
#include "shapetrace/ShapeKinds.h"

using namespace shapetrace;

namespace {

constexpr int kSwatchSide = 16;

}  // namespace

QDockWidget* TForm1::AddPanel(const QString& title, const QString& name, QAction* toggle) {
    auto* panel = new QDockWidget(title, this);
    panel->setObjectName(name);
    panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                       QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, panel);
    panel->hide();
    // The menu item and the panel's close button show the same state.
    connect(toggle, &QAction::toggled, panel, &QWidget::setVisible);
    connect(panel, &QDockWidget::visibilityChanged, this, [panel, toggle](bool) { toggle->setChecked(!panel->isHidden()); });
    return panel;
}

void TForm1::MakeLegendPanel() {
    LegendPanel = AddPanel(QStringLiteral("Legend"), QStringLiteral("LegendPanel"), Legend1);
    auto* list = new QListWidget(LegendPanel);
    list->setObjectName(QStringLiteral("LegendList"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setIconSize(QSize(kSwatchSide, kSwatchSide));
    // Every kind of the table, in its order: a new kind shows up by itself.
    for (const TShapeKindInfo& info : kShapeKinds) {
        QPixmap swatch(kSwatchSide, kSwatchSide);
        swatch.fill(Qt::white);
        {
            QPainter painter(&swatch);
            DrawKindSwatch(painter, info.Kind, QRectF(swatch.rect()));
        }
        list->addItem(new QListWidgetItem(QIcon(swatch), QString::fromLatin1(info.Legend)));
    }
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 8);
    LegendPanel->setWidget(list);
}

/*
 * Paints a picture, or shapes over a background, inside a scroll area, either fitted or at a zoom
 * factor. DisplaySize works out the painted size from the picture, zoom_, proportional_ and the
 * viewport, and the painting, the scroll ranges and the reported scale all follow from it. A
 * change to one of these inputs therefore has to be followed by UpdateScrollBars. Both kinds of
 * content come in through Show, which replaces the pictures, shapes and pens together, and vector_
 * then tells paintEvent which kind to paint.
 */
#include "PictureView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "ShapePens.h"

namespace shapetrace {

TImage::TImage(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Window);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The picture is loaded in full before SetPicture is entered, so an exception from loading leaves
// the view untouched.
void TImage::LoadFromFile(const std::string& fileName) { SetPicture(TPicture::LoadFromFile(fileName)); }

void TImage::Assign(const TBitmap& bitmap) { SetPicture(TPicture::FromBitmap(bitmap)); }

void TImage::SetPicture(TPicture picture) { Show(std::move(picture), {}, {}, {}, false); }

void TImage::SetShapes(TPicture picture, TPicture under, std::vector<TDrawnShape> shapes, std::vector<TColor> pens) {
    Show(std::move(picture), std::move(under), std::move(shapes), std::move(pens), true);
}

void TImage::Show(TPicture picture, TPicture under, std::vector<TDrawnShape> shapes, std::vector<TColor> pens,
                  bool vector) {
    vector_ = vector;
    picture_ = std::move(picture);
    under_ = std::move(under);
    shapes_ = std::move(shapes);
    pens_ = std::move(pens);
    // PaintPicture checks the cached image by its size only. Without this reset a new picture
    // shown at the same size would appear as the old one.
    shrunk_ = QImage();
    UpdateScrollBars();
    viewport()->update();
    emit ZoomChanged();
}

void TImage::setProportional(bool on) {
    proportional_ = on;
    UpdateScrollBars();
    viewport()->update();
}

void TImage::SetZoom(double factor) {
    // Zero or less means fitted and must skip the clamp, which would turn it into kMinZoom.
    if (factor > 0) factor = std::clamp(factor, kMinZoom, kMaxZoom);
    // Keep the point at the middle of the view where it is.
    const TDisplaySize before = DisplaySize();
    const QSize view = viewport()->size();
    // The middle is kept as a fraction of the shown size. With a view 400 wide, a picture shown
    // 1000 wide and scrolled by 300, it is (300 + 200) / 1000 = 0.5; at a shown width of 2000 the
    // new scroll value is 0.5 * 2000 - 200 = 800.
    const double cx = before.Width > 0 ? (horizontalScrollBar()->value() + view.width() / 2.0) / before.Width : 0;
    const double cy = before.Height > 0 ? (verticalScrollBar()->value() + view.height() / 2.0) / before.Height : 0;

    zoom_ = factor > 0 ? factor : 0.0;
    const Qt::ScrollBarPolicy policy = zoom_ > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    // The ranges must be set before the values, since a scroll bar limits its value to its current
    // range. The viewport is measured again below because bars that appear or vanish change its
    // size.
    UpdateScrollBars();
    const TDisplaySize after = DisplaySize();
    horizontalScrollBar()->setValue(static_cast<int>(cx * after.Width - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(static_cast<int>(cy * after.Height - viewport()->height() / 2.0));
    viewport()->update();
    emit ZoomChanged();
}

void TImage::ZoomBy(double step) {
    double scale = zoom_;
    if (scale <= 0) {
        const TDisplaySize shown = DisplaySize();
        // A fitted picture has no factor of its own, so stepping starts from what is seen: 2000
        // pixels shown 500 wide give 0.25, and a step of 1.25 leads to 0.3125.
        scale = picture_.Width() > 0 ? static_cast<double>(shown.Width) / picture_.Width() : 1.0;
    }
    scale *= step;
    if (std::abs(scale - 1.0) < 0.02) scale = 1.0;  // steps pass through 100 %
    SetZoom(std::clamp(scale, kMinZoom, kMaxZoom));
}

TDisplaySize TImage::DisplaySize() const {
    if (picture_.Empty()) return {};
    // At least one pixel is kept in each direction: a height of 3 at 1/16 is 0.1875, which would
    // round to 0.
    if (zoom_ > 0)
        return {std::max(1, static_cast<int32_t>(std::lround(picture_.Width() * zoom_))),
                std::max(1, static_cast<int32_t>(std::lround(picture_.Height() * zoom_)))};
    if (!proportional_) return {picture_.Width(), picture_.Height()};
    return ProportionalDisplaySize(picture_.Width(), picture_.Height(), viewport()->width(), viewport()->height());
}

QRect TImage::PictureRect() const {
    const TDisplaySize size = DisplaySize();
    const QSize view = viewport()->size();
    // In a view 400 wide, a size of 300 is centred at x = 50, while a size of 1000 scrolled by 300
    // starts at x = -300.
    const int x = size.Width < view.width() ? (view.width() - size.Width) / 2 : -horizontalScrollBar()->value();
    const int y = size.Height < view.height() ? (view.height() - size.Height) / 2 : -verticalScrollBar()->value();
    return {x, y, size.Width, size.Height};
}

double TImage::ShownScale() const {
    return picture_.Width() > 0 ? static_cast<double>(DisplaySize().Width) / picture_.Width() : 0.0;
}

void TImage::UpdateScrollBars() {
    const TDisplaySize size = DisplaySize();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, size.Width - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(std::max(1, view.width() / 20));
    verticalScrollBar()->setRange(0, std::max(0, size.Height - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(std::max(1, view.height() / 20));
}

void TImage::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    // A fitted picture's scale can change with the viewport; a set zoom factor does not. SetZoom
    // stores exactly 0.0 for fitted, so the comparison is exact.
    if (zoom_ == 0) emit ZoomChanged();
}

// PictureRect reads the scroll bars while painting, so a repaint is all that scrolling needs.
void TImage::scrollContentsBy(int, int) { viewport()->update(); }

void TImage::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int notches = event->angleDelta().y();
    // A usual wheel notch is 120: one forward multiplies by 1.25, one back by 0.8, so the two
    // cancel out. Finer wheels send parts of a notch and get a matching part of the step.
    if (notches != 0 && !picture_.Empty()) ZoomBy(std::pow(1.25, notches / 120.0));
    event->accept();
}

void TImage::paintEvent(QPaintEvent*) {
    const TDisplaySize size = DisplaySize();
    if (size.Width <= 0 || size.Height <= 0) return;
    QPainter painter(viewport());
    if (!vector_) {
        PaintPicture(painter, picture_, shrunk_);
        return;
    }
    const QRect target = PictureRect();
    if (under_.Empty())
        painter.fillRect(target, Qt::white);
    else
        PaintPicture(painter, under_, shrunk_);
    // Keeps strokes that reach past the picture's edge out of the margin around it.
    painter.setClipRect(target);
    DrawShapes(painter, shapes_, QRectF(target), picture_.Width(), picture_.Height(), pens_);
}

// One cache serves both callers: paintEvent passes picture_ without shapes and under_ with them,
// and Show clears the cache whenever that changes.
void TImage::PaintPicture(QPainter& painter, const TPicture& picture, QImage& shrunk) {
    const QRect target = PictureRect();
    const bool raster = picture.Kind() == TPictureKind::Bitmap || picture.Kind() == TPictureKind::Icon;
    const bool shrinking = target.width() < picture.Width() || target.height() < picture.Height();
    if (raster && shrinking) {
        // Averaged over the pixels each shown pixel covers, so that thin
        // lines stay lines; made once per size.
        if (shrunk.size() != target.size())
            shrunk = picture.ToImage().scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The cached image already has the target's size, so only its position is given and
        // nothing is scaled again.
        painter.drawImage(target.topLeft(), shrunk);
        return;
    }
    // Enlarged bitmaps keep square pixels; metafiles are drawn at the size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !raster);
    picture.Draw(painter, target);
}

}  // namespace shapetrace

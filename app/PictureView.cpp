#include "PictureView.h"

#include <utility>

#include <QPainter>

namespace shapetrace {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::LoadFromFile(const std::string& fileName) { SetPicture(TPicture::LoadFromFile(fileName)); }

void TImage::Assign(const TBitmap& bitmap) { SetPicture(TPicture::FromBitmap(bitmap)); }

void TImage::SetPicture(TPicture picture) {
    picture_ = std::move(picture);
    update();
}

void TImage::setProportional(bool on) {
    proportional_ = on;
    update();
}

TDisplaySize TImage::DisplaySize() const {
    if (picture_.Empty()) return {};
    if (!proportional_) return {picture_.Width(), picture_.Height()};
    return ProportionalDisplaySize(picture_.Width(), picture_.Height(), width(), height());
}

void TImage::paintEvent(QPaintEvent*) {
    const TDisplaySize size = DisplaySize();
    if (size.Width <= 0 || size.Height <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    picture_.Draw(painter, QRect(0, 0, size.Width, size.Height));
}

}  // namespace shapetrace

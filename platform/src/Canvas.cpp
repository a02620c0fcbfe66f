#include "shapetrace/Canvas.h"
namespace shapetrace {
void TCanvas::Plot(int64_t x, int64_t y, TColor c) {
    if (x >= 0 && y >= 0 && x < bitmap_->Width() && y < bitmap_->Height())
        bitmap_->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), c);
}
void TCanvas::LineTo(int32_t x, int32_t y) { penX_ = x; penY_ = y; }
void TCanvas::Ellipse(int32_t, int32_t, int32_t, int32_t) {}
}  // namespace shapetrace

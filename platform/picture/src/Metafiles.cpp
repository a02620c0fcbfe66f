/*
 * Scales metafile frame sides to pixels with rounding and limits their size.
 */
#include "Metafiles.h"

#include "shapetrace/BitmapIO.h"

namespace shapetrace::detail {

int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
    const int64_t p = a * b;
    return p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
}

bool FrameSizeAcceptable(int64_t width, int64_t height) {
    // Bounding both sides first keeps the product within int64_t.
    return width > 0 && height > 0 && width <= kMaxPicturePixels && height <= kMaxPicturePixels &&
           width * height <= kMaxPicturePixels;
}

}  // namespace shapetrace::detail

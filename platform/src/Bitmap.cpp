/*
 * Resizes a bitmap by refilling its pixels with white, discarding the old picture.
 */
#include "shapetrace/Bitmap.h"

#include <new>
#include <stdexcept>

#include "shapetrace/Errors.h"

namespace shapetrace {

void TBitmap::SetSize(int32_t width, int32_t height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Widened before multiplying, since the product can overflow 32 bits.
    const long long count = static_cast<long long>(width) * height;
    if (count > kMaxBitmapPixels) throw EOutOfMemory();
    try {
        pixels_.assign(static_cast<size_t>(count), clWhite);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
    // Stored last, so a throw above leaves both sides unchanged.
    width_ = width;
    height_ = height;
}

}  // namespace shapetrace

#include "shapetrace/Bitmap.h"

#include <new>

#include "shapetrace/Errors.h"

namespace shapetrace {

void TBitmap::SetSize(int32_t width, int32_t height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    try {
        pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), clWhite);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    width_ = width;
    height_ = height;
}

}  // namespace shapetrace

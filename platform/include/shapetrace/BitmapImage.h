#pragma once
// Converting between TBitmaps (0x00BBGGRR colour values) and Qt images.
#include <QImage>

#include <array>

#include "shapetrace/Bitmap.h"

namespace shapetrace {

// One colour value as Qt's opaque 0xFFRRGGBB, and back (alpha ignored).
inline QRgb ToQRgb(TColor c) {
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}
inline TColor FromQRgb(QRgb q) {
    return RGBColor(static_cast<uint32_t>(qRed(q)), static_cast<uint32_t>(qGreen(q)), static_cast<uint32_t>(qBlue(q)));
}

// The bitmap as an opaque Format_RGB32 image; a null image for an empty
// bitmap. Raises EOutOfMemory when the image cannot be allocated.
QImage BitmapToImage(const TBitmap& bitmap);

// The image's colours as a bitmap, alpha ignored. Palette images read their
// colour table, an index beyond it reads black. A channel with n
// significant bits (keepBits: red, green, blue) keeps its top n bits, so the
// result does not depend on how a decoder widened them. Raises EOutOfMemory
// when the pixels cannot be allocated.
TBitmap ImageToBitmap(const QImage& image, const std::array<int, 3>& keepBits = {8, 8, 8});

}  // namespace shapetrace

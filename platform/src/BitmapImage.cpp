/*
 * Copies pictures between TBitmap and QImage, one row at a time. Going out, each pixel becomes a
 * 32-bit RGB value; coming back, the source format picks the path. Palette formats are looked up
 * in the colour table, and other formats are read as 32-bit pixels and masked down to the number
 * of bits kept per channel.
 */
#include "shapetrace/BitmapImage.h"

#include "shapetrace/Errors.h"

namespace shapetrace {

QImage BitmapToImage(const TBitmap& bitmap) {
    if (bitmap.Empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    // Empty bitmaps have already returned, so a null image here means Qt could not allocate the
    // pixels.
    if (image.isNull()) throw EOutOfMemory();
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const TColor* row = bitmap.Row(y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < bitmap.Width(); ++x) line[x] = ToQRgb(row[x]);
    }
    return image;
}

TBitmap ImageToBitmap(const QImage& source, const std::array<int, 3>& keepBits) {
    const int w = source.width(), h = source.height();
    TBitmap out(w, h);
    switch (source.format()) {
        case QImage::Format_Indexed8:
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB: {
            const QList<QRgb> table = source.colorTable();
            // An index past the end of the colour table reads as black instead of running off the
            // list.
            const auto colourOf = [&](uint32_t index) {
                return index < static_cast<uint32_t>(table.size()) ? FromQRgb(table[index]) : clBlack;
            };
            for (int y = 0; y < h; ++y) {
                const uchar* line = source.constScanLine(y);
                TColor* row = out.Row(y);
                for (int x = 0; x < w; ++x) {
                    uint32_t index;
                    if (source.format() == QImage::Format_Indexed8)
                        index = line[x];
                    else if (source.format() == QImage::Format_Mono)
                        index = (line[x >> 3] >> (7 - (x & 7))) & 1;
                    else
                        index = (line[x >> 3] >> (x & 7)) & 1;
                    row[x] = colourOf(index);
                }
            }
            break;
        }
        default: {
            QImage rgb = source;
            if (rgb.format() != QImage::Format_RGB32 && rgb.format() != QImage::Format_ARGB32)
                rgb = source.convertToFormat(QImage::Format_ARGB32);
            if (rgb.isNull()) throw EOutOfMemory();
            // Keeping 5 bits shifts 0xFF by 3, leaving 0xF8 in the low byte, so the three lowest
            // bits are cleared. A count above 8 would make the shift negative, which is undefined.
            const TColor keep = RGBColor(0xFFu << (8 - keepBits[0]), 0xFFu << (8 - keepBits[1]),
                                         0xFFu << (8 - keepBits[2]));
            for (int y = 0; y < h; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                TColor* row = out.Row(y);
                for (int x = 0; x < w; ++x) row[x] = FromQRgb(line[x]) & keep;
            }
        }
    }
    return out;
}

}  // namespace shapetrace

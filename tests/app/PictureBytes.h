#pragma once
// Tiny picture files: 24-bit bitmaps and 32-bit icons (through BmpWriter.h),
// and, written byte by byte, an enhanced metafile and a placeable metafile
// that each fill one rectangle.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include "BmpWriter.h"
#include "shapetrace/Bitmap.h"

namespace shapetrace::testing {

using Bytes = std::vector<unsigned char>;

class ByteWriter {
public:
    ByteWriter& U8(uint32_t v) { bytes_.push_back(static_cast<unsigned char>(v & 0xFF)); return *this; }
    ByteWriter& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    ByteWriter& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    ByteWriter& I16(int32_t v) { return U16(static_cast<uint32_t>(v) & 0xFFFF); }
    ByteWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    ByteWriter& Append(const Bytes& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); return *this; }
    size_t Size() const { return bytes_.size(); }
    void PatchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + static_cast<size_t>(i)] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
    }
    void PatchU16(size_t at, uint32_t v) {
        bytes_[at] = static_cast<unsigned char>(v & 0xFF);
        bytes_[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    }
    const Bytes& Get() const { return bytes_; }

private:
    Bytes bytes_;
};

// Colour of pixel (x, y) as 0x00RRGGBB.
using PixelFn = std::function<uint32_t(int x, int y)>;

// The picture of a pixel function.
inline TBitmap PictureOf(int width, int height, const PixelFn& pixel) {
    TBitmap picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixel(x, y);
            picture.SetPixel(x, y, RGBColor(c >> 16, c >> 8, c));
        }
    return picture;
}

// A bottom-up 24-bit BI_RGB bitmap.
inline Bytes Bmp24(int width, int height, const PixelFn& pixel) {
    return EncodeBmp(PictureOf(width, height, pixel), {});
}

inline Bytes SolidBmp(int width, int height, uint32_t rgb) {
    return Bmp24(width, height, [rgb](int, int) { return rgb; });
}

// A one-image icon of 32-bit pixels, fully opaque: its image is a 32-bit
// bitmap without the file header, whose height counts the rows of the
// (empty) transparency mask after the pixels too.
inline Bytes Icon32(int width, int height, const PixelFn& pixel) {
    Bytes image = EncodeBmp(PictureOf(width, height, pixel), {.bits = 32, .topByte = 0xFF});
    image.erase(image.begin(), image.begin() + 14);
    PutLe(image, 8, static_cast<uint32_t>(height * 2), 4);
    image.resize(image.size() + (static_cast<size_t>(width) + 31) / 32 * 4 * static_cast<size_t>(height), 0);
    ByteWriter w;
    w.U16(0).U16(1).U16(1);
    w.U8(static_cast<uint32_t>(width) & 0xFF).U8(static_cast<uint32_t>(height) & 0xFF).U8(0).U8(0).U16(1).U16(32);
    w.U32(static_cast<uint32_t>(image.size())).U32(22);
    return w.Append(image).Get();
}

struct Rect {
    int32_t Left, Top, Right, Bottom;
};

// An enhanced metafile: header, black stock brush, one rectangle, EOF.
// frame in hundredths of a millimetre, bounds in device pixels.
inline Bytes Emf(Rect frame, Rect bounds, Rect box) {
    ByteWriter w;
    w.U32(1).U32(88);
    w.I32(bounds.Left).I32(bounds.Top).I32(bounds.Right).I32(bounds.Bottom);
    w.I32(frame.Left).I32(frame.Top).I32(frame.Right).I32(frame.Bottom);
    w.U32(0x464D4520).U32(0x10000).U32(0 /* nBytes, patched */).U32(4).U16(1).U16(0);
    w.U32(0).U32(0).U32(0);
    w.I32(960).I32(960).I32(254).I32(254);  // reference device: 96 dots per inch
    w.U32(37).U32(12).U32(0x80000004);      // EMR_SELECTOBJECT BLACK_BRUSH
    w.U32(43).U32(24).I32(box.Left).I32(box.Top).I32(box.Right).I32(box.Bottom);  // EMR_RECTANGLE
    w.U32(14).U32(20).U32(0).U32(16).U32(20);  // EMR_EOF
    w.PatchU32(48, static_cast<uint32_t>(w.Size()));
    return w.Get();
}

// A placeable metafile: window set to the frame, a solid brush of colour
// (0x00BBGGRR), one rectangle, EOF.
inline Bytes Wmf(uint32_t unitsPerInch, Rect frame, uint32_t colour, Rect box) {
    ByteWriter placeable;
    placeable.U32(0x9AC6CDD7).U16(0).I16(frame.Left).I16(frame.Top).I16(frame.Right).I16(frame.Bottom);
    placeable.U16(unitsPerInch).U32(0);
    uint32_t checksum = 0;
    for (size_t i = 0; i < 20; i += 2) checksum ^= placeable.Get()[i] | (placeable.Get()[i + 1] << 8);
    placeable.U16(checksum);

    ByteWriter records;
    records.U32(5).U16(0x020B).I16(frame.Top).I16(frame.Left);                                 // SETWINDOWORG
    records.U32(5).U16(0x020C).I16(frame.Bottom - frame.Top).I16(frame.Right - frame.Left);   // SETWINDOWEXT
    records.U32(7).U16(0x02FC).U16(0).U32(colour).U16(0);                                      // CREATEBRUSHINDIRECT
    records.U32(4).U16(0x012D).U16(0);                                                          // SELECTOBJECT
    records.U32(7).U16(0x041B).I16(box.Bottom).I16(box.Right).I16(box.Top).I16(box.Left);      // RECTANGLE
    records.U32(3).U16(0x0000);                                                                 // EOF

    ByteWriter w;
    w.Append(placeable.Get());
    w.U16(1).U16(9).U16(0x0300).U32(static_cast<uint32_t>(18 + records.Size()) / 2).U16(1).U32(7).U16(0);
    w.Append(records.Get());
    return w.Get();
}

// The image's file in a raster format Qt writes ("png", "ppm", ...).
inline QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 100);
    return bytes;
}

inline void WriteFile(const QString& path, const Bytes& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

inline Bytes Truncated(Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

}  // namespace shapetrace::testing

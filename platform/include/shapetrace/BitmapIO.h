#pragma once
// Reading and writing picture files as TBitmaps (Qt Gui codecs; no Widgets).
#include <string>
#include <vector>

#include "shapetrace/Bitmap.h"

namespace shapetrace {

// Largest picture the analysis accepts, in pixels. Larger headers are refused
// before any pixel memory is allocated.
constexpr long long kMaxPicturePixels = 100'000'000;

// Loads a Windows bitmap (BMP) file; the format is forced, so a file of
// another format named .bmp fails. Raises EFOpenError("Cannot open file %s")
// when the file cannot be opened and EInvalidGraphic::Bitmap() when it is
// damaged, truncated, of another format or absurdly large.
// Accepted: 12/40/64/108/124-byte info headers; 1/4/8-bit palettes, 16-bit
// (5-5-5, or bit fields of at most 8 bits a channel), 24 and 32 bits; RLE4
// and RLE8; bottom-up and top-down rows. Every variant of the same colours
// gives the same TBitmap: a 16-bit channel of n bits keeps them as the top
// n bits of its byte (31 of 5 bits reads 0xF8). The top byte of 32-bit
// pixels is ignored. A palette index beyond the palette reads black; pixels
// an RLE stream skips read as palette entry 0. A header of width or height
// 0 (and otherwise sound) gives a bitmap of that size without pixels.
// Refused: pixel data that overlaps the headers or palette or runs past the
// end of the file, RLE streams that run out before their end code or write
// outside their row, and headers beyond kMaxPicturePixels.
TBitmap LoadBitmapFile(const std::string& path);

// Loads any raster format that Qt Gui decodes (PNG, JPEG, GIF, TIFF, BMP...),
// picking the format from the file's content (BMP content goes through
// LoadBitmapFile). Same errors as LoadBitmapFile. Vector formats (SVG) are
// refused. Alpha is ignored: each pixel keeps its stored colour.
TBitmap LoadPictureFile(const std::string& path);

// The lower-case format names LoadPictureFile understands (for --help):
// Qt's readable image formats without the vector ones.
std::vector<std::string> SupportedPictureFormats();

// The bytes of the bitmap as a 24-bit BMP file / as a PNG file; empty when
// it cannot be encoded (a BMP beyond 4 GiB, a bitmap without pixels for PNG).
std::string EncodeBitmapBmp24(const TBitmap& bitmap);
std::string EncodeBitmapPng(const TBitmap& bitmap);

// Writes the bitmap as a 24-bit BMP / as a PNG (the bytes above). Writes to a temporary file
// next to the target and renames it, so a failure leaves no partial file.
// Raises EFOpenError when the file cannot be written.
void SaveBitmapBmp24(const TBitmap& bitmap, const std::string& path);
void SaveBitmapPng(const TBitmap& bitmap, const std::string& path);

}  // namespace shapetrace

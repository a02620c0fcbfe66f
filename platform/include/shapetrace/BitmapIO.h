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
TBitmap LoadBitmapFile(const std::string& path);

// Loads any raster format that Qt Gui decodes (PNG, JPEG, GIF, TIFF, BMP...),
// picking the format from the file's content. Same errors as LoadBitmapFile.
TBitmap LoadPictureFile(const std::string& path);

// The lower-case format names LoadPictureFile understands (for --help).
std::vector<std::string> SupportedPictureFormats();

// Writes the bitmap as a 24-bit BMP / as a PNG. Writes to a temporary file
// next to the target and renames it, so a failure leaves no partial file.
// Raises EFOpenError when the file cannot be written.
void SaveBitmapBmp24(const TBitmap& bitmap, const std::string& path);
void SaveBitmapPng(const TBitmap& bitmap, const std::string& path);

}  // namespace shapetrace

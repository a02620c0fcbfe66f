#pragma once
// Reading and writing picture files as TBitmaps (Qt Gui codecs; no Widgets).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shapetrace/Bitmap.h"

namespace shapetrace {

// Largest picture the analysis accepts, in pixels. Larger headers are refused
// before any pixel memory is allocated.
constexpr long long kMaxPicturePixels = 100'000'000;

// A file may declare up to kFreePixels pixels whatever its length; beyond
// that it needs a byte for every kPixelsPerByte pixels. No sound encoding
// packs pictures tighter (deflate stops near 1,032:1, or about 8,200 1-bit
// pixels a byte), so a few bytes claiming a huge picture are refused
// before anything is allocated for it.
constexpr long long kFreePixels = 1LL << 20;
constexpr long long kPixelsPerByte = 16384;

struct TPictureLimits {
    // Pictures of more pixels are refused before their pixels are decoded.
    long long MaxPixels = kMaxPicturePixels;
};

// Loads a Windows bitmap (BMP) file; the format is forced, so a file of
// another format fails (LoadPictureFile lets the content decide). The path
// is used as the bytes it is, whatever its encoding. Raises
// EFOpenError("Cannot open file %s", with the system's error number and
// reason) when the file cannot be opened, and EInvalidGraphic::Bitmap() when
// it is damaged, truncated, of another format, without pixels or too large;
// Reason() always says which ("the header gives 0 colour planes, not 1").
// Accepted: 12/40/64/108/124-byte info headers; 1/4/8-bit palettes, 16-bit
// (5-5-5, or bit fields of at most 8 bits a channel), 24 and 32 bits; RLE4
// and RLE8; bottom-up and top-down rows. Every variant of the same colours
// gives the same TBitmap: a 16-bit channel of n bits keeps them as the top
// n bits of its byte (31 of 5 bits reads 0xF8). The top byte of 32-bit
// pixels is ignored. A palette index beyond the palette reads black; pixels
// an RLE stream skips read as palette entry 0.
// Refused: a width or height of 0 (no output could show such a picture),
// pixel data that overlaps the headers or palette or runs past the end of
// the file, RLE streams that run out before their end code, write outside
// their row or end more than kFreePixels before the picture does, and
// headers beyond limits.MaxPixels or beyond what the file's length can
// hold.
TBitmap LoadBitmapFile(const std::string& path, const TPictureLimits& limits = {});

// A BMP file's layout as its headers describe it.
struct TBmpLayout {
    int64_t Width = 0;
    int64_t Height = 0;  // the number of rows, whichever way they run
    int Bits = 0;
    uint32_t Compression = 0;              // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint64_t DataStart = 0;
    uint64_t DataEnd = 0;                  // uncompressed: the end of the last row
    std::array<int, 3> KeepBits{8, 8, 8};  // significant bits of red, green, blue
};

// How many of a BMP file's first bytes hold every header and palette.
constexpr size_t kBmpHeadBytes = 14 + 124 + 12 + 256 * 4;

// Reads and checks a BMP file's headers from its first bytes (head, up to
// kBmpHeadBytes of them) and its length: everything LoadBitmapFile accepts
// and refuses, but for what an RLE stream holds. Raises
// EInvalidGraphic::Bitmap() with the reason.
TBmpLayout ParseBmpHeader(std::string_view head, uint64_t fileSize, const TPictureLimits& limits = {});

// Loads any raster format that Qt Gui decodes (PNG, JPEG, GIF, TIFF, BMP...),
// picking the format from the file's content whatever its name: content
// starting with BM goes through LoadBitmapFile, the rest to the decoder the
// content names. Only a TGA file, whose content has no mark of its own, is
// known by its name (.tga). Same errors as LoadBitmapFile, always with a
// reason; a decoder that reports an early end of its data (a cut PNG or
// JPEG stream) refuses the picture too. The sizes a header declares, and
// those of the pictures a file holds (icon entries, an MNG stream's
// pictures), are checked against the limits before anything is decoded.
// Vector formats (SVG) are refused. Alpha is ignored: each pixel keeps its
// stored colour. What the decoders say while they work never reaches
// standard error: it is stored in *decoderMessages when given.
TBitmap LoadPictureFile(const std::string& path, const TPictureLimits& limits = {},
                        std::vector<std::string>* decoderMessages = nullptr);

// The lower-case format names LoadPictureFile understands (for --help):
// Qt's readable image formats without the vector ones.
std::vector<std::string> SupportedPictureFormats();

enum class TBitmapFileFormat { Bmp, Png };

// PNG holds at most this many pixels a side (the PNG library's limit).
constexpr int32_t kMaxPngSide = 1'000'000;

// Why a width x height picture cannot be written in the format ("a picture
// with no pixels cannot be written as PNG"), or empty when it can. Known
// before the picture is analysed.
std::string BitmapWriteProblem(int32_t width, int32_t height, TBitmapFileFormat format);

// The file bytes of the bitmap as a 24-bit BMP / as a PNG. Raise Exception
// with BitmapWriteProblem's text when the format cannot hold the picture.
std::string EncodeBitmapBmp24(const TBitmap& bitmap);
std::string EncodeBitmapPng(const TBitmap& bitmap);

// Writes the bitmap as a 24-bit BMP / as a PNG. Writes to a temporary file
// next to the target and renames it, so a failure leaves no partial file.
// Raises EFOpenError (with the reason) when the file cannot be written.
void SaveBitmapBmp24(const TBitmap& bitmap, const std::string& path);
void SaveBitmapPng(const TBitmap& bitmap, const std::string& path);

}  // namespace shapetrace

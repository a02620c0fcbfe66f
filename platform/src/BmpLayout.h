#pragma once
// The checks a picture's header gets before any decoder sees it: the size it
// declares, and the whole layout of a Windows bitmap (Qt's reader silently
// accepts short pixel data and runs off the end of RLE streams).
#include <cstddef>
#include <cstdint>
#include <string>

#include "shapetrace/BitmapIO.h"

namespace shapetrace::detail {

// Raises EInvalidGraphic::Bitmap with the reason.
[[noreturn]] void InvalidBitmap(std::string reason);

// "640x480".
std::string SizeText(long long width, long long height);

// Refuses a declared size before any pixel memory is allocated: negative,
// beyond the caller's budget, or more than the file's bytes could hold in
// any sound encoding (a few bytes claiming a huge picture).
void CheckDeclaredSize(long long width, long long height, uint64_t fileSize, const TPictureLimits& limits);

// The compression methods of a bitmap's info header.
enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

// Walks an RLE8/RLE4 stream the way the decoder will. The stream is sound
// when it ends (end-of-bitmap code, or end of line after the last row)
// before the data runs out, with every run inside its row and every jump
// inside the picture. An end-of-bitmap code may leave the rest of the
// picture to palette entry 0, but not more than kFreePixels of it: a
// stream that stops at once cannot stand for a huge picture.
bool RleStreamIsSound(const uint8_t* data, size_t size, size_t pos, int64_t w, int64_t h, bool rle4);

}  // namespace shapetrace::detail

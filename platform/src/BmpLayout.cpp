/*
 * Checks a Windows bitmap's headers and works out where its pixel data lies. ParseBmpHeader reads
 * the leading bytes front to back, passes the declared size to CheckDeclaredSize, then places
 * masks, palette and pixel data against the file's length and returns the result as a TBmpLayout.
 * RleStreamIsSound is a separate pass over the compressed bytes, whose extent the headers alone do
 * not give. Header faults leave as exceptions through InvalidBitmap, while an unsound stream is
 * only reported as false.
 */
#include "BmpLayout.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string_view>

#include "shapetrace/Errors.h"
#include "DeclaredSize.h"

namespace shapetrace {

namespace detail {

void InvalidBitmap(std::string reason) { throw EInvalidGraphic::Bitmap(std::move(reason)); }

std::string SizeText(long long width, long long height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

void CheckDeclaredSize(long long width, long long height, uint64_t fileSize, const TPictureLimits& limits) {
    if (width < 0 || height < 0)
        InvalidBitmap("the header's size " + SizeText(width, height) + " is negative");
    const std::string limit = std::to_string(limits.MaxPixels) + " pixels";
    long long pixels = 0;
    // A side beyond any decoder's reach, or sides whose product no integer
    // holds, is not worth echoing: such numbers say only that the header
    // is wrong.
    if (std::max(width, height) > std::numeric_limits<int32_t>::max() ||
        __builtin_mul_overflow(width, height, &pixels))
        InvalidBitmap("the header's size is over the limit of " + limit);
    // Both sides fit in 31 bits by now, so the message can quote them and their product.
    if (pixels > limits.MaxPixels)
        InvalidBitmap("the picture is " + SizeText(width, height) + " (" + std::to_string(pixels) +
                      " pixels), over the limit of " + limit);
    // Pictures of up to kFreePixels skip this ratio test. Dividing the pixels, rather than
    // multiplying fileSize, cannot overflow.
    if (pixels > kFreePixels && static_cast<uint64_t>(pixels) / kPixelsPerByte > fileSize)
        InvalidBitmap(std::to_string(fileSize) + " bytes cannot hold a picture of " + SizeText(width, height) +
                      " pixels");
}

// The cursor (x, y) counts pixels and rows in stream order. The caller must pass pos <= size: size
// - pos is unsigned and would wrap to a huge count otherwise. With h = 0 the result is true
// without reading a byte.
bool RleStreamIsSound(const uint8_t* data, size_t size, size_t pos, int64_t w, int64_t h, bool rle4) {
    int64_t x = 0, y = 0;
    // Pixels left after the cursor: with w = 100, h = 50 and the cursor at x = 20, y = 10, that is
    // 40 * 100 - 20 = 3980.
    const auto endsEarly = [&] { return (h - y) * w - x > kFreePixels; };
    while (y < h) {
        if (size - pos < 2) return false;
        const uint8_t count = data[pos], code = data[pos + 1];
        pos += 2;
        if (count != 0) {  // encoded run
            x += count;
            // x == w is allowed: the row is full and waits for its end-of-line code, since runs do
            // not wrap into the next row.
            if (x > w) return false;
            continue;
        }
        switch (code) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return !endsEarly();
            case 2:  // jump right and up
                if (size - pos < 2) return false;
                x += data[pos];
                y += data[pos + 1];
                pos += 2;
                // A jump may not land on row h, whereas an end of line may step there and so
                // finish the loop.
                if (x > w || y >= h) return false;
                break;
            default: {  // absolute run of `code` pixels, padded to 16 bits
                x += code;
                if (x > w) return false;
                // RLE4 packs two pixels a byte: code 5 takes 3 bytes, padded to 4. In RLE8 it
                // takes 5, padded to 6.
                size_t bytes = rle4 ? (code + 1u) / 2 : code;
                bytes += bytes & 1;
                if (size - pos < bytes) return false;
                pos += bytes;
            }
        }
    }
    // Reached once an end of line closes the last row; no end-of-bitmap code is required, and
    // bytes left over are not examined.
    return true;
}


}  // namespace detail

namespace {

using namespace detail;
[[noreturn]] void Invalid(std::string reason) { InvalidBitmap(std::move(reason)); }

// Reads byte by byte, so neither alignment nor the host's byte order matters; the caller must have
// checked the length.
uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// ---------------------------------------------------------------------------
// BMP structure check. Qt's reader silently accepts short pixel data and
// runs off the end of RLE streams, so the whole layout is checked here
// first; Qt only decodes files that passed.

constexpr size_t kFileHeaderSize = 14;

std::string Hex(uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
}

// A colour mask must be one run of at most 8 set bits (or empty).
int MaskBits(uint32_t mask, const char* colour) {
    // An empty mask has to leave here: countr_zero(0) is 32, and shifting a 32-bit value that far
    // is undefined.
    if (mask == 0) return 0;
    const uint32_t shifted = mask >> std::countr_zero(mask);
    // A solid run plus one shares no bit with itself: 0x07E0 shifts to 0x3F, and 0x3F & 0x40 is 0,
    // giving 6 bits. 0x5 & 0x6 is 4, so a mask with a gap is refused.
    if ((shifted & (shifted + 1)) != 0)
        Invalid(std::string("the ") + colour + " mask " + Hex(mask) + " is not one run of bits");
    const int n = std::popcount(shifted);
    if (n > 8) Invalid(std::string("the ") + colour + " mask " + Hex(mask) + " has more than 8 bits");
    return n;
}

const char* CompressionName(uint32_t compression) {
    switch (compression) {
        case kBiRle8: return "RLE8";
        case kBiRle4: return "RLE4";
        default: return "bit-field";
    }
}

}  // namespace

// Each read follows a check that head reaches that far. Since a short head is reported as a short
// file, head must hold the whole file or at least 138 bytes (14 + 124), the most that is read
// here; fileSize is the length of the entire file.
TBmpLayout ParseBmpHeader(std::string_view head, uint64_t fileSize, const TPictureLimits& limits) {
    const auto* p = reinterpret_cast<const uint8_t*>(head.data());
    const size_t have = static_cast<size_t>(head.size());
    if (have < 2 || p[0] != 'B' || p[1] != 'M') Invalid("the file does not start with the bitmap mark BM");
    // The extra 4 bytes are the info header's own size field, read just below.
    if (have < kFileHeaderSize + 4)
        Invalid(have < kFileHeaderSize ? "the file ends inside the bitmap's file header"
                                       : "the file ends before the info header");
    const uint64_t offBits = Le32(p + 10);
    const uint32_t infoSize = Le32(p + 14);
    if (infoSize != 12 && infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124)
        Invalid("the info header's size is " + std::to_string(infoSize) + " bytes, not 12, 40, 64, 108 or 124");
    if (have < kFileHeaderSize + infoSize)
        Invalid("the file ends inside the " + std::to_string(infoSize) + "-byte info header");

    TBmpLayout bmp;
    int64_t width = 0, height = 0;
    uint32_t planes = 0, clrUsed = 0;
    const uint8_t* info = p + kFileHeaderSize;
    if (infoSize == 12) {
        // Core header: 16-bit sizes, read signed as Qt does.
        width = static_cast<int16_t>(Le16(info + 4));
        height = static_cast<int16_t>(Le16(info + 6));
        planes = Le16(info + 8);
        bmp.Bits = static_cast<int>(Le16(info + 10));
    } else {
        width = static_cast<int32_t>(Le32(info + 4));
        height = static_cast<int32_t>(Le32(info + 8));
        planes = Le16(info + 12);
        bmp.Bits = static_cast<int>(Le16(info + 14));
        bmp.Compression = Le32(info + 16);
        clrUsed = Le32(info + 32);
    }
    const int bits = bmp.Bits;
    if (planes != 1) Invalid("the header gives " + std::to_string(planes) + " colour planes, not 1");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        Invalid("the header gives " + std::to_string(bits) + " bits a pixel, not 1, 4, 8, 16, 24 or 32");
    const auto badDepth = [&](const char* needs) {
        Invalid(std::string(CompressionName(bmp.Compression)) + " compression needs " + needs +
                " bits a pixel, not " + std::to_string(bits));
    };
    switch (bmp.Compression) {
        case kBiRgb: break;
        case kBiRle8: if (bits != 8) badDepth("8"); break;
        case kBiRle4: if (bits != 4) badDepth("4"); break;
        case kBiBitfields:
            if (bits != 16 && bits != 32) badDepth("16 or 32");
            if (infoSize == 64) Invalid("compression 3 of a 64-byte info header is Huffman coding, not read here");
            break;
        default:
            Invalid("the compression method " + std::to_string(bmp.Compression) +
                    " is none of 0 (none), 1 (RLE8), 2 (RLE4) and 3 (bit fields)");
    }
    if (width < 0) Invalid("the width is negative (" + std::to_string(width) + ")");
    if (height == std::numeric_limits<int32_t>::min()) Invalid("the height -2147483648 gives no number of rows");
    bmp.Width = width;
    // The sign is dropped, so a height of -480 gives 480 rows.
    bmp.Height = height < 0 ? -height : height;
    CheckDeclaredSize(bmp.Width, bmp.Height, fileSize, limits);

    uint64_t headerEnd = kFileHeaderSize + infoSize;
    if (bmp.Compression == kBiBitfields) {
        const uint8_t* masks = info + 40;
        // Headers of 108 bytes or more contain the masks; after a shorter one they follow as 12
        // further bytes, which the earlier length check did not cover.
        if (infoSize < 108) {
            headerEnd += 12;
            if (have < headerEnd) Invalid("the file ends inside the colour masks");
            masks = p + kFileHeaderSize + infoSize;
        }
        const uint32_t r = Le32(masks), g = Le32(masks + 4), b = Le32(masks + 8);
        if ((r & g) || (r & b) || (g & b))
            Invalid("the colour masks overlap (red " + Hex(r) + ", green " + Hex(g) + ", blue " + Hex(b) + ")");
        if (bits == 16 && ((r | g | b) >> 16) != 0) Invalid("a colour mask reaches past the 16 bits of a pixel");
        bmp.KeepBits = {MaskBits(r, "red"), MaskBits(g, "green"), MaskBits(b, "blue")};
    } else if (bits == 16) {
        bmp.KeepBits = {5, 5, 5};
    }

    uint64_t dataMin = headerEnd;
    if (bits <= 8) {
        // A count of zero means a full palette, such as 16 entries at 4 bits.
        const uint64_t colours = clrUsed != 0 ? clrUsed : (uint64_t{1} << bits);
        if (colours > 256)
            Invalid("the header gives " + std::to_string(colours) + " palette colours, more than 256");
        // Core headers use 3-byte palette entries, the others 4. A full 8-bit palette after a
        // 40-byte header puts dataMin at 14 + 40 + 1024 = 1078.
        dataMin += colours * (infoSize == 12 ? 3 : 4);
    }
    // The pixel data may not overlap the headers or the palette.
    if (offBits < dataMin) Invalid("the pixel data starts inside the headers or the palette");
    if (offBits > fileSize) Invalid("the pixel data starts past the end of the file");
    bmp.DataStart = offBits;
    if (bmp.Compression == kBiRgb || bmp.Compression == kBiBitfields) {
        // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, so 271 / 32 * 4 = 32
        // bytes. Sides below 2^31, ensured by CheckDeclaredSize, keep the sums here within 64
        // bits.
        const uint64_t rowBytes = (static_cast<uint64_t>(bmp.Width) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
        bmp.DataEnd = offBits + rowBytes * static_cast<uint64_t>(bmp.Height);
        if (bmp.DataEnd > fileSize) Invalid("the data ends before the picture does");
    }
    return bmp;
}

}  // namespace shapetrace

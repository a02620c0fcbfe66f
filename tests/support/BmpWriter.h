#pragma once
// Writes Windows bitmap (BMP) bytes by hand, in the layouts real files use:
// 1/4/8-bit palettes, 16-bit 5-5-5 and 5-6-5 bit fields, 24 and 32 bits,
// RLE4 and RLE8, bottom-up or top-down rows, and the 12/40/108/124-byte info
// headers; also headers alone, claiming any size. Tests load the result and
// compare pixels, or damage the bytes on purpose. The one BMP writer of the
// tests, the fuzz seeds and the benchmarks' pictures. Header-only; needs
// nothing but the standard library and Bitmap.h.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shapetrace/Bitmap.h"

namespace shapetrace::testing {

enum class BmpCompression : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, Bitfields = 3 };

struct BmpLayout {
    int bits = 24;                                  // 1, 4, 8, 16, 24 or 32
    BmpCompression compression = BmpCompression::Rgb;
    bool topDown = false;                           // negative height, first row on top
    uint32_t infoHeaderSize = 40;                   // 12 (core), 40, 108 (v4) or 124 (v5)
    bool fullPalette = false;                       // write 2^bits entries and colours-used 0
    bool swappedMasks = false;                      // 32-bit fields: red in the low byte
    uint8_t topByte = 0x5A;                         // 32 bits: the unused top byte (an icon's alpha)
    std::string name = {};                          // label for test output
};

inline void PrintTo(const BmpLayout& layout, std::ostream* os) { *os << layout.name; }

// Every layout the BMP reader loads, each with its name: what the loader
// tests and the fuzz seeds write.
inline std::vector<BmpLayout> EveryBmpLayout() {
    return {
        {.bits = 1, .name = "Palette1"},
        {.bits = 1, .fullPalette = true, .name = "Palette1Full"},
        {.bits = 4, .name = "Palette4"},
        {.bits = 4, .fullPalette = true, .name = "Palette4Full"},
        {.bits = 8, .name = "Palette8"},
        {.bits = 8, .topDown = true, .name = "Palette8TopDown"},
        {.bits = 8, .infoHeaderSize = 12, .name = "Palette8CoreHeader"},
        {.bits = 4, .compression = BmpCompression::Rle4, .name = "Rle4"},
        {.bits = 8, .compression = BmpCompression::Rle8, .name = "Rle8"},
        {.bits = 8, .compression = BmpCompression::Rle8, .infoHeaderSize = 124, .name = "Rle8V5"},
        {.bits = 16, .name = "Rgb555"},
        {.bits = 16, .compression = BmpCompression::Bitfields, .name = "Fields565"},
        {.bits = 16, .compression = BmpCompression::Bitfields, .infoHeaderSize = 108, .name = "Fields565V4"},
        {.bits = 24, .name = "Rgb24"},
        {.bits = 24, .topDown = true, .name = "Rgb24TopDown"},
        {.bits = 24, .infoHeaderSize = 12, .name = "Rgb24CoreHeader"},
        {.bits = 24, .infoHeaderSize = 124, .name = "Rgb24V5"},
        {.bits = 32, .name = "Rgb32"},
        {.bits = 32, .topDown = true, .infoHeaderSize = 108, .name = "Rgb32V4TopDown"},
        {.bits = 32, .compression = BmpCompression::Bitfields, .swappedMasks = true, .name = "Fields32"},
        {.bits = 32, .compression = BmpCompression::Bitfields, .infoHeaderSize = 124, .name = "Fields32V5"},
    };
}

// Offsets of the header fields tests like to damage (40-byte info header).
namespace bmp_offset {
constexpr size_t kFileSize = 2;
constexpr size_t kPixelOffset = 10;
constexpr size_t kInfoSize = 14;
constexpr size_t kWidth = 18;
constexpr size_t kHeight = 22;
constexpr size_t kPlanes = 26;
constexpr size_t kBitCount = 28;
constexpr size_t kCompression = 30;
constexpr size_t kColoursUsed = 46;
}  // namespace bmp_offset

// Little-endian integers of `bytes` bytes (bytes beyond the eighth are 0).
inline uint8_t ByteOf(uint64_t value, int i) { return i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0; }
inline void PutLe(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<size_t>(i)] = ByteOf(value, i);
}
inline void AppendLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(ByteOf(value, i));
}
inline uint32_t GetLe32(const std::vector<uint8_t>& in, size_t at) {
    return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
           static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

namespace detail {

inline std::vector<TColor> PaletteOf(const TBitmap& picture, size_t maxColours) {
    std::vector<TColor> palette;
    for (TColor c : picture.Pixels())
        if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
    if (palette.size() > maxColours) throw std::invalid_argument("too many colours for the palette");
    if (palette.empty()) palette.push_back(clBlack);
    return palette;
}

inline uint8_t IndexOf(const std::vector<TColor>& palette, TColor c) {
    return static_cast<uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
}

// One row of palette indices as RLE8 or RLE4 codes: runs of one index become
// encoded runs, stretches of three or more differing indices absolute runs.
inline void EncodeRleRow(std::vector<uint8_t>& out, const std::vector<uint8_t>& row, bool rle4) {
    const size_t n = row.size();
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && row[i + run] == row[i] && run < 255) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(rle4 ? static_cast<uint8_t>(row[i] << 4 | row[i]) : row[i]);
            i += run;
            continue;
        }
        // Collect differing neighbours for an absolute run.
        size_t lit = 1;
        while (i + lit < n && lit < 255 && !(i + lit + 1 < n && row[i + lit] == row[i + lit + 1])) ++lit;
        if (lit < 3) {
            for (size_t k = 0; k < lit; ++k) {
                out.push_back(1);
                out.push_back(rle4 ? static_cast<uint8_t>(row[i + k] << 4) : row[i + k]);
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(lit));
            size_t bytes = 0;
            if (rle4) {
                for (size_t k = 0; k < lit; k += 2, ++bytes) {
                    const uint8_t hi = row[i + k];
                    const uint8_t lo = k + 1 < lit ? row[i + k + 1] : 0;
                    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
                }
            } else {
                for (size_t k = 0; k < lit; ++k, ++bytes) out.push_back(row[i + k]);
            }
            if (bytes & 1) out.push_back(0);  // absolute runs end on a 16-bit boundary
        }
        i += lit;
    }
}

}  // namespace detail

// The file and info headers of a width x height picture in the layout, with
// the bit-field masks and the palette given, claiming dataBytes bytes of
// pixel data right after them.
inline std::vector<uint8_t> EncodeBmpHeaders(int32_t w, int32_t h, const BmpLayout& layout,
                                             const std::vector<TColor>& palette = {}, size_t dataBytes = 0) {
    const int bits = layout.bits;
    const bool core = layout.infoHeaderSize == 12;
    const bool fields = layout.compression == BmpCompression::Bitfields;

    std::vector<uint8_t> out(14, 0);
    out[0] = 'B';
    out[1] = 'M';
    // Info header.
    AppendLe(out, layout.infoHeaderSize, 4);
    if (core) {
        AppendLe(out, static_cast<uint32_t>(w), 2);
        AppendLe(out, static_cast<uint32_t>(h), 2);
        AppendLe(out, 1, 2);
        AppendLe(out, static_cast<uint32_t>(bits), 2);
    } else {
        AppendLe(out, static_cast<uint32_t>(w), 4);
        AppendLe(out, static_cast<uint32_t>(layout.topDown ? -h : h), 4);
        AppendLe(out, 1, 2);
        AppendLe(out, static_cast<uint32_t>(bits), 2);
        AppendLe(out, static_cast<uint32_t>(layout.compression), 4);
        AppendLe(out, dataBytes, 4);
        AppendLe(out, 2835, 4);
        AppendLe(out, 2835, 4);
        AppendLe(out, layout.fullPalette ? 0 : palette.size(), 4);
        AppendLe(out, 0, 4);
    }
    uint32_t rMask = 0x00FF0000, gMask = 0x0000FF00, bMask = 0x000000FF;
    if (bits == 16) {
        rMask = fields ? 0xF800 : 0x7C00;
        gMask = fields ? 0x07E0 : 0x03E0;
        bMask = 0x001F;
    } else if (layout.swappedMasks) {
        rMask = 0x000000FF;
        bMask = 0x00FF0000;
    }
    if (layout.infoHeaderSize >= 108) {
        AppendLe(out, fields ? rMask : 0, 4);
        AppendLe(out, fields ? gMask : 0, 4);
        AppendLe(out, fields ? bMask : 0, 4);
        AppendLe(out, 0, 4);           // alpha mask
        AppendLe(out, 0x73524742, 4);  // colour space 'sRGB'
        out.resize(out.size() + 36 + 12, 0);
        if (layout.infoHeaderSize == 124) {
            AppendLe(out, 4, 4);  // intent
            out.resize(out.size() + 12, 0);
        }
    } else if (fields) {
        AppendLe(out, rMask, 4);
        AppendLe(out, gMask, 4);
        AppendLe(out, bMask, 4);
    }
    for (TColor c : palette) {
        out.push_back(static_cast<uint8_t>(c >> 16));  // blue
        out.push_back(static_cast<uint8_t>(c >> 8));   // green
        out.push_back(static_cast<uint8_t>(c));        // red
        if (!core) out.push_back(0);
    }
    PutLe(out, bmp_offset::kFileSize, out.size() + dataBytes, 4);
    PutLe(out, bmp_offset::kPixelOffset, out.size(), 4);
    return out;
}

// The BMP file bytes of `picture` in the given layout. Palette layouts take
// the picture's distinct colours in order of first appearance; 16-bit layouts
// keep the top 5 (green: 5 or 6) bits of each channel.
inline std::vector<uint8_t> EncodeBmp(const TBitmap& picture, const BmpLayout& layout) {
    const int32_t w = picture.Width();
    const int32_t h = picture.Height();
    const int bits = layout.bits;
    const bool core = layout.infoHeaderSize == 12;
    const bool rle = layout.compression == BmpCompression::Rle8 || layout.compression == BmpCompression::Rle4;
    const bool fields = layout.compression == BmpCompression::Bitfields;

    std::vector<TColor> palette;
    if (bits <= 8) {
        palette = detail::PaletteOf(picture, size_t{1} << bits);
        if (layout.fullPalette || core) palette.resize(size_t{1} << bits, clBlack);
    }
    std::vector<uint8_t> out = EncodeBmpHeaders(w, h, layout, palette);
    const size_t pixelOffset = out.size();

    auto fileRow = [&](int32_t i) { return layout.topDown ? i : h - 1 - i; };
    if (rle) {
        for (int32_t i = 0; i < h; ++i) {
            const int32_t y = fileRow(i);
            std::vector<uint8_t> row;
            for (int32_t x = 0; x < w; ++x) row.push_back(detail::IndexOf(palette, picture.Pixel(x, y)));
            detail::EncodeRleRow(out, row, layout.compression == BmpCompression::Rle4);
            out.push_back(0);
            out.push_back(i + 1 < h ? 0 : 1);  // end of line, or end of bitmap after the last
        }
    } else {
        const size_t rowBytes = ((static_cast<size_t>(w) * static_cast<size_t>(bits) + 31) / 32) * 4;
        for (int32_t i = 0; i < h; ++i) {
            const int32_t y = fileRow(i);
            std::vector<uint8_t> row(rowBytes, 0);
            for (int32_t x = 0; x < w; ++x) {
                const TColor c = picture.Pixel(x, y);
                const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                const size_t ux = static_cast<size_t>(x);
                switch (bits) {
                    case 1:
                    case 4:
                    case 8: {
                        const size_t bit = ux * static_cast<size_t>(bits);
                        const uint32_t index = detail::IndexOf(palette, c);
                        row[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - static_cast<int>(bit % 8)));
                        break;
                    }
                    case 16: {
                        const uint32_t v = fields ? (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
                                                  : (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
                        row[ux * 2] = static_cast<uint8_t>(v);
                        row[ux * 2 + 1] = static_cast<uint8_t>(v >> 8);
                        break;
                    }
                    case 24:
                        row[ux * 3] = static_cast<uint8_t>(b);
                        row[ux * 3 + 1] = static_cast<uint8_t>(g);
                        row[ux * 3 + 2] = static_cast<uint8_t>(r);
                        break;
                    default: {
                        const uint32_t v = (layout.swappedMasks ? (b << 16 | g << 8 | r) : (r << 16 | g << 8 | b)) |
                                           uint32_t{layout.topByte} << 24;
                        for (int k = 0; k < 4; ++k) row[ux * 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
                    }
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    PutLe(out, bmp_offset::kFileSize, out.size(), 4);
    if (!core) PutLe(out, 34, out.size() - pixelOffset, 4);
    return out;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Writes `picture` as a BMP file (24-bit bottom-up unless told otherwise).
inline void WriteBmp(const std::string& path, const TBitmap& picture, const BmpLayout& layout = {}) {
    WriteBytes(path, EncodeBmp(picture, layout));
}

}  // namespace shapetrace::testing

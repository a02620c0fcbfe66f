// How well a result drawing covers its picture:
//   shapetrace_quality PICTURE RESULT
// Ink is every pixel of the picture whose colour differs from its first
// (top-left) pixel's; drawn is every pixel of the result that is not white.
// Precision is the share of drawn pixels with ink within 2 px, recall the
// share of ink pixels with a drawn pixel within 2 px (2 px: a 5 x 5 square
// around the pixel). Prints "precision recall", each with three decimals.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "shapetrace/BitmapIO.h"

namespace {

using shapetrace::TBitmap;

// The mask grown by `reach` pixels in every direction (a square), as two
// passes of a sliding count along rows and columns.
std::vector<uint8_t> Grown(const std::vector<uint8_t>& mask, int32_t w, int32_t h, int32_t reach) {
    std::vector<uint8_t> rows(mask.size(), 0), out(mask.size(), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t any = 0;
            for (int32_t dx = std::max(0, x - reach); dx <= std::min(w - 1, x + reach) && !any; ++dx)
                any = mask[static_cast<size_t>(y) * w + dx];
            rows[static_cast<size_t>(y) * w + x] = any;
        }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t any = 0;
            for (int32_t dy = std::max(0, y - reach); dy <= std::min(h - 1, y + reach) && !any; ++dy)
                any = rows[static_cast<size_t>(dy) * w + x];
            out[static_cast<size_t>(y) * w + x] = any;
        }
    return out;
}

double Share(const std::vector<uint8_t>& of, const std::vector<uint8_t>& near) {
    int64_t total = 0, hit = 0;
    for (size_t k = 0; k < of.size(); ++k) {
        total += of[k];
        hit += of[k] & near[k];
    }
    return total == 0 ? 1.0 : static_cast<double>(hit) / static_cast<double>(total);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shapetrace_quality PICTURE RESULT\n");
        return 2;
    }
    try {
        const TBitmap picture = shapetrace::LoadPictureFile(argv[1]);
        const TBitmap result = shapetrace::LoadPictureFile(argv[2]);
        const int32_t w = picture.Width(), h = picture.Height();
        if (result.Width() != w || result.Height() != h) {
            std::fprintf(stderr, "shapetrace_quality: %s and %s differ in size\n", argv[1], argv[2]);
            return 1;
        }
        std::vector<uint8_t> ink(static_cast<size_t>(w) * h), drawn(ink.size());
        const auto first = w > 0 && h > 0 ? picture.Pixel(0, 0) : 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                ink[static_cast<size_t>(y) * w + x] = picture.Pixel(x, y) != first;
                drawn[static_cast<size_t>(y) * w + x] = (result.Pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
            }
        std::printf("%.3f %.3f\n", Share(drawn, Grown(ink, w, h, 2)), Share(ink, Grown(drawn, w, h, 2)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shapetrace_quality: %s\n", e.what());
        return 1;
    }
    return 0;
}

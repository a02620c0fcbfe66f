// How well a result drawing covers its picture:
//   shapetrace_quality PICTURE RESULT
// Ink is every pixel of the picture whose colour differs from its first
// (top-left) pixel's; drawn is every pixel of the result that is not white.
// Precision is the share of drawn pixels with ink within 2 px, recall the
// share of ink pixels with a drawn pixel within 2 px (2 px: a 5 x 5 square
// around the pixel). Prints "precision recall", each with three decimals.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "InkCoverage.h"
#include "shapetrace/BitmapIO.h"

using shapetrace::TBitmap;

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
        const auto counts = shapetrace::bench::InkCoverage(ink, drawn, w, h);
        std::printf("%.3f %.3f\n", counts.Precision(), counts.Recall());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shapetrace_quality: %s\n", e.what());
        return 1;
    }
    return 0;
}

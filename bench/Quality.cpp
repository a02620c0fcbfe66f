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

// Marks every cell with a marked cell within `reach` steps along one
// direction: `lines` lines of `length` cells, `step` apart within a line and
// `lineStep` apart between lines.
std::vector<uint8_t> GrownAlong(const std::vector<uint8_t>& mask, int32_t lines, int32_t length, size_t lineStep,
                                size_t step, int32_t reach) {
    std::vector<uint8_t> out(mask.size(), 0);
    for (int32_t line = 0; line < lines; ++line)
        for (int32_t i = 0; i < length; ++i) {
            uint8_t any = 0;
            for (int32_t j = std::max(0, i - reach); j <= std::min(length - 1, i + reach) && !any; ++j)
                any = mask[line * lineStep + static_cast<size_t>(j) * step];
            out[line * lineStep + static_cast<size_t>(i) * step] = any;
        }
    return out;
}

// The mask grown by `reach` pixels in every direction (a square): along the
// rows, then along the columns.
std::vector<uint8_t> Grown(const std::vector<uint8_t>& mask, int32_t w, int32_t h, int32_t reach) {
    const std::vector<uint8_t> rows = GrownAlong(mask, h, w, static_cast<size_t>(w), 1, reach);
    return GrownAlong(rows, w, h, 1, static_cast<size_t>(w), reach);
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

#pragma once
// Small picture and mask fixtures drawn as text in the tests.
#include <cstdint>
#include <string>
#include <vector>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Bitmap.h"

namespace shapetrace::testing {

// A region mask from rows of text: '#' is a region pixel (cell 0), anything
// else is not (cell 1). All rows must have the same length.
inline RegionMask MaskFromArt(const std::vector<std::string>& rows) {
    RegionMask mask;
    for (const auto& row : rows)
        for (char c : row) mask.push_back(c == '#' ? 0 : 1);
    return mask;
}

// A width x height mask with every cell 1, and a context sized to match.
inline RegionMask EmptyMask(int32_t width, int32_t height) {
    return RegionMask(static_cast<size_t>(width) * static_cast<size_t>(height), 1);
}
inline void SetRegionPixel(RegionMask& mask, int32_t width, int32_t x, int32_t y) {
    mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 0;
}
inline TAnalysisContext ContextFor(int32_t width, int32_t height) {
    TAnalysisContext ctx;
    ctx.ResetPicture(width, height);
    ctx.ResetRegionLists();
    return ctx;
}

// A bitmap from rows of text, each character mapped through a palette given
// as pairs (character, colour); unknown characters are white.
inline TBitmap BitmapFromArt(const std::vector<std::string>& rows,
                             const std::vector<std::pair<char, TColor>>& palette) {
    const int32_t h = static_cast<int32_t>(rows.size());
    const int32_t w = h ? static_cast<int32_t>(rows[0].size()) : 0;
    TBitmap bmp(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (const auto& [ch, colour] : palette)
                if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == ch) bmp.SetPixel(x, y, colour);
    return bmp;
}

}  // namespace shapetrace::testing

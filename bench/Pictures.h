/*
 * Holds two tables, picture kinds and sizes, which callers cross in nested loops to get every
 * combination. Each table is built on the first call and then lives until the program ends, so
 * references to its elements can be kept.
 */
#pragma once
// The benchmark picture set: each kind at 640 x 480 and at about 2 megapixels.
#include <functional>
#include <string>
#include <vector>

#include "Synthetic.h"

namespace shapetrace::bench {

struct PictureKind {
    std::string Name;
    std::function<TBitmap(int32_t w, int32_t h)> Make;
};

inline const std::vector<PictureKind>& Kinds() {
    static const std::vector<PictureKind> kinds = {
        {"lineart", [](int32_t w, int32_t h) { return synthetic::LineArt(w, h, 1); }},
        {"diagram", [](int32_t w, int32_t h) { return synthetic::Diagram(w, h, 5); }},
        {"textscan", [](int32_t w, int32_t h) { return synthetic::TextScan(w, h, 2); }},
        {"clipart", [](int32_t w, int32_t h) { return synthetic::ClipArt(w, h, 3); }},
        {"photo", [](int32_t w, int32_t h) { return synthetic::Photo(w, h, 4); }},
        {"gradient", [](int32_t w, int32_t h) { return synthetic::Gradient(w, h); }},
    };
    return kinds;
}

// Name is used in file and benchmark names and is not derived from Width and Height, so change
// them together.
struct PictureSize {
    std::string Name;
    int32_t Width, Height;
};

inline const std::vector<PictureSize>& Sizes() {
    static const std::vector<PictureSize> sizes = {{"640x480", 640, 480}, {"1680x1200", 1680, 1200}};
    return sizes;
}

}  // namespace shapetrace::bench

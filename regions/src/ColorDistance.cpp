/*
 * Unpacks both colours into channels and compares them pairwise; swapping the arguments gives the
 * same distance.
 */
#include <cstdlib>

#include "shapetrace/Regions.h"

namespace shapetrace {

int32_t ColorDistance(TColor a, TColor b) {
    // Signed before subtracting: 0x10 against 0x20 gives -16.
    const int32_t red = static_cast<int32_t>(a & 0xFFu) - static_cast<int32_t>(b & 0xFFu);
    const int32_t green =
        static_cast<int32_t>((a & 0xFF00u) >> 8) - static_cast<int32_t>((b & 0xFF00u) >> 8);
    const int32_t blue =
        static_cast<int32_t>((a & 0xFF0000u) >> 16) - static_cast<int32_t>((b & 0xFF0000u) >> 16);
    // Black against white gives 3 * 255 = 765, within the 800 histogram bins.
    return std::abs(red) + std::abs(green) + std::abs(blue);
}

}  // namespace shapetrace

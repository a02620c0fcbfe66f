#pragma once
// How well a drawing covers the ink of a picture, pixel by pixel: precision
// is the share of drawn pixels with ink within `reach` pixels (a square of
// side 2 * reach + 1 around the pixel), recall the share of ink pixels with
// a drawn pixel within `reach`. Masks hold 0 or 1 per pixel, row by row.
#include <cstdint>
#include <vector>

namespace shapetrace::bench {

struct TCoverageCounts {
    int64_t Drawn = 0, DrawnNearInk = 0;
    int64_t Ink = 0, InkNearDrawn = 0;

    // An empty mask counts as fully covered (1).
    double Precision() const { return Drawn == 0 ? 1.0 : static_cast<double>(DrawnNearInk) / Drawn; }
    double Recall() const { return Ink == 0 ? 1.0 : static_cast<double>(InkNearDrawn) / Ink; }
    TCoverageCounts& operator+=(const TCoverageCounts& o) {
        Drawn += o.Drawn;
        DrawnNearInk += o.DrawnNearInk;
        Ink += o.Ink;
        InkNearDrawn += o.InkNearDrawn;
        return *this;
    }
};

// The masks must both hold width * height cells.
TCoverageCounts InkCoverage(const std::vector<uint8_t>& ink, const std::vector<uint8_t>& drawn, int32_t width,
                            int32_t height, int32_t reach = 2);

}  // namespace shapetrace::bench

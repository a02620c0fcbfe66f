#include "InkCoverage.h"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>

namespace shapetrace::bench {

namespace {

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

// How many cells `of` marks, and how many of them `near` marks too.
std::pair<int64_t, int64_t> Counts(const std::vector<uint8_t>& of, const std::vector<uint8_t>& near) {
    int64_t total = 0, hit = 0;
    for (size_t k = 0; k < of.size(); ++k) {
        total += of[k];
        hit += of[k] & near[k];
    }
    return {total, hit};
}

}  // namespace

TCoverageCounts InkCoverage(const std::vector<uint8_t>& ink, const std::vector<uint8_t>& drawn, int32_t width,
                            int32_t height, int32_t reach) {
    TCoverageCounts counts;
    std::tie(counts.Drawn, counts.DrawnNearInk) = Counts(drawn, Grown(ink, width, height, reach));
    std::tie(counts.Ink, counts.InkNearDrawn) = Counts(ink, Grown(drawn, width, height, reach));
    return counts;
}

}  // namespace shapetrace::bench

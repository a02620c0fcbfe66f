// Fills inside one outline: given to the background, so that the outline
// gives the shape once (a stage of the palette, Palette.cpp).
#include <cstdint>
#include <vector>

#include "CleanParts.h"

namespace shapetrace::clean {

// Clears to background each connected part of one ink whose border lies almost wholly against a
// single other ink. A raster scan gives pixels provisional labels and joins them by union-find, a
// second scan settles every label to its root, and two tallies over the same image then measure
// each part's border. Labels change only after every part is judged, so clearing one part can't
// sway the verdict on its neighbour.
void FoldEnclosedFills(cv::Mat& labels) {
    const int rows = labels.rows, cols = labels.cols;
    std::vector<int32_t> parent;
    // Stays -1 on background, which the later passes skip.
    cv::Mat part(rows, cols, CV_32S, cv::Scalar(-1));
    const auto root = [&parent](int32_t i) {
        while (parent[static_cast<size_t>(i)] != i) i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
        return i;
    };
    for (int y = 0; y < rows; ++y) {
        const uint8_t* l = labels.ptr<uint8_t>(y);
        const uint8_t* up = y > 0 ? labels.ptr<uint8_t>(y - 1) : nullptr;
        int32_t* p = part.ptr<int32_t>(y);
        const int32_t* pu = y > 0 ? part.ptr<int32_t>(y - 1) : nullptr;
        for (int x = 0; x < cols; ++x) {
            if (l[x] == 0) continue;
            const bool left = x > 0 && l[x - 1] == l[x], above = up && up[x] == l[x];
            if (left) p[x] = p[x - 1];
            else if (above) p[x] = pu[x];
            else {
                p[x] = static_cast<int32_t>(parent.size());
                parent.push_back(p[x]);
            }
            // Two arms of one part may meet here under different labels: rows 1 0 1 and 1 1 1
            // start labels 0 and 1, joined at the last pixel. Linking the larger root to the
            // smaller keeps parents from forming a cycle.
            if (left && above) {
                const int32_t a = root(p[x - 1]), b = root(pu[x]);
                if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
            }
        }
    }
    if (parent.empty()) return;
    // Each part's size and border (pixels of other classes beside it, the
    // picture's edge counted as background), and the ink most of that
    // border is, when one is (a majority vote, then a count of it).
    const size_t n = parent.size();
    std::vector<int64_t> area(n, 0), border(n, 0), background(n, 0), most(n, 0), votes(n, 0);
    std::vector<uint8_t> candidate(n, 0);
    const auto visit = [&](const auto& tally) {
        for (int y = 0; y < rows; ++y) {
            const uint8_t* l = labels.ptr<uint8_t>(y);
            const uint8_t* up = y > 0 ? labels.ptr<uint8_t>(y - 1) : nullptr;
            const uint8_t* down = y + 1 < rows ? labels.ptr<uint8_t>(y + 1) : nullptr;
            const int32_t* p = part.ptr<int32_t>(y);
            for (int x = 0; x < cols; ++x) {
                if (p[x] < 0) continue;
                const auto r = static_cast<size_t>(p[x]);
                const int edges = (x == 0) + (y == 0) + (x + 1 == cols) + (y + 1 == rows);
                // A neighbour beyond the picture is passed as the pixel's own class, so the tally
                // skips it and counts it through `edges` alone.
                tally(r, l[x], x > 0 ? l[x - 1] : l[x], x + 1 < cols ? l[x + 1] : l[x], up ? up[x] : l[x],
                      down ? down[x] : l[x], edges);
            }
        }
    };
    // The tallies index by label without looking up roots, so this must come first.
    for (int y = 0; y < rows; ++y) {
        int32_t* p = part.ptr<int32_t>(y);
        for (int x = 0; x < cols; ++x)
            if (p[x] >= 0) p[x] = root(p[x]);
    }
    visit([&](size_t r, uint8_t own, uint8_t a, uint8_t b, uint8_t c, uint8_t d, int edges) {
        ++area[r];
        border[r] += edges, background[r] += edges;
        for (const uint8_t other : {a, b, c, d}) {
            if (other == own) continue;
            // Counts pixel sides, not pixels: a 3x3 fill inside a ring has area 9 and border 12.
            ++border[r];
            // Background takes no part in the vote. Inks 2, 3, 3 in turn leave candidate 3 with
            // one vote.
            if (other == 0) ++background[r];
            else if (votes[r] == 0) candidate[r] = other, votes[r] = 1;
            else votes[r] += candidate[r] == other ? 1 : -1;
        }
    });
    visit([&](size_t r, uint8_t, uint8_t a, uint8_t b, uint8_t c, uint8_t d, int) {
        // No ink beside the part, or votes that cancelled out: `most` stays 0 and the part is
        // kept.
        if (votes[r] == 0) return;
        for (const uint8_t other : {a, b, c, d}) most[r] += other == candidate[r] ? 1 : 0;
    });
    std::vector<bool> fold(n, false);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        const double b = static_cast<double>(border[i]);
        if (area[i] >= kFoldLeast && most[i] > 0 && static_cast<double>(background[i]) <= kFoldBackgroundShare * b &&
            static_cast<double>(border[i] - most[i]) <= kFoldOtherShare * b)
            fold[i] = any = true;
    }
    if (!any) return;
    for (int y = 0; y < rows; ++y) {
        uint8_t* l = labels.ptr<uint8_t>(y);
        const int32_t* p = part.ptr<int32_t>(y);
        for (int x = 0; x < cols; ++x)
            if (p[x] >= 0 && fold[static_cast<size_t>(p[x])]) l[x] = 0;
    }
}

}  // namespace shapetrace::clean

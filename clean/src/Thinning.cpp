// Thinning: strokes reduced to one-pixel-wide centre lines by Zhang and
// Suen's parallel thinning ("A fast parallel algorithm for thinning digital
// patterns", 1984), then the staircase corners it leaves removed.
#include <array>

#include "CleanParts.h"

namespace shapetrace::clean {

namespace {

// The 8 neighbours clockwise from north: P2 .. P9 in Zhang and Suen's naming.
constexpr std::array<int, 8> kDx{0, 1, 1, 1, 0, -1, -1, -1};
constexpr std::array<int, 8> kDy{-1, -1, 0, 1, 1, 1, 0, -1};

// The method's own conditions: a pixel may go when it has from 2 to 6 set
// neighbours (not an end, not inside) and one run of them around it (it
// joins nothing).
constexpr int kZsMinNeighbours = 2;
constexpr int kZsMaxNeighbours = 6;
constexpr int kZsRuns = 1;
// The clean-up removes a pixel of a one-run ring with at least this many
// set neighbours, or at a corner between two 4-neighbours.
constexpr int kCleanupNeighbours = 3;

// One sub-iteration of Zhang-Suen (pass 0 removes south-east boundary
// pixels and north-west corners, pass 1 the opposite); all pixels are judged
// on the picture as it was before the pass. True when a pixel went.
bool ZhangSuenPass(cv::Mat& bits, int pass, cv::Mat& marks, const std::stop_token& stop) {
    marks.setTo(0);
    bool changed = false;
    for (int y = 1; y < bits.rows - 1; ++y) {
        if (y % kStopEvery == 0) StopPoint(stop);
        const uint8_t* up = bits.ptr<uint8_t>(y - 1);
        const uint8_t* row = bits.ptr<uint8_t>(y);
        const uint8_t* down = bits.ptr<uint8_t>(y + 1);
        uint8_t* mark = marks.ptr<uint8_t>(y);
        for (int x = 1; x < bits.cols - 1; ++x) {
            if (!row[x]) continue;
            const int p2 = up[x], p3 = up[x + 1], p4 = row[x + 1], p5 = down[x + 1];
            const int p6 = down[x], p7 = down[x - 1], p8 = row[x - 1], p9 = up[x - 1];
            const int b = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
            if (b < kZsMinNeighbours || b > kZsMaxNeighbours) continue;
            const int a = (!p2 && p3) + (!p3 && p4) + (!p4 && p5) + (!p5 && p6) + (!p6 && p7) + (!p7 && p8) +
                          (!p8 && p9) + (!p9 && p2);
            if (a != kZsRuns) continue;
            if (pass == 0 ? (p2 * p4 * p6 != 0 || p4 * p6 * p8 != 0) : (p2 * p4 * p8 != 0 || p2 * p6 * p8 != 0))
                continue;
            mark[x] = 1;
            changed = true;
        }
    }
    bits -= marks;
    return changed;
}

// How many 8-connected groups the set neighbours form among themselves:
// 1 means the pixel can go without anything coming apart.
int RingParts(const int (&ring)[8]) {
    int group[8];
    for (int k = 0; k < 8; ++k) group[k] = k;
    auto root = [&](int k) {
        while (group[k] != k) k = group[k];
        return k;
    };
    auto unite = [&](int a, int b) {
        if (ring[a] && ring[b]) group[root(a)] = root(b);
    };
    for (int k = 0; k < 8; ++k) {
        unite(k, (k + 1) % 8);
        if (k % 2 == 0) unite(k, (k + 2) % 8);  // two 4-neighbours touch at a corner
    }
    int parts = 0;
    for (int k = 0; k < 8; ++k) parts += ring[k] && root(k) == k;
    return parts;
}

}  // namespace

void Thin(cv::Mat& bits, const std::stop_token& stop) {
    StopPoint(stop);
    cv::Mat marks(bits.size(), CV_8U);
    for (;;) {
        const bool a = ZhangSuenPass(bits, 0, marks, stop);
        const bool b = ZhangSuenPass(bits, 1, marks, stop);
        if (!a && !b) break;
    }
    // The thinning leaves staircase corners and short two-pixel-thick runs.
    // A pixel goes when its ring of neighbours is one run (so nothing comes
    // apart) and it is a corner between two 4-neighbours or has three or
    // more neighbours, so that every pixel of a plain stroke has two. Pixels
    // go one at a time, in reading order.
    for (bool changed = true; changed;) {
        changed = false;
        for (int y = 1; y < bits.rows - 1; ++y) {
            if (y % kStopEvery == 0) StopPoint(stop);
            for (int x = 1; x < bits.cols - 1; ++x) {
                if (!bits.at<uint8_t>(y, x)) continue;
                int ring[8], count = 0;
                for (int k = 0; k < 8; ++k) count += ring[k] = bits.at<uint8_t>(y + kDy[k], x + kDx[k]) != 0;
                const bool corner = (ring[0] && ring[2]) || (ring[2] && ring[4]) || (ring[4] && ring[6]) || (ring[6] && ring[0]);
                if (RingParts(ring) == 1 && (corner || count >= kCleanupNeighbours)) {
                    bits.at<uint8_t>(y, x) = 0;
                    changed = true;
                }
            }
        }
    }
}

}  // namespace shapetrace::clean

// Thinning: strokes reduced to one-pixel-wide centre lines by Zhang and
// Suen's parallel thinning ("A fast parallel algorithm for thinning digital
// patterns", 1984), then the staircase corners it leaves removed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "CleanParts.h"
#include "Skeleton.h"

namespace shapetrace::clean {

namespace {

// The method's own conditions: a pixel may go when it has from 2 to 6 set
// neighbours (not an end, not inside) and one run of them around it (it
// joins nothing).
constexpr int kZsMinNeighbours = 2;
constexpr int kZsMaxNeighbours = 6;
constexpr int kZsRuns = 1;
// The clean-up removes a pixel of a one-run ring with at least this many
// set neighbours, or at a corner between two 4-neighbours.
constexpr int kCleanupNeighbours = 3;
// While thinning, the bits above a pixel's lowest say which passes it waits for.
constexpr uint8_t kWaits = 2;

// Whether the pixel at `at` (not on the border) goes in the given
// Zhang-Suen pass (0 removes south-east boundary pixels and north-west
// corners, 1 the opposite). `step` is the row step.
bool ZhangSuenGoes(const uint8_t* at, ptrdiff_t step, int pass) {
    const int p2 = at[-step] & 1, p3 = at[-step + 1] & 1, p4 = at[1] & 1, p5 = at[step + 1] & 1;
    const int p6 = at[step] & 1, p7 = at[step - 1] & 1, p8 = at[-1] & 1, p9 = at[-step - 1] & 1;
    const int b = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
    if (b < kZsMinNeighbours || b > kZsMaxNeighbours) return false;
    const int a = (!p2 && p3) + (!p3 && p4) + (!p4 && p5) + (!p5 && p6) + (!p6 && p7) + (!p7 && p8) + (!p8 && p9) +
                  (!p9 && p2);
    if (a != kZsRuns) return false;
    return pass == 0 ? (p2 * p4 * p6 == 0 && p4 * p6 * p8 == 0) : (p2 * p4 * p8 == 0 && p2 * p6 * p8 == 0);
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

// The thinning works on the set pixels only, so that a part costs in
// proportion to its pixels, not to its box: a pixel is judged again only
// when one of its neighbours went since it was last judged (the verdict
// depends on nothing else), which gives what judging every pixel on every
// pass gives.
void Thin(cv::Mat& bits, const std::stop_token& stop) {
    StopPoint(stop);
    CV_Assert(bits.type() == CV_8U);
    if (bits.rows < 3 || bits.cols < 3) return;
    const int cols = bits.cols;
    const ptrdiff_t step = static_cast<ptrdiff_t>(bits.step1());
    uint8_t* const base = bits.ptr<uint8_t>(0);
    // Pixels by their offset from `base`; only those off the border are judged.
    auto pixel = [&](ptrdiff_t k) { return base + k; };
    std::vector<ptrdiff_t> live;
    ForSetPixels(bits, [&](int x, int y) {
        if (y >= 1 && y < bits.rows - 1 && x >= 1 && x < cols - 1) live.push_back(y * step + x);
    });
    auto inner = [&](ptrdiff_t k) {
        const ptrdiff_t y = k / step, x = k % step;
        return y >= 1 && y < bits.rows - 1 && x >= 1 && x < cols - 1;
    };
    // The 8 neighbours clockwise from north: P2 .. P9 in Zhang and Suen's naming.
    const std::array<ptrdiff_t, 8> around{-step, -step + 1, 1, step + 1, step, step - 1, -1, -step - 1};

    // Zhang-Suen: each pass judges the pixels on the picture as it was
    // before the pass. A set pixel's bit kWaits << p says that it waits
    // for pass p (its lowest bit is the pixel; set pixels are 1 here).
    auto waits = [&](ptrdiff_t k, int p) { return (*pixel(k) & (kWaits << p)) != 0; };
    for (const ptrdiff_t k : live) *pixel(k) = static_cast<uint8_t>(1 | kWaits | kWaits << 1);
    std::array<std::vector<ptrdiff_t>, 2> waiting{live, std::move(live)};
    std::vector<ptrdiff_t> going, judged;
    for (bool wentInRound = true; wentInRound;) {
        wentInRound = false;
        for (int pass = 0; pass < 2; ++pass) {
            judged.swap(waiting[static_cast<size_t>(pass)]);
            waiting[static_cast<size_t>(pass)].clear();
            going.clear();
            for (size_t i = 0; i < judged.size(); ++i) {
                if (i % (kStopEvery * kStopEvery) == 0) StopPoint(stop);
                const ptrdiff_t k = judged[i];
                if (!*pixel(k)) continue;
                *pixel(k) &= static_cast<uint8_t>(~(kWaits << pass));
                if (ZhangSuenGoes(pixel(k), step, pass)) going.push_back(k);
            }
            for (const ptrdiff_t k : going) *pixel(k) = 0;
            for (const ptrdiff_t k : going)
                for (const ptrdiff_t d : around) {
                    const ptrdiff_t n = k + d;
                    if (!*pixel(n) || !inner(n)) continue;
                    for (int p = 0; p < 2; ++p)
                        if (!waits(n, p)) {
                            *pixel(n) |= static_cast<uint8_t>(kWaits << p);
                            waiting[static_cast<size_t>(p)].push_back(n);
                        }
                }
            wentInRound = wentInRound || !going.empty();
        }
    }
    // The thinning leaves staircase corners and short two-pixel-thick runs.
    // A pixel goes when its ring of neighbours is one run (so nothing comes
    // apart) and it is a corner between two 4-neighbours or has three or
    // more neighbours, so that every pixel of a plain stroke has two. Pixels
    // go one at a time, in reading order, sweep after sweep until none goes.
    // A sweep judges the pixels whose neighbours changed: those after a
    // pixel that went, in this sweep, those before it in the next.
    auto goes = [&](ptrdiff_t k) {
        int ring[8], count = 0;
        for (int j = 0; j < 8; ++j) count += ring[j] = *pixel(k + around[static_cast<size_t>(j)]) != 0;
        const bool corner = (ring[0] && ring[2]) || (ring[2] && ring[4]) || (ring[4] && ring[6]) || (ring[6] && ring[0]);
        return RingParts(ring) == 1 && (corner || count >= kCleanupNeighbours);
    };
    // The pixels left, in reading order.
    std::vector<ptrdiff_t> sweep, next;
    ForSetPixels(bits, [&](int x, int y) {
        if (y >= 1 && y < bits.rows - 1 && x >= 1 && x < cols - 1) sweep.push_back(y * step + x);
    });
    std::priority_queue<ptrdiff_t, std::vector<ptrdiff_t>, std::greater<>> order;
    size_t visits = 0;
    while (!sweep.empty()) {
        order = decltype(order)(std::greater<>(), std::move(sweep));
        sweep.clear();
        next.clear();
        ptrdiff_t last = -1;
        while (!order.empty()) {
            const ptrdiff_t k = order.top();
            order.pop();
            if (k == last) continue;
            last = k;
            if (++visits % (kStopEvery * kStopEvery) == 0) StopPoint(stop);
            if (!*pixel(k) || !goes(k)) continue;
            *pixel(k) = 0;
            for (const ptrdiff_t d : around) {
                const ptrdiff_t n = k + d;
                if (!*pixel(n) || !inner(n)) continue;
                if (n > k)
                    order.push(n);
                else
                    next.push_back(n);
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        sweep.swap(next);
    }
}

}  // namespace shapetrace::clean

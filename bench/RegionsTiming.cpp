// Times whole extractions (every region until the end) of 640 x 480
// synthetic pictures. With --check, also runs the straightforward extractor and
// compares every region (slow).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "PlainExtractor.h"
#include "Synthetic.h"
#include "shapetrace/Regions.h"

using namespace shapetrace;

namespace {

// Gives the same distances as ColorDistance from a different address, so the pointer comparison in
// Run picks DistanceKind::Any for it. The two rows of a picture then differ in the path taken, not
// in the metric.
int32_t ColorDistanceCopy(TColor a, TColor b) { return ColorDistance(a, b); }

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// std::clock counts the processor time of the whole process, so if the extractor used several
// threads, cpu could exceed wall.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void Run(const char* name, const TBitmap& picture, TDistanceFunc distance, const char* path, double minDrop,
         bool check) {
    // ColorDistance itself takes the near-colour path; its copy measures every colour.
    const TColourDistance kind{distance, distance == &ColorDistance ? DistanceKind::ChannelSum : DistanceKind::Any};
    // Both clocks start before the extractor is built, so its construction counts towards the
    // totals and towards the first-call figure.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    int regions = 0;
    TRegionExtractor extractor(picture, kind);
    bool more = extractor.Next(10.0, minDrop);
    const double first = CpuSeconds() - cpuStart;
    // The first call has already run, so the body counts its region before asking for the next
    // one. Two successes followed by a false give regions = 2, and a false first call gives 0.
    for (; more; more = extractor.Next(10.0, minDrop)) ++regions;
    const double took = Seconds(std::chrono::steady_clock::now() - start);
    const double cpu = CpuSeconds() - cpuStart;
    std::printf("%-10s %-14s drop %-5g %% %6d regions  cpu %7.3f s (first call %.3f s)  wall %7.3f s\n", name,
                path, minDrop, regions, cpu, first, took);

    if (check) {
        // The timed extractor is used up by now, so a fresh one runs in step with the plain one,
        // region by region.
        testing::PlainExtractor plain(picture, distance);
        const auto plainStart = std::chrono::steady_clock::now();
        TRegionExtractor again(picture, kind);
        int compared = 0;
        bool same = true;
        while (true) {
            const bool next = plain.Next(10.0, minDrop);
            // If one extractor ends before the other, that is a difference too. compared then
            // keeps the number of pairs that agreed before it.
            if (next != again.Next(10.0, minDrop)) { same = false; break; }
            if (!next) break;
            // Seed and threshold are compared exactly, without a tolerance, so the same pixels
            // reached from another seed still count as different.
            const TRegionInfo& info = again.Region();
            if (again.RegionPixels() != plain.Pixels() || info.SeedX != plain.Info().SeedX ||
                info.SeedY != plain.Info().SeedY || info.Threshold != plain.Info().Threshold) {
                same = false;
                break;
            }
            ++compared;
        }
        std::printf("   straightforward version: %s after %d regions (%.1f s together)\n",
                    same ? "identical" : "DIFFERENT", compared,
                    Seconds(std::chrono::steady_clock::now() - plainStart));
    }
}


// Colours spread over the whole cube: a smooth hue field, strong noise and
// sharp-edged patches, with about as many distinct colours as pixels.
TBitmap WidePhoto(int32_t w, int32_t h, uint64_t seed) {
    TBitmap b(w, h);
    synthetic::Rng r(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // u and v run from 0 to just under 1. In a picture 640 wide, x = 320 gives u = 0.5 and
            // red = 127 before the noise.
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            int32_t red = static_cast<int32_t>(255 * u), green = static_cast<int32_t>(255 * v);
            int32_t blue = static_cast<int32_t>(255 * (0.5 + 0.5 * std::sin(9 * u + 7 * v)));
            // Patches are 40 x 30 pixels, and those whose column and row numbers add up to a
            // multiple of 3 have blue inverted. The patch at (0, 0) is inverted, its right
            // neighbour (sum 1) is not.
            if (((x / 40) + (y / 30)) % 3 == 0) blue = 255 - blue;
            // The comma operators fix the order of the draws as red, green, blue, so a seed gives
            // the same picture everywhere. The noise can push a channel out of 0..255, which is
            // why the colour is clamped afterwards.
            red += r.Below(41) - 20, green += r.Below(41) - 20, blue += r.Below(41) - 20;
            b.SetPixel(x, y, synthetic::ClampedColor(red, green, blue));
        }
    return b;
}

TBitmap RandomColours(int32_t w, int32_t h, uint64_t seed) {
    TBitmap b(w, h);
    synthetic::Rng r(seed);
    for (auto& p : b.Pixels()) p = static_cast<TColor>(r.Next() & 0xFFFFFF);
    return b;
}

}  // namespace

// Arguments: [--check] [--only=NAME] [MinDrop percentages...] (default 3 and 0.02).
int main(int argc, char** argv) {
    bool check = false;
    std::string only;
    std::vector<double> minDrops;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (std::strncmp(argv[i], "--only=", 7) == 0)
            only = argv[i] + 7;
        else
            minDrops.push_back(std::atof(argv[i]));
    }
    if (minDrops.empty()) minDrops = {3.0, 0.02};
    const int32_t w = 640, h = 480;
    // The pictures are made once, before any timing, and shared by every MinDrop value, so their
    // generation is not part of the figures.
    const struct {
        const char* name;
        TBitmap picture;
    } pictures[] = {{"photo", synthetic::Photo(w, h, 1)},     {"clipart", synthetic::ClipArt(w, h, 1)},
                    {"textscan", synthetic::TextScan(w, h, 1)}, {"lineart", synthetic::LineArt(w, h, 1)},
                    {"noise", synthetic::Noise(w, h, 1, 6)},   {"gradient", synthetic::Gradient(w, h)},
                    {"widephoto", WidePhoto(w, h, 1)},          {"random", RandomColours(w, h, 1)}};
    // MinDrop 3 % is the Load command's; 0.02 % lets shallow valleys split
    // colours and gives many more regions.
    for (const double minDrop : minDrops) {
        for (const auto& p : pictures) {
            if (!only.empty() && only != p.name) continue;
            Run(p.name, p.picture, ColorDistance, "ColorDistance", minDrop, check);
            Run(p.name, p.picture, ColorDistanceCopy, "other function", minDrop, check);
        }
    }
    return 0;
}

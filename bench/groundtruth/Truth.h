#pragma once
// Pictures drawn by real renderers (graphviz, rsvg-convert, matplotlib) with
// truth files taken from the renderers' own geometry, written by
// real/make_real.sh; their photographed copies; and which seeds are held
// out.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Scenes.h"

namespace groundtruth {

// The held-out half of every family and source: even seeds above 1000.
// They are never looked at while tuning; seeds up to 1000 may have been
// (the generated families' default run draws seeds 1 to N).
bool HeldOut(uint32_t seed);

enum class Half { All, Tuning, HeldOut };

// The seeds of `count` generated scenes: All 1..count (the default run),
// Tuning the odd seeds from 1, HeldOut the even ones from 1002.
std::vector<uint32_t> HalfSeeds(Half half, int count);

// How far (largest channel difference) a rendered picture's pixel is from
// white paper to be ink.
inline constexpr int kTruthInkThreshold = 24;

// Reads a truth file (NAME.json) and its picture (NAME.png beside it).
// The scene's ink is the picture's pixels that differ from white paper by
// more than kTruthInkThreshold. Raises std::runtime_error naming the file and the reason when
// either is missing, damaged or they disagree on the size.
Scene ReadTruthScene(const std::filesystem::path& json);

// The truth files of one source in a folder, by seed.
struct TruthSource {
    std::string Name;
    std::vector<std::filesystem::path> Files;
};

// Every source in the folder (grouped by the files' "source"), with the
// files of the chosen half, in order of seed.
std::vector<TruthSource> TruthSources(const std::filesystem::path& folder, Half half);

// The scene as photographed: a small perspective (the page's corners moved
// inwards by 0.5 to 3 % of its size, on white), light falling off by 8 to 25 % across the page, blur, noise
// and JPEG; the truth and the ink moved by the same homography. A circle
// that the perspective makes visibly elliptic (axes more than 1.5 px apart)
// becomes a future ellipse. The same seed gives the same copy.
Scene Photographed(const Scene& scene, uint32_t seed);

}  // namespace groundtruth

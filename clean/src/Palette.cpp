#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "shapetrace/Errors.h"

namespace shapetrace::clean {

namespace {

struct TRgb {
    double R = 0, G = 0, B = 0;
};

double Distance1(const TRgb& a, const TRgb& b) { return std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B); }

constexpr int kBits = kBinBits;
constexpr int kBins = 1 << (3 * kBits);

int BinOf(TColor c) {
    const int r = (c & 0xFF) >> (8 - kBits), g = ((c >> 8) & 0xFF) >> (8 - kBits), b = ((c >> 16) & 0xFF) >> (8 - kBits);
    return (r << (2 * kBits)) | (g << kBits) | b;
}

TRgb BinCentre(int bin) {
    const double step = 1 << (8 - kBits);
    const int r = bin >> (2 * kBits), g = (bin >> kBits) & ((1 << kBits) - 1), b = bin & ((1 << kBits) - 1);
    return {(r + 0.5) * step, (g + 0.5) * step, (b + 0.5) * step};
}

// The class of a colour: the class colour it is close to; else, for a
// colour on the blend between the background and an ink colour (an
// anti-aliased edge), the nearer end of that blend, the strongest ink
// taking the blend when several lie on it; else the nearest class colour.
uint8_t ClassOf(const TRgb& c, const std::vector<TRgb>& colours, double close) {
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < colours.size(); ++k) {
        const double d = Distance1(c, colours[k]);
        if (d < bestDistance) bestDistance = d, best = k;
    }
    if (bestDistance <= close) return static_cast<uint8_t>(best);
    const TRgb& bg = colours[0];
    double bestContrast = 0;
    size_t blendClass = 0;
    double blendShare = 0;
    for (size_t k = 1; k < colours.size(); ++k) {
        const TRgb& ink = colours[k];
        const double dr = ink.R - bg.R, dg = ink.G - bg.G, db = ink.B - bg.B;
        const double len2 = dr * dr + dg * dg + db * db;
        if (len2 < kMinBlendLength2) continue;
        const double t = std::clamp(((c.R - bg.R) * dr + (c.G - bg.G) * dg + (c.B - bg.B) * db) / len2, 0.0, 1.0);
        const TRgb p{bg.R + t * dr, bg.G + t * dg, bg.B + t * db};
        const double residual = std::sqrt((c.R - p.R) * (c.R - p.R) + (c.G - p.G) * (c.G - p.G) + (c.B - p.B) * (c.B - p.B));
        if (residual < kBlendResidual && len2 > bestContrast) bestContrast = len2, blendClass = k, blendShare = t;
    }
    if (blendClass != 0) return static_cast<uint8_t>(blendShare >= kInkShare ? blendClass : 0);
    return static_cast<uint8_t>(best);
}

// Pixels of each bin whose eight neighbours lie in the same bin.
std::vector<int64_t> SolidCounts(const TBitmap& picture) {
    std::vector<int64_t> solid(kBins, 0);
    const int32_t width = picture.Width(), height = picture.Height();
    std::vector<uint16_t> above(static_cast<size_t>(width)), row(static_cast<size_t>(width)), below(static_cast<size_t>(width));
    auto bins = [&](int32_t y, std::vector<uint16_t>& out) {
        const TColor* p = picture.Row(y);
        for (int32_t x = 0; x < width; ++x) out[static_cast<size_t>(x)] = static_cast<uint16_t>(BinOf(p[x]));
    };
    if (height < 3 || width < 3) return solid;
    bins(0, above);
    bins(1, row);
    for (int32_t y = 1; y + 1 < height; ++y) {
        bins(y + 1, below);
        for (size_t x = 1; x + 1 < static_cast<size_t>(width); ++x) {
            const uint16_t b = row[x];
            if (row[x - 1] == b && row[x + 1] == b && above[x - 1] == b && above[x] == b && above[x + 1] == b &&
                below[x - 1] == b && below[x] == b && below[x + 1] == b)
                ++solid[b];
        }
        std::swap(above, row);
        std::swap(row, below);
    }
    return solid;
}

// Whether the colour lies inside the blend of the background (colours[0])
// and one of the other colours.
bool OnBlend(const TRgb& c, const std::vector<TRgb>& colours) {
    const TRgb& bg = colours[0];
    for (size_t k = 1; k < colours.size(); ++k) {
        const TRgb& ink = colours[k];
        const double dr = ink.R - bg.R, dg = ink.G - bg.G, db = ink.B - bg.B;
        const double len2 = dr * dr + dg * dg + db * db;
        if (len2 < kMinBlendLength2) continue;
        const double t = ((c.R - bg.R) * dr + (c.G - bg.G) * dg + (c.B - bg.B) * db) / len2;
        if (t <= kBlendEnd || t >= 1 - kBlendEnd) continue;
        const TRgb p{bg.R + t * dr, bg.G + t * dg, bg.B + t * db};
        if (std::sqrt((c.R - p.R) * (c.R - p.R) + (c.G - p.G) * (c.G - p.G) + (c.B - p.B) * (c.B - p.B)) < kBlendResidual)
            return true;
    }
    return false;
}

}  // namespace

TPalette ReducePalette(const TBitmap& picture) {
    const int32_t width = picture.Width(), height = picture.Height();
    if (width < 0 || height < 0 ||
        picture.Pixels().size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw EInvalidGraphic::Bitmap("the pixels do not match the picture's size");
    const int64_t total = int64_t{width} * height;
    TPalette palette;
    if (total == 0) return palette;

    std::vector<int64_t> counts(kBins, 0);
    for (const TColor c : picture.Pixels()) ++counts[BinOf(c)];
    std::vector<int> order(kBins);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counts[a] > counts[b]; });

    // A photo: its most common colour bins hold little of the picture.
    int64_t top = 0;
    for (int i = 0; i < kPhotoTopBins; ++i) top += counts[order[i]];
    palette.Photo = static_cast<double>(top) < kPhotoTopShare * static_cast<double>(total);

    cv::Mat smoothed;
    const TBitmap* source = &picture;
    TBitmap blurred;
    if (palette.Photo) {
        cv::Mat rgba(height, width, CV_8UC4, const_cast<TColor*>(picture.Pixels().data()));
        cv::medianBlur(rgba, smoothed, kPhotoMedian);
        blurred.SetSize(width, height);
        std::copy_n(reinterpret_cast<const TColor*>(smoothed.data), total, blurred.Pixels().data());
        smoothed.release();
        std::fill(counts.begin(), counts.end(), 0);
        for (const TColor c : blurred.Pixels()) ++counts[BinOf(c)];
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counts[a] > counts[b]; });
        source = &blurred;
    }

    // Class colours: the most common bins, each far enough from those taken.
    const size_t maxClasses = palette.Photo ? kMaxPhotoClasses : kMaxClasses;
    const double minDistance = palette.Photo ? kPhotoClassDistance : kClassDistance;
    const int64_t minCount = std::max<int64_t>(kMinClassPixels, total / (palette.Photo ? kPhotoClassOneIn : kClassOneIn));
    // A colour between the background and an ink colour is an anti-aliased
    // edge of that ink unless it also fills areas of its own (pixels whose
    // eight neighbours share their bin).
    const std::vector<int64_t> solid = SolidCounts(*source);
    std::vector<TRgb> colours;
    std::vector<bool> thin;  // few solid pixels
    for (const int bin : order) {
        if (colours.size() >= maxClasses || counts[bin] < minCount) break;
        const TRgb c = BinCentre(bin);
        if (!std::all_of(colours.begin(), colours.end(), [&](const TRgb& k) { return Distance1(c, k) >= minDistance; }))
            continue;
        colours.push_back(c);
        thin.push_back(solid[static_cast<size_t>(bin)] < minCount);
    }
    // Blends found before their ink (a blurred scan's greys) go too.
    for (size_t k = colours.size(); k-- > 1;) {
        if (!thin[k]) continue;
        std::vector<TRgb> others;
        for (size_t j = 0; j < colours.size(); ++j)
            if (j != k) others.push_back(colours[j]);
        if (OnBlend(colours[k], others)) {
            colours.erase(colours.begin() + static_cast<long>(k));
            thin.erase(thin.begin() + static_cast<long>(k));
        }
    }
    if (colours.empty()) colours.push_back(BinCentre(order[0]));
    // Weighted means of the bins nearest each colour (Lloyd's k-means
    // rounds over the bins, far-off bins left out).
    for (int round = 0; round < kMeanRounds; ++round) {
        std::vector<TRgb> sums(colours.size());
        std::vector<double> weights(colours.size(), 0.0);
        for (int bin = 0; bin < kBins; ++bin) {
            if (counts[bin] == 0) continue;
            const TRgb c = BinCentre(bin);
            size_t best = 0;
            double bestDistance = std::numeric_limits<double>::infinity();
            for (size_t k = 0; k < colours.size(); ++k) {
                const double d = Distance1(c, colours[k]);
                if (d < bestDistance) bestDistance = d, best = k;
            }
            // Far-off bins (edges, blends) do not pull the class colour.
            if (bestDistance > minDistance * kMeanReach) continue;
            const double w = static_cast<double>(counts[bin]);
            sums[best].R += w * c.R, sums[best].G += w * c.G, sums[best].B += w * c.B;
            weights[best] += w;
        }
        for (size_t k = 0; k < colours.size(); ++k)
            if (weights[k] > 0) colours[k] = {sums[k].R / weights[k], sums[k].G / weights[k], sums[k].B / weights[k]};
    }

    std::array<uint8_t, kBins> lookup{};
    const double close = palette.Photo ? kPhotoClassClose : kClassClose;
    for (int bin = 0; bin < kBins; ++bin) lookup[static_cast<size_t>(bin)] = ClassOf(BinCentre(bin), colours, close);

    palette.Labels.create(height, width, CV_8U);
    palette.Pixels.assign(colours.size(), 0);
    for (int32_t y = 0; y < height; ++y) {
        const TColor* row = source->Row(y);
        uint8_t* out = palette.Labels.ptr<uint8_t>(y);
        for (int32_t x = 0; x < width; ++x) {
            out[x] = lookup[static_cast<size_t>(BinOf(row[x]))];
            ++palette.Pixels[out[x]];
        }
    }
    for (const TRgb& c : colours)
        palette.Colors.push_back(RGBColor(static_cast<uint32_t>(std::lround(c.R)), static_cast<uint32_t>(std::lround(c.G)),
                                          static_cast<uint32_t>(std::lround(c.B))));
    return palette;
}

}  // namespace shapetrace::clean

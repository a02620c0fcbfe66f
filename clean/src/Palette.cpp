#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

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

// The class of a colour: the class colour it is close to (within
// close[k]); else, for a colour on the blend between the background and an
// ink colour (an anti-aliased edge), the nearer end of that blend, the
// strongest ink taking the blend when several lie on it; else the nearest
// class colour.
uint8_t ClassOf(const TRgb& c, const std::vector<TRgb>& colours, const std::vector<double>& close) {
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < colours.size(); ++k) {
        const double d = Distance1(c, colours[k]);
        if (d < bestDistance) bestDistance = d, best = k;
    }
    if (bestDistance <= close[best]) return static_cast<uint8_t>(best);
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

// Calls visit(bin, neighbours) for every pixel off the border with its
// bin and its eight neighbours' bins.
template <typename Visit>
void ForEachWindow(const TBitmap& picture, const Visit& visit) {
    const int32_t width = picture.Width(), height = picture.Height();
    if (height < 3 || width < 3) return;
    std::vector<uint16_t> above(static_cast<size_t>(width)), row(static_cast<size_t>(width)), below(static_cast<size_t>(width));
    auto bins = [&](int32_t y, std::vector<uint16_t>& out) {
        const TColor* p = picture.Row(y);
        for (int32_t x = 0; x < width; ++x) out[static_cast<size_t>(x)] = static_cast<uint16_t>(BinOf(p[x]));
    };
    bins(0, above);
    bins(1, row);
    for (int32_t y = 1; y + 1 < height; ++y) {
        bins(y + 1, below);
        for (size_t x = 1; x + 1 < static_cast<size_t>(width); ++x) {
            const std::array<uint16_t, 8> around{row[x - 1], row[x + 1], above[x - 1], above[x], above[x + 1],
                                                 below[x - 1], below[x], below[x + 1]};
            visit(row[x], around);
        }
        std::swap(above, row);
        std::swap(row, below);
    }
}

// Pixels of each bin whose eight neighbours lie in the same bin.
std::vector<int64_t> SolidCounts(const TBitmap& picture) {
    std::vector<int64_t> solid(kBins, 0);
    ForEachWindow(picture, [&](uint16_t b, const std::array<uint16_t, 8>& around) {
        if (std::all_of(around.begin(), around.end(), [b](uint16_t n) { return n == b; })) ++solid[b];
    });
    return solid;
}

// Pixels of each wanted bin with a neighbour that stands out from the
// background (bin `paper`) by kEdgeStep more than they do.
std::vector<int64_t> EdgeCounts(const TBitmap& picture, int paper, const std::vector<bool>& wanted) {
    std::vector<int64_t> edge(kBins, 0);
    const TRgb paperColour = BinCentre(paper);
    std::vector<float> strength(kBins);
    for (int bin = 0; bin < kBins; ++bin)
        strength[static_cast<size_t>(bin)] = static_cast<float>(Distance1(BinCentre(bin), paperColour));
    ForEachWindow(picture, [&](uint16_t b, const std::array<uint16_t, 8>& around) {
        if (!wanted[b]) return;
        const float stronger = strength[b] + static_cast<float>(kEdgeStep);
        if (std::any_of(around.begin(), around.end(), [&](uint16_t n) { return strength[n] >= stronger; })) ++edge[b];
    });
    return edge;
}

// How far along the straight blend from a to b the colour lies, when it
// lies inside it (more than kBlendEnd from either end, within
// kBlendResidual of it).
std::optional<double> OnSegment(const TRgb& c, const TRgb& a, const TRgb& b) {
    const double dr = b.R - a.R, dg = b.G - a.G, db = b.B - a.B;
    const double len2 = dr * dr + dg * dg + db * db;
    if (len2 < kMinBlendLength2) return std::nullopt;
    const double t = ((c.R - a.R) * dr + (c.G - a.G) * dg + (c.B - a.B) * db) / len2;
    if (t <= kBlendEnd || t >= 1 - kBlendEnd) return std::nullopt;
    const TRgb p{a.R + t * dr, a.G + t * dg, a.B + t * db};
    if (std::sqrt((c.R - p.R) * (c.R - p.R) + (c.G - p.G) * (c.G - p.G) + (c.B - p.B) * (c.B - p.B)) >= kBlendResidual)
        return std::nullopt;
    return t;
}

// The colour whose blend with the background (colours[0]) the colour lies
// inside, 0 when none; `share`: how far along that blend.
size_t OnBlend(const TRgb& c, const std::vector<TRgb>& colours, double* share = nullptr) {
    for (size_t k = 1; k < colours.size(); ++k)
        if (const auto t = OnSegment(c, colours[0], colours[k])) {
            if (share) *share = *t;
            return k;
        }
    return 0;
}

// Whether the colour lies inside the blend of two inks (an anti-aliased edge
// between them, or a line drawn over a fill).
bool BetweenInks(const TRgb& c, const std::vector<TRgb>& colours) {
    for (size_t i = 1; i < colours.size(); ++i)
        for (size_t j = i + 1; j < colours.size(); ++j)
            if (OnSegment(c, colours[i], colours[j])) return true;
    return false;
}

// Whether the bin holds at least as many pixels as each of its neighbours.
bool Peak(int bin, const std::vector<int64_t>& counts) {
    constexpr int side = 1 << kBits;
    const int r = bin >> (2 * kBits), g = (bin >> kBits) & (side - 1), b = bin & (side - 1);
    for (int dr = -1; dr <= 1; ++dr)
        for (int dg = -1; dg <= 1; ++dg)
            for (int db = -1; db <= 1; ++db) {
                const int nr = r + dr, ng = g + dg, nb = b + db;
                if (nr < 0 || ng < 0 || nb < 0 || nr >= side || ng >= side || nb >= side) continue;
                if (counts[static_cast<size_t>((nr << (2 * kBits)) | (ng << kBits) | nb)] > counts[static_cast<size_t>(bin)])
                    return false;
            }
    return true;
}

// Whether the counts fall between the bins to below kValleyShare of the
// bin's: two inks, not one ink's shades.
bool Valley(int bin, int other, const std::vector<int64_t>& counts) {
    constexpr int mask = (1 << kBits) - 1;
    const int a[3] = {bin >> (2 * kBits), (bin >> kBits) & mask, bin & mask};
    const int b[3] = {other >> (2 * kBits), (other >> kBits) & mask, other & mask};
    const int steps = std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
    int64_t least = counts[static_cast<size_t>(bin)];
    for (int i = 1; i < steps; ++i) {
        int c[3];
        for (int k = 0; k < 3; ++k) c[k] = static_cast<int>(std::lround(a[k] + (b[k] - a[k]) * double(i) / steps));
        least = std::min(least, counts[static_cast<size_t>((c[0] << (2 * kBits)) | (c[1] << kBits) | c[2])]);
    }
    return static_cast<double>(least) < kValleyShare * static_cast<double>(counts[static_cast<size_t>(bin)]);
}

// The bins' pixel counts, and the bins from the most common down.
void Count(const TBitmap& picture, std::vector<int64_t>& counts, std::vector<int>& order) {
    counts.assign(kBins, 0);
    for (const TColor c : picture.Pixels()) ++counts[static_cast<size_t>(BinOf(c))];
    order.resize(kBins);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counts[static_cast<size_t>(a)] > counts[static_cast<size_t>(b)]; });
}

// The first class other than `own` met going from (x, y) by (dx, dy), and
// after how many steps; class 0 when the picture's edge or kCrossGap steps
// come first.
std::pair<uint8_t, int> OtherAlong(const cv::Mat& labels, int x, int y, int dx, int dy, uint8_t own) {
    for (int step = 1; step <= kCrossGap; ++step) {
        x += dx, y += dy;
        if (x < 0 || y < 0 || x >= labels.cols || y >= labels.rows) return {0, step};
        const uint8_t l = labels.ptr<uint8_t>(y)[x];
        if (l != own) return {l, step};
    }
    return {0, kCrossGap + 1};
}

// For each ink pixel of a run (along a row or a column) at most kCrossGap
// long with one other ink class at both of its ends, that class (a thin
// stroke drawn across a fill or across a stroke of another colour), else 0.
cv::Mat UnderCrossings(const cv::Mat& labels) {
    cv::Mat under = cv::Mat::zeros(labels.size(), CV_8U);
    for (int y = 0; y < labels.rows; ++y) {
        const uint8_t* row = labels.ptr<uint8_t>(y);
        uint8_t* out = under.ptr<uint8_t>(y);
        for (int x = 0; x < labels.cols; ++x) {
            const uint8_t own = row[x];
            if (own == 0) continue;
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                const auto [after, ahead] = OtherAlong(labels, x, y, dx, dy, own);
                if (after == 0) continue;
                const auto [before, behind] = OtherAlong(labels, x, y, -dx, -dy, own);
                if (before == after && ahead + behind - 1 <= kCrossGap) {
                    out[x] = after;
                    break;
                }
            }
        }
    }
    return under;
}

}  // namespace

TPalette ReducePalette(const TBitmap& picture, double classDistance) {
    const int32_t width = picture.Width(), height = picture.Height();
    if (width < 0 || height < 0 ||
        picture.Pixels().size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw EInvalidGraphic::Bitmap("the pixels do not match the picture's size");
    const int64_t total = int64_t{width} * height;
    TPalette palette;
    if (total == 0) return palette;

    std::vector<int64_t> counts;
    std::vector<int> order;
    Count(picture, counts, order);

    // Uneven lighting evened out first: the paper keeps one colour.
    const TBitmap* source = &picture;
    TBitmap even;
    {
        const TRgb paper = BinCentre(order[0]);
        const TColor paperColour = RGBColor(static_cast<uint32_t>(paper.R), static_cast<uint32_t>(paper.G),
                                            static_cast<uint32_t>(paper.B));
        if (EvenOutLighting(picture, paperColour, even)) {
            source = &even;
            Count(even, counts, order);
        }
    }

    // A photo: its most common colour bins hold little of the picture, and
    // few of its pixels lie inside areas of one colour (many flat colours
    // make no photo).
    std::vector<int64_t> solid = SolidCounts(*source);
    int64_t top = 0;
    for (int i = 0; i < kPhotoTopBins; ++i) top += counts[static_cast<size_t>(order[static_cast<size_t>(i)])];
    const int64_t flat = std::accumulate(solid.begin(), solid.end(), int64_t{0});
    palette.Photo = static_cast<double>(top) < kPhotoTopShare * static_cast<double>(total) &&
                    static_cast<double>(flat) < kPhotoTopShare * static_cast<double>(total);

    TBitmap blurred;
    if (palette.Photo) {
        cv::Mat rgba(height, width, CV_8UC4, const_cast<TColor*>(source->Pixels().data()));
        cv::Mat smoothed;
        cv::medianBlur(rgba, smoothed, kPhotoMedian);
        blurred.SetSize(width, height);
        std::copy_n(reinterpret_cast<const TColor*>(smoothed.data), total, blurred.Pixels().data());
        smoothed.release();
        source = &blurred;
        Count(blurred, counts, order);
        solid = SolidCounts(blurred);
    }

    // Class colours: the most common bins, each far enough from those taken
    // (or, closer, a peak of its own).
    // Every distance between classes scales with the one asked for.
    const double scale = classDistance / kClassDistance;
    const double minDistance = (palette.Photo ? kPhotoClassDistance : kClassDistance) * scale;
    const double lightDistance = (palette.Photo ? kPhotoLightClassDistance : kLightClassDistance) * scale;
    const int64_t minCount = std::max<int64_t>(kMinClassPixels, total / (palette.Photo ? kPhotoClassOneIn : kClassOneIn));
    // A colour between the background and an ink colour is an anti-aliased
    // edge of that ink unless it also fills areas of its own (pixels whose
    // eight neighbours share their bin); a light one also unless it lies
    // apart from stronger ink (a light grey grid line).
    std::vector<TRgb> colours;
    std::vector<int> binOf;  // each class colour's bin
    for (const int bin : order) {
        if (colours.size() >= kMaxClasses || counts[static_cast<size_t>(bin)] < minCount) break;
        const TRgb c = BinCentre(bin);
        double nearest = std::numeric_limits<double>::infinity();
        size_t near = 0;
        for (size_t k = 0; k < colours.size(); ++k)
            if (const double d = Distance1(c, colours[k]); d < nearest) nearest = d, near = k;
        if (nearest < lightDistance) continue;
        if (nearest < minDistance && !(Peak(bin, counts) && Valley(bin, binOf[near], counts))) continue;
        colours.push_back(c);
        binOf.push_back(bin);
    }
    // Blends found before their ink (a blurred scan's greys) go too.
    std::vector<bool> light(kBins, false);
    for (size_t k = colours.size(); k-- > 1;) {
        const auto bin = static_cast<size_t>(binOf[k]);
        if (solid[bin] >= minCount) continue;
        std::vector<TRgb> others;
        for (size_t j = 0; j < colours.size(); ++j)
            if (j != k) others.push_back(colours[j]);
        double share = 1;
        if (OnBlend(colours[k], others, &share) == 0) {
            if (BetweenInks(colours[k], others)) {
                colours.erase(colours.begin() + static_cast<long>(k));
                binOf.erase(binOf.begin() + static_cast<long>(k));
            }
            continue;
        }
        if (share < kInkShare) {
            light[bin] = true;  // decided below
            continue;
        }
        colours.erase(colours.begin() + static_cast<long>(k));
        binOf.erase(binOf.begin() + static_cast<long>(k));
    }
    if (std::any_of(light.begin(), light.end(), [](bool l) { return l; })) {
        const std::vector<int64_t> edge = EdgeCounts(*source, order[0], light);
        for (size_t k = colours.size(); k-- > 1;) {
            const auto bin = static_cast<size_t>(binOf[k]);
            if (!light[bin] || static_cast<double>(edge[bin]) < kEdgeShare * static_cast<double>(counts[bin])) continue;
            colours.erase(colours.begin() + static_cast<long>(k));
            binOf.erase(binOf.begin() + static_cast<long>(k));
        }
    }
    if (colours.empty()) colours.push_back(BinCentre(order[0]));
    // Weighted means of the bins nearest each colour (Lloyd's k-means
    // rounds over the bins, far-off bins left out).
    for (int round = 0; round < kMeanRounds; ++round) {
        std::vector<TRgb> sums(colours.size());
        std::vector<double> weights(colours.size(), 0.0);
        for (int bin = 0; bin < kBins; ++bin) {
            if (counts[static_cast<size_t>(bin)] == 0) continue;
            const TRgb c = BinCentre(bin);
            size_t best = 0;
            double bestDistance = std::numeric_limits<double>::infinity();
            for (size_t k = 0; k < colours.size(); ++k) {
                const double d = Distance1(c, colours[k]);
                if (d < bestDistance) bestDistance = d, best = k;
            }
            // Far-off bins (edges, blends) do not pull the class colour.
            if (bestDistance > minDistance * kMeanReach) continue;
            const double w = static_cast<double>(counts[static_cast<size_t>(bin)]);
            sums[best].R += w * c.R, sums[best].G += w * c.G, sums[best].B += w * c.B;
            weights[best] += w;
        }
        for (size_t k = 0; k < colours.size(); ++k)
            if (weights[k] > 0) colours[k] = {sums[k].R / weights[k], sums[k].G / weights[k], sums[k].B / weights[k]};
    }

    // How close a colour must be to a class colour to belong to it outright:
    // never past half way to another class colour.
    std::vector<double> close(colours.size(), minDistance / kClassCloseParts);
    for (size_t k = 0; k < colours.size(); ++k)
        for (size_t j = 0; j < colours.size(); ++j)
            if (j != k) close[k] = std::min(close[k], Distance1(colours[k], colours[j]) / 2);
    std::vector<uint8_t> lookup(kBins);
    for (int bin = 0; bin < kBins; ++bin)
        lookup[static_cast<size_t>(bin)] = ClassOf(BinCentre(bin), colours, close);
    // A light class on the blend of the background and a darker class: its
    // pixels beside that class's are the darker class's anti-aliased edge.
    std::vector<uint8_t> edgeOf(colours.size(), 0);
    for (size_t k = 1; k < colours.size(); ++k) {
        const size_t ink = OnBlend(colours[k], colours);
        if (ink != 0 && ink != k) edgeOf[k] = static_cast<uint8_t>(ink);
    }
    const bool anyEdge = std::any_of(edgeOf.begin(), edgeOf.end(), [](uint8_t e) { return e != 0; });

    palette.Labels.create(height, width, CV_8U);
    for (int32_t y = 0; y < height; ++y) {
        const TColor* row = source->Row(y);
        uint8_t* out = palette.Labels.ptr<uint8_t>(y);
        for (int32_t x = 0; x < width; ++x) out[x] = lookup[static_cast<size_t>(BinOf(row[x]))];
    }
    if (anyEdge) {
        const cv::Mat firm = palette.Labels.clone();
        std::vector<TRgb> blend(2);
        blend[0] = colours[0];
        for (int32_t y = 0; y < height; ++y) {
            const TColor* row = source->Row(y);
            uint8_t* out = palette.Labels.ptr<uint8_t>(y);
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t ink = edgeOf[out[x]];
                if (ink == 0) continue;
                bool beside = false;
                for (int32_t dy = -1; dy <= 1 && !beside; ++dy) {
                    if (y + dy < 0 || y + dy >= height) continue;
                    const uint8_t* f = firm.ptr<uint8_t>(y + dy);
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        if (x + dx >= 0 && x + dx < width && f[x + dx] == ink) beside = true;
                }
                if (!beside) continue;
                blend[1] = colours[ink];
                const std::vector<double> none(2, 0.0);
                out[x] = ClassOf(BinCentre(BinOf(row[x])), blend, none) == 1 ? ink : 0;
            }
        }
    }
    if (colours.size() > 2) {
        FoldEnclosedFills(palette.Labels);
        palette.Under = UnderCrossings(palette.Labels);
    }
    palette.Pixels.assign(colours.size(), 0);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* out = palette.Labels.ptr<uint8_t>(y);
        for (int32_t x = 0; x < width; ++x) ++palette.Pixels[out[x]];
    }
    for (const TRgb& c : colours)
        palette.Colors.push_back(RGBColor(static_cast<uint32_t>(std::lround(c.R)), static_cast<uint32_t>(std::lround(c.G)),
                                          static_cast<uint32_t>(std::lround(c.B))));
    return palette;
}

}  // namespace shapetrace::clean

// Uneven lighting taken out before the colours are classed: the paper's
// colour measured block by block, a smooth field fitted to it, and every
// pixel divided by that field.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

namespace {

// The order of these terms is relied on elsewhere: the first three make a plane, which is how Fit
// drops the curved ones, and the row loop of EvenOutLighting reads the coefficients by index.
// Change them together.
constexpr int kTerms = 6;  // 1, x, y, x², xy, y²

std::array<double, kTerms> Terms(double x, double y) { return {1, x, y, x * x, x * y, y * y}; }

// One block's paper colour, at the block's centre (x, y in -1..1).
struct TBlock {
    double X = 0, Y = 0;
    std::array<double, 3> Paper{};
};

// The median of a histogram of `count` values.
double Median(const std::array<int32_t, 256>& histogram, int64_t count) {
    int64_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[static_cast<size_t>(v)];
        if (2 * seen >= count) return v;
    }
    return 255;
}

// The paper's colour in each block, from every kShadeStep-th pixel of every
// kShadeStep-th row.
std::vector<TBlock> PaperBlocks(const TBitmap& picture, TColor paper, double& scaleX, double& scaleY) {
    const int32_t width = picture.Width(), height = picture.Height();
    // Rounded up, so the longer side is cut into at most kShadeBlocks blocks; the last column and
    // row may be narrower than the rest.
    const int side = std::max(kShadeLeastBlock, (std::max(width, height) + kShadeBlocks - 1) / kShadeBlocks);
    const int columns = (width + side - 1) / side, rows = (height + side - 1) / side;
    // Maps the first pixel to -1 and the last to 1: a width of 101 gives 0.02, so x = 50 lands on
    // 0. A side of one pixel gets scale 0 and stays at -1. The caller must use the same scales
    // when it evaluates the field.
    scaleX = width > 1 ? 2.0 / (width - 1) : 0;
    scaleY = height > 1 ? 2.0 / (height - 1) : 0;
    const int paperChannel[3] = {static_cast<int>(paper & 0xFF), static_cast<int>((paper >> 8) & 0xFF),
                                 static_cast<int>((paper >> 16) & 0xFF)};
    std::vector<TBlock> blocks;
    // One set of histograms per column, cleared for each row of blocks, so memory grows with the
    // columns and not with all the blocks.
    std::vector<std::array<std::array<int32_t, 256>, 3>> histograms(static_cast<size_t>(columns));
    std::vector<int64_t> counts(static_cast<size_t>(columns)), seen(static_cast<size_t>(columns));
    for (int row = 0; row < rows; ++row) {
        for (auto& h : histograms)
            for (auto& channel : h) channel.fill(0);
        std::fill(counts.begin(), counts.end(), 0);
        std::fill(seen.begin(), seen.end(), 0);
        const int32_t top = row * side, bottom = std::min(height, top + side);
        for (int32_t y = top; y < bottom; y += kShadeStep) {
            const TColor* p = picture.Row(y);
            for (int32_t x = 0; x < width; x += kShadeStep) {
                const int c[3] = {static_cast<int>(p[x] & 0xFF), static_cast<int>((p[x] >> 8) & 0xFF),
                                  static_cast<int>((p[x] >> 16) & 0xFF)};
                const size_t column = static_cast<size_t>(x / side);
                // Counted before the colour test, so that the share of paper below is taken of all
                // sampled pixels, drawn ones included.
                ++seen[column];
                // One channel too far from the paper is enough to leave a pixel out, which keeps
                // ink and fills from pulling the median.
                if (std::abs(c[0] - paperChannel[0]) > kShadeReach || std::abs(c[1] - paperChannel[1]) > kShadeReach ||
                    std::abs(c[2] - paperChannel[2]) > kShadeReach)
                    continue;
                for (int k = 0; k < 3; ++k) ++histograms[column][static_cast<size_t>(k)][static_cast<size_t>(c[k])];
                ++counts[column];
            }
        }
        for (int column = 0; column < columns; ++column) {
            const int32_t left = column * side, right = std::min(width, left + side);
            const int64_t n = counts[static_cast<size_t>(column)];
            // The test for 0 is needed beside the share: a block with no samples has 0 < 0, which
            // is false, and would go on to an empty median.
            if (n == 0 || static_cast<double>(n) < kShadeBlockShare * static_cast<double>(seen[static_cast<size_t>(column)]))
                continue;
            TBlock block;
            // The mean of the first and last pixel, not of the edges: left 0 and right 32 give
            // 15.5 before scaling.
            block.X = ((left + right - 1) / 2.0) * scaleX - 1;
            block.Y = ((top + bottom - 1) / 2.0) * scaleY - 1;
            for (size_t k = 0; k < 3; ++k) block.Paper[k] = Median(histograms[static_cast<size_t>(column)][k], n);
            blocks.push_back(block);
        }
    }
    return blocks;
}

// The least-squares quadratic of each channel over the kept blocks (only
// its first `terms` terms: 3 for a plane).
bool Fit(const std::vector<TBlock>& blocks, const std::vector<bool>& kept, int terms,
         std::array<cv::Vec<double, kTerms>, 3>& field) {
    cv::Matx<double, kTerms, kTerms> normal = cv::Matx<double, kTerms, kTerms>::zeros();
    // Unused terms get a 1 on the diagonal and 0 on the right side, so their coefficients come out
    // as 0 and Evaluate can add up all six terms even for a plane.
    for (int a = terms; a < kTerms; ++a) normal(a, a) = 1;
    std::array<cv::Vec<double, kTerms>, 3> right{};
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (!kept[i]) continue;
        const auto t = Terms(blocks[i].X, blocks[i].Y);
        for (int a = 0; a < terms; ++a) {
            // Sums the normal equations block by block; the matrix depends on positions only, so
            // the three channels share it.
            for (int b = 0; b < terms; ++b) normal(a, b) += t[static_cast<size_t>(a)] * t[static_cast<size_t>(b)];
            for (size_t k = 0; k < 3; ++k) right[k][a] += t[static_cast<size_t>(a)] * blocks[i].Paper[k];
        }
    }
    for (size_t k = 0; k < 3; ++k)
        if (!cv::solve(normal, right[k], field[k], cv::DECOMP_SVD)) return false;
    return true;
}

double Evaluate(const cv::Vec<double, kTerms>& f, double x, double y) {
    const auto t = Terms(x, y);
    double v = 0;
    for (int a = 0; a < kTerms; ++a) v += f[a] * t[static_cast<size_t>(a)];
    return v;
}

// The worst channel decides, so a block that fits in two channels but not in the third counts as
// off the field.
double Residual(const TBlock& block, const std::array<cv::Vec<double, kTerms>, 3>& field) {
    double worst = 0;
    for (size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(Evaluate(field[k], block.X, block.Y) - block.Paper[k]));
    return worst;
}

}  // namespace

// Returns false when there are too few blocks, the field fits too few of them or the light is
// nearly even; each of these exits comes before `out` is touched.
bool EvenOutLighting(const TBitmap& picture, TColor paper, TBitmap& out) {
    double scaleX = 0, scaleY = 0;
    const std::vector<TBlock> blocks = PaperBlocks(picture, paper, scaleX, scaleY);
    if (blocks.size() < kShadeLeastBlocks) return false;
    // The paper first where its colour is the commonest (within
    // kShadeTolerance of the blocks' median), then every block the field
    // fitted so far reaches, a plane for the first kShadePlaneRounds.
    std::array<double, 3> median{};
    for (size_t k = 0; k < 3; ++k) {
        std::vector<double> values;
        for (const TBlock& block : blocks) values.push_back(block.Paper[k]);
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
        median[k] = values[values.size() / 2];
    }
    std::vector<bool> kept(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        double d = 0;
        for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(blocks[i].Paper[k] - median[k]));
        kept[i] = d <= kShadeTolerance;
    }
    std::array<cv::Vec<double, kTerms>, 3> field{};
    // Each round judges every block afresh against the new field, so blocks left out earlier can
    // come in and kept ones can drop out. The plane goes first because a quadratic fitted to a
    // small patch can bend sharply outside it.
    for (int round = 0; round < kShadeRounds; ++round) {
        if (static_cast<size_t>(std::count(kept.begin(), kept.end(), true)) < kShadeLeastBlocks ||
            !Fit(blocks, kept, round < kShadePlaneRounds ? 3 : kTerms, field))
            return false;
        for (size_t i = 0; i < blocks.size(); ++i) kept[i] = Residual(blocks[i], field) <= kShadeTolerance;
    }
    size_t count = 0;
    std::array<double, 3> low{255, 255, 255}, high{0, 0, 0};
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (Residual(blocks[i], field) > kShadeTolerance) continue;
        ++count;
        for (size_t k = 0; k < 3; ++k) {
            // The range is taken from the fitted field, not from the blocks' own medians, so noise
            // in one block does not set the brightest paper.
            const double v = Evaluate(field[k], blocks[i].X, blocks[i].Y);
            low[k] = std::min(low[k], v), high[k] = std::max(high[k], v);
        }
    }
    if (static_cast<double>(count) < kShadeKeptShare * static_cast<double>(blocks.size())) return false;
    double spread = 0;
    for (size_t k = 0; k < 3; ++k) spread = std::max(spread, high[k] - low[k]);
    if (spread < kShadeLeast) return false;

    // Each pixel divided by the field, the brightest paper kept as it is.
    const int32_t width = picture.Width(), height = picture.Height();
    out.SetSize(width, height);
    std::vector<float> gain(static_cast<size_t>(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        // Along a row the field is a + b x + c x².
        const double fy = y * scaleY - 1;
        // With y fixed the six terms fold into three per channel, which leaves two multiplications
        // per pixel.
        std::array<double, 3> a{}, b{}, c{};
        for (size_t k = 0; k < 3; ++k)
            a[k] = field[k][0] + field[k][2] * fy + field[k][5] * fy * fy, b[k] = field[k][1] + field[k][4] * fy,
            c[k] = field[k][3];
        for (int32_t x = 0; x < width; ++x) {
            const double fx = x * scaleX - 1;
            for (size_t k = 0; k < 3; ++k)
                gain[static_cast<size_t>(x) * 3 + k] =
                    static_cast<float>(high[k] / std::max(1.0, a[k] + (b[k] + c[k] * fx) * fx));
        }
        const TColor* in = picture.Row(y);
        TColor* row = out.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            const float* g = &gain[static_cast<size_t>(x) * 3];
            const auto channel = [&](int shift, int k) {
                // Rounded (gains are positive), at most 255.
                const float v = static_cast<float>((in[x] >> shift) & 0xFF) * g[k] + 0.5f;
                return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
            };
            // The top byte is carried over unchanged; only the three colour channels are scaled.
            row[x] = RGBColor(channel(0, 0), channel(8, 1), channel(16, 2)) | (in[x] & 0xFF000000u);
        }
    }
    return true;
}

}  // namespace shapetrace::clean

// The pieces of the dashes stage: small parts of a class measured, the
// gap between two of them, and the tests a row of them passes.
#include "DashPieces.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace shapetrace::clean::dashes {

// Entry 0 of boxes is skipped, so a box's index has to be the value its pixels carry in labels,
// which is read as 32-bit ints. Each part is measured from its own pixels alone, since another
// part may reach into the same box. Parts with too few pixels or too long a box are dropped before
// that work.
std::vector<TPiece> Pieces(const cv::Mat& labels, const std::vector<TPartBox>& boxes, int grow) {
    std::vector<TPiece> pieces;
    for (size_t id = 1; id < boxes.size(); ++id) {
        const TPartBox& part = boxes[id];
        if (part.Pixels < kDashLeastPixels || std::max(part.Box.width, part.Box.height) > kDashLongest) continue;
        std::vector<cv::Point2d> points;
        points.reserve(static_cast<size_t>(part.Pixels));
        for (int y = part.Box.y; y < part.Box.y + part.Box.height; ++y) {
            const int* row = labels.ptr<int>(y);
            for (int x = part.Box.x; x < part.Box.x + part.Box.width; ++x)
                if (row[x] == static_cast<int>(id)) points.emplace_back(x, y);
        }
        TPiece piece;
        piece.Label = static_cast<int32_t>(id);
        piece.Box = part.Box;
        for (const auto& p : points) piece.Centre += p;
        piece.Centre *= 1.0 / static_cast<double>(points.size());
        double xx = 0, yy = 0, xy = 0;
        for (const auto& p : points) {
            const cv::Point2d v = p - piece.Centre;
            xx += v.x * v.x, yy += v.y * v.y, xy += v.x * v.y;
        }
        // The direction of greatest spread, from the second moments about the centre. A level row
        // of pixels has yy = xy = 0 and gives angle 0; an upright one has xx = xy = 0, so atan2
        // gives pi and the angle is a quarter turn.
        const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
        piece.Axis = {std::cos(angle), std::sin(angle)};
        double lo = 0, hi = 0, left = 0, right = 0;
        for (const auto& p : points) {
            const cv::Point2d v = p - piece.Centre;
            const double along = v.dot(piece.Axis), across = v.x * piece.Axis.y - v.y * piece.Axis.x;
            lo = std::min(lo, along), hi = std::max(hi, along);
            left = std::min(left, across), right = std::max(right, across);
        }
        // Extents run between pixel centres, so one pixel is added: five pixels in a row span 4
        // but are 5 long.
        const double length = hi - lo + 1, width = right - left + 1;
        piece.Length = length + 2 * grow;
        piece.Width = width + 2 * grow;
        // Judged on the sizes with grow added back, so that erosion does not make a dot look like
        // a dash.
        piece.Dot = piece.Length < kDotElongation * piece.Width;
        // Solid: a dash or dot fills its extents (a glyph's ring or hook does not).
        const double fill = part.Pixels / (length * std::max(1.0, width - (piece.Dot ? 0.0 : 1.0)));
        if (fill < (piece.Dot ? kDotFill : kDashFill) || piece.Width > kDashWidest) continue;
        pieces.push_back(piece);
    }
    return pieces;
}

// The tests are symmetric, so swapping p and q gives the same answer.
std::optional<double> Gap(const TPiece& p, const TPiece& q) {
    const double longest = std::max(p.Length, q.Length), shortest = std::min(p.Length, q.Length);
    const double most = std::max({kDashGapMost, kDashGapLengths * longest, p.Dot || q.Dot ? kDotGapMost : 0.0});
    const cv::Point2d d = q.Centre - p.Centre;
    // Too far apart for the widest gap, told without a square root (a pixel
    // to spare for rounding): most pairs tried are.
    const double farthest = most + (p.Length + q.Length) / 2 + 1;
    if (d.dot(d) > farthest * farthest) return std::nullopt;
    const double wide = std::max(p.Width, q.Width);
    if (std::abs(p.Width - q.Width) > std::max(kDashWidthSlack, kDashWidthShare * wide)) return std::nullopt;
    if (longest > kDashLengthRatio * shortest + kDashLengthSlack) return std::nullopt;
    if (p.Dot && q.Dot && longest - shortest > kDotAlike) return std::nullopt;
    const double distance = cv::norm(d);
    // Pieces with one centre have no direction between them, and the division below would blow up.
    if (distance < kNoLength) return std::nullopt;
    const cv::Point2d u = d * (1 / distance);
    // A dash's neighbour lies along it.
    for (const TPiece* dash : {&p, &q}) {
        if (dash->Dot) continue;
        // The sign of an axis is arbitrary, hence the absolute value; a smaller cosine means a
        // larger angle than kDashTurn.
        if (std::abs(u.dot(dash->Axis)) < std::cos(kDashTurn * CV_PI / 180)) return std::nullopt;
        // The distance of the other centre from this dash's own line. It grows with the spacing,
        // so it can refuse distant pairs whose angle still passes.
        if (std::abs(d.x * dash->Axis.y - d.y * dash->Axis.x) > std::max(kDashOffRow, 0.5 * dash->Width)) return std::nullopt;
    }
    // From facing end to facing end: two pieces of length 10 with centres 16 apart leave 6.
    // Overlapping lengths make it negative.
    const double gap = distance - (p.Length + q.Length) / 2;
    if (gap < kDashLeastGap || gap > most) return std::nullopt;
    // The gaps between a word's letters are narrow for their size.
    if (p.Dot && q.Dot && gap < kDotGapShare * longest) return std::nullopt;
    return gap;
}

// Expects the gap that Gap gave for this same pair, since the middle is placed by it: with p 10
// long and a gap of 6, it lies 5 + 3 = 8 from p's centre.
bool Narrows(const cv::Mat& mask, const TPiece& p, const TPiece& q, double gap) {
    const cv::Point2d d = q.Centre - p.Centre;
    const cv::Point2d u = d * (1 / std::max(kNoLength, cv::norm(d))), n(-u.y, u.x);
    const cv::Point2d middle = p.Centre + u * (p.Length / 2 + gap / 2);
    const double width = std::min(p.Width, q.Width), reach = width / 2 + 1;
    double ink = 0;
    for (double t = -reach; t <= reach; t += kEndStep) {
        const cv::Point2d at = middle + t * n;
        const int x = static_cast<int>(std::lround(at.x)), y = static_cast<int>(std::lround(at.y));
        // Each inked sample adds its step, so ink is a width in pixels; samples outside the mask
        // count as blank.
        if (x >= 0 && y >= 0 && x < mask.cols && y < mask.rows && mask.at<uint8_t>(y, x)) ink += kEndStep;
    }
    return ink <= kDashNeckShare * width;
}

// Taken by value because nth_element reorders what it works on. The values must not be empty.
double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}


// Walks from centre to centre in steps of one pixel and samples both sides at each step. The run
// holds indices into pieces in row order. With an empty other, only the mask's own ink decides; a
// run of one piece has no samples and passes.
bool Alone(const cv::Mat& mask, const cv::Mat& other, const std::vector<TPiece>& pieces, const std::vector<int>& run) {
    int64_t own = 0, all = 0, others[2] = {0, 0}, fills[2] = {0, 0}, filled = 0;
    const auto at = [](const cv::Mat& m, cv::Point2d p) {
        const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
        return !m.empty() && x >= 0 && y >= 0 && x < m.cols && y < m.rows && m.at<uint8_t>(y, x) != 0;
    };
    for (size_t k = 0; k + 1 < run.size(); ++k) {
        const TPiece &p = pieces[static_cast<size_t>(run[k])], &q = pieces[static_cast<size_t>(run[k + 1])];
        const cv::Point2d d = q.Centre - p.Centre;
        const double length = cv::norm(d);
        const cv::Point2d u = d * (1 / std::max(kNoLength, length)), n(-u.y, u.x);
        const double half = std::max(p.Width, q.Width) / 2;
        filled += at(other, (p.Centre + q.Centre) * 0.5);
        for (double t = 0; t < length; t += 1)
            for (int sign = 0; sign < 2; ++sign) {
                const cv::Point2d from = p.Centre + t * u, out = (sign ? 1.0 : -1.0) * n;
                for (double side : {kDashBesideNear, kDashBesideFar}) {
                    ++all;
                    own += at(mask, from + (half + side) * out);
                }
                bool beside = false;
                // Three distances, but at most one count a step, so others[sign] never exceeds the
                // number of steps.
                for (double side : {kDashBesideTouch, kDashBesideNear, kDashBesideFar}) beside = beside || at(other, from + (half + side) * out);
                others[sign] += beside;
                fills[sign] += at(other, from + (half + kDashBesideFill) * out);
            }
    }
    // Each step adds four samples to all, two a side, so a quarter of it is the number of steps,
    // the scale for others and fills: 20 steps make 80 samples and one = 20.
    const double total = static_cast<double>(all), one = total / 4;
    const double most = kDashOneSide * one;
    const bool fringe = std::max(others[0], others[1]) > most && std::min(others[0], others[1]) <= most;
    // Other ink in the gaps or on both sides, without a fill around the
    // row: patches of one stroke.
    const bool fill = std::min(fills[0], fills[1]) > most;
    const double gaps = static_cast<double>(run.size() - 1);
    const bool within = !fill && (std::min(others[0], others[1]) > most || filled > kDashOneSide * gaps);
    return own <= kDashBesideInk * total && !fringe && !within;
}

// Either median is enough: thick pieces pass whatever their gaps, thin ones need wide gaps.
// Medians keep a single odd piece from deciding. The run needs at least two pieces, or there is no
// gap to take a median of.
bool Parted(const std::vector<TPiece>& pieces, const std::vector<int>& run) {
    std::vector<double> widths, gaps;
    for (size_t k = 0; k < run.size(); ++k) {
        const TPiece& p = pieces[static_cast<size_t>(run[k])];
        widths.push_back(p.Width);
        // A pair that Gap refuses counts as no gap at all, which pulls the median down.
        if (k > 0) gaps.push_back(Gap(pieces[static_cast<size_t>(run[k - 1])], p).value_or(0));
    }
    return Median(widths) >= kDashThinWidth || Median(gaps) >= kDashThinGap;
}

}  // namespace shapetrace::clean::dashes

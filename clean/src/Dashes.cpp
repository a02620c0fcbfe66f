// Dashed and dotted lines: rows of short pieces of one class, alike in
// size, in a straight or gently bending row with even gaps, become one
// line (or a polyline where the row bends) marked dashed; their pixels are
// then explained.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "DashPieces.h"
#include "Dashes.h"

namespace shapetrace::clean {

namespace {

using dashes::Alone;
using dashes::Gap;
using dashes::Median;
using dashes::Narrows;
using dashes::Parted;
using dashes::Pieces;
using dashes::TPiece;


// Whether q may be p's neighbour on the side opposite its other one
// (within kDashTurn degrees, a dot's within kDotTurn).
bool FreeSide(const std::vector<TPiece>& pieces, int p, int q) {
    const TPiece& a = pieces[static_cast<size_t>(p)];
    if (a.Links[1] >= 0) return false;
    if (a.Links[0] < 0) return true;
    const cv::Point2d u = pieces[static_cast<size_t>(q)].Centre - a.Centre;
    const cv::Point2d v = pieces[static_cast<size_t>(a.Links[0])].Centre - a.Centre;
    const double turn = a.Dot ? kDotTurn : kDashTurn;
    return u.dot(v) <= -std::cos(turn * CV_PI / 180) * cv::norm(u) * cv::norm(v);
}

// Links every piece to at most one neighbour on either side, nearest pairs
// first.
void LinkPieces(std::vector<TPiece>& pieces, const cv::Mat& mask, const std::stop_token& stop) {
    struct TLink {
        double Distance;
        int P, Q;
    };
    // Pieces in cells of the longest reach, so that each looks only at the
    // pieces of the cells around its own; a crowded cell is noise or text.
    const int cell = static_cast<int>(kDashLongest + std::max(kDashGapMost, kDashGapLengths * kDashLongest));
    std::vector<std::pair<int64_t, int>> order;
    const auto key = [](int cx, int cy) { return (int64_t{cy} << 32) + cx; };
    for (size_t i = 0; i < pieces.size(); ++i)
        order.push_back({key(static_cast<int>(pieces[i].Centre.x) / cell, static_cast<int>(pieces[i].Centre.y) / cell),
                         static_cast<int>(i)});
    std::sort(order.begin(), order.end());
    std::vector<TLink> links;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        const int cx = static_cast<int>(pieces[i].Centre.x) / cell, cy = static_cast<int>(pieces[i].Centre.y) / cell;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const auto from = std::lower_bound(order.begin(), order.end(), std::pair{key(cx + dx, cy + dy), -1});
                auto to = from;
                while (to != order.end() && to->first == from->first) ++to;
                if (to - from > kDashCrowd) continue;
                for (auto it = from; it != to; ++it) {
                    const auto j = static_cast<size_t>(it->second);
                    if (j <= i) continue;
                    const auto gap = Gap(pieces[i], pieces[j]);
                    if (gap && Narrows(mask, pieces[i], pieces[j], *gap))
                        links.push_back({cv::norm(pieces[j].Centre - pieces[i].Centre), static_cast<int>(i), static_cast<int>(j)});
                }
            }
    }
    std::sort(links.begin(), links.end(), [](const TLink& a, const TLink& b) {
        return a.Distance != b.Distance ? a.Distance < b.Distance : a.P != b.P ? a.P < b.P : a.Q < b.Q;
    });
    for (const TLink& link : links) {
        if (!FreeSide(pieces, link.P, link.Q) || !FreeSide(pieces, link.Q, link.P)) continue;
        auto add = [](TPiece& piece, int other) { piece.Links[piece.Links[0] < 0 ? 0 : 1] = other; };
        add(pieces[static_cast<size_t>(link.P)], link.Q);
        add(pieces[static_cast<size_t>(link.Q)], link.P);
    }
}

// The rows of linked pieces, each in order from one free end (rings of
// pieces, a dashed circle, are left out).
std::vector<std::vector<int>> Rows(const std::vector<TPiece>& pieces) {
    std::vector<std::vector<int>> rows;
    std::vector<bool> seen(pieces.size(), false);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (seen[i] || pieces[i].Links[1] >= 0) continue;
        std::vector<int> row;
        for (int at = static_cast<int>(i), before = -1; at >= 0;) {
            seen[static_cast<size_t>(at)] = true;
            row.push_back(at);
            const TPiece& p = pieces[static_cast<size_t>(at)];
            const int next = p.Links[0] != before ? p.Links[0] : p.Links[1];
            before = at;
            at = next;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The parts of a row whose gaps and lengths are even: cut where a gap or
// an inner piece's length differs from the row's median.
std::vector<std::vector<int>> EvenRuns(const std::vector<TPiece>& pieces, const std::vector<int>& row) {
    std::vector<double> gaps, lengths;
    for (size_t k = 0; k + 1 < row.size(); ++k)
        gaps.push_back(Gap(pieces[static_cast<size_t>(row[k])], pieces[static_cast<size_t>(row[k + 1])]).value_or(0));
    for (int p : row) lengths.push_back(pieces[static_cast<size_t>(p)].Length);
    const double gap = Median(gaps), length = Median(lengths);
    std::vector<std::vector<int>> runs{{row[0]}};
    for (size_t k = 1; k < row.size(); ++k) {
        const double l = pieces[static_cast<size_t>(row[k])].Length;
        const bool inner = k + 1 < row.size();
        const bool even = std::abs(gaps[k - 1] - gap) <= std::max(kDashGapSlack, kDashGapShare * gap) &&
                          (l <= length + std::max(kDashLengthSlack, kDashLengthShare * length)) &&
                          (!inner || l >= length - std::max(kDashLengthSlack, kDashLengthShare * length));
        if (!even) runs.emplace_back();
        runs.back().push_back(row[k]);
    }
    return runs;
}

// Whether the centres from..to bow to one side of their chord (a part of
// a curve, not a straight leg of a routed edge): those beyond
// kDashBendLeast all on one side, and one at least kDashBend from it.
bool Bowed(const std::vector<cv::Point2f>& centres, size_t from, size_t to) {
    if (to + 1 < from + kDashBendPieces) return false;
    const cv::Point2d a(centres[from]), b(centres[to]);
    const double length = cv::norm(b - a);
    if (length < kNoLength) return false;
    const cv::Point2d u = (b - a) * (1 / length);
    int sides[2] = {0, 0};
    double most = 0;
    for (size_t k = from + 1; k < to; ++k) {
        const cv::Point2d v = cv::Point2d(centres[k]) - a;
        const double off = v.x * u.y - v.y * u.x;
        if (std::abs(off) > kDashBendLeast) ++sides[off > 0];
        most = std::max(most, std::abs(off));
    }
    return most >= kDashBend && (sides[0] == 0 || sides[1] == 0);
}

// A run of pieces as a line or a polyline through their centres, from the
// outer end of the first to that of the last.
void AddRun(const std::vector<TPiece>& pieces, const std::vector<int>& run, TDashes& out,
            std::vector<TDashes::TPattern>& pathPatterns) {
    std::vector<cv::Point2f> centres;
    for (int p : run) centres.emplace_back(pieces[static_cast<size_t>(p)].Centre);
    std::vector<double> widths;
    for (int p : run) widths.push_back(pieces[static_cast<size_t>(p)].Width);
    const double tolerance = std::max(kDashStraight, kDashStraightWidths * Median(widths));
    std::vector<cv::Point2f> simple;
    cv::approxPolyDP(centres, simple, tolerance, false);
    // A row whose end piece alone lies off the line (a dash bent round an
    // orthogonal edge's corner) is straight: the line is fitted to the rest.
    std::vector<cv::Point2f> fitted = centres;
    for (size_t from = 0; from <= 1 && simple.size() > 2 && centres.size() > kDashLeast + 1; ++from)
        for (size_t to = centres.size() - 1; to + 2 >= centres.size() && simple.size() > 2; --to) {
            if (from == 0 && to + 1 == centres.size()) continue;
            const std::vector<cv::Point2f> rest(centres.begin() + static_cast<long>(from), centres.begin() + static_cast<long>(to) + 1);
            std::vector<cv::Point2f> trimmed;
            cv::approxPolyDP(rest, trimmed, tolerance, false);
            if (trimmed.size() <= 2) simple = trimmed, fitted = rest;
        }
    // The outer ends: half the end piece's length beyond its centre.
    auto outer = [&](size_t end, size_t inner) {
        const TPiece& p = pieces[static_cast<size_t>(run[end])];
        cv::Point2d out = p.Centre - cv::Point2d(centres[inner]);
        out *= 1 / std::max(kNoLength, cv::norm(out));
        return p.Centre + out * ((p.Length - 1) / 2);
    };
    const cv::Point2d a = outer(0, 1), b = outer(run.size() - 1, run.size() - 2);
    std::vector<double> lengths, gaps;
    for (size_t k = 0; k < run.size(); ++k) {
        const TPiece& p = pieces[static_cast<size_t>(run[k])];
        lengths.push_back(p.Length);
        if (k > 0) gaps.push_back(Gap(pieces[static_cast<size_t>(run[k - 1])], p).value_or(0));
    }
    const TDashes::TPattern pattern{Median(lengths), Median(widths), Median(gaps)};
    // A straight row bows when the pieces inside its end ones do (an end
    // piece may be a corner's bent dash).
    if (simple.size() <= 2 && (fitted.size() < 2 || !Bowed(fitted, 1, fitted.size() - 2))) {
        // Straight: along the line fitted to the centres.
        cv::Vec4f fit;
        cv::fitLine(fitted, fit, cv::DIST_L2, 0, kLineFitAccuracy, kLineFitAccuracy);
        const cv::Point2d o(fit[2], fit[3]), d(fit[0], fit[1]);
        const cv::Point2d s = o + (a - o).dot(d) * d, e = o + (b - o).dot(d) * d;
        out.Lines.push_back({static_cast<int32_t>(std::lround(s.x)), static_cast<int32_t>(std::lround(s.y)),
                             static_cast<int32_t>(std::lround(e.x)), static_cast<int32_t>(std::lround(e.y))});
        out.Patterns.push_back(pattern);
        return;
    }
    // A row of a few straight parts (an edge routed as a polyline) is a line
    // per part, the parts meeting at the pieces where the row turns; one
    // that bends all along (a curved edge) a polyline.
    std::vector<size_t> at;
    for (size_t k = 0, i = 0; k < simple.size(); ++k) {
        while (i + 1 < centres.size() && centres[i] != simple[k]) ++i;
        at.push_back(i);
    }
    // Parts that bow and turn gently into one another are a curve's.
    bool sharp = false;
    for (size_t k = 1; k + 1 < simple.size(); ++k) {
        const cv::Point2d u = simple[k] - simple[k - 1], v = simple[k + 1] - simple[k];
        sharp = sharp || u.dot(v) < std::cos(kDashBendTurn * CV_PI / 180) * cv::norm(u) * cv::norm(v);
    }
    bool straightParts = simple.size() - 1 <= kDashMostParts;
    for (size_t k = 0; k + 1 < at.size(); ++k)
        straightParts = straightParts && at[k + 1] + 1 >= at[k] + kDashLeast && (sharp || !Bowed(centres, at[k], at[k + 1]));
    if (straightParts) {
        for (size_t k = 0; k + 1 < at.size(); ++k) {
            const cv::Point2d from = k == 0 ? a : cv::Point2d(centres[at[k]]);
            const cv::Point2d to = k + 2 == at.size() ? b : cv::Point2d(centres[at[k + 1]]);
            out.Lines.push_back({static_cast<int32_t>(std::lround(from.x)), static_cast<int32_t>(std::lround(from.y)),
                                 static_cast<int32_t>(std::lround(to.x)), static_cast<int32_t>(std::lround(to.y))});
            out.Patterns.push_back(pattern);
        }
        return;
    }
    // Through the centres themselves, closely followed, from the outer ends
    // by way of the centres next to them (the ends' own directions).
    std::vector<cv::Point2f> close;
    const std::vector<cv::Point2f> inner(centres.begin() + 1, centres.end() - 1);
    cv::approxPolyDP(inner, close, kDashBendFollow, false);
    TPolyline line;
    line.Points.push_back({static_cast<float>(a.x), static_cast<float>(a.y)});
    for (const cv::Point2f& p : close) line.Points.push_back({p.x, p.y});
    line.Points.push_back({static_cast<float>(b.x), static_cast<float>(b.y)});
    out.Paths.push_back(std::move(line));
    pathPatterns.push_back(pattern);
}

// The width of the mask's ink across the line at p (direction `out`).
double Across(const cv::Mat& mask, cv::Point2d p, cv::Point2d out, double reach) {
    double ink = 0;
    for (double t = -reach; t <= reach; t += kEndStep) {
        const int x = static_cast<int>(std::lround(p.x - t * out.y)), y = static_cast<int>(std::lround(p.y + t * out.x));
        if (x >= 0 && y >= 0 && x < mask.cols && y < mask.rows && mask.at<uint8_t>(y, x)) ink += kEndStep;
    }
    return ink;
}

// A dashed line's end moved on over gaps no longer than the line's (with
// some slack) and runs of the mask's ink no longer than its dashes (a last
// dash cut short where the line runs into something); into a longer run
// (what the line runs to) by `into` at most, and not into a run wider
// than a dash (the base of an arrow's head, a box's side) unless another of
// the `lines` crosses there (dashed lines that cross); onto other classes'
// ink (`ink`, nonzero, or empty) it reaches across a gap (a box's outline or
// an axis of another colour).
cv::Point2d Onward(const cv::Mat& mask, const cv::Mat& ink, cv::Point2d end, cv::Point2d out,
                   const TDashes::TPattern& pattern, const std::vector<TSegment>& lines, double into) {
    const auto crossed = [&lines](cv::Point2d p) {
        for (const TSegment& l : lines)
            if (SegmentDistance(p, {double(l.X1), double(l.Y1)}, {double(l.X2), double(l.Y2)}) <= kDashEndCrossing) return true;
        return false;
    };
    const double gapMost = kDashEndGaps * pattern.Gap + kDashEndSlack, runMost = pattern.Dash + kDashEndSlack;
    double white = 0, run = 0;
    cv::Point2d reached = end;
    for (double t = kEndStep; white <= gapMost; t += kEndStep) {
        const cv::Point2d p = end + t * out;
        if (p.x < -0.5 || p.y < -0.5 || p.x > mask.cols - 0.5 || p.y > mask.rows - 0.5) break;
        // Ink on the line or a pixel beside it (a drawn line wavers).
        bool on = false;
        for (double side : {0.0, -kDashEndBeside, kDashEndBeside}) {
            const int x = static_cast<int>(std::lround(p.x - side * out.y)), y = static_cast<int>(std::lround(p.y + side * out.x));
            on = on || (x >= 0 && y >= 0 && x < mask.cols && y < mask.rows && mask.at<uint8_t>(y, x));
        }
        if (on) {
            if (run == 0 && Across(mask, p, out, pattern.Width + kDashEndWider) > pattern.Width + kDashEndWider && !crossed(p))
                break;
            white = 0;
            run += kEndStep;
            reached = p;
            if (run > runMost) return end + (t - run + into) * out;
        } else {
            const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
            if (!ink.empty() && x >= 0 && y >= 0 && x < ink.cols && y < ink.rows && ink.at<uint8_t>(y, x)) return p;
            run = 0;
            white += kEndStep;
        }
    }
    return reached;
}

// Whether a short run spans the gap between two things the mask holds (an
// edge's few dots between a node and an arrow's head, its end dots
// touching them): beyond either end's own pixels, along the run and within
// kDashBridgeBeside of it, the mask's ink comes back after at most a gap
// like the run's own (at least kDashBridgeGap) and kDashEndSlack, beyond
// one end after no less (the pattern may be cut short at the other). What
// it comes back to is a part of `labels` kDashBridgeBigger times the run's
// largest piece or more (a node, an arrow's head; the like-sized dashes of
// a dashed circle or curve beside a run of them are not).
bool Bridged(const cv::Mat& mask, const cv::Mat& labels, const std::vector<TPartBox>& boxes,
             const std::vector<TPiece>& pieces, const std::vector<int>& run) {
    std::vector<double> gaps;
    for (size_t k = 0; k + 1 < run.size(); ++k)
        gaps.push_back(Gap(pieces[static_cast<size_t>(run[k])], pieces[static_cast<size_t>(run[k + 1])]).value_or(0));
    const double gap = Median(gaps), slack = std::max(kDashGapSlack, kDashGapShare * gap);
    if (gap < kDashBridgeGap) return false;
    int32_t largest = 0;
    for (int p : run) largest = std::max(largest, boxes[static_cast<size_t>(pieces[static_cast<size_t>(p)].Label)].Pixels);
    const auto big = [&](int x, int y) {
        const int label = labels.at<int>(y, x);
        return label > 0 && boxes[static_cast<size_t>(label)].Pixels >= kDashBridgeBigger * largest;
    };
    const TPiece &first = pieces[static_cast<size_t>(run.front())], &last = pieces[static_cast<size_t>(run.back())];
    const cv::Point2d d = last.Centre - first.Centre;
    const cv::Point2d u = d * (1 / std::max(kNoLength, cv::norm(d)));
    bool even = false;
    for (const auto& [end, out] : {std::pair{&first, -u}, std::pair{&last, u}}) {
        double white = 0;
        bool back = false, onBig = false;
        for (double t = end->Length / 2; !back && white <= gap + slack + kDashEndSlack; t += kEndStep) {
            const cv::Point2d p = end->Centre + t * out;
            for (double side = -kDashBridgeBeside; side <= kDashBridgeBeside; side += 1) {
                const int x = static_cast<int>(std::lround(p.x - side * out.y)), y = static_cast<int>(std::lround(p.y + side * out.x));
                if (x >= 0 && y >= 0 && x < mask.cols && y < mask.rows && mask.at<uint8_t>(y, x) &&
                    labels.at<int>(y, x) != end->Label) {
                    back = true;
                    onBig = onBig || big(x, y);
                }
            }
            if (!back) white += kEndStep;
        }
        if (!onBig) return false;
        even = even || white >= gap - slack;
    }
    return even;
}

// Other classes' ink (nonzero), made when first asked for.
using TOtherInk = std::function<const cv::Mat&()>;

// The rows of pieces of `bits` (the mask eroded by `grow` on every side)
// as lines and polylines; their pixels are cleared from the mask. False
// when every part of `bits` is small enough to be a piece.
bool FindRows(const cv::Mat& bits, int grow, cv::Mat& mask, const TOtherInk& other, TDashes& found,
              std::vector<TDashes::TPattern>& pathPatterns, const std::stop_token& stop) {
    cv::Mat labels;
    const std::vector<TPartBox> boxes = LabelParts(bits, kPartConnectivity, labels);
    const bool large = std::any_of(boxes.begin() + 1, boxes.end(), [](const TPartBox& part) {
        return std::max(part.Box.width, part.Box.height) > kDashLongest;
    });
    std::vector<TPiece> pieces = Pieces(labels, boxes, grow);
    if (pieces.size() < kDashLeast) return large;
    LinkPieces(pieces, mask, stop);
    const cv::Mat grown = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * grow + 1, 2 * grow + 1));
    const cv::Rect whole(0, 0, mask.cols, mask.rows);
    for (const std::vector<int>& row : Rows(pieces)) {
        if (row.size() < kDashBridgedLeast) continue;
        for (const std::vector<int>& run : EvenRuns(pieces, row)) {
            // Dotted where a piece within the run is a dot (the end ones
            // may be cut short).
            bool dotted = pieces[static_cast<size_t>(run[0])].Dot;
            for (size_t k = 1; k + 1 < run.size(); ++k) dotted = dotted || pieces[static_cast<size_t>(run[k])].Dot;
            const size_t least = dotted ? kDotLeast : kDashLeast;
            if (run.size() < kDashBridgedLeast || (run.size() < least && !Bridged(mask, labels, boxes, pieces, run)) ||
                !Alone(mask, other(), pieces, run) || !Parted(pieces, run))
                continue;
            AddRun(pieces, run, found, pathPatterns);
            for (int p : run) {
                // The piece's pixels, grown back as far as the mask was eroded.
                const TPiece& piece = pieces[static_cast<size_t>(p)];
                const cv::Rect box = (piece.Box - cv::Point(grow, grow) + cv::Size(2 * grow, 2 * grow)) & whole;
                cv::Mat own = labels(box) == piece.Label;
                if (grow > 0) cv::dilate(own, own, grown);
                mask(box).setTo(0, own);
            }
        }
    }
    return large;
}

}  // namespace

TDashes FindDashes(cv::Mat& whole, const cv::Mat& inkWhole, const std::stop_token& stop) {
    TDashes found;
    // Only around the class's ink (far enough out for what its lines end on).
    const cv::Rect box = (cv::boundingRect(whole) + cv::Point(-kDashAround, -kDashAround) + cv::Size(2 * kDashAround, 2 * kDashAround)) &
                         cv::Rect(0, 0, whole.cols, whole.rows);
    if (box.width <= 2 * kDashAround || box.height <= 2 * kDashAround) return found;
    cv::Mat mask = whole(box);
    const cv::Mat ink = inkWhole.empty() ? inkWhole : inkWhole(box);
    // Other classes' ink, beside which rows may lie and where the lines'
    // ends may stop: first asked for before any row's pixels are cleared.
    cv::Mat other;
    bool made = false;
    const TOtherInk otherInk = [&]() -> const cv::Mat& {
        if (!made && !ink.empty()) cv::bitwise_and(ink != 0, mask == 0, other);
        made = true;
        return other;
    };
    // Dashes apart, then thicker ones whose anti-aliased ends touch (in a
    // part too large for a piece): their cores, the mask less a pixel all
    // round, are apart.
    std::vector<TDashes::TPattern> pathPatterns;  // each path's
    if (FindRows(mask, 0, mask, otherInk, found, pathPatterns, stop)) {
        cv::Mat cores;
        cv::erode(mask, cores, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
        FindRows(cores, 1, mask, otherInk, found, pathPatterns, stop);
    }
    const std::vector<TSegment> rows = found.Lines;
    for (size_t i = 0; i < rows.size(); ++i) {
        TSegment& line = found.Lines[i];
        cv::Point2d a(line.X1, line.Y1), b(line.X2, line.Y2);
        const cv::Point2d u = (b - a) * (1 / std::max(kNoLength, cv::norm(b - a)));
        a = Onward(mask, otherInk(), a, -u, found.Patterns[i], rows, found.Patterns[i].Dash) + cv::Point2d(box.tl());
        b = Onward(mask, otherInk(), b, u, found.Patterns[i], rows, found.Patterns[i].Dash) + cv::Point2d(box.tl());
        line = {static_cast<int32_t>(std::lround(a.x)), static_cast<int32_t>(std::lround(a.y)),
                static_cast<int32_t>(std::lround(b.x)), static_cast<int32_t>(std::lround(b.y))};
    }
    for (size_t i = 0; i < found.Paths.size(); ++i) {
        std::vector<TPointF>& points = found.Paths[i].Points;
        // Each end moved on as a line's is, along the path's last leg, but
        // not into what it runs into (a curve, unlike a line, is not
        // closed onto the sides of shapes afterwards).
        for (const bool last : {false, true}) {
            TPointF& end = last ? points.back() : points.front();
            const TPointF& inner = last ? points[points.size() - 2] : points[1];
            const cv::Point2d e(end.X, end.Y), d = e - cv::Point2d(inner.X, inner.Y);
            const cv::Point2d moved = Onward(mask, otherInk(), e, d * (1 / std::max(kNoLength, cv::norm(d))), pathPatterns[i], rows, 0.0);
            end = {static_cast<float>(moved.x), static_cast<float>(moved.y)};
        }
        for (TPointF& p : points) p = {p.X + static_cast<float>(box.x), p.Y + static_cast<float>(box.y)};
    }
    return found;
}

}  // namespace shapetrace::clean

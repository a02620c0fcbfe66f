// Text: rows of glyph-sized parts of a class, found before any other stage
// looks at the class, so that no letter becomes a line, a stroke or a shape.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "Text.h"

namespace shapetrace::clean {

namespace {

// A part that may be a glyph, or several glyphs that touch (a run).
struct TGlyph {
    cv::Rect Box;
    int32_t Pixels = 0;
    int Label = 0;
    bool Run = false;
    double Stroke = 0;  // about the width of its strokes
    double Round = 1;   // TOutline::Round
    bool Piece = false;  // a piece of a glyph (a light glyph's ink may break)
    bool Bar = false;    // an upright bar (l, 1, I)
    int Holes = 0;
    double Lean = 0;  // TOutline::Lean
};

// The ink runs of a part's rows and columns within its box, and how often
// its middle row enters the part.
struct TRuns {
    int Rows = 0, Columns = 0, Middle = 0;
};

TRuns CountRuns(const cv::Mat& labels, const cv::Rect& box, int label) {
    TRuns runs;
    std::vector<uint8_t> above(static_cast<size_t>(box.width), 0);
    for (int y = box.y; y < box.br().y; ++y) {
        const int* row = labels.ptr<int>(y);
        bool inside = false;
        for (int x = box.x; x < box.br().x; ++x) {
            const bool ink = row[x] == label;
            if (ink && !inside) {
                ++runs.Rows;
                if (y == box.y + box.height / 2) ++runs.Middle;
            }
            uint8_t& up = above[static_cast<size_t>(x - box.x)];
            if (ink && !up) ++runs.Columns;
            up = ink;
            inside = ink;
        }
    }
    return runs;
}

// The area of a part's largest hole and of its convex hull, and how far its
// pixels spread across their main direction, as a share of how far along
// it (1: as far, 0: a straight thin stroke).
struct TOutline {
    double Hole = 0, Hull = 0, Round = 0;
    double Lean = 0;  // how far its main direction leans from upright, in degrees
    int Holes = 0;
};

TOutline MeasureOutline(const cv::Mat& labels, const cv::Rect& box, int label) {
    cv::Mat bits(box.height + 2, box.width + 2, CV_8U, cv::Scalar(0));
    bits(cv::Rect(1, 1, box.width, box.height)).setTo(255, labels(box) == label);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> tree;
    cv::findContours(bits, contours, tree, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    TOutline outline;
    const cv::Moments m = cv::moments(bits, true);
    const double spread = std::sqrt((m.mu20 - m.mu02) * (m.mu20 - m.mu02) + 4 * m.mu11 * m.mu11);
    if (m.mu20 + m.mu02 + spread > 0) outline.Round = std::sqrt((m.mu20 + m.mu02 - spread) / (m.mu20 + m.mu02 + spread));
    outline.Lean = 90 - std::abs(std::atan2(2 * m.mu11, m.mu20 - m.mu02) * 90 / CV_PI);
    std::vector<cv::Point> hull;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (tree[i][3] >= 0) {
            outline.Hole = std::max(outline.Hole, cv::contourArea(contours[i]));
            ++outline.Holes;
            continue;
        }
        // The hull of the pixels' outer edge (a contour runs through the
        // boundary pixels' centres: half a pixel in all round).
        cv::convexHull(contours[i], hull);
        outline.Hull = std::max(outline.Hull, cv::contourArea(hull) + cv::arcLength(hull, true) / 2 + 1);
    }
    return outline;
}

// Whether the part is glyph-sized and drawn like a glyph: thin strokes, not
// a filled marker nor the thin outline of a shape.
std::optional<TGlyph> AsGlyph(const cv::Mat& labels, const TPartBox& part, int label) {
    const cv::Rect& box = part.Box;
    const double h = box.height, w = box.width;
    if (box.height < kGlyphLeastHeight && box.height >= kPieceLeastSize && box.width >= kPieceLeastSize &&
        box.width <= kGlyphMostHeight)
        return TGlyph{box, part.Pixels, label, false, 0, 0, true};
    if (box.height < kGlyphLeastHeight || box.height > kGlyphMostHeight || w > kRunWidest * h) return std::nullopt;
    const double ink = part.Pixels / (w * h);
    const bool bar = w < kBarWidest * h;
    const bool run = w > kGlyphWidest * h;
    if (!bar && ink > (run ? kRunInk : kGlyphInk)) return std::nullopt;
    const TRuns runs = CountRuns(labels, box, label);
    // The stroke's width: the mean run across rows or columns, whichever is
    // shorter (across upright strokes, or across level ones).
    const double width = std::min(double(part.Pixels) / std::max(1, runs.Rows), double(part.Pixels) / std::max(1, runs.Columns));
    if (!bar && h > kThinGlyphHeight && width < h * kGlyphStroke) return std::nullopt;
    if (run && runs.Middle < std::max<double>(kRunLeastCrossings, kRunCrossings * w / h)) return std::nullopt;
    TOutline outline;
    if (!bar) {
        // No small shape's outline, no filled marker nor thick dash, no
        // straight stroke (a connector with its head).
        outline = MeasureOutline(labels, box, label);
        if (outline.Hole > kGlyphHole * std::min(w, h) * h || part.Pixels > kGlyphSolid * outline.Hull ||
            (!run && outline.Round < kGlyphRound))
            return std::nullopt;
    }
    return TGlyph{box, part.Pixels, label, run, width, bar ? 0.0 : outline.Round, false, bar, outline.Holes, outline.Lean};
}

// The share of the pixels just outside a glyph (`bits`: its box with one
// pixel all round) that are other ink.
double TouchShare(const cv::Mat& bits, const cv::Mat& ink, const cv::Rect& box) {
    cv::Mat ring;
    cv::dilate(bits, ring, cv::Mat());
    ring &= ~bits;
    const cv::Rect around = cv::Rect(box.x - 1, box.y - 1, box.width + 2, box.height + 2) & cv::Rect(0, 0, ink.cols, ink.rows);
    const cv::Mat inner = ring(around - cv::Point(box.x - 1, box.y - 1));
    const int all = cv::countNonZero(ring);
    return all > 0 ? double(cv::countNonZero(inner & (ink(around) != 0))) / all : 0;
}

// Whether a glyph standing alone is one: drawn in two directions (no dash
// nor tick) or an upright 1, with thin strokes (a blurred digit's a little
// thicker), not a piece of a shape another class continues (other ink,
// `ink` unless empty, along part of its edge; a label on a fill has it all
// round) and of no shape's outline (a marker, a small box), unless it is
// an upright oval narrower than a marker, with holes (0, 8).
bool LoneGlyph(const cv::Mat& labels, const cv::Mat& ink, const TGlyph& glyph) {
    if (glyph.Box.width < kBarWidest * glyph.Box.height) return false;
    const bool blurred = glyph.Box.height >= kBlurredLeast && glyph.Box.height <= kBlurredMost;
    if (glyph.Stroke > (blurred ? kBlurredStroke : kLoneStroke) * glyph.Box.height) return false;
    if (glyph.Round < kLoneRound && glyph.Lean > kOneLean) return false;
    if (glyph.Box.height > kLoneMostHeight) return false;
    cv::Mat bits(glyph.Box.height + 2, glyph.Box.width + 2, CV_8U, cv::Scalar(0));
    bits(cv::Rect(1, 1, glyph.Box.width, glyph.Box.height)).setTo(255, labels(glyph.Box) == glyph.Label);
    // No filled core (a solid marker with something on it).
    cv::Mat dist;
    cv::distanceTransform(bits, dist, cv::DIST_L2, cv::DIST_MASK_5);
    double core = 0;
    cv::minMaxLoc(dist, nullptr, &core);
    if (2 * core > std::max((blurred ? kBlurredCore : kLoneStroke) * glyph.Box.height, kLoneCore)) return false;
    const double touch = ink.empty() ? 0 : TouchShare(bits, ink, glyph.Box);
    if (touch > kLoneTouch && touch < kLoneEnclosed) return false;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bits, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    if (contours.size() != 1) return false;
    const auto fit = FitShape(contours.front());
    return !fit || (fit->Kind != TFit::Polygon && glyph.Holes > 0 && glyph.Box.width <= kLoneNarrow * glyph.Box.height);
}

bool Alike(double a, double b) { return std::abs(a - b) <= kAlikeShare * std::max(a, b); }

// Whether two glyphs stand next to one another in a row of text.
bool InRow(const TGlyph& a, const TGlyph& b) {
    if (a.Piece && b.Piece) return false;
    if (a.Piece || b.Piece) {
        // A piece stands in the glyph's row and near it.
        const TGlyph& piece = a.Piece ? a : b;
        const TGlyph& glyph = a.Piece ? b : a;
        const int overlap = std::min(a.Box.br().y, b.Box.br().y) - std::max(a.Box.y, b.Box.y);
        const int gap = std::max(a.Box.x, b.Box.x) - std::min(a.Box.br().x, b.Box.br().x);
        return overlap >= piece.Box.height * kRowOverlap && piece.Box.height < glyph.Box.height &&
               gap < kRowGap * glyph.Box.height;
    }
    const int low = std::min(a.Box.height, b.Box.height), tall = std::max(a.Box.height, b.Box.height);
    const int overlap = std::min(a.Box.br().y, b.Box.br().y) - std::max(a.Box.y, b.Box.y);
    const int gap = std::max(a.Box.x, b.Box.x) - std::min(a.Box.br().x, b.Box.br().x);
    // Glyphs side by side overlap little across the row (a label inside
    // a small box overlaps the box all its width).
    const int narrow = std::min(a.Box.width, b.Box.width);
    return overlap >= kRowOverlap * low && tall <= kRowTaller * low && gap < kRowGap * tall &&
           -gap <= kRowAcross * narrow;
}

int Root(std::vector<int>& parent, int i) {
    while (parent[static_cast<size_t>(i)] != i) i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    return i;
}

// Whether the parts of a row climb or fall from one to the next, by more
// than kRowRise (two: kPairRise) of the tallest height in all: the pieces
// of a slanted stroke, not letters (their tops or feet stand on one line,
// a descender or a small letter now and then).
bool Stepping(const std::vector<const TGlyph*>& whole) {
    double tallest = 0;
    int sign = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        tallest = std::max<double>(tallest, whole[i]->Box.height);
        if (i == 0) continue;
        const int step = (whole[i]->Box.y + whole[i]->Box.br().y) - (whole[i - 1]->Box.y + whole[i - 1]->Box.br().y);
        const int now = step > 0 ? 1 : step < 0 ? -1 : 0;
        if (now == 0 || (sign != 0 && now != sign)) return false;
        sign = now;
    }
    const auto centre = [](const TGlyph* g) { return (g->Box.y + g->Box.br().y) / 2.0; };
    return std::abs(centre(whole.back()) - centre(whole.front())) > (whole.size() > 2 ? kRowRise : kPairRise) * tallest;
}

// Whether a row of glyphs is written: more than one glyph (or a run), not
// all alike (dashes, markers), not bars alone (ticks), not climbing or
// falling part by part (a slanted stroke's pieces).
bool Written(const cv::Mat& labels, const cv::Mat& ink, const std::vector<const TGlyph*>& row) {
    std::vector<const TGlyph*> whole;
    for (const TGlyph* g : row)
        if (!g->Piece) whole.push_back(g);
    if (whole.empty()) return false;
    const TGlyph& first = *whole.front();
    bool run = false, bar = true, alike = true;
    for (const TGlyph* g : whole) {
        run = run || g->Run;
        bar = bar && g->Bar;
        alike = alike && Alike(g->Box.width, first.Box.width) && Alike(g->Box.height, first.Box.height) &&
                Alike(g->Pixels, first.Pixels);
    }
    if (whole.size() == 1) return run || LoneGlyph(labels, ink, first);
    if (Stepping(whole)) return false;
    if (run) return true;
    const bool tall = first.Box.height > kThinGlyphHeight;
    return !(alike && (whole.size() >= kAlikeLeast || tall)) && !bar;
}

}  // namespace

std::vector<TTextRow> FindTextRows(cv::Mat& mask, const std::stop_token& stop, const cv::Mat& ink) {
    cv::Mat labels;
    const std::vector<TPartBox> parts = LabelParts(mask, kPartConnectivity, labels);
    std::vector<TGlyph> glyphs;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        if (const auto glyph = AsGlyph(labels, parts[i], static_cast<int>(i))) glyphs.push_back(*glyph);
    }
    std::sort(glyphs.begin(), glyphs.end(), [](const TGlyph& a, const TGlyph& b) {
        return std::tie(a.Box.x, a.Box.y, a.Label) < std::tie(b.Box.x, b.Box.y, b.Label);
    });

    // Glyphs in one row, found left to right: a glyph farther right than
    // the widest gap ends the search. Glyphs in one row overlap across it,
    // so each glyph is listed in the bands of kGlyphMostHeight picture rows
    // its box reaches, and only those of its own bands are tried, still in
    // order.
    static_assert(kRowOverlap > 0, "glyphs in one row overlap across it");
    std::vector<int> parent(glyphs.size());
    std::iota(parent.begin(), parent.end(), 0);
    const double reach = kRowGap * kGlyphMostHeight;
    std::vector<std::vector<size_t>> bands(static_cast<size_t>(mask.rows / kGlyphMostHeight + 1));
    const auto bandsOf = [](const cv::Rect& box) {
        return std::pair{static_cast<size_t>(box.y / kGlyphMostHeight), static_cast<size_t>((box.br().y - 1) / kGlyphMostHeight)};
    };
    for (size_t i = 0; i < glyphs.size(); ++i)
        for (auto [b, last] = bandsOf(glyphs[i].Box); b <= last; ++b) bands[b].push_back(i);
    std::vector<size_t> near;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (i % kStopEvery == 0) StopPoint(stop);
        near.clear();
        for (auto [b, last] = bandsOf(glyphs[i].Box); b <= last; ++b)
            for (auto j = std::upper_bound(bands[b].begin(), bands[b].end(), i);
                 j != bands[b].end() && glyphs[*j].Box.x - glyphs[i].Box.br().x < reach; ++j)
                near.push_back(*j);
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (const size_t j : near)
            if (InRow(glyphs[i], glyphs[j]))
                parent[static_cast<size_t>(Root(parent, static_cast<int>(j)))] = Root(parent, static_cast<int>(i));
    }
    std::vector<std::vector<const TGlyph*>> rows(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) rows[static_cast<size_t>(Root(parent, static_cast<int>(i)))].push_back(&glyphs[i]);

    std::vector<TTextRow> found;
    std::vector<int> owner(parts.size(), 0);  // 1 + the row that takes each part
    for (const auto& row : rows) {
        if (row.empty() || !Written(labels, ink, row)) continue;
        cv::Rect box = row.front()->Box;
        for (const TGlyph* g : row) {
            box |= g->Box;
            owner[static_cast<size_t>(g->Label)] = static_cast<int>(found.size()) + 1;
        }
        found.push_back({box, {}});
    }
    // Dots, commas and hyphens within a row's margin join it (the first
    // row's whose margin holds them): the parts listed by the cell of their
    // box's top left corner, each row looking in the cells its margin covers.
    constexpr int cell = 64;
    const int cols = mask.cols / cell + 1, cellRows = mask.rows / cell + 1;
    std::vector<std::vector<size_t>> corners(static_cast<size_t>(cols) * static_cast<size_t>(cellRows));
    for (size_t i = 1; i < parts.size(); ++i)
        corners[static_cast<size_t>(parts[i].Box.y / cell) * static_cast<size_t>(cols) + static_cast<size_t>(parts[i].Box.x / cell)].push_back(i);
    for (size_t r = 0; r < found.size(); ++r) {
        StopPoint(stop);
        const int margin = static_cast<int>(kRowMargin * found[r].Box.height + 1);
        const cv::Rect around(found[r].Box.x - margin, found[r].Box.y - margin, found[r].Box.width + 2 * margin,
                              found[r].Box.height + 2 * margin);
        const cv::Rect cells = cv::Rect(cv::Point(std::max(0, around.x) / cell, std::max(0, around.y) / cell),
                                        cv::Point(std::min(mask.cols - 1, around.br().x - 1) / cell + 1,
                                                  std::min(mask.rows - 1, around.br().y - 1) / cell + 1));
        for (int cy = cells.y; cy < cells.br().y; ++cy)
            for (int cx = cells.x; cx < cells.br().x; ++cx)
                for (const size_t i : corners[static_cast<size_t>(cy) * static_cast<size_t>(cols) + static_cast<size_t>(cx)])
                    if (!owner[i] && (parts[i].Box & around) == parts[i].Box) owner[i] = static_cast<int>(r) + 1;
    }
    for (size_t i = 1; i < parts.size(); ++i)
        if (owner[i]) found[static_cast<size_t>(owner[i] - 1)].Box |= parts[i].Box;

    // Each row's pixels move from the mask to its own picture.
    for (TTextRow& row : found) row.Glyphs = cv::Mat::zeros(row.Box.size(), CV_8U);
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!owner[i]) continue;
        TTextRow& row = found[static_cast<size_t>(owner[i] - 1)];
        const cv::Rect& box = parts[i].Box;
        for (int y = box.y; y < box.br().y; ++y) {
            const int* label = labels.ptr<int>(y);
            uint8_t* ink = mask.ptr<uint8_t>(y);
            uint8_t* glyphs = row.Glyphs.ptr<uint8_t>(y - row.Box.y);
            for (int x = box.x; x < box.br().x; ++x)
                if (label[x] == static_cast<int>(i)) {
                    ink[x] = 0;
                    glyphs[x - row.Box.x] = 255;
                }
        }
    }
    std::sort(found.begin(), found.end(), [](const TTextRow& a, const TTextRow& b) {
        return std::tie(a.Box.y, a.Box.x) < std::tie(b.Box.y, b.Box.x);
    });
    return found;
}

}  // namespace shapetrace::clean

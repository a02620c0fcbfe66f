// Parts: a class's connected parts, each on a small picture of its own
// with its distances to the background.
#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "Skeleton.h"

namespace shapetrace::clean {

namespace {

// A run of set pixels in one row, from X0 to before X1.
struct TRun {
    int32_t Y, X0, X1;
    int32_t Part;  // while joining the parent run; then the part's number
};

// The runs of set pixels in reading order, each with the number of its
// connected part, numbered from 1 as OpenCV's labelling numbers them. Working on runs keeps
// the cost to the runs (a stroke's box is mostly background), on one
// thread, and in a few bytes a run.
std::vector<TRun> PartRuns(const cv::Mat& bits, int connectivity, int& parts) {
    CV_Assert(bits.type() == CV_8U && (connectivity == 4 || connectivity == 8));
    std::vector<TRun> runs;
    auto root = [&](int32_t r) {
        while (runs[static_cast<size_t>(r)].Part != r) {
            TRun& run = runs[static_cast<size_t>(r)];
            run.Part = runs[static_cast<size_t>(run.Part)].Part;
            r = run.Part;
        }
        return r;
    };
    // Runs of the row above that touch a run: they overlap it, or for
    // 8-connected parts touch it at a corner.
    const int32_t reach = connectivity == 8 ? 1 : 0;
    size_t above = 0, aboveEnd = 0;
    for (int y = 0; y < bits.rows; ++y) {
        const size_t rowBegin = runs.size();
        const uint8_t* row = bits.ptr<uint8_t>(y);
        for (int x = 0; x < bits.cols;) {
            if (!row[x]) {
                // Background eight pixels at a time where it is all background.
                ++x;
                for (uint64_t eight = 0; x + 8 <= bits.cols && (std::memcpy(&eight, row + x, 8), eight == 0);) x += 8;
                continue;
            }
            const int from = x;
            // Ink eight pixels at a time where none of them is background.
            constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
            for (uint64_t eight = 0; x + 8 <= bits.cols && (std::memcpy(&eight, row + x, 8), ((eight - kOnes) & ~eight & kHighs) == 0);)
                x += 8;
            while (x < bits.cols && row[x]) ++x;
            if (runs.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw EOutOfMemory();
            const auto id = static_cast<int32_t>(runs.size());
            runs.push_back({y, from, x, id});
            while (above < aboveEnd && runs[above].X1 + reach <= from) ++above;
            for (size_t q = above; q < aboveEnd && runs[q].X0 < x + reach; ++q) {
                // The earlier run stays the root, so that a part's root is
                // its first run.
                const int32_t a = root(static_cast<int32_t>(q)), b = root(id);
                if (a < b)
                    runs[static_cast<size_t>(b)].Part = a;
                else if (b < a)
                    runs[static_cast<size_t>(a)].Part = b;
            }
        }
        above = rowBegin;
        aboveEnd = runs.size();
    }
    // The parts numbered in OpenCV's order: that of their first 2 x 2
    // block in reading order for 8-connected parts (OpenCV labels blocks),
    // of their first pixel for 4-connected ones. A part's key is the least
    // over its runs; no two parts share one.
    auto key = [&](const TRun& run) {
        return connectivity == 8 ? (int64_t{run.Y / 2} << 32) | (run.X0 / 2) : (int64_t{run.Y} << 32) | run.X0;
    };
    std::vector<int64_t> least;
    std::vector<int32_t> roots;
    for (size_t r = 0; r < runs.size(); ++r) {
        const int32_t top = root(static_cast<int32_t>(r));
        runs[r].Part = top;
        if (top == static_cast<int32_t>(r)) roots.push_back(top);
    }
    least.assign(runs.size(), std::numeric_limits<int64_t>::max());
    for (const TRun& run : runs) least[static_cast<size_t>(run.Part)] = std::min(least[static_cast<size_t>(run.Part)], key(run));
    std::sort(roots.begin(), roots.end(), [&](int32_t a, int32_t b) { return least[static_cast<size_t>(a)] < least[static_cast<size_t>(b)]; });
    // least[] now gives each root its number.
    for (size_t k = 0; k < roots.size(); ++k) least[static_cast<size_t>(roots[k])] = static_cast<int64_t>(k) + 1;
    for (TRun& run : runs) run.Part = static_cast<int32_t>(least[static_cast<size_t>(run.Part)]);
    parts = static_cast<int>(roots.size());
    return runs;
}

std::vector<TPartBox> Boxes(const std::vector<TRun>& runs, int parts) {
    // While counting, a box's width and height hold its last column and row.
    std::vector<TPartBox> boxes(static_cast<size_t>(parts) + 1);
    for (TPartBox& box : boxes) box.Box = cv::Rect(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1, -1);
    for (const TRun& run : runs) {
        TPartBox& part = boxes[static_cast<size_t>(run.Part)];
        part.Pixels += run.X1 - run.X0;
        part.Box.x = std::min(part.Box.x, run.X0);
        part.Box.y = std::min(part.Box.y, run.Y);
        part.Box.width = std::max(part.Box.width, run.X1 - 1);
        part.Box.height = run.Y;
    }
    for (TPartBox& part : boxes) {
        part.Box.width -= part.Box.x - 1;
        part.Box.height -= part.Box.y - 1;
    }
    boxes[0] = {};
    return boxes;
}

// The holes among runs in reading order (those of any set pixels of a
// picture, or of one part): the 4-connected parts of the background that
// reach no row without runs and no row's background before its first run
// or after its last, found from the gaps between runs of a row, so that
// they cost the runs, not the box. Gives their number and the pixels of
// the smallest. The runs' Y and Part are used up: a gap is known by the
// run on its left, whose Part becomes the gap's union-find parent and Y
// its pixels (of a root: its hole's, at most INT32_MAX), negated once the
// gap reaches the background outside. A fine checkerboard has a gap per
// pixel or two, and this takes no memory for them.
struct THoles {
    int32_t Count = 0;
    int64_t Smallest = 0;
};
THoles FindHoles(TRun* begin, TRun* end) {
    THoles holes;
    // Per row: its first run, and the columns from its first run to its last.
    struct TRow {
        int32_t Y, Runs, X0, X1;
    };
    std::vector<TRow> rows;
    bool gaps = false;
    for (TRun* run = begin; run != end;) {
        TRun* next = run + 1;
        while (next != end && next->Y == run->Y) ++next;
        gaps = gaps || next - run > 1;
        rows.push_back({run->Y, static_cast<int32_t>(run - begin), run->X0, next[-1].X1});
        run = next;
    }
    if (!gaps) return holes;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int32_t last = (r + 1 < rows.size() ? rows[r + 1].Runs : static_cast<int32_t>(end - begin)) - 1;
        for (int32_t g = rows[r].Runs; g < last; ++g) begin[g].Part = g, begin[g].Y = begin[g + 1].X0 - begin[g].X1;
    }
    auto root = [&](int32_t g) {
        while (begin[g].Part != g) {
            begin[g].Part = begin[begin[g].Part].Part;
            g = begin[g].Part;
        }
        return g;
    };
    auto leave = [&](int32_t g) { begin[g].Y = -std::abs(begin[g].Y); };
    for (size_t r = 0; r < rows.size(); ++r) {
        // Gap g lies from begin[g].X1 to before begin[g + 1].X0.
        const int32_t from = rows[r].Runs;
        const int32_t to = (r + 1 < rows.size() ? rows[r + 1].Runs : static_cast<int32_t>(end - begin)) - 1;
        // The rows above and below: the background outside their first
        // and last runs, or all of a row without runs, is outside.
        for (const int side : {-1, 1}) {
            const size_t n = r + static_cast<size_t>(side);
            const bool beside = n < rows.size() && rows[n].Y == rows[r].Y + side;
            for (int32_t g = from; g < to; ++g)
                if (!beside || begin[g].X1 < rows[n].X0 || begin[g + 1].X0 > rows[n].X1) leave(g);
        }
        // Gaps that overlap those of the row above are one background part.
        if (r == 0 || rows[r - 1].Y != rows[r].Y - 1) continue;
        for (int32_t a = rows[r - 1].Runs, g = from; a < from - 1 && g < to;) {
            if (begin[a].X1 < begin[g + 1].X0 && begin[g].X1 < begin[a + 1].X0) {
                const int32_t p = root(a), q = root(g);
                if (p != q) begin[std::max(p, q)].Part = std::min(p, q);
            }
            if (begin[a + 1].X0 < begin[g + 1].X0)
                ++a;
            else
                ++g;
        }
    }
    // A root is its part's first gap: the others add to it after it.
    for (size_t r = 0; r < rows.size(); ++r) {
        const int32_t to = (r + 1 < rows.size() ? rows[r + 1].Runs : static_cast<int32_t>(end - begin)) - 1;
        for (int32_t g = rows[r].Runs; g < to; ++g) {
            const int32_t top = root(g);
            if (top == g) continue;
            const int64_t sum = int64_t{std::abs(begin[top].Y)} + std::abs(begin[g].Y);
            const bool out = begin[top].Y < 0 || begin[g].Y < 0;
            begin[top].Y = static_cast<int32_t>(std::min<int64_t>(std::numeric_limits<int32_t>::max(), sum));
            if (out) leave(top);
        }
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const int32_t to = (r + 1 < rows.size() ? rows[r + 1].Runs : static_cast<int32_t>(end - begin)) - 1;
        for (int32_t g = rows[r].Runs; g < to; ++g) {
            if (begin[g].Part != g || begin[g].Y < 0) continue;
            holes.Smallest = holes.Count == 0 ? begin[g].Y : std::min<int64_t>(holes.Smallest, begin[g].Y);
            ++holes.Count;
        }
    }
    return holes;
}

// OpenCV's 5x5 chamfer distances (cv::distanceTransform with DIST_L2 and
// DIST_MASK_5, which works in 16-bit fixed point: steps of 1, 1.4 and
// 2.1969 pixels; a pass forward in reading order, then one backward) of
// the pixels of the runs only, the same sums in the same order, so that a
// thin stroke costs its pixels, not its box. The runs lie at least two
// pixels inside `dist` (CV_32F, zero), which holds the fixed-point sums
// (as 32-bit words) until both passes are done. Gives the largest distance.
double ChamferDistances(const TRun* begin, const TRun* end, cv::Mat& dist) {
    constexpr int kShift = 16;
    const auto fixed = [](float metric) { return static_cast<uint32_t>(cvRound(metric * (1 << kShift))); };
    const uint32_t straight = fixed(1.0f), diagonal = fixed(1.4f), knight = fixed(2.1969f);
    const uint32_t most = std::numeric_limits<uint32_t>::max() - knight;
    const float scale = 1.0f / (1 << kShift);
    static_assert(sizeof(float) == sizeof(uint32_t));
    const auto step = static_cast<ptrdiff_t>(dist.step1());
    auto* base = reinterpret_cast<uint32_t*>(dist.ptr<float>(0));
    auto lesser = [](uint32_t& t0, uint32_t t) {
        if (t0 > t) t0 = t;
    };
    for (const TRun* run = begin; run != end; ++run)
        for (uint32_t *t = base + run->Y * step + run->X0, *last = base + run->Y * step + run->X1; t != last; ++t) {
            uint32_t t0 = t[-step * 2 - 1] + knight;
            lesser(t0, t[-step * 2 + 1] + knight);
            lesser(t0, t[-step - 2] + knight);
            lesser(t0, t[-step - 1] + diagonal);
            lesser(t0, t[-step] + straight);
            lesser(t0, t[-step + 1] + diagonal);
            lesser(t0, t[-step + 2] + knight);
            lesser(t0, t[-1] + straight);
            *t = t0;
        }
    for (const TRun* run = end; run != begin;) {
        --run;
        for (uint32_t *first = base + run->Y * step + run->X0, *t = base + run->Y * step + run->X1; t != first;) {
            --t;
            uint32_t t0 = *t;
            if (t0 <= straight) continue;
            lesser(t0, t[step * 2 + 1] + knight);
            lesser(t0, t[step * 2 - 1] + knight);
            lesser(t0, t[step + 2] + knight);
            lesser(t0, t[step + 1] + diagonal);
            lesser(t0, t[step] + straight);
            lesser(t0, t[step - 1] + diagonal);
            lesser(t0, t[step - 2] + knight);
            lesser(t0, t[1] + straight);
            *t = t0;
        }
    }
    float largest = 0;
    for (const TRun* run = begin; run != end; ++run) {
        float* d = dist.ptr<float>(run->Y);
        for (int x = run->X0; x < run->X1; ++x) {
            uint32_t t0 = 0;
            std::memcpy(&t0, d + x, sizeof t0);
            d[x] = static_cast<float>(std::min(t0, most)) * scale;
            largest = std::max(largest, d[x]);
        }
    }
    return largest;
}

// The part with its distances; `runs` are its pixels' runs (part
// coordinates) in reading order, used up.
TPart Measure(cv::Mat bits, cv::Point offset, TRun* begin, TRun* end) {
    TPart part;
    part.Bits = std::move(bits);
    part.Offset = offset;
    part.Inner = cv::Size(part.Bits.cols - 2 * kPartPadding, part.Bits.rows - 2 * kPartPadding);
    // The runs two pixels or more inside the picture (a part's always are).
    bool inside = true;
    for (const TRun* run = begin; run != end && inside; ++run)
        inside = run->Y >= 2 && run->Y + 2 < part.Bits.rows && run->X0 >= 2 && run->X1 + 2 <= part.Bits.cols;
    if (inside) {
        part.Dist = cv::Mat::zeros(part.Bits.size(), CV_32F);
        part.Thickness = ChamferDistances(begin, end, part.Dist);
    } else {
        cv::distanceTransform(part.Bits, part.Dist, cv::DIST_L2, cv::DIST_MASK_5);
        cv::minMaxLoc(part.Dist, nullptr, &part.Thickness);
    }
    const THoles holes = FindHoles(begin, end);
    part.Holes = holes.Count;
    part.SmallestHole = holes.Smallest;
    return part;
}

}  // namespace

std::vector<TPartBox> LabelParts(const cv::Mat& bits, int connectivity, cv::Mat& labels) {
    int parts = 0;
    const std::vector<TRun> runs = PartRuns(bits, connectivity, parts);
    labels.create(bits.size(), CV_32S);
    labels.setTo(0);
    for (const TRun& run : runs) {
        int* row = labels.ptr<int>(run.Y);
        std::fill(row + run.X0, row + run.X1, run.Part);
    }
    return Boxes(runs, parts);
}

std::vector<std::vector<cv::Point>> HoleContours(const cv::Mat& bits) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(bits.clone(), contours, hierarchy, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    // An outer border turns one way around the ink (its area, signed, is
    // negative, or none for a line or a pixel), a hole's border the other
    // way around the background it holds (positive).
    std::vector<size_t> holes, outers;
    for (size_t i = 0; i < contours.size(); ++i) (cv::contourArea(contours[i], true) > 0 ? holes : outers).push_back(i);
    // The two-level search gives the holes of each part (eight-connected,
    // as the contours run) together, the parts in the order of their outer
    // borders in the list, and each part's holes in their list order.
    if (outers.size() > 1) {
        cv::Mat labels;
        const size_t parts = LabelParts(bits, 8, labels).size();
        const auto partOf = [&](size_t c) { return static_cast<size_t>(labels.at<int>(contours[c].front())); };
        std::vector<size_t> rank(parts, 0);
        for (size_t k = 0; k < outers.size(); ++k) rank[partOf(outers[k])] = k;
        std::stable_sort(holes.begin(), holes.end(), [&](size_t a, size_t b) { return rank[partOf(a)] < rank[partOf(b)]; });
    }
    std::vector<std::vector<cv::Point>> out;
    out.reserve(holes.size());
    for (const size_t h : holes) out.push_back(std::move(contours[h]));
    return out;
}

cv::Mat CloseNear(const cv::Mat& bits, int radius) {
    CV_Assert(bits.type() == CV_8U && radius >= 0);
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    // Each row's first and last set pixel (none: first past last).
    std::vector<int> first(static_cast<size_t>(bits.rows), bits.cols), last(static_cast<size_t>(bits.rows), -1);
    size_t pixels = 0;
    ForSetPixels(bits, [&](int x, int y) {
        first[static_cast<size_t>(y)] = std::min(first[static_cast<size_t>(y)], x);
        last[static_cast<size_t>(y)] = x;
        ++pixels;
    });
    cv::Mat closed;
    // Pixels that fill much of their picture: closed at once.
    if (pixels * kCloseSparse >= bits.total()) {
        cv::morphologyEx(bits, closed, cv::MORPH_CLOSE, disc);
        return closed;
    }
    closed = cv::Mat(bits.size(), CV_8U, cv::Scalar(0));
    // A closing (a dilation, then an erosion) sets only pixels within the
    // radius of a set pixel, and a pixel's value depends on the pixels
    // within twice the radius: a band of rows is closed on its own, with
    // that margin around the columns the set pixels near it take.
    for (int y0 = 0; y0 < bits.rows; y0 += kCloseBand) {
        const int y1 = std::min(bits.rows, y0 + kCloseBand);
        int from = bits.cols, to = -1;
        for (int y = std::max(0, y0 - radius); y < std::min(bits.rows, y1 + radius); ++y) {
            from = std::min(from, first[static_cast<size_t>(y)]);
            to = std::max(to, last[static_cast<size_t>(y)]);
        }
        if (to < from) continue;
        const cv::Rect band(std::max(0, from - radius), y0, std::min(bits.cols, to + radius + 1) - std::max(0, from - radius), y1 - y0);
        const cv::Rect window = cv::Rect(band.x - 2 * radius, band.y - 2 * radius, band.width + 4 * radius, band.height + 4 * radius) &
                                cv::Rect(0, 0, bits.cols, bits.rows);
        // The window on its own: beyond its inner sides the erosion and
        // dilation see nothing, which reaches no further than the margin.
        cv::Mat part;
        cv::morphologyEx(bits(window).clone(), part, cv::MORPH_CLOSE, disc);
        part(band - window.tl()).copyTo(closed(band));
    }
    return closed;
}

bool HasHoles(const cv::Mat& bits) {
    int parts = 0;
    std::vector<TRun> runs = PartRuns(bits, kPartConnectivity, parts);
    return FindHoles(runs.data(), runs.data() + runs.size()).Count > 0;
}

TPart MeasurePart(cv::Mat bits, cv::Point offset) {
    int parts = 0;
    std::vector<TRun> runs = PartRuns(bits, kPartConnectivity, parts);
    return Measure(std::move(bits), offset, runs.data(), runs.data() + runs.size());
}

void ForEachPart(const cv::Mat& mask, const std::stop_token& stop, const std::function<void(const TPart&)>& analyse,
                 const TPartsProgress& progress) {
    int parts = 0;
    std::vector<TRun> runs = PartRuns(mask, kPartConnectivity, parts);
    const std::vector<TPartBox> boxes = Boxes(runs, parts);
    // The runs grouped by part, each part's in reading order, so that a
    // part's picture is drawn from its own runs.
    std::stable_sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.Part < b.Part; });
    auto run = runs.begin();
    int64_t total = 0, done = 0;
    for (const TPartBox& part : boxes) total += part.Pixels;
    for (int i = 1; i <= parts; ++i) {
        StopPoint(stop);
        const cv::Rect& box = boxes[static_cast<size_t>(i)].Box;
        const cv::Point offset = box.tl() - cv::Point(kPartPadding, kPartPadding);
        cv::Mat bits(box.height + 2 * kPartPadding, box.width + 2 * kPartPadding, CV_8U, cv::Scalar(0));
        const auto first = run;
        for (; run != runs.end() && run->Part == i; ++run) {
            run->Y -= offset.y, run->X0 -= offset.x, run->X1 -= offset.x;
            std::memset(bits.ptr<uint8_t>(run->Y) + run->X0, 255, static_cast<size_t>(run->X1 - run->X0));
        }
        analyse(Measure(std::move(bits), offset, &*first, &*first + (run - first)));
        done += boxes[static_cast<size_t>(i)].Pixels;
        if (progress) progress(done, total);
    }
}

}  // namespace shapetrace::clean

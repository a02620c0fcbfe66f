// Parts: a class's connected parts, each on a small picture of its own
// with its distances to the background.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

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
                ++x;
                continue;
            }
            const int from = x;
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

TPart MeasurePart(cv::Mat bits, cv::Point offset) {
    TPart part;
    part.Bits = std::move(bits);
    part.Offset = offset;
    part.Inner = cv::Size(part.Bits.cols - 2 * kPartPadding, part.Bits.rows - 2 * kPartPadding);
    cv::distanceTransform(part.Bits, part.Dist, cv::DIST_L2, cv::DIST_MASK_5);
    cv::minMaxLoc(part.Dist, nullptr, &part.Thickness);
    return part;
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
        for (; run != runs.end() && run->Part == i; ++run)
            std::memset(bits.ptr<uint8_t>(run->Y - offset.y) + (run->X0 - offset.x), 255, static_cast<size_t>(run->X1 - run->X0));
        analyse(MeasurePart(std::move(bits), offset));
        done += boxes[static_cast<size_t>(i)].Pixels;
        if (progress) progress(done, total);
    }
}

}  // namespace shapetrace::clean

// Parts: a class's connected parts, each on a small picture of its own
// with its distances to the background.
#include <cstdint>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

std::vector<TPartBox> LabelParts(const cv::Mat& bits, int connectivity, cv::Mat& labels) {
    const int n = cv::connectedComponents(bits, labels, connectivity, CV_32S);
    // While counting, a box's width and height hold its last column and row.
    std::vector<TPartBox> parts(static_cast<size_t>(n));
    for (TPartBox& part : parts) part.Box = cv::Rect(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1, -1);
    for (int y = 0; y < labels.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        // A run of one label at a time (the background around a part is
        // one long run).
        for (int x = 0; x < labels.cols;) {
            const int label = row[x], from = x;
            while (x < labels.cols && row[x] == label) ++x;
            if (!label) continue;
            TPartBox& part = parts[static_cast<size_t>(label)];
            part.Pixels += x - from;
            part.Box.x = std::min(part.Box.x, from);
            part.Box.y = std::min(part.Box.y, y);
            part.Box.width = std::max(part.Box.width, x - 1);
            part.Box.height = y;
        }
    }
    for (TPartBox& part : parts) {
        part.Box.width -= part.Box.x - 1;
        part.Box.height -= part.Box.y - 1;
    }
    if (!parts.empty()) parts[0] = {};
    return parts;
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

void ForEachPart(const cv::Mat& mask, const std::stop_token& stop, const std::function<void(const TPart&)>& analyse) {
    cv::Mat labels;
    const std::vector<TPartBox> parts = LabelParts(mask, kPartConnectivity, labels);
    // Each part's pixels (in reading order), so that a part's picture is
    // drawn from its own pixels rather than from its box of the labels.
    std::vector<size_t> start(parts.size() + 1, 0);
    for (size_t i = 1; i < parts.size(); ++i) start[i + 1] = start[i] + static_cast<size_t>(parts[i].Pixels);
    // A pixel by its place in reading order (4 bytes, not a point's 8); no
    // picture that fits in memory has more pixels than that counts.
    if (mask.total() > std::numeric_limits<uint32_t>::max()) throw EOutOfMemory();
    std::vector<uint32_t> pixels(start.back());
    {
        std::vector<size_t> next(start.begin(), start.end() - 1);
        for (int y = 0; y < labels.rows; ++y) {
            const int* row = labels.ptr<int>(y);
            for (int x = 0; x < labels.cols; ++x)
                if (row[x]) pixels[next[static_cast<size_t>(row[x])]++] = static_cast<uint32_t>(y) * static_cast<uint32_t>(labels.cols) + static_cast<uint32_t>(x);
        }
    }
    const auto cols = static_cast<uint32_t>(mask.cols);
    labels.release();
    for (size_t i = 1; i < parts.size(); ++i) {
        StopPoint(stop);
        const cv::Rect& box = parts[i].Box;
        const cv::Point offset = box.tl() - cv::Point(kPartPadding, kPartPadding);
        cv::Mat bits(box.height + 2 * kPartPadding, box.width + 2 * kPartPadding, CV_8U, cv::Scalar(0));
        for (size_t k = start[i]; k < start[i + 1]; ++k) {
            const auto y = static_cast<int>(pixels[k] / cols), x = static_cast<int>(pixels[k] % cols);
            bits.at<uint8_t>(y - offset.y, x - offset.x) = 255;
        }
        analyse(MeasurePart(std::move(bits), offset));
    }
}

}  // namespace shapetrace::clean

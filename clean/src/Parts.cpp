// Parts: a class's connected parts, each on a small picture of its own
// with its distances to the background.
#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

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
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, kPartConnectivity, CV_32S);
    for (int i = 1; i < n; ++i) {
        StopPoint(stop);
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        cv::Mat bits(box.height + 2 * kPartPadding, box.width + 2 * kPartPadding, CV_8U, cv::Scalar(0));
        cv::Mat inner = bits(cv::Rect(kPartPadding, kPartPadding, box.width, box.height));
        inner.setTo(255, labels(box) == i);
        analyse(MeasurePart(std::move(bits), box.tl() - cv::Point(kPartPadding, kPartPadding)));
    }
}

}  // namespace shapetrace::clean

#pragma once
// Small pictures for the clean stages' tests.
#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace shapetrace::clean::fixtures {

// A w x h mask (CV_8U, 0 = background, 255 = ink) with the painter's ink.
inline cv::Mat Mask(int w, int h, const std::function<void(cv::Mat&)>& paint) {
    cv::Mat m(h, w, CV_8U, cv::Scalar(0));
    paint(m);
    return m;
}

// A checkerboard of cell x cell squares, the top left one ink.
inline cv::Mat Checkerboard(int w, int h, int cell) {
    cv::Mat m(h, w, CV_8U);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<uint8_t>(y, x) = ((x / cell + y / cell) % 2 == 0) ? 255 : 0;
    return m;
}

// The outer contour of the mask's largest part (every boundary pixel).
inline std::vector<cv::Point> OuterContour(const cv::Mat& mask) {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    std::vector<cv::Point> best;
    for (auto& c : contours)
        if (cv::contourArea(c) >= cv::contourArea(best.empty() ? c : best)) best = c;
    return best;
}

}  // namespace shapetrace::clean::fixtures

// Speckle removal: small parts of ink dropped, small holes in it filled.
#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

namespace {

// Sets to `value` the pixels of the connected groups of `of` pixels smaller
// than `least`; holes (`holes`) are 4-connected and stay when they touch
// the border (they are background around the ink, not holes in it).
void ReplaceSmall(cv::Mat& bits, uint8_t of, uint8_t value, int least, bool holes, const std::stop_token& stop) {
    cv::Mat labels;
    const std::vector<TPartBox> parts = LabelParts(bits == of, holes ? kHoleConnectivity : kPartConnectivity, labels);
    StopPoint(stop);
    std::vector<uint8_t> drop(parts.size(), 0);
    bool any = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const int x = parts[i].Box.x, y = parts[i].Box.y, w = parts[i].Box.width, h = parts[i].Box.height;
        const bool border = x == 0 || y == 0 || x + w == bits.cols || y + h == bits.rows;
        if (parts[i].Pixels < least && !(holes && border)) drop[i] = 1, any = true;
    }
    if (!any) return;
    StopPoint(stop);
    for (int y = 0; y < bits.rows; ++y) {
        if (y % kStopEvery == 0) StopPoint(stop);
        const int* l = labels.ptr<int>(y);
        uint8_t* b = bits.ptr<uint8_t>(y);
        for (int x = 0; x < bits.cols; ++x)
            if (drop[static_cast<size_t>(l[x])]) b[x] = value;
    }
}

}  // namespace

void FillSmallHoles(cv::Mat& bits, int least, const std::stop_token& stop) { ReplaceSmall(bits, 0, 255, least, true, stop); }

void DropSmallParts(cv::Mat& bits, int least, const std::stop_token& stop) {
    ReplaceSmall(bits, 255, 0, least, false, stop);
}

void RemoveSpeckles(cv::Mat& mask, const TNoise& noise, const std::stop_token& stop) {
    StopPoint(stop);
    FillSmallHoles(mask, noise.MinHole, stop);
    DropSmallParts(mask, noise.MinPixels, stop);
}

}  // namespace shapetrace::clean

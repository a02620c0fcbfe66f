#pragma once
// The skeleton stage (Thinning.cpp, Skeleton.cpp, CentreLines.cpp): the
// centre lines of the strokes a part's other stages leave, traced into
// polylines whose straight pieces become lines; and the walk over a mask's
// set pixels that it and the parts stage use.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stop_token>
#include <vector>

#include <opencv2/core.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

// One-pixel-wide centre lines of the mask's strokes (CV_8U, 0/1), in place:
// Zhang-Suen thinning, then the staircase corners it leaves removed. The
// border rows and columns are left as they are.
void Thin(cv::Mat& bits, const std::stop_token& stop = {});

// Calls f(x, y) for the set pixels of a mask (CV_8U) in reading order,
// skipping background 64 pixels at a time: a stroke's box is mostly
// background.
template <typename F>
void ForSetPixels(const cv::Mat& bits, F&& f) {
    CV_Assert(bits.empty() || bits.type() == CV_8U);
    constexpr int kBlock = 64;
    for (int y = 0; y < bits.rows; ++y) {
        const uint8_t* row = bits.ptr<uint8_t>(y);
        for (int x = 0; x < bits.cols;) {
            if (x + kBlock <= bits.cols) {
                uint64_t words[kBlock / 8];
                std::memcpy(words, row + x, kBlock);
                uint64_t any = 0;
                for (const uint64_t word : words) any |= word;
                if (any == 0) {
                    x += kBlock;
                    continue;
                }
            }
            for (const int end = std::min(bits.cols, x + kBlock); x < end; ++x)
                if (row[x]) f(x, y);
        }
    }
}
// The set pixels of a mask (CV_8U) in reading order, as cv::findNonZero
// gives them.
std::vector<cv::Point> SetPixels(const cv::Mat& bits);

// The centre lines of a thinned mask as polylines: split where three or
// more strokes meet, short spurs removed, and pieces that continue one
// another straight through a crossing joined again. A closed loop repeats
// its first point at the end.
std::vector<std::vector<cv::Point>> TraceSkeleton(const cv::Mat& bits, double spur, const std::stop_token& stop = {});

// A part that is one straight stroke 4 to 13 px wide (not a filled bar:
// one end at least round, unless thinner than a filled area) recorded as
// the line along its middle, its ends half the width inside round ends;
// false when it is none.
bool FitStraightStroke(const TPart& part, TClassWork& work);

// Strokes of what is left of a part (`rest`, CV_8U 0/255, the part's size):
// centre lines whose straight pieces are recorded as lines, the rest as
// short strokes (text-like parts and rows of glyphs give strokes only).
void FindCentreLines(const cv::Mat& rest, const TPart& part, TClassWork& work);

}  // namespace shapetrace::clean

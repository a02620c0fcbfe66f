#pragma once
// The text stage (Text.cpp, TextReading.cpp): rows of glyphs found in a
// class's mask, and their words read. ClassShapes.cpp calls it after the
// speckles go and before the parts are analysed.
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace shapetrace::clean {

// A row of glyphs: its box (the pixels its ink covers) and its ink alone,
// on a picture of the box's size (CV_8U, 255 = ink).
struct TTextRow {
    cv::Rect Box;
    cv::Mat Glyphs;
};

// The rows of text of a class's mask (CV_8U, 255 = ink): glyph-sized parts
// drawn like glyphs, side by side on one line with gaps less than about a
// word's space, not all alike (a dashed line, a row of markers) nor bars
// alone (ticks); the dots and hyphens in their margin join them. `ink`
// (nonzero: any class's ink, or empty) tells a lone glyph from a piece of
// another colour's shape. Their pixels are cleared from the mask. In order
// of their top, then left.
std::vector<TTextRow> FindTextRows(cv::Mat& mask, const std::stop_token& stop = {}, const cv::Mat& ink = {});

// Reads the words of rows of text with Tesseract, one engine per reader
// (a reader is used by one thread at a time). Raises std::runtime_error
// naming the data folder when it cannot start (no Tesseract, no English data).
class TWordReader {
public:
    TWordReader();
    ~TWordReader();
    TWordReader(const TWordReader&) = delete;
    TWordReader& operator=(const TWordReader&) = delete;
    // The words of one row (TTextRow::Glyphs), left to right; none when
    // nothing could be read.
    std::vector<std::string> Read(const cv::Mat& glyphs);

private:
    struct TEngine;
    std::unique_ptr<TEngine> engine_;
};

}  // namespace shapetrace::clean

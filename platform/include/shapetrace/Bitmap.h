#pragma once
// TBitmap: a picture of 32-bit colour values 0x00BBGGRR (red in the low byte).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shapetrace {

using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clYellow = 0x00FFFF;

// Builds a colour value from its red, green and blue bytes.
constexpr TColor RGBColor(uint32_t r, uint32_t g, uint32_t b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// Largest bitmap SetSize accepts, in pixels (8 GiB of colour values); larger
// sizes raise EOutOfMemory without trying to allocate.
constexpr long long kMaxBitmapPixels = 1LL << 31;

class TBitmap {
public:
    TBitmap() = default;
    // A new bitmap is white in every pixel.
    TBitmap(int32_t width, int32_t height) { SetSize(width, height); }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }

    // Resizes and whitens every pixel. Raises EOutOfMemory when the pixels
    // cannot be allocated (or exceed kMaxBitmapPixels), leaving the bitmap
    // as it was; negative sizes count as 0.
    void SetSize(int32_t width, int32_t height);

    bool Contains(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }
    // Pixel access; (x, y) must lie inside the bitmap.
    TColor Pixel(int32_t x, int32_t y) const { return pixels_[Index(x, y)]; }
    void SetPixel(int32_t x, int32_t y, TColor c) { pixels_[Index(x, y)] = c; }

    const TColor* Row(int32_t y) const { return pixels_.data() + Index(0, y); }
    TColor* Row(int32_t y) { return pixels_.data() + Index(0, y); }
    const std::vector<TColor>& Pixels() const { return pixels_; }
    std::vector<TColor>& Pixels() { return pixels_; }

    friend bool operator==(const TBitmap&, const TBitmap&) = default;

private:
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<TColor> pixels_;
};

}  // namespace shapetrace

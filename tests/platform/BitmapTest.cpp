/*
 * Checks what a bitmap promises: white contents after construction and resizing, row-major
 * storage, colour byte order and an unchanged picture after a failed resize. Tests write through
 * SetPixel and read back through Pixel, Row and Pixels, so these must agree on where a pixel lies.
 * Each test builds its own bitmaps, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Errors.h"

namespace shapetrace {
namespace {

// True for a bitmap without pixels too, so callers check the size separately.
bool AllWhite(const TBitmap& bmp) {
    for (TColor c : bmp.Pixels())
        if (c != clWhite) return false;
    return true;
}

TEST(Bitmap, NewBitmapIsWhite) {
    const TBitmap bmp(4, 3);
    EXPECT_EQ(bmp.Width(), 4);
    EXPECT_EQ(bmp.Height(), 3);
    EXPECT_EQ(bmp.Pixels().size(), 12u);
    EXPECT_TRUE(AllWhite(bmp));
    EXPECT_TRUE(TBitmap().Empty());
}

TEST(Bitmap, PixelWriteReadsBackAtThatPositionOnly) {
    TBitmap bmp(4, 3);
    bmp.SetPixel(3, 0, 0x00123456);
    bmp.SetPixel(0, 2, clBlack);
    EXPECT_EQ(bmp.Pixel(3, 0), 0x00123456u);
    EXPECT_EQ(bmp.Pixel(0, 2), clBlack);
    EXPECT_EQ(bmp.Row(0)[3], 0x00123456u);  // row-major: pixel (x, y) at y * width + x
    EXPECT_EQ(bmp.Pixels()[8], clBlack);
    EXPECT_EQ(bmp.Pixel(2, 0), clWhite);
    EXPECT_EQ(bmp.Pixel(0, 1), clWhite);
}

TEST(Bitmap, SetSizeWhitensEveryPixel) {
    TBitmap bmp(2, 2);
    bmp.SetPixel(1, 1, clRed);
    bmp.SetSize(3, 5);
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(bmp.Height(), 5);
    EXPECT_TRUE(AllWhite(bmp));
    // A negative width is taken as 0 while the height stays 2, and one zero side makes the bitmap
    // empty.
    bmp.SetSize(-4, 2);
    EXPECT_EQ(bmp.Width(), 0);
    EXPECT_EQ(bmp.Height(), 2);
    EXPECT_TRUE(bmp.Empty());
}

TEST(Bitmap, ColourConstantsHoldRedInTheLowByte) {
    EXPECT_EQ(RGBColor(0x30, 0x20, 0x10), 0x00102030u);
    EXPECT_EQ(clRed, RGBColor(255, 0, 0));
    EXPECT_EQ(clBlue, RGBColor(0, 0, 255));
    EXPECT_EQ(clGreen, RGBColor(0, 128, 0));
    EXPECT_EQ(clYellow, RGBColor(255, 255, 0));
}

TEST(Bitmap, AbsurdSizeRaisesOutOfMemoryAndKeepsTheBitmap) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // 100000 x 100000 is 10^10 pixels and kMax x 2 is 4294967294, both beyond int32_t, so the size
    // check can't rest on a 32-bit product.
    for (const auto& [w, h] : {std::pair{100000, 100000}, std::pair{kMax, kMax}, std::pair{kMax, 2}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        TBitmap bmp(2, 1);
        bmp.SetPixel(0, 0, clBlue);
        try {
            bmp.SetSize(w, h);
            ADD_FAILURE() << "no error";
        } catch (const EOutOfMemory& e) {
            EXPECT_STREQ(e.what(), "Out of memory");
        }
        EXPECT_EQ(bmp.Width(), 2);
        EXPECT_EQ(bmp.Height(), 1);
        EXPECT_EQ(bmp.Pixel(0, 0), clBlue);
    }
}

}  // namespace
}  // namespace shapetrace

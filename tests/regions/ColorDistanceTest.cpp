/*
 * Checks ColorDistance against a table of colour pairs, each measured in both orders so that
 * symmetry is tested along with the value.
 */
#include <gtest/gtest.h>

#include "shapetrace/Regions.h"

namespace shapetrace {
namespace {

struct DistanceCase {
    const char* name;
    TColor a, b;
    int32_t expected;
};

// In the second row red and blue each differ by 0x20, or 32, and green not at all, which gives 64;
// the highest possible sum is 3 * 255 = 765.
TEST(RegionsColorDistance, SumsAbsoluteChannelDifferencesIgnoringTopByte) {
    const DistanceCase cases[] = {
        {"black against white", 0x000000, 0xFFFFFF, 765},
        {"red 30 green 20 blue 10 against red 10 green 20 blue 30",
         RGBColor(0x30, 0x20, 0x10), RGBColor(0x10, 0x20, 0x30), 64},
        {"blue 10 against green 10", RGBColor(0, 0, 10), RGBColor(0, 10, 0), 20},
        {"values differing only in the top byte", 0xAB123456, 0x00123456, 0},
        {"top bytes set on both sides", 0xFF000000, 0x01FFFFFF, 765},
        {"one channel only", RGBColor(200, 0, 0), RGBColor(50, 0, 0), 150},
        {"equal colours", 0x7F3A10, 0x7F3A10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColorDistance(c.a, c.b), c.expected);
        EXPECT_EQ(ColorDistance(c.b, c.a), c.expected);
    }
}

}  // namespace
}  // namespace shapetrace

// The production extractor against the straightforward version (PlainExtractor) on
// many small random pictures: both must hand out the same regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "PlainExtractor.h"
#include "Synthetic.h"
#include "shapetrace/Regions.h"

namespace shapetrace {
namespace {

using synthetic::Rng;
using testing::PlainExtractor;

// Distance functions other than ColorDistance go through the extractor's
// general path.
int32_t ColorDistanceCopy(TColor a, TColor b) { return ColorDistance(a, b); }
// Three times the largest channel difference: the same range as ColorDistance, 0 to 765, but other
// values. Blue 10 against green 10 gives 30 here and 20 there.
int32_t ChebyshevDistance(TColor a, TColor b) {
    int32_t m = 0;
    for (int shift = 0; shift < 24; shift += 8)
        m = std::max(m, std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)));
    return 3 * m;
}
// Sees the top byte.
int32_t TopByteDistance(TColor a, TColor b) { return ColorDistance(a, b) + ((a >> 24) != (b >> 24) ? 5 : 0); }
// Beyond the histogram's bins.
int32_t DoubledDistance(TColor a, TColor b) { return 2 * ColorDistance(a, b); }

// Each channel is drawn on its own, half the time from the list and otherwise from the full range
// 0 to 255.
TColor RandomColour(Rng& rng) {
    // Values near the edges of the extractor's colour cells come up often.
    static constexpr int32_t edges[] = {0, 1, 7, 8, 9, 15, 16, 63, 64, 127, 128, 247, 248, 254, 255};
    const auto channel = [&] {
        return static_cast<uint32_t>(rng.Below(2) ? edges[rng.Below(15)] : rng.Below(256));
    };
    return RGBColor(channel(), channel(), channel());
}

TColor Jitter(Rng& rng, TColor c, int32_t amount) {
    const auto ch = [&](int shift) {
        // Below(n) yields 0 to n - 1, so amount 5 shifts the channel by -5 to 5 before clamping.
        const int32_t v = static_cast<int32_t>((c >> shift) & 0xFF) + rng.Below(2 * amount + 1) - amount;
        return static_cast<uint32_t>(std::clamp(v, 0, 255));
    };
    return RGBColor(ch(0), ch(8), ch(16));
}

// A colour at L1 distance about `d` from c (less where a channel would leave 0 .. 255).
TColor AtDistance(Rng& rng, TColor c, int32_t d) {
    int32_t ch[3] = {static_cast<int32_t>(c & 0xFF), static_cast<int32_t>((c >> 8) & 0xFF),
                     static_cast<int32_t>((c >> 16) & 0xFF)};
    int32_t parts[3] = {0, 0, 0};
    // Either way the parts add up to d: for 38 the split may be 10, 20 and 8.
    if (rng.Below(2)) {
        parts[rng.Below(3)] = d;  // all on one channel
    } else {
        parts[0] = rng.Below(d + 1);
        parts[1] = rng.Below(d - parts[0] + 1);
        parts[2] = d - parts[0] - parts[1];
    }
    for (int i = 0; i < 3; ++i) {
        const int32_t up = ch[i] + parts[i], down = ch[i] - parts[i];
        // A channel moves up or down at random unless only one way fits. From 250 a part of 10
        // always goes down to 240; from 100 a part of 192 fits neither way and is cut short at
        // 255.
        ch[i] = (rng.Below(2) && up <= 255) || down < 0 ? std::min(up, 255) : down;
    }
    return RGBColor(static_cast<uint32_t>(ch[0]), static_cast<uint32_t>(ch[1]), static_cast<uint32_t>(ch[2]));
}

// Each kind has its own colour layout: 0 scattered palette colours, 1 noise around one colour, 2
// noisy palette colours, 3 a gradient, 4 shells around the first pixel's colour, and otherwise
// palette colours with a varying top byte.
TBitmap RandomPicture(Rng& rng, int kind) {
    // Shell pictures mostly make one or two large regions: they can be larger.
    const int32_t side = kind == 4 ? 24 : 11;
    int32_t w = 1 + rng.Below(side), h = 1 + rng.Below(side);
    // Makes pictures one pixel wide or one pixel high more frequent than the draw above would.
    if (rng.Below(6) == 0) w = 1;
    else if (rng.Below(6) == 0) h = 1;
    TBitmap b(w, h);
    std::vector<TColor> palette(static_cast<size_t>(1 + rng.Below(5)));
    for (auto& c : palette) c = RandomColour(rng);
    const TColor base = RandomColour(rng);
    const int32_t noise = 1 + rng.Below(25);
    const int32_t stepX = rng.Below(40) - 20, stepY = rng.Below(40) - 20;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            TColor c = 0;
            switch (kind) {
                case 0: c = palette[static_cast<size_t>(rng.Below(static_cast<int32_t>(palette.size())))]; break;
                case 1: c = Jitter(rng, base, noise); break;
                case 2:
                    c = Jitter(rng, palette[static_cast<size_t>(rng.Below(static_cast<int32_t>(palette.size())))],
                               noise / 3 + 1);
                    break;
                case 3: {
                    const auto v = [&](int shift, int32_t k) {
                        // The channels climb at different rates, and blue falls when red rises.
                        // With stepX = 8, the pixel at (3, 0) gets red + 6, green + 12 and blue -
                        // 6 before clamping.
                        return static_cast<uint32_t>(
                            std::clamp(static_cast<int32_t>((base >> shift) & 0xFF) + k * (x * stepX + y * stepY) / 4, 0, 255));
                    };
                    c = RGBColor(v(0, 1), v(8, 2), v(16, -1));
                    break;
                }
                case 4: {
                    // Distances just around the usual ceilings, so that colours
                    // sit right at the edge of what a region may take.
                    static constexpr int32_t shells[] = {0, 1, 2, 37, 38, 39, 75, 76, 77, 78, 190, 191, 192};
                    // The first pixel holds the base colour, from which the shells are measured.
                    // Of the greatest sum 765, 5 percent is 38.25, 10 percent 76.5 and 25 percent
                    // 191.25, so 38, 76 and 191 fall just inside those limits and 39, 77 and 192
                    // just outside.
                    c = x == 0 && y == 0 ? base
                                         : AtDistance(rng, base, shells[rng.Below(static_cast<int32_t>(std::size(shells)))]);
                    break;
                }
                default:  // few colours, top byte varying
                    // The top byte becomes 0, 1 or 2, so colours equal in red, green and blue can
                    // still differ as values.
                    c = palette[static_cast<size_t>(rng.Below(static_cast<int32_t>(palette.size())))] |
                        (static_cast<TColor>(rng.Below(3)) << 24);
                    break;
            }
            b.SetPixel(x, y, c);
        }
    }
    return b;
}

// A NaN threshold equals nothing, itself included, so two NaNs are accepted as the same.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A failed ASSERT returns from this function only; the tests look at HasFatalFailure to stop.
void ExpectSameInfo(const TRegionInfo& info, const PlainExtractor& plain, size_t region) {
    ASSERT_EQ(info.SeedX, plain.Info().SeedX) << "region " << region;
    ASSERT_EQ(info.SeedY, plain.Info().SeedY) << "region " << region;
    ASSERT_EQ(info.SeedColor, plain.Info().SeedColor) << "region " << region;
    ASSERT_TRUE(SameDouble(info.Threshold, plain.Info().Threshold))
        << "region " << region << ": " << info.Threshold << " vs " << plain.Info().Threshold;
    ASSERT_EQ(info.Pixels, plain.Info().Pixels) << "region " << region;
}

// Runs the iterator (which measures every colour) and the straightforward
// extractor over the picture and compares every region; for a distance
// that is the sum of the channel differences, the extractor object on its
// near-colour path as well.
void ExpectSameRegions(const TBitmap& picture, TDistanceFunc distance, double limitPercent,
                       double minDropPercent, DistanceKind kind = DistanceKind::Any) {
    // The loader ignores the path and hands over the given picture, so no file is needed.
    TRegionIterator iterator([&picture](const std::string&) { return picture; });
    std::optional<TRegionExtractor> object;
    if (kind == DistanceKind::ChannelSum) object.emplace(picture, TColourDistance{distance, kind});
    PlainExtractor plain(picture, distance);
    const TBitmap* mask = iterator.ExtractNextRegion(distance, "picture.bmp", limitPercent, minDropPercent);
    // A region takes at least one pixel, so w * h regions and one final empty answer are the most
    // there can be. The bound ends the loop even if an extractor never finished.
    const size_t most = static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height()) + 1;
    for (size_t region = 0; region <= most; ++region) {
        const bool more = plain.Next(limitPercent, minDropPercent);
        // Both must run out at the same step; after this check a further region implies a non-null
        // mask, which the comparison below dereferences.
        ASSERT_EQ(mask != nullptr, more) << "region " << region;
        if (object) {
            ASSERT_EQ(object->Next(limitPercent, minDropPercent), more) << "region " << region;
        }
        if (!more) break;
        ASSERT_TRUE(*mask == plain.Mask()) << "region " << region;
        ExpectSameInfo(iterator.LastExtractedRegion(), plain, region);
        ASSERT_EQ(iterator.LastRegionPixels(), plain.Pixels()) << "region " << region;
        if (object) {
            ExpectSameInfo(object->Region(), plain, region);
            ASSERT_EQ(object->RegionPixels(), plain.Pixels()) << "region " << region;
        }
        // Continuations alternate between passing the function and relying on the stored one.
        mask = iterator.ExtractNextRegion(region % 2 ? distance : nullptr, "", limitPercent, minDropPercent);
    }
}

struct Settings {
    double limitPercent, minDropPercent;
};
// Limits are percentages of 765. Besides ordinary values there are 0 (only the seed colour), 130
// (994.5, above the largest channel sum) and NaN, with which every ordered comparison is false.
constexpr Settings kSettings[] = {{10.0, 3.0},  {10.0, 0.5}, {0.0, 3.0},  {100.0, 3.0}, {25.0, 10.0},
                                  {5.0, 1.0},   {10.3, 2.7}, {3.0, 20.0}, {130.0, 2.0},
                                  {std::numeric_limits<double>::quiet_NaN(), 3.0}};

// The generator starts from a fixed seed, so a failing trial can be run again. Six kinds take
// turns, 250 pictures each, while settings and distance are random.
TEST(RegionsExtractorDifferential, SmallRandomPicturesMatchTheStraightforwardVersion) {
    Rng rng(20240611);
    for (int trial = 0; trial < 1500; ++trial) {
        const int kind = trial % 6;
        const TBitmap picture = RandomPicture(rng, kind);
        const Settings s = kSettings[rng.Below(static_cast<int32_t>(std::size(kSettings)))];
        TDistanceFunc distance = ColorDistance;
        DistanceKind distanceKind = DistanceKind::ChannelSum;
        // Half of the draws keep ColorDistance. The copy computes the same sum and so keeps
        // ChannelSum; the other three are not the plain channel sum and are passed as Any, which
        // leaves out the near-colour object.
        switch (rng.Below(8)) {
            case 0: distance = ColorDistanceCopy; break;
            case 1: distance = ChebyshevDistance, distanceKind = DistanceKind::Any; break;
            case 2: distance = TopByteDistance, distanceKind = DistanceKind::Any; break;
            case 3: distance = DoubledDistance, distanceKind = DistanceKind::Any; break;
            default: break;
        }
        SCOPED_TRACE("trial " + std::to_string(trial) + ", kind " + std::to_string(kind) + ", " +
                     std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) +
                     ", limit " + std::to_string(s.limitPercent) + " %, drop " +
                     std::to_string(s.minDropPercent) + " %");
        ExpectSameRegions(picture, distance, s.limitPercent, s.minDropPercent, distanceKind);
        // Stops at the first differing picture instead of reporting later trials as well.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Larger pictures with structure. Both distances are declared ChannelSum, so the same sum reached
// through another function pointer must also give the same regions.
TEST(RegionsExtractorDifferential, SyntheticPicturesMatchTheStraightforwardVersion) {
    const TBitmap pictures[] = {synthetic::Photo(72, 54, 11), synthetic::ClipArt(72, 54, 5),
                                synthetic::TextScan(72, 54, 2), synthetic::Noise(40, 30, 9, 6),
                                synthetic::Gradient(64, 48)};
    for (size_t i = 0; i < std::size(pictures); ++i) {
        for (const TDistanceFunc distance : {&ColorDistance, &ColorDistanceCopy}) {
            SCOPED_TRACE("picture " + std::to_string(i));
            ExpectSameRegions(pictures[i], distance, 10.0, 3.0, DistanceKind::ChannelSum);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace shapetrace

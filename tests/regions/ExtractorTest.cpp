/*
 * Tests the region iterator and the extractor object, mostly on tiny pictures drawn as text, where
 * each letter is a palette colour and the expected masks are drawn in a similar way. A call with a
 * file name loads a picture and starts over, calls with an empty name continue on it, and a call
 * with both percentages zero releases it. The fixture keeps its pictures in memory and counts the
 * loads, so that a test can tell whether a call read a file. Later tests use a real file and two
 * extractors side by side.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "BmpWriter.h"
#include "Fixtures.h"
#include "Synthetic.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Regions.h"

namespace shapetrace {
namespace {

using testing::BitmapFromArt;

// Ten percent of the greatest distance, 765, gives the ceiling 76.5 that the tests below expect.
constexpr double kLimit = 10.0;
constexpr double kMinDrop = 3.0;

// Blue 77 and 76 lie on either side of the 76.5 ceiling as seen from black. a is 60 from black,
// and c is 60 from a but 120 from black; o and r are only 1 and 2 away from black.
const std::vector<std::pair<char, TColor>> kPalette = {
    {'k', clBlack},
    {'B', RGBColor(0, 0, 255)},
    {'G', RGBColor(0, 255, 0)},
    {'R', RGBColor(255, 0, 0)},
    {'7', RGBColor(0, 0, 77)},
    {'6', RGBColor(0, 0, 76)},
    {'a', RGBColor(60, 0, 0)},
    {'c', RGBColor(120, 0, 0)},
    {'r', RGBColor(2, 0, 0)},
    {'o', RGBColor(1, 0, 0)},
};

// Three times the red difference: blind to green and blue.
int32_t RedOnlyDistance(TColor a, TColor b) {
    // The factor 3 stretches the result to the same 0 to 765 range as ColorDistance.
    return 3 * std::abs(static_cast<int32_t>(a & 0xFF) - static_cast<int32_t>(b & 0xFF));
}

// '#' for a white mask pixel, '.' for black, '?' for anything else.
std::vector<std::string> MaskArt(const TBitmap& mask) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < mask.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < mask.Width(); ++x) {
            const TColor c = mask.Pixel(x, y);
            row += c == clWhite ? '#' : (c == clBlack ? '.' : '?');
        }
        rows.push_back(row);
    }
    return rows;
}

// Runs against an in-memory set of picture files.
class RegionsExtractorTest : public ::testing::Test {
protected:
    // The loader captures this and looks files up at call time, so pictures added later are found.
    // A load is counted before the lookup and thus also when the file is missing.
    TRegionIterator NewIterator() {
        return TRegionIterator([this](const std::string& path) {
            ++loads_;
            const auto it = files_.find(path);
            if (it == files_.end()) throw EFOpenError(path);
            return it->second;
        });
    }
    const TBitmap* ExtractNextRegion(TDistanceFunc f, const std::string& name, double limit, double minDrop) {
        return it_.ExtractNextRegion(f, name, limit, minDrop);
    }
    void AddFile(const std::string& name, const std::vector<std::string>& art) {
        files_[name] = BitmapFromArt(art, kPalette);
    }
    // The masks of a whole run on one file, first call included.
    std::vector<std::vector<std::string>> AllMasks(const std::string& name, TDistanceFunc f = ColorDistance) {
        std::vector<std::vector<std::string>> masks;
        // Only the first call passes the name and the function; the empty name continues on the
        // same picture with the stored function.
        for (const TBitmap* m = ExtractNextRegion(f, name, kLimit, kMinDrop); m != nullptr;
             m = ExtractNextRegion(nullptr, "", kLimit, kMinDrop))
            masks.push_back(MaskArt(*m));
        return masks;
    }

    std::map<std::string, TBitmap> files_;
    int loads_ = 0;
    // Declared last, so that files_ and loads_ are already constructed when the loader captures
    // the fixture.
    TRegionIterator it_ = NewIterator();
};

struct ExpectedRegion {
    std::vector<std::string> mask;
    int32_t seedX, seedY;
    double threshold;
};

struct SequenceCase {
    const char* name;
    std::vector<std::string> picture;
    double limitPercent, minDropPercent;
    std::vector<ExpectedRegion> regions;
};

// In the valley case black has six pixels at distance 0, r has four at distance 2 and nothing lies
// at 1, so the cut falls at 1 although 2 is far below 76.5. The second region reports 1 as well,
// even though only r pixels are still free. In the kac case the middle pixel is 60 from both
// neighbours, but the first region has it already.
TEST_F(RegionsExtractorTest, HandsOutRegionsInSeedOrder) {
    const SequenceCase cases[] = {
        {"one colour: one region of every pixel", {"kkk", "kkk"}, kLimit, kMinDrop,
         {{{"###", "###"}, 0, 0, 76.5}}},
        {"blue 77 is beyond the 76.5 ceiling", {"kkkk", "kk7k", "kkkk"}, kLimit, kMinDrop,
         {{{"####", "##.#", "####"}, 0, 0, 76.5}, {{"....", "..#.", "...."}, 2, 1, 76.5}}},
        {"blue 76 is within it", {"kkkk", "kk6k", "kkkk"}, kLimit, kMinDrop,
         {{{"####", "####", "####"}, 0, 0, 76.5}}},
        {"black, then blue, then green", {"kkB", "Gkk"}, kLimit, kMinDrop,
         {{{"##.", ".##"}, 0, 0, 76.5}, {{"..#", "..."}, 2, 0, 76.5}, {{"...", "#.."}, 0, 1, 76.5}}},
        {"a taken pixel stays out although near the next seed", {"kac"}, kLimit, kMinDrop,
         {{{"##."}, 0, 0, 76.5}, {{"..#"}, 2, 0, 76.5}}},
        {"a histogram valley splits colours below the ceiling", {"kkrkrkkrkr"}, kLimit, kMinDrop,
         {{{"##.#.##.#."}, 0, 0, 1}, {{"..#.#..#.#"}, 2, 0, 1}}},
        {"limit 0 takes only the seed colour", {"kok", "okk"}, 0.0, kMinDrop,
         {{{"#.#", ".##"}, 0, 0, 0}, {{".#.", "#.."}, 1, 0, 0}}},
        {"a zero MinDrop alone is no release", {"kB"}, kLimit, 0.0,
         {{{"#."}, 0, 0, 76.5}, {{".#"}, 1, 0, 76.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files_["p.bmp"] = BitmapFromArt(c.picture, kPalette);
        const TBitmap* mask = ExtractNextRegion(ColorDistance, "p.bmp", c.limitPercent, c.minDropPercent);
        for (const auto& expected : c.regions) {
            ASSERT_NE(mask, nullptr);
            EXPECT_EQ(MaskArt(*mask), expected.mask);
            const TRegionInfo info = it_.LastExtractedRegion();
            EXPECT_EQ(info.SeedX, expected.seedX);
            EXPECT_EQ(info.SeedY, expected.seedY);
            EXPECT_EQ(info.SeedColor,
                      files_["p.bmp"].Pixel(expected.seedX, expected.seedY));
            EXPECT_EQ(info.Threshold, expected.threshold);
            // Passing the function again is allowed; the empty name is what makes this a
            // continuation.
            mask = ExtractNextRegion(ColorDistance, "", c.limitPercent, c.minDropPercent);
        }
        EXPECT_EQ(mask, nullptr);
    }
}

// Pixels are listed as y * width + x in rising order: black sits at (0, 0), (2, 0) and (1, 1),
// which gives 0, 2 and 4.
TEST_F(RegionsExtractorTest, ReturnsOneMaskObjectAndListsItsWhitePixels) {
    AddFile("p.bmp", {"kBk", "GkB"});
    const TBitmap* first = ExtractNextRegion(ColorDistance, "p.bmp", kLimit, kMinDrop);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(it_.LastRegionPixels(), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(it_.LastExtractedRegion().Pixels, 3);
    const TBitmap* second = ExtractNextRegion(nullptr, "", kLimit, kMinDrop);
    // The mask object is reused, so first now shows the second region as well; a caller that needs
    // an old mask must copy it.
    EXPECT_EQ(second, first);
    EXPECT_EQ(it_.LastRegionPixels(), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(MaskArt(*second), (std::vector<std::string>{".#.", "..#"}));
    EXPECT_EQ(it_.Width(), 3);
    EXPECT_EQ(it_.Height(), 2);
}

// Calls after the end return null and leave the mask, the region data and the pixel list
// describing the last region.
TEST_F(RegionsExtractorTest, StaysExhaustedAndKeepsTheLastMask) {
    AddFile("p.bmp", {"kB"});
    ASSERT_NE(ExtractNextRegion(ColorDistance, "p.bmp", kLimit, kMinDrop), nullptr);
    const TBitmap* last = ExtractNextRegion(ColorDistance, "", kLimit, kMinDrop);
    ASSERT_NE(last, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ExtractNextRegion(ColorDistance, "", kLimit, kMinDrop), nullptr);
    EXPECT_EQ(MaskArt(*last), (std::vector<std::string>{".#"}));
    EXPECT_EQ(it_.LastExtractedRegion().SeedX, 1);
    EXPECT_EQ(it_.LastRegionPixels(), (std::vector<int32_t>{1}));
}

TEST_F(RegionsExtractorTest, ReleaseCallReadsNothingAndEndsTheIteration) {
    AddFile("p.bmp", {"kBG"});
    // Both percentages zero mean release, even with a name given, so the loader is not called.
    EXPECT_EQ(ExtractNextRegion(ColorDistance, "p.bmp", 0.0, 0.0), nullptr);
    EXPECT_EQ(loads_, 0);
    EXPECT_EQ(ExtractNextRegion(nullptr, "", kLimit, kMinDrop), nullptr) << "no picture held";

    ASSERT_NE(ExtractNextRegion(ColorDistance, "p.bmp", kLimit, kMinDrop), nullptr);
    EXPECT_EQ(ExtractNextRegion(nullptr, "", 0.0, 0.0), nullptr);
    EXPECT_EQ(ExtractNextRegion(nullptr, "", 0.0, 0.0), nullptr) << "second release";
    // The release dropped the picture, so the width is 0 and the later call finds nothing to
    // continue.
    EXPECT_EQ(it_.Width(), 0);
    EXPECT_EQ(ExtractNextRegion(nullptr, "", kLimit, kMinDrop), nullptr) << "released";
    EXPECT_EQ(loads_, 1);
}

TEST_F(RegionsExtractorTest, ContinuationWithoutFunctionUsesTheStoredOne) {
    // Under the red-only distance green is black's colour; under ColorDistance it is not.
    AddFile("p.bmp", {"kGRk"});
    // Green and black both have red 0, so this distance puts them into one region; red 255 stays
    // apart.
    EXPECT_EQ(AllMasks("p.bmp", RedOnlyDistance),
              (std::vector<std::vector<std::string>>{{"##.#"}, {"..#."}}));
    EXPECT_EQ(AllMasks("p.bmp", ColorDistance),
              (std::vector<std::vector<std::string>>{{"#..#"}, {".#.."}, {"..#."}}));
    // A first call without a function keeps the stored one too.
    EXPECT_EQ(AllMasks("p.bmp", nullptr),
              (std::vector<std::vector<std::string>>{{"#..#"}, {".#.."}, {"..#."}}));
}

TEST_F(RegionsExtractorTest, FirstCallStartsOverWithEveryPixelFree) {
    AddFile("a.bmp", {"kkB"});
    AddFile("b.bmp", {"Bkk"});
    // The run on a.bmp is left with blue still free, to show that nothing of it carries over.
    ASSERT_NE(ExtractNextRegion(ColorDistance, "a.bmp", kLimit, kMinDrop), nullptr);
    EXPECT_EQ(AllMasks("b.bmp"), (std::vector<std::vector<std::string>>{{"#.."}, {".##"}}));
    // After exhaustion, the same file again.
    EXPECT_EQ(AllMasks("b.bmp"), (std::vector<std::vector<std::string>>{{"#.."}, {".##"}}));
    EXPECT_EQ(AllMasks("a.bmp"), (std::vector<std::vector<std::string>>{{"##."}, {"..#"}}));
}

// Not derived from any exception class, so it shows that other thrown types pass through too.
struct LoaderFault {
    int code;
};

// A first call stores its function and drops the old picture even when the load then fails. The
// last check tells the two functions apart: green joins black only under RedOnlyDistance, which
// came with the failed bad.ico call, while ColorDistance would give #..# first.
TEST_F(RegionsExtractorTest, FailedLoadPropagatesAndLeavesNoPicture) {
    AddFile("good.bmp", {"kGRk"});
    it_ = TRegionIterator([this](const std::string& path) -> TBitmap {
        if (path == "bad.ico") throw EInvalidGraphic::Bitmap();
        if (path == "odd.bmp") throw LoaderFault{42};
        return files_.at(path);
    });
    ASSERT_NE(ExtractNextRegion(ColorDistance, "good.bmp", kLimit, kMinDrop), nullptr);

    try {
        ExtractNextRegion(RedOnlyDistance, "bad.ico", kLimit, kMinDrop);
        FAIL() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
    EXPECT_EQ(it_.Width(), 0);
    EXPECT_EQ(ExtractNextRegion(nullptr, "", kLimit, kMinDrop), nullptr);

    try {
        ExtractNextRegion(nullptr, "odd.bmp", kLimit, kMinDrop);
        FAIL() << "no error";
    } catch (const LoaderFault& e) {
        EXPECT_EQ(e.code, 42);
    }

    // The function of the failed call stays stored; the next first call works.
    EXPECT_EQ(AllMasks("good.bmp", nullptr), (std::vector<std::vector<std::string>>{{"##.#"}, {"..#."}}));
}

// Zero width, zero height and a default-made bitmap each end at once, on the first call and on a
// continuation.
TEST_F(RegionsExtractorTest, PictureWithoutPixelsYieldsNoRegion) {
    const TBitmap empties[] = {TBitmap(0, 3), TBitmap(3, 0), TBitmap()};
    for (const auto& empty : empties) {
        files_["e.bmp"] = empty;
        EXPECT_EQ(ExtractNextRegion(ColorDistance, "e.bmp", kLimit, kMinDrop), nullptr);
        EXPECT_EQ(ExtractNextRegion(ColorDistance, "", kLimit, kMinDrop), nullptr);
    }
}

TEST_F(RegionsExtractorTest, EveryPixelLandsInExactlyOneRegion) {
    files_["photo.bmp"] = synthetic::Photo(80, 60, 7);
    files_["clip.bmp"] = synthetic::ClipArt(80, 60, 3);
    for (const char* name : {"photo.bmp", "clip.bmp"}) {
        SCOPED_TRACE(name);
        // Counts how many masks claim each pixel: a 0 at the end would be a lost pixel, a 2 an
        // overlap.
        std::vector<int> owners(80 * 60, 0);
        int regions = 0;
        for (const TBitmap* m = ExtractNextRegion(ColorDistance, name, kLimit, kMinDrop); m != nullptr;
             m = ExtractNextRegion(nullptr, "", kLimit, kMinDrop)) {
            ++regions;
            int32_t white = 0;
            for (size_t p = 0; p < m->Pixels().size(); ++p) {
                if (m->Pixels()[p] == clWhite) {
                    ++white;
                    ++owners[p];
                } else {
                    ASSERT_EQ(m->Pixels()[p], clBlack);
                }
            }
            ASSERT_GT(white, 0);
            ASSERT_EQ(white, it_.LastExtractedRegion().Pixels);
        }
        // With a single region covering everything the ownership check would prove little.
        EXPECT_GT(regions, 1);
        for (size_t p = 0; p < owners.size(); ++p) ASSERT_EQ(owners[p], 1) << "pixel " << p;
    }
}

// The default loader is the BMP reader: its errors and its pixels.
TEST(RegionsExtractorFiles, DefaultLoaderIsTheBmpReader) {
    TRegionIterator iterator;
    const std::string missing = "/nonexistent/dir/none.bmp";
    std::string readerMessage;
    // The reader's own message is taken as the expected text, so the test does not depend on its
    // wording.
    try {
        LoadBitmapFile(missing);
    } catch (const Exception& e) {
        readerMessage = e.what();
    }
    ASSERT_FALSE(readerMessage.empty());
    try {
        iterator.ExtractNextRegion(ColorDistance, missing, kLimit, kMinDrop);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), readerMessage);
    }

    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("regions_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "two.bmp").string();
    testing::WriteBmp(path, BitmapFromArt({"kkB", "Bkk"}, kPalette), {});
    const TBitmap* m = iterator.ExtractNextRegion(ColorDistance, path, kLimit, kMinDrop);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MaskArt(*m), (std::vector<std::string>{"##.", ".##"}));
    iterator.ExtractNextRegion(nullptr, "", 0.0, 0.0);
    std::filesystem::remove_all(dir);
}

// Before any distance function was given, an iterator cannot compute a
// region; the picture of a first call is held all the same.
TEST(RegionsExtractorFiles, NoDistanceFunctionYetGivesNull) {
    TRegionIterator iterator([](const std::string&) { return TBitmap(2, 2); });
    EXPECT_EQ(iterator.ExtractNextRegion(nullptr, "", kLimit, kMinDrop), nullptr);
    // This first call returns null but loads the picture; the last call, with an empty name, can
    // therefore succeed as soon as it brings a function.
    EXPECT_EQ(iterator.ExtractNextRegion(nullptr, "p.bmp", kLimit, kMinDrop), nullptr);
    EXPECT_EQ(iterator.ExtractNextRegion(nullptr, "", kLimit, kMinDrop), nullptr);
    EXPECT_NE(iterator.ExtractNextRegion(ColorDistance, "", kLimit, kMinDrop), nullptr);
}

// Extractors share nothing: one picture's regions do not depend on another
// extractor taking its regions in between.
TEST(RegionsExtractorObject, ExtractorsInterleavedGiveWhatEachGivesAlone) {
    const TBitmap pictures[2] = {synthetic::Photo(60, 40, 2), synthetic::ClipArt(50, 30, 9)};
    const auto regionsAlone = [](const TBitmap& picture) {
        std::vector<std::vector<int32_t>> pixels;
        TRegionExtractor extractor(picture);
        while (extractor.Next(kLimit, kMinDrop)) pixels.push_back(extractor.RegionPixels());
        return pixels;
    };
    std::vector<std::vector<int32_t>> interleaved[2];
    TRegionExtractor a(pictures[0]), b(pictures[1]);
    // The two pictures may have different numbers of regions. Each flag turns false at its
    // extractor's first empty answer, and the && then keeps that extractor from being called again
    // while the other finishes.
    for (bool moreA = true, moreB = true; moreA || moreB;) {
        if (moreA && (moreA = a.Next(kLimit, kMinDrop))) interleaved[0].push_back(a.RegionPixels());
        if (moreB && (moreB = b.Next(kLimit, kMinDrop))) interleaved[1].push_back(b.RegionPixels());
    }
    EXPECT_EQ(interleaved[0], regionsAlone(pictures[0]));
    EXPECT_EQ(interleaved[1], regionsAlone(pictures[1]));
}

}  // namespace
}  // namespace shapetrace

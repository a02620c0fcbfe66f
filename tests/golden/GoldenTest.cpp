// Every change that alters a result must show up here: each picture's JSON
// and result drawing are compared with the kept outputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Synthetic.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Pipeline.h"
#include "shapetrace/Export.h"

namespace shapetrace {
namespace {

namespace syn = synthetic;

// Guards the analysis against unnoticed changes by comparing its results with kept files. A table
// names the pictures, loaded or generated, and the pairing mode; googletest makes one test per
// row, which analyses the picture and compares the JSON text and the result drawing with the files
// of that name. With an environment variable set the same test rewrites the files instead. Two
// more tests state the expected shapes in code, so they hold even after the files were rewritten.
struct GoldenCase {
    std::string Name;
    // A function and not a finished bitmap, so a picture is loaded or generated when its test runs
    // and not while the tests are being registered.
    std::function<TBitmap()> Make;
    TPairingMode Pairing = TPairingMode::All;
};

TBitmap RectangleOutline() {
    TBitmap b(40, 30);
    syn::Outline(b, 5, 5, 25, 20, clBlack);
    return b;
}

TBitmap ThinStroke() {
    TBitmap b(60, 20);
    syn::Stroke(b, 5, 10, 50, 10, clBlack);
    return b;
}

// The names serve as test names and as file names, so they must be unique and keep to letters,
// digits and underscores. Renaming a row also means renaming its two kept files.
const std::vector<GoldenCase>& Cases() {
    static const std::vector<GoldenCase> cases = {
        {"sample", [] { return LoadBitmapFile(SHAPETRACE_SAMPLES_DIR "/shapes.bmp"); }},
        {"rectangle_outline", RectangleOutline},
        {"thin_stroke", ThinStroke},
        {"lineart_200x150", [] { return syn::LineArt(200, 150, 11); }},
        {"textscan_160x96", [] { return syn::TextScan(160, 96, 12); }},
        {"flatcolour_120x120", [] { return syn::ClipArt(120, 120, 13); }},
        {"photo_96x72", [] { return syn::Photo(96, 72, 14); }},
        {"noise_40x30", [] { return syn::Noise(40, 30, 15); }},
        {"gradient_64x48", [] { return syn::Gradient(64, 48); }},
        {"tiny_1x1", [] { return syn::Noise(1, 1, 16); }},
        {"odd_3x2", [] { return syn::Noise(3, 2, 17, 3); }},
        {"odd_17x5", [] { return syn::Noise(17, 5, 18, 2); }},
        {"odd_9x9", [] { return syn::LineArt(9, 9, 19); }},
        // Pairing within blobs only.
        {"sample_local", [] { return LoadBitmapFile(SHAPETRACE_SAMPLES_DIR "/shapes.bmp"); }, TPairingMode::Local},
        {"lineart_200x150_local", [] { return syn::LineArt(200, 150, 11); }, TPairingMode::Local},
        {"textscan_160x96_local", [] { return syn::TextScan(160, 96, 12); }, TPairingMode::Local},
        {"photo_96x72_local", [] { return syn::Photo(96, 72, 14); }, TPairingMode::Local},
    };
    return cases;
}

struct Outcome {
    std::string Json;
    TBitmap Result;
};

Outcome RunGolden(const TBitmap& picture, TPairingMode pairing) {
    TAnalysis analysis = Analyse(picture, {.Pairing = pairing});
    // The order matters: a braced list is evaluated from left to right, so the JSON is written
    // from the complete analysis before its drawing is moved out.
    return {ExportJson(analysis), std::move(analysis.Drawing)};
}

// A file that cannot be opened gives empty text and no error, which is why the test checks that
// the JSON exists first.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, MatchesKeptOutputs) {
    const GoldenCase& c = GetParam();
    const Outcome outcome = RunGolden(c.Make(), c.Pairing);
    const std::filesystem::path dir = SHAPETRACE_GOLDEN_DIR;
    const auto jsonPath = dir / (c.Name + ".json");
    const auto pngPath = dir / (c.Name + ".png");

    // Just the first character counts: "1" rewrites the files, while "true" or an empty value
    // compares as usual.
    if (const char* update = std::getenv("SHAPETRACE_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream(jsonPath, std::ios::binary) << outcome.Json;
        SaveBitmapPng(outcome.Result, pngPath.string());
        // Ends the test as skipped, so a run that rewrote the files does not pass for one that
        // compared them.
        GTEST_SKIP() << "rewrote " << c.Name;
    }

    ASSERT_TRUE(std::filesystem::exists(jsonPath)) << jsonPath;
    EXPECT_EQ(outcome.Json, ReadText(jsonPath)) << c.Name;
    // Compares decoded pixels, not the bytes of the PNG, so a different compression of the same
    // drawing still matches.
    EXPECT_TRUE(outcome.Result == LoadPictureFile(pngPath.string())) << c.Name << ": result drawing differs";
}

INSTANTIATE_TEST_SUITE_P(Pictures, Golden, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

// What the simplest figures must come out as, whatever the kept files say.
TEST(GoldenShapes, RectangleOutlineIsOneRedQuad) {
    const TAnalysis run = Analyse(RectangleOutline());
    // Shapes[0] is read next, so the test has to stop if the count is wrong.
    ASSERT_EQ(run.Shapes.Count(), 1);
    EXPECT_EQ(run.Shapes[0].Kind, TShapeKind::Quad);
    // The corners run clockwise from the top left, on the outline's own pixels: 5, 5 to 25, 20.
    EXPECT_EQ(std::get<TQuad>(run.Shapes[0].Record), (TQuad{5, 5, 25, 5, 25, 20, 5, 20}));
    // One pixel on the top edge and one on the right edge, both away from the corners.
    EXPECT_EQ(run.Drawing.Pixel(15, 5), clRed);
    EXPECT_EQ(run.Drawing.Pixel(25, 12), clRed);
}

TEST(GoldenShapes, LongThinStrokeIsOneBlueLine) {
    const TAnalysis run = Analyse(ThinStroke());
    ASSERT_EQ(run.Shapes.Count(), 1);
    EXPECT_EQ(run.Shapes[0].Kind, TShapeKind::Line);
    // The ends are the stroke's own, 5 and 50 in row 10, so the line is neither shortened nor
    // extended.
    EXPECT_EQ(std::get<TSegment>(run.Shapes[0].Record), (TSegment{5, 10, 50, 10}));
    EXPECT_EQ(run.Drawing.Pixel(20, 10), clBlue);
}

}  // namespace
}  // namespace shapetrace

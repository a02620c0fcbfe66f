// The plans of runs: batches, formats, and the outputs refused beforehand.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shapetrace/Errors.h"
#include "shapetrace/frontend/Jobs.h"

namespace shapetrace::frontend {
namespace {

namespace fs = std::filesystem;

// Checks how a run is planned before a picture is analysed: output formats from names and
// extensions, the output paths of a batch, and the refusal of outputs that would overwrite an
// input. Most of it works on plain strings, and refusals are tested by catching the error and
// comparing its message. The overwrite checks need real files and a symbolic link, so that test
// builds its own temporary folder.
TEST(Jobs, FormatsComeFromNamesAndExtensionsInAnyCase) {
    std::vector<TOutputFormat> formats;
    AddFormats(formats, "svg,PNG,json,svg");
    // Adds to the list already filled, so json is recognised as a repeat across calls. The order
    // is that of first mention: svg, png, json, then dxf.
    AddFormats(formats, "json,dxf");
    EXPECT_EQ(formats, (std::vector<TOutputFormat>{TOutputFormat::Svg, TOutputFormat::Png, TOutputFormat::Json,
                                                  TOutputFormat::Dxf}));
    EXPECT_EQ(OutputOfPath("out/R.Bmp"), (TOutput{"out/R.Bmp", TOutputFormat::Bmp}));
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*call)();
        std::string message;
    } refusals[] = {
        {"unknown format", [] { FormatOfName("gif"); }, "unknown format 'gif' (use json, svg, dxf, png or bmp)"},
        {"empty format", [] { std::vector<TOutputFormat> f; AddFormats(f, "json,"); }, "unknown format ''"},
        {"unknown extension", [] { OutputOfPath("r.txt"); }, "cannot tell the format of 'r.txt'"},
        {"no extension", [] { OutputOfPath("result"); }, "cannot tell the format of 'result'"},
        {"empty name", [] { OutputOfPath(""); }, "empty output file name"},
    };
    for (const auto& r : refusals) {
        try {
            r.call();
            ADD_FAILURE() << r.what << ": no error";
        } catch (const EPlanError& e) {
            // Compares the beginning only, as rfind with position 0 gives 0 just for a prefix. The
            // messages may go on after the expected part.
            EXPECT_EQ(std::string(e.what()).rfind(r.message, 0), 0u) << r.what << ": " << e.what();
        }
    }
}

TEST(Jobs, ABatchWritesEveryFormatOfEveryPictureIntoTheFolder) {
    // Folders of the picture are dropped and only the last extension is replaced: sub/b.photo.png
    // becomes out/b.photo.svg.
    const std::vector<TPictureJob> expected = {
        {"a.bmp", {{"out/a.svg", TOutputFormat::Svg}, {"out/a.json", TOutputFormat::Json}}},
        {"sub/b.photo.png", {{"out/b.photo.svg", TOutputFormat::Svg}, {"out/b.photo.json", TOutputFormat::Json}}},
    };
    EXPECT_EQ(PlanBatch({"a.bmp", "sub/b.photo.png"}, "out", {TOutputFormat::Svg, TOutputFormat::Json}), expected);
}

// The first case shows why dropping folder and extension needs a check: x/a.bmp and y/a.png both
// reduce to out/a.
TEST(Jobs, BatchesThatCannotBeAreRefusedNamingWhy) {
    const struct {
        std::vector<std::string> pictures;
        std::string outDir, message;
    } cases[] = {
        {{"x/a.bmp", "y/a.png"}, "out", "'x/a.bmp' and 'y/a.png' would both be written as out/a.*"},
        {{"pictures/"}, "out", "'pictures/' has no file name to name its results by"},
        {{"a.bmp"}, "", "empty --out-dir"},
    };
    for (const auto& c : cases) {
        try {
            PlanBatch(c.pictures, c.outDir, {TOutputFormat::Json});
            ADD_FAILURE() << c.message << ": no error";
        } catch (const EPlanError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// Outputs that would replace a picture before it is read are refused;
// standard output and outputs that do not exist yet never are.
TEST(Jobs, OutputsThatArePicturesAreRefused) {
    std::string pattern = (fs::temp_directory_path() / "shapetrace-jobs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    for (const char* name : {"a.bmp", "b.bmp"}) std::ofstream(dir / name) << "picture";
    // The link has another name and extension than b.bmp, so comparing path text would miss that
    // writing to it replaces the picture.
    fs::create_symlink(dir / "b.bmp", dir / "link.json");
    const std::string a = (dir / "a.bmp").string(), b = (dir / "b.bmp").string(), link = (dir / "link.json").string();

    EXPECT_THROW(CheckOutputsSpareThePicture({a, {{a, TOutputFormat::Bmp}}}), EFOpenError);
    // Writing over b.bmp passes here, since this check knows just the one picture a. The check
    // across the batch below covers the others.
    EXPECT_NO_THROW(CheckOutputsSpareThePicture({a, {{kStandardOutput, TOutputFormat::Json}, {b, TOutputFormat::Bmp}}}));
    try {
        // Picture b has no outputs of its own; it is listed as an input that a's output must
        // spare.
        CheckOutputsSpareOtherPictures({{a, {{link, TOutputFormat::Json}}}, {b, {}}});
        ADD_FAILURE() << "no error";
    } catch (const EPlanError& e) {
        EXPECT_EQ(e.what(), "'" + a + "' would write " + link + " over the picture '" + b + "'");
    }
    // new.json does not exist yet, so the check must cope with a path that leads to no file.
    EXPECT_NO_THROW(CheckOutputsSpareOtherPictures(
        {{a, {{(dir / "new.json").string(), TOutputFormat::Json}}}, {b, {{kStandardOutput, TOutputFormat::Json}}}}));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace shapetrace::frontend

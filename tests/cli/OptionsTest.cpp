// The command line: what it asks for, what it refuses, where the results go.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shapetrace/cli/Options.h"

namespace shapetrace::cli {
namespace {

using Args = std::vector<std::string>;

// A value may follow its option as the next argument, stick to the short option or come after '=',
// and the five outputs go through these forms. The vectors compare by position, so the outputs
// must keep the order of the command line. The extension is matched without regard to case, yet
// the name stays as typed: "c.Dxf" keeps its capital.
TEST(Options, OutputsTakeTheirFormatFromTheExtensionInAnyCase) {
    const TCliOptions o =
        ParseOptions({"pic.png", "-o", "a.json", "-oB.SVG", "--output", "c.Dxf", "--output=d.png", "-o", "e.bmp"});
    EXPECT_EQ(o.Pictures, Args{"pic.png"});
    const std::vector<TOutput> expected = {{"a.json", TOutputFormat::Json},
                                           {"B.SVG", TOutputFormat::Svg},
                                           {"c.Dxf", TOutputFormat::Dxf},
                                           {"d.png", TOutputFormat::Png},
                                           {"e.bmp", TOutputFormat::Bmp}};
    EXPECT_EQ(o.Outputs, expected);
    EXPECT_FALSE(o.Quiet);
}

TEST(Options, StandardOutputTakesTheFormatOptionOrElseJson) {
    // The name "-" has no extension to go by, and --format comes after it here, so the format
    // cannot be settled at the moment "-o -" is read. "SVG" also shows that format names are
    // matched in any case.
    const TCliOptions o = ParseOptions({"-q", "pic.bmp", "-o", "-", "--format", "SVG"});
    EXPECT_EQ(o.Outputs, (std::vector<TOutput>{{"-", TOutputFormat::Svg}}));
    EXPECT_TRUE(o.Quiet);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "-"}).Outputs, (std::vector<TOutput>{{"-", TOutputFormat::Json}}));
}

TEST(Options, BatchWritesEveryFormatOfEveryPictureIntoTheFolder) {
    // svg is named twice but must give one file per picture; otherwise the same path would be
    // written twice.
    const TCliOptions o = ParseOptions({"a.bmp", "sub/b.photo.png", "--out-dir", "out", "--format", "svg,png,json,svg"});
    // One job per picture in command line order, with the formats in the order they were first
    // named. The picture's own folder is dropped and only the last extension goes:
    // "sub/b.photo.png" becomes "out/b.photo.svg", not "out/b.svg".
    const std::vector<TPictureJob> expected = {
        {"a.bmp", {{"out/a.svg", TOutputFormat::Svg}, {"out/a.png", TOutputFormat::Png}, {"out/a.json", TOutputFormat::Json}}},
        {"sub/b.photo.png",
         {{"out/b.photo.svg", TOutputFormat::Svg},
          {"out/b.photo.png", TOutputFormat::Png},
          {"out/b.photo.json", TOutputFormat::Json}}},
    };
    EXPECT_EQ(PlanJobs(o), expected);
    // Without --format: the data only.
    EXPECT_EQ(PlanJobs(ParseOptions({"a.bmp", "-d", "out"})),
              (std::vector<TPictureJob>{{"a.bmp", {{"out/a.json", TOutputFormat::Json}}}}));
}

// Both pictures would write out/a.json, because neither the folder nor the extension of a picture
// survives in the output name. The clash is reported by PlanJobs; ParseOptions stands outside the
// try block and has to accept this line.
TEST(Options, TwoPicturesOfTheSameNameInABatchAreRefused) {
    const TCliOptions o = ParseOptions({"x/a.bmp", "y/a.png", "--out-dir", "out"});
    try {
        PlanJobs(o);
        // FAIL records the failure and returns from the test. It throws nothing by default, so the
        // handler below is not entered for it.
        FAIL() << "no error";
    } catch (const UsageError& e) {
        // Only the part with the two paths is pinned, in the order they were given; the words
        // around it may change.
        EXPECT_NE(std::string(e.what()).find("'x/a.bmp' and 'y/a.png'"), std::string::npos) << e.what();
    }
}

TEST(Options, DoubleDashEndsTheOptions) {
    // Without "--" the last argument would look like -o with the value "dd.bmp" stuck to it, as in
    // "-oB.SVG" above.
    const TCliOptions o = ParseOptions({"-o", "r.json", "--", "-odd.bmp"});
    EXPECT_EQ(o.Pictures, Args{"-odd.bmp"});
}

TEST(Options, PixelBudgetAndVerbosity) {
    const TCliOptions o = ParseOptions({"pic.bmp", "-o", "r.json", "--max-pixels", "2500", "-v"});
    EXPECT_EQ(o.MaxPixels, 2500);
    EXPECT_TRUE(o.Verbose);
    // A missing option stays nullopt, so later code can tell "no budget given" from a number.
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json"}).MaxPixels, std::nullopt);
}

TEST(Options, TPairingMode) {
    // The first line pins the default, the other two the two ways of giving the value. The tests
    // for mode, colours and text below follow the same pattern.
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json"}).Pairing, TPairingMode::All);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json", "--pairing", "local"}).Pairing, TPairingMode::Local);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json", "--pairing=all"}).Pairing, TPairingMode::All);
}

TEST(Options, TimeLimitInSeconds) {
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json"}).TimeLimit, std::nullopt);
    // Fractions of a second are accepted here, unlike for --max-pixels. 2.5 and 30 are exact in
    // binary, so plain equality will do.
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json", "--time-limit", "2.5"}).TimeLimit, 2.5);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json", "--time-limit=30"}).TimeLimit, 30.0);
}

TEST(Options, TAnalysisMode) {
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json"}).Mode, TAnalysisMode::Standard);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json", "--mode", "clean"}).Mode, TAnalysisMode::Clean);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json", "--mode=standard"}).Mode, TAnalysisMode::Standard);
}

TEST(Options, Colours) {
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.svg"}).Colours, TColourScheme::Kind);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.svg", "--colours", "picture"}).Colours, TColourScheme::Picture);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.svg", "--colours=kind"}).Colours, TColourScheme::Kind);
}

TEST(Options, Text) {
    // The text choice is kept inside Clean, together with the numeric cleaning parameters, and not
    // beside Mode and Pairing.
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json"}).Clean.Text, TTextMode::Boxes);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json", "--text", "strokes"}).Clean.Text, TTextMode::Strokes);
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json", "--text=read"}).Clean.Text, TTextMode::Read);
}

// Neither a picture nor an output is given, which is a usage error for other lines, so these flags
// must lift that check. Short options depend on case: -V is the version, while -v above is
// verbosity.
TEST(Options, HelpAndVersionNeedNothingElse) {
    EXPECT_TRUE(ParseOptions({"--help"}).Help);
    EXPECT_TRUE(ParseOptions({"-h"}).Help);
    EXPECT_TRUE(ParseOptions({"--version"}).Version);
    EXPECT_TRUE(ParseOptions({"-V"}).Version);
}

TEST(Options, CleanParameters) {
    // With no cleaning option given, the parsed parameters must equal a default-constructed
    // TCleanParams, so the defaults need not be repeated here.
    EXPECT_EQ(ParseOptions({"pic.bmp", "-o", "r.json"}).Clean, TCleanParams{});
    const TCliOptions o = ParseOptions({"pic.bmp", "-o", "r.json", "--speck-size", "25", "--shortest-line=30",
                                        "--straightness", "3.5", "--colour-distance", "765"});
    // The values go by position: speck size, shortest line, straightness, colour distance.
    // Reordering those members would break this line. 765 must be accepted here, while 800 is
    // refused in the list of wrong lines below.
    EXPECT_EQ(o.Clean, (TCleanParams{25, 30.0, 3.5, 765.0}));
    // The message names the option, the kind of number, the allowed range and the value as typed.
    // 60 lies above the range of --straightness, 0 below that of --speck-size.
    const std::pair<Args, const char*> wrong[] = {
        {{"--straightness", "60"}, "option --straightness needs a number from 0.1 to 50, not '60'"},
        {{"--speck-size", "0"}, "option --speck-size needs a whole number from 1 to 1000000, not '0'"},
    };
    for (const auto& [args, text] : wrong) {
        // Built anew for each case, so that the arguments of one case do not leak into the next.
        // The base line is valid by itself, which leaves the appended option as the only cause of
        // an error.
        Args line{"pic.bmp", "-o", "r.json"};
        line.insert(line.end(), args.begin(), args.end());
        try {
            ParseOptions(line);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no usage error: " << text;
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

TEST(Options, WrongCommandLinesAreUsageErrors) {
    // Only the type of the error is checked for these lines; exact wording is pinned in
    // CleanParameters above. The numeric cases cover values out of range as well as text that is
    // no plain number: "nan" has to be refused although common number parsers accept it.
    const std::vector<Args> cases = {
        {},                                                    // no picture
        {"-o", "r.json"},                                      // no picture
        {"pic.bmp", "-x"},                                     // unknown option
        {"pic.bmp", "--frobnicate"},                           // unknown option
        {"pic.bmp", "-o"},                                     // missing value
        {"pic.bmp", "-o", "r.txt"},                            // unknown extension
        {"pic.bmp", "-o", "result"},                           // no extension
        {"pic.bmp", "-o", ""},                                 // empty name
        {"a.bmp", "b.bmp", "-o", "r.json"},                    // several pictures without --out-dir
        {"pic.bmp", "-o", "-", "--format", "png"},             // binary to stdout
        {"pic.bmp", "-o", "-", "--format", "json,svg"},        // two formats to stdout
        {"pic.bmp", "-o", "-", "-o", "-", "--format", "json"}, // stdout twice
        {"pic.bmp", "-o", "r.json", "--format", "svg"},        // format with nowhere to go
        {"pic.bmp", "--out-dir", "d", "--format", "gif"},      // unknown format
        {"pic.bmp", "--out-dir", "d", "--format", "json,"},    // empty format name
        {"pic.bmp", "--out-dir", "d", "-o", "r.json"},         // both kinds of output
        {"pic.bmp", "--out-dir", "d", "--out-dir", "e"},       // two folders
        {"pic.bmp", "--quiet=yes"},                            // value on a flag
        {"pic.bmp"},                                           // no output at all
        {"pic.bmp", "-o", "r.json", "--max-pixels", "0"},      // not positive
        {"pic.bmp", "-o", "r.json", "--max-pixels", "1e6"},    // not a whole number
        {"pic.bmp", "-o", "r.json", "--max-pixels=-5"},        // negative
        {"pic.bmp", "-o", "r.json", "--pairing", "blobs"},     // unknown pairing mode
        {"pic.bmp", "-o", "r.json", "--pairing"},              // pairing without a mode
        {"pic.bmp", "-o", "r.json", "--time-limit", "0"},      // no time at all
        {"pic.bmp", "-o", "r.json", "--time-limit", "-1"},     // negative
        {"pic.bmp", "-o", "r.json", "--time-limit", "soon"},   // not a number
        {"pic.bmp", "-o", "r.json", "--time-limit", "nan"},    // not a number
        {"pic.bmp", "-o", "r.json", "--mode", "tidy"},         // unknown analysis mode
        {"pic.bmp", "-o", "r.json", "--mode"},                 // mode without a value
        {"pic.bmp", "-o", "r.json", "--colours", "rainbow"},   // unknown colour scheme
        {"pic.bmp", "-o", "r.json", "--text", "ocr"},          // unknown text choice
        {"pic.bmp", "-o", "r.json", "--speck-size", "0"},      // below the least
        {"pic.bmp", "-o", "r.json", "--speck-size", "2.5"},    // not a whole number
        {"pic.bmp", "-o", "r.json", "--speck-size"},           // no value
        {"pic.bmp", "-o", "r.json", "--shortest-line", "0.5"}, // below the least
        {"pic.bmp", "-o", "r.json", "--shortest-line=long"},   // not a number
        {"pic.bmp", "-o", "r.json", "--straightness", "0"},    // below the least
        {"pic.bmp", "-o", "r.json", "--straightness", "nan"},  // not a number
        {"pic.bmp", "-o", "r.json", "--colour-distance", "800"}, // above the most
        {"pic.bmp", "-o", "r.json", "--colour-distance", "-40"}, // negative
    };
    for (const Args& args : cases) {
        std::string line;
        // The quotes keep an empty argument visible in the failure message: -o with an empty name
        // prints as '-o' '' and not like a -o without a value.
        for (const std::string& a : args) line += "'" + a + "' ";
        // An exception of an unrelated type fails the case too, and the loop goes on to the next
        // line either way.
        EXPECT_THROW(ParseOptions(args), UsageError) << line;
    }
}

}  // namespace
}  // namespace shapetrace::cli

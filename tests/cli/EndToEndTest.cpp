// The shapetrace executable end to end: every output of a small picture
// drawn here, checked against each other and by outside readers (xmllint,
// rsvg-convert, ezdxf); batches, errors and the command line's exit codes.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "Fixtures.h"
#include "Synthetic.h"
#include "shapetrace/BitmapImage.h"
#include "shapetrace/Pipeline.h"
#include "shapetrace/cli/Cli.h"
#include "shapetrace/cli/ProgressLine.h"
#include "shapetrace/Export.h"

namespace shapetrace::cli {
namespace {

namespace fs = std::filesystem;

// --- Running programs -------------------------------------------------------------

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct TRun {
    int Code = -1;
    std::string Out, Err;
};

// Runs a shell command in dir with its output and errors captured.
TRun RunShell(const std::string& command, const fs::path& dir, const fs::path& captureDir) {
    const fs::path out = captureDir / "stdout.txt", err = captureDir / "stderr.txt";
    const std::string line = "cd " + Quote(dir.string()) + " && " + command + " < /dev/null > " +
                             Quote(out.string()) + " 2> " + Quote(err.string());
    const int status = std::system(line.c_str());
    TRun run;
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = ReadFile(out);
    run.Err = ReadFile(err);
    return run;
}

// A fresh folder per test: pictures and results in work/, captured output
// beside it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "shapetrace-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        work_ = root_ / "work";
        fs::create_directories(work_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    TRun Tool(const std::vector<std::string>& args) {
        std::string command = Quote(SHAPETRACE_EXE);
        for (const std::string& a : args) {
            command += ' ';
            command += Quote(a);
        }
        return Shell(command);
    }
    TRun Shell(const std::string& command) { return RunShell(command, work_, root_); }

    // File names in work/ (hidden temporaries included).
    std::set<std::string> Files(const fs::path& dir) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
        return names;
    }
    std::set<std::string> Files() const { return Files(work_); }

    fs::path root_, work_;
};

// --- Pictures ---------------------------------------------------------------------

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A bottom-up 24-bit BMP's headers claiming width x height, without pixels.
std::string BmpHeader(int32_t width, int32_t height) {
    return AsString(shapetrace::testing::EncodeBmpHeaders(width, height, {}));
}

std::string Bmp24(const TBitmap& bitmap) { return AsString(shapetrace::testing::EncodeBmp(bitmap, {})); }

// White, with horizontal and vertical strokes in three colours and a
// rectangle outline: every shape found in it is horizontal or vertical.
TBitmap FixturePicture() {
    TBitmap b(40, 30);
    for (int32_t x = 5; x <= 30; ++x) b.SetPixel(x, 5, clBlack);
    for (int32_t y = 10; y <= 25; ++y) b.SetPixel(5, y, clBlack);
    for (int32_t x = 12; x <= 30; ++x) {
        b.SetPixel(x, 12, RGBColor(0xC0, 0, 0));
        b.SetPixel(x, 24, RGBColor(0xC0, 0, 0));
    }
    for (int32_t y = 12; y <= 24; ++y) {
        b.SetPixel(12, y, RGBColor(0xC0, 0, 0));
        b.SetPixel(30, y, RGBColor(0xC0, 0, 0));
    }
    for (int32_t y = 2; y <= 27; ++y) b.SetPixel(35, y, RGBColor(0, 0, 0xC0));
    return b;
}

// Pixels of two drawings differ: how many, and the first.
std::string Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ: " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " vs " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    const QImage ca = a.convertToFormat(QImage::Format_RGB32), cb = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    std::string first;
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x)
            if (ca.pixel(x, y) != cb.pixel(x, y) && count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "first at (%d, %d): %06x vs %06x", x, y, ca.pixel(x, y) & 0xFFFFFF,
                              cb.pixel(x, y) & 0xFFFFFF);
                first = text;
            }
    return count ? std::to_string(count) + " pixels differ, " + first : "";
}

// --- The shapes each output holds ------------------------------------------------------

// One shape as the outputs describe it: region, kind and coordinates in
// picture pixels (points, or centre and radius).
struct TShape {
    int Region = 0;
    std::string Kind;
    std::vector<double> Coords;
    friend bool operator==(const TShape&, const TShape&) = default;
    friend std::ostream& operator<<(std::ostream& os, const TShape& s) {
        os << "{" << s.Region << " " << s.Kind;
        for (double c : s.Coords) os << " " << c;
        return os << "}";
    }
};

struct TJson {
    int Width = 0, Height = 0;
    std::vector<std::string> RegionColors;
    std::vector<TShape> Shapes;
};

TJson ParseJson(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    TJson json;
    const QJsonObject root = doc.object();
    json.Width = root["width"].toInt();
    json.Height = root["height"].toInt();
    for (const auto& r : root["regions"].toArray())
        json.RegionColors.push_back(r.toObject()["color"].toString().toStdString());
    for (const auto& value : root["shapes"].toArray()) {
        const QJsonObject o = value.toObject();
        TShape s{o["region"].toInt(), o["kind"].toString().toStdString(), {}};
        if (s.Kind == "circle") {
            s.Coords = {o["center"].toArray()[0].toDouble(), o["center"].toArray()[1].toDouble(),
                        o["radius"].toDouble()};
        } else {
            for (const auto& p : o["points"].toArray())
                for (const auto& c : p.toArray()) s.Coords.push_back(c.toDouble());
        }
        json.Shapes.push_back(std::move(s));
    }
    return json;
}

std::vector<double> Numbers(const QString& text) {
    std::vector<double> values;
    for (const QString& part : QString(text).replace(',', ' ').split(' ', Qt::SkipEmptyParts))
        values.push_back(part.toDouble());
    return values;
}

// Shapes of the SVG, with the group's seed colour of each. Lines and
// outlines are turned back from pixel-centre geometry into pixel
// coordinates; circles keep only their region and kind.
std::vector<TShape> ParseSvgShapes(const std::string& svg, std::vector<std::string>* seedColors) {
    const std::map<QString, std::string> kindOfStroke = {{"#000000", "segment"}, {"#0000ff", "line"},
                                                         {"#008000", "triangle"}, {"#ff0000", "quad"},
                                                         {"#ffff00", "circle"}};
    QXmlStreamReader xml(QString::fromStdString(svg));
    std::vector<TShape> shapes;
    int region = -1;
    QString seed;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const auto a = xml.attributes();
        const QString tag = xml.name().toString();
        if (tag == "g") {
            region = a.value("data-region").toInt();
            seed = a.value("data-seed-color").toString();
            continue;
        }
        if (!a.hasAttribute("stroke")) continue;
        TShape s{region, kindOfStroke.count(a.value("stroke").toString()) ? kindOfStroke.at(a.value("stroke").toString())
                                                                          : "unknown colour",
                 {}};
        if (tag == "line") {
            const double x1 = a.value("x1").toDouble(), y1 = a.value("y1").toDouble();
            const double x2 = a.value("x2").toDouble(), y2 = a.value("y2").toDouble();
            const double steps = std::max(std::fabs(x2 - x1), std::fabs(y2 - y1));
            const double ux = steps > 0 ? (x2 - x1) / steps : 0, uy = steps > 0 ? (y2 - y1) / steps : 0;
            s.Coords = {std::round(x1 - 0.5 + 0.5 * ux), std::round(y1 - 0.5 + 0.5 * uy),
                        std::round(x2 - 0.5 + 0.5 * ux), std::round(y2 - 0.5 + 0.5 * uy)};
        } else if (tag == "polygon") {
            for (double v : Numbers(a.value("points").toString())) s.Coords.push_back(v - 0.5);
        }
        shapes.push_back(std::move(s));
        if (seedColors) seedColors->push_back(seed.toStdString());
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return shapes;
}

struct TEzdxf {
    int Errors = -1;
    std::map<std::string, int> LayerColors;
    std::vector<TShape> Shapes;  // coordinates flipped back to picture rows
    std::string Raw;
};

TEzdxf ReadWithEzdxf(const fs::path& dxf, int height, const fs::path& captureDir) {
    const TRun run = RunShell(Quote(PYTHON3_EXE) + " " + Quote(CHECK_DXF_SCRIPT) + " " + Quote(dxf.string()),
                              captureDir, captureDir);
    EXPECT_EQ(run.Code, 0) << run.Err;
    const std::map<std::string, std::string> kindOfLayer = {{"SEGMENTS", "segment"}, {"LINES", "line"},
                                                            {"TRIANGLES", "triangle"}, {"QUADS", "quad"},
                                                            {"CIRCLES", "circle"}};
    TEzdxf result;
    result.Raw = run.Out + run.Err;
    std::istringstream lines(run.Out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string type, layer;
        words >> type;
        if (type == "audit") {
            words >> result.Errors;
            continue;
        }
        words >> layer;
        if (type == "LAYER") {
            words >> result.LayerColors[layer];
            continue;
        }
        TShape s{0, kindOfLayer.count(layer) ? kindOfLayer.at(layer) : layer, {}};
        int closed = 1;
        if (type == "LWPOLYLINE") words >> closed;
        EXPECT_EQ(closed, 1) << line;
        std::vector<double> values;
        for (double v; words >> v;) values.push_back(v);
        if (type == "CIRCLE") {
            s.Coords = {values.at(0), height - values.at(1), values.at(2)};
        } else {
            for (size_t i = 0; i < values.size(); ++i) s.Coords.push_back(i % 2 ? height - values[i] : values[i]);
        }
        result.Shapes.push_back(std::move(s));
    }
    return result;
}

// The fixture's five outputs, written by one call.
class FixtureOutputs : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        WriteFile(work_ / "fig.bmp", Bmp24(FixturePicture()));
        run_ = Tool({"fig.bmp", "-o", "fig.json", "-o", "fig.svg", "-o", "fig.dxf", "-o", "fig.png", "-o",
                     "out.bmp"});
        ASSERT_EQ(run_.Code, 0) << run_.Err;
        json_ = ParseJson(ReadFile(work_ / "fig.json"));
    }
    TRun run_;
    TJson json_;
};

TEST_F(FixtureOutputs, JsonDescribesThePictureAndSummaryCountsMatch) {
    EXPECT_EQ(json_.Width, 40);
    EXPECT_EQ(json_.Height, 30);
    ASSERT_FALSE(json_.RegionColors.empty());
    EXPECT_EQ(json_.RegionColors[0], "#ffffff");  // the top-left pixel's colour
    EXPECT_FALSE(json_.Shapes.empty());
    const std::string text = ReadFile(work_ / "fig.json");
    EXPECT_LT(text.find("\"width\""), text.find("\"height\""));
    EXPECT_LT(text.find("\"height\""), text.find("\"regions\""));
    EXPECT_LT(text.find("\"regions\""), text.find("\"shapes\""));

    std::map<std::string, int> counts;
    for (const TShape& s : json_.Shapes) ++counts[s.Kind];
    const auto plural = [](int n, const std::string& word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    const std::string expected = "shapetrace: fig.bmp: 40x30, " + plural(int(json_.RegionColors.size()), "region") +
                                 ", " + plural(counts["segment"], "segment") + ", " + plural(counts["line"], "line") +
                                 ", " + plural(counts["quad"], "quad") + ", ";
    EXPECT_EQ(run_.Err.substr(0, expected.size()), expected) << run_.Err;
    EXPECT_TRUE(std::regex_search(run_.Err, std::regex(", [0-9]+\\.[0-9]{2} s\n$"))) << run_.Err;
    // Standard error is not a terminal here: no progress line.
    EXPECT_EQ(run_.Err.find('\r'), std::string::npos);
    EXPECT_EQ(Files(), (std::set<std::string>{"fig.bmp", "fig.json", "fig.svg", "fig.dxf", "fig.png", "out.bmp"}));
}

TEST_F(FixtureOutputs, SvgHoldsTheJsonShapesInOrderWithRegionColours) {
    std::vector<std::string> seeds;
    const std::vector<TShape> svg = ParseSvgShapes(ReadFile(work_ / "fig.svg"), &seeds);
    EXPECT_EQ(svg, json_.Shapes);
    for (size_t i = 0; i < svg.size() && i < seeds.size(); ++i)
        EXPECT_EQ(seeds[i], json_.RegionColors.at(static_cast<size_t>(svg[i].Region))) << i;
}

TEST_F(FixtureOutputs, SvgIsValidAndRendersLikeThePng) {
    const TRun wellFormed = Shell("xmllint --noout --nonet fig.svg");
    EXPECT_EQ(wellFormed.Code, 0) << "xmllint (libxml2-utils): " << wellFormed.Err;

    const TRun render = Shell("rsvg-convert fig.svg -o rendered.png");
    ASSERT_EQ(render.Code, 0) << "rsvg-convert (librsvg2-bin): " << render.Err;
    const QImage png(QString::fromStdString((work_ / "fig.png").string()));
    const QImage rendered(QString::fromStdString((work_ / "rendered.png").string()));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(Difference(rendered, png), "");
    EXPECT_EQ(Difference(QImage(QString::fromStdString((work_ / "out.bmp").string())), png), "");
    // The PNG is the result drawing: the picture's strokes redrawn on white.
    EXPECT_EQ(png.size(), QSize(40, 30));
}

TEST_F(FixtureOutputs, SvgPassesTheSvg11Dtd) {
    // The SVG 1.1 DTD ships with w3c-sgml-lib and is found via the XML catalog.
    if (!fs::exists("/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd"))
        GTEST_SKIP() << "SVG 1.1 DTD not installed (Debian package w3c-sgml-lib)";
    const TRun valid = Shell("xmllint --noout --valid --nonet fig.svg");
    EXPECT_EQ(valid.Code, 0) << valid.Err;
    // The validator is really checking: an attribute SVG does not know fails.
    std::string svg = ReadFile(work_ / "fig.svg");
    svg.replace(svg.find("<rect "), 6, "<rect bogus=\"1\" ");
    WriteFile(work_ / "bad.svg", svg);
    EXPECT_NE(Shell("xmllint --noout --valid --nonet bad.svg").Code, 0);
}

TEST_F(FixtureOutputs, DxfOpensInEzdxfWithTheJsonShapesInOrder) {
    const TEzdxf dxf = ReadWithEzdxf(work_ / "fig.dxf", json_.Height, root_);
    EXPECT_EQ(dxf.Errors, 0) << dxf.Raw;
    std::vector<TShape> expected = json_.Shapes;
    for (TShape& s : expected) s.Region = 0;  // DXF entities carry no region
    EXPECT_EQ(dxf.Shapes, expected) << dxf.Raw;
    const std::map<std::string, int> colours = {{"SEGMENTS", 7}, {"LINES", 5}, {"TRIANGLES", 3}, {"QUADS", 1},
                                                {"CIRCLES", 2}};
    for (const auto& [layer, colour] : colours) EXPECT_EQ(dxf.LayerColors.count(layer) ? dxf.LayerColors.at(layer) : -1, colour) << layer;
}

TEST_F(FixtureOutputs, StandardOutputHoldsWhatTheFileHolds) {
    for (const std::string format : {"json", "svg", "dxf"}) {
        const TRun run = Tool({"-q", "fig.bmp", "-o", "-", "--format", format});
        EXPECT_EQ(run.Code, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(run.Out, ReadFile(work_ / ("fig." + format))) << format;
    }
    // Without --format: JSON.
    const TRun json = Tool({"-q", "fig.bmp", "-o", "-"});
    EXPECT_EQ(json.Code, 0) << json.Err;
    EXPECT_EQ(json.Out, ReadFile(work_ / "fig.json"));
}

// Any lossless picture format Qt reads gives the regions and shapes of the BMP.
TEST_F(FixtureOutputs, OtherPictureFormatsGiveTheSameResult) {
    const QImage picture = BitmapToImage(FixturePicture());
    for (const char* format : {"png", "tiff", "ppm"}) {
        const std::string name = std::string("fig-copy.") + format;
        ASSERT_TRUE(picture.save(QString::fromStdString((work_ / name).string()), format)) << format;
        const TRun run = Tool({"-q", name, "-o", "-", "--format", "json"});
        EXPECT_EQ(run.Code, 0) << format << ": " << run.Err;
        EXPECT_EQ(run.Out, ReadFile(work_ / "fig.json")) << format;
    }
}

// Lossy formats decode too; only the size is sure to survive.
TEST_F(CliTest, JpegPicturesAreAnalysed) {
    // Written by a child process: once the JPEG plugin is loaded here,
    // LeakSanitizer's check at exit trips over its thread-local storage.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(BitmapToImage(FixturePicture()).save(QString::fromStdString((work_ / "fig.jpg").string()), "jpeg") ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const TRun run = Tool({"fig.jpg", "-o", "r.json"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    const TJson json = ParseJson(ReadFile(work_ / "r.json"));
    EXPECT_EQ(json.Width, 40);
    EXPECT_EQ(json.Height, 30);
}

TEST_F(CliTest, LocalPairingIsNamedInTheJsonOnly) {
    WriteFile(work_ / "fig.bmp", Bmp24(FixturePicture()));
    const TRun all = Tool({"-q", "fig.bmp", "-o", "all.json"});
    const TRun local = Tool({"-q", "fig.bmp", "-o", "local.json", "--pairing", "local"});
    ASSERT_EQ(all.Code, 0) << all.Err;
    ASSERT_EQ(local.Code, 0) << local.Err;
    EXPECT_EQ(ReadFile(work_ / "all.json").find("pairing"), std::string::npos);
    EXPECT_NE(ReadFile(work_ / "local.json").find("\"height\": 30,\n  \"pairing\": \"local\",\n"), std::string::npos);
}

TEST_F(CliTest, CleanModeIsNamedInTheJsonOnlyAndAWrongModeIsAUsageError) {
    WriteFile(work_ / "fig.bmp", Bmp24(FixturePicture()));
    const TRun standard = Tool({"-q", "fig.bmp", "-o", "standard.json", "--mode", "standard"});
    const TRun clean = Tool({"-q", "fig.bmp", "-o", "clean.json", "--mode", "clean"});
    ASSERT_EQ(standard.Code, 0) << standard.Err;
    ASSERT_EQ(clean.Code, 0) << clean.Err;
    EXPECT_EQ(ReadFile(work_ / "standard.json").find("\"mode\""), std::string::npos);
    EXPECT_NE(ReadFile(work_ / "clean.json").find("\"height\": 30,\n  \"mode\": \"clean\",\n"), std::string::npos);
    const TRun wrong = Tool({"-q", "fig.bmp", "-o", "wrong.json", "--mode", "tidy"});
    EXPECT_EQ(wrong.Code, 2);
    EXPECT_NE(wrong.Err.find("--mode takes standard or clean, not 'tidy'"), std::string::npos) << wrong.Err;
    EXPECT_FALSE(std::filesystem::exists(work_ / "wrong.json"));
}

// On a terminal a progress line is rewritten in place and wiped before the
// summary; --quiet silences both.
TEST_F(CliTest, ProgressLineOnlyWhenAllowedAndNotQuiet) {
    const std::string picture = (work_ / "fig.bmp").string();
    WriteFile(picture, Bmp24(FixturePicture()));
    const std::string json = (work_ / "r.json").string();
    std::ostringstream out, err;
    ASSERT_EQ(RunCli({picture, "-o", json}, out, err, true), 0) << err.str();
    EXPECT_EQ(err.str().rfind("\rshapetrace: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find("% done, "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(" regions drawn\033[K"), std::string::npos) << err.str();
    const std::string summary = "\r\033[Kshapetrace: " + picture + ": 40x30, ";
    EXPECT_NE(err.str().find(summary), std::string::npos) << err.str();

    std::ostringstream quietErr;
    EXPECT_EQ(RunCli({"-q", picture, "-o", json}, out, quietErr, true), 0);
    EXPECT_EQ(quietErr.str(), "");
    EXPECT_EQ(out.str(), "");
}

// In an 80-column terminal the progress line of a picture with a long name
// stays on one line: cut to 79 characters and redrawn in place, with
// nothing but the summary left behind. The terminal's own width wins over
// $COLUMNS.
TEST_F(CliTest, ProgressLineFitsAnEightyColumnTerminal) {
    const std::string name = "a picture with a name far too long for one line of a terminal, all of it kept.bmp";
    WriteFile(work_ / name, Bmp24(shapetrace::synthetic::TextScan(240, 180, 3)));
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0) << "no pseudo-terminal";
    if (child == 0) {
        ::setenv("COLUMNS", "200", 1);
        if (::chdir(work_.c_str()) == 0)
            ::execl(SHAPETRACE_EXE, SHAPETRACE_EXE, name.c_str(), "-o", "r.json", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string screen;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<size_t>(n));
    ::close(master);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;

    const size_t summary = screen.find("shapetrace: " + name + ": 240x180, ");
    ASSERT_NE(summary, std::string::npos) << screen;
    EXPECT_EQ(screen.find('\n'), screen.find("\r\n", summary) + 1) << "a line left behind before the summary";
    int lines = 0;
    for (size_t start = 0; start < summary;) {
        size_t end = screen.find('\r', start + 1);
        if (end == std::string::npos || end > summary) end = summary;
        std::string shown = screen.substr(start, end - start);
        start = end;
        if (shown.rfind('\r', 0) == 0) shown.erase(0, 1);
        const size_t clear = shown.find("\033[K");
        ASSERT_NE(clear, std::string::npos) << shown;  // each line clears what an earlier one left
        shown.erase(clear);
        if (shown.empty()) continue;
        ++lines;
        EXPECT_LE(shown.size(), 79u) << shown;
        EXPECT_EQ(shown.rfind("shapetrace: ...", 0), 0u) << shown;
        EXPECT_NE(shown.find("kept.bmp: "), std::string::npos) << shown;
        EXPECT_NE(shown.find("% done"), std::string::npos) << shown;
    }
    EXPECT_GE(lines, 1);
}

// The line gives way by the name's beginning, then by its last items (never
// inside a number); it never exceeds the columns less one.
TEST(ProgressLine, FitsTheColumns) {
    const std::string figures = "37% done, 8 s left, 3 regions drawn, pair search 40%";
    struct Case {
        std::string name;
        int columns;
        std::string expected;
    };
    const Case cases[] = {
        {"page.png", 80, "shapetrace: page.png: " + figures},
        {"scans/2024/some/very/deep/folder/page.png", 120,
         "shapetrace: scans/2024/some/very/deep/folder/page.png: " + figures},
        {"scans/2024/some/very/deep/folder/page.png", 100, "shapetrace: ...some/very/deep/folder/page.png: " + figures},
        {"scans/2024/some/very/deep/folder/page.png", 80, "shapetrace: ...r/page.png: " + figures},
        {"scans/2024/some/very/deep/folder/page.png", 40, "shapetrace: ...r/page.png: 37% done"},
        {"page.png", 73, "shapetrace: page.png: 37% done, 8 s left, 3 regions drawn"},
        {"page.png", 32, "shapetrace: page.png: 37% done"},
        {"page.png", 30, "shapetrace: page.png: 37%"},
        // Characters, not bytes, count.
        {"scans/\xC3\xA9t\xC3\xA9/page.png", 80, "shapetrace: ...\xC3\xA9/page.png: " + figures},
        {"page.png", 8, "shapetr"},
    };
    for (const Case& c : cases) EXPECT_EQ(FitProgressLine(c.name, figures, c.columns), c.expected) << c.name << " in " << c.columns;
}

// --- Hand-made shapes -------------------------------------------------------------

// Horizontal and vertical shapes drawn by the renderer, against the SVG of
// the same shapes rendered by rsvg-convert: pixel for pixel.
TEST_F(CliTest, AxisAlignedShapesRenderLikeTheResultBitmap) {
    TAnalysisContext ctx = shapetrace::testing::ContextFor(24, 16);
    ctx.CurrentRegion = 1;
    for (const TSegment& s : std::vector<TSegment>{
             {1, 1, 6, 1},      // rightward
             {9, 2, 3, 2},      // leftward
             {1, 4, 1, 12},     // downward
             {3, 13, 3, 5},     // upward
             {5, 5, 5, 5},      // zero length: nothing painted
             {6, 5, 7, 5},      // a single pixel
             {-3, 14, 4, 14},   // starts left of the picture
             {20, 15, 30, 15},  // runs off the right edge
             {23, -2, 23, 3},   // starts above the picture
         })
        ctx.WorkSegments.Add(s);
    ctx.Lines.Add({10, 3, 18, 3});
    ctx.Lines.Add({8, 1, 8, 9});    // crosses the black rows 1 and 2: blue on top
    DrawShapes(ctx);

    ctx.ResetRegionLists();
    ctx.CurrentRegion = 2;
    ctx.Quads.Add({10, 6, 16, 6, 16, 11, 10, 11});  // clockwise on screen
    ctx.Quads.Add({18, 12, 18, 6, 21, 6, 21, 12});  // the other way round
    ctx.Quads.Add({12, 8, 14, 8, 14, 8, 12, 8});    // flat: a line there and back
    ctx.Lines.Add({9, 7, 22, 7});                   // under the red sides it crosses
    DrawShapes(ctx);

    const TAnalysis analysis = TakeAnalysis(ctx, {});
    WriteFile(work_ / "shapes.svg", ExportSvg(analysis));
    const TRun render = Shell("rsvg-convert shapes.svg -o rendered.png");
    ASSERT_EQ(render.Code, 0) << render.Err;
    const QImage rendered(QString::fromStdString((work_ / "rendered.png").string()));
    EXPECT_EQ(Difference(rendered, BitmapToImage(analysis.Drawing)), "");
}

TEST_F(CliTest, DxfOfEveryKindOpensInEzdxf) {
    TAnalysisContext ctx = shapetrace::testing::ContextFor(12, 10);
    ctx.Shapes.Add({TShapeKind::Segment, 1, TSegment{1, 1, 4, 1}});
    ctx.Shapes.Add({TShapeKind::Line, 1, TSegment{0, 9, 11, 3}});
    ctx.Shapes.Add({TShapeKind::Triangle, 2, TTriangle{1, 8, 5, 8, 1, 4}});
    ctx.Shapes.Add({TShapeKind::Quad, 2, TQuad{6, 6, 10, 6, 10, 9, 6, 9}});
    ctx.Shapes.Add({TShapeKind::Circle, 3, TCircle{10.5f, 2.25f, 3.0f}});
    WriteFile(work_ / "kinds.dxf", ExportDxf(TakeAnalysis(ctx, {})));
    const TEzdxf dxf = ReadWithEzdxf(work_ / "kinds.dxf", 10, root_);
    EXPECT_EQ(dxf.Errors, 0) << dxf.Raw;
    const std::vector<TShape> expected = {
        {0, "segment", {1, 1, 4, 1}},
        {0, "line", {0, 9, 11, 3}},
        {0, "triangle", {1, 8, 5, 8, 1, 4}},
        {0, "quad", {6, 6, 10, 6, 10, 9, 6, 9}},
        {0, "circle", {10.5, 2.25, 3}},
    };
    EXPECT_EQ(dxf.Shapes, expected) << dxf.Raw;
}

// --- Batches and errors ----------------------------------------------------------------

TEST_F(CliTest, BatchGoesOnPastFailingPicturesAndNamesThem) {
    WriteFile(work_ / "good.bmp", Bmp24(FixturePicture()));
    WriteFile(work_ / "invalid.bmp", "this is not a picture\n");
    const TRun run = Tool({"missing.bmp", "invalid.bmp", "good.bmp", "--out-dir", "out", "--format", "svg,png,json"});
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Err.find("shapetrace: missing.bmp: Cannot open file: No such file or directory\n"), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("shapetrace: invalid.bmp: Bitmap image is not valid: not a picture format this program reads\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("shapetrace: good.bmp: 40x30, "), std::string::npos) << run.Err;
    EXPECT_EQ(Files(work_ / "out"), (std::set<std::string>{"good.svg", "good.png", "good.json"}));
    EXPECT_EQ(ParseJson(ReadFile(work_ / "out/good.json")).Width, 40);
    // The batch ends with one line of totals.
    EXPECT_TRUE(std::regex_search(run.Err, std::regex("\n"
                                                      "shapetrace: 3 pictures: 1 analysed, 2 failed, [0-9]+\\.[0-9]{2} s\n$")))
        << run.Err;

    // All good: exit status 0; --quiet leaves out the totals too.
    WriteFile(work_ / "again.bmp", Bmp24(FixturePicture()));
    const TRun good = Tool({"good.bmp", "again.bmp", "--out-dir", "out"});
    EXPECT_EQ(good.Code, 0);
    EXPECT_NE(good.Err.find("shapetrace: 2 pictures: 2 analysed, 0 failed, "), std::string::npos) << good.Err;
    const TRun quiet = Tool({"-q", "good.bmp", "again.bmp", "--out-dir", "out"});
    EXPECT_EQ(quiet.Code, 0);
    EXPECT_EQ(quiet.Err, "");
}

TEST_F(CliTest, APictureThatFailsLeavesNoOutputBehind) {
    const std::string picture = Bmp24(FixturePicture());
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const std::string invalid = "shapetrace: bad.bmp: Bitmap image is not valid";
    const std::vector<Case> cases = {
        {"truncated", picture.substr(0, picture.size() / 2), invalid + ": the data ends before the picture does"},
        {"absurd size", BmpHeader(100000, 100000) + std::string(64, '\0'),
         invalid + ": the picture is 100000x100000 (10000000000 pixels), over the limit of 100000000 pixels"},
        {"few bytes, many pixels", BmpHeader(5000, 5000) + std::string(64, '\0'),
         invalid + ": 118 bytes cannot hold a picture of 5000x5000 pixels"},
        {"empty", "", invalid + ": not a picture format this program reads"},
        {"text", "hello\n", invalid + ": not a picture format this program reads"},
        {"header only", picture.substr(0, 30), invalid + ": the file ends inside the 40-byte info header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(work_ / "bad.bmp", c.bytes);
        const TRun run = Tool({"bad.bmp", "-o", "r.json", "-o", "r.svg", "-o", "r.dxf", "-o", "r.png", "-o", "r.bmp"});
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Err, c.message + "\n");
        EXPECT_EQ(Files(), std::set<std::string>{"bad.bmp"});
        for (const std::string& name : Files())
            if (name != "bad.bmp") fs::remove(work_ / name);
    }
    // The content, not the name, picks the reader: a PNG named .bmp is analysed.
    ASSERT_TRUE(BitmapToImage(FixturePicture()).save(QString::fromStdString((work_ / "png.bmp").string()), "png"));
    const TRun png = Tool({"png.bmp", "-o", "r.json"});
    EXPECT_EQ(png.Code, 0) << png.Err;
    EXPECT_EQ(ParseJson(ReadFile(work_ / "r.json")).Width, 40);
    fs::remove(work_ / "r.json");

    fs::create_directory(work_ / "folder.bmp");
    const std::vector<std::pair<std::string, std::string>> unopenable = {
        {"nowhere.bmp", "No such file or directory"},
        {"folder.bmp", "Is a directory"},
    };
    for (const auto& [name, reason] : unopenable) {
        const TRun run = Tool({name, "-o", "r.json"});
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Err, "shapetrace: " + name + ": Cannot open file: " + reason + "\n");
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"bad.bmp", "png.bmp", "folder.bmp"}));
}

// Every output is checked before the picture is analysed: one that cannot
// be written fails the run at once, and no other output is written.
TEST_F(CliTest, AnOutputThatCannotBeWrittenTakesTheOthersWithIt) {
    WriteFile(work_ / "fig.bmp", Bmp24(FixturePicture()));
    fs::create_directories(work_ / "d/r.png");
    fs::create_directories(work_ / "locked");
    fs::permissions(work_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0;  // root writes into any folder
    struct Case {
        std::string target, reason;
    };
    const std::vector<Case> cases = {
        {"no-such-dir/r.svg", "No such file or directory"},
        {"no-such-dir/r.png", "No such file or directory"},
        {"d/r.png", "Is a directory"},
        {"fig.bmp/r.json", "Not a directory"},
        {std::string(256, 'n') + ".svg", "File name too long"},
        {"locked/r.json", root ? "" : "Permission denied"},
    };
    for (const Case& c : cases) {
        if (c.reason.empty()) continue;
        SCOPED_TRACE(c.target);
        const TRun run = Tool({"fig.bmp", "-o", "d/r.json", "-o", "r.bmp", "-o", c.target});
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Err, "shapetrace: " + c.target + ": Cannot open file: " + c.reason + "\n");
        EXPECT_EQ(Files(), (std::set<std::string>{"fig.bmp", "d", "locked"}));
        EXPECT_EQ(Files(work_ / "d"), std::set<std::string>{"r.png"});
    }
    // Writing over the picture would lose it.
    const std::string before = ReadFile(work_ / "fig.bmp");
    const TRun over = Tool({"fig.bmp", "-o", "./fig.bmp"});
    EXPECT_EQ(over.Code, 1);
    EXPECT_EQ(over.Err, "shapetrace: ./fig.bmp: Cannot open file: it is the picture itself, which would be lost\n");
    EXPECT_EQ(ReadFile(work_ / "fig.bmp"), before);
}

// An output of one picture that is another picture of the batch (by a
// symbolic or a hard link) would replace it before it is read: the batch is
// refused before anything is written.
TEST_F(CliTest, BatchOutputsThatAreOtherPicturesOfTheBatchAreRefused) {
    fs::create_directories(work_ / "od");
    fs::create_directories(work_ / "e");
    WriteFile(work_ / "od/a.bmp", Bmp24(FixturePicture()));
    WriteFile(work_ / "b.bmp", Bmp24(FixturePicture()));
    ASSERT_EQ(Tool({"-q", "b.bmp", "-o", "od/a.png"}).Code, 0);
    const std::string picture = ReadFile(work_ / "od/a.png");
    struct Case {
        const char* what;
        std::function<void()> link;
        std::string other;  // the picture that would be overwritten
    };
    const std::vector<Case> cases = {
        {"symbolic link to an output", [&] { fs::create_symlink("../od/a.png", work_ / "e/b.png"); }, "e/b.png"},
        {"hard link to an output", [&] { fs::create_hard_link(work_ / "od/a.png", work_ / "e/b.png"); }, "e/b.png"},
        {"output a symbolic link to the picture",
         [&] {
             fs::rename(work_ / "od/a.png", work_ / "e/b.png");
             fs::create_symlink("../e/b.png", work_ / "od/a.png");
         },
         "e/b.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(work_ / "e/b.png");
        fs::remove(work_ / "od/a.png");
        WriteFile(work_ / "od/a.png", picture);
        c.link();
        const TRun run = Tool({"od/a.bmp", c.other, "--out-dir", "od", "--format", "png,json"});
        EXPECT_EQ(run.Code, 2);
        EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')),
                  "shapetrace: 'od/a.bmp' would write od/a.png over the picture '" + c.other + "'");
        EXPECT_EQ(ReadFile(work_ / c.other), picture);
        EXPECT_EQ(Files(work_ / "od"), (std::set<std::string>{"a.bmp", "a.png"}));
    }
}

// What a picture's size rules out is known before the analysis; the other
// formats of such a picture are written as usual.
TEST_F(CliTest, PicturesSomeFormatsCannotHoldAreRefusedForThoseFormatsOnly) {
    WriteFile(work_ / "empty.bmp", BmpHeader(0, 16));
    WriteFile(work_ / "wide.bmp", Bmp24(TBitmap(1'000'001, 1)));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty.bmp", "a picture with no pixels cannot be written as PNG"},
        {"wide.bmp", "a picture of 1000001x1 pixels cannot be written as PNG (at most 1000000 pixels a side)"},
    };
    for (const auto& [picture, reason] : cases) {
        SCOPED_TRACE(picture);
        const TRun png = Tool({"-q", picture, "-o", "r.json", "-o", "r.png"});
        EXPECT_EQ(png.Code, 1);
        EXPECT_EQ(png.Err, "shapetrace: r.png: " + reason + "\n");
        EXPECT_FALSE(fs::exists(work_ / "r.json"));
    }
    const TRun rest = Tool({"-q", "empty.bmp", "-o", "r.json", "-o", "r.svg", "-o", "r.dxf", "-o", "r.bmp"});
    EXPECT_EQ(rest.Code, 0) << rest.Err;
    EXPECT_EQ(ParseJson(ReadFile(work_ / "r.json")).Height, 16);
    EXPECT_EQ(Files(), (std::set<std::string>{"empty.bmp", "wide.bmp", "r.json", "r.svg", "r.dxf", "r.bmp"}));
}

// Names are bytes: not UTF-8, or as long as the file system allows.
TEST_F(CliTest, OddAndLongNamesAreUsedAsGiven) {
    const std::string odd = "p\xfe\xff.bmp", oddOut = "r\xff.json", longOut = std::string(250, 'l') + ".json";
    WriteFile(work_ / odd, Bmp24(FixturePicture()));
    const TRun run = Tool({"-q", odd, "-o", oddOut, "-o", longOut});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(Files(), (std::set<std::string>{odd, oddOut, longOut}));
    EXPECT_EQ(ReadFile(work_ / oddOut), ReadFile(work_ / longOut));
}

// Past a file size limit (as on a full disk or over a quota) the write
// fails, the run fails, and nothing is left.
TEST_F(CliTest, AFailedWriteFailsTheRunAndLeavesNothing) {
    WriteFile(work_ / "fig.bmp", Bmp24(FixturePicture()));  // its BMP result is 3,654 bytes
    const TRun run = Shell("ulimit -f 2 && " + Quote(SHAPETRACE_EXE) + " -q fig.bmp -o r.json -o r.bmp");
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "shapetrace: r.bmp: Cannot open file: File too large\n");
    EXPECT_EQ(Files(), std::set<std::string>{"fig.bmp"});
}

// A signal during the run ends it with all of its outputs or none, and no
// temporary file: signals that arrive while outputs are committed wait
// for the commit. The delays spread over the length of a whole run.
TEST_F(CliTest, SignalsLeaveAllOutputsOrNone) {
    WriteFile(work_ / "fig.bmp", Bmp24(shapetrace::synthetic::LineArt(320, 240, 7)));
    const std::string command = Quote(SHAPETRACE_EXE) + " -q fig.bmp -o r.json -o r.svg -o r.dxf -o r.png -o r.bmp";
    const std::set<std::string> none = {"fig.bmp"};
    const std::set<std::string> all = {"fig.bmp", "r.json", "r.svg", "r.dxf", "r.png", "r.bmp"};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Shell(command).Code, 0);
    const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(Files(), all);
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        for (int step = 1; step <= 12; ++step) {
            for (const std::string& name : Files())
                if (name != "fig.bmp") fs::remove(work_ / name);
            const double delay = runSeconds * step / 10;
            const TRun run = Shell("timeout -s " + std::string(signal) + " " + std::to_string(delay) + " " + command);
            const std::set<std::string> files = Files();
            EXPECT_TRUE(files == none || files == all)
                << signal << " after " << delay << " s: " << files.size() << " files, exit " << run.Code;
        }
    }
}

// A user id for a run of its own: no account has it and no process runs
// under it (every id of /proc/PID/status's Uid: and Gid: lines counts).
std::optional<uint32_t> UnusedUserId() {
    std::set<uint32_t> used;
    std::ifstream passwd("/etc/passwd");
    for (std::string line; std::getline(passwd, line);) {
        std::istringstream fields(line);
        std::string name, password, uid;
        if (std::getline(fields, name, ':') && std::getline(fields, password, ':') && std::getline(fields, uid, ':'))
            used.insert(static_cast<uint32_t>(std::strtoul(uid.c_str(), nullptr, 10)));
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Uid:", 0) != 0 && line.rfind("Gid:", 0) != 0) continue;
            std::istringstream ids(line.substr(4));
            for (uint32_t id; ids >> id;) used.insert(id);
        }
    }
    // High ids, away from those that systems hand out.
    for (uint32_t id = 3'000'000'000u + static_cast<uint32_t>(::getpid()) % 1000u; id < 3'000'100'000u; ++id)
        if (!used.contains(id)) return id;
    return std::nullopt;
}

// With fewer threads allowed than the worker pool and the pair searches'
// spare pool want (ulimit -u counts threads), the run goes on with the
// threads that started, down to none, and gives the same result.
TEST_F(CliTest, ThreadsThatCannotStartLeaveTheWorkToThoseThatDid) {
    // The limit counts every process of the user: the tool runs under a
    // user id that nothing else has, from a copy in this test's own folder
    // (the build folder may lie where that user cannot reach).
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the tool under a user id of its own";
    if (Shell("command -v setpriv").Code != 0) GTEST_SKIP() << "setpriv (util-linux) not found";
    const std::optional<uint32_t> uid = UnusedUserId();
    if (!uid) GTEST_SKIP() << "no unused user id found";
    const std::string asUser = "setpriv --reuid=" + std::to_string(*uid) + " --regid=" + std::to_string(*uid) +
                               " --clear-groups ";
    const fs::path tool = root_ / "shapetrace";
    fs::copy_file(SHAPETRACE_EXE, tool);
    for (const fs::path& p : {root_, work_}) fs::permissions(p, fs::perms::all);
    WriteFile(work_ / "scan.bmp", Bmp24(shapetrace::synthetic::TextScan(160, 120, 3)));
    fs::permissions(work_ / "scan.bmp", fs::perms::all);
    if (Shell(asUser + "test -x " + Quote(tool.string()) + " -a -r scan.bmp").Code != 0)
        GTEST_SKIP() << "user " << *uid << " cannot reach " << tool << " (a folder above it is private)";

    const TRun free = Tool({"-q", "scan.bmp", "-o", "-", "--format", "json"});
    ASSERT_EQ(free.Code, 0) << free.Err;
    for (const int threads : {1, 2, 3}) {
        const TRun run = Shell(asUser + "bash -c " +
                               // LeakSanitizer's exit check needs a thread of its own.
                               Quote("ulimit -u " + std::to_string(threads) + " && ASAN_OPTIONS=detect_leaks=0 exec " +
                                     Quote(tool.string()) + " -q scan.bmp -o - --format json"));
        EXPECT_EQ(run.Code, 0) << threads << ": " << run.Err;
        EXPECT_EQ(run.Err, "") << threads;
        EXPECT_TRUE(run.Out == free.Out) << threads << ": another result";
    }
}

// What the decoders say is shown only with --verbose, as one line.
TEST_F(CliTest, DecoderMessagesOnlyWithVerboseAsOneLine) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        BitmapToImage(FixturePicture()).save(&buffer, "png");
    }
    png[20] = static_cast<char>(png[20] ^ 0x40);  // a wrong IHDR checksum
    WriteFile(work_ / "bad.png", png.toStdString());
    const TRun quiet = Tool({"bad.png", "-o", "r.json"});
    EXPECT_EQ(quiet.Code, 1);
    // The refusal gives the decoder's reason, on its one line.
    EXPECT_EQ(quiet.Err, "shapetrace: bad.png: Bitmap image is not valid: libpng error: IHDR: CRC error\n");
    const TRun verbose = Tool({"--verbose", "bad.png", "-o", "r.json"});
    EXPECT_EQ(verbose.Code, 1);
    EXPECT_TRUE(std::regex_match(verbose.Err, std::regex("shapetrace: bad\\.png: the decoder says: [^\n]+\n"
                                                         "shapetrace: bad\\.png: Bitmap image is not valid: [^\n]+\n")))
        << verbose.Err;
}

// Short dashes 4 rows apart: one region of 13,333 stroke ends, whose
// every-pair search takes many seconds.
TBitmap Dashes() {
    TBitmap picture(400, 400);
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 400; ++x) picture.SetPixel(x, y, y % 4 == 0 && x % 6 < 3 ? clBlack : clWhite);
    return picture;
}

TEST_F(CliTest, TimeLimitEndsTheRunWithNothingWritten) {
    WriteFile(work_ / "dashes.bmp", Bmp24(Dashes()));
    const auto start = std::chrono::steady_clock::now();
    const TRun run = Tool({"--time-limit", "0.3", "dashes.bmp", "-o", "r.json", "-o", "r.png"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "shapetrace: dashes.bmp: stopped after the time limit of 0.3 s\n");
    EXPECT_EQ(Files(), std::set<std::string>{"dashes.bmp"});
}

// On a terminal a long every-pair search is announced once, with the way
// out; never with --quiet, nor with local pairing.
TEST_F(CliTest, ALongPairSearchIsAnnouncedOnATerminal) {
    WriteFile(work_ / "dashes.bmp", Bmp24(Dashes()));
    const std::string picture = (work_ / "dashes.bmp").string(), output = (work_ / "r.json").string();
    const std::string hint = "shapetrace: " + picture +
                             ": region 1 has 13333 points to pair, each with every other: this takes long "
                             "(--pairing local or --mode clean is much faster)\n";
    // The stderr of a run stopped after `seconds`.
    const auto run = [&](const std::string& seconds, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--time-limit", seconds, picture, "-o", output};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        RunCli(args, out, err, true);
        return err.str();
    };
    // The search starts after the strokes are traced, which takes longer
    // on a loaded machine or under the sanitizers: a run that stopped before
    // it is given more time.
    std::string text;
    for (const char* seconds : {"0.3", "2", "10"}) {
        text = run(seconds, {});
        if (text.find(hint) != std::string::npos || text.find("pair search") != std::string::npos) break;
    }
    EXPECT_NE(text.find(hint), std::string::npos) << text;
    EXPECT_EQ(text.find(hint), text.rfind(hint)) << "announced more than once";
    for (const std::vector<std::string>& quiet : {std::vector<std::string>{"--quiet"},
                                                  std::vector<std::string>{"--pairing", "local"}})
        EXPECT_EQ(run("0.3", quiet).find("points to pair"), std::string::npos) << quiet.front();
}

// Runs the tool in work/ with standard output a pipe nobody reads any more;
// returns its exit status (128 + the signal that ended it) and its errors.
TRun ToolIntoClosedPipe(const fs::path& work, const fs::path& capture, const std::vector<std::string>& args) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    ::close(pipeEnds[0]);
    const std::string err = (capture / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv = {SHAPETRACE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const fs::path here = fs::current_path();
    fs::current_path(work);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, SHAPETRACE_EXE, &actions, nullptr, pointers.data(), environ);
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    TRun run;
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) return run;
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.Err = ReadFile(err);
    return run;
}

TEST_F(CliTest, AClosedPipeIsReportedNotASilentSignal) {
    WriteFile(work_ / "fig.bmp", Bmp24(FixturePicture()));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-q", "fig.bmp", "-o", "-", "--format", "json"}, "shapetrace: fig.bmp: cannot write to standard output\n"},
        {{"--help"}, "shapetrace: cannot write to standard output\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const TRun run = ToolIntoClosedPipe(work_, root_, c.args);
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Err, c.err);
    }
}

// A file name is printed with its control characters escaped: a newline in
// it cannot forge a second line of the tool's output.
TEST_F(CliTest, ControlCharactersInNamesAreEscaped) {
    const std::string forged = "a\nshapetrace: b.bmp: 40x30, 0 regions";
    // U+009B, the control sequence introducer of C1, in UTF-8.
    const std::string csi = "c\xc2\x9b" "2J.bmp";
    WriteFile(work_ / forged, Bmp24(FixturePicture()));
    WriteFile(work_ / "bad\x1b[2J\r.bmp", "not a picture");
    WriteFile(work_ / csi, "not a picture either");
    const TRun run = Tool({forged, "bad\x1b[2J\r.bmp", csi, "--out-dir", "out"});
    EXPECT_EQ(run.Code, 1);
    const std::string err = run.Err;
    // One line per picture and the batch's totals.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
    EXPECT_NE(err.find("shapetrace: a\\nshapetrace: b.bmp: 40x30, 0 regions: 40x30, "), std::string::npos) << err;
    EXPECT_NE(err.find("shapetrace: bad\\x1b[2J\\r.bmp: Bitmap image is not valid"), std::string::npos) << err;
    EXPECT_NE(err.find("shapetrace: c\\u009b2J.bmp: Bitmap image is not valid"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(err.find("\xc2\x9b"), std::string::npos) << err;
}

// Temporaries a killed run left in an output folder are removed by the
// next run that writes there.
TEST_F(CliTest, ARunRemovesTheTemporariesOfAKilledOne) {
    WriteFile(work_ / "fig.bmp", Bmp24(FixturePicture()));
    fs::create_directories(work_ / "out");
    for (const fs::path& stale : {work_ / ".shapetrace-0123456789ab.tmp", work_ / "out/.shapetrace-00000000beef.tmp"}) {
        WriteFile(stale, "partial");
        const time_t past = ::time(nullptr) - 3600;
        const timeval times[2] = {{past, 0}, {past, 0}};
        ASSERT_EQ(::utimes(stale.c_str(), times), 0);
    }
    ASSERT_EQ(Tool({"-q", "fig.bmp", "-o", "r.json", "-o", "out/r.svg"}).Code, 0);
    EXPECT_EQ(Files(), (std::set<std::string>{"fig.bmp", "r.json", "out"}));
    EXPECT_EQ(Files(work_ / "out"), std::set<std::string>{"r.svg"});
}

TEST_F(CliTest, PixelLimitIsAnOptionNamingSizeAndLimit) {
    WriteFile(work_ / "fig.bmp", Bmp24(FixturePicture()));
    const TRun run = Tool({"--max-pixels", "1199", "fig.bmp", "-o", "r.json"});
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err,
              "shapetrace: fig.bmp: Bitmap image is not valid: the picture is 40x30 (1200 pixels), over the limit of "
              "1199 pixels\n");
    EXPECT_EQ(Tool({"-q", "--max-pixels=1200", "fig.bmp", "-o", "r.json"}).Code, 0);
}

// The default pixel limit follows the cost of the analysis that runs: a
// 10000 x 10000 checkerboard of single pixels, a PNG of a few kilobytes that
// the clean analysis would need over 100 GB for, is refused from its header,
// while the standard analysis, which needs far less, takes a large picture
// the clean one refuses. The address space is limited (16 GB) so that the
// budget is the same on every machine.
// g++ says it builds with AddressSanitizer by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(CliTest, TheDefaultPixelLimitKnowsTheCleanAnalysis) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a limited address space";
    QImage board(10000, 10000, QImage::Format_Mono);
    board.setColor(0, qRgb(0, 0, 0));
    board.setColor(1, qRgb(255, 255, 255));
    for (int y = 0; y < board.height(); ++y) {
        uchar* line = board.scanLine(y);
        std::fill(line, line + board.bytesPerLine(), static_cast<uchar>(y % 2 ? 0x55 : 0xAA));
    }
    ASSERT_TRUE(board.save(QString::fromStdString((work_ / "board.png").string()), "PNG"));
    QImage white(3000, 3000, QImage::Format_Mono);
    white.setColor(0, qRgb(0, 0, 0));
    white.setColor(1, qRgb(255, 255, 255));
    white.fill(1);
    ASSERT_TRUE(white.save(QString::fromStdString((work_ / "white.png").string()), "PNG"));
    // In 16 GB of address space the clean analysis refuses the large
    // checkerboard from its header; in 2.5 GB (one thread) a 3000 x 3000
    // picture still fits the standard analysis but no longer the clean one.
    const std::string large = "ulimit -v 16000000 && " + Quote(SHAPETRACE_EXE) + " -q ";
    const std::string small = "ulimit -v 2500000 && " + Quote(SHAPETRACE_EXE) + " -q --threads 1 ";
    const struct {
        std::string command;
        int code;
        std::string err;
    } cases[] = {
        {large + "--mode clean board.png -o r.json", 1,
         "shapetrace: board.png: Bitmap image is not valid: the picture is 10000x10000 (100000000 pixels), over the "
         "limit of "},
        {large + "--mode clean white.png -o r.json", 0, ""},
        {large + "white.png -o r.json", 0, ""},
        {small + "--mode clean white.png -o r.json", 1,
         "shapetrace: white.png: Bitmap image is not valid: the picture is 3000x3000 (9000000 pixels), over the limit "
         "of "},
        {small + "white.png -o r.json", 0, ""},
    };
    for (const auto& c : cases) {
        const TRun run = Shell(c.command);
        EXPECT_EQ(run.Code, c.code) << c.command << ": " << run.Err;
        EXPECT_EQ(run.Err.substr(0, c.err.size()), c.err) << c.command;
        EXPECT_EQ(fs::exists(work_ / "r.json"), c.code == 0) << c.command;
        fs::remove(work_ / "r.json");
    }
}

// In an address space too small for its threads and buffers, a clean run
// of a busy picture fails with a reason or gets through, at every size of
// the space; it never ends the process from a thread of its own.
TEST_F(CliTest, ACleanRunInASmallAddressSpaceFailsWithAReason) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a limited address space";
    QImage board(1500, 1500, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x) board.setPixel(x, y, (x / 3 + y / 3) % 2 ? 0xFF000000u : 0xFFFFFFFFu);
    ASSERT_TRUE(board.save(QString::fromStdString((work_ / "board.png").string()), "PNG"));
    for (const int megabytes : {250, 300, 350, 400, 500}) {
        const TRun run = Shell("ulimit -v " + std::to_string(megabytes * 1024) + " && " + Quote(SHAPETRACE_EXE) +
                               " -q --mode clean --max-pixels 100000000 board.png -o r.json");
        SCOPED_TRACE(megabytes);
        if (run.Code == 0) continue;
        EXPECT_EQ(run.Code, 1) << run.Err;
        EXPECT_EQ(run.Err, "shapetrace: board.png: Out of memory\n");
        EXPECT_FALSE(fs::exists(work_ / "r.json"));
    }
}

TEST_F(CliTest, WrongCommandLinesExitWithStatus2AndUsage) {
    WriteFile(work_ / "a.bmp", Bmp24(FixturePicture()));
    fs::create_directories(work_ / "sub");
    WriteFile(work_ / "sub/a.bmp", Bmp24(FixturePicture()));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.bmp", "-o", "r.txt"},
        {"a.bmp", "--bogus"},
        {"a.bmp", "sub/a.bmp", "--out-dir", "out"},
        {"a.bmp", "-o", "-", "--format", "png"},
        {"a.bmp"},
    };
    for (const auto& args : cases) {
        const TRun run = Tool(args);
        EXPECT_EQ(run.Code, 2) << run.Err;
        EXPECT_EQ(run.Err.rfind("shapetrace: ", 0), 0u) << run.Err;
        EXPECT_EQ(run.Err.find('\n'), run.Err.find("\nUsage: shapetrace")) << run.Err;  // one line, then usage
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(Files(), (std::set<std::string>{"a.bmp", "sub"}));
    }
}

TEST_F(CliTest, HelpListsPictureFormatsAndVersionIsTheProjects) {
    const TRun help = Tool({"--help"});
    EXPECT_EQ(help.Code, 0);
    for (const char* word : {"Usage: shapetrace", "--out-dir", "--format", "--quiet", "bmp", "png", "jpeg", "gif", "tiff"})
        EXPECT_NE(help.Out.find(word), std::string::npos) << word;
    const TRun version = Tool({"--version"});
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Out, std::string("shapetrace ") + SHAPETRACE_PROJECT_VERSION + "\n");
    // The manual page, read from the source tree, names the same version.
    const std::string man = ReadFile(SHAPETRACE_MAN_PAGE);
    EXPECT_EQ(man.substr(0, man.find('\n')),
              std::string(".TH SHAPETRACE 1 \"\" \"shapetrace ") + SHAPETRACE_PROJECT_VERSION + "\" \"User Commands\"");
}

// Each option of the manual page is a paragraph of its own: its tag line
// follows a .TP (without one, the option runs into the text above it).
TEST(ManualPage, EveryOptionStartsATaggedParagraph) {
    std::istringstream man(ReadFile(SHAPETRACE_MAN_PAGE));
    const std::regex tag(R"(^\.BI \\-\\-|^\.BR \\-[A-Za-z] ", ")");
    std::string line, previous;
    bool options = false;
    int tags = 0;
    while (std::getline(man, line)) {
        if (line.rfind(".SH", 0) == 0) options = line == ".SH OPTIONS";
        if (options && std::regex_search(line, tag)) {
            ++tags;
            EXPECT_EQ(previous, ".TP") << line;
        }
        previous = line;
    }
    EXPECT_GE(tags, 10);
}

TEST_F(CliTest, QuietSaysNothingOnSuccess) {
    WriteFile(work_ / "fig.bmp", Bmp24(FixturePicture()));
    const TRun run = Tool({"--quiet", "fig.bmp", "-o", "r.json"});
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_TRUE(fs::exists(work_ / "r.json"));
}

}  // namespace
}  // namespace shapetrace::cli

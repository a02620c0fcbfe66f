// The writers on the clean mode's sub-pixel kinds (ellipses, arcs, rounded
// boxes, curves, polylines) and on picture colours: the exact JSON text, the
// SVG element and its geometry (valid for xmllint), the DXF entity as ezdxf
// reads it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "shapetrace/BitmapIO.h"
#include "shapetrace/Export.h"
#include "shapetrace/Render.h"
#include "shapetrace/ShapeKinds.h"

namespace shapetrace {
namespace {

// Checks the text and files the exporters write for single shapes and small drawings. A table
// pairs a shape with its expected JSON, SVG and the line a Python script prints after reading the
// DXF back; AnalysisOf wraps such shapes in a 20 by 20 analysis, which is what the exporters take.
// JSON and SVG text is searched in memory, while for xmllint and the DXF reader a fixture writes
// the bytes to a scratch folder, runs the command and returns its output and status. Further tests
// cover layers, line types, picture colours and records holding NaN or infinity.
struct KindCase {
    const char* name;
    TDrawnShape shape;
    const char* json;  // the shape's line without "region" and "kind"
    const char* kind;  // its "kind"
    const char* svg;   // the element, up to its stroke
    const char* dxf;   // ezdxf's line of the entity (read_dxf.py)
};

// Turns a braced list into a vector, so that a table row can spell a chain of any length in one
// expression, down to the two points of the broken curve.
std::vector<TPointF> Points(std::initializer_list<TPointF> points) { return points; }

// The expected numbers assume the 20 by 20 picture of AnalysisOf. SVG moves these sub-pixel kinds
// by half a pixel, so the centre 10.5, 8 becomes 11, 8.5. DXF counts y upwards, so y 8 becomes 20
// - 8 = 12. The first ellipse's major axis is 6 long at 30 degrees: 6 cos 30 = 5.1962 and 6 sin 30
// = 3, negated by the flip, with the axis ratio 3 / 6 = 0.5.
const std::vector<KindCase>& Cases() {
    // Three more derivations. The arc from 0 to 90 is mirrored into 360 - 90 = 270 up to 0. A
    // rounded corner is a bulge of tan(90 / 4) = 0.4142 in size, negative because the outline runs
    // clockwise. A curve needs 3n + 1 points: seven make two cubic pieces, with 7 + 3 + 1 = 11
    // knots, while two points fit no piece and come out as a straight polyline.
    static const std::vector<KindCase> cases = {
        {"ellipse", {TShapeKind::Ellipse, 1, TEllipse{10.5f, 8, 6, 3, 30}},
         "\"center\": [10.5, 8], \"axes\": [6, 3], \"angle\": 30", "ellipse",
         "<ellipse cx=\"11\" cy=\"8.5\" rx=\"6\" ry=\"3\" transform=\"rotate(30 11 8.5)\"",
         "ELLIPSE ELLIPSES 10.5000 12.0000 5.1962 -3.0000 0.5000"},
        // A tall ellipse: DXF wants the longer axis as the major one.
        {"tall ellipse", {TShapeKind::Ellipse, 1, TEllipse{5, 5, 2, 4, 0}},
         "\"center\": [5, 5], \"axes\": [2, 4], \"angle\": 0", "ellipse", "<ellipse cx=\"5.5\" cy=\"5.5\" rx=\"2\" ry=\"4\"",
         "ELLIPSE ELLIPSES 5.0000 15.0000 0.0000 -4.0000 0.5000"},
        // Picture angles grow clockwise as seen, DXF's counterclockwise.
        {"arc", {TShapeKind::Arc, 1, TArc{10, 10, 5, 0, 90}},
         "\"center\": [10, 10], \"radius\": 5, \"angles\": [0, 90]", "arc",
         "<path d=\"M 15.5,10.5 A 5,5 0 0,1 10.5,15.5\"", "ARC ARCS 10.0000 10.0000 5.0000 270.0000 0.0000"},
        {"large arc", {TShapeKind::Arc, 1, TArc{10, 10, 4, 90, 360}},
         "\"center\": [10, 10], \"radius\": 4, \"angles\": [90, 360]", "arc",
         "<path d=\"M 10.5,14.5 A 4,4 0 1,1 14.5,10.5\"", "ARC ARCS 10.0000 10.0000 4.0000 0.0000 270.0000"},
        {"rounded box", {TShapeKind::Quad, 2, TRoundedQuad{{2, 2, 12, 2, 12, 8, 2, 8}, 2}},
         "\"points\": [[2, 2], [12, 2], [12, 8], [2, 8]], \"radius\": 2", "quad",
         "<rect x=\"2.5\" y=\"2.5\" width=\"10\" height=\"6\" rx=\"2\"",
         "LWPOLYLINE QUADS 1 2.0000 16.0000 -0.4142 4.0000 18.0000 0.0000 10.0000 18.0000 -0.4142 12.0000 16.0000 "
         "0.0000 12.0000 14.0000 -0.4142 10.0000 12.0000 0.0000 4.0000 12.0000 -0.4142 2.0000 14.0000 0.0000"},
        // Without a radius a rounded box is written as the plain quad.
        {"box without radius", {TShapeKind::Quad, 2, TRoundedQuad{{2, 2, 12, 2, 12, 8, 2, 8}, 0}},
         "\"points\": [[2, 2], [12, 2], [12, 8], [2, 8]]", "quad", "<polygon points=\"2.5,2.5 12.5,2.5 12.5,8.5 2.5,8.5\"",
         "LWPOLYLINE QUADS 1 2.0000 18.0000 0.0000 12.0000 18.0000 0.0000 12.0000 12.0000 0.0000 2.0000 12.0000 0.0000"},
        {"curve", {TShapeKind::Curve, 3, TCurve{Points({{0, 0}, {3, 0}, {6, 3}, {6, 6}, {6, 9}, {9, 12}, {12.25f, 12}})}},
         "\"points\": [[0, 0], [3, 0], [6, 3], [6, 6], [6, 9], [9, 12], [12.25, 12]]", "curve",
         "<path d=\"M 0.5,0.5 C 3.5,0.5 6.5,3.5 6.5,6.5 C 6.5,9.5 9.5,12.5 12.75,12.5\"",
         "SPLINE CURVES 3 closed=0 knots 0.0000 0.0000 0.0000 0.0000 1.0000 1.0000 1.0000 2.0000 2.0000 2.0000 "
         "2.0000 points 0.0000 20.0000 3.0000 20.0000 6.0000 17.0000 6.0000 14.0000 6.0000 11.0000 9.0000 8.0000 "
         "12.2500 8.0000"},
        // A chain of the wrong length keeps its points, joined straight.
        {"broken curve", {TShapeKind::Curve, 3, TCurve{Points({{1, 1}, {4, 2}})}}, "\"points\": [[1, 1], [4, 2]]",
         "curve", "<path d=\"M 1.5,1.5 L 4.5,2.5\"", "LWPOLYLINE CURVES 0 1.0000 19.0000 0.0000 4.0000 18.0000 0.0000"},
        {"polyline", {TShapeKind::Polyline, 1, TPolyline{Points({{1, 1}, {5, 1}, {5, 4.5f}}), false}},
         "\"points\": [[1, 1], [5, 1], [5, 4.5]], \"closed\": false", "polyline",
         "<polyline points=\"1.5,1.5 5.5,1.5 5.5,5\"",
         "LWPOLYLINE POLYLINES 0 1.0000 19.0000 0.0000 5.0000 19.0000 0.0000 5.0000 15.5000 0.0000"},
        {"closed polyline", {TShapeKind::Polyline, 1, TPolyline{Points({{1, 1}, {5, 1}, {5, 4}}), true}},
         "\"points\": [[1, 1], [5, 1], [5, 4]], \"closed\": true", "polyline", "<polygon points=\"1.5,1.5 5.5,1.5 5.5,4.5\"",
         "LWPOLYLINE POLYLINES 1 1.0000 19.0000 0.0000 5.0000 19.0000 0.0000 5.0000 16.0000 0.0000"},
        // Words are escaped for JSON, XML and MTEXT; the DXF box is followed
        // by the words as MTEXT filling it.
        {"text", {TShapeKind::Text, 1, TText{{2, 2, 12, 2, 12, 6, 2, 6}, {"a\"b", "<c>&{\\}"}}},
         "\"points\": [[2, 2], [12, 2], [12, 6], [2, 6]], \"words\": [\"a\\\"b\", \"<c>&{\\\\}\"]", "text",
         "<polygon points=\"2.5,2.5 12.5,2.5 12.5,6.5 2.5,6.5\"",
         "MTEXT TEXT 2.0000 18.0000 4.0000 10.0000 a\"b <c>&\\{\\\\\\}"},
        {"text without words", {TShapeKind::Text, 1, TText{{2, 2, 12, 2, 12, 6, 2, 6}, {}}},
         "\"points\": [[2, 2], [12, 2], [12, 6], [2, 6]]", "text",
         "<polygon points=\"2.5,2.5 12.5,2.5 12.5,6.5 2.5,6.5\"",
         "LWPOLYLINE TEXT 1 2.0000 18.0000 0.0000 12.0000 18.0000 0.0000 12.0000 14.0000 0.0000 2.0000 14.0000 0.0000"},
        {"dashed line", {TShapeKind::Line, 1, TSegment{1, 1, 9, 1}, true},
         "\"points\": [[1, 1], [9, 1]], \"dashed\": true", "line",
         "<line x1=\"1\" y1=\"1.5\" x2=\"9\" y2=\"1.5\" stroke-dasharray=\"6 4\"", "LINE LINES ltype=DASHED"},
    };
    return cases;
}

// Takes the shapes by value and moves them on, so the rows of the shared table stay intact for the
// next test. Colours is left at its default, and the tests that want picture colours set it
// themselves.
TAnalysis AnalysisOf(std::vector<TDrawnShape> shapes) {
    TAnalysis analysis;
    // The DXF expectations depend on this height, since y is written as 20 - y. Changing it means
    // recomputing the table's dxf lines.
    analysis.Width = analysis.Height = 20;
    analysis.Drawing = TBitmap(20, 20);
    // Region 1 has the distinct colour #123456, which the picture colour test looks for. Shapes of
    // regions 2, 3 and 7 have no entry here.
    analysis.Regions = {{0, 0, clWhite, 0, 100}, {1, 1, RGBColor(0x12, 0x34, 0x56), 0, 50}};
    for (TDrawnShape& shape : shapes) analysis.Shapes.Add(std::move(shape));
    return analysis;
}

// A scratch folder for the outside readers, removed afterwards.
class KindFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own (mkdtemp): tests run as parallel processes.
        std::string name = (std::filesystem::temp_directory_path() / "shapetrace_kinds_XXXXXX").string();
        // mkdtemp overwrites the six X in the string's own buffer, hence the writable data(). The
        // assertion leaves SetUp on failure, and googletest then skips the test body.
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        // Set after the folder exists, so dir_ stays empty when mkdtemp fails and TearDown has no
        // folder to remove.
        dir_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before another process opens it. Binary mode keeps the exporter's bytes
        // unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The command's standard output; its exit status in *code.
    static std::string Run(const std::string& command, int* code) {
        std::string out;
        // Error output is merged into the result, so a failed command's message can be shown in
        // the assertion. It also means that a warning on that stream becomes one of the lines the
        // DXF tests read.
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        // Without a pipe *code is left untouched. Callers start it at -1, so this case fails their
        // check for 0.
        if (!pipe) return out;
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        *code = pclose(pipe);
        // The status from pclose is in the form of wait, not the bare exit code: exit code 1
        // arrives as 256 on Linux. Comparing it with 0 is valid, comparing it with another exit
        // code is not.
        return out;
    }
    // Writes the drawing while the command is being put together, so the file is complete before
    // Run starts the reader. A second call in the same test overwrites a.dxf.
    std::string Dxf(const TAnalysis& analysis, int* code) {
        return Run(std::string(PYTHON3_EXE) + " " + READ_DXF_SCRIPT + " " + Write("a.dxf", ExportDxf(analysis)), code);
    }

    std::filesystem::path dir_;
};

// A final newline adds no empty entry: "a\nb\n" gives two lines. The tests rely on this when they
// take back() as the last entity printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(KindsJson, EachKindWritesItsGeometry) {
    for (const KindCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string json = ExportJson(AnalysisOf({c.shape}));
        // Rebuilds the whole object from the row, for example {"region": 2, "kind": "quad", ...}
        // for the rounded box, so an extra or missing key makes the search fail.
        const std::string line = "{\"region\": " + std::to_string(c.shape.Region) + ", \"kind\": \"" + c.kind +
                                 "\", " + c.json + "}";
        // The newlines on both sides pin the indent of four blanks and the absence of a comma
        // after the sole shape.
        EXPECT_NE(json.find("\n    " + line + "\n"), std::string::npos) << json;
    }
}

TEST(KindsSvg, EachKindIsOneElementInItsKindsColour) {
    for (const KindCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string svg = ExportSvg(AnalysisOf({c.shape}));
        const std::string element =
            std::string(c.svg) + " stroke=\"" + HexColor(KindInfo(c.shape.Kind).Pen) + "\"/>\n";
        // The match runs from the line's start to its closing "/>", so an attribute added before
        // or after the stroke is noticed as well. The expected colour comes from KindInfo, not
        // from the table, and follows a change of pen.
        EXPECT_NE(svg.find("\n" + element), std::string::npos) << svg;
    }
}

// Puts all rows into one drawing, because validity is a property of the whole document and not of
// a single element.
TEST_F(KindFiles, SvgOfEveryKindIsValid) {
    std::vector<TDrawnShape> all;
    for (const KindCase& c : Cases()) all.push_back(c.shape);
    int code = -1;
    const std::string path = Write("a.svg", ExportSvg(AnalysisOf(all)));
    // --valid checks the document against its DTD, and --nonet forbids fetching anything over the
    // network for that.
    const std::string out = Run("xmllint --noout --valid --nonet " + path, &code);
    EXPECT_EQ(code, 0) << "xmllint (libxml2-utils): " << out;
}

TEST_F(KindFiles, DxfOfEachKindReadsBack) {
    for (const KindCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        int code = -1;
        // One shape per drawing makes the last line the entity under test. Text with words gives a
        // box and then an MTEXT, so there the MTEXT is compared.
        const std::vector<std::string> lines = Lines(Dxf(AnalysisOf({c.shape}), &code));
        ASSERT_EQ(code, 0) << "ezdxf (python3-ezdxf)";
        // front() and back() are undefined on an empty vector, so the test has to stop here if the
        // script printed nothing.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "audit 0 0");
        EXPECT_EQ(lines.back(), c.dxf);
    }
}

// The later kinds' layers come with their shapes: drawings without them
// keep the layer table they always had.
TEST_F(KindFiles, DxfDeclaresTheLayersOfTheKindsUsed) {
    int code = -1;
    const std::vector<std::string> lines =
        Lines(Dxf(AnalysisOf({{TShapeKind::Ellipse, 1, TEllipse{5, 5, 3, 2, 0}}}), &code));
    ASSERT_EQ(code, 0);
    // Collects the layer lines in the order printed. The rfind call with position 0 is a test for
    // the prefix.
    std::vector<std::string> layers;
    for (const std::string& line : lines)
        if (line.rfind("LAYER ", 0) == 0 && line != "LAYER Defpoints 7") layers.push_back(line);  // ezdxf adds Defpoints
    // The drawing holds a single ellipse, yet the layers from 0 to CIRCLES are expected too: they
    // are declared without having shapes. ELLIPSES is the one added, and it comes last.
    EXPECT_EQ(layers, (std::vector<std::string>{"LAYER 0 7", "LAYER SEGMENTS 7", "LAYER LINES 5", "LAYER TRIANGLES 3",
                                                "LAYER QUADS 1", "LAYER CIRCLES 2", "LAYER ELLIPSES 6"}));
}

// The dashed line type comes with dashed shapes: drawings without them keep
// the line type table they always had.
TEST_F(KindFiles, DxfDeclaresTheDashedLineTypeWhereUsed) {
    TDrawnShape dashed{TShapeKind::Line, 1, TSegment{1, 1, 9, 1}};
    dashed.Dashed = true;
    const TDrawnShape solid{TShapeKind::Line, 1, TSegment{1, 5, 9, 5}};
    // Both directions are needed: the type must appear with a dashed shape and be absent without
    // one.
    for (const bool withDashes : {true, false}) {
        int code = -1;
        const std::vector<std::string> lines =
            Lines(Dxf(withDashes ? AnalysisOf({dashed, solid}) : AnalysisOf({solid}), &code));
        ASSERT_EQ(code, 0);
        EXPECT_EQ(lines.front(), "audit 0 0");
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "LTYPE DASHED") != lines.end(), withDashes);
        // The solid line is last in both drawings. Its entry must carry no ltype, which shows that
        // the dashes of the line before it do not spread.
        EXPECT_EQ(lines.back(), "LINE LINES");
    }
}

// --- Colours -------------------------------------------------------------------

TEST_F(KindFiles, PictureColoursGiveEachShapeItsRegionsColour) {
    // Region 1 is described, region 7 is not: it keeps its kind's colour.
    TAnalysis analysis = AnalysisOf({{TShapeKind::Segment, 1, TSegment{1, 1, 9, 1}},
                                     {TShapeKind::Curve, 7, TCurve{Points({{1, 5}, {4, 5}, {7, 5}, {9, 5}})}}});
    // Taken before the scheme changes, to prove below that the two schemes give different text for
    // the same shapes.
    const std::string kindSvg = ExportSvg(analysis);
    analysis.Colours = TColourScheme::Picture;
    const std::string svg = ExportSvg(analysis);
    EXPECT_NE(svg.find("<line x1=\"1\" y1=\"1.5\" x2=\"9\" y2=\"1.5\" stroke=\"#123456\"/>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("stroke=\"" + HexColor(KindInfo(TShapeKind::Curve).Pen) + "\"/>"), std::string::npos);
    EXPECT_NE(kindSvg, svg);
    // JSON holds no colours of shapes.
    EXPECT_EQ(ExportJson(analysis), ExportJson(AnalysisOf({analysis.Shapes[0], analysis.Shapes[1]})));

    int code = -1;
    const std::vector<std::string> lines = Lines(Dxf(analysis, &code));
    ASSERT_EQ(code, 0);
    // Entities follow the order of the shapes, so the segment is the last but one and the curve
    // the last.
    EXPECT_EQ(lines[lines.size() - 2], "LINE SEGMENTS #123456");
    EXPECT_EQ(lines.back().substr(0, 14), "SPLINE CURVES ");
    // The curve's region 7 is not described, so its entity has no colour of its own, unlike the
    // segment's #123456.
    EXPECT_EQ(lines.back().find('#'), std::string::npos);

    // The PNG is drawn again in the regions' colours, whatever the run drew.
    analysis.Drawing.SetPixel(0, 19, clRed);
    // The red pixel set above is a marker that belongs to no shape. Finding white at the same
    // place below proves that the drawing was made afresh and not copied.
    const TBitmap drawing = ResultDrawing(analysis);
    // Column 4 lies on both figures: the segment runs from 1 to 9 in row 1, and the curve's points
    // all lie in row 5.
    EXPECT_EQ(drawing.Pixel(4, 1), RGBColor(0x12, 0x34, 0x56));
    EXPECT_EQ(drawing.Pixel(4, 5), KindInfo(TShapeKind::Curve).Pen);
    EXPECT_EQ(drawing.Pixel(0, 19), clWhite);
    EXPECT_EQ(ExportResult(TOutputFormat::Png, analysis), EncodeBitmapPng(drawing));
    analysis.Colours = TColourScheme::Kind;
    // With kind colours the stored drawing is encoded as it is, the red marker included.
    EXPECT_EQ(ExportResult(TOutputFormat::Png, analysis), EncodeBitmapPng(analysis.Drawing));
}

// Absurd records give finite, well-formed text and no negative sizes.
TEST(KindsSvg, AbsurdRecordsStayWellFormed) {
    // These values feed an arc that ends before it starts, a NaN centre, an infinite end angle, a
    // negative axis and chains without points.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const TAnalysis analysis = AnalysisOf({{TShapeKind::Arc, 1, TArc{1, 1, 3, 50, 10}},
                                           {TShapeKind::Arc, 1, TArc{nan, 1, 3, 0, inf}},
                                           {TShapeKind::Ellipse, 1, TEllipse{1, 1, -3, 2, nan}},
                                           {TShapeKind::Curve, 1, TCurve{}},
                                           {TShapeKind::Polyline, 1, TPolyline{}}});
    const std::string svg = ExportSvg(analysis);
    EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
    // Finds an attribute whose value begins with a minus, as the ellipse's axis of -3 would if it
    // were written unchanged.
    EXPECT_EQ(svg.find("=\"-"), std::string::npos) << svg;
    TBitmap drawing(20, 20);
    DrawRecords(drawing, analysis.Shapes);  // draws what it can, without failing
}

}  // namespace
}  // namespace shapetrace

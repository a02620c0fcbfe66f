// The writers on a hand-made analysis: exact JSON text, the SVG's
// groups, elements, colours and pixel-centre geometry, the DXF's entities,
// layers and flipped coordinates.
#include <QBuffer>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Export.h"

namespace shapetrace {
namespace {

// An analysis of a width x height picture with a white drawing and nothing
// found yet.
TAnalysis AnalysisFor(int32_t width, int32_t height, std::vector<TRegionInfo> regions = {}) {
    // Width and Height must agree with the size of the bitmap, since the text formats and the
    // picture formats are tested on the same analysis. Shapes stays empty for the caller to fill.
    TAnalysis analysis;
    analysis.Width = width;
    analysis.Height = height;
    analysis.Drawing = TBitmap(width, height);
    analysis.Regions = std::move(regions);
    return analysis;
}

// Two strokes and a line of region 1, a triangle and a quadrilateral of
// region 2, a circle of region 3 (a region the list does not describe).
std::vector<TRegionInfo> SampleRegions() {
    // Each entry holds the seed x and y, the colour, the threshold and the pixel count. A shape's
    // region number is the zero-based index into this list: region 1 is the black entry, region 2
    // is #123456, and region 3 is past the end. Entry 0 has no shapes in the sample.
    return {{0, 0, clWhite, 76.5, 60}, {1, 1, clBlack, 3.0, 30}, {1, 8, RGBColor(0x12, 0x34, 0x56), 0.1, 10}};
}

// The SVG and DXF tests pick elements by position, so adding or moving a shape here shifts their
// indices and expected tables. The second segment runs upward and the circle lies below the 10
// rows of the picture on purpose of coverage: neither may be reordered or cut off by a writer.
TAnalysis SampleAnalysis() {
    TAnalysis analysis = AnalysisFor(12, 10, SampleRegions());
    analysis.Shapes.Add({TShapeKind::Segment, 1, TSegment{1, 1, 4, 1}});
    analysis.Shapes.Add({TShapeKind::Segment, 1, TSegment{8, 5, 8, 2}});
    analysis.Shapes.Add({TShapeKind::Line, 1, TSegment{0, 9, 11, 3}});
    analysis.Shapes.Add({TShapeKind::Triangle, 2, TTriangle{1, 8, 5, 8, 1, 4}});
    analysis.Shapes.Add({TShapeKind::Quad, 2, TQuad{6, 6, 10, 6, 10, 9, 6, 9}});
    analysis.Shapes.Add({TShapeKind::Circle, 3, TCircle{10.5f, 20.5f, 3.0f}});
    return analysis;
}

// --- JSON ------------------------------------------------------------------------

TEST(JsonExport, WritesKeysInOrderOneRegionAndOneShapePerLine) {
    // The whole text is compared, so spaces, the missing comma after the last entry and the final
    // line break all count. Whole numbers lose their fraction (3.0 becomes 3), and a circle has
    // "center" and "radius" where the other kinds have "points".
    const std::string expected =
        "{\n"
        "  \"width\": 12,\n"
        "  \"height\": 10,\n"
        "  \"regions\": [\n"
        "    {\"seed\": [0, 0], \"color\": \"#ffffff\", \"threshold\": 76.5, \"pixels\": 60},\n"
        "    {\"seed\": [1, 1], \"color\": \"#000000\", \"threshold\": 3, \"pixels\": 30},\n"
        "    {\"seed\": [1, 8], \"color\": \"#123456\", \"threshold\": 0.1, \"pixels\": 10}\n"
        "  ],\n"
        "  \"shapes\": [\n"
        "    {\"region\": 1, \"kind\": \"segment\", \"points\": [[1, 1], [4, 1]]},\n"
        "    {\"region\": 1, \"kind\": \"segment\", \"points\": [[8, 5], [8, 2]]},\n"
        "    {\"region\": 1, \"kind\": \"line\", \"points\": [[0, 9], [11, 3]]},\n"
        "    {\"region\": 2, \"kind\": \"triangle\", \"points\": [[1, 8], [5, 8], [1, 4]]},\n"
        "    {\"region\": 2, \"kind\": \"quad\", \"points\": [[6, 6], [10, 6], [10, 9], [6, 9]]},\n"
        "    {\"region\": 3, \"kind\": \"circle\", \"center\": [10.5, 20.5], \"radius\": 3}\n"
        "  ]\n"
        "}\n";
    EXPECT_EQ(ExportJson(SampleAnalysis()), expected);
}

// An empty list is written as [] on the line of its key, while a filled one spreads over several
// lines. The 0 x 0 picture has both lists empty and must still give a complete object.
TEST(JsonExport, EmptyListsStayValid) {
    // A one-colour picture: one region handed out, nothing analysed.
    EXPECT_EQ(ExportJson(AnalysisFor(3, 2, {{0, 0, RGBColor(1, 2, 3), 76.5, 6}})),
              "{\n  \"width\": 3,\n  \"height\": 2,\n  \"regions\": [\n"
              "    {\"seed\": [0, 0], \"color\": \"#010203\", \"threshold\": 76.5, \"pixels\": 6}\n"
              "  ],\n  \"shapes\": []\n}\n");
    EXPECT_EQ(ExportJson(AnalysisFor(0, 0)),
              "{\n  \"width\": 0,\n  \"height\": 0,\n  \"regions\": [],\n  \"shapes\": []\n}\n");
}

TEST(JsonExport, NumbersAreShortestRoundTripText) {
    struct Case {
        double value;
        const char* text;
    };
    // The text must be as short as possible yet read back to the same double, so 76.49999999999999
    // may not be rounded to 76.5. JSON has no notation for NaN or infinity; both become null.
    const std::vector<Case> cases = {
        {76.5, "76.5"},
        {3.0, "3"},
        {0.1, "0.1"},
        {76.49999999999999, "76.49999999999999"},
        {-2.25, "-2.25"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonNumber(c.value), c.text) << c.text;
    // Circle fields are floats: their own shortest text, not the double's.
    EXPECT_EQ(JsonNumber(0.1f), "0.1");
    // Widened to double first, 2.7f would print as 2.700000047683716, so the float must reach the
    // formatter as a float.
    EXPECT_EQ(JsonNumber(2.7f), "2.7");
}

TEST(JsonExport, ColoursAreRedGreenBlueFromTheLowByteUp) {
    // Three different bytes make a swap of red and blue show: the colour value is 0x563412, and
    // its low byte 0x12 must come first in the text.
    EXPECT_EQ(HexColor(RGBColor(0x12, 0x34, 0x56)), "#123456");
    EXPECT_EQ(HexColor(clBlue), "#0000ff");
    EXPECT_EQ(HexColor(clRed), "#ff0000");
    EXPECT_EQ(HexColor(0xFF000000u), "#000000");  // top byte ignored
}

// --- SVG -------------------------------------------------------------------------

struct SvgElement {
    // One start tag of the SVG. The tree is flattened into a list, so the data of the enclosing
    // group is copied into each element.
    std::string Tag;
    std::map<std::string, std::string> Attributes;
    std::string GroupRegion;     // data-region of the enclosing group
    std::string GroupSeedColor;  // data-seed-color of the enclosing group
};

// Returns the elements in file order, the svg root first, which is why the tests find the first
// real element at index 1. The loop carries the current group's region and seed from one element
// to the next. Groups must not be nested: the end of an inner one would clear the values of the
// outer one.
std::vector<SvgElement> ParseSvg(const std::string& svg, std::map<std::string, std::string>* root = nullptr) {
    QXmlStreamReader xml(QString::fromStdString(svg));
    std::vector<SvgElement> elements;
    std::string region, seed;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            SvgElement e;
            e.Tag = xml.name().toString().toStdString();
            for (const auto& a : xml.attributes())
                e.Attributes[a.qualifiedName().toString().toStdString()] = a.value().toString().toStdString();
            if (e.Tag == "svg" && root) *root = e.Attributes;
            if (e.Tag == "g") {
                // Set before the element is stored, so a group carries its own region and seed as
                // well.
                region = e.Attributes["data-region"];
                // A group without a seed colour must reset the text, and count looks for the
                // attribute without adding an empty one to the map, as operator[] would.
                seed = e.Attributes.count("data-seed-color") ? e.Attributes["data-seed-color"] : "";
            }
            e.GroupRegion = region;
            e.GroupSeedColor = seed;
            elements.push_back(std::move(e));
        } else if (xml.isEndElement() && xml.name() == QStringLiteral("g")) {
            // Elements after the group must not inherit its region.
            region.clear();
            seed.clear();
        }
    }
    // atEnd is also true after a parse error, so broken XML ends the loop quietly and is only
    // noticed here. ASSERT cannot be used in a function that returns a value.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return elements;
}

// Throws when the attribute is missing or does not start with a number, which fails the calling
// test.
double Number(const SvgElement& e, const std::string& name) { return std::stod(e.Attributes.at(name)); }

TEST(SvgExport, GroupsShapesByRegionInDrawingOrderWithKindColours) {
    std::map<std::string, std::string> root;
    const std::vector<SvgElement> all = ParseSvg(ExportSvg(SampleAnalysis()), &root);
    EXPECT_EQ(root["width"], "12");
    EXPECT_EQ(root["height"], "10");
    EXPECT_EQ(root["viewBox"], "0 0 12 10");
    EXPECT_EQ(root["shape-rendering"], "crispEdges");
    EXPECT_EQ(root["stroke-width"], "1");
    EXPECT_EQ(root["fill"], "none");

    struct Expected {
        const char* tag;
        const char* stroke;
        const char* region;
        const char* seed;
    };
    // Each kind has its stroke: black segments, blue lines, green triangles, red quads, yellow
    // circles. The background rectangle and the groups have none, shown as empty text. A triangle
    // is an open polyline, since its third corner stays unpainted; a quad is a closed polygon.
    const std::vector<Expected> expected = {
        {"rect", "", "", ""},
        {"g", "", "1", "#000000"},
        {"line", "#000000", "1", "#000000"},
        {"line", "#000000", "1", "#000000"},
        {"line", "#0000ff", "1", "#000000"},
        {"g", "", "2", "#123456"},
        {"polyline", "#008000", "2", "#123456"},
        {"polygon", "#ff0000", "2", "#123456"},
        {"g", "", "3", ""},  // region 3 is not described: no seed colour
        {"ellipse", "#ffff00", "3", ""},
    };
    // One more than the table, for the svg root. ASSERT stops the test here because the loop below
    // indexes by position.
    ASSERT_EQ(all.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        const SvgElement& e = all[i + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.Tag, expected[i].tag);
        EXPECT_EQ(e.Attributes.count("stroke") ? e.Attributes.at("stroke") : "", expected[i].stroke);
        EXPECT_EQ(e.GroupRegion, expected[i].region);
        EXPECT_EQ(e.GroupSeedColor, expected[i].seed);
    }
    // Index 1 is the background rectangle and index 10 the ellipse, counted with the root at 0.
    EXPECT_EQ(all[1].Attributes.at("fill"), "#ffffff");   // white background
    EXPECT_EQ(all[10].Attributes.at("fill"), "#ffffff");  // circles are filled white
}

// A line paints its start pixel up to but not including its end pixel: on
// pixel centres the stroke starts half a step before the start and stops
// half a step before the end.
TEST(SvgExport, LinesCoverTheStartPixelAndStopBeforeTheEndPixel) {
    struct Case {
        TSegment segment;
        double x1, y1, x2, y2;
    };
    // For (2,2) to (6,4) the pixel centres are (2.5, 2.5) and (6.5, 4.5). One step is 1 in x and
    // 0.5 in y, so half a step back gives (2, 2.25) and (6, 4.25). For the leftward line the same
    // rule adds to x: 4.5 becomes 5 and 1.5 becomes 2.
    const std::vector<Case> cases = {
        {{1, 1, 4, 1}, 1.0, 1.5, 4.0, 1.5},    // rightward: x 1..4 covers pixels 1, 2, 3
        {{4, 1, 1, 1}, 5.0, 1.5, 2.0, 1.5},    // leftward: pixels 4, 3, 2
        {{8, 5, 8, 2}, 8.5, 6.0, 8.5, 3.0},    // upward: pixels 5, 4, 3
        {{2, 2, 6, 4}, 2.0, 2.25, 6.0, 4.25},  // x-major: half a step along x
        {{3, 3, 3, 3}, 3.5, 3.5, 3.5, 3.5},    // zero length: nothing covered
    };
    for (const Case& c : cases) {
        TAnalysis analysis = AnalysisFor(12, 10);
        analysis.Shapes.Add({TShapeKind::Segment, 1, c.segment});
        const std::vector<SvgElement> all = ParseSvg(ExportSvg(analysis));
        // The picture has a single shape, so its element is the last start tag. The check must
        // stop the test, as Number throws on an element without these attributes.
        ASSERT_EQ(all.back().Tag, "line");
        SCOPED_TRACE(::testing::Message() << c.segment.X1 << "," << c.segment.Y1 << " -> " << c.segment.X2 << ","
                                          << c.segment.Y2);
        EXPECT_DOUBLE_EQ(Number(all.back(), "x1"), c.x1);
        EXPECT_DOUBLE_EQ(Number(all.back(), "y1"), c.y1);
        EXPECT_DOUBLE_EQ(Number(all.back(), "x2"), c.x2);
        EXPECT_DOUBLE_EQ(Number(all.back(), "y2"), c.y2);
    }
}

TEST(SvgExport, OutlinesRunThroughCornerPixelCentres) {
    // In this list 7 is the triangle and 8 the quad. Triangle side 1-3 heads for the centre (1.5,
    // 4.5) straight up and stops at (1.5, 5). Side 2-3 comes from (5.5, 8.5) on a diagonal, so
    // half a step is 0.5 in both directions and it stops at (2, 5).
    const std::vector<SvgElement> all = ParseSvg(ExportSvg(SampleAnalysis()));
    // Every quad corner starts a side: the closed outline through all four.
    EXPECT_EQ(all[8].Attributes.at("points"), "6.5,6.5 10.5,6.5 10.5,9.5 6.5,9.5");
    // Triangle sides 1-2, 1-3, 2-3 leave corner 3 (1, 4) unpainted: the
    // outline runs from the end of side 1-3 over corners 1 and 2 to the end
    // of side 2-3, each half a step short of corner 3.
    EXPECT_EQ(all[7].Attributes.at("points"), "1.5,5 1.5,8.5 5.5,8.5 2,5");
    // Circle (10.5, 20.5) r 3: bounds 7, 17, 13, 23 (truncated), right and
    // bottom exclusive.
    const SvgElement& ellipse = all[10];
    // With the right bound excluded the circle covers columns 7 to 12, whose centres run from 7.5
    // to 12.5: the middle is 10 and the radius 2.5. Rows 17 to 22 give 20 and 2.5 in the same way.
    EXPECT_DOUBLE_EQ(Number(ellipse, "cx"), 10.0);
    EXPECT_DOUBLE_EQ(Number(ellipse, "cy"), 20.0);
    EXPECT_DOUBLE_EQ(Number(ellipse, "rx"), 2.5);
    EXPECT_DOUBLE_EQ(Number(ellipse, "ry"), 2.5);
}

// Radius zero, a negative radius and a NaN centre. SVG treats a negative rx or ry as an error. The
// test leaves open whether such a circle is written with safe numbers or left out, since it only
// looks at the ellipses that are there.
TEST(SvgExport, DegenerateCirclesGiveNoNegativeRadius) {
    TAnalysis analysis = AnalysisFor(4, 4);
    analysis.Shapes.Add({TShapeKind::Circle, 1, TCircle{2.0f, 2.0f, 0.0f}});
    analysis.Shapes.Add({TShapeKind::Circle, 1, TCircle{2.0f, 2.0f, -3.0f}});
    analysis.Shapes.Add({TShapeKind::Circle, 1, TCircle{std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f}});
    for (const SvgElement& e : ParseSvg(ExportSvg(analysis))) {
        if (e.Tag != "ellipse") continue;
        EXPECT_GE(Number(e, "rx"), 0.0);
        EXPECT_GE(Number(e, "ry"), 0.0);
        // std::stod reads "nan" without complaint, so the centre has to be tested for it
        // explicitly.
        EXPECT_TRUE(std::isfinite(Number(e, "cx")));
    }
}

// --- DXF -------------------------------------------------------------------------

using DxfPairs = std::vector<std::pair<int, std::string>>;

// A DXF text is a run of line pairs, a numeric group code and then its value. Codes may be padded
// with spaces, which std::stoi skips, while values are kept exactly as written. A last line
// without a partner is dropped.
DxfPairs ParseDxf(const std::string& text) {
    DxfPairs pairs;
    std::istringstream in(text);
    std::string code, value;
    while (std::getline(in, code) && std::getline(in, value)) pairs.emplace_back(std::stoi(code), value);
    return pairs;
}

// One object of a section with its groups. Codes repeat, as a polyline has a 10 and a 20 for every
// corner, hence the multimap; it keeps equal codes in the order they were added, so All gives the
// corners in file order.
struct DxfEntity {
    std::string Type;
    std::multimap<int, std::string> Groups;
    std::vector<double> All(int code) const {
        std::vector<double> values;
        for (auto [it, end] = Groups.equal_range(code); it != end; ++it) values.push_back(std::stod(it->second));
        return values;
    }
    // The code must be present, because the result of find is used without a check. Text is the
    // one to use for groups that may be absent.
    double One(int code) const { return std::stod(Groups.find(code)->second); }
    std::string Text(int code) const { return Groups.count(code) ? Groups.find(code)->second : ""; }
};

// The objects of one section ("ENTITIES", "TABLES", ...) in file order.
std::vector<DxfEntity> Section(const DxfPairs& pairs, const std::string& name) {
    std::vector<DxfEntity> objects;
    bool inside = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& [code, value] = pairs[i];
        if (code == 0 && value == "SECTION" && i + 1 < pairs.size()) {
            // The pair after SECTION holds the section's name. It is consumed here so that it is
            // not taken for a group of an object.
            inside = pairs[i + 1].second == name;
            ++i;
            continue;
        }
        if (!inside) continue;
        if (code == 0 && value == "ENDSEC") break;
        // Code 0 starts a new object and any other code belongs to the latest one. Pairs before
        // the first object have no owner and are dropped.
        if (code == 0)
            objects.push_back({value, {}});
        else if (!objects.empty())
            objects.back().Groups.emplace(code, value);
    }
    return objects;
}

TEST(DxfExport, ShapesBecomeEntitiesOnTheirLayersWithYFlipped) {
    // Unlike in the SVG, corners are not moved to pixel centres: x stays as it is and only y is
    // flipped. The segment from y 5 to y 2 becomes 5 to 8, and the circle at y 20.5 in a picture
    // 10 high lands at -10.5.
    const std::vector<DxfEntity> entities = Section(ParseDxf(ExportDxf(SampleAnalysis())), "ENTITIES");
    ASSERT_EQ(entities.size(), 6u);
    struct Expected {
        const char* type;
        const char* layer;
        std::vector<double> x, y;
    };
    // Height 10: y' = 10 - y.
    const std::vector<Expected> expected = {
        {"LINE", "SEGMENTS", {1, 4}, {9, 9}},
        {"LINE", "SEGMENTS", {8, 8}, {5, 8}},
        {"LINE", "LINES", {0, 11}, {1, 7}},
        {"LWPOLYLINE", "TRIANGLES", {1, 5, 1}, {2, 2, 6}},
        {"LWPOLYLINE", "QUADS", {6, 10, 10, 6}, {4, 4, 1, 1}},
        {"CIRCLE", "CIRCLES", {10.5}, {-10.5}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const DxfEntity& e = entities[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.Type, expected[i].type);
        EXPECT_EQ(e.Text(8), expected[i].layer);
        std::vector<double> x = e.All(10), y = e.All(20);
        // A LINE keeps its end point under codes 11 and 21, while polylines repeat 10 and 20.
        // Appending the end gives one list of points to compare for all kinds.
        if (e.Type == "LINE") {
            x.push_back(e.One(11));
            y.push_back(e.One(21));
        }
        EXPECT_EQ(x, expected[i].x);
        EXPECT_EQ(y, expected[i].y);
        if (e.Type == "LWPOLYLINE") {
            // Code 90 states the number of corners and must match the pairs that follow, or a
            // reader would expect more or fewer of them.
            EXPECT_EQ(e.One(90), static_cast<double>(expected[i].x.size()));
            EXPECT_EQ(e.Text(70), "1");  // closed
        }
    }
    EXPECT_EQ(entities[5].One(40), 3.0);
}

TEST(DxfExport, EveryKindHasItsLayerAndColour) {
    std::map<std::string, std::string> colours;
    // The picture has no shapes, so this also shows that the layers are declared whether they are
    // used or not. Code 2 is the layer's name and 62 its colour index: 1 red, 2 yellow, 3 green
    // and 5 blue, the same colours as the SVG strokes.
    for (const DxfEntity& o : Section(ParseDxf(ExportDxf(AnalysisFor(2, 2))), "TABLES"))
        if (o.Type == "LAYER") colours[o.Text(2)] = o.Text(62);
    const std::map<std::string, std::string> expected = {{"0", "7"},     {"SEGMENTS", "7"},  {"LINES", "5"},
                                                         {"QUADS", "1"}, {"TRIANGLES", "3"}, {"CIRCLES", "2"}};
    EXPECT_EQ(colours, expected);
}

TEST(DxfExport, HandlesAreUniqueAndBelowTheHandleSeed) {
    const DxfPairs pairs = ParseDxf(ExportDxf(SampleAnalysis()));
    // The first and last pair are read next, which needs a list that is not empty.
    ASSERT_GE(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (std::pair<int, std::string>{0, "SECTION"}));
    EXPECT_EQ(pairs.back(), (std::pair<int, std::string>{0, "EOF"}));
    std::set<unsigned long> handles;
    unsigned long seed = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Handles are hexadecimal text, hence base 16. The variable's name and its value are two
        // neighbouring pairs, so the value is taken from the next one.
        if (pairs[i].second == "$HANDSEED") seed = std::stoul(pairs[i + 1].second, nullptr, 16);
        // 5 is the handle of every object; dimension styles use 105.
        // 5 after a 9 is the header's $HANDSEED value.
        const bool handle = pairs[i].first == 105 || (pairs[i].first == 5 && i > 0 && pairs[i - 1].first != 9);
        if (handle) {
            // insert reports false in second when the handle is already in the set, which marks a
            // duplicate.
            EXPECT_TRUE(handles.insert(std::stoul(pairs[i].second, nullptr, 16)).second) << pairs[i].second;
        }
    }
    ASSERT_FALSE(handles.empty());
    // The set is sorted, so its last entry is the highest handle. The seed is the next free handle
    // and must lie above it; if the header lacked the variable, seed would still be 0 and fail
    // here.
    EXPECT_GT(seed, *handles.rbegin());
}

TEST(ExportResult, FormatOfAPathIsItsExtensionInAnyCase) {
    // Only a dot in the last part of the path counts: "dir.svg/h" has no extension, while the dot
    // in "dir.x/b.SVG" does no harm. A bare "svg" is a name and not an extension, and "g." has an
    // empty one.
    const std::pair<const char*, std::optional<TOutputFormat>> cases[] = {
        {"a.json", TOutputFormat::Json}, {"dir.x/b.SVG", TOutputFormat::Svg}, {"c.Dxf", TOutputFormat::Dxf},
        {"d.png", TOutputFormat::Png},   {"e.bmp", TOutputFormat::Bmp},       {"f.jpg", std::nullopt},
        {"svg", std::nullopt},          {"g.", std::nullopt},               {"dir.svg/h", std::nullopt},
    };
    for (const auto& [path, format] : cases) EXPECT_EQ(FormatFromPath(path), format) << path;
    // The name of each format must lead back to the same format.
    for (const TOutputFormat f : {TOutputFormat::Json, TOutputFormat::Svg, TOutputFormat::Dxf, TOutputFormat::Png,
                                 TOutputFormat::Bmp})
        EXPECT_EQ(FormatFromName(FormatName(f)), f);
}

// Each format's file is what its writer gives; the pictures decode to the
// result bitmap (red in the low byte of the colour values).
TEST(ExportResult, GivesEachFormatsFile) {
    TAnalysis analysis = SampleAnalysis();
    // The low byte 0x40 is red, then 0x80 green and 0xFF blue. The three differ, so a writer that
    // swapped channels would be caught by the pixel check below.
    analysis.Drawing.SetPixel(2, 3, 0x00FF8040);
    analysis.Regions = {{}, {}};
    EXPECT_EQ(ExportResult(TOutputFormat::Json, analysis), ExportJson(analysis));
    EXPECT_EQ(ExportResult(TOutputFormat::Svg, analysis), ExportSvg(analysis));
    EXPECT_EQ(ExportResult(TOutputFormat::Dxf, analysis), ExportDxf(analysis));
    for (const auto& [format, qtName] : {std::pair{TOutputFormat::Png, "png"}, std::pair{TOutputFormat::Bmp, "bmp"}}) {
        SCOPED_TRACE(qtName);
        const std::string bytes = ExportResult(format, analysis);
        QImage image;
        // The pixels can only be read from a decoded image of the right size, so this check and
        // the next one stop the test when they fail.
        ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), qtName));
        ASSERT_EQ(image.size(), QSize(12, 10));
        EXPECT_EQ(image.pixel(2, 3), qRgb(0x40, 0x80, 0xFF));
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    }
    // A picture without pixels has no PNG.
    EXPECT_THROW(ExportResult(TOutputFormat::Png, AnalysisFor(0, 0)), Exception);
}

}  // namespace
}  // namespace shapetrace

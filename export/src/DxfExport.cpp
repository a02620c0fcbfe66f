/*
 * Turns an analysed picture into the text of a DXF drawing. ExportDxf writes the body into one
 * builder, in the order tables, blocks, entities, objects, and the header into a second builder
 * that goes in front. The order matters: the table step yields the handles of the model and paper
 * space records, which the blocks and the shapes then name as their owners, and the header needs
 * the handle counter as the body left it. Shapes pass through one visitor that picks the DXF
 * entity by record type, with y turned from downward to upward on the way.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "DxfBuilder.h"
#include "Numbers.h"
#include "shapetrace/Export.h"
#include "shapetrace/Render.h"
#include "shapetrace/ShapeKinds.h"

namespace shapetrace {

namespace {

using detail::Fixed;
using detail::TDxfBuilder;

// A symbol table with its records; records() writes them given the table's handle.
template <typename Records>
void Table(TDxfBuilder& b, std::string_view name, int count, Records records) {
    // Taken before the records are written, since they name this handle as their owner (group
    // 330).
    const std::string handle = b.NewHandle();
    b.Pair(0, "TABLE");
    b.Pair(2, name);
    b.Pair(5, handle);
    b.Pair(330, "0");
    b.Pair(100, "AcDbSymbolTable");
    // The count is the caller's word; nothing here compares it with what records() writes, so the
    // two must be changed together.
    b.Pair(70, count);
    if (name == "DIMSTYLE") {
        b.Pair(100, "AcDbDimStyleTable");
        b.Pair(71, 0);
    }
    records(handle);
    b.Pair(0, "ENDTAB");
}

// Starts a table record up to its subclass marker; the caller adds the name and the other values
// after it. handleCode is 5 except for DIMSTYLE records, whose handle DXF keeps in group 105.
void RecordHead(TDxfBuilder& b, std::string_view type, std::string_view subclass, const std::string& owner,
                int handleCode = 5) {
    b.Pair(0, type);
    b.Pair(handleCode, b.NewHandle());
    b.Pair(330, owner);
    b.Pair(100, "AcDbSymbolTableRecord");
    b.Pair(100, subclass);
}

// A line type without dashes: zero elements (73) and a pattern length of 0 (40).
void LineType(TDxfBuilder& b, const std::string& table, std::string_view name, std::string_view description) {
    RecordHead(b, "LTYPE", "AcDbLinetypeTableRecord", table);
    b.Pair(2, name);
    b.Pair(70, 0);
    b.Pair(3, description);
    b.Pair(72, 65);
    b.Pair(73, 0);
    b.Real(40, 0.0);
}

// The line type of dashed shapes: dashes of 6 units, gaps of 4 (as the
// SVG export draws them).
void DashedLineType(TDxfBuilder& b, const std::string& table) {
    RecordHead(b, "LTYPE", "AcDbLinetypeTableRecord", table);
    b.Pair(2, "DASHED");
    b.Pair(70, 0);
    b.Pair(3, "Dashed __ __ __");
    b.Pair(72, 65);
    // Three values hang together here: 2 elements, a pattern length of 10, and the elements 6 and
    // -4, whose sizes add up to that 10. A positive element is a dash, a negative one a gap.
    b.Pair(73, 2);
    b.Real(40, 10.0);
    for (double element : {6.0, -4.0}) {
        b.Real(49, element);
        b.Pair(74, 0);
    }
}

void Layer(TDxfBuilder& b, const std::string& table, std::string_view name, int color) {
    RecordHead(b, "LAYER", "AcDbLayerTableRecord", table);
    b.Pair(2, name);
    b.Pair(70, 0);
    b.Pair(62, color);
    b.Pair(6, "Continuous");
}

// Where an entity goes: its owner, its layer and, for picture colours, its
// own true colour (0x00RRGGBB as DXF group 420 holds it).
struct TPlace {
    // A reference, so the handle string must outlive the place; ExportDxf passes its own
    // modelSpace, which lives until the drawing is done.
    const std::string& Owner;
    std::string_view Layer;
    // Empty leaves the colour out of the entity, which then takes its layer's colour.
    std::optional<int64_t> TrueColour;
    bool Dashed = false;  // drawn in the DASHED line type
};

// Writes what all entities share, ending with the subclass marker; the caller's geometry must
// follow directly. Line type and colour belong to the AcDbEntity part, so they have to come before
// that second marker.
void EntityHead(TDxfBuilder& b, std::string_view type, const TPlace& place, std::string_view subclass) {
    b.Pair(0, type);
    b.Pair(5, b.NewHandle());
    b.Pair(330, place.Owner);
    b.Pair(100, "AcDbEntity");
    b.Pair(8, place.Layer);
    if (place.Dashed) b.Pair(6, "DASHED");
    if (place.TrueColour) b.Pair(420, *place.TrueColour);
    b.Pair(100, subclass);
}

// One corner of an LWPOLYLINE, already in drawing coordinates (y upward).
struct TVertex {
    double X, Y;
    double Bulge = 0;  // tan(a quarter of the arc's turn) to the next vertex; 0: straight
};

// The general form: open or closed, with optional arcs between vertices. The vertex count goes out
// before the vertices, as group 90.
void Polyline(TDxfBuilder& b, const TPlace& place, const std::vector<TVertex>& vertices, bool closed) {
    EntityHead(b, "LWPOLYLINE", place, "AcDbPolyline");
    b.Pair(90, static_cast<int64_t>(vertices.size()));
    b.Pair(70, closed ? 1 : 0);
    for (const TVertex& v : vertices) {
        b.Point2(10, v.X, v.Y);
        // A bulge belongs to the vertex written just before it, so it must follow that vertex's
        // coordinates; a straight side needs none.
        if (v.Bulge != 0) b.Real(42, v.Bulge);
    }
}

// Short form for corners listed in braces: always closed, all sides straight.
void Polyline(TDxfBuilder& b, const TPlace& place, std::initializer_list<std::pair<double, double>> points) {
    EntityHead(b, "LWPOLYLINE", place, "AcDbPolyline");
    b.Pair(90, static_cast<int64_t>(points.size()));
    b.Pair(70, 1);  // closed
    for (const auto& [x, y] : points) b.Point2(10, x, y);
}

constexpr double kPi = 3.14159265358979323846;

// The drawing plane's normal, +z.
void Normal(TDxfBuilder& b) {
    b.Real(210, 0.0);
    b.Real(220, 0.0);
    b.Real(230, 1.0);
}

// An angle in [0, 360).
double Turned(double degrees) {
    // fmod of an infinity is NaN, so non-finite angles are turned into 0 first. Otherwise fmod
    // keeps the sign of its argument, and negative results are lifted by a full turn: -450 gives
    // -90, then 270.
    if (!std::isfinite(degrees)) return 0;
    const double a = std::fmod(degrees, 360.0);
    return a < 0 ? a + 360 : a;
}

// A curve as a cubic B-spline with the chain's points as control points:
// every inner knot three times over makes each piece the Bezier piece.
void Spline(TDxfBuilder& b, const TPlace& place, const std::vector<TPointF>& points, double height) {
    // Needs 3k + 1 points with k at least 1, which the caller checks: a start, then three points
    // for each piece. Seven points make 2 pieces.
    const size_t pieces = (points.size() - 1) / 3;
    EntityHead(b, "SPLINE", place, "AcDbSpline");
    Normal(b);
    b.Pair(70, 8);  // planar
    b.Pair(71, 3);
    // Knots number the control points plus the degree plus 1. For 7 points that is 11, matching
    // the loops below: four 0s, three 1s and four 2s. The fourfold end knots make the curve start
    // and end on its first and last point.
    b.Pair(72, static_cast<int64_t>(points.size() + 4));
    b.Pair(73, static_cast<int64_t>(points.size()));
    b.Pair(74, 0);
    b.Real(42, 1e-10);
    b.Real(43, 1e-10);
    for (int i = 0; i < 4; ++i) b.Real(40, 0.0);
    for (size_t k = 1; k < pieces; ++k)
        for (int i = 0; i < 3; ++i) b.Real(40, static_cast<double>(k));
    for (int i = 0; i < 4; ++i) b.Real(40, static_cast<double>(pieces));
    for (const TPointF& p : points) b.Point(10, p.X, height - p.Y);
}

// Writes one shape as one entity, or two for a text with words. All y coordinates pass through y()
// or Spline's own flip; angles and turns change sign for the same reason.
void Shape(TDxfBuilder& b, const TPlace& place, const TDrawnShape& shape, double height) {
    // Picture rows run downward, CAD y upward.
    const auto y = [height](double v) { return height - v; };
    // Branches on the record's type at compile time, so the geometry follows what the record
    // holds, while the layer in place was chosen from the shape's kind.
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TSegment>) {
                EntityHead(b, "LINE", place, "AcDbLine");
                b.Point(10, r.X1, y(r.Y1));
                b.Point(11, r.X2, y(r.Y2));
            } else if constexpr (std::is_same_v<R, TTriangle>) {
                Polyline(b, place, {{r.X1, y(r.Y1)}, {r.X2, y(r.Y2)}, {r.X3, y(r.Y3)}});
            } else if constexpr (std::is_same_v<R, TQuad>) {
                Polyline(b, place, {{r.X1, y(r.Y1)}, {r.X2, y(r.Y2)}, {r.X3, y(r.Y3)}, {r.X4, y(r.Y4)}});
            } else if constexpr (std::is_same_v<R, TCircle>) {
                EntityHead(b, "CIRCLE", place, "AcDbCircle");
                b.Point(10, r.X, y(r.Y));
                // The sign of the radius is dropped, so -5 is written as 5.
                b.Real(40, std::fabs(static_cast<double>(r.R)));
            } else if constexpr (std::is_same_v<R, TEllipse>) {
                // DXF wants the major axis and a ratio of at most 1.
                double major = std::fabs(r.A), minor = std::fabs(r.B), angle = r.Angle;
                // When the second semi-axis is the longer one, the axes trade places and the angle
                // moves on by a quarter turn. A = 10, B = 20 at 30 degrees becomes a major axis of
                // 20 at 120 degrees with ratio 0.5.
                if (minor > major) {
                    std::swap(major, minor);
                    angle += 90;
                }
                const double t = angle * kPi / 180;
                EntityHead(b, "ELLIPSE", place, "AcDbEllipse");
                b.Point(10, r.X, y(r.Y));
                // The end of the major axis relative to the centre, not a point of the drawing, so
                // y is negated rather than subtracted from the height.
                b.Point(11, major * std::cos(t), -major * std::sin(t));
                Normal(b);
                // An ellipse with both axes 0 would divide by zero; it gets ratio 1 instead.
                b.Real(40, major > 0 ? minor / major : 1.0);
                b.Real(41, 0.0);
                b.Real(42, 2 * kPi);
            } else if constexpr (std::is_same_v<R, TArc>) {
                // Picture angles grow clockwise as seen, DXF's counterclockwise.
                const bool whole = double{r.End} - r.Start >= 360;
                EntityHead(b, "ARC", place, "AcDbCircle");
                b.Point(10, r.X, y(r.Y));
                b.Real(40, std::fabs(static_cast<double>(r.R)));
                b.Pair(100, "AcDbArc");
                // Negating the angles reverses their direction, so start and end also trade
                // places. An arc from 30 to 120 in the picture becomes 240 to 330 here, still a
                // sweep of 90 degrees.
                b.Real(50, Turned(whole ? 0 : -double{r.End}));
                b.Real(51, Turned(whole ? 360 : -double{r.Start}));
            } else if constexpr (std::is_same_v<R, TRoundedQuad>) {
                const TQuad& q = r.Corners;
                // Written as a negation so that a NaN radius also takes the plain, sharp-cornered
                // form.
                if (!(r.Radius > 0)) {
                    Polyline(b, place, {{q.X1, y(q.Y1)}, {q.X2, y(q.Y2)}, {q.X3, y(q.Y3)}, {q.X4, y(q.Y4)}});
                    return;
                }
                // Each corner's arc from In to Out, then a straight side.
                // Flipping y turns every arc the other way round.
                std::vector<TVertex> vertices;
                for (const TRoundedCorner& c : RoundedCorners(r)) {
                    // The bulge sits on the arc's first vertex; the Out vertex has none, so the
                    // side to the next corner is straight, and closing the polyline joins the last
                    // Out to the first In. A turn of 90 degrees gives -tan(22.5 degrees), about
                    // -0.414.
                    vertices.push_back({c.In.X, y(c.In.Y), -std::tan(c.Turn * kPi / 180 / 4)});
                    vertices.push_back({c.Out.X, y(c.Out.Y)});
                }
                Polyline(b, place, vertices, true);
            } else if constexpr (std::is_same_v<R, TCurve>) {
                // The size test must come first: it keeps out a single point, which would pass the
                // remainder test with no pieces, and an empty list, where size() - 1 wraps round.
                // A chain that does not split into cubic pieces is drawn as straight lines through
                // its points.
                if (r.Points.size() >= 4 && (r.Points.size() - 1) % 3 == 0) {
                    Spline(b, place, r.Points, height);
                } else {
                    std::vector<TVertex> vertices;
                    for (const TPointF& p : r.Points) vertices.push_back({p.X, y(p.Y)});
                    Polyline(b, place, vertices, false);
                }
            } else if constexpr (std::is_same_v<R, TPolyline>) {
                std::vector<TVertex> vertices;
                for (const TPointF& p : r.Points) vertices.push_back({p.X, y(p.Y)});
                Polyline(b, place, vertices, r.Closed);
            } else {
                // A record type added to the variant without a branch above stops the build here
                // instead of being treated as text.
                static_assert(std::is_same_v<R, TText>);
                // The box, and the words read in it as MTEXT filling it.
                const TQuad& q = r.Box;
                Polyline(b, place, {{q.X1, y(q.Y1)}, {q.X2, y(q.Y2)}, {q.X3, y(q.Y3)}, {q.X4, y(q.Y4)}});
                if (r.Words.empty()) return;
                EntityHead(b, "MTEXT", place, "AcDbMText");
                b.Point(10, q.X1, y(q.Y1));
                // Height and width come from the first and third corners, taken as opposite ones;
                // at least 1 keeps a flat box from giving a zero or negative size.
                b.Real(40, std::max(1, q.Y3 - q.Y1));
                b.Real(41, std::max(1, q.X3 - q.X1));
                b.Pair(71, 1);  // attached at its top left corner
                b.Pair(72, 1);  // left to right
                b.Pair(1, detail::MTextString(r.Words));
            }
        },
        shape.Record);
}

// Writes a block's begin and end with nothing between them. The shapes go into the ENTITIES
// section and are tied to model space by their owner handle. record is the handle of the matching
// BLOCK_RECORD, and begin and end each take a handle of their own.
void BlockPair(TDxfBuilder& b, const std::string& record, std::string_view name) {
    b.Pair(0, "BLOCK");
    b.Pair(5, b.NewHandle());
    b.Pair(330, record);
    b.Pair(100, "AcDbEntity");
    b.Pair(8, "0");
    b.Pair(100, "AcDbBlockBegin");
    b.Pair(2, name);
    b.Pair(70, 0);
    b.Point(10, 0, 0);
    b.Pair(3, name);
    b.Pair(1, "");
    b.Pair(0, "ENDBLK");
    b.Pair(5, b.NewHandle());
    b.Pair(330, record);
    b.Pair(100, "AcDbEntity");
    b.Pair(8, "0");
    b.Pair(100, "AcDbBlockEnd");
}

}  // namespace

// Entities and the layer table both take the name from the kind's entry, so they agree.
const char* DxfLayerName(TShapeKind kind) { return KindInfo(kind).DxfLayer; }

std::string ExportDxf(const TAnalysis& analysis) {
    const double width = analysis.Width;
    const double height = analysis.Height;

    // Everything after the header first, so that $HANDSEED is known.
    TDxfBuilder b;
    // An empty section; this export defines no classes of its own.
    b.Pair(0, "SECTION");
    b.Pair(2, "CLASSES");
    b.Pair(0, "ENDSEC");

    b.Pair(0, "SECTION");
    b.Pair(2, "TABLES");
    Table(b, "VPORT", 1, [&](const std::string& t) {
        RecordHead(b, "VPORT", "AcDbViewportTableRecord", t);
        b.Pair(2, "*Active");
        b.Pair(70, 0);
        b.Point2(10, 0, 0);
        b.Point2(11, 1, 1);
        // The initial view is centred on the picture and as high as it is. Its aspect ratio below
        // is width / height, 2 for 800 by 400; an empty picture falls back to 1 for both values,
        // which avoids a division by zero.
        b.Point2(12, width / 2, height / 2);
        b.Point2(13, 0, 0);
        b.Point2(14, 10, 10);
        b.Point2(15, 10, 10);
        b.Point(16, 0, 0);
        b.Point(17, 0, 0);
        b.Real(40, height > 0 ? height : 1);
        b.Real(41, height > 0 && width > 0 ? width / height : 1);
        b.Real(42, 50);
        b.Real(43, 0);
        b.Real(44, 0);
        b.Real(50, 0);
        b.Real(51, 0);
        b.Pair(71, 0);
        b.Pair(72, 100);
        b.Pair(73, 1);
        b.Pair(74, 3);
        b.Pair(75, 0);
        b.Pair(76, 0);
        b.Pair(77, 0);
        b.Pair(78, 0);
    });
    // The dashed line type only where the drawing has dashed shapes.
    const bool dashed =
        std::any_of(analysis.Shapes.begin(), analysis.Shapes.end(), [](const TDrawnShape& s) { return s.Dashed; });
    // Entities of dashed shapes refer to DASHED by name, so the record must exist whenever one is
    // present. The count and the lambda test the same flag and so stay in step.
    Table(b, "LTYPE", dashed ? 4 : 3, [&](const std::string& t) {
        LineType(b, t, "ByBlock", "");
        LineType(b, t, "ByLayer", "");
        LineType(b, t, "Continuous", "Solid line");
        if (dashed) DashedLineType(b, t);
    });
    // The later kinds' layers only where the drawing has such shapes.
    std::vector<const TShapeKindInfo*> layers;
    // The first kFixedDxfLayers kinds get a layer even when unused. The list is built before the
    // table because the table states its record count ahead of the records; the extra 1 in that
    // count is layer "0".
    for (size_t i = 0; i < kShapeKinds.size(); ++i) {
        const TShapeKindInfo& kind = kShapeKinds[i];
        if (i < kFixedDxfLayers ||
            std::any_of(analysis.Shapes.begin(), analysis.Shapes.end(),
                        [&kind](const TDrawnShape& s) { return s.Kind == kind.Kind; }))
            layers.push_back(&kind);
    }
    Table(b, "LAYER", 1 + static_cast<int>(layers.size()), [&](const std::string& t) {
        Layer(b, t, "0", 7);
        for (const TShapeKindInfo* kind : layers) Layer(b, t, kind->DxfLayer, kind->DxfIndex);
    });
    Table(b, "STYLE", 1, [&](const std::string& t) {
        RecordHead(b, "STYLE", "AcDbTextStyleTableRecord", t);
        b.Pair(2, "Standard");
        b.Pair(70, 0);
        b.Real(40, 0);
        b.Real(41, 1);
        b.Real(50, 0);
        b.Pair(71, 0);
        b.Real(42, 2.5);
        b.Pair(3, "txt");
        b.Pair(4, "");
    });
    Table(b, "VIEW", 0, [](const std::string&) {});
    Table(b, "UCS", 0, [](const std::string&) {});
    Table(b, "APPID", 1, [&](const std::string& t) {
        RecordHead(b, "APPID", "AcDbRegAppTableRecord", t);
        b.Pair(2, "ACAD");
        b.Pair(70, 0);
    });
    Table(b, "DIMSTYLE", 1, [&](const std::string& t) {
        RecordHead(b, "DIMSTYLE", "AcDbDimStyleTableRecord", t, 105);
        b.Pair(2, "Standard");
        b.Pair(70, 0);
    });
    // Filled inside the lambda, which Table runs before it returns. The blocks and all entities
    // below use these handles, so this table has to be written before them.
    std::string modelSpace, paperSpace;
    Table(b, "BLOCK_RECORD", 2, [&](const std::string& t) {
        for (auto [name, handle] : {std::pair<std::string_view, std::string*>{"*Model_Space", &modelSpace},
                                    {"*Paper_Space", &paperSpace}}) {
            b.Pair(0, "BLOCK_RECORD");
            *handle = b.NewHandle();
            b.Pair(5, *handle);
            b.Pair(330, t);
            b.Pair(100, "AcDbSymbolTableRecord");
            b.Pair(100, "AcDbBlockTableRecord");
            b.Pair(2, name);
        }
    });
    b.Pair(0, "ENDSEC");

    b.Pair(0, "SECTION");
    b.Pair(2, "BLOCKS");
    BlockPair(b, modelSpace, "*Model_Space");
    BlockPair(b, paperSpace, "*Paper_Space");
    b.Pair(0, "ENDSEC");

    b.Pair(0, "SECTION");
    b.Pair(2, "ENTITIES");
    for (const TDrawnShape& shape : analysis.Shapes) {
        std::optional<int64_t> colour;
        // A shape whose region index lies outside the list gets no colour of its own and shows in
        // its layer's colour.
        if (analysis.Colours == TColourScheme::Picture && shape.Region >= 0 &&
            static_cast<size_t>(shape.Region) < analysis.Regions.size()) {
            const TColor pen = ShapePen(analysis, shape);  // 0x00BBGGRR
            // Swaps the red and blue bytes and leaves green in place: 0x00FF8000 becomes
            // 0x000080FF.
            colour = int64_t{(pen & 0xFF) << 16 | (pen & 0xFF00) | ((pen >> 16) & 0xFF)};
        }
        Shape(b, TPlace{modelSpace, DxfLayerName(shape.Kind), colour, shape.Dashed}, shape, height);
    }
    b.Pair(0, "ENDSEC");

    b.Pair(0, "SECTION");
    b.Pair(2, "OBJECTS");
    // Both handles are drawn up front because the root dictionary names the group dictionary
    // before that one is written.
    const std::string root = b.NewHandle();
    const std::string groups = b.NewHandle();
    b.Pair(0, "DICTIONARY");
    b.Pair(5, root);
    b.Pair(330, "0");
    b.Pair(100, "AcDbDictionary");
    b.Pair(281, 1);
    b.Pair(3, "ACAD_GROUP");
    b.Pair(350, groups);
    b.Pair(0, "DICTIONARY");
    b.Pair(5, groups);
    b.Pair(330, root);
    b.Pair(100, "AcDbDictionary");
    b.Pair(281, 1);
    b.Pair(0, "ENDSEC");
    b.Pair(0, "EOF");

    // A separate builder, used for its text alone. It must not hand out handles: its counter also
    // starts at 1, so they would clash with the body's.
    TDxfBuilder header;
    header.Pair(0, "SECTION");
    header.Pair(2, "HEADER");
    header.Pair(9, "$ACADVER");
    header.Pair(1, "AC1015");
    header.Pair(9, "$DWGCODEPAGE");
    header.Pair(3, "ANSI_1252");
    header.Pair(9, "$INSBASE");
    header.Point(10, 0, 0);
    header.Pair(9, "$EXTMIN");
    header.Point(10, 0, 0);
    header.Pair(9, "$EXTMAX");
    // The extents are the picture's size, not measured from the shapes; with y flipped, the
    // picture covers 0 to height.
    header.Point(10, width, height);
    header.Pair(9, "$LIMMIN");
    header.Point2(10, 0, 0);
    header.Pair(9, "$LIMMAX");
    header.Point2(10, width, height);
    header.Pair(9, "$INSUNITS");
    header.Pair(70, 0);
    header.Pair(9, "$HANDSEED");
    char seed[24];
    // The first handle the body did not use, in the same hexadecimal form as NewHandle writes. Any
    // handle drawn from b after this point would no longer lie below the seed.
    std::snprintf(seed, sizeof seed, "%llX", static_cast<unsigned long long>(b.HandleSeed()));
    header.Pair(5, seed);
    header.Pair(0, "ENDSEC");
    return header.Text() + b.Text();
}

}  // namespace shapetrace

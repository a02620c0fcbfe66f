#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "Numbers.h"
#include "shapetrace/Export.h"
#include "shapetrace/ShapeKinds.h"

namespace shapetrace {

namespace {

using detail::Fixed;

// Group-code / value pairs with the object handles of one drawing. Handles
// are hexadecimal and unique; the header's $HANDSEED lies above all of them.
class TDxfBuilder {
public:
    void Pair(int code, std::string_view value) {
        char text[8];
        std::snprintf(text, sizeof text, "%3d\n", code);
        out_ += text;
        out_ += value;
        out_ += '\n';
    }
    void Pair(int code, int64_t value) { Pair(code, std::to_string(value)); }
    // Non-finite values (only an absurd circle could hold one) become 0.
    void Real(int code, double value) { Pair(code, std::isfinite(value) ? Fixed(value) : std::string("0")); }
    void Point(int code, double x, double y) {
        Real(code, x);
        Real(code + 10, y);
        Real(code + 20, 0.0);
    }
    void Point2(int code, double x, double y) {
        Real(code, x);
        Real(code + 10, y);
    }
    std::string NewHandle() {
        char text[24];
        std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(next_++));
        return text;
    }
    uint64_t HandleSeed() const { return next_; }
    std::string& Text() { return out_; }

private:
    std::string out_;
    uint64_t next_ = 1;
};

// A symbol table with its records; records() writes them given the table's handle.
template <typename Records>
void Table(TDxfBuilder& b, std::string_view name, int count, Records records) {
    const std::string handle = b.NewHandle();
    b.Pair(0, "TABLE");
    b.Pair(2, name);
    b.Pair(5, handle);
    b.Pair(330, "0");
    b.Pair(100, "AcDbSymbolTable");
    b.Pair(70, count);
    if (name == "DIMSTYLE") {
        b.Pair(100, "AcDbDimStyleTable");
        b.Pair(71, 0);
    }
    records(handle);
    b.Pair(0, "ENDTAB");
}

void RecordHead(TDxfBuilder& b, std::string_view type, std::string_view subclass, const std::string& owner,
                int handleCode = 5) {
    b.Pair(0, type);
    b.Pair(handleCode, b.NewHandle());
    b.Pair(330, owner);
    b.Pair(100, "AcDbSymbolTableRecord");
    b.Pair(100, subclass);
}

void LineType(TDxfBuilder& b, const std::string& table, std::string_view name, std::string_view description) {
    RecordHead(b, "LTYPE", "AcDbLinetypeTableRecord", table);
    b.Pair(2, name);
    b.Pair(70, 0);
    b.Pair(3, description);
    b.Pair(72, 65);
    b.Pair(73, 0);
    b.Real(40, 0.0);
}

void Layer(TDxfBuilder& b, const std::string& table, std::string_view name, int color) {
    RecordHead(b, "LAYER", "AcDbLayerTableRecord", table);
    b.Pair(2, name);
    b.Pair(70, 0);
    b.Pair(62, color);
    b.Pair(6, "Continuous");
}

void EntityHead(TDxfBuilder& b, std::string_view type, const std::string& owner, std::string_view layer,
                std::string_view subclass) {
    b.Pair(0, type);
    b.Pair(5, b.NewHandle());
    b.Pair(330, owner);
    b.Pair(100, "AcDbEntity");
    b.Pair(8, layer);
    b.Pair(100, subclass);
}

void Polyline(TDxfBuilder& b, const std::string& owner, std::string_view layer,
              std::initializer_list<std::pair<double, double>> points) {
    EntityHead(b, "LWPOLYLINE", owner, layer, "AcDbPolyline");
    b.Pair(90, static_cast<int64_t>(points.size()));
    b.Pair(70, 1);  // closed
    for (const auto& [x, y] : points) b.Point2(10, x, y);
}

void Shape(TDxfBuilder& b, const std::string& owner, const TDrawnShape& shape, double height) {
    const std::string_view layer = DxfLayerName(shape.Kind);
    // Picture rows run downward, CAD y upward.
    const auto y = [height](double v) { return height - v; };
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TSegment>) {
                EntityHead(b, "LINE", owner, layer, "AcDbLine");
                b.Point(10, r.X1, y(r.Y1));
                b.Point(11, r.X2, y(r.Y2));
            } else if constexpr (std::is_same_v<R, TTriangle>) {
                Polyline(b, owner, layer, {{r.X1, y(r.Y1)}, {r.X2, y(r.Y2)}, {r.X3, y(r.Y3)}});
            } else if constexpr (std::is_same_v<R, TQuad>) {
                Polyline(b, owner, layer, {{r.X1, y(r.Y1)}, {r.X2, y(r.Y2)}, {r.X3, y(r.Y3)}, {r.X4, y(r.Y4)}});
            } else {
                EntityHead(b, "CIRCLE", owner, layer, "AcDbCircle");
                b.Point(10, r.X, y(r.Y));
                b.Real(40, std::fabs(static_cast<double>(r.R)));
            }
        },
        shape.Record);
}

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

const char* DxfLayerName(TShapeKind kind) { return KindInfo(kind).DxfLayer; }

std::string ExportDxf(const TAnalysis& analysis) {
    const double width = analysis.Width;
    const double height = analysis.Height;

    // Everything after the header first, so that $HANDSEED is known.
    TDxfBuilder b;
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
    Table(b, "LTYPE", 3, [&](const std::string& t) {
        LineType(b, t, "ByBlock", "");
        LineType(b, t, "ByLayer", "");
        LineType(b, t, "Continuous", "Solid line");
    });
    Table(b, "LAYER", 1 + static_cast<int>(kShapeKinds.size()), [&](const std::string& t) {
        Layer(b, t, "0", 7);
        for (const TShapeKindInfo& kind : kShapeKinds) Layer(b, t, kind.DxfLayer, kind.DxfIndex);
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
    for (const TDrawnShape& shape : analysis.Shapes) Shape(b, modelSpace, shape, height);
    b.Pair(0, "ENDSEC");

    b.Pair(0, "SECTION");
    b.Pair(2, "OBJECTS");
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
    header.Point(10, width, height);
    header.Pair(9, "$LIMMIN");
    header.Point2(10, 0, 0);
    header.Pair(9, "$LIMMAX");
    header.Point2(10, width, height);
    header.Pair(9, "$INSUNITS");
    header.Pair(70, 0);
    header.Pair(9, "$HANDSEED");
    char seed[24];
    std::snprintf(seed, sizeof seed, "%llX", static_cast<unsigned long long>(b.HandleSeed()));
    header.Pair(5, seed);
    header.Pair(0, "ENDSEC");
    return header.Text() + b.Text();
}

}  // namespace shapetrace
